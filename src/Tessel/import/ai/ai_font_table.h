#pragma once
// PostScript font names of Illustrator files to the face names the glyph
// layer looks up ("ArialMT" to "Arial"). Names are compared byte by byte,
// case-sensitively; the Chinese face names are stored in UTF-8.

#include <map>
#include <string>

class CAiFontTable {
public:
    CAiFontTable();
    // The face name of the entry for name, or name itself when there is none.
    std::string Lookup(const std::string& name) const;
    size_t GetCount() const { return m_faces->size(); }

private:
    // Built once and shared: a converter is made for every file.
    const std::map<std::string, std::string>* m_faces;
};

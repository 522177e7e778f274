#pragma once
// The font element: one system font face (name, bold, italic) of the
// library. Glyph data is not stored with the document: outlines are built on
// demand from the installed face as shape elements in units of a 1020-pixel
// character height, y pointing down.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/fonts/font_face.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/shape_element.h"

struct CFontGlyph {
    std::unique_ptr<CShapeElement> shape;
    // Needed by some text; set by the library's glyph collection.
    bool used = false;
};

// Record after the CElement part: string face name, bool bold, bool italic,
// bool wide codes.
class CFontElement : public CAssetElement {
public:
    // "Arial", regular.
    CFontElement();
    CFontElement(const std::string& faceName, bool bold, bool italic);
    ~CFontElement() override;

    CByteWriter& Save(CByteWriter& writer) const override;
    void Load(CByteReader& reader) override;
    // Face name and the three flags; the target keeps its face and caches.
    int CopyTo(CElement* target) const override;
    std::unique_ptr<CElement> Clone() const override;

    // Opens the face; a face without outlines is replaced by "Arial" for
    // drawing while the element keeps its own name. False when neither opens.
    bool CreateFontObjects();
    // Closes the face and empties every cache.
    void ReleaseFontObjects();
    // New face and flags; the glyph caches stay.
    void SetFont(const std::string& faceName, bool bold, bool italic, bool wideCodes);
    void SetUnnamed();
    void LoadKerningPairs();
    int GetKerning(char16_t first, char16_t second) const;
    // The character's advance, plus the kerning with next when next is not 0.
    int GetAdvance(char16_t code, char16_t next) const;
    // SWF language code from the face's character set.
    std::uint8_t GetLanguageCode() const;
    // The glyph's shape, built when not cached or when rebuild is set. A
    // character without an outline gives an empty shape that is not cached
    // (it stays valid until the next such call).
    CShapeElement* GetGlyphShape(char16_t code, bool rebuild);
    // Position among the used glyphs in build order; 0 for an unused glyph.
    std::uint16_t GetGlyphIndex(char16_t code) const;
    std::string GetFontName() const { return faceName; }
    // Exact (case-sensitive) name and equal flags.
    bool Matches(const std::string& name, bool bold, bool italic) const;
    // Read the font's SWF tag body (from the raw data, after the tag header)
    // by its source tag code: DefineFont, DefineFont2/3, DefineFontInfo/2.
    void ReadSwfFont(bool utf8Names);
    void ReadSwfFontInfo(bool utf8Names);
    // Fills the shape with the glyph's outline records; false without one.
    bool BuildGlyphOutline(CShapeElement& shape, char16_t code);

    const CFontFace* GetFace() const { return face.get(); }
    const FontMetrics* GetMetrics() const { return face ? &face->Metrics() : nullptr; }

    std::vector<std::uint16_t> glyphOrder;
    std::map<std::uint16_t, std::unique_ptr<CFontGlyph>> glyphs;
    std::string faceName = "Arial";
    bool bold = false;
    bool italic = false;
    bool wideCodes = false;
    std::vector<KerningPair> kerningPairs;
    std::int32_t penX = 0;
    std::int32_t penY = 0;
    // The code table of an imported SWF font as stored, in glyph order.
    std::vector<std::uint16_t> swfCodes;
    // The name an exported movie gives the font when it is not the face
    // name: an export's own font takes another name than a font read from a
    // movie, as a player finds a text field's font by its name. Set by the
    // export for the fonts it makes; not saved or copied.
    std::string movieName;

private:
    std::string ReadSwfName(bool utf8Names);
    char16_t ConvertSwfCode(std::uint16_t code, bool utf8Names) const;

    std::unique_ptr<CFontFace> face;
    std::unique_ptr<CShapeElement> emptyGlyph;
};

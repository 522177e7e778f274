#pragma once
// The document's collection of the library elements its movie uses: it owns
// them, counts the references of the commands that added them, hands out
// element ids and finds elements for pasting and exporting.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Tessel/model/document/stage_hooks.h"
#include "Tessel/model/elements/element.h"

class CLibrary;

class CSymbolLibrary {
public:
    CSymbolLibrary() = default;
    virtual ~CSymbolLibrary();
    CSymbolLibrary(const CSymbolLibrary&) = delete;
    CSymbolLibrary& operator=(const CSymbolLibrary&) = delete;

    // Gives the element an id first when any of its three parts is 0, then
    // raises its count (from 0 for a new element). Returns the new count.
    std::int32_t AddRef(CElement* element);
    // Lowers the element's count and removes its entry when the count
    // reaches 0; the element itself is not deleted. Returns the new count,
    // or -1 when the element is not in the library.
    std::int32_t Release(CElement* element);
    // "Symbol <n>" with n the larger of the name counter and the element
    // count + 1; the counter becomes n + 1.
    void NewSymbolName(std::string& out);
    // Frees every element's cached content (when a routine is known) and deletes
    // it; the name counter starts again at 1, the serials do not.
    void Clear();
    // Process id and stamp of the serialization context, the next serial.
    CElementId NewElementId();
    void AssignElementId(CElement* element);
    // Adds every element, in map order, to the library with a new serial; the
    // library does not own them.
    void AddAllTo(CLibrary* library) const;
    // The element whose id equals the given one in all three parts.
    CElement* FindById(const CElementId& id) const;
    // The shapes (type 0x201) that use the element: without an out list,
    // whether one does; with one, all of them are listed.
    bool FindShapesUsing(CElement* element, std::vector<CElement*>* out) const;

    // The first font element (type 0x103), in map order, with exactly that
    // face name and those bold and italic flags.
    CElement* FindFont(const std::string& faceName, bool bold, bool italic) const;

    bool Contains(const CElement* element) const;
    std::int32_t GetCount(const CElement* element) const;
    const std::map<CElement*, std::int32_t>& GetCounts() const { return m_counts; }

    // Frees an element's cached stage content before it is deleted; the
    // installed outline hooks' routine when null.
    void (*freeOutline)(CElement* element) = nullptr;

private:
    std::map<CElement*, std::int32_t> m_counts;
    std::int32_t m_nameCounter = 1;
    std::int32_t m_serialCounter = 1;
};

// The document's font matching the font element's face and flags; null
// when there is none or no document.
class CFontElement;
CElement* FindMatchingFont(const CFontElement* font);


// The document's symbol library, which pasting consults; set by the
// document.
// Process-wide: as SetDocumentMovie; pasting, inserts, effects and pages
// consult the open document's library without the document at hand.
void SetDocumentSymbolLibrary(CSymbolLibrary* library);
CSymbolLibrary* GetDocumentSymbolLibrary();

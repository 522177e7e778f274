#pragma once
// A collection of library elements that owns them, numbers them, names new
// symbols and finds elements by character id.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CByteReader;
class CByteWriter;
class CConversionStop;
class CElement;
class CFontElement;

// Record: int32 name counter, int32 reserved, int32 serial counter, uint32
// element count, then per owned element its int16 type code and its record.
class CLibrary {
public:
    // Hooks through which the document keeps derived data up to date; each
    // is null when not installed.
    struct Hooks {
        // After an element was loaded or imported. stop: an import's
        // request to stop (null from Load), which the hook may look at while
        // it works through a large element, throwing its exception.
        void (*afterAdd)(const CConversionStop* stop, CElement* element) = nullptr;
        // Before the library destroys an element.
        void (*beforeDelete)(CElement* element) = nullptr;
        // Recomputes an element's bounds.
        void (*bounds)(CElement* element) = nullptr;
        // After afterAdd, for loaded or imported elements.
        void (*afterLoad)(CElement* element) = nullptr;
        // Makes the element of type code 0x202 in Load.
        CElement* (*createText)() = nullptr;
        // Makes the element of type code 0x601 in Load.
        CElement* (*create601)() = nullptr;
    };

    // Empty lists, all counters 0, no hooks.
    CLibrary() = default;
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;
    // Destroys the owned elements in list order (before-delete hook first);
    // unowned ones stay alive.
    virtual ~CLibrary();

    virtual CByteWriter& Save(CByteWriter& writer) const;
    // Appends the saved elements, each with the next serial. Throws
    // CByteReadError for a short or broken record or a type code it cannot
    // make; the library is then as it was before the call.
    virtual void Load(CByteReader& reader);

    // Serial counter + 1 becomes both the counter and the element's serial.
    // Returns the element.
    CElement* AssignSerial(CElement* element);
    // Appends the element to the owned list, first giving it a serial when
    // assignSerial is true. Returns the element.
    CElement* Add(std::unique_ptr<CElement> element, bool assignSerial);
    // Appends to the unowned list.
    void AddUnowned(CElement* element);
    // The first owned element with the character id; null for id 0.
    CElement* FindByCharacterId(std::uint16_t id) const;
    // Character id 0 for every element of both lists.
    void ClearCharacterIds();
    // "Symbol <name counter + 1>"; the counter keeps the new value only
    // when advance is true.
    void MakeUniqueName(std::string& out, bool advance);
    // The first owned font element with exactly that face name (case
    // sensitive) and style; null when none.
    CFontElement* FindFont(const std::string& faceName, bool bold, bool italic) const;
    // FindFont; when none, a new font for that face and style gets the next
    // serial and is appended. No hook is called.
    CFontElement* FindOrCreateFont(const std::string& faceName, bool bold, bool italic);
    // Marks used exactly the glyphs the library's texts need in an SWF
    // export: clears every font's marks, then marks the characters of static
    // texts that embed glyphs and the embedded and reported characters of
    // edit texts that have a font. Fires "CreateMovie" (when registered) with
    // the progress 0 to 30 after each element.
    void CollectFontCharacters();

    Hooks hooks;
    // Owned elements, in the order added.
    std::vector<std::unique_ptr<CElement>> elements;
    // Elements the library refers to without owning them.
    std::vector<CElement*> unownedElements;
    // Last number used for a default symbol name.
    std::int32_t nameCounter = 0;
    // Saved and loaded, read by nothing else.
    std::int32_t reserved = 0;
    // Last serial given to an element.
    std::int32_t serialCounter = 0;

private:
    // Destroys the owned elements from index on, last first.
    void DestroyFrom(std::size_t index);

    // Where each character id was first found in the owned list when the
    // index was last built. The list and the ids change freely, so a hit is
    // checked against the list and a miss builds the index again.
    mutable std::unordered_map<std::uint16_t, std::size_t> m_idIndex;
    // Where each face and style was first found among the owned fonts, kept
    // as the character ids are.
    mutable std::unordered_map<std::string, std::size_t> m_fontIndex;
};

// The word of default symbol names.
extern const char* const kSymbolWord;

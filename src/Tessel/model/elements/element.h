#pragma once
// Library elements: the base of every symbol of a document's library, the
// element id that tells elements apart within the running process, the
// asset base of the media kinds, and the factory that makes an element from
// its type code.

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"

class CByteReader;
class CByteWriter;
class CFilter;
class CPlacement;
class CRGBA;

// Type codes of the element kinds. The high byte is the category.
namespace ElementType {
constexpr std::uint16_t kImage = 0x101;
constexpr std::uint16_t kSound = 0x102;
constexpr std::uint16_t kFont = 0x103;
constexpr std::uint16_t kAction = 0x104;
constexpr std::uint16_t kVideo = 0x105;
constexpr std::uint16_t kShape = 0x201;
constexpr std::uint16_t kText = 0x202;
constexpr std::uint16_t kButton = 0x203;
constexpr std::uint16_t kMorphShape = 0x204;
constexpr std::uint16_t kMovieClip = 0x600;
// A second movie-clip code, treated exactly like kMovieClip.
constexpr std::uint16_t kMovieClip2 = 0x601;
constexpr std::uint16_t kComponent = 0x700;
// Categories, for CElement::IsKindOf.
constexpr std::uint16_t kMediaAssets = 0x100;
constexpr std::uint16_t kDrawables = 0x200;
constexpr std::uint16_t kMovieClips = 0x600;
constexpr std::uint16_t kComponents = 0x700;
}  // namespace ElementType

// Identity of an element: process id, document stamp, serial.
class CElementId {
public:
    CElementId() = default;
    CElementId(std::int32_t processId, std::int32_t stamp, std::int32_t serial)
        : processId(processId), stamp(stamp), serial(serial) {}
    CElementId(const CElementId&) = default;
    CElementId& operator=(const CElementId&) = default;
    virtual ~CElementId() = default;

    // True when all three parts are equal.
    bool operator==(const CElementId& other) const {
        return processId == other.processId && stamp == other.stamp && serial == other.serial;
    }

    std::int32_t processId = 0;
    std::int32_t stamp = 0;
    // Given when the element enters a library; 0 until then.
    std::int32_t serial = 0;
};

// Rectangle in twips: left, top, right, bottom.
struct CElementRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const CElementRect&) const = default;
};

// Base of every library element.
//
// Persistent record (current layout, format 2.60; 98 bytes for an element
// with no raw data and empty strings): int16 character id, deferred blob raw
// data, string name, matrix (24), colour transform (32), four int32 bounds,
// byte linkage kind, int16 source tag code, bool export in first frame,
// strings linkage identifier, import URL, class name. Formats below 2.0 keep
// fields 1 to 7, then int16 (ignored), int16 source tag code, three int16
// (ignored), linkage identifier and import URL.
class CElement {
public:
    // Empty strings, identity matrix and colour transform, no raw data;
    // stamps the element id (process id, current document stamp, serial 0).
    CElement();
    CElement(const CElement&) = delete;
    CElement& operator=(const CElement&) = delete;
    // Sets the element pointer of every placement that shows this element
    // to null.
    virtual ~CElement();

    // Writes the base record; returns the writer.
    virtual CByteWriter& Save(CByteWriter& writer) const;
    // Reads the base record in the layout of the serialization context's
    // format version. Throws CByteReadError for a short record or a format
    // version that has no element layout.
    virtual void Load(CByteReader& reader);
    // Copies this element's fields (not its users) into target; 1, or -1
    // for a null target.
    virtual int CopyTo(CElement* target) const;
    // A new element of the same kind filled by CopyTo; null when that fails.
    virtual std::unique_ptr<CElement> Clone() const;
    // Adds, without duplicates, the elements this element directly uses.
    virtual void CollectUsedElements(std::vector<CElement*>& list) const;
    // Reads a decimal count and that many raw bytes after it; returns the
    // count, or -1 (no raw data) when no number could be read.
    virtual int LoadFromStream(std::istream& stream);
    // 0 when the file cannot be opened, else LoadFromStream's result.
    virtual int LoadFromFile(const std::string& path);

    // With a zero low byte, compares categories (high bytes); otherwise the
    // exact type code. IsKindOf(0x600) holds for 0x600 and 0x601.
    bool IsKindOf(std::uint16_t code) const;
    // Stamps the id afresh, then gives it the next serial of the
    // serialization context's current library. For inserted and imported
    // elements.
    void Register();

    // Adds a placement that shows this element (once).
    void AddUser(CPlacement* placement);
    // Removes the placement from the users.
    void RemoveUser(CPlacement* placement);
    const std::vector<CPlacement*>& GetUsers() const { return m_users; }

    // Replaces the raw data with a copy of length bytes (none for 0).
    void SetRawData(const std::uint8_t* data, std::int32_t length);
    // Drops the raw data: no data, length 0, cursor at 0.
    void ReleaseRawData();
    const std::uint8_t* GetRawData() const { return rawData.get(); }
    std::int32_t GetRawDataLength() const { return rawDataLength; }

    // Raw-data readers: each reads at the cursor position and advances it.
    // Reads past the end of the raw data give 0 bytes and touch no memory
    // outside it.
    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    // Bits left and current byte to 0.
    void ResetBits();
    // The next n bits (n <= 32), most significant first.
    std::uint32_t GetBits(int n);
    // The next n bits, sign-extended from bit n-1.
    std::int32_t GetSBits(int n);
    // Red, green, blue and, with alpha, alpha; without alpha the colour's
    // alpha is unchanged.
    void ReadRGB(CRGBA& color, bool withAlpha);
    // The zero-terminated text at the position (up to the end of the raw
    // data when it has no terminator); the position moves past it.
    std::string ReadCString();
    // A SWF tag header: returns the code (0 when the header does not fit)
    // and sets the tag length and tag end.
    std::uint16_t ReadTagHeader();
    // SWF RECT, MATRIX and CXFORM / CXFORMWITHALPHA records.
    void ReadRect(CElementRect& rect);
    void ReadMatrix(CMatrix& matrix);
    void ReadCxform(CCxform& cxform, bool withAlpha);
    // A SWF filter list up to the tag end (ReadSwfFilterList): the filters
    // read whole are appended; the position moves past what was read.
    void ReadFilterList(std::vector<std::unique_ptr<CFilter>>& filters);

    // The kind, set by the kind's constructor (ElementType codes).
    std::int32_t typeCode = 0;
    // Raw-data cursor: transient state of the readers above.
    std::int32_t position = 0;
    std::int32_t tagEnd = 0;
    std::int32_t tagLength = 0;
    std::int32_t bitsLeft = 0;
    std::int32_t currentByte = 0;
    // Number by which saved records refer to the element; 0 = none.
    std::uint16_t characterId = 0;
    std::string name;
    CCxform cxform;
    CMatrix matrix;
    CElementRect bounds;
    // A cache built and released by the library hooks; never copied.
    void* displayObject = nullptr;
    // 0 none, 1 exported for ActionScript, 2 imported for runtime sharing.
    std::uint8_t linkageKind = 0;
    // SWF tag code of the definition the raw data holds; 0 when none.
    std::uint16_t sourceTagCode = 0;
    bool exportInFirstFrame = true;
    std::string linkageIdentifier;
    std::string importUrl;
    std::string className;
    std::uint8_t hasScalingGrid = 0;
    CElementRect scalingGrid;
    // Not saved with the element's record.
    CElementId elementId;

protected:
    // Raw data: the body of the SWF definition the element came from.
    std::unique_ptr<std::uint8_t[]> rawData;
    std::int32_t rawDataLength = 0;

private:
    template <class Read>
    auto WithBitReader(Read read);

    std::vector<CPlacement*> m_users;
};

// Common base of the media kinds and of the action element; adds nothing.
class CAssetElement : public CElement {
public:
    CAssetElement();
    std::unique_ptr<CElement> Clone() const override;
};

// The kinds known to the program, in type-code order.
struct ElementKindInfo {
    std::uint16_t code;
    const char* name;
    // Makes the element; null while the kind's class is not built.
    std::unique_ptr<CElement> (*create)();
    // True when CLibrary::Load makes this code.
    bool loadedByLibrary;
};
// The entry of code, or null for a code that names no kind.
const ElementKindInfo* FindElementKind(std::uint16_t code);

// A new element for the code, or null for codes it does not make (0x104,
// 0x601, kinds whose class is not built, unknown codes) and when memory runs
// out.
std::unique_ptr<CElement> CreateElementByType(std::uint16_t code);
// Installs the maker CreateElementByType uses for text elements (0x202): the
// document installs its rich text element, which the text layer above this
// one defines. Null gives the plain text element again.
// Process-wide: the rich text element lives in the stage editor, above the
// model, and CreateElementByType is called by the model's readers (document
// loading, element blocks, clipboard blocks) that no caller of theirs could
// hand a maker; InstallDocumentStageHooks installs it once at start-up.
void SetTextElementMaker(CElement* (*maker)());

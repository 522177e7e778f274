/*
 * Holds what elements have in common: the stored record, the list of placements that use the
 * element, and readers for the SWF tag bytes kept in the raw data. The readers share one cursor
 * made of position, bitsLeft and currentByte, so each call goes on where the last one stopped. Raw
 * data has to be in place first; ReadTagHeader then sets tagEnd, which ReadFilterList passes on as
 * its bound. Clone builds a new object of its own class and fills it through CopyTo.
 */
#include "Tessel/model/elements/element.h"

#include "Tessel/swf/bits/swf_bit_reader.h"
#include "Tessel/swf/bits/swf_filters.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/core/values/rgba.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/serialize_context.h"

CElement::CElement() { CSerializeContext::StampElement(this); }

// Tells the placements that the element is gone, so that they do not keep a dangling pointer.
// ForgetElement must not call RemoveUser on this element, which would erase from the vector while
// this loop walks it.
CElement::~CElement() {
    for (CPlacement* user : m_users) user->ForgetElement();
}

CByteWriter& CElement::Save(CByteWriter& writer) const {
    // The unsigned 16-bit id goes through a signed field: 40000 is written as -25536, and the cast
    // in Load turns it back into 40000. The source tag code is stored the same way.
    writer.WriteInt16(static_cast<std::int16_t>(characterId));
    writer.AddBlob(rawData.get(), rawDataLength > 0 ? std::size_t(rawDataLength) : 0);
    writer.WriteString(name);
    matrix.Save(writer);
    cxform.Save(writer);
    writer.WriteInt(bounds.left).WriteInt(bounds.top).WriteInt(bounds.right).WriteInt(bounds.bottom);
    writer.WriteByte(linkageKind);
    writer.WriteInt16(static_cast<std::int16_t>(sourceTagCode));
    writer.WriteBool(exportInFirstFrame);
    writer.WriteString(linkageIdentifier);
    writer.WriteString(importUrl);
    writer.WriteString(className);
    return writer;
}

// The format version in the serialization context picks the layout: up to 2.0 the older one, after
// 2.2 the current one, and versions in between are refused before anything is read. A later throw
// leaves the element partly loaded, as the fields are assigned while reading.
void CElement::Load(CByteReader& reader) {
    const CSerializeContext* context = CSerializeContext::Instance();
    const bool earlier = context->CompareVersion(2, 0) <= 0;
    if (!earlier && context->CompareVersion(2, 2) <= 0)
        ThrowLoadError(reader, "element record of format version " + std::to_string(context->majorVersion) + "." +
                                   std::to_string(context->minorVersion));

    std::int16_t id = 0;
    reader.ReadInt16(id);
    characterId = static_cast<std::uint16_t>(id);
    ReleaseRawData();
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t length = 0;
    reader.ReadBlob(data, length);
    // The length is kept as a signed 32-bit number, so anything above 0x7FFFFFFF would turn
    // negative.
    if (length > 0x7FFFFFFFu) ThrowLoadError(reader, "raw data of " + std::to_string(length) + " bytes");
    rawData = std::move(data);
    rawDataLength = static_cast<std::int32_t>(length);
    reader.ReadString(name);
    matrix.Load(reader);
    cxform.Load(reader);
    reader.ReadInt(bounds.left).ReadInt(bounds.top).ReadInt(bounds.right).ReadInt(bounds.bottom);
    reader.ReadByte(linkageKind);
    std::int16_t value = 0;
    // The older layout has five int16 values here, of which the second is kept, and it ends after
    // the import URL. exportInFirstFrame and className then keep the values they had.
    if (earlier) {
        reader.ReadInt16(value);  // read and ignored
        reader.ReadInt16(value);
        sourceTagCode = static_cast<std::uint16_t>(value);
        for (int i = 0; i < 3; ++i) reader.ReadInt16(value);  // read and ignored
        reader.ReadString(linkageIdentifier);
        reader.ReadString(importUrl);
        return;
    }
    reader.ReadInt16(value);
    sourceTagCode = static_cast<std::uint16_t>(value);
    reader.ReadBool(exportInFirstFrame);
    reader.ReadString(linkageIdentifier);
    reader.ReadString(importUrl);
    reader.ReadString(className);
}

// Gives -1 for a null target and 1 otherwise. The list of users is not copied, since the
// placements go on referring to this element, but elementId is, so both carry the same id
// afterwards.
int CElement::CopyTo(CElement* target) const {
    if (!target) return -1;
    // Without this exit, SetRawData would free the very buffer it is about to copy from.
    if (target == this) return 1;
    target->typeCode = typeCode;
    target->characterId = characterId;
    target->name = name;
    target->matrix = matrix;
    target->cxform = cxform;
    target->bounds = bounds;
    target->linkageKind = linkageKind;
    target->sourceTagCode = sourceTagCode;
    target->exportInFirstFrame = exportInFirstFrame;
    target->linkageIdentifier = linkageIdentifier;
    target->importUrl = importUrl;
    target->className = className;
    target->hasScalingGrid = hasScalingGrid;
    target->scalingGrid = scalingGrid;
    // The bytes must come before the cursor fields below, because SetRawData sets the target's
    // position back to 0.
    target->SetRawData(rawData.get(), rawDataLength);
    target->tagEnd = tagEnd;
    target->tagLength = tagLength;
    target->currentByte = currentByte;
    target->bitsLeft = bitsLeft;
    target->position = position;
    target->elementId = elementId;
    return 1;
}

std::unique_ptr<CElement> CElement::Clone() const {
    auto copy = std::make_unique<CElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

// A plain element refers to no others, so the list stays as it is; kinds that contain elements
// override this.
void CElement::CollectUsedElements(std::vector<CElement*>&) const {}

// Expects a decimal count as text, followed by that many bytes. Gives the number of bytes stored,
// which is below the count when the stream ends early. The old raw data is dropped first, so it is
// gone on failure too.
int CElement::LoadFromStream(std::istream& stream) {
    ReleaseRawData();
    long long count = 0;
    if (!(stream >> count)) return -1;
    // Zero gives 0, and a negative count such as -7 gives -1.
    if (count <= 0) return static_cast<int>(std::max<long long>(count, -1));
    if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
    // Read in pieces so that a large count in a short file costs no more
    // memory than the file holds.
    std::vector<std::uint8_t> bytes;
    char buffer[4096];
    while (static_cast<long long>(bytes.size()) < count) {
        // Asks for a full buffer or for what is still missing: a count of 5000 is read as 4096 and
        // then 904 bytes.
        const std::streamsize want =
            static_cast<std::streamsize>(std::min<long long>(sizeof buffer, count - static_cast<long long>(bytes.size())));
        stream.read(buffer, want);
        const std::streamsize got = stream.gcount();
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (got < want) break;
    }
    SetRawData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return rawDataLength;
}

// A file that cannot be opened gives 0, the same as a stored count of zero, and leaves the present
// raw data in place.
int CElement::LoadFromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return 0;
    return LoadFromStream(file);
}

// A code whose low byte is zero stands for a whole family and is compared by high byte only: kind
// 0x203 matches 0x200 and 0x203 but not 0x201.
bool CElement::IsKindOf(std::uint16_t code) const {
    const auto mine = static_cast<std::uint16_t>(typeCode);
    if ((code & 0xFF) != 0) return mine == code;
    return (mine & 0xFF00) == (code & 0xFF00);
}

// The context must have a current library at this point, since the serial number comes from it.
void CElement::Register() {
    CSerializeContext* context = CSerializeContext::Instance();
    CSerializeContext::StampElement(this);
    context->GetCurrentLibrary()->AssignSerial(this);
}

// Null and repeated placements are ignored, so the destructor notifies each user once. The
// pointers are not owned.
void CElement::AddUser(CPlacement* placement) {
    if (placement && std::find(m_users.begin(), m_users.end(), placement) == m_users.end()) m_users.push_back(placement);
}

void CElement::RemoveUser(CPlacement* placement) { std::erase(m_users, placement); }

// Stores a copy, so the caller keeps its buffer. The old data is freed first, so data must not
// point into rawData. Null or a length of 0 or less leaves the element empty.
void CElement::SetRawData(const std::uint8_t* data, std::int32_t length) {
    ReleaseRawData();
    if (!data || length <= 0) return;
    rawData = std::make_unique<std::uint8_t[]>(std::size_t(length));
    std::memcpy(rawData.get(), data, std::size_t(length));
    rawDataLength = length;
}

// Rewinds the position only; leftover bits are cleared by ResetBits.
void CElement::ReleaseRawData() {
    rawData.reset();
    rawDataLength = 0;
    position = 0;
}

// ---------------------------------------------------------------------------
// Raw-data readers

// Each reader runs the shared SWF bit reader over the raw data from the
// element's public cursor and bit state, then stores them back: reads past the
// end give zeros and still advance the position.
template <class Read>
auto CElement::WithBitReader(Read read) {
    CSwfBitReader in(rawData.get(), static_cast<std::size_t>(std::max(rawDataLength, 0)));
    in.Seek(position);
    in.SetBitState(bitsLeft, static_cast<std::uint32_t>(currentByte));
    // The result is kept in a variable while the cursor is stored back, so the callback has to
    // return a value. That is why callbacks with nothing to report return 0. If a callback throws,
    // the cursor stays where it was.
    auto result = read(in);
    position = static_cast<std::int32_t>(std::clamp<std::int64_t>(in.Tell(), INT32_MIN, 0x7FFFFFFF));
    bitsLeft = in.BitsLeft();
    currentByte = static_cast<std::int32_t>(in.BitBuffer());
    return result;
}

std::uint8_t CElement::ReadU8() {
    return WithBitReader([](CSwfBitReader& in) { return in.ReadU8(); });
}

std::uint16_t CElement::ReadU16() {
    return WithBitReader([](CSwfBitReader& in) { return in.ReadU16(); });
}

std::uint32_t CElement::ReadU32() {
    return WithBitReader([](CSwfBitReader& in) { return in.ReadU32(); });
}

// Needs a ReadTagHeader call before it, since tagEnd limits the list.
void CElement::ReadFilterList(std::vector<std::unique_ptr<CFilter>>& filters) {
    WithBitReader([&](CSwfBitReader& in) { return ReadSwfFilterList(in, tagEnd, filters); });
}

void CElement::ResetBits() {
    bitsLeft = 0;
    currentByte = 0;
}

std::uint32_t CElement::GetBits(int n) {
    return WithBitReader([n](CSwfBitReader& in) { return in.GetBits(n); });
}

std::int32_t CElement::GetSBits(int n) {
    return WithBitReader([n](CSwfBitReader& in) { return in.GetSBits(n); });
}

// Without alpha, color.a keeps the value it had.
void CElement::ReadRGB(CRGBA& color, bool withAlpha) {
    color.r = ReadU8();
    color.g = ReadU8();
    color.b = ReadU8();
    if (withAlpha) color.a = ReadU8();
}

std::string CElement::ReadCString() {
    // A text without a terminator ends at the end of the data, where the
    // position stays.
    if (position < 0 || position >= rawDataLength) return {};
    return WithBitReader([](CSwfBitReader& in) {
        const std::string text(in.ReadString());
        if (in.Overrun()) in.Seek(static_cast<std::int64_t>(in.Limit()));
        return text;
    });
}

// A header is two little-endian bytes with the length in the low 6 bits and the code above: 43 02
// is 0x0243, code 9 with length 3. A length field of 0x3F means that a 32-bit length follows, 6
// bytes in all. A cut-off header gives 0, which is also the code of the End tag, and leaves
// tagLength and tagEnd unchanged.
std::uint16_t CElement::ReadTagHeader() {
    auto remaining = [this] { return std::int64_t(rawDataLength) - position; };
    if (remaining() < 2) return 0;
    // The long form is announced but its length is cut off: step over the two bytes present
    // instead of reading a length from beyond the data.
    if ((rawData[std::size_t(position)] & 0x3F) == 0x3F && remaining() < 6) {
        position += 2;
        bitsLeft = 0;
        return 0;
    }
    const CSwfTagHeader header = WithBitReader([](CSwfBitReader& in) { return in.ReadTagHeader(); });
    tagLength = static_cast<std::int32_t>(header.length);
    tagEnd = static_cast<std::int32_t>(std::min<std::int64_t>(header.End(), 0x7FFFFFFF));
    return header.code;
}

// The record starts on a byte boundary, so bits left from an earlier read are dropped first. The
// same holds for ReadMatrix and ReadCxform.
void CElement::ReadRect(CElementRect& rect) {
    ResetBits();
    CSwfRectRecord r;
    WithBitReader([&r](CSwfBitReader& in) {
        in.ReadRect(r);
        return 0;
    });
    rect.left = r.xmin;
    rect.right = r.xmax;
    rect.top = r.ymin;
    rect.bottom = r.ymax;
}

void CElement::ReadMatrix(CMatrix& m) {
    ResetBits();
    CSwfMatrixRecord r;
    WithBitReader([&r](CSwfBitReader& in) {
        in.ReadMatrix(r);
        return 0;
    });
    // Scale and skew are 16.16 fixed-point numbers: 65536 becomes 1.0 and 32768 becomes 0.5. The
    // translation is taken over unscaled.
    m.scaleX = static_cast<float>(r.scaleX / 65536.0);
    m.scaleY = static_cast<float>(r.scaleY / 65536.0);
    m.rotateSkew0 = static_cast<float>(r.rotateSkew0 / 65536.0);
    m.rotateSkew1 = static_cast<float>(r.rotateSkew1 / 65536.0);
    m.translateX = r.translateX;
    m.translateY = r.translateY;
}

void CElement::ReadCxform(CCxform& c, bool withAlpha) {
    ResetBits();
    CSwfCxformRecord r;
    WithBitReader([&r, withAlpha](CSwfBitReader& in) {
        in.ReadCxform(r, withAlpha);
        return 0;
    });
    // Multipliers are 8.8 fixed-point numbers, so 256 becomes 1.0 and 128 becomes 0.5; the added
    // terms stay as read. Both alpha fields are assigned even when withAlpha is false, and then
    // take whatever the record structure holds.
    c.alphaMul = r.alphaMul / 256.0f;
    c.alphaAdd = r.alphaAdd;
    c.redMul = r.redMul / 256.0f;
    c.greenMul = r.greenMul / 256.0f;
    c.blueMul = r.blueMul / 256.0f;
    c.redAdd = r.redAdd;
    c.greenAdd = r.greenAdd;
    c.blueAdd = r.blueAdd;
}

// ---------------------------------------------------------------------------
// CAssetElement

CAssetElement::CAssetElement() { CSerializeContext::StampElement(this); }

// Overridden because the base version would build a plain CElement and lose the class of the
// object.
std::unique_ptr<CElement> CAssetElement::Clone() const {
    auto copy = std::make_unique<CAssetElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

#include "Tessel/model/elements/element.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/values/byte_stream.h"
#include "Tessel/model/values/rgba.h"

CElement::CElement() { CSerializeContext::StampElement(this); }

CElement::~CElement() {
    for (CPlacement* user : m_users) user->ForgetElement();
}

CByteWriter& CElement::Save(CByteWriter& writer) const {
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
    if (length > 0x7FFFFFFFu) ThrowLoadError(reader, "raw data of " + std::to_string(length) + " bytes");
    rawData = std::move(data);
    rawDataLength = static_cast<std::int32_t>(length);
    reader.ReadString(name);
    matrix.Load(reader);
    cxform.Load(reader);
    reader.ReadInt(bounds.left).ReadInt(bounds.top).ReadInt(bounds.right).ReadInt(bounds.bottom);
    reader.ReadByte(linkageKind);
    std::int16_t value = 0;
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

int CElement::CopyTo(CElement* target) const {
    if (!target) return -1;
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

void CElement::CollectUsedElements(std::vector<CElement*>&) const {}

int CElement::LoadFromStream(std::istream& stream) {
    ReleaseRawData();
    long long count = 0;
    if (!(stream >> count)) return -1;
    if (count <= 0) return static_cast<int>(std::max<long long>(count, -1));
    if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
    // Read in pieces so that a large count in a short file costs no more
    // memory than the file holds.
    std::vector<std::uint8_t> bytes;
    char buffer[4096];
    while (static_cast<long long>(bytes.size()) < count) {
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

int CElement::LoadFromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return 0;
    return LoadFromStream(file);
}

bool CElement::IsKindOf(std::uint16_t code) const {
    const auto mine = static_cast<std::uint16_t>(typeCode);
    if ((code & 0xFF) != 0) return mine == code;
    return (mine & 0xFF00) == (code & 0xFF00);
}

void CElement::Register() {
    CSerializeContext* context = CSerializeContext::Instance();
    CSerializeContext::StampElement(this);
    context->currentLibrary->AssignSerial(this);
}

void CElement::AddUser(CPlacement* placement) {
    if (placement && std::find(m_users.begin(), m_users.end(), placement) == m_users.end()) m_users.push_back(placement);
}

void CElement::RemoveUser(CPlacement* placement) { std::erase(m_users, placement); }

void CElement::SetRawData(const std::uint8_t* data, std::int32_t length) {
    ReleaseRawData();
    if (!data || length <= 0) return;
    rawData = std::make_unique<std::uint8_t[]>(std::size_t(length));
    std::memcpy(rawData.get(), data, std::size_t(length));
    rawDataLength = length;
}

void CElement::ReleaseRawData() {
    rawData.reset();
    rawDataLength = 0;
    position = 0;
}

// ---------------------------------------------------------------------------
// Raw-data readers

std::uint8_t CElement::ReadU8() {
    if (position < 0 || position >= rawDataLength) {
        if (position < 0x7FFFFFFF) ++position;
        return 0;
    }
    return rawData[std::size_t(position++)];
}

std::uint16_t CElement::ReadU16() {
    const std::uint16_t low = ReadU8();
    return static_cast<std::uint16_t>(low | (ReadU8() << 8));
}

std::uint32_t CElement::ReadU32() {
    const std::uint32_t low = ReadU16();
    return low | (std::uint32_t(ReadU16()) << 16);
}

void CElement::ResetBits() {
    bitsLeft = 0;
    currentByte = 0;
}

std::uint32_t CElement::GetBits(int n) {
    n = std::clamp(n, 0, 32);
    // The cursor is public state; keep it within one byte.
    bitsLeft = std::clamp(bitsLeft, 0, 8);
    currentByte &= 0xFF;
    std::uint64_t result = 0;
    int s = n - bitsLeft;
    while (s > 0) {
        result |= std::uint64_t(std::uint32_t(currentByte)) << s;
        n -= bitsLeft;
        currentByte = ReadU8();
        bitsLeft = 8;
        s = n - 8;
    }
    result |= std::uint32_t(currentByte) >> (-s);
    bitsLeft -= n;
    currentByte &= 0xFF >> (8 - bitsLeft);
    return static_cast<std::uint32_t>(result);
}

std::int32_t CElement::GetSBits(int n) {
    n = std::clamp(n, 0, 32);
    std::int64_t v = GetBits(n);
    if (n > 0 && ((v >> (n - 1)) & 1)) v |= -(std::int64_t(1) << n);
    return static_cast<std::int32_t>(v);
}

void CElement::ReadRGB(CRGBA& color, bool withAlpha) {
    color.r = ReadU8();
    color.g = ReadU8();
    color.b = ReadU8();
    if (withAlpha) color.a = ReadU8();
}

std::string CElement::ReadCString() {
    std::string text;
    while (position >= 0 && position < rawDataLength) {
        const char c = static_cast<char>(rawData[std::size_t(position++)]);
        if (c == 0) return text;
        text.push_back(c);
    }
    return text;
}

std::uint16_t CElement::ReadTagHeader() {
    auto remaining = [this] { return std::int64_t(rawDataLength) - position; };
    if (remaining() < 2) return 0;
    const std::uint16_t header = ReadU16();
    const std::uint16_t code = header >> 6;
    std::uint32_t length = header & 0x3F;
    if (length == 0x3F) {
        if (remaining() < 4) return 0;
        length = ReadU32();
    }
    tagLength = static_cast<std::int32_t>(length);
    tagEnd = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(position) + length, 0x7FFFFFFF));
    return code;
}

void CElement::ReadRect(CElementRect& rect) {
    ResetBits();
    const int n = static_cast<int>(GetBits(5));
    rect.left = GetSBits(n);
    rect.right = GetSBits(n);
    rect.top = GetSBits(n);
    rect.bottom = GetSBits(n);
    if (rect.right < rect.left) std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top) std::swap(rect.top, rect.bottom);
}

void CElement::ReadMatrix(CMatrix& m) {
    ResetBits();
    if (GetBits(1)) {
        const int n = static_cast<int>(GetBits(5));
        m.scaleX = static_cast<float>(GetSBits(n) / 65536.0);
        m.scaleY = static_cast<float>(GetSBits(n) / 65536.0);
    } else {
        m.scaleX = m.scaleY = 1.0f;
    }
    if (GetBits(1)) {
        const int n = static_cast<int>(GetBits(5));
        m.rotateSkew0 = static_cast<float>(GetSBits(n) / 65536.0);
        m.rotateSkew1 = static_cast<float>(GetSBits(n) / 65536.0);
    } else {
        m.rotateSkew0 = m.rotateSkew1 = 0.0f;
    }
    const int n = static_cast<int>(GetBits(5));
    m.translateX = GetSBits(n);
    m.translateY = GetSBits(n);
}

void CElement::ReadCxform(CCxform& c, bool withAlpha) {
    ResetBits();
    const bool hasAdd = GetBits(1) != 0;
    const bool hasMult = GetBits(1) != 0;
    const int n = static_cast<int>(GetBits(4));
    auto field = [this, n] { return static_cast<std::int16_t>(GetSBits(n)); };
    c.alphaMul = 1.0f;
    c.alphaAdd = 0;
    if (hasMult) {
        c.redMul = field() / 256.0f;
        c.greenMul = field() / 256.0f;
        c.blueMul = field() / 256.0f;
        if (withAlpha) c.alphaMul = field() / 256.0f;
    } else {
        c.redMul = c.greenMul = c.blueMul = 1.0f;
    }
    if (hasAdd) {
        c.redAdd = field();
        c.greenAdd = field();
        c.blueAdd = field();
        if (withAlpha) c.alphaAdd = field();
    } else {
        c.redAdd = c.greenAdd = c.blueAdd = 0;
    }
}

// ---------------------------------------------------------------------------
// CAssetElement

CAssetElement::CAssetElement() { CSerializeContext::StampElement(this); }

std::unique_ptr<CElement> CAssetElement::Clone() const {
    auto copy = std::make_unique<CAssetElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

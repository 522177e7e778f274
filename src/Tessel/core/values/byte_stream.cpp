/*
 * Turns values into little-endian bytes and back. The writer appends to one buffer and keeps blobs
 * aside as position, pointer and length; GetSize gives the size to allocate and Flatten merges
 * both parts into one image. The reader moves a single position through such an image, checking
 * that a value fits before decoding it and advancing last. Apart from the wide string marker the
 * image carries no type tags, so reads must follow the order of the writes.
 */
#include "Tessel/core/values/byte_stream.h"

#include "platform/text.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::uint32_t kWideStringMarker = 0xFFFFFFFFu;

std::string ReadErrorMessage(const std::string& what, std::size_t offset, std::size_t remaining) {
    return "cannot read " + what + " at byte offset " + std::to_string(offset) + ": " +
           std::to_string(remaining) + (remaining == 1 ? " byte remains" : " bytes remain");
}

// The marker value itself is refused too, so the largest accepted length is 0xFFFFFFFE.
std::uint32_t CheckedLength(std::size_t length, const char* what) {
    if (length >= kWideStringMarker) throw std::length_error(std::string(what) + " too long for the document format");
    return static_cast<std::uint32_t>(length);
}

}  // namespace

CByteReadError::CByteReadError(const std::string& what, std::size_t offset, std::size_t remaining)
    : std::runtime_error(ReadErrorMessage(what, offset, remaining)), m_offset(offset) {}

// ---------------------------------------------------------------------------
// CByteWriter

// A record of a few fields would otherwise grow its buffer five or six
// times from empty.
constexpr std::size_t kFirstCapacity = 128;

// The early return lets an empty view with a null pointer through. The data must not point into
// m_bytes, because the insert may move that buffer.
void CByteWriter::Put(const void* data, std::size_t count) {
    if (count == 0) return;
    // Applies only while no storage exists: a first write of 300 bytes reserves 300, one of 4
    // bytes reserves 128. Later growth is left to the vector.
    if (m_bytes.capacity() == 0) m_bytes.reserve(std::max(kFirstCapacity, count));
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
}

CByteWriter& CByteWriter::WriteByte(std::uint8_t value) {
    if (m_bytes.capacity() == 0) m_bytes.reserve(kFirstCapacity);
    m_bytes.push_back(value);
    return *this;
}

void CByteWriter::WriteBytes(const void* data, std::size_t count) { Put(data, count); }

CByteWriter& CByteWriter::WriteBool(bool value) { return WriteByte(value ? 1 : 0); }

// Going through uint16 keeps sign bits out of the shift: -2 becomes 0xFFFE and is stored as FE FF.
CByteWriter& CByteWriter::WriteInt16(std::int16_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    Put(bytes, 2);
    return *this;
}

CByteWriter& CByteWriter::WriteUInt32(std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    Put(bytes, 4);
    return *this;
}

CByteWriter& CByteWriter::WriteInt(std::int32_t value) { return WriteUInt32(static_cast<std::uint32_t>(value)); }

// The argument's type selects this overload, so 1.0f is stored as its bits 0x3F800000, not as the
// integer 1. Read it back with ReadFloat.
CByteWriter& CByteWriter::WriteInt(float value) { return WriteUInt32(std::bit_cast<std::uint32_t>(value)); }

CByteWriter& CByteWriter::WriteDouble(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    WriteUInt32(static_cast<std::uint32_t>(bits));
    return WriteUInt32(static_cast<std::uint32_t>(bits >> 32));
}

CByteWriter& CByteWriter::WriteString(std::string_view text) {
    // The length is checked before anything is appended, so a string that is too long leaves the
    // writer unchanged.
    WriteUInt32(CheckedLength(text.size(), "string"));
    Put(text.data(), text.size());
    return *this;
}

CByteWriter& CByteWriter::WriteWideString(std::u16string_view text) {
    WriteUInt32(kWideStringMarker);
    WriteUInt32(CheckedLength(text.size(), "wide string"));
    // Kept as an index, since the resize may move the buffer; the output pointer is taken only
    // afterwards.
    const std::size_t start = m_bytes.size();
    m_bytes.resize(start + 2 * text.size());
    std::uint8_t* out = m_bytes.data() + start;
    for (char16_t unit : text) {
        *out++ = static_cast<std::uint8_t>(unit);
        *out++ = static_cast<std::uint8_t>(unit >> 8);
    }
    return *this;
}

void CByteWriter::AddBlob(const void* data, std::size_t length) {
    if (!data && length != 0) throw std::invalid_argument("deferred blob without data");
    const std::uint32_t checked = CheckedLength(length, "blob");
    // The position counts bytes in m_bytes only, not earlier blobs. After 3 bytes, a blob, 2 bytes
    // and another blob, the positions are 3 and 5. As the buffer only grows, positions never
    // decrease, which Flatten relies on.
    m_blobs.push_back({m_bytes.size(), static_cast<const std::uint8_t*>(data), checked});
    m_blobBytes += 4 + static_cast<std::size_t>(checked);
}

void CByteWriter::Append(CByteWriter& other) {
    // Taken before the buffer grows, because the other writer's blobs move by this amount: with 10
    // bytes here, its blob at position 4 lands at 14.
    const std::size_t shift = m_bytes.size();
    std::vector<DeferredBlob> moved;
    std::size_t movedBytes = 0;
    if (&other == this) {
        // Appending a writer to itself repeats its image.
        moved = m_blobs;
        movedBytes = m_blobBytes;
        // Resizing first and then copying the front half avoids inserting a vector's own range
        // into itself, which growth could invalidate.
        m_bytes.resize(2 * shift);
        if (shift != 0) std::memcpy(m_bytes.data() + shift, m_bytes.data(), shift);
    } else {
        moved = std::move(other.m_blobs);
        movedBytes = other.m_blobBytes;
        // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly
        // to match the zero total.
        other.m_blobs.clear();
        other.m_blobBytes = 0;
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
    }
    m_blobs.reserve(m_blobs.size() + moved.size());
    for (const DeferredBlob& blob : moved) m_blobs.push_back({blob.position + shift, blob.data, blob.length});
    m_blobBytes += movedBytes;
}

std::size_t CByteWriter::GetSize() const { return m_bytes.size() + m_blobBytes; }

// Alternates runs of buffered bytes with blobs. For 5 bytes and a 2-byte blob at position 3 it
// writes 3 bytes, 4 length bytes, 2 blob bytes and the last 2 bytes: 11, the same as GetSize. The
// writer is not changed, so this can be repeated while the blob data lives.
std::size_t CByteWriter::Flatten(std::uint8_t* destination) const {
    std::uint8_t* out = destination;
    std::size_t p = 0;
    for (const DeferredBlob& blob : m_blobs) {
        // Zero when two blobs share a position; ascending positions keep the subtraction from
        // wrapping.
        const std::size_t run = blob.position - p;
        if (run != 0) std::memcpy(out, m_bytes.data() + p, run);
        out += run;
        const std::uint32_t n = blob.length;
        out[0] = static_cast<std::uint8_t>(n);
        out[1] = static_cast<std::uint8_t>(n >> 8);
        out[2] = static_cast<std::uint8_t>(n >> 16);
        out[3] = static_cast<std::uint8_t>(n >> 24);
        out += 4;
        if (n != 0) std::memcpy(out, blob.data, n);
        out += n;
        // Tracks m_bytes only, while out also moves past the blobs.
        p = blob.position;
    }
    const std::size_t rest = m_bytes.size() - p;
    if (rest != 0) std::memcpy(out, m_bytes.data() + p, rest);
    out += rest;
    return static_cast<std::size_t>(out - destination);
}

// ---------------------------------------------------------------------------
// CByteReader

std::size_t CByteReader::TakeData(std::vector<std::uint8_t> bytes) {
    // The position stays, so a reader already in use continues at its old offset within the new
    // bytes.
    m_data = std::move(bytes);
    return m_data.size();
}

std::size_t CByteReader::SetData(std::size_t length, const void* source) {
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    // With length 0 the source is not used, so it may be null.
    if (length == 0) {
        m_data.clear();
    } else {
        m_data.assign(bytes, bytes + length);
    }
    return m_data.size();
}

void CByteReader::Fail(std::size_t start, const std::string& what) const {
    // The position can lie past the end after shorter data is set; the test keeps the subtraction
    // from wrapping.
    const std::size_t remaining = start < m_data.size() ? m_data.size() - start : 0;
    throw CByteReadError(what, start, remaining);
}

// Does no bounds check: callers must first establish that 4 bytes fit at the offset.
std::uint32_t CByteReader::PeekUInt32(std::size_t offset) const {
    const std::uint8_t* p = m_data.data() + offset;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

CByteReader& CByteReader::ReadByte(std::uint8_t& value) {
    if (!Fits(m_position, 1)) Fail(m_position, "byte");
    value = m_data[m_position++];
    return *this;
}

CByteReader& CByteReader::ReadBool(bool& value) {
    if (!Fits(m_position, 1)) Fail(m_position, "bool");
    value = m_data[m_position++] != 0;
    return *this;
}

CByteReader& CByteReader::ReadInt16(std::int16_t& value) {
    if (!Fits(m_position, 2)) Fail(m_position, "int16");
    const std::uint8_t* p = m_data.data() + m_position;
    // The bytes FE FF combine to 0xFFFE, which the signed cast turns into -2.
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
    m_position += 2;
    return *this;
}

CByteReader& CByteReader::ReadUInt32(std::uint32_t& value) {
    if (!Fits(m_position, 4)) Fail(m_position, "uint32");
    value = PeekUInt32(m_position);
    m_position += 4;
    return *this;
}

CByteReader& CByteReader::ReadInt(std::int32_t& value) {
    if (!Fits(m_position, 4)) Fail(m_position, "int32");
    value = static_cast<std::int32_t>(PeekUInt32(m_position));
    m_position += 4;
    return *this;
}

CByteReader& CByteReader::ReadFloat(float& value) {
    if (!Fits(m_position, 4)) Fail(m_position, "float");
    value = std::bit_cast<float>(PeekUInt32(m_position));
    m_position += 4;
    return *this;
}

CByteReader& CByteReader::ReadDouble(double& value) {
    if (!Fits(m_position, 8)) Fail(m_position, "double");
    const std::uint64_t low = PeekUInt32(m_position);
    const std::uint64_t high = PeekUInt32(m_position + 4);
    value = std::bit_cast<double>(low | high << 32);
    m_position += 8;
    return *this;
}

CByteReader& CByteReader::ReadBlob(std::unique_ptr<std::uint8_t[]>& data, std::uint32_t& length) {
    const std::size_t start = m_position;
    if (!Fits(start, 4)) Fail(start, "blob length");
    const std::uint32_t n = PeekUInt32(start);
    // Checked before the allocation, so a damaged length cannot request a huge array. The error
    // reports the offset of the length field, where the read began.
    if (!Fits(start + 4, n)) Fail(start, "blob of " + std::to_string(n) + " bytes");
    if (n == 0) {
        data.reset();
    } else {
        // The array is left uninitialised because the copy fills all n bytes.
        data = std::make_unique_for_overwrite<std::uint8_t[]>(n);
        std::memcpy(data.get(), m_data.data() + start + 4, n);
    }
    length = n;
    m_position = start + 4 + n;
    return *this;
}

CByteReader& CByteReader::ReadWideString(std::u16string& text) {
    const std::size_t start = m_position;
    if (!Fits(start, 4)) Fail(start, "string length");
    const std::uint32_t n = PeekUInt32(start);
    if (n == kWideStringMarker) {
        if (!Fits(start + 4, 4)) Fail(start, "wide string length");
        const std::uint32_t count = PeekUInt32(start + 4);
        // Dividing the remaining bytes avoids overflow from doubling the count: 5 bytes hold 2
        // units, so a count of 3 fails. The subtraction cannot wrap, since the two checks above
        // proved that 8 bytes exist from start.
        if ((m_data.size() - start - 8) / 2 < count) {
            Fail(start, "wide string of " + std::to_string(count) + " units");
        }
        std::u16string result(count, u'\0');
        const std::uint8_t* p = m_data.data() + start + 8;
        for (std::uint32_t i = 0; i < count; ++i, p += 2) result[i] = static_cast<char16_t>(p[0] | p[1] << 8);
        text = std::move(result);
        m_position = start + 8 + 2 * static_cast<std::size_t>(count);
    } else {
        if (!Fits(start + 4, n)) Fail(start, "string of " + std::to_string(n) + " bytes");
        const auto* bytes = reinterpret_cast<const char*>(m_data.data() + start + 4);
        text = AnsiToWideString(std::string_view(bytes, n));
        // Advances over all n bytes, even if the converted text ended earlier at a zero byte.
        m_position = start + 4 + n;
    }
    return *this;
}

CByteReader& CByteReader::ReadString(std::string& text) {
    // ASCII without zeros reads as it stands: the round trip through UTF-16
    // gives the same bytes.
    const std::size_t start = m_position;
    // A failed test here raises no error: the position has not moved, so ReadWideString below
    // starts again at the same offset and either converts the string or throws.
    if (Fits(start, 4)) {
        const std::uint32_t n = PeekUInt32(start);
        if (n != kWideStringMarker && Fits(start + 4, n)) {
            const auto* bytes = reinterpret_cast<const char*>(m_data.data() + start + 4);
            // Zero bytes must take the slow path, where conversion stops at them. The second test
            // rejects high bytes where char is unsigned. An empty string passes and gives empty
            // text.
            if (std::all_of(bytes, bytes + n, [](char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; })) {
                text.assign(bytes, n);
                m_position = start + 4 + n;
                return *this;
            }
        }
    }
    std::u16string wide;
    ReadWideString(wide);
    // Assigned after the whole read, so a read error leaves the caller's text as it was.
    text = WideToAnsiString(wide);
    return *this;
}

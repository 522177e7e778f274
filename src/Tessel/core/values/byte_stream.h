#pragma once
// Document byte streams: the writer and reader every persistent object of a
// document saves into and loads from.
//
// Image encodings (all numbers little-endian):
//   byte 1 byte; bool 1 byte (written 0 or 1, any non-zero byte reads true);
//   int16 2 bytes; int32 and uint32 4 bytes; float its IEEE-754 single bit
//   pattern in 4 bytes; double 8 bytes (low 32-bit half first);
//   narrow string: u32 byte count n, then n bytes, no terminator;
//   wide string: u32 0xFFFFFFFF, u32 count n of UTF-16 units, then n units;
//   blob: u32 length n, then n bytes (n = 0: no data). A deferred blob is a
//   blob in the flattened image, at the position where it was added.
//
// Bad input: the reader never touches memory outside its buffer. Any read
// past the end, and any length or count larger than what remains, throws
// CByteReadError, which names what was being read and the byte offset where
// that read began; the reader's position is then unchanged. Record readers
// let the exception pass: it reaches the document loader, which reports the
// load as failed, so no half-read object is ever reported as loaded. (A
// record that fails partway leaves the position after its last whole value.)
//
// Sizes are std::size_t in this interface; in the image every length is a
// u32, and the writer throws std::length_error for a string or blob that
// does not fit (a narrow length of 0xFFFFFFFF would read as the wide marker).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A read that does not fit the reader's remaining bytes.
class CByteReadError : public std::runtime_error {
public:
    // what: the value being read ("int32", "blob of 12 bytes", ...);
    // offset: the position where the read began; remaining: the bytes that
    // were left from there.
    CByteReadError(const std::string& what, std::size_t offset, std::size_t remaining);
    // The byte offset at which the failed read began.
    std::size_t GetOffset() const { return m_offset; }

private:
    std::size_t m_offset;
};

// Growable little-endian byte buffer with deferred blobs: large byte arrays
// that are not copied when written but spliced into the image, each behind
// its u32 length, when the writer is flattened.
class CByteWriter {
public:
    CByteWriter() = default;
    CByteWriter(const CByteWriter&) = delete;
    CByteWriter& operator=(const CByteWriter&) = delete;
    CByteWriter(CByteWriter&&) = default;
    CByteWriter& operator=(CByteWriter&&) = default;

    // Appends one byte.
    CByteWriter& WriteByte(std::uint8_t value);
    // Appends count bytes from data.
    void WriteBytes(const void* data, std::size_t count);
    // Appends 1 for true, 0 for false.
    CByteWriter& WriteBool(bool value);
    // Appends 2 bytes.
    CByteWriter& WriteInt16(std::int16_t value);
    // Appends 4 bytes.
    CByteWriter& WriteUInt32(std::uint32_t value);
    // Appends 4 bytes of a 32-bit integer.
    CByteWriter& WriteInt(std::int32_t value);
    // Appends the 4-byte bit pattern of a float.
    CByteWriter& WriteInt(float value);
    // Appends 8 bytes: low half, then high half.
    CByteWriter& WriteDouble(double value);
    // Appends u32 byte count, then the bytes.
    CByteWriter& WriteString(std::string_view text);
    // Appends 0xFFFFFFFF, u32 unit count, then the units.
    CByteWriter& WriteWideString(std::u16string_view text);

    // Records a deferred blob at the current byte count; appends nothing now.
    // The data is not owned: it must stay allocated and unchanged until the
    // writer is flattened. A null pointer is allowed with length 0 only
    // (std::invalid_argument otherwise). Throws std::length_error for a
    // length that does not fit in 32 bits.
    void AddBlob(const void* data, std::size_t length);
    void AddBlob(std::span<const std::uint8_t> data) { AddBlob(data.data(), data.size()); }

    // Appends the other writer's bytes and takes over its deferred blobs; the
    // other writer keeps its bytes and is left without blobs.
    void Append(CByteWriter& other);

    // Size of the flattened image: bytes written plus 4 + length per blob.
    std::size_t GetSize() const;
    // Writes the flattened image into destination (at least GetSize() bytes)
    // and returns its size.
    std::size_t Flatten(std::uint8_t* destination) const;

private:
    struct DeferredBlob {
        std::size_t position;          // byte count when the blob was added
        const std::uint8_t* data;      // not owned
        std::uint32_t length;
    };

    void Put(const void* data, std::size_t count);

    std::vector<std::uint8_t> m_bytes;
    std::vector<DeferredBlob> m_blobs;
    std::size_t m_blobBytes = 0;       // sum of (4 + length) over m_blobs
};

// Reader over an owned copy of a flattened image. Every read checks the
// remaining bytes first (see the bad-input policy above).
class CByteReader {
public:
    CByteReader() = default;
    CByteReader(const CByteReader&) = delete;
    CByteReader& operator=(const CByteReader&) = delete;
    CByteReader(CByteReader&&) = default;
    CByteReader& operator=(CByteReader&&) = default;
    virtual ~CByteReader() = default;

    // Copies length bytes from source into owned storage; the position is
    // not changed. Returns the size.
    std::size_t SetData(std::size_t length, const void* source);
    // Takes the bytes over instead of copying them; the position is not
    // changed. Returns the size.
    std::size_t TakeData(std::vector<std::uint8_t> bytes);

    CByteReader& ReadByte(std::uint8_t& value);
    // Any non-zero byte reads as true.
    CByteReader& ReadBool(bool& value);
    CByteReader& ReadInt16(std::int16_t& value);
    CByteReader& ReadUInt32(std::uint32_t& value);
    CByteReader& ReadInt(std::int32_t& value);
    CByteReader& ReadFloat(float& value);
    CByteReader& ReadDouble(double& value);
    // Reads u32 length n and, for n > 0, a new array of n bytes that the
    // caller owns; for n = 0 the data is null. Advances by 4 + n.
    CByteReader& ReadBlob(std::unique_ptr<std::uint8_t[]>& data, std::uint32_t& length);
    // Reads either string form: the wide form as its units, the narrow form
    // as ANSI text converted to UTF-16 (it ends at its first zero byte).
    CByteReader& ReadWideString(std::u16string& text);
    // Reads either string form and converts it to ANSI.
    CByteReader& ReadString(std::string& text);

    // Index of the next byte to read.
    std::size_t GetPosition() const { return m_position; }
    // Number of bytes held.
    std::size_t GetSize() const { return m_data.size(); }
    // Bytes left after the position.
    std::size_t GetRemaining() const { return m_position < m_data.size() ? m_data.size() - m_position : 0; }

private:
    // True when count bytes remain after offset.
    bool Fits(std::size_t offset, std::size_t count) const {
        return offset <= m_data.size() && count <= m_data.size() - offset;
    }
    // Throws CByteReadError for what, whose read began at start.
    [[noreturn]] void Fail(std::size_t start, const std::string& what) const;
    std::uint32_t PeekUInt32(std::size_t offset) const;

    std::vector<std::uint8_t> m_data;
    std::size_t m_position = 0;
};

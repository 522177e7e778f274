#pragma once
// The one reader of SWF data over a byte buffer: little-endian integers,
// MSB-first bit fields, zero-terminated strings, colours, tag headers and the
// RECT, MATRIX and CXFORM records. The SWF reader, the shape-record walker and
// the library elements' raw-data readers all read through it.
//
// The reader never touches a byte outside [0, limit): a read there gives
// zeros and sets the sticky overrun flag, which remembers the offset of the
// first such read. The cursor still advances, so a caller that counts
// positions (the elements' raw-data readers) sees the same positions as with
// data that were long enough. Each caller decides what an overrun means: the
// shape walker fails, the elements read on with zeros, the SWF reader stops
// the tag.
//
// Every byte-aligned read (bytes, integers, strings, colours, tag headers)
// first drops the bits left of a partly used byte, so it starts at the byte
// after it; every record reader starts at a byte boundary too.

#include <cstddef>
#include <cstdint>
#include <string_view>

// RECT in twips, as read. ReadRect orders each pair, so xmin <= xmax and
// ymin <= ymax unless it was asked for the values as they stand.
struct CSwfRectRecord {
    std::int32_t xmin = 0;
    std::int32_t xmax = 0;
    std::int32_t ymin = 0;
    std::int32_t ymax = 0;
};

// MATRIX: scale and rotate-skew terms 16.16 fixed point, translation in
// twips. A point (x, y) maps to (scaleX·x + rotateSkew1·y + translateX,
// rotateSkew0·x + scaleY·y + translateY).
struct CSwfMatrixRecord {
    std::int32_t scaleX = 0x10000;
    std::int32_t rotateSkew0 = 0;
    std::int32_t rotateSkew1 = 0;
    std::int32_t scaleY = 0x10000;
    std::int32_t translateX = 0;
    std::int32_t translateY = 0;

    // The bounding box of the rectangle's corners under the matrix; the
    // linear part of each corner is truncated to whole pixels (20 twips)
    // before the translation is added.
    CSwfRectRecord TransformBounds(const CSwfRectRecord& r) const;
};

// CXFORM or CXFORMWITHALPHA: multipliers 8.8 fixed point (256 = 1.0),
// addends added to 0..255 channel values; pairs in the order alpha, red,
// green, blue.
struct CSwfCxformRecord {
    std::int16_t alphaMul = 256;
    std::int16_t alphaAdd = 0;
    std::int16_t redMul = 256;
    std::int16_t redAdd = 0;
    std::int16_t greenMul = 256;
    std::int16_t greenAdd = 0;
    std::int16_t blueMul = 256;
    std::int16_t blueAdd = 0;
};

// A tag header as read, before any caller's policy on lengths that run past
// the data.
struct CSwfTagHeader {
    std::uint16_t code = 0;
    std::uint32_t length = 0;     // body length from the header
    std::int64_t start = 0;       // offset of the header
    std::int64_t bodyStart = 0;   // offset just past the header (2 or 6 bytes)
    bool longHeader = false;      // the length came from a 32-bit field
    // Offset just past the body; may lie past the limit.
    std::int64_t End() const { return bodyStart + length; }
};

class CSwfBitReader {
public:
    CSwfBitReader() = default;
    CSwfBitReader(const std::uint8_t* data, std::size_t size) { Reset(data, size); }

    // Reads the buffer from offset 0, limit = size, no overrun.
    void Reset(const std::uint8_t* data, std::size_t size);

    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

    // Reads stop at the limit (at most the buffer size).
    void SetLimit(std::size_t limit) { m_limit = limit < m_size ? limit : m_size; }
    std::size_t Limit() const { return m_limit; }

    // The cursor may lie anywhere, also before 0 or past the limit; reads
    // there give zeros.
    std::int64_t Tell() const { return m_pos; }
    void Seek(std::int64_t pos) {
        m_pos = pos;
        Align();
    }
    void Skip(std::int64_t count);
    // Bytes from the cursor to the limit (0 when the cursor is past it).
    std::size_t Remaining() const;
    // The address of the cursor when it lies inside the limit, else null.
    const std::uint8_t* Here() const;

    bool Overrun() const { return m_overrun; }
    // The offset of the first read past the limit; meaningful with Overrun.
    std::int64_t OverrunOffset() const { return m_overrunAt; }
    // Marks an overrun at the cursor: for a count that promises more than
    // the bytes left can hold.
    void SetOverrun() { MarkOverrun(m_pos); }
    void ClearOverrun() {
        m_overrun = false;
        m_overrunAt = 0;
    }

    // Bit state: the not yet used low bits of the last loaded byte.
    int BitsLeft() const { return m_bitsLeft; }
    std::uint32_t BitBuffer() const { return m_bitBuffer; }
    void SetBitState(int bitsLeft, std::uint32_t bitBuffer);
    void Align() {
        m_bitsLeft = 0;
        m_bitBuffer = 0;
    }

    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    // n bits (0..32; outside that range clamped), most significant first.
    std::uint32_t GetBits(int n);
    // n bits sign-extended from bit n - 1; n = 0 gives 0.
    std::int32_t GetSBits(int n);
    // The bytes from the cursor up to a 0 byte, which is consumed. Without a
    // terminator before the limit the text ends there and the overrun flag
    // is set. The view points into the buffer.
    std::string_view ReadString();
    // Red, green, blue and, with alpha, alpha as 0xAARRGGBB (alpha 0xFF
    // when not read).
    std::uint32_t ReadColor(bool withAlpha);
    // A tag header at the cursor; the cursor ends at the body start.
    CSwfTagHeader ReadTagHeader();
    // RECT; ordered swaps each pair so that min <= max.
    void ReadRect(CSwfRectRecord& r, bool ordered = true);
    void ReadMatrix(CSwfMatrixRecord& m);
    void ReadCxform(CSwfCxformRecord& c, bool withAlpha);

private:
    bool Inside(std::int64_t pos) const { return pos >= 0 && pos < static_cast<std::int64_t>(m_limit); }
    void MarkOverrun(std::int64_t at);

    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_limit = 0;
    std::int64_t m_pos = 0;
    int m_bitsLeft = 0;
    std::uint32_t m_bitBuffer = 0;
    bool m_overrun = false;
    std::int64_t m_overrunAt = 0;
};

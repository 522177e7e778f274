#pragma once
// The output buffer of the SWF writer.
//
// Bit fields are written most significant bit first and integers
// little-endian, as the SWF format stores them. Large payloads travel by
// reference as deferred blocks and are spliced in only when the finished
// stream is copied out or written to a file, so they are copied once.
//
// The stream reports no errors for values: a value that fits its bit field
// neither as an unsigned nor as a two's-complement number is written as all
// ones. Only writing to a file can fail, and says so.

#include <cstdint>
#include <cstdio>
#include <vector>

class CSwfStream {
public:
    CSwfStream();
    CSwfStream(const CSwfStream&) = delete;
    CSwfStream& operator=(const CSwfStream&) = delete;
    CSwfStream(CSwfStream&&) = default;
    CSwfStream& operator=(CSwfStream&&) = default;

    // Grows the buffer to hold at least n bytes.
    void Reserve(std::size_t n);
    // Writes the low n bits of value (n from 0 to 32), most significant first;
    // a value that fits neither as n-bit unsigned nor signed becomes all ones.
    void WriteBits(uint32_t value, int n);
    // The value WriteBits writes in n bits (n from 1 to 31): itself when it
    // fits them as unsigned or signed, else all ones.
    static uint32_t Fitted(uint32_t value, int n);
    // Pads the partial byte with zero bits and stores it; nothing when aligned.
    void FlushBits();
    // Eight bits at the current bit position.
    void WriteByte(uint32_t value);
    // Two bytes, low first, at the current bit position.
    void WriteUI16(uint32_t value);
    // Four bytes, least significant first, at the current bit position.
    void WriteUI32(uint32_t value);
    // Adds a payload spliced in at the current byte count when the stream is
    // copied or written out; the caller keeps data alive until then.
    void AppendBlock(const uint8_t* data, int32_t length);
    // Appends the other stream's complete bytes and takes over its blocks.
    void Append(CSwfStream& other);
    // A tag header (short form for lengths up to 62, except the codes that
    // players expect in the long form), then the body when given.
    void WriteTag(uint16_t code, uint32_t length, CSwfStream* body);
    // Byte count plus the lengths of all blocks.
    int32_t GetSize() const;
    // Copies GetSize() bytes with the blocks spliced in; empties the block list.
    void CopyTo(uint8_t* destination);
    // Writes the bytes with the blocks spliced in; empties the block list.
    // False when the file did not take every byte; bytes still buffered by
    // stdio can fail later, so the caller also checks fflush or fclose.
    bool WriteToFile(std::FILE* file);
    // The bytes written so far, for patching a header in place.
    uint8_t* Data() { return m_buffer.data(); }
    const uint8_t* Data() const { return m_buffer.data(); }
    // Number of complete bytes in the buffer (blocks not counted).
    int32_t GetByteCount() const { return static_cast<int32_t>(m_buffer.size()); }

private:
    struct Block {
        int32_t position;
        const uint8_t* data;
        int32_t length;
    };
    template <typename Sink>
    void Emit(Sink&& sink);
    void StoreByte(uint8_t byte) { m_buffer.push_back(byte); }
    void WriteBytes(const uint8_t* data, std::size_t count);

    std::vector<uint8_t> m_buffer;
    int m_bitsLeft = 8;
    uint8_t m_partial = 0;
    std::vector<Block> m_blocks;
};

// Width of a field for value: extra when value is 0, else extra plus the
// number of significant bits; values of 2^31 and more count 33.
// CountBits(v, 1) fits a non-negative v in a signed field; CountBits(n, 0) is
// the width of an index for n entries.
int CountBits(uint32_t value, uint16_t extra);
// The largest of the four after each negative one is complemented (-1 gives 0),
// so that CountBits(MaxMagnitude(...), 1) is the signed width holding all four.
uint32_t MaxMagnitude(int32_t a, int32_t b, int32_t c, int32_t d);

/*
 * Builds SWF data in a byte buffer that also accepts bit fields, filled from the highest bit down.
 * Large external data is not copied in: AppendBlock notes its address and the buffer position it
 * belongs at, and Emit interleaves buffer and blocks when the stream is copied or saved. Emitting
 * drops the block list, so a stream holding blocks yields its full content once. The two functions
 * at the end work out field widths.
 */
#include "Tessel/swf/writer/swf_stream.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t kInitialReserve = 1024;
}

CSwfStream::CSwfStream() { m_buffer.reserve(kInitialReserve); }

void CSwfStream::Reserve(std::size_t n) { m_buffer.reserve(n); }

// Expects n from 1 to 31. A value passes if it fits as unsigned or as a sign-extended negative,
// otherwise it becomes all ones: for 4 bits, 9 and -2 pass and 20 becomes 15. Callers must still
// mask the upper bits.
uint32_t CSwfStream::Fitted(uint32_t value, int n) {
    const bool fitsUnsigned = (value >> n) == 0;
    const bool fitsSigned = (value >> (n - 1)) == (0xFFFFFFFFu >> (n - 1));
    return fitsUnsigned || fitsSigned ? value : (1u << n) - 1;
}

void CSwfStream::WriteBits(uint32_t value, int n) {
    if (n <= 0) return;
    if (n > 32) n = 32;
    if (n < 32) value = Fitted(value, n);
    // Fills the free low bits of the partial byte first. With 3 free, the 5-bit value 10110 puts
    // 101 there, and the remaining 10 opens the next byte.
    while (n > m_bitsLeft) {
        n -= m_bitsLeft;
        m_partial |= static_cast<uint8_t>((value >> n) & ((1u << m_bitsLeft) - 1));
        StoreByte(m_partial);
        m_partial = 0;
        m_bitsLeft = 8;
    }
    m_bitsLeft -= n;
    m_partial |= static_cast<uint8_t>((value & ((n == 32) ? 0xFFFFFFFFu : ((1u << n) - 1))) << m_bitsLeft);
    if (m_bitsLeft == 0) {
        StoreByte(m_partial);
        m_partial = 0;
        m_bitsLeft = 8;
    }
}

void CSwfStream::FlushBits() {
    if (m_bitsLeft == 8) return;
    StoreByte(m_partial);
    m_partial = 0;
    m_bitsLeft = 8;
}

void CSwfStream::WriteByte(uint32_t value) {
    if (m_bitsLeft == 8) {
        StoreByte(static_cast<uint8_t>(value));
        return;
    }
    // The mask keeps the low byte as the aligned path does; without it Fitted would turn 0x12C
    // into 0xFF instead of 0x2C.
    WriteBits(value & 0xFF, 8);
}

void CSwfStream::WriteUI16(uint32_t value) {
    WriteByte(value & 0xFF);
    WriteByte((value >> 8) & 0xFF);
}

void CSwfStream::WriteUI32(uint32_t value) {
    WriteByte(value & 0xFF);
    WriteByte((value >> 8) & 0xFF);
    WriteByte((value >> 16) & 0xFF);
    WriteByte((value >> 24) & 0xFF);
}

void CSwfStream::WriteBytes(const uint8_t* data, std::size_t count) {
    if (m_bitsLeft == 8) {
        m_buffer.insert(m_buffer.end(), data, data + count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) WriteBits(data[i], 8);
}

// Only the pointer is kept, so the data must outlive the emission.
void CSwfStream::AppendBlock(const uint8_t* data, int32_t length) {
    m_blocks.push_back({GetByteCount(), data, length});
}

// Blocks are recorded again at their new positions and leave the other stream. Its unfinished
// partial byte is not carried over, so it must be flushed first.
void CSwfStream::Append(CSwfStream& other) {
    int32_t copied = 0;
    for (const Block& block : other.m_blocks) {
        WriteBytes(other.m_buffer.data() + copied, static_cast<std::size_t>(block.position - copied));
        copied = block.position;
        m_blocks.push_back({GetByteCount(), block.data, block.length});
    }
    other.m_blocks.clear();
    WriteBytes(other.m_buffer.data() + copied, static_cast<std::size_t>(other.GetByteCount() - copied));
}

void CSwfStream::WriteTag(uint16_t code, uint32_t length, CSwfStream* body) {
    // Players read SoundStreamBlock and DefineBitsLossless2 only with the long header.
    constexpr uint16_t kSoundStreamBlock = 19;
    constexpr uint16_t kDefineBitsLossless2 = 36;
    // The low 6 bits hold the length, and 63 announces a UI32 length instead. Code 2 with length
    // 100 gives BF 00 64 00 00 00.
    if (length <= 62 && code != kSoundStreamBlock && code != kDefineBitsLossless2) {
        WriteUI16(static_cast<uint32_t>(code) << 6 | length);
    } else {
        WriteUI16(static_cast<uint32_t>(code) << 6 | 0x3F);
        WriteUI32(length);
    }
    if (body) Append(*body);
}

int32_t CSwfStream::GetSize() const {
    int64_t size = GetByteCount();
    for (const Block& block : m_blocks) size += block.length;
    return static_cast<int32_t>(size);
}

// Ten buffered bytes with a 100-byte block at position 4 reach the sink as pieces of 4, 100 and 6.
template <typename Sink>
void CSwfStream::Emit(Sink&& sink) {
    int32_t position = 0;
    for (const Block& block : m_blocks) {
        if (block.position > position) sink(m_buffer.data() + position, block.position - position);
        if (block.length > 0) sink(block.data, block.length);
        position = block.position;
    }
    m_blocks.clear();
    if (GetByteCount() > position) sink(m_buffer.data() + position, GetByteCount() - position);
}

// The destination needs room for GetSize() bytes, asked before this call clears the blocks.
void CSwfStream::CopyTo(uint8_t* destination) {
    Emit([&](const uint8_t* data, int32_t count) {
        std::memcpy(destination, data, static_cast<std::size_t>(count));
        destination += count;
    });
}

bool CSwfStream::WriteToFile(std::FILE* file) {
    bool ok = file != nullptr;
    Emit([&](const uint8_t* data, int32_t count) {
        // After a failed write the remaining pieces are skipped, but the walk still finishes and
        // clears the blocks.
        if (ok && std::fwrite(data, 1, static_cast<std::size_t>(count), file) != static_cast<std::size_t>(count)) ok = false;
    });
    return ok;
}

// Callers pass 1 as extra to make room for a sign bit; zero needs extra bits alone.
int CountBits(uint32_t value, uint16_t extra) {
    if (value == 0) return extra;
    if (value >= 0x80000000u) return extra + 33;
    int bits = 0;
    while (value != 0) {
        ++bits;
        value >>= 1;
    }
    return extra + bits;
}

uint32_t MaxMagnitude(int32_t a, int32_t b, int32_t c, int32_t d) {
    // The complement matches the two's complement range, so -8 counts as 7 and fits 4 signed bits;
    // it also avoids the overflow of negating the smallest int32.
    auto magnitude = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? ~v : v); };
    return std::max({magnitude(a), magnitude(b), magnitude(c), magnitude(d)});
}

/*
 * Pins down the byte stream on which the tags are built: packing bit fields, little-endian
 * integers, tag headers, appended blocks and file output. Bits gather in a pending byte that
 * counts towards the size and contents once it is full or flushed. Appended blocks are kept in a
 * list beside the buffer and spliced in at their positions on output, and copying out uses that
 * list up. A caller therefore asks for the size, blocks included, before it copies. The last test
 * covers the helpers that compute field widths.
 */
#include "Tessel/swf/writer/swf_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "Tessel/swf/writer/test_bytes.h"

namespace {

using tessel_test::Bytes;
using tessel_test::Contents;

// Writes each (value, width) pair, flushes, and answers the bytes.
std::vector<uint8_t> Bits(std::initializer_list<std::pair<uint32_t, int>> fields) {
    CSwfStream s;
    for (auto [value, n] : fields) s.WriteBits(value, n);
    s.FlushBits();
    return Contents(s);
}

// A value is kept if it fits the width either as unsigned or as signed; otherwise the field is
// filled with ones. The field sits at the high end of its byte, so 11101 and three padding zeros
// read 1110 1000, or 0xE8.
TEST(SwfStreamBits, ValuesThatDoNotFitBecomeAllOnes) {
    struct Case {
        uint32_t value;
        int n;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {5, 2, {0xC0}},                         // 11: fits neither unsigned nor signed
        {uint32_t(-3), 5, {0xE8}},              // 11101
        {20, 5, {0xA0}},                        // 10100: fits unsigned although not signed
        {uint32_t(-16), 5, {0x80}},             // 10000: the most negative 5-bit value
        {uint32_t(-17), 5, {0xF8}},             // too negative: all ones
        {0x12345678, 32, {0x12, 0x34, 0x56, 0x78}},
        {0x1FF, 8, {0xFF}},
    };
    for (const auto& c : cases) EXPECT_EQ(Bits({{c.value, c.n}}), c.bytes) << c.value << " in " << c.n;
}

// A field of width 0 writes nothing, not even the all ones of a value that does not fit, so the
// flush has no byte to complete. A second flush in a row adds nothing either: 001 padded to 0x20
// stays one byte.
TEST(SwfStreamBits, ZeroWidthAndFlushing) {
    CSwfStream s;
    s.WriteBits(0xFFFF, 0);
    s.FlushBits();
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(Bits({{1, 1}, {1, 1}, {1, 1}}), Bytes({0xE0}));
    // A partial byte does not count until it is flushed.
    CSwfStream t;
    t.WriteBits(1, 3);
    EXPECT_EQ(t.GetSize(), 0);
    t.FlushBits();
    t.FlushBits();
    EXPECT_EQ(Contents(t), Bytes({0x20}));
}

// Integers are not aligned first; their bytes, low one first, pass through the bit position. After
// a single 1 bit, 0x34 and 0x12 become 1 0011010 and 0 0001001, that is 0x9A and 0x09, with the
// last 0 left pending.
TEST(SwfStreamBits, IntegersContinueAtTheBitPosition) {
    CSwfStream aligned;
    aligned.WriteUI16(0x1234);
    EXPECT_EQ(Contents(aligned), Bytes({0x34, 0x12}));

    CSwfStream shifted;
    shifted.WriteBits(1, 1);
    shifted.WriteUI16(0x1234);
    EXPECT_EQ(shifted.GetSize(), 2);  // one zero bit still pending
    EXPECT_EQ(Contents(shifted), Bytes({0x9A, 0x09}));
    shifted.FlushBits();
    EXPECT_EQ(Contents(shifted), Bytes({0x9A, 0x09, 0x00}));

    CSwfStream wide;
    wide.WriteUI32(0xA1B2C3D4);
    wide.WriteByte(0x1FF);
    EXPECT_EQ(Contents(wide), Bytes({0xD4, 0xC3, 0xB2, 0xA1, 0xFF}));
}

// A header holds the code shifted left by six, plus the length. 62 is the longest length that
// fits, since 63 marks a 32-bit length after it: code 2 gives 0x80 | 62 = 0xBE, then 0x80 | 63 =
// 0xBF. Without a body the header alone is written, whatever length it states.
TEST(SwfStreamTags, ShortAndLongHeaders) {
    struct Case {
        uint16_t code;
        uint32_t length;
        std::vector<uint8_t> header;
    } cases[] = {
        {1, 0, {0x40, 0x00}},
        {2, 62, {0xBE, 0x00}},
        {2, 63, {0xBF, 0x00, 63, 0, 0, 0}},
        {19, 10, {0xFF, 0x04, 10, 0, 0, 0}},    // SoundStreamBlock: always long
        {36, 10, {0x3F, 0x09, 10, 0, 0, 0}},    // DefineBitsLossless2: always long
        {20, 10, {0x0A, 0x05}},                 // DefineBitsLossless: short
        {21, 10, {0x4A, 0x05}},                 // DefineBitsJPEG2: short
        {0, 0, {0x00, 0x00}},
    };
    for (const auto& c : cases) {
        CSwfStream s;
        s.WriteTag(c.code, c.length, nullptr);
        EXPECT_EQ(Contents(s), c.header) << c.code << "/" << c.length;
    }
}

// The length passed to WriteTag must count block bytes too, which GetSize does: 2 + 70 = 72. That
// exceeds 62, so the header takes six bytes and the payload starts at index 8.
TEST(SwfStreamTags, BodyFollowsHeaderWithItsBlocks) {
    static const uint8_t payload[70] = {1};
    CSwfStream body;
    body.WriteUI16(7);
    body.AppendBlock(payload, sizeof payload);
    CSwfStream out;
    out.WriteTag(6, static_cast<uint32_t>(body.GetSize()), &body);
    EXPECT_EQ(out.GetSize(), 6 + 72);
    auto bytes = Contents(out);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), Bytes({0xBF, 0x01, 72, 0, 0, 0, 7, 0}));
    EXPECT_EQ(bytes[8], 1);
}

TEST(SwfStreamBlocks, SplicedAtTheirPositionsOnce) {
    static const uint8_t block[] = {0xAA, 0xBB};
    CSwfStream s;
    for (int i = 0; i < 5; ++i) s.WriteByte(i);
    s.AppendBlock(block, 2);
    for (int i = 5; i < 8; ++i) s.WriteByte(i);
    EXPECT_EQ(s.GetSize(), 10);
    // The buffer is sized from GetSize before the copy, while the block still counts; asking
    // afterwards would give 8 for 10 bytes.
    std::vector<uint8_t> first(10);
    s.CopyTo(first.data());
    EXPECT_EQ(first, Bytes({0, 1, 2, 3, 4, 0xAA, 0xBB, 5, 6, 7}));
    // The copy consumed the block list: only the buffer bytes remain.
    EXPECT_EQ(s.GetSize(), 8);
    std::vector<uint8_t> second(8);
    s.CopyTo(second.data());
    EXPECT_EQ(second, Bytes({0, 1, 2, 3, 4, 5, 6, 7}));
}

// Append empties the source of its blocks but leaves its buffer bytes, so inner drops from 4 bytes
// to 2. Blocks at the same position are both kept. If the target is in the middle of a byte, the
// bytes are shifted in: four zero bits and 0xFF give 0x0F, 0xF0.
TEST(SwfStreamBlocks, AppendMovesBlocksAndCompleteBytesAtAnyBitPosition) {
    static const uint8_t block[] = {0xAA};
    CSwfStream inner;
    inner.WriteByte(0x11);
    inner.AppendBlock(block, 1);
    inner.AppendBlock(block, 1);
    inner.WriteByte(0x22);
    inner.WriteBits(1, 1);  // never flushed: not appended

    CSwfStream outer;
    outer.WriteByte(0x99);
    outer.Append(inner);
    EXPECT_EQ(Contents(outer), Bytes({0x99, 0x11, 0xAA, 0xAA, 0x22}));
    EXPECT_EQ(inner.GetSize(), 2);  // its blocks moved away

    CSwfStream bitwise;
    CSwfStream plain;
    plain.WriteByte(0xFF);
    bitwise.WriteBits(0, 4);
    bitwise.Append(plain);
    bitwise.FlushBits();
    EXPECT_EQ(Contents(bitwise), Bytes({0x0F, 0xF0}));
}

TEST(SwfStreamFile, WritesSplicedBytesAndReportsFailure) {
    static const uint8_t block[] = {0xAB, 0xCD};
    CSwfStream s;
    s.WriteByte(1);
    s.AppendBlock(block, 2);
    s.WriteByte(2);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(s.WriteToFile(f));
    std::rewind(f);
    uint8_t read[8] = {};
    // Asking for eight bytes and getting four shows that nothing follows the spliced contents.
    EXPECT_EQ(std::fread(read, 1, sizeof read, f), 4u);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 4), Bytes({1, 0xAB, 0xCD, 2}));
    std::fclose(f);

    // A full device takes the bytes into the stdio buffer and fails on flush
    // or write; either way the write must not claim success for a large body.
    std::FILE* full = std::fopen("/dev/full", "wb");
    // Where the system has no such device the open fails and this part is skipped.
    if (full) {
        std::vector<uint8_t> big(1 << 20, 7);
        CSwfStream large;
        large.AppendBlock(big.data(), static_cast<int32_t>(big.size()));
        EXPECT_FALSE(large.WriteToFile(full));
        std::fclose(full);
    }
    CSwfStream none;
    EXPECT_FALSE(none.WriteToFile(nullptr));
}

// For values up to 0x7FFFFFFF, CountBits gives the position of the highest set bit plus its second
// argument, which is 1 to make room for a sign. MaxMagnitude counts a negative v as -v - 1, so -5
// counts as 4 and takes 3 + 1 = 4 signed bits. This also keeps INT32_MIN from overflowing.
TEST(SwfFieldWidths, CountBitsAndMaxMagnitude) {
    EXPECT_EQ(CountBits(0, 1), 1);
    EXPECT_EQ(CountBits(1, 1), 2);
    EXPECT_EQ(CountBits(255, 0), 8);
    EXPECT_EQ(CountBits(256, 0), 9);
    EXPECT_EQ(CountBits(0, 0), 0);
    EXPECT_EQ(CountBits(3, 0), 2);
    EXPECT_EQ(CountBits(0x7FFFFFFF, 1), 32);
    EXPECT_EQ(CountBits(0x80000000u, 0), 33);
    EXPECT_EQ(MaxMagnitude(-1, 0, 0, 0), 0u);
    EXPECT_EQ(MaxMagnitude(-5, 3, 0, 0), 4u);
    EXPECT_EQ(MaxMagnitude(1, 2, 300, -300), 300u);
    EXPECT_EQ(MaxMagnitude(INT32_MIN, 0, 0, 0), 0x7FFFFFFFu);
}

}  // namespace

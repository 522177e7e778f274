/*
 * These tests pin down how CSwfBitReader turns raw bytes into integers, bit fields, strings,
 * colours, tag headers, rectangles, matrices and colour transforms. Whole-byte fields come from
 * literal arrays, while records made of odd-sized bit fields are assembled by a small writer and
 * read back. The reader holds one position shared by its byte and bit reads, so the expectations
 * inside a test depend on the order of the calls before them. Reading past the end is expected to
 * give zeros and set a lasting overrun mark, so callers can check once after a record.
 */
#include "Tessel/swf/bits/swf_bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes MSB-first bit fields for building records by hand.
struct BitWriter {
    Bytes bytes;
    // Bits already taken in the last byte. Starting at 8 counts as full, so the first Put appends
    // a byte before touching bytes.back(), which would be invalid on an empty vector.
    int used = 8;
    // Takes the low n bits of value, highest first. Fields run on across byte boundaries without
    // alignment, and n = 0 writes nothing.
    void Put(std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            if ((value >> i) & 1u) bytes.back() |= static_cast<std::uint8_t>(0x80u >> used);
            ++used;
        }
    }
};

TEST(SwfBitReader, IntegersAreLittleEndianAndBytesAfterBitsStartAtTheNextByte) {
    const Bytes data{0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xA5, 0x07};
    // U16 takes 34 12 as 0x1234, U32 takes the next four bytes, and the three bits leave the
    // reader inside 0xA5 when the last byte read is made.
    CSwfBitReader in(data.data(), data.size());
    EXPECT_EQ(in.ReadU16(), 0x1234);
    EXPECT_EQ(in.ReadU32(), 0x12345678u);
    EXPECT_EQ(in.GetBits(3), 0x5u);  // 101 of 0xA5
    EXPECT_EQ(in.ReadU8(), 0x07);    // the rest of 0xA5 is dropped
    EXPECT_FALSE(in.Overrun());
}

TEST(SwfBitReader, SignedBitFieldsSignExtendAndZeroBitsGiveZero) {
    struct Case {
        std::uint32_t raw;
        // With 5 bits the sign bit is worth 16, so 0x10 reads as 16 - 32 = -16, while 0x0F has it
        // clear and stays 15.
        int n;
        std::int32_t expected;
    } cases[] = {{0x1F, 5, -1}, {0x0F, 5, 15}, {0x10, 5, -16}, {0, 0, 0}, {0xFFFFFFFF, 32, -1}, {1, 1, -1}};
    for (const Case& c : cases) {
        BitWriter w;
        w.Put(c.raw, c.n);
        // The padding gives the 0-bit case a buffer that isn't empty, and would change the result
        // if the reader took more than n bits.
        w.Put(0, 8);
        CSwfBitReader in(w.bytes.data(), w.bytes.size());
        EXPECT_EQ(in.GetSBits(c.n), c.expected) << c.raw << " in " << c.n << " bits";
    }
}

TEST(SwfBitReader, ReadsPastTheLimitGiveZerosAndKeepTheFirstOverrunOffset) {
    const Bytes data{0x01, 0x02, 0x03, 0xFF};
    CSwfBitReader in(data.data(), data.size());
    in.SetLimit(3);
    EXPECT_EQ(in.ReadU16(), 0x0201);
    // The read starts at offset 2: 0x03 is the low byte and a zero stands in for offset 3, which
    // becomes the recorded overrun offset.
    EXPECT_EQ(in.ReadU16(), 0x0003);  // the 0xFF beyond the limit is not read
    EXPECT_TRUE(in.Overrun());
    EXPECT_EQ(in.OverrunOffset(), 3);
    EXPECT_EQ(in.ReadU32(), 0u);
    EXPECT_EQ(in.GetBits(32), 0u);
    EXPECT_EQ(in.OverrunOffset(), 3);  // sticky: the first offset stays
    // 2 + 2 + 4 + 4 bytes have been asked for, though only three exist within the limit.
    EXPECT_EQ(in.Tell(), 12);          // positions advance as with long data
    in.Seek(-5);
    EXPECT_EQ(in.ReadU8(), 0);
}

TEST(SwfBitReader, EmptyBufferReadsZerosEverywhere) {
    // A null buffer counts as size 0 whatever length is passed, so the 100 here must not lead to a
    // read.
    CSwfBitReader in(nullptr, 100);
    EXPECT_EQ(in.Size(), 0u);
    EXPECT_EQ(in.ReadU32(), 0u);
    EXPECT_TRUE(in.ReadString().empty());
    CSwfRectRecord r;
    in.ReadRect(r);
    EXPECT_EQ(r.xmax, 0);
    EXPECT_TRUE(in.Overrun());
    EXPECT_EQ(in.Here(), nullptr);
}

TEST(SwfBitReader, StringsEndAtTheirTerminatorOrTheLimit) {
    const Bytes data{'a', 'b', 0, 'c', 'd'};
    CSwfBitReader in(data.data(), data.size());
    EXPECT_EQ(in.ReadString(), "ab");
    EXPECT_FALSE(in.Overrun());
    EXPECT_EQ(in.ReadString(), "cd");
    EXPECT_TRUE(in.Overrun());
}

TEST(SwfBitReader, ColoursWithoutAlphaAreOpaque) {
    const Bytes data{0x11, 0x22, 0x33, 0x11, 0x22, 0x33, 0x44};
    CSwfBitReader in(data.data(), data.size());
    // The result is packed as 0xAARRGGBB. In the record the alpha byte comes after blue, so 11 22
    // 33 44 becomes 0x44112233.
    EXPECT_EQ(in.ReadColor(false), 0xFF112233u);
    EXPECT_EQ(in.ReadColor(true), 0x44112233u);
}

TEST(SwfBitReader, TagHeadersShortAndLong) {
    {
        const Bytes data{0x40, 0x00};
        CSwfBitReader in(data.data(), data.size());
        // The two bytes form 0x0040: the upper ten bits give code 1 and the lower six give length
        // 0, so the tag ends right after its header.
        const CSwfTagHeader h = in.ReadTagHeader();
        EXPECT_EQ(h.code, 1);
        EXPECT_EQ(h.length, 0u);
        EXPECT_EQ(h.End(), 2);
    }
    {
        const Bytes data{0x3F, 0x03, 0x10, 0x00, 0x00, 0x00};
        CSwfBitReader in(data.data(), data.size());
        // 0x033F is 12 << 6 with 63 in the length bits. That value announces a 32-bit length, here
        // 16, which moves the body start from 2 to 6.
        const CSwfTagHeader h = in.ReadTagHeader();
        EXPECT_EQ(h.code, 12);
        EXPECT_TRUE(h.longHeader);
        EXPECT_EQ(h.bodyStart, 6);
        EXPECT_EQ(h.length, 16u);
    }
}

TEST(SwfBitReader, RectOrdersItsPairsUnlessAskedNotTo) {
    BitWriter w;
    w.Put(9, 5);
    // The mask cuts negatives to 9-bit two's complement: -50 becomes 462. The values go in as
    // xmin, xmax, ymin, ymax, so the x pair is deliberately the wrong way round.
    for (int v : {100, -50, 0, 200}) w.Put(static_cast<std::uint32_t>(v) & 0x1FF, 9);
    CSwfBitReader in(w.bytes.data(), w.bytes.size());
    CSwfRectRecord r;
    in.ReadRect(r);
    EXPECT_EQ(r.xmin, -50);
    EXPECT_EQ(r.xmax, 100);
    EXPECT_EQ(r.ymax, 200);
    in.Seek(0);
    in.ReadRect(r, false);
    EXPECT_EQ(r.xmin, 100);
    EXPECT_EQ(r.xmax, -50);

    // A field width of 0 needs just the five count bits; the four edges then take no bits, so one
    // byte is enough.
    const Bytes zero{0x00};
    CSwfBitReader z(zero.data(), zero.size());
    z.ReadRect(r);
    EXPECT_EQ(r.xmin | r.xmax | r.ymin | r.ymax, 0);
    EXPECT_FALSE(z.Overrun());
}

TEST(SwfBitReader, MatrixAndCxformDefaults) {
    const Bytes zero{0x00, 0x00};
    CSwfBitReader in(zero.data(), zero.size());
    CSwfMatrixRecord m;
    // A stale value shows that ReadMatrix resets a scale the record leaves out to 1.0, which is
    // 0x10000 in 16.16 fixed point.
    m.scaleX = 5;
    in.ReadMatrix(m);
    EXPECT_EQ(m.scaleX, 0x10000);
    EXPECT_EQ(m.scaleY, 0x10000);
    EXPECT_EQ(m.rotateSkew0, 0);
    EXPECT_EQ(m.translateX, 0);

    // CXFORM without alpha and only multipliers: 0 1 nbits=10, three values.
    BitWriter w;
    w.Put(0, 1);
    w.Put(1, 1);
    w.Put(10, 4);
    for (int v : {128, 256, 700}) w.Put(static_cast<std::uint32_t>(v), 10);
    CSwfBitReader c(w.bytes.data(), w.bytes.size());
    CSwfCxformRecord cx;
    // These stale values must be overwritten too: absent multipliers become 256, meaning 1.0, and
    // absent addends become 0.
    cx.alphaMul = 1;
    cx.redAdd = 9;
    c.ReadCxform(cx, false);
    EXPECT_EQ(cx.redMul, 128);
    EXPECT_EQ(cx.greenMul, 256);
    EXPECT_EQ(cx.blueMul, 700 - 1024);  // 10-bit signed
    EXPECT_EQ(cx.alphaMul, 256);
    EXPECT_EQ(cx.alphaAdd, 0);
    EXPECT_EQ(cx.redAdd, 0);
}

TEST(SwfBitReader, MatrixWithScaleRotateAndTranslate) {
    BitWriter w;
    w.Put(1, 1);
    w.Put(18, 5);
    // 18 bits are needed because the top one is the sign: 0x18000 (1.5) would read as negative in
    // 17 bits.
    w.Put(0x18000, 18);
    w.Put(0x08000, 18);
    w.Put(1, 1);
    w.Put(4, 5);
    w.Put(0xF, 4);  // -1
    w.Put(0x1, 4);
    w.Put(8, 5);
    w.Put(0x9C, 8);  // -100
    w.Put(0x32, 8);  // 50
    CSwfBitReader in(w.bytes.data(), w.bytes.size());
    CSwfMatrixRecord m;
    in.ReadMatrix(m);
    EXPECT_EQ(m.scaleX, 0x18000);
    EXPECT_EQ(m.scaleY, 0x08000);
    EXPECT_EQ(m.rotateSkew0, -1);
    EXPECT_EQ(m.rotateSkew1, 1);
    EXPECT_EQ(m.translateX, -100);
    EXPECT_EQ(m.translateY, 50);
    EXPECT_FALSE(in.Overrun());
}

TEST(SwfBitReader, TransformBoundsSnapsTheLinearPartToPixels) {
    const CSwfRectRecord r{0, 100, 0, 100};
    CSwfMatrixRecord m;
    m.translateX = 30;
    CSwfRectRecord b = m.TransformBounds(r);
    EXPECT_EQ(b.xmin, 30);
    EXPECT_EQ(b.xmax, 130);
    EXPECT_EQ(b.ymin, 0);
    EXPECT_EQ(b.ymax, 100);
    // 100 * 1.5 is 150 twips, or 7.5 pixels of 20 twips, which snaps to 140. The translation is
    // added afterwards unsnapped, so xmax is 140 + 30 = 170.
    m.scaleX = m.scaleY = 98304;  // 1.5
    b = m.TransformBounds(r);
    EXPECT_EQ(b.xmax, 170);
    EXPECT_EQ(b.ymax, 140);
}

}  // namespace

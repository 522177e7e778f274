/*
 * Pins CCxform, a colour transform with a float multiplier and an integer offset per channel, in
 * its 32-byte record and in Concat. For each channel Concat multiplies the two multipliers and
 * computes the offset as this add * other mul + other add, cut toward zero and held within -255 to
 * 255. Loading applies no such limit.
 */
#include "Tessel/core/values/cxform.h"

#include "value_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Cxform, IdentitySavesAsFourOnesThenFourZerosAndLoadsBack) {
    const Bytes one = {0x00, 0x00, 0x80, 0x3F};
    Bytes expected;
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), one.begin(), one.end());
    expected.resize(32, 0);
    EXPECT_EQ(SaveBytes(CCxform()), expected);
    const CCxform back = LoadBytes<CCxform>(expected);
    EXPECT_EQ(SaveBytes(back), expected);
    EXPECT_EQ(back.alphaMul, 1.0f);
    EXPECT_EQ(back.alphaAdd, 0);
}

TEST(Cxform, StoredOrderIsRgbaWhileFieldsAreArgb) {
    CCxform c;
    c.alphaMul = 4;
    c.redMul = 0.5f;
    c.greenMul = 2;
    c.blueMul = -1;
    c.alphaAdd = 4;
    c.redAdd = 1;
    c.greenAdd = 2;
    c.blueAdd = -3;
    // Distinct values within each group make a swapped channel visible. Alpha has 4 in both
    // groups, stored as 00 00 80 40 for the multiplier and 04 00 00 00 for the offset.
    const Bytes bytes = SaveBytes(c);
    EXPECT_EQ(bytes, (Bytes{0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x80,
                            0x40, 1, 0, 0, 0, 2, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0}));
    std::size_t consumed = 0;
    const CCxform back = LoadBytes<CCxform>(bytes, &consumed);
    EXPECT_EQ(consumed, 32u);
    EXPECT_EQ(back.alphaMul, 4);
    EXPECT_EQ(back.redMul, 0.5f);
    EXPECT_EQ(back.greenMul, 2);
    EXPECT_EQ(back.blueMul, -1);
    EXPECT_EQ(back.alphaAdd, 4);
    EXPECT_EQ(back.redAdd, 1);
    EXPECT_EQ(back.greenAdd, 2);
    EXPECT_EQ(back.blueAdd, -3);
}

TEST(Cxform, LoadKeepsOffsetsOutsideTheChannelRange) {
    CCxform c;
    c.redAdd = 1000;
    c.alphaAdd = -1000;
    const CCxform back = LoadBytes<CCxform>(SaveBytes(c));
    EXPECT_EQ(back.redAdd, 1000);
    EXPECT_EQ(back.alphaAdd, -1000);
}

TEST(Cxform, TruncatedRecordFailsAndLeavesTheTransform) {
    Bytes bytes = SaveBytes(CCxform());
    // With 31 bytes the first seven values are complete and only the last, alphaAdd, is short.
    // Load must read all of them before it assigns, or redAdd would already be 0.
    bytes.resize(31);
    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    CCxform c;
    c.redAdd = 7;
    EXPECT_THROW(c.Load(reader), CByteReadError);
    EXPECT_EQ(c.redAdd, 7);
    EXPECT_EQ(c.redMul, 1.0f);
}

TEST(Cxform, ConcatMultipliesAndClampsOffsets) {
    // In the NaN row 5 * NaN is NaN, and comparisons with it are false, so a plain range check
    // would not catch it. It needs handling before the conversion to an integer, and the offset
    // becomes 0.
    struct Case {
        float thisMul;
        int thisAdd;
        float otherMul;
        int otherAdd;
        float mul;
        int add;
    } cases[] = {
        {1, 200, 1, 100, 1, 255},     // 300 clamps to 255
        {1, -300, 2, 0, 2, -255},     // -600 clamps to -255
        {0.5f, 10, 0.5f, 3, 0.25f, 8},
        {1, 3, 0.5f, 0, 0.5f, 1},     // 1.5 truncates to 1
        {1, -3, 0.5f, 0, 0.5f, -1},   // -1.5 truncates toward zero
        {1, 5, std::numeric_limits<float>::quiet_NaN(), 0, std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        CCxform t;
        CCxform o;
        t.greenMul = c.thisMul;
        t.greenAdd = c.thisAdd;
        o.greenMul = c.otherMul;
        o.greenAdd = c.otherAdd;
        CCxform out;
        t.Concat(out, o);
        // NaN never compares equal, so it needs its own check.
        if (std::isnan(c.mul)) {
            EXPECT_TRUE(std::isnan(out.greenMul));
        } else {
            EXPECT_FLOAT_EQ(out.greenMul, c.mul);
        }
        EXPECT_EQ(out.greenAdd, c.add) << c.thisAdd << " * " << c.otherMul << " + " << c.otherAdd;
        EXPECT_EQ(out.redMul, 1.0f);  // other channels stay the identity
        EXPECT_EQ(out.alphaAdd, 0);
    }
}

TEST(Cxform, ConcatCoversEveryChannelAndMayWriteIntoAnOperand) {
    CCxform c;
    c.alphaMul = 2;
    c.alphaAdd = 1;
    c.redMul = 3;
    c.redAdd = 2;
    c.greenMul = 4;
    c.greenAdd = 3;
    c.blueMul = 5;
    c.blueAdd = 4;
    // Result and both operands are one object. Each offset needs the old multiplier: if alphaMul
    // were stored as 4 first, alphaAdd would become 1*4 + 1 = 5 instead of 3.
    c.Concat(c, c);
    EXPECT_EQ(c.alphaMul, 4);
    EXPECT_EQ(c.alphaAdd, 3);   // 1*2 + 1
    EXPECT_EQ(c.redMul, 9);
    EXPECT_EQ(c.redAdd, 8);     // 2*3 + 2
    EXPECT_EQ(c.greenMul, 16);
    EXPECT_EQ(c.greenAdd, 15);  // 3*4 + 3
    EXPECT_EQ(c.blueMul, 25);
    EXPECT_EQ(c.blueAdd, 24);   // 4*5 + 4
}

}  // namespace

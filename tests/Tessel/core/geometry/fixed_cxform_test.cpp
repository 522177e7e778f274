/*
 * Checks a colour transform that scales each channel and then adds an offset, both in 16.16 fixed
 * point where 0x10000 is 1. Apply works on a packed ARGB colour, and Concat folds two transforms
 * into one that acts as the first followed by the second. Both rest on 16.16 products of the kind
 * FixMul is tested for here.
 */
#include "Tessel/core/geometry/fixed_cxform.h"

#include <gtest/gtest.h>

namespace {

CFixedCxform Uniform(int32_t mul, int32_t add) {
    CFixedCxform x;
    x.aMul = x.rMul = x.gMul = x.bMul = mul;
    x.aAdd = x.rAdd = x.gAdd = x.bAdd = add;
    return x;
}

TEST(CFixedCxform, ApplyClampsEachChannel) {
    EXPECT_EQ(CFixedCxform().Apply(0x80FF1001u), 0x80FF1001u);
    EXPECT_EQ(Uniform(0x8000, 0).Apply(0xFFFFFFFFu), 0x7F7F7F7Fu);        // 127.5 -> 127
    EXPECT_EQ(Uniform(0x10000, -0x10000 * 300).Apply(0xFFFFFFFFu), 0u);   // clamps to 0
    EXPECT_EQ(Uniform(0, 255 * 65536).Apply(0u), 0xFFFFFFFFu);            // offset only
    // Doubling takes 0x80 to 256, which clamps to 255, while 0x40, 0x20 and 0x10 still fit.
    EXPECT_EQ(Uniform(0x20000, 0).Apply(0x80402010u), 0xFF804020u);       // clamps to 255

    CFixedCxform red;
    red.rMul = 0;
    red.rAdd = 0x10 << 16;
    EXPECT_EQ(red.Apply(0x12345678u), 0x12105678u);  // other channels untouched
}

TEST(CFixedCxform, ConcatMultipliesAndCarriesOffsets) {
    CFixedCxform out;
    Uniform(0xC000, 0).Concat(out, Uniform(0xC000, 0));
    // 0.75 * 0.75 = 0.5625, which is 0x9000 in 16.16.
    EXPECT_EQ(out.rMul, 0x9000);
    EXPECT_EQ(out.aMul, 0x9000);

    // this-then-other: (v*0.5 + 10)*2 + 4 = v + 24.
    Uniform(0x8000, 10 << 16).Concat(out, Uniform(0x20000, 4 << 16));
    EXPECT_EQ(out.gMul, 0x10000);
    EXPECT_EQ(out.gAdd, 24 << 16);
    // Each byte grows by 24 (0x18), so 01 becomes 19 and 04 becomes 1C.
    EXPECT_EQ(out.Apply(0x01020304u), 0x191A1B1Cu);

    // In place, and with the identity on either side.
    CFixedCxform x = Uniform(0x1234, -77);
    // The output is also the left operand, so no field may be overwritten while it is still
    // needed.
    x.Concat(x, CFixedCxform());
    EXPECT_EQ(x, Uniform(0x1234, -77));
    CFixedCxform().Concat(out, x);
    EXPECT_EQ(out, x);
}

TEST(FixMul, FloorsTheFullProduct) {
    EXPECT_EQ(FixMul(0x10000, 0x10000), 0x10000);
    EXPECT_EQ(FixMul(-1, 1), -1);  // floor(-1/65536)
    EXPECT_EQ(FixMul(0x7FFF0000, 0x20000), static_cast<int32_t>(0xFFFE0000u));  // high bits kept until the cut
    // The product is 2^44, too large for 32 bits, and the shift by 16 brings it back to 2^28.
    EXPECT_EQ(FixMul(0x01000000, 0x00100000), 0x10000000);
}

}  // namespace

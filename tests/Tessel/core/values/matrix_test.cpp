/*
 * Pins CMatrix, a 2D affine transform with float coefficients and integer translations, in its
 * 24-byte record, Concat and Inverse. A point maps to x' = x*scaleX + y*rotateSkew1 + translateX
 * and y' = x*rotateSkew0 + y*scaleY + translateY. Concat applies this matrix first and its
 * argument second; translations are cut toward zero and saturate at the 32-bit limits.
 */
#include "Tessel/core/values/matrix.h"

#include "value_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the values in constructor order, which differs from the stored order. Floats may differ by
// a few units in the last place, translations must match exactly.
void ExpectMatrix(const CMatrix& m, float sx, float sy, float r0, float r1, int tx, int ty) {
    EXPECT_FLOAT_EQ(m.scaleX, sx);
    EXPECT_FLOAT_EQ(m.scaleY, sy);
    EXPECT_FLOAT_EQ(m.rotateSkew0, r0);
    EXPECT_FLOAT_EQ(m.rotateSkew1, r1);
    EXPECT_EQ(m.translateX, tx);
    EXPECT_EQ(m.translateY, ty);
}

TEST(Matrix, IdentitySavesAsItsFixedRecord) {
    EXPECT_EQ(SaveBytes(CMatrix()), (Bytes{0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F,
                                           0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Matrix, StoredOrderDiffersFromFieldOrderAndRoundTrips) {
    // scaleX 2, scaleY -1, rotateSkew0 0.5, rotateSkew1 0.25, tx 0x0102, ty -1
    const CMatrix m(2.0f, -1.0f, 0.5f, 0.25f, 0x0102, -1);
    const Bytes bytes = SaveBytes(m);
    EXPECT_EQ(bytes, (Bytes{0x00, 0x00, 0x00, 0x40,    // scaleX
                            0x00, 0x00, 0x00, 0x3F,    // rotateSkew0
                            0x00, 0x00, 0x80, 0x3E,    // rotateSkew1
                            0x00, 0x00, 0x80, 0xBF,    // scaleY
                            0x02, 0x01, 0x00, 0x00,    // translateX
                            0xFF, 0xFF, 0xFF, 0xFF})); // translateY
    std::size_t consumed = 0;
    ExpectMatrix(LoadBytes<CMatrix>(bytes, &consumed), 2.0f, -1.0f, 0.5f, 0.25f, 0x0102, -1);
    EXPECT_EQ(consumed, 24u);
}

TEST(Matrix, TruncatedRecordFailsAndLeavesTheMatrix) {
    Bytes bytes = SaveBytes(CMatrix(2, 2, 0, 0, 5, 5));
    // Only translateY is short now. Load must read the whole record before it assigns, or scaleX
    // would already be 2.
    bytes.pop_back();
    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    CMatrix m(3, 3, 0, 0, 1, 1);
    EXPECT_THROW(m.Load(reader), CByteReadError);
    ExpectMatrix(m, 3, 3, 0, 0, 1, 1);
}

TEST(Matrix, ConcatWithTheIdentityOnEitherSideGivesTheOther) {
    const CMatrix m(1.5f, 0.75f, 0.25f, -0.5f, 100, -40);
    CMatrix out;
    m.Concat(out, CMatrix());
    ExpectMatrix(out, 1.5f, 0.75f, 0.25f, -0.5f, 100, -40);
    CMatrix().Concat(out, m);
    ExpectMatrix(out, 1.5f, 0.75f, 0.25f, -0.5f, 100, -40);
}

TEST(Matrix, ConcatTruncatesTranslationsTowardZero) {
    const CMatrix half(0.5f, 0.5f, 0, 0, 0, 0);
    CMatrix out;
    // 3.5 becomes 3 and -3.5 becomes -3; rounding down would give -4.
    CMatrix(1, 1, 0, 0, 7, -7).Concat(out, half);
    EXPECT_EQ(out.translateX, 3);
    EXPECT_EQ(out.translateY, -3);
}

TEST(Matrix, ConcatAppliesThisThenOther) {
    // Rotation by 90 degrees (x' = -y, y' = x), then translation by (10, 20).
    const CMatrix rotate(0, 0, 1, -1, 0, 0);
    const CMatrix move(1, 1, 0, 0, 10, 20);
    CMatrix out;
    rotate.Concat(out, move);
    ExpectMatrix(out, 0, 0, 1, -1, 10, 20);
    move.Concat(out, rotate);  // translation first: (10, 20) rotates to (-20, 10)
    ExpectMatrix(out, 0, 0, 1, -1, -20, 10);
}

TEST(Matrix, ConcatMayWriteIntoAnOperand) {
    CMatrix m(2, 2, 0, 0, 3, 4);
    // The translation needs the old scale: 3*2 + 3 = 9. With scaleX already overwritten by 4 it
    // would be 15.
    m.Concat(m, m);
    ExpectMatrix(m, 4, 4, 0, 0, 9, 12);
}

TEST(Matrix, InverseUndoesTheMatrix) {
    const CMatrix m(2, 4, 0, 0, 100, -200);
    CMatrix inv;
    // The inverse translation is the old one sent through the inverse coefficients and negated:
    // -(100 * 0.5) = -50 and -(-200 * 0.25) = 50.
    m.Inverse(inv);
    ExpectMatrix(inv, 0.5f, 0.25f, 0, 0, -50, 50);
    CMatrix back;
    m.Concat(back, inv);
    ExpectMatrix(back, 1, 1, 0, 0, 0, 0);

    CMatrix self(0, 0, 1, -1, 30, 0);  // rotation: inverse rotates back
    self.Inverse(self);
    ExpectMatrix(self, 0, 0, -1, 1, 0, 30);
}

TEST(Matrix, InverseOfASingularMatrixIsTheIdentity) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The second determinant is 1*4 - 2*2 = 0, the third 1e-60, far below the smallest float. With
    // infinity or NaN it is not finite, so a test for zero alone would not do.
    const CMatrix singular[] = {
        CMatrix(0, 0, 0, 0, 5, 5),
        CMatrix(1, 4, 2, 2, 5, 5),  // rows linearly dependent
        CMatrix(1e-30f, 1e-30f, 0, 0, 1, 1),  // determinant underflows
        CMatrix(inf, 1, 0, 0, 0, 0),
        CMatrix(nan, 1, 0, 0, 0, 0),
    };
    for (const CMatrix& m : singular) {
        // The nines make an Inverse that returns without writing its result fail.
        CMatrix inv(9, 9, 9, 9, 9, 9);
        m.Inverse(inv);
        ExpectMatrix(inv, 1, 1, 0, 0, 0, 0);
    }
}

TEST(Matrix, HugeTranslationsSaturateInsteadOfOverflowing) {
    CMatrix out;
    // The product 8e9 exceeds 32 bits, and converting such a float to an integer is undefined in
    // C++, so it must be limited first.
    CMatrix(1, 1, 0, 0, 2000000000, -2000000000).Concat(out, CMatrix(4, 4, 0, 0, 0, 0));
    EXPECT_EQ(out.translateX, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(out.translateY, std::numeric_limits<std::int32_t>::min());
    CMatrix(1e-6f, 1e-6f, 0, 0, 2000000000, 0).Inverse(out);
    // The scale inverts to 1e6, giving about -2e15. The expected value is -max and not min, which
    // matches saturating the positive number first and negating it afterwards.
    EXPECT_EQ(out.translateX, -std::numeric_limits<std::int32_t>::max());
}

}  // namespace

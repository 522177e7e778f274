/*
 * Pins down how a 2D affine matrix maps points and how it is built, inverted, joined and taken
 * apart. The four coefficients are floats while the translation is a pair of int32 values, so the
 * expected numbers depend on where rounding up happens: once, on a finished sum. Constructor
 * arguments run a, b, c, d, tx, ty, with x' = a*x + c*y + tx and y' = b*x + d*y + ty. Point checks
 * go through Map, the others compare whole matrices or their fields. The last test covers
 * CeilToInt32, the conversion that clamps to the int32 range.
 */
#include "Tessel/core/geometry/affine_matrix.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Tessel/core/geometry/fixed_trig.h"

namespace {

struct Point {
    int32_t x, y;
};

// TransformPoint changes its arguments in place; taking x and y by value lets callers pass
// literals and keeps their own point unchanged.
Point Map(const CAffineMatrix& m, int32_t x, int32_t y) {
    m.TransformPoint(x, y);
    return {x, y};
}

TEST(CAffineMatrix, TransformRoundsTheWholeSumUp) {
    const CAffineMatrix identity;
    EXPECT_EQ(Map(identity, -17, 42).x, -17);
    EXPECT_EQ(Map(identity, -17, 42).y, 42);

    const CAffineMatrix half(0.5f, 0.0f, 0.0f, 1.0f, 0, 0);
    EXPECT_EQ(Map(half, 3, 0).x, 2);    // ceil(1.5)
    EXPECT_EQ(Map(half, -3, 0).x, -1);  // ceil(-1.5)

    // Ceiling of the sum, not of each term: 0.5*1 + 0.5*1 = 1 exactly, where
    // rounding each term up would give 2.
    const CAffineMatrix shear(0.5f, 0.0f, 0.5f, 1.0f, 0, 0);
    EXPECT_EQ(Map(shear, 1, 1).x, 1);
    // Both coordinates are computed from the incoming point.
    const CAffineMatrix swap(0.0f, 1.0f, 1.0f, 0.0f, 10, 20);
    // x is 1*5 + 10 = 15 and y is 1*3 + 20 = 23. Had x been overwritten before y was computed, y
    // would come out as 15 + 20 = 35.
    const Point p = Map(swap, 3, 5);
    EXPECT_EQ(p.x, 15);
    EXPECT_EQ(p.y, 23);
}

TEST(CAffineMatrix, ScaleAboutRoundsTranslationUp) {
    CAffineMatrix m;
    // Keeping the centre fixed needs a translation of centre * (1 - scale): 50.5 rounds up to 51
    // and -50.5 to -50.
    m.SetScaleAbout(0.5f, 0.5f, 101, -101);
    EXPECT_EQ(m, CAffineMatrix(0.5f, 0.0f, 0.0f, 0.5f, 51, -50));
    // The setter replaces the whole matrix, so the 0.5 scale from before is gone.
    m.SetTranslation(7, -8);
    EXPECT_EQ(m, CAffineMatrix(1.0f, 0.0f, 0.0f, 1.0f, 7, -8));
}

TEST(CAffineMatrix, RotationUsesTheFixedSineTable) {
    CAffineMatrix m;
    m.SetRotationAbout(90, 0, 0);
    EXPECT_EQ(m, CAffineMatrix(0.0f, 1.0f, -1.0f, 0.0f, 0, 0));

    m.SetRotationAbout(71, 0, 0);
    // sin(71°) * 65536 is about 61965.51, which rounds to 61966, but the table holds 61965. The
    // inequality below fails if the table is ever swapped for computed sines.
    EXPECT_EQ(m.b, static_cast<float>(61965 / 65536.0));
    EXPECT_NE(m.b, static_cast<float>(std::lround(std::sin(71 * M_PI / 180) * 65536) / 65536.0));

    // The centre maps onto itself up to rounding.
    for (int angle : {0, 17, 45, 90, 135, 200, 271, -33}) {
        m.SetRotationAbout(angle, 1000, -700);
        const Point c = Map(m, 1000, -700);
        EXPECT_LE(std::abs(c.x - 1000), 1) << angle;
        EXPECT_LE(std::abs(c.y + 700), 1) << angle;
    }
    m.SetRotationAbout(90, 100, 0);
    const Point c = Map(m, 100, 0);
    EXPECT_EQ(c.x, 100);
    EXPECT_EQ(c.y, 0);
    // The centre (100, 0) turns to (0, 100), so a shift of (100, -100) brings it back.
    EXPECT_EQ(m.tx, 100);
    EXPECT_EQ(m.ty, -100);
}

// A translation whose inverse reaches the int32 limits saturates instead of
// overflowing when negated (the sanitizers check the negation).
TEST(CAffineMatrix, InvertedExtremeTranslationsSaturate) {
    CAffineMatrix inv;
    CAffineMatrix(1, 0, 0, 1, INT32_MAX, INT32_MIN).Invert(inv);
    // Negating INT32_MAX fits, as INT32_MIN + 1; negating INT32_MIN would be 2^31, one too many,
    // and stops at INT32_MAX.
    EXPECT_EQ(inv.tx, INT32_MIN + 1);
    EXPECT_EQ(inv.ty, INT32_MAX);
    // 2^31 clamps to the highest value first.
    CAffineMatrix(-1, 0, 0, -1, INT32_MIN, 0).Invert(inv);
    // The exact result is INT32_MIN; negating the clamped value lands one above it.
    EXPECT_EQ(inv.tx, INT32_MIN + 1);
}

TEST(CAffineMatrix, InvertUndoesTheTransform) {
    const CAffineMatrix m(2.0f, 0.0f, 0.0f, 4.0f, 100, -60);
    CAffineMatrix inv;
    m.Invert(inv);
    // Offsets are divided by the scale and negated: -100 / 2 = -50 and 60 / 4 = 15.
    EXPECT_EQ(inv, CAffineMatrix(0.5f, 0.0f, 0.0f, 0.25f, -50, 15));
    const Point p = Map(inv, Map(m, 30, -9).x, Map(m, 30, -9).y);
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, -9);

    CAffineMatrix rot;
    rot.SetRotationAbout(30, 500, 200);
    rot.Invert(inv);
    CAffineMatrix round;
    rot.Concat(round, inv);
    EXPECT_NEAR(round.a, 1.0f, 1e-6);
    EXPECT_NEAR(round.b, 0.0f, 1e-6);
    // Translations are rounded to whole numbers on the way, so the round trip may miss zero by
    // one.
    EXPECT_LE(std::abs(round.tx), 1);
    EXPECT_LE(std::abs(round.ty), 1);

    // Inverting in place works.
    CAffineMatrix self = m;
    self.Invert(self);
    EXPECT_EQ(self, CAffineMatrix(0.5f, 0.0f, 0.0f, 0.25f, -50, 15));
}

TEST(CAffineMatrix, InvertOfSingularMatrixIsIdentity) {
    for (const CAffineMatrix& m : {CAffineMatrix(0, 0, 0, 0, 5, 5), CAffineMatrix(1, 2, 2, 4, -3, 9),
                                   CAffineMatrix(0, 1, 0, 3, 0, 0)}) {
        // Filled with threes so that an Invert that returned without writing would fail. The
        // inputs have a*d - b*c = 0, for instance 1*4 - 2*2, and their translation is dropped too.
        CAffineMatrix inv(3, 3, 3, 3, 3, 3);
        m.Invert(inv);
        EXPECT_EQ(inv, CAffineMatrix());
    }
}

TEST(CAffineMatrix, ConcatAppliesThisThenOther) {
    const CAffineMatrix identity;
    const CAffineMatrix m(1.5f, 0.25f, -0.75f, 2.0f, 33, -12);
    CAffineMatrix out;
    m.Concat(out, identity);
    EXPECT_EQ(out, m);
    identity.Concat(out, m);
    EXPECT_EQ(out, m);

    CAffineMatrix scale;
    scale.SetScaleAbout(2.0f, 1.0f, 0, 0);
    CAffineMatrix rot;
    rot.SetRotationAbout(90, 0, 0);
    CAffineMatrix sr, rs;
    scale.Concat(sr, rot);
    rot.Concat(rs, scale);
    EXPECT_NE(sr, rs);
    // Scale first, then rotate: (1, 0) -> (2, 0) -> (0, 2).
    EXPECT_EQ(Map(sr, 1, 0).x, 0);
    EXPECT_EQ(Map(sr, 1, 0).y, 2);
    // Rotate first, then scale: (1, 0) -> (0, 1) -> (0, 1).
    EXPECT_EQ(Map(rs, 1, 0).y, 1);

    // Translation: T.tx mapped by O, then O's own added, rounded up once.
    const CAffineMatrix t(1, 0, 0, 1, 3, 0);
    const CAffineMatrix o(0.5f, 0, 0, 1, 0, 0);
    t.Concat(out, o);
    // 3 * 0.5 = 1.5 rounds up to 2.
    EXPECT_EQ(out.tx, 2);
}

TEST(CAffineMatrix, DecomposeEdgeCases) {
    struct Case {
        CAffineMatrix m;
        // Expected values follow sx = hypot(a, b), sy = hypot(c, d), angleX = atan2(b, a) and
        // angleY = atan2(-c, d), in degrees. The zero matrix has no direction and gets the fixed
        // pair -90 and 90.
        float sx, sy, angleX, angleY;
    } cases[] = {
        {CAffineMatrix(), 1, 1, 0, 0},
        {CAffineMatrix(0, 0, 0, 0, 0, 0), 0, 0, -90, 90},
        {CAffineMatrix(-1, 0, 0, 1, 0, 0), 1, 1, 180, 0},
        {CAffineMatrix(1, 0, 0, -1, 0, 0), 1, 1, 0, 180},   // mirrored: half-turn apart
        {CAffineMatrix(0, 2, -3, 0, 0, 0), 2, 3, 90, 90},
        {CAffineMatrix(0, -2, 3, 0, 0, 0), 2, 3, -90, -90},
        {CAffineMatrix(-1, -1, 0, -1, 0, 0), std::sqrt(2.0f), 1, -135, 180},
    };
    for (const auto& c : cases) {
        float sx, sy, ax, ay;
        c.m.Decompose(sx, sy, ax, ay);
        EXPECT_FLOAT_EQ(sx, c.sx);
        EXPECT_FLOAT_EQ(sy, c.sy);
        EXPECT_NEAR(ax, c.angleX, 1e-4);
        EXPECT_NEAR(ay, c.angleY, 1e-4);
    }
}

TEST(CAffineMatrix, ComposeAndDecomposeRoundTrip) {
    CAffineMatrix m;
    m.Compose(1, 1, 90, 90, 7, 8);
    EXPECT_EQ(m.tx, 7);
    EXPECT_EQ(m.ty, 8);
    float sx, sy, ax, ay;
    m.Decompose(sx, sy, ax, ay);
    EXPECT_NEAR(ax, 90, 1e-4);
    EXPECT_NEAR(ay, 90, 1e-4);

    struct Case {
        float sx, sy, ax, ay;
    } cases[] = {{2, 0.5f, 30, -45}, {1.25f, 3, 170, 100}, {0.1f, 0.2f, -120, -170}};
    // Scales are positive and angles lie within half a turn either way, so the decomposition has
    // one answer. A negative scale would come back positive, with its angle turned by 180.
    for (const auto& c : cases) {
        m.Compose(c.sx, c.sy, c.ax, c.ay, 0, 0);
        m.Decompose(sx, sy, ax, ay);
        EXPECT_NEAR(sx, c.sx, 1e-5);
        EXPECT_NEAR(sy, c.sy, 1e-5);
        EXPECT_NEAR(ax, c.ax, 1e-3);
        EXPECT_NEAR(ay, c.ay, 1e-3);
    }
}

TEST(CeilToInt32, ClampsOutOfRangeAndNaN) {
    EXPECT_EQ(CeilToInt32(-0.5), 0);
    EXPECT_EQ(CeilToInt32(1e300), INT32_MAX);
    EXPECT_EQ(CeilToInt32(-1e300), INT32_MIN);
    // Casting NaN or an out-of-range double to int32 is undefined in C++, so these cases need
    // handling before the cast.
    EXPECT_EQ(CeilToInt32(std::nan("")), 0);
}

}  // namespace

/*
 * Checks how two filters of the same kind are subtracted and how a filter is copied. Difference
 * hands back a new filter holding the left operand minus the right one, or null where the two
 * cannot be subtracted, and the fields that must match depend on the kind. Packed colours go byte
 * by byte through ArgbDifference, while the colour matrix filter is compared through its slider
 * values with the help of CColorMatrix. Results arrive as base pointers, so the tests pass them
 * through As to reach the concrete fields.
 */
#include "Tessel/core/geometry/filters.h"

#include <gtest/gtest.h>

#include "Tessel/core/geometry/color_matrix.h"

namespace {

// Moves ownership from the base pointer to a T pointer. A null input and an object of another type
// both give null, and in the second case p still owns the object and deletes it on return. The
// release must come before the new unique_ptr takes over, or two owners would delete the same
// object.
template <typename T>
std::unique_ptr<T> As(std::unique_ptr<CFilter> p) {
    T* cast = dynamic_cast<T*>(p.get());
    if (cast == nullptr) return nullptr;
    p.release();
    return std::unique_ptr<T>(cast);
}

TEST(ArgbDifference, SubtractsEachByteModulo256) {
    // Bytes listed from the lowest.
    EXPECT_EQ(ArgbDifference(0x00000001u, 0x00000002u), 0x000000FFu);
    // The third byte gives FF - 01 = FE, and the top byte stays 80 because nothing is subtracted
    // from it.
    EXPECT_EQ(ArgbDifference(0x80FF0000u, 0x00010000u), 0x80FE0000u);
    EXPECT_EQ(ArgbDifference(0x00000100u, 0x00000001u), 0x000001FFu);  // no borrow across bytes
    EXPECT_EQ(ArgbDifference(0x12345678u, 0x12345678u), 0u);
}

TEST(CDropShadowFilter, DifferenceNeedsEqualFlagsAndWrapsStrength) {
    CDropShadowFilter a, b;
    a.color = 0x00000001u;
    b.color = 0x00000002u;
    a.blurX = 5 << 16;
    b.blurX = 2 << 16;
    a.angle = INT32_MIN;
    b.angle = 1;
    a.strength = 256;
    b.strength = 512;
    a.flags = b.flags = 0x80;
    auto d = As<CDropShadowFilter>(a.Difference(b));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->id, kDropShadowFilterId);
    EXPECT_EQ(d->color, 0x000000FFu);
    EXPECT_EQ(d->blurX, 3 << 16);
    EXPECT_EQ(d->angle, INT32_MAX);  // wraps
    // 256 - 512 is -256, which is 65280 modulo 65536.
    EXPECT_EQ(d->strength, 65280);
    EXPECT_EQ(d->flags, 0x80);

    b.flags = 0x40;
    EXPECT_EQ(a.Difference(b), nullptr);
    // A different kind gives null too, not only differing flags.
    CBlurFilter other;
    EXPECT_EQ(a.Difference(other), nullptr);
}

TEST(Filters, DifferenceRulesPerKind) {
    CBlurFilter b1, b2;
    b1.blurX = 10;
    b2.blurX = 4;
    b1.passes = b2.passes = 2;
    auto blur = As<CBlurFilter>(b1.Difference(b2));
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->blurX, 6);
    EXPECT_EQ(blur->passes, 2);
    // Passes must be equal, and an equal value is carried over instead of being subtracted to 0.
    b2.passes = 3;
    EXPECT_EQ(b1.Difference(b2), nullptr);

    CGlowFilter g1, g2;
    g1.color = 0xFF000000u;
    g2.color = 0x01000001u;
    g1.strength = 1;
    g2.strength = 2;
    auto glow = As<CGlowFilter>(g1.Difference(g2));
    ASSERT_NE(glow, nullptr);
    // The top byte is FF - 01 = FE and the lowest is 00 - 01 = FF, with the two middle bytes left
    // at 0.
    EXPECT_EQ(glow->color, 0xFE0000FFu);
    // 1 - 2 wraps to the top of the 16-bit range.
    EXPECT_EQ(glow->strength, 0xFFFF);
    g2.flags = 1;
    EXPECT_EQ(g1.Difference(g2), nullptr);

    CBevelFilter v1, v2;
    v1.shadowColor = 0x10u;
    v2.shadowColor = 0x01u;
    v1.highlightColor = 0x0100u;
    v2.highlightColor = 0x0200u;
    v1.distance = 7;
    v2.distance = 9;
    auto bevel = As<CBevelFilter>(v1.Difference(v2));
    ASSERT_NE(bevel, nullptr);
    EXPECT_EQ(bevel->shadowColor, 0x0Fu);
    // The second byte is 01 - 02 = FF, and the wrap does not reach the third byte.
    EXPECT_EQ(bevel->highlightColor, 0xFF00u);
    // Distance is signed, so 7 - 9 stays negative.
    EXPECT_EQ(bevel->distance, -2);

    CConvolutionFilter c1, c2;
    // Convolution filters have no difference at all: even a filter compared with itself gives
    // null.
    EXPECT_EQ(c1.Difference(c2), nullptr);
    EXPECT_EQ(c1.Difference(c1), nullptr);

    // The base class can be used directly. It has only its id to compare, so equal ids give a new
    // filter with that id and unequal ids give null.
    CFilter plain(9), same(9), otherId(8);
    auto p = plain.Difference(same);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id, 9);
    EXPECT_EQ(plain.Difference(otherId), nullptr);
}

TEST(CGradientGlowFilter, DifferenceNeedsEqualColourCount) {
    CGradientGlowFilter a, b;
    a.colors = {0x01u, 0x02u, 0x03u};
    a.ratios = {0, 128, 255};
    b.colors = {0x02u, 0x02u, 0x01u};
    b.ratios = {10, 128, 0};
    a.strength = 3;
    b.strength = 1;
    auto d = As<CGradientGlowFilter>(a.Difference(b));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->colors, (std::vector<uint32_t>{0xFFu, 0x00u, 0x02u}));
    // Ratios wrap like colour bytes: 0 - 10 gives 246, while 255 - 0 stays 255.
    EXPECT_EQ(d->ratios, (std::vector<uint8_t>{246, 0, 255}));
    EXPECT_EQ(d->strength, 2);
    EXPECT_EQ(d->ColorCount(), 3);

    // Both vectors grow together so that colours and ratios keep matching lengths, which leaves
    // the colour count, 4 against 3, as the reason for the null.
    b.colors.push_back(0);
    b.ratios.push_back(0);
    EXPECT_EQ(a.Difference(b), nullptr);

    // A gradient bevel is a different kind even with the same fields.
    CGradientBevelFilter bevel;
    bevel.colors = a.colors;
    bevel.ratios = a.ratios;
    EXPECT_EQ(a.Difference(bevel), nullptr);
    // Subtracting the bevel from itself works, so the null above comes from the kind and not from
    // the field values.
    EXPECT_NE(bevel.Difference(bevel), nullptr);
}

TEST(Filters, CloneIsDeep) {
    CGradientBevelFilter g;
    g.colors = {1, 2};
    g.ratios = {3, 4};
    g.angle = 99;
    auto copy = As<CGradientBevelFilter>(g.Clone());
    ASSERT_NE(copy, nullptr);
    // Changing the source after the copy shows whether the two share storage: the copy must still
    // read {1, 2}.
    g.colors[0] = 42;
    EXPECT_EQ(copy->colors, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(copy->ratios, (std::vector<uint8_t>{3, 4}));
    EXPECT_EQ(copy->angle, 99);
    EXPECT_EQ(copy->id, kGradientBevelFilterId);

    CConvolutionFilter c;
    c.matrixWidth = 2;
    c.matrixHeight = 1;
    c.values = {0.5f, -1.0f};
    c.divisor = 2;
    c.defaultColor = 0xFF00FF00u;
    auto cc = As<CConvolutionFilter>(c.Clone());
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->values, c.values);
    // Equal contents at different addresses prove that the vector was duplicated.
    EXPECT_NE(cc->values.data(), c.values.data());
    EXPECT_EQ(cc->defaultColor, c.defaultColor);

    CFilter plain(3);
    EXPECT_EQ(plain.Clone()->id, 3);
    // As gives null if Clone returns an object sliced down to the base class, so these lines check
    // the dynamic type of each copy.
    EXPECT_NE(As<CColorMatrixFilter>(CColorMatrixFilter().Clone()), nullptr);
    EXPECT_NE(As<CDropShadowFilter>(CDropShadowFilter().Clone()), nullptr);
    EXPECT_NE(As<CBlurFilter>(CBlurFilter().Clone()), nullptr);
    EXPECT_NE(As<CGlowFilter>(CGlowFilter().Clone()), nullptr);
    EXPECT_NE(As<CBevelFilter>(CBevelFilter().Clone()), nullptr);
    EXPECT_NE(As<CGradientGlowFilter>(CGradientGlowFilter().Clone()), nullptr);
}

TEST(CColorMatrixFilter, DifferenceGoesThroughSliderValues) {
    // Builds a filter from four slider values, passing on the first 20 matrix elements, which is
    // the size of the filter's matrix.
    auto filterOf = [](float b, float c, float s, float h) {
        CColorMatrix m;
        m.Build(b, c, s, h);
        CColorMatrixFilter f;
        std::copy(m.m.begin(), m.m.begin() + 20, f.matrix);
        return f;
    };
    const CColorMatrixFilter a = filterOf(30, 20, -10, 60);
    const CColorMatrixFilter b = filterOf(10, 5, -30, 20);
    auto d = As<CColorMatrixFilter>(a.Difference(b));
    ASSERT_NE(d, nullptr);
    CColorMatrix m;
    m.SetFrom4x5(d->matrix);
    float bb, cc, ss, hh;
    m.Decompose(bb, cc, ss, hh);
    // The sliders are subtracted one by one: 30 - 10 = 20, 20 - 5 = 15, -10 - (-30) = 20 and 60 -
    // 20 = 40. Subtracting the matrix elements would not give a matrix that decomposes to these
    // values. The tolerance absorbs float rounding in building and decomposing.
    EXPECT_NEAR(bb, 20, 0.002);
    EXPECT_NEAR(cc, 15, 0.002);
    EXPECT_NEAR(ss, 20, 0.002);
    EXPECT_NEAR(hh, 40, 0.002);

    // Equal filters differ by the identity.
    auto zero = As<CColorMatrixFilter>(a.Difference(a));
    ASSERT_NE(zero, nullptr);
    // A default-constructed filter serves as the identity, which corresponds to all sliders at
    // zero.
    const CColorMatrixFilter identity;
    for (int i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(zero->matrix[i], identity.matrix[i]) << i;

    CGlowFilter glow;
    EXPECT_EQ(a.Difference(glow), nullptr);
}

}  // namespace

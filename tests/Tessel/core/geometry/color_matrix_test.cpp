/*
 * Checks the 5x5 colour matrix that brightness, contrast, saturation and hue sliders are built
 * into and recovered from. Rows 0 to 2 produce the colour channels, row 3 alpha, and column 4
 * holds the offset added to a row. Build and the Adjust methods go from sliders to matrix, and
 * Decompose goes back, rounding to three decimals. Matrices that the sliders cannot produce are
 * loaded with SetFrom4x5 to show that Decompose still returns finite numbers.
 */
#include "Tessel/core/geometry/color_matrix.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

void ExpectIdentity(const CColorMatrix& m) {
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) EXPECT_FLOAT_EQ(m.At(i, j), i == j ? 1.0f : 0.0f) << i << "," << j;
    }
}

// The field order matches the arguments of Build and Decompose, so the case tables below read the
// same way.
struct Sliders {
    float brightness, contrast, saturation, hue;
};

Sliders Decomposed(const CColorMatrix& m) {
    Sliders s{};
    m.Decompose(s.brightness, s.contrast, s.saturation, s.hue);
    return s;
}

TEST(CColorMatrix, BuildOfZeroSlidersIsIdentity) {
    CColorMatrix m;
    m.Build(0, 0, 0, 0);
    ExpectIdentity(m);
    const Sliders s = Decomposed(m);
    EXPECT_EQ(s.brightness, 0);
    EXPECT_EQ(s.contrast, 0);
    EXPECT_EQ(s.saturation, 0);
    EXPECT_EQ(s.hue, 0);
}

TEST(CColorMatrix, ContrastUsesTheDeltaTable) {
    CColorMatrix m;
    m.Build(0, 50, 0, 0);  // table[50] = 1.0
    for (int row = 0; row < 3; ++row) {
        // The factor is 1 + 1.0 = 2 and the offset 63.5 * (1 - 2) = -63.5, which leaves a channel
        // value of 63.5 unchanged.
        EXPECT_FLOAT_EQ(m.At(row, row), 2.0f);
        EXPECT_FLOAT_EQ(m.At(row, 4), -63.5f);
    }
    EXPECT_FLOAT_EQ(m.At(3, 3), 1.0f);
    EXPECT_FLOAT_EQ(m.At(3, 4), 0.0f);

    m.Build(0, -50, 0, 0);  // x = -50 * 1.27 + 127 = 63.5
    // 63.5 / 127 gives the factor 0.5, and the offset is 63.5 * (1 - 0.5) = 31.75. Negative
    // contrast is linear and does not read the table.
    EXPECT_FLOAT_EQ(m.At(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(m.At(0, 4), 31.75f);

    m.Build(0, 35.5f, 0, 0);  // halfway between table[35] = 0.56 and table[36] = 0.59
    // Interpolating gives 0.575, added to 1.
    EXPECT_NEAR(m.At(0, 0), 1.575f, 1e-6);
}

TEST(CColorMatrix, AdjustClampsAndSaturationMinus100IsGrey) {
    CColorMatrix m;
    m.AdjustSaturation(-100);
    for (int row = 0; row < 3; ++row) {
        // With no saturation left, the three colour rows hold the same weights. They add up to 1,
        // so a grey input keeps its level.
        EXPECT_FLOAT_EQ(m.At(row, 0), 0.3086f);
        EXPECT_FLOAT_EQ(m.At(row, 1), 0.6094f);
        EXPECT_FLOAT_EQ(m.At(row, 2), 0.082f);
    }
    CColorMatrix a, b;
    a.AdjustSaturation(-500);
    b.AdjustSaturation(-100);
    EXPECT_EQ(a.m, b.m);
    a.AdjustBrightness(1000);
    EXPECT_FLOAT_EQ(a.At(0, 4), 100.0f);
    a.SetIdentity();
    a.AdjustHue(1e-5f);  // below the threshold in radians: nothing
    ExpectIdentity(a);
}

TEST(CColorMatrix, MultiplyAppliesOnTheRight) {
    CColorMatrix brightness, contrast;
    brightness.AdjustBrightness(10);
    contrast.AdjustContrast(50);
    CColorMatrix bc = brightness;
    bc.Multiply(contrast);  // contrast acts first on a colour, then brightness
    // Contrast gives 2v - 63.5, then brightness adds 10: the offset is -53.5. In the other order
    // 2(v + 10) - 63.5 leaves -43.5.
    EXPECT_FLOAT_EQ(bc.At(0, 4), -63.5f + 10.0f);
    CColorMatrix cb = contrast;
    cb.Multiply(brightness);  // brightness first, then doubled by contrast
    EXPECT_FLOAT_EQ(cb.At(0, 4), -63.5f + 20.0f);
}

TEST(CColorMatrix, DecomposeRecoversBuildWithinRounding) {
    // Contrast stops at -99, where the factor is still 0.01. At -100 it would be 0 and the other
    // sliders could not be read back; a separate test below covers such a row.
    const Sliders cases[] = {
        {20, 35.5f, -40, 90}, {0, 0, 0, 0},     {-30, -20, 50, -120}, {100, 100, 100, 180},
        {5, 0, 0, 0},         {0, 12.25f, 0, 0}, {0, 0, -100, 0},      {0, 0, 0, 45},
        {-100, 60, 20, -30},  {0, 0, 75, 0},    {0, -99, 0, 0},       {7.5f, 80, -60, 170},
    };
    for (const Sliders& c : cases) {
        CColorMatrix m;
        m.Build(c.brightness, c.contrast, c.saturation, c.hue);
        const Sliders s = Decomposed(m);
        // Rounding to three decimals accounts for up to 0.0005 of the tolerance; the rest is room
        // for float error.
        EXPECT_NEAR(s.brightness, c.brightness, 0.0015) << c.brightness << " " << c.contrast << " " << c.saturation << " " << c.hue;
        EXPECT_NEAR(s.contrast, c.contrast, 0.0015) << c.brightness << " " << c.contrast << " " << c.saturation << " " << c.hue;
        EXPECT_NEAR(s.saturation, c.saturation, 0.0015) << c.brightness << " " << c.contrast << " " << c.saturation << " " << c.hue;
        if (c.saturation <= -100) continue;  // grey has no hue
        if (std::fabs(c.hue) == 180) {
            // The half turn comes back as either end of the range; the sign of
            // the tiny sine left in the matrix decides which.
            EXPECT_NEAR(std::fabs(s.hue), 180, 0.0015);
        } else {
            EXPECT_NEAR(s.hue, c.hue, 0.0015) << c.brightness << " " << c.contrast << " " << c.saturation << " " << c.hue;
        }
    }
}

TEST(CColorMatrix, DecomposeRoundsToThreeDecimals) {
    CColorMatrix m;
    m.Build(12.3456f, 0, 0, 0);
    EXPECT_FLOAT_EQ(Decomposed(m).brightness, 12.346f);
    m.Build(-12.3454f, 0, 0, 0);
    EXPECT_FLOAT_EQ(Decomposed(m).brightness, -12.345f);
    m.Build(0.00004f, 0, 0, 0);
    EXPECT_EQ(Decomposed(m).brightness, 0.0f);
}

TEST(CColorMatrix, DecomposeOfZeroFirstRowIsMinimumContrast) {
    CColorMatrix m;
    // Four rows of five values; SetFrom4x5 supplies the fifth row itself. Red has zero factors and
    // an offset of 50, yet that offset is not reported as brightness.
    const float values[20] = {0, 0, 0, 0, 50, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    m.SetFrom4x5(values);
    EXPECT_FLOAT_EQ(m.At(4, 4), 1.0f);
    const Sliders s = Decomposed(m);
    EXPECT_EQ(s.brightness, 0);
    EXPECT_EQ(s.contrast, -100);
    EXPECT_EQ(s.saturation, 0);
    EXPECT_EQ(s.hue, 0);
}

TEST(CColorMatrix, DecomposeOfAMatrixNoSliderMakesStaysFinite) {
    // Rows that make the hue equations singular.
    CColorMatrix m;
    // Red and blue both hold the grey weights and green is empty. Only finiteness is checked,
    // since no slider setting corresponds to this matrix.
    const float values[20] = {0.3086f, 0.6094f, 0.082f, 0, 0, 0, 0, 0, 0, 0, 0.3086f, 0.6094f, 0.082f, 0, 0, 0, 0, 0, 1, 0};
    m.SetFrom4x5(values);
    const Sliders s = Decomposed(m);
    EXPECT_TRUE(std::isfinite(s.brightness) && std::isfinite(s.contrast));
    EXPECT_TRUE(std::isfinite(s.saturation) && std::isfinite(s.hue));
    // The blue row repeats the red one, so blue input has no effect on the result.
    const float odd[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    m.SetFrom4x5(odd);
    const Sliders t = Decomposed(m);
    EXPECT_TRUE(std::isfinite(t.saturation) && std::isfinite(t.hue));
}

}  // namespace

/*
 * Fixes the order in which CDoubleMatrix combines transforms, which its callers depend on.
 * Products, rotations about a point and skews are checked through the six coefficients or through
 * mapped points.
 */
#include "Tessel/import/vector/double_matrix.h"

#include <gtest/gtest.h>

#include <numbers>

TEST(DoubleMatrixTest, MultiplyAppliesThisMatrixFirst)
{
    const CDoubleMatrix translate(1, 0, 0, 1, 5, 0);
    CDoubleMatrix out;
    // Translating first lets the scale double the offset from 5 to 10; the opposite order would
    // leave it at 5.
    translate.Multiply(out, CDoubleMatrix(2, 0, 0, 2, 0, 0));
    EXPECT_EQ(out, CDoubleMatrix(2, 0, 0, 2, 10, 0));
    // Writing into the matrix itself reads the old values first.
    CDoubleMatrix self(1, 2, 3, 4, 5, 6);
    self.Multiply(self, CDoubleMatrix(0, 1, 1, 0, 0, 0));
    EXPECT_EQ(self, CDoubleMatrix(2, 1, 4, 3, 6, 5));
}

TEST(DoubleMatrixTest, RotateAboutAPoint)
{
    CDoubleMatrix origin;
    origin.RotateAbout(std::numbers::pi / 2, 0, 0);
    EXPECT_NEAR(origin.a, 0, 1e-12);
    EXPECT_NEAR(origin.b, 1, 1e-12);
    EXPECT_NEAR(origin.c, -1, 1e-12);
    EXPECT_NEAR(origin.d, 0, 1e-12);

    CDoubleMatrix about;
    about.RotateAbout(std::numbers::pi / 2, 10, 0);
    // The centre of the rotation must map to itself, while the origin swings round it to (10,
    // -10).
    EXPECT_NEAR(about.MapX(10, 0), 10, 1e-9);
    EXPECT_NEAR(about.MapY(10, 0), 0, 1e-9);
    EXPECT_NEAR(about.MapX(0, 0), 10, 1e-9);
    EXPECT_NEAR(about.MapY(0, 0), -10, 1e-9);
}

TEST(DoubleMatrixTest, SkewsApplyBeforeTheMatrix)
{
    CDoubleMatrix x;
    x.SkewX(std::numbers::pi / 4);
    EXPECT_NEAR(x.c, 1, 1e-12);
    CDoubleMatrix y;
    y.SkewY(std::numbers::pi / 4);
    EXPECT_NEAR(y.b, 1, 1e-12);
    // The point (0, 1) skews to (1, 1), and scaling and moving then give x = 2 * 1 + 7 = 9.
    CDoubleMatrix scaled(2, 0, 0, 2, 7, 0);
    scaled.SkewX(std::numbers::pi / 4);
    // The skew happens first, so the translation stays unscaled.
    EXPECT_NEAR(scaled.MapX(0, 1), 2 + 7, 1e-9);
    EXPECT_NEAR(scaled.e, 7, 1e-12);
}

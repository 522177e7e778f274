/*
 * Checks the conversions between the file-side matrix and colour transform types and the geometry
 * types used for calculation. Matrices have to carry over unchanged in both directions. Colour
 * transforms go to 16.16 fixed point and back, where truncation and the limits of a 32-bit integer
 * matter.
 */
#include "Tessel/model/document/conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/geometry/fixed_cxform.h"
#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"

namespace {

TEST(Conversions, MatricesCopyTermForTerm) {
    CMatrix matrix(1.5f, -2.25f, 0.125f, -0.375f, 123, -456);
    CAffineMatrix affine;
    MatrixToAffineMatrix(matrix, affine);
    // The two constructors order their terms differently: CMatrix takes both scales first,
    // CAffineMatrix puts the skews between them.
    EXPECT_EQ(affine, CAffineMatrix(1.5f, 0.125f, -0.375f, -2.25f, 123, -456));
    CMatrix back;
    AffineMatrixToMatrix(affine, back);
    EXPECT_EQ(back.scaleX, 1.5f);
    EXPECT_EQ(back.scaleY, -2.25f);
    EXPECT_EQ(back.rotateSkew0, 0.125f);
    EXPECT_EQ(back.rotateSkew1, -0.375f);
    EXPECT_EQ(back.translateX, 123);
    EXPECT_EQ(back.translateY, -456);
}

TEST(Conversions, ColourTransformsToAndFromFixedPoint) {
    CCxform cxform;
    cxform.alphaMul = 0.5f;
    cxform.redMul = 1.0f;
    cxform.greenMul = -0.3f;
    cxform.blueMul = 0.0f;
    cxform.alphaAdd = -255;
    cxform.redAdd = 255;
    CFixedCxform fixed;
    CxformToFixedCxform(cxform, fixed);
    EXPECT_EQ(fixed.aMul, 32768);
    EXPECT_EQ(fixed.rMul, 65536);
    // -0.3 * 65536 is -19660.8, which is cut toward zero; rounding would give -19661.
    EXPECT_EQ(fixed.gMul, -19660);
    EXPECT_EQ(fixed.bMul, 0);
    EXPECT_EQ(fixed.aAdd, -16711680);
    EXPECT_EQ(fixed.rAdd, 255 * 65536);

    CFixedCxform half;
    // This is 255.5 in 16.16 form. The half is dropped on the way back, so redAdd stays 255.
    half.rAdd = 255 * 65536 + 32768;
    half.gAdd = -16711680;
    half.aMul = 32768;
    CCxform back;
    FixedCxformToCxform(half, back);
    EXPECT_EQ(back.redAdd, 255);
    EXPECT_EQ(back.greenAdd, -255);
    EXPECT_EQ(back.alphaMul, 0.5f);
}

// Floats of a damaged file: not-a-number gives 0, out-of-range values the
// nearest representable multiplier.
TEST(CxformToFixedCxform, NotANumberAndHugeMultipliersStayDefined) {
    // A plain cast of such floats to a 32-bit integer is undefined in C++, so the conversion has
    // to handle them before it casts.
    CCxform cxform;
    cxform.alphaMul = std::numeric_limits<float>::quiet_NaN();
    cxform.redMul = 1e30f;
    cxform.greenMul = -1e30f;
    CFixedCxform fixed;
    CxformToFixedCxform(cxform, fixed);
    EXPECT_EQ(fixed.aMul, 0);
    EXPECT_EQ(fixed.rMul, INT32_MAX);
    EXPECT_EQ(fixed.gMul, INT32_MIN);
}

}  // namespace

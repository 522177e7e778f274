/*
 * Converts matrices and colour transforms in both directions, each function filling an object the
 * caller supplies. Matrix terms are only renamed, whereas colour terms pass through file-local
 * helpers that give every input a defined result. A multiplier's fraction below 1/65536 is lost on
 * the way to fixed point.
 */
#include "Tessel/model/document/conversions.h"

#include <cmath>
#include <cstdint>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/geometry/fixed_cxform.h"
#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"

namespace {

std::int32_t FixedMultiplier(float value) {
    // Formed from the float, then truncated; a double holds every float
    // times 65536 exactly.
    const double scaled = static_cast<double>(value) * 65536.0;
    // A damaged file can hold any float: not-a-number counts as 0.
    if (std::isnan(scaled)) return 0;
    // Casting an out-of-range double to an integer is undefined, so both ends saturate first:
    // 40000.0 scales to 2621440000 and gives INT32_MAX, as does infinity.
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(scaled);
}

// Shifts as unsigned because left-shifting a negative signed value is undefined before C++20. Only
// the low 16 bits survive: -1 becomes -65536.
std::int32_t FixedOffset(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 16);
}

std::int32_t OffsetFromFixed(std::int32_t value) {
    // The 16-bit cast restores the sign: 0xFFFF0000 gives 0xFFFF, hence -1.
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(value) >> 16);
}

}  // namespace

void MatrixToAffineMatrix(const CMatrix& matrix, CAffineMatrix& out) {
    out.a = matrix.scaleX;
    out.b = matrix.rotateSkew0;
    out.c = matrix.rotateSkew1;
    out.d = matrix.scaleY;
    out.tx = matrix.translateX;
    out.ty = matrix.translateY;
}

void AffineMatrixToMatrix(const CAffineMatrix& matrix, CMatrix& out) {
    out.scaleX = matrix.a;
    out.rotateSkew0 = matrix.b;
    out.rotateSkew1 = matrix.c;
    out.scaleY = matrix.d;
    out.translateX = matrix.tx;
    out.translateY = matrix.ty;
}

void CxformToFixedCxform(const CCxform& cxform, CFixedCxform& out) {
    out.aMul = FixedMultiplier(cxform.alphaMul);
    out.rMul = FixedMultiplier(cxform.redMul);
    out.gMul = FixedMultiplier(cxform.greenMul);
    out.bMul = FixedMultiplier(cxform.blueMul);
    out.aAdd = FixedOffset(cxform.alphaAdd);
    out.rAdd = FixedOffset(cxform.redAdd);
    out.gAdd = FixedOffset(cxform.greenAdd);
    out.bAdd = FixedOffset(cxform.blueAdd);
}

void FixedCxformToCxform(const CFixedCxform& cxform, CCxform& out) {
    // The double divisor keeps the fraction: 32768 gives 0.5, where integer division would give 0.
    out.alphaMul = static_cast<float>(cxform.aMul / 65536.0);
    out.redMul = static_cast<float>(cxform.rMul / 65536.0);
    out.greenMul = static_cast<float>(cxform.gMul / 65536.0);
    out.blueMul = static_cast<float>(cxform.bMul / 65536.0);
    out.alphaAdd = OffsetFromFixed(cxform.aAdd);
    out.redAdd = OffsetFromFixed(cxform.rAdd);
    out.greenAdd = OffsetFromFixed(cxform.gAdd);
    out.blueAdd = OffsetFromFixed(cxform.bAdd);
}

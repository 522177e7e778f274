/*
 * Applies and combines colour transforms using integers only. Concat folds two transforms into one
 * through FixMul and wrapped sums, and Apply runs the four channels of a pixel through
 * ApplyChannel.
 */
#include "Tessel/core/geometry/fixed_cxform.h"

#include <algorithm>

namespace {

// int32 sums wrap like the fixed-point arithmetic they stand for, without
// signed overflow.
int32_t WrapAdd(int32_t x, int32_t y) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
}

uint32_t ApplyChannel(uint32_t value, int32_t mul, int32_t add) {
    constexpr int64_t kMax = int64_t{255} << 16;
    // The 64-bit sum cannot overflow, and clamping before the shift keeps it non-negative: 200 at
    // 1.5 (0x18000) reaches 300.0 and yields 255.
    const int64_t w = std::clamp(int64_t{value} * mul + add, int64_t{0}, kMax);
    return static_cast<uint32_t>(w >> 16);
}

}  // namespace

int32_t FixMul(int32_t x, int32_t y) {
    // The arithmetic shift of the 64-bit product is the floor of the quotient.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>((int64_t{x} * y) >> 16)));
}

void CFixedCxform::Concat(CFixedCxform& out, const CFixedCxform& o) const {
    // Built in a local because out may alias an input; writing o.rMul early would spoil the later
    // rAdd.
    CFixedCxform r;
    r.aMul = FixMul(aMul, o.aMul);
    r.rMul = FixMul(rMul, o.rMul);
    r.gMul = FixMul(gMul, o.gMul);
    r.bMul = FixMul(bMul, o.bMul);
    r.aAdd = WrapAdd(FixMul(aAdd, o.aMul), o.aAdd);
    r.rAdd = WrapAdd(FixMul(rAdd, o.rMul), o.rAdd);
    r.gAdd = WrapAdd(FixMul(gAdd, o.gMul), o.gAdd);
    r.bAdd = WrapAdd(FixMul(bAdd, o.bMul), o.bAdd);
    out = r;
}

uint32_t CFixedCxform::Apply(uint32_t argb) const {
    const uint32_t na = ApplyChannel(argb >> 24 & 0xFF, aMul, aAdd);
    const uint32_t nr = ApplyChannel(argb >> 16 & 0xFF, rMul, rAdd);
    const uint32_t ng = ApplyChannel(argb >> 8 & 0xFF, gMul, gAdd);
    const uint32_t nb = ApplyChannel(argb & 0xFF, bMul, bAdd);
    return na << 24 | nr << 16 | ng << 8 | nb;
}

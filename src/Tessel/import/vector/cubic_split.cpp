/*
 * Splits a cubic into four quadratics with fixed integer weights on its four points. Each weight
 * set sums to the power of two that its shift divides by, as 27+27+9+1 = 64 does for shift 6.
 */
#include "Tessel/import/vector/cubic_split.h"

namespace {

int32_t Weighted(int64_t a, int64_t b, int64_t c, int64_t d, int64_t pa, int64_t pb, int64_t pc, int64_t pd,
                 int shift) {
    return static_cast<int32_t>((a * pa + b * pb + c * pc + d * pd) >> shift);
}

PathPoint Mix(const PathPoint p[4], int64_t a, int64_t b, int64_t c, int64_t d, int shift) {
    return {Weighted(a, b, c, d, p[0].x, p[1].x, p[2].x, p[3].x, shift),
            Weighted(a, b, c, d, p[0].y, p[1].y, p[2].y, p[3].y, shift)};
}

}  // namespace

void SplitCubicToQuads(const PathPoint in[4], PathPoint out[12]) {
    const PathPoint c1 = Mix(in, 5, 3, 0, 0, 3);
    const PathPoint a = Mix(in, 27, 27, 9, 1, 6);
    const PathPoint c2 = Mix(in, 7, 15, 9, 1, 5);
    const PathPoint b = Mix(in, 1, 3, 3, 1, 3);
    const PathPoint c3 = Mix(in, 1, 9, 15, 7, 5);
    const PathPoint c = Mix(in, 1, 9, 27, 27, 6);
    const PathPoint c4 = Mix(in, 0, 0, 3, 5, 3);
    // Neighbouring pieces share their joint, so they meet exactly. For x = 0, 0, 64, 64 the joints
    // are 0, 10, 32, 54, 64.
    const PathPoint pieces[12] = {in[0], c1, a, a, c2, b, b, c3, c, c, c4, in[3]};
    for (int i = 0; i < 12; ++i) out[i] = pieces[i];
}

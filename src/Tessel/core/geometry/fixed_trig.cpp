#include "Tessel/core/geometry/fixed_trig.h"

namespace {

// sin(k degrees) x 65536 rounded to the nearest integer for k = 0..90, except
// entries 71 and 83, which are one lower than the rounded value. Documents
// written by earlier versions were computed with these exact entries.
constexpr int32_t kQuarterSine[91] = {
    0,     1144,  2287,  3430,  4572,  5712,  6850,  7987,  9121,  10252,
    11380, 12505, 13626, 14742, 15855, 16962, 18064, 19161, 20252, 21336,
    22415, 23486, 24550, 25607, 26656, 27697, 28729, 29753, 30767, 31772,
    32768, 33754, 34729, 35693, 36647, 37590, 38521, 39441, 40348, 41243,
    42126, 42995, 43852, 44695, 45525, 46341, 47143, 47930, 48703, 49461,
    50203, 50931, 51643, 52339, 53020, 53684, 54332, 54963, 55578, 56175,
    56756, 57319, 57865, 58393, 58903, 59396, 59870, 60326, 60764, 61183,
    61584, 61965, 62328, 62672, 62997, 63303, 63589, 63856, 64104, 64332,
    64540, 64729, 64898, 65047, 65177, 65287, 65376, 65446, 65496, 65526,
    65536,
};

// angle in 0..359.
int32_t SineOfReduced(int angle) {
    if (angle <= 90) return kQuarterSine[angle];
    if (angle < 180) return kQuarterSine[180 - angle];
    if (angle < 270) return -kQuarterSine[angle - 180];
    return -kQuarterSine[360 - angle];
}

}  // namespace

int32_t FixedSinDeg(int angle) {
    // Reducing before negating keeps INT_MIN from overflowing.
    const int reduced = angle % 360;
    if (reduced < 0) return -SineOfReduced(-reduced);
    return SineOfReduced(reduced);
}

int32_t FixedCosDeg(int angle) {
    // 90 - angle in 64 bits: the sine only needs the remainder by 360.
    const int64_t shifted = int64_t{90} - angle;
    return FixedSinDeg(static_cast<int>(shifted % 360));
}

/*
 * Checks sine and cosine of whole degrees, returned in 16.16 fixed point so that 65536 stands for
 * 1. The first test pins the values from 0 to 90, and the others check that further angles follow
 * from these by symmetry, remainder and sign.
 */
#include "Tessel/core/geometry/fixed_trig.h"

#include <climits>
#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(FixedSinDeg, QuarterTableIsRoundedSineExceptTwoEntries) {
    for (int k = 0; k <= 90; ++k) {
        const auto rounded = static_cast<int32_t>(std::lround(std::sin(k * M_PI / 180.0) * 65536.0));
        // These two entries are one below the rounded sine, so a table regenerated by plain
        // rounding would fail here.
        const int32_t expected = (k == 71 || k == 83) ? rounded - 1 : rounded;
        EXPECT_EQ(FixedSinDeg(k), expected) << k;
    }
    EXPECT_EQ(FixedSinDeg(71), 61965);
    EXPECT_EQ(FixedSinDeg(83), 65047);
    EXPECT_EQ(FixedSinDeg(90), 65536);
}

TEST(FixedSinDeg, QuadrantsMirrorTheQuarterTable) {
    struct Case {
        int angle;
        int32_t sine;
    } cases[] = {
        {0, 0},          {30, 32768},      {109, 61965},    // 180 - 71
        {180, 0},        {210, -32768},    {251, -61965},   // 180 + 71
        {270, -65536},   {289, -61965},    {330, -32768},   // 360 - 71
        {360, 0},        {390, 32768},     {-30, -32768},   // remainder, then sign
        {-370, -11380},  {-90, -65536},    {-251, 61965},   //
        {INT_MIN, -FixedSinDeg(-(INT_MIN % 360))},           // no overflow
    };
    for (const auto& c : cases) EXPECT_EQ(FixedSinDeg(c.angle), c.sine) << c.angle;
}

TEST(FixedCosDeg, IsSineOfTheComplement) {
    EXPECT_EQ(FixedCosDeg(0), 65536);
    EXPECT_EQ(FixedCosDeg(90), 0);
    EXPECT_EQ(FixedCosDeg(180), -65536);
    EXPECT_EQ(FixedCosDeg(19), 61965);  // sin 71
    EXPECT_EQ(FixedCosDeg(-60), 32768);
    // The step of 7 shares no factor with 360, so the sweep does not keep hitting the same few
    // angles.
    for (int a = -720; a <= 720; a += 7) EXPECT_EQ(FixedCosDeg(a), FixedSinDeg(90 - a)) << a;
    // 90 - INT_MIN does not fit in an int, so it is formed in 64 bits and reduced first: INT_MIN %
    // 360 is -128, which gives 90 + 128 = 218.
    EXPECT_EQ(FixedCosDeg(INT_MIN), FixedSinDeg(static_cast<int>((90LL - INT_MIN) % 360)));
}

}  // namespace

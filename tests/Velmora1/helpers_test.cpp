/*
 * Checks the numeric helpers against literal results: matrix decomposition, angle conversion,
 * object orders, the random generator and accelerated steps. The generator's seed and the order
 * counter outlive a call, so the tests that depend on them set both to known values first. The
 * tests of MakeOrder go mostly through a small wrapper that starts from an empty list and demands
 * success.
 */
#include "Velmora1/helpers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct DecomposeCase {
    double a, b, c, d;
    double scaleX, scaleY, rotateX, rotateY;
};

TEST(DecomposeMatrix, ScalesAndAxisAngles) {
    const DecomposeCase cases[] = {
        {1, 0, 0, 1, 1, 1, 0, 0},
        {0, 2, -3, 0, 2, 3, 90, 90},
        // A half turn: the quadrant rule leaves angles alone when y is 0.
        {-1, 0, 0, -1, 1, 1, 0, 0},
        {2, 0, 0, 0.5, 2, 0.5, 0, 0},
        {0, -1, 1, 0, 1, 1, -90, -90},
        // A rotation by 150 degrees.
        {-0.8660254, 0.5, -0.5, -0.8660254, 1, 1, 150, 150},
    };
    // The scales are the lengths of the two axes. For (0, 2, -3, 0) they are 2 and 3, and both
    // axes are turned by 90 degrees.
    for (const auto& c : cases) {
        double sx, sy, rx, ry;
        DecomposeMatrix(c.a, c.b, c.c, c.d, &sx, &sy, &rx, &ry);
        EXPECT_NEAR(sx, c.scaleX, 1e-5) << c.a << " " << c.b;
        EXPECT_NEAR(sy, c.scaleY, 1e-5) << c.a << " " << c.b;
        EXPECT_NEAR(rx, c.rotateX, 1e-3) << c.a << " " << c.b;
        EXPECT_NEAR(ry, c.rotateY, 1e-3) << c.a << " " << c.b;
    }
}

TEST(DecomposeMatrix, AnglesUseThePacksPi) {
    // These digits correspond to a pi of 3.1415926. The full constant would fail the comparison,
    // which allows only a few units in the last place.
    EXPECT_DOUBLE_EQ(DegreeToRadian(1), 0.017453292222222222);
    EXPECT_DOUBLE_EQ(RadianToDegree(1), 57.295780490442965);
}

// The result must be 1 even where the list stays empty, so an order without a sequence isn't
// reported by the return value.
std::vector<std::int32_t> Order(int count, int order, EffectClock clock = nullptr) {
    std::vector<std::int32_t> list;
    EXPECT_EQ(MakeOrder(count, order, &list, clock), 1);
    return list;
}

TEST(MakeOrder, FixedSequences) {
    using V = std::vector<std::int32_t>;
    EXPECT_EQ(Order(5, 0), (V{0, 1, 2, 3, 4}));
    EXPECT_EQ(Order(5, 1), (V{4, 3, 2, 1, 0}));
    // Order 5 takes the ends in turn and works inwards.
    EXPECT_EQ(Order(5, 5), (V{0, 4, 1, 3, 2}));
    EXPECT_EQ(Order(5, 6), (V{1, 2, 0, 3, 4}));
    EXPECT_EQ(Order(4, 6), (V{1, 2, 0, 3}));
    EXPECT_EQ(Order(5, 3), V{});
    EXPECT_EQ(Order(5, 4), V{});
    EXPECT_EQ(Order(5, 9), V{});
    EXPECT_EQ(Order(0, 0), V{});
    EXPECT_EQ(Order(-3, 1), V{});
    for (int order : {0, 1, 2, 5, 6}) EXPECT_EQ(Order(1, order), V{0}) << order;
    EXPECT_EQ(MakeOrder(3, 0, nullptr), 0);
    std::vector<std::int32_t> list{7};
    MakeOrder(2, 0, &list);
    EXPECT_EQ(list, (V{7, 0, 1}));  // appends, never clears
}

std::uint32_t FixedClock() { return 1700000000u; }

TEST(MakeOrder, RandomOrderIsAPermutationDrivenByClockAndCounter) {
    // Setting the counter again before each call makes both inputs of the seed equal, so the two
    // lists must agree.
    SetOrderCounter(19);
    auto first = Order(20, 2, &FixedClock);
    SetOrderCounter(19);
    auto again = Order(20, 2, &FixedClock);
    EXPECT_EQ(first, again);
    auto sorted = first;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(sorted[static_cast<size_t>(i)], i);
    // The counter moves on, so the next call picks differently.
    EXPECT_NE(Order(20, 2, &FixedClock), first);
    // The first pick by hand: counter 20 shifts the seconds by 0.
    SetOrderCounter(19);
    EffectSrand(FixedClock());
    // The first pick is the first draw modulo the 20 numbers still available.
    const int r = EffectRand();
    EXPECT_EQ(Order(20, 2, &FixedClock)[0], r % 20);
}

TEST(EffectRand, IsTheRuntimesLinearCongruentialGenerator) {
    EffectSrand(1);
    EXPECT_EQ(EffectRand(), 41);
    EXPECT_EQ(EffectRand(), 18467);
    EXPECT_EQ(EffectRand(), 6334);
}

TEST(MakeAcceleratedSteps, CumulativeDistances) {
    std::vector<double> steps;
    ASSERT_EQ(MakeAcceleratedSteps(&steps, 4, 360, 100), 1);
    ASSERT_EQ(steps.size(), 4u);
    // With full acceleration the distance grows with the square of the step: 360 * (1/4)^2 = 22.5,
    // then 90, 202.5 and 360. With none it grows evenly, 25 a step for a distance of 100.
    EXPECT_NEAR(steps[0], 22.5, 1e-4);
    EXPECT_NEAR(steps[1], 90, 1e-4);
    EXPECT_NEAR(steps[2], 202.5, 1e-4);
    EXPECT_NEAR(steps[3], 360, 1e-4);
    steps.clear();
    MakeAcceleratedSteps(&steps, 4, 100, 0);
    EXPECT_NEAR(steps[0], 25, 1e-4);
    EXPECT_NEAR(steps[3], 100, 1e-4);
    EXPECT_EQ(MakeAcceleratedSteps(&steps, 0, 100, 0), 0);
}

}  // namespace

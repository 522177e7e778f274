/*
 * Checks TruncToInt32 over a table of doubles: fractions are cut toward zero, values past either
 * end of the range give that end, and NaN gives 0.
 */
#include "Tessel/core/values/truncate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Toward zero inside the range; the range ends outside it; NaN gives 0.
TEST(TruncToInt32, TruncatesTowardZeroAndSaturates) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // 2147483646.5 must give 2147483646, which shows that a fraction is cut off and not rounded
    // up.
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {2147483646.5, 2147483646},
        {2147483647.0, INT32_MAX},
        {1e12, INT32_MAX},
        {1e300, INT32_MAX},
        {kInfinity, INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {-2147483648.5, INT32_MIN},
        {-1e300, INT32_MIN},
        {-kInfinity, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TruncToInt32(c.value), c.expected) << c.value;
}

}  // namespace

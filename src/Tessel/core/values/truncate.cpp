/*
 * Clamps a double before casting it to int32, because the cast is undefined for NaN and
 * out-of-range values.
 */
#include "Tessel/core/values/truncate.h"

#include <cmath>
#include <limits>

std::int32_t TruncToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

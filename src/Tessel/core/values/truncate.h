#pragma once
// Conversion of computed coordinates and amounts to 32-bit integers.

#include <cstdint>

// Truncates toward zero into int32; out-of-range values clamp to the range
// ends and a NaN gives 0.
std::int32_t TruncToInt32(double value);

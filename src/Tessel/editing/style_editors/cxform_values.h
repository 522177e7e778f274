#pragma once
// The colour transform page's arithmetic, free of windows: percentages and
// colour offsets as the page shows them against the 16.16 fixed-point
// transform, and the transform each of the four colour modes commits.

#include <cstdint>

#include "Tessel/core/geometry/fixed_cxform.h"

class CInstance;

// The instance's colour modes.
enum CxformMode : int { kCxformNone = 0, kCxformFadeToAlpha = 1, kCxformFadeToColor = 2, kCxformAdvanced = 3 };

// p x 65536 / 100 truncated toward zero (100 -> 0x10000, 33 -> 21626).
std::int32_t PercentToFixed(int percent);
// value x 100 / 65536 rounded half away from zero.
int FixedToPercent(std::int32_t value);
// value / 65536 rounded half away from zero, and back (value << 16).
int FixedToOffset(std::int32_t value);
std::int32_t OffsetToFixed(int offset);

// Fade to alpha: the identity with the alpha multiplier of the percentage.
CFixedCxform FadeToAlphaCxform(int percent);
// Fade to colour: every channel moved the fraction percent / 100 of the way
// to the colour (red in the low byte); colorWord gets the colour with the
// amount (0..255) in the top byte.
CFixedCxform FadeToColorCxform(std::uint32_t color, int percent, std::uint32_t& colorWord);
// The fade amount of a colour word shown as a percentage.
int FadeAmountToPercent(std::uint32_t colorWord);
// Advanced: multipliers in percent and offsets in colour units, in the order
// red, green, blue, alpha.
CFixedCxform AdvancedCxform(const int multipliers[4], const int offsets[4]);

// The instance places a shape with a clipped or tiled bitmap fill.
bool InstanceHasBitmapFill(const CInstance* instance);

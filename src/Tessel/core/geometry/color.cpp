/*
 * Converts between four 8-bit channels and one packed 32-bit value; narrowing each shifted value
 * to uint8_t discards the channels above it.
 */
#include "Tessel/core/geometry/color.h"

CColor::CColor(uint32_t argb)
    : r(static_cast<uint8_t>(argb >> 16)),
      g(static_cast<uint8_t>(argb >> 8)),
      b(static_cast<uint8_t>(argb)),
      a(static_cast<uint8_t>(argb >> 24)) {}

CColor::CColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : r(r), g(g), b(b), a(a) {}

uint32_t CColor::GetARGB() const {
    return uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | uint32_t{b};
}

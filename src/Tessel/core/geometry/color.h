#pragma once
// An RGBA colour, packed as 0xAARRGGBB like the rasteriser's pixels.

#include <cstdint>

class CColor {
public:
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    // Opaque black.
    CColor() = default;
    // From a packed 0xAARRGGBB value.
    explicit CColor(uint32_t argb);
    CColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    CColor(const CColor&) = default;
    CColor& operator=(const CColor&) = default;
    virtual ~CColor() = default;

    // a << 24 | r << 16 | g << 8 | b.
    uint32_t GetARGB() const;

    bool operator==(const CColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

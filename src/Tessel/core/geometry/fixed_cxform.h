#pragma once
// A colour transform in 16.16 fixed point, as the rasteriser applies it.

#include <cstdint>

// Multipliers: 0x10000 is 1.0. Offsets: channel units x 65536 (+255 is
// 255 << 16). The identity has multipliers 0x10000 and offsets 0.
class CFixedCxform {
public:
    int32_t aMul = 0x10000;
    int32_t rMul = 0x10000;
    int32_t gMul = 0x10000;
    int32_t bMul = 0x10000;
    int32_t aAdd = 0;
    int32_t rAdd = 0;
    int32_t gAdd = 0;
    int32_t bAdd = 0;

    // The identity.
    CFixedCxform() = default;
    CFixedCxform(const CFixedCxform&) = default;
    CFixedCxform& operator=(const CFixedCxform&) = default;

    // Writes the transform this-then-other; out may be this or other.
    void Concat(CFixedCxform& out, const CFixedCxform& other) const;
    // Transforms each channel of a 0xAARRGGBB pixel, alpha included; each
    // result is clamped to 0..255.
    uint32_t Apply(uint32_t argb) const;

    bool operator==(const CFixedCxform&) const = default;
};

// The 16.16 product floor(x * y / 65536), with a 64-bit intermediate.
int32_t FixMul(int32_t x, int32_t y);

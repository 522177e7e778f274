#pragma once
// A colour with alpha.

#include <cstdint>

class CByteReader;
class CByteWriter;

class CRGBA {
public:
    // Opaque black.
    CRGBA() = default;
    // Opaque colour.
    CRGBA(std::uint8_t r, std::uint8_t g, std::uint8_t b) : r(r), g(g), b(b) {}
    CRGBA(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) : r(r), g(g), b(b), a(a) {}
    CRGBA(const CRGBA&) = default;
    CRGBA& operator=(const CRGBA&) = default;
    virtual ~CRGBA() = default;

    // True when all four bytes are equal.
    bool operator==(const CRGBA& other) const {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }

    // Writes the 4-byte record r, g, b, a.
    virtual CByteWriter& Save(CByteWriter& writer) const;
    // Reads the record Save writes; on a read error this colour is unchanged.
    virtual void Load(CByteReader& reader);

    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
};

#pragma once
// The document's colour transform.

#include <cstdint>

class CByteReader;
class CByteWriter;

// A channel value c becomes c*mul + add; offsets are in channel units
// (0..255 scale), multipliers plain factors.
class CCxform {
public:
    // The identity.
    CCxform() = default;
    CCxform(const CCxform&) = default;
    CCxform& operator=(const CCxform&) = default;
    virtual ~CCxform() = default;

    // Writes the 32-byte record: red, green, blue, alpha multipliers, then
    // red, green, blue, alpha offsets.
    virtual CByteWriter& Save(CByteWriter& writer) const;
    // Reads the record Save writes; on a read error this transform is unchanged.
    virtual void Load(CByteReader& reader);

    // output = this transform followed by other; offsets of the result are
    // clamped to -255..255. output may be this or other.
    void Concat(CCxform& output, const CCxform& other) const;

    float alphaMul = 1.0f;
    std::int32_t alphaAdd = 0;
    float redMul = 1.0f;
    std::int32_t redAdd = 0;
    float greenMul = 1.0f;
    std::int32_t greenAdd = 0;
    float blueMul = 1.0f;
    std::int32_t blueAdd = 0;
};

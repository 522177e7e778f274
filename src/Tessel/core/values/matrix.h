#pragma once
// The document's 2-D affine matrix.

#include <cstdint>

class CByteReader;
class CByteWriter;

// A point (x, y) maps to x' = x*scaleX + y*rotateSkew1 + translateX and
// y' = x*rotateSkew0 + y*scaleY + translateY; translations are in twips.
class CMatrix {
public:
    // The identity.
    CMatrix() = default;
    // The six values in field order; (1, 1, 0, 0, tx, ty) is a translation.
    CMatrix(float scaleX, float scaleY, float rotateSkew0, float rotateSkew1, int translateX, int translateY)
        : scaleX(scaleX), scaleY(scaleY), rotateSkew0(rotateSkew0), rotateSkew1(rotateSkew1),
          translateX(translateX), translateY(translateY) {}
    CMatrix(const CMatrix&) = default;
    CMatrix& operator=(const CMatrix&) = default;
    virtual ~CMatrix() = default;

    // Writes the 24-byte record: scaleX, rotateSkew0, rotateSkew1, scaleY,
    // translateX, translateY.
    virtual CByteWriter& Save(CByteWriter& writer) const;
    // Reads the record Save writes; on a read error this matrix is unchanged.
    virtual void Load(CByteReader& reader);

    // output = this transform followed by other. output may be this or other.
    void Concat(CMatrix& output, const CMatrix& other) const;
    // output = the inverse; a singular matrix (determinant 0, or an inverse
    // that is not finite) gives the identity. output may be this.
    void Inverse(CMatrix& output) const;

    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotateSkew0 = 0.0f;
    float rotateSkew1 = 0.0f;
    std::int32_t translateX = 0;
    std::int32_t translateY = 0;
};

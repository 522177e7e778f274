#pragma once
// The 5 x 5 colour matrix behind the colour-matrix filter: built from the
// four slider values (brightness, contrast, saturation, hue) and turned back
// into them.

#include <array>

// 25 floats, row by row. A filter's 4 x 5 matrix is the first four rows; the
// fifth row is 0, 0, 0, 0, 1. For a colour column vector the adjustment
// applied last acts first (each Adjust multiplies on the right).
class CColorMatrix {
public:
    // The identity.
    CColorMatrix();

    void SetIdentity();
    // The first four rows from a filter's 20 floats; the fifth is 0,0,0,0,1.
    void SetFrom4x5(const float values[20]);
    // this = this x other.
    void Multiply(const CColorMatrix& other);
    // Each Adjust clamps its value (hue to -180..180 degrees, the others to
    // -100..100) and does nothing for a value of (nearly) 0.
    void AdjustBrightness(float value);
    void AdjustContrast(float value);
    void AdjustSaturation(float value);
    void AdjustHue(float degrees);
    // Identity, then hue, contrast, brightness and saturation in that order.
    void Build(float brightness, float contrast, float saturation, float hue);
    // The slider values that Build turns into this matrix, each rounded to
    // three decimals.
    void Decompose(float& brightness, float& contrast, float& saturation, float& hue) const;

    float At(int row, int column) const { return m[row * 5 + column]; }
    float& At(int row, int column) { return m[row * 5 + column]; }

    std::array<float, 25> m;
};

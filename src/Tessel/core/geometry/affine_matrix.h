#pragma once
// The renderer's 2-D transform in the form of the SWF MATRIX record.
//
// Rounding contract: coefficients are widened to double, products and sums
// are formed in double, linear coefficients of a result are stored as float,
// and every integer result (a mapped coordinate or a translation) is the
// ceiling of the whole exact sum. Stage editing, hit testing and rendering
// all go through these rules, so shapes drawn, transformed and read back land
// on the same twips.

#include <cmath>
#include <cstdint>

// x' = a*x + c*y + tx, y' = b*x + d*y + ty; translations in twips.
class CAffineMatrix {
public:
    float a = 1.0f;  // x scale (SWF ScaleX)
    float b = 0.0f;  // first rotate/skew term (SWF RotateSkew0)
    float c = 0.0f;  // second rotate/skew term (SWF RotateSkew1)
    float d = 1.0f;  // y scale (SWF ScaleY)
    int32_t tx = 0;
    int32_t ty = 0;

    // The identity.
    CAffineMatrix() = default;
    CAffineMatrix(float a, float b, float c, float d, int32_t tx, int32_t ty);
    CAffineMatrix(const CAffineMatrix&) = default;
    CAffineMatrix& operator=(const CAffineMatrix&) = default;

    void Set(float a, float b, float c, float d, int32_t tx, int32_t ty);
    // Identity linear part with the given translation.
    void SetTranslation(int32_t tx, int32_t ty);
    // Scale by (sx, sy) about the point (cx, cy).
    void SetScaleAbout(float sx, float sy, int32_t cx, int32_t cy);
    // Rotation by whole degrees about (cx, cy), using the fixed-point sine
    // table rather than a library sine.
    void SetRotationAbout(int angle, int32_t cx, int32_t cy);
    // Maps the point in place (both results from the incoming x and y).
    void TransformPoint(int32_t& x, int32_t& y) const;
    // Writes the inverse. A singular matrix (determinant 0) has none; out
    // becomes the identity then.
    void Invert(CAffineMatrix& out) const;
    // Writes the transform this-then-other: a point is first mapped by this
    // matrix, then by other. out may be this or other.
    void Concat(CAffineMatrix& out, const CAffineMatrix& other) const;
    // Builds the matrix from scale factors and axis angles in degrees, the
    // form the property pages show; the translation is stored unchanged.
    void Compose(float sx, float sy, float angleX, float angleY, int32_t tx, int32_t ty);
    // The inverse of Compose: scales are never negative, a mirrored matrix
    // comes back as a half-turn difference between the axis angles.
    void Decompose(float& sx, float& sy, float& angleX, float& angleY) const;

    bool operator==(const CAffineMatrix&) const = default;
};

// ceil(value) as int32. Values beyond the int32 range clamp to its ends and a
// NaN gives 0, so that a degenerate transform cannot cause an undefined
// float-to-integer conversion. Every point drawn comes through here: the
// truncation and a step up for a positive fraction make the ceiling without
// a call into the maths library.
inline int32_t CeilToInt32(double value) {
    if (!(value > static_cast<double>(INT32_MIN))) return std::isnan(value) ? 0 : INT32_MIN;
    if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    // Strictly inside the range: the truncation (towards zero) fits.
    const auto truncated = static_cast<int32_t>(value);
    return truncated + (static_cast<double>(truncated) < value ? 1 : 0);
}

// Every point drawn goes through here: inline.
inline void CAffineMatrix::TransformPoint(int32_t& x, int32_t& y) const {
    const double px = x;
    const double py = y;
    x = CeilToInt32(double{c} * py + double{a} * px + tx);
    y = CeilToInt32(double{b} * px + double{d} * py + ty);
}

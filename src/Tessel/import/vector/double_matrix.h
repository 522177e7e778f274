#pragma once
// The double-precision affine matrix of the vector converters. A point maps
// as x' = a*x + c*y + e, y' = b*x + d*y + f.

struct CDoubleMatrix {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;

    CDoubleMatrix() = default;
    CDoubleMatrix(double a_, double b_, double c_, double d_, double e_, double f_)
        : a(a_), b(b_), c(c_), d(d_), e(e_), f(f_) {}

    // out = this matrix first, then next.
    void Multiply(CDoubleMatrix& out, const CDoubleMatrix& next) const;
    // This matrix followed by a rotation by angle (radians) about (cx, cy).
    void RotateAbout(double angle, double cx, double cy);
    // A skew by tan(angle) along x (SkewX) or y (SkewY) applied before this matrix.
    void SkewX(double angle);
    void SkewY(double angle);
    CDoubleMatrix& CopyTo(CDoubleMatrix& out) const;

    double MapX(double x, double y) const { return a * x + c * y + e; }
    double MapY(double x, double y) const { return b * x + d * y + f; }
    bool operator==(const CDoubleMatrix&) const = default;
};

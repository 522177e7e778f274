/*
 * Composes affine maps; rotation and both skews are built on Multiply.
 */
#include "Tessel/import/vector/double_matrix.h"

#include <cmath>

void CDoubleMatrix::Multiply(CDoubleMatrix& out, const CDoubleMatrix& next) const
{
    const CDoubleMatrix& m = *this;
    const CDoubleMatrix& n = next;
    // Built in full before out is written, because callers pass the same matrix as source, operand
    // and target.
    const CDoubleMatrix result(n.a * m.a + n.c * m.b, n.b * m.a + n.d * m.b, n.a * m.c + n.c * m.d,
                               n.b * m.c + n.d * m.d, n.a * m.e + n.c * m.f + n.e, n.b * m.e + n.d * m.f + n.f);
    out = result;
}

void CDoubleMatrix::RotateAbout(double angle, double cx, double cy)
{
    // Moves the centre to the origin of the mapped coordinates, so the rotation turns about it;
    // the shift is undone afterwards.
    e -= cx;
    f -= cy;
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    Multiply(*this, CDoubleMatrix(cosine, sine, -sine, cosine, 0.0, 0.0));
    e += cx;
    f += cy;
}

void CDoubleMatrix::SkewX(double angle)
{
    CDoubleMatrix(1.0, 0.0, std::tan(angle), 1.0, 0.0, 0.0).Multiply(*this, *this);
}

void CDoubleMatrix::SkewY(double angle)
{
    CDoubleMatrix(1.0, std::tan(angle), 0.0, 1.0, 0.0, 0.0).Multiply(*this, *this);
}

CDoubleMatrix& CDoubleMatrix::CopyTo(CDoubleMatrix& out) const
{
    out = *this;
    return out;
}

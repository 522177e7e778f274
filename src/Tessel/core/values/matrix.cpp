/*
 * Combines, inverts and stores affine matrices. Products are formed in double and translations go
 * back to integers through TruncToInt32, which clamps them. Concat, Inverse and Load finish a
 * local matrix before assigning it, so aliased outputs and throwing reads do no harm.
 */
#include "Tessel/core/values/matrix.h"

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/core/values/truncate.h"

#include <cmath>
#include <limits>

CByteWriter& CMatrix::Save(CByteWriter& writer) const {
    return writer.WriteInt(scaleX).WriteInt(rotateSkew0).WriteInt(rotateSkew1).WriteInt(scaleY)
        .WriteInt(translateX).WriteInt(translateY);
}

void CMatrix::Load(CByteReader& reader) {
    CMatrix m;
    reader.ReadFloat(m.scaleX).ReadFloat(m.rotateSkew0).ReadFloat(m.rotateSkew1).ReadFloat(m.scaleY)
        .ReadInt(m.translateX).ReadInt(m.translateY);
    *this = m;
}

void CMatrix::Concat(CMatrix& output, const CMatrix& other) const {
    const CMatrix& t = *this;
    const CMatrix& o = other;
    CMatrix r;
    r.scaleX = static_cast<float>(double(t.scaleX) * o.scaleX + double(t.rotateSkew0) * o.rotateSkew1);
    r.rotateSkew0 = static_cast<float>(double(t.rotateSkew0) * o.scaleY + double(t.scaleX) * o.rotateSkew0);
    r.rotateSkew1 = static_cast<float>(double(t.scaleY) * o.rotateSkew1 + double(t.rotateSkew1) * o.scaleX);
    r.scaleY = static_cast<float>(double(t.rotateSkew1) * o.rotateSkew0 + double(t.scaleY) * o.scaleY);
    // This matrix's translation passes through other's linear part before other's translation is
    // added: 100 under a scale of 2 with offset 10 gives 210.
    r.translateX = TruncToInt32(double(t.translateX) * o.scaleX + double(t.translateY) * o.rotateSkew1 +
                                double(o.translateX));
    r.translateY = TruncToInt32(double(t.translateX) * o.rotateSkew0 + double(t.translateY) * o.scaleY +
                                double(o.translateY));
    output = r;
}

void CMatrix::Inverse(CMatrix& output) const {
    const double det = double(scaleX) * scaleY - double(rotateSkew0) * rotateSkew1;
    const float k = static_cast<float>(1.0 / det);
    // k needs its own test: a determinant of 1e-40 is not 0, but its reciprocal exceeds the float
    // range.
    if (det == 0.0 || !std::isfinite(det) || !std::isfinite(k)) {
        output = CMatrix();
        return;
    }
    CMatrix r;
    r.scaleX = scaleY * k;
    r.scaleY = scaleX * k;
    r.rotateSkew0 = -rotateSkew0 * k;
    r.rotateSkew1 = -rotateSkew1 * k;
    // Uses the inverted coefficients, so they must be set first. Scale 2 with translation 100
    // inverts to scale 0.5 and translation -50.
    r.translateX = -TruncToInt32(double(translateX) * r.scaleX + double(translateY) * r.rotateSkew1);
    r.translateY = -TruncToInt32(double(translateX) * r.rotateSkew0 + double(translateY) * r.scaleY);
    output = r;
}

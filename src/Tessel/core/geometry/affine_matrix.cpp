/*
 * Builds, inverts, chains and splits the 2-D transform. Linear terms are worked out in double and
 * stored as float, and computed translations are rounded up by CeilToInt32, so an inverse undoes
 * its matrix only to within that rounding. SetRotationAbout takes its sine from the fixed-point
 * table, whereas Compose uses the maths library.
 */
#include "Tessel/core/geometry/affine_matrix.h"

#include <cmath>

#include "Tessel/core/geometry/fixed_trig.h"

namespace {

// Degrees to radians exactly as the property pages have always done it: two
// single-precision constants, the first one unit in the last place below the
// nearest float to pi.
constexpr double kPi = 3.1415925f;
constexpr double kOneOver180 = 0.0055555557f;
constexpr double kRadiansToDegrees = 57.295784f;

}  // namespace

CAffineMatrix::CAffineMatrix(float a, float b, float c, float d, int32_t tx, int32_t ty)
    : a(a), b(b), c(c), d(d), tx(tx), ty(ty) {}

void CAffineMatrix::Set(float a_, float b_, float c_, float d_, int32_t tx_, int32_t ty_) {
    a = a_;
    b = b_;
    c = c_;
    d = d_;
    tx = tx_;
    ty = ty_;
}

void CAffineMatrix::SetTranslation(int32_t tx_, int32_t ty_) { Set(1.0f, 0.0f, 0.0f, 1.0f, tx_, ty_); }

void CAffineMatrix::SetScaleAbout(float sx, float sy, int32_t cx, int32_t cy) {
    a = sx;
    b = 0.0f;
    c = 0.0f;
    d = sy;
    // This translation keeps the centre in place: with sx = 2 and cx = 100 it is -100, and 2 * 100
    // - 100 = 100.
    tx = CeilToInt32((1.0 - sx) * cx);
    ty = CeilToInt32((1.0 - sy) * cy);
}

void CAffineMatrix::SetRotationAbout(int angle, int32_t cx, int32_t cy) {
    const double s = FixedSinDeg(angle) / 65536.0;
    const double k = FixedCosDeg(angle) / 65536.0;
    a = static_cast<float>(k);
    b = static_cast<float>(s);
    c = static_cast<float>(-s);
    d = static_cast<float>(k);
    // Uses the sine and cosine in double, not the stored floats. For a quarter turn (s = 1, k = 0)
    // about (100, 0) this gives tx = 100 and ty = -100, which maps the centre onto itself.
    tx = CeilToInt32(cy * s + cx * (1.0 - k));
    ty = CeilToInt32(cy * (1.0 - k) - cx * s);
}

void CAffineMatrix::Invert(CAffineMatrix& out) const {
    const double det = double{a} * d - double{b} * c;
    if (det == 0.0) {
        out = CAffineMatrix();
        return;
    }
    const double i = 1.0 / det;
    const float na = static_cast<float>(d * i);
    const float nb = static_cast<float>(-b * i);
    const float nc = static_cast<float>(-c * i);
    const float nd = static_cast<float>(a * i);
    // Read before out is written, so out may be this matrix.
    const double otx = tx;
    const double oty = ty;
    out.a = na;
    out.b = nb;
    out.c = nc;
    out.d = nd;
    // The translations use the already stored (float) new coefficients.
    // Negated within int32: the lowest value turns into the highest.
    auto negate = [](int32_t v) { return v == INT32_MIN ? INT32_MAX : -v; };
    // Negating after the ceiling rounds the result down: scale 2 with tx = 3 gives 1.5, then 2,
    // then -2.
    out.tx = negate(CeilToInt32(otx * na + oty * nc));
    out.ty = negate(CeilToInt32(otx * nb + oty * nd));
}

void CAffineMatrix::Concat(CAffineMatrix& out, const CAffineMatrix& o) const {
    const double ta = a, tb = b, tc = c, td = d;
    const double oa = o.a, ob = o.b, oc = o.c, od = o.d;
    const float ra = static_cast<float>(oa * ta + oc * tb);
    const float rb = static_cast<float>(ob * ta + od * tb);
    const float rc = static_cast<float>(oa * tc + oc * td);
    const float rd = static_cast<float>(ob * tc + od * td);
    // This translation passes through the other's linear part first: tx = 10, then scale 2 and
    // o.tx = 5 gives 25.
    const int32_t rtx = CeilToInt32(tx * oa + ty * oc + o.tx);
    const int32_t rty = CeilToInt32(tx * ob + ty * od + o.ty);
    out.Set(ra, rb, rc, rd, rtx, rty);
}

// The pair (a, b) is the x axis, (c, d) the y axis; equal angles make a rotation, unequal ones a
// skew.
void CAffineMatrix::Compose(float sx, float sy, float angleX, float angleY, int32_t tx_, int32_t ty_) {
    const double rx = angleX * kPi * kOneOver180;
    const double ry = angleY * kPi * kOneOver180;
    a = static_cast<float>(std::cos(rx) * sx);
    b = static_cast<float>(std::sin(rx) * sx);
    c = static_cast<float>(-std::sin(ry) * sy);
    d = static_cast<float>(std::cos(ry) * sy);
    tx = tx_;
    ty = ty_;
}

void CAffineMatrix::Decompose(float& sx, float& sy, float& angleX, float& angleY) const {
    const double da = a, db = b, dc = c, dd = d;
    // Avoids dividing by a near-zero a: the axis is then vertical and b alone gives its length.
    if (std::fabs(da) < 1e-6) {
        angleX = db > 0.0 ? 90.0f : -90.0f;
        sx = static_cast<float>(std::fabs(db));
    } else {
        sx = static_cast<float>(std::sqrt(da * da + db * db));
        double angle = std::atan(db / da) * kRadiansToDegrees;
        // atan covers only -90 to 90 degrees, so a negative a needs a half turn: (-1, -1) gives 45
        // - 180 = -135.
        if (da < 0.0) angle += db >= 0.0 ? 180.0 : -180.0;
        angleX = static_cast<float>(angle);
    }
    // Signs are reversed against the x axis because Compose stores c as minus the sine. A mirror
    // with a = 1, d = -1 gives the angles 0 and 180.
    if (std::fabs(dd) < 1e-6) {
        angleY = dc > 0.0 ? -90.0f : 90.0f;
        sy = static_cast<float>(std::fabs(dc));
    } else {
        sy = static_cast<float>(std::sqrt(dd * dd + dc * dc));
        double angle = std::atan(-dc / dd) * kRadiansToDegrees;
        if (dd < 0.0) angle += dc <= 0.0 ? 180.0 : -180.0;
        angleY = static_cast<float>(angle);
    }
}

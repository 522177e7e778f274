#include "Tessel/editing/style_editors/transform_values.h"

#include <cmath>
#include <limits>

#include "Tessel/editor/outline_geometry.h"

std::int32_t PixelsToTwips(double pixels) {
    const double twips = pixels * 20.0;
    if (!std::isfinite(twips)) return 0;
    const double rounded = twips > 0.0 ? twips + 0.5 : twips - 0.5;
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

double TwipsToPixels(std::int32_t twips) { return twips * 0.05; }

bool IsFiniteMatrix(const CAffineMatrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d);
}

void ComputeTransformValues(CTransformValues& out, const CTwipsRect& bounds, const CAffineMatrix& matrix) {
    matrix.Decompose(out.scaleX, out.scaleY, out.angleX, out.angleY);
    CTwipsRect mapped;
    TransformRect(mapped, bounds, matrix);
    out.width = mapped.Width();
    out.height = mapped.Height();
    std::int32_t x = 0;
    std::int32_t y = 0;
    matrix.TransformPoint(x, y);
    out.x = x;
    out.y = y;
}

void ComputeTransformValues(CTransformValues& out, CStagePos object, const CAffineMatrix& matrix) {
    CTwipsRect bounds;
    if (object.IsSet()) object.GetBounds(bounds);
    ComputeTransformValues(out, bounds, matrix);
}

namespace {

// The extent of the bounds through the matrix, across (x) or down.
std::int32_t MappedExtent(const CTwipsRect& bounds, const CAffineMatrix& m, bool across) {
    CTwipsRect mapped;
    TransformRect(mapped, bounds, m);
    return across ? mapped.Width() : mapped.Height();
}

// One axis of `from` followed by a scaling by `factor` about `origin` (a
// stage coordinate of that axis) and a move that takes origin to `target`:
// across sets a, c and tx, down b, d and ty. The translation is the ceiling
// of the whole exact sum, so an axis kept at factor 1 about its own
// registration point lands on `target` exactly.
void ScaleAxis(CAffineMatrix& m, const CAffineMatrix& from, bool across, double factor, std::int32_t origin,
               std::int32_t target) {
    if (across) {
        m.a = factor == 1.0 ? from.a : static_cast<float>(double{from.a} * factor);
        m.c = factor == 1.0 ? from.c : static_cast<float>(double{from.c} * factor);
        m.tx = CeilToInt32(factor * (static_cast<double>(from.tx) - origin) + target);
    } else {
        m.b = factor == 1.0 ? from.b : static_cast<float>(double{from.b} * factor);
        m.d = factor == 1.0 ? from.d : static_cast<float>(double{from.d} * factor);
        m.ty = CeilToInt32(factor * (static_cast<double>(from.ty) - origin) + target);
    }
}

// The axis scaled from the extent `current` to `extent`. The exact quotient
// can land a twips off: each corner is mapped to its ceiling, so the mapped
// extent is the exact one give or take a twips at either end. Then the
// factor nearest the quotient that gives the extent is searched for, on the
// side where it lies (the extent grows with the factor, a twips within
// about 1 / extent of it). An extent that stays, or that no factor gives,
// keeps the quotient's own result; an axis without extent keeps its scale.
void FitAxis(CAffineMatrix& m, const CAffineMatrix& from, const CTwipsRect& bounds, bool across,
             std::int32_t current, std::int32_t extent, std::int32_t origin, std::int32_t target) {
    if (current == 0 || extent <= 0 || extent == current) {
        ScaleAxis(m, from, across, 1.0, origin, target);
        return;
    }
    const double exact = static_cast<double>(extent) / static_cast<double>(current);
    const auto extentAt = [&](double factor) {
        ScaleAxis(m, from, across, factor, origin, target);
        return MappedExtent(bounds, m, across);
    };
    const std::int32_t reached = extentAt(exact);
    if (reached == extent) return;
    // The far end: a few twips' worth of factor beyond the extent sought.
    const double reach = exact * 4.0 / static_cast<double>(extent);
    double near = exact;
    double far = reached > extent ? exact - reach : exact + reach;
    if (far <= 0.0 || (reached > extent ? extentAt(far) > extent : extentAt(far) < extent)) {
        extentAt(exact);
        return;
    }
    // Bisection between the side past the extent (near) and the side not
    // past it (far), down to neighbouring doubles.
    for (int i = 0; i < 64; ++i) {
        const double middle = (near + far) / 2.0;
        if (middle == near || middle == far) break;
        const std::int32_t at = extentAt(middle);
        if (reached > extent ? at > extent : at < extent) near = middle;
        else far = middle;
    }
    if (extentAt(far) != extent) extentAt(exact);
}

}  // namespace

CAffineMatrix ApplyPositionAndSize(const CAffineMatrix& matrix, const CTwipsRect& bounds, CTwipsPoint about,
                                   std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    CTwipsRect mapped;
    TransformRect(mapped, bounds, matrix);
    std::int32_t px = about.x;
    std::int32_t py = about.y;
    matrix.TransformPoint(px, py);
    // The matrix followed by the scaling about (px, py) and the move by
    // (x - px, y - py), formed at once per axis rather than as two matrices
    // each rounded on its own: a size that stays keeps its coefficients bit
    // for bit and a position that stays keeps its twips, so that committing
    // one field never moves or resizes what the others show. A hairline has
    // no extent to scale from, and a size of 0 would flatten the object for
    // good: that axis keeps its scale.
    CAffineMatrix result = matrix;
    FitAxis(result, matrix, bounds, true, mapped.Width(), width, px, x);
    FitAxis(result, matrix, bounds, false, mapped.Height(), height, py, y);
    return IsFiniteMatrix(result) ? result : matrix;
}

CAffineMatrix ApplyScaleAndSkew(const CAffineMatrix& matrix, CTwipsPoint pivot, float scaleX, float scaleY,
                                float angleX, float angleY) {
    if (!std::isfinite(scaleX) || std::fabs(scaleX) < 0.01f) scaleX = 0.01f;
    if (!std::isfinite(scaleY) || std::fabs(scaleY) < 0.01f) scaleY = 0.01f;
    if (!std::isfinite(angleX) || !std::isfinite(angleY)) return matrix;
    std::int32_t px = pivot.x;
    std::int32_t py = pivot.y;
    matrix.TransformPoint(px, py);
    CAffineMatrix result;
    result.Compose(scaleX, scaleY, angleX, angleY, 0, 0);
    std::int32_t qx = pivot.x;
    std::int32_t qy = pivot.y;
    result.TransformPoint(qx, qy);
    result.tx = static_cast<std::int32_t>(static_cast<std::int64_t>(px) - qx);
    result.ty = static_cast<std::int32_t>(static_cast<std::int64_t>(py) - qy);
    return IsFiniteMatrix(result) ? result : matrix;
}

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

CAffineMatrix ApplyPositionAndSize(const CAffineMatrix& matrix, const CTwipsRect& bounds, CTwipsPoint about,
                                   std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    CTwipsRect mapped;
    TransformRect(mapped, bounds, matrix);
    std::int32_t px = about.x;
    std::int32_t py = about.y;
    matrix.TransformPoint(px, py);
    // A hairline has no extent to scale from, and a size of 0 would flatten
    // the object for good: that axis keeps its scale.
    const float sx = mapped.Width() != 0 && width > 0
                         ? static_cast<float>(width) / static_cast<float>(mapped.Width())
                         : 1.0f;
    const float sy = mapped.Height() != 0 && height > 0
                         ? static_cast<float>(height) / static_cast<float>(mapped.Height())
                         : 1.0f;
    CAffineMatrix scale;
    scale.SetScaleAbout(sx, sy, px, py);
    CAffineMatrix move;
    move.SetTranslation(static_cast<std::int32_t>(static_cast<std::int64_t>(x) - px),
                        static_cast<std::int32_t>(static_cast<std::int64_t>(y) - py));
    CAffineMatrix step;
    scale.Concat(step, move);
    CAffineMatrix result;
    matrix.Concat(result, step);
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

/*
 * Squeezes objects, then stretches and flattens them as they slide away from the middle of their
 * group and fade out. For each frame the staggered schedule first has the curves and the group's
 * middle prepared, then hands over the started objects one at a time. An object's local step
 * becomes one index into four curves of equal length, and the values found there rewrite its
 * matrix and its alpha.
 */
#include "Velmora1/space_contort.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

// Builds ceil(max(d, 10)) points: two fifths squeeze, the rest widens. With d = 10 the widths run
// 0.8, 0.6, 0.4, 0.2 over four points, then grow over six.
ContortCurves MakeContortCurves(double d, double widen, double push) {
    d = std::max(d, 10.0);
    const double d1 = d * 0.4, d2 = d * 0.6;
    double c1 = 0, c2 = 0;
    ContortCurves curves;
    for (int i = 0;; ++i) {
        double width = 0.001, height = 0.001, shift = 0.001, alpha = 1;
        if (i < d1) {
            c1 += 1;
            width = 1 - c1 / d1 * 0.8;
            height = 1;
            // A fractional phase length would overshoot: with d = 12 the fifth point gives 1 - 5 /
            // 4.8 * 0.8, about 0.17, so 0.2 is set outright.
            if (i + 1 >= d1) width = 0.2;
        } else {
            c2 += 1;
            const double u = c2 / d2;
            width = u * (widen + 0.8) + 0.2;
            height = 1 - u * 0.8;
            alpha = 1 - u;
            shift = u * push;
            // The end values are set directly because u can pass 1: with d = 12.5 the thirteenth
            // point has u = 8 / 7.5, which would make alpha negative.
            if (i + 1 >= d) {
                width = widen + 0.8;
                height = 0.2;
                alpha = 0;
                shift = push;
            }
        }
        curves.width.push_back(width);
        curves.height.push_back(height);
        curves.shift.push_back(shift);
        curves.alpha.push_back(alpha);
        if (i + 1 >= d) break;
    }
    return curves;
}

CSpaceContort::CSpaceContort(ModuleCount* module) : CEffectObject(module, *FindEffectClass("SpaceContort")) {}

HRESULT CSpaceContort::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters,
                               ITSL_Parameters*, FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.1 + 0.5;
    const int order = GetClampedIntParameter(effectParameters, "Order", 5, 0, 6);
    double width = 400, move = 10;
    GetDoubleParameter(effectParameters, "Width", &width);
    GetDoubleParameter(effectParameters, "Move", &move);
    // Width 400 becomes 4, so the final width factor is 4.8; Move 10 becomes 200 twips.
    const double widen = std::clamp(width, 0.0, 2880.0) * 0.01;
    const double push = std::clamp(move, 0.0, 2880.0) * 20;
    const StaggeredSchedule schedule(table, length, gap, order);
    struct Prepared {
        ContortCurves curves;
        double middle;
    };
    return schedule.AnimateStarted(
        [&](const StaggerFrame& frame, const FrameObjectList& list) {
            return Prepared{MakeContortCurves(frame.objectDuration, widen, push), MakeFrameBox(list).CenterX()};
        },
        [&](const StaggerFrame& frame, const FrameObject& object, long step, const Prepared& prepared) {
            const ContortCurves& curves = prepared.curves;
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, curves.alpha.size());
            // An object left of the middle keeps its right edge and goes left; one on or right of
            // the middle keeps its left edge and goes right.
            const bool leftOfMiddle = object.centerX < prepared.middle;
            const double x0 = leftOfMiddle ? object.right : object.left;
            const double shift = leftOfMiddle ? -curves.shift[k] : curves.shift[k];
            ComPtr<ITSL_Matrix> matrix;
            MatrixAxes axes;
            // The edge point is transformed before the axes are rewritten, since PinLocalPoint
            // needs the place it had under the unscaled matrix.
            double px = x0, py = 0;
            HRESULT hr;
            if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) || FAILED(hr = matrix->TransformPoint(&px, &py)) ||
                FAILED(hr = WriteMatrixAxes(matrix.Get(), axes.scaleX * curves.width[k], axes.scaleY * curves.height[k],
                                            axes.rotateX, axes.rotateY)))
                return hr;
            // The kept edge stays where it was, moved sideways by the push.
            PinLocalPoint(matrix.Get(), x0, 0, px + shift, py);
            return FadeInstance(object.instance.Get(), curves.alpha[k]);
        });
}

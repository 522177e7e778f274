/*
 * Squeezes each started object narrow and tall, then widens and flattens it while it fades to
 * nothing. MakeBigBangCurve works out the factors step by step for one object's duration, and
 * Animate lets the staggered schedule choose which point of the curve an object gets. The factors
 * multiply the scale the object already has, and its rotation is written back unchanged.
 */
#include "Velmora1/bigbang.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

// The first 30 percent of the steps squeeze, the rest spread. A duration of 10 gives 3 and 7
// steps: step 3 has width 0.2 and height 3, step 10 has width 3, height 0.4 and alpha 0. A
// fractional duration rounds up, so 10.5 gives 11 steps.
BigBangCurve MakeBigBangCurve(double x) {
    x = std::max(x, 10.0);
    const double p1 = 0.3 * x;
    const double p2 = 0.7 * x;
    double c1 = 0, c2 = 0, k = 0;
    BigBangCurve curve;
    for (int j = 1; j - 1 < x; ++j) {
        const double g = j - 1;
        double fx, fy, fa;
        if (g < p1) {
            c1 += 1;
            fx = 1 - c1 / p1 * 0.8;
            fy = c1 / p1 * 2 + 1;
            fa = 1 - c1 / p1 * 0.8;
            // Pins the end of the squeeze, because a fractional phase overshoots: with x = 10.5,
            // p1 is 3.15 and step 4 would give a width just below 0.
            if (j >= p1) {
                fx = 0.2;
                fy = 3;
                fa = 0.2;
            }
        } else {
            c2 += 1;
            fx = c2 / p2 * 2.8 + 0.3;
            fy = std::max(3 - c2 / p2 * 3, 0.4);
            if (fy > 1.5) {
                fa = c2 / p2 * 0.4 + 0.2;
            } else {
                // The fade has its own counter, starting once the height is down to 1.5. With x =
                // 10 that is the fourth spreading step, where alpha goes from 0.37 up to 0.71
                // before it falls.
                k += 1;
                fa = 1 - k / (p2 * 0.5);
            }
            if (j >= x) {
                fx = 3;
                fy = 0.4;
                fa = 0;
            }
        }
        curve.scaleX.push_back(fx);
        curve.scaleY.push_back(fy);
        curve.alpha.push_back(fa);
    }
    return curve;
}

CBigBang::CBigBang(ModuleCount* module) : CEffectObject(module, *FindEffectClass("BigBang")) {}

HRESULT CBigBang::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                          FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.2;
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const StaggeredSchedule schedule(table, length, gap, order);
    return schedule.AnimateStarted(
        [](const StaggerFrame& frame, const FrameObjectList&) { return MakeBigBangCurve(frame.objectDuration); },
        [](const StaggerFrame& frame, const FrameObject& object, long step, const BigBangCurve& curve) {
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, curve.scaleX.size());
            ComPtr<ITSL_ColorTransform> cxform;
            ComPtr<ITSL_Matrix> matrix;
            MatrixAxes axes;
            HRESULT hr;
            if (FAILED(hr = object.instance->GetColorTransform(cxform.Receive())) ||
                FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) ||
                FAILED(hr = WriteMatrixAxes(matrix.Get(), axes.scaleX * curve.scaleX[k], axes.scaleY * curve.scaleY[k],
                                            axes.rotateX, axes.rotateY)))
                return hr;
            cxform->SetElement(4, 1, curve.alpha[k]);
            return hr;
        });
}

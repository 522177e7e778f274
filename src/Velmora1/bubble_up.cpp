/*
 * Lets the objects drift upwards from the first frame, while the schedule starts them one by one
 * on a swell, a fade and a last jump. For each frame Animate builds the curve for that frame's
 * object duration, then visits every turn: the drift is written first, and a started object is
 * then scaled about its drifted bottom edge, lifted and faded. The order of the matrix calls
 * matters, since the bottom edge has to be read after the drift and before the scaling.
 */
#include "Velmora1/bubble_up.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

// The first 70 percent of the steps swell, the rest fade. With x = 10, height grows by 1/7 a step
// to 1.57 at step 4 and is held at 2 from step 5; steps 8 to 10 lift by 133, 267 and 400 twips
// with alpha 0.67, 0.33 and 0.
BubbleUpCurve MakeBubbleUpCurve(double x) {
    x = std::max(x, 10.0);
    const double p1 = 0.7 * x;
    const double p2 = 0.3 * x;
    double c1 = 0, c2 = 0;
    BubbleUpCurve curve;
    for (int j = 1; j - 1 < x; ++j) {
        const double g = j - 1;
        double fx, fy, fl, fa;
        if (g < p1) {
            c1 += 1;
            fx = c1 / p1 * 0.2 + 1;
            fy = c1 / p1 + 1;
            fa = 1;
            fl = 0.001;
            if (j >= 0.5 * x) {
                fx = 1.2;
                fy = 2;
            }
        } else {
            c2 += 1;
            fx = 1.2;
            fy = 2;
            fa = 1 - c2 / p2;
            fl = c2 / p2 * 400;
            // Pins the last step, because a fractional duration can overshoot: with x = 11.1, p2
            // is 3.33 and the fourth fading step would give an alpha of about -0.2.
            if (j >= x) {
                fl = 400;
                fa = 0;
            }
        }
        curve.scaleX.push_back(fx);
        curve.scaleY.push_back(fy);
        curve.lift.push_back(fl);
        curve.alpha.push_back(fa);
    }
    return curve;
}

CBubbleUp::CBubbleUp(ModuleCount* module) : CEffectObject(module, *FindEffectClass("BubbleUp")) {}

HRESULT CBubbleUp::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                           FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.1 + 0.5;
    const int order = GetClampedIntParameter(effectParameters, "Order", 5, 0, 6);
    // Twips per frame: a MoveSpeed of 1 moves an object up by 20 twips a frame, so 200 at offset
    // 10.
    const double speed = GetClampedIntParameter(effectParameters, "MoveSpeed", 1, 1, 2880) * 20.0;
    const StaggeredSchedule schedule(table, length, gap, order);
    HRESULT result = E_FAIL;
    for (long offset = 0; offset < length; ++offset) {
        const FrameObjectList& list = table[static_cast<std::size_t>(offset)];
        const StaggerFrame frame = schedule.Frame(offset);
        const BubbleUpCurve curve = MakeBubbleUpCurve(frame.objectDuration);
        for (const StaggerTurn& turn : schedule.Turns(frame)) {
            const FrameObject& object = list[turn.object];
            ComPtr<ITSL_Matrix> matrix;
            HRESULT hr = object.instance->GetMatrix(matrix.Receive());
            if (FAILED(hr)) return hr;
            result = hr;
            // Every object drifts, started or not.
            matrix->SetElement(3, 2, object.centerY - offset * speed);
            // A negative step marks an object still waiting for its start; it keeps the drift
            // alone.
            if (turn.step < 0) continue;
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, turn.step, curve.alpha.size());
            MatrixAxes axes;
            double px = 0, py = object.bottom;
            if (FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) || FAILED(hr = matrix->TransformPoint(&px, &py)) ||
                FAILED(hr = WriteMatrixAxes(matrix.Get(), axes.scaleX * curve.scaleX[k], axes.scaleY * curve.scaleY[k],
                                            axes.rotateX, axes.rotateY)))
                return hr;
            // The vertical part of the object's y axis after scaling. With bottom 100, factor 2,
            // no rotation and the centre at 1000, the edge lies at 1100 and d is 2, so the centre
            // goes to 900 and the edge is again at 900 + 200.
            const double d = std::cos(DegreeToRadian(axes.rotateY)) * axes.scaleY * curve.scaleY[k];
            // The bottom edge stays where the drift put it, then the lift.
            matrix->SetElement(3, 2, py - d * object.bottom - curve.lift[k]);
            if (FAILED(hr = SetInstanceAlpha(object.instance.Get(), curve.alpha[k]))) return hr;
            result = hr;
        }
    }
    return result;
}

/*
 * Skews objects to and fro while they travel once round an elliptical loop. The schedule has
 * curves built for each frame's object duration, then calls back for each started object with its
 * local step. One index picks skew and offset together, the skew is applied to the object's
 * matrix, and the origin is then pinned at its old place plus the offset.
 */
#include "Velmora1/wave3d.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

WaveCurves MakeWaveCurves(double d) {
    d = std::max(d, 10.0);
    // The skew changes by 240 degrees over a full turn, before the limits cut it.
    const double slope = 1 / d * 240;
    double count = 0, direction = 1, base = 0;
    WaveCurves curves;
    for (int i = 0;; ++i) {
        count += 1;
        double skew = count * direction * slope + base;
        const double a = DegreeToRadian(i / d * 360 + 180);
        double dx = (std::cos(a) + 1) * 300;
        double dy = std::sin(a) * 200;
        // At a limit the count restarts from there in the other direction. With d = 10 the slope
        // is 24, so the skews run 24, 48, 60 (cut from 72), 36, 12.
        if (skew < -60) {
            skew = -60;
            direction = 1;
            base = -60;
            count = 0;
        }
        if (skew > 60) {
            skew = 60;
            direction = -1;
            base = 60;
            count = 0;
        }
        const bool last = i + 1 >= d;
        // The loop's angle stops one step short of a full circle, so the last point is zeroed to
        // bring the object back upright and in place.
        if (last) skew = dx = dy = 0;
        curves.skew.push_back(skew);
        curves.dx.push_back(dx);
        curves.dy.push_back(dy);
        if (last) break;
    }
    return curves;
}

CWave3D::CWave3D(ModuleCount* module) : CEffectObject(module, *FindEffectClass("Wave3D")) {}

HRESULT CWave3D::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                         FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.2;
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const StaggeredSchedule schedule(table, length, gap, order);
    LinearMatrix skew;
    return schedule.AnimateStarted(
        [](const StaggerFrame& frame, const FrameObjectList&) { return MakeWaveCurves(frame.objectDuration); },
        [&](const StaggerFrame& frame, const FrameObject& object, long step, const WaveCurves& curves) {
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, curves.skew.size());
            const double theta = DegreeToRadian(curves.skew[k]);
            ComPtr<ITSL_Matrix> matrix;
            // The origin's place is read before ApplyTurn changes the matrix. The skew stays
            // within 60 degrees, so the cosine divided by below is at least 0.5.
            double x = 0, y = 0;
            HRESULT hr;
            if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = matrix->TransformPoint(&x, &y)) ||
                FAILED(hr = skew.Set(1, 0, -std::sin(theta), std::cos(theta) * (1 / std::cos(theta)))))
                return hr;
            ApplyTurn(matrix.Get(), skew.Get());
            // The origin moves from where it stood by the loop's offset.
            PinLocalPoint(matrix.Get(), 0, 0, x + curves.dx[k], y + curves.dy[k]);
            return hr;
        });
}

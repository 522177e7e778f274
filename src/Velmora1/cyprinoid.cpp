/*
 * Slants each started object by an angle from a table made for the frame's turn length, while one
 * point at its left or right edge stays put. The schedule decides which object is at which step
 * and hands the second lambda the table the first one made.
 */
#include "Velmora1/cyprinoid.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

std::vector<double> MakeSwayTable(double span) {
    const double n = std::max(span, 10.0);
    const double step = 180 / n;
    double count = 0, base = 0, direction = -1;
    std::vector<double> sway;
    // The angle runs back and forth between the limits, and base holds the limit it last left. For
    // n = 18 the step is 10: -10 to -40, then -45 instead of -50, then -35 up to 45 and down
    // again.
    for (int i = 0; i < n; ++i) {
        count += 1;
        double angle = count * direction * step + base;
        if (angle < -45) {
            angle = -45;
            base = -45;
            count = 0;
            direction = 1;
        }
        if (angle > 45) {
            angle = 45;
            base = 45;
            count = 0;
            direction = -1;
        }
        // Angle 0 makes the swing matrix the identity, so a finished object stands as it was
        // placed.
        if (i + 1 >= n) angle = 0;
        sway.push_back(angle);
    }
    return sway;
}

CCyprinoid::CCyprinoid(ModuleCount* module) : CEffectObject(module, *FindEffectClass("Cyprinoid")) {}

HRESULT CCyprinoid::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                            FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.2;
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const bool rightPivot = GetClampedIntParameter(effectParameters, "FixedPoint", 3, 3, 4) == 4;
    const StaggeredSchedule schedule(table, length, gap, order);
    // The second row stays (0, 1) at every angle, which makes this a slant and not a rotation.
    LinearMatrix swing;
    return schedule.AnimateStarted(
        [](const StaggerFrame& frame, const FrameObjectList&) { return MakeSwayTable(frame.objectDuration); },
        [&](const StaggerFrame& frame, const FrameObject& object, long step, const std::vector<double>& sway) {
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, sway.size());
            const double pivot = rightPivot ? object.right : object.left;
            const double theta = DegreeToRadian(sway[k]);
            ComPtr<ITSL_Matrix> matrix;
            // The pivot's present position has to be read before ApplyTurn changes the matrix;
            // PinLocalPoint then shifts the result so that the pivot lands there again.
            double px = pivot, py = 0;
            HRESULT hr;
            if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = matrix->GetElements(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) ||
                FAILED(hr = matrix->TransformPoint(&px, &py)) ||
                FAILED(hr = swing.Set(std::cos(theta), std::sin(theta), -std::sin(0.0), std::cos(0.0))))
                return hr;
            ApplyTurn(matrix.Get(), swing.Get());
            PinLocalPoint(matrix.Get(), pivot, 0, px, py);
            return hr;
        });
}

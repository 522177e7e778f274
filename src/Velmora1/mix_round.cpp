/*
 * Turns objects about their bottom edge, either by scaling the vertical axis or by swinging it as
 * a skew. Animate reads the parameters, and the schedule's first callback builds tables holding an
 * angle and a scale for each entry. For one object and step the second callback uses the angle or
 * the scale, depending on the chosen style, and then moves the matrix so that the bottom point is
 * back where it was.
 */
#include "Velmora1/mix_round.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

TurnTables MakeTurnTables(double span, int direction, int times) {
    const double s = direction == 0 ? 1 : -1;
    const double total = times * 360.0;
    const double n = std::max(span, 10.0);
    TurnTables tables;
    for (int i = 0; i < n; ++i) {
        double angle = s * (i + 1) * total / n;
        // This is the cosine of the angle: one turn over ten entries reaches 180 degrees and scale
        // -1 at the fifth, upside down. As the cosine is even, the direction alters the skew but
        // not this scale.
        double scale = std::sin(DegreeToRadian(angle + 90));
        if (i + 1 >= n) {
            angle = 0;
            scale = 1;
        }
        tables.angle.push_back(angle);
        tables.scale.push_back(scale);
    }
    return tables;
}

CMixRound::CMixRound(ModuleCount* module) : CEffectObject(module, *FindEffectClass("MixRound")) {}

HRESULT CMixRound::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                           FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.2;
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const bool skew = GetClampedIntParameter(effectParameters, "LookAwry", 1, 0, 1) == 1;
    const int direction = GetClampedIntParameter(effectParameters, "RotationDirection", 0, 0, 1);
    const int times = GetClampedIntParameter(effectParameters, "Times", 1, 1, 10000);
    const StaggeredSchedule schedule(table, length, gap, order);
    // One matrix is reused for all objects and steps; its four terms are set again before each
    // use.
    LinearMatrix swing;
    return schedule.AnimateStarted(
        [&](const StaggerFrame& frame, const FrameObjectList&) {
            return MakeTurnTables(frame.objectDuration, direction, times);
        },
        [&](const StaggerFrame& frame, const FrameObject& object, long step, const TurnTables& tables) {
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, tables.angle.size());
            ComPtr<ITSL_Matrix> matrix;
            MatrixAxes axes;
            // This local point is carried through the matrix before the matrix is changed. Taken
            // afterwards, it would give the pin below the already moved position as its target.
            double px = 0, py = object.bottom;
            HRESULT hr;
            if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) || FAILED(hr = matrix->TransformPoint(&px, &py)))
                return hr;
            if (skew) {
                // The skew's angle is in degrees like every angle of the pack.
                const double angle = DegreeToRadian(tables.angle[k]);
                if (FAILED(hr = swing.Set(1, 0, -std::sin(angle), std::cos(angle)))) return hr;
                ApplyTurn(matrix.Get(), swing.Get());
            } else if (FAILED(hr = WriteMatrixYAxis(matrix.Get(), axes.scaleY * tables.scale[k], axes.rotateY))) {
                return hr;
            }
            // The bottom point of the vertical axis stays where it was.
            PinLocalPoint(matrix.Get(), 0, object.bottom, px, py);
            return hr;
        });
}

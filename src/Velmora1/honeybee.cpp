/*
 * Flies objects once around a circle by adding table offsets to their placement. Animate reads the
 * circle and the timing, and the schedule's first callback computes the offsets for a turn of the
 * frame's object duration. The second callback picks the entry for the current step and adds it to
 * the translation elements of the instance's matrix, returning the first failure it meets.
 */
#include "Velmora1/honeybee.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

FlightCircle ReadFlightCircle(ITSL_Parameters* parameters) {
    FlightCircle circle;
    circle.radius = GetClampedIntParameter(parameters, "Radius", 60, 1, 2880);
    circle.direction = GetClampedIntParameter(parameters, "RotationDirection", 0, 0, 1);
    circle.move = GetClampedIntParameter(parameters, "MoveDirection", 4, 0, 4);
    return circle;
}

FlightTables MakeFlightTables(double span, const FlightCircle& circle) {
    const double n = std::max(span, 10.0);
    const double R = circle.radius * 20.0;
    const double base = circle.move == 4 ? 180 : 0;
    // The start angle and this shift belong together, so that the circle passes through offset
    // zero. With radius 60, R is 1200: for move 4 the object is 2400 twips to the right halfway
    // round, for the other moves 2400 to the left.
    const double offset = circle.move == 4 ? R : -R;
    FlightTables tables;
    for (int i = 0; i < n; ++i) {
        const double c = i + 1;
        const double theta = c * (1 / n) * 360;
        const double angle = circle.direction == 0 ? base + theta : base - theta;
        double x = std::cos(DegreeToRadian(angle)) * R + offset;
        double y = std::sin(DegreeToRadian(angle)) * R;
        // The shortened pi and the rounding of sine and cosine would leave a small remainder, so
        // the last entry is set to zero outright and the object lands exactly on its place.
        if (c >= n) x = y = 0;
        tables.x.push_back(x);
        tables.y.push_back(y);
    }
    return tables;
}

CHoneybee::CHoneybee(ModuleCount* module) : CEffectObject(module, *FindEffectClass("Honeybee")) {}

HRESULT CHoneybee::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                           FrameTable& table) {
    const double gap = 0.5 + GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.1;
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const FlightCircle circle = ReadFlightCircle(effectParameters);
    const StaggeredSchedule schedule(table, length, gap, order);
    return schedule.AnimateStarted(
        [&](const StaggerFrame& frame, const FrameObjectList&) {
            return MakeFlightTables(frame.objectDuration, circle);
        },
        [](const StaggerFrame& frame, const FrameObject& object, long step, const FlightTables& tables) {
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, tables.x.size());
            ComPtr<ITSL_Matrix> matrix;
            double tx = 0, ty = 0;
            HRESULT hr;
            // The offsets follow the instance's own placement in this frame.
            if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = matrix->GetElement(3, 1, &tx)) ||
                FAILED(hr = matrix->SetElement(3, 1, tx + tables.x[k])) ||
                FAILED(hr = matrix->GetElement(3, 2, &ty)))
                return hr;
            return matrix->SetElement(3, 2, ty + tables.y[k]);
        });
}

/*
 * Sends the objects of a frame round a circle about the group's centre, one after another, fading
 * in and out on the way. ReadClockCircle gathers the settings once, and MakeClockCurve turns them
 * into offsets and alphas for one object's duration. For each object's step the schedule's
 * callback adds the offset to the centre of the frame's box. The object's own centre plays no part
 * in that target, so objects at the same step share one place.
 */
#include "Velmora1/clock.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

ClockCircle ReadClockCircle(ITSL_Parameters* parameters) {
    ClockCircle circle;
    circle.radius = GetClampedIntParameter(parameters, "Radius", 100, 1, 2880) * 20.0;
    circle.startAngle = GetClampedIntParameter(parameters, "StartAngle", 0, 0, 360);
    circle.direction = GetClampedIntParameter(parameters, "RotationDirection", 0, 0, 1);
    circle.times = GetClampedIntParameter(parameters, "Times", 1, 1, 10000);
    circle.volution = GetClampedIntParameter(parameters, "Volution", 1, 0, 1);
    return circle;
}

ClockCurve MakeClockCurve(double x, const ClockCircle& circle) {
    x = std::max(x, 10.0);
    // Angle 0 of cosine and sine points right and y grows downwards, so taking off 90 degrees
    // makes a start angle of 0 the top.
    const double startAngle = circle.startAngle - 90;
    const double sweep = circle.times * 360.0;
    const double inv = 1 / x;
    const double R = circle.radius;
    ClockCurve curve;
    for (int n = 1; n - 1 < x; ++n) {
        // With volution 1 the radius shrinks evenly, the first step included: 2000 twips over 10
        // steps gives 1800 at step 1 and 0 at step 10.
        const double radius = circle.volution == 1 ? std::trunc(R - n * inv * R) : R;
        const double h = n * inv;
        double angle = circle.direction == 0 ? startAngle + sweep * h : startAngle - sweep * h;
        // The turns are whole, so a full sweep ends where it began. Pinning the angle removes the
        // overshoot of a fractional duration: 10.5 takes 11 steps, and 11 / 10.5 is more than a
        // full sweep.
        if (n >= x) angle = startAngle;
        double alpha;
        // With x = 10 the alphas are 0.1, 0.2, 0.3, 1, 1, 0.4, 0.3, 0.2, 0, 0: the two steps about
        // the middle are fully visible and the last two hidden.
        if (n - 1 < x / 2) {
            alpha = h;
            if (n + 1 >= x / 2) alpha = 1;
        } else {
            alpha = 1 - h;
            if (n + 1 >= x) alpha = 0;
        }
        curve.dx.push_back(std::cos(DegreeToRadian(angle)) * radius);
        curve.dy.push_back(std::sin(DegreeToRadian(angle)) * radius);
        curve.alpha.push_back(alpha);
    }
    return curve;
}

CClock::CClock(ModuleCount* module) : CEffectObject(module, *FindEffectClass("Clock"), GenerateForm::kClipOrigin) {}

HRESULT CClock::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                        FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.2;
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const ClockCircle circle = ReadClockCircle(effectParameters);
    const StaggeredSchedule schedule(table, length, gap, order);
    struct Prepared {
        ClockCurve curve;
        FrameBox box;
    };
    return schedule.AnimateHidingWaiting(
        [&](const StaggerFrame& frame, const FrameObjectList& list) {
            return Prepared{MakeClockCurve(frame.objectDuration, circle), MakeFrameBox(list)};
        },
        [&](const StaggerFrame& frame, const FrameObject& object, long step, const Prepared& prepared) {
            const ClockCurve& curve = prepared.curve;
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, curve.alpha.size());
            return TurnPlaceAndFade(object, nullptr, prepared.box.CenterX() + curve.dx[k],
                                    prepared.box.CenterY() + curve.dy[k], curve.alpha[k]);
        });
}

/*
 * Carries objects along a zig-zag of straight segments that starts at the centre of their group.
 * MakeRefractionCurves samples position, angle and fade into four curves of equal length. In
 * Animate the first callback builds these together with the group's box, and the second places an
 * object from one curve point. Both callbacks use Animate's local variables by reference, so they
 * must not outlive that call.
 */
#include "Velmora1/refraction.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

RefractionPath ReadRefractionPath(ITSL_Parameters* parameters) {
    RefractionPath path;
    path.height = GetClampedIntParameter(parameters, "Height", 100, 1, 1000) * 20.0;
    path.width = GetClampedIntParameter(parameters, "Width", 200, 1, 1000) * 20.0;
    const int direction = GetClampedIntParameter(parameters, "MoveDirection", 4, 0, 4);
    path.right = direction == 4;
    // Directions 0 to 3 share the leftward path; 0 differs from the others only in its angles, by
    // half a turn.
    path.leftAngles = direction == 0;
    path.turns = GetClampedIntParameter(parameters, "RefractionCounts", 3, 1, 100);
    return path;
}

RefractionCurves MakeRefractionCurves(double d, const RefractionPath& path) {
    d = std::max(d, 10.0);
    const double segments = path.turns + 1;
    const double H = path.height;
    // A path with n turning points has n + 1 segments. The sign of w carries the direction: a
    // leftward path makes phi greater than 90 degrees and psi negative.
    const double w = path.right ? path.width / segments : -(path.width / segments);
    const double phi = RadianToDegree(std::acos(w / std::sqrt(w * w + H * H)));
    const double psi = 90 - phi;
    const auto vertexX = [&](int i) { return i * w; };
    const auto vertexY = [&](int i) { return i % 2 ? -H : 0.0; };
    const double speed = segments * H / d;
    double fadeIn = 0, fadeOut = 0;
    RefractionCurves curves;
    for (int K = 0; K < d; ++K) {
        const int i = K + 1;
        double alpha = 1;
        if (K < 0.2 * d) {
            fadeIn += 1;
            // The fifth of the duration need not be whole: with d = 11 the third fade-in step
            // gives 3 / 2.2, hence the cap at 1.
            alpha = std::min(fadeIn / (0.2 * d), 1.0);
            if (i >= 0.2 * d) alpha = 1;
        } else if (K >= 0.8 * d) {
            fadeOut += 1;
            alpha = 1 - fadeOut / (0.2 * d);
            if (i >= d) alpha = 0;
        }
        int s;
        double dx, dy;
        if (i < d) {
            // The cap at path.turns keeps s + 1 from passing the last vertex if rounding lifts the
            // quotient.
            s = std::min(static_cast<int>(std::trunc(i * segments / d)), path.turns);
            const double e = (i - s * d / segments) * speed;
            dy = s % 2 == 0 ? -e : -H + e;
            // Interpolates along the segment by height. With width 4000, height 2000, 3 turns and
            // d = 20, a segment takes 5 steps and speed is 400; at i = 7, s = 1 and e = 800, so dy
            // = -1200 and the line from (1000, -2000) to (2000, 0) gives dx = 1400. Neighbouring
            // vertices differ in height by H, which ReadRefractionPath keeps at 20 twips or more,
            // so the divisor is not zero.
            dx = (vertexX(s) - vertexX(s + 1)) / (vertexY(s) - vertexY(s + 1)) * (dy - vertexY(s + 1)) + vertexX(s + 1);
        } else {
            s = path.turns + 1;
            dx = vertexX(s);
            dy = vertexY(s);
        }
        double angle;
        // On a rightward path with phi = 63.4 the rising segments get 296.6 degrees and the
        // falling ones 63.4, the direction of travel with y growing downwards.
        if (s % 2 == 0) angle = path.leftAngles ? psi + 90 : 360 - phi;
        else angle = path.leftAngles ? -(psi + 90) : 90 - psi;
        curves.dx.push_back(dx);
        curves.dy.push_back(dy);
        curves.angle.push_back(angle);
        curves.alpha.push_back(alpha);
    }
    return curves;
}

CRefraction::CRefraction(ModuleCount* module)
    : CEffectObject(module, *FindEffectClass("Refraction"), GenerateForm::kClipOrigin) {}

HRESULT CRefraction::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                             FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.2;
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const bool orient = GetClampedIntParameter(effectParameters, "Orient", 1, 0, 1) == 1;
    const RefractionPath path = ReadRefractionPath(effectParameters);
    const StaggeredSchedule schedule(table, length, gap, order);
    LinearMatrix turn;
    struct Prepared {
        RefractionCurves curves;
        FrameBox box;
    };
    return schedule.AnimateHidingWaiting(
        [&](const StaggerFrame& frame, const FrameObjectList& list) {
            return Prepared{MakeRefractionCurves(frame.objectDuration, path), MakeFrameBox(list)};
        },
        [&](const StaggerFrame& frame, const FrameObject& object, long step, const Prepared& prepared) {
            const RefractionCurves& curves = prepared.curves;
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, curves.alpha.size());
            // Without Orient the turn is never set, and a null matrix is passed on in its place.
            if (orient) {
                const double a = DegreeToRadian(curves.angle[k]);
                const HRESULT hr = turn.Set(std::cos(a), std::sin(a), -std::sin(a), std::cos(a));
                if (FAILED(hr)) return hr;
            }
            // Every object runs the same path from the group's centre.
            return TurnPlaceAndFade(object, orient ? turn.Get() : nullptr, prepared.box.CenterX() + curves.dx[k],
                                    prepared.box.CenterY() + curves.dy[k], curves.alpha[k]);
        });
}

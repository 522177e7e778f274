/*
 * Builds the offsets, turn and alpha of a two-hop jump as parallel curves and applies one point of
 * them to an object at each step. Animate reads the settings once and gives StaggeredSchedule two
 * callbacks: the first builds the curves from the frame's objectDuration, the second picks a point
 * and writes the instance's matrix and alpha. The four curves grow together in one loop, so a
 * single index serves them all.
 */
#include "Velmora1/rabbit.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

RabbitHop ReadRabbitHop(ITSL_Parameters* parameters) {
    RabbitHop hop;
    hop.height = GetClampedIntParameter(parameters, "Height", 70, 1, 2880) * 20.0;
    hop.width = GetClampedIntParameter(parameters, "Width", 30, 1, 2880) * 20.0;
    // Only the value 4 hops to the right; 0 to 3 all hop to the left.
    hop.right = GetClampedIntParameter(parameters, "MoveDirection", 4, 0, 4) == 4;
    return hop;
}

RabbitCurves MakeRabbitCurves(double d, const RabbitHop& hop) {
    d = std::max(d, 10.0);
    const double half = d * 0.5;
    const double base = hop.right ? 180 : 0;
    const double sign = hop.right ? 1 : -1;
    const double W = hop.width, H = hop.height;
    double c1 = 0, c2 = 0;
    RabbitCurves curves;
    for (int i = 1; i - 1 < d; ++i) {
        const double g = i - 1;
        double dx, dy, turn, alpha;
        if (g < half) {
            c1 += 1;
            const double u = c1 / half;
            // Each hop is half an ellipse. To the right theta runs from 180 to 360 degrees, so dx
            // grows from 0 to 2W while dy swings to -H, which is upwards, and back. With d = 20, W
            // = 600 and H = 1400, i = 5 gives u = 0.5, theta = 270, dx = 600, dy = -1400 and turn
            // = 90.
            const double theta = DegreeToRadian(hop.right ? base + 180 * u : base - 180 * u);
            dx = hop.right ? W * (std::cos(theta) + 1) : W * std::cos(theta) - W;
            dy = H * std::sin(theta);
            turn = hop.right ? 180 * u : base - 180 * u;
            alpha = 1;
            // With d = 11 half is 5.5 and the sixth step has u above 1, so the last step of the
            // hop is set to the exact landing point, from which the second hop starts.
            if (i >= half) {
                dx = 2 * sign * W;
                dy = 0;
                turn = 180;
            }
        } else {
            c2 += 1;
            const double u = c2 / half;
            const double theta = DegreeToRadian(hop.right ? base + 180 * u : base - 180 * u);
            dx = hop.right ? W * std::cos(theta) + 3 * W : W * std::cos(theta) - 3 * W;
            dy = H * std::sin(theta);
            turn = hop.right ? 180 * (u + 1) : (base + 180) - 180 * u;
            alpha = 1 - u;
            // With d = 11 the second hop has only five steps and would stop at u = 0.91, still
            // faintly visible, so the end values are forced.
            if (i >= d) {
                alpha = 0;
                dx = 4 * sign * W;
                dy = 0;
            }
        }
        curves.dx.push_back(dx);
        curves.dy.push_back(dy);
        curves.turn.push_back(turn);
        curves.alpha.push_back(alpha);
    }
    return curves;
}

CRabbit::CRabbit(ModuleCount* module) : CEffectObject(module, *FindEffectClass("Rabbit")) {}

HRESULT CRabbit::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                         FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 3, 0, 4) * 0.2;
    const int order = GetClampedIntParameter(effectParameters, "Order", 2, 0, 6);
    const RabbitHop hop = ReadRabbitHop(effectParameters);
    const StaggeredSchedule schedule(table, length, gap, order);
    LinearMatrix turn;
    return schedule.AnimateStarted(
        [&](const StaggerFrame& frame, const FrameObjectList&) { return MakeRabbitCurves(frame.objectDuration, hop); },
        [&](const StaggerFrame& frame, const FrameObject& object, long step, const RabbitCurves& curves) {
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, curves.alpha.size());
            const double rho = DegreeToRadian(curves.turn[k]);
            ComPtr<ITSL_Matrix> matrix;
            HRESULT hr;
            if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = turn.Set(std::cos(rho), std::sin(rho), -std::sin(rho), std::cos(rho))))
                return hr;
            ApplyTurnAndMove(matrix.Get(), turn.Get(), curves.dx[k], curves.dy[k]);
            return FadeInstance(object.instance.Get(), curves.alpha[k]);
        });
}

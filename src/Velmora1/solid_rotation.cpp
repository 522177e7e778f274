/*
 * Sends objects round an ellipse about the centre of their group while their horizontal axis turns
 * like a card's. Two effect classes share one Animate; m_depth decides whether size also changes
 * with the place on the ellipse and how the card faces. The first callback prepares the fade curve
 * and the group's box, and the second derives angle, scale, turn, position and alpha for one step.
 * Only the fade is stored as a curve; the angle is computed from the point index.
 */
#include "Velmora1/solid_rotation.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

std::vector<double> MakeSolidRotationFade(double d) {
    d = std::max(d, 10.0);
    const double g = d * 0.1, h = d * 0.9;
    double c = 0;
    std::vector<double> alpha;
    // The loop has no condition of its own and ends at the break below, which makes the last value
    // exactly 0. With d = 20 the curve is 0.5, 1, then a hold at 1 until 0.5 and 0 close it.
    for (int i = 0;; ++i) {
        double a = 1;
        if (i < g) {
            a = (i + 1) / g;
        } else if (i >= h) {
            c += 1;
            a = 1 - c / g;
        }
        if (i + 1 >= d) {
            alpha.push_back(0);
            break;
        }
        alpha.push_back(a);
    }
    return alpha;
}

Ellipse ReadEllipse(ITSL_Parameters* parameters) {
    Ellipse ellipse;
    ellipse.radius = GetClampedIntParameter(parameters, "Radius", 120, 1, 2880) * 20.0;
    // Subtracting 90 puts a setting of 0 at the top of the ellipse, since y grows downwards, and
    // the default of 90 at its right-hand end.
    ellipse.startAngle = GetClampedIntParameter(parameters, "StartAngle", 90, 0, 360) - 90.0;
    ellipse.anticlockwise = GetClampedIntParameter(parameters, "RotationDirection", 0, 0, 1) == 1;
    ellipse.sweep = GetClampedIntParameter(parameters, "Times", 1, 1, 10000) * 360.0;
    return ellipse;
}

double EllipseAngle(const Ellipse& ellipse, std::size_t k, double duration) {
    // With a duration of 20 and one round, k = 5 adds 90 degrees. Point 0 stands at the start
    // angle.
    const double turned = static_cast<double>(k) / duration * ellipse.sweep;
    return ellipse.anticlockwise ? ellipse.startAngle - turned : ellipse.startAngle + turned;
}

CSolidRotation::CSolidRotation(ModuleCount* module) : CSolidRotation(module, "SolidRotation", false) {}
// The result of FindEffectClass is dereferenced unchecked, so the name has to be one it knows.
CSolidRotation::CSolidRotation(ModuleCount* module, const char* name, bool depth)
    : CEffectObject(module, *FindEffectClass(name)), m_depth(depth) {}
CSolidRotation2::CSolidRotation2(ModuleCount* module) : CSolidRotation(module, "SolidRotation2", true) {}

HRESULT CSolidRotation::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters,
                                ITSL_Parameters*, FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.2;
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const Ellipse ellipse = ReadEllipse(effectParameters);
    const StaggeredSchedule schedule(table, length, gap, order);
    LinearMatrix turn;
    struct Prepared {
        std::vector<double> fade;
        FrameBox box;
    };
    return schedule.AnimateHidingWaiting(
        [&](const StaggerFrame& frame, const FrameObjectList& list) {
            return Prepared{MakeSolidRotationFade(frame.objectDuration), MakeFrameBox(list)};
        },
        [&](const StaggerFrame& frame, const FrameObject& object, long step, const Prepared& prepared) {
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, prepared.fade.size());
            const double place = EllipseAngle(ellipse, k, frame.objectDuration);
            // The card's turn: a quarter apart from its place for depth.
            double facing = place;
            if (m_depth) facing = ellipse.anticlockwise ? place + 90 : place - 90;
            ComPtr<ITSL_Matrix> matrix;
            HRESULT hr;
            if (FAILED(hr = object.instance->GetMatrix(matrix.Receive()))) return hr;
            if (m_depth) {
                MatrixAxes axes;
                // The scale runs from 0.5 at the top of the ellipse to 1.5 at the bottom, so the
                // lower part of the path looks nearer. At 90 degrees the clockwise facing is 0 and
                // the card is seen flat.
                const double s = std::sin(DegreeToRadian(place)) * 0.5 + 1;
                if (FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) ||
                    FAILED(hr = WriteMatrixAxes(matrix.Get(), s * axes.scaleX, s * axes.scaleY, axes.rotateX,
                                                axes.rotateY)))
                    return hr;
            }
            const double f = DegreeToRadian(facing);
            // Only the horizontal axis turns; the vertical one stays (0, 1). At a facing of 90
            // degrees both axes are parallel and the card is seen edge-on, and at 180 it is
            // mirrored.
            if (FAILED(hr = turn.Set(std::cos(f), std::sin(f), 0, 1))) return hr;
            ApplyTurn(matrix.Get(), turn.Get());
            const double e = DegreeToRadian(place);
            matrix->SetElement(3, 1, std::cos(e) * ellipse.radius + prepared.box.CenterX());
            // Halving the vertical radius flattens the circle into an ellipse. Position is written
            // after the turn and replaces the translation, so objects circle the group's centre
            // wherever they stood before.
            matrix->SetElement(3, 2, std::sin(e) * ellipse.radius * 0.5 + prepared.box.CenterY());
            FadeInstance(object.instance.Get(), prepared.fade[k]);
            return hr;
        });
}

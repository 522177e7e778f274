/*
 * Moves each object up towards an apex above the centre of its frame's objects, shrinking and
 * fading it on the way. MakePyramidPlace computes position, scale and slant for a step; Animate
 * applies them to the object's matrix, then uses the scale as alpha.
 */
#include "Velmora1/pyramid_caption.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

// Height and duration are divisors and must be positive; Animate's clamp keeps height at 20 or
// more. With cx 100, midX 300, height 200, duration 20 and step 5, the object is 50 higher, at x =
// 300 - 200 * 150 / 200 = 150, with scale 0.75.
PyramidPlace MakePyramidPlace(double cx, double cy, double midX, double height, double duration, long step) {
    double t = static_cast<double>(step);
    if (duration < 10) t = std::trunc(t / duration * 10);
    // Past its span the object stays at the apex rather than mirroring.
    t = std::min(t, duration);
    PyramidPlace place;
    place.y = cy - t * (height / duration);
    place.x = midX + (cx - midX) * (place.y - (cy - height)) / height;
    place.scale = 1 - t / duration;
    // Both sides reduce to shear = -dx / sqrt(dx * dx + height * height), so mirrored objects lean
    // opposite ways: with height 200, dx 150 gives -0.6 and dx -150 gives 0.6.
    if (cx != midX) {
        const double dx = midX - cx;
        const double phi = RadianToDegree(std::acos(dx / std::sqrt(dx * dx + height * height)));
        const double theta = cx > midX ? phi + 90 : 90 - phi;
        place.shear = -std::sin(DegreeToRadian(theta));
    }
    return place;
}

CPyramidCaption::CPyramidCaption(ModuleCount* module)
    : CEffectObject(module, *FindEffectClass("PyramidCaption"), GenerateForm::kClipOrigin) {}

HRESULT CPyramidCaption::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters,
                                 ITSL_Parameters*, FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 0, 0, 4) * 0.2;
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const double height = GetClampedIntParameter(effectParameters, "Height", 200, 1, 2880) * 20.0;
    const StaggeredSchedule schedule(table, length, gap, order);
    LinearMatrix slant;
    return schedule.AnimateStarted(
        [](const StaggerFrame&, const FrameObjectList& list) { return MakeFrameBox(list).CenterX(); },
        [&](const StaggerFrame& frame, const FrameObject& object, long step, double midX) {
            const PyramidPlace place =
                MakePyramidPlace(object.centerX, object.centerY, midX, height, frame.objectDuration, step);
            ComPtr<ITSL_Matrix> matrix;
            MatrixAxes axes;
            HRESULT hr;
            if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) ||
                FAILED(hr = WriteMatrixAxes(matrix.Get(), place.scale * axes.scaleX, place.scale * axes.scaleY,
                                            axes.rotateX, axes.rotateY)))
                return hr;
            if (object.centerX != midX) {
                // cos θ × (1 / cos θ): 1 up to rounding.
                if (FAILED(hr = slant.Set(1, 0, place.shear, 1))) return hr;
                ApplyTurn(matrix.Get(), slant.Get());
            }
            // The position is written last, as an absolute value, so it holds whatever the slant
            // did to these elements.
            if (FAILED(hr = matrix->SetElement(3, 1, place.x)) || FAILED(hr = matrix->SetElement(3, 2, place.y)))
                return hr;
            return SetInstanceAlpha(object.instance.Get(), place.scale);
        });
}

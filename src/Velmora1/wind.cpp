/*
 * Blows objects sideways while they tumble, shrink and fade. Random speeds are drawn once per
 * call, then every frame rebuilds its curves and walks the schedule's turns. An object's curve
 * index serves both as the index into shift and alpha and as the multiplier of its speeds, so its
 * pose follows from the step alone and nothing accumulates between frames.
 */
#include "Velmora1/wind.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

WindCurves MakeWindCurves(double d, double drift) {
    d = std::max(d, 10.0);
    WindCurves curves;
    for (int i = 0;; ++i) {
        // The drift is per step and not scaled to the duration, so longer turns travel farther:
        // drift 60 ends at 600 after 10 points and at 1800 after 30. The first point is already
        // one step away.
        curves.shift.push_back((i + 1) * drift);
        // Alpha is set to 0 here because a fractional duration would overshoot: d = 12.5 would
        // give 1 - 13 / 12.5 = -0.04.
        if (i + 1 >= d) {
            curves.alpha.push_back(0);
            break;
        }
        curves.alpha.push_back(1 - (i + 1) * (1 / d));
    }
    return curves;
}

// Each set takes five draws in a fixed sequence; adding or moving one changes all later values for
// the same seed. A maximum of 8 gives speeds from -8 to 8, while scale is zero or negative.
std::vector<WindSpeeds> DrawWindSpeeds(std::size_t count, int maxX, int maxY, int maxScale) {
    std::vector<WindSpeeds> speeds(count);
    for (WindSpeeds& s : speeds) {
        const int x = EffectRand() % (maxX + 1);
        s.x = EffectRand() % 2 ? x : -x;
        const int y = EffectRand() % (maxY + 1);
        s.y = EffectRand() % 2 ? y : -y;
        s.scale = -(EffectRand() % (maxScale + 1));
    }
    return speeds;
}

CWind::CWind(ModuleCount* module) : CEffectObject(module, *FindEffectClass("Wind")) {}

HRESULT CWind::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                       FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 3, 0, 4) * 0.2;
    const int order = GetClampedIntParameter(effectParameters, "Order", 2, 0, 6);
    const int maxX = GetClampedIntParameter(effectParameters, "MaxXAngleSpeed", 8, 1, 360);
    const int maxY = GetClampedIntParameter(effectParameters, "MaxYAngleSpeed", 8, 1, 360);
    const int maxScale = GetClampedIntParameter(effectParameters, "MaxXScaleSpeed", 5, 1, 100);
    const double speed = GetClampedIntParameter(effectParameters, "MoveSpeed", 3, 1, 2880) * 20.0;
    int direction = 4;
    GetIntParameter(effectParameters, "MoveDirection", &direction);
    // Zero or a negative direction drifts left, a positive one right; MoveSpeed 3 makes 60 twips
    // per step.
    const double drift = direction <= 0 ? -speed : speed;
    const StaggeredSchedule schedule(table, length, gap, order);
    // Drawn after the order, which may have reseeded the generator.
    const std::vector<WindSpeeds> speeds = DrawWindSpeeds(schedule.Order().size(), maxX, maxY, maxScale);
    LinearMatrix tumble;
    HRESULT result = E_FAIL;
    for (long offset = 0; offset < length; ++offset) {
        const FrameObjectList& list = table[static_cast<std::size_t>(offset)];
        const StaggerFrame frame = schedule.Frame(offset);
        const WindCurves curves = MakeWindCurves(frame.objectDuration, drift);
        for (const StaggerTurn& due : schedule.Turns(frame)) {
            if (due.step < 0) continue;
            const FrameObject& object = list[due.object];
            // Speeds are looked up by place, which AnimateStarted does not pass to its callback.
            // An item's place is the same in every frame, so it keeps its speeds.
            const WindSpeeds& s = speeds[due.place];
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, due.step, curves.alpha.size());
            double shrink = static_cast<double>(k) * s.scale * 0.01;
            // Keeps the factor above zero: at scale -5, point 10 gives 0.5, but point 20 would
            // give 0 and later ones would mirror the object.
            if (shrink <= -1) shrink = -0.999;
            const double f = shrink + 1;
            const double ax = DegreeToRadian(static_cast<double>(k) * s.x);
            const double ay = DegreeToRadian(static_cast<double>(k) * s.y);
            ComPtr<ITSL_Matrix> matrix;
            MatrixAxes axes;
            HRESULT hr;
            if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) ||
                FAILED(hr = WriteMatrixAxes(matrix.Get(), f * axes.scaleX, f * axes.scaleY, axes.rotateX,
                                            axes.rotateY)) ||
                FAILED(hr = tumble.Set(std::cos(ax), std::sin(ax), -std::sin(ay), std::cos(ay))))
                return hr;
            // Blown sideways from where it stood, at its height.
            ApplyTurnAndMove(matrix.Get(), tumble.Get(), curves.shift[k], 0);
            if (FAILED(hr = SetInstanceAlpha(object.instance.Get(), curves.alpha[k]))) return hr;
            result = hr;
        }
    }
    return result;
}

/*
 * Moves the objects down and back up together, spreading them along the rays of a fan. Animate
 * first turns the length into one sink distance per frame, then builds a fan from each frame's
 * objects. FanOut turns fan and sink into a place and a scale, and WriteFanPlace puts them into
 * the object's matrix. The fan functions keep no state, so CloseIn can drive them with a sink of
 * its own.
 */
#include "Velmora1/breath.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

std::vector<double> MakeBreathSteps(long length, double depth) {
    const int w = length < 10 ? 5 : static_cast<int>(std::trunc(length * 0.5 - 1));
    std::vector<double> steps;
    MakeAcceleratedSteps(&steps, w, depth, -100);
    return steps;
}

// For 20 frames and 9 steps, offsets 0 to 8 read steps 0 to 8, offsets 9 to 11 hold step 8,
// offsets 12 to 18 go back from step 7 to step 1, and offset 19 stays 0.
std::vector<double> MakeBreathSinks(long length, double depth) {
    const std::vector<double> steps = MakeBreathSteps(length, depth);
    const long w = static_cast<long>(steps.size());
    const double L = static_cast<double>(length);
    std::vector<double> sinks(static_cast<std::size_t>(std::max(length, 0L)), 0.0);
    for (long offset = 0; offset < length; ++offset) {
        long c = offset;
        if (length < 10) c = static_cast<long>(std::trunc(c / L * 10));
        if (c + 1 >= length) continue;  // back in place
        long k;
        if (c < L * 0.5) {
            k = std::min(c, w - 1);
        } else {
            k = w + length / 2 - c;
            // Just after the middle the mirrored index still lies past the last step: at offset 10
            // of 20 it is 9 with 9 steps. It then holds the deepest step.
            if (k >= w || k < 0) k = w - 1;
        }
        sinks[static_cast<std::size_t>(offset)] = steps[static_cast<std::size_t>(k)];
    }
    return sinks;
}

// The apex height is half the group's width over the tangent of half the angle: 2000 twips at 90
// degrees give 1000. The angle is halved in whole degrees, so 91 makes the same fan as 90.
Fan MakeFan(const FrameObjectList& list, int angle) {
    const FrameBox box = MakeFrameBox(list);
    Fan fan;
    fan.centerX = box.CenterX();
    fan.apex = std::fabs(box.minX - fan.centerX) / std::tan(DegreeToRadian(angle / 2));
    return fan;
}

FanPlace FanOut(const Fan& fan, double x, double y, double sink) {
    FanPlace place{x, y + sink, 1};
    // In place, or every object on the centre column: no sideways move.
    if (sink == 0 || fan.apex == 0) return place;
    // The bracket comes to apex + sink, so the distance from the centre column grows by (apex +
    // sink) / apex. With apex 1000 and sink 500, an object 200 to the right lands 300 to the
    // right, with scale 1.5.
    place.x = fan.centerX + (x - fan.centerX) * (place.y - (y - fan.apex)) / fan.apex;
    // On the centre column the spread is the fan's factor, the limit of
    // the ratio of distances.
    double ratio = x != fan.centerX ? (place.x - fan.centerX) / (x - fan.centerX) : (fan.apex + sink) / fan.apex;
    // Written as a negation so that NaN is caught along with 0 and negative ratios.
    if (!(ratio > 0)) ratio = 0.001;
    place.scale = ratio;
    return place;
}

// Nothing hands the matrix back to the instance, so the move relies on GetMatrix giving out the
// instance's own matrix. The place is written whether or not the scale changes.
HRESULT WriteFanPlace(const FrameObject& object, const FanPlace& place, bool changeScale) {
    ComPtr<ITSL_Matrix> matrix;
    MatrixAxes axes;
    HRESULT hr;
    double ox = 0, oy = 0;
    if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
        FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) || FAILED(hr = matrix->TransformPoint(&ox, &oy)))
        return hr;
    if (changeScale && FAILED(hr = WriteMatrixAxes(matrix.Get(), place.scale * axes.scaleX,
                                                   place.scale * axes.scaleY, axes.rotateX, axes.rotateY)))
        return hr;
    if (FAILED(hr = matrix->SetElement(3, 1, place.x))) return hr;
    return matrix->SetElement(3, 2, place.y);
}

CBreath::CBreath(ModuleCount* module)
    : CEffectObject(module, *FindEffectClass("Breath"), GenerateForm::kClipOrigin) {}

HRESULT CBreath::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                         FrameTable& table) {
    // A single frame is also the last one, where the objects are in place, so there is nothing to
    // write.
    if (length == 1) return S_OK;
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const double depth = GetClampedIntParameter(effectParameters, "Height", 200, 1, 2880) * 20.0;
    const int angle = GetClampedIntParameter(effectParameters, "OutspreadAnage", 90, 10, 160);
    const bool changeScale = GetClampedIntParameter(effectParameters, "ChangeScale", 0, 0, 1) == 1;
    // No stagger: every object of the order moves from the first frame.
    const StaggeredSchedule schedule(table, length, 0, order);
    const std::vector<double> sinks = MakeBreathSinks(length, depth);
    // Stays E_FAIL if no object takes a turn in the whole range.
    HRESULT result = E_FAIL;
    for (long offset = 0; offset < length; ++offset) {
        const FrameObjectList& list = table[static_cast<std::size_t>(offset)];
        const Fan fan = MakeFan(list, angle);
        const double sink = sinks[static_cast<std::size_t>(offset)];
        for (const StaggerTurn& turn : schedule.Turns(schedule.Frame(offset))) {
            const FrameObject& object = list[turn.object];
            result = WriteFanPlace(object, FanOut(fan, object.centerX, object.centerY, sink), changeScale);
            if (FAILED(result)) return result;
        }
    }
    return result;
}

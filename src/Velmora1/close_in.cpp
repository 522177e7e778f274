/*
 * Sinks the objects one after another at constant speed along the rays of Breath's fan, spreading
 * them as they go. The schedule's first callback makes the fan from the frame's objects, the
 * second turns an object's step into a sink and lets FanOut and WriteFanPlace apply it.
 */
#include "Velmora1/close_in.h"

#include "Velmora1/breath.h"
#include "Velmora1/staggered.h"

// Past its duration an object is back in place at once, with no way up. With duration 8 and depth
// 4000, step 2 gives 1000, step 8 the full 4000 and step 9 gives 0. The duration is a divisor and
// must be above 0.
double CloseInSink(long step, double duration, double depth) {
    if (step > duration) return 0;
    return step * (depth / duration);
}

CCloseIn::CCloseIn(ModuleCount* module)
    : CEffectObject(module, *FindEffectClass("CloseIn"), GenerateForm::kClipOrigin) {}

HRESULT CCloseIn::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                          FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 0, 0, 4) * 0.2;
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const double depth = GetClampedIntParameter(effectParameters, "Height", 200, 1, 2880) * 20.0;
    const int angle = GetClampedIntParameter(effectParameters, "OutspreadAnage", 90, 10, 160);
    const bool changeScale = GetClampedIntParameter(effectParameters, "ChangeScale", 0, 0, 1) == 1;
    const StaggeredSchedule schedule(table, length, gap, order);
    return schedule.AnimateStarted(
        [&](const StaggerFrame&, const FrameObjectList& list) { return MakeFan(list, angle); },
        [&](const StaggerFrame& frame, const FrameObject& object, long step, const Fan& fan) {
            const double sink = CloseInSink(step, frame.objectDuration, depth);
            return WriteFanPlace(object, FanOut(fan, object.centerX, object.centerY, sink), changeScale);
        });
}

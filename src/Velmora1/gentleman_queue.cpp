/*
 * Moves objects in a straight line to the centre of their group while they grow, then enlarges and
 * fades them there. Animate reads the parameters and builds a schedule; its first callback
 * prepares the size and alpha curves together with the group's centre, and the second uses them to
 * place one object at one step. The position is computed from the step itself, while size and
 * alpha are looked up in the curves by index.
 */
#include "Velmora1/gentleman_queue.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/staggered.h"

QueueTables MakeQueueTables(double span) {
    // A span below 10 still gives ten entries, so the tables can be longer than the turn and are
    // indexed through CurvePoint rather than by the step.
    const double n = std::max(span, 10.0);
    const double half = n * 0.5;
    double growCount = 0, fadeCount = 0;
    QueueTables tables;
    for (int i = 0; i < n; ++i) {
        double grow = 0, fade = 1;
        if (i < half) {
            growCount += 1;
            grow = growCount / half * 0.5 + 1;
            // With a span of 11, half is 5.5 and the sixth entry would come to about 1.545; this
            // holds it at 1.5, where the second half takes over.
            if (half <= i + 1) grow = 1.5;
        }
        if (i >= half) {
            fadeCount += 1;
            grow = fadeCount / half * 2.5 + 1.5;
            fade = 1 - fadeCount / half;
            if (n <= i + 1) {
                grow = 4;
                fade = 0;
            }
        }
        tables.grow.push_back(grow);
        tables.fade.push_back(fade);
    }
    return tables;
}

CGentlemanQueue::CGentlemanQueue(ModuleCount* module)
    : CEffectObject(module, *FindEffectClass("GentlemanQueue"), GenerateForm::kClipMatrix) {}

HRESULT CGentlemanQueue::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters,
                                 ITSL_Parameters* clipParameters, FrameTable& table) {
    const double gap = 0.5 + GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.1;
    const int order = GetClampedIntParameter(effectParameters, "Order", 5, 0, 6);
    ComPtr<ITSL_Matrix> clipMatrix;
    GetMatrixParameter(clipParameters, "MovieClip.Matrix", clipMatrix.Receive());
    if (!clipMatrix) return E_INVALIDARG;
    const StaggeredSchedule schedule(table, length, gap, order);
    struct Prepared {
        QueueTables tables;
        double centerX, centerY;
    };
    return schedule.AnimateStarted(
        [](const StaggerFrame& frame, const FrameObjectList& list) {
            const FrameBox box = MakeFrameBox(list);
            return Prepared{MakeQueueTables(frame.objectDuration), box.CenterX(), box.CenterY()};
        },
        [](const StaggerFrame& frame, const FrameObject& object, long step, const Prepared& prepared) {
            // Along the straight line to the centre, reached half way.
            const double half = frame.objectDuration * 0.5;
            double x = prepared.centerX, y = prepared.centerY;
            if (step <= half) {
                x = object.centerX + step * (prepared.centerX - object.centerX) / half;
                y = object.centerY + step * (prepared.centerY - object.centerY) / half;
            }
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, prepared.tables.fade.size());
            return ScaleMoveAndFade(object, prepared.tables.grow[k], x, y, prepared.tables.fade[k]);
        });
}

#include "Velmora1/gentleman_queue.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/staggered.h"

QueueTables MakeQueueTables(double span) {
    const double n = std::max(span, 10.0);
    const double half = n * 0.5;
    double growCount = 0, fadeCount = 0;
    QueueTables tables;
    for (int i = 0; i < n; ++i) {
        double grow = 0, fade = 1;
        if (i < half) {
            growCount += 1;
            grow = growCount / half * 0.5 + 1;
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
    HRESULT result = E_FAIL;
    for (long offset = 0; offset < length; ++offset) {
        const FrameObjectList& list = table[static_cast<std::size_t>(offset)];
        const StaggerFrame frame = schedule.Frame(offset);
        const QueueTables tables = MakeQueueTables(frame.objectDuration);
        const FrameBox box = MakeFrameBox(list);
        const double cx = box.CenterX(), cy = box.CenterY();
        const double half = frame.objectDuration * 0.5;
        for (const StaggerTurn& turn : schedule.Turns(frame)) {
            if (turn.step < 0) continue;
            const FrameObject& object = list[turn.object];
            // Along the straight line to the centre, reached half way.
            double x = cx, y = cy;
            if (turn.step <= half) {
                x = object.centerX + turn.step * (cx - object.centerX) / half;
                y = object.centerY + turn.step * (cy - object.centerY) / half;
            }
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, turn.step, tables.fade.size());
            const double grow = tables.grow[k];
            ComPtr<ITSL_Matrix> matrix;
            MatrixAxes axes;
            HRESULT hr;
            if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) ||
                FAILED(hr = WriteMatrixAxes(matrix.Get(), grow * axes.scaleX, grow * axes.scaleY, axes.rotateX,
                                            axes.rotateY)))
                return hr;
            matrix->SetElement(3, 1, x);
            matrix->SetElement(3, 2, y);
            if (FAILED(hr = SetInstanceAlpha(object.instance.Get(), tables.fade[k]))) return hr;
            result = hr;
        }
    }
    return result;
}

/*
 * Lengthens, twists and fades each started object with values read from four tables made for the
 * frame's turn length. The schedule supplies the object, its step and the tables; the second
 * lambda turns the step into one index for all four and writes the instance's matrix, then its
 * alpha.
 */
#include "Velmora1/elongate.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

StretchTables MakeStretchTables(double span, int direction, double scale) {
    const double s = direction == 0 ? 1 : -1;
    // Percent becomes a length to add: the default 800 gives 8, and the + 1 in Animate makes the
    // final axis nine times its original length.
    const double stretchMax = std::clamp(scale, 100.0, 2880.0) * 0.01;
    const double n = std::max(span, 10.0);
    double count = 0, fadeCount = 0;
    StretchTables tables;
    for (int i = 0; i < n; ++i) {
        count += 1;
        double turn = s * count * (1 / n) * 180;
        double halfTurn = turn * 0.5;
        double stretch = count * (1 / n) * stretchMax;
        // The last entry is set outright because n may be fractional: at 12.5 the loop runs 13
        // times and the formula would give a turn of 187.2 degrees.
        if (i + 1 >= n) {
            turn = s * 180;
            halfTurn = s * 90;
            stretch = stretchMax;
        }
        double fade = 1;
        if (i >= 0.4 * n) {
            fadeCount += 1;
            // At n = 20 the fade takes twelve entries, from 1 - 1/12 at i = 8 to 0 at i = 19.
            fade = 1 - fadeCount / (0.6 * n);
            if (i + 1 >= n) fade = 0;
        }
        tables.turn.push_back(turn);
        tables.halfTurn.push_back(halfTurn);
        tables.stretch.push_back(stretch);
        tables.fade.push_back(fade);
    }
    return tables;
}

CElongate::CElongate(ModuleCount* module) : CEffectObject(module, *FindEffectClass("Elongate")) {}

HRESULT CElongate::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                           FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.2;
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const int direction = GetClampedIntParameter(effectParameters, "RotationDirection", 0, 0, 1);
    double scale = 800;
    GetDoubleParameter(effectParameters, "Scale", &scale);
    const StaggeredSchedule schedule(table, length, gap, order);
    LinearMatrix twist;
    return schedule.AnimateStarted(
        [&](const StaggerFrame& frame, const FrameObjectList&) {
            return MakeStretchTables(frame.objectDuration, direction, scale);
        },
        [&](const StaggerFrame& frame, const FrameObject& object, long step, const StretchTables& tables) {
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, tables.fade.size());
            const double alpha = DegreeToRadian(tables.halfTurn[k]);
            const double beta = DegreeToRadian(tables.turn[k]);
            ComPtr<ITSL_Matrix> matrix;
            MatrixAxes axes;
            HRESULT hr;
            // The stretch is written before the twist so that it acts along the object's own
            // vertical axis. The twist's first row turns half as far as its second; in the tables'
            // last entry, at 90 and 180 degrees, both lie on one line, and there the alpha is 0.
            if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) ||
                FAILED(hr = WriteMatrixYAxis(matrix.Get(), (tables.stretch[k] + 1) * axes.scaleY, axes.rotateY)) ||
                FAILED(hr = twist.Set(std::cos(alpha), std::sin(alpha), -std::sin(beta), std::cos(beta))))
                return hr;
            ApplyTurn(matrix.Get(), twist.Get());
            // The registration point goes to the centre of the bounds.
            matrix->SetElement(3, 1, object.centerX);
            // The position is written after ApplyTurn, which replaces the whole matrix,
            // translation included.
            matrix->SetElement(3, 2, object.centerY);
            return SetInstanceAlpha(object.instance.Get(), tables.fade[k]);
        });
}

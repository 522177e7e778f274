/*
 * Stretches each object along its own horizontal axis and back while it fades and recovers, with
 * one edge held in place. The schedule takes the interval and order and is given two lambdas: one
 * makes the curves from a frame's object duration, the other applies one curve point to an
 * object's matrix and alpha.
 */
#include "Velmora1/plectrum.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

PlectrumCurves MakePlectrumCurves(double d) {
    d = std::max(d, 10.0);
    const double half = d * 0.5;
    double c1 = 0, c2 = 0;
    PlectrumCurves curves;
    for (int i = 1; i - 1 < d; ++i) {
        const double g = i - 1;
        double stretch, alpha;
        if (g < half) {
            c1 += 1;
            stretch = c1 / half * 4;
            alpha = 1 - c1 / half * 0.8;
            if (i >= half) {
                stretch = 4;
                alpha = 0.2;
            }
        } else {
            c2 += 1;
            stretch = 4 - c2 / half * 4;
            alpha = c2 / half * 0.8 + 0.2;
            if (i >= d) {
                stretch = 0;
                alpha = 1;
            }
        }
        curves.stretch.push_back(stretch);
        curves.alpha.push_back(alpha);
    }
    return curves;
}

CPlectrum::CPlectrum(ModuleCount* module) : CEffectObject(module, *FindEffectClass("Plectrum")) {}

HRESULT CPlectrum::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                           FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.1 + 0.5;
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const bool rightEdge = GetClampedIntParameter(effectParameters, "FixedPoint", 3, 3, 4) == 4;
    const StaggeredSchedule schedule(table, length, gap, order);
    return schedule.AnimateStarted(
        [](const StaggerFrame& frame, const FrameObjectList&) { return MakePlectrumCurves(frame.objectDuration); },
        [&](const StaggerFrame& frame, const FrameObject& object, long step, const PlectrumCurves& curves) {
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, curves.alpha.size());
            const double x0 = rightEdge ? object.right : object.left;
            ComPtr<ITSL_Matrix> matrix;
            MatrixAxes axes;
            double px = x0, py = 0;
            HRESULT hr;
            // The edge's transformed position has to be taken before the matrix changes, as
            // PinLocalPoint needs it afterwards.
            if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) || FAILED(hr = matrix->TransformPoint(&px, &py)))
                return hr;
            // A stretch of 0 keeps the object's width and 4 gives five times it. Only the first
            // matrix row is rescaled here.
            const double f = (curves.stretch[k] + 1) * axes.scaleX;
            const double ax = DegreeToRadian(axes.rotateX);
            if (FAILED(hr = matrix->SetElement(1, 1, f * std::cos(ax))) ||
                FAILED(hr = matrix->SetElement(1, 2, f * std::sin(ax))))
                return hr;
            // The edge's point (x0, 0) keeps its place.
            PinLocalPoint(matrix.Get(), x0, 0, px, py);
            return FadeInstance(object.instance.Get(), curves.alpha[k]);
        });
}

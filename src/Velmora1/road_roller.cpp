/*
 * Flattens objects by shrinking the vertical axis of their matrices step by step while a point on
 * the bottom edge is held. The first callback in Animate builds the factor curve for the frame's
 * objectDuration. The second notes where the bottom point stands, scales the axis and then pins
 * the point back there.
 */
#include "Velmora1/road_roller.h"

#include <algorithm>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

std::vector<double> MakeSquashCurve(double d) {
    d = std::max(d, 10.0);
    std::vector<double> squash;
    // With d = 10 the factors are 0.9, 0.8 and so on down to 0.1, then 0.001. For a fractional d
    // such as 10.5 the formula would end below zero and mirror the object, and a factor of 0 would
    // leave a matrix without an inverse.
    for (int k = 0; k < d; ++k) squash.push_back(k + 1 >= d ? 0.001 : 1 - (k + 1) / d);
    return squash;
}

CRoadRoller::CRoadRoller(ModuleCount* module) : CEffectObject(module, *FindEffectClass("RoadRoller")) {}

HRESULT CRoadRoller::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                             FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.2;
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const StaggeredSchedule schedule(table, length, gap, order);
    return schedule.AnimateStarted(
        [](const StaggerFrame& frame, const FrameObjectList&) { return MakeSquashCurve(frame.objectDuration); },
        [&](const StaggerFrame& frame, const FrameObject& object, long step, const std::vector<double>& squash) {
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, squash.size());
            ComPtr<ITSL_Matrix> matrix;
            MatrixAxes axes;
            double px = 0, py = object.bottom;
            HRESULT hr;
            // The order matters: px and py have to pass through the matrix before its vertical
            // axis is rewritten, or the pin would hold the already moved point.
            if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) || FAILED(hr = matrix->TransformPoint(&px, &py)) ||
                FAILED(hr = WriteMatrixYAxis(matrix.Get(), axes.scaleY * squash[k], axes.rotateY)))
                return hr;
            // The bottom edge's point (0, bottom) keeps its place.
            PinLocalPoint(matrix.Get(), 0, object.bottom, px, py);
            return hr;
        });
}

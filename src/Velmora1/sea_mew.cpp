/*
 * Shifts objects vertically along a curve of two dips and leaves the rest of their matrices alone.
 * MakeDipCurve computes the offsets for the whole turn, and the second callback in Animate adds
 * one of them to the instance's vertical translation at each step.
 */
#include "Velmora1/sea_mew.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "Velmora1/staggered.h"

std::vector<double> MakeDipCurve(double d, double h) {
    d = std::max(d, 10.0);
    const double half = d * 0.5;
    double c1 = 0, c2 = 0;
    std::vector<double> dip;
    for (int i = 1; i - 1 < d; ++i) {
        const double g = i - 1;
        double dy;
        if (g < half) {
            c1 += 1;
            // Starting the sine at 270 degrees makes sin + 1 run from 0 up to 2 and back to 0, so
            // each dip begins and ends softly. With d = 20 and h = 1200 the fifth step reaches sin
            // 450 = 1 and dy = 2400.
            dy = (std::sin(DegreeToRadian(c1 / half * 360 + 270)) + 1) * h;
            if (i >= half) dy = 0;
        } else {
            c2 += 1;
            dy = (std::sin(DegreeToRadian(c2 / half * 360 + 270)) + 1) * (h / 2);
            // An odd duration gives the second dip too few steps to close its period, so the last
            // offset is forced to 0 and the object ends where it began.
            if (i >= d) dy = 0;
        }
        dip.push_back(dy);
    }
    return dip;
}

CSeaMew::CSeaMew(ModuleCount* module) : CEffectObject(module, *FindEffectClass("SeaMew")) {}

HRESULT CSeaMew::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                         FrameTable& table) {
    const double gap = GetClampedIntParameter(effectParameters, "Interval", 1, 0, 4) * 0.2;
    const int order = GetClampedIntParameter(effectParameters, "Order", 6, 0, 6);
    // A negative height turns the dips into rises.
    const double depth = GetClampedIntParameter(effectParameters, "Height", 60, -2880, 2880) * 20.0;
    const StaggeredSchedule schedule(table, length, gap, order);
    return schedule.AnimateStarted(
        [&](const StaggerFrame& frame, const FrameObjectList&) { return MakeDipCurve(frame.objectDuration, depth); },
        [&](const StaggerFrame& frame, const FrameObject& object, long step, const std::vector<double>& dip) {
            const std::size_t k = StaggeredSchedule::CurvePoint(frame, step, dip.size());
            ComPtr<ITSL_Matrix> matrix;
            double ty = 0;
            HRESULT hr;
            if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = matrix->GetElement(3, 2, &ty)))
                return hr;
            return matrix->SetElement(3, 2, ty + dip[k]);
        });
}

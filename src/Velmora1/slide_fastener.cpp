/*
 * Swings two halves, the object and its copy, along mirrored quarter circles that meet in the
 * object's centre. PrepareFrame stores the radius and builds one set of curves for each half, so
 * it has to run before WriteRole, which applies a point of the set chosen by role. The radius in
 * m_radius must be the one the curves were built with, or the halves would miss the centre.
 */
#include "Velmora1/slide_fastener.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"

namespace {

double ReadRadius(ITSL_Parameters* parameters) {
    return GetClampedIntParameter(parameters, "Radius", 50, 0, 2880) * 20.0;
}

}  // namespace

FastenerCurves MakeFastenerCurves(double d, double r, bool upper) {
    const double e = d < 10 ? 10 : d;
    const std::size_t points = static_cast<std::size_t>(std::ceil(e));
    FastenerCurves curves;
    for (auto& curve : curves) curve.assign(points, 0.001);
    for (std::size_t p = 0; p < points; ++p) {
        const double a = (static_cast<double>(p) + 1) / e;
        // Both halves end at 180 degrees, where the offset is (-r, 0); the upper one comes from
        // 270 and the lower one from 90. With d = 20 and r = 1000, p = 9 gives a = 0.5, and the
        // upper half then has theta = 225, offsets of about (-707, -707), scale 2, axis angles of
        // 45 and alpha 0.5.
        const double theta = upper ? 270 - 90 * a : 90 + 90 * a;
        curves[1][p] = 3 - 2 * a;
        curves[6][p] = a;
        curves[2][p] = curves[3][p] = upper ? 90 - 90 * a : 270 + 90 * a;
        curves[4][p] = std::cos(DegreeToRadian(theta)) * r;
        curves[5][p] = std::sin(DegreeToRadian(theta)) * r;
        // A fractional duration takes a past 1 at the last point, for example 11 / 10.5, so scale
        // and alpha are set to exactly 1.
        if (static_cast<double>(p) + 1 >= e) curves[1][p] = curves[6][p] = 1;
    }
    return curves;
}

CSlideFastener::CSlideFastener(ModuleCount* module) : CCopyEffect(module, *FindEffectClass("SlideFastener"), 1) {}

double CSlideFastener::StaggerFactor(ITSL_Parameters* effectParameters) {
    int interval = 2;
    GetIntParameter(effectParameters, "Interval", &interval);
    interval = std::min(interval, 4);
    // The factor jumps: 0 or less gives 0, while 1 gives 0.6 and 4 gives 0.9.
    return interval <= 0 ? 0 : interval * 0.1 + 0.5;
}

std::size_t CSlideFastener::PrepareFrame(double duration, ITSL_Parameters* effectParameters) {
    const double radius = ReadRadius(effectParameters);
    m_radius = radius;
    m_curves[0] = MakeFastenerCurves(duration, radius, true);
    m_curves[1] = MakeFastenerCurves(duration, radius, false);
    return m_curves[0][6].size() - 1;
}

HRESULT CSlideFastener::WriteRole(std::size_t role, const FrameObject& object, const FrameObject& target,
                                  std::size_t k) {
    const FastenerCurves& curves = m_curves[role];
    const double ax = DegreeToRadian(curves[2][k]);
    const double ay = DegreeToRadian(curves[3][k]);
    ComPtr<ITSL_Matrix> matrix;
    MatrixAxes axes;
    HRESULT hr;
    if (FAILED(hr = target.instance->GetMatrix(matrix.Receive())) ||
        FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) ||
        FAILED(hr = m_turn.Set(std::cos(ax), std::sin(ax), -std::sin(ay), std::cos(ay))) ||
        FAILED(hr = WriteMatrixYAxis(matrix.Get(), axes.scaleY * curves[1][k], axes.rotateY)))
        return hr;
    ApplyTurn(matrix.Get(), m_turn.Get());
    // Both halves turn about the point a radius right of the object's centre.
    matrix->SetElement(3, 1, m_radius + object.centerX + curves[4][k]);
    // The translation is replaced, not added to, and is taken from the object even when the target
    // is its copy, so both halves share one centre. At the end the offset of -r cancels m_radius
    // and leaves centerX.
    matrix->SetElement(3, 2, object.centerY + curves[5][k]);
    ComPtr<ITSL_ColorTransform> cxform;
    double terms[8] = {};
    if (FAILED(hr = target.instance->GetColorTransform(cxform.Receive())) ||
        FAILED(hr = cxform->GetElements(&terms[0], &terms[1], &terms[2], &terms[3], &terms[4], &terms[5], &terms[6],
                                        &terms[7])))
        return hr;
    return cxform->SetElement(4, 1, curves[6][k]);
}

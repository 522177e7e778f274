/*
 * Computes the curves of three roles, the object and its two copies, and writes one point of them
 * to an instance. PrepareFrame has to run before WriteRole, because it fills m_curves for the
 * current duration and returns the last usable point. WriteRole then picks the role's curves and
 * combines them with the scale and position found in the target's own matrix.
 */
#include "Velmora1/simple_matrix.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"

namespace {

// Every curve of `points` points at the neutral 0.001.
MatrixRoleCurves NeutralCurves(std::size_t points) {
    MatrixRoleCurves curves;
    for (auto& curve : curves) curve.assign(points, 0.001);
    return curves;
}

std::size_t PointCount(double duration) {
    // Rounding up gives a fractional duration its last partial step. The minimum of one point
    // keeps size() - 1 in PrepareFrame from wrapping round when the duration is 0.
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(duration)));
}

}  // namespace

MatrixRoleCurves MakeMatrixMainCurves(double d) {
    MatrixRoleCurves curves = NeutralCurves(PointCount(d));
    double c1 = 0, c3 = 0;
    for (std::size_t p = 0; p < curves[6].size(); ++p) {
        const double g = static_cast<double>(p);
        double alpha = 1;
        if (g < 0.4 * d) {
            c1 += 1;
            // The fade starts above 0.2 and not at nothing: with d = 20 it takes 8 points, from
            // 0.3 at the first to 1 at the eighth. After a hold of 4 points the last 8 fall from
            // 0.875 to 0.
            alpha = c1 / (0.4 * d) * 0.8 + 0.2;
            if (g + 1 >= 0.4 * d) alpha = 1;
        } else if (g >= 0.6 * d) {
            c3 += 1;
            alpha = 1 - c3 / (0.4 * d);
            if (g + 1 >= d) alpha = 0;
        }
        curves[6][p] = alpha;
    }
    return curves;
}

MatrixRoleCurves MakeMatrixSweepCurves(double d, double h) {
    MatrixRoleCurves curves = NeutralCurves(PointCount(d));
    double c1 = 0, c3 = 0;
    for (std::size_t p = 0; p < curves[6].size(); ++p) {
        const double g = static_cast<double>(p);
        // The sweep starts at -h and stops one step short of h: with d = 20 and h = 3000 it moves
        // 300 a point, from -3000 to 2700.
        curves[5][p] = g * (2 * h / d) - h;
        double alpha = 0.4;
        if (g < 0.25 * d) {
            c1 += 1;
            alpha = c1 / (0.25 * d) * 0.4;
            if (g + 1 >= 0.75 * d) alpha = 0.4;
        } else if (g >= 0.75 * d) {
            c3 += 1;
            alpha = 0.4 - c3 / (0.25 * d) * 0.4;
            if (g + 1 >= d) alpha = 0;
        }
        curves[6][p] = alpha;
    }
    return curves;
}

MatrixRoleCurves MakeMatrixBurstCurves(double d) {
    const double e = d < 10 ? 10 : d;
    MatrixRoleCurves curves = NeutralCurves(PointCount(e));
    double c = 0;
    for (std::size_t p = 0; p < curves[6].size(); ++p) {
        const double g = static_cast<double>(p);
        // Outside this window the copy keeps the neutral alpha of 0.001 and is practically
        // invisible. With d = 20 the window is points 10 to 13, where w is 0.25, 0.5, 0.75 and 1,
        // the scale increment climbs from 0.75 to 3 and alpha falls from 0.75 to 0.
        if (g < 0.5 * e || g >= 0.7 * e) continue;
        c += 1;
        const double w = c / (0.2 * e);
        curves[0][p] = curves[1][p] = 3 * w;
        curves[6][p] = g + 1 >= 0.7 * e ? 0 : 1 - w;
    }
    return curves;
}

CSimpleMatrix::CSimpleMatrix(ModuleCount* module) : CCopyEffect(module, *FindEffectClass("SimpleMatrix"), 2) {}

double CSimpleMatrix::StaggerFactor(ITSL_Parameters* effectParameters) {
    return GetClampedIntParameter(effectParameters, "Interval", 2, 0, 4) * 0.1 + 0.5;
}

std::size_t CSimpleMatrix::PrepareFrame(double duration, ITSL_Parameters* effectParameters) {
    const double height = GetClampedIntParameter(effectParameters, "Height", 150, -2880, 2880) * 20.0;
    m_curves[0] = MakeMatrixMainCurves(duration);
    m_curves[1] = MakeMatrixSweepCurves(duration, height);
    m_curves[2] = MakeMatrixBurstCurves(duration);
    // The last index is taken from role 0, but it fits the other roles too: the sweep has the same
    // number of points, and the burst, built for at least 10 frames, never has fewer.
    return m_curves[0][6].size() - 1;
}

HRESULT CSimpleMatrix::WriteRole(std::size_t role, const FrameObject&, const FrameObject& target, std::size_t k) {
    const MatrixRoleCurves& curves = m_curves[role];
    ComPtr<ITSL_Matrix> matrix;
    MatrixAxes axes;
    HRESULT hr;
    // The scale curves hold increments, so 1 is added: an increment of 3 makes the instance four
    // times its present size.
    if (FAILED(hr = target.instance->GetMatrix(matrix.Receive())) ||
        FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) ||
        FAILED(hr = WriteMatrixAxes(matrix.Get(), (1 + curves[0][k]) * axes.scaleX, (1 + curves[1][k]) * axes.scaleY,
                                    axes.rotateX, axes.rotateY)))
        return hr;
    double tx = 0, ty = 0;
    matrix->GetElement(3, 1, &tx);
    matrix->GetElement(3, 2, &ty);
    matrix->SetElement(3, 1, tx + curves[4][k]);
    matrix->SetElement(3, 2, ty + curves[5][k]);
    return SetInstanceAlpha(target.instance.Get(), curves[6][k]);
}

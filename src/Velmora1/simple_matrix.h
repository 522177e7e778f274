#pragma once
// SimpleMatrix: one after another the objects fade in, hold and fade out to
// nothing, each with two translucent copies of itself: one sweeps
// vertically across it, the other bursts to four times its size and fades
// in the middle of its turn. Objects wait hidden and stay hidden after.

#include <array>
#include <vector>

#include "Velmora1/copy_effect.h"

// Seven curves of one role, one value per point: the horizontal and
// vertical scale increments (0, 1), two unused (2, 3), the horizontal and
// vertical offsets (4, 5) and the alpha (6).
using MatrixRoleCurves = std::array<std::vector<double>, 7>;
MatrixRoleCurves MakeMatrixMainCurves(double duration);
// `height` is half the sweep's travel in twips.
MatrixRoleCurves MakeMatrixSweepCurves(double duration, double height);
MatrixRoleCurves MakeMatrixBurstCurves(double duration);

class CSimpleMatrix : public CCopyEffect {
public:
    explicit CSimpleMatrix(ModuleCount* module);

protected:
    double StaggerFactor(ITSL_Parameters* effectParameters) override;
    std::size_t PrepareFrame(double duration, ITSL_Parameters* effectParameters) override;
    HRESULT WriteRole(std::size_t role, const FrameObject& object, const FrameObject& target,
                      std::size_t k) override;

private:
    std::array<MatrixRoleCurves, 3> m_curves;
};

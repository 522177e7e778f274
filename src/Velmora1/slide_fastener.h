#pragma once
// SlideFastener: each object closes like a zipper: the object and a copy of
// it start to the right of its place, one above and one below, stretched,
// turned a quarter and nearly transparent, and swing on quarter circles
// into its centre while they turn back, shrink and become opaque; then the
// copy leaves. Objects wait hidden until their turn.

#include <array>
#include <vector>

#include "Velmora1/copy_effect.h"

// Seven curves of one half, one value per point: unused (0), the vertical
// scale factor (1), the two axis angles in degrees (2, 3), the offsets from
// the quarter circles' centre (4, 5) and the alpha (6).
using FastenerCurves = std::array<std::vector<double>, 7>;
// The upper half (the object) or the lower one (its copy); `radius` in twips.
FastenerCurves MakeFastenerCurves(double duration, double radius, bool upper);

class CSlideFastener : public CCopyEffect {
public:
    explicit CSlideFastener(ModuleCount* module);

protected:
    double StaggerFactor(ITSL_Parameters* effectParameters) override;
    std::size_t PrepareFrame(double duration, ITSL_Parameters* effectParameters) override;
    HRESULT WriteRole(std::size_t role, const FrameObject& object, const FrameObject& target,
                      std::size_t k) override;

private:
    double m_radius = 1000;
    std::array<FastenerCurves, 2> m_curves;
    LinearMatrix m_turn;
};

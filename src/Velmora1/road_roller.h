#pragma once
// RoadRoller: one after another the objects are flattened towards their
// bottom edges, which stay in place.

#include <vector>

#include "Velmora1/frame.h"

// The factor of the vertical axis at each step of a turn; the last is
// 0.001, never 0.
std::vector<double> MakeSquashCurve(double duration);

class CRoadRoller : public CEffectObject {
public:
    explicit CRoadRoller(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

#pragma once
// SeaMew: one after another the objects dip twice like a diving gull, a
// first dip of twice the height and a second of the height.

#include <vector>

#include "Velmora1/frame.h"

// The vertical offset at each step of a turn for a dip depth in twips.
std::vector<double> MakeDipCurve(double duration, double depth);

class CSeaMew : public CEffectObject {
public:
    explicit CSeaMew(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

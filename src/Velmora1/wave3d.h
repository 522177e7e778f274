#pragma once
// Wave3D: one after another the objects wriggle, skewed back and forth up
// to 60 degrees while they run a small loop from their place and back.

#include <vector>

#include "Velmora1/frame.h"

struct WaveCurves {
    std::vector<double> skew;  // degrees
    std::vector<double> dx, dy;
};
WaveCurves MakeWaveCurves(double duration);

class CWave3D : public CEffectObject {
public:
    explicit CWave3D(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

#pragma once
// Plectrum: one after another the objects stretch along their own
// horizontal axis to five times their width and back while they fade to a
// fifth of their opacity and back, one edge kept in place.

#include <vector>

#include "Velmora1/frame.h"

// The extra horizontal scale and the alpha at each step of a turn.
struct PlectrumCurves {
    std::vector<double> stretch;
    std::vector<double> alpha;
};
PlectrumCurves MakePlectrumCurves(double duration);

class CPlectrum : public CEffectObject {
public:
    explicit CPlectrum(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

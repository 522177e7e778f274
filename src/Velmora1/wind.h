#pragma once
// Wind: one after another the objects are blown sideways, fading out,
// shrinking at their own random rate and tumbling, each axis turning at its
// own random speed. The speeds are drawn once per call, one set per place
// of the order, from the pack's per-thread generator.

#include <vector>

#include "Velmora1/frame.h"

struct WindCurves {
    std::vector<double> shift;  // twips
    std::vector<double> alpha;
};
// `drift` is the signed drift per step in twips.
WindCurves MakeWindCurves(double duration, double drift);

// One place's speeds: degrees of each axis and percent of shrink per step.
struct WindSpeeds {
    double x = 0, y = 0, scale = 0;
};
// Draws `count` sets from the pack's generator in place order.
std::vector<WindSpeeds> DrawWindSpeeds(std::size_t count, int maxX, int maxY, int maxScale);

class CWind : public CEffectObject {
public:
    explicit CWind(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

#pragma once
// BubbleUp: every object drifts upwards from the first frame; one after
// another the objects swell upwards from their bottom edges, then fade out
// while they jump a little further up.

#include <vector>

#include "Velmora1/frame.h"

// The factors of one object's animation over a duration in frames.
struct BubbleUpCurve {
    std::vector<double> scaleX;
    std::vector<double> scaleY;
    std::vector<double> lift;  // twips above the drift
    std::vector<double> alpha;
};
BubbleUpCurve MakeBubbleUpCurve(double duration);

class CBubbleUp : public CEffectObject {
public:
    explicit CBubbleUp(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

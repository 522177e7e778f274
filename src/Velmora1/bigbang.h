#pragma once
// BigBang: every object of a frame narrows and grows tall, then widens
// while it flattens, and fades out; the objects start one after another.

#include <vector>

#include "Velmora1/frame.h"

// The three factor sequences of one object's animation over a duration.
struct BigBangCurve {
    std::vector<double> scaleX;
    std::vector<double> scaleY;
    std::vector<double> alpha;
};
// The curve for a duration in frames (at least 10 steps).
BigBangCurve MakeBigBangCurve(double duration);

class CBigBang : public CEffectObject {
public:
    explicit CBigBang(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

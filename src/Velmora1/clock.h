#pragma once
// Clock: the objects of each frame go around a circle about the group's
// centre like the hand of a clock, optionally spiralling in, fading in and
// out; waiting objects are hidden.

#include <vector>

#include "Velmora1/frame.h"

// The circle of the effect's parameters.
struct ClockCircle {
    double radius = 2000;  // twips
    int startAngle = 0;    // degrees; 0 is the top
    int direction = 0;     // 0: angles increase, 1: they decrease
    int times = 1;         // turns
    int volution = 1;      // 1: the radius shrinks to 0 over the run
};
ClockCircle ReadClockCircle(ITSL_Parameters* parameters);

// The offsets from the group centre (twips) and the alpha of one object's
// run over a duration in frames.
struct ClockCurve {
    std::vector<double> dx;
    std::vector<double> dy;
    std::vector<double> alpha;
};
ClockCurve MakeClockCurve(double duration, const ClockCircle& circle);

class CClock : public CEffectObject {
public:
    explicit CClock(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

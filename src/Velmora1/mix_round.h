#pragma once
// MixRound: one after another the objects turn over a whole number of
// times about their bottom edge, rolling like a card or, with "LookAwry",
// swinging their vertical axis around as a skew; each ends in place.

#include <vector>

#include "Velmora1/frame.h"

// The angle (degrees) and the vertical scale at each step of a turn of
// `span` frames; the last entry is neutral (0, 1).
struct TurnTables {
    std::vector<double> angle;
    std::vector<double> scale;
};
// direction 0 turns by positive angles, 1 by negative.
TurnTables MakeTurnTables(double span, int direction, int times);

class CMixRound : public CEffectObject {
public:
    explicit CMixRound(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

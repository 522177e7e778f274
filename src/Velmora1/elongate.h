#pragma once
// Elongate: one after another the objects stretch along their vertical
// axis to several times its length while their axes turn, and fade out
// over the last 60 % of their turn.

#include <vector>

#include "Velmora1/frame.h"

// The angles (degrees), the added length of the vertical axis and the
// alpha at each step of a turn of `span` frames.
struct StretchTables {
    std::vector<double> turn;
    std::vector<double> halfTurn;
    std::vector<double> stretch;
    std::vector<double> fade;
};
// direction 0 turns by positive angles, 1 by negative; scale is the final
// stretch in percent (clamped to 100 .. 2880).
StretchTables MakeStretchTables(double span, int direction, double scale);

class CElongate : public CEffectObject {
public:
    explicit CElongate(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

#pragma once
// Cyprinoid: one after another the objects sway like a swimming fish, the
// horizontal axis swinging between -45 and 45 degrees about a pivot at the
// object's left or right edge, and end their turn in place.

#include <vector>

#include "Velmora1/frame.h"

// The sway angle in degrees at each step of a turn of `span` frames; the
// last entry is 0.
std::vector<double> MakeSwayTable(double span);

class CCyprinoid : public CEffectObject {
public:
    explicit CCyprinoid(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

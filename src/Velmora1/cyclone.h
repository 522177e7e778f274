#pragma once
// Cyclone: every object is flung around the centre of its frame's group on
// a widening spiral, shown at about half its size and fading out; objects
// earlier in the order turn faster and fly further.

#include <vector>

#include "Velmora1/frame.h"

// The accelerated sweep in degrees at each offset of a range of `length`
// frames, from rest to 360 on the last frame.
std::vector<double> MakeCycloneSweep(long length);
// The alpha at each offset: falling to 0 over the range, over at least ten
// frames.
std::vector<double> MakeCycloneFade(double length);

class CCyclone : public CEffectObject {
public:
    explicit CCyclone(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

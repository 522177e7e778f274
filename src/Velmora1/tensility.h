#pragma once
// Tensility: every object of a frame springs out from its place along its
// own direction, spread over the circle by the objects' indices, and back
// again, all at once.

#include <vector>

#include "Velmora1/frame.h"

// The step into the distance table that offset `offset` of a range of
// `length` frames shows, for a table of `count` distances; -1 for the
// starting place.
long TensilityStep(long offset, long length, long count);
// The direction in whole degrees of the object of index `item` among
// `objects`.
int TensilityDirection(int item, int objects);

class CTensility : public CEffectObject {
public:
    explicit CTensility(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

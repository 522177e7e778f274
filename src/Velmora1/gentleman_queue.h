#pragma once
// GentlemanQueue: one after another the objects walk to the centre of
// their frame's group while growing to one and a half times their size,
// then grow to four times it there and fade out.

#include <vector>

#include "Velmora1/frame.h"

// The size factor and alpha at each step of a turn of `span` frames.
struct QueueTables {
    std::vector<double> grow;
    std::vector<double> fade;
};
QueueTables MakeQueueTables(double span);

class CGentlemanQueue : public CEffectObject {
public:
    explicit CGentlemanQueue(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

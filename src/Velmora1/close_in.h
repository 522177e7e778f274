#pragma once
// CloseIn: the one-way sibling of Breath. Each object slides steadily down
// over its own run while it fans out from the frame's centre column, the
// objects starting one after another; an object whose run is over is back
// at its place.

#include "Velmora1/frame.h"

// How far an object lies below its place at its local step: a linear slide
// of `depth` twips over `duration` frames, never pinned to its end, and 0
// once the run is over.
double CloseInSink(long step, double duration, double depth);

class CCloseIn : public CEffectObject {
public:
    explicit CCloseIn(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};

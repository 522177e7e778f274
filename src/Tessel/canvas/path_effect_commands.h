#pragma once
// The stage editor's motion-path effects made as this library's commands:
// the drawn or ready path becomes the "Path" of a new effect on the first
// selected object, added together with the object's loop flag as one undo
// step.
#include "Tessel/editor/path_effect_host.h"

class CPathEffectHost : public IPathEffectHost {
public:
    HRESULT ApplyPathEffect(const CLSID& effect, IUnknown* path, int loop) override;
};

// Gives the process-wide stage editor the host (the host lives as long as
// the process).
// Process-wide: the one stage editor of the process lies below the canvas
// and applies path effects through this host; called once at start-up.
void InstallPathEffectHost();

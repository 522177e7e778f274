#pragma once
// What the stage editor needs to add a motion-path effect to the selected
// object. The effect engine and the document's commands sit above the
// editor, so the program installs the host (CStageEditor::
// SetPathEffectHost) and tests may install a recording one.
#include "platform/com/unknown.h"

class IPathEffectHost {
public:
    virtual ~IPathEffectHost() = default;
    // Adds an effect of the class to the first selected object, after its
    // last effect, with the path object as the "Path" parameter and the
    // object's loop flag set to `loop`, as one undo step. A failure adds
    // nothing; a cancelled settings sheet is a failure.
    virtual HRESULT ApplyPathEffect(const CLSID& effect, IUnknown* path, int loop) = 0;
};

#pragma once
// Commands of the template sheet: a composite that rebuilds the current
// scene after every run, and the removal of a key frame's sound.

#include <cstdint>

#include "Tessel/model/commands/command.h"

class CElement;
class CLayer;

// An update-locked composite that rebuilds the current scene's stage objects
// (firing "ModifyCurrentScene2") after every Execute and Unexecute.
class CRefreshSceneCompositeCommand : public CUpdateLockedCommand {
public:
    bool Execute() override;
    bool Unexecute() override;
};

// Clears the sound of the key frame holding a frame of a layer; undo puts
// the sound and its use back. Fires nothing.
class CEditTemplateSoundCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 119;
    CEditTemplateSoundCommand(CLayer* layer, int frame);
    bool Execute() override;
    bool Unexecute() override;

private:
    CLayer* m_layer;
    int m_frame;
    CElement* m_sound = nullptr;
    std::int32_t m_use = 0;
};


/*
 * Edits made from a template's sheet: one class runs its children and then has the current scene
 * rebuilt, the other strips a key frame of its sound. The sound command copies the sound and its
 * use when it is built, and both directions look the key frame up again by layer and frame number,
 * so no pointer to the key frame is held.
 */
#include "Tessel/editing/commands/template_commands.h"

#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage/selection_guards.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/timeline.h"

// The scene's stage is made again over the same instances: what was
// selected stays selected (the clip whose template a sheet edits, say).
bool CRefreshSceneCompositeCommand::Execute() {
    // Declared first so that it outlives both the children's changes and the rebuild.
    CSelectionKeeper keeper;
    const bool done = CUpdateLockedCommand::Execute();
    // Runs whatever the children returned.
    RefreshCurrentScene(true);
    return done;
}

bool CRefreshSceneCompositeCommand::Unexecute() {
    CSelectionKeeper keeper;
    const bool done = CUpdateLockedCommand::Unexecute();
    RefreshCurrentScene(true);
    return done;
}

CEditTemplateSoundCommand::CEditTemplateSoundCommand(CLayer* layer, int frame)
    : CCommand(kType), m_layer(layer), m_frame(frame) {
    if (CKeyFrame* key = m_layer ? m_layer->FindKeyFrame(frame) : nullptr; key && key->sound) {
        m_sound = key->sound->sound;
        m_use = key->sound->useSound;
    }
}

bool CEditTemplateSoundCommand::Execute() {
    if (CKeyFrame* key = m_layer ? m_layer->FindKeyFrame(m_frame) : nullptr; key && key->sound) {
        key->sound->useSound = CSoundInfo::kNoSound;
        key->sound->sound = nullptr;
    }
    return CCommand::Execute();
}

bool CEditTemplateSoundCommand::Unexecute() {
    if (CKeyFrame* key = m_layer ? m_layer->FindKeyFrame(m_frame) : nullptr; key && key->sound) {
        key->sound->sound = m_sound;
        key->sound->useSound = m_use;
    }
    return CCommand::Unexecute();
}


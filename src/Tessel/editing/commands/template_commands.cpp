#include "Tessel/editing/commands/template_commands.h"

#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/timeline.h"

bool CRefreshSceneCompositeCommand::Execute() {
    const bool done = CUpdateLockedCommand::Execute();
    RefreshCurrentScene(true);
    return done;
}

bool CRefreshSceneCompositeCommand::Unexecute() {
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


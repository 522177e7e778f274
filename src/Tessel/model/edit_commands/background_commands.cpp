/*
 * Swaps a scene's background with one held by the command, so the same exchange serves both
 * Execute and Unexecute. When installing an instance, the command first moves it into the held
 * background and takes it out again on undo.
 */
#include "Tessel/model/edit_commands/background_commands.h"

#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/edit_commands/stage_refresh.h"

CSetSceneBackgroundCommand::CSetSceneBackgroundCommand(CScene* scene, CInstance* instance, std::int32_t mode,
                                                       bool install)
    : CCommand(kType), m_scene(scene), m_held(std::make_unique<CSceneBackground>()), m_instance(instance),
      m_install(install) {
    // A shell: the content comes with Execute.
    m_held->TakeContent();
    m_held->mode = mode;
}

// Nothing is held here, so the first exchange leaves the scene without a background and keeps the
// old one for undo.
CSetSceneBackgroundCommand::CSetSceneBackgroundCommand(CScene* scene) : CCommand(kType), m_scene(scene) {}

CSetSceneBackgroundCommand::~CSetSceneBackgroundCommand() = default;

void CSetSceneBackgroundCommand::Exchange() {
    std::swap(m_scene->background, m_held);
    RefreshSceneAndRepaint();
}

bool CSetSceneBackgroundCommand::Execute() {
    if (!m_scene) return false;
    if (m_install && m_held) {
        m_held->SetContent(std::unique_ptr<CInstance>(m_instance));
        m_instance = nullptr;
    }
    Exchange();
    return CCommand::Execute();
}

bool CSetSceneBackgroundCommand::Unexecute() {
    if (!m_scene) return false;
    // Must precede the exchange, while the installed background is still the scene's.
    if (m_install && m_scene->background) m_instance = m_scene->background->TakeContent().release();
    Exchange();
    return CCommand::Unexecute();
}

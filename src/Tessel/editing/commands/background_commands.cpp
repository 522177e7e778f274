/*
 * Swaps a scene's background, or just its placement mode, with a value kept in the command, so
 * that running the same exchange again undoes it. Content moves separately from the background
 * that carries it: an instance goes into a background just before the swap and comes out again
 * just before the swap back. Both kinds of exchange end in a repaint. A command without its scene
 * or background returns false and leaves the document as it was.
 */
#include "Tessel/editing/commands/background_commands.h"

#include "Tessel/editing/commands/stage_refresh.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"

CSetSceneBackgroundCommand::CSetSceneBackgroundCommand(CScene* scene, CInstance* instance, std::int32_t mode,
                                                       bool install)
    : CCommand(kType), m_scene(scene), m_held(std::make_unique<CSceneBackground>()), m_instance(instance),
      m_install(install) {
    // A shell: the content comes with Execute.
    m_held->TakeContent();
    m_held->mode = mode;
}

CSetSceneBackgroundCommand::CSetSceneBackgroundCommand(CScene* scene) : CCommand(kType), m_scene(scene) {}

CSetSceneBackgroundCommand::~CSetSceneBackgroundCommand() = default;

void CSetSceneBackgroundCommand::Exchange() {
    std::swap(m_scene->background, m_held);
    RefreshSceneAndRepaint();
}

bool CSetSceneBackgroundCommand::Execute() {
    if (!m_scene) return false;
    // The content goes in while the command still holds the new background; clearing m_instance
    // records that ownership has passed on.
    if (m_install && m_held) {
        m_held->SetContent(std::unique_ptr<CInstance>(m_instance));
        m_instance = nullptr;
    }
    Exchange();
    return CCommand::Execute();
}

bool CSetSceneBackgroundCommand::Unexecute() {
    if (!m_scene) return false;
    // This must come before the exchange, while the installed background is still the scene's. The
    // raw pointer is then ready for the next Execute.
    if (m_install && m_scene->background) m_instance = m_scene->background->TakeContent().release();
    Exchange();
    return CCommand::Unexecute();
}

CSetBackgroundPositionCommand::CSetBackgroundPositionCommand(CSceneBackground* background, std::int32_t mode)
    : CCommand(kType), m_background(background), m_mode(mode) {}

void CSetBackgroundPositionCommand::Exchange() {
    std::swap(m_background->mode, m_mode);
    RefreshSceneAndRepaint();
}

bool CSetBackgroundPositionCommand::Execute() {
    if (!m_background) return false;
    Exchange();
    return CCommand::Execute();
}

bool CSetBackgroundPositionCommand::Unexecute() {
    if (!m_background) return false;
    Exchange();
    return CCommand::Unexecute();
}

CRestoreBackgroundCommand::CRestoreBackgroundCommand(CSceneBackground* background)
    : CCommand(0), m_background(background) {}

bool CRestoreBackgroundCommand::Execute() {
    if (!m_background) return false;
    m_taken = m_background->TakeContent().release();
    return CCommand::Execute();
}

bool CRestoreBackgroundCommand::Unexecute() {
    if (!m_background) return false;
    // A background that had no content gets none back.
    if (m_taken) m_background->SetContent(std::unique_ptr<CInstance>(m_taken));
    m_taken = nullptr;
    return CCommand::Unexecute();
}

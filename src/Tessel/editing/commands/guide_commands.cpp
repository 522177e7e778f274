/*
 * Inserts, removes and moves guide lines in two places: the stage editor's guides change first,
 * and the index they answer picks the place in the current scene's list. A negative index means
 * the editor made no change, and the scene's list is then left alone. Without editor state neither
 * list changes. A step that goes through also swaps the element ids and repaints before it ends in
 * the base class.
 */
#include "Tessel/editing/commands/guide_commands.h"

#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editor/design_rules.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/document/movie.h"

namespace {
// Points into the scene itself, so it is fetched again for each change and not kept; null when no
// scene is current.
std::vector<std::int32_t>* SceneGuides(bool horizontal) {
    CSceneBase* scene = GetCurrentScene();
    if (!scene) return nullptr;
    return horizontal ? &scene->horizontalGuides : &scene->verticalGuides;
}

// The change on the editor's guides, then at the same index on the scene's.
bool ApplyInsert(std::int32_t position, bool horizontal) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return false;
    const int index = InsertGuideLine(editor.GetGuides(), position, horizontal);
    if (index < 0) return false;
    if (std::vector<std::int32_t>* list = SceneGuides(horizontal)) {
        // The index is capped at the scene list's size: index 3 for a list of two guides goes in
        // at 2, its end.
        const auto at = std::min<std::size_t>(static_cast<std::size_t>(index), list->size());
        list->insert(list->begin() + static_cast<std::ptrdiff_t>(at), position);
    }
    return true;
}

bool ApplyRemove(std::int32_t position, bool horizontal) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return false;
    const int index = RemoveGuideLine(editor.GetGuides(), position, horizontal);
    if (index < 0) return false;
    if (std::vector<std::int32_t>* list = SceneGuides(horizontal); list && static_cast<std::size_t>(index) < list->size())
        list->erase(list->begin() + index);
    return true;
}

void RepaintStage() {
    if (GetStageEditor().HasState()) GetStageEditor().RepaintNow();
}

CElement* ContextRoot() { return static_cast<CElement*>(GetContextObjectRoot()); }
}  // namespace

CAddGuideCommand::CAddGuideCommand(std::int32_t position, bool horizontal) : CTimelineEditCommand(ContextRoot()) {
    m_type = kType;
    if (horizontal) {
        m_horizontal = position;
        m_hasHorizontal = true;
    } else {
        m_vertical = position;
        m_hasVertical = true;
    }
}

bool CAddGuideCommand::Execute() {
    // A refused insert clears its flag, so that Unexecute does not take away a guide this command
    // did not put there.
    if (m_hasVertical && !ApplyInsert(m_vertical, false)) m_hasVertical = false;
    if (m_hasHorizontal && !ApplyInsert(m_horizontal, true)) m_hasHorizontal = false;
    // Leaves before the ids are swapped, so a command that added nothing has no effect to undo.
    if (!m_hasVertical && !m_hasHorizontal) return false;
    SwapElementIds();
    RepaintStage();
    return CCommand::Execute();
}

bool CAddGuideCommand::Unexecute() {
    if (m_hasVertical) ApplyRemove(m_vertical, false);
    if (m_hasHorizontal) ApplyRemove(m_horizontal, true);
    SwapElementIds();
    RepaintStage();
    return CCommand::Unexecute();
}

CRemoveGuideCommand::CRemoveGuideCommand(std::int32_t position, bool horizontal)
    : CTimelineEditCommand(ContextRoot()), m_position(position), m_horizontal(horizontal) {
    m_type = kType;
}

bool CRemoveGuideCommand::Execute() {
    if (!ApplyRemove(m_position, m_horizontal)) return false;
    SwapElementIds();
    RepaintStage();
    return CCommand::Execute();
}

bool CRemoveGuideCommand::Unexecute() {
    SwapElementIds();
    ApplyInsert(m_position, m_horizontal);
    RepaintStage();
    return CCommand::Unexecute();
}

CMoveGuideCommand::CMoveGuideCommand(std::int32_t oldPosition, std::int32_t newPosition, bool horizontal)
    : CTimelineEditCommand(ContextRoot()), m_old(oldPosition), m_new(newPosition), m_horizontal(horizontal) {
    m_type = kType;
}

bool CMoveGuideCommand::Execute() {
    if (m_old == m_new) return false;
    ApplyRemove(m_old, m_horizontal);
    // False when a guide already stands at the new position. Moving 100 onto an existing 200
    // removes 100 and inserts nothing; undo then leaves 200 standing and puts 100 back.
    m_inserted = ApplyInsert(m_new, m_horizontal);
    SwapElementIds();
    RepaintStage();
    return CCommand::Execute();
}

bool CMoveGuideCommand::Unexecute() {
    if (m_inserted) ApplyRemove(m_new, m_horizontal);
    ApplyInsert(m_old, m_horizontal);
    SwapElementIds();
    RepaintStage();
    return CCommand::Unexecute();
}

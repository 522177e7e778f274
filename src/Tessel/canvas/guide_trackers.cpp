/*
 * Carries a guide line from the mouse press to the finished edit. During a drag the line is shown
 * through the target in canvas pixels, and the drop converts its place to stage twips and runs one
 * command. The mover takes its guide out of the editor's list when the drag begins and puts it
 * back before the drop's command or on a cancel. Without editor state no command runs.
 */
#include "Tessel/canvas/guide_trackers.h"

#include <memory>

#include "Tessel/editing/commands/guide_commands.h"
#include "Tessel/editor/design_rules.h"
#include "Tessel/editor/stage_editor.h"

namespace {
void Run(std::unique_ptr<CCommand> command) {
    CStageEditor& editor = GetStageEditor();
    if (editor.HasState()) editor.GetCommandManager().Execute(std::move(command));
}

// A canvas coordinate of the axis (pixels) as a stage coordinate (twips).
std::int32_t ToStage(int pixels, bool horizontal) {
    // One pixel is 20 twips. A horizontal guide at pixel 30 goes in as (0, 600), and only the
    // converted y is returned.
    std::int32_t x = horizontal ? 0 : pixels * 20, y = horizontal ? pixels * 20 : 0;
    GetStageEditor().ViewToStage(x, y);
    return horizontal ? y : x;
}
}  // namespace

void CGuideTracker::ShowLine(int position, bool horizontal) {
    m_line = position;
    m_horizontalLine = horizontal;
    if (m_target) m_target->ShowGuideLine(position, horizontal);
}

void CGuideTracker::HideLine() {
    if (m_target) m_target->ShowGuideLine(std::nullopt, m_horizontalLine);
}

void CGuideTracker::OnCancelDrag(std::uint32_t, const CTwipsPoint&) { HideLine(); }

void CGuideCreator::OnBeginDrag(std::uint32_t, const CTwipsPoint& point) {
    ShowLine(m_horizontal ? point.y : point.x, m_horizontal);
}

void CGuideCreator::OnDrag(std::uint32_t, const CTwipsPoint& point) {
    ShowLine(m_horizontal ? point.y : point.x, m_horizontal);
}

void CGuideCreator::OnEndDrag(std::uint32_t, const CTwipsPoint& point) {
    HideLine();
    if (!m_target || !GetStageEditor().HasState()) return;
    const int at = m_horizontal ? point.y : point.x;
    const int extent = m_horizontal ? m_target->GetClientHeight() : m_target->GetClientWidth();
    // Both edges count here: with a client height of 600, positions 0 to 600 make a guide.
    if (at < 0 || at > extent) return;
    Run(std::make_unique<CAddGuideCommand>(ToStage(at, m_horizontal), m_horizontal));
}

void CGuideMover::OnBeginDrag(std::uint32_t, const CTwipsPoint&) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    // Taken out directly, not by a command, so the repaint shows the stage without the guide while
    // the dragged line stands in for it.
    RemoveGuideLine(editor.GetGuides(), m_position, m_horizontal);
    editor.RepaintNow();
    std::int32_t x = m_horizontal ? 0 : m_position, y = m_horizontal ? m_position : 0;
    editor.StageToView(x, y);
    ShowLine((m_horizontal ? y : x) / 20, m_horizontal);
}

void CGuideMover::OnDrag(std::uint32_t, const CTwipsPoint& point) {
    ShowLine(m_horizontal ? point.y : point.x, m_horizontal);
}

void CGuideMover::OnEndDrag(std::uint32_t, const CTwipsPoint& point) {
    HideLine();
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    // The guide must be back in the list first, because both commands below name it by its old
    // position.
    InsertGuideLine(editor.GetGuides(), m_position, m_horizontal);
    const bool inside = m_target && point.x >= 0 && point.y >= 0 && point.x < m_target->GetClientWidth() &&
                        point.y < m_target->GetClientHeight();
    if (inside)
        Run(std::make_unique<CMoveGuideCommand>(m_position, ToStage(m_horizontal ? point.y : point.x, m_horizontal),
                                                m_horizontal));
    else
        Run(std::make_unique<CRemoveGuideCommand>(m_position, m_horizontal));
    editor.RepaintNow();
}

void CGuideMover::OnCancelDrag(std::uint32_t, const CTwipsPoint&) {
    HideLine();
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    // Restored directly, so a cancelled drag runs no command.
    InsertGuideLine(editor.GetGuides(), m_position, m_horizontal);
    editor.RepaintNow();
}

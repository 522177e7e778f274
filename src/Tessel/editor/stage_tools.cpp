/*
 * Chooses a tool's cursor from the editor's state and gives it to the canvas window, and holds the
 * helper that resizes point arrays.
 */
#include "Tessel/editor/stage_tools.h"

#include "Tessel/editor/stage_editor.h"

CStageTool::CStageTool(CStageEditor* editor, int id, std::uint32_t flags, int cursor, int cursorWithoutLayer)
    : m_editor(editor), m_id(id), m_flags(flags), m_cursor(cursor), m_cursorWithoutLayer(cursorWithoutLayer) {}

int CStageTool::GetCursorId() const {
    if (!m_editor || !m_editor->HasState()) return m_cursor;
    return m_editor->GetCurrentLayer().IsSet() ? m_cursor : m_cursorWithoutLayer;
}

bool CStageTool::ShowCursor(int id) const {
    // Id 0 stands for no cursor and is refused before the editor's table is asked.
    if (!m_editor || !m_editor->HasState() || !id) return false;
    CCursorHandle cursor = m_editor->GetCursor(id);
    IStageWindow* window = m_editor->GetCanvasWindow();
    if (!cursor || !window) return false;
    window->SetCursor(cursor);
    return true;
}

bool CStageTool::OnSetCursor(std::uint32_t, const CTwipsPoint&) { return ShowCursor(GetCursorId()); }

void ResizePointArray(std::vector<CTwipsPoint>& points, int& count, int newCount) {
    if (newCount == count) return;
    count = newCount;
    // Unlike resize, assign also resets the kept points: going from 3 to 5 gives five default
    // points.
    points.assign(static_cast<std::size_t>(newCount), CTwipsPoint());
}

#include "Tessel/editor/stage_tools.h"

#include "Tessel/editor/stage_editor.h"

CStageTool::CStageTool(CStageEditor* editor, int id, std::uint32_t flags, int cursor, int cursorWithoutLayer)
    : m_editor(editor), m_id(id), m_flags(flags), m_cursor(cursor), m_cursorWithoutLayer(cursorWithoutLayer) {}

int CStageTool::GetCursorId() const {
    if (!m_editor || !m_editor->HasState()) return m_cursor;
    return m_editor->GetCurrentLayer().IsSet() ? m_cursor : m_cursorWithoutLayer;
}

bool CStageTool::OnSetCursor(std::uint32_t, const CTwipsPoint&) {
    if (!m_editor || !m_editor->HasState()) return false;
    const int id = GetCursorId();
    CCursorHandle cursor = id ? m_editor->GetCursor(id) : nullptr;
    IStageWindow* window = m_editor->GetCanvasWindow();
    if (!cursor || !window) return false;
    window->SetCursor(cursor);
    return true;
}

bool CInkBottleTool::OnSetCursor(std::uint32_t, const CTwipsPoint& point) {
    if (!m_editor || !m_editor->HasState()) return false;
    CCursorHandle cursor = m_editor->GetCursor(m_editor->IsOverEdge(point.x, point.y) ? 122 : 123);
    IStageWindow* window = m_editor->GetCanvasWindow();
    if (!cursor || !window) return false;
    window->SetCursor(cursor);
    return true;
}

void CPolygonTool::SetVertexCount(int count) {
    if (count == m_count) return;
    m_count = count;
    m_points.assign(static_cast<std::size_t>(count), CTwipsPoint());
}

void CStarTool::SetPointCount(int count) {
    if (count == m_count) return;
    m_count = count;
    m_outer.assign(static_cast<std::size_t>(count), CTwipsPoint());
    m_inner.assign(static_cast<std::size_t>(count), CTwipsPoint());
}

void CPathPolygonTool::SetVertexCount(int count) {
    if (count == m_count) return;
    m_count = count;
    m_points.assign(static_cast<std::size_t>(count), CTwipsPoint());
}

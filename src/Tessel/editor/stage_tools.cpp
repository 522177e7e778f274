#include "Tessel/editor/stage_tools.h"

#include "Tessel/editor/stage_editor.h"

CStageTool::CStageTool(CStageEditor* editor, int id, std::uint32_t flags, int cursor, int cursorWithoutLayer)
    : m_editor(editor), m_id(id), m_flags(flags), m_cursor(cursor), m_cursorWithoutLayer(cursorWithoutLayer) {}

int CStageTool::GetCursorId() const {
    if (!m_editor || !m_editor->HasState()) return m_cursor;
    return m_editor->GetCurrentLayer().IsSet() ? m_cursor : m_cursorWithoutLayer;
}

bool CStageTool::ShowCursor(int id) const {
    if (!m_editor || !m_editor->HasState() || !id) return false;
    CCursorHandle cursor = m_editor->GetCursor(id);
    IStageWindow* window = m_editor->GetCanvasWindow();
    if (!cursor || !window) return false;
    window->SetCursor(cursor);
    return true;
}

bool CStageTool::OnSetCursor(std::uint32_t, const CTwipsPoint&) { return ShowCursor(GetCursorId()); }

bool CInkBottleTool::OnSetCursor(std::uint32_t, const CTwipsPoint& point) {
    if (!m_editor || !m_editor->HasState()) return false;
    return ShowCursor(m_editor->IsOverEdge(point.x, point.y) ? 122 : 123);
}

void ResizePointArray(std::vector<CTwipsPoint>& points, int& count, int newCount) {
    if (newCount == count) return;
    count = newCount;
    points.assign(static_cast<std::size_t>(newCount), CTwipsPoint());
}

void CPolygonTool::SetVertexCount(int count) { ResizePointArray(m_points, m_count, count); }

void CStarTool::SetPointCount(int count) {
    if (count == m_count) return;
    m_count = count;
    m_outer.assign(static_cast<std::size_t>(count), CTwipsPoint());
    m_inner.assign(static_cast<std::size_t>(count), CTwipsPoint());
}

void CPathPolygonTool::SetVertexCount(int count) { ResizePointArray(m_points, m_count, count); }

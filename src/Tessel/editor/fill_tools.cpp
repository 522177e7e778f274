#include "Tessel/editor/fill_tools.h"

#include "Tessel/editor/stage_editor.h"

bool CInkBottleTool::OnSetCursor(std::uint32_t, const CTwipsPoint& point) {
    if (!m_editor || !m_editor->HasState()) return false;
    return ShowCursor(m_editor->IsOverEdge(point.x, point.y) ? 122 : 123);
}

#include "Tessel/editor/draw_tools.h"

void CPolygonTool::SetVertexCount(int count) { ResizePointArray(m_points, m_count, count); }

void CStarTool::SetPointCount(int count) {
    if (count == m_count) return;
    m_count = count;
    m_outer.assign(static_cast<std::size_t>(count), CTwipsPoint());
    m_inner.assign(static_cast<std::size_t>(count), CTwipsPoint());
}

void CPathPolygonTool::SetVertexCount(int count) { ResizePointArray(m_points, m_count, count); }

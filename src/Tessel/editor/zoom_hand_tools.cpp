// The view tools: zoom in, zoom out and the hand. They never touch the
// document and make no command.
#include <algorithm>
#include <cstdlib>

#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/stage_tools.h"
#include "Tessel/editor/twips_dc.h"

namespace {
// The margin around the whole stage that a zoom-out drag fits.
constexpr std::int32_t kFitMargin = 40;
// The hand's dead zone in client twips (3 pixels).
constexpr std::int32_t kHandDeadZone = 60;
}  // namespace

// Activation only repaints; the band itself is drawn by Draw while m_band is set.
void CZoomTool::Activate() { m_editor->RepaintNow(); }

// Mouse points reach this tool in stage coordinates. The inverse of m_matrix, the mapping that
// Draw uses too, turns them back into client twips, and 20 twips make the pixel that Track takes:
// 250 becomes 12.
void CZoomTool::OnLButtonDown(std::uint32_t, const CTwipsPoint& point) {
    CAffineMatrix inverse;
    m_matrix.Invert(inverse);
    std::int32_t x = point.x, y = point.y;
    inverse.TransformPoint(x, y);
    Track(x / 20, y / 20);
}

void CZoomTool::OnLButtonUp(std::uint32_t, const CTwipsPoint& point) {
    if (m_zoomIn)
        m_editor->ZoomIn(point.x, point.y);
    else
        m_editor->ZoomOut(point.x, point.y);
}

void CZoomTool::OnBeginDrag(std::uint32_t, const CTwipsPoint& point) {
    m_start = m_current = point;
    m_band = true;
    m_editor->RepaintNow();
}

void CZoomTool::OnDrag(std::uint32_t, const CTwipsPoint& point) {
    m_current = point;
    m_editor->RepaintNow();
}

void CZoomTool::OnEndDrag(std::uint32_t, const CTwipsPoint& point) {
    m_current = point;
    m_band = false;
    if (m_zoomIn) {
        m_editor->ZoomToRect(std::min(m_start.x, m_current.x), std::min(m_start.y, m_current.y),
                             std::max(m_start.x, m_current.x), std::max(m_start.y, m_current.y));
    } else {
        // Zooming out ignores the dragged band and fits the whole stage: a width of 550 pixels
        // gives a range from -40 to 11040 twips.
        const CPixelSize stage = m_editor->GetStageSize();
        m_editor->ZoomToRect(-kFitMargin, -kFitMargin, stage.width * 20 + kFitMargin,
                             stage.height * 20 + kFitMargin);
    }
    m_editor->RepaintNow();
}

void CZoomTool::OnCancelDrag(std::uint32_t, const CTwipsPoint&) {
    m_band = false;
    m_editor->RepaintNow();
}

void CZoomTool::Draw(IStagePainter* painter) {
    if (!m_band || !painter) return;
    CTwipsDC dc(painter);
    CAffineMatrix toClient;
    m_matrix.Invert(toClient);
    dc.SetMatrix(toClient);
    const CStagePen* old = dc.SelectObject(m_editor->GetPen(0));
    // With a not-xor pen the band stays visible on any colour, and a second drawing would erase
    // it. Mode and pen are put back before dc goes.
    const int oldRop = dc.SetROP2(kRopNotXorPen);
    dc.TransformedRect(m_start.x, m_start.y, m_current.x, m_current.y);
    dc.SetROP2(oldRop);
    dc.SelectObject(old);
}

void CHandTool::Activate() { m_editor->RepaintNow(); }

void CHandTool::OnLButtonDown(std::uint32_t, const CTwipsPoint& point) { Track(point.x / 20, point.y / 20); }

void CHandTool::OnBeginDrag(std::uint32_t, const CTwipsPoint& point) { m_anchor = point; }

void CHandTool::OnDrag(std::uint32_t, const CTwipsPoint& point) {
    const std::int32_t dx = m_anchor.x - point.x;
    const std::int32_t dy = m_anchor.y - point.y;
    // One axis beyond 60 twips is enough to scroll both. Inside the dead zone the anchor stays
    // put, so small moves add up until they count.
    if (std::abs(dx) <= kHandDeadZone && std::abs(dy) <= kHandDeadZone) return;
    if (dx / 20 != 0) m_editor->ScrollHorizontal(dx / 20);
    if (dy / 20 != 0) m_editor->ScrollVertical(dy / 20);
    m_editor->UpdateHScrollBar(true);
    m_editor->UpdateVScrollBar(true);
    m_editor->RepaintNow();
    // Moving the anchor makes the next drag step count only the distance from here.
    m_anchor = point;
}

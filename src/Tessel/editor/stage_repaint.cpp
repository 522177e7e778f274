// Rendering the stage into the off-screen canvas, composing the window image
// with the overlays, and holding both off while updates are suspended.
#include <algorithm>
#include <vector>

#include "Tessel/editor/editor_commands.h"
#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/render_object_tree.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/stage_spatial_index.h"

namespace {

// Rendered rectangles grow by this on every side (stage twips), so that
// anti-aliased edges and line caps are drawn again too.
constexpr std::int32_t kRepaintMargin = 21;

CColor ColorFromColorRef(std::uint32_t colorRef) { return CColor(ColorRefToArgb(colorRef)); }

struct PenSpec {
    CStagePen active;
    CStagePen inactive;
};

constexpr PenSpec kPens[6] = {
    {{0xFF8000, false}, {0xC8C8C8, true}}, {{0xFF8000, true}, {0x808080, true}},
    {{0xFF8000, false}, {0xC8C8C8, false}}, {{0x0080FF, false}, {0xC8C8C8, false}},
    {{0xFF8000, true}, {0xC8C8C8, true}},  {{0x00FF00, false}, {0x00FF00, false}},
};
constexpr std::uint32_t kBrushes[3][2] = {{0xFCD6C5, 0xFFFFFF}, {0xFFFFFF, 0xFFFFFF}, {0xC5D6FC, 0xFFFFFF}};

// The padlock of locked objects, 15 x 15: '.' is the key colour (not
// drawn), '#' the outline, 'o' the body.
constexpr const char* kPadlock[15] = {
    "...............", ".....#####.....", "....##...##....", "...##.....##...", "...#.......#...",
    "...#.......#...", ".#############.", ".#ooooooooooo#.", ".#ooooo#ooooo#.", ".#oooo###oooo#.",
    ".#ooooo#ooooo#.", ".#ooooo#ooooo#.", ".#ooooooooooo#.", ".#############.", "...............",
};
// COLORREF values of the outline and the body.
constexpr CStageBrush kPadlockInk{0x000000};
constexpr CStageBrush kPadlockBody{0x00B0E0};

// Quotient rounded toward plus infinity for the right and bottom edges, as
// the pixel snap of a repainted rectangle wants.
std::int32_t PixelCeil(std::int32_t twips) { return static_cast<std::int32_t>((std::int64_t{twips} + 19) / 20); }

}  // namespace

void CStageEditor::CreatePensAndBrushes() {
    for (int i = 0; i < 6; ++i) {
        m_state->pens[i] = kPens[i].active;
        m_state->pens[i + 6] = kPens[i].inactive;
    }
    for (int i = 0; i < 3; ++i) {
        m_state->brushes[i].color = kBrushes[i][0];
        m_state->brushes[i + 3].color = kBrushes[i][1];
    }
}

void CStageEditor::DeletePensAndBrushes() {
    for (CStagePen& pen : m_state->pens) pen = CStagePen();
    for (CStageBrush& brush : m_state->brushes) brush = CStageBrush();
}

const CStagePen* CStageEditor::GetPen(int index) const {
    if (index < 0 || index >= 6) return nullptr;
    const IStageWindow* window = m_state->canvasWindow;
    const bool focused = window && window->HasFocus();
    return &m_state->pens[focused ? index : index + 6];
}

const CStageBrush* CStageEditor::GetBrush(int index) const {
    if (index < 0 || index >= 3) return nullptr;
    const IStageWindow* window = m_state->canvasWindow;
    const bool focused = window && window->HasFocus();
    return &m_state->brushes[focused ? index : index + 3];
}

void CStageEditor::RepaintAll() {
    CTwipsRect view;
    GetViewRect(view);
    RepaintRect(view);
}

void CStageEditor::RepaintRect(const CTwipsRect& rect) {
    if (!m_state) return;
    CStageEditorState& s = *m_state;
    if (s.refreshSuspendCount > 0) {
        if (s.pendingRefresh.IsEmpty())
            s.pendingRefresh = rect;
        else
            s.pendingRefresh.Union(rect);
        return;
    }
    CTwipsRect area = rect;
    if (!s.pendingRefresh.IsEmpty()) area.Union(s.pendingRefresh);
    area.Normalize();
    area.Inflate(kRepaintMargin, kRepaintMargin);
    std::int32_t x0 = area.xmin, y0 = area.ymin, x1 = area.xmax, y1 = area.ymax;
    StageToView(x0, y0);
    StageToView(x1, y1);
    const CPixelRect pixels{x0 / 20, y0 / 20, PixelCeil(x1), PixelCeil(y1)};
    ++m_renderCount;
    RenderStrip(pixels);
    s.pendingRefresh.SetEmpty();
}

void CStageEditor::RenderStrip(const CPixelRect& pixels) {
    CStageEditorState& s = *m_state;
    CTwipsRect twips;
    twips.Set(pixels.left * 20, pixels.top * 20, pixels.right * 20, pixels.bottom * 20);
    FillPasteboard(pixels);
    CTwipsRect savedClip;
    s.canvas.GetClipRect(savedClip);
    s.canvas.SetClipRectTwips(twips);
    DrawStageBackground();
    s.canvas.SetClipRectTwips(savedClip);
    RenderRegion(twips);
}

void CStageEditor::FillPasteboard(const CPixelRect& pixels) {
    CStageEditorState& s = *m_state;
    // An opaque stage background covers its pixels whole: only the strip's
    // pixels around it need the pasteboard colour. These are the pixels the
    // background's fill writes, a quarter pixel being five twips.
    std::int32_t x0 = 0, y0 = 0, x1 = s.stageWidth * 20, y1 = s.stageHeight * 20;
    StageToView(x0, y0);
    StageToView(x1, y1);
    std::int32_t c0 = (x0 / 5) >> 2, c1 = (x1 / 5) >> 2, r0 = (y0 / 5) >> 2, r1 = (y1 / 5) >> 2;
    if (c0 > c1) std::swap(c0, c1);
    if (r0 > r1) std::swap(r0, r1);
    c0 = std::max(c0, pixels.left);
    c1 = std::min(c1, pixels.right);
    r0 = std::max(r0, pixels.top);
    r1 = std::min(r1, pixels.bottom);
    if (!s.root.GetCurrentLayer().IsSet() || ColorFromColorRef(s.backgroundColor).a != 255 || c0 > c1 || r0 > r1) {
        s.canvas.FillRect(pixels.left, pixels.top, pixels.right, pixels.bottom);
        return;
    }
    if (r0 > pixels.top) s.canvas.FillRect(pixels.left, pixels.top, pixels.right, r0 - 1);
    if (r1 < pixels.bottom) s.canvas.FillRect(pixels.left, r1 + 1, pixels.right, pixels.bottom);
    if (c0 > pixels.left) s.canvas.FillRect(pixels.left, r0, c0 - 1, r1);
    if (c1 < pixels.right) s.canvas.FillRect(c1 + 1, r0, pixels.right, r1);
}

void CStageEditor::DrawStageBackground() {
    CStageEditorState& s = *m_state;
    if (!s.root.GetCurrentLayer().IsSet()) return;
    std::int32_t x0 = 0, y0 = 0, x1 = s.stageWidth * 20, y1 = s.stageHeight * 20;
    StageToView(x0, y0);
    StageToView(x1, y1);
    s.canvas.SetMatrix(CAffineMatrix());
    s.canvas.FillRectTwips(x0, y0, x1, y1, ColorFromColorRef(s.backgroundColor));
    if (s.canvasBorder) s.canvas.RectOutline(x0, y0, x1, y1, CColor(0, 0, 0, 255));
}

void CStageEditor::DrawGrid() {
    CStageEditorState& s = *m_state;
    if (!s.root.GetCurrentLayer().IsSet()) return;
    const std::int32_t dx = RoundHalfAway(s.gridX * s.scale);
    const std::int32_t dy = RoundHalfAway(s.gridY * s.scale);
    if (dx <= 0 || dy <= 0) return;
    std::int32_t x0 = 0, y0 = 0, x1 = s.stageWidth * 20, y1 = s.stageHeight * 20;
    StageToView(x0, y0);
    StageToView(x1, y1);
    const CColor color = ColorFromColorRef(s.gridColor);
    // The border pixel stays free of grid lines.
    const std::int32_t inset = s.canvasBorder ? 20 : 0;
    for (std::int64_t y = std::int64_t{y0} + dy; y < y1; y += dy)
        s.canvas.HLine(static_cast<int>(y), x0 + inset, x1 - inset, color);
    for (std::int64_t x = std::int64_t{x0} + dx; x < x1; x += dx)
        s.canvas.VLine(static_cast<int>(x), y0 + inset, y1 - inset, color);
}

void CStageEditor::RenderRegion(const CTwipsRect& rect) {
    CStageEditorState& s = *m_state;
    CRasterCanvas& canvas = s.canvas;
    CTwipsRect savedClip;
    canvas.GetClipRect(savedClip);
    canvas.SetClipRectTwips(rect);
    canvas.SetMatrix(CAffineMatrix());
    if (s.gridShown) DrawGrid();

    std::int32_t cx0 = rect.xmin, cy0 = rect.ymin, cx1 = rect.xmax, cy1 = rect.ymax;
    ViewToStage(cx0, cy0);
    ViewToStage(cx1, cy1);
    CTwipsRect culling;
    culling.Set(cx0, cy0, cx1, cy1);
    culling.Normalize();
    culling.Inflate(kRepaintMargin, kRepaintMargin);

    canvas.SetLineScale(GetZoomPercent());
    CAffineMatrix view;
    GetViewMatrix(view);
    canvas.SetMatrix(view);
    canvas.SetColorTransform(CFixedCxform());

    if (m_drawBackgroundScenes) m_drawBackgroundScenes(canvas, m_maskDisplay != 0);
    // Bottom first, as the layers and their objects are walked.
    std::vector<CStageIndexHit> candidates;
    s.root.GetSpatialIndex().QueryRect(culling, false, candidates);
    for (const CStageIndexHit& hit : candidates) {
        if (!(hit.layer->mode & 1)) continue;
        const CStagePos object(hit.node);
        CTwipsRect bounds;
        object.GetBounds(bounds);
        object.TransformBounds(bounds);
        if (bounds.Intersects(culling) && IsOwnerVisible(object)) RenderObjectTree(object, canvas);
    }
    DispatchEditorCommand(this, kEditorCmdRegionRendered, reinterpret_cast<std::intptr_t>(&culling));
    canvas.SetMatrix(CAffineMatrix());
    canvas.SetClipRectTwips(savedClip);
}

void CStageEditor::Paint(IStagePainter* painter) {
    if (!m_state) return;
    CStageEditorState& s = *m_state;
    if (s.repaintSuspendCount > 0) {
        s.pendingPaint.Set(0, 0, s.viewWidth - 1, s.viewHeight - 1);
        return;
    }
    if (painter) {
        ++m_paintCount;
        painter->DrawCanvas(s.canvas.GetBitmap());
        if (m_paintMotionPath) m_paintMotionPath(painter);
        if (CTool* tool = GetCurrentTool()) {
            const std::uint32_t flags = tool->GetFlags();
            if ((flags & 0xA0) != 0xA0) DrawSelectionFrames(painter);
            tool->Draw(painter);
        }
        DrawLockMarkers(painter);
        if (s.rulersShown) DrawGuideLines(painter);
    }
    s.pendingPaint.SetEmpty();
}

void CStageEditor::RepaintNow() {
    if (!m_state) return;
    // While repaint is suspended only the request is kept; the window is not
    // asked for a painter it would not be drawn with.
    if (m_state->repaintSuspendCount > 0) {
        Paint(nullptr);
        return;
    }
    if (!m_state->canvasWindow) return;
    IStageWindow* window = m_state->canvasWindow;
    IStagePainter* painter = window->BeginPaint();
    if (!painter) return;
    Paint(painter);
    window->EndPaint(painter);
}

void CStageEditor::DrawSelectionFrames(IStagePainter* painter) {
    CTwipsDC dc(painter);
    CAffineMatrix view;
    GetViewMatrix(view);
    dc.SetMatrix(view);
    const CStagePen* old = dc.SelectObject(GetPen(0));
    const int oldRop = dc.SetROP2(kRopCopyPen);
    for (CStagePos pos : m_state->selection) {
        if (!pos.IsValid()) continue;
        CTwipsRect b;
        pos.GetBounds(b);
        CTwipsPoint corners[4] = {{b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmax, b.ymax}, {b.xmin, b.ymax}};
        CAffineMatrix m;
        pos.GetMatrix(m);
        for (CTwipsPoint& p : corners) m.TransformPoint(p.x, p.y);
        dc.TransformedPolygon(corners, 4);
    }
    dc.SetROP2(oldRop);
    dc.SelectObject(old);
}

bool CStageEditor::IsOwnerLocked(CStagePos pos) const {
    if (!m_isLocked || !pos.IsValid()) return false;
    void* owner = pos.GetOwner();
    return owner && m_isLocked(owner);
}

void CStageEditor::DrawLockMarkers(IStagePainter* painter) {
    if (!m_isLocked || !painter) return;
    const int oldRop = painter->SetRop(kRopCopyPen);
    for (CStagePos pos : m_state->selection) {
        if (!pos.IsValid() || !IsOwnerLocked(pos) || !IsOwnerVisible(pos)) continue;
        CAffineMatrix m;
        pos.GetMatrix(m);
        std::int32_t x = m.tx, y = m.ty;
        StageToView(x, y);
        const int left = x / 20 - 7, top = y / 20 - 8;
        // Runs of one colour along each row; the key colour stays unpainted.
        for (int row = 0; row < 15; ++row) {
            const char* line = kPadlock[row];
            for (int col = 0; col < 15;) {
                const char c = line[col];
                int end = col + 1;
                while (end < 15 && line[end] == c) ++end;
                if (c != '.')
                    painter->FillRect(left + col, top + row, left + end, top + row + 1,
                                      c == '#' ? &kPadlockInk : &kPadlockBody);
                col = end;
            }
        }
    }
    painter->SetRop(oldRop);
}

void CStageEditor::DrawGuideLines(IStagePainter* painter) {
    const CStageEditorState& s = *m_state;
    CAffineMatrix view;
    GetViewMatrix(view);
    const CStagePen* old = painter->SelectPen(GetPen(5));
    for (std::int32_t g : s.guides.horizontal) {
        std::int32_t x = 0, y = g;
        view.TransformPoint(x, y);
        painter->MoveTo(0, y / 20);
        painter->LineTo(s.viewWidth, y / 20);
    }
    for (std::int32_t g : s.guides.vertical) {
        std::int32_t x = g, y = 0;
        view.TransformPoint(x, y);
        painter->MoveTo(x / 20, 0);
        painter->LineTo(x / 20, s.viewHeight);
    }
    painter->SelectPen(old);
}

void CStageEditor::SuspendRefresh(bool resume) {
    CStageEditorState& s = *m_state;
    if (resume)
        s.refreshSuspendCount = std::max(s.refreshSuspendCount - 1, 0);
    else
        ++s.refreshSuspendCount;
    if (s.refreshSuspendCount == 0 && !s.pendingRefresh.IsEmpty()) RepaintRect(s.pendingRefresh);
}

void CStageEditor::SuspendRepaint(bool resume) {
    CStageEditorState& s = *m_state;
    if (resume)
        s.repaintSuspendCount = std::max(s.repaintSuspendCount - 1, 0);
    else
        ++s.repaintSuspendCount;
    if (s.repaintSuspendCount == 0 && !s.pendingPaint.IsEmpty()) {
        RepaintNow();
        // Without a window there is nothing to paint on; the request is done.
        s.pendingPaint.SetEmpty();
    }
}

// The view transform between the canvas window and the stage: conversions,
// zoom, centring, scrolling and the limits that keep the stage reachable.
#include <algorithm>
#include <cmath>

#include "Tessel/editor/stage_editor.h"

namespace {

// Scrollable extent in pixels at 100 percent. ApplyExtents scales it, so 200 percent gives 6554.
constexpr int kBaseExtent = 3277;
constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 1000;
constexpr int kMaxStageSize = 2880;


}  // namespace

// Converts in place: view twips are stage twips times the scale plus the origin, so stage 50 at
// scale 2 with origin 100 gives 200.
void CStageEditor::StageToView(std::int32_t& x, std::int32_t& y) const {
    x = RoundHalfAway(x * m_state->scale + m_state->originX);
    y = RoundHalfAway(y * m_state->scale + m_state->originY);
}

// Needs a scale other than zero; SetZoom and SetViewState let only positive ones in. Rounding
// loses detail when zoomed out: at scale 0.1 with origin 0, stage 14 goes to view 1 and comes back
// as 10.
void CStageEditor::ViewToStage(std::int32_t& x, std::int32_t& y) const {
    x = RoundHalfAway((x - m_state->originX) / m_state->scale);
    y = RoundHalfAway((y - m_state->originY) / m_state->scale);
}

void CStageEditor::GetViewMatrix(CAffineMatrix& out) const {
    const float s = static_cast<float>(m_state->scale);
    out.Set(s, 0, 0, s, RoundHalfAway(m_state->originX), RoundHalfAway(m_state->originY));
}

void CStageEditor::GetInverseViewMatrix(CAffineMatrix& out) const {
    const float s = static_cast<float>(1.0 / m_state->scale);
    // Solving view = stage * scale + origin for the stage divides the origin by the scale too:
    // origin 300 at scale 2 becomes an offset of -150.
    out.Set(s, 0, 0, s, -RoundHalfAway(m_state->originX / m_state->scale),
            -RoundHalfAway(m_state->originY / m_state->scale));
}

int CStageEditor::GetZoomPercent() const { return RoundHalfAway(m_state->scale * 100); }

void CStageEditor::GetViewRect(CTwipsRect& out) const {
    std::int32_t x0 = 0, y0 = 0;
    // The far corner is where the last pixel starts, not where it ends: a width of 100 pixels
    // gives 1980, not 2000.
    std::int32_t x1 = m_state->viewWidth * 20 - 20, y1 = m_state->viewHeight * 20 - 20;
    ViewToStage(x0, y0);
    ViewToStage(x1, y1);
    out.Set(x0, y0, x1, y1);
}

CPixelRect CStageEditor::GetCanvasPixelRect() const {
    int w = 0, h = 0;
    m_state->canvas.GetSize(w, h);
    return {0, 0, w - 1, h - 1};
}

void CStageEditor::GetDefaultViewState(CViewState& out, int mode) const {
    const CStageEditorState& s = *m_state;
    // Centres the stage at scale 1, measuring both sizes to their last pixel: a view of 800 and a
    // stage of 550 give 7990 - 5490 = 2500.
    out.originX = 0.5 * (s.viewWidth * 20 - 20) - 0.5 * (s.stageWidth * 20 - 20);
    out.originY = 0.5 * (s.viewHeight * 20 - 20) - 0.5 * (s.stageHeight * 20 - 20);
    out.scale = 1.0;
    out.extentX = s.extentX;
    out.extentY = s.extentY;
    out.mode = mode;
}

void CStageEditor::GetViewState(CViewState& out) const {
    const CStageEditorState& s = *m_state;
    out.scale = s.scale;
    out.originX = s.originX;
    out.originY = s.originY;
    out.extentX = s.extentX;
    out.extentY = s.extentY;
    out.mode = s.stageMode;
}

// The scrollable extent is centred on the scaled stage. At the highest origin its left edge meets
// the view's left edge, at the lowest its right edge meets the view's right edge. The factor 10 is
// half of 20 twips per pixel. With extent 3277, stage 550, view 800 and scale 1 the range is
// -22270 to 27270. It is ordered only while the extent is no smaller than the view.
void CStageEditor::GetOriginRangeX(double& lowest, double& highest) const {
    const CStageEditorState& s = *m_state;
    lowest = s.viewWidth * 20 - 10 * (s.stageWidth * s.scale + s.extentX);
    highest = 10 * (s.extentX - s.stageWidth * s.scale);
}

void CStageEditor::GetOriginRangeY(double& lowest, double& highest) const {
    const CStageEditorState& s = *m_state;
    lowest = s.viewHeight * 20 - 10 * (s.stageHeight * s.scale + s.extentY);
    highest = 10 * (s.extentY - s.stageHeight * s.scale);
}

namespace {

// Brings the value into [lowest, highest]; true when it moved.
bool ClampInto(double& value, double lowest, double highest) {
    const double clamped = value < lowest ? lowest : value > highest ? highest : value;
    const bool moved = clamped != value;
    value = clamped;
    return moved;
}

}  // namespace

// Depends on the scale, both sizes and the extents, so callers run it after changing these and
// before UpdateToolTransforms, which would otherwise hand out an origin that is about to move.
bool CStageEditor::ClampOrigin() {
    CStageEditorState& s = *m_state;
    double lo = 0, hi = 0;
    GetOriginRangeX(lo, hi);
    const bool movedX = ClampInto(s.originX, lo, hi);
    GetOriginRangeY(lo, hi);
    const bool movedY = ClampInto(s.originY, lo, hi);
    return movedX || movedY;
}

int CStageEditor::GetHScrollPos() const {
    const CStageEditorState& s = *m_state;
    // Counts pixels down from the highest origin, so the position grows as the origin falls. With
    // the range -22270 to 27270 the lowest origin gives 1363 + 1114 = 2477, the extent less the
    // view. The highest gives 1363 - 1364 = -1, because one half is truncated and the other
    // rounded away from zero.
    return static_cast<int>(std::trunc(0.5 * (s.extentX - s.stageWidth * s.scale))) - RoundHalfAway(s.originX / 20);
}

int CStageEditor::GetVScrollPos() const {
    const CStageEditorState& s = *m_state;
    return static_cast<int>(std::trunc(0.5 * (s.extentY - s.stageHeight * s.scale))) - RoundHalfAway(s.originY / 20);
}

namespace {

void UpdateScrollBar(IStageWindow* window, bool vertical, int viewSize, int extent, int position, bool redraw) {
    if (!window) return;
    CScrollBarInfo info;
    if (!window->GetScrollBar(vertical, info)) return;
    info.page = viewSize - 1;
    // The maximum is the last pixel, ends included, and never below the page: view 800 with extent
    // 3277 gives page 799 and maximum 3276.
    info.maximum = std::max(extent - 1, info.page);
    info.minimum = 0;
    // The highest origin can give -1: the bar keeps its position then.
    if (position >= 0) info.position = position;
    window->SetScrollBar(vertical, info, redraw);
}

}  // namespace

void CStageEditor::UpdateHScrollBar(bool redraw) {
    UpdateScrollBar(m_state->canvasWindow, false, m_state->viewWidth, m_state->extentX, GetHScrollPos(), redraw);
}

void CStageEditor::UpdateVScrollBar(bool redraw) {
    UpdateScrollBar(m_state->canvasWindow, true, m_state->viewHeight, m_state->extentY, GetVScrollPos(), redraw);
}

// Tools turn window points into stage points with this matrix, so every change of origin or scale
// has to end up here, or they would act beside the pointer.
void CStageEditor::UpdateToolTransforms() {
    CAffineMatrix inverse;
    GetInverseViewMatrix(inverse);
    CToolArray& tools = m_state->tools;
    for (int i = 0; i < tools.GetCount(); ++i)
        if (CTool* tool = tools.GetAt(i)) tool->SetMatrix(inverse);
    FireStageSignal("ChangeMapMode", 0);
}

// The scale is a parameter because the zoom methods call this before they store the new one.
// Taking at least the view size keeps the origin range from turning over: at 10 percent the base
// is 328, so a view of 800 gets extent 800, both limits coincide and the stage stays centred.
void CStageEditor::ApplyExtents(double scale) {
    CStageEditorState& s = *m_state;
    const int base = RoundHalfAway(scale * kBaseExtent);
    s.extentX = std::max(base, s.viewWidth);
    s.extentY = std::max(base, s.viewHeight);
}

void CStageEditor::RefreshView() {
    RepaintAll();
    RepaintNow();
}

void CStageEditor::SetViewSize(int width, int height, bool repaint) {
    CStageEditorState& s = *m_state;
    // At least one pixel, so a window shrunk to nothing still leaves a size to work with.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == s.viewWidth && height == s.viewHeight) return;
    s.viewWidth = width;
    s.viewHeight = height;
    ApplyExtents(s.scale);
    ClampOrigin();
    UpdateToolTransforms();
    s.canvas.SetSize(width, height);
    if (repaint) RepaintAll();
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
}

void CStageEditor::SetStageSize(CPixelSize& size, bool repaint) {
    CStageEditorState& s = *m_state;
    // The limits are written back to the caller, even when the stage then keeps its size: 5000
    // comes back as 2880.
    size.width = std::clamp(size.width, 1, kMaxStageSize);
    size.height = std::clamp(size.height, 1, kMaxStageSize);
    if (size.width == s.stageWidth && size.height == s.stageHeight) return;
    s.stageWidth = size.width;
    s.stageHeight = size.height;
    ClampOrigin();
    UpdateToolTransforms();
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
    if (repaint) RefreshView();
}

void CStageEditor::SetViewState(const CViewState* view, bool repaint) {
    // Declared outside the branch because view may point to it until the end of the method.
    CViewState fallback;
    if (!view) {
        GetDefaultViewState(fallback, m_state->stageMode);
        view = &fallback;
    }
    CStageEditorState& s = *m_state;
    s.originX = view->originX;
    s.originY = view->originY;
    // A view without a usable zoom keeps the current one.
    if (view->scale != s.scale && std::isfinite(view->scale) && view->scale > 0) {
        s.scale = view->scale;
        FireStageSignal("Zoom", 0);
    }
    s.extentX = view->extentX;
    s.extentY = view->extentY;
    s.stageMode = view->mode;
    // Waits until scale and extents are stored, since the range is worked out from both.
    ClampOrigin();
    UpdateToolTransforms();
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
    if (repaint) RepaintNow();
}

void CStageEditor::CenterStage() {
    CStageEditorState& s = *m_state;
    // Only the stage's half is scaled: view 800, stage 550 and scale 2 give 7990 - 10980 = -2990.
    s.originX = 0.5 * (s.viewWidth * 20 - 20) - 0.5 * (s.stageWidth * 20 - 20) * s.scale;
    s.originY = 0.5 * (s.viewHeight * 20 - 20) - 0.5 * (s.stageHeight * 20 - 20) * s.scale;
    ClampOrigin();
    UpdateToolTransforms();
    RefreshView();
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
}

// Keeps the stage point (x, y) at its place in the view, as far as the origin's limits allow. With
// x 1000 and origin 500, going from scale 1 to 2 moves the origin to -500, and the point stays at
// view 1500.
void CStageEditor::SetZoom(int percent, std::int32_t x, std::int32_t y) {
    CStageEditorState& s = *m_state;
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    // Compares whole percents, so a scale of 1.004 already counts as 100. At a zoom limit this
    // also saves the repaint and the signal.
    if (percent == GetZoomPercent()) return;
    const double next = percent * 0.01;
    ApplyExtents(next);
    // Uses the old scale, so it must come before the new one is stored.
    s.originX += (s.scale - next) * x;
    s.originY += (s.scale - next) * y;
    s.scale = next;
    ClampOrigin();
    UpdateToolTransforms();
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
    RefreshView();
    FireStageSignal("Zoom", 0);
}

void CStageEditor::ZoomIn(std::int32_t x, std::int32_t y) { SetZoom(2 * GetZoomPercent(), x, y); }

// Whole-number halving is not undone by ZoomIn: 25 goes to 12, and doubling gives 24.
void CStageEditor::ZoomOut(std::int32_t x, std::int32_t y) { SetZoom(GetZoomPercent() / 2, x, y); }

void CStageEditor::SetZoomCentered(int percent) {
    std::int32_t x = (m_state->viewWidth * 20 - 20) / 2, y = (m_state->viewHeight * 20 - 20) / 2;
    // SetZoom takes a stage point, so the middle of the view is converted first.
    ViewToStage(x, y);
    SetZoom(percent, x, y);
}

void CStageEditor::ZoomToRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    CStageEditorState& s = *m_state;
    const double sx = (s.viewWidth - 1) * 20.0 / (static_cast<double>(right) - left);
    const double sy = (s.viewHeight - 1) * 20.0 / (static_cast<double>(bottom) - top);
    // A rectangle without extent (or a one-pixel view) gives no finite
    // scale: the view stays as it is.
    if (!std::isfinite(sx) || !std::isfinite(sy)) return;
    // The smaller scale shows the whole rectangle: a view of 801 by 601 and a rectangle of 8000 by
    // 8000 twips give 2 and 1.5, so 150 percent.
    const double fit = std::min(sx, sy);
    const int percent = std::clamp(RoundHalfAway(fit * 100), kMinZoom, kMaxZoom);
    const double next = percent * 0.01;
    ApplyExtents(next);
    // Summed in 64 bits, as two large coordinates could overflow 32.
    const std::int32_t cx = static_cast<std::int32_t>((static_cast<std::int64_t>(left) + right) / 2);
    const std::int32_t cy = static_cast<std::int32_t>((static_cast<std::int64_t>(top) + bottom) / 2);
    // Puts the rectangle's middle at the view's middle: width 801, scale 1.5 and cx 4000 give 8010
    // - 6000 = 2010.
    s.originX = s.viewWidth * 10 - next * cx;
    s.originY = s.viewHeight * 10 - next * cy;
    s.scale = next;
    ClampOrigin();
    UpdateToolTransforms();
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
    RefreshView();
    FireStageSignal("Zoom", 0);
}

// Moves the stored image and draws only what the shift uncovers. Positive pixels lower the origin,
// so the content goes left or up. Scroll bars and the repaint of the window are left to the
// callers.
void CStageEditor::ScrollAxis(bool vertical, int pixels) {
    CStageEditorState& s = *m_state;
    double lo = 0, hi = 0;
    if (vertical)
        GetOriginRangeY(lo, hi);
    else
        GetOriginRangeX(lo, hi);
    double& origin = vertical ? s.originY : s.originX;
    const double next = std::clamp(origin - pixels * 20.0, lo, hi);
    // The shift is what the limits left of the request. If that rounds to zero, say 8 twips, the
    // origin stays too, so it never parts from the image.
    const int shift = RoundHalfAway((origin - next) / 20);
    if (shift == 0) return;
    origin = next;
    UpdateToolTransforms();
    const CPixelRect whole{0, 0, s.viewWidth - 1, s.viewHeight - 1};
    // Nothing of the old image would remain in view, so all of it is drawn.
    if (std::abs(shift) >= (vertical ? s.viewHeight : s.viewWidth)) {
        RenderStrip(whole);
        return;
    }
    CPixelRect strip = whole;
    if (vertical) {
        // Stored bottom row first, the image moving up is the store moving down.
        s.canvas.ScrollRows(s.canvas.IsScreenLayout() ? shift : -shift);
        if (shift > 0)
            strip.top = s.viewHeight - shift;
        else
            strip.bottom = -shift - 1;
    } else {
        // The strip here is one column wider than the shift: 5 pixels in a view of 800 redraw
        // columns 794 to 799. The vertical strip has exactly as many rows as the shift.
        s.canvas.ScrollPixels(shift);
        if (shift > 0)
            strip.left = s.viewWidth - shift - 1;
        else
            strip.right = -shift;
    }
    RenderStrip(strip);
}

void CStageEditor::ScrollHorizontal(int pixels) { ScrollAxis(false, pixels); }

void CStageEditor::ScrollVertical(int pixels) { ScrollAxis(true, pixels); }

// Each axis draws its own strip into the canvas, then a single repaint shows both. The bars follow
// the scrolling because their positions come from the new origin.
void CStageEditor::Scroll(int dx, int dy) {
    if (dx) ScrollHorizontal(dx);
    if (dy) ScrollVertical(dy);
    UpdateHScrollBar(true);
    UpdateVScrollBar(true);
    RepaintNow();
}

void CStageEditor::OnHScroll(int pixels) {
    ScrollHorizontal(pixels);
    UpdateHScrollBar(true);
    RepaintNow();
}

void CStageEditor::OnVScroll(int pixels) {
    ScrollVertical(pixels);
    UpdateVScrollBar(true);
    RepaintNow();
}

/*
 * Turns mouse drags and clicks into figures: a tool collects points in model twips, shows the
 * figure while it grows, and on completion hands a built shape or its raw points to the editor.
 * CShapeDrawTool supplies snapping, selection filtering and the feedback cycle, in which
 * ShowFeedback measures the figure by drawing it once and then has the window repaint, which draws
 * it again. The line, oval, rectangle, round rectangle, polygon and star tools use that cycle; the
 * pencil and pen override Draw and request full repaints. The motion-path tools at the end replace
 * Commit, so the same gestures yield a path instead of a shape.
 */
#include "Tessel/editor/draw_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <numbers>

#include "Tessel/core/values/truncate.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/twips_dc.h"

namespace {

// Slopes that split the line tool's Shift snapping into 0, 45 and 90 degrees
// (tan 22.5 and tan 67.5 degrees).
constexpr double kTan22 = 0.41421356;
constexpr double kTan67 = 2.41421356;
// Pixels around a figure's reach that a window's line drawing may still
// touch (its rounding of cosmetic pens).
constexpr int kOverlayMargin = 2;
// Handle boxes of the pen in view twips.
constexpr int kHandle = 40;
constexpr int kKnob = 60;

std::int32_t Trunc(double value) { return TruncToInt32(value); }

// Selects a pen, brush and raster mode for a scope and puts them back.
class CDrawScope {
public:
    // The members are initialised in the order of their declaration, so pen, brush and mode are
    // exchanged here and put back in reverse. The device context must outlive the scope.
    CDrawScope(CTwipsDC& dc, const CStagePen* pen, const CStageBrush* brush, int rop)
        : m_dc(dc), m_pen(dc.SelectObject(pen)), m_brush(dc.SelectObject(brush)), m_rop(dc.SetROP2(rop)) {}
    ~CDrawScope() {
        m_dc.SetROP2(m_rop);
        m_dc.SelectObject(m_brush);
        m_dc.SelectObject(m_pen);
    }
    CDrawScope(const CDrawScope&) = delete;
    CDrawScope& operator=(const CDrawScope&) = delete;

private:
    CTwipsDC& m_dc;
    const CStagePen* m_pen;
    const CStageBrush* m_brush;
    int m_rop;
};

// The end that squares the drag (oval and rectangle with Shift): the larger
// extent wins and the pointer's quadrant is kept, except that a zero extent
// takes the negative sign.
CTwipsPoint SquareEnd(const CTwipsPoint& start, const CTwipsPoint& point) {
    const std::int32_t dx = point.x - start.x, dy = point.y - start.y;
    // The 64-bit product cannot overflow for long drags. Its sign picks the diagonal: dx = 100 and
    // dy = -30 give s = -1 and the end (100, -100) relative to the start, still in the pointer's
    // quadrant.
    const std::int32_t s = (static_cast<std::int64_t>(dx) * dy > 0) ? 1 : -1;
    if (std::abs(dy) < std::abs(dx)) return {point.x, start.y + s * dx};
    return {start.x + s * dy, point.y};
}

// The point at least kMinShapeDrag from the origin on one axis.
CTwipsPoint AtLeastMinimum(const CTwipsPoint& origin, const CTwipsPoint& point) {
    // One axis reaching the minimum is enough to keep the pointer as it is. Otherwise both are
    // replaced, and the result lies on the positive side of the origin whatever the direction of
    // the drag.
    if (std::abs(point.x - origin.x) < kMinShapeDrag && std::abs(point.y - origin.y) < kMinShapeDrag)
        return {origin.x + kMinShapeDrag, origin.y + kMinShapeDrag};
    return point;
}

// A view-twips handle square: filled with the brush, outlined with the pen.
void DrawHandleSquare(CTwipsDC& dc, const CAffineMatrix& toView, CTwipsPoint p, const CStageBrush* brush) {
    toView.TransformPoint(p.x, p.y);
    dc.FillRect(p.x - kHandle, p.y - kHandle, p.x + kHandle, p.y + kHandle, brush);
    dc.DrawRect(p.x - kHandle, p.y - kHandle, p.x + kHandle, p.y + kHandle);
}

void DrawHandleKnob(CTwipsDC& dc, const CAffineMatrix& toView, CTwipsPoint p) {
    toView.TransformPoint(p.x, p.y);
    dc.DrawEllipse(p.x - kHandle, p.y - kHandle, p.x + kKnob, p.y + kKnob);
}

}  // namespace

// --- The base -----------------------------------------------------------------

void CShapeDrawTool::ClientToModel(CTwipsPoint& out, int x, int y) const {
    // Snapping works on model coordinates and so has to follow the base conversion. Without an
    // editor state the point stays as converted.
    CMouseTracker::ClientToModel(out, x, y);
    if (m_editor && m_editor->HasState()) m_editor->SnapPointToGridAndGuides(out.x, out.y);
}

// Reduces the selection to what this tool accepts, and sets it only if the filter really removed
// or changed something. The list is emptied before PrepareTargets gets it, and the call is skipped
// when nothing is left selected.
void CShapeDrawTool::Activate() {
    if (!m_editor || !m_editor->HasState()) return;
    CStageObjectList filtered = m_editor->GetSelection();
    m_editor->FilterForTool(filtered, this);
    if (filtered.Differs(m_editor->GetSelection())) m_editor->SetSelection(filtered, true);
    if (!filtered.IsEmpty()) {
        filtered.Clear();
        m_editor->PrepareTargets(filtered, true, true);
    }
}

bool CShapeDrawTool::HasLayer() const {
    return m_editor && m_editor->HasState() && m_editor->GetCurrentLayer().IsValid();
}

// Goes the way of ClientToModel backwards: m_matrix maps view to model, so its inverse gives view
// twips, and 20 of them make a pixel. A view position of 400 twips is passed to Track as 20.
// Without a usable layer no tracking starts.
bool CShapeDrawTool::Press(const CTwipsPoint& point) {
    if (!HasLayer()) return false;
    CAffineMatrix toView;
    m_matrix.Invert(toView);
    std::int32_t x = point.x, y = point.y;
    toView.TransformPoint(x, y);
    return Track(x / 20, y / 20);
}

// Runs Draw twice for a visible update: here into a painter that only records the reach, and again
// when the window paints. Draw therefore has to produce the same figure both times from the tool's
// state. The m_shown members describe what the window is believed to show, and decide whether a
// small repaint will do.
void CShapeDrawTool::ShowFeedback(bool show) {
    m_feedback = show;
    if (!m_editor || !m_editor->HasState()) return;
    CReachPainter reach;
    Draw(&reach);
    const bool drawn = !reach.IsEmpty();
    // While the window shows this tool's last paint and nothing else has
    // changed since, the old and the new figure's pixels are all that a
    // paint changes: only they are painted again, from the composed image
    // with every overlay.
    const bool partial = m_shownKnown && m_editor->GetPaintMark() == m_shownMark;
    // When nothing is drawn now, the old rectangle still has to be repainted to remove the
    // previous figure.
    CPixelRect changed = drawn ? reach.GetReach() : m_shown;
    if (partial && m_shownDrawn) changed = UnionRect(changed, m_shown);
    const int paints = m_editor->GetPaintCount();
    if (!partial)
        m_editor->RepaintNow();
    else if (drawn || m_shownDrawn)
        m_editor->RepaintNowWithin({changed.left - kOverlayMargin, changed.top - kOverlayMargin,
                                    changed.right + kOverlayMargin, changed.bottom + kOverlayMargin});
    // A changed paint count proves that the request led to a paint, so the new figure and the mark
    // can be recorded as shown.
    if (m_editor->GetPaintCount() != paints) {
        m_shown = reach.GetReach();
        m_shownDrawn = drawn;
        m_shownKnown = true;
        m_shownMark = m_editor->GetPaintMark();
    } else if (partial) {
        // Not painted (out of view, or held while repaint is suspended): the
        // window may still show the old figure as well as the new.
        m_shown = changed;
        // Keeping the union as the shown area makes the next partial repaint cover both figures,
        // so no remains of the older one are left.
        m_shownDrawn = drawn || m_shownDrawn;
    } else {
        // A full repaint that did not happen leaves the window's content unknown; the next call
        // asks for a full one again.
        m_shownKnown = false;
    }
}

// Sets up the model-to-view matrix and the inverting pen, so that a tool's DrawFeedback can work
// in model twips. The scope restores the pen, brush and mode afterwards.
void CShapeDrawTool::Draw(IStagePainter* painter) {
    if (!m_feedback || !painter) return;
    CTwipsDC dc(painter);
    CAffineMatrix toView;
    m_matrix.Invert(toView);
    dc.SetMatrix(toView);
    CDrawScope scope(dc, m_editor->GetPen(0), nullptr, kRopNotXorPen);
    DrawFeedback(dc);
}

// --- Line, oval and rectangle -------------------------------------------------

void CTwoPointTool::OnBeginDrag(std::uint32_t, const CTwipsPoint& point) {
    m_start = m_end = point;
    ShowFeedback(true);
}

void CTwoPointTool::OnDrag(std::uint32_t flags, const CTwipsPoint& point) {
    m_end = (flags & kMouseShift) ? Constrain(point) : point;
    ShowFeedback(true);
}

// The release point is ignored: the figure ends where the last OnDrag left it, with the Shift
// constraint already applied. Feedback goes off before Commit, so a repaint caused by it no longer
// draws the outline over the new shape.
void CTwoPointTool::OnEndDrag(std::uint32_t, const CTwipsPoint&) {
    m_feedback = false;
    Commit();
    m_editor->RepaintNow();
}

void CTwoPointTool::OnCancelDrag(std::uint32_t, const CTwipsPoint&) { ShowFeedback(false); }

// Picks the direction by slope: relative to the start, (100, 20) has slope 0.2 and becomes (100,
// 0), (100, 50) has 0.5 and becomes (100, 100), and (10, 100) has 10 and becomes (0, 100).
CTwipsPoint CLineTool::Constrain(const CTwipsPoint& point) const {
    const std::int32_t dx = point.x - m_start.x, dy = point.y - m_start.y;
    // A vertical drag is answered first, because the slope below divides by dx.
    if (dx == 0) return {m_start.x, point.y};
    const double t = std::abs(static_cast<double>(dy) / dx);
    if (t > kTan22 && t < kTan67) {
        const std::int32_t s = (static_cast<std::int64_t>(dx) * dy > 0) ? 1 : -1;
        if (std::abs(dx) > std::abs(dy)) return {point.x, m_start.y + s * dx};
        return {m_start.x + s * dy, point.y};
    }
    if (t <= kTan22) return {point.x, m_start.y};
    return {m_start.x, point.y};
}

void CLineTool::DrawFeedback(CTwipsDC& dc) {
    dc.TransformedMoveTo(m_start.x, m_start.y);
    dc.TransformedLineTo(m_end.x, m_end.y);
}

void CLineTool::Commit() {
    CStagePos shape;
    BuildLineShape(shape, m_start.x, m_start.y, m_end.x, m_end.y, m_editor->GetCurrentLineStyle());
    m_editor->DrawBuiltShape(shape);
}

CTwipsPoint COvalTool::Constrain(const CTwipsPoint& point) const { return SquareEnd(m_start, point); }

void COvalTool::DrawFeedback(CTwipsDC& dc) { dc.TransformedEllipse(m_start.x, m_start.y, m_end.x, m_end.y); }

void COvalTool::Commit() {
    CStagePos shape;
    BuildOvalShape(shape, m_start.x, m_start.y, m_end.x, m_end.y, m_editor->GetCurrentLineStyle(),
                   m_editor->GetCurrentFillStyle());
    m_editor->DrawBuiltShape(shape);
}

CTwipsPoint CRectangleTool::Constrain(const CTwipsPoint& point) const { return SquareEnd(m_start, point); }

// The four corners are transformed one by one, so the outline also follows a matrix that rotates
// or skews. Each side is drawn once; with an inverting pen a second pass over the same pixels
// would erase it.
void CRectangleTool::DrawFeedback(CTwipsDC& dc) {
    dc.TransformedMoveTo(m_start.x, m_start.y);
    dc.TransformedLineTo(m_end.x, m_start.y);
    dc.TransformedLineTo(m_end.x, m_end.y);
    dc.TransformedLineTo(m_start.x, m_end.y);
    dc.TransformedLineTo(m_start.x, m_start.y);
}

void CRectangleTool::Commit() {
    CStagePos shape;
    BuildRectangleShape(shape, m_start.x, m_start.y, m_end.x, m_end.y, m_editor->GetCurrentLineStyle(),
                        m_editor->GetCurrentFillStyle(), true);
    m_editor->DrawBuiltShape(shape);
}

// --- Round rectangle, polygon and star --------------------------------------

void CMinimumDragTool::OnBeginDrag(std::uint32_t, const CTwipsPoint& point) {
    m_origin = point;
    // The pointer starts at the minimum distance, so a figure is visible at once and a release
    // without any movement still builds one of that size.
    m_pointer = {point.x + kMinShapeDrag, point.y + kMinShapeDrag};
    ShowFeedback(true);
}

void CMinimumDragTool::OnDrag(std::uint32_t, const CTwipsPoint& point) {
    m_pointer = AtLeastMinimum(m_origin, point);
    ShowFeedback(true);
}

void CRoundRectTool::OnEndDrag(std::uint32_t, const CTwipsPoint&) {
    m_feedback = false;
    // The outline is computed again from the last pointer position, so the shape does not depend
    // on a paint having taken place since.
    ComputeOutline();
    CStagePos shape;
    BuildRoundRectShape(shape, m_outline, m_editor->GetCurrentLineStyle(), m_editor->GetCurrentFillStyle());
    m_editor->DrawBuiltShape(shape);
    m_editor->RepaintNow();
}

// Writes 20 points, five for each corner, as x and y pairs into m_outline. A corner is a quarter
// of one small oval around the zero point, moved to its place by an offset.
void CRoundRectTool::ComputeOutline() {
    const std::int32_t left = std::min(m_origin.x, m_pointer.x), right = std::max(m_origin.x, m_pointer.x);
    const std::int32_t top = std::min(m_origin.y, m_pointer.y), bottom = std::max(m_origin.y, m_pointer.y);
    // The radius is limited to half of each side, so opposite corners cannot overlap: a box of 200
    // x 1000 with radius 300 gets corners of 100.
    const std::int32_t r = std::min({m_radius, (right - left) / 2, (bottom - top) / 2});
    OvalPath oval;
    BuildOvalPath(-r, -r, r, r, oval);
    const CTwipsPoint offsets[4] = {{right - r, bottom - r}, {left + r, bottom - r}, {left + r, top + r},
                                    {right - r, top + r}};
    int out = 0;
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 5; ++j) {
            // Corner k takes the oval's points 14 + 4k to 18 + 4k modulo 16: 14, 15, 0, 1, 2 for
            // the first and 2 to 6 for the second. Neighbours share an oval point, which the
            // offsets pull apart into the ends of a straight side.
            const DoublePoint& p = oval.points[static_cast<std::size_t>((14 + 4 * k + j) % 16)];
            m_outline[out++] = p.x + offsets[k].x;
            m_outline[out++] = p.y + offsets[k].y;
        }
}

void CRoundRectTool::DrawFeedback(CTwipsDC& dc) {
    ComputeOutline();
    auto x = [this](int i) { return Trunc(m_outline[2 * i]); };
    auto y = [this](int i) { return Trunc(m_outline[2 * i + 1]); };
    dc.TransformedMoveTo(x(0), y(0));
    for (int k = 0; k < 4; ++k) {
        // The five points of a corner are start, control, middle, control and end, hence two
        // curves. The line then leads to the next corner's start, and from the last corner back to
        // point 0.
        const int a = 5 * k;
        dc.TransformedCurveTo(x(a + 1), y(a + 1), x(a + 2), y(a + 2));
        dc.TransformedCurveTo(x(a + 3), y(a + 3), x(a + 4), y(a + 4));
        const int next = k < 3 ? a + 5 : 0;
        dc.TransformedLineTo(x(next), y(next));
    }
}

// --- Polygon ------------------------------------------------------------------

void ComputePolygonPoints(int count, const CTwipsPoint& centre, const CTwipsPoint& vertex, CTwipsPoint* out) {
    if (count <= 0 || !out) return;
    if (vertex == centre) {
        std::fill(out, out + count, centre);
        return;
    }
    out[0] = vertex;
    const double dx = vertex.x - centre.x, dy = vertex.y - centre.y;
    const double a = 2 * std::numbers::pi / count;
    const double c = std::cos(a), s = std::sin(a);
    double vx = dx, vy = dy;
    for (int j = 1; j < count; ++j) {
        // The old vx is needed for both new components, so the new one waits in nx. The vector
        // stays in double and only the output is truncated, which keeps rounding errors from
        // adding up round the polygon.
        const double nx = vx * c - vy * s;
        vy = vx * s + vy * c;
        vx = nx;
        out[j] = {Trunc(vx + centre.x), Trunc(vy + centre.y)};
    }
}

void CPolygonTool::SetVertexCount(int count) { ResizePointArray(m_points, m_count, count); }

void CPolygonTool::OnEndDrag(std::uint32_t, const CTwipsPoint&) {
    m_feedback = false;
    // Commit reads m_points, so they are brought up to the last pointer position first.
    ComputePolygonPoints(m_count, m_origin, m_pointer, m_points.data());
    Commit();
    m_editor->RepaintNow();
}

void CPolygonTool::DrawFeedback(CTwipsDC& dc) {
    ComputePolygonPoints(m_count, m_origin, m_pointer, m_points.data());
    dc.TransformedPolygon(m_points.data(), m_count);
    // The line from centre to pointer uses another pen; the former one is selected again, so the
    // enclosing scope finds the state it set up.
    const CStagePen* old = dc.SelectObject(m_editor->GetPen(1));
    dc.TransformedMoveTo(m_origin.x, m_origin.y);
    dc.TransformedLineTo(m_pointer.x, m_pointer.y);
    dc.SelectObject(old);
}

void CPolygonTool::Commit() {
    CStagePos shape;
    BuildPolygonShape(shape, m_points.data(), m_count, m_editor->GetCurrentLineStyle(),
                      m_editor->GetCurrentFillStyle());
    m_editor->DrawBuiltShape(shape);
}

// --- Star ---------------------------------------------------------------------

void CStarTool::SetPointCount(int count) {
    if (count == m_count) return;
    m_count = count;
    m_outer.assign(static_cast<std::size_t>(count), CTwipsPoint());
    m_inner.assign(static_cast<std::size_t>(count), CTwipsPoint());
}

void CStarTool::Activate() {
    CShapeDrawTool::Activate();
    m_phase = false;
}

// Alternates outer and inner points by turning a unit vector half a step at a time. For 5 points
// the half step is 36 degrees: outer points lie at 0, 72, 144 and so on from the pointer's
// direction, inner ones at 36, 108 and on. The outer radius is the pointer's distance, the inner
// one comes from the first drag.
void CStarTool::ComputePoints() {
    const double dx = m_pointer.x - m_origin.x, dy = m_pointer.y - m_origin.y;
    const double f = std::hypot(dx, dy);
    // With the pointer on the centre there is no direction to normalise, and the division below
    // would be by zero; the points all collapse onto the centre.
    if (f == 0) {
        std::fill(m_outer.begin(), m_outer.end(), m_origin);
        std::fill(m_inner.begin(), m_inner.end(), m_origin);
        return;
    }
    const double ux = dx / f, uy = dy / f;
    const double h = std::numbers::pi / m_count;
    const double c = std::cos(h), s = std::sin(h);
    double vx = ux, vy = uy;  // the unit vector turned by the steps so far
    for (int i = 0; i < m_count; ++i) {
        m_outer[static_cast<std::size_t>(i)] = {Trunc(m_origin.x + f * vx), Trunc(m_origin.y + f * vy)};
        double nx = vx * c - vy * s;
        vy = vx * s + vy * c;
        vx = nx;
        m_inner[static_cast<std::size_t>(i)] = {Trunc(m_origin.x + m_firstRadius * vx),
                                                Trunc(m_origin.y + m_firstRadius * vy)};
        nx = vx * c - vy * s;
        vy = vx * s + vy * c;
        vx = nx;
    }
}

// The star takes two drags round one centre. The base method sets m_origin to the pressed point,
// so in the second phase the centre of the first drag is put back; the pointer keeps its new
// start.
void CStarTool::OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) {
    const CTwipsPoint centre = m_origin;
    CMinimumDragTool::OnBeginDrag(flags, point);
    if (m_phase) m_origin = centre;
}

void CStarTool::OnEndDrag(std::uint32_t, const CTwipsPoint&) {
    m_feedback = false;
    // The end of the first drag only stores the radius and switches the phase; the shape is made
    // at the end of the second.
    if (!m_phase) {
        m_firstRadius = Trunc(std::hypot(m_pointer.x - m_origin.x, m_pointer.y - m_origin.y));
        m_phase = true;
        m_editor->RepaintNow();
        return;
    }
    ComputePoints();
    m_editor->AddStarShape(m_outer.data(), m_inner.data(), m_count);
    m_phase = false;
    m_editor->RepaintNow();
}

void CStarTool::OnCancelDrag(std::uint32_t, const CTwipsPoint&) {
    m_feedback = false;
    // Activate also resets the phase, so cancelling the second drag discards the first radius and
    // the star starts again from its centre.
    Activate();
    m_editor->RepaintNow();
}

void CStarTool::DrawCircle(CTwipsDC& dc, std::int32_t radius) const {
    const CStagePen* old = dc.SelectObject(m_editor->GetPen(1));
    dc.TransformedEllipse(m_origin.x - radius, m_origin.y - radius, m_origin.x + radius, m_origin.y + radius);
    dc.SelectObject(old);
}

void CStarTool::DrawFeedback(CTwipsDC& dc) {
    if (!m_phase) {
        DrawCircle(dc, Trunc(std::hypot(m_pointer.x - m_origin.x, m_pointer.y - m_origin.y)));
        return;
    }
    ComputePoints();
    dc.TransformedMoveTo(m_outer[0].x, m_outer[0].y);
    for (int i = 0; i < m_count; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        dc.TransformedLineTo(m_inner[k].x, m_inner[k].y);
        // The modulo leads the last inner point back to the first outer one and so closes the
        // outline.
        const CTwipsPoint& next = m_outer[(k + 1) % m_outer.size()];
        dc.TransformedLineTo(next.x, next.y);
    }
}

// Between the two drags m_feedback is off and the base method draws nothing, so the first circle
// is drawn here, depending on the phase alone. ShowFeedback measures through this method too,
// which puts the circle into the repainted area.
void CStarTool::Draw(IStagePainter* painter) {
    if (m_phase && painter) {
        // The first radius stays shown between the two drags.
        CTwipsDC dc(painter);
        CAffineMatrix toView;
        m_matrix.Invert(toView);
        dc.SetMatrix(toView);
        CDrawScope scope(dc, m_editor->GetPen(1), nullptr, kRopNotXorPen);
        DrawCircle(dc, m_firstRadius);
    }
    CShapeDrawTool::Draw(painter);
}

// --- Pencil -------------------------------------------------------------------

void CPencilTool::Activate() {
    CShapeDrawTool::Activate();
    FreePoints();
}

void CPencilTool::FreePoints() {
    // The swap with an empty vector gives the memory back; clear would keep the capacity of a long
    // stroke.
    std::vector<DoublePoint>().swap(m_points);
    m_count = 0;
}

int CPencilTool::GetStrokeWidth() const { return m_editor->GetLineWidthPixels(); }

void CPencilTool::OnBeginDrag(std::uint32_t, const CTwipsPoint& point) {
    // The size of m_points is the room available and m_count the part in use, so the vector may
    // only be read up to m_count. A single point shows nothing in Draw, hence no repaint yet.
    if (m_points.empty()) m_points.resize(kPencilBlock);
    m_points[0] = {static_cast<double>(point.x), static_cast<double>(point.y)};
    m_count = 1;
    m_stroking = true;
}

void CPencilTool::OnDrag(std::uint32_t, const CTwipsPoint& point) {
    // Room grows by whole blocks, so the vector is not resized for each mouse move.
    if (m_count >= static_cast<int>(m_points.size())) m_points.resize(m_points.size() + kPencilBlock);
    m_points[static_cast<std::size_t>(m_count++)] = {static_cast<double>(point.x), static_cast<double>(point.y)};
    m_editor->RepaintNow();
}

// Joins the ends by moving the last point exactly onto the first when both axes are closer than
// the limit. Strokes of one or two points are left alone, as a short line would otherwise shrink
// to a point.
void CPencilTool::CloseStroke() {
    if (m_count <= 2) return;
    const DoublePoint& first = m_points[0];
    DoublePoint& last = m_points[static_cast<std::size_t>(m_count - 1)];
    if (std::abs(last.x - first.x) < kPencilCloseDistance && std::abs(last.y - first.y) < kPencilCloseDistance)
        last = first;
}

// The order matters: m_stroking goes off so that a repaint no longer draws the raw stroke, the
// ends are joined before Commit reads the points, and the points are released only after it.
void CPencilTool::OnEndDrag(std::uint32_t, const CTwipsPoint&) {
    m_stroking = false;
    CloseStroke();
    Commit();
    FreePoints();
    m_editor->RepaintNow();
}

void CPencilTool::Commit() {
    CStagePos shape;
    BuildPencilShape(shape, m_points.data(), m_count, m_editor->GetCurrentLineStyle(),
                     m_editor->GetCurrentFillStyle());
    m_editor->DrawBuiltShape(shape);
}

void CPencilTool::OnCancelDrag(std::uint32_t, const CTwipsPoint&) {
    m_stroking = false;
    // The buffer is kept for the next stroke; a count of 0 is enough to make its content void.
    m_count = 0;
    m_editor->RepaintNow();
}

// Draws straight in pixels and depends on m_stroking rather than m_feedback. The points are
// converted on each paint, so the stroke follows the current matrix.
void CPencilTool::Draw(IStagePainter* painter) {
    if (!m_stroking || !painter || m_count < 2) return;
    CAffineMatrix toView;
    m_matrix.Invert(toView);
    std::vector<CPixelPoint> pixels(static_cast<std::size_t>(m_count));
    for (int i = 0; i < m_count; ++i) {
        std::int32_t x = Trunc(m_points[static_cast<std::size_t>(i)].x);
        std::int32_t y = Trunc(m_points[static_cast<std::size_t>(i)].y);
        toView.TransformPoint(x, y);
        pixels[static_cast<std::size_t>(i)] = {x / 20, y / 20};
    }
    // The stroke is painted, not inverted, in black; a wide pen is laid as
    // parallel one-pixel lines across the stroke's minor axis.
    static const CStagePen black{0, false};
    const CStagePen* oldPen = painter->SelectPen(&black);
    const int oldRop = painter->SetRop(kRopCopyPen);
    const int width = std::max(GetStrokeWidth(), 1);
    for (int i = 1; i < m_count; ++i) {
        const CPixelPoint a = pixels[static_cast<std::size_t>(i - 1)], b = pixels[static_cast<std::size_t>(i)];
        const bool steep = std::abs(b.y - a.y) > std::abs(b.x - a.x);
        // Gives exactly width lines, with the extra one on the positive side for even widths: 3
        // runs from -1 to 1, 4 from -1 to 2, and 1 only over 0. Steep segments are widened
        // sideways, flat ones up and down.
        for (int k = -(width - 1) / 2; k <= width / 2; ++k) {
            const int ox = steep ? k : 0, oy = steep ? 0 : k;
            painter->MoveTo(a.x + ox, a.y + oy);
            painter->LineTo(b.x + ox, b.y + oy);
        }
    }
    painter->SetRop(oldRop);
    painter->SelectPen(oldPen);
}

// --- Pen ----------------------------------------------------------------------

void CPenTool::Activate() {
    CShapeDrawTool::Activate();
    Reset();
}

void CPenTool::Reset() {
    if (!m_path.IsEmpty()) m_path.Clear();
    m_started = false;
    m_dragging = false;
}

// Leaving the tool completes an open path. The m_committing flag stops a Deactivate that arrives
// during Commit from finishing the same path a second time.
void CPenTool::Deactivate() {
    if (!m_committing && !m_path.IsEmpty()) Finish();
}

// The first press only fixes the start of the path. Later presses set an anchor and start
// tracking, so that a drag can bend the new segment; m_cancelled is cleared before, because it
// belongs to this press alone.
void CPenTool::OnLButtonDown(std::uint32_t, const CTwipsPoint& point) {
    if (!HasLayer()) return;
    if (!m_started) {
        m_path.start = m_previous = point;
        return;
    }
    m_anchor = m_drag = point;
    m_cancelled = false;
    Press(point);
}

// The first release makes the path started; a later one adds a straight segment, unless the drag
// was cancelled, in which case the path stays as it was.
void CPenTool::OnLButtonUp(std::uint32_t, const CTwipsPoint& point) {
    if (!HasLayer()) return;
    if (!m_started) {
        m_started = true;
    } else if (!m_cancelled) {
        m_path.AddLine(point.x, point.y);
        m_previous = point;
    }
    m_editor->RepaintNow();
}

void CPenTool::OnBeginDrag(std::uint32_t, const CTwipsPoint&) {
    m_dragging = true;
    m_editor->RepaintNow();
}

void CPenTool::OnDrag(std::uint32_t, const CTwipsPoint& point) {
    m_drag = point;
    m_editor->RepaintNow();
}

void CPenTool::OnEndDrag(std::uint32_t, const CTwipsPoint& point) {
    m_dragging = false;
    // The control point is the pointer mirrored at the anchor: anchor (100, 100) and release at
    // (140, 100) give the control (60, 100). The curve ends at the anchor, not at the release
    // point.
    m_path.AddCurve(2 * m_anchor.x - point.x, 2 * m_anchor.y - point.y, m_anchor.x, m_anchor.y);
    m_previous = m_anchor;
    m_editor->RepaintNow();
}

void CPenTool::OnCancelDrag(std::uint32_t, const CTwipsPoint&) {
    m_cancelled = true;
    m_dragging = false;
    m_editor->RepaintNow();
}

// Completes the path and readies the tool for a new one. The result is true whenever the path had
// a node, even if Commit threw; a start without nodes is merely dropped and gives false.
bool CPenTool::Finish() {
    m_editor->SuspendRepaint(false);
    bool made = false;
    if (!m_path.IsEmpty()) {
        CPenNode& last = m_path.GetLast();
        // An end within the distance on both axes, the limit included, is moved onto the start, so
        // the figure closes exactly. A curve keeps its control point.
        if (std::abs(last.end.x - m_path.start.x) <= kPenCloseDistance &&
            std::abs(last.end.y - m_path.start.y) <= kPenCloseDistance)
            last.end = m_path.start;
        m_committing = true;
        try {
            Commit();
        } catch (const std::exception&) {
            // The path is dropped; the tool starts over.
        }
        m_committing = false;
        m_path.Clear();
        m_started = false;
        m_editor->RepaintNow();
        made = true;
    } else if (m_started) {
        m_started = false;
        m_editor->RepaintNow();
    }
    m_editor->SuspendRepaint(true);
    return made;
}

void CPenTool::Commit() { m_editor->AddPenShape(m_path); }

// Draws in two passes: first the segments with the control lines of the curves, then the handles,
// which thus lie on top. It expects the model-to-view matrix to be set in the device context.
void CPenTool::DrawPath(CTwipsDC& dc) const {
    CAffineMatrix toView;
    dc.GetMatrix(toView);
    dc.TransformedMoveTo(m_path.start.x, m_path.start.y);
    CTwipsPoint previous = m_path.start;
    for (const CPenNode& node : m_path.GetNodes()) {
        if (!node.curved) {
            dc.TransformedLineTo(node.end.x, node.end.y);
        } else {
            dc.TransformedCurveTo(node.control.x, node.control.y, node.end.x, node.end.y);
            const CStagePen* old = dc.SelectObject(m_editor->GetPen(1));
            // The control lines begin at the segment's start and finish at its end, which leaves
            // the current position where the next segment has to continue.
            dc.TransformedMoveTo(previous.x, previous.y);
            dc.TransformedLineTo(node.control.x, node.control.y);
            dc.TransformedLineTo(node.end.x, node.end.y);
            dc.SelectObject(old);
        }
        previous = node.end;
    }
    const CStagePen* oldPen = dc.SelectObject(m_editor->GetPen(2));
    const CStageBrush* brush = m_editor->GetBrush(1);
    const CStageBrush* oldBrush = dc.SelectObject(brush);
    DrawHandleSquare(dc, toView, m_path.start, brush);
    for (const CPenNode& node : m_path.GetNodes()) {
        if (node.curved) DrawHandleKnob(dc, toView, node.control);
        DrawHandleSquare(dc, toView, node.end, brush);
    }
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// Previews the segment that a release at m_drag would add, using the same mirrored control point
// as OnEndDrag. The line through both knobs shows the tangent at the anchor.
void CPenTool::DrawDragFeedback(CTwipsDC& dc) const {
    CAffineMatrix toView;
    dc.GetMatrix(toView);
    const CTwipsPoint c{2 * m_anchor.x - m_drag.x, 2 * m_anchor.y - m_drag.y};
    CDrawScope scope(dc, m_editor->GetPen(0), m_editor->GetBrush(1), kRopNotXorPen);
    dc.TransformedMoveTo(m_previous.x, m_previous.y);
    dc.TransformedCurveTo(c.x, c.y, m_anchor.x, m_anchor.y);
    dc.TransformedMoveTo(c.x, c.y);
    dc.TransformedLineTo(m_drag.x, m_drag.y);
    DrawHandleKnob(dc, toView, c);
    DrawHandleSquare(dc, toView, m_anchor, m_editor->GetBrush(1));
    DrawHandleKnob(dc, toView, m_drag);
}

// The path is shown from the first release on, even with no nodes yet. It is painted in copy mode,
// and that scope closes before the drag preview is drawn over it with the inverting pen.
void CPenTool::Draw(IStagePainter* painter) {
    if (!painter || !m_started) return;
    CTwipsDC dc(painter);
    CAffineMatrix toView;
    m_matrix.Invert(toView);
    dc.SetMatrix(toView);
    {
        CDrawScope scope(dc, m_editor->GetPen(0), m_editor->GetBrush(1), kRopCopyPen);
        DrawPath(dc);
    }
    if (m_dragging) DrawDragFeedback(dc);
}

// --- Motion-path tools --------------------------------------------------------

void CPathPencilTool::Commit() { m_editor->ApplyPencilPath(m_points.data(), m_count); }

void CPathLineTool::Commit() { m_editor->ApplyLinePath(m_start.x, m_start.y, m_end.x, m_end.y); }

void CPathOvalTool::Commit() { m_editor->ApplyOvalPath(m_start.x, m_start.y, m_end.x, m_end.y); }

void CPathPolygonTool::Commit() { m_editor->ApplyPolygonPath(GetPoints().data(), GetVertexCount()); }

// Leaves out the base activation on purpose of keeping the selection: it is neither filtered nor
// prepared here, only the unfinished path is dropped.
void CPathPenTool::Activate() { Reset(); }

void CPathPenTool::Commit() { m_editor->ApplyPenPath(GetPath()); }

// The Transform tool: picks and moves objects, scales, rotates and skews
// them by the handles around each target, and moves the pivot.
#include "Tessel/editor/transform_tools.h"

#include <cmath>
#include <cstdlib>

#include "Tessel/core/geometry/point_list.h"
#include "Tessel/core/values/truncate.h"
#include "Tessel/editor/editor_commands.h"
#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/twips_dc.h"

namespace {

// Handle zones in view twips.
constexpr std::int32_t kHandleReach = 80;
// At 20 view twips to a client pixel this reaches 9 pixels around a corner and kHandleReach 4, so
// rotation answers in the ring left outside the scale handle's zone.
constexpr std::int32_t kRotateReach = 180;
constexpr int kSkewTolerance = 181;
// A scale handle nearer than this to the pivot (local twips) does not scale
// its axis.
constexpr std::int32_t kMinScaleLever = 80;
// The pivot snaps to handle points and the origin this near (stage twips).
constexpr std::int32_t kPivotSnap = 60;
// The float constants the angles are measured with.
constexpr float kPi = 3.14159012f;
constexpr float kDegreesPerRadian = 57.295826f;
// Levers are differences of whole twips, so a nonzero one is at least 1 long. The limit therefore
// catches just the zero lever, which would divide by zero.
constexpr float kMinLever = 0.0001f;

// Indexed by the handle order of GetHandlePoints: four corners, then the top, right, bottom and
// left middles, then the pivot. The two must change together. A top or bottom middle scales Y, a
// side middle X.
const int kDragModeOfHandle[9] = {kTransformScale,  kTransformScale,  kTransformScale,
                                  kTransformScale,  kTransformScaleY, kTransformScaleX,
                                  kTransformScaleY, kTransformScaleX, kTransformPivot};

CTwipsPoint Mapped(const CAffineMatrix& m, CTwipsPoint p) {
    m.TransformPoint(p.x, p.y);
    return p;
}

CAffineMatrix Inverse(const CAffineMatrix& m) {
    CAffineMatrix out;
    m.Invert(out);
    return out;
}

// The matrix that applies first and then second. The order decides the space of an edit: a change
// put before a target's matrix works in local twips, one put after it in stage twips.
CAffineMatrix Then(const CAffineMatrix& first, const CAffineMatrix& second) {
    CAffineMatrix out;
    first.Concat(out, second);
    return out;
}

// The angle from the lever start - pivot to current - pivot as sine and
// cosine; false when either lever is shorter than the minimum.
bool TurnAngle(const CTransformDrag& drag, float& sine, float& cosine) {
    // The primary's pivot goes to stage twips because the drag points are in stage twips.
    const CTwipsPoint c = Mapped(drag.primaryMatrix, drag.primaryPivot);
    const float ux = static_cast<float>(drag.start.x - c.x), uy = static_cast<float>(drag.start.y - c.y);
    const float wx = static_cast<float>(drag.current.x - c.x), wy = static_cast<float>(drag.current.y - c.y);
    const float u = std::sqrt(ux * ux + uy * uy), w = std::sqrt(wx * wx + wy * wy);
    if (u < kMinLever || w < kMinLever) return false;
    const float cos1 = ux / u, sin1 = uy / u, cos2 = wx / w, sin2 = wy / w;
    // The sine and cosine of the difference of the two lever angles, found without computing the
    // angles. From lever (100, 0) to (0, 100) they come out as 1 and 0, a quarter turn. On a false
    // return both outputs keep the caller's values.
    sine = cos1 * sin2 - sin1 * cos2;
    cosine = cos1 * cos2 + sin1 * sin2;
    return true;
}

// The ratio of the new lever to the old one along one axis. With the pivot at 0, a drag from 400
// to 200 gives 0.5, and a drag to -400 gives -1, which mirrors the object.
float ScaleFactor(std::int32_t start, std::int32_t current, std::int32_t pivot) {
    const std::int32_t lever = start - pivot;
    if (std::abs(lever) <= kMinScaleLever) return 1.0f;
    // A pointer exactly on the pivot counts as 40 twips away. The factor so never becomes 0, which
    // would flatten the object and leave a matrix without an inverse. With a lever of 400 it gives
    // 0.1.
    const std::int32_t n = current == pivot ? 40 : current - pivot;
    return static_cast<float>(n) / static_cast<float>(lever);
}

CAffineMatrix ScaleMatrix(const CTransformDrag& drag, const CAffineMatrix& m, const CTwipsPoint& q) {
    // The drag is measured in the primary's local twips, so that a turned or skewed object scales
    // along its own axes and not along those of the stage.
    const CAffineMatrix toPrimary = Inverse(drag.primaryMatrix);
    const CTwipsPoint s = Mapped(toPrimary, drag.start), k = Mapped(toPrimary, drag.current);
    float sx = 1.0f, sy = 1.0f;
    if (drag.mode == kTransformScaleX || drag.mode == kTransformScale) sx = ScaleFactor(s.x, k.x, q.x);
    if (drag.mode == kTransformScaleY || drag.mode == kTransformScale) sy = ScaleFactor(s.y, k.y, q.y);
    // Shift keeps the proportions by giving both axes the larger factor. The comparison is signed:
    // 0.5 and 0.8 give 0.8, while -2 and 0.5 give 0.5.
    if (drag.mode == kTransformScale && (drag.flags & kMouseShift)) sx = sy = sx > sy ? sx : sy;
    CAffineMatrix scale;
    scale.SetScaleAbout(sx, sy, q.x, q.y);
    // The scaling comes before m because q and the factors are local. It leaves q in place, so the
    // pivot stays where it was on the stage.
    return Then(scale, m);
}

// The angle is measured once around the primary's pivot, but the target turns around its own pivot
// q. Several targets thus turn by the same angle, each in its place. Without a usable lever the
// matrix stays as it is.
CAffineMatrix RotateMatrix(const CTransformDrag& drag, const CAffineMatrix& m, const CTwipsPoint& q) {
    float sine = 0.0f, cosine = 1.0f;
    if (!TurnAngle(drag, sine, cosine)) return m;
    const CTwipsPoint p = Mapped(m, q);
    // The translation terms keep p fixed. For a quarter turn around (100, 0) they are 100 and
    // -100, and the point (100, 0) maps to itself.
    const CAffineMatrix rotation(cosine, sine, -sine, cosine,
                                 TruncToInt32((1.0f - cosine) * static_cast<float>(p.x) + sine * static_cast<float>(p.y)),
                                 TruncToInt32((1.0f - cosine) * static_cast<float>(p.y) - sine * static_cast<float>(p.x)));
    return Then(m, rotation);
}

// Skews along an edge of the box as it lies on the stage: turn that edge level, shear along x,
// turn back. All three steps leave the pivot's stage point p in place, so the object does not
// drift.
CAffineMatrix SkewMatrix(const CTransformDrag& drag, const CAffineMatrix& m, const CTwipsPoint& q,
                         const CTwipsRect& bounds) {
    CTwipsPoint corners[4] = {{bounds.xmin, bounds.ymin}, {bounds.xmax, bounds.ymin}, {bounds.xmax, bounds.ymax},
                              {bounds.xmin, bounds.ymax}};
    for (CTwipsPoint& p : corners) p = Mapped(m, p);
    // The top edge gives the direction for a skew in X and the right edge for one in Y, whichever
    // of the two parallel edges was pressed.
    const CTwipsPoint& a = drag.mode == kTransformSkewX ? corners[0] : corners[1];
    const CTwipsPoint& b = drag.mode == kTransformSkewX ? corners[1] : corners[2];
    const float ex = static_cast<float>(a.x - b.x), ey = static_cast<float>(a.y - b.y);
    const float length = std::sqrt(ex * ex + ey * ey);
    // The arc sine covers just -90 to 90 degrees, so the next line reflects the angle when the
    // edge points to negative x. An upright top edge has ex below 0 and ey 0, which gives 180
    // degrees. An edge of no length counts as level.
    float alpha = length > 0.0f ? std::asin(ey / length) : 0.0f;
    if (length > 0.0f && ex / length < 0.0f) alpha = kPi - alpha;
    // The angle is cut to whole degrees. The same number turns there and back, so the cut shifts
    // the shear's direction by less than a degree and adds no rotation.
    const int degrees = static_cast<int>(TruncToInt32(alpha * kDegreesPerRadian));

    float sine = 0.0f, cosine = 1.0f;
    if (!TurnAngle(drag, sine, cosine)) return m;
    const CTwipsPoint p = Mapped(m, q);
    CAffineMatrix toEdge, fromEdge;
    toEdge.SetRotationAbout(-degrees, p.x, p.y);
    fromEdge.SetRotationAbout(degrees, p.x, p.y);
    // Rounding can push the sine slightly past 1, where the arc sine gives NaN, hence the clamp.
    // The next line covers swings beyond a quarter turn, which the sine alone can't tell from
    // smaller ones.
    float sigma = std::asin(std::clamp(sine, -1.0f, 1.0f));
    if (cosine < 0.0f) sigma = kPi - sigma;
    // The shear moves a point by k times its distance from the pivot's row. A swing of 30 degrees
    // gives k of about -0.577, so a point 300 twips below that row slides by about -173. Near a
    // quarter turn k grows very large.
    const float k = std::tan(-sigma);
    const CAffineMatrix shear(1.0f, 0.0f, k, 1.0f, -TruncToInt32(k * static_cast<float>(p.y)), 0);
    return Then(Then(Then(m, toEdge), shear), fromEdge);
}

}  // namespace

// Middle 4 + n lies on the edge from corner n to corner n + 1, with corner 4 wrapping to 0. The
// hit test, the cursors and the drawing compute indices from this order.
void GetHandlePoints(const CTwipsRect& b, const CTwipsPoint& pivot, CTwipsPoint out[9]) {
    // The shift rounds an odd sum down, also below zero: -3 and 0 give -2.
    const std::int32_t mx = (b.xmin + b.xmax) >> 1, my = (b.ymin + b.ymax) >> 1;
    out[0] = {b.xmin, b.ymin};
    out[1] = {b.xmax, b.ymin};
    out[2] = {b.xmax, b.ymax};
    out[3] = {b.xmin, b.ymax};
    out[4] = {mx, b.ymin};
    out[5] = {b.xmax, my};
    out[6] = {mx, b.ymax};
    out[7] = {b.xmin, my};
    out[8] = pivot;
}

// Both the outline shown during a drag and the matrices applied at its end come from here, so the
// two agree. Moving the pivot leaves the matrix unchanged.
CAffineMatrix TransformDragMatrix(const CTransformDrag& drag, const CAffineMatrix& m, const CTwipsPoint& q,
                                  const CTwipsRect& bounds) {
    switch (drag.mode) {
    case kTransformScaleX:
    case kTransformScaleY:
    case kTransformScale: return ScaleMatrix(drag, m, q);
    case kTransformRotate: return RotateMatrix(drag, m, q);
    case kTransformSkewX:
    case kTransformSkewY: return SkewMatrix(drag, m, q, bounds);
    default: return m;
    }
}

namespace {

// A target's handle points in stage twips (and, with a view matrix, view).
void TargetHandles(CStagePos target, CTwipsPoint out[9], const CAffineMatrix* view) {
    CTwipsRect bounds;
    target.GetBounds(bounds);
    CTwipsPoint pivot;
    target.GetPivot(pivot);
    GetHandlePoints(bounds, pivot, out);
    CAffineMatrix m;
    target.GetMatrix(m);
    for (int i = 0; i < 9; ++i) {
        // The target's matrix must come first, as the view matrix expects stage twips.
        out[i] = Mapped(m, out[i]);
        if (view) out[i] = Mapped(*view, out[i]);
    }
}

bool Within(const CTwipsPoint& a, const CTwipsPoint& b, std::int32_t reach) {
    // The zone is a square, not a circle. The differences are taken in 64 bits so that points far
    // apart can't overflow.
    return std::abs(std::int64_t{a.x} - b.x) <= reach && std::abs(std::int64_t{a.y} - b.y) <= reach;
}

// A cross at a point in view twips.
void DrawCross(CTwipsDC& dc, std::int32_t x, std::int32_t y) {
    dc.MoveTo(x, y - 60);
    dc.LineTo(x, y + 80);
    dc.MoveTo(x - 60, y);
    dc.LineTo(x + 80, y);
}

}  // namespace

// ------------------------------------------------------------ handler

CTransformHandler::CTransformHandler(CStageEditor* editor, CRelayTool* relay)
    : CSelectionHandler(editor, relay, 0xA2, true) {}

// Takes the targets in list order and returns the first hit, even if a later target has a handle
// nearer to the point. For one target the handles come first, then the rotation zones, then the
// edges.
CTransformHit CTransformHandler::HitTest(const CTwipsPoint& point) const {
    CAffineMatrix view;
    m_owner->GetViewMatrix(view);
    for (CStagePos target : m_targets) {
        if (!target.IsValid()) continue;
        CTwipsPoint h[9];
        TargetHandles(target, h, &view);
        // Counting down lets the pivot win over the middles and the middles over the corners where
        // handles overlap on a small object.
        for (int i = 8; i >= 0; --i)
            if (Within(point, h[i], kHandleReach)) return {kDragModeOfHandle[i], target, i};
        CAffineMatrix m;
        target.GetMatrix(m);
        // The point goes from view to stage twips by m_matrix and then into the target's own
        // space, where its box is upright and a plain rectangle test works.
        const CTwipsPoint local = Mapped(Inverse(m), Mapped(m_matrix, point));
        CTwipsRect bounds;
        target.GetBounds(bounds);
        // Inside the box neither rotation nor skew is offered, which leaves a press there free to
        // select or move the object.
        if (bounds.ContainsPoint(local.x, local.y)) continue;
        for (int i = 0; i < 4; ++i)
            if (Within(point, h[i], kRotateReach)) return {kTransformRotate, target, i};
        for (int i = 0; i < 4; ++i) {
            const CTwipsPoint& a = h[i];
            const CTwipsPoint& b = h[(i + 1) % 4];
            if (PointNearSegment(IntPoint{point.x, point.y}, IntPoint{a.x, a.y}, IntPoint{b.x, b.y}, kSkewTolerance))
                return {i % 2 == 0 ? kTransformSkewX : kTransformSkewY, target, i};
        }
    }
    return {};
}

// Uses the same hit test as the press, so the cursor shows what a press would do.
int CTransformHandler::CursorIdAt(const CTwipsPoint& point) const {
    const CTransformHit hit = HitTest(point);
    CTwipsPoint h[9];
    if (hit.target.IsSet()) {
        CAffineMatrix view;
        m_owner->GetViewMatrix(view);
        TargetHandles(hit.target, h, &view);
    }
    const int i = hit.index;
    switch (hit.mode) {
    case kTransformScaleX:
    case kTransformScaleY: {
        // The ends of the edge that the middle handle i lies on. Handle 7 gives corners 3 and 0.
        const CTwipsPoint& a = h[i - 4];
        const CTwipsPoint& b = h[(i - 3) % 4];
        return CursorIdForBisector(h[i].x, h[i].y, a.x, a.y, b.x, b.y);
    }
    case kTransformScale: {
        // The two corners next to corner i. Adding 3 instead of subtracting 1 keeps the index from
        // going negative: corner 0 gives 3 and 1.
        const CTwipsPoint& a = h[(i + 3) % 4];
        const CTwipsPoint& b = h[(i + 1) % 4];
        return CursorIdForBisector(h[i].x, h[i].y, a.x, a.y, b.x, b.y);
    }
    case kTransformRotate: return 114;
    case kTransformSkewX: return AltCursorIdForDirection(h[1].x, h[1].y, h[0].x, h[0].y);
    case kTransformSkewY: return AltCursorIdForDirection(h[3].x, h[3].y, h[0].x, h[0].y);
    case kTransformPivot: return 119;
    default: break;
    }
    for (CStagePos target : m_targets)
        if (::HitTestObject(target, point.x, point.y, m_matrix)) return 109;
    return m_owner->HitTestForTool(point, this).IsSet() ? 109 : 108;
}

void CTransformHandler::OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) {
    CStageEditor* editor = m_owner;
    if (m_targets.IsEmpty()) {
        m_dragMode = kTransformNone;
        PressWithoutTargets(point);
        return;
    }
    const CTransformHit hit = HitTest(point);
    m_dragMode = hit.mode;
    m_handleIndex = hit.index;
    m_hitTarget = hit.target;
    if (hit.mode == kTransformNone) {
        PressOffHandles(flags, point, true, false);
        return;
    }
    CStagePos primary;
    m_targets.GetPrimary(primary);
    // MakeDrag measures against the primary target, so the pressed one must become primary before
    // the gesture starts.
    if (primary != hit.target) editor->MarkPrimary(hit.target);
    if (!IsBlocked()) TrackPart(this, point);
}

CTransformDrag CTransformHandler::MakeDrag() const {
    CTransformDrag drag;
    drag.mode = m_dragMode;
    drag.start = m_dragStart;
    drag.current = m_dragCurrent;
    drag.flags = m_keyFlags;
    const CStagePos primary = GetPrimaryTarget();
    if (primary.IsValid()) {
        // Dragging changes no object, so these are still the values from before the drag. The
        // result is worked out afresh from start to current, and rounding does not add up over the
        // mouse moves.
        primary.GetMatrix(drag.primaryMatrix);
        primary.GetPivot(drag.primaryPivot);
    }
    return drag;
}

// Adds one matrix for each target without skipping, because the callers pair the result with the
// target list by position.
std::vector<CAffineMatrix> CTransformHandler::NewMatrices() const {
    const CTransformDrag drag = MakeDrag();
    std::vector<CAffineMatrix> out;
    for (CStagePos target : m_targets) {
        CAffineMatrix m;
        CTwipsPoint q;
        CTwipsRect bounds;
        target.GetMatrix(m);
        target.GetPivot(q);
        target.GetBounds(bounds);
        out.push_back(TransformDragMatrix(drag, m, q, bounds));
    }
    return out;
}

void CTransformHandler::SnapPivot() {
    const CStagePos primary = GetPrimaryTarget();
    if (!primary.IsValid()) return;
    CTwipsPoint h[9];
    // No view matrix is passed, so the handle points are in stage twips like m_dragCurrent.
    TargetHandles(primary, h, nullptr);
    // Stops before index 8, the pivot itself, which would otherwise hold the pointer at its old
    // place. Corners are tried before middles, and the first within reach wins.
    for (int i = 0; i < 8; ++i)
        if (Within(h[i], m_dragCurrent, kPivotSnap)) {
            m_dragCurrent = h[i];
            return;
        }
    CAffineMatrix m;
    primary.GetMatrix(m);
    // The object's local origin is tried last, when no handle point was near enough.
    const CTwipsPoint origin = Mapped(m, CTwipsPoint{0, 0});
    if (Within(origin, m_dragCurrent, kPivotSnap)) m_dragCurrent = origin;
}

// The drag calls come in view twips (ClientToModel); the drag itself works
// in stage twips.
void CTransformHandler::OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) {
    m_keyFlags = flags;
    // Start and current begin equal, so the first repaint shows the targets' outlines unchanged.
    m_dragStart = m_dragCurrent = Mapped(m_matrix, point);
    // The handles stay away while the targets' new outlines show.
    if (m_dragMode != kTransformPivot) m_hideHandles = true;
    m_dragShown = true;
    m_owner->RepaintNow();
}

void CTransformHandler::OnDrag(std::uint32_t flags, const CTwipsPoint& point) {
    m_keyFlags = flags;
    // Set from the pointer again at each move, so a snapped pivot comes loose once the pointer is
    // more than 60 twips away on either axis.
    m_dragCurrent = Mapped(m_matrix, point);
    if (m_dragMode == kTransformPivot) SnapPivot();
    m_owner->RepaintNow();
}

// The release point is not used: the result comes from the last m_dragCurrent, snapping included.
// The key flags are those of the release, so letting go of Shift first gives a free scale.
void CTransformHandler::OnEndDrag(std::uint32_t flags, const CTwipsPoint&) {
    m_keyFlags = flags;
    m_dragShown = false;
    m_hideHandles = false;
    if (m_dragMode == kTransformPivot) {
        const CStagePos primary = GetPrimaryTarget();
        CAffineMatrix m;
        primary.GetMatrix(m);
        // The pivot is kept in the target's local twips, while the drag point is in stage twips.
        const CTwipsPoint local = Mapped(Inverse(m), m_dragCurrent);
        m_owner->ExecuteMoveTransformCenter(primary, local.x, local.y);
    } else {
        // The matrices are computed from the old ones before the command runs.
        m_owner->ExecuteTransform(m_targets, NewMatrices());
    }
    m_owner->RepaintNow();
}

// The objects were not touched during the drag, so taking the feedback away is enough to undo it.
void CTransformHandler::OnCancelDrag(std::uint32_t, const CTwipsPoint&) {
    m_dragShown = false;
    m_hideHandles = false;
    m_owner->RepaintNow();
}

void CTransformHandler::OnMarqueeEnd(const CTwipsPoint& start, const CTwipsPoint& end) {
    m_owner->MarqueeSelect(start.x, start.y, end.x, end.y, this);
    // Takes the new selection over into the target list.
    Activate();
}

void CTransformHandler::DrawDragFeedback(IStagePainter* painter) {
    CTwipsDC dc(painter);
    // With the view matrix in the DC, the Transformed calls take stage twips. The plain calls take
    // view twips, which is why the pivot points below go through view by hand.
    ViewDC(dc);
    CAffineMatrix view;
    m_owner->GetViewMatrix(view);
    const CStagePen* oldPen = dc.SelectObject(m_owner->GetPen(0));
    const CStageBrush* oldBrush = dc.SelectObject(static_cast<const CStageBrush*>(nullptr));
    const int oldRop = dc.SetROP2(kRopNotXorPen);
    if (m_dragMode == kTransformPivot) {
        const CTwipsPoint c = Mapped(view, m_dragCurrent);
        dc.DrawEllipse(c.x - 60, c.y - 60, c.x + 80, c.y + 80);
    } else {
        const std::vector<CAffineMatrix> matrices = NewMatrices();
        std::size_t i = 0;
        for (CStagePos target : m_targets) {
            CTwipsRect b;
            target.GetBounds(b);
            // Relies on NewMatrices keeping the target order, with one entry per target.
            const CAffineMatrix& m = matrices[i++];
            CTwipsPoint corners[4] = {{b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmax, b.ymax}, {b.xmin, b.ymax}};
            for (CTwipsPoint& p : corners) p = Mapped(m, p);
            dc.TransformedPolygon(corners, 4);
            CTwipsPoint pivot;
            target.GetPivot(pivot);
            CAffineMatrix present;
            target.GetMatrix(present);
            // The present matrix serves here because scaling, rotating and skewing leave the
            // pivot's stage point in place.
            const CTwipsPoint c = Mapped(view, Mapped(present, pivot));
            DrawCross(dc, c.x, c.y);
        }
    }
    dc.SetROP2(oldRop);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

void CTransformHandler::Draw(IStagePainter* painter) {
    if (!painter) return;
    // Hiding the handles leaves the drag feedback and the marquee and mover feedback below still
    // drawn.
    if (!m_hideHandles && !m_targets.IsEmpty()) {
        CTwipsDC dc(painter);
        CAffineMatrix view;
        m_owner->GetViewMatrix(view);
        const CStagePos primary = GetPrimaryTarget();
        const CStagePen* oldPen = dc.SelectObject(m_owner->GetPen(2));
        const CStageBrush* oldBrush = dc.SelectObject(m_owner->GetBrush(0));
        for (CStagePos target : m_targets) {
            if (!target.IsValid()) continue;
            CTwipsPoint h[9];
            TargetHandles(target, h, &view);
            CAffineMatrix m;
            target.GetMatrix(m);
            const CTwipsPoint origin = Mapped(view, Mapped(m, CTwipsPoint{0, 0}));
            const CStageBrush* brush = m_owner->GetBrush(target == primary ? 0 : 1);
            // Selected again for each target, since the primary's turn ends with the pivot's pen
            // and brush in the DC.
            dc.SelectObject(m_owner->GetPen(2));
            dc.SelectObject(brush);
            for (int i = 0; i < 4; ++i) {
                dc.MoveTo(h[i].x, h[i].y);
                dc.LineTo(h[(i + 1) % 4].x, h[(i + 1) % 4].y);
            }
            for (int i = 0; i < 8; ++i) {
                dc.DrawRect(h[i].x - 60, h[i].y - 60, h[i].x + 60, h[i].y + 60);
                dc.FillRect(h[i].x - 40, h[i].y - 40, h[i].x + 60, h[i].y + 60, brush);
            }
            DrawCross(dc, origin.x, origin.y);
            // The pivot mark appears on the primary alone, although HitTest finds the pivot of
            // other targets too.
            if (target == primary) {
                dc.SelectObject(m_owner->GetPen(3));
                dc.SelectObject(m_owner->GetBrush(2));
                dc.DrawEllipse(h[8].x - 60, h[8].y - 60, h[8].x + 80, h[8].y + 80);
            }
        }
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    }
    if (m_dragShown) DrawDragFeedback(painter);
    DrawParts(painter);
}

// ------------------------------------------------------------ tool

namespace {

// Draws a motion path through a matrix: a move to its first point, then
// lines or quadratic curves (a control point followed by its end).
void DrawMotionPath(CTwipsDC& dc, const CPointList& path) {
    // The list ends at its sentinel, not at null. An empty path draws nothing.
    const CPointList::Node* end = path.Sentinel();
    const CPointList::Node* node = path.First();
    if (node == end) return;
    dc.TransformedMoveTo(node->x, node->y);
    for (node = node->next; node != end; node = node->next) {
        // A curve uses up two nodes, so the loop steps once more inside. Nodes P, control C, Q, R
        // draw a move to P, a curve by C to Q and a line to R. A control point at the very end is
        // drawn to as a line.
        if (node->kind == CPointList::kControl && node->next != end) {
            dc.TransformedCurveTo(node->x, node->y, node->next->x, node->next->y);
            node = node->next;
        } else {
            dc.TransformedLineTo(node->x, node->y);
        }
    }
}

}  // namespace

CTransformTool::CTransformTool(CStageEditor* editor) : CRelayTool(editor, 0, 0xE2, 0, 0), m_handler(editor, this) {
    ListenForChanges(false);
}

void CTransformTool::Activate() {
    if (!m_editor || !m_editor->HasState()) return;
    // Must come before the handler is used, as it brings the current view matrix and window.
    m_handler.SyncFrom(*this);
    m_hitPath = m_editor->GetActivePath();
    m_pathDragging = false;
    m_handler.Activate();
}

void CTransformTool::Deactivate() { EndPathDrag(); }

void CTransformTool::OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) {
    if (!m_editor || !m_editor->HasState()) return;
    m_handler.SyncFrom(*this);
    std::int32_t x = point.x * 20, y = point.y * 20;
    // From view twips to stage twips, in which the path is looked up.
    m_matrix.TransformPoint(x, y);
    CPointList* path = m_editor->FindPathAt(x, y);
    m_hitPath = path;
    // Also runs with null, so a press away from the paths clears the active one.
    if (path != m_editor->GetActivePath()) m_editor->SetActivePath(path);
    // A path takes the press ahead of handles and objects. The null part sends the gesture to the
    // OnOwn calls below.
    if (path) {
        TrackPart(nullptr, point.x, point.y);
        return;
    }
    CTwipsPoint model;
    m_handler.ClientToModel(model, point.x, point.y);
    m_handler.OnLButtonDown(flags, model);
}

bool CTransformTool::OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) {
    if (!m_editor || !m_editor->HasState()) return false;
    m_handler.SyncFrom(*this);
    std::int32_t x = point.x * 20, y = point.y * 20;
    m_matrix.TransformPoint(x, y);
    // Paths are tested first here as in OnLButtonDown, so the cursor matches what a press would
    // take.
    if (m_editor->FindPathAt(x, y)) return ShowCursor(109);
    CTwipsPoint model;
    m_handler.ClientToModel(model, point.x, point.y);
    return m_handler.OnSetCursor(flags, model);
}

void CTransformTool::OnOwnBeginDrag(std::uint32_t, const CTwipsPoint& point) {
    m_pathDragging = true;
    // These points stay in view twips, unlike the handler's. Draw needs just their difference.
    m_dragStart = m_dragCurrent = {point.x * 20, point.y * 20};
}

void CTransformTool::OnOwnDrag(std::uint32_t, const CTwipsPoint& point) {
    m_dragCurrent = {point.x * 20, point.y * 20};
    m_editor->RepaintNow();
}

// The path itself does not move: the drag ends with its feedback taken
// away, so no outline is left where nothing changed.
void CTransformTool::OnOwnEndDrag(std::uint32_t, const CTwipsPoint&) { EndPathDrag(); }

void CTransformTool::OnOwnCancelDrag(std::uint32_t, const CTwipsPoint&) { EndPathDrag(); }

// A press without a drag lets go of the path here, but it stays the editor's active path.
void CTransformTool::OnOwnClick(std::uint32_t, const CTwipsPoint&) { m_hitPath = nullptr; }

void CTransformTool::EndPathDrag() {
    // Remembered before the flag is cleared, so a repaint is asked for just when an outline was on
    // show. Deactivate can come here without a drag.
    const bool shown = m_pathDragging;
    m_pathDragging = false;
    m_hitPath = nullptr;
    if (shown && m_editor && m_editor->HasState()) m_editor->RepaintNow();
}

void CTransformTool::Draw(IStagePainter* painter) {
    if (!painter || !m_editor || !m_editor->HasState()) return;
    // The handler draws first, so the dragged path lies over the handles.
    m_handler.Draw(painter);
    if (!m_pathDragging || !m_hitPath) return;
    CTwipsDC dc(painter);
    CAffineMatrix view;
    m_editor->GetViewMatrix(view);
    // Added to the view matrix's translation, the offset is in view twips and does not depend on
    // the zoom. A drag of 5 pixels shifts the outline by 100 twips.
    view.tx += m_dragCurrent.x - m_dragStart.x;
    view.ty += m_dragCurrent.y - m_dragStart.y;
    dc.SetMatrix(view);
    const CStagePen* oldPen = dc.SelectObject(m_editor->GetPen(1));
    DrawMotionPath(dc, *m_hitPath);
    dc.SelectObject(oldPen);
}

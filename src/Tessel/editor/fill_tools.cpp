// The ink bottle, the paint bucket with its gradient drag, and the fill
// transform tool with the handle editors of gradient and bitmap fills.
#include "Tessel/editor/fill_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Tessel/core/geometry/curves.h"
#include "Tessel/core/values/truncate.h"
#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/shape_builders.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/twips_dc.h"

namespace {

// Half the side of the gradient square, in gradient units.
constexpr std::int32_t kGradientHalf = 16384;
// The full side of the gradient square, twice kGradientHalf. Dividing a drag by it gives the scale
// that makes the square exactly as wide as the drag.
constexpr double kGradientSquare = 32768.0;
// A paint-bucket drag shorter than this (local twips) is a click.
constexpr double kShortestGradientDrag = 80.0;
// Handle reach, in view twips.
constexpr std::int32_t kHandleReach = 80;
// Zones just outside a bitmap frame's corners and sides, in view twips.
constexpr std::int32_t kRotateZone = 180;
constexpr int kSkewZone = 181;
// End handles keep this far (local twips, on either axis) from the centre.
constexpr std::int32_t kCentreGuard = 60;
// Handle squares and the centre mark, in view twips.
constexpr int kHandleOuter = 60;
constexpr int kHandleInner = 40;
constexpr int kCentreMark = 80;
// Scaling by a zero distance uses this many bitmap units instead.
constexpr double kZeroScaleDistance = 20.0;
// Lengths and slopes below this count as zero, which keeps later divisions by them out of reach.
constexpr double kTinyLength = 0.0001;
constexpr double kHalfTurn = 3.1415901;
constexpr double kDegreesPerRadian = 57.295826;

// An empty selection, with the selection notifications when it was not.
void EmptySelection(CStageEditor* editor) {
    if (!editor || !editor->HasState()) return;
    CStageObjectList none;
    editor->PrepareTargets(none, true, true);
}

// A square test, not a round one, and the reach itself still counts: with reach 80, offsets (80,
// 80) hit and (81, 0) miss. The differences are taken in 64 bits so that far-apart coordinates
// cannot overflow.
bool Within(const CTwipsPoint& a, std::int32_t x, std::int32_t y, std::int32_t reach) {
    return std::llabs(std::int64_t{a.x} - x) <= reach && std::llabs(std::int64_t{a.y} - y) <= reach;
}

// One axis is enough: an offset of (61, 0) is away, while (60, 60) is not. Drags use this to
// ignore pointer positions so near the centre that a scale or a direction taken from them would
// collapse.
bool AwayFrom(const CTwipsPoint& a, const CTwipsPoint& centre) {
    return std::llabs(std::int64_t{a.x} - centre.x) > kCentreGuard ||
           std::llabs(std::int64_t{a.y} - centre.y) > kCentreGuard;
}

// TransformPoint changes its arguments in place, so the point is taken by value and the caller's
// copy stays as it was.
CTwipsPoint Mapped(const CAffineMatrix& m, CTwipsPoint p) {
    m.TransformPoint(p.x, p.y);
    return p;
}

// The sum is formed in 64 bits and halved by a shift, which rounds down rather than towards zero:
// the middle of -3 and 0 is -2.
CTwipsPoint Middle(const CTwipsPoint& a, const CTwipsPoint& b) {
    return {static_cast<std::int32_t>((std::int64_t{a.x} + b.x) >> 1),
            static_cast<std::int32_t>((std::int64_t{a.y} + b.y) >> 1)};
}

// A point through a matrix without rounding.
DoublePoint MapExact(const CAffineMatrix& m, double x, double y) {
    // The matrix convention used throughout: x' = a*x + c*y + tx and y' = b*x + d*y + ty.
    // InvertExact and MapInverse keep the same order of terms.
    return {double(m.a) * x + double(m.c) * y + m.tx, double(m.b) * x + double(m.d) * y + m.ty};
}

// The inverse of a matrix without rounding; false for a singular one.
bool InvertExact(const CAffineMatrix& m, double out[6]) {
    // The products are formed in double so that large float entries keep their precision. On
    // failure out is left unwritten, so callers must test the result before they use it.
    const double det = double(m.a) * m.d - double(m.b) * m.c;
    if (det == 0.0 || !std::isfinite(det)) return false;
    out[0] = m.d / det;
    out[1] = -m.b / det;
    out[2] = -m.c / det;
    out[3] = m.a / det;
    // The last two entries undo the translation: they are the original one taken through the
    // inverted linear part, with its sign turned.
    out[4] = (double(m.c) * m.ty - double(m.d) * m.tx) / det;
    out[5] = (double(m.b) * m.tx - double(m.a) * m.ty) / det;
    return true;
}

DoublePoint MapInverse(const double inv[6], const CTwipsPoint& p) {
    return {inv[0] * p.x + inv[2] * p.y + inv[4], inv[1] * p.x + inv[3] * p.y + inv[5]};
}

// b / a with a zero on either side replaced, so no scale becomes 0.
double ScaleRatio(double moved, double started) {
    // Both distances at zero give 20 / 20 = 1, so an axis without extent keeps its size. A pointer
    // brought exactly onto the anchor from 40 units away gives 20 / 40 = 0.5.
    if (moved == 0.0) moved = kZeroScaleDistance;
    if (started == 0.0) started = kZeroScaleDistance;
    return moved / started;
}

// Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2. The value is already whole
// when TruncToInt32 gets it, so that call has no fraction left to cut.
std::int32_t RoundToInt32(double v) { return TruncToInt32(std::floor(v + 0.5)); }

// Draws the handle squares and the centre mark at view-twips points.
void DrawHandleMarks(CTwipsDC& dc, CStageEditor* editor, const CTwipsPoint* squares, int count,
                     const CTwipsPoint& centre) {
    // The points arrive already mapped to view twips and the marks are sized in the same unit, so
    // handles keep their size on screen whatever the fill's matrix or the object's scale. The
    // square outlines use the pen the caller has selected.
    const CStageBrush* fill = editor->GetBrush(1);
    for (int i = 0; i < count; ++i) {
        const CTwipsPoint& p = squares[i];
        dc.DrawRect(p.x - kHandleOuter, p.y - kHandleOuter, p.x + kHandleOuter, p.y + kHandleOuter);
        dc.FillRect(p.x - kHandleInner, p.y - kHandleInner, p.x + kHandleOuter, p.y + kHandleOuter, fill);
    }
    // The centre mark has its own pen and brush. The caller's are put back afterwards, because the
    // callers restore their own earlier selection on top of this one.
    const CStagePen* oldPen = dc.SelectObject(editor->GetPen(3));
    const CStageBrush* oldBrush = dc.SelectObject(editor->GetBrush(2));
    dc.DrawEllipse(centre.x - kHandleOuter, centre.y - kHandleOuter, centre.x + kCentreMark, centre.y + kCentreMark);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

}  // namespace

// --- Ink bottle -----------------------------------------------------------

void CInkBottleTool::OnLButtonDown(std::uint32_t, const CTwipsPoint& point) {
    // The stroke is applied on the press itself; no tracking is started, so a drag adds nothing.
    if (!m_editor || !m_editor->HasState()) return;
    if (m_editor->IsOverEdge(point.x, point.y)) m_editor->StrokeEdgeAt(point.x, point.y);
}

bool CInkBottleTool::OnSetCursor(std::uint32_t, const CTwipsPoint& point) {
    if (!m_editor || !m_editor->HasState()) return false;
    // IsOverEdge is the same test the press makes, so the cursor shows beforehand whether a press
    // at this point will stroke an edge.
    return ShowCursor(m_editor->IsOverEdge(point.x, point.y) ? 122 : 123);
}

void CInkBottleTool::Activate() { EmptySelection(m_editor); }

// --- Paint bucket ---------------------------------------------------------

void CGradientTool::OnLButtonDown(std::uint32_t, const CTwipsPoint& point) {
    if (!m_editor || !m_editor->HasState()) return;
    // A press over a region that takes a gradient lays it out by a drag; a
    // press over any other fillable region is followed so that its release
    // fills as a click.
    m_gradientPress = m_editor->IsOverGradientRegion(point.x, point.y);
    // m_gradientPress stays set for the whole gesture: OnBeginDrag reads it to decide whether to
    // show the line, and OnEndDrag to tell a click-like release from a gradient drag. Over neither
    // kind of region no tracking starts.
    if (!m_gradientPress && !m_editor->IsOverFillableRegion(point.x, point.y)) return;
    CAffineMatrix toClient;
    // m_matrix leads from the view to the stage, so its inverse brings the stage point back to
    // view twips. Track wants client pixels at 20 twips each, cut to whole ones: 1230 twips become
    // pixel 61.
    m_matrix.Invert(toClient);
    std::int32_t x = point.x, y = point.y;
    toClient.TransformPoint(x, y);
    Track(x / 20, y / 20);
}

// The region is looked up again at the release point, so what is filled is the region under the
// release, which need not be the one pressed.
void CGradientTool::OnLButtonUp(std::uint32_t, const CTwipsPoint& point) {
    if (!m_editor || !m_editor->HasState()) return;
    if (m_editor->IsOverFillableRegion(point.x, point.y)) m_editor->FillRegionAt(point.x, point.y);
}

bool CGradientTool::OnSetCursor(std::uint32_t, const CTwipsPoint& point) {
    if (!m_editor || !m_editor->HasState()) return false;
    return ShowCursor(m_editor->IsOverFillableRegion(point.x, point.y) ? 120 : 121);
}

void CGradientTool::OnBeginDrag(std::uint32_t, const CTwipsPoint& point) {
    if (!m_gradientPress) return;
    // Both ends start at the same point, so the line has no length until the first OnDrag moves
    // m_end.
    m_start = m_end = point;
    m_lineShown = true;
    m_editor->RepaintNow();
}

void CGradientTool::OnDrag(std::uint32_t, const CTwipsPoint& point) {
    if (!m_lineShown) return;
    m_end = point;
    m_editor->RepaintNow();
}

void CGradientTool::OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) {
    if (!m_lineShown) {
        // A drag from a press that lays no gradient out ends as its release.
        if (!m_gradientPress) OnLButtonUp(flags, point);
        // A gradient press whose line is no longer shown, as after OnCancelDrag, ends here without
        // filling anything.
        return;
    }
    // The line is switched off before the command runs, so a paint caused by the command does not
    // show it again. The end used is the one from the last OnDrag, not the point passed to this
    // call.
    m_lineShown = false;
    m_editor->ApplyGradientDrag(m_start.x, m_start.y, m_end.x, m_end.y);
    m_editor->RepaintNow();
}

void CGradientTool::OnCancelDrag(std::uint32_t, const CTwipsPoint&) {
    if (!m_lineShown) return;
    m_lineShown = false;
    m_editor->RepaintNow();
}

void CGradientTool::Draw(IStagePainter* painter) {
    if (!m_lineShown || !painter) return;
    CTwipsDC dc(painter);
    CAffineMatrix toClient;
    // The line's ends are kept in stage twips while the painter works in the view, so the inverted
    // view matrix goes into the DC and the Transformed calls map the points.
    m_matrix.Invert(toClient);
    dc.SetMatrix(toClient);
    const CStagePen* old = dc.SelectObject(m_editor->GetPen(0));
    // The inverting mode keeps the line visible on light and dark content alike. The old mode and
    // pen go back before the DC is given up.
    const int oldRop = dc.SetROP2(kRopNotXorPen);
    dc.TransformedMoveTo(m_start.x, m_start.y);
    dc.TransformedLineTo(m_end.x, m_end.y);
    dc.SetROP2(oldRop);
    dc.SelectObject(old);
}

void CGradientTool::Activate() {
    // Cleared first, so that a paint caused by emptying the selection finds no line left over from
    // an earlier use.
    m_lineShown = false;
    EmptySelection(m_editor);
}

bool CStageEditor::ApplyGradientDrag(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    CStagePos object, group;
    // The drag's start alone chooses the region; the end may lie outside it. Without a region
    // there, or without a command factory, nothing is done.
    if (!HitTestRegion(x0, y0, object, group) || !m_commands) return false;
    CRenderFill* current = m_state->fillStyle;
    // Without a current fill the type is -1, which sends the call into the click branch below.
    // Past that branch current is therefore known to be non-null.
    const int type = current ? current->GetFillType() : -1;
    CAffineMatrix matrix, inverse;
    object.GetMatrix(matrix);
    matrix.Invert(inverse);
    // Fill matrices live in the object's own space, so both ends go through the inverse of the
    // object's matrix. The length compared with kShortestGradientDrag is thus a local one and
    // depends on the object's scale, not on the zoom.
    std::int32_t lx0 = x0, ly0 = y0, lx1 = x1, ly1 = y1;
    inverse.TransformPoint(lx0, ly0);
    inverse.TransformPoint(lx1, ly1);
    const double dx = double(lx1) - lx0, dy = double(ly1) - ly0;
    const float length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    // A short drag, or a fill that cannot be laid out, acts as a click at
    // the start.
    if (length < kShortestGradientDrag || (type != kRenderFillLinearGradient && type != kRenderFillRadialGradient))
        return FillRegionAt(x0, y0);

    CStageObjectList list;
    if (IsOwnerVisible(object)) list.Add(object);
    // The layout goes into a clone, so the editor's current fill style keeps its own matrix for
    // later use.
    CRef<CRenderFill> copy(current->Clone());
    if (type == kRenderFillLinearGradient) {
        // The square's left edge through the start, its right edge through
        // the end; across the drag it keeps its full extent.
        const double a = dx / kGradientSquare, b = dy / kGradientSquare;
        // The translation comes out at the middle of the drag. With dx = 16384 and dy = 0, a is
        // 0.5 and tx is lx0 + 16384 - 8192 = lx0 + 8192: the left edge, -16384 * 0.5 + tx, lands
        // on lx0 and the right edge on lx0 + 16384, the drag's end. The second column is the unit
        // vector at right angles to the drag, which is why a zero length must not get this far.
        copy->SetMatrix(CAffineMatrix(static_cast<float>(a), static_cast<float>(b), static_cast<float>(-dy / length),
                                      static_cast<float>(dx / length),
                                      lx0 + kGradientHalf - TruncToInt32((1.0 - a) * kGradientHalf),
                                      ly0 + kGradientHalf - TruncToInt32((1.0 - b) * kGradientHalf)));
    } else {
        // The centre goes to the start and the rim through the end. A drag of 4096 gives scale
        // 0.25, which takes the gradient's half side of 16384 to 4096.
        const float scale = length / static_cast<float>(kGradientHalf);
        copy->SetMatrix(CAffineMatrix(scale, 0, 0, scale, lx0, ly0));
    }
    return Run(m_commands->MakeFillShapes(list, copy.Get(), false));
}

bool CStageEditor::IsOverTransformableFill(std::int32_t x, std::int32_t y) const {
    // Takes stage twips, unlike the handle editors' hit tests, which work in view twips. Fill
    // style indices start at 1, so anything lower means that no filled region was found.
    CStagePos layer, object, group;
    const std::int32_t index = FindFillRegionAt(m_state->root, x, y, layer, object, group);
    if (index < 1 || !group.IsSet()) return false;
    const CRenderFill* fill = group.GetFillStyles().GetAt(index);
    // Asks the same table that OnLButtonDown of the transform tool uses to choose an editor, so
    // the cursor and the press agree on which fills can be edited.
    return fill && CFillTransformTool::EditorIndexForFillType(fill->GetFillType()) >= 0;
}

// --- Handle editors: common part -------------------------------------------

void CFillHandleTracker::Keep(const CFillRef& ref) {
    // The common start of the AttachFill methods. Anything left from an earlier drag is cleared
    // here, so a newly attached fill begins without a hit and without feedback.
    m_object = ref.object;
    m_group = ref.group;
    m_fill.Reset(ref.fill);
    CAffineMatrix matrix;
    if (m_object.IsValid()) m_object.GetMatrix(matrix);
    // This inverse is taken once per attachment and serves ViewToLocal, whereas LocalToView reads
    // the object's matrix afresh on each call. Code that changes the object's matrix under an
    // attached editor has to attach it again to keep the two in step.
    matrix.Invert(m_inverse);
    m_hitKind = kFillHitNone;
    m_dragShown = false;
}

void CFillHandleTracker::Detach() {
    // The feedback flag is cleared even when nothing is attached. The repaint comes last, after
    // the fill has been let go.
    m_dragShown = false;
    if (!IsAttached()) return;
    m_fill.Reset();
    if (m_editor && m_editor->HasState()) m_editor->RepaintNow();
}

bool CFillHandleTracker::IsOnStage() const {
    // Looks for the remembered object among the direct children of the layers, then for its group,
    // then for the fill itself. The fill is compared by pointer, so an equal fill in another
    // instance does not count as the attached one.
    if (!IsAttached() || !m_editor || !m_editor->HasState()) return false;
    const CStageRoot* root = m_editor->GetRoot();
    for (CStagePos layer = root->GetLayersBegin(); layer != root->GetLayersEnd(); ++layer)
        for (CStagePos object = layer.GetChildrenBegin(); object != layer.GetChildrenEnd(); ++object) {
            if (object != m_object) continue;
            for (CStagePos group = object.GetGroupsBegin(); group != object.GetGroupsEnd(); ++group) {
                if (group != m_group) continue;
                const CRenderFillArray& fills = group.GetFillStyles();
                // The bound includes GetCount() because style indices count from 1 and the last
                // style sits at that index.
                for (int i = 0; i <= fills.GetCount(); ++i)
                    if (fills.GetAt(i) == m_fill.Get()) return true;
            }
            // The object has been found but not its group or fill; the remaining objects cannot
            // match, so the search ends.
            return false;
        }
    return false;
}

// Concat applies its left matrix first: local twips go through the object's matrix to the stage
// and then through the inverted view matrix to the view. An object that is not valid counts as
// untransformed.
CAffineMatrix CFillHandleTracker::LocalToView() const {
    CAffineMatrix object, toView, out;
    if (m_object.IsValid()) m_object.GetMatrix(object);
    m_matrix.Invert(toView);
    object.Concat(out, toView);
    return out;
}

// The opposite way of LocalToView: first view to stage, then stage to local. Both steps work on
// integer twips, so a round trip can be off by a little.
CTwipsPoint CFillHandleTracker::ViewToLocal(std::int32_t x, std::int32_t y) const {
    m_matrix.TransformPoint(x, y);
    m_inverse.TransformPoint(x, y);
    return {x, y};
}

bool CFillHandleTracker::StartDrag(std::int32_t x, std::int32_t y) {
    // Start and current coincide, so the matrix of a drag that has not moved yet changes nothing.
    // The gradient hit tests and the bitmap handles pass the handle's centre rather than the
    // pressed point, so the handle itself then follows the pointer.
    m_start = m_current = ViewToLocal(x, y);
    // With a host set, the host runs the tracking loop and forwards the drag calls to the active
    // editor; without one the editor tracks for itself.
    CMouseTracker* tracker = m_host ? m_host : this;
    tracker->Track(x / 20, y / 20);
    return true;
}

void CFillHandleTracker::BeginFeedback() {
    // The handles leave the picture for the drag; its feedback replaces them.
    m_hideHandles = true;
    // m_hideHandles makes Draw return at once, so a paint made inside this repaint shows neither
    // handles nor feedback although m_dragShown is already set. The feedback appears from the next
    // paint on.
    m_dragShown = true;
    m_editor->RepaintNow();
    m_hideHandles = false;
}

// Drag ends pass false because the command that follows repaints anyway; a cancel passes true,
// which brings the handles back.
void CFillHandleTracker::EndFeedback(bool repaint) {
    m_dragShown = false;
    if (repaint) m_editor->RepaintNow();
}

// Takes the fill's complete new matrix, not a change to be multiplied in. SuspendRepaint gets
// false on entry and true on exit, and the two calls must stay paired around the command and its
// repaint.
void CFillHandleTracker::ApplyMatrix(const CAffineMatrix& matrix, bool suspendRepaint) {
    if (suspendRepaint) m_editor->SuspendRepaint(false);
    m_editor->ExecuteTransformFill(m_object, m_fill.Get(), matrix);
    m_editor->RepaintNow();
    if (suspendRepaint) m_editor->SuspendRepaint(true);
}

// --- Gradient handles: common part ---------------------------------------

void CGradientHandles::AttachFill(const CFillRef& ref) {
    Keep(ref);
    ComputeHandlePoints();
}

// HitTest moves x and y onto the centre of the handle it finds. A press at (1050, 980) near a
// handle at (1000, 1000) therefore starts its drag from (1000, 1000).
bool CGradientHandles::HitTestAt(std::int32_t x, std::int32_t y) {
    if (!IsAttached()) return false;
    m_hitKind = HitTest(x, y);
    return m_hitKind != kFillHitNone && StartDrag(x, y);
}

bool CGradientHandles::OnSetCursor(std::uint32_t, const CTwipsPoint& point) {
    if (!IsAttached()) return false;
    // HitTest writes to its arguments, so it gets copies. The cursor's direction is then taken
    // from the handle's centre to the fill's centre, and stays steady while the pointer moves
    // about within the handle's reach.
    std::int32_t x = point.x, y = point.y;
    const int kind = HitTest(x, y);
    if (kind == kFillHitMove) return ShowCursor(109);
    if (kind != kFillHitEnd) return false;
    const CTwipsPoint c = Mapped(LocalToView(), Centre());
    return ShowCursor(CursorIdForDirection(x, y, c.x, c.y));
}

// Builds the change in local space from m_start to m_current. Shift is read from the flags of the
// current call, so pressing or releasing it in mid-drag switches between stretching along one
// direction and turning with scaling. Without a hit the result is the identity.
CAffineMatrix CGradientHandles::DragMatrix(std::uint32_t flags) const {
    CAffineMatrix t;
    const CTwipsPoint c = Centre();
    if (m_hitKind == kFillHitMove) {
        t = MoveMatrix();
    } else if (m_hitKind == kFillHitEnd) {
        if (flags & kMouseShift) {
            MatrixStretchAlong(t, m_start.x, m_start.y, m_current.x, m_current.y, c.x, c.y);
        } else {
            std::int32_t sx = m_start.x, sy = m_start.y;
            MatrixRotateScaleAbout(t, sx, sy, m_current.x, m_current.y, c.x, c.y);
        }
    }
    return t;
}

// A position too near the centre is dropped and m_current keeps its last value, since an end
// handle there would shrink the gradient to almost nothing. While a move drag is under way its
// positions are exempt; on release guardAll applies the rule to moves as well. The feedback is
// mapped even then, because the Shift state may have changed.
void CGradientHandles::DragTo(std::uint32_t flags, const CTwipsPoint& point, bool guardAll) {
    const CTwipsPoint local = ViewToLocal(point.x, point.y);
    if ((m_hitKind == kFillHitMove && !guardAll) || AwayFrom(local, Centre())) m_current = local;
    MapFeedback(DragMatrix(flags));
}

void CGradientHandles::OnBeginDrag(std::uint32_t, const CTwipsPoint&) {
    if (!IsAttached()) return;
    // The identity puts the feedback exactly on the handles, so that the first paint does not use
    // points from an earlier drag.
    MapFeedback(CAffineMatrix());
    BeginFeedback();
}

void CGradientHandles::OnDrag(std::uint32_t flags, const CTwipsPoint& point) {
    // After a cancel the flag is off, and further moves of the same gesture are ignored.
    if (!m_dragShown) return;
    DragTo(flags, point, false);
    m_editor->RepaintNow();
}

void CGradientHandles::OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) {
    if (!m_dragShown) return;
    EndFeedback(false);
    DragTo(flags, point, true);
    CAffineMatrix matrix;
    // The fill's matrix stays untouched until ApplyMatrix, so the whole change from m_start is
    // applied once, after the fill's own matrix and in the object's local space.
    m_fill->GetMatrix().Concat(matrix, DragMatrix(flags));
    ApplyMatrix(matrix, true);
}

void CGradientHandles::OnCancelDrag(std::uint32_t, const CTwipsPoint&) { EndFeedback(true); }

// --- Linear gradient handles ---------------------------------------------

void CLinearGradientHandles::ComputeHandlePoints() {
    if (!IsAttached()) return;
    // q[0] and q[1] span the edge where the gradient starts, q[2] and q[3] the edge where it ends.
    // The handles sit on these two edges, level with the centre of the group's bounds, so that
    // they appear near the filled shape rather than far out on the square.
    CTwipsPoint q[4] = {{-kGradientHalf, -kGradientHalf},
                        {-kGradientHalf, kGradientHalf},
                        {kGradientHalf, -kGradientHalf},
                        {kGradientHalf, kGradientHalf}};
    TransformPoints(q, 4, m_fill->GetMatrix());
    CTwipsRect bounds;
    if (m_group.IsSet()) GetGroupBounds(bounds, m_group);
    const CTwipsPoint c = Middle({bounds.xmin, bounds.ymin}, {bounds.xmax, bounds.ymax});
    // An upright start edge has no finite slope, so its handles are read off directly: same x as
    // the edges, same y as the centre.
    if (q[0].x == q[1].x) {
        m_a = {q[0].x, c.y};
        m_b = {q[2].x, c.y};
    } else {
        // Where the line through the centre at right angles to the edges
        // meets the start and the end edge.
        const double u = double(q[1].y - q[0].y) / double(q[1].x - q[0].x);
        if (std::fabs(u) > kTinyLength) {
            // Solves u*x + k = v*x + kc for the edge and its perpendicular through the centre;
            // both edges are parallel, so one slope serves both. With u = 1, k0 = 0 and the centre
            // at (200, 0), v is -1, kc is 200 and d is 0.5, which puts m_a at (100, 100).
            const double v = -1.0 / u;
            const double k0 = q[0].y - u * q[0].x, k2 = q[2].y - u * q[2].x, kc = c.y - v * c.x;
            const double d = 1.0 / (u - v);
            m_a = {TruncToInt32(d * (kc - k0)), TruncToInt32(d * (u * kc - v * k0))};
            m_b = {TruncToInt32(d * (kc - k2)), TruncToInt32(d * (u * kc - v * k2))};
        } else {
            // The edges lie flat here and the perpendicular would have no finite slope, so the
            // handles take the centre's x and the edges' y.
            m_a = {c.x, q[0].y};
            m_b = {c.x, q[2].y};
        }
    }
    m_m = Middle(m_a, m_b);
}

// Works in view twips, so the reach is the same at any zoom. The first match wins in the order
// start, middle, end; when the handles lie close together, the start end is the one that gets hold
// of the press. x and y change only on a hit.
int CLinearGradientHandles::HitTest(std::int32_t& x, std::int32_t& y) const {
    const CAffineMatrix toView = LocalToView();
    const CTwipsPoint handles[3] = {Mapped(toView, m_a), Mapped(toView, m_m), Mapped(toView, m_b)};
    const int kinds[3] = {kFillHitEnd, kFillHitMove, kFillHitEnd};
    for (int i = 0; i < 3; ++i)
        if (Within(handles[i], x, y, kHandleReach)) {
            x = handles[i].x;
            y = handles[i].y;
            return kinds[i];
        }
    return kFillHitNone;
}

// The axis from m_a to m_b is passed along with the two pointer positions, which the radial
// version does without.
CAffineMatrix CLinearGradientHandles::MoveMatrix() const {
    CAffineMatrix t;
    MatrixTranslateAlongAxis(t, m_start.x, m_start.y, m_current.x, m_current.y, m_a.x, m_a.y, m_b.x, m_b.y);
    return t;
}

// Maps from the resting handles, not from the previous feedback, so successive drag steps do not
// add up.
void CLinearGradientHandles::MapFeedback(const CAffineMatrix& t) {
    m_fa = Mapped(t, m_a);
    m_fb = Mapped(t, m_b);
}

void CLinearGradientHandles::Draw(IStagePainter* painter) {
    if (!painter || !IsAttached() || m_hideHandles) return;
    CTwipsDC dc(painter);
    const CAffineMatrix toView = LocalToView();
    dc.SetMatrix(toView);
    // A drag returns before ComputeHandlePoints, so m_a, m_m and m_b stay fixed as the base that
    // DragMatrix and MapFeedback measure from.
    if (m_dragShown) {
        const CStagePen* old = dc.SelectObject(m_editor->GetPen(0));
        const int oldRop = dc.SetROP2(kRopNotXorPen);
        dc.TransformedMoveTo(m_fa.x, m_fa.y);
        dc.TransformedLineTo(m_fb.x, m_fb.y);
        dc.SetROP2(oldRop);
        dc.SelectObject(old);
        return;
    }
    // Computed again at each resting paint, so the handles follow a fill matrix changed by a
    // command in between.
    ComputeHandlePoints();
    const CStagePen* oldPen = dc.SelectObject(m_editor->GetPen(2));
    const CStageBrush* oldBrush = dc.SelectObject(m_editor->GetBrush(1));
    dc.TransformedMoveTo(m_a.x, m_a.y);
    dc.TransformedLineTo(m_b.x, m_b.y);
    // The line goes through the DC's matrix, but DrawHandleMarks expects view twips, so its points
    // are mapped here.
    const CTwipsPoint ends[2] = {Mapped(toView, m_a), Mapped(toView, m_b)};
    DrawHandleMarks(dc, m_editor, ends, 2, Mapped(toView, m_m));
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// --- Radial gradient handles ---------------------------------------------

namespace {
// In the 17-point oval the even entries are points on the curve and the odd ones its control
// points. These four lie on the curve a quarter of the outline apart.
constexpr int kRadialHandles[4] = {2, 6, 10, 14};
}  // namespace

void CRadialGradientHandles::ComputeHandlePoints() {
    if (!IsAttached()) return;
    OvalPath oval;
    BuildOvalPath(-kGradientHalf, -kGradientHalf, kGradientHalf, kGradientHalf, oval);
    const CAffineMatrix m = m_fill->GetMatrix();
    for (int i = 0; i < 17; ++i)
        m_circle[i] = Mapped(m, {TruncToInt32(oval.points[i].x), TruncToInt32(oval.points[i].y)});
    // Points 2 and 10 lie opposite each other, so their middle is the centre of the mapped circle.
    m_center = Middle(m_circle[10], m_circle[2]);
}

int CRadialGradientHandles::HitTest(std::int32_t& x, std::int32_t& y) const {
    const CAffineMatrix toView = LocalToView();
    // The rim handles are tried before the centre, so on a very small circle a press resizes or
    // turns the gradient rather than moving it.
    for (int index : kRadialHandles) {
        const CTwipsPoint p = Mapped(toView, m_circle[index]);
        if (Within(p, x, y, kHandleReach)) {
            x = p.x;
            y = p.y;
            return kFillHitEnd;
        }
    }
    const CTwipsPoint c = Mapped(toView, m_center);
    if (Within(c, x, y, kHandleReach)) {
        x = c.x;
        y = c.y;
        return kFillHitMove;
    }
    return kFillHitNone;
}

CAffineMatrix CRadialGradientHandles::MoveMatrix() const {
    CAffineMatrix t;
    MatrixTranslateBetween(t, m_start.x, m_start.y, m_current.x, m_current.y);
    return t;
}

void CRadialGradientHandles::MapFeedback(const CAffineMatrix& t) {
    for (int i = 0; i < 17; ++i) m_feedback[i] = Mapped(t, m_circle[i]);
}

// Eight quadratic curves follow the starting point, each taking a control point and an end point
// from the array: (1, 2), (3, 4) and so on up to (15, 16).
void CRadialGradientHandles::DrawCircle(CTwipsDC& dc, const std::array<CTwipsPoint, 17>& points) const {
    dc.TransformedMoveTo(points[0].x, points[0].y);
    for (int i = 1; i < 17; i += 2) dc.TransformedCurveTo(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
}

void CRadialGradientHandles::Draw(IStagePainter* painter) {
    if (!painter || !IsAttached() || m_hideHandles) return;
    CTwipsDC dc(painter);
    const CAffineMatrix toView = LocalToView();
    dc.SetMatrix(toView);
    if (m_dragShown) {
        const CStagePen* old = dc.SelectObject(m_editor->GetPen(0));
        const int oldRop = dc.SetROP2(kRopNotXorPen);
        DrawCircle(dc, m_feedback);
        dc.SetROP2(oldRop);
        dc.SelectObject(old);
        return;
    }
    ComputeHandlePoints();
    const CStagePen* oldPen = dc.SelectObject(m_editor->GetPen(2));
    const CStageBrush* oldBrush = dc.SelectObject(m_editor->GetBrush(1));
    DrawCircle(dc, m_circle);
    CTwipsPoint squares[4];
    for (int i = 0; i < 4; ++i) squares[i] = Mapped(toView, m_circle[kRadialHandles[i]]);
    DrawHandleMarks(dc, m_editor, squares, 4, Mapped(toView, m_center));
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// --- Bitmap fill handles -------------------------------------------------

bool CBitmapFillHandles::BitmapSize(int& w, int& h) const {
    // The type is checked before the cast, since only the two bitmap types are treated as
    // CRenderBitmapFill. On failure w and h are left as the caller set them, and an empty bitmap
    // counts as a failure so that no later step divides by zero.
    const int type = IsAttached() ? m_fill->GetFillType() : -1;
    if (type != kRenderFillClampedBitmap && type != kRenderFillTiledBitmap) return false;
    const CRenderBitmap* bitmap = static_cast<const CRenderBitmapFill*>(m_fill.Get())->GetBitmap();
    if (!bitmap || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0) return false;
    w = bitmap->GetWidth();
    h = bitmap->GetHeight();
    return true;
}

void CBitmapFillHandles::MapHandles() {
    int w = 0, h = 0;
    if (!BitmapSize(w, h)) return;
    // The other methods rely on this numbering: 0 to 3 are the corners in order round the frame, 4
    // to 7 the middles of the sides that start at corners 0 to 3, and 8 the centre. The frame ends
    // on the last pixel, so a 101 x 51 bitmap has corner 2 at (100, 50) and its centre at (50,
    // 25).
    const std::int32_t r = w - 1, b = h - 1;
    const CTwipsPoint points[9] = {{0, 0},      {r, 0},      {r, b},      {0, b},     {r >> 1, 0},
                                   {r, b >> 1}, {r >> 1, b}, {0, b >> 1}, {r >> 1, b >> 1}};
    for (int i = 0; i < 9; ++i) m_handles[i] = Mapped(m_fillMatrix, points[i]);
}

void CBitmapFillHandles::AttachFill(const CFillRef& ref) {
    Keep(ref);
    m_fillMatrix = m_fill->GetMatrix();
    ComputeHandlePoints();
}

void CBitmapFillHandles::ComputeHandlePoints() {
    if (!IsAttached()) return;
    // Takes the matrix from the fill again, so a change made by a command since the last paint
    // reaches the handles.
    m_fillMatrix = m_fill->GetMatrix();
    MapHandles();
}

// The order of the tests sets their priority: handles, then the inside, then the corner zones,
// then the sides. The wider zones reach into the frame as well, but points inside it have already
// been taken as a move. Only a hit on a handle moves x and y; the other hits keep the pointer's
// own position as the drag's start.
int CBitmapFillHandles::HitTest(std::int32_t& x, std::int32_t& y, int& index) const {
    const CAffineMatrix toView = LocalToView();
    CTwipsPoint view[9];
    for (int i = 0; i < 9; ++i) view[i] = Mapped(toView, m_handles[i]);
    for (int i = 0; i < 9; ++i)
        if (Within(view[i], x, y, kHandleReach)) {
            x = view[i].x;
            y = view[i].y;
            index = i;
            if (i < 4) return kFillHitCorner;
            if (i == 8) return kFillHitMove;
            // Handles 4 and 6 sit on the top and bottom sides and change the height; 5 and 7 sit
            // on the right and left sides and change the width.
            return (i == 4 || i == 6) ? kFillHitScaleY : kFillHitScaleX;
        }
    int w = 0, h = 0;
    double inv[6];
    if (BitmapSize(w, h) && InvertExact(m_fillMatrix, inv)) {
        // The pointer is taken back into bitmap units, where a turned or skewed frame is a plain
        // rectangle. With a singular matrix this test is skipped.
        const DoublePoint p = MapInverse(inv, ViewToLocal(x, y));
        if (p.x > 0 && p.x < w - 1 && p.y > 0 && p.y < h - 1) {
            index = 8;
            return kFillHitMove;
        }
    }
    for (int i = 0; i < 4; ++i)
        if (Within(view[i], x, y, kRotateZone)) {
            index = i;
            return kFillHitRotate;
        }
    for (int i = 0; i < 4; ++i) {
        // Side i runs from corner i to the next one, with side 3 closing back to corner 0. Sides 0
        // and 2 run along the bitmap's x axis and skew in that direction, sides 1 and 3 along its
        // y axis.
        const CTwipsPoint& a = view[i];
        const CTwipsPoint& b = view[(i + 1) % 4];
        if (PointNearSegment({x, y}, {a.x, a.y}, {b.x, b.y}, kSkewZone)) {
            index = i;
            return (i % 2 == 0) ? kFillHitSkewX : kFillHitSkewY;
        }
    }
    return kFillHitNone;
}

bool CBitmapFillHandles::HitTestAt(std::int32_t x, std::int32_t y) {
    if (!IsAttached()) return false;
    // The index is kept along with the kind, because NewMatrix needs it to find the handle
    // opposite the dragged one.
    m_hitKind = HitTest(x, y, m_hitIndex);
    return m_hitKind != kFillHitNone && StartDrag(x, y);
}

int CBitmapFillHandles::CursorAt(std::int32_t x, std::int32_t y) const {
    if (!IsAttached()) return 0;
    int index = 0;
    const int kind = HitTest(x, y, index);
    const CAffineMatrix toView = LocalToView();
    auto v = [&](int i) { return Mapped(toView, m_handles[i]); };
    switch (kind) {
    case kFillHitMove:
        return 109;
    case kFillHitScaleX:
    case kFillHitScaleY: {
        // The modulo turns a side handle into the corners at its ends: 4 gives 0 and 1, and 7
        // gives 3 and 0. The cursor follows the frame on screen, so it fits a rotated bitmap too.
        const CTwipsPoint p = v(index), c1 = v(index % 4), c2 = v((index + 1) % 4);
        return CursorIdForBisector(p.x, p.y, c1.x, c1.y, c2.x, c2.y);
    }
    case kFillHitCorner: {
        // The two neighbouring corners: for corner 0 these are 3 and 1.
        const CTwipsPoint p = v(index), c1 = v((index + 3) % 4), c2 = v((index + 1) % 4);
        return CursorIdForBisector(p.x, p.y, c1.x, c1.y, c2.x, c2.y);
    }
    case kFillHitRotate:
        return 114;
    case kFillHitSkewX: {
        const CTwipsPoint c1 = v(1), c0 = v(0);
        return AltCursorIdForDirection(c1.x, c1.y, c0.x, c0.y);
    }
    case kFillHitSkewY: {
        const CTwipsPoint c3 = v(3), c0 = v(0);
        return AltCursorIdForDirection(c3.x, c3.y, c0.x, c0.y);
    }
    default:
        return 0;
    }
}

bool CBitmapFillHandles::OnSetCursor(std::uint32_t, const CTwipsPoint& point) {
    const int id = CursorAt(point.x, point.y);
    return id != 0 && ShowCursor(id);
}

// Applies the current drag to the matrix m. Start, pointer and centre are in local twips and do
// not depend on m, so OnDrag can pass the matrix of the shown frame and OnEndDrag the fill's own;
// for a tiled fill the two may differ by whole tiles.
CAffineMatrix CBitmapFillHandles::NewMatrix(const CAffineMatrix& m) const {
    double inv[6];
    const CTwipsPoint& s = m_start;
    const CTwipsPoint& u = m_current;
    const CTwipsPoint& c = m_handles[8];
    CAffineMatrix n = m;
    switch (m_hitKind) {
    case kFillHitMove:
        n.tx = TruncToInt32(double(m.tx) + u.x - s.x);
        n.ty = TruncToInt32(double(m.ty) + u.y - s.y);
        return n;
    case kFillHitScaleX:
    case kFillHitScaleY:
    case kFillHitCorner: {
        if (!InvertExact(m, inv)) return m;
        // The handle opposite the dragged one stays in place: corner 0 is scaled about corner 2,
        // side handle 5 about 7.
        const int anchor = m_hitKind == kFillHitCorner ? (m_hitIndex + 2) % 4 : 4 + (m_hitIndex - 4 + 2) % 4;
        const DoublePoint a = MapInverse(inv, m_handles[anchor]);
        const DoublePoint bs = MapInverse(inv, s), bu = MapInverse(inv, u);
        // Distances from the anchor are compared in bitmap units, so the scale follows the
        // bitmap's own axes even when it is turned. With the anchor at x = 0, a start at 100 and
        // the pointer at 150, sx is 1.5. A pointer beyond the anchor gives a negative scale, which
        // mirrors the bitmap.
        double sx = ScaleRatio(bu.x - a.x, bs.x - a.x), sy = ScaleRatio(bu.y - a.y, bs.y - a.y);
        if (m_hitKind == kFillHitScaleX) sy = 1.0;
        if (m_hitKind == kFillHitScaleY) sx = 1.0;
        // Shift keeps the proportions by using the larger factor on both axes: 1.5 and 1.2 become
        // 1.5 twice. The comparison heeds the sign, so -2 and 0.5 become 0.5.
        if (m_hitKind == kFillHitCorner && (m_keyFlags & kMouseShift)) sx = sy = sx > sy ? sx : sy;
        CAffineMatrix scale;
        scale.SetScaleAbout(static_cast<float>(sx), static_cast<float>(sy), RoundToInt32(a.x), RoundToInt32(a.y));
        // The scale comes first because it is expressed in bitmap units; m then takes the result
        // to local twips.
        scale.Concat(n, m);
        return n;
    }
    case kFillHitRotate:
    case kFillHitSkewX:
    case kFillHitSkewY: {
        const double d1x = double(s.x) - c.x, d1y = double(s.y) - c.y;
        const double d2x = double(u.x) - c.x, d2y = double(u.y) - c.y;
        const double l1 = std::hypot(d1x, d1y), l2 = std::hypot(d2x, d2y);
        // A start or a pointer on the centre has no direction, so the matrix is left as it is.
        if (l1 < kTinyLength || l2 < kTinyLength) return m;
        // The turn from the start to the pointer as seen from the centre, taken from the dot and
        // cross products. From (100, 0) to (0, 100) relative to the centre the cosine is 0 and the
        // sine 1, a quarter turn from the x axis towards the y axis.
        const double cosine = (d1x * d2x + d1y * d2y) / (l1 * l2);
        const double sine = (d1x * d2y - d1y * d2x) / (l1 * l2);
        if (m_hitKind == kFillHitRotate) {
            // The translation is chosen so that the centre c maps onto itself. The turn is applied
            // after m because c is a point in local twips.
            const CAffineMatrix turn(static_cast<float>(cosine), static_cast<float>(sine), static_cast<float>(-sine),
                                     static_cast<float>(cosine), TruncToInt32((1 - cosine) * c.x + sine * c.y),
                                     TruncToInt32((1 - cosine) * c.y - sine * c.x));
            m.Concat(n, turn);
            return n;
        }
        // Shear along the side's direction: turn the side onto the x axis,
        // shear along x about the centre's line, turn back.
        const CTwipsPoint& p = m_hitKind == kFillHitSkewX ? m_handles[0] : m_handles[1];
        const CTwipsPoint& q = m_hitKind == kFillHitSkewX ? m_handles[1] : m_handles[2];
        const double sdx = double(p.x) - q.x, sdy = double(p.y) - q.y;
        const double length = std::hypot(sdx, sdy);
        if (length < kTinyLength) return m;
        // The clamp keeps a ratio that rounding pushed past 1 from turning into NaN. The sine
        // alone cannot tell left from right, so a negative x difference takes the angle's
        // complement to a half turn.
        double theta = std::asin(std::clamp(sdy / length, -1.0, 1.0));
        if (sdx / length < 0) theta = kHalfTurn - theta;
        const int degrees = static_cast<int>(theta * kDegreesPerRadian);
        CAffineMatrix toAxis, back;
        // Both turns use the same whole number of degrees with opposite signs, so without a shear
        // between them they would cancel out.
        toAxis.SetRotationAbout(-degrees, c.x, c.y);
        back.SetRotationAbout(degrees, c.x, c.y);
        double phi = std::asin(std::clamp(sine, -1.0, 1.0));
        if (cosine < 0) phi = kHalfTurn - phi;
        const double t = std::tan(-phi);
        // Gives x' = x + t * (y - c.y): points level with the centre stay where they are, and with
        // t = 0.5 a point 100 below it moves 50 to the right.
        const CAffineMatrix shear(1, 0, static_cast<float>(t), 1, -TruncToInt32(c.y * t), 0);
        CAffineMatrix step;
        m.Concat(step, toAxis);
        // The result goes back into its own left operand, so Concat has to read its input before
        // it overwrites it.
        step.Concat(step, shear);
        step.Concat(n, back);
        return n;
    }
    default:
        return m;
    }
}

// NewMatrix takes no flags, so they are stored for its Shift test. Only corner drags hold back
// near the centre here; other kinds take the pointer as it is.
void CBitmapFillHandles::DragTo(std::uint32_t flags, const CTwipsPoint& point) {
    const CTwipsPoint local = ViewToLocal(point.x, point.y);
    m_keyFlags = flags;
    if (m_hitKind != kFillHitCorner || AwayFrom(local, m_handles[8])) m_current = local;
}

void CBitmapFillHandles::OnBeginDrag(std::uint32_t flags, const CTwipsPoint&) {
    if (!IsAttached()) return;
    // The feedback starts as the resting frame, so it has valid corners before the first OnDrag.
    for (int i = 0; i < 4; ++i) m_frame[i] = m_handles[i];
    m_keyFlags = flags;
    BeginFeedback();
}

void CBitmapFillHandles::OnDrag(std::uint32_t flags, const CTwipsPoint& point) {
    if (!m_dragShown) return;
    DragTo(flags, point);
    int w = 0, h = 0;
    if (BitmapSize(w, h)) {
        // m_fillMatrix stays fixed during the drag, so each step is worked out afresh from the
        // start position and rounding does not build up.
        const CAffineMatrix n = NewMatrix(m_fillMatrix);
        const CTwipsPoint corners[4] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
        for (int i = 0; i < 4; ++i) m_frame[i] = Mapped(n, corners[i]);
    }
    m_editor->RepaintNow();
}

void CBitmapFillHandles::OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) {
    if (!m_dragShown) return;
    m_keyFlags = flags;
    EndFeedback(false);
    const CTwipsPoint local = ViewToLocal(point.x, point.y);
    // On release the centre guard holds for all kinds of drag. A release too near the centre
    // leaves m_current at the position the last OnDrag accepted.
    if (AwayFrom(local, m_handles[8])) m_current = local;
    // Starts from the fill's own matrix rather than m_fillMatrix, which a tiled frame may have
    // moved by whole tiles for display.
    const CAffineMatrix n = NewMatrix(m_fill->GetMatrix());
    m_editor->SuspendRepaint(false);
    m_editor->ExecuteTransformFill(m_object, m_fill.Get(), n);
    // Read back after the command and before the repaint, so the stored matrix matches what the
    // fill now holds.
    m_fillMatrix = m_fill->GetMatrix();
    m_editor->RepaintNow();
    m_editor->SuspendRepaint(true);
}

void CBitmapFillHandles::OnCancelDrag(std::uint32_t, const CTwipsPoint&) { EndFeedback(true); }

void CBitmapFillHandles::Draw(IStagePainter* painter) {
    if (!painter || !IsAttached() || m_hideHandles) return;
    CTwipsDC dc(painter);
    const CAffineMatrix toView = LocalToView();
    dc.SetMatrix(toView);
    if (m_dragShown) {
        const CStagePen* old = dc.SelectObject(m_editor->GetPen(2));
        const int oldRop = dc.SetROP2(kRopNotXorPen);
        dc.TransformedPolygon(m_frame.data(), 4);
        dc.SetROP2(oldRop);
        dc.SelectObject(old);
        return;
    }
    // Not reached during a drag, so the handles that NewMatrix measures from stay put until the
    // drag is over.
    ComputeHandlePoints();
    const CStagePen* oldPen = dc.SelectObject(m_editor->GetPen(2));
    const CStageBrush* oldBrush = dc.SelectObject(m_editor->GetBrush(1));
    // The first four handles are the corners in order round the frame, so they can be drawn
    // directly as a closed outline.
    dc.TransformedPolygon(m_handles.data(), 4);
    CTwipsPoint squares[8];
    for (int i = 0; i < 8; ++i) squares[i] = Mapped(toView, m_handles[i]);
    DrawHandleMarks(dc, m_editor, squares, 8, Mapped(toView, m_handles[8]));
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// --- Tiled bitmap fill handles -------------------------------------------

void CTiledBitmapFillHandles::AttachFill(const CFillRef& ref) {
    Keep(ref);
    // No frame has a place yet: the pattern repeats, and the next press decides which tile carries
    // the handles. Until then HitTestAt does not test the handles.
    m_placed = false;
}

void CTiledBitmapFillHandles::ComputeHandlePoints() {
    if (!IsAttached()) return;
    m_fillMatrix = m_fill->GetMatrix();
    int w = 0, h = 0;
    double inv[6];
    if (!BitmapSize(w, h) || !InvertExact(m_fillMatrix, inv)) return;
    // The frame moves by whole tiles onto the one holding the reference.
    const DoublePoint p = MapInverse(inv, m_reference);
    // floor also finds the right tile on the negative side. With w = 100, a reference at x = 250
    // gives 200 and one at x = -30 gives -100, so the frame's origin lies at or before the
    // reference. The step is the full width, although the frame is drawn to w - 1.
    const double tilesX = std::floor(p.x / w) * w, tilesY = std::floor(p.y / h) * h;
    const DoublePoint origin = MapExact(m_fillMatrix, 0, 0);
    const DoublePoint tile = MapExact(m_fillMatrix, tilesX, tilesY);
    // Only the translation changes, by the mapped distance between the two tile origins, so scale,
    // rotation and skew stay those of the fill.
    m_fillMatrix.tx = RoundToInt32(m_fillMatrix.tx + (tile.x - origin.x));
    m_fillMatrix.ty = RoundToInt32(m_fillMatrix.ty + (tile.y - origin.y));
    MapHandles();
}

bool CTiledBitmapFillHandles::HitTestAt(std::int32_t x, std::int32_t y) {
    if (!IsAttached()) return false;
    if (m_placed) {
        // HitTest moves its arguments onto a handle, so this trial runs on copies and the base
        // class gets the original point.
        std::int32_t hx = x, hy = y;
        int index = 0;
        if (HitTest(hx, hy, index) != kFillHitNone) return CBitmapFillHandles::HitTestAt(x, y);
    }
    // A press off the frame only shows it on the tile under the press.
    m_reference = ViewToLocal(x, y);
    // m_reference must be set before this call, which uses it to choose the tile. The false result
    // tells the tool that no drag has begun, so the first press on a tiled fill places the frame
    // and a later one can grab it.
    ComputeHandlePoints();
    m_placed = true;
    m_editor->RepaintNow();
    return false;
}

// --- Fill transform tool -------------------------------------------------

CFillTransformTool::CFillTransformTool(CStageEditor* e) : CStageTool(e, 9, 8, 125, 125) {
    // The positions must match the numbers EditorIndexForFillType returns, since the tool uses
    // that result directly as an index here.
    m_editors[0] = std::make_unique<CLinearGradientHandles>(e);
    m_editors[1] = std::make_unique<CRadialGradientHandles>(e);
    m_editors[2] = std::make_unique<CClippedBitmapFillHandles>(e);
    m_editors[3] = std::make_unique<CTiledBitmapFillHandles>(e);
    // As their host the tool runs the mouse tracking for the editors; its own drag handlers pass
    // the calls on to the active one.
    for (auto& editor : m_editors) editor->SetHost(this);
}

CFillTransformTool::~CFillTransformTool() = default;

int CFillTransformTool::EditorIndexForFillType(int type) {
    switch (type) {
    case kRenderFillLinearGradient:
        return 0;
    case kRenderFillRadialGradient:
        return 1;
    case kRenderFillClampedBitmap:
        return 2;
    case kRenderFillTiledBitmap:
        return 3;
    default:
        return -1;
    }
}

CFillHandleTracker* CFillTransformTool::GetEditor(int index) const {
    // An index outside 0 to 3, such as the -1 that stands for no active editor, gives null.
    return index >= 0 && index < 4 ? m_editors[index].get() : nullptr;
}

void CFillTransformTool::SyncEditors() {
    // The editors hold their own copies of the view matrix and window. They are refreshed before
    // presses, cursor checks and paints, so that a scroll or zoom in between cannot shift the
    // handles against the picture.
    for (auto& editor : m_editors) {
        editor->SetMatrix(m_matrix);
        editor->SetWindow(GetWindow());
    }
    // The stage is searched only between drags: a running drag keeps its editor, so that its end
    // or cancel still reaches it.
    CFillHandleTracker* active = GetActiveEditor();
    // (Not drawn any more; its next press attaches afresh.)
    if (active && !IsTracking() && !active->IsOnStage()) m_active = -1;
}

void CFillTransformTool::OnLButtonDown(std::uint32_t, const CTwipsPoint& point) {
    if (!m_editor || !m_editor->HasState()) return;
    SyncEditors();
    // Opens the repaint bracket for the whole press. Both ways out after this point, the early
    // return and the end, must close it with SuspendRepaint(true).
    m_editor->SuspendRepaint(false);
    if (CFillHandleTracker* active = GetActiveEditor()) {
        // The active editor is asked before the stage, because its handles can lie outside the
        // filled region or over another one.
        if (active->HitTestAt(point.x, point.y)) {
            m_editor->SuspendRepaint(true);
            return;
        }
        active->Deactivate();
        m_active = -1;
    }
    CStagePos object, group;
    std::int32_t index = 0;
    if (m_editor->HitTestFill(point, this, object, group, index)) {
        CRenderFill* fill = group.GetFillStyles().GetAt(index);
        const int chosen = fill ? EditorIndexForFillType(fill->GetFillType()) : -1;
        if (chosen >= 0) {
            m_active = chosen;
            m_editors[chosen]->AttachFill({object, group, fill});
            // The same press goes to the newly attached editor, so one that lands on a handle
            // starts dragging without a second click. For a tiled fill this call is what places
            // the frame.
            m_editors[chosen]->HitTestAt(point.x, point.y);
        }
    }
    m_editor->RepaintNow();
    m_editor->SuspendRepaint(true);
}

bool CFillTransformTool::OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) {
    if (!m_editor || !m_editor->HasState()) return false;
    SyncEditors();
    if (CFillHandleTracker* active = GetActiveEditor())
        if (active->OnSetCursor(flags, point)) return true;
    std::int32_t x = point.x, y = point.y;
    // The active editor takes the point in view twips, as it came in; the stage lookup needs stage
    // twips, so the point is converted only after the editor has declined.
    m_matrix.TransformPoint(x, y);
    return ShowCursor(m_editor->IsOverTransformableFill(x, y) ? 124 : 125);
}

void CFillTransformTool::OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) {
    if (CFillHandleTracker* active = GetActiveEditor()) active->OnBeginDrag(flags, point);
}

void CFillTransformTool::OnDrag(std::uint32_t flags, const CTwipsPoint& point) {
    if (CFillHandleTracker* active = GetActiveEditor()) active->OnDrag(flags, point);
}

void CFillTransformTool::OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) {
    if (CFillHandleTracker* active = GetActiveEditor()) active->OnEndDrag(flags, point);
}

void CFillTransformTool::OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) {
    if (CFillHandleTracker* active = GetActiveEditor()) active->OnCancelDrag(flags, point);
}

void CFillTransformTool::Draw(IStagePainter* painter) {
    if (CFillHandleTracker* active = GetActiveEditor()) {
        SyncEditors();
        active->Draw(painter);
    }
}

void CFillTransformTool::Activate() {
    EmptySelection(m_editor);
    // No editor is active until a press finds a fill that one of them can handle.
    m_active = -1;
}

void CFillTransformTool::Deactivate() { m_active = -1; }

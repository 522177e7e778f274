// The selection: replacing it, filtering and ordering lists, click, marquee
// and select-all, the selection frame, and the hit tests that find objects
// and shape parts under a point.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Tessel/core/geometry/curves.h"
#include "Tessel/core/values/truncate.h"
#include "Tessel/editor/editor_commands.h"
#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/stage_spatial_index.h"

namespace {


// Calls visit on every object from the topmost layer's topmost object down;
// visit returns false to stop.
template <class Visit>
void WalkTopDown(const CStageRoot& root, Visit visit) {
    // A false from visit returns from the whole function, so it ends both loops and not just the
    // current layer. Positions that fail IsValid are passed over without calling visit.
    for (CStagePos layer = root.GetLayersLast(); layer != root.GetLayersEnd(); layer = layer.Prev())
        for (CStagePos object = layer.GetChildrenLast(); object != layer.GetChildrenEnd(); object = object.Prev())
            if (object.IsValid() && !visit(object)) return;
}

// Local bounds grown by this before a shape's edges are examined.
constexpr std::int32_t kEdgeBoundsMargin = 40;
// Also the tolerance for edges without a line style. The comparisons are strict, so a distance
// that truncates to 60 hits and one of 61 does not.
constexpr int kMinEdgeTolerance = 61;

}  // namespace

// Answers true when no visibility callback is installed, when the position is not valid and when
// it has no owner. A true result therefore does not prove that pos is usable, and callers test
// IsSet themselves where it matters.
bool CStageEditor::IsOwnerVisible(CStagePos pos) const {
    if (!m_isVisible || !pos.IsValid()) return true;
    void* owner = pos.GetOwner();
    return !owner || m_isVisible(owner);
}

// Copies the list before taking it, because TakeSelection swaps its argument and the caller's list
// must stay as it was. An equal list skips the command and the repaint; at most the overdue
// "Select" is sent.
void CStageEditor::SetSelection(const CStageObjectList& list, bool notify) {
    if (list.Equals(m_state->selection)) {
        AnnounceUnannouncedSelection(notify);
        return;
    }
    CStageObjectList copy(list);
    TakeSelection(copy, notify);
}

// When the selection really changes, the caller's list ends up holding the previous selection,
// because TakeSelection swaps instead of copying.
void CStageEditor::SetSelection(CStageObjectList&& list, bool notify) {
    if (list.Equals(m_state->selection)) {
        AnnounceUnannouncedSelection(notify);
        return;
    }
    TakeSelection(list, notify);
}

void CStageEditor::AnnounceUnannouncedSelection(bool notify) {
    // The selection was emptied or replaced quietly (a scene rebuilt under a
    // command, say) and is now confirmed: the panels that follow "Select"
    // would otherwise keep showing objects that are no longer selected, or
    // no longer on the stage.
    if (!notify || !m_state->selectionUnannounced) return;
    // Cleared before the signal goes out, so a handler that sets the same selection again finds
    // nothing left to announce.
    m_state->selectionUnannounced = false;
    FireStageSignal("Select", 0);
}

// Swaps the new selection in first, so that "Select" handlers and the command's receivers already
// see it. On return, list holds the old selection.
void CStageEditor::TakeSelection(CStageObjectList& list, bool notify) {
    m_state->selection.Swap(list);
    SuspendRepaint(false);
    // A non-empty selection and an active path exclude each other. SetActivePath empties the
    // selection when it gets a path, and this line drops the path when objects are selected. The
    // IsEmpty test keeps that emptying from dropping the path just set.
    if (!m_state->selection.IsEmpty() && m_state->activePath) SetActivePath(nullptr);
    // A quiet change leaves the flag set, so a later call with an equal list and notify true still
    // fires "Select".
    m_state->selectionUnannounced = !notify;
    if (notify) FireStageSignal("Select", 0);
    DispatchEditorCommand(this, kEditorCmdSelectionChanged, 0);
    RepaintNow();
    SuspendRepaint(true);
}

// The caller's own list is filtered and ordered in place, so afterwards it shows which objects
// were actually accepted.
void CStageEditor::PrepareTargets(CStageObjectList& list, bool order, bool notify) {
    FilterAndOrder(list, order);
    SetSelection(list, notify);
}

void CStageEditor::PrepareTargets(CStageObjectList&& list, bool order, bool notify) {
    FilterAndOrder(list, order);
    // A named rvalue reference is an lvalue, so without std::move this would choose the copying
    // overload.
    SetSelection(std::move(list), notify);
}

// With no current tool nothing is filtered by tool, and hidden owners are then dropped only if
// order is true, by OrderByDepth.
void CStageEditor::FilterAndOrder(CStageObjectList& list, bool order) const {
    if (CTool* tool = GetCurrentTool()) FilterForTool(list, tool);
    if (order) OrderByDepth(list);
}

// The first matching flag decides alone: a tool with both kActsOnReshapeable and kActsOnPickable
// is judged only by kContentReshapeable. A tool with none of these flags accepts every position
// that is set, while a null tool accepts none.
bool CStageEditor::CanToolActOn(const CTool* tool, CStagePos pos) {
    if (!tool || !pos.IsSet()) return false;
    const std::uint32_t f = tool->GetFlags();
    const std::uint32_t c = pos.GetContentFlags();
    if (f & CTool::kActsOnReshapeable) return (c & kContentReshapeable) != 0;
    if (f & CTool::kActsOnPickable) return (c & kContentPickable) != 0;
    if (f & (CTool::kActsOnOutlines | CTool::kActsOnOutlines2)) return (c & kContentOutline) != 0;
    return true;
}

void CStageEditor::FilterForTool(CStageObjectList& list, const CTool* tool) const {
    if (!tool) return;
    // The primary is read before the list is rebuilt, since kept starts without that mark. It is
    // restored only if the primary object itself passed the filter.
    CStagePos primary;
    list.GetPrimary(primary);
    CStageObjectList kept;
    for (CStagePos pos : list)
        if (CanToolActOn(tool, pos) && IsOwnerVisible(pos)) kept.Add(pos);
    if (primary.IsSet() && kept.Contains(primary)) kept.SetPrimary(primary);
    list.Swap(kept);
}

// Rebuilds the list by walking the stage, so the result runs from the topmost object down. Entries
// the walk does not meet, and those with hidden owners, drop out.
void CStageEditor::OrderByDepth(CStageObjectList& list) const {
    CStageObjectList ordered;
    WalkTopDown(m_state->root, [&](CStagePos object) {
        if (list.Contains(object) && IsOwnerVisible(object)) ordered.Add(object);
        // Stops the walk once every listed object has been found. If one was dropped, the counts
        // never meet and the walk runs to the bottom of the stage.
        return ordered.GetCount() < list.GetCount();
    });
    list.Swap(ordered);
}

// Clears list and leaves the hit in it, or nothing. A miss also empties the selection, as does a
// null tool, for which HitTestForTool finds nothing.
void CStageEditor::SelectAt(const CTwipsPoint& point, CStageObjectList& list, const CTool* tool) {
    list.Clear();
    CStagePos hit = HitTestForTool(point, tool);
    if (hit.IsSet() && IsOwnerVisible(hit)) list.Add(hit);
    SetSelection(list, true);
}

// The drag direction chooses the rule: dragging right and down takes only objects wholly inside,
// any other drag takes what it touches. A drag from (300, 100) to (100, 400) has x1 < x0, so it
// touches. A null tool selects nothing, because CanToolActOn refuses it.
void CStageEditor::MarqueeSelect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                                 const CTool* tool) {
    CTwipsRect rect;
    rect.Set(x0, y0, x1, y1);
    // Dragged right to left or bottom to top: everything it touches.
    const bool touching = x1 < x0 || y1 < y0;
    if (touching) rect.Normalize();
    CStageObjectList list;
    std::vector<CStageIndexHit> candidates;
    // The index may return more than the rectangle holds, even every object, so each candidate's
    // mapped bounds are tested again below. Asking for topmost first gives the new selection that
    // order.
    m_state->root.GetSpatialIndex().QueryRect(rect, true, candidates);
    for (const CStageIndexHit& hit : candidates) {
        const CStagePos object(hit.node);
        CTwipsRect bounds;
        object.GetBounds(bounds);
        object.TransformBounds(bounds);
        const bool taken = touching ? bounds.Intersects(rect) : bounds.IsInside(rect);
        if (taken && CanToolActOn(tool, object) && IsOwnerVisible(object)) list.Add(object);
    }
    SetSelection(list, true);
}

void CStageEditor::SelectAll() {
    const CTool* tool = GetCurrentTool();
    CStageObjectList list;
    WalkTopDown(m_state->root, [&](CStagePos object) {
        // The null test is needed because CanToolActOn refuses a null tool, whereas here having no
        // tool means every visible object is taken.
        if (IsOwnerVisible(object) && (!tool || CanToolActOn(tool, object))) list.Add(object);
        return true;
    });
    SetSelection(list, true);
}

// Fires "Select" and the command even if pos was already primary. As this announces the whole
// current selection, any overdue announcement is settled as well.
void CStageEditor::MarkPrimary(CStagePos pos) {
    if (!pos.IsSet()) return;
    m_state->selection.SetPrimary(pos);
    m_state->selectionUnannounced = false;
    FireStageSignal("Select", 0);
    DispatchEditorCommand(this, kEditorCmdSelectionChanged, 0);
}

// Puts replacement at the place old had in the list and moves the primary mark across if old
// carried it. Does nothing when old is not selected.
void CStageEditor::ReplaceSelected(CStagePos old, CStagePos replacement) {
    CStageObjectList& selection = m_state->selection;
    if (!selection.Contains(old)) return;
    CStagePos primary;
    selection.GetPrimary(primary);
    CStageObjectList updated;
    for (CStagePos pos : selection) updated.Add(pos == old ? replacement : pos);
    if (primary.IsSet()) updated.SetPrimary(primary == old ? replacement : primary);
    selection.Swap(updated);
    // The same instances stay selected, so no "Select"; but a tool's copy
    // of the selection must not outlive the old object.
    DispatchEditorCommand(this, kEditorCmdSelectionChanged, 0);
}

// Narrows the caller's list to what the tool can act on, and reselects only if that differs from
// the current selection, so switching between tools with equal reach sends no signals.
void CStageEditor::ReselectForTool(CStageObjectList& list, const CTool* tool) {
    FilterForTool(list, tool);
    if (list.Differs(m_state->selection) || m_state->selection.Differs(list)) SetSelection(list, true);
}

// Fills four corners in the order (xmin, ymin), (xmax, ymin), (xmax, ymax), (xmin, ymax), then a
// fifth point: the pivot for one object, the centre of the joint box for several. An empty
// selection gives five default points.
void CStageEditor::GetSelectionFrame(CTwipsPoint out[5]) const {
    for (int i = 0; i < 5; ++i) out[i] = CTwipsPoint();
    const CStageObjectList& selection = m_state->selection;
    if (selection.IsEmpty()) return;
    if (selection.GetCount() == 1) {
        CStagePos pos = *selection.begin();
        CTwipsRect b;
        pos.GetBounds(b);
        CTwipsPoint pivot;
        pos.GetPivot(pivot);
        out[0] = {b.xmin, b.ymin};
        out[1] = {b.xmax, b.ymin};
        out[2] = {b.xmax, b.ymax};
        out[3] = {b.xmin, b.ymax};
        out[4] = pivot;
        CAffineMatrix m;
        pos.GetMatrix(m);
        // Corners and pivot are local until here. Mapping the points themselves, not a box around
        // them, lets the frame turn and skew with the object.
        for (int i = 0; i < 5; ++i) m.TransformPoint(out[i].x, out[i].y);
        return;
    }
    CTwipsRect u;
    for (CStagePos pos : selection) {
        CTwipsRect b;
        pos.GetBounds(b);
        pos.TransformBounds(b);
        u.Union(b);
    }
    out[0] = {u.xmin, u.ymin};
    out[1] = {u.xmax, u.ymin};
    out[2] = {u.xmax, u.ymax};
    out[3] = {u.xmin, u.ymax};
    u.GetCenter(out[4].x, out[4].y);
}

// The index yields candidates from the top down, so the first to pass the exact test is the answer
// and lower ones are never fetched. The walk's state lives in the index, so this call replaces any
// walk in progress.
CStagePos CStageEditor::HitTestTop(const CTwipsPoint& point) const {
    CAffineMatrix m;
    GetInverseViewMatrix(m);
    CStageSpatialIndex& index = m_state->root.GetSpatialIndex();
    index.StartPointWalk(point.x, point.y, m);
    for (CStageIndexHit hit; index.NextAtPoint(hit);) {
        const CStagePos object(hit.node);
        if ((object.GetContentFlags() & kContentPickable) && ::HitTestObject(object, point.x, point.y, m)) return object;
    }
    return CStagePos();
}

CStagePos CStageEditor::HitTestStage(const CTwipsPoint& point, const CAffineMatrix& m, const CTool* tool) const {
    CStagePos found;
    if (m_state->root.HitTest(point.x, point.y, m, found)) {
        // Only the one object found by the root is judged. If it is refused, nothing beneath it is
        // tried and the motion path test comes next.
        const bool accepted = tool ? CanToolActOn(tool, found) : (found.GetContentFlags() & kContentPickable) != 0;
        if (accepted) return found;
    }
    if (m_pathHitTest && !m_state->selection.IsEmpty()) {
        std::int32_t x = point.x, y = point.y;
        m.TransformPoint(x, y);
        // A hit on the motion path counts as a hit on the first selected object, without asking
        // whether the tool can act on it.
        if (m_pathHitTest(x, y)) return *m_state->selection.begin();
    }
    return CStagePos();
}

CStagePos CStageEditor::HitTestObject(const CTwipsPoint& point) const {
    CAffineMatrix m;
    GetInverseViewMatrix(m);
    return HitTestStage(point, m, nullptr);
}

// Uses the tool's own matrix, where HitTestObject uses the inverse view matrix.
CStagePos CStageEditor::HitTestForTool(const CTwipsPoint& point, const CTool* tool) const {
    if (!tool) return CStagePos();
    CAffineMatrix m;
    tool->GetMatrix(m);
    return HitTestStage(point, m, tool);
}

// --- Stroke and fill picking -------------------------------------------------

int CStageEditor::EdgeTolerance(std::int32_t lineWidth) const {
    // Half the line width scaled by the zoom, plus one: at 100 percent a width of 400 gives 201,
    // while a width of 20 gives 11 and is raised to 61. The product is formed in 64 bits so that
    // large widths cannot overflow.
    const std::int64_t t = static_cast<std::int64_t>(GetZoomPercent()) * lineWidth / 200 + 1;
    return static_cast<int>(std::clamp<std::int64_t>(t, kMinEdgeTolerance, 1 << 30));
}

// Takes the first edge within tolerance in walk order, from the topmost object down, and not the
// nearest one. The three outputs are written only on a hit.
bool CStageEditor::HitTestEdge(std::int32_t x, std::int32_t y, CStagePos& outObject, CStagePos& outGroup,
                               CStagePos& outEdge) const {
    bool hit = false;
    WalkTopDown(m_state->root, [&](CStagePos object) {
        if (!(object.GetContentFlags() & kContentOutline)) return true;
        CAffineMatrix m, inverse;
        object.GetMatrix(m);
        m.Invert(inverse);
        std::int32_t lx = x, ly = y;
        // The point is brought into the object's local space once, so edges can be compared in
        // their stored coordinates.
        inverse.TransformPoint(lx, ly);
        CTwipsRect bounds;
        object.GetBounds(bounds);
        bounds.Inflate(kEdgeBoundsMargin, kEdgeBoundsMargin);
        if (!bounds.ContainsPoint(lx, ly)) return true;
        const IntPoint p{lx, ly};
        for (CStagePos group = object.GetGroupsBegin(); group != object.GetGroupsEnd(); ++group) {
            CRenderLineArray& lines = group.GetLineStyles();
            for (CStagePos path = group.Group()->GetPathsBegin(); path != group.Group()->GetPathsEnd(); ++path) {
                // The edges form a ring closed by a head entry, which ends the loop. A path whose
                // first edge is the head is skipped.
                for (CStagePos edge = COutlinePath::GetFirstEdge(path); edge.Edge()->GetKind() != kEdgeHead;
                     edge = COutlineEdge::NextInPath(edge)) {
                    const COutlineEdge* e = edge.Edge();
                    int t = kMinEdgeTolerance;
                    // Line styles are numbered from 1. With style 0, or an index for which the
                    // array gives null, the minimum tolerance stands.
                    if (e->GetLineStyle() >= 1)
                        if (CRenderLineStyle* style = lines.GetAt(e->GetLineStyle()))
                            t = EdgeTolerance(style->GetWidth());
                    const IntPoint a{e->start->x, e->start->y}, b{e->end->x, e->end->y};
                    bool near = false;
                    if (e->GetKind() == kEdgeStraight) {
                        // Widened to 64 bits because the tolerance can reach 1 << 30, which added
                        // to a large coordinate would overflow 32 bits.
                        const std::int64_t left = std::min(a.x, b.x) - std::int64_t{t};
                        const std::int64_t right = std::max(a.x, b.x) + std::int64_t{t};
                        const std::int64_t top = std::min(a.y, b.y) - std::int64_t{t};
                        const std::int64_t bottom = std::max(a.y, b.y) + std::int64_t{t};
                        near = p.x >= left && p.x <= right && p.y >= top && p.y <= bottom &&
                               TruncToInt32(std::fabs(PointLineDistance(p, a, b))) < t;
                    } else {
                        const COutlineVertex* c = static_cast<const COutlineCurvedEdge*>(e)->control;
                        const QuadCurve curve{a.x, a.y, c->x, c->y, b.x, b.y};
                        std::array<std::int32_t, 4> box;
                        QuadCurveBounds(curve, box);
                        double param = 0;
                        // The cheap box test comes first, so the nearest-point search runs only
                        // for curves whose grown bounds contain the point.
                        near = p.x > std::int64_t{box[0]} - t && p.x < std::int64_t{box[2]} + t &&
                               p.y > std::int64_t{box[1]} - t && p.y < std::int64_t{box[3]} + t &&
                               TruncToInt32(QuadCurveNearestPoint(p, curve, param)) < t;
                    }
                    if (near) {
                        outObject = object;
                        outGroup = group;
                        outEdge = edge;
                        hit = true;
                        return false;
                    }
                }
            }
        }
        return true;
    });
    return hit;
}

// Finds the topmost outline object with a group that encloses the point. The point is handed to
// FindEnclosingGroup as it came, and the outputs change only on a hit.
bool CStageEditor::HitTestRegion(std::int32_t x, std::int32_t y, CStagePos& outObject, CStagePos& outGroup) const {
    bool hit = false;
    WalkTopDown(m_state->root, [&](CStagePos object) {
        if (!(object.GetContentFlags() & kContentOutline)) return true;
        CStagePos group;
        if (!FindEnclosingGroup(object, x, y, group)) return true;
        outObject = object;
        outGroup = group;
        hit = true;
        return false;
    });
    return hit;
}

bool CStageEditor::IsOverEdge(std::int32_t x, std::int32_t y) const {
    CStagePos object, group, edge;
    return HitTestEdge(x, y, object, group, edge);
}

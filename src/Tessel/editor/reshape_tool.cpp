// The Reshape tool: drags outline vertices (those at one place together),
// control points and edges of the targets' shapes, removes a vertex or
// splits an edge by a click, and shows the points of the active motion path.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "Tessel/core/geometry/point_list.h"
#include "Tessel/editor/editor_commands.h"
#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/transform_tools.h"
#include "Tessel/editor/twips_dc.h"

namespace {

// Outline points are hit this near (view twips, strictly less).
constexpr std::int32_t kPointReach = 41;
// A path end dragged this near its other end lands on it (view twips).
constexpr std::int32_t kJoinReach = 40;
// The motion path's pick distance at 100 % zoom (stage twips x zoom).
constexpr double kPathReach = 5900.0;

// The point comes in by value, so the caller's copy keeps its old coordinates.
CTwipsPoint Mapped(const CAffineMatrix& m, CTwipsPoint p) {
    m.TransformPoint(p.x, p.y);
    return p;
}

// The test is a square, strict on both axes: with a reach of 41 a difference of 40 passes and 41
// does not. The subtraction is done in 64 bits, so two far-apart 32-bit coordinates cannot
// overflow it.
bool Near(const CTwipsPoint& a, const CTwipsPoint& b, std::int32_t reach) {
    return std::abs(std::int64_t{a.x} - b.x) < reach && std::abs(std::int64_t{a.y} - b.y) < reach;
}

// Walks the edges of every path of a group.
template <class Visit>
void ForEachPath(CStagePos group, Visit visit) {
    const COutlineGroup* g = group.Group();
    for (CStagePos path = g->GetPathsBegin(); path != g->GetPathsEnd(); ++path) visit(path);
}

// The position a vertex is shown at: where the drag put it while it is one
// of the dragged points, its own otherwise.
struct PointOverride {
    // Borrowed, not owned: the list has to outlive the drawing that uses it, as the hit's vertex
    // list does in DrawDragFeedback.
    const std::vector<CStagePos>* moved = nullptr;
    const COutlineVertex* control = nullptr;
    CTwipsPoint to;
    // Vertices are matched by address, not by position. Another vertex that happens to lie at the
    // same place but is not in the list keeps its own coordinates.
    CTwipsPoint Of(const COutlineVertex* v) const {
        if (control == v) return to;
        if (moved)
            for (CStagePos m : *moved)
                if (m.Vertex() == v) return to;
        return {v->x, v->y};
    }
};

// Draws every path of a group through the DC's matrix; curved edges also
// show their control lines with the second pen.
void DrawGroupPaths(CTwipsDC& dc, CStagePos group, const PointOverride& shown, const CStagePen* controlPen) {
    ForEachPath(group, [&](CStagePos path) {
        // The head is the sentinel of a ring of edges, not an edge itself: it must not be drawn,
        // and a head that points to itself means an empty path.
        const COutlineEdge* head = path.PathHead();
        if (head->pathNext == head) return;
        const CTwipsPoint first = shown.Of(head->pathNext->start);
        dc.TransformedMoveTo(first.x, first.y);
        for (const COutlineEdge* e = head->pathNext; e != head; e = e->pathNext) {
            // Both ends go through the override, so an edge with one dragged end stretches while
            // its other end stays put.
            const CTwipsPoint s = shown.Of(e->start), t = shown.Of(e->end);
            if (e->kind == kEdgeCurved) {
                const CTwipsPoint c = shown.Of(static_cast<const COutlineCurvedEdge*>(e)->control);
                dc.TransformedCurveTo(c.x, c.y, t.x, t.y);
                if (controlPen) {
                    const CStagePen* old = dc.SelectObject(controlPen);
                    // The control lines run start, control, end and so leave the current position
                    // at the edge's end. The next edge draws on from there and needs no move of
                    // its own.
                    dc.TransformedMoveTo(s.x, s.y);
                    dc.TransformedLineTo(c.x, c.y);
                    dc.TransformedLineTo(t.x, t.y);
                    dc.SelectObject(old);
                }
            } else {
                dc.TransformedLineTo(t.x, t.y);
            }
        }
    });
}

// Walks the style groups of every shape target, each target's last group
// (drawn on top) first, with the matrix from view twips (the view-to-stage
// matrix given) into the target's local twips, until the visit says stop.
template <class Visit>
void ForEachTargetGroup(const CStageObjectList& targets, const CAffineMatrix& viewToStage, Visit visit) {
    for (CStagePos target : targets) {
        const CStageContent* content = target.IsValid() ? target.Content() : nullptr;
        if (!content || !(target.GetContentFlags() & kContentOutline)) continue;
        CAffineMatrix m, inverse, toLocal;
        target.GetMatrix(m);
        m.Invert(inverse);
        // The order matters: a view point is first taken to the stage by the given matrix, then by
        // the inverted object matrix into the target's own space.
        viewToStage.Concat(toLocal, inverse);
        // The list node in the content is the sentinel of the ring, so walking by prev from it
        // starts at the last group. A visit that returns true ends the walk over the remaining
        // targets too, not just this target's groups.
        for (CStageNode* n = content->list.prev; n != &content->list; n = n->prev)
            if (visit(target, CStagePos(n), toLocal)) return;
    }
}

}  // namespace

// ------------------------------------------------------------ handler

CReshapeHandler::CReshapeHandler(CStageEditor* editor, CRelayTool* relay)
    : CSelectionHandler(editor, relay, 0xA6, false) {}

// Object matrix first, then the view matrix; ViewToLocal goes the opposite way through m_matrix
// and the inverted object matrix.
CAffineMatrix CReshapeHandler::LocalToView(CStagePos object) const {
    CAffineMatrix m, view, out;
    object.GetMatrix(m);
    m_owner->GetViewMatrix(view);
    m.Concat(out, view);
    return out;
}

// Takes view twips to stage twips by m_matrix, then to the object's local twips. The drag keeps
// its point in local twips because DrawGroupPaths compares and draws it beside the vertices' own
// coordinates.
CTwipsPoint CReshapeHandler::ViewToLocal(CStagePos object, const CTwipsPoint& point) const {
    CAffineMatrix m, inverse;
    object.GetMatrix(m);
    m.Invert(inverse);
    return Mapped(inverse, Mapped(m_matrix, point));
}

// Within a group a vertex wins over a control point and a control point over an edge, since
// vertices lie on the edges and would otherwise be hard to grab. The first group with any hit ends
// the search, even if a group below has a nearer point. With no hit the mode stays kNone and
// object and group stay unset.
CReshapeHit CReshapeHandler::HitTest(const CTwipsPoint& point) const {
    CReshapeHit hit;
    ForEachTargetGroup(m_targets, m_matrix, [&](CStagePos target, CStagePos group, const CAffineMatrix& toLocal) {
        CStageObjectList vertices;
        if (FindVerticesAt(group, point.x, point.y, toLocal, kPointReach, vertices)) {
            hit.mode = CReshapeHit::kVertex;
            for (CStagePos v : vertices) hit.vertices.push_back(v);
            // Joining is offered just for a group with a single path, where the first edge's start
            // and the last edge's end are the two ends of the same outline.
            if (group.Group()->PathCount() == 1) {
                const COutlineEdge* head = group.Group()->GetPathsBegin().PathHead();
                if (head->pathNext != head) {
                    const CAffineMatrix toView = LocalToView(target);
                    const COutlineEdge* first = head->pathNext;
                    const CTwipsPoint s = Mapped(toView, {first->start->x, first->start->y});
                    const COutlineEdge* last = head->pathPrev;
                    const CTwipsPoint e = Mapped(toView, {last->end->x, last->end->y});
                    // The join point is the end opposite the pressed one: a press near the start
                    // may land on the end, and the reverse. The press point itself is compared, in
                    // view twips. The start is accepted up to 39 twips away on each axis, the end
                    // up to 40.
                    if (Near(point, s, kJoinReach)) {
                        hit.join = true;
                        hit.joinPoint = e;
                    } else if (Near(point, e, kJoinReach + 1)) {
                        hit.join = true;
                        hit.joinPoint = s;
                    }
                }
            }
        } else if (FindNearestControlPoint(group, point.x, point.y, toLocal, kPointReach, hit.controlPoint)) {
            hit.mode = CReshapeHit::kControlPoint;
        } else if (FindEdgeAt(group, point.x, point.y, toLocal, hit.edge)) {
            hit.mode = CReshapeHit::kEdge;
        } else {
            return false;
        }
        hit.object = target;
        hit.group = group;
        return true;
    });
    return hit;
}

// While a part is held the cursor stays 132 wherever the mouse goes. Otherwise the tests run in
// the same order and with the same point reach as HitTest, so that the cursor announces what a
// press would grab. After the outline parts come the targets' bodies, and last anything else the
// tool could select.
int CReshapeHandler::CursorIdAt(const CTwipsPoint& point) const {
    if (m_hit.mode != CReshapeHit::kNone) return 132;
    const auto offTargets = [&] { return m_owner->HitTestForTool(point, this).IsSet() ? 132 : 108; };
    if (m_targets.IsEmpty()) return offTargets();
    int cursor = 0;
    ForEachTargetGroup(m_targets, m_matrix, [&](CStagePos, CStagePos group, const CAffineMatrix& toLocal) {
        if (IsVertexNear(group, point.x, point.y, toLocal, kPointReach))
            cursor = 133;
        else if (IsControlPointNear(group, point.x, point.y, toLocal, kPointReach))
            cursor = 132;
        else if (HitTestEdges(group, point.x, point.y, toLocal))
            cursor = 134;
        return cursor != 0;
    });
    if (cursor) return cursor;
    for (CStagePos target : m_targets)
        if (::HitTestObject(target, point.x, point.y, m_matrix)) return 132;
    return offTargets();
}

// An outline part is tried before selecting or moving, because parts lie on the very objects a
// press would otherwise start to move. Without targets there are no parts to test.
void CReshapeHandler::OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) {
    m_hit = CReshapeHit();
    if (m_targets.IsEmpty()) {
        PressWithoutTargets(point);
        return;
    }
    CReshapeHit hit = HitTest(point);
    if (hit.mode != CReshapeHit::kNone) {
        // A locked object keeps its outline; the press selects nothing new.
        if (m_owner->IsOwnerLocked(hit.object)) return;
        // m_hit is stored before tracking starts, since the begin, drag and click handlers all
        // read it. If tracking fails it is emptied again; a stale hit would hold the cursor at
        // 132.
        m_hit = std::move(hit);
        if (!TrackPart(this, point)) m_hit = CReshapeHit();
        return;
    }
    // No primary target is marked here, and a Shift press that removes a target may go on to drag
    // the remaining ones.
    PressOffHandles(flags, point, false, true);
}

// With a join point at (1000, 500), a drag to (1040, 470) gives (1000, 500), while (1041, 470) is
// returned as it is. Control points and edges pass through unchanged, so callers need not check
// the mode first.
CTwipsPoint CReshapeHandler::SnapToJoin(const CTwipsPoint& point) const {
    if (m_hit.mode == CReshapeHit::kVertex && m_hit.join && Near(point, m_hit.joinPoint, kJoinReach + 1))
        return m_hit.joinPoint;
    return point;
}

// Mapping the three defining points is enough: an affine matrix carries a quadratic curve to the
// curve of its mapped points with the same parameter. A t found on this curve therefore also holds
// for the edge in local space.
QuadCurve CReshapeHandler::HitEdgeInView() const {
    const QuadCurve local = EdgeCurve(m_hit.edge.Edge());
    const CAffineMatrix toView = LocalToView(m_hit.object);
    const CTwipsPoint s = Mapped(toView, {local.x0, local.y0});
    const CTwipsPoint c = Mapped(toView, {local.cx, local.cy});
    const CTwipsPoint e = Mapped(toView, {local.x1, local.y1});
    return QuadCurve{s.x, s.y, c.x, c.y, e.x, e.y};
}

void CReshapeHandler::OnBeginDrag(std::uint32_t, const CTwipsPoint& point) {
    if (m_hit.mode == CReshapeHit::kEdge) {
        m_bend = HitEdgeInView();
        m_bendT = 0.0;
        // The parameter of the grabbed place is found once, on the undisturbed edge, and kept for
        // the whole drag. OnDrag and the final bend command both use it, so the same spot of the
        // edge follows the mouse.
        QuadCurveNearestPoint(IntPoint{point.x, point.y}, m_bend, m_bendT);
    } else if (m_hit.mode == CReshapeHit::kVertex) {
        // Starts the feedback at the vertex's own place rather than at the mouse, which may be up
        // to 40 twips off, so the outline does not jump when the drag begins. Taking the front
        // relies on FindVerticesAt having filled the list when it reported a hit.
        const COutlineVertex* v = m_hit.vertices.front().Vertex();
        m_dragLocal = {v->x, v->y};
    } else if (m_hit.mode == CReshapeHit::kControlPoint) {
        const COutlineVertex* v = m_hit.controlPoint.Vertex();
        m_dragLocal = {v->x, v->y};
    }
    m_dragShown = true;
    m_owner->RepaintNow();
}

void CReshapeHandler::OnDrag(std::uint32_t, const CTwipsPoint& point) {
    if (m_hit.mode == CReshapeHit::kEdge) {
        // The curve is rebuilt from the unchanged edge on each move, so one bend is not applied on
        // top of the last. The model is not touched until the drag ends.
        m_bend = HitEdgeInView();
        QuadCurveSetControlThrough(m_bend, m_bendT, IntPoint{point.x, point.y});
    } else {
        // Snapping is done in view twips, where the join reach is measured, and the result is then
        // brought into the object's local space.
        m_dragLocal = ViewToLocal(m_hit.object, SnapToJoin(point));
    }
    m_owner->RepaintNow();
}

void CReshapeHandler::OnEndDrag(std::uint32_t, const CTwipsPoint& point) {
    m_dragShown = false;
    // This has to come before m_hit is moved away, because SnapToJoin reads the mode and the join
    // point from it. The commands take stage twips, hence the mapping by m_matrix alone.
    const CTwipsPoint stage = Mapped(m_matrix, SnapToJoin(point));
    // The hit is taken into a local and the member reset before the command runs, so a repaint or
    // cursor query during the command no longer finds a drag in progress.
    const CReshapeHit hit = std::move(m_hit);
    m_hit = CReshapeHit();
    if (hit.mode == CReshapeHit::kEdge) {
        m_owner->ExecuteBendEdge(CBendRecord{hit.object, hit.group, hit.edge}, m_bendT, stage);
    } else {
        CReshapeRecord record;
        // Both the vertex list and the control point are copied below; the mode tells which of
        // them counts.
        record.mode = hit.mode == CReshapeHit::kVertex ? CReshapeRecord::kMovePoints : CReshapeRecord::kMoveControlPoint;
        record.object = hit.object;
        record.group = hit.group;
        record.points = hit.vertices;
        record.controlPoint = hit.controlPoint;
        m_owner->ExecuteReshape(record, stage.x, stage.y);
    }
    m_owner->RepaintNow();
}

// There is nothing to undo in the model: dragging changed just m_bend and m_dragLocal, which are
// drawn no more once the flag is off.
void CReshapeHandler::OnCancelDrag(std::uint32_t, const CTwipsPoint&) {
    m_dragShown = false;
    m_hit = CReshapeHit();
    m_owner->RepaintNow();
}

// Reached when the button comes up without a drag. A click on a control point has no branch here
// and changes nothing. For an edge the point goes on in stage twips, and ExecuteInsertPoint
// converts it to the object's own space.
void CReshapeHandler::OnLButtonUp(std::uint32_t, const CTwipsPoint& point) {
    const CReshapeHit hit = std::move(m_hit);
    m_hit = CReshapeHit();
    if (hit.mode == CReshapeHit::kVertex) {
        m_owner->ExecuteReshapePoint(hit.object, hit.group, hit.vertices.front());
    } else if (hit.mode == CReshapeHit::kEdge) {
        const CTwipsPoint stage = Mapped(m_matrix, point);
        m_owner->ExecuteInsertPoint(hit.object, hit.group, hit.edge, stage.x, stage.y);
    }
}

void CReshapeHandler::OnMarqueeEnd(const CTwipsPoint& start, const CTwipsPoint& end) {
    m_owner->MarqueeSelect(start.x, start.y, end.x, end.y, this);
    // The targets are read back after the marquee has selected; taken earlier they would still be
    // the old selection.
    m_targets = m_owner->GetSelection();
    m_owner->ReselectForTool(m_targets, this);
    m_owner->RepaintNow();
}

void CReshapeHandler::DrawDragFeedback(IStagePainter* painter) {
    CTwipsDC dc(painter);
    const CStagePen* oldPen = dc.SelectObject(m_owner->GetPen(0));
    const int oldRop = dc.SetROP2(kRopNotXorPen);
    if (m_hit.mode == CReshapeHit::kEdge) {
        // m_bend is already in view twips, so no matrix is set here. The other branch draws from
        // local coordinates and must set one.
        dc.TransformedMoveTo(m_bend.x0, m_bend.y0);
        dc.TransformedCurveTo(m_bend.cx, m_bend.cy, m_bend.x1, m_bend.y1);
    } else {
        dc.SetMatrix(LocalToView(m_hit.object));
        PointOverride shown;
        shown.to = m_dragLocal;
        // The override gets just one of the two, according to what is dragged. The vertex list is
        // borrowed from m_hit, which stays in place while this draws.
        if (m_hit.mode == CReshapeHit::kVertex)
            shown.moved = &m_hit.vertices;
        else
            shown.control = m_hit.controlPoint.Vertex();
        DrawGroupPaths(dc, m_hit.group, shown, m_owner->GetPen(1));
    }
    dc.SetROP2(oldRop);
    dc.SelectObject(oldPen);
}

// Handles are placed at view positions with fixed offsets, so they keep their size on screen at
// any zoom. Drag feedback and the marquee or mover frame come last, on top of the handles.
void CReshapeHandler::Draw(IStagePainter* painter) {
    if (!painter) return;
    const CStagePen* controlPen = m_owner->GetPen(1);
    const CStagePen* pointPen = m_owner->GetPen(2);
    const CStageBrush* brush = m_owner->GetBrush(1);
    CTwipsDC dc(painter);
    const CStagePen* oldPen = dc.SelectObject(controlPen);
    const CStageBrush* oldBrush = dc.SelectObject(brush);
    for (CStagePos target : m_targets) {
        const CStageContent* content = target.IsValid() ? target.Content() : nullptr;
        if (!content || !(target.GetContentFlags() & kContentOutline)) continue;
        const CAffineMatrix toView = LocalToView(target);
        // A square on exactly the pixels of the one drawn just before it
        // changes nothing: dense outlines skip it.
        std::optional<CPixelRect> last;
        const auto square = [&](const COutlineVertex* v) {
            const CTwipsPoint p = Mapped(toView, {v->x, v->y});
            // There are 20 twips to a pixel, so the box reaches two pixels each way. A vertex at
            // (200, 100) gives the pixels 8, 3, 12, 7; one at (203, 100) gives the same four
            // numbers after the division and is skipped.
            const CPixelRect box{(p.x - 40) / 20, (p.y - 40) / 20, (p.x + 40) / 20, (p.y + 40) / 20};
            if (last && *last == box) return;
            last = box;
            dc.FillRect(p.x - 40, p.y - 40, p.x + 40, p.y + 40, brush);
            dc.DrawRect(p.x - 40, p.y - 40, p.x + 40, p.y + 40);
        };
        // Groups are drawn first to last, the reverse of ForEachTargetGroup, so the group hit
        // first is the one whose handles lie on top.
        for (CStageNode* n = content->list.next; n != &content->list; n = n->next) {
            ForEachPath(CStagePos(n), [&](CStagePos path) {
                const COutlineEdge* head = path.PathHead();
                if (head->pathNext == head) return;
                dc.SelectObject(pointPen);
                // The first start is drawn here and the loop draws each edge's end, so n edges
                // give n + 1 squares. On a closed triangle the fourth falls on the first again.
                square(head->pathNext->start);
                for (const COutlineEdge* e = head->pathNext; e != head; e = e->pathNext) {
                    if (e->kind == kEdgeCurved) {
                        const COutlineVertex* cv = static_cast<const COutlineCurvedEdge*>(e)->control;
                        const CTwipsPoint s = Mapped(toView, {e->start->x, e->start->y});
                        const CTwipsPoint c = Mapped(toView, {cv->x, cv->y});
                        const CTwipsPoint t = Mapped(toView, {e->end->x, e->end->y});
                        dc.SelectObject(controlPen);
                        // The control lines about to be drawn run across the previous square.
                        // Forgetting it makes the next square be drawn even on the same pixels, so
                        // that it covers the lines.
                        last.reset();
                        // The points were already mapped to the view above, so the plain calls are
                        // used and not the Transformed ones.
                        dc.MoveTo(s.x, s.y);
                        dc.LineTo(c.x, c.y);
                        dc.LineTo(t.x, t.y);
                        dc.SelectObject(pointPen);
                        dc.DrawEllipse(c.x - 40, c.y - 40, c.x + 60, c.y + 60);
                    }
                    square(e->end);
                }
            });
        }
    }
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    if (m_dragShown) DrawDragFeedback(painter);
    DrawParts(painter);
}

// ------------------------------------------------------------ tool

namespace {
using PathNode = CPointList::Node;
}  // namespace

// The tool listens for changes of the active path as well as of the selection, since it shows and
// drags both.
CReshapeTool::CReshapeTool(CStageEditor* editor) : CRelayTool(editor, 1, 0xE6, 131, 131), m_handler(editor, this) {
    ListenForChanges(true);
}

// Also runs again through OnEditorChange while the tool is current, so it has to be repeatable.
// The matrix and window are passed on before the handler acts, and the active path is read afresh
// each time.
void CReshapeTool::Activate() {
    if (!m_editor || !m_editor->HasState()) return;
    m_handler.SyncFrom(*this);
    m_activePath = m_editor->GetActivePath();
    m_handler.Activate();
}

void CReshapeTool::Deactivate() {
    EndPathFeedback();
    m_handler.Deactivate();
}

// Takes client pixels, in spite of the parameter's type: pixel (10, 5) becomes view twips (200,
// 100) before m_matrix takes it to the stage.
CTwipsPoint CReshapeTool::ToStage(const CTwipsPoint& client) const {
    return Mapped(m_matrix, {client.x * 20, client.y * 20});
}

// Returns 2 for a point of the path, 1 for a place on its curve, 0 for neither. It also writes
// m_hitNode, and for a curve hit m_press, the nearest point on the curve. Points are tested first,
// because a curve passing through them would hide them.
int CReshapeTool::HitTestPath(const CTwipsPoint& q) {
    m_hitNode = nullptr;
    if (!m_activePath || m_activePath->IsEmpty()) return 0;
    const int zoom = std::max(m_editor->GetZoomPercent(), 1);
    // Dividing by the zoom keeps the reach about the same on screen: at 100 it is 59 stage twips,
    // at 200 it is 29 for points and 29.5 for the curve. The zoom is held to at least 1 so that
    // the division cannot be by zero.
    const std::int32_t pointReach = static_cast<std::int32_t>(kPathReach) / zoom;
    const double reach = kPathReach / zoom;
    const PathNode* end = m_activePath->Sentinel();
    for (PathNode* n = m_activePath->First(); n != end; n = n->next)
        if (Near({n->x, n->y}, q, pointReach)) {
            m_hitNode = n;
            return 2;
        }
    PathNode* start = nullptr;
    IntPoint nearest;
    if (m_activePath->NearestCurvePoint(IntPoint{q.x, q.y}, start, nearest) < reach && start) {
        m_hitNode = start;
        m_press = {nearest.x, nearest.y};
        return 1;
    }
    return 0;
}

void CReshapeTool::OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) {
    if (!m_editor || !m_editor->HasState()) return;
    m_handler.SyncFrom(*this);
    const CTwipsPoint q = ToStage(point);
    CPointList* picked = nullptr;
    // A non-empty active path gets the press first. If it is hit, the press ends here even when no
    // layer is current and no drag starts. If not, another path may become active, and just when
    // none is found does the press reach the shapes.
    if (m_activePath && !m_activePath->IsEmpty()) {
        m_clickDone = false;
        m_pathHitKind = HitTestPath(q);
        if (m_pathHitKind) {
            // A null part makes the relay send the gesture to this tool's own OnOwn methods. The
            // coordinates are still client pixels.
            if (m_editor->GetCurrentLayer().IsSet()) TrackPart(nullptr, point.x, point.y);
            return;
        }
        picked = m_editor->FindPathAt(q.x, q.y);
    } else {
        m_clickDone = true;
        picked = m_editor->FindPathAt(q.x, q.y);
    }
    m_activePath = picked;
    // Pressing away from paths leaves picked null, which also drops the path that was active.
    if (picked != m_editor->GetActivePath()) m_editor->SetActivePath(picked);
    if (picked) return;
    CTwipsPoint model;
    m_handler.ClientToModel(model, point.x, point.y);
    m_handler.OnLButtonDown(flags, model);
}

bool CReshapeTool::OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) {
    if (!m_editor || !m_editor->HasState()) return false;
    m_handler.SyncFrom(*this);
    const CTwipsPoint q = ToStage(point);
    if (m_activePath && !m_activePath->IsEmpty()) {
        // HitTestPath overwrites the grabbed node and press point, which a drag still needs. They
        // are put back so that hovering leaves them as the press set them.
        void* saved = m_hitNode;
        const CTwipsPoint press = m_press;
        const int kind = HitTestPath(q);
        const auto* node = static_cast<const PathNode*>(m_hitNode);
        m_hitNode = saved;
        m_press = press;
        if (kind == 2) return ShowCursor(node && node->kind == CPointList::kControl ? 132 : 133);
        if (kind == 1) return ShowCursor(134);
    } else if (m_editor->FindPathAt(q.x, q.y)) {
        return ShowCursor(135);
    }
    CTwipsPoint model;
    m_handler.ClientToModel(model, point.x, point.y);
    if (m_handler.OnSetCursor(flags, model)) return true;
    return ShowCursor(131);
}

// The segments next to the grabbed point of the active path.
void CReshapeTool::TakeSegments() {
    m_segmentCount = 0;
    auto* node = static_cast<PathNode*>(m_hitNode);
    if (!node || !m_activePath) return;
    const PathNode* end = m_activePath->Sentinel();
    const auto segmentFrom = [&](const PathNode* start, QuadCurve& out) {
        if (start == end || start->next == end || start->next->next == end) return false;
        m_activePath->GetCurve(start, out, false);
        return true;
    };
    if (m_pathHitKind == 1) {
        if (segmentFrom(node, m_segments[0])) m_segmentCount = 1;
        return;
    }
    if (node->kind == CPointList::kControl) {
        // A control point belongs to a single curve, which starts at the node before it.
        if (node->prev != end && segmentFrom(node->prev, m_segments[0])) m_segmentCount = 1;
        return;
    }
    // An anchor can end one curve and start another. In a path A, c1, B, c2, C, grabbing B takes
    // B-c2-C first and then A-c1-B, while grabbing A or C takes one. The check for the first node
    // comes before stepping back twice, which would otherwise walk through the sentinel.
    const bool first = node->prev == end, last = node->next == end;
    if (!last && segmentFrom(node, m_segments[m_segmentCount])) ++m_segmentCount;
    if (!first && node->prev->prev != end && segmentFrom(node->prev->prev, m_segments[m_segmentCount]))
        ++m_segmentCount;
}

void CReshapeTool::OnOwnBeginDrag(std::uint32_t, const CTwipsPoint& point) {
    m_dragPoint = ToStage(point);
    TakeSegments();
    m_pathShown = true;
    m_editor->RepaintNow();
}

void CReshapeTool::OnOwnDrag(std::uint32_t, const CTwipsPoint& point) {
    m_dragPoint = ToStage(point);
    // The segments are taken anew because the code below overwrites them. Earlier moves thus do
    // not add up, and the comparison with the node's coordinates still finds the end that belongs
    // to it.
    TakeSegments();
    const auto* node = static_cast<const PathNode*>(m_hitNode);
    const IntPoint drag{m_dragPoint.x, m_dragPoint.y};
    if (m_pathHitKind == 1 && m_segmentCount == 1) {
        double t = 0.0;
        QuadCurveNearestPoint(IntPoint{m_press.x, m_press.y}, m_segments[0], t);
        QuadCurveSetControlThrough(m_segments[0], t, drag);
    } else if (node && node->kind == CPointList::kControl && m_segmentCount == 1) {
        m_segments[0].cx = drag.x;
        m_segments[0].cy = drag.y;
    } else if (node) {
        for (int i = 0; i < m_segmentCount; ++i) {
            QuadCurve& s = m_segments[i];
            // The outgoing curve starts at the node and the incoming one ends there, so comparing
            // the start tells which end has to follow the mouse.
            if (s.x0 == node->x && s.y0 == node->y) {
                s.x0 = drag.x;
                s.y0 = drag.y;
            } else {
                s.x1 = drag.x;
                s.y1 = drag.y;
            }
        }
    }
    m_editor->RepaintNow();
}

// The path is not changed by the drag: its feedback is taken away at the
// end as on a cancel.
void CReshapeTool::OnOwnEndDrag(std::uint32_t, const CTwipsPoint&) { EndPathFeedback(); }

void CReshapeTool::OnOwnCancelDrag(std::uint32_t, const CTwipsPoint&) {
    EndPathFeedback();
    m_clickDone = true;
}

void CReshapeTool::OnOwnClick(std::uint32_t, const CTwipsPoint&) {
    if (m_activePath && !m_clickDone) m_clickDone = true;
}

// The flag is cleared before the repaint, so that the repaint leaves the feedback out. Without
// feedback shown there is no repaint, which lets Deactivate call this at any time.
void CReshapeTool::EndPathFeedback() {
    const bool shown = m_pathShown;
    m_pathShown = false;
    m_segmentCount = 0;
    if (shown && m_editor && m_editor->HasState()) m_editor->RepaintNow();
}

void CReshapeTool::Draw(IStagePainter* painter) {
    if (!painter || !m_editor || !m_editor->HasState()) return;
    CAffineMatrix view;
    m_editor->GetViewMatrix(view);
    if (m_activePath && !m_activePath->IsEmpty()) {
        CTwipsDC dc(painter);
        dc.SetMatrix(view);
        const CStagePen* oldPen = dc.SelectObject(m_editor->GetPen(1));
        const CStageBrush* oldBrush = dc.SelectObject(m_editor->GetBrush(1));
        const PathNode* end = m_activePath->Sentinel();
        const PathNode* first = m_activePath->First();
        // The lines join all nodes in order, control points included, so they show the control
        // polygon and not the curve. The first node can be read without a check because the path
        // is not empty.
        dc.TransformedMoveTo(first->x, first->y);
        for (const PathNode* n = first->next; n != end; n = n->next) dc.TransformedLineTo(n->x, n->y);
        dc.SelectObject(m_editor->GetPen(2));
        for (const PathNode* n = first; n != end; n = n->next) {
            // Marks are mapped by hand and drawn at fixed offsets; through the DC's matrix they
            // would grow with the zoom.
            const CTwipsPoint p = Mapped(view, {n->x, n->y});
            if (n->kind == CPointList::kControl) {
                dc.DrawEllipse(p.x - 40, p.y - 40, p.x + 60, p.y + 60);
            } else {
                dc.FillRect(p.x - 40, p.y - 40, p.x + 40, p.y + 40, m_editor->GetBrush(1));
                dc.DrawRect(p.x - 40, p.y - 40, p.x + 40, p.y + 40);
            }
        }
        if (m_pathShown) {
            dc.SelectObject(m_editor->GetPen(0));
            const int oldRop = dc.SetROP2(kRopNotXorPen);
            for (int i = 0; i < m_segmentCount; ++i) {
                const QuadCurve& s = m_segments[i];
                dc.TransformedMoveTo(s.x0, s.y0);
                dc.TransformedCurveTo(s.cx, s.cy, s.x1, s.y1);
            }
            // Control lines appear for a grabbed control point or path end. An anchor between two
            // curves has two segments and shows none, and neither does a bent curve, whose hit
            // kind is 1.
            if (m_segmentCount == 1 && m_pathHitKind == 2) {
                dc.SelectObject(m_editor->GetPen(1));
                const QuadCurve& s = m_segments[0];
                dc.TransformedMoveTo(s.x0, s.y0);
                dc.TransformedLineTo(s.cx, s.cy);
                dc.TransformedLineTo(s.x1, s.y1);
            }
            dc.SetROP2(oldRop);
        }
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    }
    // Runs with or without an active path, so the shapes' handles lie over the path's points.
    m_handler.Draw(painter);
}

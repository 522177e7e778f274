/*
 * Computes bounds and answers point queries for outline groups and the stage objects that hold
 * them. Both rest on one walk over a group's edges: bounds unite the box of each edge, fill
 * queries count the edges crossed to the left of a point, and edge queries measure the distance to
 * each edge. Objects nest, so a query carries a matrix down the tree, adding the inverse of each
 * object's matrix on the way. Distances are measured in the caller's space, while fills are looked
 * up in the object's local coordinates. The content's outline flag decides whether its list items
 * are groups or child objects, and has to be tested before an item is cast.
 */
#include "Tessel/editor/outline_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Tessel/core/geometry/curves.h"
#include "Tessel/core/values/truncate.h"
#include "Tessel/editor/stage_object_list.h"
#include "Tessel/editor/stage_spatial_index.h"

namespace {

// An index without a style counts as width 0, which callers treat as an edge with no visible line.
int32_t LineWidth(const COutlineGroup& g, int32_t index) {
    const CRenderLineStyle* style = g.lineStyles.GetAt(index);
    return style ? style->GetWidth() : 0;
}

// Calls f for every edge of the group once (vertex set order, then each
// vertex's ring).
template <class F>
bool ForEachEdge(const COutlineGroup& g, F&& f) {
    for (const COutlineVertex* v : g.vertices) {
        if (!v->ring) continue;
        // The ring is circular and v->ring is its head: the walk starts after the head and stops
        // on reaching it, so the head itself is not passed to f. A true result from f ends the
        // whole walk early.
        for (COutlineEdge* e = v->ring->ringNext; e != v->ring; e = e->ringNext) {
            if (f(e)) return true;
        }
    }
    return false;
}

// Sorts each axis, since a matrix that mirrors or rotates can swap the order of two mapped
// corners.
void RectOfTwoPoints(CTwipsRect& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    r.xmin = std::min(x0, x1);
    r.xmax = std::max(x0, x1);
    r.ymin = std::min(y0, y1);
    r.ymax = std::max(y0, y1);
}

void EdgeBounds(CTwipsRect& out, const COutlineEdge* e, const COutlineGroup& g, const CAffineMatrix* m) {
    // Half the line width plus one, so even an edge without a line gets a box with some area:
    // width 20 gives 11, width 0 gives 1.
    const int32_t h = (LineWidth(g, e->line) >> 1) + 1;
    int32_t x0 = e->start->x, y0 = e->start->y, x1 = e->end->x, y1 = e->end->y;
    if (m) {
        m->TransformPoint(x0, y0);
        m->TransformPoint(x1, y1);
    }
    if (e->kind == kEdgeCurved) {
        const COutlineVertex* c = static_cast<const COutlineCurvedEdge*>(e)->control;
        int32_t cx = c->x, cy = c->y;
        // Mapping the three defining points is enough, because an affine map of a quadratic curve
        // is the curve of the mapped points. The box is therefore that of the mapped curve, not a
        // mapped box.
        if (m) m->TransformPoint(cx, cy);
        std::array<int32_t, 4> b{};
        QuadCurveBounds(QuadCurve{x0, y0, cx, cy, x1, y1}, b);
        out.Set(b[0], b[1], b[2], b[3]);
    } else {
        RectOfTwoPoints(out, x0, y0, x1, y1);
    }
    out.Inflate(h, h);
}

void GroupBounds(CTwipsRect& out, const COutlineGroup& g, const CAffineMatrix* m) {
    // A group without vertices keeps this empty rectangle.
    out.SetEmpty();
    if (g.vertices.empty()) return;
    // The box starts as a small square round the first vertex, so a group that has vertices but no
    // edges still has bounds: (100, 50) gives (99, 49) to (101, 51). The other vertices count only
    // through their edges.
    const COutlineVertex* first = *g.vertices.begin();
    if (m) {
        int32_t x0 = first->x - 1, y0 = first->y - 1, x1 = first->x + 1, y1 = first->y + 1;
        m->TransformPoint(x0, y0);
        m->TransformPoint(x1, y1);
        RectOfTwoPoints(out, x0, y0, x1, y1);
    } else {
        out.Set(first->x - 1, first->y - 1, first->x + 1, first->y + 1);
    }
    ForEachEdge(g, [&](const COutlineEdge* e) {
        CTwipsRect r;
        EdgeBounds(r, e, g, m);
        out.Union(r);
        return false;
    });
}

// ---------------------------------------------------------------------------
// Scan-line crossings

struct Crossing {
    // Where an edge meets the scan line, with the fill indices of its two sides; FillAt overwrites
    // an index with -1 once it has been matched.
    int64_t x;
    int32_t fill1;
    int32_t fill0;
};

// Collects the crossings to the left of the point (lx, ly) on the horizontal line through it.
// Curves are reduced to segments, so Segment alone decides what counts as a crossing.
struct CrossingScan {
    int64_t lx, ly;
    std::vector<Crossing> crossings;

    void Segment(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t f1, int32_t f0) {
        if (y1 == y2) return;
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // The range is open at the top and closed at the bottom, so a joint on the scan line is
        // not counted twice when the outline passes through it. At ly = 10, a segment from y 0 to
        // 10 counts and its successor from 10 to 20 does not.
        if (!(y1 < ly && ly <= y2)) return;
        // Interpolates x on the scan line: from (0, 0) to (100, 200), ly = 50 gives 100 * 50 / 200
        // = 25. A crossing exactly at lx is left out.
        const int64_t x = x1 + (x2 - x1) * (ly - y1) / (y2 - y1);
        if (x < lx) crossings.push_back({x, f1, f0});
    }

    // Halves the curve with integer arithmetic until each piece lies within
    // 16 twips of its chord. The depth bound only stops a piece whose halving
    // no longer shrinks it.
    void Curve(int64_t x0, int64_t y0, int64_t cx, int64_t cy, int64_t x2, int64_t y2, int32_t f1, int32_t f0,
               int depth) {
        const int64_t dx = x2 - x0, dy = y2 - y0;
        bool flat;
        // When both ends coincide there is no chord to measure from, and the cross product below
        // would be 0 for any control point, so the control point's distance from the shared end is
        // tested instead.
        if (dx == 0 && dy == 0)
            flat = std::llabs(cx - x0) < 16 && std::llabs(cy - y0) < 16;
        else
            flat = std::llabs((cx - x0) * dy - (cy - y0) * dx) <= std::max(std::llabs(dx), std::llabs(dy)) * 16;
        if (flat || depth >= 40) {
            Segment(x0, y0, x2, y2, f1, f0);
            return;
        }
        // The midpoint of the curve at its middle parameter. Both halves use the same rounded
        // point, so they join without a gap in which a crossing could be lost. In the example
        // above it is (50, 20).
        const int64_t mx = (x0 + 2 * cx + x2) >> 2, my = (y0 + 2 * cy + y2) >> 2;
        Curve(x0, y0, (x0 + cx) >> 1, (y0 + cy) >> 1, mx, my, f1, f0, depth + 1);
        Curve(mx, my, (cx + x2) >> 1, (cy + y2) >> 1, x2, y2, f1, f0, depth + 1);
    }
};

// Crossings of the line y = ly left of lx, ordered by x (equal x in the order
// found), matched pairwise; the largest index left is the region's fill.
int32_t FillAt(const COutlineGroup& g, int32_t lx, int32_t ly, bool styleless) {
    CrossingScan scan{lx, ly, {}};
    ForEachEdge(g, [&](const COutlineEdge* e) {
        // Without styles each edge separates 1 from 0, so crossings cancel in pairs and the result
        // is 1 exactly when their number is odd.
        const int32_t f1 = styleless ? 1 : e->fill1;
        const int32_t f0 = styleless ? 0 : e->fill0;
        if (e->kind == kEdgeCurved) {
            const COutlineVertex* c = static_cast<const COutlineCurvedEdge*>(e)->control;
            scan.Curve(e->start->x, e->start->y, c->x, c->y, e->end->x, e->end->y, f1, f0, 0);
        } else if (e->kind == kEdgeStraight) {
            scan.Segment(e->start->x, e->start->y, e->end->x, e->end->y, f1, f0);
        }
        return false;
    });
    std::vector<Crossing>& cs = scan.crossings;
    std::stable_sort(cs.begin(), cs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    constexpr int32_t kCancelled = -1;
    for (size_t i = 0; i < cs.size(); ++i) {
        Crossing& c = cs[i];
        // The same fill on both sides means that the edge divides nothing, so it must not take
        // part in the matching.
        if (c.fill1 == c.fill0) {
            c.fill1 = c.fill0 = kCancelled;
            continue;
        }
        // An index that appears again further right belongs to a region that was entered and left
        // before the point, so both entries are cancelled. A square of fill 3 may give {0, 3} and
        // {3, 0}: a point inside has only the first and keeps 3, while a point to its right has
        // both, and all four entries cancel.
        for (size_t j = i + 1; j < cs.size(); ++j) {
            if (c.fill1 == kCancelled && c.fill0 == kCancelled) break;
            Crossing& d = cs[j];
            if (d.fill1 == c.fill1) {
                d.fill1 = c.fill1 = kCancelled;
            } else if (d.fill1 == c.fill0) {
                d.fill1 = c.fill0 = kCancelled;
            }
            if (d.fill0 == c.fill1) {
                d.fill0 = c.fill1 = kCancelled;
            } else if (d.fill0 == c.fill0) {
                d.fill0 = c.fill0 = kCancelled;
            }
        }
    }
    // Starting at 0 makes "no fill" the answer when there are no crossings or all have cancelled,
    // as -1 can never win.
    int32_t best = 0;
    for (const Crossing& c : cs) best = std::max({best, c.fill1, c.fill0});
    return best;
}

// ---------------------------------------------------------------------------
// Edge hits

struct EdgeProbe {
    // The tested point, kept in P, the space in which the caller gives it. Edges are brought to
    // the point and not the reverse, so the tolerance means the same distance whatever the
    // object's scale.
    IntPoint p;
    CAffineMatrix n;  // local -> P
    double scale;     // the smaller axis scale of n

    EdgeProbe(int32_t x, int32_t y, const CAffineMatrix& m) : p{x, y} {
        m.Invert(n);
        float sx, sy, ax, ay;
        n.Decompose(sx, sy, ax, ay);
        scale = std::min(std::fabs(sx), std::fabs(sy));
    }

    bool Hits(const COutlineEdge* e, const COutlineGroup& g) const {
        int32_t t = kEdgeHitTolerance;
        const int32_t w = LineWidth(g, e->line);
        if (w > 0) {
            // A wide line can be hit across its drawn width, so half of it, scaled to P, replaces
            // the tolerance when larger. Width 200 at scale 0.5 gives 50. Thin lines and edges
            // without a line keep the plain tolerance.
            const double product = std::trunc(w * scale * 0.5);
            if (product > kEdgeHitTolerance) t = TruncToInt32(product);
        }
        IntPoint a{e->start->x, e->start->y}, b{e->end->x, e->end->y};
        n.TransformPoint(a.x, a.y);
        n.TransformPoint(b.x, b.y);
        if (e->kind == kEdgeCurved) {
            const COutlineVertex* cv = static_cast<const COutlineCurvedEdge*>(e)->control;
            IntPoint c{cv->x, cv->y};
            n.TransformPoint(c.x, c.y);
            const QuadCurve q{a.x, a.y, c.x, c.y, b.x, b.y};
            std::array<int32_t, 4> bb{};
            QuadCurveBounds(q, bb);
            // A cheap box test that spares most far curves the nearest-point search. The sums are
            // 64-bit so that widening a box near the int32 limits cannot overflow.
            if (!(int64_t{bb[0]} - t < p.x && p.x < int64_t{bb[2]} + t && int64_t{bb[1]} - t < p.y &&
                  p.y < int64_t{bb[3]} + t))
                return false;
            // Required by the call as an output; only the returned distance matters here.
            double param = 0.0;
            return QuadCurveNearestPoint(p, q, param) < t;
        }
        return PointNearSegment(p, a, b, t);
    }
};

// Vertex distance in P: the larger of |dx| and |dy|.
int64_t ChebyshevInP(const COutlineVertex* v, const CAffineMatrix& n, int32_t x, int32_t y) {
    // The differences are taken in 64 bits because two int32 coordinates can lie further apart
    // than an int32 holds.
    int32_t vx = v->x, vy = v->y;
    n.TransformPoint(vx, vy);
    return std::max(std::llabs(int64_t{vx} - x), std::llabs(int64_t{vy} - y));
}

bool AnyNear(const COutlineVertexSet& set, int32_t x, int32_t y, const CAffineMatrix& m, int32_t tolerance) {
    CAffineMatrix n;
    m.Invert(n);
    for (const COutlineVertex* v : set) {
        // The comparison is strict, so a tolerance of 0 matches nothing, not even a vertex exactly
        // at the point.
        if (ChebyshevInP(v, n, x, y) < tolerance) return true;
    }
    return false;
}

// The first point of the set with the smallest distance below tolerance.
COutlineVertexSet::const_iterator Nearest(const COutlineVertexSet& set, int32_t x, int32_t y, const CAffineMatrix& m,
                                          int32_t tolerance) {
    CAffineMatrix n;
    m.Invert(n);
    auto best = set.end();
    // Starting from the tolerance lets one strict comparison serve as both the limit and the
    // search for the minimum. It also leaves ties with the earliest point, which FindVerticesAt
    // relies on.
    int64_t bestDistance = tolerance;
    for (auto it = set.begin(); it != set.end(); ++it) {
        const int64_t d = ChebyshevInP(*it, n, x, y);
        if (d < bestDistance) {
            bestDistance = d;
            best = it;
        }
    }
    return best;
}

// Takes a point from the space the object is placed in to the object's own coordinates. The object
// is dereferenced unchecked; both callers have tested Content() before.
void LocalPoint(CStagePos objectPos, int32_t x, int32_t y, int32_t& lx, int32_t& ly) {
    CAffineMatrix inverse;
    objectPos.Object()->matrix.Invert(inverse);
    lx = x;
    ly = y;
    inverse.TransformPoint(lx, ly);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rectangles and points

void TransformRect(CTwipsRect& out, const CTwipsRect& rect, const CAffineMatrix& m) {
    // All four corners are needed, because under rotation or skew any of them can become an
    // extreme.
    CTwipsPoint corners[4] = {{rect.xmin, rect.ymin}, {rect.xmin, rect.ymax}, {rect.xmax, rect.ymax}, {rect.xmax, rect.ymin}};
    TransformPoints(corners, 4, m);
    BoundingRectOfPoints(out, corners, 4);
}

void BoundingRectOfPoints(CTwipsRect& out, const CTwipsPoint* points, int count) {
    if (count < 1) {
        out.SetEmpty();
        return;
    }
    // Starts from the first point, so the result covers the given points and nothing else.
    out.Set(points[0].x, points[0].y, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) {
        out.xmin = std::min(out.xmin, points[i].x);
        out.xmax = std::max(out.xmax, points[i].x);
        out.ymin = std::min(out.ymin, points[i].y);
        out.ymax = std::max(out.ymax, points[i].y);
    }
}

void TransformPoints(CTwipsPoint* points, int count, const CAffineMatrix& m) {
    for (int i = 0; i < count; ++i) m.TransformPoint(points[i].x, points[i].y);
}

void CStagePos::TransformBounds(CTwipsRect& rect) const {
    CTwipsRect r = rect;
    TransformRect(rect, r, Object()->matrix);
}

// ---------------------------------------------------------------------------
// Bounds

void GetEdgeBounds(CTwipsRect& out, CStagePos edgePos, CStagePos groupPos) {
    // The group is passed along because the edge stores only the index of its line style, and the
    // styles belong to the group.
    EdgeBounds(out, edgePos.Edge(), *groupPos.Group(), nullptr);
}

void GetTransformedEdgeBounds(CTwipsRect& out, CStagePos edgePos, CStagePos groupPos, const CAffineMatrix& m) {
    EdgeBounds(out, edgePos.Edge(), *groupPos.Group(), &m);
}

void GetGroupBounds(CTwipsRect& out, CStagePos groupPos) { GroupBounds(out, *groupPos.Group(), nullptr); }

void GetTransformedGroupBounds(CTwipsRect& out, CStagePos groupPos, const CAffineMatrix& m) {
    GroupBounds(out, *groupPos.Group(), &m);
}

void CStagePos::ComputeBounds(CTwipsRect& out) const {
    out.SetEmpty();
    const CStageContent* content = Content();
    if (!content) return;
    const bool outline = (content->GetFlags() & kContentOutline) != 0;
    for (CStageNode* n = content->list.next; n != &content->list; n = n->next) {
        CTwipsRect r;
        if (outline) {
            GroupBounds(r, *static_cast<COutlineGroup*>(n->item), nullptr);
        } else {
            CStagePos child(n);
            // Children without content are left out here, whereas ComputeTransformedBounds gives
            // them a single point.
            if (!child.IsValid() || !child.Content()) continue;
            child.GetBounds(r);
            // The child's bounds are in its own coordinates; its matrix brings them into this
            // object's.
            child.TransformBounds(r);
        }
        out.Union(r);
    }
}

void CStagePos::ComputeTransformedBounds(CTwipsRect& out) const {
    const CStageObject* object = Object();
    const CStageContent* content = object->content;
    if (!content || StageListIsEmpty(content->list)) {
        // An object with nothing in it still has a place: its bounds shrink to the point given by
        // its matrix translation.
        out.Set(object->matrix.tx, object->matrix.ty, object->matrix.tx, object->matrix.ty);
        return;
    }
    out.SetEmpty();
    const bool outline = (content->GetFlags() & kContentOutline) != 0;
    for (CStageNode* n = content->list.next; n != &content->list; n = n->next) {
        CTwipsRect r;
        if (outline) {
            // The matrix goes down to the points of the outline, which gives a tighter box under
            // rotation than mapping the finished local box would.
            GroupBounds(r, *static_cast<COutlineGroup*>(n->item), &object->matrix);
        } else {
            CStagePos child(n);
            if (!child.IsValid()) continue;
            // The recursive call has already applied the child's matrix, so r is in this object's
            // coordinates and only this object's matrix remains to be applied.
            child.ComputeTransformedBounds(r);
            TransformBounds(r);
        }
        out.Union(r);
    }
}

// Moves the local origin of an outline object to the centre of its bounds without moving the
// picture. The points, fill matrices and bounds shift by minus the centre, and the object's
// translation makes up for it. It relies on content->bounds being current on entry; other kinds of
// content are left alone.
void CStagePos::CenterOrigin() const {
    CStageObject* object = Object();
    CStageContent* content = object->content;
    if (!content || !(content->GetFlags() & kContentOutline)) return;
    int32_t cx = 0, cy = 0;
    content->bounds.GetCenter(cx, cy);
    for (CStageNode* n = content->list.next; n != &content->list; n = n->next) {
        auto* g = static_cast<COutlineGroup*>(n->item);
        // A uniform shift keeps the (y, x) order of the sets.
        for (COutlineVertex* v : g->vertices) {
            v->x -= cx;
            v->y -= cy;
        }
        // Control points are held in a set of their own; left unshifted, they would bend each
        // curve out of shape.
        for (COutlineVertex* v : g->controlPoints) {
            v->x -= cx;
            v->y -= cy;
        }
        // Fill styles are numbered from 1. A fill with a matrix is placed in local coordinates, so
        // it has to shift with the points or it would slide inside the shape.
        for (int i = 1; i <= g->fillStyles.GetCount(); ++i) {
            CRenderFill* fill = g->fillStyles.GetAt(i);
            if (!HasFillMatrix(fill)) continue;
            CAffineMatrix fm = fill->GetMatrix();
            fm.tx -= cx;
            fm.ty -= cy;
            fill->SetMatrix(fm);
        }
    }
    // The local centre lands where the matrix maps it, so the picture stays
    // in place under any matrix.
    int32_t tx = cx, ty = cy;
    // The full old matrix must map the centre before its translation is replaced. With centre
    // (100, 40) and a pure translation of (10, 0), the new translation is (110, 40), and the old
    // centre, now at (0, 0), still lands there.
    object->matrix.TransformPoint(tx, ty);
    object->matrix.tx = tx;
    object->matrix.ty = ty;
    content->bounds.OffsetEdges(-cx, -cy, -cx, -cy);
    // Called last, when the matrix and the bounds agree with the shifted points again.
    MatrixAndBoundsChanged();
}

// ---------------------------------------------------------------------------
// Hit tests

bool CStageRoot::HitTest(int32_t x, int32_t y, const CAffineMatrix& m, CStagePos& out) const {
    // The index hands the candidates over top-down, as the layers and their
    // objects are walked from the last.
    CStageSpatialIndex& index = GetSpatialIndex();
    // The walk has to be started before NextAtPoint is called. Its candidates are only proposals:
    // HitTestObject makes the exact test, and the first to pass is the topmost hit.
    index.StartPointWalk(x, y, m);
    for (CStageIndexHit hit; index.NextAtPoint(hit);) {
        // Only layers in mode 3 can be hit.
        if (hit.layer->mode != 3) continue;
        if (HitTestObject(CStagePos(hit.node), x, y, m)) {
            out = CStagePos(hit.node);
            return true;
        }
    }
    out.Reset();
    return false;
}

bool HitTestObject(CStagePos objectPos, int32_t x, int32_t y, const CAffineMatrix& m) {
    if (!objectPos.IsValid()) return false;
    const CStageObject* object = objectPos.Object();
    const CStageContent* content = object->content;
    if (!content) return false;
    CAffineMatrix inverse, local;
    object->matrix.Invert(inverse);
    // The point stays in P through the whole recursion while the matrix grows by one inverse per
    // level. Edge tests can thus measure in P at any depth, and the local point is derived anew
    // for the bounds and fills.
    m.Concat(local, inverse);
    int32_t lx = x, ly = y;
    local.TransformPoint(lx, ly);
    if (!content->bounds.ContainsPoint(lx, ly)) return false;
    if (!(content->GetFlags() & kContentOutline)) {
        for (CStageNode* n = content->list.next; n != &content->list; n = n->next) {
            if (HitTestObject(CStagePos(n), x, y, local)) return true;
        }
        return false;
    }
    for (CStageNode* n = content->list.next; n != &content->list; n = n->next) {
        CStagePos group(n);
        // The fill test takes the local point, the edge test the original point with the combined
        // matrix. Fills come first, so edges are measured only where no fill answers.
        if (GetFillIndexAt(group, lx, ly) > 0) return true;
        if (HitTestEdges(group, x, y, local)) return true;
    }
    return false;
}

bool HitTestEdges(CStagePos groupPos, int32_t x, int32_t y, const CAffineMatrix& m) {
    CStagePos edge;
    return FindEdgeAt(groupPos, x, y, m, edge);
}

bool FindEdgeAt(CStagePos groupPos, int32_t x, int32_t y, const CAffineMatrix& m, CStagePos& edge) {
    const COutlineGroup& g = *groupPos.Group();
    if (g.vertices.empty()) return false;
    // Built once, as it inverts and decomposes the matrix, then used for every edge. The first
    // edge within reach is taken, not the nearest, and the output is written only on a hit.
    const EdgeProbe probe(x, y, m);
    return ForEachEdge(g, [&](COutlineEdge* e) {
        if (!probe.Hits(e, g)) return false;
        edge = CStagePos(e);
        return true;
    });
}

int32_t GetFillIndexAt(CStagePos groupPos, int32_t x, int32_t y) { return FillAt(*groupPos.Group(), x, y, false); }

// Tests the outline's shape alone, by odd or even crossings, so it also works for a group without
// fills.
bool IsInsideGroup(CStagePos groupPos, int32_t x, int32_t y) { return FillAt(*groupPos.Group(), x, y, true) == 1; }

int32_t FindFillAt(CStagePos objectPos, int32_t x, int32_t y, CStagePos& group) {
    const CStageContent* content = objectPos.Content();
    if (!content) return 0;
    int32_t lx, ly;
    LocalPoint(objectPos, x, y, lx, ly);
    if (!content->bounds.ContainsPoint(lx, ly)) return 0;
    // Walks from the last group to the first, so where groups overlap the later one wins. The
    // group output is set only when a fill is found.
    for (CStageNode* n = content->list.prev; n != &content->list; n = n->prev) {
        const int32_t index = GetFillIndexAt(CStagePos(n), lx, ly);
        if (index > 0) {
            group = CStagePos(n);
            return index;
        }
    }
    return 0;
}

bool FindEnclosingGroup(CStagePos objectPos, int32_t x, int32_t y, CStagePos& group) {
    const CStageContent* content = objectPos.Content();
    if (!content) return false;
    int32_t lx, ly;
    LocalPoint(objectPos, x, y, lx, ly);
    if (!content->bounds.ContainsPoint(lx, ly)) return false;
    for (CStageNode* n = content->list.prev; n != &content->list; n = n->prev) {
        // The same search as FindFillAt, but it accepts the interior of an unfilled outline too.
        if (IsInsideGroup(CStagePos(n), lx, ly)) {
            group = CStagePos(n);
            return true;
        }
    }
    return false;
}

int32_t FindFillRegionAt(const CStageRoot& root, int32_t x, int32_t y, CStagePos& layer, CStagePos& object,
                         CStagePos& group) {
    // Layers and then their objects are searched from the last, so the topmost region is found
    // first. Objects whose content is not an outline are skipped without looking at their
    // children.
    for (CStageNode* l = root.layers.prev; l != &root.layers; l = l->prev) {
        const auto* stageLayer = static_cast<const CStageLayer*>(l->item);
        for (CStageNode* o = stageLayer->objects.prev; o != &stageLayer->objects; o = o->prev) {
            CStagePos pos(o);
            if (!(pos.GetContentFlags() & kContentOutline)) continue;
            const int32_t index = FindFillAt(pos, x, y, group);
            if (index > 0) {
                layer = CStagePos(l);
                object = pos;
                return index;
            }
        }
    }
    return 0;
}

bool IsVertexNear(CStagePos groupPos, int32_t x, int32_t y, const CAffineMatrix& m, int32_t tolerance) {
    return AnyNear(groupPos.Group()->vertices, x, y, m, tolerance);
}

bool IsControlPointNear(CStagePos groupPos, int32_t x, int32_t y, const CAffineMatrix& m, int32_t tolerance) {
    return AnyNear(groupPos.Group()->controlPoints, x, y, m, tolerance);
}

bool FindNearestControlPoint(CStagePos groupPos, int32_t x, int32_t y, const CAffineMatrix& m, int32_t tolerance,
                             CStagePos& point) {
    const COutlineVertexSet& set = groupPos.Group()->controlPoints;
    auto it = Nearest(set, x, y, m, tolerance);
    if (it == set.end()) return false;
    point = CStagePos(*it);
    return true;
}

bool FindVerticesAt(CStagePos groupPos, int32_t x, int32_t y, const CAffineMatrix& m, int32_t tolerance,
                    CStageObjectListBase& out) {
    const COutlineVertexSet& set = groupPos.Group()->vertices;
    // Of several vertices at one position, Nearest returns the first in set order, so walking
    // forwards from it collects them all.
    auto it = Nearest(set, x, y, m, tolerance);
    if (it == set.end()) return false;
    const int32_t vx = (*it)->x, vy = (*it)->y;
    // Equal keys are neighbours in the (y, x) order.
    for (; it != set.end() && (*it)->x == vx && (*it)->y == vy; ++it) out.Add(CStagePos(*it));
    return true;
}

QuadCurve EdgeCurve(const COutlineEdge* edge) {
    QuadCurve curve{edge->start->x, edge->start->y, 0, 0, edge->end->x, edge->end->y};
    if (edge->kind == kEdgeCurved) {
        const COutlineVertex* control = static_cast<const COutlineCurvedEdge*>(edge)->control;
        curve.cx = control->x;
        curve.cy = control->y;
    } else {
        // A straight edge gets the midpoint of its ends as control point, which traces the same
        // line and lets callers handle both kinds as one curve: (0, 0) to (100, 40) gives (50,
        // 20).
        curve.cx = (curve.x0 + curve.x1) >> 1;
        curve.cy = (curve.y0 + curve.y1) >> 1;
    }
    return curve;
}

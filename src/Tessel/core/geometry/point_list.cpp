/*
 * Keeps a chain of quadratic curves as a circular list whose sentinel stands for both ends, so
 * inserting and walking need no null tests. Neighbouring curves share an anchor, so walks over
 * curves advance two nodes at a time. Assign and FitFreehand free the old nodes and rebuild the
 * chain, while SplitCurveAt edits it in place using GetCurve. Nodes belong to the list, and count
 * must change with every link or unlink.
 */
#include "Tessel/core/geometry/point_list.h"

#include "Tessel/core/values/truncate.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

CPointList::CPointList() : sentinel(new Node) {
    sentinel->next = sentinel;
    sentinel->prev = sentinel;
}

CPointList::~CPointList() { FreeAll(); }

CPointList::Node* CPointList::NewNode(int32_t x, int32_t y, int32_t kind) {
    Node* node = new Node;
    node->x = x;
    node->y = y;
    node->kind = kind;
    return node;
}

// Passing the sentinel as after inserts at the front. The old after->next is used twice before the
// last link overwrites it, so that assignment must stay last.
void CPointList::InsertAfter(Node* node, Node* after) {
    node->prev = after;
    node->next = after->next;
    after->next->prev = node;
    after->next = node;
    ++count;
}

// Differences are taken in 64 bits so far-apart coordinates cannot overflow. With tol 5 an offset
// of 4 matches and 5 does not; tol 0 matches nothing. Compare a miss with Sentinel(), not with
// null.
CPointList::Node* CPointList::FindNear(int32_t x, int32_t y, int32_t tol) const {
    for (Node* n = sentinel->next; n != sentinel; n = n->next) {
        if (std::llabs(int64_t{n->x} - x) < tol && std::llabs(int64_t{n->y} - y) < tol) return n;
    }
    return sentinel;
}

// Does not check for the sentinel: the caller must know that two neighbours exist in the chosen
// direction, or the sentinel's coordinates are read as curve points.
void CPointList::GetCurve(const Node* node, QuadCurve& out, bool backwards) const {
    const Node* n1 = backwards ? node->prev : node->next;
    const Node* n2 = backwards ? n1->prev : n1->next;
    out = {node->x, node->y, n1->x, n1->y, n2->x, n2->y};
}

double CPointList::NearestCurvePoint(const IntPoint& p, Node*& curveStart, IntPoint& out) const {
    double best = std::numeric_limits<double>::infinity();
    Node* bestStart = nullptr;
    double bestT = 0.0;
    QuadCurve bestCurve;
    const Node* last = sentinel->prev;
    for (Node* start = sentinel->next; start != sentinel;) {
        Node* control = start->next;
        Node* end = control->next;
        // A curve that would run through the sentinel is incomplete.
        if (control == sentinel || end == sentinel) break;
        QuadCurve curve;
        GetCurve(start, curve, false);
        double t = 0.0;
        const double d = QuadCurveNearestPoint(p, curve, t);
        // The strict comparison keeps the earlier curve on a tie, such as a point nearest to an
        // anchor two curves share.
        if (d < best) {
            best = d;
            bestStart = start;
            bestT = t;
            bestCurve = curve;
        }
        // The end anchor starts the next curve, so five nodes give curves starting at the first
        // and third.
        if (end == last) break;
        start = end;
    }
    if (bestStart != nullptr) {
        curveStart = bestStart;
        QuadCurvePointAt(bestCurve, bestT, out);
    }
    return best;
}

void CPointList::PrependList(const CPointList& other) {
    Node* after = sentinel;
    // Also works when other is this list: the copies go in ahead of the originals while the walk
    // moves on through the originals, so A B becomes A B A B.
    for (const Node* n = other.sentinel->next; n != other.sentinel; n = n->next) {
        Node* copy = NewNode(n->x, n->y, n->kind);
        InsertAfter(copy, after);
        after = copy;
    }
}

void CPointList::FreeNodes() {
    Node* n = sentinel->next;
    while (n != sentinel) {
        Node* next = n->next;
        delete n;
        n = next;
    }
    // Relinking the sentinel to itself leaves an empty list that can be filled again, unlike after
    // FreeAll.
    sentinel->next = sentinel;
    sentinel->prev = sentinel;
    count = 0;
}

void CPointList::Assign(const std::vector<IntPoint>& points) {
    FreeNodes();
    Node* after = sentinel;
    for (std::size_t i = 0; i < points.size(); ++i) {
        Node* node = NewNode(points[i].x, points[i].y, i % 2 == 0 ? kAnchor : kControl);
        InsertAfter(node, after);
        after = node;
    }
}

void CPointList::FreeAll() {
    // Lets the destructor run after an explicit FreeAll, when the sentinel is already gone.
    if (sentinel == nullptr) return;
    FreeNodes();
    delete sentinel;
    sentinel = nullptr;
    count = 0;
}

void CPointList::FitFreehand(const IntPoint* points, int pointCount, int error) {
    std::vector<DoublePoint> run(static_cast<size_t>(pointCount > 0 ? pointCount : 0));
    for (size_t i = 0; i < run.size(); ++i) run[i] = {static_cast<double>(points[i].x), static_cast<double>(points[i].y)};

    FittedCubics cubics;
    FitCubicsToPoints(run.data(), pointCount, error, cubics);
    QuadCurveList quads;
    CubicsToQuadCurves(cubics, quads);

    // The old nodes are freed rather than dropped with the count.
    FreeNodes();
    if (quads.points.empty()) {
        // Too few distinct points for a curve: the list keeps the lone start.
        if (pointCount > 0) InsertAfter(NewNode(points[0].x, points[0].y, kAnchor), sentinel);
        return;
    }
    Node* after = sentinel;
    for (size_t i = 0; i < quads.points.size(); ++i) {
        const int32_t kind = (i % 2 == 1) ? kControl : kAnchor;
        Node* node = NewNode(TruncToInt32(quads.points[i].x), TruncToInt32(quads.points[i].y), kind);
        InsertAfter(node, after);
        after = node;
    }
}

// Node should be an anchor. The split is computed before any link changes, so each early return
// leaves the list as it was.
void CPointList::SplitCurveAt(Node* node, const IntPoint& p) {
    if (node->kind == kStraightStart || node->kind == kStraight) return;
    Node* control = node->next;
    if (control == sentinel || control->next == sentinel) return;
    QuadCurve curve;
    GetCurve(node, curve, false);
    IntPoint left, right;
    if (!SplitQuadCurveAtPoint(curve, p, left, right)) return;

    // Unlink the old control; node is now followed by the curve's end.
    node->next = control->next;
    control->next->prev = node;
    --count;
    delete control;

    Node* rightNode = NewNode(right.x, right.y, kControl);
    Node* middle = NewNode(p.x, p.y, kAnchor);
    Node* leftNode = NewNode(left.x, left.y, kControl);
    // Each insertion goes directly after node, so the three are added in reverse. A C B becomes A,
    // left, p, right, B, and count goes from 3 to 2 to 5.
    InsertAfter(rightNode, node);
    InsertAfter(middle, node);
    InsertAfter(leftNode, node);
}

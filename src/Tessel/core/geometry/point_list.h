#pragma once
// The editable point list of a curve being drawn or bent: a circular doubly
// linked list with a heap sentinel.

#include <cstdint>
#include <vector>

#include "Tessel/core/geometry/curves.h"

// A curve list alternates anchor, control, anchor, ...; three consecutive
// nodes starting at an anchor form one quadratic curve.
class CPointList {
public:
    enum Kind : int32_t {
        kStraightStart = 1,  // kinds 1 and 2 mark straight parts
        kStraight = 2,
        kAnchor = 3,         // a point on the curve
        kControl = 4,        // a control point
    };

    struct Node {
        int32_t x = 0;
        int32_t y = 0;
        int32_t kind = 0;
        Node* next = nullptr;
        Node* prev = nullptr;
    };

    // The sentinel linked to itself, count 0.
    CPointList();
    ~CPointList();
    CPointList(const CPointList&) = delete;
    CPointList& operator=(const CPointList&) = delete;

    bool IsEmpty() const { return count == 0; }
    int Count() const { return count; }
    // The sentinel, or null after FreeAll.
    Node* Sentinel() const { return sentinel; }
    Node* First() const { return sentinel->next; }
    Node* Last() const { return sentinel->prev; }

    // Links node (owned by the list from now on) after `after`.
    void InsertAfter(Node* node, Node* after);
    // The first node from the front within tol of (x, y) on both axes
    // (strictly), or the sentinel.
    Node* FindNear(int32_t x, int32_t y, int32_t tol) const;
    // The curve of node and its next two neighbours (previous two when
    // backwards).
    void GetCurve(const Node* node, QuadCurve& out, bool backwards) const;
    // Distance from p to the nearest curve of the list; curveStart gets the
    // anchor that starts that curve and out the nearest point on it. A list
    // of fewer than three nodes has no curve: the result is infinity and the
    // outputs are untouched.
    double NearestCurvePoint(const IntPoint& p, Node*& curveStart, IntPoint& out) const;
    // Replaces the nodes with the points of a quadratic chain: anchor,
    // control, anchor, ... (an empty list for none).
    void Assign(const std::vector<IntPoint>& points);
    // Inserts copies of other's nodes, in their order, at the front.
    void PrependList(const CPointList& other);
    // Frees every node and the sentinel. Only construction may follow.
    void FreeAll();
    // Replaces the list with the curves fitted to the freehand points:
    // the start anchor, then each quadratic's control and end. error is the
    // fitting tolerance on squared distances.
    void FitFreehand(const IntPoint* points, int pointCount, int error);
    // Splits the curve starting at node at p (which should lie on it): the
    // old control is replaced by left control, p, right control. Straight
    // parts and points off the curve leave the list unchanged.
    void SplitCurveAt(Node* node, const IntPoint& p);

private:
    Node* NewNode(int32_t x, int32_t y, int32_t kind);
    void FreeNodes();

    Node* sentinel = nullptr;
    int count = 0;
};

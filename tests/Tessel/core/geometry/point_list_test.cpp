/*
 * Checks a linked list of points that describes a path of quadratic curves, where neighbouring
 * curves share an end node. The tests build small lists by hand, then search them, read curves in
 * either direction, find the nearest point on the path and split a curve there. The last two tests
 * turn raw stroke points into such a list with FitFreehand. A walk starts at First and stops at
 * Sentinel, and Entries copies the nodes into a vector so that whole lists can be compared.
 */
#include "Tessel/core/geometry/point_list.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Node = CPointList::Node;

struct Entry {
    int32_t x, y, kind;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> Entries(const CPointList& list) {
    std::vector<Entry> out;
    // The end of the list is the sentinel node and not a null pointer.
    for (Node* n = list.First(); n != list.Sentinel(); n = n->next) out.push_back({n->x, n->y, n->kind});
    return out;
}

// Appends nodes in order; the list owns them.
void Append(CPointList& list, std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) {
        Node* n = new Node;
        n->x = e.x;
        n->y = e.y;
        n->kind = e.kind;
        // Inserting after Last keeps the given order. In an empty list this relies on Last being a
        // node that InsertAfter accepts.
        list.InsertAfter(n, list.Last());
    }
}

// A freehand trail: a wave drawn left to right with a hand's jitter of a
// couple of twips, sampled every 20 twips.
std::vector<IntPoint> FreehandStroke(int count) {
    std::vector<IntPoint> points;
    // A fixed seed makes the jitter, and so the fitted curve, the same on every run.
    uint32_t seed = 12345;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The remainder 0 to 4 is shifted to the range -2 to 2.
        const int jitter = static_cast<int>((seed >> 16) % 5) - 2;
        const double x = 20.0 * i;
        const double y = 900.0 * std::sin(i / 45.0) + 300.0 * std::sin(i / 13.0);
        points.push_back({static_cast<int32_t>(x), static_cast<int32_t>(std::lround(y)) + jitter});
    }
    return points;
}

TEST(CPointList, StartsEmptyAndFindNearReturnsTheSentinel) {
    CPointList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.First(), list.Sentinel());
    EXPECT_EQ(list.FindNear(0, 0, 100), list.Sentinel());

    Append(list, {{0, 0, 3}, {10, 10, 4}, {20, 0, 3}});
    EXPECT_EQ(list.Count(), 3);
    // (12, 8) is 2 away from (10, 10) on both axes, within the tolerance of 3.
    EXPECT_EQ(list.FindNear(12, 8, 3), list.First()->next);
    EXPECT_EQ(list.FindNear(13, 10, 3), list.Sentinel());  // strictly within tol
    // All three nodes are within 100, so the order of the search decides.
    EXPECT_EQ(list.FindNear(5, 5, 100), list.First());    // the first from the front
}

TEST(CPointList, GetCurveFollowsEitherDirection) {
    CPointList list;
    Append(list, {{0, 0, 3}, {10, 10, 4}, {20, 0, 3}, {30, -10, 4}, {40, 0, 3}});
    QuadCurve q;
    list.GetCurve(list.First(), q, false);
    EXPECT_EQ(q, (QuadCurve{0, 0, 10, 10, 20, 0}));
    // Going backwards starts at the last node, and the control (30, -10) stays in the middle.
    list.GetCurve(list.Last(), q, true);
    EXPECT_EQ(q, (QuadCurve{40, 0, 30, -10, 20, 0}));
}

TEST(CPointList, NearestCurvePointPicksTheClosestCurve) {
    CPointList list;
    Append(list, {{0, 0, 3}, {100, 200, 4}, {200, 0, 3}, {300, -200, 4}, {400, 0, 3}});
    Node* start = nullptr;
    IntPoint at;
    // The second curve has its lowest point at t = 0.5, where y is half the control's -200, so
    // (300, -130) is 30 away from (300, -100).
    EXPECT_NEAR(list.NearestCurvePoint({300, -130}, start, at), 30.0, 1e-6);
    // The start node returned is the first node of the nearest curve, here the third in the list.
    EXPECT_EQ(start, list.First()->next->next);
    EXPECT_EQ(at, (IntPoint{300, -100}));
    EXPECT_NEAR(list.NearestCurvePoint({100, 100}, start, at), 0.0, 1e-6);
    EXPECT_EQ(start, list.First());

    // Fewer than three nodes hold no curve: infinity, outputs untouched.
    CPointList shortList;
    Append(shortList, {{0, 0, 3}, {5, 5, 4}});
    start = nullptr;
    at = {7, 7};
    EXPECT_EQ(shortList.NearestCurvePoint({0, 0}, start, at), std::numeric_limits<double>::infinity());
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(at, (IntPoint{7, 7}));
}

TEST(CPointList, SplitCurveAtReplacesTheControl) {
    CPointList list;
    Append(list, {{0, 0, 3}, {100, 200, 4}, {200, 0, 3}});
    // (100, 100) is the curve's midpoint. The new controls are the midpoints of the old control
    // and each end, (50, 100) and (150, 100), so the shape does not change.
    list.SplitCurveAt(list.First(), {100, 100});
    EXPECT_EQ(Entries(list),
              (std::vector<Entry>{{0, 0, 3}, {50, 100, 4}, {100, 100, 3}, {150, 100, 4}, {200, 0, 3}}));
    EXPECT_EQ(list.Count(), 5);

    // A point off the curve and a straight part leave the list unchanged.
    const auto before = Entries(list);
    list.SplitCurveAt(list.First(), {900, 900});
    EXPECT_EQ(Entries(list), before);
    CPointList straight;
    // The kinds 1 and 2 mark this part as straight, unlike the 3 and 4 of the curves above.
    Append(straight, {{0, 0, 1}, {10, 0, 2}, {20, 0, 2}});
    straight.SplitCurveAt(straight.First(), {10, 0});
    EXPECT_EQ(straight.Count(), 3);
}

TEST(CPointList, PrependListCopiesInOrderAndFreeAllEmpties) {
    CPointList a, b;
    Append(a, {{5, 5, 3}});
    Append(b, {{1, 1, 3}, {2, 2, 4}});
    a.PrependList(b);
    EXPECT_EQ(Entries(a), (std::vector<Entry>{{1, 1, 3}, {2, 2, 4}, {5, 5, 3}}));
    EXPECT_EQ(b.Count(), 2);  // the source is untouched
    a.FreeAll();
    EXPECT_EQ(a.Count(), 0);
    // FreeAll drops the sentinel as well, so this differs from the empty state of a new list,
    // where First equals Sentinel.
    EXPECT_EQ(a.Sentinel(), nullptr);
    a.FreeAll();  // a second call is harmless
}

TEST(CPointList, FitFreehandGivesAFewQuadraticsWithinTolerance) {
    const std::vector<IntPoint> stroke = FreehandStroke(300);
    constexpr int kError = 100;  // squared twips: 10 twips
    CPointList list;
    Append(list, {{9, 9, 3}});  // replaced, not kept
    list.FitFreehand(stroke.data(), static_cast<int>(stroke.size()), kError);

    const std::vector<Entry> nodes = Entries(list);
    ASSERT_GE(nodes.size(), 3u);
    // Each curve adds a control and an end node to the single start node, so the count is odd: 4
    // curves make 9 nodes.
    ASSERT_EQ(nodes.size() % 2, 1u);
    const int quadCount = static_cast<int>(nodes.size() / 2);
    // Each fitted cubic is replaced by four quadratics.
    EXPECT_EQ(quadCount % 4, 0);
    EXPECT_LE(quadCount, 48) << "300 points should need only a few curves";
    for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i].kind, i % 2 == 0 ? 3 : 4) << i;
    EXPECT_EQ(nodes.front().x, stroke.front().x);
    EXPECT_EQ(nodes.front().y, stroke.front().y);

    // Every input point lies within the tolerance of the curves, allowing for
    // the quadratic approximation of each cubic and truncation to twips.
    double worst = 0;
    for (const IntPoint& p : stroke) {
        double best = std::numeric_limits<double>::infinity();
        // Steps of 2 move from one end node to the next, because the end of a curve is the start
        // of its successor.
        for (size_t i = 0; i + 2 < nodes.size(); i += 2) {
            const QuadCurve q{nodes[i].x, nodes[i].y, nodes[i + 1].x, nodes[i + 1].y, nodes[i + 2].x, nodes[i + 2].y};
            double t = 0;
            best = std::min(best, QuadCurveNearestPoint(p, q, t));
        }
        // For each point only the nearest curve counts, and the worst of these distances is what
        // must stay in bounds.
        worst = std::max(worst, best);
    }
    // The error is given squared, so the limit is 10 twips plus an allowance of 2.
    EXPECT_LE(worst, std::sqrt(kError) + 2.0) << "quadratics: " << quadCount;
}

TEST(CPointList, FitFreehandOfTooFewPoints) {
    CPointList list;
    const IntPoint one[] = {{4, 5}};
    list.FitFreehand(one, 1, 16);
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{4, 5, 3}}));
    // A count of 0 also clears the node left by the previous call.
    list.FitFreehand(one, 0, 16);
    EXPECT_TRUE(list.IsEmpty());

    // A cluster within 4 twips keeps its first and last point: one cubic.
    const IntPoint cluster[] = {{0, 0}, {1, 2}, {3, 1}, {2, 3}};
    list.FitFreehand(cluster, 4, 16);
    // One cubic becomes four quadratics, which take 2 * 4 + 1 = 9 nodes.
    EXPECT_EQ(list.Count(), 9);
}

}  // namespace

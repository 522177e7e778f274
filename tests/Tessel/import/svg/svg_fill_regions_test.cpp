// The non-zero fill outline against the winding numbers of the path itself:
// on many paths drawn on a coarse grid (so that edges cross at vertices, run
// along one another, touch and repeat), the kept edges close up and a point
// lies inside an odd number of them exactly where the path winds around it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "Tessel/import/svg/svg_fill_regions.h"

namespace {

struct Segment {
    double ax, ay, bx, by;
};

std::vector<Segment> SegmentsOf(const std::vector<std::vector<FillEdge>>& subpaths)
{
    std::vector<Segment> segments;
    for (const auto& subpath : subpaths) {
        for (const FillEdge& e : subpath) segments.push_back({double(e.from.x), double(e.from.y), double(e.to.x), double(e.to.y)});
        if (!subpath.empty() && !(subpath.back().to == subpath.front().from))
            segments.push_back({double(subpath.back().to.x), double(subpath.back().to.y), double(subpath.front().from.x),
                                double(subpath.front().from.y)});
    }
    return segments;
}

// The winding number of the segments around the point (y up: a loop turning left counts +1).
int Winding(const std::vector<Segment>& segments, double x, double y)
{
    int w = 0;
    for (const Segment& s : segments) {
        const double cross = (s.bx - s.ax) * (y - s.ay) - (s.by - s.ay) * (x - s.ax);
        if (s.ay <= y && y < s.by && cross > 0)
            ++w;
        else if (s.by <= y && y < s.ay && cross < 0)
            --w;
    }
    return w;
}

double Distance(const Segment& s, double x, double y)
{
    const double dx = s.bx - s.ax, dy = s.by - s.ay;
    const double length = dx * dx + dy * dy;
    const double t = length == 0 ? 0 : std::clamp(((x - s.ax) * dx + (y - s.ay) * dy) / length, 0.0, 1.0);
    return std::hypot(s.ax + t * dx - x, s.ay + t * dy - y);
}

struct Random {
    uint32_t state;
    int Below(int n)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    }
};

std::vector<FillEdge> Loop(const std::vector<PathPoint>& points)
{
    std::vector<FillEdge> edges;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) edges.push_back({points[i], {}, points[i + 1], false});
    return edges;
}

}  // namespace

TEST(SvgFillRegionsTest, KeptEdgesCloseAndFillWhereThePathWinds)
{
    Random random{12345};
    int cut = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::vector<FillEdge>> subpaths;
        const int loops = 1 + random.Below(3);
        for (int l = 0; l < loops; ++l) {
            std::vector<PathPoint> points;
            const int count = 3 + random.Below(6);
            for (int i = 0; i < count; ++i) points.push_back({100 * random.Below(8), 100 * random.Below(8)});
            subpaths.push_back(Loop(points));
            // Now and then the same loop again, either way round.
            if (random.Below(4) == 0) {
                if (random.Below(2))
                    std::reverse(points.begin(), points.end());
                subpaths.push_back(Loop(points));
            }
        }
        FillBoundary boundary;
        const FillRegionResult result = NonZeroFillBoundary(subpaths, boundary);
        EXPECT_NE(result, FillRegionResult::TooLarge);
        const bool changed = result == FillRegionResult::Cut;
        const std::vector<Segment> path = SegmentsOf(subpaths);
        std::vector<Segment> kept;
        std::map<std::pair<int32_t, int32_t>, int> balance;
        for (const FillEdge& e : boundary) {
            EXPECT_FALSE(e.curved);
            kept.push_back({double(e.from.x), double(e.from.y), double(e.to.x), double(e.to.y)});
            ++balance[{e.from.x, e.from.y}];
            --balance[{e.to.x, e.to.y}];
        }
        for (const auto& [point, count] : balance) EXPECT_EQ(count, 0) << point.first << "," << point.second;
        cut += changed;
        for (int i = 0; i < 36; ++i) {
            for (int j = 0; j < 36; ++j) {
                const double x = -30 + 20.3 * i, y = -30 + 20.7 * j;
                bool near = false;
                for (const Segment& s : path) near = near || Distance(s, x, y) < 3.0;
                if (near)
                    continue;
                const int w = Winding(path, x, y);
                if (changed) {
                    EXPECT_EQ(Winding(kept, x, y) != 0, w != 0) << x << "," << y << " winds " << w;
                    EXPECT_EQ(std::abs(Winding(kept, x, y)) <= 1, true) << x << "," << y;
                } else {
                    EXPECT_EQ(w & 1, w != 0 ? 1 : 0) << x << "," << y << " winds " << w;
                }
            }
        }
        if (HasFailure())
            break;
    }
    // Most of these paths enclose some region twice.
    EXPECT_GT(cut, 100);
}

// Curves that nothing crosses come out whole, crossed ones as straight
// pieces; both stay closed.
TEST(SvgFillRegionsTest, CurvesStayWholeUnlessCrossed)
{
    // A square drawn twice, and beside it a curved lens crossed by a bar drawn the same way.
    const std::vector<FillEdge> square = Loop({{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}});
    std::vector<FillEdge> lens{{{2000, 500}, {2500, 0}, {3000, 500}, true}, {{3000, 500}, {2500, 1000}, {2000, 500}, true}};
    const std::vector<FillEdge> bar = Loop({{2400, -200}, {2600, -200}, {2600, 1200}, {2400, 1200}, {2400, -200}});
    FillBoundary boundary;
    ASSERT_EQ(NonZeroFillBoundary({square, square}, boundary), FillRegionResult::Cut);
    EXPECT_EQ(boundary.size(), 4u);
    ASSERT_EQ(NonZeroFillBoundary({square, square, lens}, boundary), FillRegionResult::Cut);
    int curves = 0;
    for (const FillEdge& e : boundary) curves += e.curved;
    EXPECT_EQ(curves, 2);
    ASSERT_EQ(NonZeroFillBoundary({square, square, lens, bar}, boundary), FillRegionResult::Cut);
    curves = 0;
    for (const FillEdge& e : boundary) curves += e.curved;
    EXPECT_EQ(curves, 0);
    EXPECT_GT(boundary.size(), 12u);
    // Each figure (a run of edges each starting where the last one ended)
    // ends where it started.
    std::size_t start = 0;
    for (std::size_t i = 1; i <= boundary.size(); ++i) {
        if (i == boundary.size() || !(boundary[i].from == boundary[i - 1].to)) {
            EXPECT_EQ(boundary[i - 1].to, boundary[start].from) << "figure from edge " << start;
            start = i;
        }
    }
}

// At the far ends of the coordinate range the cut stays exact; paths of many
// pieces are cut, and one of millions of crossings is left as it is.
TEST(SvgFillRegionsTest, FarCoordinatesAndTheLimit)
{
    constexpr int32_t m = 1 << 28;
    const std::vector<FillEdge> star = Loop({{0, -m}, {m / 10 * 6, m}, {-m, -m / 3}, {m, -m / 3}, {-m / 10 * 6, m}, {0, -m}});
    FillBoundary boundary;
    ASSERT_EQ(NonZeroFillBoundary({star}, boundary), FillRegionResult::Cut);
    // The outline of the star: its ten sides.
    EXPECT_EQ(boundary.size(), 10u);
    const std::vector<Segment> kept = [&] {
        std::vector<Segment> s;
        for (const FillEdge& e : boundary) s.push_back({double(e.from.x), double(e.from.y), double(e.to.x), double(e.to.y)});
        return s;
    }();
    EXPECT_NE(Winding(kept, 0, 0), 0);
    EXPECT_NE(Winding(kept, 0, -m + 100.0), 0);
    EXPECT_EQ(Winding(kept, m / 2, -m + 100.0), 0);

    // Many small squares in one path, each drawn twice, overlapping the
    // next: a path of some 160,000 pieces is cut, and only the outline of
    // the whole row is kept.
    std::vector<std::vector<FillEdge>> many;
    for (int32_t i = 0; i < 20000; ++i) {
        const int32_t x = i * 60;
        const std::vector<FillEdge> loop = Loop({{x, 0}, {x, 100}, {x + 100, 100}, {x + 100, 0}, {x, 0}});
        many.push_back(loop);
        many.push_back(loop);
    }
    ASSERT_EQ(NonZeroFillBoundary(many, boundary), FillRegionResult::Cut);
    std::vector<Segment> row;
    for (const FillEdge& e : boundary) row.push_back({double(e.from.x), double(e.from.y), double(e.to.x), double(e.to.y)});
    for (const double x : {5.0, 55.0, 600005.0, 1199995.0, 1200035.0})
        EXPECT_EQ(std::abs(Winding(row, x, 50.0)), 1) << x;
    EXPECT_EQ(Winding(row, 1200045.0, 50.0), 0);
    EXPECT_EQ(Winding(row, 50.0, 150.0), 0);

    // Long thin loops, each overlapping the next, whose boxes all meet (so
    // many pairs of pieces share the grid's cells): all are cut.
    std::vector<std::vector<FillEdge>> thin;
    for (int32_t i = 0; i < 1360; ++i)
        thin.push_back(Loop({{0, 10 * i}, {1000000, 1000000 + 10 * i}, {0, 10 * i + 15}, {0, 10 * i}}));
    EXPECT_EQ(NonZeroFillBoundary(thin, boundary), FillRegionResult::Cut);

    // A hatching of long thin loops across one another, some four million
    // crossings: past the cut points one path may hold, it is left as it is.
    std::vector<std::vector<FillEdge>> hatching;
    for (int32_t i = 0; i < 1000; ++i) {
        hatching.push_back(Loop({{0, 100 * i}, {200000, 100 * i + 10}, {0, 100 * i + 20}, {0, 100 * i}}));
        hatching.push_back(Loop({{100 * i + 50, -10}, {100 * i + 60, 200000}, {100 * i + 70, -10}, {100 * i + 50, -10}}));
    }
    EXPECT_EQ(NonZeroFillBoundary(hatching, boundary), FillRegionResult::TooLarge);
    EXPECT_TRUE(boundary.empty());
}

// A subpath whose edges do not follow on from one another (given so, or
// cut short) still gives kept edges that close up, and where the gaps are
// only between a loop's edges given out of order, it fills where the loops
// wind: the map is built from every piece's two ends.
TEST(SvgFillRegionsTest, EdgesThatDoNotFollowOnStillClose)
{
    const std::vector<FillEdge> square = Loop({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}});
    std::vector<FillEdge> shuffled = square;
    std::swap(shuffled[0], shuffled[2]);
    FillBoundary boundary;
    // The same square twice, once with its edges out of order: enclosed twice.
    ASSERT_EQ(NonZeroFillBoundary({square, shuffled}, boundary), FillRegionResult::Cut);
    EXPECT_EQ(boundary.size(), 4u);
    std::vector<Segment> kept;
    for (const FillEdge& e : boundary) kept.push_back({double(e.from.x), double(e.from.y), double(e.to.x), double(e.to.y)});
    EXPECT_NE(Winding(kept, 500.5, 500.5), 0);
    EXPECT_EQ(Winding(kept, 1500.5, 500.5), 0);
    // A pen moved within a subpath.
    std::vector<FillEdge> broken = square;
    broken.push_back({{200, 200}, {}, {800, 1200}, false});
    broken.push_back({{900, 100}, {}, {100, 900}, false});
    const FillRegionResult result = NonZeroFillBoundary({square, broken}, boundary);
    ASSERT_EQ(result, FillRegionResult::Cut);
    std::map<std::pair<int32_t, int32_t>, int> balance;
    for (const FillEdge& e : boundary) {
        ++balance[{e.from.x, e.from.y}];
        --balance[{e.to.x, e.to.y}];
    }
    for (const auto& [point, count] : balance) EXPECT_EQ(count, 0) << point.first << "," << point.second;
}

// Where crossings crowd (star polygons whose sides cross near the rim at
// shallow angles, and long random loops at whole twips), rounding the
// crossing points moves pieces by fractions of a twip: the cut still
// closes up and fills where the path winds, judged a few twips away from
// every edge.
TEST(SvgFillRegionsTest, CrowdedCrossingsFillWhereThePathWinds)
{
    struct Case {
        const char* name;
        std::vector<std::vector<FillEdge>> subpaths;
    };
    auto star = [](int points, int step, int32_t radius) {
        std::vector<PathPoint> corners;
        for (int j = 0; j <= points; ++j) {
            const double angle = 2 * 3.14159265358979 * double((long(j) * step) % points) / points;
            corners.push_back({static_cast<int32_t>(std::lround(radius * std::cos(angle))),
                               static_cast<int32_t>(std::lround(radius * std::sin(angle)))});
        }
        return std::vector<std::vector<FillEdge>>{Loop(corners)};
    };
    auto loops = [](uint32_t seed, int count, int points, int32_t size) {
        Random random{seed};
        std::vector<std::vector<FillEdge>> subpaths;
        for (int l = 0; l < count; ++l) {
            std::vector<PathPoint> corners;
            for (int i = 0; i < points; ++i) corners.push_back({random.Below(size), random.Below(size)});
            corners.push_back(corners.front());
            subpaths.push_back(Loop(corners));
        }
        return subpaths;
    };
    const std::vector<Case> cases{
        {"star {201/50}", star(201, 50, 7600)},
        {"star {401/13}", star(401, 13, 3000)},
        {"star {2001/50}", star(2001, 50, 7600)},
        {"random loops", loops(7, 3, 60, 1500)},
        {"random loop on a small square", loops(11, 1, 300, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillBoundary boundary;
        const FillRegionResult result = NonZeroFillBoundary(c.subpaths, boundary);
        ASSERT_EQ(result, FillRegionResult::Cut);
        const std::vector<Segment> path = SegmentsOf(c.subpaths);
        std::vector<Segment> kept;
        std::map<std::pair<int32_t, int32_t>, int> balance;
        for (const FillEdge& e : boundary) {
            kept.push_back({double(e.from.x), double(e.from.y), double(e.to.x), double(e.to.y)});
            ++balance[{e.from.x, e.from.y}];
            --balance[{e.to.x, e.to.y}];
        }
        for (const auto& [point, count] : balance) ASSERT_EQ(count, 0) << point.first << "," << point.second;
        double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
        for (const Segment& s : path) {
            minX = std::min({minX, s.ax, s.bx});
            maxX = std::max({maxX, s.ax, s.bx});
            minY = std::min({minY, s.ay, s.by});
            maxY = std::max({maxY, s.ay, s.by});
        }
        int looked = 0;
        Random random{99};
        for (int k = 0; k < 3000 && !HasFailure(); ++k) {
            const double x = minX + (maxX - minX) * random.Below(100000) / 100000.0 + 0.37;
            const double y = minY + (maxY - minY) * random.Below(100000) / 100000.0 + 0.61;
            bool near = false;
            for (const Segment& s : path) near = near || Distance(s, x, y) < 3.0;
            if (near)
                continue;
            ++looked;
            EXPECT_EQ(Winding(kept, x, y) != 0, Winding(path, x, y) != 0) << x << "," << y;
        }
        EXPECT_GT(looked, 100);
    }
}

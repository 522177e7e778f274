/*
 * Exercises the geometry of quadratic curves on integer points, the polynomial root finders, and
 * the fitting of smooth curves to runs of points. Rounding is part of what is checked: curve
 * points truncate toward zero, while interior extremes in bounds round up. In the fitting half,
 * FitCubicsToPoints fills a FittedCubics, and CubicsToQuadCurves then turns each cubic into four
 * quadratics. Neighbouring pieces share their end point, so n cubics take 3n + 1 points and n
 * quadratics 2n + 1. Several tests preset outputs to unlikely values to show whether a call wrote
 * them.
 */
#include "Tessel/core/geometry/curves.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(PointLineDistance, IsSignedAndZeroForADegenerateLine) {
    // The sign tells the side: (dy * (px - ax) - dx * (py - ay)) / length gives -10 * 5 / 10 = -5
    // here.
    EXPECT_DOUBLE_EQ(PointLineDistance({0, 5}, {0, 0}, {10, 0}), -5.0);
    EXPECT_DOUBLE_EQ(PointLineDistance({0, -5}, {0, 0}, {10, 0}), 5.0);
    EXPECT_DOUBLE_EQ(PointLineDistance({3, 4}, {0, 0}, {0, 10}), 3.0);
    // Zero does not mean touching in this case: the point is 5 away from (7, 7). Callers need a
    // separate test for nearness, such as the grown box in PointNearSegment.
    EXPECT_EQ(PointLineDistance({3, 4}, {7, 7}, {7, 7}), 0.0);
}

TEST(PointNearSegment, NeedsTheGrownBoxAndATruncatedDistanceBelowTol) {
    const IntPoint a{0, 0}, b{100, 0};
    struct Case {
        IntPoint p;
        bool near;
    } cases[] = {
        {{50, 4}, true},    {{50, 5}, false},   // |trunc(5)| < 5 fails
        {{50, -4}, true},   {{-5, 0}, true},    // on the line, inside the grown box
        {{-6, 0}, false},   {{106, 0}, false},  // on the line but outside the box
        {{105, 4}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(PointNearSegment(c.p, a, b, 5), c.near) << c.p.x << "," << c.p.y;
    // A degenerate segment is a box around its point.
    EXPECT_TRUE(PointNearSegment({2, 2}, {0, 0}, {0, 0}, 5));
    // The line distance is 0 for a degenerate segment, so the box alone rejects this point: 6
    // exceeds the tolerance of 5. A point exactly on the box edge still counts, as (-5, 0) shows
    // above.
    EXPECT_FALSE(PointNearSegment({6, 0}, {0, 0}, {0, 0}, 5));
}

TEST(QuadCurvePointAt, TruncatesTowardZero) {
    // The six numbers are start, control and end, as x, y pairs.
    const QuadCurve q{0, 0, -5, -5, -10, 0};
    IntPoint out;
    QuadCurvePointAt(q, 0.5, out);
    EXPECT_EQ(out, (IntPoint{-5, -2}));  // y = -2.5 truncates to -2
    QuadCurvePointAt(q, 0.0, out);
    EXPECT_EQ(out, (IntPoint{0, 0}));
    QuadCurvePointAt(q, 1.0, out);
    EXPECT_EQ(out, (IntPoint{-10, 0}));
}

TEST(QuadCurveNearestPoint, FindsInteriorMinimaAndEnds) {
    const QuadCurve line{0, 0, 50, 0, 100, 0};
    double t = -1;
    EXPECT_DOUBLE_EQ(QuadCurveNearestPoint({50, 10}, line, t), 10.0);
    EXPECT_DOUBLE_EQ(t, 0.5);
    // The closest spot on the endless line would have t below 0, so the start answers with its own
    // distance.
    EXPECT_DOUBLE_EQ(QuadCurveNearestPoint({-10, 0}, line, t), 10.0);
    EXPECT_EQ(t, 0.0);
    // Past the far end the distance is measured to (100, 0): hypot(30, 40) = 50.
    EXPECT_DOUBLE_EQ(QuadCurveNearestPoint({130, 40}, line, t), 50.0);
    EXPECT_EQ(t, 1.0);

    const QuadCurve arch{0, 0, 100, 200, 200, 0};  // top at (100, 100)
    EXPECT_NEAR(QuadCurveNearestPoint({100, 130}, arch, t), 30.0, 1e-6);
    EXPECT_NEAR(t, 0.5, 1e-6);
    // Equal distance to both ends with no interior minimum: the start wins.
    const QuadCurve tiny{0, 0, 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(QuadCurveNearestPoint({3, 4}, tiny, t), 5.0);
    EXPECT_EQ(t, 0.0);
}

TEST(QuadCurveParamAtPoint, PicksTheRootInRange) {
    const QuadCurve arch{0, 0, 100, 200, 200, 0};
    double t = -1;
    // The x equation is tried first; here it is 200t = 100, which gives 0.5.
    ASSERT_TRUE(QuadCurveParamAtPoint(arch, {100, 100}, t));
    EXPECT_DOUBLE_EQ(t, 0.5);
    // A vertical line has no x equation: the y equation answers.
    const QuadCurve vertical{10, 0, 10, 50, 10, 100};
    ASSERT_TRUE(QuadCurveParamAtPoint(vertical, {10, 25}, t));
    EXPECT_DOUBLE_EQ(t, 0.25);
    // A point curve has no equation at all: false, t untouched.
    t = 0.75;
    EXPECT_FALSE(QuadCurveParamAtPoint({5, 5, 5, 5, 5, 5}, {1, 1}, t));
    EXPECT_EQ(t, 0.75);
    // Both roots in range: the one that matches the y coordinate.
    const QuadCurve loop{0, 0, 100, 100, 0, 200};  // x rises and falls again
    // x = 200t(1 - t) equals 18 at both t = 0.1 and t = 0.9. y = 200t separates them: 180 belongs
    // to 0.9 and 20 to 0.1.
    ASSERT_TRUE(QuadCurveParamAtPoint(loop, {18, 180}, t));
    EXPECT_NEAR(t, 0.9, 1e-9);
    ASSERT_TRUE(QuadCurveParamAtPoint(loop, {18, 20}, t));
    EXPECT_NEAR(t, 0.1, 1e-9);
}

TEST(SplitQuadCurveAtPoint, GivesHalfControlsAndRefusesPointsOff) {
    const QuadCurve arch{0, 0, 100, 200, 200, 0};
    IntPoint left{-1, -1}, right{-1, -1};
    ASSERT_TRUE(SplitQuadCurveAtPoint(arch, {100, 100}, left, right));
    // Each half's control is the midpoint of the old control and that half's outer end: (0 + 100)
    // / 2 and (0 + 200) / 2 give (50, 100).
    EXPECT_EQ(left, (IntPoint{50, 100}));
    EXPECT_EQ(right, (IntPoint{150, 100}));
    // x = 300 lies beyond the end (t outside [0, 1]).
    left = right = {7, 7};
    // 200t = 300 gives t = 1.5, so the split is refused and both outputs keep their values.
    EXPECT_FALSE(SplitQuadCurveAtPoint(arch, {300, 0}, left, right));
    EXPECT_EQ(left, (IntPoint{7, 7}));
    EXPECT_EQ(right, (IntPoint{7, 7}));
}

TEST(QuadCurveSetControlThrough, PassesThroughThePointAndIgnoresTheEnds) {
    QuadCurve q{0, 0, 100, 0, 200, 0};
    // Solving 0.25 * start + 0.5 * control + 0.25 * end = (100, 100) for the control gives x =
    // (100 - 50) / 0.5 = 100 and y = 100 / 0.5 = 200.
    QuadCurveSetControlThrough(q, 0.5, {100, 100});
    EXPECT_EQ(q, (QuadCurve{0, 0, 100, 200, 200, 0}));
    IntPoint at;
    QuadCurvePointAt(q, 0.5, at);
    EXPECT_EQ(at, (IntPoint{100, 100}));

    // At t = 0 and t = 1 the curve goes through its own end whatever the
    // control: nothing changes, no division by zero.
    const QuadCurve before = q;
    QuadCurveSetControlThrough(q, 0.0, {5, 5});
    EXPECT_EQ(q, before);
    QuadCurveSetControlThrough(q, 1.0, {5, 5});
    EXPECT_EQ(q, before);
}

TEST(QuadCurveBendThrough, BendsAtThePointsOwnParameter) {
    QuadCurve q{0, 0, 100, 0, 200, 0};
    // With t = 0.25 the new control x is (50 - 0.0625 * 200) / 0.375 = 100, the old value.
    ASSERT_TRUE(QuadCurveBendThrough(q, {50, 0}));  // t = 0.25, stays straight
    EXPECT_EQ(q, (QuadCurve{0, 0, 100, 0, 200, 0}));

    QuadCurve arch{0, 0, 100, 200, 200, 0};
    // The point lies off the curve, so t comes from its x alone; the new control y is then 50 /
    // 0.5 = 100.
    ASSERT_TRUE(QuadCurveBendThrough(arch, {100, 50}));  // x picks t = 0.5
    EXPECT_EQ(arch, (QuadCurve{0, 0, 100, 100, 200, 0}));

    for (IntPoint end : {IntPoint{0, 0}, IntPoint{200, 0}}) {
        QuadCurve c{0, 0, 100, 200, 200, 0};
        // An end point gives t = 0 or 1, where no control can move the curve. The call reports
        // false and leaves the curve as it was.
        EXPECT_FALSE(QuadCurveBendThrough(c, end));
        EXPECT_EQ(c, (QuadCurve{0, 0, 100, 200, 200, 0}));
    }
}

TEST(QuadCurveBounds, RoundsInteriorExtremesUp) {
    struct Case {
        QuadCurve q;
        std::array<int32_t, 4> bounds;  // xmin, ymin, xmax, ymax
    } cases[] = {
        {{0, 0, 50, 100, 100, 0}, {0, 0, 100, 50}},        // maximum in y
        {{0, 0, 10, -101, 20, 0}, {0, -50, 20, 0}},        // ceil(-50.5) = -50
        {{0, 0, 10, 101, 20, 0}, {0, 0, 20, 51}},          // ceil(50.5) = 51
        {{0, 0, 300, 10, 100, 20}, {0, 0, 180, 20}},       // x beyond the end point
        {{40, 0, 20, 5, 0, 10}, {0, 0, 40, 10}},           // straight: end points
        {{5, 5, 5, 5, 5, 5}, {5, 5, 5, 5}},
    };
    for (const auto& c : cases) {
        std::array<int32_t, 4> out{};
        // An interior extreme sits at t = (start - control) / (start - 2 * control + end). For x
        // values 0, 300, 100 that is 0.6, and the curve reaches 144 + 36 = 180 there, beyond its
        // end at 100 but well short of the control.
        QuadCurveBounds(c.q, out);
        EXPECT_EQ(out, c.bounds) << c.q.cx << "," << c.q.cy;
    }
}

TEST(DirectionOctant, ClassifiesByHalfOctants) {
    struct Case {
        int32_t dx, dy;
        int octant;
    } cases[] = {
        {10, 10, 4},  {0, -5, 2},  {0, 0, 2},    {0, 5, 3},   {10, 0, 0},   {-10, 0, 1},  {10, -10, 5},
        {-10, -10, 6}, {-10, 10, 7}, {10, 3, 0},  {10, 30, 3}, {10, -30, 2}, {-10, -3, 1}, {-10, -30, 2},
        {-10, 30, 3},  {-10, 3, 1},
    };
    // The base point (5, 7) shows that only the difference counts. Codes 0 to 3 stand for mostly
    // +x, -x, -y and +y, and 4 to 7 for the diagonals. A slope of 3/10 is still flat because it is
    // below tan(22.5°), about 0.414. A zero difference gives 2.
    for (const auto& c : cases) EXPECT_EQ(DirectionOctant(5, 7, 5 + c.dx, 7 + c.dy), c.octant) << c.dx << "," << c.dy;
}

TEST(FlattenQuadCurve, StaysWithinAUnitOfTheCurve) {
    const QuadCurve q{0, 0, 500, 1000, 1000, 0};
    FlattenedCurve flat;
    QuadCurveFlatten(q, flat);
    ASSERT_GE(flat.Count(), 3);
    EXPECT_EQ(flat.points.front(), (IntPoint{0, 0}));
    EXPECT_EQ(flat.points.back(), (IntPoint{1000, 0}));
    for (int i = 1; i < flat.Count(); ++i) {
        // x(t) = 1000t rises along this curve, so a repeated or misordered piece would break the
        // strict growth.
        EXPECT_GT(flat.points[i].x, flat.points[i - 1].x);
        double t = 0;
        // The limit is a little above one unit because the flattened points are stored as whole
        // numbers.
        EXPECT_LE(QuadCurveNearestPoint(flat.points[i], q, t), 1.5) << i;
    }
    // A straight curve (and a point) is one flat piece.
    FlattenedCurve line;
    QuadCurveFlatten({0, 0, 30, 30, 60, 60}, line);
    EXPECT_EQ(line.points, (std::vector<IntPoint>{{0, 0}, {60, 60}}));
    FlattenedCurve dot;
    QuadCurveFlatten({3, 3, 9, 9, 3, 3}, dot);  // empty chord with a control away
    EXPECT_EQ(dot.Count(), 2);
    FreePointArray(line);
    EXPECT_EQ(line.Count(), 0);

    // Non-finite input is one piece instead of endless splitting.
    int pieces = 0;
    // Comparisons with NaN are false, so a flatness test alone might never be met and splitting
    // would not end. The callback captures nothing and counts through the data pointer it is
    // handed.
    FlattenQuadCurve(0, 0, std::numeric_limits<double>::quiet_NaN(), 5, 10, 10,
                     [](double, double, double, double, void* data) { ++*static_cast<int*>(data); }, &pieces);
    EXPECT_EQ(pieces, 1);
}

TEST(BuildOvalPath, GivesSeventeenPointsFromTheLowerRight) {
    OvalPath oval;
    BuildOvalPath(0, 0, 1000, 1000, oval);
    // Even entries lie on the oval and odd ones are controls, so eight quadratics need 17 points,
    // the last repeating the first. The largest coordinate is 999, keeping the outline inside the
    // 1000-wide box.
    const double expected[17][2] = {{853, 853}, {707, 999}, {500, 999}, {293, 999}, {147, 853}, {1, 707},
                                    {1, 500},   {1, 293},   {147, 147}, {293, 1},   {500, 1},   {707, 1},
                                    {853, 147}, {999, 293}, {999, 500}, {999, 707}, {853, 853}};
    EXPECT_EQ(oval.count, 8);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(oval.points[i].x, expected[i][0]) << i;
        EXPECT_EQ(oval.points[i].y, expected[i][1]) << i;
    }
    BuildOvalPath(-200, 100, 0, 200, oval);
    // 853 thousandths of the 200 by 100 box are 170.6 and 85.3; the expected offsets are 170 and
    // 85. x is therefore -30, where cutting -29.4 toward zero would give -29.
    EXPECT_EQ(oval.points[0], (DoublePoint{-200 + 170, 100 + 85}));
    EXPECT_EQ(oval.points[16], oval.points[0]);
}

TEST(SolveQuadratic, CountsRoots) {
    double r1 = 9, r2 = 9;
    // Without a root both outputs keep their old values; with a single root both receive it, as
    // the linear and D = 0 cases below show.
    EXPECT_EQ(SolveQuadratic(0, 0, 1, r1, r2), 0);
    EXPECT_EQ(r1, 9);
    EXPECT_EQ(SolveQuadratic(1, 0, 1, r1, r2), 0);  // D < 0
    EXPECT_EQ(r2, 9);
    EXPECT_EQ(SolveQuadratic(0, 2, -4, r1, r2), 1);  // linear
    EXPECT_EQ(r1, 2);
    EXPECT_EQ(r2, 2);
    EXPECT_EQ(SolveQuadratic(1, -2, 1, r1, r2), 1);  // D = 0
    EXPECT_EQ(r1, 1);
    EXPECT_EQ(r2, 1);
    EXPECT_EQ(SolveQuadratic(1, -3, 2, r1, r2), 2);
    EXPECT_EQ(r1, 2);  // (sqrt(D) - b) / 2a first
    EXPECT_EQ(r2, 1);
    // A negative leading coefficient reverses the order: (1 - 3) / -2 = 1 comes first, then (-1 -
    // 3) / -2 = 2. Callers cannot rely on ascending roots.
    EXPECT_EQ(SolveQuadratic(-1, 3, -2, r1, r2), 2);
    EXPECT_EQ(r1, 1);
    EXPECT_EQ(r2, 2);
}

TEST(CubicRoots, FindsRootsStrictlyInsideTheRange) {
    const Cubic c{1, 0, -1, 0};  // x^3 - x
    EXPECT_EQ(EvalCubic(2, c), 6);
    double crit[2];
    // The derivative 3x² - 1 is zero at both points, and the larger one comes first, in contrast
    // to CubicRootsInRange, whose roots below are ascending.
    ASSERT_EQ(CubicCriticalPoints(c, crit), 2);
    EXPECT_NEAR(crit[0], 1 / std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(crit[1], -1 / std::sqrt(3.0), 1e-12);
    EXPECT_EQ(CubicCriticalPoints({1, 0, 0, 0}, crit), 0);  // x^3: an inflection, not an extreme

    double roots[3];
    ASSERT_EQ(CubicRootsInRange(c, -2, 2, 1e-9, roots), 3);
    EXPECT_NEAR(roots[0], -1, 1e-9);
    EXPECT_NEAR(roots[1], 0, 1e-9);
    EXPECT_NEAR(roots[2], 1, 1e-9);
    ASSERT_EQ(CubicRootsInRange(c, 0, 2, 1e-9, roots), 1);  // 0 lies on the interval end
    EXPECT_NEAR(roots[0], 1, 1e-9);
    // Both ends of the range lie above the largest root, 1, so there is no sign change to find.
    EXPECT_EQ(CubicRootsInRange(c, 1.5, 3, 1e-9, roots), 0);
    EXPECT_EQ(CubicRootsInRange({0, 0, 0, 1}, -5, 5, 1e-9, roots), 0);
    ASSERT_EQ(CubicRootsInRange({0, 0, 2, -1}, -5, 5, 1e-9, roots), 1);  // linear
    EXPECT_DOUBLE_EQ(roots[0], 0.5);
}

TEST(SecantRoot, StopsWithoutASecant) {
    double root = -1;
    // Equal function values give a secant with no slope and hence no next step; the second
    // starting value is returned instead of dividing by zero.
    SecantRoot(0, 3, 1e-9, 200, [](double, const void*) { return 1.0; }, nullptr, root);
    EXPECT_EQ(root, 3);
    SecantRoot(0, 3, 1e-12, 200, [](double x, const void*) { return x * x - 2; }, nullptr, root);
    EXPECT_NEAR(root, std::sqrt(2.0), 1e-12);
    // The fourth argument limits the steps. From (0, -2) and (3, 7) the slope is 3, so one step
    // leads to 3 - 7/3.
    SecantRoot(0, 3, 1e-12, 1, [](double x, const void*) { return x * x - 2; }, nullptr, root);
    EXPECT_NEAR(root, 3 - 7.0 / 3.0, 1e-12);  // one step only
}

TEST(RemoveCoincidentPoints, DropsPointsCloseToTheLastKeptOne) {
    std::vector<DoublePoint> run = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {10, 0}, {12, 0}, {20, 0}};
    // (1,1), (2,2), (3,3) are within 4 of (0,0); (12,0) within 4 of (10,0).
    EXPECT_EQ(RemoveCoincidentPoints(run.data(), 7, 4.0), 3);
    EXPECT_EQ(run[0], (DoublePoint{0, 0}));
    EXPECT_EQ(run[1], (DoublePoint{10, 0}));
    EXPECT_EQ(run[2], (DoublePoint{20, 0}));

    // A cluster shrinks to two points, the first kept.
    std::vector<DoublePoint> cluster = {{5, 5}, {6, 5}, {7, 6}, {5, 8}, {4, 4}};
    // The final input point (4, 4) survives although it is close to the first, so a run keeps both
    // of its ends.
    EXPECT_EQ(RemoveCoincidentPoints(cluster.data(), 5, 4.0), 2);
    EXPECT_EQ(cluster[0], (DoublePoint{5, 5}));
    EXPECT_EQ(cluster[1], (DoublePoint{4, 4}));

    std::vector<DoublePoint> pair = {{0, 0}, {1, 1}};
    // Two points are left alone even within the tolerance, since fitting needs at least two.
    EXPECT_EQ(RemoveCoincidentPoints(pair.data(), 2, 4.0), 2);
    // Far apart on one axis is enough to stay.
    std::vector<DoublePoint> apart = {{0, 0}, {0, 4}, {1, 8}};
    // A gap of exactly 4 is not below the tolerance, so these points stay.
    EXPECT_EQ(RemoveCoincidentPoints(apart.data(), 3, 4.0), 3);
}

TEST(FitCubicsToPoints, TwoPointsGiveControlsAtThirds) {
    std::vector<DoublePoint> run = {{0, 0}, {90, 0}};
    FittedCubics cubics;
    FitCubicsToPoints(run.data(), 2, 4.0, cubics);
    ASSERT_EQ(cubics.count, 1);
    EXPECT_EQ(cubics.points, (std::vector<DoublePoint>{{0, 0}, {30, 0}, {60, 0}, {90, 0}}));

    // The object still holds the previous fit, so this also shows that a refused call clears old
    // results.
    FitCubicsToPoints(run.data(), 1, 4.0, cubics);  // too few points: empty
    EXPECT_EQ(cubics.count, 0);
    EXPECT_TRUE(cubics.points.empty());
}

TEST(FitCubicsToPoints, StraightRunGivesOneCollinearCubicAndFourQuadsOnTheLine) {
    std::vector<DoublePoint> run;
    for (int i = 0; i <= 20; ++i) run.push_back({i * 10.0, i * 5.0});
    FittedCubics cubics;
    FitCubicsToPoints(run.data(), static_cast<int>(run.size()), 4.0, cubics);
    ASSERT_EQ(cubics.count, 1);
    // The input points satisfy x = 2y, so a control off that line would mean an unwanted bend.
    for (const DoublePoint& p : cubics.points) EXPECT_NEAR(p.x - 2 * p.y, 0.0, 1e-9);

    QuadCurveList quads;
    CubicsToQuadCurves(cubics, quads);
    ASSERT_EQ(quads.count, 4);
    ASSERT_EQ(quads.points.size(), 9u);
    EXPECT_EQ(quads.points[0], cubics.points[0]);
    for (int k = 1; k <= 4; ++k) {
        const DoublePoint end = quads.points[2 * k];
        // Quadratic k ends where the cubic stands at t = k/4; the first argument of EvalBezier is
        // the degree.
        const DoublePoint expected = EvalBezier(3, cubics.points.data(), k / 4.0);
        EXPECT_NEAR(end.x, expected.x, 1e-9) << k;
        EXPECT_NEAR(end.y, expected.y, 1e-9) << k;
        const DoublePoint control = quads.points[2 * k - 1];
        EXPECT_NEAR(control.x - 2 * control.y, 0.0, 1e-9) << k;
    }
}

TEST(CubicsToQuadCurves, FollowsTheCubicClosely) {
    FittedCubics cubics;
    AppendFittedCubic(cubics, {DoublePoint{0, 0}, {0, 300}, {300, 300}, {300, 0}});
    // This cubic starts where the last one ended, and the shared point is stored once: 4 + 3 = 7
    // points.
    AppendFittedCubic(cubics, {DoublePoint{300, 0}, {300, -200}, {500, -200}, {600, 0}});
    EXPECT_EQ(cubics.points.size(), 7u);
    QuadCurveList quads;
    CubicsToQuadCurves(cubics, quads);
    ASSERT_EQ(quads.count, 8);
    EXPECT_EQ(quads.points.back(), (DoublePoint{600, 0}));
    // Index 8 is the end of the fourth quadratic, which is the joint between the two cubics and
    // must be hit exactly.
    EXPECT_EQ(quads.points[8], (DoublePoint{300, 0}));
    for (int seg = 0; seg < 8; ++seg) {
        // Four quadratics belong to one cubic, and cubics start three points apart. For seg = 5
        // and s = 0.5 this picks the second cubic, at t = (1 + 0.5) / 4 = 0.375.
        const DoublePoint* cubic = cubics.points.data() + 3 * (seg / 4);
        const DoublePoint quad[3] = {quads.points[2 * seg], quads.points[2 * seg + 1], quads.points[2 * seg + 2]};
        for (double s = 0; s <= 1.0; s += 0.125) {
            const DoublePoint q = EvalBezier(2, quad, s);
            const DoublePoint c = EvalBezier(3, cubic, ((seg % 4) + s) / 4.0);
            EXPECT_LT(std::hypot(q.x - c.x, q.y - c.y), 2.0) << seg << " " << s;
        }
    }
}

TEST(RefineParameter, MovesTowardTheNearestPoint) {
    const std::array<DoublePoint, 4> line = {DoublePoint{0, 0}, {100, 0}, {200, 0}, {300, 0}};
    // One Newton step is exact here because the line runs at constant speed: 0.3 + (150 - 90) /
    // 300 = 0.5. The 40 units in y are perpendicular to the line and do not matter.
    EXPECT_NEAR(RefineParameter(line, {150, 40}, 0.3), 0.5, 1e-12);
    // A zero denominator gives 0.
    const std::array<DoublePoint, 4> dot = {DoublePoint{5, 5}, {5, 5}, {5, 5}, {5, 5}};
    EXPECT_EQ(RefineParameter(dot, {5, 5}, 0.7), 0.0);
}

}  // namespace

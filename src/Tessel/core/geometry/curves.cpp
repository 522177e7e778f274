/*
 * Does arithmetic on quadratic curves and turns pointer trails into them. The integer-curve
 * functions compute in double and truncate coordinates on the way out. The nearest-point search
 * uses the cubic root finder, which cuts its interval at the turning points and passes each piece
 * with a sign change to the secant iteration. Fitting starts in FitCubicsToPoints, which thins the
 * run in place, and goes through the recursive FitCubicSpan into a FittedCubics, the input of
 * CubicsToQuadCurves. In the fitting functions first and last are inclusive, and parameter arrays
 * are indexed by k - first.
 */
#include "Tessel/core/geometry/curves.h"

#include "Tessel/core/values/truncate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

DoublePoint operator+(DoublePoint a, DoublePoint b) { return {a.x + b.x, a.y + b.y}; }
DoublePoint operator-(DoublePoint a, DoublePoint b) { return {a.x - b.x, a.y - b.y}; }
DoublePoint operator*(DoublePoint a, double s) { return {a.x * s, a.y * s}; }
double Dot(DoublePoint a, DoublePoint b) { return a.x * b.x + a.y * b.y; }
double Length(DoublePoint a) { return std::sqrt(Dot(a, a)); }
double SquaredDistance(DoublePoint a, DoublePoint b) { return Dot(a - b, a - b); }

// A zero vector stays as it is.
DoublePoint Unit(DoublePoint v) {
    const double len = Length(v);
    return len != 0.0 ? v * (1.0 / len) : v;
}

// The tangent scaled to the given length; a zero tangent is used as it is.
DoublePoint ScaledTangent(DoublePoint t, double length) {
    const double len = Length(t);
    return len != 0.0 ? t * (length / len) : t;
}

// The quadratic-in-t equation for one coordinate: A t^2 + V t + (p0 - target).
struct AxisEquation {
    double a, v, c;
    // How far the curve at t misses the target on this axis, in coordinate units.
    double Residual(double t) const { return std::fabs(a * t * t + v * t + c); }
};

AxisEquation XEquation(const QuadCurve& q, int32_t target) {
    // B(t) multiplied out by powers of t, in double so that large coordinates cannot overflow. For
    // x0 = 0, cx = 10, x1 = 40 and target 15 it is 20t^2 + 20t - 15, which is 0 at t = 0.5.
    return {static_cast<double>(q.x0) - 2.0 * q.cx + q.x1, 2.0 * (static_cast<double>(q.cx) - q.x0), static_cast<double>(q.x0) - target};
}

AxisEquation YEquation(const QuadCurve& q, int32_t target) {
    return {static_cast<double>(q.y0) - 2.0 * q.cy + q.y1, 2.0 * (static_cast<double>(q.cy) - q.y0), static_cast<double>(q.y0) - target};
}

bool InUnitRange(double t) { return t >= 0.0 && t <= 1.0; }

// The control that makes B(t) = p; false when 2(t - t^2) is 0 (the curve
// passes through its own end there, whatever the control).
bool ControlThrough(const QuadCurve& q, double t, const IntPoint& p, IntPoint& control) {
    const double den = 2.0 * (t - t * t);
    if (den == 0.0 || !std::isfinite(den)) return false;
    const double tt = t * t;
    // Solves B(t) = p for the control: (p - t^2 P1 - (1-t)^2 P0) / (2t(1-t)). With ends 0 and 40,
    // p = 15 and t = 0.5 this is (15 - 10) / 0.5 = 10.
    control.x = TruncToInt32((p.x - tt * (static_cast<double>(q.x0) + q.x1) + (2.0 * t - 1.0) * q.x0) / den);
    control.y = TruncToInt32((p.y - tt * (static_cast<double>(q.y0) + q.y1) + (2.0 * t - 1.0) * q.y0) / den);
    return true;
}

void QuadCurveRange(int32_t p0, int32_t c, int32_t p1, int32_t& min, int32_t& max) {
    const double a = static_cast<double>(p0) - 2.0 * c + p1;
    min = std::min(p0, p1);
    max = std::max(p0, p1);
    // Without a square term the coordinate runs evenly from p0 to p1, so the ends are the
    // extremes. The test also protects the division below.
    if (a == 0.0) return;
    const double t = (static_cast<double>(p0) - c) / a;
    if (!(t >= 0.0 && t <= 1.0)) return;
    // The derivative is 0 at t, where B(t) reduces to p0 + (c - p0) * t. For 0, 10, 0: a = -20, t
    // = 0.5 and the extreme is 5.
    const double extreme = p0 + std::ceil((static_cast<double>(c) - p0) * t);
    const int32_t value = TruncToInt32(extreme);
    // A negative square term makes the interior extreme a maximum, a positive one a minimum; the
    // other bound stays at an end point.
    if (a < 0.0) {
        max = value;
    } else {
        min = value;
    }
}

void FlattenPiece(double x0, double y0, double cx, double cy, double x1, double y1, FlattenCallback callback,
                  void* data) {
    for (;;) {
        // m is the control's distance from the chord times the chord's length, and o is the
        // squared length. Comparing m^2 with o therefore tests the distance against 1 without a
        // root or a division.
        const double m = (x0 - x1) * (cy - y0) + (y1 - y0) * (cx - x0);
        const double o = (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
        const double m2 = m * m;
        if (o > m2 || std::fabs(m2 - o) < 0.0001) {
            callback(x0, y0, x1, y1, data);
            return;
        }
        // The curve's point at t = 1/2, the end of the left half and the start of the right one.
        const double mx = (x0 + 2.0 * cx + x1) / 4.0;
        const double my = (y0 + 2.0 * cy + y1) / 4.0;
        // The left half is finished before the loop moves on to the right half, which keeps the
        // pieces in order and uses stack only for left halves. The start point may be overwritten
        // only after this call.
        FlattenPiece(x0, y0, (x0 + cx) / 2.0, (y0 + cy) / 2.0, mx, my, callback, data);
        x0 = mx;
        y0 = my;
        cx = (cx + x1) / 2.0;
        cy = (cy + y1) / 2.0;
    }
}

// Gives EvalCubic the signature SecantRoot expects; data must point to a Cubic.
double EvalCubicThunk(double x, const void* data) { return EvalCubic(x, *static_cast<const Cubic*>(data)); }

}  // namespace

double PointLineDistance(const IntPoint& p, const IntPoint& a, const IntPoint& b) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0.0) return 0.0;
    // The cross product over the length. The sign tells the side: for a line from (0, 0) to (10,
    // 0), the point (3, 4) gives -4.
    return (dy * (static_cast<double>(p.x) - a.x) - dx * (static_cast<double>(p.y) - a.y)) / len;
}

bool PointNearSegment(const IntPoint& p, const IntPoint& start, const IntPoint& end, int tol) {
    // 64-bit values keep the box grown by tol from overflowing near the int32 limits.
    const int64_t px = p.x, py = p.y;
    if (px < int64_t{std::min(start.x, end.x)} - tol || px > int64_t{std::max(start.x, end.x)} + tol) return false;
    if (py < int64_t{std::min(start.y, end.y)} - tol || py > int64_t{std::max(start.y, end.y)} + tol) return false;
    const int64_t distance = TruncToInt32(PointLineDistance(p, start, end));
    // The comparison is strict, so a tol of 0 accepts no point. For a segment of zero length the
    // distance is 0 and, with a positive tol, the box alone decides.
    return std::llabs(distance) < tol;
}

void QuadCurvePointAt(const QuadCurve& q, double t, IntPoint& out) {
    const double tt = t * t;
    out.x = TruncToInt32(tt * (static_cast<double>(q.x0) - 2.0 * q.cx + q.x1) + t * 2.0 * (static_cast<double>(q.cx) - q.x0) + q.x0);
    out.y = TruncToInt32(tt * (static_cast<double>(q.y0) - 2.0 * q.cy + q.y1) + t * 2.0 * (static_cast<double>(q.cy) - q.y0) + q.y0);
}

double QuadCurveNearestPoint(const IntPoint& p, const QuadCurve& q, double& t) {
    const DoublePoint p0{static_cast<double>(q.x0), static_cast<double>(q.y0)};
    const DoublePoint c{static_cast<double>(q.cx), static_cast<double>(q.cy)};
    const DoublePoint p1{static_cast<double>(q.x1), static_cast<double>(q.y1)};
    const DoublePoint pt{static_cast<double>(p.x), static_cast<double>(p.y)};
    const DoublePoint A = p0 - c * 2.0 + p1;
    const DoublePoint V = (c - p0) * 2.0;
    const DoublePoint W = p0 - pt;
    // Half the derivative of the squared distance |A t^2 + V t + W|^2. Its roots are the
    // parameters where the distance can be smallest or largest.
    const Cubic derivative{2.0 * Dot(A, A), 3.0 * Dot(A, V), Dot(V, V) + 2.0 * Dot(A, W), Dot(V, W)};

    // The ends are measured first because the root search leaves out roots lying exactly at 0 or
    // 1, and because the nearest point may be an end where the derivative is not 0.
    double best = Dot(W, W);
    double bestT = 0.0;
    const double endDistance = SquaredDistance(p1, pt);
    if (best > endDistance) {
        best = endDistance;
        bestT = 1.0;
    }
    double roots[3];
    const int n = CubicRootsInRange(derivative, 0.0, 1.0, 1e-6, roots);
    for (int i = 0; i < n; ++i) {
        const double r = roots[i];
        // Where the derivative is not rising the distance has no proper minimum, so such roots are
        // passed over.
        if (3.0 * derivative.a * r * r + 2.0 * derivative.b * r + derivative.c <= 0.0) continue;
        const DoublePoint at = A * (r * r) + V * r + W;
        const double dist = Dot(at, at);
        if (dist < best) {
            best = dist;
            bestT = r;
        }
    }
    t = bestT;
    return std::sqrt(best);
}

bool QuadCurveParamAtPoint(const QuadCurve& q, const IntPoint& p, double& t) {
    const AxisEquation ex = XEquation(q, p.x);
    const AxisEquation ey = YEquation(q, p.y);
    double r1 = 0.0, r2 = 0.0;
    // The y equation is solved only when x yields no root, as on a vertical line; its roots then
    // replace those of x in r1 and r2.
    if (SolveQuadratic(ex.a, ex.v, ex.c, r1, r2) == 0 && SolveQuadratic(ey.a, ey.v, ey.c, r1, r2) == 0) {
        return false;
    }
    // When r1 is out of range r2 is taken as it stands, so t can still lie outside [0, 1].
    // SplitQuadCurveAtPoint tests for that.
    if (!InUnitRange(r1)) {
        t = r2;
    } else if (!InUnitRange(r2)) {
        t = r1;
    } else {
        // Two usable roots mean the curve meets this coordinate twice, and the y equation picks
        // one. With x = 0, 40, 0 and y = 0, 20, 40, the point (15, 30) has x roots 0.25 and 0.75;
        // only 0.75 gives y = 30. A tie keeps r1.
        t = ey.Residual(r2) < ey.Residual(r1) ? r2 : r1;
    }
    return true;
}

bool SplitQuadCurveAtPoint(const QuadCurve& q, const IntPoint& p, IntPoint& leftControl, IntPoint& rightControl) {
    double t = 0.0;
    if (!QuadCurveParamAtPoint(q, p, t)) return false;
    // The small margin admits parameters that rounding has pushed just past an end.
    if (!(t > -1e-6 && t < 1.000001)) return false;
    // Each half's control lies on a leg of the control polygon, at fraction t along it. For x = 0,
    // 10, 40 and t = 0.5 the controls are 5 and 25, and the halves meet at 15.
    leftControl.x = TruncToInt32(q.x0 + t * (static_cast<double>(q.cx) - q.x0));
    leftControl.y = TruncToInt32(q.y0 + t * (static_cast<double>(q.cy) - q.y0));
    rightControl.x = TruncToInt32(q.x1 - (1.0 - t) * (static_cast<double>(q.x1) - q.cx));
    rightControl.y = TruncToInt32(q.y1 - (1.0 - t) * (static_cast<double>(q.y1) - q.cy));
    return true;
}

void QuadCurveSetControlThrough(QuadCurve& q, double t, const IntPoint& p) {
    IntPoint control;
    if (!ControlThrough(q, t, p, control)) return;
    q.cx = control.x;
    q.cy = control.y;
}

bool QuadCurveBendThrough(QuadCurve& q, const IntPoint& p) {
    double t = 0.0;
    if (!QuadCurveParamAtPoint(q, p, t)) return false;
    // At either end the control cannot move the curve through p.
    if (std::fabs(t - 1.0) <= 1e-6 || std::fabs(t) <= 1e-6) return false;
    // The parameter comes from the curve as it was, and the new control makes B(t) hit p at that
    // same t. Working on a local copy leaves q unchanged on failure.
    IntPoint control;
    if (!ControlThrough(q, t, p, control)) return false;
    q.cx = control.x;
    q.cy = control.y;
    return true;
}

void QuadCurveRangeX(const QuadCurve& q, int32_t& min, int32_t& max) { QuadCurveRange(q.x0, q.cx, q.x1, min, max); }

void QuadCurveRangeY(const QuadCurve& q, int32_t& min, int32_t& max) { QuadCurveRange(q.y0, q.cy, q.y1, min, max); }

void QuadCurveBounds(const QuadCurve& q, std::array<int32_t, 4>& out) {
    QuadCurveRangeX(q, out[0], out[2]);
    QuadCurveRangeY(q, out[1], out[3]);
}

int DirectionOctant(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Tangents of 22.5 and 67.5 degrees, the borders of 45-degree sectors centred on the axes and
    // diagonals. From (0, 0), a step to (10, 3) has slope 0.3 and counts as right, one to (10, 10)
    // as down-right.
    constexpr double kTan22 = 0.41421356;
    constexpr double kTan67 = 2.41421356;
    const double dx = static_cast<double>(x1) - x0;
    const double dy = static_cast<double>(y1) - y0;
    // Handled before the slope, which would divide by 0. Coincident points also end here and give
    // 2.
    if (dx == 0.0) return y1 > y0 ? 3 : 2;
    const double s = dy / dx;
    const double as = std::fabs(s);
    if (dx > 0.0) {
        if (s > 0.0) return s < kTan22 ? 0 : (s > kTan67 ? 3 : 4);
        return as < kTan22 ? 0 : (as > kTan67 ? 2 : 5);
    }
    // With dx negative a positive slope means dy is negative too, so the direction is upwards.
    if (s > 0.0) return s < kTan22 ? 1 : (s > kTan67 ? 2 : 6);
    return as < kTan22 ? 1 : (as > kTan67 ? 3 : 7);
}

void FlattenQuadCurve(double x0, double y0, double cx, double cy, double x1, double y1, FlattenCallback callback,
                      void* data) {
    // Non-finite input never becomes flat; it is reported as one piece.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(cx) || !std::isfinite(cy) ||
        !std::isfinite(x1) || !std::isfinite(y1)) {
        callback(x0, y0, x1, y1, data);
        return;
    }
    FlattenPiece(x0, y0, cx, cy, x1, y1, callback, data);
}

void AppendFlattenedPoint(double x0, double y0, double x1, double y1, void* data) {
    auto& curve = *static_cast<FlattenedCurve*>(data);
    // Consecutive pieces share a point, so only the very first start is stored. If points already
    // holds something, this curve's start is left out.
    if (curve.points.empty()) curve.points.push_back({TruncToInt32(x0), TruncToInt32(y0)});
    curve.points.push_back({TruncToInt32(x1), TruncToInt32(y1)});
}

void QuadCurveFlatten(const QuadCurve& q, FlattenedCurve& out) {
    FlattenQuadCurve(q.x0, q.y0, q.cx, q.cy, q.x1, q.y1, AppendFlattenedPoint, &out);
}

// Swapping with a temporary vector also gives up the storage, which clear() would keep.
void FreePointArray(FlattenedCurve& curve) { std::vector<IntPoint>().swap(curve.points); }

void BuildOvalPath(int32_t left, int32_t top, int32_t right, int32_t bottom, OvalPath& out) {
    const double w = static_cast<double>(right) - left;
    const double h = static_cast<double>(bottom) - top;
    // Steps between neighbouring points as fractions of width and height. The steps into and out
    // of an anchor are equal, which puts the anchor midway between its two controls and makes the
    // joins smooth.
    static constexpr DoublePoint kSteps[8] = {{-0.1465, 0.1465}, {-0.207, 0.0},   {-0.1465, -0.1465},
                                              {0.0, -0.207},     {0.1465, -0.1465}, {0.207, 0.0},
                                              {0.1465, 0.1465},  {0.0, 0.207}};
    out.count = 8;
    DoublePoint p{left + std::trunc(0.8535 * w), top + std::trunc(0.8535 * h)};
    out.points[0] = p;
    int k = 1;
    for (int s = 0; s < 8; ++s) {
        // The first step is used once and the other seven twice, which fills points 1 to 15; the
        // closing point is a copy of the start. For a width of 100 the x offsets begin 85, 71, 51,
        // since each step is truncated to whole units.
        for (int repeat = s == 0 ? 1 : 2; repeat > 0; --repeat) {
            p = p + DoublePoint{std::trunc(w * kSteps[s].x), std::trunc(h * kSteps[s].y)};
            out.points[k++] = p;
        }
    }
    out.points[16] = out.points[0];
}

int SolveQuadratic(double a, double b, double c, double& r1, double& r2) {
    // A negligible square term is treated as a linear equation, which avoids dividing by almost 0.
    // If b is negligible as well the result is 0 roots, whatever c is.
    if (std::fabs(a) < 1e-6) {
        if (std::fabs(b) < 1e-6) return 0;
        r1 = r2 = -c / b;
        return 1;
    }
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0) return 0;
    const double root = std::sqrt(disc);
    if (std::fabs(root) < 1e-6) {
        r1 = r2 = -b / (2.0 * a);
        return 1;
    }
    // r1 is the larger root only when a is positive: x^2 - 3x + 2 gives 2, then 1. Callers that
    // need ascending order must sort.
    r1 = (root - b) / (2.0 * a);
    r2 = (-b - root) / (2.0 * a);
    return 2;
}

double EvalCubic(double x, const Cubic& cubic) { return ((cubic.a * x + cubic.b) * x * x) + cubic.c * x + cubic.d; }

int CubicCriticalPoints(const Cubic& cubic, double out[2]) {
    double r[2];
    const int n = SolveQuadratic(3.0 * cubic.a, 2.0 * cubic.b, cubic.c, r[0], r[1]);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        // Where the second derivative is also 0 the cubic only levels off without turning, so it
        // needs no cut there.
        if (std::fabs(6.0 * cubic.a * r[i] + 2.0 * cubic.b) > 1e-6) out[count++] = r[i];
    }
    return count;
}

int CubicRootsInRange(const Cubic& cubic, double lo, double hi, double tolerance, double out[3]) {
    double critical[2];
    const int n = CubicCriticalPoints(cubic, critical);
    double cuts[4];
    int cutCount = 0;
    cuts[cutCount++] = lo;
    double inside[2];
    int insideCount = 0;
    for (int i = 0; i < n; ++i) {
        if (critical[i] > lo && critical[i] < hi) inside[insideCount++] = critical[i];
    }
    // The cuts must ascend, but SolveQuadratic gives the larger root first when the leading
    // coefficient is positive.
    if (insideCount == 2 && inside[1] < inside[0]) std::swap(inside[0], inside[1]);
    for (int i = 0; i < insideCount; ++i) cuts[cutCount++] = inside[i];
    cuts[cutCount++] = hi;

    int count = 0;
    for (int i = 0; i + 1 < cutCount; ++i) {
        // Between neighbouring cuts the cubic only rises or only falls, so opposite signs at the
        // ends mean one root. Two turning points make at most three pieces, which is why out holds
        // three. A root where the curve merely touches 0 lies on a cut and is not reported.
        if (EvalCubic(cuts[i], cubic) * EvalCubic(cuts[i + 1], cubic) < 0.0) {
            SecantRoot(cuts[i], cuts[i + 1], tolerance, 200, EvalCubicThunk, &cubic, out[count]);
            ++count;
        }
    }
    return count;
}

void SecantRoot(double x0, double x1, double tolerance, int limit, RootFunction f, const void* data, double& root) {
    for (int i = 0; i < limit && std::fabs(x0 - x1) > tolerance; ++i) {
        const double previous = x1;
        // If the estimates are closer than 1e-6 but the tolerance is finer still, x1 stays and x0
        // takes its value below, which ends the loop.
        if (!(std::fabs(x1 - x0) < 1e-6)) {
            const double f1 = f(x1, data);
            const double f0 = f(x0, data);
            // Equal values give no secant: x1 is as close as this method gets.
            if (f1 == f0) break;
            // Where the line through both samples crosses 0. For x^2 - 2 from 1 and 2 the next
            // estimate is 2 - 2 * 1 / 3 = 1.333.
            x1 = x1 - f1 * (x1 - x0) / (f1 - f0);
        }
        x0 = previous;
    }
    root = x1;
}

int RemoveCoincidentPoints(DoublePoint* run, int count, double tol) {
    if (count < 3) return count;
    // Compaction in one pass: `kept` points are final, run[kept - 1] is the
    // predecessor every following point is compared with. Equivalent to
    // removing points one by one and shifting the rest down.
    int kept = 1;
    int read = 1;
    while (read < count) {
        // The number of points the run would have if it stopped here. Ending below 3 means a run
        // of three or more never shrinks under two points: x = 0, 1, 2, 3 with tol 4 keeps 0 and
        // 3.
        const int current = kept + (count - read);
        if (current < 3) break;
        const DoublePoint& prev = run[kept - 1];
        // Each axis is tested by itself, so an offset of (3, 3) is within tol 4 although the
        // distance is 4.24.
        if (std::fabs(run[read].x - prev.x) < tol && std::fabs(run[read].y - prev.y) < tol) {
            ++read;
        } else {
            run[kept++] = run[read++];
        }
    }
    while (read < count) run[kept++] = run[read++];
    return kept;
}

// Start and end tangents both point into the span, so positive lengths along them place the inner
// controls on the inner side. Point i needs a neighbour on that side.
DoublePoint StartTangent(const DoublePoint* run, int i) { return Unit(run[i + 1] - run[i]); }

DoublePoint EndTangent(const DoublePoint* run, int i) { return Unit(run[i - 1] - run[i]); }

DoublePoint SplitTangent(const DoublePoint* run, int i) {
    // The sum reduces to run[i - 1] - run[i + 1], a direction pointing back along the trail. It
    // suits the end of the left span as it is and the start of the right span once negated.
    return Unit(((run[i - 1] - run[i]) + (run[i] - run[i + 1])) * 0.5);
}

std::vector<double> ParameterizeByChordLength(const DoublePoint* run, int first, int last) {
    std::vector<double> u(static_cast<size_t>(last - first + 1), 0.0);
    for (int k = first + 1; k <= last; ++k) {
        // Running length up to point k; points at 0, 3 and 10 on a line end up with parameters 0,
        // 0.3 and 1.
        u[k - first] = u[k - first - 1] + Length(run[k] - run[k - 1]);
    }
    const double total = u.back();
    // A span of coincident points has no length to divide by; its
    // parameters stay 0.
    if (total != 0.0) {
        for (double& v : u) v /= total;
    }
    return u;
}

DoublePoint EvalBezier(int degree, const DoublePoint* points, double t) {
    // Repeated interpolation between neighbours, done on a copy so the caller's points survive.
    // Four slots limit degree to 3.
    DoublePoint v[4];
    std::copy(points, points + degree + 1, v);
    for (int i = 1; i <= degree; ++i) {
        for (int j = 0; j <= degree - i; ++j) v[j] = v[j] * (1.0 - t) + v[j + 1] * t;
    }
    return v[0];
}

// Least-squares fit with both ends fixed and the inner controls confined to the end tangents. That
// leaves two unknowns, the distances alphaL and alphaR, found from a symmetric 2 x 2 system.
std::array<DoublePoint, 4> SolveCubicControls(const DoublePoint* run, int first, int last, const std::vector<double>& u,
                                              DoublePoint t1, DoublePoint t2) {
    const DoublePoint dFirst = run[first];
    const DoublePoint dLast = run[last];
    double c00 = 0.0, c01 = 0.0, c11 = 0.0, x0 = 0.0, x1 = 0.0;
    for (int k = first; k <= last; ++k) {
        const double t = u[k - first];
        const double mt = 1.0 - t;
        const double b0 = mt * mt * mt;
        const double b1 = 3.0 * t * mt * mt;
        const double b2 = 3.0 * t * t * mt;
        const double b3 = t * t * t;
        const DoublePoint a1 = ScaledTangent(t1, b1);
        const DoublePoint a2 = ScaledTangent(t2, b2);
        c00 += Dot(a1, a1);
        c01 += Dot(a1, a2);
        c11 += Dot(a2, a2);
        // What remains of the point after the share of the curve that the fixed ends account for;
        // the tangent terms have to explain this rest.
        const DoublePoint r = run[k] - (dFirst * (b0 + b1) + dLast * (b2 + b3));
        x0 += Dot(a1, r);
        x1 += Dot(a2, r);
    }
    const double det = c00 * c11 - c01 * c01;
    double alphaL = 0.0, alphaR = 0.0;
    bool fallback = std::fabs(det) < 1e-6;
    if (!fallback) {
        alphaL = (c11 * x0 - c01 * x1) / det;
        alphaR = (c00 * x1 - c01 * x0) / det;
        // A length that is negative or nearly 0 would put a control behind or on its end point.
        // The negated comparisons also catch NaN.
        fallback = !(alphaL >= 1e-6) || !(alphaR >= 1e-6);
    }
    // A third of the chord on each side: ends 30 apart give lengths of 10.
    if (fallback) alphaL = alphaR = Length(dLast - dFirst) / 3.0;
    return {dFirst, dFirst + ScaledTangent(t1, alphaL), dLast + ScaledTangent(t2, alphaR), dLast};
}

double MaxFitError(const DoublePoint* run, int first, int last, const std::array<DoublePoint, 4>& cubic,
                   const std::vector<double>& u, int& index) {
    double worst = 0.0;
    // Only interior points are measured, so for spans of three or more the index lies strictly
    // between the ends. FitCubicSpan depends on this: both parts of a split are shorter than the
    // whole.
    index = (first + last) / 2;
    for (int k = first + 1; k < last; ++k) {
        const double dist = SquaredDistance(EvalBezier(3, cubic.data(), u[k - first]), run[k]);
        if (dist >= worst) {
            worst = dist;
            index = k;
        }
    }
    return worst;
}

double RefineParameter(const std::array<DoublePoint, 4>& q, const DoublePoint& p, double u) {
    // Control points of the first and second derivatives, scaled differences of the cubic's own
    // controls.
    const DoublePoint q1[3] = {(q[1] - q[0]) * 3.0, (q[2] - q[1]) * 3.0, (q[3] - q[2]) * 3.0};
    const DoublePoint q2[2] = {(q1[1] - q1[0]) * 2.0, (q1[2] - q1[1]) * 2.0};
    const DoublePoint qu = EvalBezier(3, q.data(), u);
    const DoublePoint q1u = EvalBezier(2, q1, u);
    const DoublePoint q2u = EvalBezier(1, q2, u);
    const DoublePoint diff = qu - p;
    // One Newton step towards the u at which the line from p to the curve is perpendicular to the
    // tangent. den is the derivative of Dot(diff, q1u).
    const double den = Dot(q1u, q1u) + Dot(diff, q2u);
    if (den == 0.0) return 0.0;
    return u - Dot(diff, q1u) / den;
}

std::vector<double> RefineParameters(const DoublePoint* run, int first, int last, const std::array<DoublePoint, 4>& cubic,
                                     const std::vector<double>& u) {
    std::vector<double> refined(u.size());
    for (int k = first; k <= last; ++k) refined[k - first] = RefineParameter(cubic, run[k], u[k - first]);
    return refined;
}

void AppendFittedCubic(FittedCubics& list, const std::array<DoublePoint, 4>& cubic) {
    if (list.count == 0) {
        list.points.assign(cubic.begin(), cubic.end());
    } else {
        // The shared joint is stored once, so n cubics take 3n + 1 points and cubic i starts at
        // index 3i.
        list.points.insert(list.points.end(), cubic.begin() + 1, cubic.end());
    }
    ++list.count;
}

int FitCubicSpan(const DoublePoint* run, int first, int last, DoublePoint t1, DoublePoint t2, double error,
                 FittedCubics& list) {
    // Two points leave nothing to measure, so the controls sit a third of the chord along the
    // tangents. This case ends the recursion.
    if (last - first + 1 == 2) {
        const double alpha = Length(run[last] - run[first]) / 3.0;
        AppendFittedCubic(list, {run[first], run[first] + ScaledTangent(t1, alpha), run[last] + ScaledTangent(t2, alpha),
                                 run[last]});
        return 1;
    }
    std::vector<double> u = ParameterizeByChordLength(run, first, last);
    std::array<DoublePoint, 4> cubic = SolveCubicControls(run, first, last, u, t1, t2);
    int split = 0;
    double e = MaxFitError(run, first, last, cubic, u, split);
    if (e < error) {
        AppendFittedCubic(list, cubic);
        return 1;
    }
    // Better parameters are tried only when the fit is already fairly close: with error 50, for e
    // from 50 up to 2500. For an error of 1 or less this range is empty and the span is split at
    // once.
    if (e < error * error) {
        for (int i = 0; i < 4; ++i) {
            // New parameters come from the latest cubic, and the next cubic from those parameters,
            // so the order within a round matters. split follows the latest fit.
            u = RefineParameters(run, first, last, cubic, u);
            cubic = SolveCubicControls(run, first, last, u, t1, t2);
            e = MaxFitError(run, first, last, cubic, u, split);
            if (e < error) {
                AppendFittedCubic(list, cubic);
                return 1;
            }
        }
    }
    // The worst point becomes the end of the left span and the start of the right one, with
    // opposite tangents, so the two cubics join without a corner.
    const DoublePoint tc = SplitTangent(run, split);
    // The left span must go first because the list is extended in trail order and later cubics
    // omit their start point.
    const int left = FitCubicSpan(run, first, split, t1, tc, error, list);
    return left + FitCubicSpan(run, split, last, tc * -1.0, t2, error, list);
}

void FitCubicsToPoints(DoublePoint* run, int count, double error, FittedCubics& list) {
    list.count = 0;
    list.points.clear();
    // Shortens the caller's array in place; from here on only the first count entries belong to
    // the run.
    count = RemoveCoincidentPoints(run, count, 4.0);
    // Fitting needs a start and an end tangent, so two distinct positions.
    if (count < 2) return;
    const DoublePoint t1 = StartTangent(run, 0);
    const DoublePoint t2 = EndTangent(run, count - 1);
    FitCubicSpan(run, 0, count - 1, t1, t2, error, list);
}

void CubicsToQuadCurves(const FittedCubics& cubics, QuadCurveList& out) {
    out.count = 0;
    out.points.clear();
    if (cubics.count <= 0) return;
    // The start point plus a control and an end for each of the four segments per cubic.
    out.points.reserve(1 + static_cast<size_t>(cubics.count) * 8);
    out.points.push_back(cubics.points[0]);
    for (int i = 0; i < cubics.count; ++i) {
        const DoublePoint p0 = cubics.points[3 * i];
        const DoublePoint p1 = cubics.points[3 * i + 1];
        const DoublePoint p2 = cubics.points[3 * i + 2];
        const DoublePoint p3 = cubics.points[3 * i + 3];
        // Three eighths of the way from p0 to p1, so the first segment leaves in the cubic's own
        // start direction.
        out.points.push_back((p0 * 5.0 + p1 * 3.0) * (1.0 / 8.0));
        // The cubic's point at t = 1/4. It is also the midpoint of the controls on either side,
        // which keeps the joint smooth: for coordinates 0, 16, 48, 64 the controls are 6 and 23
        // and the anchor 14.5.
        out.points.push_back((p0 * 27.0 + p1 * 27.0 + p2 * 9.0 + p3) * (1.0 / 64.0));
        out.points.push_back((p0 * 7.0 + p1 * 15.0 + p2 * 9.0 + p3) * (1.0 / 32.0));
        out.points.push_back((p0 + p1 * 3.0 + p2 * 3.0 + p3) * (1.0 / 8.0));
        out.points.push_back((p0 + p1 * 9.0 + p2 * 15.0 + p3 * 7.0) * (1.0 / 32.0));
        // The weights from here on mirror the first half with p0 and p3, p1 and p2 exchanged.
        out.points.push_back((p0 + p1 * 9.0 + p2 * 27.0 + p3 * 27.0) * (1.0 / 64.0));
        out.points.push_back((p2 * 3.0 + p3 * 5.0) * (1.0 / 8.0));
        out.points.push_back(p3);
    }
    out.count = 4 * cubics.count;
}

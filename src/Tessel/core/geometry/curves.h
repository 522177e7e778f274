#pragma once
// Quadratic curves with integer control points (the curves of SWF shapes, in
// twips), polylines, root finding, and the fitting of freehand pointer
// trails to smooth curves.
//
// Integer results are truncated toward zero unless a function says
// otherwise. The fitting chain is: raw points -> cubic Bezier segments fitted
// by least squares, with Newton steps refining the point parameters -> four
// quadratic curves per cubic, because SWF shapes only hold quadratics.

#include <array>
#include <cstdint>
#include <vector>

struct IntPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const IntPoint&) const = default;
};

struct DoublePoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const DoublePoint&) const = default;
};

// Start, control and end: B(t) = (1-t)^2 P0 + 2t(1-t) C + t^2 P1, t in [0, 1].
struct QuadCurve {
    int32_t x0 = 0, y0 = 0;
    int32_t cx = 0, cy = 0;
    int32_t x1 = 0, y1 = 0;
    bool operator==(const QuadCurve&) const = default;
};

// a*x^3 + b*x^2 + c*x + d.
struct Cubic {
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
};

// A flattened curve: its polyline points.
struct FlattenedCurve {
    std::vector<IntPoint> points;
    int Count() const { return static_cast<int>(points.size()); }
};

// Fitted cubic segments: the first contributes its four points, every later
// one its last three (its start is the previous segment's end).
struct FittedCubics {
    int count = 0;
    std::vector<DoublePoint> points;
};

// Quadratic segments: the start point, then each segment's control and end.
struct QuadCurveList {
    int count = 0;
    std::vector<DoublePoint> points;
};

// Eight 45-degree quadratic segments of an ellipse: anchor, control, anchor,
// ..., the last point equal to the first.
struct OvalPath {
    int count = 8;
    std::array<DoublePoint, 17> points{};
};

// Signed distance of p from the line through a and b. A line whose two
// points coincide has no direction; the distance is 0 then.
double PointLineDistance(const IntPoint& p, const IntPoint& a, const IntPoint& b);
// True when p lies within the segment's bounding box grown by tol and its
// truncated distance from the segment's line is below tol.
bool PointNearSegment(const IntPoint& p, const IntPoint& start, const IntPoint& end, int tol);

// The curve's point at t, each coordinate truncated.
void QuadCurvePointAt(const QuadCurve& curve, double t, IntPoint& out);
// Distance from p to the nearest point of the curve, whose parameter goes to
// t. Ties between the ends keep the start.
double QuadCurveNearestPoint(const IntPoint& p, const QuadCurve& curve, double& t);
// The parameter at which the curve passes through p (solving the x equation,
// the y equation when x has no root). False, t untouched, when there is none.
bool QuadCurveParamAtPoint(const QuadCurve& curve, const IntPoint& p, double& t);
// Controls of the two halves of the curve split at p. False, outputs
// untouched, when p is not on the curve within [0, 1].
bool SplitQuadCurveAtPoint(const QuadCurve& curve, const IntPoint& p, IntPoint& leftControl,
                           IntPoint& rightControl);
// Moves the control so that B(t) = p. At t = 0 or t = 1 the curve passes
// through its own end whatever the control; the curve is left unchanged.
void QuadCurveSetControlThrough(QuadCurve& curve, double t, const IntPoint& p);
// Bends the curve through p at p's own parameter. False, curve unchanged,
// when p is not on the curve or sits at one of its ends.
bool QuadCurveBendThrough(QuadCurve& curve, const IntPoint& p);
// Extent of the curve along x (y); an interior extreme is rounded up.
void QuadCurveRangeX(const QuadCurve& curve, int32_t& min, int32_t& max);
void QuadCurveRangeY(const QuadCurve& curve, int32_t& min, int32_t& max);
// (xmin, ymin, xmax, ymax).
void QuadCurveBounds(const QuadCurve& curve, std::array<int32_t, 4>& out);

// Direction from (x0, y0) to (x1, y1) with y growing downwards: 0 right,
// 1 left, 2 up, 3 down, 4 down-right, 5 up-right, 6 up-left, 7 down-left.
int DirectionOctant(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Receives each flat piece of a flattened curve, in order.
using FlattenCallback = void (*)(double x0, double y0, double x1, double y1, void* data);
// Splits the curve in halves until each piece's control lies within one unit
// of its chord, and reports the pieces in order.
void FlattenQuadCurve(double x0, double y0, double cx, double cy, double x1, double y1,
                      FlattenCallback callback, void* data);
// Callback filling a FlattenedCurve (data): the first call stores both end
// points, each later call appends its end point.
void AppendFlattenedPoint(double x0, double y0, double x1, double y1, void* data);
// Flattens the curve into out (which should be empty).
void QuadCurveFlatten(const QuadCurve& curve, FlattenedCurve& out);
// Empties the record.
void FreePointArray(FlattenedCurve& curve);

// The oval inscribed in the rectangle, starting at the lower right.
void BuildOvalPath(int32_t left, int32_t top, int32_t right, int32_t bottom, OvalPath& out);

// Real roots of a*x^2 + b*x + c: none (outputs untouched), one (in both
// outputs) or two, (sqrt(D) - b)/2a first.
int SolveQuadratic(double a, double b, double c, double& r1, double& r2);
// ((a*x + b)*x^2) + c*x + d.
double EvalCubic(double x, const Cubic& cubic);
// Roots of the derivative where the second derivative is not zero.
int CubicCriticalPoints(const Cubic& cubic, double out[2]);
// Roots strictly inside (lo, hi), in increasing order; a root exactly at an
// interval end is not reported.
int CubicRootsInRange(const Cubic& cubic, double lo, double hi, double tolerance, double out[3]);
// The function whose root SecantRoot seeks.
using RootFunction = double (*)(double x, const void* data);
// Secant iteration from lo and hi until two estimates are within tolerance
// or the limit is used up. Stops early when the function takes equal values
// at both estimates (no secant); root gets the last estimate.
void SecantRoot(double lo, double hi, double tolerance, int limit, RootFunction f, const void* data,
                double& root);

// Fitting. `run` is a point run that RemoveCoincidentPoints may shorten in
// place; `error` is compared with squared distances.
int RemoveCoincidentPoints(DoublePoint* run, int count, double tol);
DoublePoint StartTangent(const DoublePoint* run, int i);
DoublePoint EndTangent(const DoublePoint* run, int i);
DoublePoint SplitTangent(const DoublePoint* run, int i);
std::vector<double> ParameterizeByChordLength(const DoublePoint* run, int first, int last);
DoublePoint EvalBezier(int degree, const DoublePoint* points, double t);
std::array<DoublePoint, 4> SolveCubicControls(const DoublePoint* run, int first, int last,
                                              const std::vector<double>& u, DoublePoint t1,
                                              DoublePoint t2);
// Largest squared distance of an interior point from the cubic at its
// parameter, and that point's index (a later point wins ties).
double MaxFitError(const DoublePoint* run, int first, int last, const std::array<DoublePoint, 4>& cubic,
                   const std::vector<double>& u, int& index);
double RefineParameter(const std::array<DoublePoint, 4>& cubic, const DoublePoint& p, double u);
std::vector<double> RefineParameters(const DoublePoint* run, int first, int last,
                                     const std::array<DoublePoint, 4>& cubic, const std::vector<double>& u);
void AppendFittedCubic(FittedCubics& list, const std::array<DoublePoint, 4>& cubic);
// Fits the points first..last with end tangents t1 and t2; returns the
// number of cubics appended.
int FitCubicSpan(const DoublePoint* run, int first, int last, DoublePoint t1, DoublePoint t2, double error,
                 FittedCubics& list);
// Fits the run (after removing points within 4 units of their predecessor).
// A run that keeps fewer than two points gives an empty list.
void FitCubicsToPoints(DoublePoint* run, int count, double error, FittedCubics& list);
// Each cubic becomes four quadratic segments ending at t = 1/4, 1/2, 3/4, 1.
void CubicsToQuadCurves(const FittedCubics& cubics, QuadCurveList& out);

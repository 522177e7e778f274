#pragma once
// Moving objects along a path: the path (quadratic segments) flattened into
// a polyline, sampled at eased distances along its length, and every
// instance of a clip's frame range moved (and optionally turned) by the
// samples. All geometry is in twips, all arithmetic in doubles.

#include <vector>

#include "TesselCom/tesselcom.h"

struct PathPoint {
    double x = 0, y = 0;
    bool operator==(const PathPoint&) const = default;
};

// One sample of the path: a position and the unit direction of the path
// there (a zero direction only when the whole path has no length).
struct PathSample {
    PathPoint position;
    PathPoint tangent;
};

// The first control point's anchor: a path needs this many points for one
// complete segment.
inline constexpr long kMinPathPoints = 3;

// The polyline of a point list (start anchor, then control and anchor of
// each quadratic segment): each segment is split in halves until its
// control point lies within 40 units of its chord. A last control point
// without its anchor is ignored. An empty list gives an empty polyline.
std::vector<PathPoint> FlattenPath(const std::vector<PathPoint>& points);

// n distances from a to b under a quadratic ease: ease 0 gives even steps,
// 100 starts at twice the mean speed and ends at rest, -100 the reverse.
// `ease` is clamped into -100 .. 100. Nothing for n = 0; a for n = 1.
std::vector<double> EaseDistances(double a, double b, int n, int ease);

// length + 1 samples of the polyline at the eased distances; sample 0 is
// the start. A sample on a segment of no length takes the direction of the
// nearest segment that has one (the next, else the previous), so that a
// path starting or ending with coincident points still turns objects.
// E_INVALIDARG for a polyline without a segment or a negative length.
HRESULT SamplePolyline(const std::vector<PathPoint>& polyline, long length, int ease,
                       std::vector<PathSample>& samples);

// The linear part that turns direction `from` into direction `to`
// (cos, sin, -sin, cos), the identity when either is zero.
struct Turn {
    double cos = 1, sin = 0;
};
Turn TurnBetween(const PathPoint& from, const PathPoint& to);

// The point list of the path mapped through the matrix. E_INVALIDARG when
// the path has fewer points than one complete segment needs.
HRESULT ReadPathPoints(ITSL_Path* path, ITSL_Matrix* matrix, std::vector<PathPoint>& points);

// Repeats the last frame of every layer that ends before start + length
// (its instances with their objects, matrices and colour transforms) until
// the layer reaches that frame.
HRESULT ExtendLayers(ITSL_Timeline* timeline, long start, long length);

// The generator every path effect answers Generate with. The effect
// parameters hold "Path" (an ITSL_Path), optionally "Path.Matrix",
// "Path.Ease" (-100 .. 100) and "Path.OrientToPath"; the clip parameters
// "MovieClip.Matrix". Frame i of the range (from 0) moves every instance by
// the way from sample 0 to sample i + 1. E_INVALIDARG for a null
// timeline, a negative start or length, or a path without one complete
// segment, all with the timeline unchanged; E_UNEXPECTED for a missing
// parameter set or values of the wrong kind.
HRESULT GenerateMotion(IUnknown* timeline, long start, long length, ITSL_Parameters* effectParameters,
                       ITSL_Parameters* clipParameters);

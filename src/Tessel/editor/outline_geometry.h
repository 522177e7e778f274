#pragma once
// Bounds of stage objects and outlines, moving an outline's origin, and the
// hit tests the tools ask: which object is under a point, which fill region
// holds it, which edge, vertex or control point lies near it.
//
// The hit tests take a point in the caller's space P and a matrix M from P
// into the space of the thing tested; distances and tolerances are measured
// in P, so a tolerance of 40 view twips is two screen pixels at any zoom.
#include <cstdint>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/geometry/curves.h"
#include "Tessel/core/geometry/fixed_trig.h"
#include "Tessel/core/geometry/twips_rect.h"
#include "Tessel/editor/stage_model.h"

class CStageObjectListBase;

// The edge tolerance in P units when a stroke is thinner on screen.
constexpr int32_t kEdgeHitTolerance = 40;

// Sine and cosine of whole degrees in 16.16 fixed point (the shared table).
inline int32_t SinFixed(int degrees) { return FixedSinDeg(degrees); }
inline int32_t CosFixed(int degrees) { return FixedCosDeg(degrees); }

// Bounding rectangle of the four corners mapped through the matrix.
void TransformRect(CTwipsRect& out, const CTwipsRect& rect, const CAffineMatrix& m);
// Smallest rectangle holding count (at least 1) points.
void BoundingRectOfPoints(CTwipsRect& out, const CTwipsPoint* points, int count);
// Maps the points in place.
void TransformPoints(CTwipsPoint* points, int count, const CAffineMatrix& m);

// Bounds of one edge of the group, grown by half its stroke plus one. With a
// matrix the points are mapped first and the growth added unscaled.
void GetEdgeBounds(CTwipsRect& out, CStagePos edgePos, CStagePos groupPos);
void GetTransformedEdgeBounds(CTwipsRect& out, CStagePos edgePos, CStagePos groupPos, const CAffineMatrix& m);
// Union of the group's edges seeded by its first vertex; zeros when the group
// has no vertex.
void GetGroupBounds(CTwipsRect& out, CStagePos groupPos);
void GetTransformedGroupBounds(CTwipsRect& out, CStagePos groupPos, const CAffineMatrix& m);

// The edge as a quadratic curve: a straight edge has its control at the
// midpoint (halves rounding towards minus infinity).
QuadCurve EdgeCurve(const COutlineEdge* edge);

// Whether the object is hit; rejects by its stored bounds first.
bool HitTestObject(CStagePos objectPos, int32_t x, int32_t y, const CAffineMatrix& m);
// Whether an edge of the group is hit / the first one hit.
bool HitTestEdges(CStagePos groupPos, int32_t x, int32_t y, const CAffineMatrix& m);
bool FindEdgeAt(CStagePos groupPos, int32_t x, int32_t y, const CAffineMatrix& m, CStagePos& edge);
// Fill style index of the region holding the local point; 0 for none.
int32_t GetFillIndexAt(CStagePos groupPos, int32_t x, int32_t y);
// Even-odd test against the group's paths, whatever their styles.
bool IsInsideGroup(CStagePos groupPos, int32_t x, int32_t y);
// On a shape object, with (x, y) in the parent's coordinates: the fill index
// under the point and its group, groups tried from the last.
int32_t FindFillAt(CStagePos objectPos, int32_t x, int32_t y, CStagePos& group);
bool FindEnclosingGroup(CStagePos objectPos, int32_t x, int32_t y, CStagePos& group);
// Over the whole stage (stage twips): the topmost shape object with a fill
// under the point; returns the fill index, 0 when none.
int32_t FindFillRegionAt(const CStageRoot& root, int32_t x, int32_t y, CStagePos& layer, CStagePos& object,
                         CStagePos& group);
// Vertex and control-point searches: distance is the larger of |dx| and
// |dy| in P, all comparisons strict.
bool IsVertexNear(CStagePos groupPos, int32_t x, int32_t y, const CAffineMatrix& m, int32_t tolerance);
bool IsControlPointNear(CStagePos groupPos, int32_t x, int32_t y, const CAffineMatrix& m, int32_t tolerance);
bool FindNearestControlPoint(CStagePos groupPos, int32_t x, int32_t y, const CAffineMatrix& m, int32_t tolerance,
                             CStagePos& point);
// Appends the nearest vertex and every later vertex at exactly its position.
bool FindVerticesAt(CStagePos groupPos, int32_t x, int32_t y, const CAffineMatrix& m, int32_t tolerance,
                    CStageObjectListBase& out);

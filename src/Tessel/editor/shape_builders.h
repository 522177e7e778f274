#pragma once
// The shapes the drawing tools make at the end of a gesture: a new, unlinked
// shape stage object (the caller owns it) with one style group holding one
// path, the line and fill styles given, stored bounds, a fill fitted to the
// shape and, for most builders, the local origin moved to the centre of the
// bounds. Also the fill-matrix functions of the fill handle editors.
//
// Coordinates are stage twips. Either style may be null. A fill that has a
// matrix is copied so the shape owns its own matrix; other fills and line
// styles are shared by reference.
#include <cstdint>
#include <vector>

#include "Tessel/core/geometry/curves.h"
#include "Tessel/editor/stage_model.h"

// The pen tool's path: a start point and nodes in drawing order, each
// straight (kind 1) with an end point or curved (kind 2) with the control
// point of a quadratic curve from the previous end and its own end point.
struct CPenNode {
    bool curved = false;
    CTwipsPoint control;
    CTwipsPoint end;
    int GetKind() const { return curved ? 2 : 1; }
};
class CPenPath {
public:
    CTwipsPoint start;

    void AddLine(int32_t x, int32_t y) { m_nodes.push_back({false, {}, {x, y}}); }
    void AddCurve(int32_t cx, int32_t cy, int32_t x, int32_t y) { m_nodes.push_back({true, {cx, cy}, {x, y}}); }
    // Drops every node; the start stays as it is.
    void Clear() { m_nodes.clear(); }
    bool IsEmpty() const { return m_nodes.empty(); }
    const std::vector<CPenNode>& GetNodes() const { return m_nodes; }
    CPenNode& GetLast() { return m_nodes.back(); }

private:
    std::vector<CPenNode> m_nodes;
};

// Points a pencil stroke's fill needs: more than 2 points, and its ends less
// than this many twips apart on both axes.
constexpr int32_t kPencilCloseDistance = 60;
// Fitting tolerance of pencil strokes (compared with squared distances).
constexpr double kPencilFitError = 6400.0;

void BuildLineShape(CStagePos& out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, CRenderLineStyle* line);
// Vertices follow the arguments as given: (left, top), (right, top),
// (right, bottom), (left, bottom).
void BuildRectangleShape(CStagePos& out, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         CRenderLineStyle* line, CRenderFill* fill, bool center);
void BuildOvalShape(CStagePos& out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, CRenderLineStyle* line,
                    CRenderFill* fill);
// The fill is used only when the path ends exactly on its start.
void BuildPenShape(CStagePos& out, const CPenPath& path, CRenderLineStyle* line, CRenderFill* fill);
// Points are truncated toward zero.
void BuildPencilShape(CStagePos& out, const DoublePoint* points, int count, CRenderLineStyle* line,
                      CRenderFill* fill);
void BuildPolygonShape(CStagePos& out, const CTwipsPoint* points, int count, CRenderLineStyle* line,
                       CRenderFill* fill);
// corners: 20 points (40 doubles): a start point, then per corner control,
// end, control, end and, for the first three corners, the next side's start.
void BuildRoundRectShape(CStagePos& out, const double* corners, CRenderLineStyle* line, CRenderFill* fill);
// Vertices alternate outer[0], inner[0], outer[1], ... inner[count - 1].
void BuildStarShape(CStagePos& out, const CTwipsPoint* outer, const CTwipsPoint* inner, int count,
                    CRenderLineStyle* line, CRenderFill* fill);

// Sets a gradient or bitmap fill's matrix so that it covers the rectangle.
void FitFillStyleToRect(CRenderFill* fill, const CTwipsRect& rect);

// Rotation about C turning P1 - C onto P2 - C, then a uniform scale about C
// by |P2 - C| / |P1 - C|; P1 is rotated in place.
void MatrixRotateScaleAbout(CAffineMatrix& out, int32_t& x1, int32_t& y1, int32_t x2, int32_t y2, int32_t cx,
                            int32_t cy);
// Scale about C by |P2 - C| / |P1 - C| along the direction of P1 - C only.
void MatrixStretchAlong(CAffineMatrix& out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t cx, int32_t cy);
// Translation by (x2 - x1, y2 - y1).
void MatrixTranslateBetween(CAffineMatrix& out, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Translation by the projection of P2 - P1 onto the direction A1 -> A2; the
// identity when P1 equals P2.
void MatrixTranslateAlongAxis(CAffineMatrix& out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t ax1,
                              int32_t ay1, int32_t ax2, int32_t ay2);

/*
 * Builds a stage shape from finished gesture coordinates. Each builder starts a ShapeBuild, which
 * makes the object with one group and registers the line style. The fill is registered next,
 * because every edge takes the style indexes current when it is made. Vertices and edges then
 * follow in path order. Bounds come either from the known rectangle widened by half the line width
 * or from the finished outline, and the origin is centred after they are stored. The second half
 * computes matrices: fitting a fill to a rectangle, and rotating, stretching or moving about a
 * centre or along an axis.
 */
#include "Tessel/editor/shape_builders.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Tessel/core/values/truncate.h"
#include "Tessel/editor/outline_geometry.h"

namespace {

// One shape under construction: its object, its one group, the style
// indexes every edge takes, and the path being chained.
class ShapeBuild {
public:
    // The constructor leaves the shape ready for edges. With a null line, lineIndex and halfWidth
    // both stay 0, so edges carry no line index and the bounds are not widened.
    ShapeBuild(CStagePos& out, CRenderLineStyle* line) : out(out) {
        NewShapeObject(out);
        NewOutlineGroup(group);
        out.AddGroup(group);
        g = group.Group();
        if (line) {
            lineIndex = g->lineStyles.Add(line);
            // Half the stroke lies on each side of the path. Odd widths round up: 25 gives 12.5,
            // stored as 13.
            halfWidth = static_cast<int32_t>(std::lround(line->GetWidth() * 0.5));
        }
    }

    // Appends the fill (a private copy when it has a matrix); returns it so
    // that the caller can fit it.
    CRenderFill* UseFill(CRenderFill* fill, const CTwipsRect* fitTo = nullptr) {
        // A null fill leaves fillIndex at 0, and the null return makes the later fitting step do
        // nothing.
        if (!fill) return nullptr;
        // Fitting overwrites the fill's matrix. Without the copy, that would change the caller's
        // fill and whatever else shares it.
        CRenderFill* own = HasFillMatrix(fill) ? fill->Clone() : fill;
        if (fitTo) FitFillStyleToRect(own, *fitTo);
        fillIndex = g->fillStyles.Add(own);
        return own;
    }

    // Each call makes a new vertex, even at coordinates already used. To close a path on the same
    // vertex, keep the returned handle and pass it again.
    CStagePos Vertex(int32_t x, int32_t y) {
        CStagePos v;
        NewOutlineVertex(v, x, y);
        g->AddVertex(v);
        return v;
    }

    CStagePos Control(int32_t x, int32_t y) {
        CStagePos c;
        NewControlPoint(c, x, y);
        g->AddControlPoint(c);
        return c;
    }

    // The fill index goes into the slot the record walker uses for fillStyle1, and the opposite
    // side gets 0.
    void Straight(CStagePos from, CStagePos to) {
        CStagePos e;
        NewStraightEdge(e, from, to, lineIndex, fillIndex, 0);
        // LinkEdge takes the previous edge and returns the one to pass next time, so edges must be
        // added in drawing order.
        prev = g->LinkEdge(e, prev);
    }

    void Curved(CStagePos from, CStagePos control, CStagePos to) {
        CStagePos e;
        NewCurvedEdge(e, from, control, to, lineIndex, fillIndex, 0);
        prev = g->LinkEdge(e, prev);
    }

    // Bounds from the outline itself, then the fill fitted to them and the
    // origin centred.
    void FinishFromOutline(CRenderFill* fill) {
        CTwipsRect r;
        out.ComputeBounds(r);
        out.SetBounds(r);
        if (fill) FitFillStyleToRect(fill, r);
        out.CenterOrigin();
    }

    CStagePos& out;
    CStagePos group;
    COutlineGroup* g = nullptr;
    CStagePos prev;
    int32_t lineIndex = 0;
    int32_t fillIndex = 0;
    int32_t halfWidth = 0;
};

int32_t Trunc(double v) { return TruncToInt32(v); }

}  // namespace

void BuildLineShape(CStagePos& out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, CRenderLineStyle* line) {
    ShapeBuild b(out, line);
    CStagePos v1 = b.Vertex(x1, y1);
    CStagePos v2 = b.Vertex(x2, y2);
    b.Straight(v1, v2);
    // The box is widened on both axes, so even a level line gets a height. From x 100 to 40 at y
    // 50 with width 20, hw is 10 and the bounds are 30..110 by 40..60.
    const int32_t hw = b.halfWidth;
    CTwipsRect r;
    r.Set(std::min(x1, x2) - hw, std::min(y1, y2) - hw, std::max(x1, x2) + hw, std::max(y1, y2) + hw);
    out.SetBounds(r);
    out.CenterOrigin();
}

void BuildRectangleShape(CStagePos& out, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         CRenderLineStyle* line, CRenderFill* fill, bool center) {
    ShapeBuild b(out, line);
    CTwipsRect r;
    r.Set(left, top, right, bottom);
    // Only the rectangle for the fill and bounds is put in order. The vertices below still use the
    // arguments as given, so the drag direction survives in the path.
    r.Normalize();
    b.UseFill(fill, &r);
    // A braced list is evaluated left to right, which fixes the order in which the vertices enter
    // the group.
    CStagePos v[4] = {b.Vertex(left, top), b.Vertex(right, top), b.Vertex(right, bottom), b.Vertex(left, bottom)};
    // The last edge (i = 3) goes to index 4 % 4 = 0, so the path closes on the first vertex
    // itself.
    for (int i = 0; i < 4; ++i) b.Straight(v[i], v[(i + 1) % 4]);
    // This comes after the fill was fitted: the fill matches the path, while the bounds also take
    // in the outer half of the stroke.
    r.Inflate(b.halfWidth, b.halfWidth);
    out.SetBounds(r);
    if (center) out.CenterOrigin();
}

void BuildOvalShape(CStagePos& out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, CRenderLineStyle* line,
                    CRenderFill* fill) {
    ShapeBuild b(out, line);
    CTwipsRect r;
    r.Set(x1, y1, x2, y2);
    r.Normalize();
    b.UseFill(fill, &r);
    OvalPath path;
    // Points are laid out as a start point followed by a control and end pair per curve. Curve 0
    // reads points 1 and 2, curve 1 reads 3 and 4, and each curve starts at the vertex where the
    // last one ended.
    BuildOvalPath(r.xmin, r.ymin, r.xmax, r.ymax, path);
    CStagePos current = b.Vertex(Trunc(path.points[0].x), Trunc(path.points[0].y));
    for (int i = 0; i < path.count; ++i) {
        const DoublePoint& c = path.points[static_cast<size_t>(1 + 2 * i)];
        const DoublePoint& e = path.points[static_cast<size_t>(2 + 2 * i)];
        CStagePos control = b.Control(Trunc(c.x), Trunc(c.y));
        CStagePos next = b.Vertex(Trunc(e.x), Trunc(e.y));
        b.Curved(current, control, next);
        current = next;
    }
    r.Inflate(b.halfWidth, b.halfWidth);
    out.SetBounds(r);
    out.CenterOrigin();
}

void BuildPenShape(CStagePos& out, const CPenPath& path, CRenderLineStyle* line, CRenderFill* fill) {
    ShapeBuild b(out, line);
    // The emptiness test must come first, since back() on an empty vector is undefined. An open or
    // empty path leaves the fill out altogether.
    const bool closed = !path.IsEmpty() && path.GetNodes().back().end == path.start;
    CRenderFill* own = closed ? b.UseFill(fill) : nullptr;
    // The start vertex is made even for a path without nodes. In a closed path the last node adds
    // its own vertex at the same position instead of reusing this one.
    CStagePos current = b.Vertex(path.start.x, path.start.y);
    for (const CPenNode& node : path.GetNodes()) {
        if (node.curved) {
            CStagePos control = b.Control(node.control.x, node.control.y);
            CStagePos next = b.Vertex(node.end.x, node.end.y);
            b.Curved(current, control, next);
            current = next;
        } else {
            CStagePos next = b.Vertex(node.end.x, node.end.y);
            b.Straight(current, next);
            current = next;
        }
    }
    b.FinishFromOutline(own);
}

void BuildPencilShape(CStagePos& out, const DoublePoint* points, int count, CRenderLineStyle* line,
                      CRenderFill* fill) {
    ShapeBuild b(out, line);
    CRenderFill* own = nullptr;
    // The count test also guards the reads of the first and last points. Ends 59 twips apart on
    // both axes count as closed; 60 on either axis does not.
    if (count > 2 && std::fabs(points[0].x - points[count - 1].x) < kPencilCloseDistance &&
        std::fabs(points[0].y - points[count - 1].y) < kPencilCloseDistance)
        own = b.UseFill(fill);
    // The fitter works on a copy, so the caller's points stay untouched. The max keeps a negative
    // count from forming a backward range.
    std::vector<DoublePoint> run(points, points + std::max(count, 0));
    FittedCubics cubics;
    if (count > 0) FitCubicsToPoints(run.data(), count, kPencilFitError, cubics);
    QuadCurveList quads;
    // An edge holds a single control point, so the fitted cubics must become quadratic curves
    // before they can be added.
    CubicsToQuadCurves(cubics, quads);
    // With no curves the shape stays without vertices, and only the finishing step runs.
    if (quads.count > 0 && !quads.points.empty()) {
        CStagePos current = b.Vertex(Trunc(quads.points[0].x), Trunc(quads.points[0].y));
        for (int i = 0; i < quads.count; ++i) {
            const DoublePoint& c = quads.points[static_cast<size_t>(1 + 2 * i)];
            const DoublePoint& e = quads.points[static_cast<size_t>(2 + 2 * i)];
            CStagePos control = b.Control(Trunc(c.x), Trunc(c.y));
            CStagePos next = b.Vertex(Trunc(e.x), Trunc(e.y));
            b.Curved(current, control, next);
            current = next;
        }
    }
    b.FinishFromOutline(own);
}

void BuildPolygonShape(CStagePos& out, const CTwipsPoint* points, int count, CRenderLineStyle* line,
                       CRenderFill* fill) {
    ShapeBuild b(out, line);
    CRenderFill* own = b.UseFill(fill);
    std::vector<CStagePos> v;
    // All vertices are made first, because the last edge needs the first one again. With a count
    // of 0 neither loop runs, so the modulo by count is never reached.
    for (int i = 0; i < count; ++i) v.push_back(b.Vertex(points[i].x, points[i].y));
    for (int i = 0; i < count; ++i) b.Straight(v[static_cast<size_t>(i)], v[static_cast<size_t>((i + 1) % count)]);
    b.FinishFromOutline(own);
}

void BuildRoundRectShape(CStagePos& out, const double* corners, CRenderLineStyle* line, CRenderFill* fill) {
    ShapeBuild b(out, line);
    CRenderFill* own = b.UseFill(fill);
    // Reads point i from the flat array: point 3 is the doubles at 6 and 7.
    auto at = [&](int i) { return CTwipsPoint(Trunc(corners[2 * i]), Trunc(corners[2 * i + 1])); };
    CTwipsPoint p = at(0);
    const CStagePos first = b.Vertex(p.x, p.y);
    CStagePos current = first;
    // The index runs on through all the loops. Corner 0 reads points 1 to 4 and the next side's
    // start at 5, corner 1 begins at 6, and the last corner reads 16 to 19.
    int i = 1;
    for (int corner = 0; corner < 4; ++corner) {
        for (int half = 0; half < 2; ++half) {
            const CTwipsPoint c = at(i++);
            const CTwipsPoint e = at(i++);
            CStagePos control = b.Control(c.x, c.y);
            CStagePos next = b.Vertex(e.x, e.y);
            b.Curved(current, control, next);
            current = next;
        }
        CStagePos next;
        if (corner < 3) {
            const CTwipsPoint s = at(i++);
            next = b.Vertex(s.x, s.y);
        } else {
            // The last side returns to the first vertex itself, so no second vertex is made there.
            next = first;
        }
        b.Straight(current, next);
        current = next;
    }
    b.FinishFromOutline(own);
}

void BuildStarShape(CStagePos& out, const CTwipsPoint* outer, const CTwipsPoint* inner, int count,
                    CRenderLineStyle* line, CRenderFill* fill) {
    ShapeBuild b(out, line);
    CRenderFill* own = b.UseFill(fill);
    std::vector<CStagePos> v;
    for (int i = 0; i < count; ++i) {
        v.push_back(b.Vertex(outer[i].x, outer[i].y));
        v.push_back(b.Vertex(inner[i].x, inner[i].y));
    }
    // Five outer and five inner points give ten vertices, and edge 9 wraps round to vertex 0.
    for (size_t i = 0; i < v.size(); ++i) b.Straight(v[i], v[(i + 1) % v.size()]);
    b.FinishFromOutline(own);
}

void FitFillStyleToRect(CRenderFill* fill, const CTwipsRect& rect) {
    if (!fill) return;
    const float w = static_cast<float>(rect.Width());
    const float h = static_cast<float>(rect.Height());
    switch (fill->GetFillType()) {
        case kRenderFillLinearGradient:
        case kRenderFillRadialGradient:
            // Maps a square of side 32768 centred on the origin onto the rectangle. For x from 0
            // to 16384 the scale is 0.5 and the centre 8192, so -16384 lands on 0 and 16384 on
            // 16384. The sums are 64-bit because two large coordinates can overflow 32 bits.
            fill->SetMatrix(CAffineMatrix(w / 32768.0f, 0.0f, 0.0f, h / 32768.0f,
                                          static_cast<int32_t>((int64_t{rect.xmin} + rect.xmax) / 2),
                                          static_cast<int32_t>((int64_t{rect.ymin} + rect.ymax) / 2)));
            break;
        case kRenderFillClampedBitmap: {
            const CRenderBitmap* bitmap = static_cast<const CRenderBitmapFill*>(fill)->GetBitmap();
            // The size test prevents a division by zero; without a usable bitmap the old matrix
            // stays. A bitmap 100 pixels wide over 3000 twips gets a scale of 30.
            if (bitmap && bitmap->GetWidth() > 0 && bitmap->GetHeight() > 0)
                fill->SetMatrix(CAffineMatrix(w / static_cast<float>(bitmap->GetWidth()), 0.0f, 0.0f,
                                              h / static_cast<float>(bitmap->GetHeight()), rect.xmin, rect.ymin));
            break;
        }
        case kRenderFillTiledBitmap:
            // Tiles keep their natural size of 20 twips per pixel. Only the rectangle's corner
            // matters here, as the place where the tiling starts.
            fill->SetMatrix(CAffineMatrix(20.0f, 0.0f, 0.0f, 20.0f, rect.xmin, rect.ymin));
            break;
        default:
            break;
    }
}

namespace {

struct Unit {
    double x, y;
};

Unit UnitOf(double x, double y) {
    const double len = std::hypot(x, y);
    // A zero vector has no direction and stays zero, which avoids dividing by zero.
    return len == 0.0 ? Unit{0.0, 0.0} : Unit{x / len, y / len};
}

// Rotation by (cos, sin) about (cx, cy), translation truncated.
CAffineMatrix RotationAbout(double cosA, double sinA, int32_t cx, int32_t cy) {
    // The translation is C minus the rotated C, which keeps C in place. A quarter turn (cos 0, sin
    // 1) about (100, 50) gives the translation (150, -50), and C maps back to (100, 50).
    return CAffineMatrix(static_cast<float>(cosA), static_cast<float>(sinA), static_cast<float>(-sinA),
                         static_cast<float>(cosA), Trunc((1.0 - cosA) * cx + sinA * cy),
                         Trunc((1.0 - cosA) * cy - sinA * cx));
}

}  // namespace

void MatrixRotateScaleAbout(CAffineMatrix& out, int32_t& x1, int32_t& y1, int32_t x2, int32_t y2, int32_t cx,
                            int32_t cy) {
    // Converting before subtracting keeps distant coordinates from overflowing. P1 must differ
    // from C, because the scale divides by their distance.
    const double ux = static_cast<double>(x1) - cx, uy = static_cast<double>(y1) - cy;
    const double vx = static_cast<double>(x2) - cx, vy = static_cast<double>(y2) - cy;
    const Unit u = UnitOf(ux, uy), v = UnitOf(vx, vy);
    // For unit vectors the dot product is the cosine and the cross product the sine of the angle
    // from u to v. From (1, 0) to (0, 1) they are 0 and 1, a quarter turn.
    const double cosA = u.x * v.x + u.y * v.y;
    const double sinA = u.x * v.y - v.x * u.y;
    const CAffineMatrix rotation = RotationAbout(cosA, sinA, cx, cy);
    rotation.TransformPoint(x1, y1);
    // Uses the vector saved before P1 was rotated in place, so truncation in that step does not
    // affect the scale.
    const double k = std::hypot(vx, vy) / std::hypot(ux, uy);
    CAffineMatrix scale;
    scale.SetScaleAbout(static_cast<float>(k), static_cast<float>(k), cx, cy);
    rotation.Concat(out, scale);
}

void MatrixStretchAlong(CAffineMatrix& out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t cx, int32_t cy) {
    const double ux = static_cast<double>(x1) - cx, uy = static_cast<double>(y1) - cy;
    const Unit u = UnitOf(ux, uy);
    // Rotates the direction of P1 - C onto the x axis.
    const CAffineMatrix toAxis = RotationAbout(u.x, -u.y, cx, cy);
    CAffineMatrix scale;
    // Only P2's distance from C counts, not its direction. With P1 100 and P2 200 twips away, the
    // factor is 2 along the axis and 1 across it.
    scale.SetScaleAbout(static_cast<float>(std::hypot(static_cast<double>(x2) - cx, static_cast<double>(y2) - cy) / std::hypot(ux, uy)), 1.0f,
                        cx, cy);
    CAffineMatrix back;
    toAxis.Invert(back);
    CAffineMatrix m;
    // The order matters: turn onto the x axis, scale x there, then turn back. P1 must differ from
    // C here as well.
    toAxis.Concat(m, scale);
    m.Concat(out, back);
}

void MatrixTranslateBetween(CAffineMatrix& out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    out.SetTranslation(x2 - x1, y2 - y1);
}

void MatrixTranslateAlongAxis(CAffineMatrix& out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t ax1,
                              int32_t ay1, int32_t ax2, int32_t ay2) {
    if (x1 == x2 && y1 == y2) {
        out = CAffineMatrix();
        return;
    }
    const Unit u = UnitOf(static_cast<double>(ax2) - ax1, static_cast<double>(ay2) - ay1);
    // The projection length is in twips because u has length 1. For an axis of (3, 4) and a move
    // of (10, 0), u is (0.6, 0.8), the length is 6 and the result truncates to (3, 4). If A1
    // equals A2, u is zero and nothing moves.
    const double dot = (static_cast<double>(x2) - x1) * u.x + (static_cast<double>(y2) - y1) * u.y;
    out.SetTranslation(Trunc(u.x * dot), Trunc(u.y * dot));
}

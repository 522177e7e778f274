/*
 * Builds small outlines edge by edge and checks what the geometry queries say about them: the fill
 * under a point, hits on edges and objects, bounds, recentring and vertex searches. The helper
 * class holds the object, the group being filled and the last linked edge, so consecutive edges
 * form one path until that link is reset. Fill lookups in a group work in local coordinates, while
 * hit tests and vertex searches take a point in view units (P) and a matrix that maps it to local
 * ones.
 */
#include "Tessel/editor/outline_geometry.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Tessel/editor/stage_object_list.h"

namespace {

// The arguments go axis by axis, not corner by corner: Rect(-40, 10, 20, 120) spans x from -40 to
// 10 and y from 20 to 120.
CTwipsRect Rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    CTwipsRect r;
    r.xmin = xmin;
    r.xmax = xmax;
    r.ymin = ymin;
    r.ymax = ymax;
    return r;
}

CAffineMatrix Scale(float s) { return CAffineMatrix(s, 0.0f, 0.0f, s, 0, 0); }

// A shape object whose groups are built edge by edge.
class Shape {
public:
    Shape() {
        NewShapeObject(object);
        AddGroup();
    }
    ~Shape() { object.DeleteShape(true, true); }
    // A copy would refer to the same object and delete it a second time.
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;

    // Later vertices, edges and styles go to the new group. The link is dropped so that the next
    // edge does not continue a path of the former group.
    CStagePos AddGroup() {
        NewOutlineGroup(group);
        object.AddGroup(group);
        prev.Reset();
        return group;
    }

    // Makes a new vertex on each call, even where one already lies. Edges are joined by passing
    // the same vertex, not by equal coordinates.
    CStagePos Vertex(int32_t x, int32_t y) {
        CStagePos v;
        NewOutlineVertex(v, x, y);
        group.Group()->AddVertex(v);
        return v;
    }

    // A closed polygon path with the given styles on every edge.
    void Polygon(const std::vector<std::pair<int32_t, int32_t>>& pts, int32_t fill1, int32_t fill0 = 0,
                 int32_t line = 0) {
        std::vector<CStagePos> v;
        // All vertices exist before the first edge, so the last edge can end on the first one:
        // with four points, (3 + 1) % 4 = 0.
        for (auto [x, y] : pts) v.push_back(Vertex(x, y));
        prev.Reset();
        for (size_t i = 0; i < v.size(); ++i) Edge(v[i], v[(i + 1) % v.size()], fill1, fill0, line);
    }

    CStagePos Edge(CStagePos a, CStagePos b, int32_t fill1, int32_t fill0, int32_t line) {
        CStagePos e;
        NewStraightEdge(e, a, b, line, fill1, fill0);
        prev = group.Group()->LinkEdge(e, prev);
        return e;
    }

    CStagePos Curve(CStagePos a, int32_t cx, int32_t cy, CStagePos b, int32_t fill1, int32_t line = 0) {
        CStagePos c, e;
        NewControlPoint(c, cx, cy);
        group.Group()->AddControlPoint(c);
        NewCurvedEdge(e, a, c, b, line, fill1, 0);
        prev = group.Group()->LinkEdge(e, prev);
        return e;
    }

    // The result is the number an edge carries as its line style; 0 stands for an edge without
    // one.
    int AddLine(int32_t width) { return group.Group()->lineStyles.Add(new CRenderLineStyle(width, CColor(0xFF000000u))); }

    // Call it after the last edge: HitTestObject rejects points by the stored bounds, and these
    // are a snapshot of the outline.
    void StoreBounds() {
        CTwipsRect r;
        object.ComputeBounds(r);
        object.SetBounds(r);
    }

    CStagePos object;
    CStagePos group;
    // The edge the next one is linked behind; while unset, the next edge opens a new path.
    CStagePos prev;
};

TEST(FixedTrig, SinAndCosOfWholeDegrees) {
    // Results are 16.16 fixed point, so 65536 is 1.0 and sin(-30) = -0.5 is -32768. Angles beyond
    // one turn wrap: 450 degrees is 90.
    EXPECT_EQ(SinFixed(-30), -32768);
    EXPECT_EQ(SinFixed(450), 65536);
    EXPECT_EQ(CosFixed(0), 65536);
}

TEST(OutlineRects, TransformRectBoundsTheMappedCorners) {
    CTwipsRect out;
    // The matrix maps (x, y) to (10 - y, 20 + x). So y from 0 to 50 becomes x from 10 down to -40,
    // and minimum and maximum have to be sorted again.
    TransformRect(out, Rect(0, 100, 0, 50), CAffineMatrix(0.0f, 1.0f, -1.0f, 0.0f, 10, 20));
    EXPECT_EQ(out, Rect(-40, 10, 20, 120));
    CTwipsPoint pts[3] = {{5, -2}, {-7, 9}, {3, 4}};
    BoundingRectOfPoints(out, pts, 3);
    EXPECT_EQ(out, Rect(-7, 5, -2, 9));
    TransformPoints(pts, 3, CAffineMatrix(1, 0, 0, 1, 100, 0));
    EXPECT_EQ(pts[1].x, 93);
}

TEST(OutlineFill, RectangleInsideGivesItsFillAndRightOfItNothing) {
    Shape s;
    s.Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1);
    // The lookup follows a ray to the left. From x = 50 it meets the side at x = 0; from x = -10
    // it meets nothing.
    EXPECT_EQ(GetFillIndexAt(s.group, 50, 50), 1);
    EXPECT_EQ(GetFillIndexAt(s.group, 150, 50), 0);  // two crossings cancel
    EXPECT_EQ(GetFillIndexAt(s.group, -10, 50), 0);
    EXPECT_EQ(GetFillIndexAt(s.group, 50, 150), 0);
    EXPECT_TRUE(IsInsideGroup(s.group, 50, 50));
    EXPECT_FALSE(IsInsideGroup(s.group, 150, 50));
}

TEST(OutlineFill, TwoFillsSharingAnEdge) {
    Shape s;
    CStagePos a0 = s.Vertex(0, 0), a1 = s.Vertex(100, 0), a2 = s.Vertex(100, 100), a3 = s.Vertex(0, 100);
    CStagePos b1 = s.Vertex(200, 0), b2 = s.Vertex(200, 100);
    s.Edge(a3, a0, 1, 0, 0);
    s.Edge(a0, a1, 1, 0, 0);
    s.Edge(a1, a2, 1, 2, 0);  // the shared edge
    s.Edge(a2, a3, 1, 0, 0);
    // The next edge starts at a1, not where the last one ended. These three edges leave fill 2
    // open on the left; the shared edge completes its border through fill0.
    s.prev.Reset();
    s.Edge(a1, b1, 2, 0, 0);
    s.Edge(b1, b2, 2, 0, 0);
    s.Edge(b2, a2, 2, 0, 0);
    EXPECT_EQ(GetFillIndexAt(s.group, 50, 50), 1);
    // The ray meets the shared edge, with fills 1 and 2, then the left side with fill 1. The two
    // meetings with 1 cancel and 2 is left.
    EXPECT_EQ(GetFillIndexAt(s.group, 150, 50), 2);
    EXPECT_EQ(GetFillIndexAt(s.group, 250, 50), 0);
}

TEST(OutlineFill, HorizontalEdgesNeverCrossAndAVertexPairCrossesOnce) {
    Shape s;
    // A left-pointing notch: (0,0) -> (50,50) -> (0,100) and back up at x = 0.
    s.Polygon({{0, 0}, {50, 50}, {0, 100}}, 1);
    EXPECT_EQ(GetFillIndexAt(s.group, 20, 50), 1);
    // At y = 50 one slanted edge ends and the other begins. An edge counts at its larger y but not
    // at its smaller one, so exactly one of the two counts, and it cancels against the side at x =
    // 0.
    EXPECT_EQ(GetFillIndexAt(s.group, 60, 50), 0);  // one crossing from the pair at the vertex
    // Level with a horizontal top edge: the edge itself adds nothing.
    Shape r;
    r.Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1);
    EXPECT_EQ(GetFillIndexAt(r.group, 50, 0), 0);
    EXPECT_EQ(GetFillIndexAt(r.group, 50, 100), 1);  // the upper end of a crossing is included
}

TEST(OutlineFill, CurvedEdgesAreFlattened) {
    Shape s;
    // A dome: a curve from (0,0) over (500,-1000) to (1000,0), closed by a line.
    CStagePos a = s.Vertex(0, 0), b = s.Vertex(1000, 0);
    s.Curve(a, 500, -1000, b, 1);
    s.Edge(b, a, 1, 0, 0);
    EXPECT_EQ(GetFillIndexAt(s.group, 500, -400), 1);  // the top is at y = -500
    EXPECT_EQ(GetFillIndexAt(s.group, 500, -600), 0);
    // At x = 100 the curve has t = 0.1 and y = -2 * 0.1 * 0.9 * 1000 = -180, so -400 lies outside
    // the dome.
    EXPECT_EQ(GetFillIndexAt(s.group, 100, -400), 0);
}

TEST(OutlineHit, StraightEdgeToleranceFollowsStrokeAndZoom) {
    struct Case {
        float viewScale;  // local -> P
        int32_t width;    // 0: no line style
        int32_t hitBelow;
    };
    // The tolerance in P units is the larger of 40 and half the stroke as seen in the view: 200 *
    // 0.25 / 2 = 25 gives 40, 200 * 2 / 2 gives 200. A hit must be strictly closer.
    const Case cases[] = {{1.0f, 0, 40}, {1.0f, 200, 100}, {0.25f, 200, 40}, {2.0f, 200, 200}, {1.0f, 60, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.viewScale << " width " << c.width);
        Shape s;
        const int line = c.width ? s.AddLine(c.width) : 0;
        // Keeps the edge 1000 P units long at every zoom, so the same probes fit all cases; at
        // scale 0.25 it is 4000 local units.
        const int32_t length = static_cast<int32_t>(1000 / c.viewScale);
        s.Edge(s.Vertex(0, 0), s.Vertex(length, 0), 0, 0, line);
        const CAffineMatrix m = Scale(1.0f / c.viewScale);  // P -> local
        EXPECT_TRUE(HitTestEdges(s.group, 500, c.hitBelow - 1, m));
        EXPECT_TRUE(HitTestEdges(s.group, 500, -(c.hitBelow - 1), m));
        EXPECT_FALSE(HitTestEdges(s.group, 500, c.hitBelow, m));
        // Past the end the grown box rejects first.
        EXPECT_FALSE(HitTestEdges(s.group, 1000 + c.hitBelow + 1, 0, m));
    }
}

TEST(OutlineHit, FindEdgeAtNamesTheCurveUnderThePoint) {
    Shape s;
    CStagePos a = s.Vertex(0, 0), b = s.Vertex(1000, 0);
    CStagePos curve = s.Curve(a, 500, -1000, b, 0);
    CStagePos edge;
    EXPECT_TRUE(FindEdgeAt(s.group, 500, -480, CAffineMatrix(), edge));  // 20 from the apex
    EXPECT_EQ(edge, curve);
    EXPECT_FALSE(FindEdgeAt(s.group, 500, -300, CAffineMatrix(), edge));
}

TEST(OutlineHit, ObjectIsRejectedOnItsStoredBoundsBorder) {
    Shape s;
    s.Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1);
    // Set by hand, because computed bounds lie one twip outside the outline and the border would
    // not be at 0 and 100.
    s.object.SetBounds(Rect(0, 100, 0, 100));
    EXPECT_TRUE(HitTestObject(s.object, 50, 50, CAffineMatrix()));
    EXPECT_FALSE(HitTestObject(s.object, 0, 50, CAffineMatrix()));
    EXPECT_FALSE(HitTestObject(s.object, 50, 100, CAffineMatrix()));
    // Moved by its matrix: the point is taken into local coordinates.
    s.object.SetMatrix(CAffineMatrix(1, 0, 0, 1, 1000, 0));
    EXPECT_FALSE(HitTestObject(s.object, 50, 50, CAffineMatrix()));
    EXPECT_TRUE(HitTestObject(s.object, 1050, 50, CAffineMatrix()));
}

TEST(OutlineHit, UnfilledOutlineIsHitOnlyNearItsEdges) {
    Shape s;
    s.Polygon({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 0, 0);
    s.StoreBounds();
    EXPECT_FALSE(HitTestObject(s.object, 500, 500, CAffineMatrix()));
    EXPECT_TRUE(HitTestObject(s.object, 20, 500, CAffineMatrix()));
}

TEST(OutlineHit, RootFindsTheTopmostObjectOfModeThreeLayers) {
    CStageRoot root;
    CStagePos layer;
    NewStageLayer(layer);
    root.AddLayer(layer);
    Shape s;
    s.Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1);
    s.StoreBounds();
    CStagePos bottom, top;
    NewStageObject(bottom, s.object, CAffineMatrix(), CFixedCxform(), nullptr);
    NewStageObject(top, s.object, CAffineMatrix(1, 0, 0, 1, 50, 0), CFixedCxform(), nullptr);
    layer.AddChild(bottom);
    // Added last, so it lies on top. It covers x from 50 to 150 and the bottom one 0 to 100: x =
    // 75 is in both, x = 25 only in the bottom one.
    layer.AddChild(top);
    CStagePos found;
    EXPECT_TRUE(root.HitTest(75, 50, CAffineMatrix(), found));
    EXPECT_EQ(found, top);
    EXPECT_TRUE(root.HitTest(25, 50, CAffineMatrix(), found));
    EXPECT_EQ(found, bottom);
    EXPECT_FALSE(root.HitTest(500, 50, CAffineMatrix(), found));
    // A miss must clear the result of the earlier hit.
    EXPECT_FALSE(found.IsSet());
    // A view matrix of half scale: P coordinates are doubled.
    EXPECT_TRUE(root.HitTest(50, 100, Scale(0.5f), found));
    EXPECT_EQ(found, bottom);

    CStagePos layerPos, objectPos, groupPos;
    EXPECT_EQ(FindFillRegionAt(root, 75, 50, layerPos, objectPos, groupPos), 1);
    EXPECT_EQ(objectPos, top);
    EXPECT_EQ(groupPos, s.group);

    // HitTest passes over a layer in this mode, while the fill lookup still searches it.
    layer.Layer()->mode = 1;
    EXPECT_FALSE(root.HitTest(75, 50, CAffineMatrix(), found));
    EXPECT_EQ(FindFillRegionAt(root, 75, 50, layerPos, objectPos, groupPos), 1);  // every mode
    // The root is declared before the shape and so is destroyed after it; it is emptied while the
    // outline its objects share still exists.
    root.ClearLayers();
}

TEST(OutlineHit, GroupContentTestsItsChildrenThroughBothMatrices) {
    Shape s;
    s.Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1);
    s.StoreBounds();
    CStagePos group, child;
    NewGroupObject(group);
    NewStageObject(child, s.object, CAffineMatrix(1, 0, 0, 1, 200, 0), CFixedCxform(), nullptr);
    group.AddToGroup(child);
    CTwipsRect r;
    group.ComputeBounds(r);
    EXPECT_EQ(r, Rect(199, 301, -1, 101));
    group.SetBounds(r);
    group.SetMatrix(CAffineMatrix(1, 0, 0, 1, 0, 1000));
    // Undoing the group matrix gives (250, 50), undoing the child's gives (50, 50), inside the
    // square.
    EXPECT_TRUE(HitTestObject(group, 250, 1050, CAffineMatrix()));
    EXPECT_FALSE(HitTestObject(group, 250, 50, CAffineMatrix()));
    group.ComputeTransformedBounds(r);
    EXPECT_EQ(r, Rect(199, 301, 999, 1101));
    group.DeleteShape(true, false);  // the child goes, the shared outline stays
}

TEST(OutlineBounds, EdgesGrowByHalfTheirStrokePlusOne) {
    Shape s;
    // An odd width shows the rounding: 21 >> 1 = 10, plus 1 gives a margin of 11.
    const int line = s.AddLine(21);
    CStagePos e = s.Edge(s.Vertex(0, 0), s.Vertex(100, 50), 0, 0, line);
    CTwipsRect r;
    GetEdgeBounds(r, e, s.group);
    EXPECT_EQ(r, Rect(-11, 111, -11, 61));
    GetTransformedEdgeBounds(r, e, s.group, Scale(2.0f));
    EXPECT_EQ(r, Rect(-11, 211, -11, 111));  // growth is not scaled
    s.object.ComputeBounds(r);
    EXPECT_EQ(r, Rect(-11, 111, -11, 61));
}

TEST(OutlineBounds, EmptyContentsGiveZerosOrTheTranslation) {
    CStagePos empty;
    NewShapeObject(empty);
    empty.SetMatrix(CAffineMatrix(1, 0, 0, 1, 30, 40));
    CTwipsRect r = Rect(1, 2, 3, 4);
    empty.ComputeBounds(r);
    EXPECT_EQ(r, CTwipsRect());
    empty.ComputeTransformedBounds(r);
    EXPECT_EQ(r, Rect(30, 30, 40, 40));
    CStagePos group;
    NewOutlineGroup(group);
    empty.AddGroup(group);
    GetGroupBounds(r, group);
    EXPECT_EQ(r, CTwipsRect());
    EXPECT_EQ(GetFillIndexAt(group, 0, 0), 0);
    EXPECT_FALSE(HitTestEdges(group, 0, 0, CAffineMatrix()));
    empty.DeleteShape(true, true);
}

TEST(OutlineBounds, CenterOriginKeepsThePictureInPlace) {
    Shape s;
    s.Polygon({{100, 200}, {300, 200}, {300, 400}, {100, 400}}, 1);
    auto* gradient = new CRenderLinearGradient;
    gradient->SetMatrix(CAffineMatrix(0.1f, 0, 0, 0.1f, 200, 300));
    s.group.Group()->fillStyles.Add(gradient);
    // The centre is (200, 300). Centring moves it into the matrix and subtracts it from the
    // vertices, the bounds and the fill's translation, so the drawing stays put.
    s.object.SetBounds(Rect(100, 300, 200, 400));
    s.object.CenterOrigin();
    CAffineMatrix m;
    s.object.GetMatrix(m);
    EXPECT_EQ(m.tx, 200);
    EXPECT_EQ(m.ty, 300);
    CTwipsRect r;
    s.object.GetBounds(r);
    EXPECT_EQ(r, Rect(-100, 100, -100, 100));
    const COutlineVertexSet& v = s.group.Group()->vertices;
    EXPECT_EQ((*v.begin())->GetX(), -100);
    EXPECT_EQ((*v.begin())->GetY(), -100);
    EXPECT_EQ((*v.rbegin())->GetX(), 100);
    EXPECT_EQ((*v.rbegin())->GetY(), 100);
    EXPECT_EQ(gradient->GetMatrix().tx, 0);
    EXPECT_EQ(gradient->GetMatrix().ty, 0);

    // Under a scaled matrix the centre still lands where it was drawn.
    Shape t;
    t.Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1);
    t.StoreBounds();
    // The centre (50, 50) is drawn at 2 * 50 + 10 = 110. A new translation of 10 + 50 = 60 would
    // move the shape.
    t.object.SetMatrix(CAffineMatrix(2, 0, 0, 2, 10, 10));
    CTwipsRect before, after;
    t.object.ComputeTransformedBounds(before);
    t.object.CenterOrigin();
    t.object.ComputeTransformedBounds(after);
    EXPECT_EQ(before, after);
}

TEST(OutlineVertices, SearchesUseStrictChebyshevDistanceInViewSpace) {
    Shape s;
    s.Vertex(100, 100);
    CStagePos c1, c2;
    NewControlPoint(c1, 200, 100);
    NewControlPoint(c2, 220, 100);
    s.group.Group()->AddControlPoint(c1);
    s.group.Group()->AddControlPoint(c2);
    // Both axis distances are 39 and so under 40, though the straight distance is about 55.
    EXPECT_TRUE(IsVertexNear(s.group, 139, 61, CAffineMatrix(), 40));
    EXPECT_FALSE(IsVertexNear(s.group, 140, 100, CAffineMatrix(), 40));
    // At half zoom (P -> local doubles), 40 P units are 80 local twips.
    EXPECT_TRUE(IsVertexNear(s.group, 70, 50, Scale(2.0f), 40));
    EXPECT_FALSE(IsControlPointNear(s.group, 100, 100, CAffineMatrix(), 40));
    CStagePos found;
    EXPECT_TRUE(FindNearestControlPoint(s.group, 210, 100, CAffineMatrix(), 40, found));
    EXPECT_EQ(found, c1);  // a tie keeps the first in set order
    EXPECT_TRUE(FindNearestControlPoint(s.group, 215, 100, CAffineMatrix(), 40, found));
    EXPECT_EQ(found, c2);
    EXPECT_FALSE(FindNearestControlPoint(s.group, 300, 100, CAffineMatrix(), 40, found));
}

TEST(OutlineVertices, FindVerticesAtReturnsCoincidentVerticesOfJoinedPaths) {
    Shape s;
    CStagePos a = s.Vertex(0, 0), joinA = s.Vertex(100, 100);
    s.Edge(a, joinA, 0, 0, 0);
    s.prev.Reset();
    // A second vertex at the same place, not shared with the first path; the search has to return
    // both, not just the nearest.
    CStagePos joinB = s.Vertex(100, 100), b = s.Vertex(200, 0);
    s.Edge(joinB, b, 0, 0, 0);
    CStageObjectList list;
    EXPECT_TRUE(FindVerticesAt(s.group, 105, 95, CAffineMatrix(), 40, list));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(list.Contains(joinA));
    EXPECT_TRUE(list.Contains(joinB));
    CStageObjectList none;
    EXPECT_FALSE(FindVerticesAt(s.group, 500, 500, CAffineMatrix(), 40, none));
    EXPECT_TRUE(none.IsEmpty());
}

TEST(OutlineFill, FindFillAtTriesGroupsFromTheLast) {
    Shape s;
    s.Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 1);
    CStagePos first = s.group;
    s.AddGroup();
    s.Polygon({{50, 0}, {100, 0}, {100, 100}, {50, 100}}, 1);
    s.StoreBounds();
    CStagePos group;
    // The point is in both groups and the later one wins. At x = 25 it is left of the second
    // group, so the search goes on to the first.
    EXPECT_EQ(FindFillAt(s.object, 75, 50, group), 1);
    EXPECT_EQ(group, s.group);
    EXPECT_EQ(FindFillAt(s.object, 25, 50, group), 1);
    EXPECT_EQ(group, first);
    EXPECT_TRUE(FindEnclosingGroup(s.object, 25, 50, group));
    EXPECT_EQ(group, first);
    EXPECT_EQ(FindFillAt(s.object, 500, 50, group), 0);
}

TEST(OutlineFill, LargeShapesCrossWithoutOverflow) {
    Shape s;
    const int32_t big = 100000000;  // the crossing product needs more than 32 bits
    s.Polygon({{-big, -big}, {big, big}, {-big, big}}, 1);
    EXPECT_EQ(GetFillIndexAt(s.group, -big / 2, big / 2), 1);
    EXPECT_EQ(GetFillIndexAt(s.group, big / 2, -big / 2), 0);
    // One twip left of the slanted side, where x = y. This needs exact arithmetic: at this size a
    // float can only hold multiples of 4.
    EXPECT_EQ(GetFillIndexAt(s.group, big / 2 - 1, big / 2), 1);
}

TEST(OutlineFill, EvenOddLeavesAHoleWhateverTheStyles) {
    Shape s;
    s.Polygon({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 1);
    s.Polygon({{300, 300}, {700, 300}, {700, 700}, {300, 700}}, 1);
    EXPECT_TRUE(IsInsideGroup(s.group, 100, 500));
    // The ray meets the sides at x = 300 and x = 0, an even count. From x = 850 it also meets x =
    // 700, which makes three.
    EXPECT_FALSE(IsInsideGroup(s.group, 500, 500));
    EXPECT_EQ(GetFillIndexAt(s.group, 500, 500), 0);
    EXPECT_EQ(GetFillIndexAt(s.group, 850, 500), 1);
}

}  // namespace

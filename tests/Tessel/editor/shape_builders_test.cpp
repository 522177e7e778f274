/*
 * Runs the shape builders on known input and checks the outlines they make: edges, styles, bounds,
 * fill matrices and the matrix that places the object. A builder sets a handle, and the Built
 * helper reads the result back and deletes it. Style numbers on edges start at 1, with 0 for none,
 * and index the lists of the group. Builders that centre move the outline to the local origin and
 * put the old centre into the object's matrix, so tests look at both.
 */
#include "Tessel/editor/shape_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Tessel/editor/outline_geometry.h"

namespace {

CTwipsRect Rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    CTwipsRect r;
    r.xmin = xmin;
    r.xmax = xmax;
    r.ymin = ymin;
    r.ymax = ymax;
    return r;
}

// Owns a built shape and reads back its one group and one path.
struct Built {
    CStagePos pos;
    ~Built() { pos.DeleteShape(true, true); }
    COutlineGroup& Group() const { return *pos.GetGroupsBegin().Group(); }
    std::vector<COutlineEdge*> Edges() const {
        std::vector<COutlineEdge*> out;
        CStagePos path = Group().GetPathsBegin();
        // The path is a ring closed by a head node that is no edge of the shape. The walk starts
        // behind it and stops on coming back, so a ring with nothing but its head gives no edges.
        COutlineEdge* head = path.PathHead();
        for (COutlineEdge* e = head->pathNext; e != head; e = e->pathNext) out.push_back(e);
        return out;
    }
    CTwipsRect Bounds() const {
        CTwipsRect r;
        pos.GetBounds(r);
        return r;
    }
    CAffineMatrix Matrix() const {
        CAffineMatrix m;
        pos.GetMatrix(m);
        return m;
    }
    // The shape's centre in stage twips is the translation; every builder
    // that centres leaves bounds symmetric about the local origin.
    void ExpectCentred() const {
        const CTwipsRect r = Bounds();
        int32_t cx, cy;
        r.GetCenter(cx, cy);
        EXPECT_EQ(cx, 0);
        EXPECT_EQ(cy, 0);
    }
    // Pass 0 where a style is expected to be absent. fill0 has to stay 0, as a built shape has
    // nothing filled on its other side.
    void ExpectOnePathSharingStyles(int32_t line, int32_t fill) const {
        EXPECT_EQ(pos.GetGroupsBegin().Next(), pos.GetGroupsEnd());  // one group
        EXPECT_EQ(Group().PathCount(), 1);
        for (COutlineEdge* e : Edges()) {
            EXPECT_EQ(e->line, line);
            EXPECT_EQ(e->fill1, fill);
            EXPECT_EQ(e->fill0, 0);
        }
    }
};

class BuilderStyles : public ::testing::Test {
protected:
    void SetUp() override {
        line = new CRenderLineStyle(20, CColor(0xFF000000u));
        // The fixture keeps a reference of its own, so a style outlives the shapes built with it,
        // and the count shows whether a shape holds it too.
        line->AddRef();
        solid = new CRenderSolidFill(0xFFFF0000u);
        solid->AddRef();
        gradient = new CRenderLinearGradient;
        gradient->AddRef();
    }
    void TearDown() override {
        line->Release();
        solid->Release();
        gradient->Release();
    }
    CRenderLineStyle* line;
    CRenderSolidFill* solid;
    CRenderLinearGradient* gradient;
};

TEST_F(BuilderStyles, RectangleDrawnBackwardsFollowsTheDragAndCentres) {
    Built b;
    // The drag goes from (300, 400) to (100, 200), so the centre is (200, 300) and the first
    // corner becomes (100, 100).
    BuildRectangleShape(b.pos, 300, 400, 100, 200, line, solid, true);
    EXPECT_EQ(b.Matrix().tx, 200);
    EXPECT_EQ(b.Matrix().ty, 300);
    // Half the stroke, 20 / 2 = 10, is added on each side, without the extra twip that computed
    // edge bounds carry.
    EXPECT_EQ(b.Bounds(), Rect(-110, 110, -110, 110));  // (90, 310, 190, 410) before centring
    const std::vector<COutlineEdge*> edges = b.Edges();
    ASSERT_EQ(edges.size(), 4u);
    const int32_t expected[4][2] = {{100, 100}, {-100, 100}, {-100, -100}, {100, -100}};  // (300,400) (100,400) ...
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(edges[static_cast<size_t>(i)]->start->x, expected[i][0]);
        EXPECT_EQ(edges[static_cast<size_t>(i)]->start->y, expected[i][1]);
        EXPECT_EQ(edges[static_cast<size_t>(i)]->end, edges[static_cast<size_t>((i + 1) % 4)]->start);
    }
    b.ExpectOnePathSharingStyles(1, 1);
    // A solid fill is shared by reference, the line style too.
    EXPECT_EQ(b.Group().fillStyles.GetAt(1), solid);
    EXPECT_EQ(b.Group().lineStyles.GetAt(1), line);
    // One reference is the fixture's, the other the group's.
    EXPECT_EQ(solid->GetRefCount(), 2);
}

TEST_F(BuilderStyles, RectangleWithoutCentringKeepsItsPlaceAndNoStyles) {
    Built b;
    BuildRectangleShape(b.pos, 0, 0, 640, 480, nullptr, nullptr, false);
    EXPECT_EQ(b.Matrix(), CAffineMatrix());
    EXPECT_EQ(b.Bounds(), Rect(0, 640, 0, 480));
    b.ExpectOnePathSharingStyles(0, 0);
    EXPECT_EQ(b.Group().fillStyles.GetCount(), 0);
    EXPECT_EQ(b.Group().lineStyles.GetCount(), 0);
    // The filled-region test sees nothing without a fill, the edge test does.
    EXPECT_EQ(GetFillIndexAt(b.pos.GetGroupsBegin(), 320, 240), 0);
}

TEST_F(BuilderStyles, GradientIsCopiedAndFittedToTheShape) {
    gradient->SetMatrix(CAffineMatrix(3, 0, 0, 3, 7, 7));
    Built b;
    BuildRectangleShape(b.pos, 1000, 2000, 1000 + 32768, 2000 + 16384, nullptr, gradient, false);
    auto* own = b.Group().fillStyles.GetAt(1);
    // Fitting overwrites the matrix, so the shape needs a copy; a shared gradient would change for
    // its other users too.
    ASSERT_NE(own, gradient);
    // The fit takes a gradient as 32768 twips wide: 32768 / 32768 = 1 and 16384 / 32768 = 0.5. The
    // translation is the rectangle's centre.
    EXPECT_EQ(own->GetMatrix(), CAffineMatrix(1.0f, 0, 0, 0.5f, 1000 + 16384, 2000 + 8192));
    EXPECT_EQ(gradient->GetMatrix(), CAffineMatrix(3, 0, 0, 3, 7, 7));  // the current fill keeps its matrix
    EXPECT_EQ(gradient->GetRefCount(), 1);

    // Centred, the copy's translation follows the outline to the origin.
    Built c;
    BuildRectangleShape(c.pos, 0, 0, 32768, 32768, nullptr, gradient, true);
    const CRenderFill* centred = c.Group().fillStyles.GetAt(1);
    EXPECT_EQ(centred->GetMatrix().tx, 0);
    EXPECT_EQ(centred->GetMatrix().ty, 0);
}

TEST(FitFillStyleToRect, EachFillTypeGetsItsMatrix) {
    const CTwipsRect r = Rect(100, 500, 200, 400);
    auto* bitmap = new CRenderBitmap;
    bitmap->SetWidth(20);
    bitmap->SetHeight(10);
    CRenderClampedBitmapFill clamped(bitmap);
    FitFillStyleToRect(&clamped, r);
    // 400 / 20 and 200 / 10 both give 20, and the translation is the corner with the smallest x
    // and y.
    EXPECT_EQ(clamped.GetMatrix(), CAffineMatrix(20.0f, 0, 0, 20.0f, 100, 200));  // covers the rectangle once
    CRenderClampedBitmapFill noBitmap;
    noBitmap.SetMatrix(CAffineMatrix(1, 0, 0, 1, 9, 9));
    FitFillStyleToRect(&noBitmap, r);
    // With no bitmap there is no size to divide by, so the matrix stays as it was. A bitmap of
    // size 0 is treated the same way.
    EXPECT_EQ(noBitmap.GetMatrix(), CAffineMatrix(1, 0, 0, 1, 9, 9));
    auto* empty = new CRenderBitmap;
    CRenderClampedBitmapFill zeroSize(empty);
    zeroSize.SetMatrix(CAffineMatrix(1, 0, 0, 1, 9, 9));
    FitFillStyleToRect(&zeroSize, r);
    EXPECT_EQ(zeroSize.GetMatrix(), CAffineMatrix(1, 0, 0, 1, 9, 9));
    CRenderTiledBitmapFill tiled(bitmap);
    FitFillStyleToRect(&tiled, r);
    // A tile is not stretched: it gets 20 twips per pixel whatever the rectangle's size.
    EXPECT_EQ(tiled.GetMatrix(), CAffineMatrix(20.0f, 0, 0, 20.0f, 100, 200));  // natural size
    CRenderRadialGradient radial;
    FitFillStyleToRect(&radial, Rect(-3, 0, 0, 0));
    // (-3 + 0) / 2 gives -1, where a right shift would give -2.
    EXPECT_EQ(radial.GetMatrix().tx, -1);  // integer division toward zero
    FitFillStyleToRect(nullptr, r);
    EXPECT_FALSE(HasFillMatrix(nullptr));
    CRenderSolidFill solid(0u);
    EXPECT_FALSE(HasFillMatrix(&solid));
    EXPECT_TRUE(HasFillMatrix(&tiled));
}

TEST_F(BuilderStyles, LineHasNoFillAndCentres) {
    Built b;
    BuildLineShape(b.pos, 100, 100, 300, 200, line);
    EXPECT_EQ(b.Group().fillStyles.GetCount(), 0);
    EXPECT_EQ(b.Edges().size(), 1u);
    EXPECT_EQ(b.Bounds(), Rect(-110, 110, -60, 60));
    EXPECT_EQ(b.Matrix().tx, 200);
    EXPECT_EQ(b.Matrix().ty, 150);
    b.ExpectOnePathSharingStyles(1, 0);
}

TEST_F(BuilderStyles, OvalHasEightCurvesNineVerticesAndAnOpenClose) {
    Built b;
    BuildOvalShape(b.pos, 0, 0, 2000, 1000, line, solid);
    EXPECT_EQ(b.Edges().size(), 8u);
    // Eight curves in a closed ring would need eight vertices; the ninth ends the last curve on
    // the starting position without joining it.
    EXPECT_EQ(b.Group().vertices.size(), 9u);
    EXPECT_EQ(b.Group().controlPoints.size(), 8u);
    for (COutlineEdge* e : b.Edges()) EXPECT_EQ(e->kind, kEdgeCurved);
    const std::vector<COutlineEdge*> edges = b.Edges();
    EXPECT_NE(edges.front()->start, edges.back()->end);  // two vertices at the start position
    EXPECT_EQ(edges.front()->start->x, edges.back()->end->x);
    EXPECT_EQ(edges.front()->start->y, edges.back()->end->y);
    EXPECT_EQ(b.Bounds(), Rect(-1010, 1010, -510, 510));
    EXPECT_EQ(b.Matrix().tx, 1000);
    b.ExpectOnePathSharingStyles(1, 1);
    // Inside the oval its fill is found, at a corner of its box it is not.
    EXPECT_EQ(GetFillIndexAt(b.pos.GetGroupsBegin(), 0, 0), 1);
    // The point is in the box, but (950 / 1000)^2 + (450 / 500)^2 is about 1.71, above 1 and so
    // outside the oval.
    EXPECT_EQ(GetFillIndexAt(b.pos.GetGroupsBegin(), -950, -450), 0);
}

TEST_F(BuilderStyles, PenPathIsFilledOnlyWhenItEndsOnItsStart) {
    CPenPath path;
    path.start = CTwipsPoint(0, 0);
    path.AddLine(1000, 0);
    path.AddCurve(1000, 1000, 0, 1000);
    path.AddLine(0, 0);
    Built closed;
    BuildPenShape(closed.pos, path, line, solid);
    EXPECT_EQ(closed.Group().fillStyles.GetCount(), 1);
    closed.ExpectOnePathSharingStyles(1, 1);
    EXPECT_EQ(closed.Group().vertices.size(), 4u);  // a second vertex at the start
    closed.ExpectCentred();

    // One twip off is enough to count as open: the fill is neither used nor added to the group.
    path.GetLast().end = CTwipsPoint(0, 1);
    Built open;
    BuildPenShape(open.pos, path, line, solid);
    EXPECT_EQ(open.Group().fillStyles.GetCount(), 0);
    open.ExpectOnePathSharingStyles(1, 0);
}

TEST_F(BuilderStyles, PenFillIsFittedToBoundsThatIncludeTheStroke) {
    CPenPath path;
    path.start = CTwipsPoint(0, 0);
    path.AddLine(32768, 0);
    path.AddLine(32768, 32768);
    path.AddLine(0, 0);
    Built b;
    BuildPenShape(b.pos, path, line, gradient);
    const CRenderFill* own = b.Group().fillStyles.GetAt(1);
    // Bounds grow by (20 >> 1) + 1 on each side.
    EXPECT_FLOAT_EQ(own->GetMatrix().a, (32768.0f + 22.0f) / 32768.0f);
    EXPECT_EQ(own->GetMatrix().tx, 0);  // centred with the outline
}

TEST_F(BuilderStyles, PencilStrokeTakesTheFillWhenItsEndsAreCloserThanSixtyTwips) {
    struct Case {
        double endOffset;
        bool filled;
    };
    for (const Case& c : {Case{59, true}, Case{60, false}}) {
        SCOPED_TRACE(c.endOffset);
        std::vector<DoublePoint> pts;
        for (int i = 0; i <= 40; ++i) {
            // The circle stops at 98 percent of a turn; the last point is then replaced, so the
            // case alone sets the gap.
            const double a = i * 2.0 * 3.14159265358979 / 40.0 * 0.98;
            pts.push_back({1000.0 + 800.0 * std::cos(a), 1000.0 + 800.0 * std::sin(a)});
        }
        // The offset applies to x and y alike. At 59 the straight distance is about 83, so
        // closeness is judged per axis, and 60 is no longer close.
        pts.back() = {pts.front().x + c.endOffset, pts.front().y + c.endOffset};
        Built b;
        BuildPencilShape(b.pos, pts.data(), static_cast<int>(pts.size()), line, solid);
        EXPECT_EQ(b.Group().fillStyles.GetCount(), c.filled ? 1 : 0);
        EXPECT_GT(b.Edges().size(), 0u);
        for (COutlineEdge* e : b.Edges()) EXPECT_EQ(e->kind, kEdgeCurved);
        b.ExpectOnePathSharingStyles(1, c.filled ? 1 : 0);
        b.ExpectCentred();
    }
    std::vector<DoublePoint> two = {{0, 0}, {10, 10}};
    Built b;
    BuildPencilShape(b.pos, two.data(), 2, line, solid);
    // The ends are only 10 apart, yet a stroke of two points gets no fill.
    EXPECT_EQ(b.Group().fillStyles.GetCount(), 0);
}

TEST_F(BuilderStyles, PolygonClosesOnItsFirstVertex) {
    const CTwipsPoint pts[5] = {{0, 0}, {1000, 0}, {1200, 800}, {500, 1200}, {-200, 800}};
    Built b;
    BuildPolygonShape(b.pos, pts, 5, line, solid);
    const std::vector<COutlineEdge*> edges = b.Edges();
    ASSERT_EQ(edges.size(), 5u);
    EXPECT_EQ(b.Group().vertices.size(), 5u);
    // Unlike the oval and the closed pen path, the last edge returns to the first vertex itself,
    // so there are as many vertices as edges.
    EXPECT_EQ(edges.back()->end, edges.front()->start);
    b.ExpectOnePathSharingStyles(1, 1);
    b.ExpectCentred();
    EXPECT_EQ(GetFillIndexAt(b.pos.GetGroupsBegin(), 0, 0), 1);
}

TEST_F(BuilderStyles, StarAlternatesOuterAndInnerPoints) {
    const CTwipsPoint outer[3] = {{0, -1000}, {866, 500}, {-866, 500}};
    // These lie on the sides of the outer triangle, (433, -250) halfway between its first two
    // corners. That is enough here, as the test looks at how the edges are joined, not at the look
    // of the star.
    const CTwipsPoint inner[3] = {{433, -250}, {0, 500}, {-433, -250}};
    Built b;
    BuildStarShape(b.pos, outer, inner, 3, line, solid);
    const std::vector<COutlineEdge*> edges = b.Edges();
    ASSERT_EQ(edges.size(), 6u);
    EXPECT_EQ(b.Group().vertices.size(), 6u);
    EXPECT_EQ(edges.back()->end, edges.front()->start);
    b.ExpectOnePathSharingStyles(1, 1);
}

TEST_F(BuilderStyles, RoundRectHasEightCurvesAndFourSides) {
    // Corners of a 1000 x 600 box with radius 100, as the tool supplies them.
    const double p[40] = {900, 0,                      // start of the first corner
                          950, 0,    975, 25,  1000, 50, 1000, 100,  // corner 1
                          1000, 500,                   // next side
                          1000, 550, 975, 575, 950, 600, 900, 600,   // corner 2
                          100, 600,                    //
                          50, 600,   25, 575,  0, 550,   0, 500,     // corner 3
                          0, 100,                      //
                          0, 50,     25, 25,   50, 0,    100, 0};    // corner 4
    Built b;
    BuildRoundRectShape(b.pos, p, line, solid);
    const std::vector<COutlineEdge*> edges = b.Edges();
    ASSERT_EQ(edges.size(), 12u);
    int curved = 0;
    for (COutlineEdge* e : edges) curved += e->kind == kEdgeCurved;
    EXPECT_EQ(curved, 8);
    // The unlisted side, from (100, 0) back to (900, 0), closes the path: 8 curves and 4 sides
    // make 12 edges.
    EXPECT_EQ(edges.back()->kind, kEdgeStraight);
    EXPECT_EQ(edges.back()->end, edges.front()->start);
    b.ExpectOnePathSharingStyles(1, 1);
    EXPECT_EQ(b.Matrix().tx, 500);
    EXPECT_EQ(b.Matrix().ty, 300);
    EXPECT_EQ(GetFillIndexAt(b.pos.GetGroupsBegin(), 0, 0), 1);
}

TEST(FillMatrices, TranslationsRotationsAndStretches) {
    CAffineMatrix m;
    MatrixTranslateBetween(m, 10, 20, 15, 10);
    EXPECT_EQ(m, CAffineMatrix(1, 0, 0, 1, 5, -10));
    // The move (100, 50) is projected onto the axis from (0, 0) to (10, 0), which leaves (100, 0).
    // A move of zero length gives the identity.
    MatrixTranslateAlongAxis(m, 0, 0, 100, 50, 0, 0, 10, 0);
    EXPECT_EQ(m, CAffineMatrix(1, 0, 0, 1, 100, 0));
    MatrixTranslateAlongAxis(m, 7, 7, 7, 7, 0, 0, 10, 0);
    EXPECT_EQ(m, CAffineMatrix());

    // A quarter turn about (100, 100) and a doubling.
    int32_t x1 = 200, y1 = 100;
    // x1 and y1 come back turned but not scaled: the offset (100, 0) becomes (0, 100), giving
    // (100, 200), while the matrix takes the same point to (100, 300).
    MatrixRotateScaleAbout(m, x1, y1, 100, 300, 100, 100);
    EXPECT_EQ(x1, 100);
    EXPECT_EQ(y1, 200);
    int32_t px = 200, py = 100;
    m.TransformPoint(px, py);
    EXPECT_EQ(px, 100);
    EXPECT_EQ(py, 300);
    px = 100, py = 100;
    m.TransformPoint(px, py);
    EXPECT_EQ(px, 100);  // the centre stays
    EXPECT_EQ(py, 100);

    // Stretch along the diagonal: points on it move, points across it stay.
    MatrixStretchAlong(m, 100, 100, 200, 200, 0, 0);
    px = 100, py = 100;
    m.TransformPoint(px, py);
    // The stretch from (100, 100) to (200, 200) about the origin is a factor of 2; one twip of
    // rounding is allowed.
    EXPECT_NEAR(px, 200, 1);
    EXPECT_NEAR(py, 200, 1);
    px = 100, py = -100;
    m.TransformPoint(px, py);
    // (100, -100) is at a right angle to the diagonal, so its part along it is 0 and nothing is
    // stretched.
    EXPECT_NEAR(px, 100, 1);
    EXPECT_NEAR(py, -100, 1);
}

}  // namespace

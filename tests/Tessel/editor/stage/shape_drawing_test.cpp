/*
 * Checks the conversion between a stage outline, made of vertices, edges and groups with render
 * styles, and a shape element's fill styles, line styles and records. One test builds an outline
 * by hand and reads the stored records one by one; another lets CShapeRecordWalker make the
 * outline and compares two passes as bytes. The remaining tests cover an unset outline and the
 * conversion of single fills to paints and back.
 */
#include "Tessel/editor/stage/shape_drawing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/shape_builders.h"
#include "Tessel/editor/shape_record_walker.h"
#include "Tessel/editor/stage/style_conversions.h"
#include "Tessel/model/elements/shape_element.h"

namespace {

// Puts the styles and records into one byte string, so two states of a shape can be compared at
// once. The shape's bounds are not part of it.
std::vector<std::uint8_t> Bytes(const CShapeElement& shape) {
    CByteWriter writer;
    for (const auto& f : shape.fillStyles) f->Save(writer);
    for (const auto& l : shape.lineStyles) l->Save(writer);
    for (const auto& r : shape.records) {
        // The kind goes in front of each record, so records of different kinds whose saved bytes
        // agree still compare as different.
        writer.WriteInt(r->kind);
        r->Save(writer);
    }
    std::vector<std::uint8_t> out(writer.GetSize());
    writer.Flatten(out.data());
    return out;
}

// An outline object holding owned groups; deleted with its content.
struct Outline {
    CStagePos pos;
    // Each outline needs exactly one holder, since a copy of this struct would delete the same
    // object a second time.
    ~Outline() { pos.DeleteShape(true, true); }
};

// A group with one path of straight edges through the points, with the
// styles per edge given as {fill1, fill0, line}.
void AddPath(CStagePos group, const std::vector<CTwipsPoint>& points,
             const std::vector<std::array<int32_t, 3>>& styles) {
    COutlineGroup* g = group.Group();
    std::vector<CStagePos> vertices;
    for (const CTwipsPoint& p : points) {
        // Each point gets one vertex, used both as the end of one edge and the start of the next,
        // which keeps the path connected.
        CStagePos v;
        NewOutlineVertex(v, p.x, p.y);
        g->AddVertex(v);
        vertices.push_back(v);
    }
    CStagePos previous;
    // Four points give three edges, so styles needs at least one entry fewer than points. Writing
    // the test as i + 1 < size also keeps an empty list from wrapping below zero.
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        CStagePos edge;
        // The arguments run line, fill1, fill0, while the entry holds fill1, fill0, line, hence
        // the indices 2, 0, 1.
        NewStraightEdge(edge, vertices[i], vertices[i + 1], styles[i][2], styles[i][0], styles[i][1]);
        // LinkEdge returns the position to link the next edge to; for the first edge previous is
        // still unset.
        previous = g->LinkEdge(edge, previous);
    }
}

TEST(StoreDrawingInShape, TwoGroupsGiveTheFirstGroupsStylesAndOneNewStylesRecord) {
    Outline outline;
    NewShapeObject(outline.pos);
    CTwipsRect bounds;
    bounds.Set(0, 0, 1000, 500);
    outline.pos.SetBounds(bounds);

    CStagePos first;
    NewOutlineGroup(first);
    first.GetFillStyles().Add(new CRenderSolidFill(CColor(255, 0, 0, 255)));
    first.GetLineStyles().Add(new CRenderLineStyle(40, CColor(0, 0, 255, 128)));
    outline.pos.AddGroup(first);
    // Two edges with equal styles, then one that changes only the line.
    AddPath(first, {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}}, {{1, 0, 1}, {1, 0, 1}, {1, 0, 0}});

    CStagePos second;
    NewOutlineGroup(second);
    second.GetFillStyles().Add(new CRenderSolidFill(CColor(0, 255, 0, 255)));
    outline.pos.AddGroup(second);
    // Style indices count from 1 within their own group, so the fill0 of 1 is the green fill added
    // to second, not the red one of first.
    AddPath(second, {{10, 10}, {20, 30}}, {{0, 1, 0}});

    CShapeElement shape;
    shape.AddRecord(std::make_unique<CStraightEdgeRecord>(5, 5));  // replaced
    StoreDrawingInShape(outline.pos, &shape);

    EXPECT_EQ(shape.bounds, (CElementRect{0, 0, 1000, 500}));
    // Only the first group's styles become the shape's own lists; the green fill turns up in
    // record 6 instead.
    ASSERT_EQ(shape.fillStyles.size(), 1u);
    EXPECT_EQ(shape.fillStyles[0]->type, CFillStyle::kSolid);
    EXPECT_EQ(shape.fillStyles[0]->color, CRGBA(255, 0, 0, 255));
    ASSERT_EQ(shape.lineStyles.size(), 1u);
    EXPECT_EQ(shape.lineStyles[0]->width, 40);
    EXPECT_EQ(shape.lineStyles[0]->color, CRGBA(0, 0, 255, 128));

    // move, styles, edge, edge, line change, edge; new styles, move, styles, edge.
    std::vector<int32_t> kinds;
    for (const auto& r : shape.records) kinds.push_back(r->kind);
    const int32_t S = CShapeRecord::kStyleChange, E = CShapeRecord::kStraightEdge;
    // Ten records: six for the first group, whose second edge needs no style change because its
    // styles equal the first edge's, then four for the second group.
    ASSERT_EQ(kinds, (std::vector<int32_t>{S, S, E, E, S, E, S, S, S, E}));

    auto* move = static_cast<CStyleChangeRecord*>(shape.records[0].get());
    EXPECT_TRUE(move->hasMoveTo);
    EXPECT_FALSE(move->hasFillStyle0 || move->hasFillStyle1 || move->hasLineStyle);
    auto* styles = static_cast<CStyleChangeRecord*>(shape.records[1].get());
    EXPECT_TRUE(styles->hasFillStyle0 && styles->hasFillStyle1 && styles->hasLineStyle);
    EXPECT_EQ(styles->fillStyle1, 1u);
    EXPECT_EQ(styles->lineStyle, 1u);
    auto* lineOnly = static_cast<CStyleChangeRecord*>(shape.records[4].get());
    // The third edge goes from {1, 0, 1} to {1, 0, 0}, so the record names the line alone, with 0
    // for no line. The fills carry on from before.
    EXPECT_TRUE(lineOnly->hasLineStyle);
    EXPECT_FALSE(lineOnly->hasFillStyle0 || lineOnly->hasFillStyle1);
    EXPECT_EQ(lineOnly->lineStyle, 0u);
    auto* edge = static_cast<CStraightEdgeRecord*>(shape.records[3].get());
    // Record 3 is the second edge, from (1000, 0) to (1000, 500); edges store the difference and
    // not the end point.
    EXPECT_EQ(edge->deltaX, 0);
    EXPECT_EQ(edge->deltaY, 500);

    auto* newStyles = static_cast<CStyleChangeRecord*>(shape.records[6].get());
    EXPECT_TRUE(newStyles->hasNewStyles && newStyles->hasMoveTo);
    EXPECT_EQ(newStyles->moveX, 0);
    // New style lists make the old indices meaningless, so this record sets both fills and the
    // line to 0 before the second group picks its own.
    EXPECT_TRUE(newStyles->hasFillStyle0 && newStyles->hasFillStyle1 && newStyles->hasLineStyle);
    EXPECT_EQ(newStyles->fillStyle0 + newStyles->fillStyle1 + newStyles->lineStyle, 0u);
    ASSERT_EQ(newStyles->newFillStyles.size(), 1u);
    EXPECT_EQ(newStyles->newFillStyles[0]->color, CRGBA(0, 255, 0, 255));
    EXPECT_TRUE(newStyles->newLineStyles.empty());
    auto* secondMove = static_cast<CStyleChangeRecord*>(shape.records[7].get());
    EXPECT_EQ(secondMove->moveX, 10);
    EXPECT_EQ(secondMove->moveY, 10);
}

// A shape walked into an outline and stored back, twice, gives the same
// styles and records both times.
TEST(StoreDrawingInShape, WalkAndStoreRoundTripIsStable) {
    CShapeElement shape;
    auto fill = std::make_unique<CFillStyle>(CFillStyle::kLinearGradient);
    fill->gradient = std::make_unique<CGradient>();
    fill->gradient->AddRecord(std::make_unique<CGradientRecord>(0, CRGBA(1, 2, 3, 255)));
    fill->gradient->AddRecord(std::make_unique<CGradientRecord>(255, CRGBA(200, 100, 50, 128)));
    fill->gradientMatrix.scaleX = 0.5f;
    fill->gradientMatrix.translateX = 300;
    shape.fillStyles.push_back(std::move(fill));
    auto line = std::make_unique<CLineStyle>();
    line->width = 20;
    line->color = CRGBA(9, 8, 7, 255);
    shape.lineStyles.push_back(std::move(line));
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = 1;
    // The path closes: the x steps are 400, then 100 - 100 for the curve, then -400, and the y
    // steps are 0, then 100 + 100, then -200.
    move->moveX = 100;
    move->moveY = -40;
    shape.AddRecord(std::move(move));
    auto styles = std::make_unique<CStyleChangeRecord>();
    styles->hasFillStyle0 = styles->hasFillStyle1 = styles->hasLineStyle = 1;
    styles->fillStyle1 = 1;
    styles->lineStyle = 1;
    shape.AddRecord(std::move(styles));
    shape.AddRecord(std::make_unique<CStraightEdgeRecord>(400, 0));
    shape.AddRecord(std::make_unique<CCurvedEdgeRecord>(100, 100, -100, 100));
    shape.AddRecord(std::make_unique<CStraightEdgeRecord>(-400, -200));

    std::vector<std::uint8_t> stored[2];
    // Each pass writes back into the same shape, so the second pass walks what the first one
    // stored. The comparison is between those two results, not with the records built above.
    for (auto& bytes : stored) {
        CShapeRecordWalker walker;
        ASSERT_TRUE(walker.Walk(shape));
        Outline outline;
        // The walker gives up the outline here, and the holder deletes it at the end of the pass,
        // after it has been stored.
        outline.pos = walker.TakeOutline();
        StoreDrawingInShape(outline.pos, &shape);
        bytes = Bytes(shape);
    }
    EXPECT_EQ(stored[0], stored[1]);
    ASSERT_EQ(shape.fillStyles.size(), 1u);
    EXPECT_EQ(shape.fillStyles[0]->type, CFillStyle::kLinearGradient);
    ASSERT_TRUE(shape.fillStyles[0]->gradient);
    // Two equal passes could both have lost something, so these checks compare with the values set
    // at the start.
    EXPECT_EQ(shape.fillStyles[0]->gradient->records.size(), 2u);
    EXPECT_FLOAT_EQ(shape.fillStyles[0]->gradientMatrix.scaleX, 0.5f);
    EXPECT_EQ(shape.lineStyles[0]->color, CRGBA(9, 8, 7, 255));
    // The curved edge keeps its control and anchor deltas.
    bool curveFound = false;
    for (const auto& r : shape.records) {
        if (r->kind != CShapeRecord::kCurvedEdge) continue;
        auto* c = static_cast<CCurvedEdgeRecord*>(r.get());
        EXPECT_EQ(c->controlDeltaX, 100);
        EXPECT_EQ(c->controlDeltaY, 100);
        EXPECT_EQ(c->anchorDeltaX, -100);
        EXPECT_EQ(c->anchorDeltaY, 100);
        curveFound = true;
    }
    // The loop checks nothing when there is no curved edge, so the flag makes a lost curve fail.
    EXPECT_TRUE(curveFound);
}

TEST(StoreDrawingInShape, UnsetOutlineLeavesTheShape) {
    CShapeElement shape;
    shape.AddRecord(std::make_unique<CStraightEdgeRecord>(5, 5));
    StoreDrawingInShape(CStagePos(), &shape);
    // The record put in beforehand must still be there: with no outline to store, the shape is not
    // emptied first.
    EXPECT_EQ(shape.records.size(), 1u);
}

// Pairs a fill type of the shape model with the type code its paint must report.
struct PaintCase {
    int fillType;
    int renderCode;
};

class FillStyleRoundTrip : public ::testing::TestWithParam<PaintCase> {};

TEST_P(FillStyleRoundTrip, TypeSurvivesThePaint) {
    const PaintCase c = GetParam();
    CFillStyle style(c.fillType);
    style.color = CRGBA(10, 20, 30, 40);
    // A gradient fill needs a gradient object to convert, and an empty one is enough, since only
    // the type is compared for these kinds.
    if (style.IsGradient()) style.gradient = std::make_unique<CGradient>();
    style.bitmapMatrix.scaleX = 20.0f;
    CRef<CRenderFill> paint(FillStyleToShapeFill(style));
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->GetFillType(), c.renderCode);
    // Starts from a default style, so the values checked below have to come from the paint.
    CFillStyle back;
    ShapeFillToFillStyle(paint.Get(), back);
    EXPECT_EQ(back.type, c.fillType);
    // The colour is compared only for the solid kind, and the matrix below only for the two bitmap
    // kinds, although both are set for every case.
    if (c.fillType == CFillStyle::kSolid) EXPECT_EQ(back.color, style.color);
    if (style.IsBitmap()) EXPECT_FLOAT_EQ(back.bitmapMatrix.scaleX, 20.0f);
}

// The model's clipped bitmap is the renderer's clamped bitmap; the other kinds have the same name
// on both sides.
INSTANTIATE_TEST_SUITE_P(Kinds, FillStyleRoundTrip,
                         ::testing::Values(PaintCase{CFillStyle::kSolid, kRenderFillSolid},
                                           PaintCase{CFillStyle::kLinearGradient, kRenderFillLinearGradient},
                                           PaintCase{CFillStyle::kRadialGradient, kRenderFillRadialGradient},
                                           PaintCase{CFillStyle::kTiledBitmap, kRenderFillTiledBitmap},
                                           PaintCase{CFillStyle::kClippedBitmap, kRenderFillClampedBitmap}));

TEST(ShapeFillToFillStyle, NullPaintGivesTypeZero) {
    // Starts as solid, so the expected kNone shows that the call wrote the type even without a
    // paint.
    CFillStyle style(CFillStyle::kSolid);
    ShapeFillToFillStyle(nullptr, style);
    EXPECT_EQ(style.type, CFillStyle::kNone);
}

}  // namespace

#include "Tessel/editor/shape_record_walker.h"

#include <gtest/gtest.h>

#include <vector>

#include "Tessel/editor/outline_geometry.h"
#include "shape_tag_encoder.h"

namespace {

using shape_tag::Fill;
using shape_tag::Line;
using shape_tag::Record;
using shape_tag::Shape;

Record Move(int32_t x, int32_t y, uint32_t flags = 0, uint32_t fill0 = 0, uint32_t fill1 = 0, uint32_t line = 0) {
    Record r;
    r.kind = shape_tag::kStyle;
    r.flags = flags | 1;
    r.x = x, r.y = y, r.fill0 = fill0, r.fill1 = fill1, r.line = line;
    return r;
}

Record LineBy(int32_t dx, int32_t dy) {
    Record r;
    r.kind = shape_tag::kLine;
    r.dx = dx, r.dy = dy;
    return r;
}

Record CurveBy(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
    Record r;
    r.kind = shape_tag::kCurve;
    r.dx = cdx, r.dy = cdy, r.adx = adx, r.ady = ady;
    return r;
}

Record StylesOnly(uint32_t flags, uint32_t fill0, uint32_t fill1, uint32_t line) {
    Record r;
    r.kind = shape_tag::kStyle;
    r.flags = flags;
    r.fill0 = fill0, r.fill1 = fill1, r.line = line;
    return r;
}

Fill Solid(uint32_t argb) {
    Fill f;
    f.color = argb;
    return f;
}

// A filled square with a stroke, then an open curved path in another fill.
Shape SquareAndArc(int code) {
    Shape s;
    s.code = code;
    s.id = 7;
    s.xmin = -20, s.xmax = 2020, s.ymin = -20, s.ymax = 1020;
    s.fills = {Solid(0xFFFF0000u), Solid(0xFF00FF00u)};
    s.lines = {Line{40, 0xFF000000u}};
    s.records = {Move(0, 0, 4 | 8, 0, 1, 1), LineBy(1000, 0),       LineBy(0, 1000), LineBy(-1000, 0),
                 LineBy(0, -1000),           Move(1200, 0, 2 | 4, 2, 0), CurveBy(400, -300, 400, 300),
                 StylesOnly(8, 0, 0, 0),     CurveBy(-100, 500, -700, 500)};
    return s;
}

struct Parsed {
    CShapeRecordWalker walker;
    CStagePos outline;
    bool ok = false;
    explicit Parsed(const std::vector<uint8_t>& bytes) {
        ok = walker.Parse(static_cast<int32_t>(bytes.size()), bytes.data());
        outline = walker.TakeOutline();
    }
    ~Parsed() { outline.DeleteShape(true, true); }
    int GroupCount() const {
        int n = 0;
        for (CStagePos g = outline.GetGroupsBegin(); g != outline.GetGroupsEnd(); g = g.Next()) ++n;
        return n;
    }
    COutlineGroup& Group(int index = 0) const {
        CStagePos g = outline.GetGroupsBegin();
        for (int i = 0; i < index; ++i) g = g.Next();
        return *g.Group();
    }
};

TEST(ShapeRecordWalker, WalkedOutlineWritesBackTheSameRecords) {
    std::vector<Shape> shapes = {SquareAndArc(2), SquareAndArc(22), SquareAndArc(32)};
    // A gradient with its matrix and a second style group.
    Shape grouped = SquareAndArc(32);
    Fill gradient;
    gradient.type = 0x12;
    gradient.matrix = CAffineMatrix(0.5f, 0.25f, -0.25f, 0.5f, 1000, -500);
    gradient.stops = {{0x80FF0000u, 0}, {0xFF0000FFu, 128}, {0x00FFFFFFu, 255}};
    grouped.fills.push_back(gradient);
    Record next;
    next.kind = shape_tag::kStyle;
    next.flags = 16;
    next.fills = {Solid(0xFF123456u)};
    next.lines = {Line{20, 0xFF654321u}, Line{100, 0x80000000u}};
    grouped.records.push_back(next);
    grouped.records.push_back(Move(-500, 2000, 4 | 8, 0, 1, 2));
    grouped.records.push_back(LineBy(3000, 7));
    grouped.records.push_back(LineBy(-1500, 4000));
    grouped.records.push_back(LineBy(-1500, -4007));
    grouped.longHeader = true;
    shapes.push_back(grouped);
    // Many fill styles: an extended count and wide index fields.
    Shape many = SquareAndArc(22);
    for (int i = 0; i < 300; ++i) many.fills.push_back(Solid(0xFF000000u | static_cast<uint32_t>(i)));
    many.records.push_back(Move(5, 5, 4, 0, 300));
    many.records.push_back(LineBy(-65536, 1));
    shapes.push_back(many);

    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << "code " << s.code << ", " << s.fills.size() << " fills");
        const std::vector<uint8_t> bytes = shape_tag::Encode(s);
        Parsed p(bytes);
        ASSERT_TRUE(p.ok);
        Shape back = shape_tag::Describe(p.outline, s.code, s.id);
        back.longHeader = s.longHeader;
        EXPECT_EQ(shape_tag::Encode(back), bytes);
    }
}

TEST(ShapeRecordWalker, BuildsPathsVerticesAndStyles) {
    Parsed p(shape_tag::Encode(SquareAndArc(32)));
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.GroupCount(), 1);  // no new-styles record: one group
    COutlineGroup& g = p.Group();
    EXPECT_EQ(g.PathCount(), 2);
    EXPECT_EQ(g.EdgeCount(), 6);
    EXPECT_EQ(g.vertices.size(), 8u);  // every move and edge end makes a vertex
    EXPECT_EQ(g.controlPoints.size(), 2u);
    EXPECT_EQ(g.fillStyles.GetCount(), 2);
    EXPECT_EQ(g.lineStyles.GetAt(1)->GetWidth(), 40);
    CTwipsRect r;
    p.outline.GetBounds(r);
    EXPECT_EQ(r.xmax, 2020);
    // The square's fill is found inside it.
    EXPECT_EQ(GetFillIndexAt(p.outline.GetGroupsBegin(), 500, 500), 1);
    EXPECT_EQ(GetFillIndexAt(p.outline.GetGroupsBegin(), 1500, 500), 0);
}


TEST(ShapeRecordWalker, RefusesWhatIsNotAWholeShapeTag) {
    CShapeRecordWalker walker;
    EXPECT_FALSE(walker.Parse(10, nullptr));
    const uint8_t one[1] = {0};
    EXPECT_FALSE(walker.Parse(1, one));
    // A long length without its four bytes.
    const uint8_t longHeader[4] = {static_cast<uint8_t>(0x3F | ((32 << 6) & 0xFF)), static_cast<uint8_t>((32 << 6) >> 8), 0, 0};
    EXPECT_FALSE(walker.Parse(4, longHeader));
    std::vector<uint8_t> bytes = shape_tag::Encode(SquareAndArc(32));
    EXPECT_FALSE(walker.Parse(static_cast<int32_t>(bytes.size()) - 1, bytes.data()));  // shorter than announced
    EXPECT_FALSE(walker.GetOutline().IsSet());
    Shape four = SquareAndArc(32);
    four.code = 83;  // DefineShape4 is not read here
    bytes = shape_tag::Encode(four);
    EXPECT_FALSE(walker.Parse(static_cast<int32_t>(bytes.size()), bytes.data()));
    EXPECT_FALSE(walker.GetOutline().IsSet());
}

TEST(ShapeRecordWalker, RecordsRunningPastTheTagFail) {
    std::vector<uint8_t> bytes = shape_tag::Encode(SquareAndArc(22));
    // Cut the body short and announce the shorter length: the records end
    // before their end record.
    for (size_t cut = 1; cut < bytes.size() - 2; ++cut) {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - static_cast<long>(cut));
        const uint32_t header = (22u << 6) | static_cast<uint32_t>(shorter.size() - 2);
        shorter[0] = static_cast<uint8_t>(header);
        shorter[1] = static_cast<uint8_t>(header >> 8);
        CShapeRecordWalker walker;
        EXPECT_FALSE(walker.Parse(static_cast<int32_t>(shorter.size()), shorter.data())) << cut;
        EXPECT_FALSE(walker.GetOutline().IsSet());
    }
}

TEST(ShapeRecordWalker, ExtendedStyleCountInVersionOne) {
    Shape s = SquareAndArc(2);
    s.fills.assign(255, Solid(0xFF0000FFu));  // written as 0xFF and a u16 count
    Parsed p(shape_tag::Encode(s));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.Group().fillStyles.GetCount(), 255);
    // Versions 1 and 2 have no alpha byte: colours are opaque.
    EXPECT_EQ(static_cast<CRenderSolidFill*>(p.Group().fillStyles.GetAt(1))->GetColor().GetARGB(), 0xFF0000FFu);
}

TEST(ShapeRecordWalker, GradientsBitmapsAndAlpha) {
    Shape s = SquareAndArc(32);
    Fill empty;
    empty.type = 0x10;  // a gradient without records still becomes a paint
    Fill bitmap;
    bitmap.type = 0x41;
    bitmap.bitmapId = 99;  // no image has this id
    s.fills = {Solid(0x40FF0000u), empty, bitmap};
    Parsed p(shape_tag::Encode(s));
    ASSERT_TRUE(p.ok);
    COutlineGroup& g = p.Group();
    ASSERT_EQ(g.fillStyles.GetCount(), 3);
    EXPECT_EQ(static_cast<CRenderSolidFill*>(g.fillStyles.GetAt(1))->GetColor().GetARGB(), 0x40FF0000u);
    ASSERT_EQ(g.fillStyles.GetAt(2)->GetFillType(), kRenderFillLinearGradient);
    EXPECT_TRUE(static_cast<CRenderGradientFill*>(g.fillStyles.GetAt(2))->GetStops().empty());
    ASSERT_EQ(g.fillStyles.GetAt(3)->GetFillType(), kRenderFillSolid);
    EXPECT_EQ(static_cast<CRenderSolidFill*>(g.fillStyles.GetAt(3))->GetColor().GetARGB(), 0u);  // transparent
}

TEST(ShapeRecordWalker, EdgeBeforeAnyMoveStartsAtThePen) {
    Shape s;
    s.code = 2;
    s.records = {LineBy(100, 0), LineBy(0, 100), Move(500, 500), LineBy(10, 10)};
    Parsed p(shape_tag::Encode(s));
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.GroupCount(), 1);  // made by the first edge
    COutlineGroup& g = p.Group();
    EXPECT_EQ(g.PathCount(), 2);
    const COutlineEdge* first = g.GetPathsBegin().PathHead()->pathNext;
    EXPECT_EQ(first->start->x, 0);
    EXPECT_EQ(first->start->y, 0);
    EXPECT_EQ(first->pathNext->end->y, 100);
}

TEST(ShapeRecordWalker, NewStylesApplyToTheMoveAndIndicesOfTheirRecord) {
    Shape s = SquareAndArc(22);
    Record r = Move(3000, 3000, 4 | 16, 0, 1, 0);
    r.fills = {Solid(0xFF0000FFu)};
    s.records.push_back(r);
    s.records.push_back(LineBy(100, 0));
    Parsed p(shape_tag::Encode(s));
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.GroupCount(), 2);
    EXPECT_EQ(p.Group(0).vertices.size(), 8u);  // no stray vertex left in the old group
    COutlineGroup& g = p.Group(1);
    ASSERT_EQ(g.EdgeCount(), 1);
    const COutlineEdge* e = g.GetPathsBegin().PathHead()->pathNext;
    EXPECT_EQ(e->start->x, 3000);
    EXPECT_EQ(e->fill1, 1);
    EXPECT_EQ(e->line, 0);
}

}  // namespace

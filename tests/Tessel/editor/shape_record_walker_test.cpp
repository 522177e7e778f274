/*
 * Checks the walker that turns shape tags, or shape elements in memory, into an outline of groups,
 * paths, edges and vertices. The builders at the top make a Shape description, shape_tag::Encode
 * turns it into tag bytes, and Parsed runs the walker over them and holds the outline for
 * inspection. The round trip tests describe the outline again, encode that and compare the bytes,
 * so what the walk loses shows as a difference. Walked does the same job for elements, with
 * DescribeElement giving the expected side. Both holders take the outline from the walker and
 * delete it in their destructors.
 */
#include "Tessel/editor/shape_record_walker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Tessel/editor/outline_geometry.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "shape_tag_encoder.h"

namespace {

using shape_tag::Fill;
using shape_tag::Line;
using shape_tag::Record;
using shape_tag::Shape;

// The flag bits say which fields count: 1 move, 2 fill0, 4 fill1, 8 line, 16 new styles. Bit 1 is
// added here, so Move(0, 0, 4 | 8, 0, 1, 1) gives flags 13: it moves, selects fill1 = 1 and line =
// 1, and its fill0 argument is not marked as set.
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

// The anchor is relative to the control point, not to the start of the curve: from (1200, 0),
// CurveBy(400, -300, 400, 300) has its control at (1600, -300) and ends at (2000, 0).
Record CurveBy(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
    Record r;
    r.kind = shape_tag::kCurve;
    r.dx = cdx, r.dy = cdy, r.adx = adx, r.ady = ady;
    return r;
}

// Leaves bit 1 to the caller, so without it the styles change in the middle of a path and the pen
// stays where it is.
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

// Callers may pass a temporary byte vector, which is gone once the constructor returns; from then
// on the tests read the outline alone.
struct Parsed {
    CShapeRecordWalker walker;
    CStagePos outline;
    bool ok = false;
    explicit Parsed(const std::vector<uint8_t>& bytes) {
        ok = walker.Parse(static_cast<int32_t>(bytes.size()), bytes.data());
        // Runs whether or not Parse succeeded, so tests must check ok before they look into the
        // outline.
        outline = walker.TakeOutline();
    }
    // TakeOutline made this object responsible for the outline, so it is deleted here and
    // references from Group() end with it.
    ~Parsed() { outline.DeleteShape(true, true); }
    int GroupCount() const {
        int n = 0;
        for (CStagePos g = outline.GetGroupsBegin(); g != outline.GetGroupsEnd(); g = g.Next()) ++n;
        return n;
    }
    // Steps through the groups without a bounds check: index must be below GroupCount().
    COutlineGroup& Group(int index = 0) const {
        CStagePos g = outline.GetGroupsBegin();
        for (int i = 0; i < index; ++i) g = g.Next();
        return *g.Group();
    }
};

TEST(ShapeRecordWalker, WalkedOutlineWritesBackTheSameRecords) {
    // Codes 2, 22 and 32 are DefineShape, DefineShape2 and DefineShape3, so the same drawing
    // passes through three versions of the format.
    std::vector<Shape> shapes = {SquareAndArc(2), SquareAndArc(22), SquareAndArc(32)};
    // A gradient with its matrix and a second style group.
    Shape grouped = SquareAndArc(32);
    Fill gradient;
    gradient.type = 0x12;
    gradient.matrix = CAffineMatrix(0.5f, 0.25f, -0.25f, 0.5f, 1000, -500);
    // Two of the stops are not opaque, which needs a version that stores alpha; grouped is built
    // on code 32 for that reason.
    gradient.stops = {{0x80FF0000u, 0}, {0xFF0000FFu, 128}, {0x00FFFFFFu, 255}};
    grouped.fills.push_back(gradient);
    Record next;
    next.kind = shape_tag::kStyle;
    next.flags = 16;
    next.fills = {Solid(0xFF123456u)};
    next.lines = {Line{20, 0xFF654321u}, Line{100, 0x80000000u}};
    grouped.records.push_back(next);
    // A closed triangle: (-500, 2000), (2500, 2007), (1000, 6007) and back, since the three steps
    // add up to zero both ways.
    grouped.records.push_back(Move(-500, 2000, 4 | 8, 0, 1, 2));
    grouped.records.push_back(LineBy(3000, 7));
    grouped.records.push_back(LineBy(-1500, 4000));
    grouped.records.push_back(LineBy(-1500, -4007));
    grouped.longHeader = true;
    shapes.push_back(grouped);
    // Many fill styles: an extended count and wide index fields.
    Shape many = SquareAndArc(22);
    // With the two fills already there the table has 302 entries, and index 300 needs 9 bits.
    for (int i = 0; i < 300; ++i) many.fills.push_back(Solid(0xFF000000u | static_cast<uint32_t>(i)));
    many.records.push_back(Move(5, 5, 4, 0, 300));
    // -65536 is the lowest value that fits 17 signed bits, the widest an edge can have: its width
    // is stored in four bits as width - 2, so at most 15 + 2.
    many.records.push_back(LineBy(-65536, 1));
    shapes.push_back(many);

    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << "code " << s.code << ", " << s.fills.size() << " fills");
        const std::vector<uint8_t> bytes = shape_tag::Encode(s);
        Parsed p(bytes);
        ASSERT_TRUE(p.ok);
        Shape back = shape_tag::Describe(p.outline, s.code, s.id);
        // An outline does not record which header form its tag had, so this is copied over;
        // otherwise the grouped shape would come back with a different header.
        back.longHeader = s.longHeader;
        // Bytes are compared rather than descriptions, so the order of the records and styles
        // counts too.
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
    // Two moves and six edge ends make the 8 vertices; the square's last corner is not merged with
    // its first.
    EXPECT_EQ(g.vertices.size(), 8u);  // every move and edge end makes a vertex
    EXPECT_EQ(g.controlPoints.size(), 2u);
    EXPECT_EQ(g.fillStyles.GetCount(), 2);
    // Style tables count from 1, because index 0 in a record means no style.
    EXPECT_EQ(g.lineStyles.GetAt(1)->GetWidth(), 40);
    CTwipsRect r;
    p.outline.GetBounds(r);
    // This is the xmax from the tag's header, 20 more than the rightmost vertex at x = 2000.
    EXPECT_EQ(r.xmax, 2020);
    // The square's fill is found inside it.
    EXPECT_EQ(GetFillIndexAt(p.outline.GetGroupsBegin(), 500, 500), 1);
    // This point lies between the two curves, but no edge joins (1200, 1000) to (1200, 0), so fill
    // 2 is not reported here.
    EXPECT_EQ(GetFillIndexAt(p.outline.GetGroupsBegin(), 1500, 500), 0);
}


TEST(ShapeRecordWalker, RefusesWhatIsNotAWholeShapeTag) {
    CShapeRecordWalker walker;
    EXPECT_FALSE(walker.Parse(10, nullptr));
    // A tag header takes two bytes, so one byte cannot even give a code and a length.
    const uint8_t one[1] = {0};
    EXPECT_FALSE(walker.Parse(1, one));
    // A long length without its four bytes.
    const uint8_t longHeader[4] = {static_cast<uint8_t>(0x3F | ((32 << 6) & 0xFF)), static_cast<uint8_t>((32 << 6) >> 8), 0, 0};
    // 32 << 6 is 0x0800, so the header bytes are 0x3F and 0x08. The low six bits are 63, which
    // announces a 32-bit length, but two bytes are left where four are needed.
    EXPECT_FALSE(walker.Parse(4, longHeader));
    std::vector<uint8_t> bytes = shape_tag::Encode(SquareAndArc(32));
    EXPECT_FALSE(walker.Parse(static_cast<int32_t>(bytes.size()) - 1, bytes.data()));  // shorter than announced
    // The same walker has refused four inputs by now and must hold no outline from them.
    EXPECT_FALSE(walker.GetOutline().IsSet());
}

// A DefineShape4 as other writers make it: edge bounds and a flag byte with
// a reserved bit set, a focal gradient whose count byte carries a spread
// mode, a mitre line with its limit and a line painted with a fill.
std::vector<uint8_t> ShapeFourSquare() {
    // The body is written first and the tag header put in front at the end, because the header
    // needs the body's size.
    shape_tag::BitWriter w;
    w.U16(5);
    for (int rect = 0; rect < 2; ++rect) {
        // A rectangle takes 5 + 4 * 12 = 53 bits, which is not a whole number of bytes, so the
        // second one has to be aligned before it starts.
        w.Align();
        w.Bits(12, 5);
        for (uint32_t v : {0u, 1000u, 0u, 1000u}) w.Bits(v, 12);
    }
    w.U8(0x80);
    w.U8(2);
    w.U8(0x13);  // focal gradient: identity matrix, two stops, focal point
    w.Align();
    // No scale bit, no rotate bit and a five bit translation width of 0: that is the identity
    // matrix.
    w.Bits(0, 7);
    // The stop count is in the low four bits. A reader that took the whole byte would expect 0x42
    // = 66 stops and lose its place in the data.
    w.U8(0x40 | 2);
    // Each stop is a ratio and then RGBA: opaque red at 0, opaque blue at 255.
    for (uint32_t v : {0u, 0xFFu, 0u, 0u, 0xFFu, 255u, 0u, 0u, 0xFFu, 0xFFu}) w.U8(v);
    // The focal point is 8.8 fixed point, so 0x80 is 0.5. It follows the stops and must be
    // consumed, or the next fill's type would be read from its bytes.
    w.U16(0x80);
    for (uint32_t v : {0u, 0u, 0xFFu, 0u, 0x80u}) w.U8(v);  // solid green, half alpha
    w.U8(2);
    w.U16(40);
    w.U16(0x20);  // mitre join
    // The limit, 3.0 in 8.8 fixed point, is present because the join is a mitre; the second line
    // has no such field.
    w.U16(3 << 8);
    for (uint32_t v : {0x11u, 0x22u, 0x33u, 0xFFu}) w.U8(v);
    w.U16(20);
    w.U16(0x08);  // painted with a fill
    // A complete fill style, type 0 and then RGBA, stands where the first line has its plain
    // colour.
    for (uint32_t v : {0u, 0x44u, 0x55u, 0x66u, 0xFFu}) w.U8(v);
    w.Align();
    // From here on fill and line indices are two bits wide each, enough for index 2.
    w.Bits(2, 4);
    w.Bits(2, 4);
    w.Bits(0, 1);
    // A style change record: a 0 bit, then the flags 13 for move, fill1 and line. The values
    // follow in that order: a one bit wide move to (0, 0), fill1 = 2, line = 1.
    w.Bits(1 | 4 | 8, 5);
    w.Bits(1, 5);
    w.Bits(0, 1), w.Bits(0, 1);
    w.Bits(2, 2), w.Bits(1, 2);
    for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{1000, 0}, {0, 1000}, {-1000, 0}, {0, -1000}}) {
        // Edge bit, straight bit, width - 2 in four bits, then the bit that says both deltas
        // follow. Negative deltas go in as two's complement: -1000 is 0xC18 in 12 bits.
        w.Bits(1, 1), w.Bits(1, 1), w.Bits(12 - 2, 4), w.Bits(1, 1);
        w.Bits(static_cast<uint32_t>(dx), 12), w.Bits(static_cast<uint32_t>(dy), 12);
    }
    // Six zero bits, a style change without flags, are the end record.
    w.Bits(0, 6);
    w.Align();
    // 83 << 6 | 63 is 0x14FF, stored low byte first as FF 14. With the 32-bit length after it, the
    // body starts at byte 6, which the cutting loop in the next test relies on.
    const uint32_t header = (83u << 6) | 63u;
    std::vector<uint8_t> tag = {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8)};
    for (int i = 0; i < 4; ++i) tag.push_back(static_cast<uint8_t>(w.bytes.size() >> (8 * i)));
    tag.insert(tag.end(), w.bytes.begin(), w.bytes.end());
    return tag;
}

TEST(ShapeRecordWalker, ReadsDefineShapeFour) {
    const std::vector<uint8_t> bytes = ShapeFourSquare();
    Parsed p(bytes);
    ASSERT_TRUE(p.ok);
    COutlineGroup& g = p.Group();
    ASSERT_EQ(g.fillStyles.GetCount(), 2);
    // The focal gradient is kept as a radial one.
    EXPECT_EQ(g.fillStyles.GetAt(1)->GetFillType(), kRenderFillRadialGradient);
    EXPECT_EQ(static_cast<CRenderSolidFill*>(g.fillStyles.GetAt(2))->GetColor().GetARGB(), 0x8000FF00u);
    ASSERT_EQ(g.lineStyles.GetCount(), 2);
    EXPECT_EQ(g.lineStyles.GetAt(1)->GetWidth(), 40);
    EXPECT_EQ(g.lineStyles.GetAt(1)->GetColor().GetARGB(), 0xFF112233u);
    // The line painted with a fill takes its colour from that solid fill.
    EXPECT_EQ(g.lineStyles.GetAt(2)->GetColor().GetARGB(), 0xFF445566u);
    EXPECT_EQ(g.EdgeCount(), 4);
    EXPECT_EQ(GetFillIndexAt(p.outline.GetGroupsBegin(), 500, 500), 2);
    // Cut anywhere, the tag fails without reading past its end.
    for (size_t cut = 1; cut + 6 < bytes.size(); ++cut) {
        // The last cut leaves one body byte, a tag of 7 bytes. The length at offset 2 is rewritten
        // to match, so Parse has to notice the missing data itself instead of a wrong length.
        std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - static_cast<long>(cut));
        const uint32_t length = static_cast<uint32_t>(shorter.size() - 6);
        for (int i = 0; i < 4; ++i) shorter[2 + i] = static_cast<uint8_t>(length >> (8 * i));
        CShapeRecordWalker walker;
        EXPECT_FALSE(walker.Parse(static_cast<int32_t>(shorter.size()), shorter.data())) << cut;
    }
}

TEST(ShapeRecordWalker, RecordsRunningPastTheTagFail) {
    std::vector<uint8_t> bytes = shape_tag::Encode(SquareAndArc(22));
    // Cut the body short and announce the shorter length: the records end
    // before their end record.
    for (size_t cut = 1; cut < bytes.size() - 2; ++cut) {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - static_cast<long>(cut));
        // This writes the short header form, so the body must stay under 63 bytes: a larger size
        // would spill out of the six length bits, and 63 itself announces the long form.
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
    // 255 is the smallest count that needs the longer form, because the byte 0xFF is taken as its
    // marker.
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
    // The type is asserted before the cast, since static_cast does not check what the object is.
    ASSERT_EQ(g.fillStyles.GetAt(2)->GetFillType(), kRenderFillLinearGradient);
    EXPECT_TRUE(static_cast<CRenderGradientFill*>(g.fillStyles.GetAt(2))->GetStops().empty());
    // The missing image still takes place 3 in the table, so indices after it would not shift.
    ASSERT_EQ(g.fillStyles.GetAt(3)->GetFillType(), kRenderFillSolid);
    EXPECT_EQ(static_cast<CRenderSolidFill*>(g.fillStyles.GetAt(3))->GetColor().GetARGB(), 0u);  // transparent
}

TEST(ShapeRecordWalker, EdgeBeforeAnyMoveStartsAtThePen) {
    Shape s;
    s.code = 2;
    // The pen starts at (0, 0), so the first path runs over (100, 0) to (100, 100) and the second
    // from (500, 500) to (510, 510).
    s.records = {LineBy(100, 0), LineBy(0, 100), Move(500, 500), LineBy(10, 10)};
    Parsed p(shape_tag::Encode(s));
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.GroupCount(), 1);  // made by the first edge
    COutlineGroup& g = p.Group();
    EXPECT_EQ(g.PathCount(), 2);
    // PathHead() is not an edge to inspect itself: the path's first real edge is its pathNext.
    const COutlineEdge* first = g.GetPathsBegin().PathHead()->pathNext;
    EXPECT_EQ(first->start->x, 0);
    EXPECT_EQ(first->start->y, 0);
    EXPECT_EQ(first->pathNext->end->y, 100);
}

TEST(ShapeRecordWalker, NewStylesApplyToTheMoveAndIndicesOfTheirRecord) {
    Shape s = SquareAndArc(22);
    // Flags 21: new styles, a move and a fill index in one record. The styles have to be switched
    // first, so that the starting vertex lands in the new group and fill 1 means the blue of the
    // new table.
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
    // The last StylesOnly record had already set the line to 0 and this record selects none.
    EXPECT_EQ(e->line, 0);
}

// ---------------------------------------------------------------------------
// Walking shape elements

CRGBA Rgba(uint32_t argb) {
    // 0x80FF0000 becomes red 255, green 0, blue 0, alpha 128.
    return CRGBA(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
                 static_cast<uint8_t>(argb >> 24));
}

uint32_t Argb(const CRGBA& c) {
    // The channels are widened before the shift: a plain byte is promoted to int, and an alpha of
    // 128 or more shifted by 24 would not fit one.
    return (uint32_t{c.a} << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

std::unique_ptr<CFillStyle> SolidStyle(uint32_t argb) {
    auto f = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    f->color = Rgba(argb);
    return f;
}

std::unique_ptr<CLineStyle> LineStyle(int32_t width, uint32_t argb) {
    auto l = std::make_unique<CLineStyle>();
    l->width = width;
    l->color = Rgba(argb);
    return l;
}

// A negative index leaves that style unselected, while 0 selects "no style". MoveRecord(1200, 0,
// 2, 0, -1) sets fill 2, clears fill1 and keeps the current line.
std::unique_ptr<CStyleChangeRecord> MoveRecord(int32_t x, int32_t y, int fill0, int fill1, int line) {
    auto r = std::make_unique<CStyleChangeRecord>();
    r->hasMoveTo = 1;
    r->moveX = x, r->moveY = y;
    if (fill0 >= 0) r->hasFillStyle0 = 1, r->fillStyle0 = static_cast<uint32_t>(fill0);
    if (fill1 >= 0) r->hasFillStyle1 = 1, r->fillStyle1 = static_cast<uint32_t>(fill1);
    if (line >= 0) r->hasLineStyle = 1, r->lineStyle = static_cast<uint32_t>(line);
    return r;
}

// The element's styles and records in the description the encoder writes.
void DescribeStyles(const std::vector<std::unique_ptr<CFillStyle>>& fills,
                    const std::vector<std::unique_ptr<CLineStyle>>& lines, std::vector<Fill>& outFills,
                    std::vector<Line>& outLines) {
    // Bitmap fills have no branch of their own and would be described by their colour, so this
    // suits elements with solid and gradient fills. A gradient fill must have its definition set,
    // as it is read without a null check.
    for (const auto& f : fills) {
        Fill d;
        if (f->IsGradient()) {
            d.type = f->type == CFillStyle::kLinearGradient ? 0x10 : 0x12;
            const CMatrix& m = f->gradientMatrix;
            // CAffineMatrix wants the two skews between the scales, so the members are passed in
            // that order.
            d.matrix = CAffineMatrix(m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY, m.translateX, m.translateY);
            for (const auto& r : f->gradient->records)
                d.stops.push_back({Argb(r->color), static_cast<uint8_t>(r->ratio)});
        } else {
            d.color = Argb(f->color);
        }
        outFills.push_back(d);
    }
    for (const auto& l : lines) outLines.push_back(Line{static_cast<uint16_t>(l->width), Argb(l->color)});
}

Shape DescribeElement(const CShapeElement& e) {
    Shape s;
    s.xmin = e.bounds.left, s.xmax = e.bounds.right, s.ymin = e.bounds.top, s.ymax = e.bounds.bottom;
    DescribeStyles(e.fillStyles, e.lineStyles, s.fills, s.lines);
    for (const auto& rec : e.records) {
        Record r;
        if (rec->kind == CShapeRecord::kStyleChange) {
            const auto& c = static_cast<const CStyleChangeRecord&>(*rec);
            r.kind = shape_tag::kStyle;
            // Rebuilds the encoder's flag bits from the record's separate has... members.
            r.flags = (c.hasMoveTo ? 1u : 0u) | (c.hasFillStyle0 ? 2u : 0u) | (c.hasFillStyle1 ? 4u : 0u) |
                      (c.hasLineStyle ? 8u : 0u) | (c.hasNewStyles ? 16u : 0u);
            r.x = c.moveX, r.y = c.moveY, r.fill0 = c.fillStyle0, r.fill1 = c.fillStyle1, r.line = c.lineStyle;
            if (c.hasNewStyles) DescribeStyles(c.newFillStyles, c.newLineStyles, r.fills, r.lines);
        } else if (rec->kind == CShapeRecord::kStraightEdge) {
            const auto& l = static_cast<const CStraightEdgeRecord&>(*rec);
            r = LineBy(l.deltaX, l.deltaY);
        } else {
            // What is neither a style change nor a straight edge is taken to be a curve.
            const auto& c = static_cast<const CCurvedEdgeRecord&>(*rec);
            r = CurveBy(c.controlDeltaX, c.controlDeltaY, c.anchorDeltaX, c.anchorDeltaY);
        }
        s.records.push_back(r);
    }
    return s;
}

struct Walked {
    CShapeRecordWalker walker;
    CStagePos outline;
    // Takes the element by non-const reference because Walk may rewrite its fills. The check is
    // EXPECT_TRUE because gtest's fatal assertions return from the function, which a constructor
    // does not allow.
    explicit Walked(CShapeElement& e) {
        EXPECT_TRUE(walker.Walk(e));
        outline = walker.TakeOutline();
    }
    ~Walked() { outline.DeleteShape(true, true); }
    COutlineGroup& Group(int index = 0) const {
        CStagePos g = outline.GetGroupsBegin();
        for (int i = 0; i < index; ++i) g = g.Next();
        return *g.Group();
    }
};

TEST(ShapeRecordWalker, WalkedElementStoresBackToTheSameRecords) {
    CShapeElement e;
    e.bounds = CElementRect{-20, -30, 2020, 1020};
    e.fillStyles.push_back(SolidStyle(0xFFFF0000u));
    auto gradient = std::make_unique<CFillStyle>(CFillStyle::kRadialGradient);
    gradient->gradient = std::make_unique<CGradient>();
    gradient->gradient->AddRecord(std::make_unique<CGradientRecord>(0, Rgba(0x80FF0000u)));
    gradient->gradient->AddRecord(std::make_unique<CGradientRecord>(255, Rgba(0xFF00FF00u)));
    // The scales 0.5 and 0.25 and the skews 0.125 and -0.125 all differ, so a mixed up order would
    // show in the bytes.
    gradient->gradientMatrix = CMatrix(0.5f, 0.25f, 0.125f, -0.125f, 1000, 500);
    e.fillStyles.push_back(std::move(gradient));
    e.lineStyles.push_back(LineStyle(40, 0xFF000000u));
    e.AddRecord(MoveRecord(0, 0, -1, 1, 1));
    e.AddRecord(std::make_unique<CStraightEdgeRecord>(1000, 0));
    e.AddRecord(std::make_unique<CStraightEdgeRecord>(0, 1000));
    e.AddRecord(std::make_unique<CStraightEdgeRecord>(-1000, -1000));
    e.AddRecord(MoveRecord(1200, 0, 2, 0, -1));
    e.AddRecord(std::make_unique<CCurvedEdgeRecord>(400, -300, 400, 300));
    auto styles = std::make_unique<CStyleChangeRecord>();
    styles->hasLineStyle = 1;
    // Index 0 with the flag set removes the stroke for the next curve in the same path.
    styles->lineStyle = 0;
    e.AddRecord(std::move(styles));
    e.AddRecord(std::make_unique<CCurvedEdgeRecord>(-100, 500, -700, 500));
    auto group = std::make_unique<CStyleChangeRecord>();
    // The group starts in a record without a move, so the indices 1 and 1 of the next record refer
    // to the blue fill and the 20 wide line.
    group->hasNewStyles = 1;
    group->newFillStyles.push_back(SolidStyle(0xFF0000FFu));
    group->newLineStyles.push_back(LineStyle(20, 0xFF123456u));
    e.AddRecord(std::move(group));
    e.AddRecord(MoveRecord(-500, 2000, -1, 1, 1));
    e.AddRecord(std::make_unique<CStraightEdgeRecord>(3000, 7));
    e.AddRecord(std::make_unique<CStraightEdgeRecord>(-3000, -7));

    Walked w(e);
    EXPECT_EQ(w.Group(0).PathCount(), 2);
    EXPECT_EQ(w.Group(1).PathCount(), 1);
    const Shape expected = DescribeElement(e);
    // Code and id are taken from the expected description, so both sides are encoded in the same
    // version.
    const Shape back = shape_tag::Describe(w.outline, expected.code, expected.id);
    EXPECT_EQ(shape_tag::Encode(back), shape_tag::Encode(expected));
}

// A 2 x 2 BMP: bottom row red, green; top row blue, white.
std::unique_ptr<uint8_t[]> TinyBmp(int32_t& length) {
    // Two 3-byte pixels are padded to an 8-byte row, so the file is 54 + 2 * 8 = 70 bytes, the
    // size given in its header.
    const uint8_t bytes[] = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,
        0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // info header
        0, 0, 0xFF, 0, 0xFF, 0, 0, 0,                               // bottom row (BGR)
        0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0};                         // top row
    length = sizeof(bytes);
    auto out = std::make_unique<uint8_t[]>(sizeof(bytes));
    std::memcpy(out.get(), bytes, sizeof(bytes));
    return out;
}

TEST(ShapeRecordWalker, WalkNormalisesFillsThatCannotBeDrawn) {
    CImageElement image;
    int32_t length = 0;
    // Kept as a separate statement: inside the SetImageData call, length could be read before
    // TinyBmp had set it.
    auto bmp = TinyBmp(length);
    image.SetImageData(std::move(bmp), length, 3);
    ASSERT_EQ(image.width, 2);
    // The fills hold plain pointers to image and other, so both are declared before the element
    // and outlive it.
    CShapeElement other;

    CShapeElement e;
    e.fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kNone));
    e.fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kLinearGradient));  // no definition
    auto wrongKind = std::make_unique<CFillStyle>(CFillStyle::kTiledBitmap);
    wrongKind->bitmap = &other;  // a shape, not an image
    e.fillStyles.push_back(std::move(wrongKind));
    e.fillStyles.push_back(std::make_unique<CFillStyle>(7));
    auto bitmap = std::make_unique<CFillStyle>(CFillStyle::kClippedBitmap);
    bitmap->bitmap = &image;
    bitmap->bitmapMatrix = CMatrix(20.0f, 20.0f, 0, 0, 100, 200);
    e.fillStyles.push_back(std::move(bitmap));
    e.AddRecord(MoveRecord(0, 0, -1, 5, -1));
    e.AddRecord(std::make_unique<CStraightEdgeRecord>(40, 0));

    Walked w(e);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Walk changes the element itself: these three fills become transparent solids there as
        // well as in the outline.
        EXPECT_EQ(e.fillStyles[static_cast<size_t>(i)]->type, CFillStyle::kSolid);
        EXPECT_EQ(e.fillStyles[static_cast<size_t>(i)]->color, CRGBA(0, 0, 0, 0));
        const CRenderFill* paint = w.Group().fillStyles.GetAt(i + 1);
        ASSERT_NE(paint, nullptr);
        EXPECT_EQ(static_cast<const CRenderSolidFill*>(paint)->GetColor().GetARGB(), 0u);
    }
    EXPECT_EQ(e.fillStyles[3]->type, 7);  // unknown types stay, with an empty place
    // The place stays null but is still counted, so the bitmap fill keeps index 5, the one the
    // move record selects.
    EXPECT_EQ(w.Group().fillStyles.GetAt(4), nullptr);
    EXPECT_EQ(w.Group().fillStyles.GetCount(), 5);
    const auto* paint = static_cast<const CRenderBitmapFill*>(w.Group().fillStyles.GetAt(5));
    ASSERT_EQ(paint->GetFillType(), kRenderFillClampedBitmap);
    // CMatrix takes both scales first, CAffineMatrix has them first and fourth.
    EXPECT_EQ(paint->GetMatrix(), CAffineMatrix(20.0f, 0, 0, 20.0f, 100, 200));
    const CRenderBitmap* pixels = paint->GetBitmap();
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(pixels->GetWidth(), 2);
    EXPECT_EQ(pixels->GetBits()[0], 0xFFFF0000u);  // bottom row first: red
    // Rows are two pixels wide, so index 2 is the start of the second stored row, the top one.
    EXPECT_EQ(pixels->GetBits()[2], 0xFF0000FFu);  // top left: blue
}

TEST(ShapeRecordWalker, ParsedBitmapFillsLookUpImagesOfTheContextLibrary) {
    CSerializeContext* context = CSerializeContext::Instance();
    ASSERT_NE(context, nullptr);
    auto image = std::make_unique<CImageElement>();
    int32_t length = 0;
    auto bmp = TinyBmp(length);
    image->SetImageData(std::move(bmp), length, 3);
    image->characterId = 5;
    context->currentLibrary->Add(std::move(image), false);
    // Its id exists in the library but belongs to a shape, so the lookup succeeds and the kind has
    // to be checked.
    auto shape = std::make_unique<CShapeElement>();
    shape->characterId = 6;
    context->currentLibrary->Add(std::move(shape), false);

    Shape s = SquareAndArc(32);
    Fill tiled;
    tiled.type = 0x40;
    tiled.bitmapId = 5;
    tiled.matrix = CAffineMatrix(20.0f, 0, 0, 20.0f, 0, 0);
    Fill notImage;
    notImage.type = 0x41;
    notImage.bitmapId = 6;
    s.fills = {tiled, notImage};
    {
        // The inner scope deletes the outline before FreeInstance drops the context and its
        // library.
        Parsed p(shape_tag::Encode(s));
        ASSERT_TRUE(p.ok);
        const CRenderFill* first = p.Group().fillStyles.GetAt(1);
        ASSERT_EQ(first->GetFillType(), kRenderFillTiledBitmap);
        EXPECT_EQ(static_cast<const CRenderBitmapFill*>(first)->GetBitmap()->GetHeight(), 2);
        EXPECT_EQ(first->GetMatrix().a, 20.0f);
        ASSERT_EQ(p.Group().fillStyles.GetAt(2)->GetFillType(), kRenderFillSolid);
    }
    CSerializeContext::FreeInstance();
}

}  // namespace

/*
 * Checks, byte for byte, how shapes are encoded: style tables, style changes, straight and curved
 * edges, and the index widths that tie records to styles. The tests write an object through
 * Written and compare the result with bytes listed by hand, packed from (value, width) pairs, or
 * written by an equivalent shape. A shape gets its styles first, then NewStyleGroup, then its
 * records, because the index fields in the records are sized from the styles. Shape tags draw
 * their ids from a counter that outlives a test, so tests that compare ids reset it or read the id
 * back.
 */
#include "Tessel/swf/writer/swf_shape.h"

#include <gtest/gtest.h>

#include "Tessel/swf/writer/test_bytes.h"

namespace {

using tessel_test::Bytes;
using tessel_test::Contents;

using Fields = std::initializer_list<std::pair<uint32_t, int>>;

// Fields are packed from the high bit of each byte down and the last byte is padded with zeros, so
// {1, 1}, {0, 1} alone gives 0x80.
std::vector<uint8_t> BitsOf(Fields fields) {
    CSwfStream s;
    for (auto [v, n] : fields) s.WriteBits(v, n);
    s.FlushBits();
    return Contents(s);
}

// The flush matters for records that end in the middle of a byte, as edges do: Contents sees
// complete bytes, so without it the tail would be lost. Where the output already ends on a byte
// boundary the flush adds nothing.
template <typename Record>
std::vector<uint8_t> Written(Record& record) {
    CSwfStream s;
    record.Write(s);
    s.FlushBits();
    return Contents(s);
}

// Arguments go left, top, right, bottom, which is not the order in which the fields are written
// (left, right, top, bottom).
std::unique_ptr<CTwipsRect> Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    auto rect = std::make_unique<CTwipsRect>();
    rect->Set(l, t, r, b);
    return rect;
}

class SwfShapeTest : public ::testing::Test {
protected:
    // The counter is static, so ids used here would otherwise shift those of a later test in the
    // same process.
    void TearDown() override { CSwfTag::ResetCharacterId(); }
};

TEST_F(SwfShapeTest, OneSolidFillShape) {
    CSwfTag::ResetCharacterId();
    CSwfDefineShapeTag shape(Rect(0, 0, 100, 0));
    EXPECT_EQ(shape.GetCharacterId(), 1);
    // The returned index counts from 1 and is the number that a style change record uses to select
    // the fill.
    EXPECT_EQ(shape.AddSolidFill(std::make_unique<CSwfColor>(255, 0, 0, 128)), 1);  // RGBA forced to RGB
    shape.NewStyleGroup();
    // The flags stand for new styles, line, fill 1, fill 0 and move, in that order; the numbers
    // are the move's x and y, then the indexes of fill 0, fill 1 and line. A value whose flag is
    // off is not written, so of the three indexes just fill 0's appears in the expected bits.
    shape.AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, false, false, true, true, 0, 0, 1, 0, 0, nullptr,
                                                            nullptr));
    shape.AddRecord(std::make_unique<CSwfStraightEdgeRecord>(100, 0));
    shape.AddRecord(std::make_unique<CSwfEndShapeRecord>());
    auto bytes = Written(shape);

    CSwfStream expected;
    expected.WriteUI16(1);
    WriteSwf(*Rect(0, 0, 100, 0), expected);
    for (int b : {1, 0x00, 255, 0, 0, 0}) expected.WriteByte(b);  // one fill of three colour bytes, no lines
    // The move to (0, 0) still takes two 1-bit fields. The edge's 100 needs 7 bits and a sign, and
    // the width 8 is stored as 8 - 2 = 6. The index widths, style change, edge and end record make
    // 8 + 14 + 16 + 6 = 44 bits, padded to 6 bytes.
    for (auto [v, n] : Fields{{1, 4}, {0, 4},                        // NumFillBits 1, NumLineBits 0
                              {0, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 1}, {1, 5}, {0, 1}, {0, 1}, {1, 1},
                              {1, 1}, {1, 1}, {6, 4}, {0, 1}, {0, 1}, {100, 8},  // horizontal edge of 8 bits
                              {0, 6}})
        expected.WriteBits(v, n);
    expected.FlushBits();
    auto body = Contents(expected);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 2, bytes.end()), body);
    // The body is 2 + 5 + 6 + 6 = 19 bytes (id, bounds, styles, bits), below 63, so its length
    // fits the low six bits of a two-byte header, under tag code 2.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, (2 << 6) | int(body.size()));
}

// An edge stores its width minus 2 in 4 bits, then a bit that says whether both deltas follow; if
// not, one more bit picks vertical (1) or horizontal (0). The width is that of the larger delta
// plus a sign bit: 5 takes 3 + 1 = 4 and is stored as 2, while -9 counts as 8 and takes 4 + 1 = 5,
// stored as 3.
TEST_F(SwfShapeTest, StraightEdgeForms) {
    struct Case {
        int32_t dx, dy;
        std::vector<uint8_t> bytes;
    } cases[] = {
        // Zero length is a vertical edge of the smallest width, 2.
        {0, 0, BitsOf({{1, 1}, {1, 1}, {0, 4}, {0, 1}, {1, 1}, {0, 2}})},
        {0, -3, BitsOf({{1, 1}, {1, 1}, {1, 4}, {0, 1}, {1, 1}, {uint32_t(-3), 3}})},
        {5, 0, BitsOf({{1, 1}, {1, 1}, {2, 4}, {0, 1}, {0, 1}, {5, 4}})},
        {5, -9, BitsOf({{1, 1}, {1, 1}, {3, 4}, {1, 1}, {5, 5}, {uint32_t(-9), 5}})},
        // 40000 needs 17 bits: the field holds 15.
        {40000, 0, BitsOf({{1, 1}, {1, 1}, {15, 4}, {0, 1}, {0, 1}, {40000, 17}})},
        // Beyond 17 bits the width stays 17 and the value becomes all ones.
        {200000, 0, BitsOf({{1, 1}, {1, 1}, {15, 4}, {0, 1}, {0, 1}, {0x1FFFF, 17}})},
    };
    for (const auto& c : cases) {
        CSwfStraightEdgeRecord edge(c.dx, c.dy);
        EXPECT_EQ(Written(edge), c.bytes) << c.dx << "," << c.dy;
    }
    // A curve has no short forms: all four deltas are written at the width of the largest, here 5
    // bits for 10 and -10, even where one is 0.
    CSwfCurvedEdgeRecord curve(10, -10, 3, 0);
    EXPECT_EQ(Written(curve),
              BitsOf({{1, 1}, {0, 1}, {3, 4}, {10, 5}, {uint32_t(-10), 5}, {3, 5}, {0, 5}}));
}

// Edges added to a shape one by one are held as the bits they are written
// as: the shape writes the same bytes as with a record an edge, whatever bit
// the run starts at, runs end at any other record, and the odd edges (too
// long for their field, zero, vertical) are written as their records write them.
TEST_F(SwfShapeTest, EdgesAddedByDeltasWriteAsTheirRecords) {
    // For a straight edge a and b are the deltas, and c and d are ignored. A curve passes all four
    // on, the control deltas before the anchor deltas.
    struct Edge {
        bool curved;
        int32_t a, b, c, d;
    };
    // -65536 and 65535 are the extremes that 17 signed bits can hold, so that curve is the widest
    // that keeps its values. -70000 needs 18 bits and turns into all ones, while the 3 beside it
    // is kept.
    const std::vector<Edge> edges{
        {false, 0, 0, 0, 0},      {false, 0, -3, 0, 0},    {false, 5, 0, 0, 0},   {false, 5, -9, 0, 0},
        {true, 10, -10, 3, 0},    {false, 40000, 0, 0, 0}, {true, -65536, 65535, 1, -1},
        {false, 200000, 0, 0, 0}, {false, -70000, 3, 0, 0}, {true, 0, 0, 0, 0},
    };
    // Moved to (17, 3) before each group of edges, for a run to start past
    // a record of an odd number of bits.
    auto move = [] {
        // Six flag bits, a 5-bit width and two 6-bit values (17 needs 5 bits and a sign) make 23
        // bits. After the 8 bits of index widths, the first run therefore starts at bit 31, one
        // short of a byte boundary.
        return std::make_unique<CSwfStyleChangeRecord>(false, false, false, false, true, 17, 3, 0, 0, 0, nullptr, nullptr);
    };
    // A group of 1 ends the run after each edge, a group of 3 splits the ten edges into 3, 3, 3
    // and 1, and the last size keeps them all in one run.
    for (const std::size_t group : {std::size_t{1}, std::size_t{3}, edges.size()}) {
        SCOPED_TRACE(group);
        // Both shapes take the same character id.
        CSwfTag::ResetCharacterId();
        CSwfDefineShapeTag records(Rect(0, 0, 100, 100));
        CSwfTag::ResetCharacterId();
        CSwfDefineShapeTag runs(Rect(0, 0, 100, 100));
        for (CSwfDefineShapeTag* shape : {&records, &runs}) {
            shape->AddSolidFill(std::make_unique<CSwfColor>(1, 2, 3, 255));
            shape->NewStyleGroup();
        }
        for (std::size_t i = 0; i < edges.size(); ++i) {
            if (i % group == 0) {
                records.AddRecord(move());
                runs.AddRecord(move());
            }
            const Edge& e = edges[i];
            if (e.curved) {
                records.AddRecord(std::make_unique<CSwfCurvedEdgeRecord>(e.a, e.b, e.c, e.d));
                runs.AddCurvedEdge(e.a, e.b, e.c, e.d);
            } else {
                records.AddRecord(std::make_unique<CSwfStraightEdgeRecord>(e.a, e.b));
                runs.AddStraightEdge(e.a, e.b);
            }
        }
        // The end record also closes the last run, which no further move follows.
        records.AddRecord(std::make_unique<CSwfEndShapeRecord>());
        runs.AddRecord(std::make_unique<CSwfEndShapeRecord>());
        EXPECT_EQ(Written(runs), Written(records));
    }
}

TEST_F(SwfShapeTest, StyleArraysAndFills) {
    CSwfFillStyleArray many;
    // From 255 styles on, the count is written as 0xFF and a 16-bit number, low byte first: 300 is
    // 0x012C. Each fill adds a type byte and three colour bytes.
    for (int i = 0; i < 300; ++i) many.Add(std::make_unique<CSwfSolidFill>(std::make_unique<CSwfColor>(1, 2, 3)));
    auto bytes = Written(many);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7), Bytes({0xFF, 0x2C, 0x01, 0, 1, 2, 3}));
    EXPECT_EQ(bytes.size(), 3u + 300 * 4);

    CSwfFillStyleArray few;
    // The flag selects the fill type: false gives 0x41 and true gives 0x40. The identity matrix
    // after the bitmap id is a single zero byte.
    few.Add(std::make_unique<CSwfBitmapFill>(false, 7, std::make_unique<CSwfMatrix>()));
    few.Add(std::make_unique<CSwfBitmapFill>(true, 7, std::make_unique<CSwfMatrix>()));
    auto gradient = std::make_unique<CSwfGradient>();
    // Each gradient colour keeps its own length, so the first record has three colour bytes and
    // the second four. The gradient without records below is written as a zero count.
    gradient->Add(std::make_unique<CSwfGradientRecord>(0, std::make_unique<CSwfColor>(0, 0, 0)));
    gradient->Add(std::make_unique<CSwfGradientRecord>(255, std::make_unique<CSwfColor>(9, 9, 9, 9)));
    few.Add(std::make_unique<CSwfGradientFill>(true, std::make_unique<CSwfMatrix>(), std::move(gradient)));
    few.Add(std::make_unique<CSwfGradientFill>(false, std::make_unique<CSwfMatrix>(), std::make_unique<CSwfGradient>()));
    EXPECT_EQ(Written(few), Bytes({4, 0x41, 7, 0, 0, 0x40, 7, 0, 0, 0x10, 0, 2, 0, 0, 0, 0, 255, 9, 9, 9, 9, 0x12, 0, 0}));

    CSwfLineStyleArray lines;
    lines.Add(std::make_unique<CSwfLineStyle>(20, std::make_unique<CSwfColor>(1, 2, 3)));
    EXPECT_EQ(Written(lines), Bytes({1, 20, 0, 1, 2, 3}));
}

// Index widths belong to the style group in force, so a record that brings new styles changes how
// the records after it are read. Four fills need 3 bits for indexes 0 to 4, and three fills need
// 2.
TEST_F(SwfShapeTest, IndexWidthsFollowStyleGroups) {
    CSwfDefineShape3Tag shape(Rect(0, 0, 10, 10));
    for (int i = 0; i < 4; ++i) shape.AddSolidFill(std::make_unique<CSwfColor>(0, 0, 0));
    EXPECT_EQ(shape.AddLineStyleRGBA(20, std::make_unique<CSwfColor>(1, 2, 3)), 1);
    shape.NewStyleGroup();  // 4 fills: 3 bits; 1 line: 1 bit

    auto fills = std::make_unique<CSwfFillStyleArray>();
    for (int i = 0; i < 3; ++i) fills->Add(std::make_unique<CSwfSolidFill>(std::make_unique<CSwfColor>(5, 5, 5)));
    auto lineArray = std::make_unique<CSwfLineStyleArray>();
    lineArray->Add(std::make_unique<CSwfLineStyle>(40, std::make_unique<CSwfColor>(6, 6, 6, 6)));
    // Written with the widths before it (3 and 1); records after it use 2 and 1.
    shape.AddRecord(std::make_unique<CSwfStyleChangeRecord>(true, true, false, true, false, 0, 0, 4, 0, 1,
                                                            std::move(fills), std::move(lineArray)));
    shape.AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, true, true, false, false, 0, 0, 0, 3, 1, nullptr,
                                                            nullptr));
    shape.AddRecord(std::make_unique<CSwfEndShapeRecord>());
    auto bytes = Written(shape);
    // The body comes to 56 bytes, so the header is still the short one. Another style or two would
    // push it to 63 and the header to six bytes.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, (32 << 6) | int(bytes.size() - 2));

    CSwfStream expected;
    expected.WriteUI16(shape.GetCharacterId());
    WriteSwf(*Rect(0, 0, 10, 10), expected);
    expected.WriteByte(4);
    for (int i = 0; i < 4; ++i)
        for (int b : {0, 0, 0, 0}) expected.WriteByte(b);
    for (int b : {1, 20, 0, 1, 2, 3, 255}) expected.WriteByte(b);  // RGBA line colour
    for (auto [v, n] : Fields{{3, 4}, {1, 4}, {0, 1}, {1, 1}, {1, 1}, {0, 1}, {1, 1}, {0, 1}, {4, 3}, {1, 1}})
        expected.WriteBits(v, n);
    // New style arrays start on a byte boundary: the 8 + 10 bits so far are padded to 3 bytes
    // before the fill count. The new index widths follow the arrays directly.
    expected.FlushBits();
    for (int b : {3, 0, 5, 5, 5, 0, 5, 5, 5, 0, 5, 5, 5, 1, 40, 0, 6, 6, 6, 6}) expected.WriteByte(b);
    for (auto [v, n] : Fields{{2, 4}, {1, 4},  // new widths: 3 fills, 1 line
                              {0, 1}, {0, 1}, {1, 1}, {1, 1}, {0, 1}, {0, 1}, {3, 2}, {1, 1}, {0, 6}})
        expected.WriteBits(v, n);
    expected.FlushBits();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 2, bytes.end()), Contents(expected));
}

// A bare CSwfShape writes no id, bounds or style arrays, and its index widths are whatever the
// caller set. With numFillBits left at 0 there would be no room for fill index 1. The curve's
// deltas of 1 take the smallest width, 2, stored as 0.
TEST_F(SwfShapeTest, GlyphShapeUsesItsOwnWidths) {
    CSwfShape glyph;
    glyph.numFillBits = 1;
    glyph.AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, false, false, true, true, 20, 20, 1, 0, 0,
                                                            nullptr, nullptr));
    glyph.AddRecord(std::make_unique<CSwfCurvedEdgeRecord>(1, 1, 1, 1));
    glyph.AddRecord(std::make_unique<CSwfEndShapeRecord>());
    EXPECT_EQ(Written(glyph), BitsOf({{1, 4}, {0, 4}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 1}, {6, 5},
                                      {20, 6}, {20, 6}, {1, 1}, {1, 1}, {0, 1}, {0, 4}, {1, 2}, {1, 2}, {1, 2},
                                      {1, 2}, {0, 6}}));
}

}  // namespace

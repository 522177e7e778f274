/*
 * Checks the tags for static text, edit fields and fonts, whose layouts depend on their contents:
 * bit widths, code sizes and offset sizes are chosen from the largest value present. Body writes a
 * tag and strips its header, so the expected bytes start at the character id or font id. Glyph
 * builds outlines of adjustable size, and GlyphSize measures the same outline written alone, from
 * which the font tests derive the offsets they expect. The id counter is reset around each test,
 * so the first tag that takes an id gets 1.
 */
#include "Tessel/swf/writer/swf_text.h"

#include <gtest/gtest.h>

#include "Tessel/swf/writer/test_bytes.h"

namespace {

using tessel_test::Bytes;
using tessel_test::Contents;

// The tag's body: the bytes after a short or long header.
std::vector<uint8_t> Body(CSwfTag& tag, uint16_t* code = nullptr) {
    CSwfStream s;
    tag.Write(s);
    auto bytes = Contents(s);
    // The low six bits hold the length, or 0x3F when a 32-bit length follows, which makes the
    // header six bytes instead of two. The upper ten bits are the tag code.
    const int header = bytes[0] | bytes[1] << 8;
    if (code) *code = static_cast<uint16_t>(header >> 6);
    const std::size_t skip = (header & 0x3F) == 0x3F ? 6 : 2;
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(skip), bytes.end());
}

std::unique_ptr<CTwipsRect> Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    auto rect = std::make_unique<CTwipsRect>();
    rect->Set(l, t, r, b);
    return rect;
}

// A glyph of the given number of bytes: straight edges of 8 bits each plus
// the header and end record.
std::unique_ptr<CSwfShape> Glyph(int edges) {
    auto glyph = std::make_unique<CSwfShape>();
    for (int i = 0; i < edges; ++i) glyph->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(1, 1));
    glyph->AddRecord(std::make_unique<CSwfEndShapeRecord>());
    return glyph;
}

std::size_t GlyphSize(int edges) {
    CSwfStream s;
    auto glyph = Glyph(edges);
    // The font tags write their glyphs with a fill index width of 1, so the glyph measured here,
    // and any glyph compared with theirs, must have it set too.
    glyph->numFillBits = 1;
    glyph->Write(s);
    return static_cast<std::size_t>(s.GetSize());
}

class SwfTextTest : public ::testing::Test {
protected:
    void SetUp() override { CSwfTag::ResetCharacterId(); }
    void TearDown() override { CSwfTag::ResetCharacterId(); }
};

// Glyph index and advance widths are written once, ahead of the records, so they must suit the
// largest value in the tag. Index 10 takes 4 bits and a sign, and advance 200 takes 8 and a sign,
// which gives 5 and 9.
TEST_F(SwfTextTest, DefineText2BitWidthsAndRecords) {
    CSwfDefineTextTag text(Rect(0, 0, 0, 0), std::make_unique<CSwfMatrix>());
    text.AddRecord(std::make_unique<CSwfTextStyleRecord>(true, true, true, false, 1, 240,
                                                         std::make_unique<CSwfColor>(0, 0, 0), 0, 0));
    auto run = std::make_unique<CSwfGlyphRecord>();
    run->AddGlyph(3, 200);
    run->AddGlyph(10, 180);
    EXPECT_EQ(run->GetGlyphBits(), 5);
    EXPECT_EQ(run->GetAdvanceBits(), 9);
    text.AddRecord(std::move(run));
    uint16_t code = 0;
    auto body = Body(text, &code);
    EXPECT_EQ(code, 33);

    CSwfStream expected;
    expected.WriteUI16(1);
    CTwipsRect empty;
    WriteSwf(empty, expected);
    expected.WriteByte(0);  // identity matrix
    expected.WriteByte(5);
    // The colour was given without alpha and is written with 255. The height comes after the x
    // offset, although the constructor takes it right after the font.
    expected.WriteByte(9);
    // Style: type 1, reserved, HasFont, HasColor, no Y, HasX; font, RGBA, x, height.
    for (int b : {0x8D, 1, 0, 0, 0, 0, 255, 0, 0, 240, 0}) expected.WriteByte(b);
    // A 0 bit marks a glyph run, followed by a 7-bit count and an (index, advance) pair per glyph.
    // These 8 + 28 = 36 bits are padded to a byte before the zero that ends the records.
    for (auto [v, n] : std::initializer_list<std::pair<uint32_t, int>>{
             {0, 1}, {2, 7}, {3, 5}, {200, 9}, {10, 5}, {180, 9}})
        expected.WriteBits(v, n);
    expected.FlushBits();
    expected.WriteByte(0);
    EXPECT_EQ(body, Contents(expected));

    // Without records both widths are 0 and the end byte follows at once.
    CSwfDefineTextTag none(Rect(0, 0, 0, 0), std::make_unique<CSwfMatrix>());
    EXPECT_EQ(Body(none), Bytes({2, 0, 0x08, 0x00, 0x00, 0, 0, 0}));  // id, empty RECT, identity
}

TEST_F(SwfTextTest, DefineEditTextOptionalParts) {
    // The eighth flag says whether there is an initial text, here the sole part that is on: 0x80
    // in the first flag byte. The variable name is written in either case and comes before the
    // text.
    CSwfDefineEditTextTag bare(Rect(0, 0, 0, 0), false, false, false, false, false, false, false, true, false, false,
                               false, false, false, false, 0, 0, nullptr, 0, 0, 0, 0, 0, 0,
                               std::make_unique<CSwfString>("v"), std::make_unique<CSwfString>("hi"));
    EXPECT_EQ(Body(bare), Bytes({1, 0, 0x08, 0x00, 0x80, 0x00, 'v', 0, 'h', 'i', 0}));

    // With every flag but the text's set, "unused" is dropped although a string is passed. The
    // colour gains an alpha of 255, and the numbers are written as 16-bit values apart from the
    // alignment byte.
    CSwfDefineEditTextTag full(Rect(0, 0, 0, 0), true, true, true, true, true, true, true, false, true, true, true,
                               true, true, true, 2, 240, std::make_unique<CSwfColor>(1, 2, 3), 50, 1, 10, 20, 30, 40,
                               std::make_unique<CSwfString>("x"), std::make_unique<CSwfString>("unused"));
    EXPECT_EQ(Body(full), Bytes({2, 0, 0x08, 0x00,
                                 0x7F, 0x7B,  // no HasText; both reserved bits 0
                                 2, 0, 240, 0, 1, 2, 3, 255, 50, 0, 1, 10, 0, 20, 0, 30, 0, 40, 0, 'x', 0}));
}

TEST_F(SwfTextTest, DefineFontOffsets) {
    CSwfDefineFontTag font;
    font.AddGlyph(Glyph(1));
    font.AddGlyph(Glyph(3));
    uint16_t code = 0;
    auto body = Body(font, &code);
    EXPECT_EQ(code, 10);
    const std::size_t first = GlyphSize(1);
    // Offsets count from the start of the offset table, not of the body. Two 16-bit entries put
    // the first glyph at 4, which is body index 6 because of the id before the table, and the
    // second follows the first one's bytes.
    EXPECT_EQ(body[2] | body[3] << 8, 4);
    EXPECT_EQ(std::size_t(body[4] | body[5] << 8), 4 + first);
    EXPECT_EQ(body.size(), 2 + 4 + first + GlyphSize(3));
    EXPECT_EQ(body[6], 0x10);  // NumFillBits 1, NumLineBits 0
}

// The flag byte combines the encoding (0x20, 0x10 or 0x08 here) with 0x04 and 0x02 for the two
// style arguments, and 0x01 when codes are wide. One code above 255 makes all of them 16 bits:
// with 300 in the list, 65 is written as 65, 0.
TEST_F(SwfTextTest, DefineFontInfoCodesAndFlags) {
    CSwfDefineFontInfoTag narrow("Ab", 4, SwfFontEncoding::SmallText, true, false);
    narrow.AddCode(65);
    narrow.AddCode(66);
    // The codes are checked on the first write; a second write of the same tag gives the flags
    // without them.
    EXPECT_EQ(Body(narrow), Bytes({4, 0, 2, 'A', 'b', 0x24, 65, 66}));
    // Writing empties the code list.
    EXPECT_EQ(Body(narrow), Bytes({4, 0, 2, 'A', 'b', 0x24}));

    CSwfDefineFontInfoTag wide("F", 4, SwfFontEncoding::ShiftJis, false, true);
    wide.AddCode(65);
    wide.AddCode(300);
    EXPECT_EQ(Body(wide), Bytes({4, 0, 1, 'F', 0x13, 65, 0, 0x2C, 0x01}));

    CSwfDefineFontInfoTag ansi("F", 4, SwfFontEncoding::Ansi, false, false);
    EXPECT_EQ(Body(ansi), Bytes({4, 0, 1, 'F', 0x08}));
}

// The order is flags, language, name with its length, glyph count, offsets, shapes, codes, then
// the layout: ascent, descent, leading, advances, bounds and an empty kerning list. The flags 0x95
// are 0x80 | 0x10 | 0x04 | 0x01. Code 0x4E00 exceeds a byte, hence the wide codes.
TEST_F(SwfTextTest, DefineFont2Layout) {
    CSwfDefineFont2Tag font("Ab", SwfFontEncoding::Ansi, false, true, 900, 200, 10, 1);
    font.AddGlyph(Glyph(0), 0x4E00, 500, Rect(0, -10, 10, 0));
    uint16_t code = 0;
    auto body = Body(font, &code);
    EXPECT_EQ(code, 48);
    const std::size_t g = GlyphSize(0);
    CSwfStream expected;
    for (int b : {1, 0, 0x95, 1, 2, int('A'), int('b'), 1, 0}) expected.WriteByte(b);  // HasLayout, ANSI, WideCodes, Bold
    expected.WriteUI16(4);                                              // glyph 0 at 2n + 2
    expected.WriteUI16(static_cast<uint32_t>(4 + g));                   // CodeTableOffset
    auto glyph = Glyph(0);
    glyph->numFillBits = 1;
    glyph->Write(expected);
    expected.WriteUI16(0x4E00);
    for (int v : {900, 200, 10, 500}) expected.WriteUI16(static_cast<uint32_t>(v));
    WriteSwf(*Rect(0, -10, 10, 0), expected);
    expected.WriteUI16(0);
    EXPECT_EQ(body, Contents(expected));
}

TEST_F(SwfTextTest, DefineFont2WideOffsetsFromTheCodeTableOffset) {
    // Two glyphs: the second starts below 65535 but the shapes total more.
    const int edges = 25000;  // about 34000 bytes each
    CSwfDefineFont2Tag font("F", 0, false, false, 0, 0, 0, 0);
    font.AddGlyph(Glyph(edges), 65, 0, nullptr);
    font.AddGlyph(Glyph(edges), 66, 0, nullptr);
    const std::size_t g = GlyphSize(edges);
    ASSERT_LT(g, 65535u);
    ASSERT_GT(2 * g, 65535u);
    auto body = Body(font);
    EXPECT_EQ(body[2], 0x88);  // HasLayout, WideOffsets, no encoding
    // The two ones before the last 2 are the length byte of the name and its single letter.
    const std::size_t table = 2 + 1 + 1 + 1 + 1 + 2;  // id, flags, language, name, NumGlyphs
    auto u32 = [&](std::size_t at) {
        return uint32_t(body[at]) | uint32_t(body[at + 1]) << 8 | uint32_t(body[at + 2]) << 16 |
               uint32_t(body[at + 3]) << 24;
    };
    // Two glyph offsets and the code table offset, 4 bytes each, put the first glyph at 12,
    // counted from the table's start.
    EXPECT_EQ(u32(table), 12u);  // 4n + 4
    EXPECT_EQ(u32(table + 4), 12u + g);
    EXPECT_EQ(u32(table + 8), 12u + 2 * g);
    EXPECT_EQ(body[table + 12], 0x10);  // first glyph's NumFillBits
}

}  // namespace

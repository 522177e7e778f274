// The handlers of the definition tags over a movie with one tag of every
// family built field by field: nodes with ids, ordinals, bounds, links and
// property rows, the glyph tables behind static texts, and the same movie
// read by the independent swf-parser for the fields both readers see.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Tessel/swf/reader/swf_reader.h"
#include "platform/text.h"
#include "support/external_tools.h"
#include "swf_test_movie.h"

namespace fs = std::filesystem;
using namespace swf_test_movie;

namespace {

// A glyph or shape without edges: one byte of style-index widths (fill 1,
// line 0), then the end record.
Body& EmptyRecords(Body& b) { return b.U8(0x10).U8(0x00); }

// Returns the body it was given, so calls nest: the inner call writes first. The morph styles use
// this to put a start colour directly before its end colour.
Body& Rgba(Body& b, unsigned r, unsigned g, unsigned bl, unsigned a) { return b.U8(r).U8(g).U8(bl).U8(a); }

// Copies the bit pattern through memcpy, since reading a float through an integer pointer is
// undefined in C++. 1.5f goes out as 0x3FC00000.
Body& Float(Body& b, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return b.U32(bits);
}

// Four bytes per pixel, alpha first: red, green, blue, white. At alpha 255 premultiplied and plain
// colours are equal, and a row of two pixels takes 8 bytes, so it needs no padding to a multiple
// of four.
Bytes LosslessPixels() {
    // 2 x 2 ARGB pixels, premultiplied opaque.
    return fixtures::Deflate(Bytes{0xFF, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}

// Ids of the movie's characters.
enum : unsigned {
    // Id 99 has to stay free: the second text names it as a font that has no definition, and a
    // test looks for the node made in its place.
    kBitmap = 1, kShape4 = 2, kShape1 = 3, kMorph1 = 4, kMorph2 = 5,
    kFont1 = 10, kFont2 = 11, kFont3 = 12, kFontWide = 13,
    kText1 = 20, kText2 = 21, kEdit = 22, kSound = 30, kButton1 = 40, kButton2 = 41, kVideo = 50,
};

// The order of the tags matters. Definitions come before the tags that refer to them, and the
// tests expect ordinals that follow the order within a family: kShape4 is added before kShape1, so
// they get 0 and 1.
Movie EveryFamilyMovie() {
    Movie m;
    m.version = 8;
    // Format 5 is 32 bits per pixel, then width and height in pixels. The tests expect bounds in
    // twips, 20 to the pixel, so 2 pixels become 40.
    m.Add(36, Body().U16(kBitmap).U8(5).U16(2).U16(2).Raw(LosslessPixels()));
    {
        Body b;
        // Shape bounds first, then edge bounds 20 twips further in. They differ so that a reader
        // taking the wrong rectangle fails the bounds check.
        b.U16(kShape4).Rect(0, 400, 0, 200).Rect(20, 380, 20, 180).U8(0x01);
        // Two fill styles: a clipped bitmap with its matrix, then a solid red at alpha 128. The
        // bitmap fill is what links this shape to kBitmap.
        b.U8(2).U8(0x41).U16(kBitmap).Translate(0, 0);
        Rgba(b.U8(0x00), 255, 0, 0, 128);
        // One line style of width 40. In 0x28 the bits 0x20 select a mitre join, which adds the
        // 16-bit limit 0x0280 (2.5 in 8.8 fixed point), and 0x08 says a fill style follows instead
        // of a plain colour. So a fill type 0x00 stands before the blue.
        b.U8(1).U16(40).U8(0x08 | 0x20).U8(0x01).U16(0x0280).U8(0x00);
        Rgba(b, 0, 0, 255, 255);
        m.Add(83, EmptyRecords(b));
    }
    {
        Body b;
        b.U16(kShape1).Rect(-100, 100, -50, 50).U8(1).U8(0x41).U16(kBitmap).Translate(0, 0).U8(0);
        m.Add(2, EmptyRecords(b));
    }
    {
        // Morph fills hold a start and an end matrix. The final 0 is the count of line styles.
        Body fills;
        fills.U8(1).U8(0x41).U16(kBitmap).Translate(0, 0).Translate(10, 10).U8(0);
        Body b;
        // The offset counts from behind its own field to the end edges: the styles, plus the 2
        // bytes of the empty start edges. The bounds are chosen so that neither rectangle contains
        // the other: their union is 0..300 by -20..100.
        b.U16(kMorph1).Rect(0, 100, 0, 100).Rect(50, 300, -20, 80).U32(static_cast<std::uint32_t>(fills.b.size() + 2));
        b.Raw(fills.b).U8(0x00).U8(0x00).U8(0x00).U8(0x00);
        m.Add(46, b);
    }
    {
        // A solid morph fill, so this shape is the one without a link to the bitmap.
        Body fills;
        Rgba(Rgba(fills.U8(1).U8(0x00), 1, 2, 3, 4), 5, 6, 7, 8);
        // One morph line style growing from width 20 to 40. Both flag bytes are 0, so neither a
        // mitre limit nor a fill stands before the two colours.
        Rgba(Rgba(fills.U8(1).U16(20).U16(40).U8(0).U8(0), 9, 9, 9, 255), 8, 8, 8, 255);
        Body b;
        // The second pair of rectangles are the edge bounds. The expected union, -10..40 by
        // -10..20, comes from the first pair; the edge pair would give -5..30 by -5..10.
        b.U16(kMorph2).Rect(-10, 10, -10, 10).Rect(0, 40, 0, 20).Rect(-5, 5, -5, 5).Rect(0, 30, 0, 10).U8(0x01);
        b.U32(static_cast<std::uint32_t>(fills.b.size() + 2)).Raw(fills.b).U8(0x00).U8(0x00).U8(0x00).U8(0x00);
        m.Add(84, b);
    }
    // DefineFont with three empty glyphs and its narrow DefineFontInfo.
    m.Add(10, Body().U16(kFont1).U16(6).U16(8).U16(10).U8(0x10).U8(0).U8(0x10).U8(0).U8(0x10).U8(0));
    // Flag 0x08 is ANSI, and with the wide bit 0x01 clear each code is one byte. The tag carries
    // no glyph count: the three codes match the font's first offset, 6 / 2 = 3 glyphs.
    m.Add(13, Body().U16(kFont1).U8(4).Raw(Bytes{'M', 'o', 'n', 'o'}).U8(0x08).U8('H').U8('i').U8('!'));
    // DefineFont2: four glyphs, wide codes, layout and one kerning pair.
    {
        Body b;
        // Flags: 0x80 layout, 0x04 wide codes, 0x01 bold. Then the language, the name with its
        // length, and the glyph count.
        b.U16(kFont2).U8(0x80 | 0x04 | 0x01).U8(1).U8(4).Raw(Bytes{'S', 'a', 'n', 's'}).U16(4);
        // Offsets count from the start of this table. Its five 16-bit entries take 10 bytes, so
        // the 2-byte glyphs lie at 10, 12, 14 and 16 and the code table at 18. Adding a glyph
        // shifts every one of them.
        b.U16(10).U16(12).U16(14).U16(16).U16(18);
        for (int g = 0; g < 4; ++g) b.U8(0x10).U8(0);
        // Three consecutive codes and one apart, so that the code table row has to show both a
        // range and a single code.
        b.U16('A').U16('B').U16('C').U16('a');
        // Ascent, descent and leading. The descent is written as 65336 and has to be read back as
        // the signed -200.
        b.U16(900).U16(static_cast<std::uint16_t>(-200)).U16(20);
        for (int g = 0; g < 4; ++g) b.U16(500 + g);
        for (int g = 0; g < 4; ++g) b.Rect(0, 100, -100, 0);
        // One kerning pair. Its two codes are 16 bits wide because the font's wide-codes flag is
        // set.
        b.U16(1).U16('A').U16('B').U16(static_cast<std::uint16_t>(-20));
        m.Add(48, b);
    }
    // DefineFont3 without glyphs but with layout.
    m.Add(75, Body().U16(kFont3).U8(0x80 | 0x04).U8(0).U8(5).Raw(Bytes{'T', 'h', 'r', 'e', 'e'}).U16(0).U16(1024).U16(256).U16(0).U16(0));
    // DefineFont with two glyphs, and DefineFontInfo2 with wide codes.
    m.Add(10, Body().U16(kFontWide).U16(4).U16(6).U8(0x10).U8(0).U8(0x10).U8(0));
    // Flag 0x01 makes the codes 16-bit, and a language byte follows the flags, which
    // DefineFontInfo does not have. 0x4E00 is outside ASCII and so tests the conversion to text.
    m.Add(62, Body().U16(kFontWide).U8(4).Raw(Bytes{'W', 'i', 'd', 'e'}).U8(0x01).U8(1).U16(0x48).U16(0x4E00));
    // DefineText: "Hi" in font 1.
    {
        Body b;
        // The two bytes after the matrix are the bit widths of glyph indexes and advances, 2 and
        // 8. They have to match the Bits calls for the entries below.
        b.U16(kText1).Rect(0, 2000, -240, 60).Translate(100, 200).U8(2).U8(8);
        // 0x88 marks a text record that sets a font: font id, height, glyph count, then entries of
        // 2 + 8 bits. Glyphs 0 and 1 are 'H' and 'i' in the code table of kFont1.
        b.U8(0x88).U16(kFont1).U16(240).U8(2).Bits(0, 2).Bits(100, 8).Bits(1, 2).Bits(50, 8);
        m.Add(11, b.U8(0));
    }
    // DefineText2: "ABCa" in font 2, then a glyph of a font nobody defines.
    {
        Body b;
        b.U16(kText2).Rect(0, 3000, -240, 60).Translate(0, 0).U8(2).U8(8);
        // 0x8C sets font and colour. The colour stands between the font id and the height, and has
        // an alpha byte because this is DefineText2.
        Rgba(b.U8(0x8C).U16(kFont2), 10, 20, 30, 255).U16(300).U8(4);
        for (unsigned g = 0; g < 4; ++g) b.Bits(g, 2).Bits(60, 8);
        // No colour here, just font 99 and one glyph. It has no code to turn into a character, so
        // the expected text stays "ABCa".
        b.U8(0x88).U16(99).U16(300).U8(1).Bits(0, 2).Bits(60, 8);
        m.Add(33, b.U8(0));
    }
    {
        Body b;
        // The flags decide which fields follow: 0x0001 font and height, 0x0004 colour, 0x0002
        // maximum length, 0x2000 layout, 0x0080 initial text. 0x0040 is word wrap and adds no
        // field. The read-only bit is clear, which gives "Is Input Text" yes.
        b.U16(kEdit).Rect(0, 2000, 0, 400).U16(0x0001 | 0x0002 | 0x0004 | 0x0040 | 0x0080 | 0x2000);
        // In field order: font, height, colour, maximum length 40, then the layout with alignment,
        // left and right margin, indent and leading. The margins and spacings all differ, so
        // swapped fields show up.
        Rgba(b.U16(kFont2).U16(240), 16, 32, 48, 10).U16(40).U8(1).U16(20).U16(40).U16(60).U16(80);
        m.Add(37, b.Str("v").Str("Hello"));
    }
    {
        Body b;
        // 0x48 is 01 001 000 in bits: Flash type 1, grid fit 1, and three reserved bits. Thickness
        // 1.5 and sharpness -2 follow as floats.
        b.U16(kText2).U8(0x48);
        Float(Float(b, 1.5f), -2.0f).U8(0);
        m.Add(74, b);
    }
    // 0x32 is format 3, rate 0, 16-bit, mono. Four samples of 2 bytes match the 8 data bytes.
    m.Add(14, Body().U16(kSound).U8(0x32).U32(4).Raw(Bytes{1, 0, 2, 0, 3, 0, 4, 0}));
    // DefineButton: shape 1 up and over, at (100, 100) pixels; one End action.
    m.Add(7, Body().U16(kButton1).U8(0x03).U16(kShape1).U16(1).Translate(2000, 2000).U8(0).U8(0x00));
    {
        // One record for the hit state 0x08. Unlike a DefineButton record it carries a colour
        // transform after the matrix, here an empty one, and the last 0 ends the list.
        Body records;
        records.U8(0x08).U16(kShape4).U16(1).Translate(0, 0).U8(0x00).U8(0);
        Body b;
        // The action offset counts from its own first byte, hence the 2 added for the field
        // itself.
        b.U16(kButton2).U8(0x00).U16(static_cast<std::uint32_t>(records.b.size() + 2)).Raw(records.b);
        // The first condition record is 6 bytes long: size, condition and two action bytes. The
        // size leads to the next record.
        b.U16(6).U16(0x0081).U8(0x07).U8(0x00);
        // Size 0 marks the last record, whose length then has to come from the end of the tag.
        b.U16(0).U16(0x0100).U8(0x06).U8(0x00);
        m.Add(34, b);
    }
    m.Add(23, Body().U16(kButton1).U8(0x00));
    // Four sound slots. A slot with id 0 has no sound information behind it, so the next id
    // follows at once. The sound stands in the second and fourth slots, and the latter has a loop
    // count of 3.
    m.Add(17, Body().U16(kButton2).U16(0).U16(kSound).U8(0).U16(0).U16(kSound).U8(0x04).U16(3));
    // Two frames of 16 x 8 pixels are announced, but one follows. Flags 0x03 hold smoothing in the
    // lowest bit and deblocking 1, which is off, in the bits above it.
    m.Add(60, Body().U16(kVideo).U16(2).U16(16).U16(8).U8(0x03).U8(2));
    m.Add(61, Body().U16(kVideo).U16(0).Raw(Bytes{0, 0, 0x84, 0}));
    // 0x04 says that a loop count follows, here 2. It differs from the button sound's 3, so the
    // dump test can tell the two apart.
    m.Add(15, Body().U16(kSound).U8(0x04).U16(2));
    m.Add(89, Body().Str("cls").U8(0));
    // 0x06 is the playback advice, rate 1 (11kHz), 16-bit, mono; 0x32 describes the stream itself.
    // As the stream is not MP3, no latency field follows.
    m.Add(18, Body().U8(0x06).U8(0x32).U16(4));
    // The block has to come after its head and before ShowFrame, so that it becomes the head's
    // child within frame 0.
    m.Add(19, Body().Raw(Bytes{1, 0, 2, 0, 3, 0, 4, 0}));
    return m.ShowFrame().End();
}

// Owns the reader whose nodes the tests look at. The pointers that Node returns are reached
// through it, so keep the Loaded alive while they are in use. Moving it moves just the unique_ptr,
// so node addresses stay the same.
struct Loaded {
    std::unique_ptr<CSwfReader> reader = std::make_unique<CSwfReader>();
    // Needs the tag code as well as the id, because several tags share an id: kFont1 names both a
    // DefineFont (10) and its DefineFontInfo (13). Returns the first match, or null. Tags without
    // an id of their own are looked up with 0.
    CSwfTagNode* Node(unsigned id, unsigned code) const {
        for (CSwfTagNode* n : reader->GetRoot()->children)
            if (n->id == id && n->tagCode == code) return n;
        return nullptr;
    }
    std::string Row(unsigned id, unsigned code, const char* name) const {
        const CSwfTagNode* n = Node(id, code);
        const std::string* value = n ? n->GetProperty(name) : nullptr;
        return value ? *value : "<none>";
    }
};

// The dump stream has to be set before parsing, as the dump is written during it. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value, so a test goes on
// after a failed parse.
Loaded Load(const Bytes& data, std::ostream* dump = nullptr) {
    Loaded l;
    l.reader->SetDumpOutput(dump);
    EXPECT_EQ(l.reader->ParseData(data.data(), data.size()), 1) << l.reader->GetError().message;
    return l;
}

// Compares addresses, not ids. A null parent counts as having no children, so a lookup that failed
// can be passed in directly.
bool HasChild(const CSwfTagNode* parent, const CSwfTagNode* child) {
    return parent && std::find(parent->children.begin(), parent->children.end(), child) != parent->children.end();
}

TEST(SwfTagHandlers, ShapesAndMorphsLinkTheirBitmaps) {
    const Loaded l = Load(EveryFamilyMovie().Build());
    CSwfTagNode* bitmap = l.Node(kBitmap, 36);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->bounds.xmax, 40);
    EXPECT_EQ(bitmap->bounds.ymax, 40);
    EXPECT_EQ(l.Row(kBitmap, 36, "Byte Per Pixel"), "4");
    struct Case {
        unsigned id, code, ordinal;
        CSwfRectRecord bounds;
    };
    // The ordinals restart at 0 for the morph shapes. For morphs the expected bounds are the union
    // of start and end: kMorph1 joins 0..100 with 50..300 to 0..300.
    for (const Case c : {Case{kShape4, 83, 0, {0, 400, 0, 200}}, Case{kShape1, 2, 1, {-100, 100, -50, 50}},
                         Case{kMorph1, 46, 0, {0, 300, -20, 100}}, Case{kMorph2, 84, 1, {-10, 40, -10, 20}}}) {
        SCOPED_TRACE(c.id);
        CSwfTagNode* n = l.Node(c.id, c.code);
        ASSERT_TRUE(n);
        EXPECT_EQ(n->ordinal, c.ordinal);
        EXPECT_EQ(n->bounds.xmin, c.bounds.xmin);
        EXPECT_EQ(n->bounds.xmax, c.bounds.xmax);
        EXPECT_EQ(n->bounds.ymin, c.bounds.ymin);
        EXPECT_EQ(n->bounds.ymax, c.bounds.ymax);
        // A bitmap link is recorded in three places: as a child, in the shape's referencedIds and
        // in the bitmap's userIds. The three have to agree, including for the one shape that has
        // no link.
        const bool usesBitmap = c.id != kMorph2;
        EXPECT_EQ(HasChild(n, bitmap), usesBitmap);
        EXPECT_EQ(n->referencedIds.count(kBitmap), usesBitmap ? 1u : 0u);
        EXPECT_EQ(bitmap->userIds.count(c.id), usesBitmap ? 1u : 0u);
    }
}

TEST(SwfTagHandlers, FontsFillGlyphTablesThatStaticTextsRead) {
    const Loaded l = Load(EveryFamilyMovie().Build());
    CSwfReader& r = *l.reader;
    ASSERT_TRUE(r.GetGlyphTable(kFont1));
    // The index into codes is the glyph index that static texts store, so the order matters as
    // much as the values.
    EXPECT_EQ(r.GetGlyphTable(kFont1)->codes, (std::vector<int>{'H', 'i', '!'}));
    EXPECT_EQ(r.GetGlyphTable(kFont2)->codes, (std::vector<int>{'A', 'B', 'C', 'a'}));
    EXPECT_EQ(r.GetGlyphTable(kFontWide)->wide, 1);
    // A font without glyphs gets no table at all, so callers have to expect null even for a font
    // that is defined.
    EXPECT_FALSE(r.GetGlyphTable(kFont3));

    // DefineFontInfo rows go onto the font node; the info node is its child.
    EXPECT_EQ(l.Row(kFont1, 10, "Font Name"), "Mono");
    EXPECT_EQ(l.Row(kFont1, 10, "Encoding"), "ANSI");
    // An entry ends in a space, the last one too, and narrow codes print two hex digits where wide
    // ones print four.
    EXPECT_EQ(l.Row(kFont1, 10, "Code Table"), "[0x48, 'H'] [0x69, 'i'] [0x21, '!'] ");
    // DefineFontInfo has no language field, hence the 0, while the DefineFontInfo2 of kFontWide
    // gives 1.
    EXPECT_EQ(l.Row(kFont1, 10, "Language Code"), "0(unknown)");
    EXPECT_TRUE(HasChild(l.Node(kFont1, 10), l.Node(kFont1, 13)));
    // The info node takes its font's ordinal rather than a new one.
    EXPECT_EQ(l.Node(kFont1, 13)->ordinal, l.Node(kFont1, 10)->ordinal);
    EXPECT_EQ(l.Row(kFontWide, 10, "Wide Code"), "yes");
    EXPECT_EQ(l.Row(kFontWide, 10, "Language Code"), "1(Latin)");
    // The expected bytes are the UTF-8 form of U+4E00.
    EXPECT_EQ(l.Row(kFontWide, 10, "Code Table"), "[0x0048, 'H'] [0x4e00, '\xE4\xB8\x80'] ");

    // DefineFont2 groups its codes into ranges; DefineFont3 has layout only.
    EXPECT_EQ(l.Row(kFont2, 48, "Code Table"), "[0x0041-0x0043, 'A'-'C'] [0x0061, 'a'] ");
    EXPECT_EQ(l.Row(kFont2, 48, "Glyphs Count"), "4");
    EXPECT_EQ(l.Row(kFont2, 48, "Is Bold"), "yes");
    EXPECT_EQ(l.Row(kFont2, 48, "Font Descent"), "-200");
    EXPECT_EQ(l.Row(kFont3, 75, "Font Ascent"), "1024");
    EXPECT_EQ(l.Row(kFont3, 75, "Code Table"), "<none>");
    // Compares the whole list, so a missing, repeated or reordered row fails.
    const std::vector<std::string> rows = {"Font Name", "Encoding",    "Is Italic",     "Is Bold",    "Wide Code",
                                           "Wide Offset", "Has Layout", "Language Code", "Glyphs Count", "Code Table",
                                           "Font Ascent", "Font Descent", "Font Leading"};
    EXPECT_EQ(l.Node(kFont2, 48)->propertyNames, rows);

    // Static texts get their characters back; a missing font gets a stand-in.
    EXPECT_EQ(l.Row(kText1, 11, "Text String"), "Hi");
    EXPECT_EQ(l.Row(kText2, 33, "Text String"), "ABCa");
    EXPECT_TRUE(HasChild(l.Node(kText1, 11), l.Node(kFont1, 10)));
    CSwfTagNode* standIn = l.Node(99, 13);
    ASSERT_TRUE(standIn);
    EXPECT_TRUE(HasChild(l.Node(kText2, 33), standIn));
    EXPECT_EQ(standIn->userIds.count(kText2), 1u);
    EXPECT_EQ(l.Node(kText2, 33)->bounds.xmax, 3000);
}

TEST(SwfTagHandlers, EditTextRowsAndTextSettings) {
    const Loaded l = Load(EveryFamilyMovie().Build());
    const CSwfTagNode* edit = l.Node(kEdit, 37);
    ASSERT_TRUE(edit);
    // Names are compared character for character, and the same strings are the keys for
    // GetProperty, so a name changed in the reader has to change here and in the lookups.
    const std::vector<std::string> names = {
        "Initial Text", "Veriable Name", "Using Font", "Using Font Height", "Text Color", "Max Length", "Align",
        "Left Margin", "Right Margin", "Indent", "Leading", "Is Input Text", "Show As Password", "Multiline",
        "Word Wrap", "Use Outlines", "Is HTML", "Has Border", "Selectable", "AutoSize", "WasStatic", "HasFontClass"};
    EXPECT_EQ(edit->propertyNames, names);
    EXPECT_EQ(l.Row(kEdit, 37, "Initial Text"), "Hello");
    EXPECT_EQ(l.Row(kEdit, 37, "Veriable Name"), "v");
    // Font name and id together: the name comes from the font's own tag, so the font has to be
    // read before the text that uses it.
    EXPECT_EQ(l.Row(kEdit, 37, "Using Font"), "Sans(font11)");
    // Alpha 10, then 16, 32, 48 give 0a102030. The number is padded to eight places with a space,
    // not a zero.
    EXPECT_EQ(l.Row(kEdit, 37, "Text Color"), "ABGR( a102030)");
    EXPECT_EQ(l.Row(kEdit, 37, "Word Wrap"), "yes");
    EXPECT_EQ(l.Row(kEdit, 37, "Is Input Text"), "yes");
    EXPECT_TRUE(HasChild(edit, l.Node(kFont2, 48)));

    // The settings become rows of the text they name, while their own node hangs below that text
    // as a child.
    EXPECT_EQ(l.Row(kText2, 33, "CSMTextSetting use Flash type"), "true");
    EXPECT_EQ(l.Row(kText2, 33, "CSMTextSetting grid fit"), "1");
    EXPECT_EQ(l.Row(kText2, 33, "CSMTextSetting thickness"), "1.5");
    EXPECT_TRUE(HasChild(l.Node(kText2, 33), l.Node(kText2, 74)));
}

TEST(SwfTagHandlers, ButtonsNameTheirCharactersAndKeepTheirActions) {
    const Loaded l = Load(EveryFamilyMovie().Build());
    // The cast relies on button nodes being container nodes. A null from Node stays null through
    // it, so the check below still works.
    auto* button1 = static_cast<CSwfContainerNode*>(l.Node(kButton1, 7));
    auto* button2 = static_cast<CSwfContainerNode*>(l.Node(kButton2, 34));
    ASSERT_TRUE(button1 && button2);
    // Shape 1 (-5..5 by -2.5..2.5 pixels) at (100, 100): the bounds grow from 0, 0.
    EXPECT_TRUE(HasChild(button1, l.Node(kShape1, 2)));
    // The name comes from the record's state bits: 0x03 is up and over, and 0x08 is the hit state
    // of the other button.
    EXPECT_EQ(l.Node(kShape1, 2)->name, "Up Over");
    EXPECT_EQ(button1->bounds.xmin, 0);
    EXPECT_EQ(button1->bounds.xmax, 2100);
    // 50 + 2000 twips would be 2050, or 102.5 pixels. The expected value is 102 whole pixels, 102
    // * 20 = 2040.
    EXPECT_EQ(button1->bounds.ymax, 2040);
    ASSERT_EQ(button1->decompilers.size(), 1u);
    EXPECT_EQ(l.Node(kShape4, 83)->name, "Hit");
    EXPECT_EQ(l.Row(kButton2, 34, "Track As"), "Button");
    // Two condition records; the last one takes the rest of the tag.
    ASSERT_EQ(button2->decompilers.size(), 2u);

    // A button sound tag has no id of its own, so its node has id 0 and keeps the button's id as
    // its ordinal.
    const CSwfTagNode* sounds = l.Node(0, 17);
    ASSERT_TRUE(sounds);
    EXPECT_EQ(sounds->ordinal, kButton2);
    // The 0 comes from the two empty slots. The sound is used twice but stands once in the set.
    EXPECT_EQ(sounds->referencedIds, (std::set<std::uint16_t>{0, kSound}));
    EXPECT_TRUE(HasChild(sounds, l.Node(kSound, 14)));
    EXPECT_EQ(l.Node(kSound, 14)->name, "idel to over ");
}

TEST(SwfTagHandlers, SoundAndVideoNodes) {
    const Loaded l = Load(EveryFamilyMovie().Build());
    const CSwfTagNode* sound = l.Node(kSound, 14);
    ASSERT_TRUE(sound);
    const std::vector<std::string> soundRows = {"Compressed Format", "Sample Rate", "Sample Type", "Sample Size",
                                                "Sample Count"};
    EXPECT_EQ(sound->propertyNames, soundRows);
    EXPECT_EQ(l.Row(kSound, 14, "Compressed Format"), "uncompressed little-endian");
    // This set is signed, unlike referencedIds, so that it can hold -1.
    EXPECT_EQ(sound->userIds, (std::set<std::int32_t>{-1, 0}));

    const CSwfTagNode* head = l.Node(0, 18);
    ASSERT_TRUE(head);
    EXPECT_EQ(l.Row(0, 18, "Playback Rate"), "11kHz");
    // The row belongs to MP3 streams. Null here means that it is absent, not that it is empty.
    EXPECT_EQ(head->GetProperty("MP3 Latency Seek"), nullptr);
    ASSERT_EQ(head->children.size(), 1u);
    EXPECT_EQ(head->children[0]->tagCode, kSwfSoundStreamBlock);
    EXPECT_EQ(l.reader->GetRoot()->frames.at(0)->soundStreamHead, head);
    // StartSound nodes stand in the frame, not under the root.
    int starts = 0;
    // Counts both forms, the StartSound with an id and the StartSound2 with a class name. Both
    // come before the one ShowFrame and so belong to frame 0.
    for (const auto& node : l.reader->GetRoot()->frames.at(0)->tagNodes)
        starts += node->tagCode == kSwfStartSound || node->tagCode == kSwfStartSound2;
    EXPECT_EQ(starts, 2);

    const CSwfTagNode* video = l.Node(kVideo, 60);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->bounds.xmax, 320);
    EXPECT_EQ(l.Row(kVideo, 60, "Codec"), "Sorenson H.263");
    EXPECT_EQ(l.Row(kVideo, 60, "Smoothing"), "smoothing on(higher quality)");
    EXPECT_EQ(l.Row(kVideo, 60, "Deblocking"), "off");
    // The node has as many children as frames were found, not the 2 that the stream announces.
    ASSERT_EQ(video->children.size(), 1u);
    EXPECT_EQ(video->children[0]->tagCode, kSwfVideoFrame);
}

// Counts and offsets that promise more than the tag holds read nothing
// beyond it.
TEST(SwfTagHandlers, DamagedTagsStayInsideTheirBodies) {
    Movie m;
    // JPEG data said to run past the tag.
    m.Add(35, Body().U16(1).U32(0x7FFFFFFF).Raw(Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
    // Four glyphs promised, codes for two, a kerning table far beyond the tag.
    {
        Body b;
        // Needs four codes of 2 bytes, but the tag ends after two. The layout that flag 0x80
        // promises is missing as well.
        b.U16(2).U8(0x80 | 0x04).U8(0).U8(1).U8('F').U16(4).U16(10).U16(12).U16(14).U16(16).U16(18);
        for (int g = 0; g < 4; ++g) b.U8(0x10).U8(0);
        m.Add(48, b.U16('x').U16('y'));
    }
    {
        Body b;
        // This font is whole up to its layout: two offsets take 4 bytes, so the glyph lies at 4
        // and the code table at 6.
        b.U16(3).U8(0x80 | 0x04).U8(0).U8(1).U8('G').U16(1).U16(4).U16(6).U8(0x10).U8(0).U16('z');
        // Ascent 1, descent 2, leading 3, one advance and a one-byte rectangle, then a count of
        // 30000 kerning pairs with none behind it.
        b.U16(1).U16(2).U16(3).U16(500).U8(0).U16(30000);
        m.Add(75, b);
    }
    // A button record with a filter list of 200 filters and nothing after.
    m.Add(34, Body().U16(4).U8(0).U16(0).U8(0x11).U16(2).U16(1).U8(0).U8(0).U8(200).U8(0));
    // The first offset alone gives the glyph count, 200 / 2 = 100, though neither the other
    // offsets nor a glyph follow.
    m.Add(10, Body().U16(5).U16(200));
    m.Add(13, Body().U16(5).U8(1).U8('M').U8(0x01).U16('q'));
    const Loaded l = Load(m.ShowFrame().End().Build());
    CSwfTagNode* jpeg = l.Node(1, 35);
    ASSERT_TRUE(jpeg);
    std::vector<std::uint8_t> image;
    // Extraction has to report failure, and the bounds stay 0 because no picture size was read.
    EXPECT_FALSE(l.reader->GetBitmapData(image, *jpeg));
    EXPECT_EQ(jpeg->bounds.xmax, 0);
    // Missing codes are 0 and the code table row still lists the read ones.
    ASSERT_TRUE(l.reader->GetGlyphTable(2));
    // Padding with 0 keeps the table as long as the glyph count, so every glyph index from 0 to 3
    // stays valid.
    EXPECT_EQ(l.reader->GetGlyphTable(2)->codes, (std::vector<int>{'x', 'y', 0, 0}));
    EXPECT_EQ(l.reader->GetGlyphTable(3)->codes, (std::vector<int>{'z'}));
    // Fields in front of the damaged part keep their values.
    EXPECT_EQ(l.Row(3, 75, "Font Ascent"), "1");
    EXPECT_TRUE(l.Node(4, 34));
    // A DefineFont of 100 glyphs whose info holds one code.
    EXPECT_EQ(l.reader->GetGlyphTable(5)->codes.size(), 100u);
    EXPECT_EQ(l.reader->GetGlyphTable(5)->codes[0], 'q');
}

TEST(SwfTagHandlers, DumpWalksEveryFamilyWithoutLosingItsPlace) {
    std::ostringstream dump;
    // Built by hand instead of through Load, because the switches below have to be set before
    // ParseData runs.
    Loaded l;
    l.reader->SetDumpOutput(&dump);
    l.reader->soundDataSwitch = l.reader->sampleSwitch = 1;
    const Bytes data = EveryFamilyMovie().Build();
    ASSERT_EQ(l.reader->ParseData(data.data(), data.size()), 1);
    const std::string text = dump.str();
    // Looks for exact substrings, trailing spaces and tabs included, in any order. Values from
    // late tags, such as the loop counts 3 and 2, come out right only if the dump read the fields
    // before them at the right places.
    for (const char* line : {"tagDefineShape4 \ttagid 2    \n", "\tBitmap Fill: 0001\n", "\tNumber of fill styles \t2\n",
                             "\tLine style 1     joinType 0x28 joinParam 0x0280 capType 0x01\n",
                             "[0x0041-0x0043,'A'-'C'] [0x0061,'a'] ", "KerningPair:0    A <--> B : -20\n",
                             "Condition: 0081\n", "      idle2overState \ttagid 30   \n", " loops 3\n",
                             "tagStartSound \ttagid 30   \n", "      code 4   loops 2\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Converts a single UTF-16 code unit. The caller handles codes below 0x80 itself.
std::string WideCharText(int code) { return WideCharToAnsiString(static_cast<char16_t>(code)); }

using ParserValues = std::map<std::string, std::string>;

// swf-parser's parse of each file as path -> value, in one node run (its
// start-up dominates); shape and glyph records are left out. Files it
// cannot read are missing.
std::map<fs::path, ParserValues> SwfParserValues(const std::vector<fs::path>& files, std::string& problem) {
    std::map<fs::path, ParserValues> out;
    const fs::path node = test_support::NodeReaders();
    if (node.empty()) {
        problem = "node with swf-parser (tests/support/node)";
        return out;
    }
    std::string command = "node " + test_support::ShellQuote(node / "parse.mjs");
    for (const fs::path& file : files) command += " " + test_support::ShellQuote(file);
    // Errors of node are dropped, so a file it cannot read shows up just by having no values. The
    // grep removes the shape and glyph records before they reach the map.
    command += " 2>/dev/null | grep -v -E '\\.(glyphs\\.[0-9]+|shape)\\.records\\.'";
    const auto result = test_support::RunCommand(command);
    std::istringstream lines(result.output);
    std::string line;
    // A single file needs no "### " line to be assigned its values. With several, lines before the
    // first such line are ignored. The pointer stays valid while entries are added, since std::map
    // does not move its elements.
    ParserValues* current = files.size() == 1 ? &out[files.front()] : nullptr;
    while (std::getline(lines, line)) {
        if (line.rfind("### ", 0) == 0) {
            current = &out[fs::path(line.substr(4))];
            continue;
        }
        // Splits at the first " = ", so a value may contain another one: "tags.0.type =
        // DefineShape" gives the key "tags.0.type". Lines without it are skipped.
        const auto at = line.find(" = ");
        if (current && at != std::string::npos) (*current)[line.substr(0, at)] = line.substr(at + 3);
    }
    // erase returns the next element, so the iterator is advanced in one of two ways and never
    // from an erased entry.
    for (auto it = out.begin(); it != out.end();) it = it->second.empty() ? out.erase(it) : std::next(it);
    if (out.empty()) problem = "swf-parser read none of the files";
    return out;
}

// The same for one movie in memory.
ParserValues SwfParserValues(const Bytes& movie, std::string& problem) {
    // The process id keeps test programs that run at the same time from writing to the same file.
    const fs::path file = fs::temp_directory_path() / ("swf_tag_handlers_" + std::to_string(::getpid()) + ".swf");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // node opens the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(movie.data()),
                                                static_cast<std::streamsize>(movie.size()));
    auto values = SwfParserValues(std::vector<fs::path>{file}, problem);
    fs::remove(file);
    return values.empty() ? ParserValues{} : values.begin()->second;
}

// Compares the reader's nodes with swf-parser's fields, tag by tag; the
// differences as "tag i: what" lines.
std::vector<std::string> CompareWithSwfParser(CSwfReader& reader, const std::map<std::string, std::string>& v) {
    std::vector<std::string> out;
    auto get = [&v](const std::string& key) {
        const auto it = v.find(key);
        return it == v.end() ? std::string("<none>") : it->second;
    };
    auto num = [&](const std::string& key) { return std::atoll(get(key).c_str()); };
    // Filled in a pass of its own, so a text finds its font's codes wherever they stand in the
    // movie.
    std::map<long long, std::vector<int>> parserCodes;  // font id -> code units
    const int tags = static_cast<int>(num("tags.length"));
    for (int i = 0; i < tags; ++i) {
        const std::string t = "tags." + std::to_string(i) + ".";
        const std::string type = get(t + "type");
        const bool info = type == "DefineFontInfo";
        if (type != "DefineFont" && !info) continue;
        // An info tag names its font in fontId, a font in id. Clearing the list first lets the
        // later tag for the same font win.
        std::vector<int>& codes = parserCodes[num(t + (info ? "fontId" : "id"))];
        codes.clear();
        for (long long c = 0; c < num(t + "codeUnits.length"); ++c) codes.push_back(static_cast<int>(num(t + "codeUnits." + std::to_string(c))));
    }
    // One swf-parser type covers several tag codes, so the caller lists those that may match. The
    // id alone would not do, as a font and its info share it.
    auto find = [&reader](long long id, std::initializer_list<int> codes) -> CSwfTagNode* {
        for (CSwfTagNode* n : reader.GetRoot()->children)
            for (const int code : codes)
                if (n->id == id && n->tagCode == code) return n;
        return nullptr;
    };
    // Unlike Loaded::Row this needs a node that is not null, so the branches below test the result
    // of find first.
    auto row = [](const CSwfTagNode* n, const char* name) {
        const std::string* value = n->GetProperty(name);
        return value ? *value : std::string("<none>");
    };
    auto check = [&out](int i, const std::string& what, const auto& ours, const auto& theirs) {
        if (!(ours == theirs)) {
            std::ostringstream line;
            line << "tag " << i << ": " << what << " ours " << ours << " swf-parser " << theirs;
            out.push_back(line.str());
        }
    };
    auto checkBounds = [&](int i, const CSwfTagNode* n, const std::string& key) {
        check(i, key + ".xMin", n->bounds.xmin, num(key + ".xMin"));
        check(i, key + ".xMax", n->bounds.xmax, num(key + ".xMax"));
        check(i, key + ".yMin", n->bounds.ymin, num(key + ".yMin"));
        check(i, key + ".yMax", n->bounds.ymax, num(key + ".yMax"));
    };
    for (int i = 0; i < tags; ++i) {
        const std::string t = "tags." + std::to_string(i) + ".";
        const std::string type = get(t + "type");
        const long long id = num(t + "id");
        if (type == "DefineBitmap") {
            const CSwfTagNode* n = find(id, {6, 20, 21, 35, 36});
            if (!n) { out.push_back("tag " + std::to_string(i) + ": no bitmap node"); continue; }
            // swf-parser gives pixels, the node twips: 2 pixels are compared as 40.
            check(i, "width", n->bounds.xmax, num(t + "width") * 20);
            check(i, "height", n->bounds.ymax, num(t + "height") * 20);
        } else if (type == "DefineShape" || type == "DefineMorphShape") {
            const bool morph = type == "DefineMorphShape";
            const CSwfTagNode* n = find(id, morph ? std::initializer_list<int>{46, 84} : std::initializer_list<int>{2, 22, 32, 83});
            if (!n) { out.push_back("tag " + std::to_string(i) + ": no shape node"); continue; }
            if (morph) {
                // The node keeps one rectangle for the whole morph while swf-parser has one for
                // each end, so the union is built here side by side.
                check(i, "union xMin", n->bounds.xmin, std::min(num(t + "bounds.xMin"), num(t + "morphBounds.xMin")));
                check(i, "union xMax", n->bounds.xmax, std::max(num(t + "bounds.xMax"), num(t + "morphBounds.xMax")));
                check(i, "union yMin", n->bounds.ymin, std::min(num(t + "bounds.yMin"), num(t + "morphBounds.yMin")));
                check(i, "union yMax", n->bounds.ymax, std::max(num(t + "bounds.yMax"), num(t + "morphBounds.yMax")));
            } else {
                checkBounds(i, n, t + "bounds");
            }
            // Bitmap fills of fill and line styles, first and later ones.
            std::set<std::uint16_t> bitmaps;
            // The map is sorted, so keys with the same prefix stand together: start at the first
            // and stop when the prefix no longer fits.
            for (auto it = v.lower_bound(t + "shape."); it != v.end() && it->first.rfind(t + "shape.", 0) == 0; ++it) {
                const std::string& key = it->first;
                // ".bitmapId" is 9 characters long. The values 0 and 0xFFFF are not counted as
                // links.
                if (key.size() > 9 && key.compare(key.size() - 9, 9, ".bitmapId") == 0 && num(key) != 0 && num(key) != 0xFFFF)
                    bitmaps.insert(static_cast<std::uint16_t>(num(key)));
            }
            std::ostringstream a, b;
            // Both sets iterate in ascending order, so equal sets give equal strings, and a
            // difference prints both lists.
            for (auto x : n->referencedIds) a << x << ' ';
            for (auto x : bitmaps) b << x << ' ';
            check(i, "bitmap ids", a.str(), b.str());
        } else if (type == "DefineFont" || type == "DefineGlyphFont") {
            const CSwfTagNode* n = find(id, {10, 48, 75});
            if (!n) { out.push_back("tag " + std::to_string(i) + ": no font node"); continue; }
            if (type == "DefineFont") {
                check(i, "glyphs", row(n, "Glyphs Count"), std::to_string(num(t + "glyphs.length")));
                check(i, "font name", row(n, "Font Name"), get(t + "fontName"));
                check(i, "bold", row(n, "Is Bold"), std::string(get(t + "isBold") == "true" ? "yes" : "no"));
                // Layout is optional. Without this test a font that has none would be compared
                // with an ascent of 0.
                if (v.count(t + "layout.ascent")) {
                    // The cast lets an unsigned reading agree with the signed row: 65336 becomes
                    // -200.
                    check(i, "ascent", row(n, "Font Ascent"), std::to_string(static_cast<std::int16_t>(num(t + "layout.ascent"))));
                    check(i, "descent", row(n, "Font Descent"), std::to_string(static_cast<std::int16_t>(num(t + "layout.descent"))));
                }
            }
        } else if (type == "DefineFontInfo") {
            const CGlyphTable* table = reader.GetGlyphTable(static_cast<int>(num(t + "fontId")));
            // Compares the number of codes. Their values are tested through the texts that use
            // them.
            check(i, "code table", table ? table->codes.size() : 0, static_cast<std::size_t>(num(t + "codeUnits.length")));
        } else if (type == "DefineText") {
            const CSwfTagNode* n = find(id, {11, 33});
            if (!n) { out.push_back("tag " + std::to_string(i) + ": no text node"); continue; }
            checkBounds(i, n, t + "bounds");
            // The characters swf-parser's glyph entries name in the fonts' code units.
            std::string text;
            long long font = -1;
            for (long long r = 0; r < num(t + "records.length"); ++r) {
                const std::string rec = t + "records." + std::to_string(r) + ".";
                // A record without a font goes on with the font of the record before it, so the
                // variable lives outside the loop.
                if (get(rec + "fontId") != "undefined") font = num(rec + "fontId");
                const auto codes = parserCodes.find(font);
                for (long long e = 0; e < num(rec + "entries.length"); ++e) {
                    const long long index = num(rec + "entries." + std::to_string(e) + ".index");
                    // A glyph whose font or code is unknown adds nothing, which matches the
                    // reader's text for font 99.
                    if (codes == parserCodes.end() || index >= static_cast<long long>(codes->second.size())) continue;
                    const int code = codes->second[static_cast<std::size_t>(index)];
                    text += code < 0x80 ? std::string(1, static_cast<char>(code)) : WideCharText(code);
                }
            }
            check(i, "text string", row(n, "Text String"), text);
        } else if (type == "DefineDynamicText") {
            const CSwfTagNode* n = find(id, {37});
            if (!n) { out.push_back("tag " + std::to_string(i) + ": no edit-text node"); continue; }
            checkBounds(i, n, t + "bounds");
            const std::string variable = get(t + "variableName");
            // The row exists even for a text without a variable and is then empty, so "undefined"
            // is turned into an empty string.
            check(i, "variable", row(n, "Veriable Name"), variable == "undefined" ? std::string() : variable);
            if (get(t + "text") != "undefined") check(i, "text", row(n, "Initial Text"), get(t + "text"));
            if (get(t + "maxLength") != "undefined") check(i, "max length", row(n, "Max Length"), get(t + "maxLength"));
            if (get(t + "align") != "undefined") {
                check(i, "align", row(n, "Align"), get(t + "align"));
                check(i, "left margin", row(n, "Left Margin"), get(t + "marginLeft"));
                // The row shows leading as an unsigned 16-bit number, so a leading of -20 is
                // compared as 65516.
                check(i, "leading", row(n, "Leading"), std::to_string(static_cast<std::uint16_t>(num(t + "leading"))));
            }
            check(i, "word wrap", row(n, "Word Wrap"), std::string(get(t + "wordWrap") == "true" ? "yes" : "no"));
            check(i, "html", row(n, "Is HTML"), std::string(get(t + "html") == "true" ? "yes" : "no"));
            if (get(t + "color.a") != "<none>") {
                char text[24];
                // Builds the number as the row does: alpha 10 with 16, 32, 48 gives " a102030". At
                // most 14 characters and the final zero are needed, so 24 bytes suffice.
                std::snprintf(text, sizeof text, "ABGR(%8llx)",
                              (num(t + "color.a") << 24) | (num(t + "color.r") << 16) | (num(t + "color.g") << 8) | num(t + "color.b"));
                check(i, "colour", row(n, "Text Color"), std::string(text));
            }
        } else if (type == "CsmTextSettings") {
            const CSwfTagNode* n = find(num(t + "textId"), {11, 33, 37});
            // Settings for a text the reader has no node for are passed over, not reported.
            if (n) check(i, "grid fit", row(n, "CSMTextSetting grid fit"), get(t + "fitting"));
        } else if (type == "DefineButton") {
            const auto* n = static_cast<const CSwfContainerNode*>(find(id, {7, 34}));
            if (!n) { out.push_back("tag " + std::to_string(i) + ": no button node"); continue; }
            // The older DefineButton (7) has no tracking flag, so the row has to be absent there.
            check(i, "track as", row(n, "Track As"), std::string(n->tagCode == 7 ? "<none>" : get(t + "trackAsMenu") == "true" ? "Menu" : "Button"));
            check(i, "action blocks", n->decompilers.size(), static_cast<std::size_t>(num(t + "actions.length")));
            // Bounded by both counts: if they differ, the check above reports it and the loop
            // still indexes neither side past its end.
            for (long long a = 0; a < num(t + "actions.length") && a < static_cast<long long>(n->decompilers.size()); ++a) {
                const std::string key = t + "actions." + std::to_string(a) + ".actions";
                const CActionDecompiler& d = *n->decompilers[static_cast<std::size_t>(a)];
                std::string hex;
                // Writes the action bytes as hex, two digits each, the form in which swf-parser's
                // values are compared: bytes 07 00 become "0700".
                for (std::int32_t k = 0; k < d.length; ++k) {
                    char two[4];
                    std::snprintf(two, sizeof two, "%02x", d.data[k]);
                    hex += two;
                }
                check(i, "actions " + std::to_string(a), hex, get(key));
            }
            for (long long r = 0; r < num(t + "records.length"); ++r) {
                const std::string rec = t + "records." + std::to_string(r) + ".";
                const long long character = num(rec + "characterId");
                // A record may name a character that the movie does not define as one of these
                // tags. No link is expected then.
                if (!find(character, {2, 22, 32, 83, 46, 84, 6, 20, 21, 35, 36, 7, 34, 10, 11, 33, 37, 39})) continue;
                // referencedIds is a set, so the count is 1 however many records of the button use
                // the character.
                check(i, "record character " + std::to_string(character), n->referencedIds.count(static_cast<std::uint16_t>(character)), std::size_t{1});
            }
        } else if (type == "DefineVideoStream") {
            const CSwfTagNode* n = find(id, {60});
            if (!n) { out.push_back("tag " + std::to_string(i) + ": no video node"); continue; }
            check(i, "frames", row(n, "Frame Count"), get(t + "frameCount"));
            check(i, "width", n->bounds.xmax, num(t + "width") * 20);
        } else if (type == "DefineSound") {
            const CSwfTagNode* n = find(id, {14});
            if (!n) { out.push_back("tag " + std::to_string(i) + ": no sound node"); continue; }
            check(i, "samples", row(n, "Sample Count"), get(t + "sampleCount"));
        }
    }
    return out;
}

TEST(SwfTagHandlers, AgreeWithSwfParser) {
    const Bytes movie = EveryFamilyMovie().Build();
    std::string problem;
    // An empty result means there is nothing to compare with, and problem then holds the reason.
    const auto v = SwfParserValues(movie, problem);
    if (v.empty()) {
        TESSEL_MISSING_TOOL(problem);
    }
    const Loaded l = Load(movie);
    for (const std::string& difference : CompareWithSwfParser(*l.reader, v)) ADD_FAILURE() << difference;
}

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The project's own exports of every content kind, FWS and CWS, and the
// other writers' one-tag-kind movies: the handlers' nodes agree with
// swf-parser's fields, and the exported static text reads back.
TEST(SwfTagHandlers, ExportsAndOtherWritersAgreeWithSwfParser) {
    if (test_support::NodeReaders().empty()) {
        TESSEL_MISSING_TOOL("node with swf-parser (tests/support/node)");
    }
    const fs::path dir = fs::temp_directory_path() / ("swf_tag_exports_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<fs::path> files = swf_test_movie::WriteOwnExports(dir);
    ASSERT_EQ(files.size(), 2u);
    const fs::path corpus = test_support::CorpusDir();
    if (!corpus.empty())
        for (const auto& entry : fs::directory_iterator(corpus / "swf-other-writers" / "flash-authoring"))
            if (entry.path().extension() == ".swf") files.push_back(entry.path());
    std::string problem;
    // All files go through one call, so node starts once instead of once per movie.
    const auto parsed = SwfParserValues(files, problem);
    std::size_t compared = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const Bytes movie = ReadBytes(file);
        // Found by path, so the path printed behind "### " has to equal the one passed in.
        const auto found = parsed.find(file);
        if (found == parsed.end()) continue;  // a file swf-parser cannot read
        const ParserValues& v = found->second;
        ++compared;
        const Loaded l = Load(movie);
        for (const std::string& difference : CompareWithSwfParser(*l.reader, v)) ADD_FAILURE() << difference;
        // Holds for the exports just written, whose text is known; the corpus movies are
        // elsewhere.
        if (file.parent_path() == dir) {
            // The exported DefineText2 shows glyphs 0 and 1 of its DefineFont2.
            bool found = false;
            for (const CSwfTagNode* n : l.reader->GetRoot()->children)
                if (n->tagCode == kSwfDefineText2) {
                    found = true;
                    // The second character is U+4E00 in UTF-8, so the font's wide codes have to
                    // survive the way through export and reading.
                    EXPECT_EQ(*n->GetProperty("Text String"), "A\xE4\xB8\x80");
                }
            EXPECT_TRUE(found);
        }
    }
    std::printf("%zu of %zu movies compared with swf-parser\n", compared, files.size());
    // Without this the test would pass when swf-parser reads no file at all, since such files are
    // skipped above.
    EXPECT_GE(compared, 2u);
    // Stands after the comparisons, so the project's own exports are compared even where there is
    // no corpus.
    if (corpus.empty()) {
        TESSEL_MISSING_CORPUS("swf-other-writers/flash-authoring");
    }
    fs::remove_all(dir);
}

}  // namespace

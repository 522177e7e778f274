/*
 * Builds EMF files record by record in memory and checks what CEmfConverter makes of them.
 * Failures are read from result codes, header handling from the converter's state after
 * ReadHeader, and records that should draw nothing from the depth counter after PlayRecords. For
 * the rest, each case pairs its records with checks on the finished movie: the files are
 * converted, one parser run reads them back, and the checks look values up by path. Expected sizes
 * are in twips, 20 to a pixel with the builder's default header, so 10 units show up as 200.
 */
#include "Tessel/import/metafile/emf_converter.h"

#include <gtest/gtest.h>

#include <functional>

#include "Tessel/import/vector/vector_frame.h"
#include "metafile_test_util.h"
#include "support/external_tools.h"

namespace {

using namespace metafile_test;

// Gives the path under which the parsed movie holds a field: tag 0 with bounds.xMax becomes
// tags.0.bounds.xMax.
std::string T(int tag, const std::string& field) { return "tags." + std::to_string(tag) + "." + field; }

// The body of a 16-bit polygon record: a bounds rectangle left at zero, the count in 32 bits, then
// x and y in 16 bits each, so three points take 16 + 4 + 12 = 32 bytes. Without points only the
// zero count follows, which fits the 32-bit polygon record as well.
Bytes Points16(std::initializer_list<std::pair<int, int>> points) {
    Bytes b;
    b.I32(0).I32(0).I32(0).I32(0).U32(uint32_t(points.size()));
    for (auto [x, y] : points) b.U16(uint16_t(x)).U16(uint16_t(y));
    return b;
}

// A solid red brush and a black pen of width 2 in slots 1 and 2, selected.
EmfBuilder& Styles(EmfBuilder& emf, int penWidth = 2) {
    // Record 39 makes the brush, 38 the pen, and 37 selects a slot, so creating comes before
    // selecting. Colours have red in the lowest byte, which makes 0x0000FF red.
    return emf.Int32s(39, {1, 0, 0x0000FF, 0})
        .Int32s(38, {2, 0, penWidth, 0, 0})
        .Int32s(37, {1})
        .Int32s(37, {2});
}

Bytes TextRecord(int x, int y, const std::u16string& text, int advance) {
    Bytes b;
    const uint32_t count = uint32_t(text.size());
    // Offsets count from the start of the record and so include the 8 bytes of type and size that
    // are not in this body. The fixed part is 68 bytes, which puts the text at 8 + 68 = 76. The
    // advances start on a multiple of four: five letters take 10 bytes, rounded up to 12, so they
    // begin at 88 after two zero bytes.
    const uint32_t textAt = 76, advancesAt = 76 + ((2 * count + 3) & ~3u);
    b.I32(0).I32(0).I32(0).I32(0).U32(1).F32(1).F32(1);  // bounds, graphics mode, scales
    b.I32(x).I32(y).U32(count).U32(textAt).U32(0).I32(0).I32(0).I32(0).I32(0).U32(advancesAt);
    for (char16_t c : text) b.U16(c);
    while (b.Size() + 8 < advancesAt) b.U8(0);
    for (size_t i = 0; i < text.size(); ++i) b.I32(advance);
    return b;
}

Bytes FontRecord(uint32_t slot, int height, const std::u16string& face) {
    Bytes b;
    b.U32(slot).I32(height).I32(0).I32(0).I32(0).I32(400).U32(0).U32(0);
    // The face name field is 32 characters wide: a shorter name is padded with zeros, a longer one
    // is cut.
    for (size_t i = 0; i < 32; ++i) b.U16(i < face.size() ? face[i] : 0);
    for (int i = 0; i < 16; ++i) b.U32(0);  // the extended fields
    return b;
}

TEST(EmfConverter, FailuresGiveTheirResults) {
    EmfHeader wrongSignature;
    wrongSignature.signature = 0x12345678;
    EmfHeader wrongType;
    wrongType.type = 2;
    // The rectangle is the last 24 bytes of the file, with its type in the first four and its size
    // in the next, so the low byte of the size lies 20 bytes from the end.
    std::vector<uint8_t> pastEnd = EmfBuilder().Int32s(43, {0, 0, 10, 10}).Build();
    pastEnd[pastEnd.size() - 20] = 200;  // the rectangle claims 200 bytes
    const std::vector<uint8_t> header = EmfBuilder().Build();
    // Input that cannot be walked gives -1: a bad header or a record running past the end. A
    // rectangle record with no body and a file without an EOF record still convert, with 0.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {"empty file", {}, -1},
        {"cut header", std::vector<uint8_t>(header.begin(), header.begin() + 60), -1},
        {"wrong signature", EmfBuilder(wrongSignature).Eof().Build(), -1},
        {"first record not a header", EmfBuilder(wrongType).Eof().Build(), -1},
        {"record past the end", pastEnd, -1},
        {"record shorter than its head", EmfBuilder().Int32s(43, {}).Build(), 0},
        {"no EOF record", EmfBuilder().Build(), 0},
    };
    for (const auto& c : cases) {
        fs::path swf;
        EXPECT_EQ(ConvertOnly(c.bytes, true, "emf_failure", swf), c.result) << c.name;
    }
    EXPECT_EQ(ConvertEmfToSwf("/nonexistent/x.emf", "/tmp/x.swf", 70), -2);
    fs::path swf;
    // Run to leave a valid EMF on disk, so that the calls below can fail on the target alone.
    ConvertOnly(EmfBuilder().Eof().Build(), true, "emf_target", swf);
    const fs::path source = swf.parent_path() / "emf_target.emf";
    EXPECT_EQ(ConvertEmfToSwf(source.c_str(), "/nonexistent-folder/x.swf", 70), -3);
    // Opening /dev/full succeeds but writing to it fails for lack of space, which gives -1 and not
    // the -3 of a target that cannot be created.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(ConvertEmfToSwf(source.c_str(), "/dev/full", 70), -1);
    }
}

TEST(EmfConverter, HeaderSetsDeviceScaleAndFrame) {
    CEmfConverter a("", "", 70);
    a.ReadHeader(EmfBuilder().Build());
    EXPECT_EQ(a.State().Mapping().LengthFactorX(), 20.0);
    EXPECT_EQ(a.State().Mapping().LengthFactorY(), 20.0);
    EXPECT_EQ(a.State().GetObjectTableSize(), 8u);

    EmfHeader h;
    h.bounds[0] = 10, h.bounds[1] = 20, h.bounds[2] = 110, h.bounds[3] = 220;
    CEmfConverter b("", "", 70);
    b.ReadHeader(EmfBuilder(h).Build());
    EXPECT_EQ(b.GetFrame().xmin, 200);
    EXPECT_EQ(b.GetFrame().xmax, 2200);
    EXPECT_EQ(b.GetFrame().ymin, 400);
    EXPECT_EQ(b.GetFrame().ymax, 4400);

    EmfHeader zero;
    zero.device[0] = 0;  // no finite scale: one unit a pixel
    CEmfConverter c("", "", 70);
    c.ReadHeader(EmfBuilder(zero).Build());
    EXPECT_EQ(c.State().Mapping().LengthFactorX(), 20.0);

    // A printer of 1200 pixels to the inch, as vector editors record for:
    // a pixel is a twelve-and-a-half of a screen pixel, so a drawing of 5000
    // by 3750 printer pixels comes in at 400 by 300 pixels. The finer size
    // in micrometres wins over the millimetres when the header has it.
    EmfHeader printer;
    // Bounds include their last pixel, so 5000 pixels end at 4999. The 9600 pixels over 203.2
    // millimetres, or 8 inches, are 1200 to the inch, and 96 / 1200 * 20 twips gives the factor
    // 1.6.
    printer.bounds[2] = 4999, printer.bounds[3] = 3749;
    printer.device[0] = 9600, printer.device[1] = 12000;
    printer.millimetres[0] = 203, printer.millimetres[1] = 254;
    printer.micrometres[0] = 203200, printer.micrometres[1] = 254000;
    CEmfConverter d("", "", 70);
    d.ReadHeader(EmfBuilder(printer).Build());
    EXPECT_DOUBLE_EQ(d.State().Mapping().LengthFactorX(), 1.6);
    EXPECT_DOUBLE_EQ(d.State().Mapping().LengthFactorY(), 1.6);
    EXPECT_EQ(d.GetFrame().xmax, 7998);
    EXPECT_EQ(d.GetFrame().ymax, 5998);
    // Zero micrometres count as absent, so the whole millimetres are used.
    printer.micrometres[0] = printer.micrometres[1] = 0;
    CEmfConverter e("", "", 70);
    e.ReadHeader(EmfBuilder(printer).Build());
    EXPECT_NEAR(e.State().Mapping().LengthFactorX(), 1.598, 0.001);  // 203 of 203.2 millimetres
    EXPECT_DOUBLE_EQ(e.State().Mapping().LengthFactorY(), 1.6);
}

TEST(EmfConverter, RecordsThatDrawNothing) {
    // The high bit of a handle picks a stock object in place of a table slot: 0x80000005 is the
    // null brush and 0x80000008 the null pen. The 16-bit polygon is dropped because its points all
    // lie beyond the bounds; OutputReadBack has one with a single point inside, which is drawn.
    const struct {
        const char* name;
        std::function<void(EmfBuilder&)> records;
    } cases[] = {
        {"null brush and null pen",
         [](EmfBuilder& e) { e.Int32s(37, {int32_t(0x80000005)}).Int32s(37, {int32_t(0x80000008)}).Int32s(43, {0, 0, 5, 5}); }},
        {"pen of width 0 and null brush",
         [](EmfBuilder& e) { Styles(e, 0).Int32s(37, {int32_t(0x80000005)}).Int32s(42, {0, 0, 5, 5}); }},
        {"polygon without points", [](EmfBuilder& e) { Styles(e).Record(3, Points16({})); }},
        {"16-bit polygon outside the bounds",
         [](EmfBuilder& e) { Styles(e).Record(86, Points16({{200, 200}, {300, 200}, {300, 300}})); }},
        {"count past the record", [](EmfBuilder& e) { Styles(e).Int32s(86, {0, 0, 0, 0, 1000, 0}); }},
        {"line outside a path", [](EmfBuilder& e) { Styles(e).Int32s(27, {0, 0}).Int32s(54, {5, 5}); }},
        {"pie", [](EmfBuilder& e) { Styles(e).Int32s(47, {0, 0, 10, 10, 10, 5, 5, 0}); }},
        {"after the EOF record", [](EmfBuilder& e) { Styles(e).Eof().Int32s(43, {0, 0, 5, 5}); }},
        {"bitmap outside its record", [](EmfBuilder& e) {
             Bytes b;
             for (int i = 0; i < 16; ++i) b.I32(i == 8 ? 10 : 0);
             b.U32(500);  // the bitmap offset at 84 lies beyond the record
             for (int i = 0; i < 6; ++i) b.I32(0);
             e.Record(76, b);
         }},
    };
    for (const auto& c : cases) {
        EmfBuilder emf;
        c.records(emf);
        CEmfConverter converter("", "", 70);
        const auto bytes = emf.Build();
        // The header comes first because it sets the scale and the frame that the records are
        // played against.
        converter.ReadHeader(bytes);
        converter.PlayRecords(bytes);
        // The first object placed takes depth 1, so a next depth still at 1 shows that nothing was
        // placed.
        EXPECT_EQ(converter.GetNextDepth(), 1u) << c.name;
    }
}

// Conversions whose SWF the npm swf-parser reads, in one run of the parser.
TEST(EmfConverter, OutputReadBack) {
    if (!HaveParser()) TESSEL_MISSING_TOOL("node swf-parser");
    struct Case {
        const char* name;
        std::function<void(EmfBuilder&)> records;
        std::function<void(const Parsed&)> check;
    };
    const Case cases[] = {
        {"rectangle in winding mode with a pen",
         [](EmfBuilder& e) { Styles(e).Int32s(43, {0, 0, 10, 10}); },
         [](const Parsed& v) {
             ASSERT_EQ(Get(v, "tags.0.type"), "DefineShape");
             EXPECT_EQ(Number(v, T(0, "bounds.xMax")), 1980);  // the frame: bounds 0..99 times 20
             EXPECT_EQ(Number(v, T(0, "shape.initialStyles.fill.length")), 2);
             EXPECT_EQ(Number(v, T(0, "shape.initialStyles.fill.0.color.r")), 255);
             // The pen's 2 logical units at the points' 20 twips each.
             EXPECT_EQ(Number(v, T(0, "shape.initialStyles.line.0.width")), 40);
             EXPECT_EQ(Number(v, T(0, "shape.records.0.lineStyle")), 1);
             // Fill numbers count from 1, with 0 for none, so 1 and 2 are entries 0 and 1 of the
             // style list. Winding mode writes two fills here; the alternate mode case below has
             // one.
             EXPECT_EQ(Number(v, T(0, "shape.records.1.leftFill")), 1);
             EXPECT_EQ(Number(v, T(0, "shape.records.1.rightFill")), 2);
             // The outline starts at the right edge, 10 * 20 = 200, and runs left, down and right;
             // the closing edge goes back up by 200.
             EXPECT_EQ(Number(v, T(0, "shape.records.2.moveTo.x")), 200);
             EXPECT_EQ(Number(v, T(0, "shape.records.3.delta.x")), -200);
             // Three style changes, three sides and the closing edge.
             EXPECT_EQ(Number(v, T(0, "shape.records.length")), 7);
             EXPECT_EQ(Number(v, T(0, "shape.records.6.delta.y")), -200);
             EXPECT_EQ(Number(v, T(1, "depth")), 1);
         }},
        {"path bracket filled in alternate mode, pen of width 0",
         [](EmfBuilder& e) {
             // Record 19 with 1 sets alternate fill mode. 59 and 60 bracket the path, 61 closes
             // the figure and 62 fills it. Without the bracket, move and line records draw
             // nothing, as RecordsThatDrawNothing shows.
             Styles(e, 0).Int32s(19, {1}).Int32s(59, {}).Int32s(27, {1, 1}).Int32s(54, {5, 1}).Int32s(54, {5, 5});
             e.Int32s(61, {}).Int32s(60, {}).Int32s(62, {0, 0, 0, 0});
         },
         [](const Parsed& v) {
             EXPECT_EQ(Number(v, T(0, "shape.initialStyles.fill.length")), 1);
             EXPECT_EQ(Number(v, T(0, "shape.initialStyles.line.length")), 0);
             EXPECT_EQ(Number(v, T(0, "shape.records.1.moveTo.y")), 20);
             EXPECT_EQ(Number(v, T(0, "shape.records.4.delta.x")), -80);  // the closing edge
         }},
        {"16-bit polygon with one point inside the bounds",
         [](EmfBuilder& e) { Styles(e).Record(86, Points16({{10, 10}, {300, 10}, {300, 300}})); },
         [](const Parsed& v) {
             // One point inside the bounds is enough to keep the polygon. Its other points are
             // pulled to the edge, so the first side runs from 10 to 99, and 89 * 20 = 1780.
             EXPECT_EQ(Number(v, T(0, "shape.records.2.moveTo.x")), 200);
             EXPECT_EQ(Number(v, T(0, "shape.records.3.delta.x")), 1780);  // clamped onto x = 99
             // The closing point repeats the start; the closing edge is still written.
             EXPECT_EQ(Number(v, T(0, "shape.records.length")), 7);
             EXPECT_EQ(Number(v, T(0, "shape.records.6.delta.x")), 0);
             EXPECT_EQ(Number(v, T(0, "shape.records.6.delta.y")), 0);
         }},
        {"polypolygon reads its points after the counts",
         [](EmfBuilder& e) {
             Bytes b;
             b.I32(0).I32(0).I32(0).I32(0).U32(2).U32(6).U32(3).U32(3);
             for (int p : {0, 0, 4, 0, 4, 4, 10, 10, 14, 10, 14, 14}) b.U16(p);
             Styles(e).Record(91, b);
         },
         [](const Parsed& v) {
             int moves = 0;
             // Each polygon has to begin with a move of its own, so the records that hold a move
             // are counted.
             for (int i = 0; i < Number(v, T(0, "shape.records.length")); ++i)
                 if (v.count(T(0, "shape.records." + std::to_string(i) + ".moveTo.x"))) ++moves;
             EXPECT_EQ(moves, 2);
             EXPECT_EQ(Number(v, T(0, "shape.records.8.moveTo.x")), 200);
         }},
        {"polydraw reads its type bytes after the points",
         [](EmfBuilder& e) {
             Bytes b;
             b.I32(0).I32(0).I32(0).I32(0).U32(5);
             for (int p : {0, 0, 10, 0, 10, 10, 0, 10, 5, 5}) b.U16(p);
             // Type 6 starts a figure, 4 marks the three points of a cubic and 2 is a line. The
             // zero bytes after them bring the five types to a multiple of four.
             for (int t : {6, 4, 4, 4, 2}) b.U8(t);
             b.U8(0).U8(0).U8(0);
             Styles(e).Record(92, b);
         },
         [](const Parsed& v) {
             EXPECT_EQ(Get(v, T(0, "shape.records.2.type")), "Edge");
             EXPECT_TRUE(v.count(T(0, "shape.records.2.controlDelta.x")));  // the cubic as four curves
             // Two style changes, four curves and one line make 7; no closing edge is added.
             EXPECT_EQ(Number(v, T(0, "shape.records.length")), 7);
         }},
        {"five letters with advances of 10",
         [](EmfBuilder& e) { e.Record(82, FontRecord(3, -12, u"Arial")).Int32s(37, {3}).Record(84, TextRecord(2, 3, u"Hello", 10)); },
         [](const Parsed& v) {
             ASSERT_EQ(Get(v, "tags.0.type"), "DefineGlyphFont");
             // Each letter gets a glyph of its own, both l's included, so a glyph's index is its
             // position in the text.
             EXPECT_EQ(Number(v, T(0, "glyphs.length")), 5);
             EXPECT_EQ(Get(v, "tags.1.type"), "DefineFontInfo");
             EXPECT_EQ(Number(v, T(1, "codeUnits.length")), 5);
             EXPECT_EQ(Number(v, T(1, "codeUnits.0")), 'H');
             ASSERT_EQ(Get(v, "tags.2.type"), "DefineText");
             EXPECT_EQ(Number(v, T(2, "records.0.fontSize")), 240);
             for (int i = 0; i < 5; ++i) {
                 EXPECT_EQ(Number(v, T(2, "records.0.entries." + std::to_string(i) + ".index")), i);
                 EXPECT_EQ(Number(v, T(2, "records.0.entries." + std::to_string(i) + ".advance")), 200);
             }
             EXPECT_EQ(Number(v, T(3, "matrix.translateX")), 40);
             EXPECT_EQ(Number(v, T(3, "matrix.translateY")), 60);
         }},
        {"a space keeps its index with an empty glyph, opaque cell first",
         [](EmfBuilder& e) {
             e.Record(82, FontRecord(3, -12, u"Liberation Sans")).Int32s(37, {3}).Int32s(18, {2});
             e.Int32s(25, {0x00FF00}).Record(84, TextRecord(0, 0, u"a b", 10));
         },
         [](const Parsed& v) {
             ASSERT_EQ(Get(v, "tags.0.type"), "DefineShape");  // the cell, 30 logical units by 20 x 12 twips
             EXPECT_EQ(Number(v, T(0, "shape.records.1.delta.x")), 600);
             EXPECT_EQ(Number(v, T(0, "shape.records.2.delta.y")), 240);
             EXPECT_EQ(Number(v, T(0, "shape.initialStyles.fill.0.color.g")), 255);
             // The cell's shape and its placement take tags 0 and 1, which moves the font to tag 2
             // and the text to tag 4.
             EXPECT_EQ(Number(v, T(2, "glyphs.length")), 3);
             EXPECT_EQ(Number(v, T(2, "glyphs.1.records.length")), 0);
             EXPECT_EQ(Number(v, T(4, "records.0.entries.2.index")), 2);
         }},
        {"a 2 x 2 bitmap stretched over 20 x 20 units",
         [](EmfBuilder& e) {
             // Bitmap rows are padded to four bytes: two pixels of 3 bytes take 6, so each row
             // ends in two zeros.
             const auto dib = Dib(2, 2, 24, {}, {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0});
             Bytes b;
             b.I32(0).I32(0).I32(0).I32(0).I32(5).I32(5).I32(0).I32(0).I32(2).I32(2);  // dest, source
             // The fixed part ends at 8 + 72 = 80, where the 40-byte bitmap header starts; the
             // pixels follow at 120. The destination size, 20 by 20, comes last.
             b.U32(80).U32(40).U32(120).U32(uint32_t(dib.size() - 40)).U32(0).U32(0xCC0020).I32(20).I32(20);
             b.Append(dib);
             e.Record(81, b);
         },
         [](const Parsed& v) {
             ASSERT_EQ(Get(v, "tags.0.type"), "DefineBitmap");
             EXPECT_EQ(Number(v, T(0, "width")), 2);
             EXPECT_EQ(Number(v, T(0, "height")), 2);
             EXPECT_EQ(Get(v, T(0, "mediaType")), "image/jpeg");
             EXPECT_EQ(Number(v, T(1, "bounds.xMin")), 100);
             EXPECT_EQ(Number(v, T(1, "bounds.xMax")), 500);
             EXPECT_EQ(Get(v, T(1, "shape.initialStyles.fill.1.type")), "Bitmap");
             EXPECT_EQ(Number(v, T(1, "shape.initialStyles.fill.1.bitmapId")), Number(v, T(0, "id")));
             // 20 units of 20 twips over 2 pixels make 200 twips a pixel.
             EXPECT_EQ(Get(v, T(1, "shape.initialStyles.fill.1.matrix.scaleX")), "200");
             EXPECT_EQ(Number(v, T(1, "shape.records.0.rightFill")), 2);
             EXPECT_EQ(Number(v, T(1, "shape.records.0.moveTo.x")), 500);
         }},
    };
    std::vector<std::vector<uint8_t>> files;
    for (const Case& c : cases) {
        EmfBuilder emf;
        c.records(emf);
        files.push_back(emf.Eof().Build());
    }
    const auto parsed = ConvertAndParseAll(files, true, "emf_");
    // Movies and cases are matched by position, so the sizes must agree before parsed is indexed.
    ASSERT_EQ(parsed.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // This assertion sits in the test body and ends the whole test, later cases included; one
        // that fails inside check leaves only that check.
        ASSERT_FALSE(parsed[i].empty()) << "swf-parser cannot read the movie";
        EXPECT_EQ(Get(parsed[i], "header.frameCount"), "1");
        cases[i].check(parsed[i]);
    }
}

}  // namespace

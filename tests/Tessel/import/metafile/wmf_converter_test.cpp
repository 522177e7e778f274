/*
 * Tests the WMF converter at three levels: the front door by its result code and output file, the
 * converter object by its frame, object slots and next depth, and the finished SWF by what the
 * node parser reads from it. Records are written by hand with their parameters in reverse order of
 * the drawing call, so a rectangle is bottom, right, top, left. Drawings without a placeable
 * header come out at 20 twips a unit here, which gives most of the expected numbers. The stop test
 * also covers EMF, and only the last test needs node.
 */
#include "Tessel/import/metafile/wmf_converter.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Tessel/import/metafile/emf_converter.h"
#include "metafile_test_util.h"
#include "support/external_tools.h"

namespace {

using namespace metafile_test;

std::string T(int tag, const std::string& field) { return "tags." + std::to_string(tag) + "." + field; }
// Negative values wrap to their two's complement word: -240 becomes 0xFF10.
uint16_t W(int v) { return static_cast<uint16_t>(v); }

// Pen (style, width, colour) and a red brush, both selected (slots 0 and 1).
WmfBuilder& Styles(WmfBuilder& wmf, int penWidth = 1) {
    return wmf.Record(0x02FA, {0, W(penWidth), 0, 0x00FF, 0})
        .Record(0x02FC, {0, 0x00FF, 0, 0})
        .Record(0x012D, {0})
        .Record(0x012D, {1});
}

// Plays the bytes in memory, without source or target file, and hands back the converter for its
// state to be examined. The header is read first, and FinishFrame comes last because a file
// without a placeable header takes its frame from what was drawn.
std::unique_ptr<CWmfConverter> Play(const std::vector<uint8_t>& bytes) {
    auto converter = std::make_unique<CWmfConverter>("", "", 70);
    converter->ReadHeader(bytes);
    converter->PlayRecords(bytes);
    converter->FinishFrame();
    return converter;
}

TEST(WmfConverter, FailuresGiveTheirResults) {
    WmfPlaceable flipped;
    flipped.checksumFlip = 1;
    WmfPlaceable noInch;
    // The builder computes the checksum over this 0 as well, so it matches and the missing units
    // alone make the file fail.
    noInch.unitsPerInch = 0;
    std::vector<uint8_t> cut = WmfBuilder(nullptr).Record(0x041B, {0, 0, 10, 10}).Build();
    // The rectangle still claims 3 + 4 = 7 words, but only 6 are left in the file.
    cut.resize(cut.size() - 2);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {"empty file", {}, -1},
        {"placeable checksum off by one bit", WmfBuilder(&flipped).End().Build(), -1},
        {"placeable without units per inch", WmfBuilder(&noInch).End().Build(), -1},
        {"cut standard header", std::vector<uint8_t>(10, 0), -1},
        {"parameters past the end", cut, -1},
        {"record size below three ends the loop", WmfBuilder(nullptr).Record(0x041B, {}).Build(), 0},
        {"no end record", WmfBuilder(nullptr).Build(), 0},
    };
    for (const auto& c : cases) {
        // The cases share one file name; ConvertOnly removes the previous movie before each
        // conversion.
        fs::path swf;
        EXPECT_EQ(ConvertOnly(c.bytes, false, "wmf_failure", swf), c.result) << c.name;
    }
    // A source that cannot be opened has its own result, apart from the -1 of a malformed file.
    EXPECT_EQ(ConvertWmfToSwf("/nonexistent/x.wmf", "/tmp/x.swf", 70), -2);
}

// A stop requested while records play ends the play before the next record
// with code Stopped, and the front door then writes no movie.
TEST(WmfConverter, AStopEndsTheRecordsOfBothMetafileKinds) {
    WmfBuilder wmf(nullptr);
    Styles(wmf).Record(0x041B, {0, 0, 10, 10}).End();
    EmfBuilder emf;
    // Unlike WMF, EMF names the slot itself: the brush is created as object 1 and then selected by
    // that number.
    emf.Int32s(39, {1, 0, 0x0000FF, 0}).Int32s(37, {1}).Int32s(43, {0, 0, 10, 10}).Eof();
    const struct {
        const char* name;
        bool emf;
        std::vector<uint8_t> bytes;
    } cases[] = {{"wmf", false, wmf.Build()}, {"emf", true, emf.Build()}};
    const fs::path folder = fs::temp_directory_path() / ("metafile-stop-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call makes a fresh converter, so the second play differs from the first only in the
        // state of the stop.
        const auto play = [&](const CConversionStop* stop) {
            if (c.emf) {
                auto emfConverter = std::make_unique<CEmfConverter>("", "", 70);
                emfConverter->ReadHeader(c.bytes);
                emfConverter->SetStop(stop);
                emfConverter->PlayRecords(c.bytes);
            } else {
                auto wmfConverter = std::make_unique<CWmfConverter>("", "", 70);
                wmfConverter->ReadHeader(c.bytes);
                wmfConverter->SetStop(stop);
                wmfConverter->PlayRecords(c.bytes);
            }
        };
        CConversionStop stop;
        // With a stop that nobody has requested the records play to the end, which shows that the
        // exception below comes from the request.
        EXPECT_NO_THROW(play(&stop));
        stop.Request();
        try {
            play(&stop);
            ADD_FAILURE() << "the records played on after the stop";
        } catch (const CXMFException& e) {
            EXPECT_EQ(e.GetCode(), XmfError::Stopped);
        }
        const fs::path source = folder / (std::string("drawing.") + c.name), target = folder / "drawing.swf";
        // The temporary stream closes at the end of this statement, so the source is complete
        // before the conversion reads it.
        std::ofstream(source, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        CVectorFailure failure;
        // The stop is still requested from above, so the front door meets it from the start and
        // turns the exception into a result and a failure code.
        const int result = c.emf ? ConvertEmfToSwf(source.c_str(), target.c_str(), 70, &failure, &stop)
                                 : ConvertWmfToSwf(source.c_str(), target.c_str(), 70, &failure, &stop);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(failure.code, XmfError::Stopped);
        EXPECT_FALSE(fs::exists(target));
    }
    fs::remove_all(folder);
}

TEST(WmfConverter, FrameFromPlaceableHeaderOrDrawing) {
    WmfPlaceable inch;
    // The rectangle is larger than the placeable box, yet the frame keeps to the box: 2880 units
    // at 1440 an inch are 2880 twips.
    const auto a = Play(WmfBuilder(&inch).Record(0x041B, {0, 0, 5000, 5000}).Build());
    EXPECT_EQ(a->GetFrame().xmax, 2880);
    EXPECT_EQ(a->GetFrame().ymax, 1440);

    WmfPlaceable coarse;
    // At 576 units an inch a unit is 1440 / 576 = 2.5 twips, so 2880 by 1440 becomes 7200 by 3600.
    coarse.unitsPerInch = 576;
    const auto b = Play(WmfBuilder(&coarse).End().Build());
    EXPECT_EQ(b->GetFrame().xmax, 7200);
    EXPECT_EQ(b->GetFrame().ymax, 3600);

    WmfBuilder drawn(nullptr);
    // Window and viewport extents are equal, so the mapping leaves the units at their size.
    Styles(drawn).Record(0x0103, {8}).Record(0x020C, {100, 100}).Record(0x020E, {100, 100});
    drawn.Record(0x041B, {30, 20, 10, 10});  // bottom, right, top, left
    const auto c = Play(drawn.End().Build());
    // Left 10 and top 10 give 200, right 20 gives 400 and bottom 30 gives 600. The pen's width
    // does not widen the frame.
    EXPECT_EQ(c->GetFrame().xmin, 200);
    EXPECT_EQ(c->GetFrame().ymin, 200);
    EXPECT_EQ(c->GetFrame().xmax, 400);
    EXPECT_EQ(c->GetFrame().ymax, 600);

    // With nothing drawn the frame must be all zeros, not the inverted bounds of an empty set.
    const auto empty = Play(WmfBuilder(nullptr).End().Build());
    EXPECT_EQ(empty->GetFrame().xmin, 0);
    EXPECT_EQ(empty->GetFrame().xmax, 0);
    EXPECT_EQ(empty->GetFrame().ymax, 0);
}

TEST(WmfConverter, ObjectsTakeTheFirstFreeSlot) {
    WmfBuilder wmf(nullptr, 3);
    // The first pen takes slot 0. Had the region taken slot 1, the pen of width 7 would sit in
    // slot 2 and both checks below would fail.
    wmf.Record(0x02FA, {0, 1, 0, 0x00FF, 0}).Record(0x06FF, {0, 0, 0}).Record(0x02FA, {0, 7, 0, 0, 0});
    wmf.Record(0x02FA, {0, 8, 0, 0, 0}).Record(0x02FA, {0, 9, 0, 0, 0});  // the last finds no slot
    auto c = Play(wmf.End().Build());
    c->State().SelectObject(1);  // the region took no slot
    EXPECT_EQ(c->State().GetPen().width, 7);
    c->State().SelectObject(2);
    EXPECT_EQ(c->State().GetPen().width, 8);
}

TEST(WmfConverter, RecordsThatDrawNothing) {
    const struct {
        const char* name;
        std::function<void(WmfBuilder&)> records;
    } cases[] = {
        {"polygon count past the record", [](WmfBuilder& w) { Styles(w).Record(0x0324, {50, 0, 0}); }},
        {"ext text out without advances", [](WmfBuilder& w) {
             // The words are y, x, count and options, then the text; the three advance words that
             // could follow "abc" are left out.
             std::vector<uint16_t> words = {0, 0, 3, 0};
             for (uint16_t t : TextWords("abc")) words.push_back(t);
             Styles(w).Record(0x0A32, words);
         }},
        {"dib bitblt of twelve words", [](WmfBuilder& w) { w.Record(0x0940, {0, 0, 0, 0, 1, 1, 0, 0, 0}); }},
        {"move without a line", [](WmfBuilder& w) { Styles(w).Record(0x0214, {5, 5}); }},
        {"selecting an object outside the table", [](WmfBuilder& w) { w.Record(0x012D, {900}).Record(0x041B, {1, 1, 0, 0}); }},
    };
    for (const auto& c : cases) {
        WmfBuilder wmf(nullptr);
        // The table is still empty here, so each case also shows that selecting an unfilled slot
        // does no harm.
        wmf.Record(0x012D, {W(0)});
        c.records(wmf);
        const auto converter = Play(wmf.End().Build());
        // The one drawing case strokes with the starting pen (style 6 draws) and fills white.
        const bool draws = std::string(c.name) == "selecting an object outside the table";
        // Depths start at 1 and each placed shape takes one, so 1 means that nothing was drawn.
        EXPECT_EQ(converter->GetNextDepth(), draws ? 2u : 1u) << c.name;
    }
}

TEST(WmfConverter, OutputReadBack) {
    if (!HaveParser()) TESSEL_MISSING_TOOL("node swf-parser");
    struct Case {
        const char* name;
        std::function<void(WmfBuilder&)> records;
        std::function<void(const Parsed&)> check;
    };
    const Case cases[] = {
        {"a pen of width 0 strokes with width 0, a line is its own shape",
         [](WmfBuilder& w) { Styles(w, 0).Record(0x0214, {0, 0}).Record(0x0213, {10, 10}); },
         [](const Parsed& v) {
             EXPECT_EQ(Number(v, T(0, "shape.initialStyles.line.0.width")), 0);
             EXPECT_EQ(Number(v, T(0, "shape.initialStyles.line.0.fill.color.r")), 255);
             // A line has no inside, so the selected red brush must not appear among the fills.
             EXPECT_EQ(Number(v, T(0, "shape.initialStyles.fill.length")), 0);
             EXPECT_EQ(Number(v, "header.frameSize.xMax"), 200);
         }},
        {"pie, chord and ellipse are closed curves",
         [](WmfBuilder& w) {
             Styles(w).Record(0x081A, {0, 5, 5, 10, 10, 10, 0, 0}).Record(0x0830, {0, 5, 5, 10, 10, 10, 0, 0});
             w.Record(0x0418, {10, 10, 0, 0});
         },
         [](const Parsed& v) {
             // Each figure gives a definition followed by its placement, so the placements are
             // tags 1, 3 and 5.
             EXPECT_EQ(Number(v, T(1, "depth")), 1);
             EXPECT_EQ(Number(v, T(3, "depth")), 2);
             EXPECT_EQ(Number(v, T(5, "depth")), 3);
             // A controlDelta exists only on curved edges, so its presence shows that the ellipse
             // was not drawn with straight ones.
             EXPECT_TRUE(v.count(T(4, "shape.records.3.controlDelta.x")));
         }},
        {"text out reads its point after the text words",
         [](WmfBuilder& w) {
             std::vector<uint16_t> words = {3};
             for (uint16_t t : TextWords("abc")) words.push_back(t);
             words.push_back(7);  // y
             words.push_back(5);  // x
             // Five words from the height to the weight and four of byte-sized settings come
             // before the face name, packed two characters a word. The zero high byte of the last
             // word ends the name.
             w.Record(0x02FB, {W(-240), 0, 0, 0, 400, 0, 0, 0, 0, 'D' | 'e' << 8, 'j' | 'a' << 8, 'V' | 'u' << 8,
                               ' ' | 'S' << 8, 'a' | 'n' << 8, 's'});
             // The font is the first object created, so it is in slot 0.
             w.Record(0x012D, {0}).Record(0x0521, words);
         },
         [](const Parsed& v) {
             ASSERT_EQ(Get(v, "tags.2.type"), "DefineText");
             EXPECT_EQ(Number(v, T(0, "glyphs.length")), 3);
             EXPECT_EQ(Number(v, T(2, "records.0.fontSize")), 4800);  // 240 units at 20 twips a unit
             // The exact advance depends on the font's own metrics, so only a lower bound is
             // checked.
             EXPECT_GT(Number(v, T(2, "records.0.entries.0.advance")), 1000);
             EXPECT_EQ(Number(v, T(3, "matrix.translateX")), 100);
             EXPECT_EQ(Number(v, T(3, "matrix.translateY")), 140);
         }},
        {"ext text out with the opaque option skips the rectangle",
         [](WmfBuilder& w) {
             // The words are y, x, count and options, then the four of the rectangle that option 2
             // brings. Reading the text too early would take the rectangle's zeros for characters,
             // which the code unit check below would show.
             std::vector<uint16_t> words = {2, 1, 2, 2, 0, 0, 9, 9};
             for (uint16_t t : TextWords("hi")) words.push_back(t);
             words.push_back(10);
             words.push_back(10);
             w.Record(0x0A32, words);
         },
         [](const Parsed& v) {
             ASSERT_EQ(Get(v, "tags.1.type"), "DefineFontInfo");
             EXPECT_EQ(Number(v, T(1, "codeUnits.0")), 'h');
             // The advance of 10 units after the text gives 10 * 20 = 200 twips.
             EXPECT_EQ(Number(v, T(2, "records.0.entries.1.advance")), 200);
             EXPECT_EQ(Number(v, T(3, "matrix.translateX")), 20);
         }},
        {"stretched dib with a red palette entry",
         [](WmfBuilder& w) {
             // Palette entries are stored blue, green, red and a spare byte, so entry 1 is red.
             // The one-pixel row holds index 1 and three bytes of padding.
             const auto dib = Dib(1, 1, 8, {0, 0, 0, 0, 0, 0, 255, 0}, {1, 0, 0, 0}, 2);
             // After the raster operation, low word first, and the colour usage come source
             // height, width, y and x, then the same four for the destination: 20 high and 10
             // wide.
             std::vector<uint16_t> words = {0x0020, 0x00CC, 0, 1, 1, 0, 0, 20, 10, 0, 0};
             // The bitmap is 40 + 8 + 4 = 52 bytes; an odd length would make dib[i + 1] read past
             // its end.
             for (size_t i = 0; i < dib.size(); i += 2) words.push_back(uint16_t(dib[i] | dib[i + 1] << 8));
             w.Record(0x0F43, words);
         },
         [](const Parsed& v) {
             ASSERT_EQ(Get(v, "tags.0.type"), "DefineBitmap");
             EXPECT_EQ(Number(v, T(1, "bounds.xMax")), 200);
             EXPECT_EQ(Number(v, T(1, "bounds.yMax")), 400);
             // A destination twice as high as wide from a square source.
             EXPECT_EQ(Get(v, T(1, "shape.initialStyles.fill.1.matrix.scaleY")), "400");
             EXPECT_EQ(Get(v, T(1, "shape.initialStyles.fill.1.matrix.scaleX")), "200");
         }},
    };
    std::vector<std::vector<uint8_t>> files;
    for (const Case& c : cases) {
        WmfBuilder wmf(nullptr);
        c.records(wmf);
        files.push_back(wmf.End().Build());
    }
    // All movies are read in one run of node, and the results keep the order of the cases, so
    // index i serves both arrays.
    const auto parsed = ConvertAndParseAll(files, false, "wmf_");
    // A failed conversion returns an empty list, which must end the test before the loop indexes
    // it.
    ASSERT_EQ(parsed.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_FALSE(parsed[i].empty()) << "swf-parser cannot read the movie";
        EXPECT_EQ(Get(parsed[i], "header.frameCount"), "1");
        cases[i].check(parsed[i]);
    }
}

}  // namespace

#include "Tessel/import/ai/ai_converter.h"

#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "Tessel/import/vector/vector_frame.h"
#include "ai_test_util.h"
#include "support/temp_folder.h"
#include "Tessel/import/metafile/metafile_test_util.h"
#include "support/external_tools.h"

namespace {

namespace fs = std::filesystem;
using ai_test::Script;
using metafile_test::Get;
using metafile_test::Number;
using metafile_test::Parsed;
using metafile_test::TagsOfType;

fs::path Scratch() {
    // Removed with the files when the program ends.
    static const test_support::TempFolder folder("ai_tests");
    return folder.Path();
}

// Writes the text as an Illustrator file and converts it; swf is the target.
int ConvertText(const std::string& text, const std::string& name, fs::path& swf) {
    const fs::path source = Scratch() / (name + ".ai");
    swf = Scratch() / (name + ".swf");
    std::ofstream(source, std::ios::binary) << text;
    fs::remove(swf);
    return ConvertAiToSwf(source.c_str(), swf.c_str(), 70);
}

// Converts every file and reads the results in one run of the parser.
std::vector<Parsed> ConvertAll(const std::vector<std::string>& texts, const std::string& prefix) {
    std::vector<fs::path> swfs;
    for (const std::string& text : texts) {
        fs::path swf;
        const int result = ConvertText(text, prefix + std::to_string(swfs.size()), swf);
        EXPECT_EQ(result, 0) << text;
        if (result != 0) return {};
        swfs.push_back(swf);
    }
    return metafile_test::ParseSwfs(swfs);
}

#define REQUIRE_PARSER()                                        \
    if (!metafile_test::HaveParser()) {                         \
        TESSEL_MISSING_TOOL("node with the npm swf-parser");    \
    }

// The shape records of a tag as one text: "M x,y" moves, "E dx,dy" straight
// edges, "Q cx,cy,dx,dy" curves (control and end, each from the edge's start), "S l=.. f0=.. f1=.." style changes.
std::string Records(const Parsed& swf, int tag) {
    const std::string base = "tags." + std::to_string(tag) + ".shape.records.";
    std::string out;
    const int count = Number(swf, base + "length");
    for (int i = 0; i < count; ++i) {
        const std::string r = base + std::to_string(i) + ".";
        if (!out.empty()) out += " ";
        if (Get(swf, r + "type") == "StyleChange") {
            std::string flags;
            for (const char* key : {"lineStyle", "leftFill", "rightFill"})
                if (Get(swf, r + key) != "undefined") flags += std::string(" ") + key + "=" + Get(swf, r + key);
            if (!flags.empty()) out += "S" + flags;
            if (Get(swf, r + "moveTo.x") != "<missing>")
                out += (flags.empty() ? "M" : " M") + Get(swf, r + "moveTo.x") + "," + Get(swf, r + "moveTo.y");
        } else if (Get(swf, r + "controlDelta.x") != "<missing>") {
            out += "Q" + Get(swf, r + "controlDelta.x") + "," + Get(swf, r + "controlDelta.y") + "," +
                   Get(swf, r + "delta.x") + "," + Get(swf, r + "delta.y");
        } else {
            out += "E" + Get(swf, r + "delta.x") + "," + Get(swf, r + "delta.y");
        }
    }
    return out;
}

std::string TagTypes(const Parsed& swf) {
    std::string out;
    for (int i = 0; i < Number(swf, "tags.length"); ++i) out += (i ? " " : "") + Get(swf, "tags." + std::to_string(i) + ".type");
    return out;
}

std::string Color(const Parsed& swf, const std::string& path) {
    return Get(swf, path + ".r") + "," + Get(swf, path + ".g") + "," + Get(swf, path + ".b");
}

TEST(AiConverter, FrontDoorResults) {
    const fs::path folder = Scratch();
    fs::path swf;
    EXPECT_EQ(ConvertAiToSwf((folder / "missing.ai").c_str(), (folder / "missing.swf").c_str(), 70), -2);
    EXPECT_EQ(ConvertAiToSwf(nullptr, nullptr, 70), -2);
    EXPECT_EQ(ConvertText(Script(""), "empty", swf), -1) << "no object: code 2";
    EXPECT_EQ(ConvertText(Script("0 g Bb 2 (Nowhere) 0 0 0 1 1 0 0 1 0 0 Bg f 0 BB"), "nogradient", swf), -1);
    EXPECT_EQ(ConvertText("", "nothing", swf), -1);

    const fs::path source = folder / "good.ai";
    std::ofstream(source) << Script("0 g 0 0 m 10 0 l 10 10 l f");
    EXPECT_EQ(ConvertAiToSwf(source.c_str(), (folder / "no-such-folder" / "x.swf").c_str(), 70), -3);
    if (fs::exists("/dev/full")) EXPECT_EQ(ConvertAiToSwf(source.c_str(), "/dev/full", 70), -1);
    ASSERT_EQ(ConvertAiToSwf(source.c_str(), (folder / "good.swf").c_str(), 70), 0);
    std::ifstream in(folder / "good.swf", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("FWS\x04", 4));
    EXPECT_EQ(uint32_t(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24), bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0x40, 0x00, 0x00, 0x00}));
}

// A stop ends the reading between tokens and the conversion between
// objects, with code Stopped.
TEST(AiConverter, AStopEndsTheReadAndTheObjectWalk) {
    const std::string script = Script("0.5 g 0 0 m 10 10 l F 0 g 0 0 m 10 0 l 10 10 l f");
    CConversionStop stop;
    stop.Request();
    const auto code = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const CXMFException& e) {
            return e.GetCode();
        }
        return -1;
    };
    CAiConverter reading("", "", 70);
    reading.SetStop(&stop);
    EXPECT_EQ(code([&] { reading.Document().LoadText(script); }), XmfError::Stopped);
    CAiConverter walking("", "", 70);
    walking.Document().LoadText(script);
    ASSERT_GT(walking.Document().GetCount(), 0u);
    walking.SetStop(&stop);
    EXPECT_EQ(code([&] { walking.ConvertDocument(); }), XmfError::Stopped);
    EXPECT_EQ(walking.GetNextDepth(), 1u);
}

TEST(AiConverter, MappingAndColours) {
    CAiConverter converter("", "", 70);
    converter.Document().LoadText(Script("0.5 g 0 0 m 10 10 l F"));
    converter.ConvertDocument();
    const CTwipsRect& frame = converter.GetFrame();
    EXPECT_EQ(std::vector<int32_t>({frame.xmin, frame.xmax, frame.ymin, frame.ymax}),
              (std::vector<int32_t>{0, 2000, 0, 1000}));
    EXPECT_EQ(converter.MapPoint(10, 40), (PathPoint{200, 200}));
    EXPECT_EQ(converter.MapPoint(10, 10), (PathPoint{200, 800}));
    CDoubleMatrix m(1, 2, 3, 4, 10, 10);
    converter.MapMatrix(m);
    EXPECT_EQ(m, CDoubleMatrix(1, -2, -3, 4, 200, 800));
    EXPECT_EQ(GetAiFillColor(), (AiRgb{127, 127, 127}));

    const struct {
        const char* operators;
        AiRgb stroke, fill;
        int32_t width;
    } cases[] = {
        {"0 0 0 1 k 0.5 w", {}, {0, 0, 0}, 0},
        {"0 0.5 1 0 k 2.7 w", {}, {255, 127, 0}, 2},
        {"1 0.5 0 XA 0 0 0 0 (Spot) 1 x", {255, 127, 0}, {255, 255, 255}, 2},
        {"0 1 1 0 (Red) 0.5 X 0.2 0.4 0.6 Xa", {255, 0, 0}, {51, 102, 153}, 2},
        {"2 G 1 g", {254, 254, 254}, {255, 255, 255}, 2},
    };
    for (const auto& c : cases) {
        CAiConverter next("", "", 70);
        next.Document().LoadText(Script(c.operators));
        next.ConvertDocument();
        if (std::string(c.operators).find_first_of("GKXA") != std::string::npos)
            EXPECT_EQ(GetAiStrokeColor(), c.stroke) << c.operators;
        EXPECT_EQ(GetAiFillColor(), c.fill) << c.operators;
        EXPECT_EQ(GetAiLineWidth(), c.width) << c.operators;
    }
}

TEST(AiConverter, PathsAndCompoundPaths) {
    REQUIRE_PARSER();
    const std::string triangle = "0 50 m 100 50 l 100 0 l ";
    const std::vector<std::string> files = {
        Script("0 g 0 G 1 w " + triangle + "F"),
        Script("0 G 2 w " + triangle + "S"),
        Script("0 G 1 w " + triangle + "s"),
        Script("0 g 0 50 m 100 50 l 0 50 l f"),
        Script("0 g 0 G 0 50 m 100 50 l n 0 0 m 10 0 l b"),
        Script("0 g 1 0 0 Xa *u 0 50 m 10 50 l 10 40 l f 20 20 m 30 20 l 30 30 l f *U"),
        Script("2 w *u 0 G 0 g 0 50 m 10 50 l B *U"),
        Script("0 G 1 w 0 0 0 0 1.6 3.2 c S"),
        Script("0 G 1 w 0 50 m 0 0 0 0 v 0 50 0 50 y S"),
        Script("0 g *U *u *u 0 50 m 10 50 l f *U *U"),
    };
    const std::vector<Parsed> swfs = ConvertAll(files, "paths");
    ASSERT_EQ(swfs.size(), files.size());
    // Filled: a move to the mapped first point, two edges and the closing edge.
    EXPECT_EQ(TagTypes(swfs[0]), "DefineShape PlaceObject ShowFrame");
    EXPECT_EQ(Records(swfs[0], 0), "S leftFill=1 M0,0 E2000,0 E0,1000 E-2000,-1000");
    EXPECT_EQ(Number(swfs[0], "tags.1.depth"), 1);
    EXPECT_EQ(Get(swfs[0], "tags.0.shape.initialStyles.line.length"), "0");
    // Stroked: no closing edge for S, one for s; the width in twips.
    EXPECT_EQ(Records(swfs[1], 0), "S lineStyle=1 M0,0 E2000,0 E0,1000");
    EXPECT_EQ(Number(swfs[1], "tags.0.shape.initialStyles.line.0.width"), 40);
    EXPECT_EQ(Records(swfs[2], 0), "S lineStyle=1 M0,0 E2000,0 E0,1000 E-2000,-1000");
    // A path that ends on its start gets no extra edge.
    EXPECT_EQ(Records(swfs[3], 0), "S leftFill=1 M0,0 E2000,0 E-2000,0");
    // n drops the path; b fills and strokes the next one.
    EXPECT_EQ(TagTypes(swfs[4]), "DefineShape PlaceObject ShowFrame");
    EXPECT_EQ(Records(swfs[4], 0), "S lineStyle=1 S leftFill=1 M0,1000 E200,0 E-200,0");
    // One compound shape of two filled subpaths with the fill colour set before *u.
    EXPECT_EQ(TagTypes(swfs[5]), "DefineShape PlaceObject ShowFrame");
    EXPECT_EQ(Get(swfs[5], "tags.0.shape.initialStyles.fill.length"), "1");
    EXPECT_EQ(Records(swfs[5], 0), "S leftFill=1 M0,0 E200,0 E0,200 E-200,-200 S leftFill=1 M400,600 E200,0 "
                                   "E0,-200 E-200,200");
    // Colours inside a compound path add styles; B selects the last of each.
    EXPECT_EQ(Number(swfs[6], "tags.0.shape.initialStyles.line.0.width"), 40);
    EXPECT_EQ(Records(swfs[6], 0), "S lineStyle=1 leftFill=1 M0,0 E200,0 E-200,0");
    // A cubic opening a path starts at the mapped origin, in four curves.
    EXPECT_EQ(Records(swfs[7], 0), "S lineStyle=1 M0,1000 Q0,0,0,-1 Q1,-1,4,-7 Q3,-6,9,-19 Q7,-13,19,-37");
    EXPECT_EQ(Records(swfs[8], 0).substr(0, 17), "S lineStyle=1 M0,");
    // *U with nothing open does nothing; the inner compound path is written first.
    EXPECT_EQ(TagTypes(swfs[9]), "DefineShape PlaceObject DefineShape PlaceObject ShowFrame");
    EXPECT_EQ(Records(swfs[9], 0), "S leftFill=1 M0,0 E200,0 E-200,0");
    EXPECT_EQ(Records(swfs[9], 2), "");
    EXPECT_EQ(Number(swfs[9], "tags.3.depth"), 2);
}

const std::string kGradients =
    "%AI5_BeginGradient: (Linear)\n(Linear) 0 2 Bd\n1 0 50 0 %_Bs\n0 0 50 100 %_Bs\nBD\n%AI5_EndGradient\n"
    "%AI5_BeginGradient: (Radial)\n(Radial) 1 3 Bd\n1 0 50 0 %_Bs\n1 0 0 0 1 50 50 %_Bs\n"
    "0 0 0 0 0 0 1 1 50 100 %_Bs\nBD\n%AI5_EndGradient\n";

std::string Instance(const char* name, const char* angle, char paint, int endFlag) {
    return std::string("Bb 2 (") + name + ") 0 0 " + angle + " 10 1 0 0 1 0 0 Bg " + paint + " " +
           std::to_string(endFlag) + " BB ";
}

TEST(AiConverter, Gradients) {
    REQUIRE_PARSER();
    const std::string box = "0 50 m 10 50 l 10 45 l 0 45 l ";
    const std::vector<std::string> files = {
        Script(box + Instance("Linear", "0", 'f', 0), kGradients),
        Script(box + Instance("Radial", "0.00005", 'f', 0), kGradients),
        Script("0 G 0 g *u " + box + "F 0 50 m 5 50 l S " + box + Instance("Linear", "0", 'F', 0) + "*U",
               kGradients),
        Script("0 G " + box + Instance("Linear", "90", 'f', 1), kGradients),
        Script("0 g *u " + box + "f " + box + "f " + box + Instance("Radial", "0", 'f', 0) + "*U", kGradients),
    };
    const std::vector<Parsed> swfs = ConvertAll(files, "gradients");
    ASSERT_EQ(swfs.size(), files.size());
    const std::string fill = "tags.0.shape.initialStyles.fill.0";
    // Linear: the stops by ratio (never descending, which players cannot
    // draw); the matrix from the length and the path's size.
    EXPECT_EQ(Get(swfs[0], fill + ".type"), "LinearGradient");
    EXPECT_EQ(Get(swfs[0], fill + ".gradient.colors.0.ratio"), "0");
    EXPECT_EQ(Color(swfs[0], fill + ".gradient.colors.0.color"), "255,255,255");
    EXPECT_EQ(Get(swfs[0], fill + ".gradient.colors.1.ratio"), "255");
    EXPECT_EQ(Color(swfs[0], fill + ".gradient.colors.1.color"), "0,0,0");
    EXPECT_EQ(std::stod(Get(swfs[0], fill + ".matrix.scaleX")) * 65536, 400.0);
    EXPECT_EQ(std::stod(Get(swfs[0], fill + ".matrix.scaleY")) * 65536, 202.0);
    EXPECT_EQ(Get(swfs[0], fill + ".matrix.translateX"), "100");
    EXPECT_EQ(Get(swfs[0], fill + ".matrix.translateY"), "50");
    // Radial: file order, the middle stop at 127; a tiny angle is no rotation.
    EXPECT_EQ(Get(swfs[1], fill + ".type"), "RadialGradient");
    EXPECT_EQ(Get(swfs[1], fill + ".gradient.colors.1.ratio"), "127");
    EXPECT_EQ(Color(swfs[1], fill + ".gradient.colors.1.color"), "0,255,255");
    EXPECT_EQ(Color(swfs[1], fill + ".gradient.colors.2.color"), "0,0,255");
    EXPECT_EQ(Get(swfs[1], fill + ".matrix.rotateSkew0"), "0");
    // In a compound path the gradient replaces the fill of the F paint and adds its own.
    EXPECT_EQ(Get(swfs[2], "tags.0.shape.initialStyles.fill.length"), "2");
    EXPECT_EQ(Get(swfs[2], fill + ".type"), "LinearGradient");
    EXPECT_EQ(Get(swfs[2], "tags.0.shape.initialStyles.fill.1.type"), "LinearGradient");
    EXPECT_EQ(Get(swfs[2], "tags.0.shape.initialStyles.line.length"), "1");
    // End flag 1 strokes with the current colour; 90 degrees rotates.
    EXPECT_EQ(Get(swfs[3], "tags.0.shape.initialStyles.line.length"), "1");
    EXPECT_NE(Get(swfs[3], fill + ".matrix.rotateSkew0"), "0");
    // Two fills share one fill style: the second fill's position has nothing to replace.
    EXPECT_EQ(Get(swfs[4], "tags.0.shape.initialStyles.fill.length"), "2");
    EXPECT_EQ(Get(swfs[4], fill + ".type"), "RadialGradient");
    EXPECT_EQ(Get(swfs[4], "tags.0.shape.initialStyles.fill.1.type"), "RadialGradient");
}

TEST(AiConverter, Rasters) {
    REQUIRE_PARSER();
    const auto raster = [](const char* header, const char* hex) {
        return std::string("%AI5_File:\n%AI5_BeginRaster\n") + header + "\n" + hex + "\n%AI5_EndRaster\nF\n";
    };
    const std::string box = "%%BoundingBox: 0 0 500 500\n";
    const std::vector<std::string> files = {
        Script(raster("[1 0 0 1 100 200] 0 0 10 10 2 1 8 3 0 0 0 0 XI", "%FF00000000FF"), "", box),
        Script(raster("[1 0 0 1 0 0] 0 0 1 1 1 1 8 4 0 0 0 0 XI", "%00FFFF00"), "", box),
        Script("0 g " + raster("[1 0 0 1 0 0] 0 0 1 1 1 1 8 2 0 0 0 0 XI", "%0000"), "", box),
    };
    const std::vector<Parsed> swfs = ConvertAll(files, "rasters");
    ASSERT_EQ(swfs.size(), files.size());
    EXPECT_EQ(TagTypes(swfs[0]), "DefineBitmap DefineShape PlaceObject ShowFrame");
    const std::string bitmap = "tags.1.shape.initialStyles.fill.1";
    EXPECT_EQ(Get(swfs[0], "tags.1.shape.initialStyles.fill.0.bitmapId"), "65535");
    EXPECT_EQ(Get(swfs[0], bitmap + ".bitmapId"), Get(swfs[0], "tags.0.id"));
    EXPECT_EQ(Get(swfs[0], bitmap + ".repeating"), "false");
    EXPECT_EQ(Get(swfs[0], bitmap + ".matrix.scaleX"), "20");
    EXPECT_EQ(Get(swfs[0], bitmap + ".matrix.translateX"), "2000");
    EXPECT_EQ(Get(swfs[0], bitmap + ".matrix.translateY"), "6000");
    EXPECT_EQ(Records(swfs[0], 1), "S lineStyle=0 rightFill=2 M2000,6000 E200,0 E0,200 E-200,0 E0,-200");
    EXPECT_EQ(TagTypes(swfs[1]), "DefineBitmap DefineShape PlaceObject ShowFrame");
    // A raster of two channels is left out.
    EXPECT_EQ(TagTypes(swfs[2]), "ShowFrame");
}

TEST(AiConverter, Text) {
    REQUIRE_PARSER();
    const std::string object = "0 To 1 0 0 1 10 10 0 Tp TP /_ArialMT 12 Tf 100 Tz 0 0 1 Xa ";
    const std::vector<std::string> files = {
        Script(object + "(Hello) Tx TO"),
        Script(object + "(\\101\\rB) Tx TO"),
        Script(object + "(\\n) Tx TO"),
        Script(object + "(a b) Tx 5 0 Td (c) Tj TO"),
        Script("0 To 1 0 0 1 10 10 0 Tp TP (X) Tx TO"),
    };
    const std::vector<Parsed> swfs = ConvertAll(files, "text");
    ASSERT_EQ(swfs.size(), files.size());
    EXPECT_EQ(TagTypes(swfs[0]), "DefineGlyphFont DefineFontInfo DefineText PlaceObject ShowFrame");
    EXPECT_EQ(Get(swfs[0], "tags.0.glyphs.length"), "5");
    EXPECT_EQ(Get(swfs[0], "tags.1.fontName"), "Arial");
    std::string codes;
    for (int i = 0; i < 5; ++i) codes += char(Number(swfs[0], "tags.1.codeUnits." + std::to_string(i)));
    EXPECT_EQ(codes, "Hello");
    EXPECT_EQ(Get(swfs[0], "tags.2.records.0.fontSize"), "240");
    EXPECT_EQ(Color(swfs[0], "tags.2.records.0.color"), "0,0,255");
    EXPECT_EQ(Get(swfs[0], "tags.2.records.0.entries.length"), "5");
    EXPECT_EQ(Get(swfs[0], "tags.3.matrix.translateX"), "200");
    EXPECT_EQ(Get(swfs[0], "tags.3.matrix.translateY"), "800");
    // An octal escape, and a line break that starts the next line at the origin again.
    EXPECT_EQ(TagTypes(swfs[1]),
              "DefineGlyphFont DefineFontInfo DefineText PlaceObject DefineGlyphFont DefineFontInfo DefineText "
              "PlaceObject ShowFrame");
    EXPECT_EQ(Number(swfs[1], "tags.1.codeUnits.0"), 'A');
    EXPECT_EQ(Number(swfs[1], "tags.5.codeUnits.0"), 'B');
    EXPECT_EQ(Get(swfs[1], "tags.7.matrix.translateX"), "200");
    // A line feed alone writes nothing.
    EXPECT_EQ(TagTypes(swfs[2]), "ShowFrame");
    // A blank gets an empty glyph so that glyph i stays character i; Td moves the origin.
    EXPECT_EQ(Get(swfs[3], "tags.0.glyphs.length"), "3");
    EXPECT_EQ(Get(swfs[3], "tags.0.glyphs.1.records.length"), "0");
    int width = 0;
    for (int i = 0; i < 3; ++i) width += Number(swfs[3], "tags.2.records.0.entries." + std::to_string(i) + ".advance");
    EXPECT_EQ(Number(swfs[3], "tags.7.matrix.translateX"), 200 - 100 + width);
    // Before any Tf and Tz a conversion's text is 12 points at full width.
    EXPECT_EQ(Get(swfs[4], "tags.2.records.0.fontSize"), "240");
    EXPECT_EQ(Get(swfs[4], "tags.3.matrix.scaleX"), "1");
}

TEST(AiConverter, DecodeText) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\\101B", "AB"},
        {"a\\r\\nb", "a\nb"},
        {"a\\rb\\nc", "a\nb\nc"},
        {"a\\\\b", "a\\b"},
        {"\\251", "\xA9"},
        {"end\\", "end\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeAiText(c.in), c.out) << c.in;
}

TEST(AiConverter, FontTable) {
    CAiFontTable table;
    EXPECT_EQ(table.GetCount(), 112u);
    EXPECT_EQ(table.Lookup("ArialMT"), "Arial");
    EXPECT_EQ(table.Lookup("Trebuchet-BoldItalic"), "Trebuchet MS Bold Italic");
    EXPECT_EQ(table.Lookup("SimSun"), "宋体");
    EXPECT_EQ(table.Lookup("arialmt"), "arialmt");
    EXPECT_EQ(table.Lookup("Helvetica"), "Helvetica");
}

// Runs alone in a process of its own under ctest (ALONE_TESTS): a stroke
// before any stroke colour of the process writes nothing and takes no depth.
TEST(AiConverterFreshProcess, StrokeBeforeAnyColour) {
    if (IsAiStrokeSet()) GTEST_SKIP() << "another test of this process set a stroke colour";
    CAiConverter converter("", "", 70);
    converter.Document().LoadText(Script("0 0 m 10 10 l S 0 g 0 0 m 10 0 l 10 10 l f"));
    converter.ConvertDocument();
    EXPECT_EQ(converter.GetNextDepth(), 2u);
    // The colours stay for the next conversion.
    CAiConverter second("", "", 70);
    second.Document().LoadText(Script("0 0 m 10 0 l 10 10 l f"));
    second.ConvertDocument();
    EXPECT_EQ(second.GetNextDepth(), 2u);
    EXPECT_TRUE(IsAiFillSet());
}

}  // namespace

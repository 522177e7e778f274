/*
 * Loads small Illustrator texts into a CAiDocument and checks what the reader makes of them. Text
 * framed by Script goes through Load, which turns an exception into a number, and the document is
 * then checked through Describe or its own fields. ParserResults goes one level lower and runs
 * AiParse on a state it fills itself, while MissingFileAndCeiling uses files on disk. WriteForms
 * needs no reader: it fixes the operator text that the comparisons through Describe rest on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Tessel/import/ai/ai_document.h"
#include "Tessel/import/ai/ai_parse_state.h"
#include "Tessel/import/vector/vector_frame.h"
#include "ai_test_util.h"

namespace {

using ai_test::Describe;
using ai_test::Load;
using ai_test::Script;

// Everything up to XI, the operator that the hex lines follow. Its 2 by 1 pixels of 3 channels at
// 8 bits need 2 * 1 * 3 = 6 bytes, which the cases appending data meet or miss.
const std::string kRaster = "%AI5_File:\n%AI5_BeginRaster\n[1 0 0 1 0 0] 0 0 2 1 2 1 8 3 0 0 0 0 XI\n";

// Grammar cases over whole files: the objects read, or the failure code.
TEST(AiReader, GrammarCases) {
    // The objects are compared after a failure too, which fixes what a refused file leaves behind:
    // the 0 g ahead of the nested layer stays in the document, while the layer still open at the
    // fault is not listed. A group or text object still open at the end of the file is dropped in
    // the same way, but there the load succeeds.
    const struct {
        const char* name;
        std::string text;
        int code;
        std::string objects;
    } cases[] = {
        // Failures first: operators out of their context.
        {"gradient name differs", Script("0 g", "%AI5_BeginGradient: (G1)\n(G2) 0 2 Bd\n"), 2, ""},
        {"stop outside a gradient", Script("0 g", "0 0 50 0 %_Bs\n"), 2, ""},
        {"second gradient opened", Script("", "%AI5_BeginGradient: (G1)\n%AI5_BeginGradient: (G2)\n"), 2, ""},
        {"layer inside a layer", Script("0 g 1 1 1 1 0 0 -1 1 2 3 Lb (a) Ln 1 1 1 1 0 0 -1 1 2 3 Lb"), 2, "0 g"},
        {"raster short of bytes", Script(kRaster + "%0A0B0C0D0E\n%AI5_EndRaster\nF"), 2, ""},
        {"raster odd hex line", Script("1 g " + kRaster + "%0A0\n%AI5_EndRaster\nF"), 2, "1 g"},
        {"raster of no pixels",
         Script("%AI5_File:\n%AI5_BeginRaster\n[1 0 0 1 0 0] 0 0 2 1 0 1 8 3 0 0 0 0 XI\n%AI5_EndRaster\nF"), 2, ""},
        {"raster too large",
         Script("%AI5_File:\n%AI5_BeginRaster\n[1 0 0 1 0 0] 0 0 2 1 100000 100000 8 3 0 0 0 0 XI\n"), 2, ""},
        {"groups nested too deep", Script(std::string(300, 'u')), 2, ""},
        // Read, with what error recovery passes over.
        {"empty file", "", -1, ""},
        {"no version line", "%%EndComments\n0 g", -1, ""},
        {"minimal file", Script("0 g\n100 100 m\n200 100 L\nf"), -1, "0 g|100 100 m|200 100 L|f"},
        {"prolog procedures skipped",
         "%!PS-Adobe-3.0\n%%EndComments\n%%BeginProlog\n/foo { 1 2 add } def\n(x) show\n%%EndProlog\n"
         "%%BeginSetup\n%%EndSetup\n0 g",
         -1, "0 g"},
        {"setup not right after the prolog",
         "%!PS-Adobe-3.0\n%%EndComments\n%%EndProlog\n1 %%BeginSetup\n%%EndSetup\n0 g", -1, ""},
        {"token after Y kept", Script("0 0 m 10 10 30 30 Y 40 40 L"), -1, "0 0 m|10 10 30 30  Y|40 40 L"},
        {"token after B kept", Script("0 0 m B 1 g"), -1, "0 0 m|B|1 g"},
        {"dash arrays", Script("[3 2] 0 d 0 g [] 0 d 1 g"), -1, "0 g|1 g"},
        {"colours", Script("0.5 G 0 0 0 1 K 0 0 0 1 (Spot) 0.5 X 1 0.5 0 XA 0 0 0 1 (Spot) 1 x 1 0 0 Xa"), -1,
         "0.5 G|0 0 0 1 K|0 0 0 1 (Spot) 0 X|1 0.5 0 XA|0 0 0 1 (Spot) 1 x|1 0 0 Xa"},
        {"paths and paints", Script("1 2 m 3 4 l 1 2 3 4 5 6 c 1 2 3 4 V 1 2 3 4 y n N s S F b 2.5 w *u *U"), -1,
         "1 2 m|3 4 l|1 2 3 4 5 6  c|1 2 3 4  V|1 2 3 4  y|n|N|s|S|F|b|2.5 w|*u|*U"},
        {"settings build nothing", Script("1 j 0 J 4 M 0 D 1 O 1 R 1 A /x (y) XT 0 g"), -1, "0 g"},
        {"groups nest", Script("u u u 0 g U U U 1 g"), -1, "2{2{2{0 g}}}|1 g"},
        {"unclosed group discarded", Script("0 g u 1 g"), -1, "0 g"},
        {"layer", Script("1 1 1 1 0 0 -1 79 128 255 Lb (L1) Ln 0 g u 1 g U LB 2 g"), -1, "1{0 g|2{1 g}}|2 g"},
        {"text object", Script("0 To 1 0 0 1 0 0 0 Tp TP (Hi) Tj TO"), -1, "23{24{}|Hi Tj}"},
        {"text items",
         Script("0 To 1 0 0 1 5 6 0 Tp 1 1 m TP /_Helvetica 12 Tf 0 g 1 Tr 2 Ts 90 Tz 1 Ta 0 TV (a) Tx (b) TX "
                "1 2 Tk 1 0 0 1 3 4 Tm 5 6 Td TO"),
         -1, "23{24{1 1 m}|/_Helvetica 12 Tf|0 g|1 Tr|2 Ts|90 Tz|1 Ta|0 TV|a Tx|b Tx|1 2 Tk|1 0 0 1 3 4 Tm|5 6 Td}"},
        {"file ends inside a text object", Script("0 g 0 To 1 0 0 1 0 0 0 Tp TP (Hi) Tj"), -1, "0 g"},
        {"trailer skipped", Script("0 g\n%%PageTrailer\n%%Trailer\n%%EOF\n"), -1, "0 g"},
        {"gradient instance", Script("Bb 0 0 0 0 Bh 2 (G) 1 2 3 4 1 0 0 1 0 0 Bg F 1 BB"), -1,
         "Bb/0 0 0 0 Bh/2 G 1 2 3 4 1 0 0 1 0 0 Bg/1 BB"},
        {"raster", Script(kRaster + "%0A0B0C\n%0D0E0F\n%AI5_EndRaster\nF 0 g"), -1, "37|0 g"},
        {"zero byte ends the text", Script(std::string("0 g\0 1 g", 8)), -1, "0 g"},
    };
    for (const auto& c : cases) {
        CAiDocument document;
        EXPECT_EQ(Load(document, c.text), c.code) << c.name;
        EXPECT_EQ(Describe(document), c.objects) << c.name;
    }
}

TEST(AiReader, HeaderAndBounds) {
    CAiDocument document;
    ASSERT_EQ(Load(document, "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Illustrator(R) 8.0\n%%For: (me) (us)\n"
                             "%%Title: (art.ai)\n%%CreationDate: (12/14/26) (1:00 PM)\n%%BoundingBox: 0 0 612 792\n"
                             "%%HiResBoundingBox: 0.5 0.5 611.5 791.5\n%%EndComments\n"),
              -1);
    EXPECT_EQ(document.postScriptVersion.Str(), "3.0");
    EXPECT_EQ(document.epsfVersion.Str(), "3.0");
    // Creator and creation date are the raw rest of the line, so the blank after the colon stays
    // and the date keeps its parentheses. The title and the two For names are read as strings and
    // lose theirs.
    EXPECT_EQ(document.creator.Str(), " Adobe Illustrator(R) 8.0");
    EXPECT_EQ(document.forFirst.Str(), "me");
    EXPECT_EQ(document.forSecond.Str(), "us");
    EXPECT_EQ(document.title.Str(), "art.ai");
    EXPECT_EQ(document.creationDate.Str(), " (12/14/26) (1:00 PM)");
    double bounds[4];
    document.GetBounds(bounds);
    EXPECT_EQ(std::vector<double>(bounds, bounds + 4), (std::vector<double>{0.5, 0.5, 611.5, 791.5}));
    // The finer box wins here as well. The integer bounds are its values with the fraction
    // dropped, 611.5 to 611 and 791.5 to 791, and not the 612 and 792 of the plain box.
    EXPECT_EQ(std::vector<int32_t>(document.intBounds, document.intBounds + 4),
              (std::vector<int32_t>{0, 0, 611, 791}));

    CAiDocument none;
    ASSERT_EQ(Load(none, Script("0 g", "", "")), -1);
    EXPECT_EQ(std::vector<double>(none.bounds, none.bounds + 4), std::vector<double>(4, 0.0));
}

TEST(AiReader, GradientDefinitions) {
    CAiDocument document;
    ASSERT_EQ(Load(document, Script("0 g", "0 Bn\n%AI5_BeginGradient: (G1)\n(G1) 1 2 Bd\n1 0 50 100 %_Bs\n"
                                           "0 0 1 0 1 50 25 %_Bs\n0 0 1 0 1 0.5 0 1 40 30 %_Bs\n"
                                           "0 0 1 0 (Spot) 1 3 45 20 %_Bs\n0 0 1 0 1 0.5 0 (Spot2) 0 4 0 35 10 %_Bs\n"
                                           "BD\n%AI5_EndGradient\n%AI5_BeginGradient: (Open)\n")),
              -1);
    // The gradient (Open) is begun, but the setup section ends before any end line for it. The
    // load still succeeds and only the finished gradient is listed.
    const auto& gradients = document.Gradients().Gradients();
    ASSERT_EQ(gradients.size(), 1u);
    EXPECT_EQ(gradients[0]->GetName().Str(), "G1");
    EXPECT_EQ(gradients[0]->GetType(), 1);
    std::ostringstream stops;
    for (const auto& stop : gradients[0]->Stops()) stop->Write(stops);
    // The text written can differ from the text read. The third stop comes in with 1 before 40 30
    // and goes out with 2, and the fifth loses the 0 that stood before 35 10.
    EXPECT_EQ(stops.str(),
              "1 0 50 100 %_Bs\n0 0 1 0 1 50 25 %_Bs\n0 0 1 0 1 0.5 0 2 40 30 %_Bs\n"
              "0 0 1 0 (Spot) 1 3 45 20 %_Bs\n0 0 1 0 1 0.5 0 (Spot2) 0 4 35 10 %_Bs\n");
}

TEST(AiReader, RasterBytes) {
    CAiDocument document;
    ASSERT_EQ(Load(document, Script(kRaster + "%0A0B0C\n%0D0E0F\n%AI5_EndRaster\nF")), -1);
    ASSERT_EQ(document.GetCount(), 1u);
    // static_cast checks nothing at run time, so this line relies on the text giving a raster; the
    // count asserted above does not prove the type.
    const auto& raster = static_cast<const CAiRaster&>(*document.Objects()[0]);
    EXPECT_EQ(raster.data, (std::vector<uint8_t>{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}));
    EXPECT_EQ(raster.width, 2);
    EXPECT_EQ(raster.height, 1);
    EXPECT_EQ(raster.channels, 3);
    EXPECT_EQ(raster.bounds[2], 2.0);
}

// Calls AiParse directly to see the parser's own result: 0 for a complete script, 1 when the input
// ends inside a text object or an open group. LoadText accepts such endings, as the unclosed cases
// of GrammarCases show, so the 1 does not reach its caller as a failure.
TEST(AiReader, ParserResults) {
    const struct {
        std::string text;
        int result;
    } cases[] = {
        {Script("0 g"), 0},
        {Script("0 g 0 To 1 0 0 1 0 0 0 Tp TP"), 1},
        {Script("u u 0 g U"), 1},
    };
    for (const auto& c : cases) {
        CAiDocument document;
        AiParseState state(document);
        state.scanner.SetInput(c.text);
        EXPECT_EQ(AiParse(state), c.result) << c.text.substr(0, 80);
    }
}

// Tells two failures apart: a path that cannot be opened gives OpenSource, a file over the size
// limit gives ReadSource.
TEST(AiReader, MissingFileAndCeiling) {
    CAiDocument document;
    try {
        document.Load("/nonexistent-folder/x.ai");
        ADD_FAILURE() << "no exception";
    } catch (const CXMFException& e) {
        EXPECT_EQ(e.GetCode(), XmfError::OpenSource);
    }
    const auto path = std::filesystem::path(::testing::TempDir()) / "ai_reader_file.ai";
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before Load opens it.
    std::ofstream(path) << Script("0.25 g");
    // The document that just failed to load is used again: a failed Load must not spoil the next
    // one.
    document.Load(path.c_str());
    EXPECT_TRUE(document.IsLoaded());
    EXPECT_EQ(Describe(document), "0.25 g");
    // A sparse file past the ceiling is refused before it is read.
    std::filesystem::resize_file(path, kMaxAiFileSize + 1);
    try {
        document.Load(path.c_str());
        ADD_FAILURE() << "no exception";
    } catch (const CXMFException& e) {
        EXPECT_EQ(e.GetCode(), XmfError::ReadSource);
    }
    std::filesystem::remove(path);
}

// The flag that ends the arguments of the line, curve, paint and marker objects picks the case of
// the operator: 1 gives the small letter, as in c and n, and 0 the capital, as in L and F. Numbers
// go out with up to six significant digits, so 1.402287 becomes 1.40229.
TEST(AiObjects, WriteForms) {
    const double six[6] = {1, 2, 3, 4, 5, 6};
    const double four[4] = {1, 2, 3, 4};
    CAiGradientInstance instance;
    instance.name = "G";
    instance.endFlag = 1;
    // The group and the raster write nothing. Describe depends on that for the raster, printing
    // its type code 37 when the text is empty.
    const struct {
        std::unique_ptr<CAiObject> object;
        std::string text;
    } cases[] = {
        {std::make_unique<CAiGroup>(), ""},
        {std::make_unique<CAiRaster>(), ""},
        {std::make_unique<CAiStrokeGray>(0.5f), "0.5 G\n"},
        {std::make_unique<CAiFillGray>(1.f), "1 g\n"},
        {std::make_unique<CAiStrokeCmyk>(0.1f, 0.2f, 0.3f, 0.4f), "0.1 0.2 0.3 0.4 K\n"},
        {std::make_unique<CAiFillCustomColor>(0, 0, 0, 1, "Spot", 1), "0 0 0 1 (Spot) 1 x\n"},
        {std::make_unique<CAiFillRgb>(1, 0.5f, 0), "1 0.5 0 Xa\n"},
        {std::make_unique<CAiLineWidth>(1.402287), "1.40229 w\n"},
        {std::make_unique<CAiMoveTo>(72.7885, 255.643), "72.7885 255.643 m\n"},
        {std::make_unique<CAiLineTo>(1, 2, 0), "1 2 L\n"},
        {std::make_unique<CAiCurveTo>(six, 1), "1 2 3 4 5 6  c\n"},
        {std::make_unique<CAiCurveToV>(four, 0), "1 2 3 4  V\n"},
        {std::make_unique<CAiCurveToY>(four, 1), "1 2 3 4  y\n"},
        {std::make_unique<CAiFillPaint>(0), "F\n"},
        {std::make_unique<CAiNoPaint>(1), "n\n"},
        {std::make_unique<CAiFillStrokePaint>(1), "b\n"},
        {std::make_unique<CAiCompoundMarker>(0), "*U\n"},
        {std::make_unique<CAiGradientInstance>(instance), "Bb\n0 0 0 0 Bh\n0 G 0 0 0 0 0 0 0 0 0 0 Bg\n1 BB\n"},
        {std::make_unique<CAiTextPath>(six, 7), "1 2 3 4 5 6 7 Tp\n"},
        {std::make_unique<CAiTextRenderMode>(2), "2 Tr\n"},
        {std::make_unique<CAiTextFont>("ArialMT", 12), "/_ArialMT 12 Tf\n"},
        {std::make_unique<CAiTextRise>(1.5), "1.5 Ts\n"},
        {std::make_unique<CAiTextScale>(100), "100 Tz\n"},
        {std::make_unique<CAiTextOrientation>(1), "1 TV\n"},
        {std::make_unique<CAiTextTj>("Hi"), "Hi Tj\n"},
        {std::make_unique<CAiTextTk>(0, 1), "0 1 Tk\n"},
        {std::make_unique<CAiTextMatrix>(six), "1 2 3 4 5 6 Tm\n"},
        {std::make_unique<CAiTextPosition>(1, 2), "1 2 Td\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        c.object->Write(out);
        EXPECT_EQ(out.str(), c.text) << c.object->GetType();
    }
    // Assign takes over the name and the end flag but leaves the target's paint operator alone:
    // the S set before the call is still there, although the source holds F.
    CAiGradientInstance copy;
    instance.paintOperator = 'F';
    copy.paintOperator = 'S';
    copy.Assign(instance);
    EXPECT_EQ(copy.name.Str(), "G");
    EXPECT_EQ(copy.endFlag, 1);
    EXPECT_EQ(copy.paintOperator, 'S');
}

}  // namespace

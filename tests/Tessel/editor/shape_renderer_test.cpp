// The shape renderer: shapes drawn straight onto the rasteriser's canvas
// compared with rsvg-convert's rendering of the same scene written as SVG,
// style groups and empty style entries, the canvas's earlier path, and
// static texts drawn from the fonts' cached glyphs, which stay as they were.

#include "Tessel/editor/shape_renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "support/external_tools.h"

namespace {

namespace fs = std::filesystem;

// Canvas sizes are in pixels, while shape coordinates are in twips, 20 to a pixel.
constexpr int kWidth = 120;
constexpr int kHeight = 80;

std::unique_ptr<CFillStyle> Solid(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    fill->color = CRGBA(r, g, b);
    return fill;
}

// Only fill1, the side to the right of an edge, is set. The paths here run right, down, left and
// up, so their inside is on that side.
std::unique_ptr<CStyleChangeRecord> Move(int x, int y, int fill1) {
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = 1;
    move->moveX = x;
    move->moveY = y;
    move->hasFillStyle1 = 1;
    move->fillStyle1 = static_cast<std::uint32_t>(fill1);
    return move;
}

// A red rectangle (10..50, 10..40 pixels); then, in a second style group, a
// blue shape of two lines and a curve.
std::unique_ptr<CShapeElement> Scene() {
    auto made = std::make_unique<CShapeElement>();
    CShapeElement& shape = *made;
    shape.fillStyles.push_back(Solid(255, 0, 0));
    // (200, 200) twips is pixel (10, 10); the steps of 800 and 600 make the rectangle 40 by 30
    // pixels.
    shape.records.push_back(Move(200, 200, 1));
    shape.records.push_back(std::make_unique<CStraightEdgeRecord>(800, 0));
    shape.records.push_back(std::make_unique<CStraightEdgeRecord>(0, 600));
    shape.records.push_back(std::make_unique<CStraightEdgeRecord>(-800, 0));
    shape.records.push_back(std::make_unique<CStraightEdgeRecord>(0, -600));
    // Move and new styles share one record, so fill index 1 already means the blue of the new
    // table.
    auto group = Move(1200, 200, 1);
    group->hasNewStyles = 1;
    group->newFillStyles.push_back(Solid(0, 0, 255));
    shape.records.push_back(std::move(group));
    shape.records.push_back(std::make_unique<CStraightEdgeRecord>(1000, 0));
    shape.records.push_back(std::make_unique<CStraightEdgeRecord>(0, 1200));
    // From (2200, 1400) the control point is (1200, 1400) and the end (1200, 200): pixels (60, 70)
    // and (60, 10), as in the SVG's Q command.
    shape.records.push_back(std::make_unique<CCurvedEdgeRecord>(-1000, 0, 0, -1200));
    return made;
}

// The same scene in pixels; a change to Scene() has to be made here as well.
const char* const kSceneSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\" viewBox=\"0 0 120 80\">\n"
    "  <rect x=\"0\" y=\"0\" width=\"120\" height=\"80\" fill=\"#ffffff\"/>\n"
    "  <rect x=\"10\" y=\"10\" width=\"40\" height=\"30\" fill=\"#ff0000\"/>\n"
    "  <path d=\"M 60 10 L 110 10 L 110 70 Q 60 70 60 10 Z\" fill=\"#0000ff\"/>\n"
    "</svg>\n";

// Returns the canvas it was given, so that it can be cleared inside the call that draws on it.
CRasterCanvas& WhiteCanvas(CRasterCanvas& canvas) {
    canvas.SetColor(CColor(0xFFFFFFFF));
    canvas.Clear();
    return canvas;
}

// The pixel at (x, y) from the top as 0xRRGGBB.
std::uint32_t Rgb(const CRasterCanvas& canvas, int x, int y) {
    return canvas.GetPixel(x, y) & 0xFFFFFF;
}

TEST(SwfShapeRenderer, ShapesMatchRsvgConvertsRenderingOfTheSameScene) {
    if (!test_support::HaveCommand("rsvg-convert")) TESSEL_MISSING_TOOL("rsvg-convert");
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("shape-renderer-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before rsvg-convert reads it.
    std::ofstream(folder / "scene.svg") << kSceneSvg;
    const auto made = test_support::RunCommand("rsvg-convert " + test_support::ShellQuote(folder / "scene.svg") +
                                               " -o " + test_support::ShellQuote(folder / "scene.png") + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    std::ifstream in(folder / "scene.png", std::ios::binary);
    // The extra parentheses stop this line from being read as a function declaration.
    const ByteVector png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(folder);
    ByteVector palette, reference;
    ASSERT_EQ(DecodePngPixels(png.data(), png.size(), palette, reference), 32);
    // 120 * 80 * 4 = 38400 bytes, which makes the indexing in the loop below valid.
    ASSERT_EQ(reference.size(), std::size_t(kWidth) * kHeight * 4);

    CRasterCanvas canvas(kWidth, kHeight);
    std::unique_ptr<CShapeElement> shape = Scene();
    EXPECT_TRUE(CSwfShapeRenderer().DrawShapeElement(shape.get(), &WhiteCanvas(canvas)));
    int edgePixels = 0, worst = 0;
    long total = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t p = canvas.GetPixel(x, y);
            // Reference pixels are four bytes with red, green and blue at 1 to 3; byte 0 is not
            // compared.
            const std::uint8_t* r = &reference[(std::size_t(y) * kWidth + x) * 4];
            // A pixel's difference is that of its worst channel, so a wrong hue is not averaged
            // away.
            const int d = std::max({std::abs(int(p >> 16 & 0xFF) - r[1]), std::abs(int(p >> 8 & 0xFF) - r[2]),
                                    std::abs(int(p & 0xFF) - r[3])});
            worst = std::max(worst, d);
            total += d;
            // Differences up to 8 are not counted as edge pixels.
            if (d > 8) ++edgePixels;
        }
    // Antialiasing differs on the edges (about 300 pixels of outline).
    EXPECT_LE(edgePixels, 200);
    EXPECT_LE(worst, 160);
    // The mean over 9600 pixels allows a total of 14400. Losing the red rectangle alone would add
    // 1200 * 255 = 306000.
    EXPECT_LE(double(total) / (kWidth * kHeight), 1.5);
}

TEST(SwfShapeRenderer, AFillThatMakesNoPaintKeepsItsIndexEmpty) {
    CShapeElement shape;
    shape.fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kNone));
    shape.fillStyles.push_back(Solid(0, 128, 0));
    for (int fill : {1, 2}) {
        // Two squares, at pixels 10 to 40 and 60 to 90 across, whose centres are tested below. If
        // the empty entry were dropped, the green would move to index 1 and show in the left one.
        shape.records.push_back(Move(fill == 1 ? 200 : 1200, 200, fill));
        shape.records.push_back(std::make_unique<CStraightEdgeRecord>(600, 0));
        shape.records.push_back(std::make_unique<CStraightEdgeRecord>(0, 600));
        shape.records.push_back(std::make_unique<CStraightEdgeRecord>(-600, 0));
        shape.records.push_back(std::make_unique<CStraightEdgeRecord>(0, -600));
    }
    CRasterCanvas canvas(kWidth, kHeight);
    CSwfShapeRenderer renderer;
    EXPECT_TRUE(renderer.DrawShapeElement(&shape, &WhiteCanvas(canvas)));
    EXPECT_EQ(Rgb(canvas, 25, 25), 0xFFFFFFu);  // index 1: no paint
    EXPECT_EQ(Rgb(canvas, 75, 25), 0x008000u);  // index 2: still the green
}

TEST(SwfShapeRenderer, TheCanvassEarlierPathIsDrawnFirst) {
    CRasterCanvas canvas(kWidth, kHeight);
    WhiteCanvas(canvas);
    CRenderFillArray earlier;
    earlier.Add(new CRenderSolidFill(0xFF000000));
    // The canvas gets the table's address, so earlier has to live until the path has been drawn.
    canvas.SetFillStyles(&earlier);
    canvas.SetFill1(1);
    canvas.MoveTo(200, 200);
    canvas.LineTo(600, 200);
    canvas.LineTo(600, 600);
    canvas.LineTo(200, 600);
    canvas.LineTo(200, 200);
    // An element without records draws nothing itself, so the black square, pixels 10 to 30, can
    // come only from the path already on the canvas.
    CShapeElement empty;
    EXPECT_TRUE(CSwfShapeRenderer().DrawShapeElement(&empty, &canvas));
    EXPECT_EQ(Rgb(canvas, 20, 20), 0x000000u);
    // The renderer left no table installed and no path behind.
    canvas.Render();
    EXPECT_EQ(Rgb(canvas, 80, 60), 0xFFFFFFu);
}

TEST(SwfShapeRenderer, TextsDrawTheirGlyphsAndLeaveTheCachedGlyphsAlone) {
    CFontElement font("DejaVu Sans", false, false);
    if (!font.CreateFontObjects()) TESSEL_MISSING_TOOL("the DejaVu Sans font (fonts-dejavu-core)");
    CShapeElement* glyph = font.GetGlyphShape(u'I', false);
    ASSERT_NE(glyph, nullptr);
    ASSERT_FALSE(glyph->records.empty());
    // Copied by value: glyph points at the font's own shape, so changes made while drawing would
    // show there.
    const CMatrix matrixBefore = glyph->matrix;
    const std::size_t fillsBefore = glyph->fillStyles.size();

    CRasterCanvas canvas(kWidth, kHeight);
    CTextElement empty;
    // A text without runs still reports success.
    EXPECT_TRUE(GetShapeRenderer().Render(&empty, &WhiteCanvas(canvas)));
    for (int y = 0; y < kHeight; y += 5)
        for (int x = 0; x < kWidth; x += 5) ASSERT_EQ(Rgb(canvas, x, y), 0xFFFFFFu);

    CTextElement text;
    text.AddRun(u'I', &font, CRGBA(0, 0, 0), 400, 1200, 1000, 0);
    // The canvas is not cleared again: the empty text left it white, so the dark pixels counted
    // below come from this run.
    EXPECT_TRUE(GetShapeRenderer().Render(&text, &canvas));
    int dark = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if ((canvas.GetPixel(x, y) & 0xFF) < 128) ++dark;
    EXPECT_GT(dark, 20);
    // The glyph shape is shared, so a placement or a colour left in it would carry over to the
    // next text with this letter.
    EXPECT_EQ(glyph->matrix.scaleX, matrixBefore.scaleX);
    EXPECT_EQ(glyph->matrix.translateX, matrixBefore.translateX);
    EXPECT_EQ(glyph->fillStyles.size(), fillsBefore);
}

}  // namespace

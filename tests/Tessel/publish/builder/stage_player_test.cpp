// The stage against the player: fixture movies of one frame (solid, linear
// and radial gradient fills, clipped and tiled bitmap fills, strokes of
// several widths, a static text) are built, their frame is drawn by the stage's
// rasteriser and shown by the player, and the two pictures agree pixel by
// pixel within a small tolerance. The exported movie is what users see; the
// stage must show the same.

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "Tessel/editor/render_object_tree.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/publish/builder/movie_builder.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "builder_test_util.h"
#include "support/external_tools.h"

namespace {

using namespace builder_test;

constexpr int kSize = 100;  // the movies' and the canvas's width and height in pixels

struct Fixture {
    std::string name;
    CElement* element;
    CMatrix at;
    // Pixels allowed beyond the tolerance: the two renderers approximate
    // round joins and glyph curves a little differently, so a few pixels at
    // stroke corners and glyph edges may differ more; none may be far off.
    int edgePixels = 0;
};

// The worst pixel of a comparison, for the report.
struct Difference {
    int worst = 0;
    int x = 0, y = 0;
    std::uint32_t ours = 0, player = 0;
    int over = 0;  // pixels off by more than the tolerance
};

class StagePlayerTest : public BuilderTest {
protected:
    CShapeElement* Rectangle(int w, int h, std::unique_ptr<CFillStyle> fill) {
        CShapeElement* shape = AddShape(w, h);
        shape->fillStyles[0] = std::move(fill);
        return shape;
    }
    static std::unique_ptr<CFillStyle> Gradient(std::int32_t type, const CMatrix& matrix) {
        auto fill = std::make_unique<CFillStyle>(type);
        fill->gradient = std::make_unique<CGradient>();
        fill->gradient->AddRecord(std::make_unique<CGradientRecord>(0, CRGBA(255, 0, 0)));
        fill->gradient->AddRecord(std::make_unique<CGradientRecord>(128, CRGBA(0, 160, 0)));
        fill->gradient->AddRecord(std::make_unique<CGradientRecord>(255, CRGBA(0, 0, 255)));
        fill->gradientMatrix = matrix;
        return fill;
    }
    // A filled rectangle outlined by a stroke of the width in twips.
    CShapeElement* Stroked(int w, int h, int width, CRGBA color) {
        CShapeElement* shape = AddShape(w, h, CRGBA(250, 220, 120));
        auto line = std::make_unique<CLineStyle>();
        line->width = width;
        line->color = color;
        shape->lineStyles.push_back(std::move(line));
        auto* start = static_cast<CStyleChangeRecord*>(shape->records.front().get());
        start->hasLineStyle = 1;
        start->lineStyle = 1;
        shape->bounds = {-width / 2, -width / 2, w + width / 2, h + width / 2};
        return shape;
    }
    static std::unique_ptr<CFillStyle> Bitmap(std::int32_t type, CImageElement* image, const CMatrix& matrix) {
        auto fill = std::make_unique<CFillStyle>(type);
        fill->bitmap = image;
        fill->bitmapMatrix = matrix;
        return fill;
    }
    // Frame 1 of the element at its matrix, as the stage draws it.
    CPixelBuffer DrawOnStage(CElement* element, const CMatrix& at) {
        EnsureElementOutline(element);
        CRasterCanvas canvas(kSize, kSize);
        canvas.SetColor(CColor(255, 255, 255, 255));
        canvas.Clear();
        CStagePos placed;
        NewStageObject(placed, GetElementOutline(element),
                       CAffineMatrix(at.scaleX, at.rotateSkew0, at.rotateSkew1, at.scaleY, at.translateX,
                                     at.translateY),
                       CFixedCxform(), nullptr);
        RenderObjectTree(placed, canvas);
        placed.DeleteObject(true);
        FreeElementOutline(element);
        // The images of bitmap fills keep their decoded bitmaps until freed.
        std::vector<CElement*> used;
        element->CollectUsedElements(used);
        for (CElement* image : used)
            if (image && image->typeCode == ElementType::kImage) FreeElementOutline(image);
        return canvas.DetachBitmap();
    }

    fs::path Export(const Fixture& fixture) {
        main.reset();
        CSwfTag::ResetCharacterId();
        MainLayer(1)->keyFrames[0]->AddPlacement(fixture.element, fixture.at, CCxform(), 0, nullptr);
        const fs::path path = dir / (fixture.name + ".swf");
        CMovieBuilder builder;
        EXPECT_TRUE(builder.CreateMovie(path, *main, 12.0f, 0x00FFFFFF, kSize, kSize, nullptr, false, 8, false))
            << fixture.name;
        return path;
    }

    static Difference Compare(const CPixelBuffer& ours, const ByteVector& player, int tolerance) {
        Difference d;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const std::uint32_t p = ours.pixels[std::size_t(kSize - 1 - y) * kSize + x];
                const std::uint8_t* q = &player[(std::size_t(y) * kSize + x) * 4];
                const int off = std::max({std::abs(int(p >> 16 & 0xFF) - q[1]), std::abs(int(p >> 8 & 0xFF) - q[2]),
                                          std::abs(int(p & 0xFF) - q[3])});
                if (off > tolerance) ++d.over;
                if (off > d.worst) {
                    d.worst = off;
                    d.x = x;
                    d.y = y;
                    d.ours = p & 0xFFFFFF;
                    d.player = std::uint32_t(q[1]) << 16 | std::uint32_t(q[2]) << 8 | q[3];
                }
            }
        return d;
    }
};

TEST_F(StagePlayerTest, FrameOneMatchesThePlayerPixelForPixel) {
    const std::vector<Fixture> fixtures = {
        {"solid", AddShape(1020, 640, CRGBA(200, 40, 40)), At(260, 340)},
        {"linear", Rectangle(1600, 1200, Gradient(CFillStyle::kLinearGradient, CMatrix(0.05f, 0.05f, 0, 0, 800, 600))),
         At(200, 200)},
        {"radial", Rectangle(1600, 1600, Gradient(CFillStyle::kRadialGradient, CMatrix(0.04f, 0.04f, 0, 0, 800, 800))),
         At(200, 200)},
        {"clipped-png", Rectangle(1600, 1600, Bitmap(CFillStyle::kClippedBitmap, AddImage(2), CMatrix(400, 400, 0, 0, 0, 0))),
         At(200, 200)},
        {"stroke-1px", Stroked(1000, 800, 20, CRGBA(0, 0, 0)), At(400, 400), 8},
        {"stroke-3px", Stroked(1000, 800, 60, CRGBA(0, 0, 160)), At(400, 400), 16},
        {"stroke-10px", Stroked(1000, 800, 200, CRGBA(0, 120, 0)), At(400, 400), 32},
        {"static-text", AddStaticText(u"Hg", AddFont()), At(300, 600), 64},
        {"tiled-png", Rectangle(1600, 1600, Bitmap(CFillStyle::kTiledBitmap, AddImage(2), CMatrix(200, 200, 0, 0, 0, 0))),
         At(200, 200)},
    };
    std::vector<fs::path> movies;
    for (const Fixture& fixture : fixtures) movies.push_back(Export(fixture));

    // A reader that follows the format understands every tag of them.
    if (test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("node, npm or the swf-parser package");
    for (std::size_t i = 0; i < movies.size(); ++i) {
        const test_support::ParsedSwf parsed = test_support::ParseSwf(movies[i]);
        EXPECT_TRUE(parsed.parsed) << fixtures[i].name << ": " << parsed.output;
        EXPECT_TRUE(parsed.rawTags.empty()) << fixtures[i].name << ": swf-parser keeps " << parsed.rawTags.front()
                                            << " raw";
    }

    test_support::PlayOptions options;
    options.pngFolder = dir / "png";
    // One-frame movies: the picture after the wait shows their frame (a pause
    // before the first frame is drawn would show an empty stage).
    options.width = kSize;
    options.height = kSize;
    fs::create_directories(options.pngFolder);
    std::string reason;
    const auto played = test_support::PlayMovies(movies, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), fixtures.size());

    // Edges along the pixel grid and the paints inside the shapes agree.
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        const Fixture& fixture = fixtures[i];
        ASSERT_TRUE(played[i].loaded) << fixture.name << ": " << played[i].error;
        std::ifstream in(played[i].png, std::ios::binary);
        const ByteVector png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ByteVector palette, pixels;
        ASSERT_EQ(DecodePngPixels(png.data(), png.size(), palette, pixels), 32) << fixture.name;
        ASSERT_EQ(pixels.size(), std::size_t(kSize) * kSize * 4) << fixture.name;
        const Difference d = Compare(DrawOnStage(fixture.element, fixture.at), pixels, 24);
        std::ostringstream report;
        report << fixture.name << ": worst pixel (" << d.x << ", " << d.y << ") off by " << d.worst << ", ours "
               << std::hex << d.ours << ", player's " << d.player << std::dec << "; " << d.over
               << " pixels off by more than 24";
        std::cout << report.str() << "\n";
        EXPECT_LE(d.over, fixture.edgePixels) << report.str();
        if (fixture.edgePixels > 0) EXPECT_LE(d.worst, 128) << report.str();
    }
}

}  // namespace

// Draws a scene of solid, gradient and bitmap fills and a round-capped
// stroke and compares it with data/shapes.png, which rsvg-convert rendered
// from data/shapes.svg, the same scene written as SVG. Antialiasing differs
// between the two renderers at shape edges, so edge pixels get a tolerance;
// everything else must match closely. To remake the reference:
//   rsvg-convert data/shapes.svg -o data/shapes.png

#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Tessel/swf/render/raster_canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <fstream>
#include <iterator>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 100;

ByteVector ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteVector((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Rect(CRasterCanvas& c, int x0, int y0, int x1, int y1) {
    c.MoveTo(x0, y0);
    c.LineTo(x1, y0);
    c.LineTo(x1, y1);
    c.LineTo(x0, y1);
    c.LineTo(x0, y0);
}

CPixelBuffer DrawScene() {
    CRasterCanvas canvas(kWidth, kHeight);
    canvas.SetColor(CColor(0xFFFFFFFF));
    canvas.Clear();

    CRenderFillArray fills;
    fills.Add(new CRenderSolidFill(0xFFFF0000));
    auto* ramp = new CRenderLinearGradient;
    ramp->AddStop(CColor(0xFFFF0000), 0);
    ramp->AddStop(CColor(0xFF0000FF), 255);
    // The gradient square (+-16384) across x = 60..110 pixels.
    ramp->SetMatrix(CAffineMatrix(1000.0f / 32768, 0, 0, 1000.0f / 32768, 1700, 500));
    fills.Add(ramp);
    fills.Add(new CRenderSolidFill(0xFF00C000));
    CRef<CRenderBitmap> bitmap(new CRenderBitmap);
    std::vector<std::uint32_t> bits(30 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            bits[(29 - y) * 30 + x] =
                0xFF000000u | std::uint32_t(x * 8) << 16 | std::uint32_t(y * 8) << 8 | (128 + ((x ^ y) & 1) * 100);
    bitmap->SetBits(std::move(bits), 30, 30);
    auto* image = new CRenderClampedBitmapFill(bitmap.Get());
    image->SetMatrix(CAffineMatrix(20, 0, 0, 20, 2400, 200));
    fills.Add(image);
    CRenderLineArray lines;
    lines.Add(new CRenderLineStyle(120, CColor(0xFF000000)));

    canvas.SetFillStyles(&fills);
    canvas.SetLineStyles(&lines);
    canvas.SetFill0(1);
    Rect(canvas, 200, 200, 1000, 800);
    canvas.SetFill0(2);
    Rect(canvas, 1200, 200, 2200, 800);
    canvas.SetFill0(4);
    Rect(canvas, 2400, 200, 3000, 800);
    // A circle of 8 quadratic pieces about (600, 1400), radius 400.
    static const int kCircle[8][4] = {{1000, 1566, 883, 1683}, {766, 1800, 600, 1800}, {434, 1800, 317, 1683},
                                      {200, 1566, 200, 1400},  {200, 1234, 317, 1117}, {434, 1000, 600, 1000},
                                      {766, 1000, 883, 1117},  {1000, 1234, 1000, 1400}};
    canvas.SetFill0(3);
    canvas.MoveTo(1000, 1400);
    for (const auto& q : kCircle) canvas.CurveTo(q[0], q[1], q[2], q[3]);
    canvas.SetFill0(0);
    canvas.SetLineStyle(1);
    canvas.MoveTo(1200, 1100);
    canvas.LineTo(2200, 1800);
    canvas.Render();
    return canvas.DetachBitmap();
}

TEST(RasterReference, SceneMatchesTheSvgRendering) {
    const ByteVector png = ReadFile(std::string(TESSEL_RENDER_TEST_DATA) + "/shapes.png");
    ByteVector palette, reference;
    ASSERT_EQ(DecodePngPixels(png.data(), png.size(), palette, reference), 32);
    ASSERT_EQ(reference.size(), std::size_t(kWidth) * kHeight * 4);

    const CPixelBuffer ours = DrawScene();
    int worst = 0, worstX = 0, worstY = 0, edgePixels = 0;
    long total = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t p = ours.pixels[std::size_t(kHeight - 1 - y) * kWidth + x];
            const std::uint8_t* r = &reference[(std::size_t(y) * kWidth + x) * 4];
            const int d = std::max({std::abs(int(p >> 16 & 0xFF) - r[1]), std::abs(int(p >> 8 & 0xFF) - r[2]),
                                    std::abs(int(p & 0xFF) - r[3])});
            if (d > worst) {
                worst = d;
                worstX = x;
                worstY = y;
            }
            total += d;
            if (d > 8) ++edgePixels;
        }
    const double mean = double(total) / (kWidth * kHeight);
    // Differences above 8 only on edge pixels (about 300 of the 16000; the
    // shapes' outlines run to about 800 pixels), never a whole colour apart,
    // and a small mean.
    const std::string stats = "pixels off by more than 8: " + std::to_string(edgePixels) +
                              ", worst " + std::to_string(worst) + " at (" + std::to_string(worstX) + ", " +
                              std::to_string(worstY) + "), mean " + std::to_string(mean);
    EXPECT_LE(edgePixels, 360) << stats;
    EXPECT_LE(worst, 160) << stats;
    EXPECT_LE(mean, 1.25) << stats;
}

}  // namespace

#include "Tessel/swf/render/raster_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// An 8 x 8 canvas cleared to opaque white.
class Canvas : public ::testing::Test {
protected:
    Canvas() : canvas(8, 8) {
        canvas.SetColor(CColor(kWhite));
        canvas.Clear();
    }
    // A rectangle path in twips with the fill on its points.
    void Rect(int x0, int y0, int x1, int y1, int fill) {
        canvas.SetFill0(fill);
        canvas.MoveTo(x0, y0);
        canvas.LineTo(x1, y0);
        canvas.LineTo(x1, y1);
        canvas.LineTo(x0, y1);
        canvas.LineTo(x0, y0);
    }
    std::uint32_t Px(int x, int y) const { return canvas.GetPixel(x, y); }
    // Rows (from the top) in which column x differs from white.
    std::vector<int> MarkedRows(int x) const {
        std::vector<int> rows;
        for (int y = 0; y < canvas.GetBitmap().height; ++y)
            if (Px(x, y) != kWhite) rows.push_back(y);
        return rows;
    }

    CRasterCanvas canvas;
};

TEST_F(Canvas, SquareCoversExactlyItsPixel) {
    CRenderFillArray table;
    table.Add(new CRenderSolidFill(0xFFFF0000));
    canvas.SetFillStyles(&table);
    Rect(0, 0, 20, 20, 1);
    canvas.Render();
    EXPECT_EQ(Px(0, 0), 0x00FF0000u);
    // Spans are half open: the sample at the right edge is outside.
    EXPECT_EQ(Px(1, 0), kWhite);
    EXPECT_EQ(Px(0, 1), kWhite);
    EXPECT_EQ(Px(2, 0), kWhite);
}

TEST_F(Canvas, SampleCountsAtPartialEdges) {
    CRenderFillArray table;
    table.Add(new CRenderSolidFill(0xFF000000));
    canvas.SetFillStyles(&table);
    // x from 0 to 2 quarter pixels: samples 0 and 1 of every row.
    Rect(0, 0, 10, 20, 1);
    canvas.Render();
    // Black over white with 8 of 16 samples is half way, once: 255 / 2 rounded.
    EXPECT_EQ(Px(0, 0), 0x00808080u);

    // A half-transparent paint over half the samples: a quarter of the way.
    CRenderFillArray faint;
    faint.Add(new CRenderSolidFill(0x80000000));
    canvas.SetFillStyles(&faint);
    Rect(40, 0, 50, 20, 1);
    canvas.Render();
    EXPECT_EQ(Px(2, 0), 0x00BFBFBFu);  // 255 - 255 * 8/16 * 128/255
}

TEST_F(Canvas, OverlappingStylesAndEvenOdd) {
    CRenderFillArray table;
    table.Add(new CRenderSolidFill(0xFFFF0000));
    table.Add(new CRenderSolidFill(0xFF0000FF));
    canvas.SetFillStyles(&table);
    Rect(0, 0, 80, 80, 1);    // pixels 0..3
    Rect(40, 40, 120, 120, 2);  // pixels 2..5
    Rect(100, 0, 140, 20, 1);
    Rect(100, 0, 140, 20, 1);  // the same square twice is a hole
    canvas.Render();
    EXPECT_EQ(Px(1, 1), 0x00FF0000u);
    EXPECT_EQ(Px(3, 3), 0x000000FFu);
    EXPECT_EQ(Px(4, 4), 0x000000FFu);
    // Inside the hole and on its coincident edges nothing is painted.
    EXPECT_EQ(Px(6, 0), kWhite);
    EXPECT_EQ(Px(5, 0), kWhite);
}

TEST_F(Canvas, IndicesBeyondTheTableDrawNothing) {
    CRenderFillArray table;
    table.Add(new CRenderSolidFill(0xFFFF0000));
    canvas.SetFillStyles(&table);
    Rect(0, 0, 80, 80, 7);
    Rect(80, 80, 160, 160, -3);
    canvas.Render();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(Px(x, y), kWhite);
}

TEST_F(Canvas, PathsWithoutLinesAndRendersWithoutTablesDrawNothing) {
    CRenderFillArray table;
    table.Add(new CRenderSolidFill(0xFFFF0000));
    CRenderLineArray strokes;
    strokes.Add(new CRenderLineStyle(40, CColor(0xFF000000)));
    canvas.SetFillStyles(&table);
    canvas.SetLineStyles(&strokes);
    canvas.SetLineStyle(1);
    canvas.SetFill0(1);
    canvas.MoveTo(0, 0);
    canvas.MoveTo(100, 100);
    canvas.Render();
    EXPECT_EQ(MarkedRows(2), std::vector<int>{});
    // A second Render needs the tables and paths again.
    Rect(0, 0, 80, 80, 1);
    canvas.Render();
    EXPECT_EQ(Px(1, 1), kWhite);
}

TEST_F(Canvas, StrokeWidthsAndTheirRows) {
    struct Case {
        int width, scale;
        std::vector<int> rows;  // pixel rows touched
    };
    // A horizontal line at 105 twips (quarter row 21) covers quarter rows
    // 21 - r .. 21 + r - 1 with r = (width / 2) / 5.
    const Case cases[] = {
        {0, 100, {4, 5}},             // the minimum 20 twips: r = 2, rows 19..22
        {100, 50, {4, 5, 6}},         // 50 twips: r = 5, rows 16..25
        {100, 100, {2, 3, 4, 5, 6, 7}},  // r = 10, rows 11..30
    };
    for (const Case& c : cases) {
        canvas.Clear();
        CRenderLineArray strokes;
        strokes.Add(new CRenderLineStyle(c.width, CColor(0xFF000000)));
        canvas.SetLineScale(c.scale);
        canvas.SetLineStyles(&strokes);
        canvas.SetLineStyle(1);
        canvas.MoveTo(0, 105);
        canvas.LineTo(160, 105);
        canvas.Render();
        EXPECT_EQ(MarkedRows(4), c.rows) << c.width << " at " << c.scale;
    }
}

TEST_F(Canvas, DiagonalStrokeCoversCapsAtBothEnds) {
    CRenderLineArray strokes;
    strokes.Add(new CRenderLineStyle(40, CColor(0xFF000000)));  // r = 4
    canvas.SetLineStyles(&strokes);
    canvas.SetLineStyle(1);
    canvas.MoveTo(40, 40);    // quarter (8, 8)
    canvas.LineTo(120, 100);  // quarter (24, 20)
    canvas.Render();
    // Quarter rows 8 - 4 up to but not including 20 + 4: pixel rows 1 .. 5
    // (the cap's last point touches row 24 only at its top edge).
    std::vector<int> rows;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (Px(x, y) != kWhite) {
                rows.push_back(y);
                break;
            }
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4, 5}));
    // The end pixels are covered around the end points.
    EXPECT_NE(Px(2, 2), kWhite);
    EXPECT_NE(Px(6, 5), kWhite);
    EXPECT_EQ(Px(0, 6), kWhite);
}

TEST_F(Canvas, PathStartedLastIsStrokedFirst) {
    CRenderLineArray strokes;
    strokes.Add(new CRenderLineStyle(40, CColor(0xFFFF0000)));
    strokes.Add(new CRenderLineStyle(40, CColor(0xFF0000FF)));
    canvas.SetLineStyles(&strokes);
    canvas.SetLineStyle(1);
    canvas.MoveTo(0, 70);
    canvas.LineTo(160, 70);
    canvas.SetLineStyle(2);
    canvas.MoveTo(70, 0);
    canvas.LineTo(70, 160);
    canvas.Render();
    EXPECT_EQ(Px(3, 3), 0x00FF0000u);  // the red path, stroked last, on top
    EXPECT_EQ(Px(3, 6), 0x000000FFu);
}

TEST_F(Canvas, ClipRectangleRoundTripsAndFallsBackToTheCanvas) {
    CRasterCanvas big;
    big.SetClipRect(0, 0, 200, 200);
    CTwipsRect clip;
    big.GetClipRect(clip);
    EXPECT_EQ(clip, (CTwipsRect{0, 200, 0, 200}));
    big.SetClipRectTwips(clip);
    CTwipsRect again;
    big.GetClipRect(again);
    EXPECT_EQ(again, clip);

    big.SetClipRect(-5000, -5000, -1000, -1000);
    big.GetClipRect(clip);
    EXPECT_EQ(clip, (CTwipsRect{0, (1599 - 3) * 5, 0, (1599 - 3) * 5}));
}

TEST_F(Canvas, FillsAndStrokesStayInsideTheClip) {
    // Corners given in either order clip alike.
    for (const bool swapped : {false, true}) {
        canvas.Clear();
        CRenderFillArray table;
        table.Add(new CRenderSolidFill(0xFF000000));
        CRenderLineArray strokes;
        strokes.Add(new CRenderLineStyle(60, CColor(0xFF000000)));
        if (swapped)
            canvas.SetClipRect(80, 80, 40, 40);
        else
            canvas.SetClipRect(40, 40, 80, 80);  // pixels 2..4
        canvas.SetFillStyles(&table);
        canvas.SetLineStyles(&strokes);
        Rect(0, 0, 160, 160, 1);
        canvas.SetLineStyle(1);
        canvas.MoveTo(0, 0);
        canvas.LineTo(160, 160);
        canvas.Render();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= 2 && x <= 4 && y >= 2 && y <= 4;
                EXPECT_EQ(Px(x, y) != kWhite, inside) << x << "," << y << (swapped ? " swapped" : "");
            }
    }
}

TEST_F(Canvas, GeometryFarBeyondTheFixedPointRangeIsClipped) {
    CRenderFillArray table;
    table.Add(new CRenderSolidFill(0xFF00FF00));
    CRenderLineArray strokes;
    strokes.Add(new CRenderLineStyle(20, CColor(0xFF0000FF)));
    canvas.SetFillStyles(&table);
    canvas.SetLineStyles(&strokes);
    // A triangle reaching 400 million twips away still covers the canvas.
    canvas.SetFill0(1);
    canvas.MoveTo(-400000000, -400000000);
    canvas.LineTo(400000000, -300000000);
    canvas.CurveTo(0, 400000000, -400000000, 400000000);
    canvas.LineTo(-400000000, -400000000);
    // A stroke across the canvas from far away.
    canvas.SetLineStyle(1);
    canvas.MoveTo(-300000000, 90);
    canvas.LineTo(300000000, 90);
    canvas.Render();
    EXPECT_EQ(Px(0, 0), 0x0000FF00u);
    EXPECT_EQ(Px(7, 7), 0x0000FF00u);
    EXPECT_EQ(Px(0, 4), 0x000000FFu);
    EXPECT_EQ(Px(7, 4), 0x000000FFu);
}

// A curve far off the canvas is flattened coarsely where its shape cannot
// show; the canvas looks as it does when every curve is flattened whole
// (which it must when it learns the stroke only at the end).
TEST(CanvasFarCurves, PaintAsIfFlattenedWhole) {
    std::uint32_t seed = 7;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    // Points about a stroke radius (10,000,000 twips wide: 5,000,000) from
    // the canvas, where the stroke's edge crosses it.
    double angle = 0;
    auto ring = [&](bool y) {
        if (!y) angle = (next() % 6283) / 1000.0;
        const double radius = 5000000.0 + double(next() % 4000) - 2000.0;
        return int(radius * (y ? std::sin(angle) : std::cos(angle)));
    };
    int ringAxis = 0;
    auto coordinate = [&]() -> int {
        if (ringAxis > 0) return ring(ringAxis-- == 1);
        switch (next() % 5) {
        case 4: ringAxis = 1; return ring(false);
        case 0: return int(next());                         // anywhere in the int32 range
        case 1: return int(next() % 400000) - 200000;       // near
        case 2: return int(next() % 2000) - 500;            // on the canvas
        default: return int(next() % 200000000) - 100000000;
        }
    };
    for (const int width : {20, 400, 6000, 10000000, 2000000000}) {
        for (int scene = 0; scene < 16; ++scene) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " scene " << scene);
            std::vector<std::tuple<int, int, int, int, int, int>> curves;
            for (int i = 0; i < 6; ++i)
                curves.emplace_back(coordinate(), coordinate(), coordinate(), coordinate(), coordinate(), coordinate());
            auto paint = [&](bool stylesFirst) {
                CRasterCanvas canvas(24, 20);
                canvas.SetColor(CColor(kWhite));
                canvas.Clear();
                CRenderFillArray fills;
                fills.Add(new CRenderSolidFill(0xFF00FF00));
                fills.Add(new CRenderSolidFill(0x80FF0000));
                CRenderLineArray lines;
                lines.Add(new CRenderLineStyle(width, CColor(0x800000FF)));
                canvas.SetFillStyles(&fills);
                if (stylesFirst) canvas.SetLineStyles(&lines);
                for (std::size_t i = 0; i < curves.size(); ++i) {
                    const auto& [x0, y0, cx, cy, x1, y1] = curves[i];
                    // Closed filled shapes, and open strokes alone.
                    const bool stroke = i % 3 != 0, fill = i % 3 != 1;
                    canvas.SetLineStyle(stroke ? 1 : 0);
                    canvas.SetFill0(fill ? 1 : 0);
                    canvas.SetFill1(fill && i % 2 ? 2 : 0);
                    canvas.MoveTo(x0, y0);
                    canvas.CurveTo(cx, cy, x1, y1);
                    if (fill) canvas.LineTo(x0, y0);
                }
                canvas.SetLineStyles(&lines);
                canvas.Render();
                return canvas.GetBitmap().pixels;
            };
            EXPECT_EQ(paint(true), paint(false));
        }
    }
}

// Lines that start or end millions of twips away reach the canvas where
// their geometry puts them: a steep line from far above crosses its rows at
// the column it passes there, and a flat line beside the canvas leaves it
// alone (its slope, rounded, once carried it elsewhere).
TEST(CanvasFarLines, StrokesLandWhereTheLinePasses) {
    struct Case {
        int x0, y0, x1, y1, width;
        int paintedX, paintedY;  // -1: nothing painted
    };
    const Case cases[] = {
        {0, -100000000, 100, 400, 20, 5, 10},             // steep, from far above: column 5 at every row
        {100, 400, 0, -100000000, 20, 5, 3},               // the same drawn upwards
        {-460, -115, 1085662650, 385, 20, -1, -1},         // flat, passes above the canvas
        {-50, -89164370, 1220, 63475, 400, -1, -1},        // steep, passes right of the canvas
        {-2000000000, 300, 2000000000, 301, 20, 12, 15},   // flat across the whole range, through row 15
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1);
        CRasterCanvas canvas(24, 20);
        canvas.SetColor(CColor(kWhite));
        canvas.Clear();
        CRenderFillArray fills;
        CRenderLineArray lines;
        lines.Add(new CRenderLineStyle(c.width, CColor(0xFF000000)));
        canvas.SetFillStyles(&fills);
        canvas.SetLineStyles(&lines);
        canvas.SetLineStyle(1);
        canvas.MoveTo(c.x0, c.y0);
        canvas.LineTo(c.x1, c.y1);
        canvas.Render();
        int painted = 0;
        for (std::uint32_t pixel : canvas.GetBitmap().pixels) painted += pixel != kWhite;
        if (c.paintedX < 0) {
            EXPECT_EQ(painted, 0);
        } else {
            EXPECT_NE(canvas.GetPixel(c.paintedX, c.paintedY), kWhite);
            EXPECT_LE(painted, 2 * 24);
        }
    }
}

TEST_F(Canvas, CurvesAreFlattenedWithinTheTolerance) {
    CRasterCanvas big(100, 100);
    big.SetColor(CColor(kWhite));
    big.Clear();
    CRenderFillArray table;
    table.Add(new CRenderSolidFill(0xFF000000));
    big.SetFillStyles(&table);
    // A quadratic arch: its apex lies half way to the control point.
    big.SetFill0(1);
    big.MoveTo(0, 2000);
    big.CurveTo(1000, -2000, 2000, 2000);
    big.LineTo(0, 2000);
    big.Render();
    int top = -1;
    for (int y = 0; y < 100 && top < 0; ++y)
        if (big.GetPixel(50, y) != kWhite) top = y;
    EXPECT_NEAR(top, 0, 1);
    EXPECT_EQ(big.GetPixel(50, 50), 0u);
    EXPECT_EQ(big.GetPixel(2, 10), kWhite);
}

TEST_F(Canvas, BitmapFillsIncludingOnePixelBitmaps) {
    CRef<CRenderBitmap> bitmap(new CRenderBitmap);
    bitmap->SetBits({0xFF123456}, 1, 1);
    CRenderFillArray table;
    auto* tiled = new CRenderTiledBitmapFill(bitmap.Get());
    tiled->SetMatrix(CAffineMatrix(20, 0, 0, 20, 0, 0));
    table.Add(tiled);
    auto* clamped = new CRenderClampedBitmapFill(bitmap.Get());
    clamped->SetMatrix(CAffineMatrix(20, 0, 0, 20, 0, 0));
    table.Add(clamped);
    canvas.SetFillStyles(&table);
    Rect(0, 0, 60, 60, 1);
    Rect(80, 80, 140, 140, 2);
    canvas.Render();
    EXPECT_EQ(Px(1, 1), 0x00123456u);
    EXPECT_EQ(Px(5, 5), 0x00123456u);
}

TEST_F(Canvas, DirectDrawing) {
    canvas.SetColor(CColor(0xFF00FF00));
    canvas.FillRect(6, 0, 7, 1);
    EXPECT_EQ(Px(6, 0), 0xFF00FF00u);
    EXPECT_EQ(Px(7, 1), 0xFF00FF00u);
    EXPECT_EQ(Px(5, 0), kWhite);

    canvas.SetColor(CColor(kWhite));
    canvas.Clear();
    canvas.HLine(25, 0, 60, CColor(0xFFFF0000));
    EXPECT_EQ(Px(0, 1), 0x00FF0000u);
    EXPECT_EQ(Px(3, 1), 0x00FF0000u);
    EXPECT_EQ(Px(4, 1), kWhite);
    canvas.VLine(100, 0, 40, CColor(0x80000000));
    EXPECT_EQ(Px(5, 0), 0x007F7F7Fu);
    EXPECT_EQ(Px(5, 2), 0x007F7F7Fu);
    EXPECT_EQ(Px(5, 3), kWhite);

    canvas.Clear();
    canvas.FillRectTwips(20, 20, 40, 40, CColor(0xFF0000FF));
    EXPECT_EQ(Px(1, 1), 0xFF0000FFu);
    EXPECT_EQ(Px(2, 2), 0xFF0000FFu);
    EXPECT_EQ(Px(3, 3), kWhite);
}

TEST_F(Canvas, RectOutlineSkipsSidesCutByTheClip) {
    canvas.SetClipRect(40, 0, 160, 160);  // from pixel 2
    canvas.RectOutline(0, 20, 100, 100, CColor(0xFF000000));
    // Top and bottom rows 1 and 5 from pixel 2 to 5; right side column 5.
    EXPECT_EQ(Px(2, 1), 0u);
    EXPECT_EQ(Px(5, 1), 0u);
    EXPECT_EQ(Px(1, 1), kWhite);
    EXPECT_EQ(Px(3, 5), 0u);
    EXPECT_EQ(Px(5, 3), 0u);
    EXPECT_EQ(Px(2, 3), kWhite);  // the cut left side is not drawn
    EXPECT_EQ(Px(3, 3), kWhite);
    // A clip that cuts off the top row and the bottom row keeps the sides in
    // its first and last rows, as the outline drawn whole has them there.
    canvas.SetColor(CColor(kWhite));
    canvas.SetClipRect(0, 40, 160, 80);  // rows 2 to 4
    canvas.Clear();
    canvas.RectOutline(0, 20, 100, 120, CColor(0xFF000000));
    EXPECT_EQ(MarkedRows(0), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(MarkedRows(5), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(MarkedRows(3), std::vector<int>{});
}

TEST_F(Canvas, ScrollingAndBlitting) {
    canvas.SetColor(CColor(0xFF000001));
    canvas.FillRect(0, 7, 0, 7);  // storage index 0
    canvas.ScrollPixels(-1);
    EXPECT_EQ(Px(1, 7), 0xFF000001u);
    canvas.ScrollRows(-1);
    EXPECT_EQ(Px(1, 6), 0xFF000001u);
    canvas.ScrollRows(8);  // nothing
    EXPECT_EQ(Px(1, 6), 0xFF000001u);

    CPixelBuffer source{2, 2, {1, 2, 3, 4}};  // bottom row 1 2, top row 3 4
    canvas.BlitFrom(source, 0, 0, 2, 2, 7, -1);
    EXPECT_EQ(Px(7, 0), 1u);  // only the source's bottom-left fits
    CPixelBuffer detached = canvas.DetachBitmap();
    EXPECT_EQ(detached.width, 8);
    int w, h;
    canvas.GetSize(w, h);
    EXPECT_EQ(w, 1);
}

// Draws a scene with fills, a gradient and strokes.
void PaintScene(CRasterCanvas& c) {
    c.SetColor(CColor(kWhite));
    c.Clear();
    CRenderFillArray table;
    auto* gradient = new CRenderRadialGradient;
    gradient->AddStop(CColor(0xFFFF0000), 0);
    gradient->AddStop(CColor(0xFF0000FF), 255);
    gradient->SetMatrix(CAffineMatrix(0.05f, 0, 0, 0.05f, 640, 640));
    table.Add(gradient);
    table.Add(new CRenderSolidFill(0x8000FF00));
    CRenderLineArray strokes;
    strokes.Add(new CRenderLineStyle(60, CColor(0xFF000000)));
    c.SetFillStyles(&table);
    c.SetLineStyles(&strokes);
    for (int i = 0; i < 20; ++i) {
        c.SetFill0(1 + i % 2);
        c.SetLineStyle(i % 3 == 0 ? 1 : 0);
        c.MoveTo(60 * i, 0);
        c.CurveTo(1280, 60 * i, 1280 - 60 * i, 1280);
        c.LineTo(0, 1280 - 60 * i);
        c.LineTo(60 * i, 0);
    }
    c.Render();
}

std::vector<std::uint32_t> DrawScene() {
    CRasterCanvas c(64, 64);
    PaintScene(c);
    return c.GetBitmap().pixels;
}

TEST(CanvasLayout, TheScreenLayoutHoldsTheSameImageTopRowFirstAndOpaque) {
    CRasterCanvas plain(64, 64), screen(64, 64);
    screen.SetScreenLayout(true);
    EXPECT_TRUE(screen.GetBitmap().topDown);
    for (CRasterCanvas* c : {&plain, &screen}) {
        PaintScene(*c);
        c->SetClipRect(0, 0, 1000, 900);
        c->HLine(300, 100, 900, CColor(0xFF112233));
        c->VLine(500, 40, 800, CColor(0x80445566));
        c->RectOutline(60, 60, 700, 500, CColor(0xFF778899));
        c->FillRectTwips(800, 800, 1000, 900, CColor(0x40AABBCC));
        c->SetColor(CColor(0xFF102030));
        c->FillRect(60, 60, 62, 61);
        c->FillRect(70, 5, 90, 6);  // right of the canvas: nothing
        const CPixelBuffer source{2, 2, {1, 2, 3, 4}};  // bottom row 1 2
        c->BlitFrom(source, 0, 0, 2, 2, 3, 3);
        c->ScrollRows(c == &screen ? 2 : -2);  // the image moves up two rows either way
    }
    const CPixelBuffer& rows = screen.GetBitmap();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint32_t p = screen.GetPixel(x, y);
            ASSERT_EQ(p >> 24, 0xFFu) << x << "," << y;
            ASSERT_EQ(p & 0xFFFFFF, plain.GetPixel(x, y) & 0xFFFFFF) << x << "," << y;
            ASSERT_EQ(rows.pixels[static_cast<std::size_t>(y) * 64 + x], p);
        }
    EXPECT_EQ(screen.GetPixel(3, 1) & 0xFFFFFF, 3u);  // the source's top row, moved up two
    // Detached pixels keep their layout; the canvas keeps its own.
    const CPixelBuffer detached = screen.DetachBitmap();
    EXPECT_TRUE(detached.topDown);
    EXPECT_TRUE(screen.GetBitmap().topDown);
    screen.SetScreenLayout(false);
    EXPECT_FALSE(screen.GetBitmap().topDown);
    EXPECT_EQ(screen.GetPixel(0, 0) >> 24, 0xFFu);  // refilled with the colour as it is
}

// A canvas made in a layout and colour holds what one made, switched and
// cleared holds, and draws the same; storage with room for its pixels holds
// them, storage without is left alone.
TEST(CanvasLayout, ACanvasMadeInItsLayoutMatchesOneSwitchedAndCleared) {
    const struct {
        int width, height;
        bool screenLayout;
        std::uint32_t color;
        std::size_t storageRoom;
        bool reused;
    } cases[] = {
        {64, 48, true, 0xFFFFFFFFu, 64 * 48, true},
        {64, 48, false, 0x80102030u, 64 * 48 + 100, true},
        {64, 48, true, 0x00FF0000u, 64 * 48 - 1, false},
        {0, -3, true, 0xFF0000FFu, 0, false},  // becomes 1 x 1
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.width << "x" << t.height << " screen " << t.screenLayout);
        CRasterCanvas old(t.width, t.height);
        old.SetScreenLayout(t.screenLayout);
        old.SetColor(CColor(t.color));
        old.Clear();
        std::vector<std::uint32_t> storage;
        storage.reserve(t.storageRoom);
        storage.assign(t.storageRoom, 0x12345678u);
        const std::uint32_t* room = storage.data();
        CRasterCanvas made(t.width, t.height, t.screenLayout, CColor(t.color), std::move(storage));
        EXPECT_EQ(made.IsScreenLayout(), t.screenLayout);
        EXPECT_EQ(made.GetBitmap().topDown, t.screenLayout);
        EXPECT_EQ(made.GetColor().GetARGB(), t.color);
        EXPECT_EQ(made.GetBitmap().width, old.GetBitmap().width);
        EXPECT_EQ(made.GetBitmap().height, old.GetBitmap().height);
        EXPECT_EQ(made.GetBitmap().pixels, old.GetBitmap().pixels);
        EXPECT_EQ(made.GetBitmap().pixels.data() == room, t.reused && room != nullptr);
        if (t.width < 2 || t.height < 2) continue;
        PaintScene(old);
        PaintScene(made);
        EXPECT_EQ(made.GetBitmap().pixels, old.GetBitmap().pixels);
    }
}

// A solid paint that does not say it is opaque, so every pixel it covers is
// sampled: the reference for pixels the canvas writes straight.
class SampledSolidFill : public CRenderFill {
public:
    explicit SampledSolidFill(std::uint32_t argb) : m_solid(argb) {}
    SampledSolidFill* Clone() const override { return new SampledSolidFill(m_solid.GetColor().GetARGB()); }
    CColor GetColorAt(std::int32_t x, std::int32_t y) const override { return m_solid.GetColorAt(x, y); }
    CAffineMatrix GetMatrix() const override { return CAffineMatrix(); }
    void SetMatrix(const CAffineMatrix&) override {}
    int GetFillType() const override { return kRenderFillSolid; }
    void BlendSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const override {
        m_solid.BlendSpan(y, x0, x1, dst);
    }
    void CopySpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const override {
        m_solid.CopySpan(y, x0, x1, dst);
    }
    void Prepare(const CFixedCxform& cxform, const CAffineMatrix& view) override { m_solid.Prepare(cxform, view); }

private:
    CRenderSolidFill m_solid;
};

// Overlapping rectangles and curved blobs, filled on either side with opaque
// and translucent paints and stroked at several widths, under turned and
// scaled matrices and a clip: pixels whole under an opaque paint are written
// without sampling, and must come out as sampling makes them.
TEST(CanvasCoveredRuns, OpaqueCoverageMatchesSampling) {
    const std::uint32_t colours[] = {0xFF3366CCu, 0xFFCC3322u, 0x80229944u, 0xFF000000u, 0xFFFFFFFFu};
    for (int angle : {0, 17, 90, 203}) {
        CRasterCanvas fast(97, 61), sampled(97, 61);
        for (CRasterCanvas* canvas : {&fast, &sampled}) {
            const bool reference = canvas == &sampled;
            canvas->SetColor(CColor(0xFFF0F0F0u));
            canvas->Clear();
            CAffineMatrix m;
            m.SetRotationAbout(angle, 900, 600);
            m.a *= 1.3f;
            m.d *= 0.8f;
            canvas->SetMatrix(m);
            if (angle == 90) canvas->SetClipRect(100, 150, 1500, 1000);
            for (int shape = 0; shape < 6; ++shape) {
                CRenderFillArray fills;
                CRenderLineArray lines;
                for (std::uint32_t colour : colours)
                    fills.Add(reference ? static_cast<CRenderFill*>(new SampledSolidFill(colour))
                                        : new CRenderSolidFill(colour));
                auto* line = new CRenderLineStyle(20 + 40 * shape, CColor(colours[shape % 5]));
                line->SetFill(reference ? static_cast<CRenderFill*>(new SampledSolidFill(colours[(shape + 1) % 5]))
                                        : new CRenderSolidFill(colours[(shape + 1) % 5]));
                lines.Add(line);
                canvas->SetFillStyles(&fills);
                canvas->SetLineStyles(&lines);
                const int x = 60 + 230 * shape, y = 40 + 140 * shape;
                canvas->SetLineStyle(shape % 2);
                canvas->SetFill0(1 + shape % 5);
                canvas->SetFill1(shape % 3 ? 0 : 2);
                canvas->MoveTo(x, y);
                canvas->LineTo(x + 700, y);
                canvas->CurveTo(x + 900, y + 300, x + 700, y + 600);
                canvas->LineTo(x, y + 600);
                canvas->LineTo(x, y);
                canvas->SetFill0(3 + shape % 3);
                canvas->SetFill1(0);
                canvas->SetLineStyle(1);
                canvas->MoveTo(x + 100, y + 100);
                canvas->CurveTo(x + 500, y - 50, x + 450, y + 350);
                canvas->CurveTo(x + 300, y + 500, x + 100, y + 100);
                canvas->Render();
            }
        }
        ASSERT_EQ(fast.GetBitmap().pixels, sampled.GetBitmap().pixels) << "turned by " << angle;
    }
}

TEST(CanvasThreads, CanvasesOnTwoThreadsDoNotDisturbEachOther) {
    const std::vector<std::uint32_t> reference = DrawScene();
    bool same[2] = {true, true};
    auto work = [&](int k) {
        for (int i = 0; i < 30; ++i) same[k] = same[k] && DrawScene() == reference;
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

// The tables of PaintShapes: a radial gradient, a translucent and an
// opaque solid fill; strokes from hairline to thick.
struct ShapeTables {
    ShapeTables() {
        auto* gradient = new CRenderRadialGradient;
        gradient->AddStop(CColor(0xFFFF0000), 0);
        gradient->AddStop(CColor(0x800000FF), 255);
        gradient->SetMatrix(CAffineMatrix(0.04f, 0, 0, 0.04f, 900, 700));
        fills.Add(gradient);
        fills.Add(new CRenderSolidFill(0x8000FF00));
        fills.Add(new CRenderSolidFill(0xFF3366CC));
        for (int width : {0, 40, 130}) lines.Add(new CRenderLineStyle(width, CColor(0xFF202020)));
    }
    CRenderFillArray fills;
    CRenderLineArray lines;
};

// Shapes of the tables, turned, clipped in part, drawn on a canvas or on
// its bands: every call goes to each canvas given.
void PaintShapes(const std::vector<CRasterCanvas*>& canvases, ShapeTables& tables, int angle, bool clipped) {
    CRenderFillArray& fills = tables.fills;
    CRenderLineArray& lines = tables.lines;
    for (int shape = 0; shape < 12; ++shape) {
        for (CRasterCanvas* c : canvases) {
            CAffineMatrix m;
            m.SetRotationAbout(angle + 13 * shape, 900, 700);
            c->SetMatrix(m);
            if (clipped && shape % 4 == 1)
                c->SetClipRect(150, 230, 1530, 1110);
            else
                c->SetClipRect(0, 0, 100000, 100000);
            c->SetFillStyles(&fills);
            c->SetLineStyles(&lines);
            const int x = 40 + 120 * shape, y = -200 + 110 * shape;
            c->SetFill0(1 + shape % 3);
            c->SetFill1(shape % 4 == 0 ? 2 : 0);
            c->SetLineStyle(shape % 4);
            c->MoveTo(x, y);
            c->CurveTo(x + 900, y - 100, x + 700, y + 800);
            c->LineTo(x - 100, y + 650);
            c->LineTo(x, y);
            c->SetFill0(0);
            c->SetFill1(0);
            c->SetLineStyle(1 + shape % 3);
            c->MoveTo(x + 300, y);
            c->LineTo(x + 330, y + 900);
            c->Render();
        }
    }
}

TEST(CanvasBands, BandsOnThreadsMakeTheWholePicturePixelForPixel) {
    for (const bool screen : {false, true})
        for (const auto& [angle, bands, clipped] : {std::tuple{0, 2, false}, {31, 3, true}, {90, 4, false}, {200, 5, true}}) {
            CRasterCanvas alone(97, 83), banded(97, 83);
            for (CRasterCanvas* c : {&alone, &banded}) {
                c->SetScreenLayout(screen);
                c->SetColor(CColor(0xFFF0E0D0u));
                c->Clear();
            }
            ShapeTables tables;
            PaintShapes({&alone}, tables, angle, clipped);
            // The bands share the tables, as the objects of a stage do, and
            // split the rows unevenly, so that they start within shapes,
            // their strokes and their anti-aliased edges.
            std::vector<std::unique_ptr<CRasterCanvas>> parts;
            for (int k = 0; k < bands; ++k) {
                const int first = k == 0 ? 0 : 83 * k / bands + k % 2;
                const int last = k == bands - 1 ? 82 : 83 * (k + 1) / bands + (k + 1) % 2 - 1;
                parts.push_back(std::make_unique<CRasterCanvas>());
                parts.back()->AttachBand(banded, first, last);
            }
            std::vector<std::thread> threads;
            const int turn = angle;
            const bool clip = clipped;
            for (auto& part : parts)
                threads.emplace_back([&part, &tables, turn, clip] { PaintShapes({part.get()}, tables, turn, clip); });
            for (std::thread& t : threads) t.join();
            ASSERT_EQ(banded.GetBitmap().pixels, alone.GetBitmap().pixels)
                << "turned by " << angle << " in " << bands << " bands" << (screen ? ", screen layout" : "");
        }
}

}  // namespace

namespace {

// A window of the canvas (rows and, in each, a range of columns, some
// empty, some without end) draws inside it the pixels the canvas draws
// without it and leaves the rest as it was; on a band as well.
TEST(CanvasWindow, PixelsInsideComeOutAsWithoutItTheRestStays) {
    constexpr int kWidth = 97, kHeight = 83;
    for (const bool screen : {false, true})
        for (const auto& [angle, clipped, bands] : {std::tuple{0, false, 1}, {31, true, 1}, {90, false, 3}, {200, true, 2}}) {
            CRasterCanvas alone(kWidth, kHeight), windowed(kWidth, kHeight), blank(kWidth, kHeight);
            for (CRasterCanvas* c : {&alone, &windowed, &blank}) {
                c->SetScreenLayout(screen);
                c->SetColor(CColor(0xFFF0E0D0u));
                c->Clear();
            }
            ShapeTables tables;
            PaintShapes({&alone}, tables, angle, clipped);
            // Rows 9..70: a ragged window starting and ending within
            // shapes, their strokes and their anti-aliased edges.
            constexpr int kFirst = 9, kRows = 62;
            std::vector<std::pair<std::int32_t, std::int32_t>> columns;
            for (int k = 0; k < kRows; ++k) {
                if (k % 13 == 5)
                    columns.emplace_back(1, 0);
                else if (k % 7 == 2)
                    columns.emplace_back(INT32_MIN, INT32_MAX);
                else if (k % 5 == 1)
                    columns.emplace_back(20 + k % 11, INT32_MAX);
                else
                    columns.emplace_back(3 * (k % 9), 40 + k);
            }
            auto inside = [&](int x, int y) {
                const int k = y - kFirst;
                return k >= 0 && k < kRows && x >= columns[k].first && x <= columns[k].second;
            };
            std::vector<std::unique_ptr<CRasterCanvas>> parts;
            std::vector<CRasterCanvas*> targets;
            if (bands == 1) {
                targets.push_back(&windowed);
            } else {
                for (int k = 0; k < bands; ++k) {
                    parts.push_back(std::make_unique<CRasterCanvas>());
                    parts.back()->AttachBand(windowed, kHeight * k / bands, kHeight * (k + 1) / bands - 1);
                    targets.push_back(parts.back().get());
                }
            }
            for (CRasterCanvas* target : targets) target->SetWindow(kFirst, columns.data(), kRows);
            for (CRasterCanvas* target : targets) PaintShapes({target}, tables, angle, clipped);
            int differing = 0, touched = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const std::uint32_t pixel = windowed.GetPixel(x, y);
                    if (inside(x, y))
                        differing += pixel != alone.GetPixel(x, y);
                    else
                        touched += pixel != blank.GetPixel(x, y);
                }
            EXPECT_EQ(differing, 0) << "turned by " << angle << (screen ? ", screen layout" : "");
            EXPECT_EQ(touched, 0) << "turned by " << angle << (screen ? ", screen layout" : "");
            // Cleared, the window draws the whole canvas again.
            for (CRasterCanvas* target : targets) target->ClearWindow();
            for (CRasterCanvas* target : targets) PaintShapes({target}, tables, angle, clipped);
            CRasterCanvas twice(kWidth, kHeight);
            twice.SetScreenLayout(screen);
            twice.SetColor(CColor(0xFFF0E0D0u));
            twice.Clear();
            PaintShapes({&twice}, tables, angle, clipped);
            PaintShapes({&twice}, tables, angle, clipped);
            int after = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    after += windowed.GetPixel(x, y) != (inside(x, y) ? twice : alone).GetPixel(x, y);
            EXPECT_EQ(after, 0) << "turned by " << angle << (screen ? ", screen layout" : "");
        }
}

}  // namespace

namespace {

// A band of many teeth reaching far past both sides of the canvas and above
// its top, with curves, two fill styles that overlap and a line, and a
// second, turned path over it: paths mostly outside a small clip.
void PaintTeeth(CRasterCanvas& canvas, ShapeTables& tables, int angle) {
    CAffineMatrix m;
    m.SetRotationAbout(angle, 900, 700);
    canvas.SetMatrix(m);
    canvas.SetFillStyles(&tables.fills);
    canvas.SetLineStyles(&tables.lines);
    canvas.SetFill0(3);
    canvas.SetFill1(0);
    canvas.SetLineStyle(2);
    canvas.MoveTo(-4000, -900);
    for (int i = 1; i <= 90; ++i) {
        const int x = -4000 + i * 110, y = -900 + (i % 2) * 1300 + (i * 37) % 170;
        if (i % 9 == 4)
            canvas.CurveTo(x - 55, y + 400, x, y);
        else
            canvas.LineTo(x, y);
    }
    canvas.LineTo(5900, 1500);
    canvas.CurveTo(900, 2300, -4000, 1500);
    canvas.LineTo(-4000, -900);
    canvas.SetFill0(2);
    canvas.SetLineStyle(1);
    canvas.MoveTo(-3000, 300);
    for (int i = 1; i <= 60; ++i) canvas.LineTo(-3000 + i * 150, 300 + (i % 3) * 500);
    canvas.LineTo(-3000, 1900);
    canvas.LineTo(-3000, 300);
    canvas.Render();
}

struct CPixelBox {
    int left, top, right, bottom;
};

// A clip drawing the teeth draws inside it, pixel for pixel, what the whole
// canvas draws there, and nothing outside it: clips on either side of the
// picture, a strip, a small box inside the shapes and one at the top, on
// turned pictures, alone and in bands.
TEST(CanvasClip, AClippedDrawingDrawsInsideWhatTheWholeCanvasDraws) {
    constexpr int kWidth = 97, kHeight = 83;
    // Pixels, inclusive.
    const CPixelBox clips[] = {{0, 0, 30, 82}, {60, 0, 96, 82}, {40, 0, 46, 82}, {44, 38, 52, 45}, {10, 0, 70, 6}};
    for (const int angle : {0, 31, 200})
        for (const CPixelBox& clip : clips)
            for (const int bands : {1, 3}) {
                CRasterCanvas alone(kWidth, kHeight), clipped(kWidth, kHeight), blank(kWidth, kHeight);
                for (CRasterCanvas* c : {&alone, &clipped, &blank}) {
                    c->SetColor(CColor(0xFFF0E0D0u));
                    c->Clear();
                }
                ShapeTables tables;
                PaintTeeth(alone, tables, angle);
                clipped.SetClipRect(clip.left * 20, clip.top * 20, clip.right * 20, clip.bottom * 20);
                std::vector<std::unique_ptr<CRasterCanvas>> parts;
                if (bands == 1) {
                    PaintTeeth(clipped, tables, angle);
                } else {
                    for (int k = 0; k < bands; ++k) {
                        parts.push_back(std::make_unique<CRasterCanvas>());
                        parts.back()->AttachBand(clipped, kHeight * k / bands, kHeight * (k + 1) / bands - 1);
                        PaintTeeth(*parts.back(), tables, angle);
                    }
                }
                int differing = 0, touched = 0, shown = 0;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x) {
                        const bool inside = x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
                        if (inside) {
                            differing += clipped.GetPixel(x, y) != alone.GetPixel(x, y);
                            shown += alone.GetPixel(x, y) != blank.GetPixel(x, y);
                        } else {
                            touched += clipped.GetPixel(x, y) != blank.GetPixel(x, y);
                        }
                    }
                SCOPED_TRACE(testing::Message() << "turned by " << angle << ", clip " << clip.left << "," << clip.top
                                                << " to " << clip.right << "," << clip.bottom << ", " << bands
                                                << " bands");
                EXPECT_GT(shown, 0);
                EXPECT_EQ(differing, 0);
                EXPECT_EQ(touched, 0);
            }
}

}  // namespace

/*
 * Checks drawing that runs from twips through CTwipsDC to an IStagePainter, and the pixel block
 * CArgbDib that reaches a painter through its Draw. RecordingPainter turns calls into strings, so
 * exact pixel coordinates can be compared, while CBufferPainter writes into a CPixelBuffer that At
 * reads back. Pens, brushes and modes are painter state, as is the current point, so selecting and
 * MoveTo must come before the figure that depends on them. DrawEveryFigure gives one fixed
 * sequence that the clipping and reach tests run on different painters and then compare pixel by
 * pixel.
 */
#include "Tessel/editor/twips_dc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Tessel/editor/argb_dib.h"

namespace {

// A painter that records what it is asked to draw.
class RecordingPainter : public IStagePainter {
public:
    void DrawCanvas(const CPixelBuffer&) override { calls.push_back("canvas"); }
    void DrawPixels(const std::uint32_t*, int w, int h, int x, int y) override {
        calls.push_back("pixels " + std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(x) + "," +
                        std::to_string(y));
    }
    // Selecting returns the earlier pen, as GDI's SelectObject does, so a caller can put it back.
    // SelectBrush and SetRop follow the same contract.
    const CStagePen* SelectPen(const CStagePen* pen) override { return std::exchange(this->pen, pen); }
    const CStageBrush* SelectBrush(const CStageBrush* b) override { return std::exchange(brush, b); }
    int SetRop(int mode) override { return std::exchange(rop, mode); }
    void MoveTo(int x, int y) override { calls.push_back("move " + Point(x, y)); }
    void LineTo(int x, int y) override { calls.push_back("line " + Point(x, y)); }
    void PolyBezierTo(const CPixelPoint p[3]) override {
        calls.push_back("bezier " + Point(p[0].x, p[0].y) + " " + Point(p[1].x, p[1].y) + " " + Point(p[2].x, p[2].y));
    }
    void Ellipse(int l, int t, int r, int b) override { calls.push_back("ellipse " + Point(l, t) + " " + Point(r, b)); }
    void FillRect(int l, int t, int r, int b, const CStageBrush*) override {
        calls.push_back("fill " + Point(l, t) + " " + Point(r, b));
    }
    static std::string Point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

    std::vector<std::string> calls;
    const CStagePen* pen = nullptr;
    const CStageBrush* brush = nullptr;
    int rop = kRopCopyPen;
};

// The cast makes the product a std::size_t before the multiplication could overflow an int.
CPixelBuffer MakeBuffer(int w, int h, std::uint32_t fill) {
    CPixelBuffer b;
    b.width = w;
    b.height = h;
    b.pixels.assign(static_cast<std::size_t>(w) * h, fill);
    return b;
}

// Rows are stored bottom-up, so y = 0, the top, is the last row in memory. In a 10 x 10 buffer (1,
// 1) is index (10 - 1 - 1) * 10 + 1 = 81. Nothing is range-checked, so x and y must lie inside the
// buffer.
std::uint32_t At(const CPixelBuffer& b, int x, int y) { return b.pixels[(b.height - 1 - y) * b.width + x]; }

TEST(TwipsDCTest, TwipsBecomePixelsTruncatingTowardZero) {
    RecordingPainter painter;
    CTwipsDC dc(&painter);
    // A pixel is 20 twips. -30 / 20 gives -1 and -19 / 20 gives 0; rounding down would give -2 and
    // -1 instead, which is what the negative values tell apart.
    dc.MoveTo(-30, 59);
    dc.LineTo(39, -19);
    dc.DrawRect(20, 40, 100, 120);
    EXPECT_EQ(dc.GetCurrentX(), 1);  // DrawRect leaves the current point
    EXPECT_EQ(dc.GetCurrentY(), 0);
    const std::vector<std::string> expected = {"move -1,2", "line 1,0",  "move 1,2",  "line 5,2",
                                               "line 5,6",  "line 1,6",  "line 1,2"};
    EXPECT_EQ(painter.calls, expected);
}

// Only two opposite corners are mapped, and the sides are then drawn between them. (200, 100) maps
// to (-100, 200), which is pixel (-5, 10), so a 10 x 5 pixel rectangle becomes 5 x 10.
TEST(TwipsDCTest, TransformedRectIsAxisAlignedBetweenMappedCorners) {
    RecordingPainter painter;
    CTwipsDC dc(&painter);
    CAffineMatrix turn;
    turn.SetRotationAbout(90, 0, 0);  // (x, y) -> (-y, x)
    dc.SetMatrix(turn);
    dc.TransformedRect(0, 0, 200, 100);
    ASSERT_EQ(painter.calls.size(), 5u);
    EXPECT_EQ(painter.calls[0], "move 0,0");
    EXPECT_EQ(painter.calls[1], "line -5,0");
    EXPECT_EQ(painter.calls[2], "line -5,10");
    EXPECT_EQ(painter.calls[3], "line 0,10");
}

TEST(TwipsDCTest, QuadraticCurveBecomesCubicInIntegerArithmetic) {
    RecordingPainter painter;
    CTwipsDC dc(&painter);
    dc.TransformedMoveTo(0, 0);
    dc.TransformedCurveTo(200, 400, 400, 0);  // pixels: P (0,0), C (10,20), E (20,0)
    // The numbers agree with P + 2(C - P) / 3 = (6, 13) and C + (E - C) / 3 = (10 + 3, 20 - 6) =
    // (13, 14). Both control points have an exact y of 13.33, so the 14 comes from the order of
    // the integer steps, and a rearranged formula would change it.
    EXPECT_EQ(painter.calls.back(), "bezier 6,13 13,14 20,0");
    EXPECT_EQ(dc.GetCurrentX(), 20);
    EXPECT_EQ(dc.GetCurrentY(), 0);
}

// NOT XOR is its own inverse: a red byte of 0x33 under a pen byte of 0x00 becomes 0xCC, then 0x33
// again. It works only if the second pass touches exactly the pixels of the first, so the dots of
// the dotted pen must also fall in the same places.
TEST(TwipsDCTest, NotXorFiguresDrawnTwiceLeaveThePixelsAsTheyWere) {
    CPixelBuffer buffer = MakeBuffer(40, 30, 0xFF336699u);
    // One pixel of another colour, so that restoring the old contents differs from filling with a
    // single colour.
    buffer.pixels[5] = 0xFF000000u;
    const CPixelBuffer before = buffer;
    CBufferPainter painter(buffer);
    CTwipsDC dc(&painter);
    const CStagePen pen{0xFF8000, false};
    const CStagePen dotted{0x0080FF, true};
    dc.SetROP2(kRopNotXorPen);
    for (int pass = 0; pass < 2; ++pass) {
        dc.SelectObject(&pen);
        dc.DrawRect(20, 20, 600, 400);
        const CTwipsPoint poly[3] = {{0, 0}, {700, 100}, {300, 580}};
        dc.TransformedPolygon(poly, 3);
        dc.TransformedMoveTo(40, 500);
        dc.TransformedCurveTo(400, -200, 780, 500);
        dc.SelectObject(&dotted);
        dc.DrawEllipse(100, 100, 500, 420);
        dc.MoveTo(-100000, 200);  // far outside: cut before it is walked
        dc.LineTo(2000000000, 300);
        // Without this check, a painter that drew nothing at all would pass the final comparison.
        if (pass == 0) {
            EXPECT_NE(buffer.pixels, before.pixels);
        }
    }
    EXPECT_EQ(buffer.pixels, before.pixels);
}

// An ellipse's outline: per row the ends of the span inside it and the
// pixels that neither neighbouring row's span covers (the whole span on the
// first and last rows), each drawn once; at any size, also partly outside
// the buffer.
TEST(TwipsDCTest, EllipseOutlineIsEachRowsEndsAndWhatItsNeighboursLeaveOpen) {
    struct Case {
        int left, top, right, bottom;
    };
    // Right and bottom are exclusive, so {2, 2, 3, 3} is a single pixel and {10, 1, 11, 60} a
    // column one pixel wide. {-20, -5, 35, 50} starts outside the buffer.
    const Case cases[] = {{2, 2, 3, 3}, {2, 2, 4, 9}, {1, 3, 30, 5}, {4, 4, 40, 40}, {-20, -5, 35, 50}, {10, 1, 11, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top) + " " + std::to_string(c.right) + "," +
                     std::to_string(c.bottom));
        const std::uint32_t white = 0xFFFFFFFFu;
        CPixelBuffer copied = MakeBuffer(64, 64, white), xored = MakeBuffer(64, 64, white);
        const CStagePen pen{0x000000, false};
        // The same ellipse goes into one buffer by copying and into the other by NOT XOR. A pixel
        // drawn twice would still be black in the first but white again in the second, so equal
        // buffers prove that each pixel is drawn once.
        for (CPixelBuffer* buffer : {&copied, &xored}) {
            CBufferPainter painter(*buffer);
            painter.SelectPen(&pen);
            painter.SetRop(buffer == &xored ? kRopNotXorPen : kRopCopyPen);
            painter.Ellipse(c.left, c.top, c.right, c.bottom);
        }
        // NOT XOR of black over white gives black once; twice, white.
        EXPECT_EQ(copied.pixels, xored.pixels);
        // The rule, pixel by pixel.
        const int w = c.right - c.left - 1, h = c.bottom - c.top - 1;
        // The centre and radii refer to pixel positions, so w and h are one less than the size.
        // {4, 4, 40, 40} gives w = 35, cx = 21.5 and rx = 17.5.
        const double cx = c.left + w / 2.0, cy = c.top + h / 2.0, rx = w / 2.0, ry = h / 2.0;
        std::vector<std::pair<int, int>> spans;
        for (int row = 0; row <= h; ++row) {
            // A single-row ellipse has ry = 0, so the division is skipped and the row gets its
            // full width.
            const double dy = ry > 0 ? (c.top + row - cy) / ry : 0;
            // The max keeps a rounding error from putting a negative number under the root.
            const double half = rx * std::sqrt(std::max(0.0, 1 - dy * dy));
            spans.emplace_back(static_cast<int>(std::lround(cx - half)), static_cast<int>(std::lround(cx + half)));
        }
        int drawn = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const int row = y - c.top;
                bool on = false;
                if (row >= 0 && row <= h && x >= spans[row].first && x <= spans[row].second) {
                    const bool edge = row == 0 || row == h;
                    // For {4, 4, 40, 40}, row 0 spans 22..22 and row 1 spans 16..27, so row 1
                    // draws 16..21 and 23..27 and leaves 22 open. The edge test has to stay first,
                    // because it keeps row - 1 and row + 1 from being read outside the vector.
                    on = edge || x == spans[row].first || x == spans[row].second ||
                         x < std::max(spans[row - 1].first, spans[row + 1].first) ||
                         x > std::min(spans[row - 1].second, spans[row + 1].second);
                }
                drawn += on;
                ASSERT_EQ(At(copied, x, y), on ? 0xFF000000u : white) << x << "," << y;
            }
        EXPECT_GT(drawn, 0);
    }
}

TEST(TwipsDCTest, PenLinesLeaveOutTheirLastPixelAndUseTheColourRef) {
    CPixelBuffer buffer = MakeBuffer(10, 10, 0xFFFFFFFFu);
    CBufferPainter painter(buffer);
    // A COLORREF holds red in its low byte, while the buffer holds it in bits 16 to 23 below an
    // opaque alpha, so 0x0000FF arrives as 0xFFFF0000.
    const CStagePen pen{0x0000FF, false};  // red as a COLORREF
    painter.SelectPen(&pen);
    painter.MoveTo(1, 1);
    painter.LineTo(4, 1);
    EXPECT_EQ(At(buffer, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(At(buffer, 3, 1), 0xFFFF0000u);
    EXPECT_EQ(At(buffer, 4, 1), 0xFFFFFFFFu);
}

// Every kind of figure, in the inverting and the copying mode, partly off
// the buffer: lines, a dotted line, curves, an ellipse with a brush, a fill
// and copies of a canvas and of pixels.
void DrawEveryFigure(IStagePainter& painter, const CPixelBuffer& canvas) {
    // Static because the last pen and brush are still selected when the function returns, so the
    // painter may hold pointers to them.
    static const CStagePen solid{0x0000FF, false}, dotted{0x00FF00, true};
    static const CStageBrush brush{0xFF0000};
    static const std::uint32_t bits[6] = {1, 2, 3, 4, 5, 6};
    painter.DrawCanvas(canvas);
    painter.DrawPixels(bits, 3, 2, 30, 4);
    painter.SelectPen(&solid);
    painter.SetRop(kRopNotXorPen);
    painter.MoveTo(-5, 3);
    // Each line starts where the previous one ended, and the curve below starts from (8, 33).
    // Changing one point therefore moves the next figure too.
    painter.LineTo(45, 27);
    painter.LineTo(8, 33);
    const CPixelPoint curve[3] = {{20, -10}, {50, 10}, {12, 20}};
    painter.PolyBezierTo(curve);
    painter.SelectPen(&dotted);
    painter.MoveTo(2, 38);
    painter.LineTo(38, 2);
    painter.SelectBrush(&brush);
    painter.Ellipse(10, 12, 33, 30);
    painter.SetRop(kRopCopyPen);
    painter.FillRect(-3, 30, 9, 45, &brush);
    painter.Ellipse(25, 25, 40, 41);
}

TEST(TwipsDCTest, AClippedPainterDrawsTheWholePaintsPixelsInItsAreaAlone) {
    CPixelBuffer canvas = MakeBuffer(40, 36, 0xFF808080u);
    // The multiplication scatters the colours over the canvas, so a copy that is shifted or
    // flipped under a clip shows up as a mismatch.
    for (std::size_t i = 0; i < canvas.pixels.size(); ++i)
        canvas.pixels[i] = 0xFF000000u | (static_cast<std::uint32_t>(i * 2654435761u) >> 8);
    CPixelBuffer whole = MakeBuffer(40, 36, 0xFF123456u);
    {
        CBufferPainter painter(whole);
        DrawEveryFigure(painter, canvas);
    }
    // Clip edges are inclusive: {-10, 20, 60, 21} is a band of two rows wider than the buffer and
    // {31, 0, 31, 35} a single column. The last area misses the buffer, so nothing may be drawn at
    // all.
    for (const CPixelRect& area : {CPixelRect{5, 4, 22, 17}, CPixelRect{-10, 20, 60, 21}, CPixelRect{31, 0, 31, 35},
                                   CPixelRect{50, 50, 60, 60}}) {
        CPixelBuffer clipped = MakeBuffer(40, 36, 0xFF123456u);
        CBufferPainter painter(clipped);
        painter.SetClip(area);
        // Clipping may hide pixels but not change them. Dots, for example, have to keep the phase
        // they have in the whole paint, even when the line starts outside the area.
        DrawEveryFigure(painter, canvas);
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
                ASSERT_EQ(At(clipped, x, y), inside ? At(whole, x, y) : 0xFF123456u)
                    << x << "," << y << " in " << area.left << "," << area.top << " " << area.right << ","
                    << area.bottom;
            }
        // Back to the whole buffer.
        painter.ClearClip();
        painter.DrawCanvas(canvas);
        // (0, 0) lies outside all four areas, so the canvas can get there only once the clip is
        // gone.
        EXPECT_EQ(At(clipped, 0, 0), At(canvas, 0, 0));
    }
}

TEST(TwipsDCTest, TheReachHoldsEveryPixelTheFiguresDraw) {
    CPixelBuffer canvas = MakeBuffer(1, 1, 0xFF000000u);
    // The figures without the copies, which reach their own rectangles.
    struct NoCopies : CReachPainter {
        // Copies are dropped here and in Shifted alike, so both sides of the comparison see the
        // same figures.
        void DrawCanvas(const CPixelBuffer&) override {}
        void DrawPixels(const std::uint32_t*, int, int, int, int) override {}
    };
    NoCopies reach;
    EXPECT_TRUE(reach.IsEmpty());
    DrawEveryFigure(reach, canvas);
    ASSERT_FALSE(reach.IsEmpty());
    const CPixelRect r = reach.GetReach();
    // The left -5 comes from the first MoveTo, the top -10 and right 50 from the curve's control
    // points, and the bottom 44 from the fill's exclusive 45. A curve stays within the hull of its
    // control points, so the reach can be larger than what is drawn but not smaller.
    EXPECT_EQ(r, (CPixelRect{-5, -10, 50, 44}));
    // Drawn on a buffer larger than the figures, with the origin moved in.
    CPixelBuffer drawn = MakeBuffer(100, 100, 0xFF000000u);
    // Moving by 20 takes the reach to 15..70 by 10..64, inside the 100 x 100 buffer, so no pixel
    // is lost at an edge before it can be checked.
    struct Shifted : IStagePainter {
        explicit Shifted(CBufferPainter& p) : to(p) {}
        void DrawCanvas(const CPixelBuffer&) override {}
        void DrawPixels(const std::uint32_t*, int, int, int, int) override {}
        const CStagePen* SelectPen(const CStagePen* pen) override { return to.SelectPen(pen); }
        const CStageBrush* SelectBrush(const CStageBrush* b) override { return to.SelectBrush(b); }
        int SetRop(int mode) override { return to.SetRop(mode); }
        void MoveTo(int x, int y) override { to.MoveTo(x + 20, y + 20); }
        void LineTo(int x, int y) override { to.LineTo(x + 20, y + 20); }
        void PolyBezierTo(const CPixelPoint p[3]) override {
            const CPixelPoint q[3] = {{p[0].x + 20, p[0].y + 20}, {p[1].x + 20, p[1].y + 20}, {p[2].x + 20, p[2].y + 20}};
            to.PolyBezierTo(q);
        }
        void Ellipse(int l, int t, int rr, int b) override { to.Ellipse(l + 20, t + 20, rr + 20, b + 20); }
        void FillRect(int l, int t, int rr, int b, const CStageBrush* brush) override {
            to.FillRect(l + 20, t + 20, rr + 20, b + 20, brush);
        }
        CBufferPainter& to;
    };
    CBufferPainter target(drawn);
    Shifted shifted(target);
    DrawEveryFigure(shifted, canvas);
    int changed = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            if (At(drawn, x, y) == 0xFF000000u) continue;
            ++changed;
            EXPECT_TRUE(x - 20 >= r.left && x - 20 <= r.right && y - 20 >= r.top && y - 20 <= r.bottom) << x << "," << y;
        }
    // Guards against an empty run, in which no pixel could fall outside the reach.
    EXPECT_GT(changed, 100);
    // Copies reach their rectangles; a fill without a brush reaches nothing.
    CReachPainter copies;
    copies.FillRect(0, 0, 10, 10, nullptr);
    EXPECT_TRUE(copies.IsEmpty());
    // Only the size and position count, so null bits will do. The result is inclusive: 30 + 3 - 1
    // = 32 and 4 + 2 - 1 = 5.
    copies.DrawPixels(nullptr, 3, 2, 30, 4);
    EXPECT_EQ(copies.GetReach(), (CPixelRect{30, 4, 32, 5}));
    copies.DrawCanvas(MakeBuffer(40, 36, 0));
    EXPECT_EQ(copies.GetReach(), (CPixelRect{0, 0, 39, 35}));
}

TEST(ArgbDibTest, FailedCreateLeavesNothingToTouch) {
    CArgbDib dib;
    EXPECT_FALSE(dib.Create(0, 5));
    EXPECT_FALSE(dib.Create(-3, -3));
    // 2^20 by 2^20 is 2^40 pixels, more than a 32-bit size can hold, so the request has to be
    // refused rather than wrapped. The calls below then find no pixels and do nothing.
    EXPECT_FALSE(dib.Create(1 << 20, 1 << 20));
    EXPECT_EQ(dib.GetWidth(), 0);
    EXPECT_EQ(dib.GetBits(), nullptr);
    dib.Fill(1, 2, 3);
    dib.Blend(1, 2, 3, 128);
    dib.FillRect(0, 0, 10, 10, 1, 2, 3);
    RecordingPainter painter;
    dib.Draw(&painter, 10, 10);
    EXPECT_TRUE(painter.calls.empty());
}

TEST(ArgbDibTest, BlendRoundsDownBothWays) {
    CArgbDib dib;
    ASSERT_TRUE(dib.Create(2, 1));
    dib.Fill(0, 0, 0);
    dib.GetBits()[1] = 0xAAFFFFFFu;
    // The weight runs from 0 to 256, so 128 is exactly half. 255 * 128 / 256 = 127.5 gives 0x7F
    // going up, and going down from 255 must also give 0x7F, where cutting a negative difference
    // toward zero would leave 0x80.
    dib.Blend(255, 255, 255, 128);
    EXPECT_EQ(dib.GetBits()[0], 0x007F7F7Fu);
    dib.Fill(255, 255, 255);
    dib.Blend(0, 0, 0, 128);
    EXPECT_EQ(dib.GetBits()[0], 0x007F7F7Fu);
    dib.Fill(0x1FF, 0x100, -1);  // components cut to 8 bits
    EXPECT_EQ(dib.GetBits()[1], 0x00FF00FFu);
    const std::uint32_t before = dib.GetBits()[0];
    dib.Blend(10, 20, 30, 0);
    EXPECT_EQ(dib.GetBits()[0], before);
    dib.Blend(10, 20, 30, 256);
    EXPECT_EQ(dib.GetBits()[0], 0x000A141Eu);
}

// The y here counts memory rows, so row 0 is the bottom of the image. In the last case x + w is
// 4294966000, beyond a 32-bit int, so the clipping must not depend on a sum that wraps.
TEST(ArgbDibTest, FillRectClipsInMemoryRowOrder) {
    struct Case {
        int x, y, w, h;
        int expectedCount;
    };
    const Case cases[] = {
        {-2, -2, 4, 4, 4},      // a 2 x 2 square at the bottom-left of memory
        {3, 3, 100, 100, 1},    // reaching past the edge: cut to the last pixel
        {4, 0, 1, 1, 0},        // outside
        {0, 0, 0, 5, 0},        // nothing wide
        {-2147483647, 0, 2147483647, 1, 0},
        {2147483000, 0, 2147483000, 1, 0},
    };
    for (const Case& c : cases) {
        CArgbDib dib;
        ASSERT_TRUE(dib.Create(4, 4));
        dib.Fill(0, 0, 0);
        dib.FillRect(c.x, c.y, c.w, c.h, 255, 255, 255);
        int count = 0;
        for (int i = 0; i < 16; ++i) count += dib.GetBits()[i] == 0x00FFFFFFu;
        EXPECT_EQ(count, c.expectedCount) << c.x << "," << c.y;
        if (c.x == -2) {
            EXPECT_EQ(dib.GetBits()[0], 0x00FFFFFFu);
            // Index 5 is row 1, column 1 of a 4 pixel wide block, the far corner of the 2 x 2
            // square.
            EXPECT_EQ(dib.GetBits()[5], 0x00FFFFFFu);
        }
    }
}

TEST(ArgbDibTest, DrawCopiesBottomUpRowsThroughThePainter) {
    CArgbDib dib;
    ASSERT_TRUE(dib.Create(3, 2));
    dib.Fill(0, 0, 255);
    dib.FillRect(0, 0, 3, 1, 255, 0, 0);  // memory row 0: the bottom row
    CPixelBuffer target = MakeBuffer(5, 5, 0);
    CBufferPainter painter(target);
    // The image covers y 1 and 2 of the target, so memory row 0, the red one, lands on y = 2. The
    // pixels arrive with their zero top byte unchanged.
    dib.Draw(&painter, 1, 1, 3, 2);
    EXPECT_EQ(At(target, 1, 2), 0x00FF0000u);  // bottom row of the image
    EXPECT_EQ(At(target, 1, 1), 0x000000FFu);
    EXPECT_EQ(At(target, 0, 0), 0u);
    RecordingPainter recorder;
    dib.Draw(&recorder, 10, 10);  // never beyond the pixels
    EXPECT_EQ(recorder.calls.back(), "pixels 3x2 at 0,0");
}

}  // namespace

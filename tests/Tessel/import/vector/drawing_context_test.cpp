/*
 * Checks that drawing calls made between BeginPath and EndPath are recorded as the expected points
 * and point types. Record runs a call on a fresh context and reads the path back, and a table
 * compares the lines, polygons, arcs and rectangles with exact integer coordinates. The text tests
 * share a fixture that selects one font and skips when none can be used, because their numbers
 * depend on that font. The remaining tests cover the path bracket, the arc direction, stock
 * objects and font face names.
 */
#include "Tessel/import/vector/drawing_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr uint8_t M = PathPointType::MoveTo, L = PathPointType::LineTo, B = PathPointType::BezierTo;
// This is a flag added to the type of a figure's last point, so code that compares types has to
// mask it off first.
constexpr uint8_t C = PathPointType::CloseFigure;

struct Recorded {
    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
};

Recorded Record(const std::function<void(CDrawingContext&)>& draw, int direction = ArcDirection::CounterClockwise) {
    CDrawingContext dc;
    // The direction is set before drawing because the arc and rectangle calls depend on it.
    dc.SetArcDirection(direction);
    dc.BeginPath();
    draw(dc);
    dc.EndPath();
    Recorded r;
    // The path can be read only after EndPath, and the returned count must agree with the points
    // delivered.
    const int count = dc.GetPath(r.points, r.types);
    EXPECT_EQ(count, static_cast<int>(r.points.size()));
    return r;
}

// Points are compared exactly, so rounding counts. For the ellipse in a 100 by 50 box, a control
// lies at 50 + 0.5523 * 50 = 77.6, which becomes 78, and another at 25 - 0.5523 * 25 = 11.2, which
// becomes 11.
struct PathCase {
    const char* name;
    int direction;
    std::function<void(CDrawingContext&)> draw;
    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
};

TEST(DrawingContext, EveryDrawingCallGivesItsPointsAndTypes) {
    // y grows downward, so going counterclockwise from (100, 50) reaches (50, 0) after a quarter
    // turn, while clockwise takes three quarters to the same point.
    const int ccw = ArcDirection::CounterClockwise, cw = ArcDirection::Clockwise;
    const PathCase cases[] = {
        // Calls that draw nothing come first.
        {"empty polyline", ccw, [](CDrawingContext& dc) { dc.Polyline({}); }, {}, {}},
        {"bezier count not 1 + 3n", ccw,
         [](CDrawingContext& dc) {
             // A run needs a start and three points per curve, so 4 or 7 points would draw; with
             // three the call adds nothing.
             const PathPoint p[3] = {{0, 0}, {1, 1}, {2, 2}};
             dc.PolyBezier(p);
         },
         {}, {}},
        {"polydraw with an unknown type", ccw,
         [](CDrawingContext& dc) {
             const PathPoint p[2] = {{0, 0}, {5, 5}};
             // One unknown type rejects the whole call, including the valid move before it.
             const uint8_t t[2] = {M, 8};
             dc.PolyDraw(p, t);
         },
         {}, {}},
        {"polydraw with a cut bezier run", ccw,
         [](CDrawingContext& dc) {
             const PathPoint p[3] = {{0, 0}, {5, 5}, {6, 6}};
             // Bezier points come in threes, and two are not a curve.
             const uint8_t t[3] = {M, B, B};
             dc.PolyDraw(p, t);
         },
         {}, {}},
        {"zero-width ellipse", ccw, [](CDrawingContext& dc) { dc.Ellipse(5, 0, 5, 10); }, {}, {}},
        {"polypolyline counts past the points", ccw,
         [](CDrawingContext& dc) {
             const PathPoint p[2] = {{0, 0}, {1, 1}};
             // The counts add up to four points but only two are supplied, so not even the first
             // line is drawn.
             const uint32_t counts[2] = {2, 2};
             dc.PolyPolyline(p, counts);
         },
         {}, {}},
        // Straight figures.
        {"line from the current position", ccw,
         [](CDrawingContext& dc) {
             dc.MoveTo(1, 2);
             dc.LineTo(3, 4);
             dc.LineTo(5, 6);
         },
         {{1, 2}, {3, 4}, {5, 6}}, {M, L, L}},
        {"line after a closed figure starts anew", ccw,
         [](CDrawingContext& dc) {
             dc.MoveTo(0, 0);
             dc.LineTo(4, 0);
             // Closing leaves the current position at (4, 0), the last point drawn, not at the
             // figure's start. The next line therefore opens a new figure with a move to (4, 0).
             dc.CloseFigure();
             dc.LineTo(4, 4);
         },
         {{0, 0}, {4, 0}, {4, 0}, {4, 4}}, {M, L | C, M, L}},
        {"polygon", ccw,
         [](CDrawingContext& dc) {
             const PathPoint p[3] = {{0, 0}, {10, 0}, {10, 10}};
             dc.Polygon(p);
         },
         {{0, 0}, {10, 0}, {10, 10}}, {M, L, L | C}},
        {"polydraw", ccw,
         [](CDrawingContext& dc) {
             const PathPoint p[6] = {{0, 0}, {10, 0}, {10, 5}, {5, 10}, {0, 10}, {20, 20}};
             // Six points go in and seven come out: the line after the closed curve first needs a
             // move to the current position (0, 10).
             const uint8_t t[6] = {M, L, B, B, B | C, L};
             dc.PolyDraw(p, t);
         },
         {{0, 0}, {10, 0}, {10, 5}, {5, 10}, {0, 10}, {0, 10}, {20, 20}}, {M, L, B, B, B | C, M, L}},
        {"rectangle counterclockwise", ccw, [](CDrawingContext& dc) { dc.Rectangle(0, 0, 10, 20); },
         {{10, 0}, {0, 0}, {0, 20}, {10, 20}}, {M, L, L, L | C}},
        {"rectangle clockwise, box given inverted", cw, [](CDrawingContext& dc) { dc.Rectangle(10, 20, 0, 0); },
         {{10, 20}, {0, 20}, {0, 0}, {10, 0}}, {M, L, L, L | C}},
        // Curved figures: controls at 0.5523 of the radius.
        {"ellipse", ccw, [](CDrawingContext& dc) { dc.Ellipse(0, 0, 100, 50); },
         {{100, 25}, {100, 11}, {78, 0}, {50, 0}, {22, 0}, {0, 11}, {0, 25}, {0, 39}, {22, 50}, {50, 50},
          {78, 50}, {100, 39}, {100, 25}},
         {M, B, B, B, B, B, B, B, B, B, B, B, B | C}},
        {"ellipse clockwise", cw, [](CDrawingContext& dc) { dc.Ellipse(0, 0, 100, 50); },
         {{100, 25}, {100, 39}, {78, 50}, {50, 50}, {22, 50}, {0, 39}, {0, 25}, {0, 11}, {22, 0}, {50, 0},
          {78, 0}, {100, 11}, {100, 25}},
         {M, B, B, B, B, B, B, B, B, B, B, B, B | C}},
        {"arc counterclockwise: a quarter", ccw,
         [](CDrawingContext& dc) { dc.Arc(0, 0, 100, 100, 100, 50, 50, 0); },
         {{100, 50}, {100, 22}, {78, 0}, {50, 0}}, {M, B, B, B}},
        {"arc clockwise: three quarters", cw,
         [](CDrawingContext& dc) { dc.Arc(0, 0, 100, 100, 100, 50, 50, 0); },
         {{100, 50}, {100, 78}, {78, 100}, {50, 100}, {22, 100}, {0, 78}, {0, 50}, {0, 22}, {22, 0}, {50, 0}},
         {M, B, B, B, B, B, B, B, B, B}},
        {"chord", ccw, [](CDrawingContext& dc) { dc.Chord(0, 0, 100, 100, 100, 50, 50, 0); },
         {{100, 50}, {100, 22}, {78, 0}, {50, 0}}, {M, B, B, B | C}},
        {"pie", ccw, [](CDrawingContext& dc) { dc.Pie(0, 0, 100, 100, 100, 50, 50, 0); },
         {{50, 50}, {100, 50}, {100, 22}, {78, 0}, {50, 0}}, {M, L, B, B, B | C}},
        {"arc to from the current position", ccw,
         [](CDrawingContext& dc) {
             dc.MoveTo(0, 0);
             // A line joins the current position to the arc's start, and the position then moves
             // to the arc's end, so the following line continues the same figure.
             dc.ArcTo(0, 0, 100, 100, 100, 50, 50, 0);
             dc.LineTo(0, 0);
         },
         {{0, 0}, {100, 50}, {100, 22}, {78, 0}, {50, 0}, {0, 0}}, {M, L, B, B, B, L}},
        {"angle arc ignores the direction", cw,
         [](CDrawingContext& dc) {
             dc.MoveTo(0, 0);
             // Centre (50, 50), radius 50, and a sweep of 90 degrees from 0. The points match the
             // counterclockwise arc above although the context is set to clockwise.
             dc.AngleArc(50, 50, 50, 0.0f, 90.0f);
             dc.LineTo(0, 0);
         },
         {{0, 0}, {100, 50}, {100, 22}, {78, 0}, {50, 0}, {0, 0}}, {M, L, B, B, B, L}},
        {"round rectangle", ccw, [](CDrawingContext& dc) { dc.RoundRect(0, 0, 100, 60, 20, 20); },
         {{100, 10}, {100, 4}, {96, 0}, {90, 0}, {10, 0}, {4, 0}, {0, 4}, {0, 10}, {0, 50}, {0, 56}, {4, 60},
          {10, 60}, {90, 60}, {96, 60}, {100, 56}, {100, 50}},
         {M, B, B, B, L, B, B, B, L, B, B, B, L, B, B, B | C}},
    };
    for (const PathCase& c : cases) {
        const Recorded r = Record(c.draw, c.direction);
        EXPECT_EQ(r.points, c.points) << c.name;
        EXPECT_EQ(r.types, c.types) << c.name;
    }
}

TEST(DrawingContext, PathIsReadBackOnlyAfterTheBracketCloses) {
    CDrawingContext dc;
    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
    // -1 means that there is no finished path, either because none was begun or because the
    // bracket is still open.
    EXPECT_EQ(dc.GetPath(points, types), -1);
    dc.LineTo(5, 5);  // no bracket: only the position moves
    EXPECT_EQ(dc.GetCurrentPosition(), (PathPoint{5, 5}));
    dc.BeginPath();
    EXPECT_TRUE(dc.IsPathOpen());
    dc.LineTo(6, 6);
    EXPECT_EQ(dc.GetPath(points, types), -1);
    dc.EndPath();
    // The position set before the bracket becomes the figure's first point, so a single line gives
    // two points.
    EXPECT_EQ(dc.GetPath(points, types), 2);
    EXPECT_EQ(points[0], (PathPoint{5, 5}));
    dc.BeginPath();  // a new bracket discards the old path
    dc.EndPath();
    // A closed but empty bracket reports 0, which callers can tell apart from the -1 for no path.
    EXPECT_EQ(dc.GetPath(points, types), 0);
}

TEST(DrawingContext, ArcDirectionTakesOnlyItsTwoValues) {
    CDrawingContext dc;
    EXPECT_EQ(dc.GetArcDirection(), ArcDirection::CounterClockwise);
    dc.SetArcDirection(2);
    // An unknown value is ignored and leaves the direction set just before it in place.
    dc.SetArcDirection(7);
    EXPECT_EQ(dc.GetArcDirection(), ArcDirection::Clockwise);
}

// Text with a pinned font (fonts-dejavu-core).
class DrawingContextText : public ::testing::Test {
protected:
    void SetUp() override {
        LogFont font;
        // A negative height sets the em size itself, not the height of the character cell, so
        // glyph coordinates come out in 1024ths of the em.
        font.height = -1024;
        font.weight = 400;
        font.SetFaceName("DejaVu Sans");
        dc.SelectFont(font);
        // A zero ascent is taken to mean that no usable font was found; the exact numbers in these
        // tests would then be meaningless.
        if (dc.GetTextMetrics().ascent == 0) GTEST_SKIP() << "no scalable font installed";
    }
    // Uses the fixture's own context, so a font or background mode set earlier in a test stays in
    // force, while each call starts a new path.
    Recorded Draw(std::u16string_view text, int32_t x, int32_t y) {
        dc.BeginPath();
        dc.TextOut(x, y, text);
        dc.EndPath();
        Recorded r;
        dc.GetPath(r.points, r.types);
        return r;
    }
    CDrawingContext dc;
};

TEST_F(DrawingContextText, MetricsAndExtentsAtTheEm) {
    const TextMetrics m = dc.GetTextMetrics();
    EXPECT_EQ(m.ascent, 951);  // DejaVu Sans at an em of 1024
    EXPECT_EQ(m.descent, 242);
    EXPECT_EQ(m.height, m.ascent + m.descent);
    const TextExtent a = dc.GetTextExtent(u"A"), aa = dc.GetTextExtent(u"AA");
    EXPECT_EQ(a.cx, 701);
    // Two letters advance exactly twice as far as one, 1402 units, without kerning or extra
    // rounding between them.
    EXPECT_EQ(aa.cx, 2 * a.cx);
    EXPECT_EQ(a.cy, m.height);
    EXPECT_EQ(dc.GetTextExtent(u"").cx, 0);
}

TEST_F(DrawingContextText, GlyphsSitOnTheBaselineBelowTheReferencePoint) {
    const int ascent = dc.GetTextMetrics().ascent;
    // The reference point is the top of the cell. Drawing at minus the ascent puts the baseline at
    // y = 0, and the letter rises into negative y.
    const Recorded r = Draw(u"A", 0, -ascent);
    ASSERT_FALSE(r.points.empty());
    EXPECT_EQ(r.types.front(), M);
    EXPECT_TRUE(r.types.back() & C);
    int minY = INT32_MAX, maxY = INT32_MIN;
    for (const PathPoint& p : r.points) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 701);
    }
    EXPECT_EQ(maxY, 0);  // "A" stands on the baseline
    EXPECT_LT(minY, -700);
    // The closing flag is masked off, since it can accompany a line or a curve.
    for (uint8_t t : r.types) EXPECT_TRUE((t & ~C) == M || (t & ~C) == L || (t & ~C) == B);
}

TEST_F(DrawingContextText, CharacterCellRule) {
    EXPECT_TRUE(Draw(u" ", 0, 0).points.empty());  // transparent: a space gives no points
    // With an opaque background the cell becomes part of the path: a closed rectangle from the
    // reference point, as wide as the text extent and as high as the font.
    dc.SetBkMode(BackgroundMode::Opaque);
    const TextExtent e = dc.GetTextExtent(u" ");
    const Recorded cell = Draw(u" ", 10, 20);
    EXPECT_EQ(cell.points, (std::vector<PathPoint>{{10, 20}, {10 + e.cx, 20}, {10 + e.cx, 20 + e.cy}, {10, 20 + e.cy}}));
    EXPECT_EQ(cell.types, (std::vector<uint8_t>{M, L, L, L | C}));
    const Recorded withGlyph = Draw(u"A", 0, 0);
    // An assertion rather than an expectation, because types[4] is read next.
    ASSERT_GT(withGlyph.points.size(), 4u);
    EXPECT_EQ(withGlyph.types[4], M);  // the glyph follows the four cell points
}

TEST_F(DrawingContextText, EscapementTurnsTheOutline) {
    // Measures how far the outline reaches along one axis, whatever its position.
    const auto span = [](const Recorded& r, bool xAxis) {
        int lo = INT32_MAX, hi = INT32_MIN;
        for (const PathPoint& p : r.points) {
            lo = std::min(lo, xAxis ? p.x : p.y);
            hi = std::max(hi, xAxis ? p.x : p.y);
        }
        return hi - lo;
    };
    const Recorded upright = Draw(u"l", 0, 0);
    LogFont turned = dc.GetFont();
    // Escapement counts tenths of a degree, so 900 is a quarter turn. Width and height change
    // places, and the tolerance of 1 absorbs rounding.
    turned.escapement = 900;
    dc.SelectFont(turned);
    const Recorded rotated = Draw(u"l", 0, 0);
    EXPECT_NEAR(span(rotated, true), span(upright, false), 1);
    EXPECT_NEAR(span(rotated, false), span(upright, true), 1);
}

TEST(DrawingObjects, StockObjectTable) {
    struct Case {
        uint32_t number;
        bool exists;
        StockObject::Kind kind;
        int32_t style;
        uint32_t color;
    };
    const Case cases[] = {
        {9, false, StockObject::Brush, 0, 0},      {15, false, StockObject::Brush, 0, 0},
        {18, false, StockObject::Brush, 0, 0},     {0, true, StockObject::Brush, BrushStyle::Solid, 0xFFFFFF},
        {3, true, StockObject::Brush, 0, 0x404040}, {5, true, StockObject::Brush, BrushStyle::Null, 0},
        {7, true, StockObject::Pen, PenStyle::Solid, 0}, {8, true, StockObject::Pen, PenStyle::Null, 0},
        {13, true, StockObject::Font, 0, 0},
    };
    for (const Case& c : cases) {
        const auto object = GetStockObject(c.number);
        // Has to stop the test on a mismatch, because the object is dereferenced below. Numbers
        // without a stock object return an empty optional and have nothing more to compare.
        ASSERT_EQ(object.has_value(), c.exists) << c.number;
        if (!object) continue;
        EXPECT_EQ(object->kind, c.kind) << c.number;
        // The kind decides which member is compared; for a font only the face name is checked.
        if (c.kind == StockObject::Brush) {
            EXPECT_EQ(object->brush.style, c.style);
            EXPECT_EQ(object->brush.color, c.color);
        } else if (c.kind == StockObject::Pen) {
            EXPECT_EQ(object->pen.style, c.style);
            EXPECT_EQ(object->pen.width, 0);
        } else {
            EXPECT_EQ(object->font.FaceName(), "System");
        }
    }
}

TEST(DrawingObjects, FaceNameFillsAtMostThirtyTwoBytes) {
    LogFont font;
    // The name may fill all 32 bytes with no room for a terminator, so reading it back has to stop
    // at the array's end. The other 8 characters are dropped.
    font.SetFaceName(std::string(40, 'x'));
    EXPECT_EQ(font.FaceName(), std::string(32, 'x'));
    // A shorter name must replace the longer one completely, with no x left after it.
    font.SetFaceName("Arial");
    EXPECT_EQ(font.FaceName(), "Arial");
}

}  // namespace

/*
 * Checks the timeline's layout and pointer arithmetic with plain numbers, without a window or a
 * document. Many of the tests start from one sample geometry, change a field and ask again; the
 * answers follow the fields at once, with no layout call between. The others feed free functions
 * for rounding, splitter limits, drag steps and scroll bars, mostly at the values where the answer
 * changes. The wheel accumulator keeps a remainder from call to call, so its checks depend on
 * their order.
 */
#include "Tessel/ui/timeline/timeline_geometry.h"

#include <gtest/gtest.h>

namespace {

// A window 150 + 3 + 400 + 16 wide: the grid is 400 pixels from x = 153.
TimelineGeometry Geometry(int frameWidth = 8, int hpos = 0) {
    TimelineGeometry g;
    g.top = 0;
    g.splitter = 150;
    g.right = 153 + 400 + 16;
    // 20 for the ruler, five rows of 18 and 16 for the scroll bar make 126.
    g.bottom = 20 + 5 * 18 + 16;
    g.frameWidth = frameWidth;
    g.hpos = hpos;
    return g;
}

TEST(TimelineGeometryTest, AreasFollowTheSplitterRulerAndScrollBars) {
    const TimelineGeometry g = Geometry();
    // Rectangles are left, top, right, bottom. The splitter at 150 takes 3 pixels on either side,
    // so the names end at 147 and the grid begins at 153.
    EXPECT_EQ(g.Names(), (TimelineRect{0, 20, 147, 110}));
    EXPECT_EQ(g.Grid(), (TimelineRect{153, 20, 553, 110}));
    EXPECT_EQ(g.FrameRuler(), (TimelineRect{153, 0, 553, 20}));
    EXPECT_EQ(g.MenuButton(), (TimelineRect{553, 0, 569, 19}));
    EXPECT_EQ(g.SplitterBand(), (TimelineRect{147, 0, 153, 126}));
    EXPECT_EQ(g.HScroll(), (TimelineRect{153, 110, 553, 126}));
    EXPECT_EQ(g.VScroll(), (TimelineRect{553, 20, 569, 110}));
    EXPECT_EQ(g.NameRow(2), (TimelineRect{0, 56, 147, 74}));
}

// The distance from the grid's left edge is divided by the frame width and rounded up, then hpos
// is added. At x 161 that is 8 / 8 = 1, at 162 it is 9 / 8, so 2; with hpos 3, x 169 gives 2 + 3 =
// 5. Left of the grid the result goes negative.
TEST(TimelineGeometryTest, FrameFromXCountsABoundaryPixelToTheLeftColumn) {
    struct Case {
        int hpos, x, frame;
    } cases[] = {
        {0, 153, 0}, {0, 154, 1}, {0, 160, 1}, {0, 161, 1}, {0, 162, 2}, {3, 154, 4}, {3, 169, 5}, {0, 143, -1},
    };
    for (const Case& c : cases) {
        const TimelineGeometry g = Geometry(8, c.hpos);
        EXPECT_EQ(g.FrameFromX(c.x), c.frame) << "hpos " << c.hpos << " x " << c.x;
    }
}

TEST(TimelineGeometryTest, VisibleCountsTakePartialRowsAndColumns) {
    TimelineGeometry g = Geometry();
    EXPECT_EQ(g.VisibleFrameCount(), 50);
    EXPECT_EQ(g.VisibleRowCount(), 5);
    g.right += 1;  // one pixel more: not a column yet
    EXPECT_EQ(g.VisibleFrameCount(), 50);
    g.right += 1;
    EXPECT_EQ(g.VisibleFrameCount(), 51);
    g.bottom += 1;  // a partial row counts
    EXPECT_EQ(g.VisibleRowCount(), 6);
    // No rows at all gives -1, so a loop up to the last row runs zero times.
    EXPECT_EQ(g.LastVisibleRow(0), -1);
    EXPECT_EQ(g.LastVisibleRow(3), 2);
    EXPECT_EQ(g.LastVisibleRow(100), 5);
    // The sixth row is cut off, so it counts as visible but not as full.
    EXPECT_EQ(g.LastFullRow(100), 4);
}

TEST(TimelineGeometryTest, FrameRangeAndSplitterLimits) {
    // Ranges go up to the next multiple of 600, and an exact multiple stays as it is.
    EXPECT_EQ(RoundFrameRange(10 + 50), 600);
    EXPECT_EQ(RoundFrameRange(1190 + 50), 1800);
    EXPECT_EQ(RoundFrameRange(1200), 1200);
    EXPECT_EQ(RoundFrameRange(1201), 1800);
    EXPECT_EQ(ClampSplitterForLayout(20, 569, 16), 67);
    // The upper bound is 569 - 16 - 3 = 550, which leaves room for the scroll bar and half the
    // splitter.
    EXPECT_EQ(ClampSplitterForLayout(900, 569, 16), 550);
    // When both bounds can't hold, the minimum wins.
    EXPECT_EQ(ClampSplitterForLayout(150, 60, 16), 67);
    // A drag stops at 103, well before the 67 that layout still accepts.
    EXPECT_EQ(ClampSplitterForDrag(0, 569, 16), 103);
    EXPECT_EQ(ClampSplitterForDrag(300, 569, 16), 300);
}

TEST(TimelineGeometryTest, BarZonesNarrowForShortBars) {
    const TimelineGeometry g = Geometry(12);
    const TimelineRect row = g.GridRow(0);
    const int x0 = row.left;
    // Two frames: edges of 12 / 3 = 4 pixels.
    EXPECT_EQ(g.HitTestBar(row, 0, 2, x0, row.top), BarZone::kStartEdge);
    EXPECT_EQ(g.HitTestBar(row, 0, 2, x0 + 3, row.top), BarZone::kStartEdge);
    EXPECT_EQ(g.HitTestBar(row, 0, 2, x0 + 4, row.top), BarZone::kMiddle);
    EXPECT_EQ(g.HitTestBar(row, 0, 2, x0 + 19, row.top), BarZone::kMiddle);
    EXPECT_EQ(g.HitTestBar(row, 0, 2, x0 + 20, row.top), BarZone::kEndEdge);
    // The bar is 24 pixels wide, so x0 + 24 is the first pixel past it.
    EXPECT_EQ(g.HitTestBar(row, 0, 2, x0 + 24, row.top), BarZone::kNone);
    // Three frames: 12-pixel edges and a 12-pixel middle.
    EXPECT_EQ(g.HitTestBar(row, 0, 3, x0 + 11, row.top), BarZone::kStartEdge);
    EXPECT_EQ(g.HitTestBar(row, 0, 3, x0 + 12, row.top), BarZone::kMiddle);
    EXPECT_EQ(g.HitTestBar(row, 0, 3, x0 + 23, row.top), BarZone::kMiddle);
    EXPECT_EQ(g.HitTestBar(row, 0, 3, x0 + 24, row.top), BarZone::kEndEdge);
    EXPECT_EQ(g.HitTestBar(row, 0, 3, x0 + 12, row.bottom), BarZone::kNone);
}

// A move keeps the length and stops at frame 0. A start edge keeps the end fixed: from {10, 10}
// the end is 20, so +15 stops at {19, 1} and -15 at {0, 20}. An end edge keeps the start and at
// least one frame, and may pass frame 600.
TEST(TimelineGeometryTest, TrackFramesStepsByMode) {
    struct Case {
        TrackMode mode;
        FrameSpan initial;
        int delta;
        FrameSpan expected;
    } cases[] = {
        {TrackMode::kMove, {2, 5}, -5, {0, 5}},
        {TrackMode::kMove, {2, 5}, 7, {9, 5}},
        {TrackMode::kStartEdge, {10, 10}, 15, {19, 1}},
        {TrackMode::kStartEdge, {10, 10}, -15, {0, 20}},
        {TrackMode::kStartEdge, {10, 10}, 3, {13, 7}},
        {TrackMode::kEndEdge, {10, 10}, -20, {10, 1}},
        {TrackMode::kEndEdge, {10, 10}, 600, {10, 610}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackFramesStep(c.mode, c.initial, c.initial, c.delta), c.expected)
            << static_cast<int>(c.mode) << " delta " << c.delta;
}

TEST(TimelineGeometryTest, AutoScrollStepGrowsWithDistanceUpToFive) {
    // Inside the range the step is still 1. 583 lies 30 pixels past the edge and gives 3; 100 lies
    // 53 before it and gives 5, a size without a direction.
    EXPECT_EQ(AutoScrollStep(300, 153, 553), 1);
    EXPECT_EQ(AutoScrollStep(558, 153, 553), 1);
    EXPECT_EQ(AutoScrollStep(583, 153, 553), 3);
    EXPECT_EQ(AutoScrollStep(900, 153, 553), 5);
    EXPECT_EQ(AutoScrollStep(100, 153, 553), 5);
}

TEST(TimelineGeometryTest, ScrollBarsLeaveThePageOutOfTheMaximum) {
    EXPECT_EQ(FrameBarState(600, 50, 0), (ScrollBarState{0, 550, 50, 0}));
    // The position 900 is held to the maximum, 600 - 50 = 550.
    EXPECT_EQ(FrameBarState(600, 50, 900), (ScrollBarState{0, 550, 50, 550}));
    // Rows: the maximum is the larger of the rows and the rows in view.
    EXPECT_EQ(RowBarState(3, 5, 2), (ScrollBarState{0, 2, 4, 2}));
    // Rows get one step more than frames would: 20 - 5 + 1 = 16, and position 30 is held to it.
    EXPECT_EQ(RowBarState(20, 5, 30), (ScrollBarState{0, 16, 5, 16}));
}

TEST(TimelineGeometryTest, EnsureVisibleScrollsOnlyWhenNeeded) {
    TimelineGeometry g = Geometry();
    EXPECT_EQ(g.VposToShowRow(3), 0);
    // Five full rows fit, so row 7 becomes the last one with 3 at the top.
    EXPECT_EQ(g.VposToShowRow(7), 3);
    g.vpos = 5;
    EXPECT_EQ(g.VposToShowRow(2), 2);
    EXPECT_EQ(g.HposToShowFrames(10, 20), 0);
    // The range's end is brought to the right edge: 70 - 50 = 20.
    EXPECT_EQ(g.HposToShowFrames(60, 70), 20);
    g.hpos = 30;
    EXPECT_EQ(g.HposToShowFrames(10, 20), 10);
    // Frames 25 to 35 are partly in view from 30, and that is enough to stay put.
    EXPECT_EQ(g.HposToShowFrames(25, 35), 30);
}

TEST(TimelineGeometryTest, WheelGathersTouchpadDeltasIntoNotches) {
    CWheelAccumulator wheel;
    EXPECT_EQ(wheel.Add(40), 0);
    EXPECT_EQ(wheel.Add(40), 0);
    // The third 40 completes the 120 of one notch and leaves no remainder, so -240 next is exactly
    // two notches back.
    EXPECT_EQ(wheel.Add(40), 1);
    EXPECT_EQ(wheel.Add(-240), -2);
    EXPECT_EQ(wheel.Add(60), 0);
    EXPECT_EQ(wheel.Add(-60), 0);  // the turn dropped the rest
    EXPECT_TRUE(WheelScrollsFrames(0, 6, 5));
    // The comparison is strict: 6 against 5 scrolls frames, 5 against 5 doesn't.
    EXPECT_FALSE(WheelScrollsFrames(0, 5, 5));
}

}  // namespace

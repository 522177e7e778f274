#pragma once
// The arithmetic of the effect timeline window, without a window: the areas
// of its client rectangle, the frame columns and rows in view, the frame
// under a point, the hit zones of a bar, the values a bar drag produces, the
// auto-scroll step, the frame range and the scroll-bar ranges. The window
// fills a geometry from its state and asks it; tests fill one by hand.

#include <cstdint>

#include "Tessel/ui/core/ui_rules.h"

// Left and top inclusive, right and bottom exclusive.
struct TimelineRect : CRectI {
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool Intersects(const TimelineRect& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    bool operator==(const TimelineRect&) const = default;
};

// Pixels per frame column of the three zoom steps.
inline constexpr int kFrameWidthNarrow = 8;
inline constexpr int kFrameWidthNormal = 12;
inline constexpr int kFrameWidthWide = 16;
inline constexpr int kTimelineRowHeight = 18;
inline constexpr int kTimelineRulerHeight = 20;
// The frame range grows in steps of this many columns.
inline constexpr int kFrameRangeStep = 600;
// Height of the summary strip of a collapsed row.
inline constexpr int kSummaryStripHeight = 7;
inline constexpr int kSplitterLayoutMinimum = 67;
inline constexpr int kSplitterDragMinimum = 103;

// Bar zones of a hit test.
enum class BarZone { kNone = 0, kMiddle = 1, kStartEdge = 2, kEndEdge = 3 };

// Modes of a bar drag.
enum class TrackMode { kMove = 1, kStartEdge = 2, kEndEdge = 3 };

struct TimelineGeometry {
    // The content rectangle (the client area below the panel's title).
    int top = 0;
    int right = 0;
    int bottom = 0;
    int splitter = 150;
    int frameWidth = kFrameWidthNarrow;
    int rowHeight = kTimelineRowHeight;
    int rulerHeight = kTimelineRulerHeight;
    // Thickness of both scroll bars.
    int scrollBar = 16;
    // First row and first frame shown.
    int vpos = 0;
    int hpos = 0;

    TimelineRect Content() const { return {0, top, right, bottom}; }
    TimelineRect NamesRuler() const { return {0, top, splitter - 3, top + rulerHeight}; }
    TimelineRect FrameRuler() const { return {splitter + 3, top, right - scrollBar, top + rulerHeight}; }
    TimelineRect MenuButton() const { return {right - scrollBar, top, right, top + rulerHeight - 1}; }
    TimelineRect Names() const { return {0, top + rulerHeight, splitter - 3, bottom - scrollBar}; }
    TimelineRect Grid() const { return {splitter + 3, top + rulerHeight, right - scrollBar, bottom - scrollBar}; }
    TimelineRect SplitterBand() const { return {splitter - 3, top, splitter + 3, bottom}; }
    TimelineRect HScroll() const { return {splitter + 3, bottom - scrollBar, right - scrollBar, bottom}; }
    TimelineRect VScroll() const { return {right - scrollBar, top + rulerHeight, right, bottom - scrollBar}; }
    TimelineRect BottomStrip() const { return {0, bottom - scrollBar, splitter - 3, bottom}; }

    int GridLeft() const { return splitter + 3; }
    int GridTop() const { return top + rulerHeight; }
    int RowTop(int row) const { return GridTop() + (row - vpos) * rowHeight; }
    TimelineRect NameRow(int row) const { return {0, RowTop(row), splitter - 3, RowTop(row) + rowHeight}; }
    TimelineRect GridRow(int row) const {
        const TimelineRect grid = Grid();
        return {grid.left, RowTop(row), grid.right, RowTop(row) + rowHeight};
    }
    // Left edge of the column of the frame (from 0).
    int FrameX(int frame) const { return GridLeft() + (frame - hpos) * frameWidth; }
    // The 1-based number of the frame whose column holds x; a boundary
    // pixel counts to the column on its left.
    int FrameFromX(int x) const;
    // The row (from 0) whose rectangle holds y; may be past the last row.
    int RowFromY(int y) const;

    // A partial row counts; a last column counts from 2 pixels on.
    int VisibleRowCount() const;
    int VisibleFrameCount() const;
    bool LastRowPartial() const;
    bool LastColumnPartial() const;
    // -1 without rows.
    int LastVisibleRow(int totalRows) const;
    int LastFullRow(int totalRows) const;

    // The zone of the bar of the frames start to start + length - 1 in the
    // row rectangle that holds the point.
    BarZone HitTestBar(const TimelineRect& row, int start, int length, int x, int y) const;

    // The row bar's position that brings the row into view; unchanged when
    // it is shown in full already or negative.
    int VposToShowRow(int row) const;
    // The frame bar's position that brings a frame of first to end - 1 into
    // view; unchanged when one is shown.
    int HposToShowFrames(int first, int end) const;
};

// The frame range for a number of required columns: at least 600 and a
// multiple of 600.
int RoundFrameRange(int columns);
// The splitter as the layout keeps it, and as a drag leaves it.
int ClampSplitterForLayout(int splitter, int right, int scrollBar);
int ClampSplitterForDrag(int x, int right, int scrollBar);

// Frames per auto-scroll tick for a pointer at x: 1 inside the grid, else a
// tenth of the distance past its edge, from 1 to 5.
int AutoScrollStep(int x, int gridLeft, int gridRight);

// A bar's start and length.
struct FrameSpan {
    int start = 0;
    int length = 0;
    int End() const { return start + length; }
    bool operator==(const FrameSpan&) const = default;
};

// The values of a bar drag after the pointer moved delta frames from the
// anchor: initial are the values at the press, current those shown.
FrameSpan TrackFramesStep(TrackMode mode, FrameSpan initial, FrameSpan current, int delta);

// Scroll-bar fields as a Qt scroll bar takes them (its maximum leaves out
// the page).
struct ScrollBarState {
    int minimum = 0;
    int maximum = 0;
    int page = 0;
    int position = 0;
    bool operator==(const ScrollBarState&) const = default;
};
// The frame bar over the range with the columns in view.
ScrollBarState FrameBarState(int range, int visibleFrames, int position);
// The row bar over the rows with the rows in view.
ScrollBarState RowBarState(int totalRows, int visibleRows, int position);

// Wheel deltas gathered to whole notches of 120 so that small touchpad
// deltas scroll too.
class CWheelAccumulator {
public:
    // The whole notches now complete; the rest is kept, and dropped when the
    // direction turns.
    int Add(int delta);

private:
    int m_rest = 0;
};

// What a wheel notch scrolls: frames while every row is in view and the
// rows are at the top, else rows.
bool WheelScrollsFrames(int vpos, int visibleRows, int totalRows);

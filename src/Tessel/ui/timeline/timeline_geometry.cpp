/*
 * Converts between pixels and the frames and rows of the timeline, and computes bar drags, scroll
 * ranges and wheel steps. The geometry methods only read the struct's fields, with hpos and vpos
 * as the scrolled origin, and return new values for the caller to store. frameWidth and rowHeight
 * serve as divisors, so they must be positive. The free functions work from their arguments alone;
 * only CWheelAccumulator remembers something between calls.
 */
#include "Tessel/ui/timeline/timeline_geometry.h"

#include <algorithm>

int TimelineGeometry::FrameFromX(int x) const {
    const int offset = x - GridLeft();
    // Floor division keeps the rule for points left of the grid.
    int columns = offset / frameWidth;
    const int rest = offset % frameWidth;
    if (rest < 0) --columns;
    // In effect a division rounded up. With 8-pixel columns and hpos 0, offsets 1 to 8 give frame
    // 1 and offset 9 gives frame 2.
    return hpos + columns + (rest != 0 ? 1 : 0);
}

int TimelineGeometry::RowFromY(int y) const {
    const int offset = y - GridTop();
    // Division truncates toward zero, so rows above the grid are counted separately: with 18-pixel
    // rows, offsets -1 to -18 give vpos - 1 and -19 gives vpos - 2.
    if (offset < 0) return vpos - 1 - (-offset - 1) / rowHeight;
    return vpos + offset / rowHeight;
}

int TimelineGeometry::VisibleRowCount() const {
    const int height = std::max(0, Grid().Height());
    return height / rowHeight + (height % rowHeight ? 1 : 0);
}

int TimelineGeometry::VisibleFrameCount() const {
    const int width = std::max(0, Grid().Width());
    return width / frameWidth + (width % frameWidth >= 2 ? 1 : 0);
}

bool TimelineGeometry::LastRowPartial() const { return std::max(0, Grid().Height()) % rowHeight != 0; }

bool TimelineGeometry::LastColumnPartial() const { return std::max(0, Grid().Width()) % frameWidth >= 2; }

int TimelineGeometry::LastVisibleRow(int totalRows) const {
    if (totalRows <= 0) return -1;
    return std::min(totalRows - 1, vpos + VisibleRowCount() - 1);
}

int TimelineGeometry::LastFullRow(int totalRows) const {
    return std::min(totalRows - 1, vpos + std::max(0, Grid().Height()) / rowHeight - 1);
}

BarZone TimelineGeometry::HitTestBar(const TimelineRect& row, int start, int length, int x, int y) const {
    if (y < row.top || y >= row.bottom) return BarZone::kNone;
    const int x0 = row.left + frameWidth * (start - hpos);
    const int x1 = x0 + frameWidth * length;
    // Bars of one or two frames get thinner edges so that a middle remains to grab: one 8-pixel
    // frame splits into 2, 4 and 2 pixels.
    const int edge = length > 2 ? frameWidth : frameWidth / 3;
    if (x >= x0 + edge && x < x1 - edge) return BarZone::kMiddle;
    if (x >= x0 && x < x0 + edge) return BarZone::kStartEdge;
    if (x >= x1 - edge && x < x1) return BarZone::kEndEdge;
    return BarZone::kNone;
}

int TimelineGeometry::VposToShowRow(int row) const {
    if (row < 0) return vpos;
    const int full = VisibleRowCount() - (LastRowPartial() ? 1 : 0);
    if (row >= vpos && row < vpos + full) return vpos;
    // A row above becomes the first one shown, a row below the last full one: with 10 full rows,
    // row 12 gives position 3, showing rows 3 to 12.
    return row < vpos ? row : row + 1 - full;
}

int TimelineGeometry::HposToShowFrames(int first, int end) const {
    // The first frame past the columns shown in full.
    const int last = hpos + VisibleFrameCount() - (LastColumnPartial() ? 1 : 0);
    if (first < last && end > hpos) return hpos;
    if (end <= hpos) return first;
    // Scrolls just far enough for the span's end to meet the right edge: from hpos 0 with 50 full
    // columns, frames 60 to 69 give 20.
    return hpos + (end - last);
}

int RoundFrameRange(int columns) {
    if (columns <= kFrameRangeStep) return kFrameRangeStep;
    const int rest = (columns - kFrameRangeStep) % kFrameRangeStep;
    if (rest == 0) return columns;
    // Near the int limit the range stays the largest whole step.
    const long long rounded = static_cast<long long>(columns) - rest + kFrameRangeStep;
    return rounded > 2147483647LL ? columns - rest : static_cast<int>(rounded);
}

int ClampSplitterForLayout(int splitter, int right, int scrollBar) {
    // The minimum is applied last, so it wins when the window is too narrow for both limits. The 3
    // is the splitter band's right half, where the grid begins.
    return std::max(kSplitterLayoutMinimum, std::min(splitter, right - scrollBar - 3));
}

int ClampSplitterForDrag(int x, int right, int scrollBar) {
    return std::max(kSplitterDragMinimum, std::min(x, right - scrollBar - 3));
}

int AutoScrollStep(int x, int gridLeft, int gridRight) {
    int step = 1;
    if (x < gridLeft) step = (gridLeft - x) / 10;
    else if (x > gridRight) step = (x - gridRight) / 10;
    if (step > 5) step = 5;
    if (step <= 0) step = 1;
    return step;
}

// The delta counts from the press, so a moved edge is derived from initial and repeated calls
// don't add up.
FrameSpan TrackFramesStep(TrackMode mode, FrameSpan initial, FrameSpan current, int delta) {
    FrameSpan result = current;
    switch (mode) {
    case TrackMode::kMove:
        result.start = std::max(0, initial.start + delta);
        result.length = current.length;
        break;
    case TrackMode::kStartEdge: {
        // The end stays fixed while the start moves, leaving at least one frame: start 10, length
        // 5 and delta 7 give start 14, length 1.
        const int end = current.start + current.length;
        result.start = std::min(end - 1, initial.start + delta);
        if (result.start < 0) result.start = 0;
        result.length = end - result.start;
        break;
    }
    case TrackMode::kEndEdge:
        result.start = current.start;
        result.length = initial.length + delta > 0 ? initial.length + delta : 1;
        break;
    }
    return result;
}

ScrollBarState FrameBarState(int range, int visibleFrames, int position) {
    ScrollBarState state;
    const int win32Max = range - 1;
    state.page = std::max(0, std::min(range, visibleFrames));
    // Equals range - page: 600 frames with 50 in view scroll to 550 at most.
    state.maximum = std::max(0, win32Max - state.page + 1);
    state.position = std::clamp(position, 0, state.maximum);
    return state;
}

ScrollBarState RowBarState(int totalRows, int visibleRows, int position) {
    ScrollBarState state;
    const int win32Max = std::max(totalRows, visibleRows);
    state.page = std::max(0, std::min(win32Max - 1, visibleRows));
    // One position more than the rows need, since visibleRows may include a cut-off row: 20 rows
    // with 10 in view, the last partial, reach 11, where row 19 shows in full.
    state.maximum = std::max(0, win32Max - state.page + 1);
    // Without rows the inner minimum is -1, which the clamp lifts to 0.
    state.position = std::clamp(std::min(position, totalRows - 1), 0, state.maximum);
    return state;
}

int CWheelAccumulator::Add(int delta) {
    if ((m_rest > 0 && delta < 0) || (m_rest < 0 && delta > 0)) m_rest = 0;
    m_rest += delta;
    const int notches = m_rest / 120;
    // Keeps the remainder with its sign: deltas of 50 and 100 give no notch, then one, with 30
    // left over.
    m_rest -= notches * 120;
    return notches;
}

// The comparison is strict because visibleRows counts a partial row; with equal counts the last
// row may be cut off and rows must still scroll.
bool WheelScrollsFrames(int vpos, int visibleRows, int totalRows) { return vpos <= 0 && visibleRows > totalRows; }

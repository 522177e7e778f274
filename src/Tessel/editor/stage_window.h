#pragma once
// What the stage editor and its trackers need of the windows they work in:
// small interfaces that the canvas and ruler windows implement and tests
// fill with recording fakes. No window system type appears here.
#include <algorithm>
#include <cstdint>
#include <functional>

// A rectangle in client pixels, ends included as the trackers report them.
struct CPixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const CPixelRect&) const = default;
};

// The smallest rectangle holding both.
inline CPixelRect UnionRect(const CPixelRect& a, const CPixelRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// What a tracked drag tells its window, with the pressed-to-current
// rectangle; the rulers show the tracked extent from these.
enum : int {
    kTrackBegun = 0x401,
    kTrackMoved = 0x402,
    kTrackEnded = 0x403,
    kTrackCancelled = 0x404,
};

// The window a mouse tracker works in (the canvas or a ruler).
class ITrackerWindow {
public:
    virtual ~ITrackerWindow() = default;
    // Takes the mouse for a gesture; false when the window cannot have it.
    virtual bool CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    // One of kTrackBegun .. kTrackCancelled with the tracked rectangle.
    virtual void OnTrackRect(int message, const CPixelRect& rect) = 0;
};

// A scroll bar's settings: range, page and position in pixels.
struct CScrollBarInfo {
    int minimum = 0;
    int maximum = 0;
    int page = 0;
    int position = 0;
    bool operator==(const CScrollBarInfo&) const = default;
};

class IStagePainter;

// A cursor of the cursor library, opaque to the model.
using CCursorHandle = const void*;


// The design canvas window as the stage editor reaches it.
class IStageWindow : public ITrackerWindow {
public:
    // Whether the canvas has the keyboard focus (overlay pens follow it).
    virtual bool HasFocus() const = 0;
    // A painter over the window's image, or null when the window cannot be
    // drawn now; every painter handed out is given back with EndPaint.
    virtual IStagePainter* BeginPaint() = 0;
    // A painter for a paint that changes only the pixels of area (client
    // pixels, ends included): what it draws elsewhere never shows, and the
    // window's other pixels stay as they are. A window that cannot keep its
    // pixels gives the painter of BeginPaint, over all of them.
    virtual IStagePainter* BeginPaintArea(const CPixelRect& area) {
        (void)area;
        return BeginPaint();
    }
    virtual void EndPaint(IStagePainter* painter) = 0;
    // Reads a scroll bar; false when it cannot be read.
    virtual bool GetScrollBar(bool vertical, CScrollBarInfo& info) = 0;
    virtual void SetScrollBar(bool vertical, const CScrollBarInfo& info, bool redraw) = 0;
    // Shows the cursor (never null).
    virtual void SetCursor(CCursorHandle cursor) = 0;
    // Runs tick at the system's caret blink rate until stopped (one timer
    // per window: a new start replaces the running one). A window without
    // timers runs nothing and the caret stays shown.
    virtual void StartCaretTimer(std::function<void()> tick) { (void)tick; }
    virtual void StopCaretTimer() {}
};

// The stage editor's cursors by resource id (102 to 140); null for an id the
// library does not have.
class ICursorLibrary {
public:
    virtual ~ICursorLibrary() = default;
    virtual CCursorHandle LoadCursor(int id) = 0;
};

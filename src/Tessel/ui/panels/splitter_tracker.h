#pragma once
// Dragging a splitter bar between two panes. CSplitterTracker keeps the bar's
// arithmetic (range, minimum size, moved flag); its subclasses move the bar
// along one axis. Track() drags it with the mouse over a window: the bar is
// drawn as a halftone overlay while the left button is held; Escape or a
// right press puts it back; a lost grab ends the drag where the bar is.
#include <QPoint>

class QWidget;

// A rectangle as the panes see it: right and bottom are exclusive.
struct TrackerRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const TrackerRect&) const = default;
};

class CSplitterTracker {
public:
    CSplitterTracker() = default;
    virtual ~CSplitterTracker() = default;

    // low bound = low, high bound = max(high, low + minimum size); OnUpdate.
    void SetRange(int low, int high);
    // The minimum extent of the range; the high bound grows to keep it.
    void SetMinSize(int size);
    // Drags the bar from the start point (window coordinates) until the left
    // button goes up, and returns whether it moved on the way.
    int Track(QWidget* window, QPoint start);

    // Keeps the bar inside the range along the subclass's axis.
    virtual void OnUpdate() {}
    // The mouse is at the point: moves the bar and sets the moved flag.
    virtual void OnMove(QPoint point);

    // The tracking steps Track() runs, for owners that drive the events.
    void BeginTrack(QPoint start);
    void CancelTrack() { m_rect = m_startRect; }

    int GetMinSize() const { return m_minSize; }
    int GetLow() const { return m_low; }
    int GetHigh() const { return m_high; }
    bool HasMoved() const { return m_moved != 0; }

    // The bar, in the tracked window's coordinates.
    TrackerRect m_rect;

protected:
    int m_minSize = 5;
    int m_high = 5;
    int m_low = 0;
    QPoint m_start;
    TrackerRect m_startRect;
    int m_moved = 0;
};

// Moves its bar along x.
class CSplitterTrackerX : public CSplitterTracker {
public:
    void OnUpdate() override;
    void OnMove(QPoint point) override;
};

// Moves its bar along y.
class CSplitterTrackerY : public CSplitterTracker {
public:
    void OnUpdate() override;
    void OnMove(QPoint point) override;
};

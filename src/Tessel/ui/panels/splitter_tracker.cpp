/*
 * Moves a splitter bar as a rectangle clamped to a range along one axis, and can run a whole mouse
 * drag as one blocking call. Track saves the start point and rectangle, then a session grabs the
 * window's mouse and keyboard and filters its events. Mouse moves go to the virtual OnMove, and
 * the resulting rectangle to an overlay that paints it. Ending the session quits Track's nested
 * event loop.
 */
#include "Tessel/ui/panels/splitter_tracker.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>

void CSplitterTracker::SetRange(int low, int high) {
    m_low = low;
    // Keeps the range at least the minimum size long: SetRange(10, 12) with a minimum of 5 gives a
    // high bound of 15.
    m_high = std::max(high, low + m_minSize);
    OnUpdate();
}

void CSplitterTracker::SetMinSize(int size) {
    m_minSize = size;
    // The high bound only grows here: from a range of 0..5 a size of 20 makes it 20, and going
    // back to 5 leaves it at 20.
    m_high = std::max(m_high, m_low + size);
}

void CSplitterTracker::OnMove(QPoint) { m_moved = 1; }

void CSplitterTracker::BeginTrack(QPoint start) {
    m_start = start;
    m_startRect = m_rect;
    m_moved = 0;
}

void CSplitterTrackerX::OnUpdate() {
    const int w = m_rect.Width();
    // In a range of 0..100 a bar 5 wide stops with left at 95. When the range is narrower than the
    // bar, the high bound wins and left falls below the low one.
    m_rect.left = std::min(m_high - w, std::max(m_low, m_rect.left));
    m_rect.right = m_rect.left + w;
}

void CSplitterTrackerX::OnMove(QPoint point) {
    if (point.x() == m_start.x()) return;
    const int dx = point.x() - m_start.x();
    // Starts from the rectangle saved by BeginTrack, not the last one, so overshoot past a limit
    // does not add up and the bar meets the pointer again on the way back.
    m_rect = m_startRect;
    m_rect.left += dx;
    m_rect.right += dx;
    OnUpdate();
    m_moved = 1;
}

void CSplitterTrackerY::OnUpdate() {
    const int h = m_rect.Height();
    m_rect.top = std::min(m_high - h, std::max(m_low, m_rect.top));
    m_rect.bottom = m_rect.top + h;
}

void CSplitterTrackerY::OnMove(QPoint point) {
    if (point.y() == m_start.y()) return;
    const int dy = point.y() - m_start.y();
    m_rect = m_startRect;
    m_rect.top += dy;
    m_rect.bottom += dy;
    OnUpdate();
    m_moved = 1;
}

namespace {

// The bar drawn over the tracked window in a halftone pattern; it takes no
// input, so the window under it keeps the grab.
class CTrackerOverlay : public QWidget {
public:
    explicit CTrackerOverlay(QWidget* window) : QWidget(window) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
    }
    void SetBar(const TrackerRect& bar) {
        if (bar == m_bar) return;
        m_bar = bar;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(m_bar.left, m_bar.top, m_bar.Width(), m_bar.Height()),
                         QBrush(Qt::black, Qt::Dense4Pattern));
    }

private:
    TrackerRect m_bar;
};

// The events of one drag, read from the tracked window while it holds the
// grab; `done` is called once when the drag ends.
class CTrackSession : public QObject {
public:
    CTrackSession(CSplitterTracker& tracker, QWidget* window, std::function<void()> done)
        : m_tracker(tracker), m_window(window), m_done(std::move(done)) {
        m_overlay = new CTrackerOverlay(window);
        m_overlay->SetBar(tracker.m_rect);
        m_overlay->show();
        m_overlay->raise();
        window->installEventFilter(this);
        // ApplicationDeactivate is sent to the application object, where the window's own filter
        // would not see it.
        qApp->installEventFilter(this);
        window->grabMouse();
        window->grabKeyboard();
    }
    ~CTrackSession() override { Finish(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_finished) return false;
        switch (event->type()) {
        case QEvent::ApplicationDeactivate:
            Finish();
            return false;
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            // The application filter also sees other widgets' events; only the tracked window's
            // own end the drag, with the bar left where it is.
            if (watched == m_window) Finish();
            return false;
        default:
            break;
        }
        if (watched != m_window) return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            // Other keys are swallowed while the bar is dragged.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                m_tracker.CancelTrack();
                Finish();
            }
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return true;
        case QEvent::MouseMove:
            m_tracker.OnMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            m_overlay->SetBar(m_tracker.m_rect);
            return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) Finish();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                m_tracker.CancelTrack();
                Finish();
            }
            return true;
        default:
            return false;
        }
    }

private:
    void Finish() {
        if (m_finished) return;
        // Set first, so that events caused by the releases below, or the destructor later, cannot
        // end the drag twice.
        m_finished = true;
        qApp->removeEventFilter(this);
        if (m_window) {
            m_window->removeEventFilter(this);
            m_window->releaseMouse();
            m_window->releaseKeyboard();
        }
        // The overlay is a child of the window: if the window was destroyed first, the pointer is
        // null and the delete does nothing.
        delete m_overlay.data();
        if (m_done) m_done();
    }

    CSplitterTracker& m_tracker;
    QPointer<QWidget> m_window;
    QPointer<CTrackerOverlay> m_overlay;
    std::function<void()> m_done;
    bool m_finished = false;
};

}  // namespace

int CSplitterTracker::Track(QWidget* window, QPoint start) {
    if (!window) return 0;
    BeginTrack(start);
    // The owner lays its panes out from the result: the drag runs to its end
    // before Track returns.
    QEventLoop loop;
    bool ended = false;
    CTrackSession session(*this, window, [&] {
        ended = true;
        loop.quit();
    });
    // A quit before exec would have no effect, so a drag that has already ended must not enter the
    // loop.
    if (!ended) loop.exec();
    return m_moved;
}

// The splitter trackers: the bar's arithmetic along each axis, and a drag
// driven by events that Escape, a right press or the left release ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "Tessel/ui/panels/splitter_tracker.h"
#include "ui_test_app.h"

namespace {

// One drag per row: the bar goes from bar to expected when the mouse goes from start to to, with
// the range set to low and high. alongY picks the tracker class, and so which coordinate of the
// two points counts.
struct TrackerCase {
    const char* name;
    bool alongY;
    int low, high;
    TrackerRect bar;
    QPoint start, to;
    TrackerRect expected;
    bool moved;
};

// The moving edge is top for y and left for x; the other axis stays.
TEST(SplitterTracker, TheBarFollowsTheMouseInsideItsRange) {
    // First row traced: the mouse goes from y 110 to 295, so the top would be 100 + 185 = 285 and
    // the far edge 305. That is past 300, so the 20 high bar stops at 280. In the last row the
    // range 0 to 10 cannot hold the bar: the low bound allows 0, the high bound asks for 10 - 20 =
    // -10, and -10 stands.
    const TrackerCase cases[] = {
        {"dragged past the high bound stops with its far edge on it", true, 50, 300, {0, 100, 400, 120}, {10, 110},
         {10, 295}, {0, 280, 400, 300}, true},
        {"dragged far below the low bound stops on it", true, 50, 300, {0, 100, 400, 120}, {10, 110}, {10, -400},
         {0, 50, 400, 70}, true},
        {"a move inside the range follows the mouse", true, 50, 300, {0, 100, 400, 120}, {10, 110}, {99, 150},
         {0, 140, 400, 160}, true},
        {"only sideways: no move, no flag", true, 50, 300, {0, 100, 400, 120}, {10, 110}, {200, 110},
         {0, 100, 400, 120}, false},
        {"along x past the high bound", false, 0, 500, {100, 0, 105, 300}, {102, 10}, {900, 10}, {495, 0, 500, 300},
         true},
        {"along x below the low bound", false, 20, 500, {100, 0, 105, 300}, {102, 10}, {-50, 10}, {20, 0, 25, 300},
         true},
        {"along x only up and down: no move, no flag", false, 0, 500, {100, 0, 105, 300}, {102, 10}, {102, 200},
         {100, 0, 105, 300}, false},
        {"a range narrower than the bar: the high bound wins", true, 0, 10, {0, 0, 400, 20}, {5, 5}, {5, 6},
         {0, -10, 400, 10}, true},
    };
    for (const TrackerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tracker for each row, so the moved flag of one drag cannot leak into the next.
        std::unique_ptr<CSplitterTracker> tracker;
        if (c.alongY) tracker = std::make_unique<CSplitterTrackerY>();
        else tracker = std::make_unique<CSplitterTrackerX>();
        tracker->m_rect = c.bar;
        tracker->SetRange(c.low, c.high);
        tracker->BeginTrack(c.start);
        tracker->OnMove(c.to);
        EXPECT_EQ(tracker->m_rect, c.expected);
        EXPECT_EQ(tracker->HasMoved(), c.moved);
    }
}

TEST(SplitterTracker, TheRangeKeepsTheMinimumSize) {
    CSplitterTrackerY tracker;
    tracker.SetRange(0, 2);
    // A range of 2 is shorter than the default minimum, so the high bound becomes low + 5.
    EXPECT_EQ(tracker.GetHigh(), 5);
    tracker.SetRange(10, 100);
    EXPECT_EQ(tracker.GetHigh(), 100);
    // A new minimum is applied to the range already set: low stays at 10 and high becomes 10 +
    // 200.
    tracker.SetMinSize(200);
    EXPECT_EQ(tracker.GetLow(), 10);
    EXPECT_EQ(tracker.GetHigh(), 210);
    // Returning to the start coordinate after a move leaves the bar where
    // the move put it.
    tracker.m_rect = {0, 50, 10, 60};
    tracker.BeginTrack({0, 55});
    // 20 down from the start at 55, so the bar at 50 to 60 goes to 70 to 80, inside the range of
    // 10 to 210.
    tracker.OnMove({0, 75});
    tracker.OnMove({0, 55});
    EXPECT_EQ(tracker.m_rect, (TrackerRect{0, 70, 10, 80}));
    EXPECT_TRUE(tracker.HasMoved());
}

// The application comes before the fixture's widgets.
struct AppFirst {
    AppFirst() { EnsureTestApp(); }
};

// Bases are built before members, so AppFirst has the QApplication running when the window member
// is built. Creating it in SetUp alone would be too late, since a QWidget needs the application to
// exist.
class TrackerDrag : public ::testing::Test, private AppFirst {
protected:
    void SetUp() override {
        EnsureTestApp();
        window.resize(400, 300);
        window.show();
        tracker.m_rect = {0, 100, 400, 105};
        tracker.SetRange(0, 300);
    }
    // Sends the events once Track's loop runs, then returns Track's answer.
    int Drag(const std::function<void()>& events) {
        // The timer must be queued before Track, which does not return until the drag ends.
        QTimer::singleShot(0, &window, events);
        // The press is 2 below the bar's top, so a move to y puts the top at y - 2.
        return tracker.Track(&window, QPoint(50, 102));
    }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // sendEvent delivers before it returns and does not take the event over, so one on the
        // stack will do.
        QMouseEvent event(type, QPointF(at), window.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
    }
    void MoveTo(QPoint at) { Send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    QWidget window;
    CSplitterTrackerY tracker;
};

TEST_F(TrackerDrag, ReleasingTheLeftButtonKeepsTheNewPlace) {
    const int moved = Drag([&] {
        MoveTo({60, 160});
        Send(QEvent::MouseButtonRelease, {60, 160}, Qt::LeftButton, Qt::NoButton);
    });
    EXPECT_EQ(moved, 1);
    // 100 + (160 - 102) = 158, and the bar keeps its 5 pixels.
    EXPECT_EQ(tracker.m_rect, (TrackerRect{0, 158, 400, 163}));
}

TEST_F(TrackerDrag, EscapeOrARightPressPutsTheBarBackButStillSaysItMoved) {
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "right press");
        const int moved = Drag([&] {
            MoveTo({60, 200});
            if (escape) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&window, &key);
            } else {
                Send(QEvent::MouseButtonPress, {60, 200}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
            }
        });
        // The answer is the same as for a completed drag, so a caller that must tell a cancel
        // apart has to compare the rectangle. The restored bar also gives the second round the
        // same starting place.
        EXPECT_EQ(moved, 1);
        EXPECT_EQ(tracker.m_rect, (TrackerRect{0, 100, 400, 105}));
    }
    // Other keys are swallowed and the drag goes on.
    const int moved = Drag([&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QApplication::sendEvent(&window, &key);
        Send(QEvent::MouseButtonRelease, {50, 102}, Qt::LeftButton, Qt::NoButton);
    });
    // The drags before this one answered 1, so the 0 also shows that each Track starts with the
    // flag cleared.
    EXPECT_EQ(moved, 0);
}

TEST_F(TrackerDrag, HidingTheWindowEndsTheDragWhereTheBarIs) {
    const int moved = Drag([&] {
        MoveTo({60, 132});
        // No release is sent here; if hiding did not end the loop, Drag would not return.
        window.hide();
    });
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(tracker.m_rect, (TrackerRect{0, 130, 400, 135}));
}

}  // namespace

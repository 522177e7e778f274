/*
 * Drives the mouse tracker, tool array, cursor choice and command dispatch of the editor through
 * their public calls and compares the results with fixed expectations. For gestures, a fake window
 * and a recording tool append to one shared log, so a comparison checks the order between window
 * calls and tool events as well as their content. The command tests register plain functions with
 * the address of a local object, which must be unregistered before that object goes out of scope.
 */
#include "Tessel/editor/mouse_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tessel/editor/editor_commands.h"

namespace {

std::string P(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// Stands in for the window and logs what the tracker asks of it. Rectangle corners are logged in
// client pixels, unlike the tool events, which carry model points.
class FakeWindow : public ITrackerWindow {
public:
    bool CaptureMouse() override {
        log.push_back("capture");
        return grantCapture;
    }
    void ReleaseMouse() override { log.push_back("release"); }
    void OnTrackRect(int message, const CPixelRect& r) override {
        // Taking off 0x400 leaves small numbers in the log; in the gestures below 1 comes with the
        // begin, 2 with a drag, 3 with the end and 4 with a cancel.
        log.push_back("msg " + std::to_string(message - 0x400) + " " + P(r.left, r.top) + " " + P(r.right, r.bottom));
    }
    bool grantCapture = true;
    // A reference to the log the tool also writes to; the vector must outlive both objects.
    std::vector<std::string>& log;
    explicit FakeWindow(std::vector<std::string>& l) : log(l) {}
};

// Logs each overridden event with its flags and point. With no matrix set, one pixel is 20 twips,
// so a press at pixel 3,4 is logged as 60,80.
class RecordingTracker : public CTool {
public:
    explicit RecordingTracker(std::vector<std::string>& l) : log(l) {}
    void OnLButtonUp(std::uint32_t f, const CTwipsPoint& p) override { Add("click", f, p); }
    void OnBeginDrag(std::uint32_t f, const CTwipsPoint& p) override { Add("begin", f, p); }
    void OnDrag(std::uint32_t f, const CTwipsPoint& p) override { Add("drag", f, p); }
    void OnEndDrag(std::uint32_t f, const CTwipsPoint& p) override { Add("end", f, p); }
    void OnCancelDrag(std::uint32_t f, const CTwipsPoint& p) override { Add("cancel", f, p); }
    void Add(const char* what, std::uint32_t f, const CTwipsPoint& p) {
        log.push_back(std::string(what) + " " + std::to_string(f) + " " + P(p.x, p.y));
    }
    std::vector<std::string>& log;
};

// One event of a gesture: m move, u button up, k key down, K key up, c lost.
struct Event {
    char kind;
    std::uint32_t flags;
    int x, y;  // point, or the key in x
};

struct GestureCase {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> expected;
};

TEST(MouseTrackerTest, GesturesGiveTheClickDragCancelAndModifierSequences) {
    // The press is at pixel 3,4 throughout. Flag 1 on a move means the button is still down, so a
    // move with 0 reveals a release that was never delivered. The first real move gives a begin at
    // the press point and then a drag at the new point. A click follows the release of the
    // capture, whereas an end or cancel comes before it.
    const GestureCase cases[] = {
        {"click without moving",
         {{'u', 0, 3, 4}},
         {"capture", "release", "click 0 60,80"}},
        {"one pixel drag",
         {{'m', 1, 4, 4}, {'u', 0, 5, 5}},
         {"capture", "begin 1 60,80", "msg 1 3,4 3,4", "drag 1 80,80", "msg 2 3,4 4,4", "end 0 100,100",
          "msg 3 3,4 5,5", "release"}},
        {"a move to the same pixel is ignored",
         {{'m', 1, 3, 4}, {'u', 0, 3, 4}},
         {"capture", "release", "click 0 60,80"}},
        {"escape before any move ends with no event",
         {{'k', 1, kKeyEscape, 0}, {'u', 0, 9, 9}},
         {"capture", "release"}},
        {"escape during a drag cancels at the last point",
         {{'m', 1, 6, 4}, {'k', 1, kKeyEscape, 0}},
         {"capture", "begin 1 60,80", "msg 1 3,4 3,4", "drag 1 120,80", "msg 2 3,4 6,4", "cancel 1 120,80",
          "msg 4 3,4 6,4", "release"}},
        {"shift during a drag repeats the drag at the last point",
         {{'m', 1, 6, 4}, {'k', 5, kKeyShift, 0}, {'k', 5, kKeyShift, 0}, {'K', 1, kKeyShift, 0}, {'u', 1, 6, 4}},
         {"capture", "begin 1 60,80", "msg 1 3,4 3,4", "drag 1 120,80", "msg 2 3,4 6,4", "drag 5 120,80",
          "drag 5 120,80", "drag 1 120,80", "end 1 120,80", "msg 3 3,4 6,4", "release"}},
        {"other keys are dropped",
         {{'k', 1, 'A', 0}, {'u', 0, 3, 4}},
         {"capture", "release", "click 0 60,80"}},
        {"button released elsewhere before a drag: a click at the last point",
         {{'m', 0, 9, 9}},
         {"capture", "release", "click 0 60,80"}},
        {"button released elsewhere during a drag: a cancel at the last point",
         {{'m', 1, 7, 7}, {'m', 0, 9, 9}},
         {"capture", "begin 1 60,80", "msg 1 3,4 3,4", "drag 1 140,140", "msg 2 3,4 7,7", "cancel 0 140,140",
          "msg 4 3,4 7,7", "release"}},
        {"capture lost during a drag cancels",
         {{'m', 1, 7, 7}, {'c', 0, 0, 0}},
         {"capture", "begin 1 60,80", "msg 1 3,4 3,4", "drag 1 140,140", "msg 2 3,4 7,7", "cancel 0 140,140",
          "msg 4 3,4 7,7", "release"}},
        {"capture lost before a drag ends with no click",
         {{'c', 0, 0, 0}},
         {"capture", "release"}},
    };
    for (const GestureCase& c : cases) {
        std::vector<std::string> log;
        FakeWindow window(log);
        RecordingTracker tracker(log);
        tracker.SetWindow(&window);
        // The window has to be set first, because Track asks it for the capture. The assert stops
        // the test here, since events sent to a tracker that never started would prove nothing.
        ASSERT_TRUE(tracker.Track(3, 4)) << c.name;
        for (const Event& e : c.events) {
            switch (e.kind) {
                case 'm': tracker.TrackMouseMove(e.flags, e.x, e.y); break;
                case 'u': tracker.TrackButtonUp(e.flags, e.x, e.y); break;
                case 'k': tracker.TrackKeyDown(e.flags, e.x); break;
                case 'K': tracker.TrackKeyUp(e.flags, e.x); break;
                case 'c': tracker.TrackCancel(e.flags); break;
            }
        }
        EXPECT_EQ(log, c.expected) << c.name;
        // Every gesture, whether clicked, ended or cancelled, must leave the tracker idle.
        EXPECT_FALSE(tracker.IsTracking()) << c.name;
    }
}

// After a refusal the log holds the request alone: no release for a capture that was never held,
// and no events from the later move and button up.
TEST(MouseTrackerTest, RefusedCaptureDeliversNothing) {
    std::vector<std::string> log;
    FakeWindow window(log);
    window.grantCapture = false;
    RecordingTracker tracker(log);
    tracker.SetWindow(&window);
    EXPECT_FALSE(tracker.Track(1, 1));
    tracker.TrackMouseMove(1, 5, 5);
    tracker.TrackButtonUp(0, 5, 5);
    EXPECT_EQ(log, std::vector<std::string>{"capture"});
}

TEST(MouseTrackerTest, ClientToModelGoesThroughTheMatrixAndTrackRectCanBeReplaced) {
    std::vector<std::string> log;
    FakeWindow window(log);
    struct Tracker : RecordingTracker {
        using RecordingTracker::RecordingTracker;
        // Changes only the top left corner, so the logged rectangle shows both the replacement and
        // the untouched right and bottom.
        void GetTrackRect(CPixelRect& r) override { r.left = r.top = 0; }
    } tracker(log);
    tracker.SetWindow(&window);
    tracker.SetMatrix(CAffineMatrix(0.5f, 0, 0, 0.5f, -7, 3));
    CTwipsPoint p;
    tracker.ClientToModel(p, 3, 5);
    // Pixels become twips before the matrix applies: 3,5 gives 60,100, then 60 * 0.5 - 7 = 23 and
    // 100 * 0.5 + 3 = 53.
    EXPECT_EQ(p, CTwipsPoint(23, 53));
    ASSERT_TRUE(tracker.Track(3, 5));
    tracker.TrackMouseMove(1, 4, 5);
    // Entries 0 and 1 are the capture and the begin. The rectangle stays in pixels, so the matrix
    // does not affect its 3,5 corner.
    EXPECT_EQ(log[2], "msg 1 0,0 3,5");
}

TEST(ToolArrayTest, AddGrowsPastTenAndKeepsOrder) {
    CToolArray tools;
    EXPECT_EQ(tools.GetCurrentIndex(), -1);
    EXPECT_EQ(tools.GetCurrent(), nullptr);
    std::vector<CTool*> added;
    for (int i = 0; i < 11; ++i) {
        auto tool = std::make_unique<CTool>();
        // The raw pointer is saved before the move empties the unique_ptr, so identity and order
        // can be checked afterwards.
        added.push_back(tool.get());
        EXPECT_EQ(tools.Add(std::move(tool)), i);
    }
    for (int i = 0; i < 11; ++i) EXPECT_EQ(tools.GetAt(i), added[static_cast<std::size_t>(i)]);
    EXPECT_EQ(tools.GetAt(11), nullptr);
    EXPECT_EQ(tools.SetCurrent(10), added[10]);
    tools.DeleteAll();
    EXPECT_EQ(tools.GetCount(), 0);
}

TEST(CursorDirectionTest, DirectionsPairByAxis) {
    struct Case {
        int x1, y1, x2, y2, id, alt;
    };
    // Opposite directions share a cursor, and y grows downwards, so 10,10 is the falling diagonal.
    // The near-limit rows are 40/100 = 0.4, just under tan 22.5 (about 0.414), and 25/10 = 2.5,
    // just over tan 67.5 (about 2.414).
    const Case cases[] = {
        {0, 0, 100, 0, 112, 115},   {0, 0, -100, 40, 112, 115},  // below tan 22.5
        {0, 0, 0, 5, 111, 116},     {0, 0, 10, -25, 111, 116},   // zero dx, above tan 67.5
        {0, 0, 10, 10, 113, 118},   {0, 0, -10, -10, 113, 118},  // falling diagonal
        {0, 0, 10, -10, 110, 117},  {0, 0, -10, 10, 110, 117},   // rising diagonal
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CursorIdForDirection(c.x1, c.y1, c.x2, c.y2), c.id) << c.x2 << "," << c.y2;
        EXPECT_EQ(AltCursorIdForDirection(c.x1, c.y1, c.x2, c.y2), c.alt) << c.x2 << "," << c.y2;
    }
    // The first arm has no length here, and the result is the horizontal cursor, not the 113 that
    // the other arm's diagonal would give.
    EXPECT_EQ(CursorIdForBisector(0, 0, 0, 0, 5, 5), 112);
    EXPECT_EQ(CursorIdForBisector(0, 0, 10, 0, 0, 10), 113);  // halfway is down-right
    EXPECT_EQ(CursorIdForBisector(0, 0, 10, 0, 0, -10), 110);
    EXPECT_EQ(CursorIdForBisector(0, 0, 10, 1, 10, -1), 112);
    EXPECT_EQ(CursorIdForBisector(0, 0, 1, 10, -1, 10), 111);
}

struct HandlerLog {
    std::vector<std::string> calls;
};

// The object must be a HandlerLog, as the cast is unchecked. Returning the argument plus one lets
// a test tell a handler's result from the value passed in.
std::intptr_t Record(void*, void* object, int id, std::intptr_t argument) {
    static_cast<HandlerLog*>(object)->calls.push_back(std::to_string(id) + ":" + std::to_string(argument));
    return argument + 1;
}

// Throws an int, so a dispatcher catching only std::exception would let it through.
std::intptr_t Throw(void*, void*, int, std::intptr_t) { throw 1; }

TEST(EditorCommandsTest, HandlersRunInOrderAndAThrowEndsTheDispatch) {
    HandlerLog a, b;
    EXPECT_EQ(DispatchEditorCommand(nullptr, 9101, 5), 0);  // no handlers
    RegisterCommandHandler(9101, &a, Record);
    RegisterCommandHandler(9101, &b, Record);
    RegisterCommandHandler(9101, &a, Record);
    // All three handlers receive the original 5, and the result is 6; passing each result on to
    // the next handler would give 8.
    EXPECT_EQ(DispatchEditorCommand(nullptr, 9101, 5), 6);
    EXPECT_EQ(a.calls.size(), 2u);
    EXPECT_EQ(b.calls.size(), 1u);
    UnregisterCommandHandler(9101, &a);  // only the first of a's entries
    UnregisterCommandHandler(9101, &a);
    UnregisterCommandHandler(9101, &a);  // nothing left to remove
    UnregisterCommandHandler(9199, &a);
    // Clears the calls of the first dispatch, so an empty list below proves that both entries of a
    // are gone.
    a.calls.clear();
    EXPECT_EQ(DispatchEditorCommand(nullptr, 9101, 7), 8);
    EXPECT_TRUE(a.calls.empty());

    HandlerLog c;
    RegisterCommandHandler(9102, &c, Throw);
    RegisterCommandHandler(9102, &b, Record);
    b.calls.clear();
    // The exception stays inside the dispatch, which returns 0 and does not go on to b, registered
    // second.
    EXPECT_EQ(DispatchEditorCommand(nullptr, 9102, 1), 0);
    EXPECT_TRUE(b.calls.empty());
    UnregisterCommandHandler(9102, &c);
    UnregisterCommandHandler(9102, &b);
    UnregisterCommandHandler(9101, &b);
}

// Despite its name, it unregisters another handler under the id being dispatched, not itself.
struct SelfRemover {
    HandlerLog* other;
    static std::intptr_t Run(void*, void* object, int id, std::intptr_t) {
        auto* self = static_cast<SelfRemover*>(object);
        UnregisterCommandHandler(id, self->other);  // a tool destroyed meanwhile
        return 1;
    }
};

TEST(EditorCommandsTest, AHandlerRemovedDuringTheDispatchIsNotCalled) {
    HandlerLog later;
    SelfRemover remover{&later};
    RegisterCommandHandler(9103, &remover, SelfRemover::Run);
    // Registered after the remover, so its turn would come once the entry is already gone. A
    // dispatch walking an unchecked copy of the list would still call it.
    RegisterCommandHandler(9103, &later, Record);
    DispatchEditorCommand(nullptr, 9103, 0);
    EXPECT_TRUE(later.calls.empty());
    // The entry for later was removed during the dispatch, which leaves just this one to take out
    // before the locals end.
    UnregisterCommandHandler(9103, &remover);
}

}  // namespace

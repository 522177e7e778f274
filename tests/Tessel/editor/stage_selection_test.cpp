/*
 * Drives a stage editor through selecting, filtering, hit testing and style lookup, and checks
 * what it reports to its followers. The fixture listens in two ways, to the "Select" signal and to
 * the selection command, because the editor may send the second without the first. Most tests
 * build the same overlapping scene, act on the editor and compare the selection as readable names.
 * Listener and handler are registered with addresses inside the fixture, so both must be removed
 * in TearDown before the fixture goes away.
 */
#include <gtest/gtest.h>

#include <set>

#include "Tessel/editor/editor_commands.h"
#include "stage_editor_fixture.h"

namespace {

using stage_test::StageFixture;

// Global because the visibility test is a plain function that gets only the owner. It outlives a
// single test, so SetUp clears it.
std::set<void*> g_hidden;
bool IsShown(void* owner) { return !g_hidden.count(owner); }

struct SignalCount : CSignalListener {
    int n = 0;
    void OnSignal(std::intptr_t) override { ++n; }
};

// The object argument is the address given at registration, here the fixture's counter. The cast
// holds only while handlers are registered with an int.
std::intptr_t CountDispatch(void*, void* object, int, std::intptr_t) {
    ++*static_cast<int*>(object);
    return 0;
}

class StageSelectionTest : public StageFixture {
protected:
    // The base SetUp runs first because the lines after it already use the editor. The counters
    // need no reset, as gtest builds a new fixture object for each test.
    void SetUp() override {
        StageFixture::SetUp();
        g_hidden.clear();
        editor.SetVisibilityTest(&IsShown);
        CSignalRegistry::Instance()->Find("Select")->Connect(&selects);
        RegisterCommandHandler(kEditorCmdSelectionChanged, &dispatches, CountDispatch);
    }
    // Undoes SetUp in reverse: signal and command are released while the counters still exist,
    // then the base is torn down. Unregistering names the same command and object as the
    // registration.
    void TearDown() override {
        CSignalRegistry::Instance()->Find("Select")->Disconnect(&selects);
        UnregisterCommandHandler(kEditorCmdSelectionChanged, &dispatches);
        StageFixture::TearDown();
    }
    // Gives the object an owner of its own and marks that owner hidden. Only the address matters,
    // not the int behind it. The array has eight slots, so a test may call this at most eight
    // times.
    void Hide(CStagePos pos) {
        pos.SetOwner(&hiddenOwners[hiddenCount]);
        g_hidden.insert(&hiddenOwners[hiddenCount++]);
    }
    // Three rectangles, bottom to top, and a background object.
    void Scene() {
        // The overlaps carry the later tests: bottom and middle share 1000 to 2000 on both axes,
        // middle and top share 2500 to 3000. The background is a group object, which the transform
        // tool does not take.
        Open();
        CStagePos backgroundGroup;
        NewBackgroundGroupObject(backgroundGroup);
        background = Place(backgroundGroup, CAffineMatrix());
        bottom = AddRectangle(0, 0, 2000, 2000);
        middle = AddRectangle(1000, 1000, 3000, 3000);
        top = AddRectangle(2500, 2500, 4000, 4000);
    }
    // Turns a list into names in list order, so a failed comparison prints something readable. The
    // background and objects made by a test itself come out as "other".
    std::vector<std::string> Names(const CStageObjectList& list) {
        std::vector<std::string> names;
        for (CStagePos pos : list)
            names.push_back(pos == bottom ? "bottom" : pos == middle ? "middle" : pos == top ? "top" : "other");
        return names;
    }

    SignalCount selects;
    int dispatches = 0;
    int hiddenOwners[8] = {};
    int hiddenCount = 0;
    CStagePos background, bottom, middle, top;
};

TEST_F(StageSelectionTest, SameSelectionAgainIsQuietADifferentPrimaryIsNot) {
    Scene();
    CStageObjectList list;
    list.Add(bottom);
    list.Add(top);
    list.SetPrimary(top);
    editor.SetSelection(list, true);
    EXPECT_EQ(selects.n, 1);
    EXPECT_EQ(dispatches, 1);
    // The baseline is taken after the first selection, so the later checks count only the paints
    // that follow.
    const int paints = window.paints;
    CStageObjectList reordered;
    reordered.Add(top);
    reordered.Add(bottom);
    // The same two objects in another order with the same primary count as the same selection, so
    // nothing is sent or painted.
    reordered.SetPrimary(top);
    editor.SetSelection(reordered, true);
    EXPECT_EQ(selects.n, 1);
    EXPECT_EQ(dispatches, 1);
    EXPECT_EQ(window.paints, paints);
    // Only the primary differs now, and that is enough to make it a change: one more command and
    // one paint.
    reordered.SetPrimary(bottom);
    editor.SetSelection(reordered, false);  // without notify: no "Select", still 1001
    EXPECT_EQ(selects.n, 1);
    EXPECT_EQ(dispatches, 2);
    EXPECT_EQ(window.paints, paints + 1);
    editor.MarkPrimary(top);  // announces, does not repaint
    EXPECT_EQ(selects.n, 2);
    EXPECT_EQ(dispatches, 3);
    EXPECT_EQ(window.paints, paints + 1);
    // An unset position is ignored and announces nothing.
    editor.MarkPrimary(CStagePos());
    EXPECT_EQ(selects.n, 2);
}

// A selection emptied quietly (as a scene rebuilt under a command empties
// it) and then confirmed with notify is announced once: the panels that
// follow "Select" would still show the objects that were taken away.
TEST_F(StageSelectionTest, AQuietChangeConfirmedWithNotifyIsAnnouncedOnce) {
    Scene();
    CStageObjectList one;
    one.Add(middle);
    editor.SetSelection(one, true);
    ASSERT_EQ(selects.n, 1);
    const CStageObjectList none;
    // The quiet change sends the command but holds back "Select". The editor has to remember that
    // an announcement is still due.
    editor.SetSelection(none, false);
    EXPECT_EQ(selects.n, 1);
    // The selection is already empty, so comparing the lists alone would find nothing to do. The
    // pending announcement is what raises the count from 1 to 2.
    editor.SetSelection(none, true);
    EXPECT_EQ(selects.n, 2);
    editor.SetSelection(none, true);  // announced already
    EXPECT_EQ(selects.n, 2);
    EXPECT_EQ(dispatches, 2);         // the tools heard of the change itself

    // Changed quietly and back by a notifying call: one announcement.
    editor.SetSelection(one, false);
    CStageObjectList again;
    again.Add(middle);
    // The list equals the quietly set selection, so this call changes nothing itself and only
    // delivers the overdue signal, from 2 to 3. The repeat finds nothing pending.
    editor.PrepareTargets(again, true, true);
    EXPECT_EQ(selects.n, 3);
    editor.PrepareTargets(again, true, true);
    EXPECT_EQ(selects.n, 3);
}

TEST_F(StageSelectionTest, FilterAndOrderDropWhatTheToolCannotTakeOrIsHidden) {
    Scene();
    Hide(middle);
    CStageObjectList list;
    list.Add(background);
    list.Add(bottom);
    list.Add(middle);
    list.Add(top);
    // The primary is the hidden object. Once the filter drops it, the list has no primary left,
    // and none of the remaining objects is promoted in its place.
    list.SetPrimary(middle);
    const CTool* transform = editor.GetToolArray().GetAt(kToolTransform);
    CStageObjectList filtered = list;
    editor.FilterForTool(filtered, transform);
    EXPECT_EQ(Names(filtered), (std::vector<std::string>{"bottom", "top"}));
    CStagePos primary;
    filtered.GetPrimary(primary);
    EXPECT_FALSE(primary.IsSet());

    // The counterpart: a primary that passes the filter stays primary.
    CStageObjectList kept = list;
    kept.SetPrimary(top);
    editor.FilterForTool(kept, transform);
    kept.GetPrimary(primary);
    EXPECT_EQ(primary, top);

    // Added as bottom, top, middle, the list comes back topmost first. The hidden middle is
    // removed here as well, without a tool being involved.
    CStageObjectList ordered;
    ordered.Add(bottom);
    ordered.Add(top);
    ordered.Add(middle);
    editor.OrderByDepth(ordered);
    EXPECT_EQ(Names(ordered), (std::vector<std::string>{"top", "bottom"}));

    struct Row {
        int tool;
        std::uint32_t contentFlags;
        bool expected;
    };
    // Each tool looks for its own flag: pickable content satisfies transform but not reshape or
    // gradient, and an outline satisfies the ink bottle but not transform. The line tool accepts
    // content with no flags at all.
    const Row rows[] = {
        {kToolTransform, kContentPickable, true},  {kToolTransform, kContentOutline, false},
        {kToolReshape, kContentPickable, false},   {kToolReshape, kContentReshapeable, true},
        {kToolInkBottle, kContentOutline, true},   {kToolGradient, kContentPickable, false},
        {kToolLine, 0, true},
    };
    for (const Row& row : rows) {
        // A bare content, object and node are enough, since the decision rests on the flags the
        // content reports. They are rebuilt for each row.
        struct Content : CStageContent {
            std::uint32_t flags;
            std::uint32_t GetFlags() const override { return flags; }
        } content;
        content.flags = row.contentFlags;
        CStageObject object;
        object.content = &content;
        CStageNode node;
        node.item = &object;
        EXPECT_EQ(CStageEditor::CanToolActOn(editor.GetToolArray().GetAt(row.tool), CStagePos(&node)), row.expected)
            << row.tool;
    }
    EXPECT_FALSE(CStageEditor::CanToolActOn(nullptr, bottom));
    EXPECT_FALSE(CStageEditor::CanToolActOn(transform, CStagePos()));
}

TEST_F(StageSelectionTest, MarqueeDirectionChoosesTouchingOrInside) {
    Scene();
    const CTool* transform = editor.GetToolArray().GetAt(kToolTransform);
    // Dragged towards larger x and y, the marquee takes what lies wholly inside. Middle spans 1000
    // to 3000 and fits; bottom starts at 0 and top ends at 4000, so both stick out.
    editor.MarqueeSelect(500, 500, 3500, 3500, transform);
    EXPECT_EQ(Names(editor.GetSelection()), (std::vector<std::string>{"middle"}));
    // The same area dragged the other way takes whatever it touches, listed topmost first.
    editor.MarqueeSelect(3500, 3500, 500, 500, transform);
    EXPECT_EQ(Names(editor.GetSelection()), (std::vector<std::string>{"top", "middle", "bottom"}));
    editor.MarqueeSelect(0, 0, 3000, 3000, transform);  // borders included
    EXPECT_EQ(Names(editor.GetSelection()), (std::vector<std::string>{"middle", "bottom"}));
    // Middle ends at exactly 3000 and meets the marquee only in that corner, which does not count
    // as touching.
    editor.MarqueeSelect(4000, 4000, 3000, 3000, transform);  // touching only the border: strict
    EXPECT_EQ(Names(editor.GetSelection()), (std::vector<std::string>{"top"}));
    Hide(top);
    // Before the transform tool is chosen the background is selected too and shows up as "other".
    // With that tool active, the second SelectAll leaves it out. The hidden top is missing from
    // both.
    editor.SelectAll();
    EXPECT_EQ(Names(editor.GetSelection()), (std::vector<std::string>{"middle", "bottom", "other"}));
    editor.SetTool(kToolTransform, false);
    editor.SelectAll();
    EXPECT_EQ(Names(editor.GetSelection()), (std::vector<std::string>{"middle", "bottom"}));
    CStageObjectList none;
    editor.ReselectForTool(none, transform);
    EXPECT_TRUE(editor.GetSelection().IsEmpty());
}

TEST_F(StageSelectionTest, SelectionFrameIsTheUnionOrTheRotatedBoxWithItsCentre) {
    Scene();
    // Points 0 to 3 are the corners and point 4 is the centre. With nothing selected all five are
    // zero.
    CTwipsPoint frame[5];
    editor.GetSelectionFrame(frame);
    for (const CTwipsPoint& p : frame) EXPECT_EQ(p, CTwipsPoint());
    CStageObjectList two;
    two.Add(bottom);
    two.Add(top);
    editor.SetSelection(two, false);
    editor.GetSelectionFrame(frame);
    EXPECT_EQ(frame[0], CTwipsPoint(0, 0));
    EXPECT_EQ(frame[2], CTwipsPoint(4000, 4000));
    EXPECT_EQ(frame[4], CTwipsPoint(2000, 2000));

    CAffineMatrix turn;
    // A turn by 90 degrees about (1000, 1000) maps (x, y) to (2000 - y, x). The corner (2000, 0)
    // becomes (2000, 2000), and the pivot (500, 500) becomes (1500, 500). The middle of the box
    // would be (1500, 1000), so the last check tells the two apart.
    turn.SetRotationAbout(90, 1000, 1000);
    CStagePos rotated = AddRectangle(0, 0, 2000, 1000, 0xFF00FF00u, nullptr, turn);
    rotated.SetPivot(500, 500);
    CStageObjectList one;
    one.Add(rotated);
    editor.SetSelection(one, false);
    editor.GetSelectionFrame(frame);
    EXPECT_EQ(frame[0], CTwipsPoint(2000, 0));   // (0, 0) turned about (1000, 1000)
    EXPECT_EQ(frame[1], CTwipsPoint(2000, 2000));
    EXPECT_EQ(frame[4], CTwipsPoint(1500, 500));  // the transform centre
}

TEST_F(StageSelectionTest, HitTestsGoThroughTheViewAndTheToolTransform) {
    Scene();
    CViewState view;
    view.scale = 0.5;
    view.originX = 100;
    view.originY = 200;
    view.extentX = view.extentY = 100000;
    editor.SetViewState(&view, false);
    // Stage (1500, 1500) is in bottom and middle; view twips = 0.5 * s + origin.
    const CTwipsPoint inBoth{850, 950};
    EXPECT_EQ(editor.HitTestTop(inBoth), middle);
    EXPECT_EQ(editor.HitTestObject(inBoth), middle);
    const CTool* transform = editor.GetToolArray().GetAt(kToolTransform);
    EXPECT_EQ(editor.HitTestForTool(inBoth, transform), middle);
    EXPECT_FALSE(editor.HitTestForTool(inBoth, nullptr).IsSet());
    // Stage (9000, 9000) seen through the view, well beyond top's far corner at 4000.
    const CTwipsPoint nowhere{100 + 4500, 200 + 4500};
    EXPECT_FALSE(editor.HitTestObject(nowhere).IsSet());

    // A point on the selected instance's motion path finds the selection.
    CStageObjectList one;
    one.Add(top);
    editor.SetSelection(one, false);
    // The callback gets stage coordinates, not view ones: the view point (4600, 4700) reaches it
    // as (9000, 9000).
    editor.SetSelectedPathHitTest([](std::int32_t x, std::int32_t y) { return x == 9000 && y == 9000; });
    EXPECT_EQ(editor.HitTestObject({100 + 4500, 200 + 4500}), top);

    CStageObjectList list;
    list.Add(bottom);
    // The object under the point decides the selection, even though the list passed in holds
    // bottom.
    editor.SelectAt(inBoth, list, transform);
    EXPECT_EQ(Names(editor.GetSelection()), (std::vector<std::string>{"middle"}));
    // View (0, 0) is stage (-200, -400), outside the rectangles, so the selection is emptied.
    editor.SelectAt({0, 0}, list, transform);
    EXPECT_TRUE(editor.GetSelection().IsEmpty());
}

TEST_F(StageSelectionTest, EdgeToleranceFollowsLineWidthAndZoom) {
    Open();
    struct Case {
        int zoom;
        std::int32_t width;
        int tolerance;
    };
    // The results fit half the line width times the scale, at least 60, plus 1. Width 200 at 400 %
    // gives 400 + 1, while width 20 at 100 % gives only 10 and is raised to 60 + 1.
    const Case cases[] = {{100, 200, 101}, {100, 20, 61}, {400, 200, 401}, {10, 2000, 101}, {1000, 0, 61}};
    for (const Case& c : cases) {
        editor.GetState()->scale = c.zoom / 100.0;
        EXPECT_EQ(editor.EdgeTolerance(c.width), c.tolerance) << c.zoom << " " << c.width;
    }
}

TEST_F(StageSelectionTest, EdgesAndRegionsArePickedTopDown) {
    Open();
    CStagePos line = AddLine(0, 0, 1000, 1000, nullptr);
    struct Case {
        std::int32_t x, y;
        bool hit;
    };
    // Distance is measured at right angles to the diagonal: (500, 580) is about 57 away and inside
    // 61, (500, 600) about 71 and outside. Past the end it runs to the end point, 42 for (-30,
    // -30) and 99 for (-70, -70).
    const Case cases[] = {{500, 580, true}, {580, 500, true}, {500, 600, false}, {600, 500, false},
                          {-30, -30, true}, {-70, -70, false}};
    for (const Case& c : cases) {
        CStagePos object, group, edge;
        EXPECT_EQ(editor.HitTestEdge(c.x, c.y, object, group, edge), c.hit) << c.x << "," << c.y;
        if (c.hit) {
            EXPECT_EQ(object, line);
            EXPECT_EQ(edge.Edge()->GetKind(), kEdgeStraight);
        }
        EXPECT_EQ(editor.IsOverEdge(c.x, c.y), c.hit);
    }
    // A wide line at 400 % widens the tolerance.
    auto* wide = new CRenderLineStyle(200, CColor(0xFF000000u));
    wide->AddRef();
    CStagePos thick = AddLine(3000, 0, 3000, 5000, wide);
    wide->Release();
    CStagePos object, group, edge;
    // The point is 120 from the line. The tolerance for width 200 is 101 at 100 % and 401 at 400
    // %, so only the second try hits.
    EXPECT_FALSE(editor.HitTestEdge(3120, 2000, object, group, edge));
    editor.GetState()->scale = 4.0;
    EXPECT_TRUE(editor.HitTestEdge(3120, 2000, object, group, edge));
    EXPECT_EQ(object, thick);

    CStagePos under = AddRectangle(5000, 0, 7000, 2000);
    CStagePos over = AddRectangle(6000, 0, 8000, 2000);
    // x 6500 lies in both rectangles and the later one is on top. x 5500 lies only in the lower
    // one.
    EXPECT_TRUE(editor.HitTestRegion(6500, 1000, object, group));
    EXPECT_EQ(object, over);
    EXPECT_TRUE(editor.HitTestRegion(5500, 1000, object, group));
    EXPECT_EQ(object, under);
    EXPECT_FALSE(editor.HitTestRegion(9000, 1000, object, group));
}

TEST_F(StageSelectionTest, CurrentStylesComeFromTheFirstSelectedShape) {
    Scene();
    auto* line = new CRenderLineStyle(80, CColor(0xFF0000FFu));
    line->AddRef();
    CStagePos outlined = AddRectangle(0, 0, 100, 100, 0xFF00FF00u, line);
    line->Release();
    // With nothing selected the getters fall back to the editor's current styles.
    EXPECT_EQ(editor.GetLineStyle(), editor.GetCurrentLineStyle());
    CStageObjectList list;
    list.Add(outlined);
    editor.SetSelection(list, false);
    EXPECT_EQ(editor.GetLineStyle()->GetWidth(), 80);
    EXPECT_EQ(static_cast<CRenderSolidFill*>(editor.GetFillStyle())->GetColor().GetARGB(), 0xFF00FF00u);
    // Only the first object is consulted. It is a group here, so the fill is the current one,
    // although a filled shape follows it.
    CStageObjectList groupFirst;
    groupFirst.Add(background);
    groupFirst.Add(outlined);
    editor.SetSelection(groupFirst, false);
    EXPECT_EQ(editor.GetFillStyle(), editor.GetCurrentFillStyle());
}

}  // namespace

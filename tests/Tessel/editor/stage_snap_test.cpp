/*
 * Checks how a point is pulled to the grid, to guide lines and to motion paths, and how editing a
 * path interacts with the selection. Zoom, snap and ruler switches are written straight into the
 * editor's state, so each table row can set up its own conditions. The snap calls change the
 * coordinates in place, which is why the loops copy them from the row first. The last test also
 * records commands in one list to check their order.
 */
#include <gtest/gtest.h>

#include "Tessel/core/geometry/point_list.h"
#include "Tessel/editor/editor_commands.h"
#include "stage_editor_fixture.h"

namespace {

using stage_test::StageFixture;

class StageSnapTest : public StageFixture {
protected:
    void SetScale(double scale) { editor.GetState()->scale = scale; }
};

TEST_F(StageSnapTest, GridSnapTruncatesTowardZeroWithinTheZoomedTolerance) {
    Open();
    struct Case {
        double scale;
        std::int32_t x;
        std::int32_t expected;
        bool moved;
    };
    // The reach is 220 twips divided by the scale, exclusive: -219 snaps and -220 does not. At 200
    // % it is 110, so 150 stays and 300 goes to 400. A tie takes the larger line, as 200 does.
    // Because the cell is found by truncation, -300 is compared with 0 and not with -400, and
    // stays. The result is true for 0 although the value is unchanged, since it lies on a line.
    const Case cases[] = {
        {1.0, 390, 400, true},  {1.0, 180, 0, true},     {1.0, 200, 400, true},  {1.0, 0, 0, true},
        {2.0, 150, 150, false}, {2.0, 300, 400, true},   {1.0, -100, 0, true},   {1.0, -300, -300, false},
        {1.0, -220, -220, false}, {1.0, -219, 0, true}, {0.1, 1900, 2000, true}, {10.0, 25, 25, false},
    };
    for (const Case& c : cases) {
        SetScale(c.scale);
        std::int32_t x = c.x, y = c.x;  // both axes on the same 400-twip grid
        EXPECT_EQ(editor.SnapToGrid(x, y), c.moved) << c.scale << " " << c.x;
        EXPECT_EQ(x, c.expected) << c.scale << " " << c.x;
        EXPECT_EQ(y, c.expected) << c.scale << " " << c.x;
    }
    // Each axis on its own cell size.
    editor.SetGridSettings({0xC0C0C0, 100, 800});
    SetScale(1.0);
    std::int32_t x = 149, y = 1300;
    // One snapped axis is enough for true. x 149 goes to 100, which is 49 away against 51 for 200.
    EXPECT_TRUE(editor.SnapToGrid(x, y));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 1300);  // 300 from 1600 and 500 from 800: beyond 220
}

TEST_F(StageSnapTest, GuidesSnapToTheNearerAndTheLowerWinsATie) {
    Open();
    // Horizontal guides act on y and vertical guides on x, each axis on its own.
    editor.GetGuides().horizontal = {1000, 1400};
    editor.GetGuides().vertical = {-500};
    struct Case {
        std::int32_t x, y;
        std::int32_t ex, ey;
        bool moved;
    };
    const Case cases[] = {
        {0, 1200, 0, 1000, true},      // both 200 away: the lower
        {0, 1201, 0, 1400, true},      // strictly nearer the upper
        {0, 790, 0, 1000, true},       // 210 below the first
        {0, 1700, 0, 1700, false},     // 300 above the last
        {-600, 5000, -500, 5000, true},
        {-800, 5000, -800, 5000, false},
    };
    for (const Case& c : cases) {
        std::int32_t x = c.x, y = c.y;
        EXPECT_EQ(editor.SnapToGuides(x, y), c.moved) << c.x << "," << c.y;
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
    }
    // The index is that of the first guide not below the value: 1200 lies between 1000 and 1400
    // and gives 1. Past the last guide, or in an empty list, it equals the list's size.
    EXPECT_EQ(editor.GetGuides().FindIndex(1000, true), 0);
    EXPECT_EQ(editor.GetGuides().FindIndex(1200, true), 1);
    EXPECT_EQ(editor.GetGuides().FindIndex(9999, true), 2);
    CGuideLines empty;
    EXPECT_EQ(empty.FindIndex(5, false), 0);
}

TEST_F(StageSnapTest, NearerCandidateWinsGridOnTiesAndHiddenRulersDisableGuides) {
    Open();
    editor.SetSnapToGrid(true);
    CStageEditorState& s = *editor.GetState();
    // The guide sits 10 twips from the grid line at 400, so both are within reach and the distance
    // decides. y 10000 is a multiple of 400 and stays put whether or not the grid is on.
    s.guides.vertical = {390};
    struct Case {
        bool snap, rulers;
        std::int32_t x, y, ex, ey;
    };
    const Case cases[] = {
        {true, true, 385, 10000, 390, 10000},  // guide 5 away beats grid 15 away
        {true, true, 395, 10000, 400, 10000},  // both 5 away: the grid
        {true, false, 385, 10000, 400, 10000}, // rulers hidden: no guides
        {false, true, 385, 10000, 390, 10000},
        {false, false, 385, 10000, 385, 10000},
    };
    for (const Case& c : cases) {
        s.snapToGrid = c.snap;
        s.rulersShown = c.rulers;
        std::int32_t x = c.x, y = c.y;
        editor.SnapPointToGridAndGuides(x, y);
        EXPECT_EQ(x, c.ex) << c.x << " snap " << c.snap << " rulers " << c.rulers;
        EXPECT_EQ(y, c.ey);
    }
}

// A motion path as a chain of quadratic curves.
std::unique_ptr<CPointList> MakePath(std::initializer_list<std::array<std::int32_t, 3>> points) {
    auto list = std::make_unique<CPointList>();
    for (const auto& p : points) {
        auto* node = new CPointList::Node;
        node->x = p[0];
        node->y = p[1];
        node->kind = p[2];
        // Inserting after the last node appends, so the path keeps the order of the given points.
        list->InsertAfter(node, list->Last());
    }
    return list;
}

// Stores the command id with its argument. Registering one vector for two commands makes their
// relative order visible.
std::intptr_t RecordId(void*, void* object, int id, std::intptr_t argument) {
    static_cast<std::vector<std::pair<int, std::intptr_t>>*>(object)->push_back({id, argument});
    return 0;
}

TEST_F(StageSnapTest, MotionPathsSnapForASingleSelectionAndPathEditingIsAnnounced) {
    Open();
    auto near = MakePath({{0, 0, 3}, {500, 0, 4}, {1000, 0, 3}});
    auto far = MakePath({{0, 100, 3}, {500, 100, 4}, {1000, 100, 3}});
    editor.SetMotionPathSource([&](CStagePos l, std::vector<CPointList*>& out) {
        // The farther path comes first on purpose: at y 30 it is 70 away and the other 30, so
        // taking the first match would fail. Other layers get no paths.
        if (l == layer) out = {far.get(), near.get()};
    });
    std::int32_t x = 300, y = 30;
    EXPECT_EQ(editor.SnapToPath(x, y), near.get());
    EXPECT_EQ(y, 0);
    EXPECT_EQ(editor.FindPathAt(300, 30), near.get());
    EXPECT_EQ(editor.FindPathAt(300, 50), nullptr);  // 41 twips at 100 %
    editor.GetState()->scale = 0.5;
    EXPECT_EQ(editor.FindPathAt(300, 40), near.get());
    editor.GetState()->scale = 1.0;

    // SnapPoint uses the paths only with exactly one object selected.
    CStagePos a = AddRectangle(0, 0, 100, 100), b = AddRectangle(200, 0, 300, 100);
    CStageObjectList two;
    two.Add(a);
    two.Add(b);
    editor.SetSelection(two, false);
    x = 300;
    y = 30;
    // With two objects selected the path is ignored and y stays 30, so the next SnapPoint starts
    // from the same height and differs only in the selection.
    editor.SnapPoint(x, y);
    EXPECT_EQ(y, 30);
    CStageObjectList one;
    one.Add(a);
    editor.SetSelection(one, false);
    editor.SnapPoint(x, y);
    EXPECT_EQ(y, 0);

    // A new active path: 1004 with the path, the selection emptied with
    // "Select", one paint; the same path again: nothing.
    std::vector<std::pair<int, std::intptr_t>> dispatched;
    RegisterCommandHandler(kEditorCmdActivePathChanged, &dispatched, RecordId);
    RegisterCommandHandler(kEditorCmdSelectionChanged, &dispatched, RecordId);
    const int paints = window.paints;
    // The selection still holds one object here. That is why the path command is followed by a
    // selection command; the path goes first.
    editor.SetActivePath(near.get());
    ASSERT_EQ(dispatched.size(), 2u);
    EXPECT_EQ(dispatched[0], std::make_pair(1004, reinterpret_cast<std::intptr_t>(near.get())));
    EXPECT_EQ(dispatched[1].first, 1001);
    EXPECT_TRUE(editor.GetSelection().IsEmpty());
    EXPECT_EQ(window.paints, paints + 1);
    editor.SetActivePath(near.get());
    EXPECT_EQ(dispatched.size(), 2u);
    EXPECT_EQ(window.paints, paints + 1);

    // Selecting an object ends path editing: 1004 with null precedes 1001.
    dispatched.clear();
    editor.SetSelection(one, true);
    ASSERT_EQ(dispatched.size(), 2u);
    EXPECT_EQ(dispatched[0], std::make_pair(1004, std::intptr_t{0}));
    EXPECT_EQ(dispatched[1].first, 1001);
    EXPECT_EQ(editor.GetActivePath(), nullptr);
    // Another current layer ends it too.
    editor.SetActivePath(far.get());
    CStagePos other;
    NewStageLayer(other);
    editor.GetRoot()->AddLayer(other);
    editor.SetCurrentLayer(other);
    EXPECT_EQ(editor.GetActivePath(), nullptr);
    // The handlers hold the address of a local vector, so they are removed before it goes out of
    // scope.
    UnregisterCommandHandler(kEditorCmdActivePathChanged, &dispatched);
    UnregisterCommandHandler(kEditorCmdSelectionChanged, &dispatched);
}

}  // namespace

/*
 * Runs the grouping, break-apart, shape-drawing and element-insertion commands through the undo
 * manager on a scene built with the EditTest helpers. The main pattern is to snapshot the scene's
 * streams, execute a command, check the instances and selection, then undo and redo, comparing
 * with the snapshots from before and after. Comparing whole streams catches state that the
 * individual checks do not name, while comparing pointers and ids shows that redo brings back the
 * same objects. Each snapshot has to be taken before the step it is compared across.
 */
#include "Tessel/model/edit_commands/element_commands.h"

#include <gtest/gtest.h>

#include "Tessel/editor/shape_builders.h"
#include "Tessel/model/edit_commands/edit_support.h"
#include "Tessel/model/edit_commands/instance_commands.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/timeline.h"

namespace {

using edit_test::EditTest;
using edit_test::Translation;

class ElementCommandsTest : public EditTest {
protected:
    // The last entry in the scene's instance list is the topmost one. The list must not be empty,
    // since back() is undefined then.
    CInstance* Top() { return Scene().instances.back().get(); }
};

TEST_F(ElementCommandsTest, GroupPlacesTheMembersAroundTheCentreAndUndoRestoresThem) {
    CShapeElement* shape = NewShape(101, 50);
    CInstance* a = AddInstance(shape, 0, "A");
    CInstance* b = AddInstance(NewShape(10), 0, "B");
    CInstance* c = AddInstance(shape, 0, "C");
    c->matrix.translateY = 40;
    RefreshCurrentScene(false);
    Select({a, c});
    const edit_test::Streams before = Snapshot();
    auto group = std::make_unique<CGroupCommand>(GetStageEditor().GetSelection());
    // The clip pointer is fetched while the command is still held here, because the move into
    // Execute leaves group empty.
    CElement* clip = group->GetGroup();
    ASSERT_TRUE(Manager().Execute(std::move(group)));
    ASSERT_TRUE(IsGroupElement(clip));
    EXPECT_EQ(Order(), "B,");
    CInstance* placed = Top();
    EXPECT_EQ(placed->element, clip);
    // Bounds x 0..101, y 0..90: origin (50, 45).
    EXPECT_EQ(placed->matrix.translateX, 50);
    EXPECT_EQ(placed->matrix.translateY, 45);
    const auto& placements = static_cast<CMovieClipElement*>(clip)->GetTimeline()->layers[0]->keyFrames[0]->placements;
    ASSERT_EQ(placements.size(), 2u);
    // Member positions are relative to the clip's origin, topmost member first: C at y 40 becomes
    // 40 - 45 = -5, and A at y 0 becomes -45. The width of 101 has its middle at 50.5, which ends
    // up as 50.
    EXPECT_EQ(placements[0]->GetFrame(0)->matrix.translateX, -50);
    EXPECT_EQ(placements[0]->GetFrame(0)->matrix.translateY, -5);
    EXPECT_EQ(placements[1]->GetFrame(0)->matrix.translateY, -45);
    EXPECT_EQ(Selected(), std::vector<CInstance*>{placed});
    const edit_test::Streams after = Snapshot();
    const CElementId id = clip->elementId;

    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Order(), "A,B,C");
    EXPECT_EQ(Snapshot(), before);
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(Top()->element, clip);
    EXPECT_EQ(clip->elementId, id);
    EXPECT_EQ(Snapshot(), after);
    (void)b;
}

TEST_F(ElementCommandsTest, BreakApartOfAGroupPlacesItsMembersOnTopSelected) {
    auto* clip = new CMovieClipElement;
    clip->isGroup = true;
    clip->GetTimeline()->flags = CTimeline::kGroupTimeline;
    CKeyFrame* key = clip->GetTimeline()->AddLayer(std::make_unique<CLayer>("Group", 1))->keyFrames[0].get();
    CShapeElement* shape = NewShape(20);
    for (int i = 0; i < 3; ++i) key->AddPlacement(shape, Translation(i * 100), CCxform(), 0, nullptr);
    Symbols().AddRef(clip);
    AddInstance(NewShape(10), 0, "below");
    CInstance* group = AddInstance(clip, 1000, "group");
    RefreshCurrentScene(false);
    ASSERT_TRUE(IsGroupOrTextItem(CStagePos(group->stageObject)));
    ASSERT_FALSE(IsGroupOrTextItem(CStagePos(Scene().instances[0]->stageObject)));

    const edit_test::Streams before = Snapshot();
    ASSERT_TRUE(Manager().Execute(std::make_unique<CBreakApartCommand>(CStagePos(group->stageObject))));
    ASSERT_EQ(Scene().instances.size(), 4u);
    // Each piece takes the group's offset plus its own, so the three land at 1000, 1100 and 1200,
    // above the untouched instance at index 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Scene().instances[static_cast<std::size_t>(i + 1)]->element, shape);
        EXPECT_EQ(Scene().instances[static_cast<std::size_t>(i + 1)]->matrix.translateX, 1000 + i * 100);
    }
    EXPECT_EQ(Selected().size(), 3u);
    const edit_test::Streams after = Snapshot();
    // Addresses are recorded so that the redo can be told apart from one that builds equal but new
    // instances.
    std::vector<CInstance*> pieces;
    for (std::size_t i = 1; i < 4; ++i) pieces.push_back(Scene().instances[i].get());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Order(), "below,group");
    EXPECT_EQ(Snapshot(), before);
    ASSERT_TRUE(Manager().Redo());
    // The same instances come back.
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(Scene().instances[i].get(), pieces[i - 1]);
    EXPECT_EQ(Snapshot(), after);
}

TEST_F(ElementCommandsTest, DrawShapeAndInsertElementAddANamedElementOnTop) {
    CStagePos drawn;
    BuildRectangleShape(drawn, 0, 0, 400, 200, nullptr, nullptr, true);
    CAffineMatrix m;
    m.tx = 300;
    drawn.SetMatrix(m);
    const edit_test::Streams before = Snapshot();
    ASSERT_TRUE(Manager().Execute(std::make_unique<CDrawShapeCommand>(drawn)));
    CElement* shape = Top()->element;
    EXPECT_EQ(Top()->matrix.translateX, 300);
    // With a start position of 0, rfind can match at the beginning of the name and nowhere else,
    // so this is a prefix test.
    EXPECT_EQ(shape->name.rfind("Symbol", 0), 0u) << shape->name;
    EXPECT_EQ(Symbols().GetCount(shape), 1);
    const CElementId id = shape->elementId;
    const edit_test::Streams after = Snapshot();
    ASSERT_TRUE(Manager().Undo());
    EXPECT_TRUE(Scene().instances.empty());
    EXPECT_EQ(Snapshot(), before);
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(Top()->element, shape);
    EXPECT_EQ(shape->elementId, id);
    EXPECT_EQ(Snapshot(), after);

    CShapeElement* text = NewShape(30, 30, false);
    text->matrix.translateX = 77;
    // Empties the recorded window calls, so that the next Take returns just what the insertion
    // caused.
    windows.Take();
    ASSERT_TRUE(Manager().Execute(std::make_unique<CInsertElementCommand>(text)));
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SetTool 0 notify"});
    EXPECT_EQ(Top()->element, text);
    EXPECT_EQ(Top()->matrix.translateX, 77);
    EXPECT_EQ(Selected(), std::vector<CInstance*>{Top()});
    // The first undo takes back the insertion and the second the drawing; Clear then drops both
    // commands.
    ASSERT_TRUE(Manager().Undo());
    // Undone and cut off: the element goes with the discarded command.
    ASSERT_TRUE(Manager().Undo());
    Manager().Clear();
}

}  // namespace

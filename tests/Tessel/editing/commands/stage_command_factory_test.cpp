/*
 * Checks that a single click which strokes an edge or fills a region goes through the command
 * manager as exactly one command that undo can take back. Each test starts from the same
 * unselected rectangle; clicks land on its left edge, at its centre or far outside it, and the
 * outcome is read from the editor's return value, the undo position and snapshots of the document.
 */
#include "Tessel/editing/commands/stage_command_factory.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editor/stage/shape_drawing.h"

namespace {

using edit_test::EditTest;

// The stage editor's one-click edits with this library's commands installed.
class StageCommandFactoryTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        InstallEditCommandHooks();
        // A 1000 x 500 filled rectangle at the stage's origin, in the form a
        // loaded shape takes, nothing selected.
        CShapeElement* shape = NewShape(1000, 500);
        StoreDrawingInShape(CStagePos(shape->displayObject), shape);
        AddInstance(shape, 0, "R");
        RefreshCurrentScene(false);
        GetStageEditor().SetSelection(CStageObjectList(), false);
    }
    void TearDown() override {
        GetStageEditor().SetCommandFactory(nullptr);
        EditTest::TearDown();
    }
    // The commands that undo can take back.
    int Undoable() {
        // The current position is the last command done, or the end of the history when none is.
        // With two commands recorded and the second undone, it is the first: distance 0 plus 1
        // gives 1, where the history's size would give 2.
        const auto current = Manager().GetCurrent();
        if (current == Manager().GetEnd()) return 0;
        return static_cast<int>(std::distance(Manager().GetHistory().begin(), current)) + 1;
    }
};

TEST_F(StageCommandFactoryTest, OneClickIsOneUndoableCommandThatUndoRestores) {
    struct Case {
        const char* name;
        std::int32_t type;
        std::function<bool()> click;
    };
    const Case cases[] = {
        {"stroke an edge", kStrokeShapesCommandType,
         [] {
             GetStageEditor().SetLineStyle(new CRenderLineStyle(40, CColor{255, 0, 0, 255}));
             return GetStageEditor().StrokeEdgeAt(0, 250);
         }},
        {"fill a region", kFillShapesCommandType,
         [] {
             GetStageEditor().SetFillStyle(new CRenderSolidFill(0xFF00FF00u));
             return GetStageEditor().FillRegionAt(500, 250);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int undoable = Undoable();
        // An ASSERT that fails in here leaves only the lambda, not the test body.
        CheckUndoRedoOf([&] {
            ASSERT_TRUE(c.click());
            ASSERT_EQ(Undoable(), undoable + 1);
            EXPECT_EQ(Manager().GetCommandType(Manager().GetCurrent()), c.type);
        });
        ASSERT_TRUE(Manager().Undo());  // the next case starts from the plain rectangle
    }
}

TEST_F(StageCommandFactoryTest, ClicksBesideTheShapeRunNothing) {
    const edit_test::Streams before = Snapshot();
    EXPECT_FALSE(GetStageEditor().StrokeEdgeAt(5000, 5000));
    EXPECT_FALSE(GetStageEditor().FillRegionAt(5000, 5000));
    EXPECT_EQ(Undoable(), 0);
    // A refused click must also leave the document's streams unchanged, not just the history.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(StageCommandFactoryTest, FillableRegionIsAShapeThatCanTakeTheFill) {
    GetStageEditor().SetFillStyle(new CRenderSolidFill(0xFF00FF00u));
    EXPECT_TRUE(GetStageEditor().IsOverFillableRegion(500, 250));
    EXPECT_FALSE(GetStageEditor().IsOverFillableRegion(5000, 5000));
}

}  // namespace

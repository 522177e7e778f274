/*
 * Runs scene background and scene rename commands through the command manager and checks the scene
 * after execute, undo and redo. The commands work on raw pointers to the scene and its instances,
 * so the tests compare addresses to see that the same objects are used and given back, not copies.
 */
#include "Tessel/editing/commands/background_commands.h"

#include <gtest/gtest.h>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/scene_commands.h"

namespace {

using edit_test::EditTest;
using edit_test::SignalRecorder;

class BackgroundCommandTest : public EditTest {
protected:
    CScene& Main() { return static_cast<CScene&>(Scene()); }
};

TEST_F(BackgroundCommandTest, InstallingTakesTheInstanceAndUndoGivesItBack) {
    std::vector<CInstance*> placed = AddInstances({"a", "b"});
    auto composite = std::make_unique<CCompositeCommand>(CSetSceneBackgroundCommand::kType);
    // Comes first so that the instance has left the scene's list before the background takes it;
    // otherwise it would be in both places at once.
    composite->AppendCommand(std::make_unique<CRemoveInstancesCommand>(placed[0], false));
    composite->AppendCommand(
        std::make_unique<CSetSceneBackgroundCommand>(&Main(), placed[0], CSceneBackground::kTopRight, true));
    CheckUndoRedo(std::move(composite));
    ASSERT_NE(Main().background, nullptr);
    EXPECT_EQ(Main().background->GetContent(), placed[0]);
    EXPECT_EQ(Main().background->mode, CSceneBackground::kTopRight);
    EXPECT_EQ(Order(), "b");
    // The stage shows the background under the instances.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Main().background, nullptr);
    EXPECT_EQ(Order(), "a,b");
}

TEST_F(BackgroundCommandTest, RemovingAndUndoingBringsBackTheSameBackground) {
    std::vector<CInstance*> placed = AddInstances({"a"});
    Main().background = std::make_unique<CSceneBackground>();
    Main().background->mode = CSceneBackground::kCentered;
    // Kept to compare after undo: the command has to hold on to the removed background, since the
    // scene's pointer is null in between.
    CSceneBackground* background = Main().background.get();
    CInstance* content = background->GetContent();
    ASSERT_TRUE(Manager().Execute(std::make_unique<CSetSceneBackgroundCommand>(&Main())));
    EXPECT_EQ(Main().background, nullptr);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Main().background.get(), background);
    EXPECT_EQ(background->GetContent(), content);
    EXPECT_EQ(background->mode, CSceneBackground::kCentered);
    (void)placed;
}

TEST_F(BackgroundCommandTest, RenamingASceneNotifiesAndUndoes) {
    SignalRecorder signals({"ModifyCurrentScene2"});
    Scene().name = "Old";
    CheckUndoRedo(std::make_unique<CRenameSceneCommand>(&Scene(), "New"));
    EXPECT_EQ(Scene().name, "New");
    // Take also empties the recorder, so the check after the undo sees that undo's signal alone.
    EXPECT_FALSE(signals.Take().empty());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Scene().name, "Old");
    EXPECT_EQ(signals.Take(), std::vector<std::string>{"ModifyCurrentScene2"});
}

}  // namespace

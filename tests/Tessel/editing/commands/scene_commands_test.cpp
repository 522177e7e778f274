/*
 * Runs the commands that insert, remove and switch scenes and that edit a scene's sounds, and
 * checks the document after execute, undo and redo. The fixture builds a small named set of scenes
 * and sounds and teaches the window recorder to turn pointers into those names, so expected window
 * calls can be written as text. Commands go through Manager(), and the tests then compare name
 * lists, current scene pointers, window calls and signals. Take() returns what was recorded since
 * the last call, so its position decides which commands a check covers.
 */
#include "Tessel/editing/commands/scene_commands.h"

#include <gtest/gtest.h>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/model/elements/sound_info.h"

namespace {

using edit_test::EditTest;
using edit_test::SignalRecorder;

// SetUpScenes is not run automatically. A test calls it once per document, since each call appends
// further scenes and sounds.
class SceneCommandsTest : public EditTest {
protected:
    // Main scenes M1 (the first, current), M2, M3; background scenes B1, B2;
    // sounds s1, s2, s3 on M1.
    void SetUpScenes() {
        // A new document already has one scene, so that one is renamed and only two are added.
        Movie().scenes[0]->name = "M1";
        for (const char* name : {"M2", "M3"}) {
            auto scene = std::make_unique<CScene>(&Movie());
            scene->name = name;
            Movie().scenes.push_back(std::move(scene));
        }
        for (const char* name : {"B1", "B2"}) {
            auto scene = std::make_unique<CBkScene>();
            scene->name = name;
            Movie().bkScenes.push_back(std::move(scene));
        }
        for (const char* name : {"s1", "s2", "s3"}) {
            auto sound = std::make_unique<CSceneSound>();
            sound->name = name;
            // A recognisable start value, which the timing test expects to see again after undo.
            sound->startFrame = 3;
            Scene().sounds.push_back(std::move(sound));
        }
        // The pointer is only compared with the lists as they stand at the time of the call, never
        // followed. One that is in no list gives "?". Sounds are looked up in the first main
        // scene, which is M1 only while M1 has not been removed.
        windows.nameOf = [this](const void* p) -> std::string {
            for (const auto& s : Movie().scenes)
                if (s.get() == p) return s->name;
            for (const auto& s : Movie().bkScenes)
                if (s.get() == p) return s->name;
            for (const auto& s : Movie().scenes[0]->sounds)
                if (s.get() == p) return s->name;
            return p ? "?" : "null";
        };
    }
    // The index is the present position, so after a removal the same number means another sound.
    CSceneSound* Sound(int i) { return Scene().sounds[static_cast<std::size_t>(i)].get(); }
    std::string Names(bool background) {
        std::string out;
        auto add = [&](const std::string& name) { out += (out.empty() ? "" : ",") + name; };
        if (background)
            for (const auto& s : Movie().bkScenes) add(s->name);
        else
            for (const auto& s : Movie().scenes) add(s->name);
        return out;
    }
    std::string SoundNames() {
        std::string out;
        for (const auto& s : Scene().sounds) out += (out.empty() ? "" : ",") + s->name;
        return out;
    }
};

TEST_F(SceneCommandsTest, UndoAndRedoRestoreTheSavedDocument) {
    struct Case {
        const char* name;
        // Commands are built by a function because they take pointers into the document, and each
        // case gets a new document inside the loop.
        std::function<std::unique_ptr<CCommand>()> make;
    };
    const std::vector<Case> cases = {
        {"insert scene", [] { return std::make_unique<CInsertSceneCommand>("New", 1); }},
        {"insert background scene", [] { return std::make_unique<CInsertBkSceneCommand>("NewB", 0); }},
        {"remove scene", [&] { return std::make_unique<CRemoveSceneCommand>(Movie().scenes[1].get(), true); }},
        {"remove background scene",
         [&] { return std::make_unique<CRemoveSceneCommand>(Movie().bkScenes[0].get(), true); }},
        {"add sound", [] { return std::make_unique<CAddSceneSoundCommand>(std::make_unique<CSceneSound>()); }},
        {"remove sound", [&] { return std::make_unique<CRemoveSceneSoundCommand>(Sound(1)); }},
        {"remove all sounds", [] { return std::make_unique<CRemoveSceneSoundsCommand>(); }},
        {"sound timing",
         [&] {
             // The address of a local is passed, so the constructor has to read the value. The
             // local is gone by the time the command executes.
             const std::int32_t length = 40;
             return std::make_unique<CSetSceneSoundTimingCommand>(Sound(0), 9, &length);
         }},
        {"delete the current scene",
         [&] {
             auto composite = std::make_unique<CCompositeCommand>(194);
             // The switch comes first, so that the scene being removed is no longer the current
             // one when its removal runs.
             composite->AppendCommand(std::make_unique<CSetCurrentSceneCommand>(Movie().scenes[1].get(), false, false));
             composite->AppendCommand(std::make_unique<CRemoveSceneCommand>(Movie().scenes[0].get(), true));
             return composite;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewDocument();
        SetUpScenes();
        CheckUndoRedo(c.make());
    }
}

// In these calls the second argument is true when the target is a background scene, and the third
// when the scene being left is one. Steps merge only when both are main scenes here, and only a
// change of kind selects a tab: 1 for background, 0 for main.
TEST_F(SceneCommandsTest, SwitchesWithinAKindMergeAndAcrossKindsShowTheOtherList) {
    SetUpScenes();
    CScene* m1 = Movie().scenes[0].get();
    SignalRecorder signals({"ChangeCurrentScene2", "ScenePropSet", "BkScenePropSet"});
    ASSERT_TRUE(Manager().Execute(std::make_unique<CSetCurrentSceneCommand>(Movie().scenes[1].get(), false, false)));
    ASSERT_TRUE(Manager().Execute(std::make_unique<CSetCurrentSceneCommand>(Movie().scenes[2].get(), false, false)));
    EXPECT_EQ(Manager().GetHistory().size(), 1u);
    EXPECT_EQ(Movie().currentScene->name, "M3");
    EXPECT_EQ(Movie().lastMainScene->name, "M3");
    // Merging joins the history entries but not the signals, so each of the two switches sends its
    // own pair.
    EXPECT_EQ(signals.Take(), (std::vector<std::string>{"ChangeCurrentScene2", "ScenePropSet", "ChangeCurrentScene2",
                                                        "ScenePropSet"}));
    // The merged step goes from M1 to M3, so a single undo skips M2.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Movie().currentScene, m1);

    // Executing after the undo drops the undone step. The history therefore holds two entries
    // further down, not three.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CSetCurrentSceneCommand>(Movie().bkScenes[1].get(), true, false)));
    EXPECT_EQ(Movie().lastBkScene->name, "B2");
    // The last main and the last background scene are remembered separately, so going to B2 leaves
    // M1 as the main scene to return to.
    EXPECT_EQ(Movie().lastMainScene, m1);
    ASSERT_TRUE(Manager().Execute(std::make_unique<CSetCurrentSceneCommand>(m1, false, true)));
    EXPECT_EQ(Manager().GetHistory().size(), 2u);
    EXPECT_EQ(windows.Take(), (std::vector<std::string>{"SelectTab 1", "SelectTab 0"}));
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Movie().currentScene->name, "B2");
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SelectTab 1"});
    // The stage shows the scene that is current.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Movie().currentScene, m1);
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SelectTab 0"});
}

TEST_F(SceneCommandsTest, DeletingTheCurrentSceneAndUndoingPutsItBackCurrent) {
    SetUpScenes();
    CScene* m1 = Movie().scenes[0].get();
    AddInstances({"A"});
    auto composite = std::make_unique<CCompositeCommand>(194);
    composite->AppendCommand(std::make_unique<CSetCurrentSceneCommand>(Movie().scenes[1].get(), false, false));
    composite->AppendCommand(std::make_unique<CRemoveSceneCommand>(m1, true));
    // Empties the record, so that the next check sees only the calls made by the composite.
    windows.Take();
    ASSERT_TRUE(Manager().Execute(std::move(composite)));
    EXPECT_EQ(Names(false), "M2,M3");
    EXPECT_EQ(Movie().currentScene->name, "M2");
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"DeleteItem 1 0"});
    // The parts must be undone backwards: M1 has to be in the list again before it can become
    // current.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Names(false), "M1,M2,M3");
    // The pointer is the one taken at the start, so the command kept the removed scene itself and
    // did not rebuild it.
    EXPECT_EQ(Movie().currentScene, m1);
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"InsertScene 1 0 M1"});
    ASSERT_TRUE(Manager().Redo());
    // Discarded while executed: the scene goes with the command.
    Manager().Clear();
    EXPECT_EQ(Names(false), "M2,M3");
}

TEST_F(SceneCommandsTest, InsertIndexPastTheEndAppendsAndAnUndoneInsertIsDiscarded) {
    SetUpScenes();
    ASSERT_TRUE(Manager().Execute(std::make_unique<CInsertSceneCommand>("Far", 9)));
    EXPECT_EQ(Names(false), "M1,M2,M3,Far");
    // The requested index 9 is cut to the list's end. With three scenes present, the new one lands
    // at position 3, and that is the number the window gets.
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"InsertScene 1 3 Far"});
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Names(false), "M1,M2,M3");
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"DeleteItem 1 3"});
    ASSERT_TRUE(Manager().Execute(std::make_unique<CInsertBkSceneCommand>("Front", 0)));
    EXPECT_EQ(Names(true), "Front,B1,B2");
    // A new command after an undo discards what could have been redone, so "Far" cannot come back.
    EXPECT_FALSE(Manager().CanRedo());
}

TEST_F(SceneCommandsTest, RemovingSoundsMovesTheTimelineSelection) {
    SetUpScenes();
    SignalRecorder signals({"ChangeSceneSound"});
    // Removing the last sound has no successor to select, so the selection falls back to the one
    // before it. Undo then selects the sound that returned.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CRemoveSceneSoundCommand>(Sound(2))));
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SelectSceneSound s2"});
    EXPECT_EQ(SoundNames(), "s1,s2");
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(SoundNames(), "s1,s2,s3");
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SelectSceneSound s3"});

    ASSERT_TRUE(Manager().Execute(std::make_unique<CRemoveSceneSoundCommand>(Sound(0))));
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SelectSceneSound s2"});
    // The list is now s2,s3, so this removes s3 and selects s2. The next line removes s2, the only
    // sound left, which clears the selection.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CRemoveSceneSoundCommand>(Sound(1))));
    ASSERT_TRUE(Manager().Execute(std::make_unique<CRemoveSceneSoundCommand>(Sound(0))));
    EXPECT_EQ(windows.Take(), (std::vector<std::string>{"SelectSceneSound s2", "ClearSelection"}));
    // Undone in reverse, each sound goes back before its former successor.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(SoundNames(), "s1,s2,s3");
    // One removal and its undo give 2 signals, and three removals with three undos give 6 more.
    EXPECT_EQ(signals.Take().size(), 8u);
    windows.Take();

    ASSERT_TRUE(Manager().Execute(std::make_unique<CRemoveSceneSoundsCommand>()));
    EXPECT_EQ(SoundNames(), "");
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(SoundNames(), "s1,s2,s3");
    EXPECT_EQ(windows.Take(), (std::vector<std::string>{"ClearSelection", "SelectSoundRow"}));

    const std::int32_t length = 12;
    ASSERT_TRUE(Manager().Execute(std::make_unique<CSetSceneSoundTimingCommand>(Sound(1), 20, &length)));
    EXPECT_EQ(Sound(1)->startFrame, 20);
    EXPECT_EQ(Sound(1)->frameCount, 12);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Sound(1)->startFrame, 3);
    // The fixture never sets frameCount, so -1 is the value a new CSceneSound starts with.
    EXPECT_EQ(Sound(1)->frameCount, -1);
}

TEST_F(SceneCommandsTest, TemplateSoundExchangesTheElement) {
    CSoundInfo settings;
    CElement* first = NewShape(10);
    CElement* second = NewShape(20);
    settings.sound = first;
    ASSERT_TRUE(Manager().Execute(std::make_unique<CReplaceTemplateSoundCommand>(second, &settings)));
    EXPECT_EQ(settings.sound, second);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(settings.sound, first);
    // The command was given the address of the local settings, so it is dropped before that
    // variable goes out of scope.
    Manager().Clear();
}

}  // namespace

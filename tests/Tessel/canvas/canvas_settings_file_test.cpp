// Save and Apply Effect Settings from the canvas with the real effect pack:
// the file lands in the per-user folder under the trimmed name, outside
// readers find its streams, and applying it is one undo step.
#include <gtest/gtest.h>

#include "Tessel/canvas/canvas_commands.h"
#include "Tessel/canvas/canvas_support.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/export/export_support.h"
#include "support/external_tools.h"

namespace {

namespace fs = std::filesystem;

const CLSID kBigBang = MakeGuid("{67542D72-BE52-437E-89A1-F5800917EF63}");

class CanvasSettingsFileTest : public export_test::ExportTest {
protected:
    // The process id in the folder name keeps test processes running at the same time from sharing
    // saved settings. The variable is set before the base set-up, so code that reads it from there
    // on gets the test's folder.
    void SetUp() override {
        ::setenv("TESSEL_DATA_HOME", (fs::temp_directory_path() / ("tessel-canvas-data-" + std::to_string(::getpid())))
                                         .c_str(), 1);
        ExportTest::SetUp();
        InstallDocumentStageHooks();
        ASSERT_TRUE(doc_->OnNewDocument());
        movie_ = doc_->GetMovie();
        SetCanvasWindows(&canvas_);
    }
    void TearDown() override {
        // Takes the pointer to canvas_ back before the fixture, which owns that object, is
        // destroyed.
        SetCanvasWindows(nullptr);
        // Must run while TESSEL_DATA_HOME is still set, because the folder is looked up again here
        // and the removal has to hit the test's own one.
        fs::remove_all(GetEffectSettingsFolder());
        ExportTest::TearDown();
        ::unsetenv("TESSEL_DATA_HOME");
    }
    static void SelectOnly(CInstance& instance) {
        CStageObjectList list;
        list.Add(CStagePos(instance.stageObject));
        GetStageEditor().SetSelection(list, false);
    }
    canvas_test::RecordingCanvasWindows canvas_;
};

TEST_F(CanvasSettingsFileTest, SavedSettingsAreReadByOutsideToolsAndApplyAsOneStep) {
    CScene& scene = static_cast<CScene&>(*movie_->currentScene);
    CInstance& source = Place(scene, NewShape("box"), "Boom", 400, 400);
    CEffectInstance& effect = AddEffect(source, kBigBang, 0, 12);
    ASSERT_TRUE(effect.generator) << "the effect pack is not registered in the build tree";
    CInstance& target = Place(scene, NewShape("other"), "target", 2400, 400);
    RefreshCurrentScene(false);
    SelectOnly(source);
    ASSERT_TRUE(CanSaveEffectSettings());
    // Two blanks on each side and one inside: the file expected below is "Big Bang.zvd", so the
    // outer blanks go and the inner one stays.
    canvas_.typed = {"  Big Bang  "};
    SaveEffectSettingsCommand();
    const fs::path file = GetEffectSettingsFolder() / "Big Bang.zvd";
    ASSERT_TRUE(fs::exists(file)) << (sink_.messages.empty() ? "" : sink_.messages.back());

    // Prints the stream paths sorted and separated by blanks. Error output is merged in, so a
    // failed import shows up in the text and can be told from a wrong listing.
    const std::string listing =
        test_support::RunCommand("/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                                 "print(' '.join(sorted('/'.join(e) for e in o.listdir())))\" " +
                                 test_support::ShellQuote(file) + " 2>&1")
            .output;
    if (listing.find("No module named") != std::string::npos) TESSEL_MISSING_TOOL("python3-olefile");
    EXPECT_EQ(listing, "demo info\n");

    // Applying works on the stage selection, so it has to move from the source to the target
    // first.
    SelectOnly(target);
    canvas_.settingsFile = file.string();
    CCommandManager& history = GetStageEditor().GetCommandManager();
    ApplyEffectSettingsCommand();
    ASSERT_EQ(target.effects.size(), 1u);
    EXPECT_EQ(target.effects[0]->clsid, kBigBang);
    // A single Undo has to empty the list again; had applying pushed a further step after adding
    // the effect, the effect would still be there.
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(target.effects.empty());
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(target.effects.size(), 1u);
}

}  // namespace

// The program's composition root, started as the program starts it
// (offscreen, with a fresh profile): every interface it leaves to a stand-in
// must be one of the known stand-ins below, each waiting for its window.
// An interface installed since, or a stand-in nobody listed, fails. What the
// main window lends the controls inside it is all there.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Tessel/app/app_host.h"
#include "Tessel/app/command_line.h"
#include "Tessel/app/main_frame.h"
#include "Tessel/app/tessel_app.h"
#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/player/shockwave_flash.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace {

// The interfaces the program does not install yet, with the window (or the
// part of the program) each waits for. It shrinks as those land.
const std::map<std::string, std::string>& KnownStandIns() {
    static const std::map<std::string, std::string> known = {
        {"ISoundDialogs::ShowProperties", "the scene sound's Properties sheet"},
        {"CStageEditor::SetBackgroundSceneDrawer", "the background scenes drawn under the stage"},
        {"CStageEditor::SetMotionPathSource", "the on-stage motion path editor (snapping to paths)"},
        {"IEditWindows::IsTextEditing", "the in-place text editor's edit commands"},
        {"IEditWindows::TextEditorHasSelection", "the in-place text editor's edit commands"},
        {"IEditWindows::TextEditorCanPaste", "the in-place text editor's edit commands"},
        {"IEditWindows::TextEditorCopy", "the in-place text editor's edit commands"},
        {"IEditWindows::TextEditorCut", "the in-place text editor's edit commands"},
        {"IEditWindows::TextEditorPaste", "the in-place text editor's edit commands"},
        {"IEditWindows::TextEditorDelete", "the in-place text editor's edit commands"},
    };
    return known;
}

class CompositionRoot : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("tessel-root-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        for (const char* name : {"TESSEL_CONFIG_HOME", "TESSEL_DATA_HOME", "TESSEL_CACHE_HOME", "TESSEL_TEMP_HOME"}) {
            const fs::path folder = m_folder / name;
            fs::create_directories(folder);
            ::setenv(name, folder.c_str(), 1);
        }
    }
    void TearDown() override { fs::remove_all(m_folder); }

private:
    fs::path m_folder;
};

// The names in `names` that `known` lacks.
std::vector<std::string> Missing(const std::vector<std::string>& names, const std::map<std::string, std::string>& known) {
    std::vector<std::string> out;
    for (const std::string& name : names)
        if (!known.count(name)) out.push_back(name);
    return out;
}

TEST_F(CompositionRoot, EveryStandInLeftIsAKnownOneWaitingForItsWindow) {
    static int argc = 1;
    static char name[] = "stand_ins_tests";
    static char* argv[] = {name, nullptr};
    PrepareWebEngine();
    QApplication qtApp(argc, argv);
    // A first start opens New From Template; the list is what this test is
    // about, not that dialog.
    GetAppProfile().WriteProfileInt("Templates", "Show at Startup", 0);

    // Registered by the files that keep them, and before start-up answered by
    // their stand-ins.
    const std::vector<std::string> all = ListInstallables();
    const std::vector<std::string> before = ListStandIns();
    for (const char* expected : {"SetEditWindows", "SetMessageSink", "CStageEditor::SetCommandFactory",
                                 "SetActionDecompilerFactory", "SetFlashPlayerFactory", "SetVectorConverter"}) {
        EXPECT_NE(std::find(all.begin(), all.end(), expected), all.end()) << expected;
        EXPECT_NE(std::find(before.begin(), before.end(), expected), before.end()) << expected;
    }

    CQtAppHost host;
    CTesselApp app(host);
    ASSERT_EQ(app.InitInstance(ParseCommandLine({})), CTesselApp::Outcome::RunWithWindow);

    const std::vector<std::string> standIns = ListStandIns();
    for (const std::string& standIn : Missing(standIns, KnownStandIns()))
        ADD_FAILURE() << "stand-in not in the table of known ones: " << standIn;
    for (const auto& [known, window] : KnownStandIns())
        if (std::find(standIns.begin(), standIns.end(), known) == standIns.end())
            ADD_FAILURE() << "installed now, take it off the table: " << known << " (" << window << ")";

    const CWindowServices* lent = FindWindowServices(host.GetFrame());
    ASSERT_NE(lent, nullptr);
    EXPECT_NE(lent->colorPopup, nullptr);
    EXPECT_NE(lent->fontPreview, nullptr);
    EXPECT_NE(lent->paramValues, nullptr);
    EXPECT_NE(lent->scriptContext, nullptr);
    EXPECT_TRUE(lent->showHelp);
    EXPECT_TRUE(lent->templateSheet);
    EXPECT_NE(lent->resourceInserter, nullptr);

    app.ExitInstance();
    FreeAppOptions();
}

}  // namespace

// The program's composition root, started as the program starts it
// (offscreen, with a fresh profile): it installs every window-side interface,
// so any stand-in left answering fails. The edit commands reach the frame's
// windows (the in-place text editor among them), the timeline's sounds their
// Properties sheet, and what the main window lends the controls inside it is
// all there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/app/app_host.h"
#include "Tessel/app/app_windows.h"
#include "Tessel/app/command_line.h"
#include "Tessel/app/main_frame.h"
#include "Tessel/app/preview_server.h"
#include "Tessel/app/tessel_app.h"
#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/player/shockwave_flash.h"
#include "Tessel/ui/timeline/effect_bar.h"
#include "platform/profile.h"
#include "support/deadline.h"

namespace fs = std::filesystem;

namespace {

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

TEST_F(CompositionRoot, EveryWindowSideInterfaceIsInstalled) {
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

    for (const std::string& standIn : ListStandIns()) ADD_FAILURE() << "left to its stand-in: " << standIn;
    EXPECT_NE(dynamic_cast<CAppEditWindows*>(&GetEditWindows()), nullptr);
    CEffectBar* timeline = CEffectBar::Find();
    ASSERT_NE(timeline, nullptr);
    EXPECT_NE(dynamic_cast<CAppSoundDialogs*>(timeline->GetTimeline()->GetSoundDialogs()), nullptr);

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

// The movie server goes while a browser still holds a connection to it (the
// program quits with a preview's page loading): the connection ends without
// its handler, which would reach the server's freed members.
TEST(PreviewServer, GoesWithAConnectionStillOpen) {
    // An event loop of its own when the program has none at this point.
    std::unique_ptr<QCoreApplication> events;
    static int argc = 1;
    static char name[] = "stand_ins_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) events = std::make_unique<QCoreApplication>(argc, argv);
    auto server = std::make_unique<CPreviewServer>(std::string());
    ASSERT_TRUE(server->Start());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server->GetPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    // The server takes the connection when its event comes.
    const auto end = std::chrono::steady_clock::now() + test_support::Scaled(std::chrono::milliseconds(5000));
    while (server->GetOpenConnections() == 0 && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(server->GetOpenConnections(), 1u);
    server.reset();
    QCoreApplication::processEvents();
    client.abort();
    QCoreApplication::processEvents();
}

// The preview window with the real player under Xvfb: an exported movie
// whose script calls FSCommand "trace", trace() and FSCommand "fullscreen"
// plays in the window; both lines reach the Output pane, the window goes full
// screen and its picture is the test player's picture of the movie at that
// size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Tessel/app/preview_server.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/signals.h"
#include "Tessel/swf/compile/output_pane.h"
#include "Tessel/swf/export/export_entry.h"
#include "Tessel/ui/preview_dlg.h"
#include "Tessel/ui/shockwave_flash.h"
#include "platform/profile.h"
#include "support/external_tools.h"

// The web engine's own allocator frees some of its objects with sizes the address checker
// does not see them allocated with, and its script engine keeps objects allocated from
// generated code that no stack can name (so no suppression by library can match them); both
// are inside the engine. This program's side of the window is leak-checked by the offscreen
// tests, which drive it through a fake player.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:preview_player_tests\n"; }

namespace fs = std::filesystem;
using test_support::RunCommand;
using test_support::ShellQuote;

namespace {

class RecordingPane : public IOutputPane {
public:
    void ShowBar(int code) override { shows.push_back(code); }
    void ClearAll() override {}
    void Print(const std::string& text) override { lines.push_back(text); }
    std::vector<int> shows;
    std::vector<std::string> lines;
};

// The movie: a red square on white, and the three calls on its first frame.
fs::path ExportMovie(const fs::path& folder) {
    RegisterStartupSignals();
    CTesselDoc document;
    EXPECT_TRUE(document.OnNewDocument());
    CMovie* movie = document.GetMovie();
    movie->width = 320;
    movie->height = 240;
    CScene& scene = *movie->scenes.at(0);
    scene.totalFrames = 1;
    scene.enterScript =
        "fscommand(\"trace\", \"from fscommand\"); trace(\"from trace\"); fscommand(\"fullscreen\", \"true\"); "
        "this.createEmptyMovieClip(\"box\", 1); box.beginFill(0xFF0000); box.moveTo(40, 40); box.lineTo(200, 40); "
        "box.lineTo(200, 160); box.lineTo(40, 160); box.endFill(); stop();";
    fs::path path = folder / "played.swf";
    EXPECT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
    return path;
}

TEST(PreviewPlayer, PlaysTheMovieWithItsCommandsUnderXvfb) {
    fs::path folder = fs::temp_directory_path() / ("tessel-preview-player-" + std::to_string(::getpid()));
    if (!std::getenv("TESSEL_PREVIEW_PLAYER_INNER")) {
        if (!test_support::HaveCommand("xvfb-run")) TESSEL_MISSING_TOOL("xvfb-run");
        if (FindRuffleFolder().empty()) TESSEL_MISSING_TOOL("the bundled player (.deps/ruffle)");
        // The window needs a display of its own.
        std::string self = fs::read_symlink("/proc/self/exe").string();
        auto run = RunCommand("TESSEL_PREVIEW_PLAYER_INNER=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1024x768x24' " +
                              ShellQuote(self) + " --gtest_filter=PreviewPlayer.* 2>&1");
        ASSERT_EQ(run.status, 0) << run.output.substr(run.output.size() > 6000 ? run.output.size() - 6000 : 0);
        return;
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    GetAppProfile().SetPath(folder / "profile.ini");
    ::setenv("TESSEL_TEMP_HOME", (folder / "tmp").c_str(), 1);
    fs::path movie = ExportMovie(folder);
    ASSERT_TRUE(fs::exists(movie));

    static int argc = 1;
    static char name[] = "preview_player_tests";
    static char* argv[] = {name, nullptr};
    PrepareWebEngine();
    QApplication app(argc, argv);
    CPreviewServer server(FindRuffleFolder());
    SetFlashPlayerFactory([&server](QWidget* parent) -> IFlashPlayer* { return new CShockwaveFlashEx(&server, parent); });
    RecordingPane pane;
    SetOutputPane(&pane);
    {
        CPreviewDlg dialog(movie.string(), false, QSize(320, 240), nullptr);
        dialog.resize(320, 240);
        dialog.show();
        bool done = QTest::qWaitFor([&] { return pane.lines.size() >= 2; }, 30000);
        EXPECT_TRUE(done) << "lines: " << pane.lines.size();
        EXPECT_EQ(pane.shows, (std::vector<int>{1}));
        // The FSCommand and the trace come back by separate ways: either may
        // arrive first.
        std::vector<std::string> lines = pane.lines;
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{"from fscommand\r\n", "from trace\r\n"}));
        const QRect screen = dialog.screen()->geometry();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.geometry() == screen; }, 10000))
            << "the window is at " << dialog.geometry().x() << "," << dialog.geometry().y() << " "
            << dialog.geometry().width() << "x" << dialog.geometry().height();
        EXPECT_EQ(dialog.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
        QTest::qWait(1500);
        const QRect shownRect = dialog.geometry();
        QImage shown = dialog.screen()
                           ->grabWindow(0, shownRect.x(), shownRect.y(), shownRect.width(), shownRect.height())
                           .toImage();

        std::string reason;
        test_support::PlayOptions options;
        options.width = shownRect.width();
        options.height = shownRect.height();
        options.waitMs = 3000;
        options.pngFolder = folder / "png";
        fs::create_directories(options.pngFolder);
        auto played = test_support::PlayMovies({movie}, options, reason);
        if (played.empty()) {
            SetOutputPane(nullptr);
            TESSEL_MISSING_TOOL(reason);
        }
        ASSERT_EQ(played.size(), 1u);
        ASSERT_FALSE(played[0].png.empty());
        QImage expected(QString::fromStdString(played[0].png.string()));
        ASSERT_FALSE(expected.isNull());
        expected = expected.convertToFormat(QImage::Format_RGB32).scaled(shownRect.size());
        shown = shown.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), shownRect.size());
        // The pictures agree but for a few pixels of edge smoothing.
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
                if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 48)
                    ++differing;
            }
        EXPECT_LT(differing, shown.width() * shown.height() / 50) << "pixels differing: " << differing;
    }
    SetOutputPane(nullptr);
    SetFlashPlayerFactory(nullptr);
    fs::remove_all(folder);
}

}  // namespace

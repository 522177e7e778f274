// The preview window with the real player under Xvfb: an exported movie
// whose script calls FSCommand "trace", trace() and FSCommand "fullscreen"
// plays in the window; both lines reach the Output pane, the window goes full
// screen and its picture is the test player's picture of the movie at that
// size. A movie's links reach the desktop's URL handlers, web and mail
// addresses only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Tessel/app/preview_server.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/publish/compile/output_pane.h"
#include "Tessel/ui/dialogs/preview_dlg.h"
#include "Tessel/ui/player/shockwave_flash.h"
#include "platform/profile.h"
#include "support/deadline.h"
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
using test_support::ScaledMs;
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

// One 320 x 240 movie of one frame running the given script.
fs::path ExportMovie(const fs::path& path, const std::string& script) {
    RegisterStartupSignals();
    CTesselDoc document;
    EXPECT_TRUE(document.OnNewDocument());
    CMovie* movie = document.GetMovie();
    movie->width = 320;
    movie->height = 240;
    CScene& scene = *movie->scenes.at(0);
    scene.totalFrames = 1;
    scene.enterScript = script;
    EXPECT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
    return path;
}

// The inner runs share one application, gone before the program ends.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override { app.reset(); }
    std::unique_ptr<QApplication> app;
};
ApplicationEnvironment* const environment =
    static_cast<ApplicationEnvironment*>(::testing::AddGlobalTestEnvironment(new ApplicationEnvironment));

// The windows need a display of their own: the test runs itself under Xvfb,
// where the inner run makes the application once and a clean folder for the
// profile and private files of each test.
bool IsInnerRun() { return std::getenv("TESSEL_PREVIEW_PLAYER_INNER") != nullptr; }

void RunUnderXvfb() {
    if (!test_support::HaveCommand("Xvfb")) TESSEL_MISSING_TOOL("Xvfb");
    if (FindRuffleFolder().empty()) TESSEL_MISSING_TOOL("the bundled player (.deps/ruffle)");
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    auto run = RunCommand("TESSEL_PREVIEW_PLAYER_INNER=1 QT_QPA_PLATFORM=xcb " + test_support::UnderXvfb("1024x768x24") +
                          " " + ShellQuote(self) + " --gtest_filter=" + ShellQuote(filter) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output.substr(run.output.size() > 6000 ? run.output.size() - 6000 : 0);
}

void PrepareInnerRun(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    GetAppProfile().SetPath(folder / "profile.ini");
    ::setenv("TESSEL_TEMP_HOME", (folder / "tmp").c_str(), 1);
    if (!environment->app) {
        static int argc = 1;
        static char name[] = "preview_player_tests";
        static char* argv[] = {name, nullptr};
        PrepareWebEngine();
        environment->app = std::make_unique<QApplication>(argc, argv);
    }
}

TEST(PreviewPlayer, PlaysTheMovieWithItsCommandsUnderXvfb) {
    fs::path folder = fs::temp_directory_path() / ("tessel-preview-player-" + std::to_string(::getpid()));
    if (!IsInnerRun()) return RunUnderXvfb();
    PrepareInnerRun(folder);
    // A red square on white, and the three calls on its first frame.
    fs::path movie = ExportMovie(
        folder / "played.swf",
        "fscommand(\"trace\", \"from fscommand\"); trace(\"from trace\"); fscommand(\"fullscreen\", \"true\"); "
        "this.createEmptyMovieClip(\"box\", 1); box.beginFill(0xFF0000); box.moveTo(40, 40); box.lineTo(200, 40); "
        "box.lineTo(200, 160); box.lineTo(40, 160); box.endFill(); stop();");
    ASSERT_TRUE(fs::exists(movie));

    CPreviewServer server(FindRuffleFolder());
    SetFlashPlayerFactory([&server](QWidget* parent) -> IFlashPlayer* { return new CShockwaveFlashEx(&server, parent); });
    RecordingPane pane;
    SetOutputPane(&pane);
    {
        CPreviewDlg dialog(movie.string(), false, QSize(320, 240), nullptr);
        dialog.resize(320, 240);
        dialog.show();
        // The web engine starts slowly on a busy machine: each wait ends as soon as what it waits
        // for has come, and its bound is generous.
        bool done = QTest::qWaitFor([&] { return pane.lines.size() >= 2; }, ScaledMs(120000));
        EXPECT_TRUE(done) << "lines: " << pane.lines.size();
        EXPECT_EQ(pane.shows, (std::vector<int>{1}));
        // The FSCommand and the trace come back by separate ways: either may
        // arrive first.
        std::vector<std::string> lines = pane.lines;
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{"from fscommand\r\n", "from trace\r\n"}));
        const QRect screen = dialog.screen()->geometry();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.geometry() == screen; }, ScaledMs(60000)))
            << "the window is at " << dialog.geometry().x() << "," << dialog.geometry().y() << " "
            << dialog.geometry().width() << "x" << dialog.geometry().height();
        EXPECT_EQ(dialog.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
        const QRect shownRect = dialog.geometry();

        std::string reason;
        test_support::PlayOptions options;
        options.width = shownRect.width();
        options.height = shownRect.height();
        // The picture of the frame that traced: the script has drawn the square by then.
        options.until = "from trace";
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
        // The pictures agree but for a few pixels of edge smoothing. The window shows the movie at
        // its new size once the page has drawn it again, later on a busy machine: its picture is
        // taken until it agrees, for a generous while.
        QImage shown;
        int differing = -1;
        (void)QTest::qWaitFor(
            [&] {
                shown = dialog.screen()
                            ->grabWindow(0, shownRect.x(), shownRect.y(), shownRect.width(), shownRect.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
                if (shown.size() != shownRect.size()) return false;
                differing = 0;
                for (int y = 0; y < shown.height(); ++y)
                    for (int x = 0; x < shown.width(); ++x) {
                        QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
                        if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                std::abs(qBlue(a) - qBlue(b)) >
                            48)
                            ++differing;
                    }
                return differing < shown.width() * shown.height() / 50;
            },
            ScaledMs(120000));
        ASSERT_EQ(shown.size(), shownRect.size());
        EXPECT_LT(differing, shown.width() * shown.height() / 50) << "pixels differing: " << differing;
    }
    SetOutputPane(nullptr);
    SetFlashPlayerFactory(nullptr);
    fs::remove_all(folder);
}

// Stands in for the desktop: records every address handed to it.
class LinkRecorder : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void Open(const QUrl& url) { urls.push_back(url.toString()); }
};

TEST(PreviewPlayer, HandsTheMoviesWebAndMailLinksToTheDesktop) {
    fs::path folder = fs::temp_directory_path() / ("tessel-preview-links-" + std::to_string(::getpid()));
    if (!IsInnerRun()) return RunUnderXvfb();
    PrepareInnerRun(folder);
    // New windows and the page's own navigation both: the refused addresses
    // come first, so they have had their turn when the last one arrives.
    fs::path movie = ExportMovie(folder / "links.swf",
                                 "getURL(\"file:///etc/passwd\", \"_blank\"); "
                                 "getURL(\"x-tessel-test:refused\", \"_self\"); "
                                 "getURL(\"http://example.com/from-movie?a=1&b=2\", \"_blank\"); "
                                 "getURL(\"https://example.org/self\", \"_self\"); "
                                 "getURL(\"mailto:someone@example.com\", \"_self\"); stop();");
    ASSERT_TRUE(fs::exists(movie));

    LinkRecorder desktop;
    const QStringList schemes = {"http", "https", "mailto", "file", "x-tessel-test"};
    for (const QString& scheme : schemes) QDesktopServices::setUrlHandler(scheme, &desktop, "Open");
    CPreviewServer server(FindRuffleFolder());
    SetFlashPlayerFactory([&server](QWidget* parent) -> IFlashPlayer* { return new CShockwaveFlashEx(&server, parent); });
    {
        CPreviewDlg dialog(movie.string(), false, QSize(320, 240), nullptr);
        dialog.show();
        const QStringList expected = {"http://example.com/from-movie?a=1&b=2", "https://example.org/self",
                                      "mailto:someone@example.com"};
        // The page may take long to start on a busy machine: the wait ends when the last one came.
        bool done = QTest::qWaitFor([&] { return desktop.urls.size() >= expected.size(); }, ScaledMs(120000));
        const std::string arrived = desktop.urls.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(done) << arrived;
        QStringList urls = desktop.urls;
        urls.sort();
        EXPECT_TRUE(urls == expected) << arrived;
        // The links the page was told to follow itself left it where it was.
        auto* player = dynamic_cast<CShockwaveFlash*>(dialog.GetPlayer());
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(player->url().path().endsWith(QLatin1String("/player.htm"))) << player->url().toString().toStdString();
    }
    for (const QString& scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
    SetFlashPlayerFactory(nullptr);
    fs::remove_all(folder);
}

}  // namespace

#include "preview_player_test.moc"

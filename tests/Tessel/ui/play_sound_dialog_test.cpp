// The sound preview dialog over a recording player: the movie it writes, the
// slider following the frames the movie reports, seeking, closing itself at
// the end, and the movie file gone however it ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/ui/dialogs/play_sound_dialog.h"
#include "Tessel/ui/player/flash_player.h"
#include "platform/folders.h"
#include "ui_test_app.h"

namespace fs = std::filesystem;

namespace {

// The player's calls, recorded.
class FakePlayer : public QWidget, public IFlashPlayer {
public:
    explicit FakePlayer(QWidget* parent) : QWidget(parent) {}
    QWidget* GetWidget() override { return this; }
    void SetMovie(const QString& path) override {
        movie = path;
        calls.push_back("Movie " + path);
    }
    QString GetMovie() const override { return movie; }
    void Play() override { calls.push_back("Play"); }
    void StopPlay() override { calls.push_back("StopPlay"); }
    void SetLoop(bool loop) override { calls.push_back(QStringLiteral("Loop %1").arg(loop)); }
    void SetBackgroundColor(std::uint32_t) override {}
    void SetScaleMode(int) override {}
    void SetMenu(bool) override {}
    void Zoom(int) override {}
    void TGotoLabel(const QString&, const QString&) override {}
    void GotoFrame(int frame) override { calls.push_back(QStringLiteral("GotoFrame %1").arg(frame)); }
    void SetFsCommandHandler(FsCommandHandler handler) override { fsCommand = std::move(handler); }
    void SetTraceHandler(TraceHandler) override {}
    QString movie;
    QStringList calls;
    FsCommandHandler fsCommand;
};

class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// A mono 16-bit sine of the given length at 11025 Hz, as a WAV file's bytes.
std::unique_ptr<CSoundElement> MakeSound(double seconds) {
    const int rate = 11025;
    const int n = int(seconds * rate);
    std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F'};
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) wav.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](std::uint16_t v) {
        wav.push_back(std::uint8_t(v));
        wav.push_back(std::uint8_t(v >> 8));
    };
    put32(std::uint32_t(36 + 2 * n));
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put32(std::uint32_t(2 * n));
    for (int i = 0; i < n; ++i) put16(std::uint16_t(std::int16_t(8000 * std::sin(i * 2 * 3.14159265 * 440 / rate))));
    auto sound = std::make_unique<CSoundElement>();
    sound->name = "Beep";
    auto bytes = std::make_unique<std::uint8_t[]>(wav.size());
    std::copy(wav.begin(), wav.end(), bytes.get());
    EXPECT_TRUE(sound->SetSoundData(std::move(bytes), std::int32_t(wav.size())));
    return sound;
}

TEST(SoundProgressRule, AFrameReportMovesTheThumbOrEndsTheSound) {
    struct Case {
        int current, n, total;
        int expectedCurrent, thumb;
        bool ended;
    };
    const Case cases[] = {
        {-1, 1, 8, 0, 0, false},   // first report at the first frame
        {-1, 4, 8, 3, 3, false},   // first report later on
        {0, 2, 8, 1, 1, false},
        {5, 1, 8, -1, -1, true},   // back at the first frame: over
        {0, 1, 8, -1, -1, true},   // the first frame twice: over too
        {-1, 1, 1, -1, -1, true},  // a one-frame movie ends at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.n << " " << c.total);
        const SoundProgress p = OnFrameChanged(c.current, c.n, c.total);
        EXPECT_EQ(p.currentFrame, c.expectedCurrent);
        EXPECT_EQ(p.thumb, c.thumb);
        EXPECT_EQ(p.ended, c.ended);
    }
}

class SoundDialog : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApp();
        folder_ = fs::temp_directory_path() / ("tessel-sound-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "tmp");
        ::setenv("TESSEL_TEMP_HOME", (folder_ / "tmp").c_str(), 1);
        SetFlashPlayerFactory([this](QWidget* parent) -> IFlashPlayer* {
            player = new FakePlayer(parent);
            return player;
        });
        SetMessageSink(&sink);
        sound = MakeSound(0.5);
    }
    void TearDown() override {
        SetFlashPlayerFactory(nullptr);
        SetMessageSink(nullptr);
        fs::remove_all(folder_);
    }
    fs::path folder_;
    FakePlayer* player = nullptr;
    RecordingSink sink;
    std::unique_ptr<CSoundElement> sound;
};

TEST_F(SoundDialog, TheMovieIsAPrivateFilePlayedHiddenWithTheSliderOverItsFrames) {
    CPlaySoundDialog dialog(*sound, 12.0f, nullptr);
    ASSERT_TRUE(dialog.IsReady());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Beep"));
    const fs::path movie = dialog.MoviePath().toStdString();
    EXPECT_EQ(movie.parent_path(), GetPrivateTempDirectory());
    EXPECT_EQ(movie.filename().string().rfind("~sound", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::lstat(movie.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_GT(st.st_size, 0);
    // Six frames of sound, the report frame after them.
    EXPECT_EQ(dialog.TotalFrames(), 7);
    EXPECT_EQ(dialog.Slider()->maximum(), 6);
    EXPECT_EQ(player->calls, (QStringList{"Loop 0", "Movie " + dialog.MoviePath(), "Play"}));
    EXPECT_LE(player->width() * player->height(), 1);
    EXPECT_EQ(dialog.StopButton()->text(), QStringLiteral("&Stop"));
}

TEST_F(SoundDialog, FrameReportsMoveTheSliderAndTheEndClosesItLeavingNoFile) {
    struct Sequence {
        const char* name;
        std::vector<std::pair<QString, QString>> reports;
        std::vector<int> thumbs;  // after each report; -1 once closed
        bool closes;
    };
    const Sequence sequences[] = {
        {"played through", {{"OnFrameChanged", "1"}, {"OnFrameChanged", "2"}, {"OnFrameChanged", "7"},
                            {"OnFrameChanged", "1"}}, {0, 1, 6, -1}, true},
        {"first report later on", {{"OnFrameChanged", "3"}, {"OnFrameChanged", "4"}, {"OnFrameChanged", "1"}},
         {2, 3, -1}, true},
        {"other commands do nothing", {{"OnFrameChanged", "2"}, {"Other", "1"}, {"OnFrameChanged", "5"}}, {1, 1, 4},
         false},
        {"the first frame twice", {{"OnFrameChanged", "1"}, {"OnFrameChanged", "1"}}, {0, -1}, true},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        fs::path movie;
        {
            CPlaySoundDialog dialog(*sound, 12.0f, nullptr);
            dialog.show();
            movie = dialog.MoviePath().toStdString();
            ASSERT_TRUE(fs::exists(movie));
            FakePlayer* fake = player;
            for (std::size_t i = 0; i < s.reports.size(); ++i) {
                fake->fsCommand(s.reports[i].first, s.reports[i].second);
                if (s.thumbs[i] >= 0) EXPECT_EQ(dialog.Slider()->value(), s.thumbs[i]) << i;
            }
            EXPECT_EQ(dialog.isVisible(), !s.closes);
            if (s.closes) {
                EXPECT_EQ(dialog.result(), QDialog::Accepted);
                EXPECT_FALSE(fs::exists(movie));
                EXPECT_EQ(fake->calls.mid(fake->calls.size() - 3), (QStringList{"StopPlay", "StopPlay", "Movie 1"}));
                EXPECT_EQ(dialog.CurrentFrame(), -1);
            }
        }
        QApplication::processEvents();
        EXPECT_FALSE(fs::exists(movie));
    }
    EXPECT_TRUE(fs::is_empty(GetPrivateTempDirectory()));
}

TEST_F(SoundDialog, DraggingPausesAndDroppingPlaysOnFromTheThumb) {
    CPlaySoundDialog dialog(*sound, 12.0f, nullptr);
    dialog.show();
    player->calls.clear();
    QSlider* slider = dialog.Slider();
    slider->setSliderDown(true);
    slider->setSliderPosition(3);
    EXPECT_EQ(player->calls, (QStringList{"StopPlay", "StopPlay"}));
    slider->setSliderDown(false);
    EXPECT_EQ(player->calls.mid(2), (QStringList{"GotoFrame 4", "Play"}));
    // A key step pauses at once and plays on from the new place.
    player->calls.clear();
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(player->calls, (QStringList{"StopPlay"}));
    QApplication::processEvents();
    EXPECT_EQ(player->calls, (QStringList{"StopPlay", "GotoFrame 5", "Play"}));
}

// The player reports its frames a moment after it plays them: the reports
// of what played before the user took the thumb still arrive while the
// thumb is dragged and just after the drop. The thumb stays where the user
// has it, the sound plays on from where it was dropped, and the reports
// move the thumb again once the movie plays from there.
TEST_F(SoundDialog, TheDragWinsOverReportsOfWhatPlayedBefore) {
    sound = MakeSound(2.0);
    CPlaySoundDialog dialog(*sound, 12.0f, nullptr);
    dialog.show();
    QSlider* slider = dialog.Slider();
    ASSERT_EQ(slider->maximum(), 24);
    player->fsCommand("OnFrameChanged", "1");
    player->fsCommand("OnFrameChanged", "2");
    ASSERT_EQ(slider->value(), 1);
    player->calls.clear();

    // Taken and dragged to three quarters; the reports of frames 3 and 4
    // were on their way.
    slider->setSliderDown(true);
    slider->setSliderPosition(18);
    player->fsCommand("OnFrameChanged", "3");
    EXPECT_EQ(slider->value(), 18);
    EXPECT_EQ(slider->sliderPosition(), 18);
    slider->setSliderDown(false);
    EXPECT_EQ(player->calls.mid(player->calls.size() - 2), (QStringList{"GotoFrame 19", "Play"}));
    player->fsCommand("OnFrameChanged", "4");
    EXPECT_EQ(slider->value(), 18);
    // The movie plays on from the drop.
    player->fsCommand("OnFrameChanged", "19");
    EXPECT_EQ(slider->value(), 18);
    player->fsCommand("OnFrameChanged", "20");
    EXPECT_EQ(slider->value(), 19);

    // A click beside the thumb steps it back a page; the last report before
    // it leaves the thumb where the click put it.
    player->calls.clear();
    slider->triggerAction(QAbstractSlider::SliderPageStepSub);
    QApplication::processEvents();
    ASSERT_EQ(player->calls, (QStringList{"StopPlay", "GotoFrame 10", "Play"}));
    player->fsCommand("OnFrameChanged", "21");
    EXPECT_EQ(slider->value(), 9);
    player->fsCommand("OnFrameChanged", "10");
    player->fsCommand("OnFrameChanged", "11");
    EXPECT_EQ(slider->value(), 10);
    EXPECT_TRUE(dialog.isVisible());
    // And the end still closes it.
    player->fsCommand("OnFrameChanged", "1");
    EXPECT_FALSE(dialog.isVisible());
}

// A press held beside the thumb steps it by pages, and Qt repeats the held
// press (with no action at all once the thumb is under the pointer): the
// sound stays paused meanwhile and the movie goes where the thumb stopped
// once, at the release, not again at every repeat (each time the player
// loads the movie anew, and the sound would not play on while held).
TEST_F(SoundDialog, APressHeldBesideTheThumbSendsTheMovieOnceAtTheRelease) {
    sound = MakeSound(2.0);
    CPlaySoundDialog dialog(*sound, 12.0f, nullptr);
    dialog.show();
    QSlider* slider = dialog.Slider();
    ASSERT_EQ(slider->maximum(), 24);
    player->fsCommand("OnFrameChanged", "1");
    ASSERT_EQ(slider->value(), 0);
    player->calls.clear();
    const QPoint beside(slider->width() * 3 / 4, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, beside);
    EXPECT_EQ(slider->value(), 10);
    // The repeats of the held press.
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    slider->triggerAction(QAbstractSlider::SliderNoAction);
    slider->triggerAction(QAbstractSlider::SliderNoAction);
    QApplication::processEvents();
    EXPECT_EQ(player->calls, (QStringList{"StopPlay", "StopPlay"}));
    // A report of what played before the press leaves the thumb alone.
    player->fsCommand("OnFrameChanged", "2");
    EXPECT_EQ(slider->value(), 20);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, beside);
    QApplication::processEvents();
    EXPECT_EQ(player->calls, (QStringList{"StopPlay", "StopPlay", "GotoFrame 21", "Play"}));
    player->fsCommand("OnFrameChanged", "21");
    player->fsCommand("OnFrameChanged", "22");
    EXPECT_EQ(slider->value(), 21);
}

TEST_F(SoundDialog, StopAndTheCloseBoxBothDeleteTheMovie) {
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "Stop" : "close box");
        CPlaySoundDialog dialog(*sound, 12.0f, nullptr);
        const fs::path movie = dialog.MoviePath().toStdString();
        QTimer::singleShot(0, &dialog, [&] {
            if (stop) dialog.StopButton()->click();
            else dialog.close();
        });
        EXPECT_EQ(dialog.exec(), stop ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_FALSE(fs::exists(movie));
        EXPECT_TRUE(dialog.MoviePath().isEmpty());
    }
}

TEST_F(SoundDialog, APlantedLinkIsPassedOverAndTwoDialogsGetTwoNames) {
    const fs::path outside = folder_ / "victim.txt";
    std::ofstream(outside) << "keep";
    fs::create_symlink(outside, GetPrivateTempDirectory() / "~sound0.swf");
    {
        CPlaySoundDialog first(*sound, 12.0f, nullptr);
        CPlaySoundDialog second(*sound, 12.0f, nullptr);
        EXPECT_EQ(fs::path(first.MoviePath().toStdString()).filename(), "~sound1.swf");
        EXPECT_EQ(fs::path(second.MoviePath().toStdString()).filename(), "~sound2.swf");
    }
    std::ifstream in(outside);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    EXPECT_TRUE(fs::is_symlink(GetPrivateTempDirectory() / "~sound0.swf"));
}

}  // namespace

// The AVI export read back by ffprobe and ffmpeg: frames equal to the
// rasteriser's, sizes and rates, the MP3 stream silent before a sound
// starts, stops, failures; the sound items of a movie; and the settings
// dialog's logic.
#include "Tessel/export/avi_export.h"

#include "Tessel/export/avi_settings.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/video_element.h"
#include "Tessel/swf/avi/avi_writer.h"
#include "Tessel/swf/avi/ffprobe_fields.h"
#include "bitmap_test_support.h"

namespace export_test {
namespace {

namespace ts = test_support;

// Each test sets the answer in dialogs_, runs ExportAviMovie, and then reads the written file back
// through the two command-line readers. The fixture's sink_, events_ and folder_ give the
// messages, progress texts and output folder that the tests check.
class AviExportTest : public BitmapExportTest {
protected:
    void SetUp() override {
        // The base fixture comes up first and goes down last, so the fake dialogs are installed
        // only while it is ready.
        BitmapExportTest::SetUp();
        SetBitmapExportDialogs(&dialogs_);
    }
    void TearDown() override {
        // The hook holds a plain pointer to dialogs_, a member of this fixture, so it has to be
        // cleared before the object goes away.
        SetBitmapExportDialogs(nullptr);
        BitmapExportTest::TearDown();
    }
    static bool HaveReaders() { return ts::HaveCommand("ffprobe") && ts::HaveCommand("ffmpeg"); }
    static std::map<std::string, std::string> Probe(const std::string& file, const char* stream) {
        return avi_test::ProbeStream(file, stream);
    }
    // Returns the frames one after another without row padding, width * height * 3 bytes each,
    // blue first. The command's own result is not looked at: a failed decode shows up as bytes
    // that differ from the expected ones.
    std::string DecodeVideo(const std::string& file) {
        const fs::path raw = folder_ / "video.rgb";
        ts::RunCommand("ffmpeg -v error -y -i " + ts::ShellQuote(fs::path(file)) + " -f rawvideo -pix_fmt bgr24 " +
                       ts::ShellQuote(raw) + " 2>&1");
        return ReadFileBytes(raw);
    }
    // Mono 16-bit samples at the stream's rate.
    std::vector<std::int16_t> DecodeAudio(const std::string& file) {
        const fs::path raw = folder_ / "audio.pcm";
        ts::RunCommand("ffmpeg -v error -y -i " + ts::ShellQuote(fs::path(file)) + " -vn -ac 1 -f s16le " +
                       ts::ShellQuote(raw) + " 2>&1");
        const std::string bytes = ReadFileBytes(raw);
        // Two bytes make one sample, and an odd last byte would be dropped. The copy takes the
        // bytes as they are, so it relies on a little-endian host to match s16le.
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    // Scenes of 3, 0 and 2 frames: a box moving in the first, a looping
    // clip in the last.
    void BuildMovie() {
        CShapeElement* box = NewShape("box");
        CInstance& moving = Place(Scene(), box, "box");
        moving.matrix.scaleX = moving.matrix.scaleY = 6;
        // A scene without frames between two others must add nothing to the film: the frame count
        // stays 3 + 0 + 2 = 5.
        AddScene("empty").totalFrames = 0;
        CScene& last = AddScene("last");
        CMovieClipElement* clip = NewClip("clip", box, 1);
        // A key frame is given as start and length, so this one covers only frame 1 of the clip.
        // There the box has another scale and position, which makes the two frames of the last
        // scene differ.
        auto key = std::make_unique<CKeyFrame>(1, 1);
        key->AddPlacement(box, CMatrix(3, 3, 0, 0, 1400, 700), CCxform(), 0, nullptr);
        clip->timeline->layers[0]->InsertKeyFrame(std::move(key), 1, false);
        Place(last, clip, "clip");
        Scene(0).totalFrames = 3;
        last.totalFrames = 2;
        // The three bytes of the colour all differ, so red and blue written in the wrong order
        // would show in the comparison.
        movie_->backgroundColor = 0x20C040;
    }
    FakeBitmapDialogs dialogs_;
};

TEST_F(AviExportTest, UncompressedFramesEqualTheRasteriserAtOddWidths) {
    if (!HaveReaders()) TESSEL_MISSING_TOOL("ffprobe and ffmpeg");
    BuildMovie();
    const std::string path = PathOf("movie.avi");
    // A file is already there, so a successful export is also shown to replace it.
    WriteFileBytes(path, "previous");
    // The width is odd on purpose of the test: a row takes 101 * 3 = 303 bytes, and uncompressed
    // AVI rows are padded to a multiple of four, here 304. The 1 and 2 near the end are list
    // positions, not a channel count and a rate.
    dialogs_.avi = CAviSettings{101, 51, 0, true, 1, 2, 128};
    // The result is 1 for a finished film, 2 for one that was stopped or failed, and 0 when the
    // settings dialog was cancelled.
    EXPECT_EQ(ExportAviMovie(nullptr, path.c_str()), 1);
    EXPECT_TRUE(sink_.messages.empty());
    // The dialog is offered 200 x 100; the 101 x 51 of the test's answer is what the file must
    // then have.
    EXPECT_EQ(dialogs_.asked.at(0), std::make_pair(200, 100));
    EXPECT_NE(std::find(events_.begin(), events_.end(), "text Exporting AVI..."), events_.end());
    auto video = Probe(path, "v:0");
    EXPECT_EQ(video["codec_name"], "rawvideo");
    EXPECT_EQ(video["width"], "101");
    EXPECT_EQ(video["height"], "51");
    EXPECT_EQ(video["r_frame_rate"], "12/1");
    EXPECT_EQ(video["nb_read_frames"], "5");
    // No sound in the movie: no audio stream.
    EXPECT_TRUE(Probe(path, "a:0").empty());
    std::string expected;
    for (const auto& frame : ComposeMovieFrames(*movie_, 101, 51))
        for (std::uint32_t c : frame) {
            // The lowest byte goes first, giving blue, green, red as in bgr24: 0x20C040 becomes 40
            // C0 20.
            expected += static_cast<char>(c & 0xFF);
            expected += static_cast<char>(c >> 8 & 0xFF);
            expected += static_cast<char>(c >> 16 & 0xFF);
        }
    // Comparing inside EXPECT_TRUE keeps a failure from printing both strings, 101 * 51 * 3 * 5 =
    // 77265 bytes each.
    EXPECT_TRUE(DecodeVideo(path) == expected);
}

TEST_F(AviExportTest, SoundIsSilentBeforeItsStartAndEncodedFramesComeClose) {
    if (!HaveReaders()) TESSEL_MISSING_TOOL("ffprobe and ffmpeg");
    CShapeElement* box = NewShape("box");
    Place(Scene(), box, "box");
    Scene().totalFrames = 6;
    CScene& second = AddScene("second");
    second.totalFrames = 12;
    auto sound = std::make_unique<CSceneSound>();
    // Frames count from the start of the sound's own scene. The six frames of the first scene come
    // on top, and 3 + 9 = 12 makes the sound last to the end of the second.
    sound->startFrame = 3;
    sound->frameCount = 9;
    sound->soundInfo = std::make_unique<CSoundInfo>(NewSound("tone"));
    second.sounds.push_back(std::move(sound));
    const std::vector<CAviCodec> codecs = ListAviCodecs(64, 32);
    const auto mpeg4 = std::find_if(codecs.begin(), codecs.end(),
                                    [](const CAviCodec& c) { return c.fourCC == MakeFourCC('F', 'M', 'P', '4'); });
    // The iterator is dereferenced below, so the test has to end here when the encoder is not in
    // the list.
    ASSERT_NE(mpeg4, codecs.end());
    const std::string path = PathOf("sound.avi");
    dialogs_.avi = CAviSettings{64, 32, mpeg4->fourCC, true, 1, 2, 128};
    EXPECT_EQ(ExportAviMovie(nullptr, path.c_str()), 1);
    auto audio = Probe(path, "a:0");
    EXPECT_EQ(audio["codec_name"], "mp3");
    EXPECT_EQ(audio["sample_rate"], "44100");
    // Channel setting 1 gives two channels, and rate setting 2 gives the 44100 above.
    EXPECT_EQ(audio["channels"], "2");
    // The reader prints the tag as a hexadecimal number with 0x in front, which stoul accepts in
    // base 16.
    EXPECT_EQ(std::stoul(Probe(path, "v:0")["codec_tag"], nullptr, 16), mpeg4->fourCC);
    EXPECT_EQ(Probe(path, "v:0")["nb_read_frames"], "18");
    // The headers give both streams the movie's length: the sound's within
    // one frame (1/12 s) of the pictures' 1.5 s.
    const double videoSeconds = std::stod(Probe(path, "v:0")["duration"]);
    EXPECT_NEAR(videoSeconds, 1.5, 1e-6);
    EXPECT_NEAR(std::stod(audio["duration"]), videoSeconds, 1.0 / 12);

    // The sound starts at frame 9 of the movie: 0.75 s.
    const std::vector<std::int16_t> samples = DecodeAudio(path);
    ASSERT_GT(samples.size(), 44100u);
    // Gives the highest absolute sample between two times in seconds, the end excluded. Widening
    // to int before abs matters for -32768, whose positive value does not fit 16 bits.
    auto loudest = [&](double from, double to) {
        int peak = 0;
        for (std::size_t i = static_cast<std::size_t>(from * 44100); i < static_cast<std::size_t>(to * 44100); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        return peak;
    };
    // Both windows keep 0.05 s away from the start at 0.75 s, because MP3 coding smears an attack
    // a little. For the same reason the silent part is held to a small limit and not to zero.
    EXPECT_LT(loudest(0.0, 0.7), 50);
    EXPECT_GT(loudest(0.8, 1.2), 2000);

    // The frames come close to the rasteriser's.
    const auto drawn = ComposeMovieFrames(*movie_, 64, 32);
    const std::string decoded = DecodeVideo(path);
    // The loop below walks the decoded bytes by the size of the drawn frames, so both must agree
    // first: 18 * 64 * 32 * 3 = 110592 bytes.
    ASSERT_EQ(decoded.size(), drawn.size() * 64 * 32 * 3);
    double error = 0;
    std::size_t at = 0;
    for (const auto& frame : drawn)
        for (std::uint32_t c : frame)
            for (int shift : {0, 8, 16}) {
                // Without the cast to unsigned char, bytes above 127 would count as negative where
                // char is signed. The shifts 0, 8, 16 follow the blue, green, red order of the
                // decoded bytes.
                const double d = static_cast<unsigned char>(decoded[at++]) - static_cast<double>(c >> shift & 0xFF);
                error += d * d;
            }
    // Peak signal-to-noise ratio in decibels over all colour bytes. The lower bound on the mean
    // square error avoids a division by zero for identical pictures; 25 dB stands for an error of
    // about 14 levels out of 255.
    const double psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(error / decoded.size(), 1e-9));
    EXPECT_GT(psnr, 25.0);
}

TEST_F(AviExportTest, StopKeepsAShorterReadableFile) {
    if (!HaveReaders()) TESSEL_MISSING_TOOL("ffprobe and ffmpeg");
    BuildMovie();
    // The movie now has 10 + 0 + 2 = 12 frames, enough for a stop to come well before the end.
    Scene(0).totalFrames = 10;
    const std::string path = PathOf("stopped.avi");
    dialogs_.avi = CAviSettings{40, 20, 0, false, 1, 2, 128};
    cancelAt_ = "16";
    // The stop is put to the user as a question, and this answer confirms it; the test expects it
    // to be asked just once.
    sink_.answer = true;
    EXPECT_EQ(ExportAviMovie(nullptr, path.c_str()), 2);
    EXPECT_EQ(sink_.questions.size(), 1u);
    // Three of the twelve frames were written. Their being countable shows that a stopped export
    // still completes the file's structure.
    EXPECT_EQ(Probe(path, "v:0")["nb_read_frames"], "3");
}

TEST_F(AviExportTest, FailuresLeaveThePreviousFileAndSayWhy) {
    BuildMovie();
    dialogs_.avi = CAviSettings{64, 32, 0, false, 1, 2, 128};
    // The folder does not exist, so the export fails on opening its output, before any frame can
    // be stored.
    EXPECT_EQ(ExportAviMovie(nullptr, PathOf("missing/movie.avi").c_str()), 2);
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_NE(sink_.messages[0].find("Cannot write the file"), std::string::npos);

    const std::string path = PathOf("full.avi");
    WriteFileBytes(path, "previous");
    {
        // An uncompressed frame takes 64 * 32 * 3 = 6144 bytes, so one fits below the limit and
        // the second passes it: the failure comes in the middle of writing. The block ends the
        // limit before the checks.
        FileSizeLimit limit(8000);
        EXPECT_EQ(ExportAviMovie(nullptr, path.c_str()), 2);
    }
    // The sink keeps the message of the first failure, so the new one is at index 1.
    ASSERT_EQ(sink_.messages.size(), 2u);
    EXPECT_NE(sink_.messages[1].find("Cannot write the file"), std::string::npos) << sink_.messages[1];
    EXPECT_EQ(ReadFileBytes(path), "previous");
    // A failed export must not leave a partly written temporary file beside the old one either.
    for (const auto& entry : fs::directory_iterator(folder_)) EXPECT_NE(entry.path().extension(), ".tmp");

    // Cancel in the settings dialog: nothing happens.
    dialogs_.avi.reset();
    EXPECT_EQ(ExportAviMovie(nullptr, path.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(path), "previous");
}

TEST_F(AviExportTest, SoundItemsOfTheMovie) {
    CSoundElement* tone = NewSound("tone");
    Scene().name = "Intro";
    Scene().totalFrames = 30;
    CScene& second = AddScene("Main");
    second.totalFrames = 40;
    auto sceneSound = std::make_unique<CSceneSound>();
    // Counted from the start of its scene, which follows the 30 frames of the first one.
    sceneSound->startFrame = 5;
    sceneSound->frameCount = 10;
    sceneSound->soundInfo = std::make_unique<CSoundInfo>(tone);
    second.sounds.push_back(std::move(sceneSound));
    // A clip whose key frame (10, 20) shows a video with sound, and a
    // nested clip whose sound starts after the key frame that places it.
    auto video = std::make_unique<CVideoElement>();
    video->SetSound(std::make_unique<CSoundInfo>(nullptr), std::make_unique<CSoundElement>());
    // Remembered for the last check of the test: collecting has to leave this value as it is.
    video->GetSoundInfo()->useSound = CSoundInfo::kEventSound;
    CVideoElement* film = Keep(std::move(video), "film");
    CMovieClipElement* late = NewClip("late", nullptr, 1);
    // The sound sits on a key frame at frame 8 lasting two frames, so a placement must run longer
    // than eight frames for it to be reached.
    late->timeline->layers[0]->InsertKeyFrame(std::make_unique<CKeyFrame>(8, 2), 8, false);
    late->timeline->layers[0]->keyFrames.back()->sound = std::make_unique<CSoundInfo>(tone);
    CMovieClipElement* clip = NewClip("clip", nullptr, 10);
    // Covers frames 10 to 29 of the clip. The nested clip starts over at 10, which puts its sound
    // at 10 + 8 = 18.
    auto key = std::make_unique<CKeyFrame>(10, 20);
    key->AddPlacement(film, CMatrix(), CCxform(), 0, nullptr);
    key->AddPlacement(late, CMatrix(), CCxform(), 0, nullptr);
    clip->timeline->layers[0]->InsertKeyFrame(std::move(key), 10, false);
    CMovieClipElement* shortClip = NewClip("short", nullptr, 1);
    // Shows the nested clip for five frames only. Its sound would begin at its frame 8, so this
    // placement must yield no item.
    shortClip->timeline->layers[0]->InsertKeyFrame(std::make_unique<CKeyFrame>(1, 5), 1, false);
    shortClip->timeline->layers[0]->keyFrames.back()->AddPlacement(late, CMatrix(), CCxform(), 0, nullptr);
    Place(Scene(), clip, "clip");
    Place(second, shortClip, "short");
    // The start scene spelled with other capitals still finds its scene.
    movie_->movieSound = std::make_unique<CMovieSound>();
    movie_->movieSound->soundInfo = std::make_unique<CSoundInfo>(tone);
    // A stream sound here and an event sound on the video: both are expected with stopsAtEnd set,
    // unlike the other two.
    movie_->movieSound->soundInfo->useSound = CSoundInfo::kStreamSound;
    movie_->movieSound->startScene = "main";

    std::vector<CExportSoundItem> items;
    CollectMovieSounds(items, *movie_);
    struct Expected {
        int start, length;
        bool stops;
    } expected[] = {
        {10, 20, true},   // the video's sound in the clip of the first scene
        {18, 2, false},   // the nested clip's key frame sound (8 .. 9 of the clip)
        {30, 12, true},   // the movie sound: one second at 12 frames a second
        {35, 10, false},  // the scene sound, 30 + 5
    };
    // Items are compared by position, so their order counts as well, here by rising start. The
    // size is asserted first because the loop indexes the expected table.
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].start, expected[i].start) << i;
        EXPECT_EQ(items[i].length, expected[i].length) << i;
        EXPECT_EQ(items[i].stopsAtEnd, expected[i].stops) << i;
    }
    // The model is not marked by the collection.
    EXPECT_EQ(film->GetSoundInfo()->useSound, CSoundInfo::kEventSound);
}

TEST_F(AviExportTest, SettingsKeepRangesSizingResetAndProfileKeys) {
    CProfile& profile = GetAppProfile();
    {
        // The checks that follow are for the defaults, so they need a profile without saved AVI
        // settings.
        CAviSetupModel model(400, 300);
        EXPECT_EQ(model.GetCodecs().at(0).description, "Uncompressed");
        EXPECT_EQ(model.GetCodecs().at(0).fourCC, 0u);
        EXPECT_EQ(model.GetCodecIndex(), 0);
        EXPECT_FALSE(model.CanShowAbout());
        EXPECT_FALSE(model.CanConfigure());
        EXPECT_TRUE(model.IsSoundEnabled());
        EXPECT_EQ(model.GetChannel(), 1);
        EXPECT_EQ(model.GetSampleRate(), 2);
        EXPECT_EQ(CAviSetupModel::kBitRates[model.GetBitRateIndex()], 128);
        CExportSizeModel& size = model.Size();
        EXPECT_TRUE(size.IsConstrained());
        // A typed size takes effect on the other side when the field is left: with 400 x 300, a
        // width of 200 gives 200 * 300 / 400 = 150, and a height of 100 gives 133 from 133.3.
        size.FocusWidth();
        size.EditWidth(200);
        size.LeaveWidth();
        EXPECT_EQ(size.GetHeight(), 150);
        size.FocusHeight();
        size.EditHeight(100);
        size.LeaveHeight();
        EXPECT_EQ(size.GetWidth(), 133);
        // Leaving a field that was not typed in changes nothing.
        size.FocusWidth();
        // If leaving the width recomputed the height here, 133 would give about 100 and the 90
        // would be lost.
        size.EditHeight(90);
        size.FocusWidth();
        size.LeaveWidth();
        EXPECT_EQ(size.GetHeight(), 90);
        size.Reset();
        EXPECT_EQ(size.GetWidth(), 400);
        EXPECT_EQ(size.GetHeight(), 300);

        struct Case {
            int width, height;
            bool accepted;
        } cases[] = {{9, 100, false}, {10, 100, true}, {4000, 4000, true}, {4001, 100, false}, {100, 9, false}};
        // With the proportions released, both sides can be set freely to probe the limits, 10 and
        // 4000 included. The released state is also what the profile must hold afterwards.
        size.ToggleConstrain();
        EXPECT_FALSE(size.IsConstrained());
        for (const Case& c : cases) {
            size.EditWidth(c.width);
            size.EditHeight(c.height);
            std::string message;
            // A refusal gives no settings but a message, and an acceptance the reverse, so the two
            // always have to agree.
            EXPECT_EQ(model.Accept(message).has_value(), c.accepted) << c.width << "x" << c.height;
            EXPECT_EQ(message.empty(), c.accepted);
        }
        ASSERT_GT(model.GetCodecs().size(), 1u);
        model.SelectCodec(1);
        EXPECT_TRUE(model.CanShowAbout());
        EXPECT_NE(model.GetAboutText().find(model.GetCodecs()[1].description), std::string::npos);
        // The last refused case left 100 x 9 in the model, which Accept would turn down again.
        size.Reset();
        model.EnableSound(false);
        model.SetChannel(0);
        model.SetSampleRate(1);
        model.SetBitRateIndex(0);
        std::string message;
        const auto settings = model.Accept(message);
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->compressor, model.GetCodecs()[1].fourCC);
        // The settings and the profile carry the rate itself, not the position 0 chosen in the
        // list.
        EXPECT_EQ(settings->bitRate, 48);
    }
    EXPECT_EQ(profile.GetProfileInt("Export AVI", "Constrain", -1), 0);
    EXPECT_EQ(profile.GetProfileInt("Export AVI", "Enable Sound", -1), 0);
    EXPECT_EQ(profile.GetProfileInt("Export AVI", "Channel", -1), 0);
    EXPECT_EQ(profile.GetProfileInt("Export AVI", "Sample rate", -1), 1);
    EXPECT_EQ(profile.GetProfileInt("Export AVI", "Bit rate", -1), 48);
    {
        // The saved choices come back; values outside the lists become
        // the defaults.
        CAviSetupModel model(400, 300);
        // The codec chosen before is found again at its place in the list.
        EXPECT_EQ(model.GetCodecIndex(), 1);
        EXPECT_FALSE(model.Size().IsConstrained());
        EXPECT_EQ(model.GetSampleRate(), 1);
    }
    // None of the four values is a valid choice: 7 and -1 are no list positions, 100 is not an
    // offered rate, and 12345 matches no codec. Each falls back by itself, the codec to the
    // uncompressed entry at 0.
    profile.WriteProfileInt("Export AVI", "Channel", 7);
    profile.WriteProfileInt("Export AVI", "Sample rate", -1);
    profile.WriteProfileInt("Export AVI", "Bit rate", 100);
    profile.WriteProfileInt("Export AVI", "FourCC", 12345);
    CAviSetupModel model(400, 300);
    EXPECT_EQ(model.GetChannel(), 1);
    EXPECT_EQ(model.GetSampleRate(), 2);
    EXPECT_EQ(CAviSetupModel::kBitRates[model.GetBitRateIndex()], 128);
    EXPECT_EQ(model.GetCodecIndex(), 0);
}

}  // namespace
}  // namespace export_test

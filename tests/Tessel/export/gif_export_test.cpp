// The animated GIF export read back by PIL and gifsicle: frames, size,
// delays, looping and disposal, the pixels of frames without dither, a
// stop that keeps a shorter file, and targets that cannot be written.
#include "Tessel/export/gif_export.h"

#include "Tessel/model/elements/key_frame.h"
#include "bitmap_test_support.h"

namespace export_test {
namespace {

namespace ts = test_support;

TEST(GifPalette, NearestIsTheClosestEntry) {
    const auto& palette = GetGifExportPalette();
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = palette[i];
        EXPECT_EQ(palette[NearestGifPaletteIndex(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF)], c);
    }
    std::uint32_t seed = 12345;
    for (int n = 0; n < 3000; ++n) {
        seed = seed * 1103515245u + 12345u;
        const int r = seed >> 8 & 0xFF, g = seed >> 16 & 0xFF, b = seed >> 24 & 0xFF;
        int best = 1 << 30;
        for (std::uint32_t e : palette) {
            const int dr = int(e >> 16 & 0xFF) - r, dg = int(e >> 8 & 0xFF) - g, db = int(e & 0xFF) - b;
            best = std::min(best, dr * dr + dg * dg + db * db);
        }
        const std::uint32_t got = palette[NearestGifPaletteIndex(r, g, b)];
        const int dr = int(got >> 16 & 0xFF) - r, dg = int(got >> 8 & 0xFF) - g, db = int(got & 0xFF) - b;
        EXPECT_EQ(dr * dr + dg * dg + db * db, best) << r << "," << g << "," << b;
    }
    EXPECT_EQ(GifFrameDelay(12.0f), 8);
    EXPECT_EQ(GifFrameDelay(24.0f), 4);
    EXPECT_EQ(GifFrameDelay(30.0f), 3);
    EXPECT_EQ(GifFrameDelay(0.0f), 0);
}

struct GifFrames {
    int frames = 0, width = 0, height = 0, loop = -1;
    std::vector<int> durations, disposals;
    // Per frame, top-first rows of 0xRRGGBB.
    std::vector<std::vector<std::uint32_t>> pixels;
};

// Reads the GIF with PIL.
std::optional<GifFrames> ReadGif(const fs::path& gif) {
    const fs::path script = gif.parent_path() / "read_gif.py";
    const fs::path raw = gif.parent_path() / "frames.rgb";
    WriteFileBytes(script,
                   "import sys\n"
                   "from PIL import Image\n"
                   "im = Image.open(sys.argv[1])\n"
                   "out = open(sys.argv[2], 'wb')\n"
                   "print(im.n_frames, im.size[0], im.size[1], im.info.get('loop', -1))\n"
                   "for i in range(im.n_frames):\n"
                   "    im.seek(i)\n"
                   "    print(im.info.get('duration'), getattr(im, 'disposal_method', -1))\n"
                   "    out.write(im.convert('RGB').tobytes())\n");
    const ts::CommandResult run = ts::RunCommand("/usr/bin/python3 " + ts::ShellQuote(script) + " " +
                                                 ts::ShellQuote(gif) + " " + ts::ShellQuote(raw) + " 2>&1");
    if (run.status != 0) {
        ADD_FAILURE() << run.output;
        return std::nullopt;
    }
    GifFrames out;
    std::istringstream lines(run.output);
    lines >> out.frames >> out.width >> out.height >> out.loop;
    for (int i = 0; i < out.frames; ++i) {
        int duration = 0, disposal = 0;
        lines >> duration >> disposal;
        out.durations.push_back(duration);
        out.disposals.push_back(disposal);
    }
    const std::string bytes = ReadFileBytes(raw);
    const std::size_t size = static_cast<std::size_t>(out.width) * out.height;
    for (int i = 0; i < out.frames && bytes.size() >= (i + 1) * size * 3; ++i) {
        std::vector<std::uint32_t> frame(size);
        for (std::size_t p = 0; p < size; ++p) {
            const auto* px = reinterpret_cast<const unsigned char*>(bytes.data()) + (i * size + p) * 3;
            frame[p] = std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2];
        }
        out.pixels.push_back(std::move(frame));
    }
    return out;
}

class GifExportTest : public BitmapExportTest {
protected:
    void SetUp() override {
        BitmapExportTest::SetUp();
        SetBitmapExportDialogs(&dialogs_);
        if (!ts::HaveCommand("python3")) GTEST_SKIP();
    }
    void TearDown() override {
        SetBitmapExportDialogs(nullptr);
        BitmapExportTest::TearDown();
    }
    // Scenes of 3, 0 and 2 frames; a box moving right in the first, a
    // clip of 2 frames looping in the last.
    void BuildMovie() {
        CShapeElement* box = NewShape("box");
        Place(Scene(), box, "box", 0, 0);
        Scene().instances[0]->matrix.scaleX = 10;
        Scene().instances[0]->matrix.scaleY = 10;
        AddScene("empty");
        CScene& last = AddScene("last");
        CMovieClipElement* clip = NewClip("clip", box, 1);
        auto key = std::make_unique<CKeyFrame>(1, 1);
        key->AddPlacement(box, CMatrix(5, 5, 0, 0, 1000, 500), CCxform(), 0, nullptr);
        clip->timeline->layers[0]->InsertKeyFrame(std::move(key), 1, false);
        Place(last, clip, "clip");
        for (auto& scene : movie_->scenes) scene->totalFrames = -1;
        Scene(0).totalFrames = 3;
        movie_->scenes[1]->totalFrames = 0;
        last.totalFrames = 2;
        movie_->backgroundColor = 0x336699;
    }
    FakeBitmapDialogs dialogs_;
};

TEST_F(GifExportTest, FramesDelaysAndPixelsReadBack) {
    BuildMovie();
    const std::string path = PathOf("movie.gif");
    WriteFileBytes(path, "previous");
    dialogs_.gif = CGifSettings{100, 80, false};
    EXPECT_EQ(ExportGifMovie(nullptr, path.c_str()), 1);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0], std::make_pair(200, 100));
    EXPECT_TRUE(sink_.messages.empty());
    ASSERT_FALSE(titles_.empty());
    EXPECT_EQ(titles_[0], "Export|");
    const auto events = events_;
    EXPECT_NE(std::find(events.begin(), events.end(), "text Exporting GIF..."), events.end());
    EXPECT_EQ(events.back(), "end 1");

    const auto gif = ReadGif(path);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->frames, 5);
    EXPECT_EQ(gif->width, 100);
    EXPECT_EQ(gif->height, 80);
    EXPECT_EQ(gif->loop, 0);
    EXPECT_EQ(gif->durations, std::vector<int>(5, 80));
    EXPECT_EQ(gif->disposals, std::vector<int>(5, 2));
    // Without dither every pixel is the palette colour nearest to what the
    // rasteriser drew.
    const auto drawn = ComposeMovieFrames(*movie_, 100, 80);
    ASSERT_EQ(gif->pixels.size(), drawn.size());
    const auto& palette = GetGifExportPalette();
    for (std::size_t f = 0; f < drawn.size(); ++f) {
        std::size_t wrong = 0;
        for (std::size_t p = 0; p < drawn[f].size(); ++p) {
            const std::uint32_t c = drawn[f][p];
            if (gif->pixels[f][p] != palette[NearestGifPaletteIndex(c >> 16, c >> 8 & 0xFF, c & 0xFF)]) ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << "frame " << f;
    }
    // The last scene's clip loops: its second frame shows the box it adds.
    EXPECT_NE(drawn[3], drawn[4]);

    if (ts::HaveCommand("gifsicle")) {
        const auto info = ts::RunCommand("gifsicle --info " + ts::ShellQuote(fs::path(path)) + " 2>&1");
        EXPECT_NE(info.output.find("5 images"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("loop forever"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("disposal background"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("delay 0.08s"), std::string::npos) << info.output;
    } else {
        TESSEL_MISSING_TOOL("gifsicle");
    }
}

TEST_F(GifExportTest, DitheredFramesUseThePaletteAndKeepTheColour) {
    BuildMovie();
    const std::string path = PathOf("dither.gif");
    dialogs_.gif = CGifSettings{60, 30, true};
    EXPECT_EQ(ExportGifMovie(nullptr, path.c_str()), 1);
    const auto gif = ReadGif(path);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frames, 5);
    // The background 0x996633 is not in the palette: dithering mixes
    // palette colours whose mean comes close to it.
    const auto& palette = GetGifExportPalette();
    const std::vector<std::uint32_t>& frame = gif->pixels[1];
    long sum[3] = {0, 0, 0};
    for (std::uint32_t c : frame) EXPECT_NE(std::find(palette.begin(), palette.end(), c), palette.end());
    // The rows below the box show the background alone.
    const std::size_t first = 18 * 60;
    for (std::size_t p = first; p < frame.size(); ++p) {
        sum[0] += frame[p] >> 16;
        sum[1] += frame[p] >> 8 & 0xFF;
        sum[2] += frame[p] & 0xFF;
    }
    const double count = static_cast<double>(frame.size() - first);
    EXPECT_NEAR(sum[0] / count, 0x99, 6);
    EXPECT_NEAR(sum[1] / count, 0x66, 6);
    EXPECT_NEAR(sum[2] / count, 0x33, 6);
}

TEST_F(GifExportTest, StopKeepsAShorterFileAndNoGoesOn) {
    BuildMovie();
    Scene(0).totalFrames = 10;
    const std::string path = PathOf("stopped.gif");
    dialogs_.gif = CGifSettings{40, 20, false};
    // Cancel is pressed while frame 3 is drawn; Yes stops after it.
    cancelAt_ = "16";
    sink_.answer = true;
    EXPECT_EQ(ExportGifMovie(nullptr, path.c_str()), 2);
    ASSERT_EQ(sink_.questions.size(), 1u);
    EXPECT_EQ(sink_.questions[0], "Do you want to stop the exporting?");
    auto gif = ReadGif(path);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->frames, 3);
    EXPECT_EQ(events_.back(), "end 2");

    sink_.answer = false;
    cancelAt_ = "16";
    events_.clear();
    EXPECT_EQ(ExportGifMovie(nullptr, path.c_str()), 1);
    EXPECT_EQ(sink_.questions.size(), 2u);
    gif = ReadGif(path);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->frames, 12);
}

TEST_F(GifExportTest, FailuresLeaveThePreviousFileAndSayWhy) {
    BuildMovie();
    dialogs_.gif = CGifSettings{200, 200, false};
    // Cancel in the settings dialog: nothing happens.
    dialogs_.gif.reset();
    EXPECT_EQ(ExportGifMovie(nullptr, PathOf("none.gif").c_str()), 0);
    EXPECT_FALSE(fs::exists(PathOf("none.gif")));

    dialogs_.gif = CGifSettings{200, 200, false};
    // A folder that does not exist.
    EXPECT_EQ(ExportGifMovie(nullptr, PathOf("missing/movie.gif").c_str()), 2);
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_NE(sink_.messages[0].find("Cannot write the file"), std::string::npos);

    // The disk fills up while frames are written.
    const std::string path = PathOf("full.gif");
    WriteFileBytes(path, "previous");
    {
        FileSizeLimit limit(3000);
        EXPECT_EQ(ExportGifMovie(nullptr, path.c_str()), 2);
    }
    ASSERT_EQ(sink_.messages.size(), 2u);
    EXPECT_NE(sink_.messages[1].find("Cannot write the file"), std::string::npos) << sink_.messages[1];
    EXPECT_EQ(ReadFileBytes(path), "previous");
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) files += entry.path().extension() == ".tmp";
    EXPECT_EQ(files, 0u);
}

TEST_F(GifExportTest, BackgroundsAndEffectsAreDrawn) {
    CShapeElement* box = NewShape("box");
    Scene().background = std::make_unique<CSceneBackground>();
    Scene().background->mode = CSceneBackground::kTopLeft;
    Scene().background->SetContent(std::make_unique<CInstance>(box, CMatrix(), CCxform()));
    CInstance& exploding = Place(Scene(), NewShape("shard"), "shard", 2000, 1000);
    AddEffect(exploding, kBigBang, 0, 4);
    Scene().totalFrames = 4;
    movie_->backgroundColor = -1;
    const std::string path = PathOf("effects.gif");
    dialogs_.gif = CGifSettings{200, 100, false};
    EXPECT_EQ(ExportGifMovie(nullptr, path.c_str()), 1);
    EXPECT_TRUE(sink_.messages.empty());
    // The effect timelines are given back at the end.
    EXPECT_FALSE(exploding.builtTimeline);
    const auto gif = ReadGif(path);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frames, 4);
    // The background box sits at the top left in every frame.
    for (const auto& frame : gif->pixels) EXPECT_EQ(frame[2 * 200 + 3], 0xFF0000u);
    // The effect moves its pieces from frame to frame.
    EXPECT_NE(gif->pixels[0], gif->pixels[3]);
}

TEST_F(GifExportTest, MovieWithoutFramesHoldsOnlyTheTrailer) {
    Scene().totalFrames = 0;
    const std::string path = PathOf("empty.gif");
    dialogs_.gif = CGifSettings{20, 20, false};
    EXPECT_EQ(ExportGifMovie(nullptr, path.c_str()), 1);
    EXPECT_EQ(ReadFileBytes(path), ";");
}

}  // namespace
}  // namespace export_test

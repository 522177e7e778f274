// The animated GIF export read back by PIL and gifsicle: frames, size,
// delays, looping and disposal, the palette made of the movie's own colours
// (exact up to 256, close beyond), the pixels of frames with and without
// dither, a stop that keeps a shorter file, and targets that cannot be
// written.
#include "Tessel/export/gif_export.h"

#include <functional>
#include <optional>
#include <set>

#include "Tessel/model/elements/key_frame.h"
#include "bitmap_test_support.h"

namespace export_test {
namespace {

namespace ts = test_support;

constexpr std::uint32_t kCoral = 0xE65346;  // 230, 83, 70
constexpr std::uint32_t kTeal = 0x0C8C60;
constexpr std::uint32_t kGold = 0xFAD65C;
constexpr std::uint32_t kSlate = 0x3D405B;

std::uint32_t Lcg(std::uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8 & 0xFFFFFF;
}

int SquaredDistance(std::uint32_t a, std::uint32_t b) {
    int total = 0;
    for (int shift : {16, 8, 0}) {
        const int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        total += d * d;
    }
    return total;
}

// Over palettes of 1 to 256 colours (repeats among them): every entry finds
// itself (or an equal one before it), and any colour finds an entry as
// close as the closest, the first of equals.
TEST(GifPalette, NearestIsTheClosestEntry) {
    std::uint32_t seed = 12345;
    for (std::size_t size : {1u, 2u, 7u, 100u, 256u}) {
        std::vector<std::uint32_t> colours;
        for (std::size_t i = 0; i < size; ++i) colours.push_back(i % 5 == 4 ? colours[i / 2] : Lcg(seed));
        const CGifPalette palette(colours);
        ASSERT_EQ(palette.GetColours(), colours);
        auto check = [&](std::uint32_t c) {
            std::size_t best = 0;
            for (std::size_t i = 1; i < colours.size(); ++i)
                if (SquaredDistance(colours[i], c) < SquaredDistance(colours[best], c)) best = i;
            EXPECT_EQ(palette.Nearest(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF), best) << std::hex << c;
        };
        for (std::uint32_t c : colours) check(c);
        for (int n = 0; n < 2000; ++n) check(Lcg(seed));
    }
    // More than 256 colours keep the first 256; none gives black alone.
    EXPECT_EQ(CGifPalette(std::vector<std::uint32_t>(300, 0x123456)).GetColours().size(), 256u);
    EXPECT_EQ(CGifPalette().GetColours(), std::vector<std::uint32_t>{0});
    EXPECT_EQ(GifFrameDelay(12.0f), 8);
    EXPECT_EQ(GifFrameDelay(24.0f), 4);
    EXPECT_EQ(GifFrameDelay(30.0f), 3);
    EXPECT_EQ(GifFrameDelay(0.0f), 0);
}

// A picture of w x h words (bottom row first, as the canvas keeps them)
// from a function of x and y (y counted from the top).
template <class F>
CPixelBuffer Picture(int w, int h, F colour) {
    CPixelBuffer pixels;
    pixels.width = w;
    pixels.height = h;
    pixels.pixels.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.pixels[static_cast<std::size_t>(h - 1 - y) * w + x] = 0xFF000000u | colour(x, y);
    return pixels;
}

// Mean over the pixels of the distance per channel to the palette's
// nearest entry.
double MeanError(const CPixelBuffer& pixels, const CGifPalette& palette) {
    double total = 0;
    for (std::uint32_t word : pixels.pixels) {
        const std::uint32_t c = word & 0xFFFFFF;
        const std::uint32_t got = palette.GetColours()[palette.Nearest(c >> 16, c >> 8 & 0xFF, c & 0xFF)];
        for (int shift : {16, 8, 0}) total += std::abs(int(got >> shift & 0xFF) - int(c >> shift & 0xFF));
    }
    return total / (3.0 * static_cast<double>(pixels.pixels.size()));
}

bool Holds(const CGifPalette& palette, std::uint32_t colour) {
    const auto& colours = palette.GetColours();
    return std::find(colours.begin(), colours.end(), colour) != colours.end();
}

// Up to 256 colours over all frames are the palette, each once; beyond,
// the palette is 256 colours close to every pixel, with a colour that fills
// much of the movie kept exact; beyond 65,536 colours too, counted in cells.
TEST(GifColourCounter, MakesThePaletteOfTheMoviesOwnColours) {
    {
        // 200 colours in one frame and 56 more in another: exact.
        CGifColourCounter counter;
        counter.AddFrame(Picture(20, 10, [](int x, int y) { return std::uint32_t(x * 10 + y) * 0x010305u; }));
        counter.AddFrame(Picture(8, 7, [](int x, int y) { return 0xE65300u + std::uint32_t(x * 7 + y); }));
        EXPECT_EQ(counter.GetExactCount(), 256u);
        const CGifPalette palette = counter.MakePalette();
        ASSERT_EQ(palette.GetColours().size(), 256u);
        EXPECT_TRUE(std::is_sorted(palette.GetColours().begin(), palette.GetColours().end()));
        EXPECT_EQ(std::set<std::uint32_t>(palette.GetColours().begin(), palette.GetColours().end()).size(), 256u);
        EXPECT_TRUE(Holds(palette, 0xE65300u));
        EXPECT_TRUE(Holds(palette, 0));
    }
    // Two frames, a coral band over the top third of each and colours of
    // their own below it.
    const struct {
        const char* what;
        int width, height;
        std::function<std::uint32_t(int x, int y, int frame)> colour;
        std::size_t exact;
        double bound;
    } cases[] = {
        {"320 colours and coral", 160, 3,
         [](int x, int, int f) {
             const int k = x + 160 * f;
             return std::uint32_t(k / 2) << 16 | std::uint32_t(k % 2 * 200) << 8 | 40u;
         },
         321, 0.5},
        {"87,552 colours and coral: counted in cells", 512, 256,
         [](int x, int y, int f) {
             return std::uint32_t(x / 2) << 16 | std::uint32_t(y) << 8 | std::uint32_t(f * 255);
         },
         0, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int w = c.width, h = c.height;
        CGifColourCounter counter;
        std::vector<CPixelBuffer> frames;
        for (int f = 0; f < 2; ++f)
            frames.push_back(Picture(w, h, [&](int x, int y) { return y < h / 3 ? kCoral : c.colour(x, y, f); }));
        for (const auto& frame : frames) counter.AddFrame(frame);
        EXPECT_EQ(counter.GetExactCount(), c.exact);
        const CGifPalette palette = counter.MakePalette();
        EXPECT_EQ(palette.GetColours().size(), 256u);
        EXPECT_TRUE(Holds(palette, kCoral));
        for (const auto& frame : frames) EXPECT_LE(MeanError(frame, palette), c.bound);
    }
}

struct GifFrames {
    int frames = 0, width = 0, height = 0, loop = -1;
    // The global colour table.
    std::vector<std::uint32_t> palette;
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
                   "table = im.global_palette.palette if getattr(im, 'global_palette', None) else b''\n"
                   "print(len(table) // 3, *table)\n"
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
    std::size_t entries = 0;
    lines >> entries;
    for (std::size_t i = 0; i < entries; ++i) {
        int r = 0, g = 0, b = 0;
        lines >> r >> g >> b;
        out.palette.push_back(std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b));
    }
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
    // A rectangle of w x h pixels at (0, 0) filled with the colour, or with a
    // linear gradient across its width from the colour to `to`.
    CShapeElement* NewBox(const std::string& name, int w, int h, CRGBA colour,
                          std::optional<CRGBA> to = std::nullopt) {
        auto shape = std::make_unique<CShapeElement>();
        const int tw = w * 20, th = h * 20;
        auto fill = std::make_unique<CFillStyle>(to ? CFillStyle::kLinearGradient : CFillStyle::kSolid);
        fill->color = colour;
        if (to) {
            fill->gradient = std::make_unique<CGradient>();
            fill->gradient->AddRecord(std::make_unique<CGradientRecord>(0, colour));
            fill->gradient->AddRecord(std::make_unique<CGradientRecord>(255, *to));
            // The gradient square (-16384 to 16384) stretched over the box.
            fill->gradientMatrix = CMatrix(tw / 32768.0f, th / 32768.0f, 0, 0, tw / 2, th / 2);
            fill->gradient->matrix = fill->gradientMatrix;
        }
        shape->fillStyles.push_back(std::move(fill));
        auto move = std::make_unique<CStyleChangeRecord>();
        move->hasMoveTo = 1;
        move->hasFillStyle1 = 1;
        move->fillStyle1 = 1;
        shape->records.push_back(std::move(move));
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(tw, 0));
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, th));
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(-tw, 0));
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, -th));
        shape->bounds = {0, 0, tw, th};
        return Keep(std::move(shape), name);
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
    // rasteriser drew: the movie has few colours, so that colour itself.
    const auto drawn = ComposeMovieFrames(*movie_, 100, 80);
    ASSERT_EQ(gif->pixels.size(), drawn.size());
    EXPECT_EQ(gif->palette.size(), 256u);
    for (std::size_t f = 0; f < drawn.size(); ++f) {
        std::size_t wrong = 0;
        for (std::size_t p = 0; p < drawn[f].size(); ++p) wrong += gif->pixels[f][p] != drawn[f][p];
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
    // Every pixel is a colour of the global table; the background 0x996633
    // is one of the movie's own colours there, so dithering keeps it.
    const auto& palette = gif->palette;
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_NE(std::find(palette.begin(), palette.end(), 0x996633u), palette.end());
    const std::vector<std::uint32_t>& frame = gif->pixels[1];
    long sum[3] = {0, 0, 0};
    for (const auto& shown : gif->pixels)
        for (std::uint32_t c : shown) EXPECT_NE(std::find(palette.begin(), palette.end(), c), palette.end());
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
    // Cancel is pressed while frame 3 is drawn (its colours counted: the
    // count takes the first half of the bar); Yes stops after it.
    cancelAt_ = "8";
    sink_.answer = true;
    EXPECT_EQ(ExportGifMovie(nullptr, path.c_str()), 2);
    ASSERT_EQ(sink_.questions.size(), 1u);
    EXPECT_EQ(sink_.questions[0], "Do you want to stop the exporting?");
    auto gif = ReadGif(path);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->frames, 3);
    EXPECT_EQ(events_.back(), "end 2");

    sink_.answer = false;
    cancelAt_ = "8";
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


CRGBA Rgba(std::uint32_t rgb) { return CRGBA(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }
// The movie's background as the document keeps it: blue high, red low.
int Background(std::uint32_t rgb) {
    return static_cast<int>((rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16);
}

std::size_t CountColour(const std::vector<std::uint32_t>& frame, std::uint32_t colour) {
    return static_cast<std::size_t>(std::count(frame.begin(), frame.end(), colour));
}

std::size_t DistinctColours(const std::vector<std::vector<std::uint32_t>>& frames) {
    std::set<std::uint32_t> colours;
    for (const auto& frame : frames) colours.insert(frame.begin(), frame.end());
    return colours.size();
}

// A movie of a few solid colours over its frames (one of them only in the
// last scene) comes out with exactly the colours drawn, dithered or not:
// the palette is made of the movie's own colours.
TEST_F(GifExportTest, SolidColoursComeOutExact) {
    movie_->backgroundColor = Background(kCoral);
    Place(Scene(), NewBox("teal", 40, 30, Rgba(kTeal)), "teal", 20 * 20, 10 * 20);
    CInstance& gold = Place(Scene(), NewBox("gold", 30, 30, Rgba(kGold)), "gold", 100 * 20, 40 * 20);
    // The gold box turns a little: its edges are smoothed into in-between
    // colours, still far fewer than 256.
    gold.matrix = CMatrix(0.9f, 0.9f, 0.3f, -0.3f, 100 * 20, 40 * 20);
    Scene().totalFrames = 2;
    CScene& last = AddScene("last");
    Place(last, NewBox("slate", 50, 20, Rgba(kSlate)), "slate", 140 * 20, 70 * 20);
    last.totalFrames = 1;
    const auto drawn = ComposeMovieFrames(*movie_, 200, 100);
    ASSERT_EQ(drawn.size(), 3u);
    ASSERT_LE(DistinctColours(drawn), 256u);
    for (const bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dithered" : "not dithered");
        const std::string path = PathOf(dither ? "solid-dither.gif" : "solid.gif");
        dialogs_.gif = CGifSettings{200, 100, dither};
        EXPECT_EQ(ExportGifMovie(nullptr, path.c_str()), 1);
        const auto gif = ReadGif(path);
        ASSERT_TRUE(gif);
        ASSERT_EQ(gif->pixels.size(), drawn.size());
        for (std::size_t f = 0; f < drawn.size(); ++f) {
            std::size_t wrong = 0;
            for (std::size_t p = 0; p < drawn[f].size(); ++p) wrong += gif->pixels[f][p] != drawn[f][p];
            EXPECT_EQ(wrong, 0u) << "frame " << f;
        }
        // The colours as the movie gives them, where it gives them.
        const auto& first = gif->pixels[0];
        EXPECT_EQ(first[99 * 200 + 199], kCoral);
        EXPECT_EQ(first[25 * 200 + 40], kTeal);
        EXPECT_GT(CountColour(first, kCoral), 10000u);
        EXPECT_EQ(CountColour(first, 0xFF6633), 0u) << "the coral was moved to a web-safe colour";
        EXPECT_EQ(gif->pixels[2][80 * 200 + 160], kSlate);
        EXPECT_EQ(CountColour(gif->pixels[0], kSlate), 0u);
    }
}

// A movie of more than 256 colours (three gradients, one a scene) comes out
// close over every frame with one palette, and its solid colours exact.
TEST_F(GifExportTest, ManyColoursComeOutClose) {
    movie_->backgroundColor = Background(kSlate);
    Place(Scene(), NewBox("warm", 180, 60, Rgba(kCoral), CRGBA(20, 40, 160)), "warm", 10 * 20, 5 * 20);
    Place(Scene(), NewBox("gold", 40, 20, Rgba(kGold)), "gold", 80 * 20, 75 * 20);
    Scene().totalFrames = 1;
    CScene& second = AddScene("second");
    Place(second, NewBox("cool", 180, 60, CRGBA(10, 200, 90), CRGBA(250, 240, 20)), "cool", 10 * 20,
          5 * 20);
    Place(second, NewBox("gold", 40, 20, Rgba(kGold)), "gold", 80 * 20, 75 * 20);
    second.totalFrames = 1;
    CScene& third = AddScene("third");
    Place(third, NewBox("pink", 180, 60, CRGBA(200, 30, 180), CRGBA(30, 220, 230)), "pink", 10 * 20, 5 * 20);
    Place(third, NewBox("gold", 40, 20, Rgba(kGold)), "gold", 80 * 20, 75 * 20);
    third.totalFrames = 1;
    const auto drawn = ComposeMovieFrames(*movie_, 200, 100);
    ASSERT_EQ(drawn.size(), 3u);
    ASSERT_GT(DistinctColours(drawn), 400u);
    const struct {
        bool dither;
        // Mean error per channel of each pixel, and of the mean of every
        // 4 x 4 block of the gradients.
        double pixel, block;
    } cases[] = {{false, 1.0, 1.0}, {true, 1.5, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dither ? "dithered" : "not dithered");
        const std::string path = PathOf(c.dither ? "many-dither.gif" : "many.gif");
        dialogs_.gif = CGifSettings{200, 100, c.dither};
        EXPECT_EQ(ExportGifMovie(nullptr, path.c_str()), 1);
        const auto gif = ReadGif(path);
        ASSERT_TRUE(gif);
        ASSERT_EQ(gif->pixels.size(), drawn.size());
        for (std::size_t f = 0; f < drawn.size(); ++f) {
            const auto& got = gif->pixels[f];
            const auto& want = drawn[f];
            double error = 0;
            for (std::size_t p = 0; p < want.size(); ++p)
                for (int shift : {16, 8, 0})
                    error += std::abs(int(got[p] >> shift & 0xFF) - int(want[p] >> shift & 0xFF));
            EXPECT_LE(error / (3.0 * want.size()), c.pixel) << "frame " << f;
            double blockError = 0;
            int blocks = 0;
            for (int by = 8; by + 4 <= 60; by += 4)
                for (int bx = 12; bx + 4 <= 188; bx += 4, ++blocks)
                    for (int shift : {16, 8, 0}) {
                        int sum = 0;
                        for (int y = by; y < by + 4; ++y)
                            for (int x = bx; x < bx + 4; ++x)
                                sum += int(got[y * 200 + x] >> shift & 0xFF) - int(want[y * 200 + x] >> shift & 0xFF);
                        blockError += std::abs(sum) / 16.0;
                    }
            EXPECT_LE(blockError / (3.0 * blocks), c.block) << "frame " << f;
            // The solid colours are the movie's own.
            EXPECT_EQ(got[99 * 200 + 199], kSlate) << "frame " << f;
            EXPECT_EQ(got[85 * 200 + 100], kGold) << "frame " << f;
        }
    }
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

// The bitmap exports over 100 and 300 frames of 320 x 240: drawing the
// frames with the rasteriser, and encoding them to an animated GIF, an
// uncompressed AVI and an MPEG-4 part 2 AVI, each beside ffmpeg encoding
// the same raw frames in the same run (one process, the time it takes in
// all). Checked: encoding takes no longer than ffmpeg (encode_over_ffmpeg,
// the iterations' fastest and median, at most 1), and the heap does not grow
// with the frame count: the heap's growth over 300 frames is at most 1.1
// times that over 100 (over 64 KiB where that is less, so that a heap that
// hardly grows is not held to a few bytes).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Tessel/export/frame_composition.h"
#include "Tessel/export/gif_export.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/swf/avi/avi_writer.h"
#include "support/limit.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// The program's folder, removed with what it holds when the program ends.
fs::path Folder() {
    static const fs::path folder = [] {
        static fs::path f = fs::temp_directory_path() / ("tessel-bitmap-bench-" + std::to_string(::getpid()));
        fs::create_directories(f);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(f, ignored);
        });
        return f;
    }();
    return folder;
}

// A 320 x 240 movie of a red box crossing a gradient-free background.
struct BenchMovie {
    CMovie movie;
    std::unique_ptr<CShapeElement> box = std::make_unique<CShapeElement>();
    BenchMovie() {
        movie.width = kWidth;
        movie.height = kHeight;
        movie.backgroundColor = 0x336699;
        auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
        fill->color = CRGBA(255, 0, 0);
        box->fillStyles.push_back(std::move(fill));
        auto move = std::make_unique<CStyleChangeRecord>();
        move->hasMoveTo = 1;
        move->hasFillStyle1 = 1;
        move->fillStyle1 = 1;
        box->records.push_back(std::move(move));
        box->records.push_back(std::make_unique<CStraightEdgeRecord>(1600, 0));
        box->records.push_back(std::make_unique<CStraightEdgeRecord>(0, 1600));
        box->records.push_back(std::make_unique<CStraightEdgeRecord>(-1600, 0));
        box->records.push_back(std::make_unique<CStraightEdgeRecord>(0, -1600));
        box->bounds = {0, 0, 1600, 1600};
        movie.scenes.push_back(std::make_unique<CScene>(&movie));
        movie.scenes[0]->instances.push_back(std::make_unique<CInstance>(box.get(), CMatrix(), CCxform()));
        PrepareFrameContent(movie);
    }
    ~BenchMovie() { movie.scenes.clear(); }
};

// Draws frame n (the box moved n pixels) and returns the picture.
const CPixelBuffer& Draw(BenchMovie& bench, CFrameComposer& composer, int n) {
    bench.movie.scenes[0]->instances[0]->matrix.translateX = (n % kWidth) * 20;
    composer.DrawFrame(*bench.movie.scenes[0], 0);
    return composer.GetPixels();
}

void ToAvi(const CPixelBuffer& pixels, std::vector<std::uint8_t>& out) {
    const std::size_t stride = AviRowBytes(pixels.width);
    out.assign(stride * pixels.height, 0);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint32_t c = pixels.pixels[static_cast<std::size_t>(y) * pixels.width + x];
            std::uint8_t* p = &out[y * stride + x * 3];
            p[0] = static_cast<std::uint8_t>(c);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c >> 16);
        }
}

// The frames as one raw bgr24 file, top row first, for ffmpeg.
fs::path WriteRawFrames(BenchMovie& bench, int frames) {
    const fs::path raw = Folder() / ("frames" + std::to_string(frames) + ".bgr");
    if (fs::exists(raw)) return raw;
    CFrameComposer composer(bench.movie, kWidth, kHeight);
    std::ofstream out(raw, std::ios::binary);
    std::vector<char> row(kWidth * 3);
    for (int n = 0; n < frames; ++n) {
        const CPixelBuffer& pixels = Draw(bench, composer, n);
        for (int y = kHeight - 1; y >= 0; --y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t c = pixels.pixels[static_cast<std::size_t>(y) * kWidth + x];
                row[x * 3] = static_cast<char>(c);
                row[x * 3 + 1] = static_cast<char>(c >> 8);
                row[x * 3 + 2] = static_cast<char>(c >> 16);
            }
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }
    return raw;
}

// ffmpeg's time to encode the `frames` raw frames; 0 where it failed or
// wrote less than a byte a frame (it did not do the yardstick's work).
double FfmpegSeconds(const fs::path& raw, int frames, const std::string& codec, const char* extension) {
    const fs::path out = Folder() / (std::string("ffmpeg.") + extension);
    std::error_code error;
    fs::remove(out, error);
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s " + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) + " -r 12 -i '" + raw.string() + "' " + codec + " '" +
                                out.string() + "' >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return 0.0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uintmax_t bytes = fs::file_size(out, error);
    return !error && bytes >= static_cast<std::uintmax_t>(frames) ? seconds : 0.0;
}

enum Target { kGif, kAviRaw, kAviMpeg4 };

void BM_BitmapExport(benchmark::State& state, Target target) {
    const int frames = static_cast<int>(state.range(0));
    BenchMovie bench;
    const fs::path raw = WriteRawFrames(bench, frames);
    const char* ffmpegCodec = target == kGif ? "-pix_fmt rgb8 -f gif" : target == kAviRaw ? "-c:v rawvideo" : "-c:v mpeg4 -g 1";
    double drawSeconds = 0;
    std::vector<double> encodeSeconds, ffmpegSeconds;
    std::size_t heapGrowth = 0;
    for (auto _ : state) {
        const std::size_t heapBefore = HeapInUse();
        std::size_t heapPeak = heapBefore;
        CFrameComposer composer(bench.movie, kWidth, kHeight);
        const fs::path out = Folder() / (target == kGif ? "bench.gif" : "bench.avi");
        std::vector<std::uint8_t> bits;
        using Clock = std::chrono::steady_clock;
        CGifWriter gif(target == kGif ? out.string() : (Folder() / "unused.gif").string());
        // The box keeps its two colours in every frame: the first frame's
        // colours are the movie's palette.
        CGifColourCounter colours;
        colours.AddFrame(Draw(bench, composer, 0));
        const CGifPalette palette = colours.MakePalette();
        gif.SetPalette(palette);
        CAviWriter writer;
        if (target != kGif)
            writer.Open(out.string(), kWidth, kHeight, 12.0f, target == kAviMpeg4 ? MakeFourCC('F', 'M', 'P', '4') : 0);
        double encoded = 0;
        for (int n = 0; n < frames; ++n) {
            const auto t0 = Clock::now();
            const CPixelBuffer& pixels = Draw(bench, composer, n);
            const auto t1 = Clock::now();
            if (target == kGif) {
                gif.WriteFrame(QuantizeGifFrame(pixels, palette, false), kWidth, kHeight, 8, n == 0);
            } else {
                ToAvi(pixels, bits);
                writer.WriteFrame(bits.data(), bits.size(), nullptr, 0);
            }
            const auto t2 = Clock::now();
            drawSeconds += std::chrono::duration<double>(t1 - t0).count();
            encoded += std::chrono::duration<double>(t2 - t1).count();
            if (n % 50 == 0) heapPeak = std::max(heapPeak, HeapInUse());
        }
        writer.Close();
        gif.Close();
        heapGrowth = std::max(heapGrowth, heapPeak - heapBefore);
        encodeSeconds.push_back(encoded);
        const double ffmpeg = FfmpegSeconds(raw, frames, ffmpegCodec, target == kGif ? "gif" : "avi");
        if (ffmpeg <= 0) {
            state.SkipWithError("ffmpeg did not encode the frames (the check's yardstick)");
            return;
        }
        ffmpegSeconds.push_back(ffmpeg);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["draw_s"] = drawSeconds / iterations;
    state.counters["encode_s"] = bench_support::Fastest(encodeSeconds);
    state.counters["ffmpeg_s"] = bench_support::Fastest(ffmpegSeconds);
    state.counters["heap_growth_kb"] = static_cast<double>(heapGrowth) / 1024.0;
    bench_support::CheckWithin(state, "encode_over_ffmpeg", "encoding the frames over ffmpeg encoding them",
                               bench_support::RatioOf(encodeSeconds, ffmpegSeconds), 1.0);
    const std::string key = "the heap over 100 frames, " + std::to_string(static_cast<int>(target));
    if (frames == 100) {
        bench_support::KeptSamples(key) = {std::max(static_cast<double>(heapGrowth), 64.0 * 1024)};
    } else {
        // Bytes, the same in every run (1.0): a part of the heap growing with
        // the square of the frames that adds a fifth at 300 frames makes it
        // 1.17.
        bench_support::CheckWithin(state, "heap_300_per_100", "the heap's growth over 300 frames over 100",
                                   bench_support::RatioOf({static_cast<double>(heapGrowth)}, bench_support::KeptSamples(key)),
                                   1.1);
    }
}

BENCHMARK_CAPTURE(BM_BitmapExport, gif, kGif)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_BitmapExport, avi_raw, kAviRaw)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_BitmapExport, avi_mpeg4, kAviMpeg4)
    ->Arg(100)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

TESSEL_BENCHMARK_MAIN();

// Parsing a large compressed movie built with the project's own writer
// (60,000 frames of shapes, named placements, moves, removes, labels, frame
// actions and sprites, with fonts, static texts, buttons and sounds, about
// 24 objects on the stage), against the npm swf-parser reading the same
// file inside node in the same run. The two take ten turns: our parse, then
// one of swf-parser's in a node process started once (its start-up, the
// module's loading and one untimed parse come before the turns; node
// collects the previous tree before each timed parse, as ours is freed
// outside its timing). Each side is timed by processor time (ours the
// thread's, node's process.cpuUsage(), every thread of it) and the fastest
// parse of each side counts: on a shared machine a parse's processor time
// still doubles while other programs fill the memory bus, and turns spread
// over the run give both sides the same quiet moments.
//
// Counters: the process's peak memory (resident set) and its growth over
// the parses, each side's fastest parse, the frames swf-parser found, and
// the speed-up on the wall clock (shown, not checked). Checked: "speedup",
// swf-parser's fastest parse over the reader's (the median's beside it).
// The goal is a reader at least 5 times faster; the floor stands higher, so
// that a reader half as fast fails: over 10 whole runs pinned to two cores
// of a busy machine the figure read 21.2 to 25.3 (26 runs in all: 21.2 to
// 27.9; the reader about 80 ms, swf-parser about 1.7 to 2.1 s), and with
// the reader's parse done twice in each turn 10.5 to 12.3 (12 runs in all:
// 9.9 to 14.6). Ten more whole runs, on two other cores of the machine,
// read 18.8 to 24, hence 16, between 18.8 and the doubled reader's 14.6.
// Without node and swf-parser, or when one of
// its parses finds other than the 60,000 frames ours finds, the yardstick
// did no work and the check fails. Most of a cold first parse goes to the
// first touch of fresh memory for the tree (one entry per object per
// frame).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Tessel/swf/reader/swf_reader.h"
#include "Tessel/swf/writer/swf_movie.h"
#include "support/limit.h"
#include "support/swf_parser_timing.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 60000;

// A small DefineShape body without its id: bounds, one solid fill, a square.
const std::vector<std::uint8_t> kShape = {0x50, 0x00, 0x19, 0x00, 0x64, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x00,
                                          0x10, 0x16, 0x0C, 0x80, 0x3E, 0x8E, 0x41, 0xF3, 0xC1, 0xF4, 0x00};
const std::vector<std::uint8_t> kStop = {0x07, 0x00};

// A DefineFont2 body without its id: four empty glyphs "ABCa", wide codes,
// layout with bounds and no kerning.
const std::vector<std::uint8_t> kFont = {
    0x84, 1, 4, 'S', 'a', 'n', 's', 4, 0, 10, 0, 12, 0, 14, 0, 16, 0, 18, 0, 0x10, 0, 0x10, 0, 0x10, 0, 0x10, 0,
    'A', 0, 'B', 0, 'C', 0, 'a', 0, 0x84, 3, 0xC8, 0, 20, 0, 0xF4, 1, 0xF4, 1, 0xF4, 1, 0xF4, 1, 0, 0, 0, 0, 0, 0};

// A DefineText body without its id, in the font of the id: bounds, identity
// matrix, 2 glyph bits, 8 advance bits, one record of the glyphs 0 to 3.
std::vector<std::uint8_t> TextBody(std::uint16_t font) {
    return {0x50, 0x00, 0x19, 0x00, 0x64, 0x00, 0x00, 2, 8, 0x88, static_cast<std::uint8_t>(font),
            static_cast<std::uint8_t>(font >> 8), 0xF0, 0x00, 4, 0x0F, 0x13, 0xC8, 0xF3, 0x3C, 0x00};
}

// A DefineButton2 body without its id: the shape of the id in the up and
// hit states, one condition record with a Stop action.
std::vector<std::uint8_t> ButtonBody(std::uint16_t shape) {
    return {0x00, 0x0A, 0x00, 0x09, static_cast<std::uint8_t>(shape), static_cast<std::uint8_t>(shape >> 8), 1, 0, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x07, 0x00};
}

// A DefineSound body without its id: 16-bit mono PCM, 100 samples.
std::vector<std::uint8_t> SoundBody() {
    std::vector<std::uint8_t> body = {0x32, 100, 0, 0, 0};
    body.resize(body.size() + 200, 0);
    return body;
}

std::unique_ptr<CSwfPlaceObject2Tag> Place(std::uint16_t depth, std::uint16_t id, bool move, int x, const char* name) {
    auto m = std::make_unique<CSwfMatrix>();
    m->Set(true, 0x18000, 0x10000, false, 0, 0, x, x / 2);
    return std::make_unique<CSwfPlaceObject2Tag>(false, false, id != 0, move, depth, id, std::move(m), nullptr, 0,
                                                 name ? std::make_unique<CSwfString>(name) : nullptr, 0);
}

const fs::path& Movie() {
    static const fs::path path = [] {
        const fs::path file = fs::temp_directory_path() / ("bench-swf-reader-" + std::to_string(::getpid()) + ".swf");
        // The tags keep pointers to their bodies until the movie is written.
        std::deque<std::vector<std::uint8_t>> bodies;
        CSwfMovie movie;
        for (int frame = 0; frame < kFrames; ++frame) {
            const auto id = static_cast<std::uint16_t>(frame % 60000 + 1);
            movie.AddTag(std::make_unique<CSwfGenericTag>(2, static_cast<int32_t>(kShape.size()), kShape.data(), true, id));
            const auto depth = static_cast<std::uint16_t>(frame % 12 + 1);
            if (frame % 3 == 0) movie.AddTag(std::make_unique<CSwfRemoveObject2Tag>(depth));
            movie.AddTag(Place(depth, id, frame % 3 != 0 && frame >= 12, frame * 7 % 4000, frame % 5 == 0 ? "item" : nullptr));
            movie.AddTag(Place(static_cast<std::uint16_t>(depth + 100), 0, true, frame % 2000, nullptr));
            if (frame % 10 == 0)
                movie.AddTag(std::make_unique<CSwfFrameLabelTag>(std::make_unique<CSwfString>("f" + std::to_string(frame))));
            if (frame % 4 == 0) movie.AddTag(std::make_unique<CSwfGenericTag>(12, 2, kStop.data(), false, 0));
            // Fonts with static texts, buttons and sounds among the shapes.
            if (frame % 40 == 0) {
                const auto font = static_cast<std::uint16_t>(60001 + frame / 40 * 2);
                movie.AddTag(std::make_unique<CSwfGenericTag>(48, static_cast<int32_t>(kFont.size()), kFont.data(), true, font));
                const auto& text = bodies.emplace_back(TextBody(font));
                movie.AddTag(std::make_unique<CSwfGenericTag>(11, static_cast<int32_t>(text.size()), text.data(), true,
                                                              static_cast<std::uint16_t>(font + 1)));
            }
            if (frame % 100 == 0) {
                const auto& button = bodies.emplace_back(ButtonBody(id));
                movie.AddTag(std::make_unique<CSwfGenericTag>(34, static_cast<int32_t>(button.size()), button.data(), true,
                                                              static_cast<std::uint16_t>(64001 + frame / 100 * 2)));
                const auto& sound = bodies.emplace_back(SoundBody());
                movie.AddTag(std::make_unique<CSwfGenericTag>(14, static_cast<int32_t>(sound.size()), sound.data(), true,
                                                              static_cast<std::uint16_t>(64002 + frame / 100 * 2)));
            }
            if (frame % 100 == 0) {
                auto sprite = std::make_unique<CSwfDefineSpriteTag>();
                for (int f = 0; f < 5; ++f) {
                    sprite->AddTag(Place(static_cast<std::uint16_t>(f + 1), id, false, f * 20, nullptr));
                    sprite->AddTag(std::make_unique<CSwfShowFrameTag>());
                }
                movie.AddTag(std::move(sprite));
            }
            movie.AddTag(std::make_unique<CSwfShowFrameTag>());
        }
        movie.WriteFile(file, 0, 11000, 0, 8000, 24.0f, 8, true);
        static std::string toRemove;
        toRemove = file.string();
        std::atexit([] { std::remove(toRemove.c_str()); });
        return file;
    }();
    return path;
}

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The turns of the check, each the reader's parse, then swf-parser's.
constexpr int kTurns = 10;

// The goal is a reader at least 5 times faster than swf-parser; the floor
// is set between the figures of normal runs and of runs of a reader half as
// fast (see the top of the file).
constexpr double kSpeedupFloor = 16;

void BM_ParseCompressedMovie(benchmark::State& state) {
    const fs::path& movie = Movie();
    bench_support::SwfParserSession parser(movie);
    std::size_t frames = 0;
    std::vector<long> parserFrames;
    const long before = PeakResidentKiB();
    std::vector<double> seconds, wallSeconds, parserSeconds, parserWallSeconds;
    for (auto _ : state) {
        {
            const double wall = bench_support::WallSeconds();
            const double start = bench_support::ThreadSeconds();
            CSwfReader reader;
            if (!reader.ParseFile(movie.c_str(), false)) {
                state.SkipWithError(reader.GetError().message.c_str());
                return;
            }
            frames = reader.GetRoot()->frames.size();
            benchmark::DoNotOptimize(frames);
            seconds.push_back(bench_support::ThreadSeconds() - start);
            wallSeconds.push_back(bench_support::WallSeconds() - wall);
        }
        state.PauseTiming();
        const bench_support::SwfParserParse parse = parser.Parse();
        state.ResumeTiming();
        if (parse.cpuSeconds <= 0) continue;
        parserSeconds.push_back(parse.cpuSeconds);
        parserWallSeconds.push_back(parse.wallSeconds);
        parserFrames.push_back(parse.frames);
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["file_KiB"] = static_cast<double>(fs::file_size(movie)) / 1024.0;
    state.counters["peak_rss_KiB"] = static_cast<double>(PeakResidentKiB());
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(PeakResidentKiB() - before);
    state.counters["reader_ms"] = bench_support::Fastest(seconds) * 1000.0;
    state.counters["swf_parser_ms"] = bench_support::Fastest(parserSeconds) * 1000.0;
    const long fewestParserFrames = parserFrames.empty() ? -1 : *std::min_element(parserFrames.begin(), parserFrames.end());
    state.counters["swf_parser_frames"] = static_cast<double>(fewestParserFrames);
    state.counters["wall_speedup"] = bench_support::SpeedupOf(parserWallSeconds, wallSeconds).fastest;
    // The yardstick did the work when node answered every turn and every
    // parse found the frames the movie was made with, as ours did.
    const bool parsed = parser.Ready() && parserSeconds.size() == seconds.size() &&
                        frames == static_cast<std::size_t>(kFrames) &&
                        std::all_of(parserFrames.begin(), parserFrames.end(), [](long found) { return found == kFrames; });
    bench_support::CheckYardstickDone(
        state, "speedup", parsed,
        "swf-parser (node, npm) " + std::string(parser.Ready() ? "answered " : "could not be started and answered ") +
            std::to_string(parserSeconds.size()) + " of " + std::to_string(seconds.size()) + " turns and found " +
            (parserFrames.empty() ? std::string("no") : "at least " + std::to_string(fewestParserFrames)) +
            " frames, the reader " + std::to_string(frames) + ", of " +
            std::to_string(kFrames) + " made");
    bench_support::CheckAtLeast(state, "speedup", "swf-parser's processor time per parse over the reader's",
                                parsed ? bench_support::SpeedupOf(parserSeconds, seconds)
                                       : bench_support::Figure{bench_support::kNoFigure, bench_support::kNoFigure},
                                kSpeedupFloor);
}
BENCHMARK(BM_ParseCompressedMovie)->Unit(benchmark::kMillisecond)->Iterations(kTurns);

}  // namespace

TESSEL_BENCHMARK_MAIN();

// Importing a large movie (500 shape definitions, 5,000 placements over
// 500 frames, with labels and frame actions) as a movie clip: the reader's
// parse plus the import, against the npm swf-parser parsing the same file
// inside node in the same run (module loading excluded; one untimed parse
// first). The movie is also made at a half and a fifth of that size, so
// that the times show how the import grows with the movie.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/editing/swf_import/swf_importer.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/script/avm1/install.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "Tessel/swf/writer/swf_movie.h"
#include "support/limit.h"
#include "support/swf_parser_timing.h"
#include "support/removed_at_exit.h"

namespace fs = std::filesystem;

namespace {

// A DefineShape body without its id: bounds, one solid fill, a square.
const std::vector<std::uint8_t> kShape = {0x50, 0x00, 0x19, 0x00, 0x64, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x00,
                                          0x10, 0x16, 0x0C, 0x80, 0x3E, 0x8E, 0x41, 0xF3, 0xC1, 0xF4, 0x00};
const std::vector<std::uint8_t> kStop = {0x07, 0x00};

std::unique_ptr<CSwfPlaceObject2Tag> Place(std::uint16_t depth, std::uint16_t id, int x, const char* name) {
    auto m = std::make_unique<CSwfMatrix>();
    m->Set(true, 0x18000, 0x10000, false, 0, 0, x, x / 2);
    return std::make_unique<CSwfPlaceObject2Tag>(false, false, true, false, depth, id, std::move(m), nullptr, 0,
                                                 name ? std::make_unique<CSwfString>(name) : nullptr, 0);
}

// A movie of `placements` placements (ten a frame, each a new character
// at its depth) of placements / 10 shapes.
const fs::path& Movie(int placements) {
    static std::map<int, fs::path> made;
    auto& path = made[placements];
    if (!path.empty()) return path;
    path = bench_support::RemovedAtExit(fs::temp_directory_path() / ("bench-swf-import-" + std::to_string(::getpid()) +
                                                                     "-" + std::to_string(placements) + ".swf"));
    const int shapes = placements / 10;
    const int frames = placements / 10;
    CSwfMovie movie;
    for (int id = 1; id <= shapes; ++id)
        movie.AddTag(std::make_unique<CSwfGenericTag>(2, static_cast<int32_t>(kShape.size()), kShape.data(), true,
                                                      static_cast<std::uint16_t>(id)));
    for (int frame = 0; frame < frames; ++frame) {
        for (int depth = 1; depth <= 10; ++depth) {
            const auto id = static_cast<std::uint16_t>((frame * 10 + depth) % shapes + 1);
            movie.AddTag(Place(static_cast<std::uint16_t>(depth), id, (frame * 7 + depth * 100) % 4000,
                               depth == 1 ? "item" : nullptr));
        }
        if (frame % 10 == 0)
            movie.AddTag(std::make_unique<CSwfFrameLabelTag>(std::make_unique<CSwfString>("f" + std::to_string(frame))));
        if (frame % 4 == 0) movie.AddTag(std::make_unique<CSwfGenericTag>(12, 2, kStop.data(), false, 0));
        movie.AddTag(std::make_unique<CSwfShowFrameTag>());
    }
    movie.WriteFile(path, 0, 11000, 0, 8000, 24.0f, 8, true);
    return path;
}

void BM_ParseAndImportMovie(benchmark::State& state) {
    InstallActionDecompiler();
    const int placements = static_cast<int>(state.range(0));
    const fs::path& movie = Movie(placements);
    CSerializeContext* context = CSerializeContext::Instance();
    CLibrary* previous = context->currentLibrary;
    double seconds = 0;
    std::size_t elements = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CSwfReader reader;
        if (!reader.ParseFile(movie.c_str())) {
            state.SkipWithError(reader.GetError().message.c_str());
            break;
        }
        auto library = std::make_unique<CLibrary>();
        auto clip = std::make_unique<CMovieClipElement>();
        context->currentLibrary = library.get();
        CSwfImporter importer(&reader, library.get());
        importer.Import(reader.GetRoot(), clip.get());
        elements = library->elements.size();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        clip.reset();
        library.reset();
        context->currentLibrary = previous;
    }
    context->currentLibrary = previous;
    state.counters["placements"] = placements;
    state.counters["elements"] = static_cast<double>(elements);
    // The yardstick's time, or a failed check saying why there is none:
    // a speed-up over nothing would be no figure.
    const bench_support::SwfParserTime parser = bench_support::SwfParserMilliseconds(movie, 3);
    if (!bench_support::CheckYardstickDone(state, "speedup", parser.problem.empty(), "swf-parser's time: " + parser.problem))
        return;
    state.counters["swf_parser_ms"] = parser.milliseconds;
    state.counters["speedup"] = parser.milliseconds / (seconds * 1000.0 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ParseAndImportMovie)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

TESSEL_BENCHMARK_MAIN();

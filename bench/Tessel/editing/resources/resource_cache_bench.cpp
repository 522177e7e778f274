// Opening a movie of 500 definitions (450 shapes and 50 movie clips that
// place them) as category folders of item files, against parsing and
// importing the same movie alone (ImportParsedSwf). The "ratio" counter of
// the category run is its time over the import's, measured in the same
// run; it should stay within 3.
//
// Both run in a process that has started a thread, as the program always
// has: the C library's allocator takes shortcuts while a process has only
// ever had one thread, which would make the import alone look faster than
// it ever runs in the program (the category run writes its files on helper
// threads).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Tessel/editing/resources/resource_cache.h"
#include "Tessel/editing/swf_import/swf_document_import.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/script/avm1/install.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "Tessel/swf/writer/swf_movie.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/runtime.h"

namespace fs = std::filesystem;

namespace {

constexpr int kShapes = 450;
constexpr int kClips = 50;

// A DefineShape body without its id: bounds, one solid fill, a square.
const std::vector<std::uint8_t> kShape = {0x50, 0x00, 0x19, 0x00, 0x64, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x00,
                                          0x10, 0x16, 0x0C, 0x80, 0x3E, 0x8E, 0x41, 0xF3, 0xC1, 0xF4, 0x00};

// A DefineSprite body without its id: one frame placing the shape.
std::vector<std::uint8_t> Clip(std::uint16_t shape) {
    return {0x01, 0x00,                                  // one frame
            0x85, 0x06, 0x02, 0x01, 0x00,                // PlaceObject2: character at depth 1
            std::uint8_t(shape), std::uint8_t(shape >> 8),
            0x40, 0x00,                                  // ShowFrame
            0x00, 0x00};                                 // End
}

const fs::path& Movie() {
    static fs::path path;
    if (!path.empty()) return path;
    path = fs::temp_directory_path() / ("bench-resource-cache-" + std::to_string(::getpid()) + ".swf");
    CSwfMovie movie;
    for (int id = 1; id <= kShapes; ++id)
        movie.AddTag(std::make_unique<CSwfGenericTag>(2, static_cast<int32_t>(kShape.size()), kShape.data(), true,
                                                      static_cast<std::uint16_t>(id)));
    static std::vector<std::vector<std::uint8_t>> clips;
    for (int i = 0; i < kClips; ++i) {
        clips.push_back(Clip(static_cast<std::uint16_t>(i + 1)));
        movie.AddTag(std::make_unique<CSwfGenericTag>(39, static_cast<int32_t>(clips.back().size()),
                                                      clips.back().data(), true,
                                                      static_cast<std::uint16_t>(kShapes + 1 + i)));
    }
    movie.AddTag(std::make_unique<CSwfShowFrameTag>());
    movie.WriteFile(path, 0, 11000, 0, 8000, 24.0f, 8, true);
    return path;
}

double g_importMs = 0;

void BM_ImportParsedSwf(benchmark::State& state) {
    std::thread([] {}).join();
    InstallActionDecompiler();
    const fs::path& movie = Movie();
    double seconds = 0;
    std::size_t elements = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CSwfReader reader;
        CImportedSwf imported;
        if (!reader.ParseFile(movie.c_str()) || !ImportParsedSwf(reader, imported)) {
            state.SkipWithError("the movie does not import");
            break;
        }
        elements = imported.library->elements.size();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    g_importMs = seconds * 1000.0 / double(state.iterations());
    state.counters["elements"] = double(elements);
}
BENCHMARK(BM_ImportParsedSwf)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_ImportIntoCategories(benchmark::State& state) {
    InstallActionDecompiler();
    if (CoInitialize(nullptr) < 0 || RegisterTesselComClasses() < 0) {
        state.SkipWithError("the object model does not start");
        return;
    }
    const fs::path& movie = Movie();
    const fs::path cacheFolder = fs::temp_directory_path() / ("bench-resource-cache-" + std::to_string(::getpid()));
    CResourceCache cache;
    cache.CreateFolder(cacheFolder.string());
    cache.SetCachingEnabled(false);
    double seconds = 0;
    for (auto _ : state) {
        const std::string folder = (cacheFolder / NewBracedGuid()).string();
        const auto start = std::chrono::steady_clock::now();
        CSwfReader reader;
        if (!cache.ImportSwf(movie.string(), folder, reader, nullptr)) {
            state.SkipWithError(cache.GetErrorText().c_str());
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        DeleteFolderTree(folder);
        state.ResumeTiming();
    }
    const double ms = seconds * 1000.0 / double(state.iterations());
    if (g_importMs > 0) state.counters["ratio"] = ms / g_importMs;
    DeleteFolderTree(cacheFolder.string());
    RevokeTesselComClasses();
    CoUninitialize();
}
BENCHMARK(BM_ImportIntoCategories)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

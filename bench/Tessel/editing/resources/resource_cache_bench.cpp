// Opening a movie of 500 definitions (450 shapes and 50 movie clips that
// place them) as category folders of item files, against two yardsticks
// measured in the same iterations, right before it, so that all three see
// the same load:
// - parsing and importing the same movie alone (ImportParsedSwf); the
//   "ratio" counter is the category import over it. It is shown, not
//   checked: the 500 item files cost the file system several times the
//   import, written with plain calls too (see the next one);
// - writing the same 500 files (the same names, bytes and folders, into a
//   fresh folder) with plain system calls on one thread: each file opened
//   exclusively by its folder's descriptor, one write, close.
// The category import does both and makes each item's bytes in between;
// with the files written while the next items are made it stays near their
// sum. "over_import_and_write", the category import over the sum, is
// checked within 1.55 (the goal is 2: running the two halves one after the
// other on a busy machine still fits).
// The check takes the fastest iterations of each, with the medians' figure
// beside it; the counters in milliseconds are medians. BM_ImportParsedSwf
// also shows the import alone on its own.
//
// Both run in a process that has started a thread, as the program always
// has: the C library's allocator takes shortcuts while a process has only
// ever had one thread, which would make the import alone look faster than
// it ever runs in the program (the category run writes its files on helper
// threads).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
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
#include "support/limit.h"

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

fs::path CacheFolder() {
    return fs::temp_directory_path() / ("bench-resource-cache-" + std::to_string(::getpid()));
}

const fs::path& Movie() {
    static fs::path path;
    if (!path.empty()) return path;
    path = fs::temp_directory_path() / ("bench-resource-cache-" + std::to_string(::getpid()) + ".swf");
    // Removed at exit, with the cache folder.
    std::atexit([] {
        std::error_code ignored;
        fs::remove(path, ignored);
        fs::remove_all(CacheFolder(), ignored);
    });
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

constexpr int kIterations = 15;

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Holds the object model for the process while it lives.
struct CComScope {
    bool initialized = CoInitialize(nullptr) >= 0;
    bool ok = initialized && RegisterTesselComClasses() >= 0;
    ~CComScope() {
        if (ok) RevokeTesselComClasses();
        if (initialized) CoUninitialize();
    }
};

void BM_ImportParsedSwf(benchmark::State& state) {
    std::thread([] {}).join();
    InstallActionDecompiler();
    const fs::path& movie = Movie();
    std::vector<double> times;
    std::size_t elements = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CSwfReader reader;
        CImportedSwf imported;
        if (!reader.ParseFile(movie.c_str()) || !ImportParsedSwf(reader, imported)) {
            state.SkipWithError("the movie does not import");
            return;
        }
        elements = imported.library->elements.size();
        times.push_back(Milliseconds(start));
    }
    state.counters["elements"] = double(elements);
    state.counters["median_ms"] = bench_support::Median(times);
}
BENCHMARK(BM_ImportParsedSwf)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

// One item file as the category import leaves it.
struct ItemFile {
    std::string category;
    std::string name;
    std::string bytes;
};

// The files one category import of the movie writes, read back from a run
// made for the purpose (category folders in the order the import makes
// them, files in name order).
bool ImportedFiles(std::vector<ItemFile>& files, std::vector<std::string>& categories, std::string& error) {
    CComScope com;
    if (!com.ok) {
        error = "the object model does not start";
        return false;
    }
    CResourceCache cache;
    cache.CreateFolder(CacheFolder().string());
    cache.SetCachingEnabled(false);
    const fs::path folder = CacheFolder() / NewBracedGuid();
    CSwfReader reader;
    if (!cache.ImportSwf(Movie().string(), folder.string(), reader, nullptr)) {
        error = cache.GetErrorText();
        return false;
    }
    for (const ResourceCategory& category : GetResourceCategories()) {
        std::error_code ec;
        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(folder / category.folder, ec)) paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        if (!paths.empty()) categories.push_back(category.folder);
        for (const fs::path& path : paths) {
            std::ifstream in(path, std::ios::binary);
            files.push_back({category.folder, path.filename().string(),
                             std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
        }
    }
    DeleteFolderTree(folder.string());
    if (files.size() != std::size_t(kShapes + kClips)) {
        error = "the import wrote " + std::to_string(files.size()) + " item files, not " +
                std::to_string(kShapes + kClips);
        return false;
    }
    return true;
}

// The same files written with plain system calls into a fresh folder.
bool WritePlainly(const fs::path& folder, const std::vector<std::string>& categories,
                  const std::vector<ItemFile>& files) {
    if (::mkdir(folder.c_str(), 0755) != 0) return false;
    for (const std::string& category : categories) {
        const fs::path path = folder / category;
        if (::mkdir(path.c_str(), 0755) != 0) return false;
        const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return false;
        bool ok = true;
        for (const ItemFile& file : files) {
            if (file.category != category) continue;
            const int fd = ::openat(dir, file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ok = fd >= 0 && ::write(fd, file.bytes.data(), file.bytes.size()) == ssize_t(file.bytes.size());
            if (fd >= 0) ok = ::close(fd) == 0 && ok;
            if (!ok) break;
        }
        ::close(dir);
        if (!ok) return false;
    }
    return true;
}

// Each iteration also measures, untimed for Google Benchmark, the two
// yardsticks right before the category import, so that all three see the
// same load.
void BM_ImportIntoCategories(benchmark::State& state) {
    InstallActionDecompiler();
    std::vector<ItemFile> files;
    std::vector<std::string> categories;
    std::string error;
    if (!ImportedFiles(files, categories, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    CComScope com;
    if (!com.ok) {
        state.SkipWithError("the object model does not start");
        return;
    }
    const fs::path& movie = Movie();
    const fs::path cacheFolder = CacheFolder();
    CResourceCache cache;
    cache.CreateFolder(cacheFolder.string());
    cache.SetCachingEnabled(false);
    std::vector<double> imports, writes, times;
    for (auto _ : state) {
        state.PauseTiming();
        auto start = std::chrono::steady_clock::now();
        {
            CSwfReader reader;
            CImportedSwf imported;
            if (!reader.ParseFile(movie.c_str()) || !ImportParsedSwf(reader, imported)) {
                state.SkipWithError("the movie does not import");
                return;
            }
            imports.push_back(Milliseconds(start));
        }
        const fs::path plain = cacheFolder / NewBracedGuid();
        start = std::chrono::steady_clock::now();
        if (!WritePlainly(plain, categories, files)) {
            state.SkipWithError("the files cannot be written");
            return;
        }
        writes.push_back(Milliseconds(start));
        DeleteFolderTree(plain.string());
        const std::string folder = (cacheFolder / NewBracedGuid()).string();
        state.ResumeTiming();

        start = std::chrono::steady_clock::now();
        CSwfReader reader;
        if (!cache.ImportSwf(movie.string(), folder, reader, nullptr)) {
            state.SkipWithError(cache.GetErrorText().c_str());
            return;
        }
        times.push_back(Milliseconds(start));
        state.PauseTiming();
        DeleteFolderTree(folder);
        state.ResumeTiming();
    }
    DeleteFolderTree(cacheFolder.string());
    const bench_support::Figure ms = bench_support::FigureOf(times), importMs = bench_support::FigureOf(imports),
                                writeMs = bench_support::FigureOf(writes);
    state.counters["median_ms"] = ms.median;
    state.counters["import_ms"] = importMs.median;
    state.counters["write_ms"] = writeMs.median;
    state.counters["files"] = double(files.size());
    // The old yardstick, the import alone (medians), for information.
    state.counters["ratio"] = ms.median / importMs.median;
    // The goal is within 2. The limit, 1.4, lies between the fastest figures
    // of ten whole runs on two busy cores (0.734 to 1.12; 0.93 to 1.29 on an
    // earlier machine) and twice the smallest, so that a doubling of the
    // category import goes over it.
    bench_support::CheckWithin(state, "over_import_and_write",
                               "the category import over the import alone plus a plain write of its files",
                               {ms.fastest / (importMs.fastest + writeMs.fastest),
                                ms.median / (importMs.median + writeMs.median)},
                               1.4);
}
BENCHMARK(BM_ImportIntoCategories)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

}  // namespace

TESSEL_BENCHMARK_MAIN();

// Saving and opening documents of n symbols and 5 n instances, from 500
// symbols (3,000 elements) to 20,000 symbols (100,000 instances): both grow
// linearly with n. BM_SaveGrowth checks the save's growth exponent over the
// sweep and its time at the largest size against a plain write of its bytes.
// The counters give the peak of the heap in use while the document is saved
// or opened and the process's peak resident size.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/timeline.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"
#include "support/allocations.h"
#include "support/limit.h"

namespace {
// Heap bytes in use and their peak since the last reset.
std::atomic<std::size_t> g_inUse{0};
std::atomic<std::size_t> g_peak{0};

void* Counted(void* p) {
    if (!p) throw std::bad_alloc();
    const std::size_t now = g_inUse += malloc_usable_size(p);
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void Uncounted(void* p) {
    if (!p) return;
    g_inUse -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

#if BENCH_COUNTS_ALLOCATIONS
void* operator new(std::size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new[](std::size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* p = std::malloc(size ? size : 1);
    return p ? Counted(p) : nullptr;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    void* p = std::malloc(size ? size : 1);
    return p ? Counted(p) : nullptr;
}
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }
#endif

namespace {

// The run's folder, removed when the program ends.
std::filesystem::path g_folder;
struct FolderRemoval {
    ~FolderRemoval() {
        std::error_code ignored;
        if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ignored);
    }
} g_folderRemoval;

std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("bench-document-" + std::to_string(::getpid()));
        g_folder = path;
        std::filesystem::create_directories(path);
        SetRegistryFile(path / "registry.reg");
        GetAppProfile().SetPath(path / "profile.ini");
        CoInitialize(nullptr);
        RegisterTesselComClasses();
        return path;
    }();
    return folder;
}

// n clips, every second one placing the clip before it, and 5 n instances
// spread over ten scenes.
void Fill(CTesselDoc& doc, int n) {
    doc.OnNewDocument();
    CMovie& movie = *doc.GetMovie();
    std::vector<CMovieClipElement*> clips;
    for (int i = 0; i < n; ++i) {
        auto* clip = new CMovieClipElement();
        clip->name = "clip " + std::to_string(i);
        if (i % 2 == 1) {
            auto layer = std::make_unique<CLayer>("", 1);
            auto placement = std::make_unique<CPlacement>();
            placement->SetElement(clips.back());
            layer->keyFrames.front()->placements.push_back(std::move(placement));
            clip->timeline->layers.push_back(std::move(layer));
        }
        doc.GetSymbolLibrary()->AddRef(clip);
        clips.push_back(clip);
    }
    for (int s = 1; s < 10; ++s) movie.scenes.push_back(std::make_unique<CScene>(&movie));
    for (int i = 0; i < 5 * n; ++i) {
        auto instance = std::make_unique<CInstance>(clips[static_cast<std::size_t>(i % n)],
                                                    CMatrix(1, 1, 0, 0, i, -i), CCxform());
        instance->name = "i" + std::to_string(i);
        movie.scenes[static_cast<std::size_t>(i % 10)]->instances.push_back(std::move(instance));
    }
}

// Starts the heap peak at the heap in use now.
void ResetPeak() { g_peak = g_inUse.load(); }

void ReportMemory(benchmark::State& state, std::size_t base) {
    state.counters["peak_heap_MiB"] = double(g_peak.load() - base) / (1024.0 * 1024.0);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_SaveDocument(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = (Folder() / "save.zva").string();
    CTesselDoc doc;
    Fill(doc, n);
    const std::size_t base = g_inUse.load();
    ResetPeak();
    for (auto _ : state) {
        if (!doc.OnSaveDocument(path)) state.SkipWithError("save failed");
    }
    ReportMemory(state, base);
    state.SetComplexityN(n);
    state.counters["elements"] = 6.0 * n;
    std::filesystem::remove(path);
}

void BM_OpenDocument(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = (Folder() / ("open" + std::to_string(n) + ".zva")).string();
    {
        CTesselDoc doc;
        Fill(doc, n);
        if (!doc.OnSaveDocument(path)) state.SkipWithError("save failed");
    }
    // Each open reads into a new document, so that the peak is that of one
    // document and its file.
    std::unique_ptr<CTesselDoc> doc;
    const std::size_t base = g_inUse.load();
    ResetPeak();
    for (auto _ : state) {
        state.PauseTiming();
        doc.reset();
        doc = std::make_unique<CTesselDoc>();
        state.ResumeTiming();
        if (!doc->OnOpenDocument(path)) state.SkipWithError("open failed");
    }
    doc.reset();
    ReportMemory(state, base);
    state.SetComplexityN(n);
    state.counters["elements"] = 6.0 * n;
    std::filesystem::remove(path);
}

// The sizes of the sweep: 500 symbols to 16,000 by doublings, then 20,000
// symbols (3,000 to 120,000 elements).
constexpr int kSweep[] = {500, 1000, 2000, 4000, 8000, 16000, 20000};

// The save of every size of the sweep, in turn in every iteration, each
// size by its fastest iteration (and its median): the growth exponent over
// the sweep is at most 1.15. Its top exponent, from 48,000 to 120,000
// elements, is shown beside its goal of 1.1, not held: ten runs on two
// pinned cores of a busy machine read 0.96 to 1.38 (five iterations of a
// save that writes a file), wider than the 0.11 that a quadratic part
// adding a fifth at 120,000 elements adds. The save of 120,000 elements is held against a
// yardstick measured in the same iterations, right after it: a plain write
// of the same bytes (the file that save made) into a new file of the same
// folder, with open, write and close as the save's own file goes through the
// same kernel and disk. Both are timed by this thread's processor time (the
// kernel's work for the thread included), which the other work of a shared
// machine does not lengthen as it lengthens the save's 300 ms far more than
// the write's 10. The save's time over the plain write's is at most
// kSaveOverPlainWrite, 31: between the fastest figures of sixteen whole runs
// on two pinned cores of a busy machine (17.3 to 26.5) and twice the
// smallest, so that a doubling of the save goes over it. An earlier machine
// read 22.7 to 33.0, and the limit was 45 there; the lighter the load, the
// lower the figure. The figure is the save's own work (walking the document, its records
// and the compound file's sectors) over the bytes' way to the file, which a
// slower or busier machine lengthens both. "save_120k_ms", the time the
// check once read in milliseconds, is shown as information, and
// "growth_120k_per_60k", the last doubling alone, as well.
constexpr double kSaveOverPlainWrite = 31;

// This thread's processor seconds to write `bytes` into a new file at `path`
// (open, write, close).
double PlainWriteSeconds(const std::string& path, const std::vector<char>& bytes) {
    std::filesystem::remove(path);
    const double start = bench_support::ThreadSeconds();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    const bool closed = ::close(fd) == 0;
    const double seconds = bench_support::ThreadSeconds() - start;
    return done == bytes.size() && closed ? seconds : -1;
}

void BM_SaveGrowth(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t kSizes = std::size(kSweep);
    // The object model starts before the first document is made.
    const std::filesystem::path folder = Folder();
    std::vector<std::unique_ptr<CTesselDoc>> docs;
    std::vector<std::string> paths;
    for (const int n : kSweep) {
        docs.push_back(std::make_unique<CTesselDoc>());
        Fill(*docs.back(), n);
        paths.push_back((folder / ("growth-" + std::to_string(n) + ".zva")).string());
    }
    // The bytes of the largest save, for the plain write.
    std::vector<char> bytes;
    if (docs.back()->OnSaveDocument(paths.back())) {
        std::ifstream in(paths.back(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string plainPath = (folder / "plain-write.bin").string();
    std::vector<std::vector<double>> seconds(kSizes);
    std::vector<double> plainWrites, largestProcessor;
    for (auto _ : state) {
        if (bytes.empty()) {
            state.SkipWithError("the save of 20,000 symbols made no file to copy");
            break;
        }
        for (std::size_t i = 0; i < kSizes; ++i) {
            const Clock::time_point start = Clock::now();
            const double processorStart = bench_support::ThreadSeconds();
            if (!docs[i]->OnSaveDocument(paths[i])) {
                state.SkipWithError(("the save of " + std::to_string(kSweep[i]) + " symbols failed").c_str());
                break;
            }
            seconds[i].push_back(std::chrono::duration<double>(Clock::now() - start).count());
            if (i + 1 == kSizes) largestProcessor.push_back(bench_support::ThreadSeconds() - processorStart);
        }
        if (state.error_occurred()) break;
        const double plain = PlainWriteSeconds(plainPath, bytes);
        if (plain <= 0) {
            state.SkipWithError("the plain write failed");
            break;
        }
        plainWrites.push_back(plain);
    }
    for (const std::string& path : paths) std::filesystem::remove(path);
    std::filesystem::remove(plainPath);
    if (state.error_occurred()) return;
    std::vector<double> fastest, median;
    std::vector<bench_support::SizeTimes> sizes;
    for (std::size_t i = 0; i < kSizes; ++i) {
        fastest.push_back(bench_support::Fastest(seconds[i]));
        median.push_back(bench_support::Median(seconds[i]));
        sizes.push_back({6.0 * kSweep[i], seconds[i]});
    }
    state.counters["save_3k_ms"] = fastest.front() * 1e3;
    state.counters["save_60k_ms"] = fastest[kSizes - 2] * 1e3;
    state.counters["growth_120k_per_60k"] = fastest[kSizes - 1] / fastest[kSizes - 2];
    bench_support::CheckGrowthExponent(state, "exponent", "the save's growth exponent over 3,000 to 120,000 elements",
                                       sizes, 1.15, 1.1, bench_support::TopExponent::kShownWithGoal);
    state.counters["save_120k_ms"] = fastest.back() * 1e3;
    state.counters["save_120k_ms_median"] = median.back() * 1e3;
    state.counters["plain_write_ms"] = bench_support::Fastest(plainWrites) * 1e3;
    state.counters["file_MiB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    bench_support::CheckWithin(state, "save_120k_per_plain_write",
                               "the save of 120,000 elements over a plain write of its bytes",
                               bench_support::RatioOf(largestProcessor, plainWrites), kSaveOverPlainWrite);
}
BENCHMARK(BM_SaveGrowth)->Iterations(5)->Unit(benchmark::kMillisecond);

// The sizes of the sweep.
void Sizes(benchmark::internal::Benchmark* b) {
    for (const int n : kSweep) b->Arg(n);
}

BENCHMARK(BM_SaveDocument)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_OpenDocument)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

TESSEL_BENCHMARK_MAIN();

// Parses and prints assembled ABC blocks of growing size (many classes with
// many methods whose bodies hold loops, branches and calls): the source and
// the listing cost time and memory in proportion to the block. The counters
// give the bytes allocated per print (the parse's own beside it) and the
// share of the time spent in the control-flow passes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <new>

#include "Tessel/swf/reader/abc_reader.h"
#include "abc_assembler.h"
#include "support/allocations.h"
#include "support/limit.h"

namespace {
std::atomic<std::size_t> g_allocated{0};
}  // namespace

#if BENCH_COUNTS_ALLOCATIONS
void* operator new(std::size_t size) {
    g_allocated += size;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

using namespace abc_test;

// A block of the given number of classes, each with eight methods.
std::vector<std::uint8_t> MakeBlock(int classes) { return LoopsBlock(classes, 8, false); }

void Run(benchmark::State& state, bool listing) {
    const std::vector<std::uint8_t> block = MakeBlock(static_cast<int>(state.range(0)));
    std::size_t allocated = 0, parsed = 0, output = 0;
    std::uint64_t passes = 0;
    double total = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocated;
        const auto start = std::chrono::steady_clock::now();
        CAbcReader reader(block.data(), static_cast<std::int32_t>(block.size()), 10);
        reader.Parse();
        parsed = g_allocated - before;
        if (listing) reader.Dump(0);
        else reader.PrintScripts();
        benchmark::DoNotOptimize(reader.outputLines.data());
        output = 0;
        for (const std::string& line : reader.outputLines) output += line.size();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        passes += reader.passNanoseconds;
        allocated = g_allocated - before;
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
    state.counters["block_bytes"] = static_cast<double>(block.size());
    state.counters["allocated_bytes"] = static_cast<double>(allocated);
    state.counters["parse_allocated_bytes"] = static_cast<double>(parsed);
    state.counters["output_bytes"] = static_cast<double>(output);
    if (!listing) state.counters["passes_share"] = total > 0 ? static_cast<double>(passes) * 1e-9 / total : 0;
}

void BM_PrintAbcSource(benchmark::State& state) { Run(state, false); }
void BM_DumpAbcListing(benchmark::State& state) { Run(state, true); }

// On a shared machine the fastest of repeated runs is the figure to compare
// sizes by: --benchmark_repetitions=N adds it as the "min" aggregate. Texts
// of several megabytes take fresh pages from the system on every print once
// the allocator hands such blocks back; where page faults are dear (virtual
// machines), that cost shows at the largest sizes of the listing.
double Fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// This thread's processor time in milliseconds: the machine may be shared.
double ThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// The listing's growth from 256 to 1,024 classes: both sizes printed in turn
// in every iteration, by this thread's processor time, so that the time the
// processor is away does not count. The checked figure is the median of the
// iterations' own ratios, the larger print over the smaller one printed just
// before it: the fastest of each size, taken from different iterations, read
// 0.97 to 1.2 over each other in ten runs on two pinned cores of a busy
// machine (a shared cache slows the larger print of some iterations but not
// the smaller), their medians 0.97 to 1.05. The fastest over the fastest is
// shown beside it ("per_byte_fastest"). The listing's cost follows its text, which grows a
// little faster than the classes (4.004 times for four times the classes):
// the check reads the time per byte of text, that of 1,024 classes over that
// of 256, at most 1.15 (a growth of n log n in the classes reads 1.25). One
// decompiler lists every body and its lines go to buffers it reuses, so that
// the print takes little memory besides its text; a part that grows faster
// than the block, as fresh pages taken on every print once did (8 to 15
// times the time for four times the classes), shows far above it. The time
// of 1,024 classes over that of 256 ("growth_1024_per_256", with its
// median) is shown as information.
// The bytes allocated by the larger print (parse and listing) are checked
// too: at most twice the text's size.
void BM_ListingGrowth(benchmark::State& state) {
    const std::vector<std::uint8_t> small = MakeBlock(256), large = MakeBlock(1024);
    std::size_t allocated = 0, text = 0;
    auto print = [&](const std::vector<std::uint8_t>& block) {
        const std::size_t before = g_allocated;
        const double start = ThreadMilliseconds();
        {
            CAbcReader reader(block.data(), static_cast<std::int32_t>(block.size()), 10);
            reader.Dump(0);
            benchmark::DoNotOptimize(reader.outputLines.data());
            allocated = g_allocated - before;
            text = 0;
            for (const std::string& line : reader.outputLines) text += line.size();
        }
        return ThreadMilliseconds() - start;
    };
    std::vector<double> smallMs, largeMs;
    std::size_t smallText = 0, largeText = 0;
    for (auto _ : state) {
        smallMs.push_back(print(small));
        smallText = text;
        largeMs.push_back(print(large));
        largeText = text;
    }
    state.counters["ms_256"] = Fastest(smallMs);
    state.counters["ms_1024"] = Fastest(largeMs);
    state.counters["text_1024_per_256"] = smallText > 0 ? static_cast<double>(largeText) / static_cast<double>(smallText) : 0;
    const bench_support::Figure classes = bench_support::RatioOf(largeMs, smallMs);
    state.counters["growth_1024_per_256"] = classes.fastest;
    state.counters["growth_1024_per_256_median"] = classes.median;
    if (smallText == 0 || largeText == 0) return state.SkipWithError("a listing printed no text");
    const std::vector<double> largePerByte = bench_support::Scaled(largeMs, 1.0 / static_cast<double>(largeText));
    const std::vector<double> smallPerByte = bench_support::Scaled(smallMs, 1.0 / static_cast<double>(smallText));
    const bench_support::Figure fastest = bench_support::RatioOf(largePerByte, smallPerByte);
    state.counters["per_byte_fastest"] = fastest.fastest;
    const double median = bench_support::MedianRatioInTurn(largePerByte, smallPerByte);
    bench_support::CheckWithin(state, "per_byte_1024_per_256",
                               "the listing's time per byte of text, 1,024 classes over 256 (the median of the iterations' ratios)",
                               {median, fastest.median}, 1.15);
#if BENCH_COUNTS_ALLOCATIONS
    const double perText = largeText > 0 ? static_cast<double>(allocated) / static_cast<double>(largeText) : 0;
    bench_support::CheckWithin(state, "allocated_per_text", "the bytes a listing of 1,024 classes allocates per byte of text",
                               {perText, perText}, 2.0);
#endif
}
BENCHMARK(BM_ListingGrowth)->Iterations(30)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PrintAbcSource)
    ->RangeMultiplier(4)
    ->Range(16, 1024)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_DumpAbcListing)
    ->RangeMultiplier(4)
    ->Range(16, 1024)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN)
    ->ComputeStatistics("min", Fastest);

}  // namespace

TESSEL_BENCHMARK_MAIN();

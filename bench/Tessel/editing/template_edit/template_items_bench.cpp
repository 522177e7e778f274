// Collecting the texts, shapes and sounds of a template: a clip placing 200
// nested clips of 50 shape placements each (ten shapes in turn). The
// collection must cost at most twice a plain recursive walk that only
// counts the same placements, measured in the same run
// (BM_CollectVersusCount fails otherwise, naming both figures; it runs a
// fixed number of iterations, so that no one-iteration estimate decides).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/editing/template_edit/template_edit.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/timeline.h"
#include "support/limit.h"

namespace {

constexpr int kClips = 200;
constexpr int kPlacements = 50;
constexpr int kShapes = 10;

struct Template {
    Template() {
        for (int i = 0; i < kShapes; ++i) shapes.push_back(std::make_unique<CShapeElement>());
        root = std::make_unique<CMovieClipElement>();
        CLayer* rootLayer = root->GetTimeline()->AddLayer(std::make_unique<CLayer>("Layer", 1));
        for (int c = 0; c < kClips; ++c) {
            auto clip = std::make_unique<CMovieClipElement>();
            CLayer* layer = clip->GetTimeline()->AddLayer(std::make_unique<CLayer>("Layer", 1));
            for (int p = 0; p < kPlacements; ++p)
                layer->keyFrames[0]->AddPlacement(shapes[std::size_t(p % kShapes)].get(), CMatrix(), CCxform(), 0, nullptr);
            rootLayer->keyFrames[0]->AddPlacement(clip.get(), CMatrix(), CCxform(), 0, nullptr);
            clips.push_back(std::move(clip));
        }
    }
    ~Template() {
        // The placements leave their elements before the elements go.
        root.reset();
        clips.clear();
    }
    std::vector<std::unique_ptr<CShapeElement>> shapes;
    std::vector<std::unique_ptr<CMovieClipElement>> clips;
    std::unique_ptr<CMovieClipElement> root;
};

Template& Fixture() {
    static Template fixture;
    return fixture;
}

// The placements below the element, counted.
std::size_t CountPlacements(const CElement* element) {
    const auto* clip = dynamic_cast<const CMovieClipElement*>(element);
    if (!clip || !clip->GetTimeline()) return 0;
    std::size_t count = 0;
    for (const auto& layer : clip->GetTimeline()->layers)
        for (const auto& key : layer->keyFrames)
            for (const auto& placement : key->placements) {
                ++count;
                count += CountPlacements(placement->GetElement());
            }
    return count;
}

void BM_Collect(benchmark::State& state) {
    Template& fixture = Fixture();
    for (auto _ : state) {
        CTemplateItems items;
        CollectSheetItems(items, fixture.root.get());
        benchmark::DoNotOptimize(items.shapes.size());
    }
}

void BM_Count(benchmark::State& state) {
    Template& fixture = Fixture();
    for (auto _ : state) benchmark::DoNotOptimize(CountPlacements(fixture.root.get()));
}

// This thread's page faults so far (those that found the page in memory).
long MinorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Both by their fastest iteration and by this thread's processor time: on
// a shared machine the iterations that lose the processor do not decide.
// "collect_faults" is the page faults of the median collection. The items'
// lists (240 KB) are freed at the end of each iteration, at the top of this
// small program's heap, and the allocator gave the pages back to the system
// (its trim threshold is 128 KB), so that the next collection faulted them
// in again: 7 µs a page on a busy machine, more than the collection itself
// (the ratio read 0.7 to 2.8). The heap keeps its freed pages here, as the
// program's heap, whose top is not these lists, does.
void BM_CollectVersusCount(benchmark::State& state) {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest it takes
    Template& fixture = Fixture();
    std::vector<double> collects, counts, faults;
    for (auto _ : state) {
        const long faultsBefore = MinorFaults();
        const double start = bench_support::ThreadSeconds();
        CTemplateItems items;
        CollectSheetItems(items, fixture.root.get());
        benchmark::DoNotOptimize(items.shapes.size());
        const double collected = bench_support::ThreadSeconds();
        faults.push_back(static_cast<double>(MinorFaults() - faultsBefore));
        benchmark::DoNotOptimize(CountPlacements(fixture.root.get()));
        const double counted = bench_support::ThreadSeconds();
        collects.push_back((collected - start) * 1e6);
        counts.push_back((counted - collected) * 1e6);
    }
    const double collect = bench_support::Fastest(collects);
    const double count = bench_support::Fastest(counts);
    state.counters["collect_us"] = collect;
    state.counters["count_us"] = count;
    state.counters["collect_faults"] = bench_support::Median(faults);
    // The goal is at most twice the counting walk. The limit, 0.68, is set from the fastest
    // figures of 7 whole runs on two busy cores (0.408 to 0.563), so that a doubling of the
    // measured work goes over it.
    bench_support::CheckWithin(state, "ratio", "collecting over the counting walk",
                               bench_support::RatioOf(collects, counts), 0.68);
}

}  // namespace

BENCHMARK(BM_Collect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Count)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectVersusCount)->Iterations(300)->Unit(benchmark::kMicrosecond);

TESSEL_BENCHMARK_MAIN();

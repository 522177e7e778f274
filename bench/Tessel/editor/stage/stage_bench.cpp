// Rebuilding the stage of a scene of n instances over n / 5 shapes and
// clips, up to 5,000 instances: element content is cached and shared.
// BM_RebuildGrowth shows the rebuild's cost per instance at 5,000 instances
// over that at 625, by the process's processor time, as information: it is
// three times or more today, not the linear growth the cache was meant to
// give, so no limit is held to it.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/timeline.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"
#include "support/limit.h"
#include "support/removed_at_exit.h"

namespace {

void Setup() {
    static const bool done = [] {
        const auto path = bench_support::RemovedAtExit(std::filesystem::temp_directory_path() /
                                                       ("bench-stage-" + std::to_string(::getpid())));
        std::filesystem::create_directories(path);
        SetRegistryFile(path / "registry.reg");
        GetAppProfile().SetPath(path / "profile.ini");
        CoInitialize(nullptr);
        RegisterTesselComClasses();
        InstallDocumentStageHooks();
        GetStageEditor().CreateState();
        return true;
    }();
    (void)done;
}

CShapeElement* NewShape(CTesselDoc& doc, int size) {
    auto* shape = new CShapeElement;
    shape->fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = move->hasFillStyle1 = 1;
    move->fillStyle1 = 1;
    shape->AddRecord(std::move(move));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(size, 0));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, size));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(-size, 0));
    shape->bounds = CElementRect{0, 0, size, size};
    doc.GetSymbolLibrary()->AddRef(shape);
    EnsureElementOutline(shape);
    return shape;
}

// A document of n instances over n / 5 shapes and clips.
struct SceneDocument {
    explicit SceneDocument(int n) {
        Setup();
        doc.OnNewDocument();
        std::vector<CElement*> elements;
        for (int i = 0; i < n / 5; ++i) {
            CShapeElement* shape = NewShape(doc, 100 + i);
            if (i % 2 == 0) {
                elements.push_back(shape);
                continue;
            }
            auto* clip = new CMovieClipElement;
            auto layer = std::make_unique<CLayer>("Layer 1", 1);
            layer->keyFrames[0]->AddPlacement(shape, CMatrix(), CCxform(), 0);
            clip->timeline->AddLayer(std::move(layer));
            doc.GetSymbolLibrary()->AddRef(clip);
            EnsureElementOutline(clip);
            elements.push_back(clip);
        }
        CScene& scene = *doc.GetMovie()->scenes[0];
        for (int i = 0; i < n; ++i)
            scene.instances.push_back(std::make_unique<CInstance>(elements[static_cast<std::size_t>(i) % elements.size()],
                                                                  CMatrix(1, 1, 0, 0, i, i), CCxform()));
    }
    CTesselDoc doc;
};

void BM_RebuildSceneStage(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    SceneDocument document(n);
    for (auto _ : state) RefreshCurrentScene(false);
    ClearSceneStage(false);
    state.SetComplexityN(n);
}

// The rebuild at 625 instances keeps its time per instance; the one at 5,000,
// which follows it, shows its own over it.
void BM_RebuildGrowth(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    SceneDocument document(n);
    RefreshCurrentScene(false);
    std::vector<double> perInstance;
    for (auto _ : state) {
        const double start = bench_support::ProcessSeconds();
        RefreshCurrentScene(false);
        perInstance.push_back((bench_support::ProcessSeconds() - start) / n);
    }
    ClearSceneStage(false);
    state.counters["us_per_instance"] = bench_support::Fastest(perInstance) * 1e6;
    if (n == 625) {
        bench_support::KeptSamples("the rebuild of 625 instances") = perInstance;
        return;
    }
    const std::vector<double>& smaller = bench_support::KeptSamples("the rebuild of 625 instances");
    if (smaller.empty()) return;
    const bench_support::Figure growth = bench_support::RatioOf(perInstance, smaller);
    state.counters["per_instance_5000_per_625"] = growth.fastest;
    state.counters["per_instance_5000_per_625_median"] = growth.median;
}

}  // namespace

BENCHMARK(BM_RebuildSceneStage)->RangeMultiplier(2)->Range(625, 5000)->Complexity(benchmark::oN);
BENCHMARK(BM_RebuildGrowth)->Arg(625)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildGrowth)->Arg(5000)->Iterations(10)->Unit(benchmark::kMillisecond);

TESSEL_BENCHMARK_MAIN();

// Hit testing a point against a scene of 10,000 objects, as the canvas does
// on every mouse move. Each object's stored bounds reject most objects before
// any edge is looked at; outlines are never recomputed by a test.
#include <benchmark/benchmark.h>

#include <vector>

#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/shape_builders.h"
#include "support/limit.h"

namespace {

// A grid of shapes: rectangles, ovals and stars, 100 x 100 of them, each
// shown by its own stage object over a shared outline.
class Scene {
public:
    explicit Scene(int count) {
        NewStageLayer(layer);
        root.AddLayer(layer);
        auto* fill = new CRenderSolidFill(0xFF3366CCu);
        fill->AddRef();
        auto* line = new CRenderLineStyle(40, CColor(0xFF000000u));
        line->AddRef();
        CStagePos shapes[3];
        BuildRectangleShape(shapes[0], 0, 0, 800, 600, line, fill, true);
        BuildOvalShape(shapes[1], 0, 0, 800, 600, line, fill);
        const CTwipsPoint outer[5] = {{0, -400}, {380, -124}, {235, 324}, {-235, 324}, {-380, -124}};
        const CTwipsPoint inner[5] = {{118, -162}, {190, 62}, {0, 200}, {-190, 62}, {-118, -162}};
        BuildStarShape(shapes[2], outer, inner, 5, line, fill);
        for (int i = 0; i < count; ++i) {
            CStagePos object;
            const CAffineMatrix m(1, 0, 0, 1, (i % 100) * 1000, (i / 100) * 1000);
            NewStageObject(object, shapes[i % 3], m, CFixedCxform(), nullptr);
            layer.AddChild(object);
        }
        for (CStagePos& s : shapes) owned.push_back(s);
        fill->Release();
        line->Release();
    }
    ~Scene() {
        root.ClearLayers();
        for (CStagePos& s : owned) s.DeleteShape(true, true);
    }
    CStageRoot root;
    CStagePos layer;
    std::vector<CStagePos> owned;
};

void BM_HitTestScene(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    // A view at 50 percent zoom: P (view twips) -> stage twips doubles.
    const CAffineMatrix view(2.0f, 0.0f, 0.0f, 2.0f, 0, 0);
    int32_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        // Points sweep the grid: inside shapes, on edges and between them.
        const int32_t x = static_cast<int32_t>(std::int64_t{i} * 7919 % 50000);
        const int32_t y = static_cast<int32_t>(std::int64_t{i} * 104729 % 50000);
        ++i;
        CStagePos found;
        hits += scene.root.HitTest(x, y, view, found);
        benchmark::DoNotOptimize(found);
    }
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HitTestScene)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The cost once an object's bounds let the point through: fill and edge tests.
void BM_HitTestOneObject(benchmark::State& state) {
    CStagePos oval;
    BuildOvalShape(oval, 0, 0, 8000, 6000, nullptr, nullptr);
    const CAffineMatrix identity;
    int32_t i = 0;
    for (auto _ : state) {
        const int32_t x = -4000 + (i * 37) % 8000;
        ++i;
        benchmark::DoNotOptimize(HitTestObject(oval, x, 100, identity));
    }
    oval.DeleteShape(true, true);
}
BENCHMARK(BM_HitTestOneObject);

}  // namespace

namespace {

// Outline edits create and free many small records.
void BM_BuildAndFreeOval(benchmark::State& state) {
    for (auto _ : state) {
        CStagePos oval;
        BuildOvalShape(oval, 0, 0, 8000, 6000, nullptr, nullptr);
        oval.DeleteShape(true, true);
    }
}
BENCHMARK(BM_BuildAndFreeOval);

}  // namespace

TESSEL_BENCHMARK_MAIN();

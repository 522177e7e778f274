// The stage editor on a 1920 x 1080 view, measured against a plain fill of
// the same canvas: repainting scenes of 1,000 and 10,000 drawing-tool shapes
// (20 to 80 pixels, line and fill), one drag step with 100 selected objects
// (composing the image with their frames and the tool's feedback, no stage
// render), and hit tests over 1,000 and 100,000 objects.
// The repaint of 1,000 shapes on one thread is also measured against cairo
// drawing the same shapes (line and fill) into an image of the view's size,
// in the same iterations (BM_RepaintVersusCairo): the repaint may cost at
// most half of cairo's time, and the run fails above that. A hit test over
// 100,000 objects costs at most 3 times one over 1,000 (BM_HitTestGrowth).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Tessel/editor/stage_editor.h"
#include "stage_shapes.h"
#include "support/cairo_shapes.h"
#include "support/limit.h"

namespace {

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

// A rubber band in the inverting mode, as a moving tool draws it.
class FeedbackTool : public CTool {
public:
    void Draw(IStagePainter* painter) override {
        CTwipsDC dc(painter);
        static const CStagePen pen{0xFF8000, true};
        dc.SelectObject(&pen);
        dc.SetROP2(kRopNotXorPen);
        dc.DrawRect(2000, 2000, 30000, 20000);
    }
};

// An editor with a state at 1920 x 1080 and count drawing-tool shapes
// spread over the view, each 20 to 80 pixels.
class StageScene : public stage_bench::StageScene {
public:
    explicit StageScene(int count) : stage_bench::StageScene(kViewWidth, kViewHeight, count) {}
};

void BM_PlainFill(benchmark::State& state) { stage_bench::PlainFill(state, kViewWidth, kViewHeight); }
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMicrosecond);

void BM_Repaint(benchmark::State& state) {
    StageScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) scene.editor.RepaintAll();
}
BENCHMARK(BM_Repaint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The first view's case: 1,000 shapes crowded on the view the program's
// window leaves the canvas (834 x 514), most of them hidden in part by others
// above them, drawn on one thread.
void BM_RepaintCrowded(benchmark::State& state) {
    stage_bench::StageScene scene(834, 514, static_cast<int>(state.range(0)));
    scene.editor.SetRenderThreads(1);
    for (auto _ : state) scene.editor.RepaintAll();
}
BENCHMARK(BM_RepaintCrowded)->Arg(1000)->Unit(benchmark::kMillisecond);

// The shapes of stage_bench::AddShapes, drawn by cairo in view pixels: the
// same random draws in the same order, each a filled rectangle or ellipse
// with a 2-pixel outline.
class CairoScene {
public:
    CairoScene(int count) : m_image(kViewWidth, kViewHeight) {
        std::mt19937 random(1234);
        std::uniform_int_distribution<int> size(20 * 20, 80 * 20), x(0, (kViewWidth - 80) * 20),
            y(0, (kViewHeight - 80) * 20), colour(0, 0xFFFFFF);
        for (int i = 0; i < count; ++i) {
            bench_support::CairoShape shape;
            shape.rgb = static_cast<std::uint32_t>(colour(random));
            const int left = x(random), top = y(random), w = size(random), h = size(random);
            shape.x = left / 20.0;
            shape.y = top / 20.0;
            shape.w = w / 20.0;
            shape.h = h / 20.0;
            shape.oval = i % 2 == 1;
            m_shapes.push_back(shape);
        }
    }

    void Draw() { m_image.Draw(m_shapes); }

private:
    bench_support::CairoImage m_image;
    std::vector<bench_support::CairoShape> m_shapes;
};

void BM_RepaintCairo(benchmark::State& state) {
    CairoScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) scene.Draw();
}
BENCHMARK(BM_RepaintCairo)->Arg(1000)->Unit(benchmark::kMillisecond);

// Both on one thread, in turn in every iteration, compared by their fastest
// iterations: on a shared machine the iterations that lose the processor do
// not decide.
void BM_RepaintVersusCairo(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int count = static_cast<int>(state.range(0));
    StageScene scene(count);
    scene.editor.SetRenderThreads(1);
    CairoScene cairo(count);
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        scene.editor.RepaintAll();
        const Clock::time_point painted = Clock::now();
        cairo.Draw();
        ours.push_back(std::chrono::duration<double, std::milli>(painted - start).count());
        theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - painted).count());
    }
    state.counters["repaint_ms"] = bench_support::Fastest(ours);
    state.counters["cairo_ms"] = bench_support::Fastest(theirs);
    bench_support::CheckWithin(state, "repaint_per_cairo", "the repaint over cairo's drawing",
                               bench_support::RatioOf(ours, theirs), 0.5);
}
BENCHMARK(BM_RepaintVersusCairo)->Arg(1000)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_DragStep(benchmark::State& state) {
    StageScene scene(static_cast<int>(state.range(0)));
    CStageObjectList selection;
    for (int i = 0; i < 100; ++i) selection.Add(scene.objects[static_cast<std::size_t>(i)]);
    scene.editor.SetSelection(selection, false);
    scene.editor.GetToolArray().Add(std::unique_ptr<CTool>(new FeedbackTool()));
    scene.editor.SetTool(scene.editor.GetToolArray().GetCount() - 1, false);
    for (auto _ : state) scene.editor.RepaintNow();
}
BENCHMARK(BM_DragStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state) {
    StageScene scene(static_cast<int>(state.range(0)));
    std::mt19937 random(99);
    std::uniform_int_distribution<int> x(0, kViewWidth * 20), y(0, kViewHeight * 20);
    // The first test after the scene is built packs the object index; the
    // mouse moves that follow are what is measured.
    benchmark::DoNotOptimize(scene.editor.HitTestObject(CTwipsPoint{0, 0}));
    for (auto _ : state) {
        const CTwipsPoint p{x(random), y(random)};
        benchmark::DoNotOptimize(scene.editor.HitTestObject(p));
    }
}
BENCHMARK(BM_HitTest)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// 1,000 hit tests over 100,000 objects and as many over 1,000, at the same
// points, in turn in every iteration: the spatial index keeps a test over
// 100,000 objects within 3 times one over 1,000.
void BM_HitTestGrowth(benchmark::State& state) {
    StageScene large(100000), small(1000);
    benchmark::DoNotOptimize(large.editor.HitTestObject(CTwipsPoint{0, 0}));
    benchmark::DoNotOptimize(small.editor.HitTestObject(CTwipsPoint{0, 0}));
    std::mt19937 random(99);
    std::uniform_int_distribution<int> x(0, kViewWidth * 20), y(0, kViewHeight * 20);
    std::vector<CTwipsPoint> points;
    for (int i = 0; i < 1000; ++i) points.push_back(CTwipsPoint{x(random), y(random)});
    auto test = [&](StageScene& scene) {
        for (const CTwipsPoint& p : points) benchmark::DoNotOptimize(scene.editor.HitTestObject(p));
    };
    const bench_support::InTurnTimes times = bench_support::TimeInTurn(
        state, [&] { test(large); }, [&] { test(small); }, bench_support::ThreadSeconds);
    bench_support::CheckWithin(state, "hit_test_100k_per_1k", "a hit test over 100,000 objects over one over 1,000",
                               bench_support::RatioOf(times.first, times.second), 3.0);
}
BENCHMARK(BM_HitTestGrowth)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

// The stage editor on a 1920 x 1080 view, measured against a plain fill of
// the same canvas: repainting scenes of 1,000 and 10,000 drawing-tool shapes
// (20 to 80 pixels, line and fill), one drag step with 100 selected objects
// (composing the image with their frames and the tool's feedback, no stage
// render), and hit tests over 1,000 and 100,000 objects.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "Tessel/editor/stage_editor.h"
#include "stage_shapes.h"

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

}  // namespace

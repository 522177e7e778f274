// The Transform and Reshape tools on a 1920 x 1080 view, measured against a
// plain fill of the same canvas: one step of a move drag with 100 selected
// objects, and one step of a vertex drag on a shape of 10,000 edges (each
// step updates the tool's state and composes the window image with it; the
// stage is not rendered).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/transform_tools.h"
#include "stage_shapes.h"
#include "support/limit.h"

namespace {

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

class ToolScene : public stage_bench::StageScene {
public:
    ToolScene() : stage_bench::StageScene(kViewWidth, kViewHeight, 0) {}
    void Select(const std::vector<CStagePos>& list, int tool) {
        editor.SetTool(tool, false);
        CStageObjectList selection;
        for (CStagePos pos : list) selection.Add(pos);
        editor.SetSelection(selection, false);
        editor.GetCurrentTool()->Activate();
    }
};

void BM_PlainFill(benchmark::State& state) { stage_bench::PlainFill(state, kViewWidth, kViewHeight); }
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMicrosecond);

void BM_MoveDragStep(benchmark::State& state) {
    ToolScene scene;
    stage_bench::AddShapes(scene.layer, 1000, kViewWidth, kViewHeight, scene.shapes, scene.objects);
    scene.Select(std::vector<CStagePos>(scene.objects.begin(), scene.objects.begin() + 100), kToolTransform);
    auto* tool = static_cast<CTransformTool*>(scene.editor.GetCurrentTool());
    CSelectionMover& mover = tool->GetHandler().GetMover();
    mover.OnBeginDrag(kMouseLeft, CTwipsPoint{10000, 10000});
    int step = 0;
    for (auto _ : state) {
        ++step;
        mover.OnDrag(kMouseLeft, CTwipsPoint{10000 + (step % 50) * 20, 10000 + (step % 30) * 20});
    }
    mover.OnCancelDrag(kMouseLeft, CTwipsPoint{});
}
BENCHMARK(BM_MoveDragStep)->Unit(benchmark::kMicrosecond);

void BM_ReshapeDragStep(benchmark::State& state) {
    ToolScene scene;
    constexpr int kEdges = 10000;
    std::vector<CTwipsPoint> points(kEdges);
    for (int i = 0; i < kEdges; ++i) {
        const double a = 2 * 3.14159265358979 * i / kEdges;
        points[static_cast<std::size_t>(i)] = {static_cast<std::int32_t>(19200 + 9000 * std::cos(a)),
                                               static_cast<std::int32_t>(10800 + 9000 * std::sin(a))};
    }
    auto* line = new CRenderLineStyle(20, CColor(0xFF000000u));
    line->AddRef();
    auto* fill = new CRenderSolidFill(0xFF80C0FFu);
    fill->AddRef();
    CStagePos shape;
    BuildPolygonShape(shape, points.data(), kEdges, line, fill);
    line->Release();
    fill->Release();
    scene.shapes.push_back(shape);
    CAffineMatrix m;
    shape.GetMatrix(m);
    CStagePos object;
    NewStageObject(object, shape, m, CFixedCxform(), nullptr);
    scene.layer.AddChild(object);
    scene.Select({object}, kToolReshape);
    auto* tool = static_cast<CReshapeTool*>(scene.editor.GetCurrentTool());
    CReshapeHandler& handler = tool->GetHandler();
    // Press on the first vertex (view twips), then drag it about.
    std::int32_t vx = points[0].x, vy = points[0].y;
    scene.editor.StageToView(vx, vy);
    handler.OnLButtonDown(kMouseLeft, CTwipsPoint{vx, vy});
    if (handler.GetHit().mode != CReshapeHit::kVertex) {
        state.SkipWithError("the vertex was not hit");
        return;
    }
    handler.OnBeginDrag(kMouseLeft, CTwipsPoint{vx, vy});
    int step = 0;
    for (auto _ : state) {
        ++step;
        handler.OnDrag(kMouseLeft, CTwipsPoint{vx + (step % 50) * 20, vy + (step % 30) * 20});
    }
    handler.OnCancelDrag(kMouseLeft, CTwipsPoint{});
    tool->Deactivate();
}
BENCHMARK(BM_ReshapeDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

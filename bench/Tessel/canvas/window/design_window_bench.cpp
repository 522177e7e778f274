// The design canvas offscreen on a 1920 x 1080 viewport over 1,000 shapes,
// measured against a plain fill of a canvas of the same size in the same
// run: a 20-pixel scroll step (the stage image moved, the uncovered strip
// rendered, the viewport painted) and a pointer move over the canvas that
// only moves the ruler marks.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <memory>
#include <vector>

#include "../../editor/stage_shapes.h"
#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/canvas/window/rule_wnd.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/editor/stage_editor.h"
#include "support/limit.h"
#include "support/qt_bench.h"

namespace {

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

QApplication& App() { return bench_support::OffscreenApplication("design_window_bench"); }

// The program's stage editor with 1,000 drawing-tool shapes spread over a
// stage of the view's size, shown in a canvas whose viewport is 1920 x 1080.
class CanvasScene {
public:
    explicit CanvasScene(int count) {
        App();
        if (!CSignalRegistry::Instance()->Find("Select")) RegisterStartupSignals();
        CStageEditor& editor = GetStageEditor();
        editor.SetProfile(nullptr);
        editor.CreateState();
        wnd = std::make_unique<CDesignWnd>();
        wnd->resize(kViewWidth + 100, kViewHeight + 100);
        wnd->show();
        QApplication::processEvents();
        wnd->resize(kViewWidth + (wnd->width() - wnd->viewport()->width()),
                    kViewHeight + (wnd->height() - wnd->viewport()->height()));
        QApplication::processEvents();
        wnd->ResetView();
        stage_bench::AddStageLayer(editor, kViewWidth, kViewHeight, layer);
        std::vector<CStagePos> objects;
        stage_bench::AddShapes(layer, count, kViewWidth, kViewHeight, shapes, objects);
        editor.RepaintAll();
        wnd->viewport()->repaint();
    }
    ~CanvasScene() {
        wnd.reset();
        GetStageEditor().DestroyState();
        for (CStagePos& s : shapes) s.DeleteShape(true, true);
    }

    std::unique_ptr<CDesignWnd> wnd;
    CStagePos layer;
    std::vector<CStagePos> shapes;
};

void BM_PlainFill(benchmark::State& state) { stage_bench::PlainFill(state, kViewWidth, kViewHeight); }
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMicrosecond);

void BM_ScrollStep(benchmark::State& state) {
    CanvasScene scene(1000);
    QScrollBar* bar = scene.wnd->horizontalScrollBar();
    bar->setValue((bar->minimum() + bar->maximum()) / 2);
    int direction = 20;
    for (auto _ : state) {
        bar->setValue(bar->value() + direction);
        // The event loop paints what the scroll uncovered.
        QApplication::processEvents();
        direction = -direction;
    }
    state.counters["viewport"] = scene.wnd->viewport()->width() * 10000 + scene.wnd->viewport()->height();
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMicrosecond);

void BM_RulerPointerMove(benchmark::State& state) {
    CanvasScene scene(1000);
    CRuleWnd* rulers = scene.wnd->GetRuleWnd();
    int x = 100, y = 100;
    for (auto _ : state) {
        rulers->ShowTrackRect(x, y, 0, 0);
        x = x % 1800 + 7;
        y = y % 1000 + 5;
    }
}
BENCHMARK(BM_RulerPointerMove)->Unit(benchmark::kMicrosecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

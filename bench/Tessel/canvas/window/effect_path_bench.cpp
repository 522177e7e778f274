// The selected effect's motion path on the stage, a path of 10,000 curves
// over a 1920 x 1080 view: a mouse move over it (the cursor, the handles
// and the curve hit test) against a bare nearest-point loop over the same
// curves, with the pointer off the curve and with it on the curve, and one
// drawing of the path against QPainter stroking a path of the same curves.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

#include "Tessel/canvas/effect_path_editor.h"
#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/core/values/truncate.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/twips_dc.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"
#include "support/limit.h"
#include "support/qt_bench.h"
#include "support/removed_at_exit.h"

namespace {

// Measures how the effect path editor handles a very long path. Each benchmark builds a PathScene,
// which feeds one wave-shaped path to the process-wide editor through a target source and keeps
// the display matrix the editor reports. The baselines push the same points through that matrix
// themselves, so both sides work on the same curves in the same place. The editor holds a callback
// into the scene, so a scene has to outlive every editor call made on its behalf, and only one can
// be installed at a time.
constexpr int kSegments = 10000;
constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

// A wave across the view: n segments, their points in stage twips.
std::vector<DoublePoint> Wave() {
    std::vector<DoublePoint> points;
    // The wave leaves a margin of 20 pixels on each side: 1880 * 20 / 10000 gives 3.76 twips per
    // segment, so x runs from 400 to 38000 twips.
    const double step = (kViewWidth - 40) * 20.0 / kSegments;
    // Even indices are anchors and odd ones control points, 20,001 in all, because neighbouring
    // segments share an anchor. Segment k uses points 2k, 2k + 1 and 2k + 2.
    for (int i = 0; i <= 2 * kSegments; ++i) {
        const double x = 400 + step * i / 2;
        // Anchors swing 8640 twips around the mid-height of 10800. Each control point is pushed
        // 300 twips down, so that the segments are real curves and not nearly straight lines.
        const double y = kViewHeight * 10 + std::sin(i * 0.01) * kViewHeight * 8 + (i % 2 ? 300 : 0);
        points.push_back({x, y});
    }
    return points;
}

// The path, the effect and instance that own it, and its installation in the editor. The installed
// callback captures this object's address, so a scene must stay where it was constructed.
class PathScene {
public:
    PathScene() {
        // The set-up runs once per process, however many scenes are built. The registry file and
        // profile are pointed at a private folder before the classes are registered, and COM is
        // initialised before the first object is created.
        static const bool ready = [] {
            const auto folder = bench_support::RemovedAtExit(std::filesystem::temp_directory_path() /
                                                             ("bench-path-" + std::to_string(::getpid())));
            std::filesystem::create_directories(folder);
            SetRegistryFile(folder / "registry.reg");
            GetAppProfile().SetPath(folder / "profile.ini");
            CoInitialize(nullptr);
            RegisterTesselComClasses();
            if (!CSignalRegistry::Instance()->Find("Select")) RegisterStartupSignals();
            CStageEditor& editor = GetStageEditor();
            editor.SetProfile(nullptr);
            editor.SetInitialViewSize(kViewWidth, kViewHeight);
            editor.CreateState();
            InstallEffectPathEditor();
            return true;
        }();
        (void)ready;
        points = Wave();
        effect.parameters = CreateParameterSet();
        ComPtr<ITSL_Path> path;
        CoCreateInstance(CLSID_TSL_Path, nullptr, CLSCTX_ALL, ITSL_Path::iid, path.ReceiveVoid());
        WritePathPoints(path.Get(), points);
        CComBSTR name("Path");
        CComVariant value(static_cast<IDispatch*>(path.Get()));
        effect.parameters->SetValue(name.Get(), value);
        instance.matrix.translateX = static_cast<int>(points[0].x);
        instance.matrix.translateY = static_cast<int>(points[0].y);
        // The target is asked for through the callback, so this has to precede LoadView, and the
        // effect must already hold its path.
        GetEffectPathEditor().SetTargetSource([this] { return CPathTarget{&effect, &instance}; });
        CEffectPathView view;
        if (!GetEffectPathEditor().LoadView(view)) throw std::runtime_error("no path");
        display = view.display.ToAffine();
    }
    // Drops the callback before the effect and instance it points to are destroyed.
    ~PathScene() { GetEffectPathEditor().SetTargetSource(nullptr); }

    std::vector<DoublePoint> points;
    CEffectInstance effect;
    CInstance instance;
    CAffineMatrix display;
};

// The pointer in client pixels: above the wave's highest point (argument
// 0: no segment is near), or 5 pixels above the middle of the wave (1: just
// out of reach of the curve, its neighbours close).
CPixelPoint Pointer(const PathScene& scene, int where) {
    if (where == 0) return {kViewWidth / 2, 4};
    // Index kSegments is even, so this is an anchor: the end of segment 4999, at x = 400 + 3.76 *
    // 5000 = 19200 twips.
    std::int32_t x = TruncToInt32(scene.points[kSegments].x), y = TruncToInt32(scene.points[kSegments].y);
    // TransformPoint changes x and y in place; the division by 20 below then turns twips into
    // pixels.
    scene.display.TransformPoint(x, y);
    return {x / 20, y / 20 - 5};
}

void BM_BareNearestPointLoop(benchmark::State& state) {
    PathScene scene;
    std::vector<QuadCurve> curves;
    // Truncates to whole twips before the display matrix is applied, so the curves end up in the
    // same twips space as the pointer.
    auto mapped = [&](const DoublePoint& p) {
        std::int32_t x = TruncToInt32(p.x), y = TruncToInt32(p.y);
        scene.display.TransformPoint(x, y);
        return IntPoint{x, y};
    };
    // The curves are mapped before the timed loop, which leaves only the nearest-point calls in
    // the figure.
    for (int k = 0; k < kSegments; ++k) {
        const IntPoint a = mapped(scene.points[2 * k]), c = mapped(scene.points[2 * k + 1]),
                       e = mapped(scene.points[2 * k + 2]);
        curves.push_back({a.x, a.y, c.x, c.y, e.x, e.y});
    }
    const CPixelPoint at = Pointer(scene, int(state.range(0)));
    const IntPoint pointer{at.x * 20, at.y * 20};
    for (auto _ : state) {
        int near = 0;
        for (const QuadCurve& q : curves) {
            double t = 0;
            // The limit of 80 equals 4 pixels at 20 twips each. Counting the matches, with no
            // early exit, makes every iteration visit all the curves.
            near += QuadCurveNearestPoint(pointer, q, t) < 80;
        }
        benchmark::DoNotOptimize(near);
    }
}
BENCHMARK(BM_BareNearestPointLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MouseMoveOverPath(benchmark::State& state) {
    PathScene scene;
    CEffectPathEditor& editor = GetEffectPathEditor();
    const CPixelPoint at = Pointer(scene, int(state.range(0)));
    for (auto _ : state) {
        bool cursor = editor.SetEffectPathCursor(at.x, at.y);
        int handle = editor.HitTestEffectPath(at.x, at.y);
        // This call takes twips where the two before it take client pixels, hence the factor of
        // 20.
        bool on = editor.IsOnEffectPath({at.x * 20, at.y * 20});
        benchmark::DoNotOptimize(cursor);
        benchmark::DoNotOptimize(handle);
        benchmark::DoNotOptimize(on);
    }
}
BENCHMARK(BM_MouseMoveOverPath)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_QPainterStrokePath(benchmark::State& state) {
    PathScene scene;
    QImage image(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    auto pixel = [&](const DoublePoint& p) {
        std::int32_t x = TruncToInt32(p.x), y = TruncToInt32(p.y);
        scene.display.TransformPoint(x, y);
        // Integer division snaps each point to a whole pixel. With anchors 3.76 twips apart,
        // several in a row can share the same x.
        return QPointF(x / 20, y / 20);
    };
    for (auto _ : state) {
        QPainter painter(&image);
        // The path is rebuilt in each iteration, so mapping the points and building the path count
        // towards the time along with the stroke.
        QPainterPath path(pixel(scene.points[0]));
        for (int k = 0; k < kSegments; ++k) path.quadTo(pixel(scene.points[2 * k + 1]), pixel(scene.points[2 * k + 2]));
        // A cosmetic pen of width 0 draws a line one pixel wide whatever the transform.
        QPen pen(Qt::black, 0);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPath(path);
    }
}
BENCHMARK(BM_QPainterStrokePath)->Unit(benchmark::kMicrosecond);

void BM_PathRepaint(benchmark::State& state) {
    PathScene scene;
    CPixelBuffer buffer;
    buffer.width = kViewWidth;
    buffer.height = kViewHeight;
    buffer.pixels.assign(std::size_t(kViewWidth) * kViewHeight, 0xFFFFFFFFu);
    // Buffer and painter are made once and the buffer is not cleared between iterations, so each
    // drawing lands on the previous one.
    CBufferPainter painter(buffer);
    for (auto _ : state) GetEffectPathEditor().DrawEffectPath(&painter);
}
BENCHMARK(BM_PathRepaint)->Unit(benchmark::kMicrosecond);

// Widgets need a QApplication before the first one is constructed. Only the canvas benchmark
// creates a widget, so only it calls this.
QApplication& App() { return bench_support::OffscreenApplication("effect_path_bench"); }

// The design canvas's whole repaint of a 1920 x 1080 viewport, with the
// path (argument 1) and without it (0): the difference is the path's share
// drawn through the window's own painter.
void BM_CanvasRepaint(benchmark::State& state) {
    App();
    PathScene scene;
    // Replaces the source the scene has just installed with one that yields an empty target; the
    // rest of the set-up stays the same for both arguments.
    if (state.range(0) == 0) GetEffectPathEditor().SetTargetSource([] { return CPathTarget{}; });
    auto wnd = std::make_unique<CDesignWnd>();
    wnd->resize(kViewWidth + 100, kViewHeight + 100);
    wnd->show();
    QApplication::processEvents();
    // The first size is a guess that lets the layout settle. What the window takes beyond its
    // viewport is then added to the wanted size: if 2020 wide gives a viewport of 2000, the window
    // becomes 1940 wide and the viewport 1920.
    wnd->resize(kViewWidth + (wnd->width() - wnd->viewport()->width()),
                kViewHeight + (wnd->height() - wnd->viewport()->height()));
    QApplication::processEvents();
    wnd->ResetView();
    // repaint() paints before it returns, whereas update() would only queue a paint event and
    // leave the loop timing nothing.
    for (auto _ : state) wnd->viewport()->repaint();
    // The window goes while the scene is still alive, since its painting reaches the scene through
    // the editor.
    wnd.reset();
}
BENCHMARK(BM_CanvasRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

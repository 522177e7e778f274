// The first view of a document of 1,000 shapes: the program, started as
// main() starts it (offscreen, a fresh profile), opens the document the way
// File > Open does once the file is chosen, and the design canvas paints
// into an image. Measured in the same iterations against the yardstick:
// the same document loaded without windows (no stage) plus cairo drawing
// the same shapes into an image of the view's size on one thread (filled
// and outlined, nothing left out under others). "drawn_ratio", the first
// view over it, is checked within 0.5. "ratio" is the first view over the
// load without windows plus one plain fill of the view, the yardstick this
// check once read, shown for comparison.
//
// The open's own work is checked as well: "open_overhead" is File > Open
// less the render of the view it makes (timed again right after, the same
// view of the same stage) over the load without windows alone, all three by
// the process's processor time, within 3:
// it measured 1.6 to 2.4 in five whole runs on two busy cores (by the wall
// clock 1.1 to 3.5, the load alone moving 2 to 5 ms). (Keeping the component classes
// in memory and taking the outline's records from a pool halved the open's
// own work, 15 ms to 6 ms there; the load alone gained as much from the
// first, so the figure, about 1.8 before, says little of that.) "headless_stage_ms" is the
// load without windows that also builds the stage's objects (no render),
// for comparison. "events_ms" is the event loop's turn after the open
// (paints of the rest of the window), outside the figures. Each figure is
// that of the fastest iterations, the medians' beside it. The program
// exits with 1 when a check fails.
//
// The document is written by the program's own save. Each iteration
// takes the main frame down for the load without windows (the document is
// process-wide) and builds it again with a new document before the open,
// as after start-up.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "Tessel/app/app_host.h"
#include "Tessel/app/main_frame.h"
#include "Tessel/app/tessel_app.h"
#include "Tessel/app/view.h"
#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/core/values/cxform.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/stage_hooks.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/swf/render/raster_canvas.h"
#include "Tessel/ui/player/shockwave_flash.h"
#include "platform/profile.h"
#include "Tessel/editor/stage_editor.h"
#include "support/cairo_shapes.h"
#include "support/limit.h"
#include "support/qt_bench.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kShapes = 1000;
// The main window's size: the screen of the program's user journeys.
constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 1024;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// This process's processor time in seconds (every thread's).
double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

using bench_support::Fastest;
using bench_support::Median;

// A fresh profile and folders for the process, removed at exit.
class Folder {
public:
    Folder() : m_path(fs::temp_directory_path() / ("bench-first-view-" + std::to_string(::getpid()))) {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
        for (const char* name : {"TESSEL_CONFIG_HOME", "TESSEL_DATA_HOME", "TESSEL_CACHE_HOME", "TESSEL_TEMP_HOME"})
            ::setenv(name, (m_path / name).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Made as main() makes it: the web engine prepared first, the program's
// names set.
QApplication& App() {
    QApplication& app = bench_support::OffscreenApplication("first_view_bench", &PrepareWebEngine);
    QApplication::setApplicationName(QStringLiteral("Tavisto"));
    QApplication::setOrganizationName(QStringLiteral("Kalimbrex"));
    return app;
}

void AddFill(std::vector<std::unique_ptr<CFillStyle>>& fills, std::uint32_t rgb) {
    auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    fill->color = CRGBA(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
    fills.push_back(std::move(fill));
}

// A rectangle or an oval (eight curves) of the given half sizes around the
// origin, filled and outlined as the drawing tools draw them.
std::unique_ptr<CShapeElement> MakeShape(bool oval, int a, int b, std::uint32_t rgb) {
    auto shape = std::make_unique<CShapeElement>();
    AddFill(shape->fillStyles, rgb);
    auto line = std::make_unique<CLineStyle>();
    line->width = 40;
    line->color = CRGBA(0x20, 0x20, 0x20);
    shape->lineStyles.push_back(std::move(line));
    auto start = std::make_unique<CStyleChangeRecord>();
    start->hasMoveTo = start->hasFillStyle0 = start->hasFillStyle1 = start->hasLineStyle = 1;
    start->fillStyle1 = 1;
    start->lineStyle = 1;
    if (!oval) {
        start->moveX = -a;
        start->moveY = -b;
        shape->AddRecord(std::move(start));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(2 * a, 0));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, 2 * b));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(-2 * a, 0));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, -2 * b));
    } else {
        // Anchors every 45 degrees, controls on the tangents between them;
        // deltas between rounded points, so that the outline closes.
        const double step = M_PI / 4, reach = 1 / std::cos(step / 2);
        auto point = [&](double angle, double scale, int& x, int& y) {
            x = static_cast<int>(std::lround(a * scale * std::cos(angle)));
            y = static_cast<int>(std::lround(b * scale * std::sin(angle)));
        };
        int x = 0, y = 0;
        point(0, 1, x, y);
        start->moveX = x;
        start->moveY = y;
        shape->AddRecord(std::move(start));
        for (int k = 0; k < 8; ++k) {
            int cx, cy, ax, ay;
            point((k + 0.5) * step, reach, cx, cy);
            point((k + 1) * step, 1, ax, ay);
            shape->AddRecord(std::make_unique<CCurvedEdgeRecord>(cx - x, cy - y, ax - cx, ay - cy));
            x = ax;
            y = ay;
        }
    }
    shape->bounds = CElementRect{-a - 20, -b - 20, a + 20, b + 20};
    return shape;
}

// A new document of the given stage size with count shapes of 20 to 80
// pixels spread over the stage, always the same ones, written by the
// document's save; drawn gets them as cairo draws them.
bool WriteDocument(const std::string& path, int width, int height, int count, std::vector<bench_support::CairoShape>& drawn) {
    CTesselDoc doc;
    if (!doc.OnNewDocument()) return false;
    CMovie& movie = *doc.GetMovie();
    movie.width = width;
    movie.height = height;
    CScene* scene = movie.scenes.front().get();
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> half(10 * 20, 40 * 20), colour(0, 0xFFFFFF);
    for (int i = 0; i < count; ++i) {
        const int a = half(random), b = half(random);
        std::uniform_int_distribution<int> x(a, std::max(a, width * 20 - a)), y(b, std::max(b, height * 20 - b));
        const auto rgb = static_cast<std::uint32_t>(colour(random));
        std::unique_ptr<CShapeElement> shape = MakeShape(i % 2 == 1, a, b, rgb);
        doc.GetSymbolLibrary()->NewSymbolName(shape->name);
        CShapeElement* element = shape.release();
        doc.GetSymbolLibrary()->AddRef(element);
        const int cx = x(random), cy = y(random);
        scene->instances.push_back(std::make_unique<CInstance>(element, CMatrix(1, 1, 0, 0, cx, cy), CCxform()));
        drawn.push_back({(cx - a) / 20.0, (cy - b) / 20.0, 2 * a / 20.0, 2 * b / 20.0, rgb, i % 2 == 1});
    }
    return doc.OnSaveDocument(path);
}

std::size_t DistinctColours(const QImage& image) {
    std::unordered_set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        colours.insert(row, row + image.width());
    }
    return colours.size();
}

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The program's window as InitInstance leaves it: a frame with a new
// document, shown at the journeys' size.
bool ShowFrame(CQtAppHost& host) {
    if (!host.GetFrame()) {
        if (!host.CreateMainFrame() || !host.NewDocument()) return false;
        host.ShowMainWindow();
        host.CreateEffectDemoWindow();
        host.CloseSplash();
    }
    CMainFrame* frame = host.GetFrame();
    frame->resize(kFrameWidth, kFrameHeight);
    Settle();
    return frame->windowHandle() && frame->windowHandle()->isExposed();
}

void BM_FirstViewOverHeadlessOpen(benchmark::State& state) {
    static Folder folder;
    App();
    // No question at start-up: the New From Template window would wait for
    // an answer.
    GetAppProfile().WriteProfileInt("Templates", "Show at Startup", 0);
    CQtAppHost host;
    // Without the movie player the program starts with a message that waits
    // for an answer no one gives here.
    if (!host.IsPlayerAvailable())
        return state.SkipWithError("the movie player is not found (TESSEL_RUFFLE_DIR names its folder)");
    CTesselApp program(host);
    if (program.InitInstance(CCommandLineInfo()) != CTesselApp::Outcome::RunWithWindow || !ShowFrame(host)) {
        program.ExitInstance();
        return state.SkipWithError("the program did not start");
    }
    CDesignWnd* canvas = host.GetFrame()->GetView()->GetCanvas();
    const int viewWidth = canvas->viewport()->width(), viewHeight = canvas->viewport()->height();
    const CElementOutlineHooks hooks = GetElementOutlineHooks();
    const std::string path = (folder.Path() / "shapes.zva").string();
    host.DestroyMainFrame();
    // The document and the load without windows: the model with no stage.
    SetElementOutlineHooks({});
    std::vector<bench_support::CairoShape> drawn;
    const bool written = WriteDocument(path, viewWidth, viewHeight, kShapes, drawn);
    SetElementOutlineHooks(hooks);
    if (!written) {
        program.ExitInstance();
        return state.SkipWithError("the document was not saved");
    }

    std::vector<double> loadsCpu, opensCpu, rendersCpu;
    std::vector<double> headless, loads, withStage, firstView, opens, renders, events, drawnYardstick, cairoDraws;
    bench_support::CairoImage cairoView(viewWidth, viewHeight);
    std::size_t colours = 0;
    CRasterCanvas plain(viewWidth, viewHeight);
    plain.SetColor(CColor(0xFFC0C0C0u));
    for (auto _ : state) {
        // The yardstick, with no frame and no stage.
        host.DestroyMainFrame();
        SetElementOutlineHooks({});
        {
            CTesselDoc doc;
            const double startCpu = ProcessSeconds();
            const Clock::time_point start = Clock::now();
            const bool opened = doc.OnOpenDocument(path);
            const double load = Seconds(start);
            loadsCpu.push_back(ProcessSeconds() - startCpu);
            loads.push_back(load);
            plain.FillRect(0, 0, viewWidth - 1, viewHeight - 1);
            benchmark::DoNotOptimize(plain.GetBitmap().pixels.data());
            headless.push_back(Seconds(start));
            const Clock::time_point cairoStart = Clock::now();
            cairoView.Draw(drawn);
            cairoDraws.push_back(Seconds(cairoStart));
            drawnYardstick.push_back(load + cairoDraws.back());
            if (!opened || doc.GetMovie()->scenes.front()->instances.size() != kShapes) {
                state.SkipWithError("the document did not load");
                break;
            }
        }
        SetElementOutlineHooks(hooks);
        // The same load with the stage the program builds for it, still with
        // no window: what the view adds beyond the stage.
        {
            CTesselDoc doc;
            const Clock::time_point start = Clock::now();
            doc.OnOpenDocument(path);
            withStage.push_back(Seconds(start));
        }

        // The program: a new frame with a new document, then File > Open
        // and the first paint of the canvas's view of the stage.
        if (!ShowFrame(host)) {
            state.SkipWithError("the main window was not shown");
            break;
        }
        canvas = host.GetFrame()->GetView()->GetCanvas();
        QWidget* view = canvas->viewport();
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        const double startCpu = ProcessSeconds();
        const Clock::time_point start = Clock::now();
        const bool opened = host.OpenDocumentFile(path);
        opens.push_back(Seconds(start));
        opensCpu.push_back(ProcessSeconds() - startCpu);
        view->render(&image);
        const double seconds = Seconds(start);
        firstView.push_back(seconds);
        state.SetIterationTime(seconds);
        const Clock::time_point loop = Clock::now();
        QApplication::processEvents();
        events.push_back(Seconds(loop));
        // The render File > Open made, made again: the same view of the same
        // stage.
        const double renderCpu = ProcessSeconds();
        const Clock::time_point render = Clock::now();
        GetStageEditor().RepaintAll();
        renders.push_back(Seconds(render));
        rendersCpu.push_back(ProcessSeconds() - renderCpu);
        colours = DistinctColours(image);
        if (!opened) {
            state.SkipWithError("File > Open failed");
            break;
        }
    }
    program.ExitInstance();
    if (state.error_occurred()) return;
    const bench_support::Figure plainRatio = bench_support::RatioOf(firstView, headless);
    const bench_support::Figure drawnRatio = bench_support::RatioOf(firstView, drawnYardstick);
    // The open less its render over the load alone.
    // By processor time: by the wall clock on two busy cores the load alone
    // moved 2 to 5 ms from one run to the next and the figure read 1.1 to 3.5.
    const bench_support::Figure overhead{(Fastest(opensCpu) - Fastest(rendersCpu)) / Fastest(loadsCpu),
                                         (Median(opensCpu) - Median(rendersCpu)) / Median(loadsCpu)};
    state.counters["headless_ms"] = Median(headless) * 1000;
    state.counters["load_ms"] = Median(loads) * 1000;
    state.counters["headless_stage_ms"] = Median(withStage) * 1000;
    state.counters["first_view_ms"] = Median(firstView) * 1000;
    state.counters["open_ms"] = Median(opens) * 1000;
    state.counters["render_ms"] = Median(renders) * 1000;
    state.counters["open_less_render_ms"] = (Median(opens) - Median(renders)) * 1000;
    state.counters["open_less_render_fastest_ms"] = (Fastest(opens) - Fastest(renders)) * 1000;
    state.counters["events_ms"] = Median(events) * 1000;
    state.counters["ratio"] = plainRatio.fastest;
    state.counters["ratio_median"] = plainRatio.median;
    state.counters["cairo_ms"] = Median(cairoDraws) * 1000;
    state.counters["view_width"] = viewWidth;
    state.counters["view_height"] = viewHeight;
    state.counters["colours"] = static_cast<double>(colours);
    // Hundreds of shapes of random colours show hundreds of colours; an
    // empty stage or a black canvas shows a few.
    if (colours < 200) {
        state.SkipWithError(("the first view does not show the shapes (" + std::to_string(colours) + " colours)").c_str());
        return;
    }
    bench_support::CheckWithin(state, "drawn_ratio",
                               "the first view over the load without windows plus cairo drawing the shapes", drawnRatio, 0.5);
    bench_support::CheckWithin(state, "open_overhead", "File > Open less its render over the load without windows",
                               overhead, 3.0);
}
BENCHMARK(BM_FirstViewOverHeadlessOpen)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

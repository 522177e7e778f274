// The first view of a document of 1,000 shapes: the program, started as
// main() starts it (offscreen, a fresh profile), opens the document the way
// File > Open does once the file is chosen, and the design canvas paints
// into an image. Measured in the same iterations against the yardstick:
// the same document loaded without windows (no stage) plus one plain fill
// of an image the size of the canvas's view. "ratio" is the median first
// view over the median yardstick; the run fails above 2. "headless_stage_ms"
// is the load without windows that also builds the stage's objects (no
// render), for comparison. "events_ms" is the
// event loop's turn after the open (paints of the rest of the window),
// outside the ratio. "drawn_ratio" is the first view over the load
// without windows plus cairo drawing the same shapes into an image of the
// view's size on one thread (filled and outlined, nothing left out under
// others), measured in the same iterations: a yardstick that draws what
// the view shows, for comparison only. The program exits with 1 when the
// check fails.
//
// The document is written by the program's own save. Each iteration
// takes the main frame down for the load without windows (the document is
// process-wide) and builds it again with a new document before the open,
// as after start-up.
#include <benchmark/benchmark.h>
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
#include "support/cairo_shapes.h"
#include "support/qt_bench.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kShapes = 1000;
// The main window's size: the screen of the program's user journeys.
constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 1024;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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

    std::vector<double> headless, withStage, firstView, opens, events, drawnYardstick, cairoDraws;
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
            const Clock::time_point start = Clock::now();
            const bool opened = doc.OnOpenDocument(path);
            const double load = Seconds(start);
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
        const Clock::time_point start = Clock::now();
        const bool opened = host.OpenDocumentFile(path);
        opens.push_back(Seconds(start));
        view->render(&image);
        const double seconds = Seconds(start);
        firstView.push_back(seconds);
        state.SetIterationTime(seconds);
        const Clock::time_point loop = Clock::now();
        QApplication::processEvents();
        events.push_back(Seconds(loop));
        colours = DistinctColours(image);
        if (!opened) {
            state.SkipWithError("File > Open failed");
            break;
        }
    }
    program.ExitInstance();
    if (state.error_occurred()) return;
    const double yardstick = Median(headless), view = Median(firstView), stage = Median(withStage);
    const double ratio = yardstick > 0 ? view / yardstick : 0;
    state.counters["headless_ms"] = yardstick * 1000;
    state.counters["headless_stage_ms"] = stage * 1000;
    state.counters["first_view_ms"] = view * 1000;
    state.counters["open_ms"] = Median(opens) * 1000;
    state.counters["events_ms"] = Median(events) * 1000;
    state.counters["ratio"] = ratio;
    const double drawnStick = Median(drawnYardstick);
    state.counters["cairo_ms"] = Median(cairoDraws) * 1000;
    state.counters["drawn_ratio"] = drawnStick > 0 ? view / drawnStick : 0;
    state.counters["view_width"] = viewWidth;
    state.counters["view_height"] = viewHeight;
    state.counters["colours"] = static_cast<double>(colours);
    // The figures go into the message: a failed run shows no counters.
    const std::string figures = " (first view " + std::to_string(view * 1000) + " ms, of which File > Open " +
                                std::to_string(Median(opens) * 1000) + " ms; load without windows and fill " +
                                std::to_string(yardstick * 1000) + " ms; with the stage " +
                                std::to_string(stage * 1000) + " ms; ratio " + std::to_string(ratio) +
                                "; over the load plus cairo drawing the shapes " +
                                std::to_string(drawnStick > 0 ? view / drawnStick : 0) + "; " +
                                std::to_string(colours) + " colours)";
    // Hundreds of shapes of random colours show hundreds of colours; an
    // empty stage or a black canvas shows a few.
    if (colours < 200)
        state.SkipWithError(("the first view does not show the shapes" + figures).c_str());
    else if (ratio > 2.0)
        state.SkipWithError(("the first view over the load without windows plus a plain fill is over its limit of 2" +
                             figures).c_str());
}
BENCHMARK(BM_FirstViewOverHeadlessOpen)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// Shows the runs as the console does and remembers whether one failed.
class CheckedReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) m_failed = m_failed || run.error_occurred;
        ConsoleReporter::ReportRuns(runs);
    }
    bool Failed() const { return m_failed; }

private:
    bool m_failed = false;
};

}  // namespace

// The exit status says whether the first view kept within its bound (or
// could be measured at all), for a script that runs the benchmarks.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    CheckedReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Failed() ? 1 : 0;
}

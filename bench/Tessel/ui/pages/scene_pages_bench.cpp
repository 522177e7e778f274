// The Auxiliary Scene page refreshed for a movie of 2,000 background scenes,
// 1,000 of them used by the current scene, against two bare QListWidgets
// filled with the same names. Run with QT_QPA_PLATFORM=offscreen.
// BM_RefreshVersusBareLists runs both in turn in the same iterations and
// fails when the page's refresh costs more than three times the bare lists'
// fill (their fastest iterations compared).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/ui/pages/scene_pages.h"
#include "support/limit.h"
#include "support/qt_bench.h"

namespace {
constexpr int kBackgrounds = 2000;
constexpr int kUsed = 1000;

QApplication& App() { return bench_support::OffscreenApplication("scene_pages_bench"); }

std::string Name(int i) { return "Background " + std::to_string(i + 1); }

// A new document with the background scenes, every other one used by the
// current scene; null when no document could be made.
std::unique_ptr<CTesselDoc> MakeDocument() {
    auto doc = std::make_unique<CTesselDoc>();
    if (!doc->OnNewDocument()) return nullptr;
    CMovie& movie = *doc->GetMovie();
    CScene& scene = *movie.scenes.front();
    movie.currentScene = &scene;
    for (int i = 0; i < kBackgrounds; ++i) {
        movie.bkScenes.push_back(std::make_unique<CBkScene>());
        movie.bkScenes.back()->name = Name(i);
        // Every other background scene is used.
        if (i % 2 == 0 && static_cast<int>(scene.usedBkScenes.size()) <= kUsed)
            scene.usedBkScenes.push_back(movie.bkScenes.back().get());
    }
    return doc;
}

void FillBareLists(QListWidget* used, QListWidget* available, const std::vector<QString>& names) {
    used->clear();
    available->clear();
    used->addItem(QStringLiteral("Scene 1"));
    for (int i = 0; i < kBackgrounds; ++i) (i % 2 == 0 ? used : available)->addItem(names[static_cast<std::size_t>(i)]);
}

void AuxiliaryScenePageRefresh(benchmark::State& state) {
    App();
    std::unique_ptr<CTesselDoc> doc = MakeDocument();
    if (!doc) {
        state.SkipWithError("no document");
        return;
    }
    {
        CSceneBkgrndPage page;
        page.resize(600, 200);
        page.show();
        for (auto _ : state) page.Refresh();
        benchmark::DoNotOptimize(page.GetUsedList()->count());
    }
    doc.reset();
}
BENCHMARK(AuxiliaryScenePageRefresh)->Unit(benchmark::kMillisecond);

void TwoBareListWidgets(benchmark::State& state) {
    App();
    std::vector<QString> names;
    for (int i = 0; i < kBackgrounds; ++i) names.push_back(QString::fromStdString(Name(i)));
    QWidget window;
    auto* used = new QListWidget(&window);
    auto* available = new QListWidget(&window);
    window.resize(600, 200);
    window.show();
    for (auto _ : state) FillBareLists(used, available, names);
    benchmark::DoNotOptimize(used->count());
}
BENCHMARK(TwoBareListWidgets)->Unit(benchmark::kMillisecond);

void BM_RefreshVersusBareLists(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    App();
    std::unique_ptr<CTesselDoc> doc = MakeDocument();
    if (!doc) {
        state.SkipWithError("no document");
        return;
    }
    std::vector<QString> names;
    for (int i = 0; i < kBackgrounds; ++i) names.push_back(QString::fromStdString(Name(i)));
    std::vector<double> pages, bare;
    {
        CSceneBkgrndPage page;
        page.resize(600, 200);
        page.show();
        QWidget window;
        auto* used = new QListWidget(&window);
        auto* available = new QListWidget(&window);
        window.resize(600, 200);
        window.show();
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            page.Refresh();
            const Clock::time_point refreshed = Clock::now();
            FillBareLists(used, available, names);
            pages.push_back(std::chrono::duration<double, std::milli>(refreshed - start).count());
            bare.push_back(std::chrono::duration<double, std::milli>(Clock::now() - refreshed).count());
        }
    }
    doc.reset();
    state.counters["page_ms"] = bench_support::Fastest(pages);
    state.counters["bare_ms"] = bench_support::Fastest(bare);
    bench_support::CheckWithin(state, "ratio", "the page's refresh over two bare lists' fill",
                               bench_support::RatioOf(pages, bare), 3.0);
}
BENCHMARK(BM_RefreshVersusBareLists)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

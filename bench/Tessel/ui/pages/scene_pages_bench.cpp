// The Auxiliary Scene page refreshed for a movie of 2,000 background scenes,
// 1,000 of them used by the current scene, against two bare QListWidgets
// filled with the same names. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>

#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/ui/pages/scene_pages.h"
#include "support/qt_bench.h"

namespace {
constexpr int kBackgrounds = 2000;
constexpr int kUsed = 1000;

QApplication& App() { return bench_support::OffscreenApplication("scene_pages_bench"); }

std::string Name(int i) { return "Background " + std::to_string(i + 1); }

void AuxiliaryScenePageRefresh(benchmark::State& state) {
    App();
    auto doc = std::make_unique<CTesselDoc>();
    if (!doc->OnNewDocument()) {
        state.SkipWithError("no document");
        return;
    }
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
    for (auto _ : state) {
        used->clear();
        available->clear();
        used->addItem(QStringLiteral("Scene 1"));
        for (int i = 0; i < kBackgrounds; ++i) (i % 2 == 0 ? used : available)->addItem(names[static_cast<std::size_t>(i)]);
    }
    benchmark::DoNotOptimize(used->count());
}
BENCHMARK(TwoBareListWidgets)->Unit(benchmark::kMillisecond);

}  // namespace


// 1,000 scenes in the film strip with their thumbnails cached: the list
// scrolled one page and repainted, against a QListView in icon mode painting
// the same number of 120 x 90 pixmaps. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QScrollBar>
#include <QStandardItemModel>

#include <memory>
#include <string>

#include "Tessel/model/document/movie.h"
#include "Tessel/ui/panels/scene_list_wnd.h"
#include "support/limit.h"
#include "support/qt_bench.h"

namespace {
constexpr int kScenes = 1000;
// A list 162 pixels wide over a 400 x 300 movie shows 120 x 90 thumbnails.
const QSize kViewSize(162, 600);
const QSize kThumbnail(120, 90);

QApplication& App() { return bench_support::OffscreenApplication("scene_list_bench"); }

void SceneListPage(benchmark::State& state) {
    App();
    CMovie movie;
    for (int i = 0; i < kScenes; ++i) {
        movie.scenes.push_back(std::make_unique<CScene>(&movie));
        movie.scenes.back()->name = "Scene " + std::to_string(i + 1);
    }
    movie.currentScene = movie.scenes.front().get();
    SetDocumentMovie(&movie);
    {
        CSceneListWnd list;
        QImage target = bench_support::ShowForPainting(list, kViewSize);
        // Every thumbnail rendered once: the pages below draw cached ones.
        do bench_support::ScrollPageAndPaint(list, target);
        while (list.verticalScrollBar()->value() != 0);
        for (auto _ : state) bench_support::ScrollPageAndPaint(list, target);
        benchmark::DoNotOptimize(target.constBits());
    }
    SetDocumentMovie(nullptr);
}
BENCHMARK(SceneListPage)->Unit(benchmark::kMicrosecond);

void IconModeListViewPage(benchmark::State& state) {
    App();
    QPixmap picture(kThumbnail);
    picture.fill(QColor(40, 120, 200));
    QStandardItemModel model;
    for (int i = 0; i < kScenes; ++i) {
        auto* item = new QStandardItem(QStringLiteral("Scene %1").arg(i + 1));
        item->setData(picture, Qt::DecorationRole);
        model.appendRow(item);
    }
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setUniformItemSizes(true);
    view.setIconSize(kThumbnail);
    view.setSpacing(6);
    view.setMovement(QListView::Static);
    view.setResizeMode(QListView::Adjust);
    view.setModel(&model);
    QImage target = bench_support::ShowForPainting(view, kViewSize);
    for (auto _ : state) bench_support::ScrollPageAndPaint(view, target);
    benchmark::DoNotOptimize(target.constBits());
}
BENCHMARK(IconModeListViewPage)->Unit(benchmark::kMicrosecond);
}  // namespace

TESSEL_BENCHMARK_MAIN();

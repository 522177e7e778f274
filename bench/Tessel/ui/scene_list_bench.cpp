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

#include <cstdlib>
#include <memory>
#include <string>

#include "Tessel/model/document/movie.h"
#include "Tessel/ui/scene_list_wnd.h"

namespace {
constexpr int kScenes = 1000;
// A list 162 pixels wide over a 400 x 300 movie shows 120 x 90 thumbnails.
const QSize kViewSize(162, 600);
const QSize kThumbnail(120, 90);

QApplication& App() {
    static int argc = 1;
    static char name[] = "scene_list_bench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: the process ends with it.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// One page down (back to the top at the end) and a repaint of what shows.
void ScrollAndPaint(QWidget* viewport, QScrollBar* bar, QImage& target) {
    int next = bar->value() + bar->pageStep();
    if (next > bar->maximum()) next = 0;
    bar->setValue(next);
    viewport->render(&target);
}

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
        list.resize(kViewSize);
        list.show();
        QApplication::processEvents();
        QImage target(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // Every thumbnail rendered once: the pages below draw cached ones.
        QScrollBar* bar = list.verticalScrollBar();
        do ScrollAndPaint(list.viewport(), bar, target);
        while (bar->value() != 0);
        for (auto _ : state) ScrollAndPaint(list.viewport(), bar, target);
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
    view.resize(kViewSize);
    view.show();
    QApplication::processEvents();
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) ScrollAndPaint(view.viewport(), view.verticalScrollBar(), target);
    benchmark::DoNotOptimize(target.constBits());
}
BENCHMARK(IconModeListViewPage)->Unit(benchmark::kMicrosecond);
}  // namespace

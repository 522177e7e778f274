// A folder of 10,000 small PNG files: the thumbnail view loads it and shows
// one page scrolled down, against a QListView in icon mode over a
// QStandardItemModel built with the same names and pixmaps. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QScrollBar>
#include <QStandardItemModel>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "Tessel/ui/core/resource_search.h"
#include "Tessel/ui/resources/resource_thumb_list.h"
#include "support/limit.h"
#include "support/qt_bench.h"

namespace fs = std::filesystem;

namespace {
constexpr int kFiles = 10000;
const QSize kViewSize(400, 400);

QApplication& App() { return bench_support::OffscreenApplication("resource_thumb_bench"); }

// The folder, written once per run and removed at exit.
const fs::path& Folder() {
    static const fs::path* folder = [] {
        auto* path = new fs::path(fs::temp_directory_path() / ("tessel-thumb-bench-" + std::to_string(::getpid())));
        fs::create_directories(*path);
        QImage image(16, 16, QImage::Format_RGB32);
        for (int i = 0; i < kFiles; ++i) {
            image.fill(QColor::fromHsv(i % 360, 200, 200));
            image.save(QString::fromStdString((*path / ("p" + std::to_string(i) + ".png")).string()), "PNG");
        }
        std::atexit([] { std::error_code ec; fs::remove_all(Folder(), ec); });
        return path;
    }();
    return *folder;
}

void ThumbnailViewLoadAndPage(benchmark::State& state) {
    App();
    const std::string folder = Folder().string();
    CResourceThumbListCtrl view(kResourceAll);
    QImage target = bench_support::ShowForPainting(view, kViewSize);
    for (auto _ : state) {
        view.LoadFolder(folder);
        view.viewport()->render(&target);
        bench_support::ScrollPageAndPaint(view, target);
        view.verticalScrollBar()->setValue(0);
    }
    benchmark::DoNotOptimize(target.constBits());
}
BENCHMARK(ThumbnailViewLoadAndPage)->Unit(benchmark::kMillisecond);

void IconModeListViewLoadAndPage(benchmark::State& state) {
    App();
    // The pixmaps come ready: the list view is given what the thumbnail
    // view makes for itself.
    const std::vector<std::string> files = ListResourceFolder(Folder().string(), kResourceAll);
    std::vector<QPixmap> pixmaps;
    pixmaps.reserve(files.size());
    for (const std::string& file : files) pixmaps.push_back(QPixmap(QString::fromStdString(file)));
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setUniformItemSizes(true);
    view.setIconSize(QSize(48, 48));
    view.setGridSize(QSize(61, 79));
    view.setMovement(QListView::Static);
    view.setResizeMode(QListView::Adjust);
    QImage target = bench_support::ShowForPainting(view, kViewSize);
    for (auto _ : state) {
        QStandardItemModel model;
        for (std::size_t i = 0; i < files.size(); ++i) {
            auto* item = new QStandardItem(QString::fromStdString(fs::path(files[i]).filename().string()));
            item->setData(pixmaps[i], Qt::DecorationRole);
            model.appendRow(item);
        }
        view.setModel(&model);
        view.viewport()->render(&target);
        bench_support::ScrollPageAndPaint(view, target);
        view.setModel(nullptr);
    }
    benchmark::DoNotOptimize(target.constBits());
}
BENCHMARK(IconModeListViewLoadAndPage)->Unit(benchmark::kMillisecond);
}  // namespace

TESSEL_BENCHMARK_MAIN();

// 10,000 items of 32 pixels: the grid list scrolled one page and repainted,
// against a QListView in icon mode showing the same items. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>

#include <vector>

#include "QuorvelPages/flex_list.h"
#include "support/limit.h"
#include "support/qt_bench.h"

namespace {
// Both benchmarks take their load from these sizes and from Icon(), so a change here moves both
// figures together. A 400-pixel side spans 12.5 cells of 32 pixels, so a page touches at most a
// couple of hundred of the items.
constexpr int kItems = 10000;
constexpr int kItemSize = 32;
const QSize kViewSize(400, 400);

QApplication& App() { return bench_support::OffscreenApplication("flex_list_bench"); }

// The picture every item shows.
const QPixmap& Icon() {
    // Built on the first call and never deleted, so no QPixmap is destroyed after the application
    // object at exit. A QPixmap needs that object to exist, hence App() comes first in both
    // benchmarks.
    static const QPixmap* icon = [] {
        auto* p = new QPixmap(kItemSize, kItemSize);
        p->fill(QColor(40, 120, 200));
        return p;
    }();
    return *icon;
}

class IconGrid : public CFlexListCtrl {
public:
    IconGrid() { SetItemSize(kItemSize, kItemSize); }

protected:
    void DrawItem(QPainter& painter, int, const QRect& cell) override { painter.drawPixmap(cell.topLeft(), Icon()); }
};

void FlexListPage(benchmark::State& state) {
    App();
    IconGrid list;
    // One address serves as the data of every item, since DrawItem ignores the index and draws the
    // same icon.
    static int data;
    for (int i = 0; i < kItems; ++i) list.InsertItem(i, &data);
    QImage target = bench_support::ShowForPainting(list, kViewSize);
    for (auto _ : state) bench_support::ScrollPageAndPaint(list, target);
    benchmark::DoNotOptimize(target.constBits());
}
BENCHMARK(FlexListPage)->Unit(benchmark::kMicrosecond);

void IconModeListViewPage(benchmark::State& state) {
    App();
    QStandardItemModel model;
    for (int i = 0; i < kItems; ++i) {
        // appendRow hands the item to the model, which deletes it.
        auto* item = new QStandardItem;
        item->setData(Icon(), Qt::DecorationRole);
        model.appendRow(item);
    }
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setUniformItemSizes(true);
    view.setIconSize(QSize(kItemSize, kItemSize));
    // A grid equal to the icon size gives the same 32-pixel pitch as IconGrid's cells.
    view.setGridSize(QSize(kItemSize, kItemSize));
    view.setSpacing(0);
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

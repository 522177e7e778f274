// 10,000 items of 32 pixels: the grid list scrolled one page and repainted,
// against a QListView in icon mode showing the same items. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStandardItemModel>

#include <cstdlib>
#include <vector>

#include "Tessel/ui/flex_list_ctrl.h"

namespace {
// Measures moving a large icon list down by one page and rendering its viewport into an image.
// Filling the list, showing it and handling its first events happen before the timed loop. Both
// benchmarks paint the same pixmap and step through ScrollAndPaint, so what they compare is the
// two list widgets.
constexpr int kItems = 10000;
constexpr int kItemSize = 32;
const QSize kViewSize(400, 400);

QApplication& App() {
    // QApplication keeps references to argc and argv, so they must live as long as it does. The
    // platform has to be set before it is constructed; the final 0 leaves a value already in the
    // environment alone.
    static int argc = 1;
    static char name[] = "flex_list_bench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: the process ends with it.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The picture every item shows.
const QPixmap& Icon() {
    // Made on first use, because a QPixmap needs the application object to exist first.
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

// One page down (back to the top at the end) and a repaint of what shows.
void ScrollAndPaint(QWidget* viewport, QScrollBar* bar, QImage& target) {
    // A step past the maximum wraps to 0 instead of stopping at the end: with a page of 400 and a
    // maximum of 1000, the positions are 0, 400, 800, then 0 again.
    int next = bar->value() + bar->pageStep();
    if (next > bar->maximum()) next = 0;
    bar->setValue(next);
    viewport->render(&target);
}

void FlexListPage(benchmark::State& state) {
    App();
    IconGrid list;
    static int data;
    for (int i = 0; i < kItems; ++i) list.InsertItem(i, &data);
    list.resize(kViewSize);
    list.show();
    // Handles the pending show and resize events, so that the viewport has its laid-out size when
    // the target is made from it.
    QApplication::processEvents();
    QImage target(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) ScrollAndPaint(list.viewport(), list.verticalScrollBar(), target);
    benchmark::DoNotOptimize(target.constBits());
}
BENCHMARK(FlexListPage)->Unit(benchmark::kMicrosecond);

void IconModeListViewPage(benchmark::State& state) {
    App();
    // Declared before the view so that it outlives it; appendRow gives the model ownership of the
    // items.
    QStandardItemModel model;
    for (int i = 0; i < kItems; ++i) {
        auto* item = new QStandardItem;
        item->setData(Icon(), Qt::DecorationRole);
        model.appendRow(item);
    }
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setUniformItemSizes(true);
    view.setIconSize(QSize(kItemSize, kItemSize));
    view.setGridSize(QSize(kItemSize, kItemSize));
    view.setSpacing(0);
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

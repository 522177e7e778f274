// 10,000 entries: the auto-completion combo box answering one typed letter
// (the match found, highlighted in the dropped list and the typed text
// kept) against QComboBox::findText with Qt::MatchStartsWith on the same
// entries. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "QuorvelPages/history_combo.h"
#include "support/limit.h"
#include "support/qt_bench.h"

namespace {
constexpr int kEntries = 10000;

QApplication& App() { return bench_support::OffscreenApplication("auto_completion_bench"); }

// Entries spread over the alphabet, so a letter's first match lies deep in
// the list.
QStringList Entries() {
    QStringList entries;
    for (int i = 0; i < kEntries; ++i)
        entries.push_back(QString("%1entry-%2").arg(QChar('a' + (i * 26) / kEntries)).arg(i));
    return entries;
}

const QString kLetters[] = {"m", "t", "z", "q"};

void BM_AutoCompletionComboBox(benchmark::State& state) {
    App();
    CAutoCompletionComboBox box;
    box.addItems(Entries());
    box.setCurrentIndex(-1);
    box.show();
    int i = 0;
    for (auto _ : state) {
        box.lineEdit()->setText(kLetters[i++ % 4]);
        box.AutoComplete();
        benchmark::DoNotOptimize(box.currentIndex());
    }
    box.hidePopup();
}
BENCHMARK(BM_AutoCompletionComboBox);

void BM_QComboBoxFindText(benchmark::State& state) {
    App();
    QComboBox box;
    box.setEditable(true);
    box.addItems(Entries());
    int i = 0;
    for (auto _ : state) {
        box.lineEdit()->setText(kLetters[i++ % 4]);
        benchmark::DoNotOptimize(box.findText(kLetters[i % 4], Qt::MatchStartsWith));
    }
}
BENCHMARK(BM_QComboBoxFindText);

}  // namespace

TESSEL_BENCHMARK_MAIN();

// 20,000 compiler lines printed into the Output pane from a worker thread,
// against a bare QPlainTextEdit appending the same lines on its own thread.
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <string>
#include <thread>

#include "Tessel/ui/panels/output_pane.h"
#include "support/limit.h"
#include "support/qt_bench.h"

namespace {
constexpr int kLines = 20000;

QApplication& App() { return bench_support::OffscreenApplication("output_pane_bench"); }

void BareTextEdit(benchmark::State& state) {
    App();
    for (auto _ : state) {
        QPlainTextEdit edit;
        edit.setReadOnly(true);
        for (int i = 0; i < kLines; ++i)
            edit.appendPlainText(QString::fromStdString("line" + std::to_string(i) + ": ';' expected"));
        benchmark::DoNotOptimize(edit.document()->blockCount());
    }
}
BENCHMARK(BareTextEdit)->Unit(benchmark::kMillisecond);

void OutputPaneFromWorker(benchmark::State& state) {
    App();
    for (auto _ : state) {
        COutputBar bar;
        COutputPaneSink sink(&bar);
        std::thread worker([&] {
            for (int i = 0; i < kLines; ++i) sink.Print("line" + std::to_string(i) + ": ';' expected\r\n");
        });
        // The user-interface thread keeps its loop running, as it does in
        // the export's progress dialog.
        while (bar.GetOutputView()->document()->blockCount() <= kLines) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        worker.join();
        benchmark::DoNotOptimize(bar.GetOutputView()->document()->blockCount());
    }
}
BENCHMARK(OutputPaneFromWorker)->Unit(benchmark::kMillisecond);
}  // namespace

TESSEL_BENCHMARK_MAIN();

// The fill preview repainting a 256 x 64 eight-stop gradient: with a changed
// gradient against QPainter filling a QLinearGradient of the same size, and
// unchanged against drawing its cached image. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

#include "Tessel/ui/drawing/static_previews.h"
#include "support/limit.h"
#include "support/qt_bench.h"

namespace {

// Times two ways of repainting a preview, each paired with a plain Qt yardstick drawing into an
// image of the same size and format. The first pair makes a new gradient in every timed iteration.
// The second keeps one gradient and draws the preview once before the loop, so only repeats are
// timed. The benchmarks share nothing but the application object, which each asks for first.
constexpr int kWidth = 256;
constexpr int kHeight = 64;
constexpr int kStops = 8;

QApplication& App() { return bench_support::OffscreenApplication("static_previews_bench"); }

// Eight stops with some alpha; `shift` moves the colours so that every
// iteration draws a different gradient.
CRenderLinearGradient* MakeGradient(int shift) {
    // Stop positions are integers from 0 to 255: with eight stops, i * 255 / 7 gives 0, 36, 72,
    // 109, 145, 182, 218 and 255, so the last stop lands exactly on the end. A kStops of 1 would
    // divide by zero. Nothing here deletes the result; the callers hand it straight to
    // SetFillStyle.
    auto* gradient = new CRenderLinearGradient();
    for (int i = 0; i < kStops; ++i)
        gradient->AddStop(CColor(std::uint8_t(i * 30 + shift), std::uint8_t(255 - i * 30), std::uint8_t(shift * 3),
                                 std::uint8_t(i % 2 ? 255 : 160)),
                          std::uint8_t(i * 255 / (kStops - 1)));
    return gradient;
}

void FillStyleChangedRepaint(benchmark::State& state) {
    App();
    CStaticFillStyle preview;
    preview.resize(kWidth, kHeight);
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    int shift = 0;
    for (auto _ : state) {
        // The mask keeps shift within 0 to 63, with 63 followed by 0, so no iteration sets the
        // same gradient as the one before.
        preview.SetFillStyle(MakeGradient(shift = (shift + 1) & 63));
        QPainter painter(&target);
        preview.Draw(painter);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(FillStyleChangedRepaint)->Unit(benchmark::kMicrosecond);

void QtLinearGradientFill(benchmark::State& state) {
    App();
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    int shift = 0;
    for (auto _ : state) {
        shift = (shift + 1) & 63;
        // Built inside the timed loop, as the preview's gradient is, and running from left to
        // right across the full width.
        QLinearGradient gradient(0, 0, kWidth, 0);
        for (int i = 0; i < kStops; ++i)
            gradient.setColorAt(double(i) / (kStops - 1), QColor(i * 30 + shift, 255 - i * 30, shift * 3, i % 2 ? 255 : 160));
        QPainter painter(&target);
        painter.fillRect(0, 0, kWidth, kHeight, gradient);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(QtLinearGradientFill)->Unit(benchmark::kMicrosecond);

void FillStyleUnchangedRepaint(benchmark::State& state) {
    App();
    CStaticFillStyle preview;
    preview.resize(kWidth, kHeight);
    preview.SetFillStyle(MakeGradient(7));
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&target);
        preview.Draw(painter);
    }
    for (auto _ : state) {
        QPainter painter(&target);
        preview.Draw(painter);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(FillStyleUnchangedRepaint)->Unit(benchmark::kMicrosecond);

void DrawCachedImage(benchmark::State& state) {
    App();
    CStaticFillStyle preview;
    preview.resize(kWidth, kHeight);
    preview.SetFillStyle(MakeGradient(7));
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&target);
        preview.Draw(painter);
    }
    // Fetched after the draw above, so that the preview has already painted this gradient once.
    const QImage cached = preview.GetCachedImage();
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(0, 0, cached);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(DrawCachedImage)->Unit(benchmark::kMicrosecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

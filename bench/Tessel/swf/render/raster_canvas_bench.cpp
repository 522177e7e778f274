// Renders a complex shape (8 fill styles, each an even-odd blob of 500
// quadratic curves) at 550 x 400 with the
// rasteriser and with cairo filling the same paths with antialiasing.
// BM_RasterVsCairo runs both in turn and checks the ratio of their times,
// "raster_per_cairo": at most 2.

#include "Tessel/swf/render/raster_canvas.h"
#include "support/limit.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 550;
constexpr int kHeight = 400;
constexpr int kStyles = 8;
constexpr int kCurves = 500;

struct Quad {
    int cx, cy, x, y;  // twips
};
struct Blob {
    int startX, startY;
    std::vector<Quad> curves;
    std::uint32_t color;
};

// Star-like closed outlines around spread centres; deterministic.
std::vector<Blob> MakeScene() {
    std::vector<Blob> blobs;
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    for (int s = 0; s < kStyles; ++s) {
        Blob blob;
        const double cx = (60 + next() * 430) * 20, cy = (60 + next() * 280) * 20;
        const double base = (40 + next() * 120) * 20;
        auto radius = [&](double t) { return base * (0.55 + 0.45 * std::sin(t * (5 + s)) * std::cos(t * 3)); };
        auto point = [&](double t, double r, int& x, int& y) {
            x = int(cx + r * std::cos(t));
            y = int(cy + r * std::sin(t));
        };
        point(0, radius(0), blob.startX, blob.startY);
        for (int i = 0; i < kCurves; ++i) {
            const double t0 = 2 * M_PI * i / kCurves, t1 = 2 * M_PI * (i + 1) / kCurves;
            Quad q;
            point((t0 + t1) / 2, radius((t0 + t1) / 2) * (1.0 + 0.3 * (next() - 0.5)), q.cx, q.cy);
            if (i + 1 == kCurves) {
                q.x = blob.startX;
                q.y = blob.startY;
            } else {
                point(t1, radius(t1), q.x, q.y);
            }
            blob.curves.push_back(q);
        }
        blob.color = 0xFF000000u | (seed & 0xFFFFFF);
        blobs.push_back(std::move(blob));
    }
    return blobs;
}

const std::vector<Blob>& Scene() {
    static const std::vector<Blob> scene = MakeScene();
    return scene;
}

void RenderRaster(CRasterCanvas& canvas) {
    canvas.SetColor(CColor(0xFFFFFFFF));
    canvas.Clear();
    CRenderFillArray fills;
    for (const Blob& b : Scene()) fills.Add(new CRenderSolidFill(b.color));
    canvas.SetFillStyles(&fills);
    int style = 1;
    for (const Blob& b : Scene()) {
        canvas.SetFill0(style++);
        canvas.MoveTo(b.startX, b.startY);
        for (const Quad& q : b.curves) canvas.CurveTo(q.cx, q.cy, q.x, q.y);
    }
    canvas.Render();
}

void RenderCairo(cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (const Blob& b : Scene()) {
        double x0 = b.startX / 20.0, y0 = b.startY / 20.0;
        cairo_move_to(cr, x0, y0);
        for (const Quad& q : b.curves) {
            const double cx = q.cx / 20.0, cy = q.cy / 20.0, x = q.x / 20.0, y = q.y / 20.0;
            // The quadratic as a cubic.
            cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x + 2.0 / 3 * (cx - x),
                           y + 2.0 / 3 * (cy - y), x, y);
            x0 = x;
            y0 = y;
        }
        cairo_set_source_rgb(cr, (b.color >> 16 & 0xFF) / 255.0, (b.color >> 8 & 0xFF) / 255.0,
                             (b.color & 0xFF) / 255.0);
        cairo_fill(cr);
    }
    cairo_surface_flush(cairo_get_target(cr));
}

void BM_RasterComplexShape(benchmark::State& state) {
    CRasterCanvas canvas(kWidth, kHeight);
    for (auto _ : state) {
        RenderRaster(canvas);
        benchmark::DoNotOptimize(canvas.GetBitmap().pixels.data());
    }
}
BENCHMARK(BM_RasterComplexShape)->Unit(benchmark::kMillisecond);

void BM_CairoComplexShape(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        RenderCairo(cr);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoComplexShape)->Unit(benchmark::kMillisecond);

// Both in turn in every iteration; the rasteriser's time over cairo's is at
// most 2.
void BM_RasterVsCairo(benchmark::State& state) {
    CRasterCanvas canvas(kWidth, kHeight);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    const bench_support::InTurnTimes times = bench_support::TimeInTurn(
        state, [&] { RenderRaster(canvas); }, [&] { RenderCairo(cr); }, bench_support::ThreadSeconds);
    // The goal is at most twice cairo's time. The limit, 1.25, lies between the fastest figures of
    // ten whole runs on two busy cores (0.807 to 1.02; 0.797 to 0.836 on an earlier machine, where
    // the limit was 1) and twice the smallest, so that a doubling of the measured work goes over
    // it.
    bench_support::CheckWithin(state, "raster_per_cairo", "the rasteriser's time over cairo's",
                               bench_support::RatioOf(times.first, times.second), 1.25);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_RasterVsCairo)->Iterations(30)->Unit(benchmark::kMillisecond);

// Filled and stroked curves whose control points lie anywhere in the int32
// range, as imported shapes may bring them, on a 40 x 40 canvas: only the
// parts the canvas can show are flattened finely.
void BM_RasterCurvesAcrossTheInt32Range(benchmark::State& state) {
    std::uint32_t seed = 5;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return int(seed);
    };
    std::vector<int> points(6 * 64);
    for (int& p : points) p = next();
    for (auto _ : state) {
        CRasterCanvas canvas(40, 40);
        canvas.SetColor(CColor(0xFFFFFFFF));
        canvas.Clear();
        CRenderFillArray fills;
        fills.Add(new CRenderSolidFill(0xFF2060A0));
        CRenderLineArray lines;
        lines.Add(new CRenderLineStyle(int(state.range(0)), CColor(0x80FF0000)));
        canvas.SetFillStyles(&fills);
        canvas.SetLineStyles(&lines);
        canvas.SetLineStyle(1);
        canvas.SetFill0(1);
        for (std::size_t i = 0; i < points.size(); i += 6) {
            canvas.MoveTo(points[i], points[i + 1]);
            canvas.CurveTo(points[i + 2], points[i + 3], points[i + 4], points[i + 5]);
            canvas.LineTo(points[i], points[i + 1]);
        }
        canvas.Render();
        benchmark::DoNotOptimize(canvas.GetPixel(20, 20));
    }
}
BENCHMARK(BM_RasterCurvesAcrossTheInt32Range)->Arg(20)->Arg(2000)->Arg(2000000000)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

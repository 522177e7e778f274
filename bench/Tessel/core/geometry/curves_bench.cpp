// Flattening and freehand fitting on long strokes: the cost grows linearly
// with the number of points. BM_CurvesGrowth checks it: each of the three
// at 10,000 points and at 1,000 in turn in every iteration, the time per
// point of the larger at most 1.3 times that of the smaller (no growth
// beyond linear).

#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "Tessel/core/geometry/curves.h"
#include "Tessel/core/geometry/point_list.h"
#include "support/limit.h"

namespace {

// One fixed drawing (a wave across 5000 pixels) sampled with `count`
// points: more points are a finer sampling of the same stroke, so the
// number of fitted curves stays about the same and the work per point
// should too.
std::vector<DoublePoint> FixedStroke(int count) {
    std::vector<DoublePoint> points;
    points.reserve(static_cast<size_t>(count));
    constexpr double kLength = 100000.0;  // twips
    for (int i = 0; i < count; ++i) {
        const double x = kLength * i / (count - 1);
        points.push_back({x, 3000.0 * std::sin(x / 9000.0) + 900.0 * std::sin(x / 2300.0)});
    }
    return points;
}

// The same stroke drawn four times larger, as the pointer reports it: whole
// twips. At 10,000 points the samples stay 40 twips apart, so rounding to
// twips does not bend the tangents the fit starts from.
std::vector<IntPoint> FixedTwipsStroke(int count) {
    std::vector<IntPoint> points;
    for (const DoublePoint& p : FixedStroke(count)) {
        points.push_back({static_cast<int32_t>(std::lround(4 * p.x)), static_cast<int32_t>(std::lround(4 * p.y))});
    }
    return points;
}

// A chain of quadratic curves through `count` points (anchor, control,
// anchor, ...), each curve bending the same amount.
std::vector<QuadCurve> CurveChain(int count) {
    std::vector<QuadCurve> curves;
    const int quads = (count - 1) / 2;
    curves.reserve(static_cast<size_t>(quads));
    for (int i = 0; i < quads; ++i) {
        const int32_t x0 = i * 400;
        const int32_t bend = (i % 2 == 0) ? 300 : -300;
        curves.push_back({x0, 0, x0 + 200, bend, x0 + 400, 0});
    }
    return curves;
}

void BM_FlattenCurveChain(benchmark::State& state) {
    const std::vector<QuadCurve> curves = CurveChain(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int64_t points = 0;
        for (const QuadCurve& q : curves) {
            FlattenedCurve flat;
            QuadCurveFlatten(q, flat);
            points += flat.Count();
        }
        benchmark::DoNotOptimize(points);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FlattenCurveChain)->DenseRange(1000, 10000, 1000)->Complexity(benchmark::oN);

void BM_FitCubicsToPoints(benchmark::State& state) {
    const std::vector<DoublePoint> stroke = FixedStroke(static_cast<int>(state.range(0)));
    std::vector<DoublePoint> run(stroke.size());
    FittedCubics cubics;
    for (auto _ : state) {
        run = stroke;  // the fit may shorten the run in place
        FitCubicsToPoints(run.data(), static_cast<int>(run.size()), 100.0, cubics);
        benchmark::DoNotOptimize(cubics.points.data());
    }
    state.counters["cubics"] = cubics.count;
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FitCubicsToPoints)->DenseRange(1000, 10000, 1000)->Complexity(benchmark::oN);

void BM_FitFreehand(benchmark::State& state) {
    const std::vector<IntPoint> stroke = FixedTwipsStroke(static_cast<int>(state.range(0)));
    CPointList list;
    for (auto _ : state) {
        list.FitFreehand(stroke.data(), static_cast<int>(stroke.size()), 100);
        benchmark::DoNotOptimize(list.Count());
    }
    state.counters["nodes"] = list.Count();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FitFreehand)->DenseRange(1000, 10000, 1000)->Complexity(benchmark::oN);

void BM_CurvesGrowth(benchmark::State& state) {
    const std::vector<QuadCurve> chains[2] = {CurveChain(10000), CurveChain(1000)};
    const std::vector<DoublePoint> strokes[2] = {FixedStroke(10000), FixedStroke(1000)};
    const std::vector<IntPoint> twips[2] = {FixedTwipsStroke(10000), FixedTwipsStroke(1000)};
    std::vector<double> flatten[2], fit[2], freehand[2];
    std::vector<DoublePoint> run;
    FittedCubics cubics;
    CPointList list;
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            const double points = i == 0 ? 10000 : 1000;
            double start = bench_support::ThreadSeconds();
            int64_t flattened = 0;
            for (const QuadCurve& q : chains[i]) {
                FlattenedCurve flat;
                QuadCurveFlatten(q, flat);
                flattened += flat.Count();
            }
            benchmark::DoNotOptimize(flattened);
            flatten[i].push_back((bench_support::ThreadSeconds() - start) / points);
            run = strokes[i];
            start = bench_support::ThreadSeconds();
            FitCubicsToPoints(run.data(), static_cast<int>(run.size()), 100.0, cubics);
            benchmark::DoNotOptimize(cubics.points.data());
            fit[i].push_back((bench_support::ThreadSeconds() - start) / points);
            start = bench_support::ThreadSeconds();
            list.FitFreehand(twips[i].data(), static_cast<int>(twips[i].size()), 100);
            benchmark::DoNotOptimize(list.Count());
            freehand[i].push_back((bench_support::ThreadSeconds() - start) / points);
        }
    }
    bench_support::CheckWithin(state, "flatten_10000_per_1000", "flattening's time per point, 10,000 points over 1,000",
                               bench_support::RatioOf(flatten[0], flatten[1]), 1.3);
    bench_support::CheckWithin(state, "fit_10000_per_1000", "fitting cubics' time per point, 10,000 points over 1,000",
                               bench_support::RatioOf(fit[0], fit[1]), 1.3);
    bench_support::CheckWithin(state, "freehand_10000_per_1000",
                               "freehand fitting's time per point, 10,000 points over 1,000",
                               bench_support::RatioOf(freehand[0], freehand[1]), 1.3);
}
BENCHMARK(BM_CurvesGrowth)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

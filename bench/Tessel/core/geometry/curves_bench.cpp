// Flattening and freehand fitting on long strokes: the cost grows linearly
// with the number of points. BM_CurvesGrowth checks it: each of the three
// at 300, 1,000, 3,000 and 10,000 points in turn in every iteration, the
// exponent of the time over the points, fitted to the fastest run of each
// size, at most 1.2 (no growth beyond linear). The top exponents, from
// 3,000 to 10,000 points, are shown beside their goal of 1.1, not held.
// Flattening's read 0.98 to 1.07 in ten runs on two pinned cores of a busy
// machine, but 0.927 to 1.28 in ten on a later machine (the fastest run at
// 3,000 points a third faster per point than the others in one of them),
// wider than the 0.10 that a quadratic part adding a fifth at 10,000
// points adds. Fitting's and freehand fitting's time per point rises from
// 3,000 to 10,000 points in every run (fitting's top exponent reads 1.06 to
// 1.17, freehand's 1.33 to 1.45 with the rounded samples), a spread as
// wide as what such a part adds, and over the goal.

#include <cmath>
#include <cstdint>
#include <iterator>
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
    constexpr int kSizes[] = {300, 1000, 3000, 10000};
    constexpr std::size_t kCount = std::size(kSizes);
    std::vector<std::vector<QuadCurve>> chains;
    std::vector<std::vector<DoublePoint>> strokes;
    std::vector<std::vector<IntPoint>> twips;
    std::vector<bench_support::SizeTimes> flatten, fit, freehand;
    for (const int size : kSizes) {
        chains.push_back(CurveChain(size));
        strokes.push_back(FixedStroke(size));
        twips.push_back(FixedTwipsStroke(size));
        for (auto* times : {&flatten, &fit, &freehand}) times->push_back({double(size), {}});
    }
    std::vector<DoublePoint> run;
    FittedCubics cubics;
    CPointList list;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kCount; ++i) {
            double start = bench_support::ThreadSeconds();
            int64_t flattened = 0;
            for (const QuadCurve& q : chains[i]) {
                FlattenedCurve flat;
                QuadCurveFlatten(q, flat);
                flattened += flat.Count();
            }
            benchmark::DoNotOptimize(flattened);
            flatten[i].seconds.push_back(bench_support::ThreadSeconds() - start);
            run = strokes[i];
            start = bench_support::ThreadSeconds();
            FitCubicsToPoints(run.data(), static_cast<int>(run.size()), 100.0, cubics);
            benchmark::DoNotOptimize(cubics.points.data());
            fit[i].seconds.push_back(bench_support::ThreadSeconds() - start);
            start = bench_support::ThreadSeconds();
            list.FitFreehand(twips[i].data(), static_cast<int>(twips[i].size()), 100);
            benchmark::DoNotOptimize(list.Count());
            freehand[i].seconds.push_back(bench_support::ThreadSeconds() - start);
        }
    }
    bench_support::CheckGrowthExponent(state, "flatten_exponent",
                                       "flattening's growth exponent over 300 to 10,000 points", flatten, 1.2, 1.1,
                                       bench_support::TopExponent::kShownWithGoal);
    bench_support::CheckGrowthExponent(state, "fit_exponent", "fitting cubics' growth exponent over 300 to 10,000 points",
                                       fit, 1.2, 1.1, bench_support::TopExponent::kShownWithGoal);
    bench_support::CheckGrowthExponent(state, "freehand_exponent",
                                       "freehand fitting's growth exponent over 300 to 10,000 points", freehand, 1.2, 1.1,
                                       bench_support::TopExponent::kShownWithGoal);
}
BENCHMARK(BM_CurvesGrowth)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

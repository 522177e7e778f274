// A benchmark program with the benchmarks' own main and checks, for
// limit_test.cpp. Its environment makes a run fail in one repetition (each
// pass over the benchmarks is one repetition, counted from 0):
//   FAIL_SET_UP_IN=n   BM_SetUp's set-up fails (SkipWithError before its loop)
//   FAIL_CHECK_IN=n    BM_Checked's figure goes over its limit
//   FAIL_MEDIAN_IN=n   BM_Checked's median alone goes over its limit
//   YARDSTICK=none|zero|negative  BM_Ratio's yardstick has no samples, or
//                      times of zero or below (a tool that did nothing)
//   GROWTH=quadratic|planted|three-sizes|narrow  BM_Growth's times grow
//                      with the square of the size, or have a quadratic part
//                      adding a fifth at the largest size, or are measured at
//                      three sizes, or at four spanning ten times
//   TOP=shown          BM_Growth's top exponent is shown with its goal, not held
// BM_Estimated lets Google Benchmark choose its iterations, and BM_Kept
// shows a counter, so that every figure of a failed program can be looked for.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/limit.h"

namespace {

// The repetition named by the variable; -1 when it is not set.
int RepetitionOf(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? std::atoi(value) : -1;
}

void BM_SetUp(benchmark::State& state) {
    static int repetition = 0;
    if (repetition++ == RepetitionOf("FAIL_SET_UP_IN")) return state.SkipWithError("the set-up failed");
    for (auto _ : state) benchmark::DoNotOptimize(repetition);
}
BENCHMARK(BM_SetUp)->Iterations(5);

void BM_Estimated(benchmark::State& state) {
    static int repetition = 0;
    if (repetition++ == RepetitionOf("FAIL_SET_UP_IN")) return state.SkipWithError("the set-up failed");
    for (auto _ : state) benchmark::DoNotOptimize(repetition);
}
BENCHMARK(BM_Estimated);

// Nine iterations whose figures are 0.1 to 0.9: the fastest 0.1, the median
// 0.5, against a limit of 0.6.
void BM_Checked(benchmark::State& state) {
    static int repetition = 0;
    const int current = repetition++;
    std::vector<double> figures;
    for (auto _ : state) figures.push_back(0.1 * static_cast<double>(figures.size() + 1));
    if (current == RepetitionOf("FAIL_CHECK_IN"))
        for (double& figure : figures) figure += 1;
    if (current == RepetitionOf("FAIL_MEDIAN_IN"))
        for (double& figure : figures)
            if (figure > 0.15) figure += 0.3;
    bench_support::CheckWithin(state, "figure", "the figure", bench_support::FigureOf(figures), 0.6);
}
BENCHMARK(BM_Checked)->Iterations(9);

// A ratio of 0.5 to a yardstick of 2 seconds, unless YARDSTICK says otherwise.
void BM_Ratio(benchmark::State& state) {
    const char* yardstick = std::getenv("YARDSTICK");
    const std::string kind = yardstick ? yardstick : "";
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        ours.push_back(1);
        if (kind == "zero") theirs.push_back(0);
        else if (kind == "negative") theirs.push_back(-0.0017);
        else if (kind != "none") theirs.push_back(2);
    }
    bench_support::CheckWithin(state, "ratio", "ours over theirs", bench_support::RatioOf(ours, theirs), 1.0);
    bench_support::CheckAtLeast(state, "speedup", "theirs over ours", bench_support::SpeedupOf(theirs, ours), 1.0);
}
BENCHMARK(BM_Ratio)->Iterations(3);

// Linear times at 1,000 to 40,000 items with a step of 1.6 times between
// 2,500 and 5,000 (a working set that leaves a cache) and one slow run per
// size (the machine taken away): an exponent of 1.15, within 1.2, and a top
// exponent (20,000 to 40,000) of 1, within 1.1; GROWTH makes them quadratic,
// adds a quadratic part (the exponent 1.19 and the top 1.13), or measures
// too few sizes.
void BM_Growth(benchmark::State& state) {
    const char* growth = std::getenv("GROWTH");
    const std::string kind = growth ? growth : "";
    std::vector<double> sizes = {1000, 2500, 5000, 10000, 20000, 40000};
    if (kind == "three-sizes") sizes = {1000, 10000, 40000};
    if (kind == "narrow") sizes = {1000, 2000, 5000, 10000};
    std::vector<bench_support::SizeTimes> measured;
    for (const double size : sizes) measured.push_back({size, {}});
    for (auto _ : state)
        for (bench_support::SizeTimes& size : measured) {
            double perItem = (size.size >= 5000 ? 1.6e-6 : 1e-6) * (kind == "quadratic" ? size.size / 1000 : 1);
            if (kind == "planted") perItem *= 1 + 0.2 * size.size / 40000;
            size.seconds.push_back(size.size * perItem * (size.seconds.size() == 1 ? 3 : 1));
        }
    const char* top = std::getenv("TOP");
    bench_support::CheckGrowthExponent(state, "exponent", "the time's growth", measured, 1.2, 1.1,
                                       top && std::string(top) == "shown" ? bench_support::TopExponent::kShownWithGoal
                                                                          : bench_support::TopExponent::kHeld);
}
BENCHMARK(BM_Growth)->Iterations(3);

void BM_Kept(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
    state.counters["kept"] = 42;
}
BENCHMARK(BM_Kept)->Iterations(3);

}  // namespace

TESSEL_BENCHMARK_MAIN();

// A benchmark program with the benchmarks' own main and checks, for
// limit_test.cpp. Its environment makes a run fail in one repetition (each
// pass over the benchmarks is one repetition, counted from 0):
//   FAIL_SET_UP_IN=n   BM_SetUp's set-up fails (SkipWithError before its loop)
//   FAIL_CHECK_IN=n    BM_Checked's figure goes over its limit
//   FAIL_MEDIAN_IN=n   BM_Checked's median alone goes over its limit
// BM_Estimated lets Google Benchmark choose its iterations, and BM_Kept
// shows a counter, so that every figure of a failed program can be looked for.

#include <benchmark/benchmark.h>

#include <cstdlib>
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

void BM_Kept(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
    state.counters["kept"] = 42;
}
BENCHMARK(BM_Kept)->Iterations(3);

}  // namespace

TESSEL_BENCHMARK_MAIN();

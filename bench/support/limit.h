#pragma once
// The check of a benchmark against its limit. The figure is also shown as a
// counter; a figure over the limit fails the run with a message that names
// both, since a failed run shows no counters.
//
// A check reads only the measured iterations: a benchmark that checks runs
// a fixed number of iterations (->Iterations(n)), so that Google Benchmark
// makes no one-iteration estimating run whose figure the check would read.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench_support {

// `figure` against `limit` under the counter `name`; `what` says in words
// what the figure is ("collecting over the counting walk").
inline bool CheckWithin(benchmark::State& state, const char* name, const std::string& what, double figure,
                        double limit) {
    state.counters[name] = figure;
    if (figure <= limit) return true;
    char text[64];
    std::snprintf(text, sizeof text, "%.3g, over its limit of %.3g", figure, limit);
    state.SkipWithError((what + " is " + text).c_str());
    return false;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double Fastest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

}  // namespace bench_support

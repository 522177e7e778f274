#pragma once
// The check of a benchmark against its limit, and the program's exit status.
//
// A check reads only the measured iterations: a benchmark that checks runs
// a fixed number of iterations (->Iterations(n)), so that Google Benchmark
// makes no one-iteration estimating run whose figure the check would read.
// The checked figure is the fastest iteration's (on a shared machine the
// iterations that lose the processor do not decide); the median's figure is
// shown beside it, as the counter "<name>_median", and the limit as
// "<name>_limit".
//
// A check that fails does not mark the run as failed in Google Benchmark
// (State::SkipWithError): the run keeps its counters and says what failed
// in its label, the message goes to the error stream at once, and the
// program ends with status 1 (TESSEL_BENCHMARK_MAIN below). Google
// Benchmark 1.7.1 crashes when a run with --benchmark_repetitions fails in
// its first repetition and passes in a later one (its statistics read the
// first repetition's, which a failed run does not have); a check failed
// this way never reaches it, and every repetition is checked on its own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench_support {

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double Fastest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// A checked figure: the one of the fastest iterations, and the same figure
// of the median iterations.
struct Figure {
    double fastest = 0;
    double median = 0;
};

// The figure over per-iteration values (the figure's own samples).
inline Figure FigureOf(const std::vector<double>& values) { return {Fastest(values), Median(values)}; }

// a over b, fastest over fastest and median over median; 0 where b's is 0.
inline Figure RatioOf(const std::vector<double>& a, const std::vector<double>& b) {
    const double fastB = Fastest(b), medianB = Median(b);
    return {fastB > 0 ? Fastest(a) / fastB : 0, medianB > 0 ? Median(a) / medianB : 0};
}

// The checks of this process that failed, in order.
inline std::vector<std::string>& FailedChecks() {
    static std::vector<std::string> failed;
    return failed;
}

// `figure` against `limit` under the counter `name`; `what` says in words
// what the figure is ("collecting over the counting walk"). False when the
// fastest figure is over the limit: the failure is noted for the exit
// status and shown in the run's label.
inline bool CheckWithin(benchmark::State& state, const std::string& name, const std::string& what, Figure figure,
                        double limit) {
    state.counters[name] = figure.fastest;
    state.counters[name + "_median"] = figure.median;
    state.counters[name + "_limit"] = limit;
    if (figure.fastest <= limit) return true;
    char text[160];
    std::snprintf(text, sizeof text, " is %.3g (median %.3g), over its limit of %.3g", figure.fastest, figure.median,
                  limit);
    const std::string message = what + text;
    FailedChecks().push_back(message);
    state.SetLabel("over its limit: " + name);
    std::fprintf(stderr, "check failed: %s\n", message.c_str());
    return false;
}

// Shows the runs as the display reporter the command line asks for does,
// and notes the runs that failed (SkipWithError: a set-up that went wrong).
class CheckedReporter : public benchmark::BenchmarkReporter {
public:
    CheckedReporter() : m_shown(benchmark::CreateDefaultDisplayReporter()) {}
    bool ReportContext(const Context& context) override { return m_shown->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred) m_failedRuns.push_back(run.benchmark_name() + ": " + run.error_message);
        m_shown->ReportRuns(runs);
    }
    void Finalize() override { m_shown->Finalize(); }
    const std::vector<std::string>& FailedRuns() const { return m_failedRuns; }

private:
    benchmark::BenchmarkReporter* m_shown;  // the library's own
    std::vector<std::string> m_failedRuns;
};

// The program's main: runs the benchmarks the command line names and ends
// with status 1 when a check or a run failed (each named on the error
// stream), 2 for an unknown argument, 0 otherwise.
inline int RunCheckedBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    CheckedReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::vector<std::string>& checks = FailedChecks();
    const std::vector<std::string>& runs = reporter.FailedRuns();
    for (const std::string& check : checks) std::fprintf(stderr, "FAILED check: %s\n", check.c_str());
    for (const std::string& run : runs) std::fprintf(stderr, "FAILED run: %s\n", run.c_str());
    return checks.empty() && runs.empty() ? 0 : 1;
}

}  // namespace bench_support

// In place of BENCHMARK_MAIN() in a program whose benchmarks check limits.
// (The declaration after it takes the semicolon that follows the macro.)
#define TESSEL_BENCHMARK_MAIN()                                                                 \
    int main(int argc, char** argv) { return bench_support::RunCheckedBenchmarks(argc, argv); } \
    int main(int, char**)

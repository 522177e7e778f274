#pragma once
// The check of a benchmark against its limit, and the program's exit status.
//
// A check reads only the measured iterations: a benchmark that checks runs
// a fixed number of iterations (->Iterations(n)), so that Google Benchmark
// makes no one-iteration estimating run whose figure the check would read.
// The checked figure is the fastest iteration's (on a shared machine the
// iterations that lose the processor do not decide), and the median
// iteration's figure is held to the same limit: a limit is set so that the
// median passes too on a busy machine. Both are shown, as the counters
// "<name>" and "<name>_median", and the limit as "<name>_limit". Where the
// median cannot be held (a figure of one sample, or of a tool whose time
// the machine's load decides), CheckFastestWithin checks the fastest alone
// and shows the median beside it, and its caller says why.
//
// A check that fails does not mark the run as failed in Google Benchmark
// (State::SkipWithError): the run keeps its counters and says what failed
// in its label, the message goes to the error stream at once, and the
// program ends with status 1 (TESSEL_BENCHMARK_MAIN below). Every
// repetition is checked on its own.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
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

// The figure's counters: `name`, "<name>_median" and the bound under
// "<name><boundSuffix>".
inline void ShowFigure(benchmark::State& state, const std::string& name, Figure figure, const char* boundSuffix,
                       double bound) {
    state.counters[name] = figure.fastest;
    state.counters[name + "_median"] = figure.median;
    state.counters[name + boundSuffix] = bound;
}

// A failed check: noted for the exit status, shown in the run's label and
// on the error stream. Always false.
inline bool FailCheck(benchmark::State& state, const std::string& label, const std::string& message) {
    FailedChecks().push_back(message);
    state.SetLabel(label);
    std::fprintf(stderr, "check failed: %s\n", message.c_str());
    return false;
}

// `figure` against `limit` under the counter `name`; `what` says in words
// what the figure is ("collecting over the counting walk"). False when the
// fastest figure or the median's is over the limit (the median only when
// `median` is true): the failure is noted for the exit status and shown in
// the run's label.
inline bool CheckFigure(benchmark::State& state, const std::string& name, const std::string& what, Figure figure,
                        double limit, bool median) {
    ShowFigure(state, name, figure, "_limit", limit);
    const bool fastestOver = !(figure.fastest <= limit), medianOver = median && !(figure.median <= limit);
    if (!fastestOver && !medianOver) return true;
    char text[200];
    std::snprintf(text, sizeof text, " is %.3g (median %.3g), %s over its limit of %.3g", figure.fastest, figure.median,
                  fastestOver ? (medianOver ? "both" : "the fastest") : "the median", limit);
    return FailCheck(state, "over its limit: " + name, what + text);
}

// The fastest figure and the median's both within the limit.
inline bool CheckWithin(benchmark::State& state, const std::string& name, const std::string& what, Figure figure,
                        double limit) {
    return CheckFigure(state, name, what, figure, limit, true);
}

// The fastest figure within the limit, the median's shown beside it.
inline bool CheckFastestWithin(benchmark::State& state, const std::string& name, const std::string& what, Figure figure,
                               double limit) {
    return CheckFigure(state, name, what, figure, limit, false);
}

// At least `floor`: the figure's reciprocal held to 1 / floor would read
// worse, so the check compares the figure itself (its slowest iterations
// are the ones a shared machine makes, so the fastest figure is the
// highest). The counters are as CheckWithin's, "<name>_floor" for the limit.
inline bool CheckAtLeast(benchmark::State& state, const std::string& name, const std::string& what, Figure figure,
                         double floor) {
    ShowFigure(state, name, figure, "_floor", floor);
    const bool fastestUnder = !(figure.fastest >= floor), medianUnder = !(figure.median >= floor);
    if (!fastestUnder && !medianUnder) return true;
    char text[200];
    std::snprintf(text, sizeof text, " is %.3g (median %.3g), %s under its floor of %.3g", figure.fastest, figure.median,
                  fastestUnder ? (medianUnder ? "both" : "the best") : "the median", floor);
    return FailCheck(state, "under its floor: " + name, what + text);
}

// a over b where the larger figure is the better (a speed-up): the best
// iterations' over the best, the median's over the median.
inline Figure SpeedupOf(const std::vector<double>& slowerSeconds, const std::vector<double>& fasterSeconds) {
    const double fast = Fastest(fasterSeconds), median = Median(fasterSeconds);
    return {fast > 0 ? Fastest(slowerSeconds) / fast : 0, median > 0 ? Median(slowerSeconds) / median : 0};
}

// Each value times `factor` (a time per item from a time per run).
inline std::vector<double> Scaled(std::vector<double> values, double factor) {
    for (double& value : values) value *= factor;
    return values;
}

// Seconds on the wall clock.
inline double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// This thread's processor time in seconds: what a shared machine does not
// take away (the time the thread waits is not in it).
inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The processor time of every thread of this process in seconds: for work
// that a pool of threads shares (the stage's render threads), of which the
// calling thread's time is only a part.
inline double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The seconds each of `first` and `second` takes, run in turn in every
// iteration, so that both see the same moments of a shared machine.
struct InTurnTimes {
    std::vector<double> first, second;
};
template <class First, class Second>
InTurnTimes TimeInTurn(benchmark::State& state, First&& first, Second&& second, double (*clock)() = WallSeconds) {
    InTurnTimes times;
    for (auto _ : state) {
        const double start = clock();
        first();
        const double middle = clock();
        second();
        const double end = clock();
        times.first.push_back(middle - start);
        times.second.push_back(end - middle);
    }
    return times;
}

// Samples that a run keeps for a later run's check, by key: the figure of a
// benchmark at a smaller size, which the run at a larger size compares its
// own with where both cannot be measured in one run (the program's current
// document is one at a time).
inline std::vector<double>& KeptSamples(const std::string& key) {
    static std::map<std::string, std::vector<double>> kept;
    return kept[key];
}

// The growth from the samples kept under `key` (per item, at the smaller
// size) to `perItem` (per item, at this run's size) within `limit`. A
// program runs its benchmarks in the order they are registered, in every
// pass of its repetitions; the run that keeps the samples is registered
// first. Without them (a filter that left that run out), the run fails.
inline bool CheckGrowthFrom(benchmark::State& state, const std::string& key, const std::string& name,
                            const std::string& what, const std::vector<double>& perItem, double limit) {
    const std::vector<double>& smaller = KeptSamples(key);
    if (smaller.empty()) {
        state.SkipWithError(("the check's yardstick, " + key + ", was not measured before it").c_str());
        return false;
    }
    return CheckWithin(state, name, what, RatioOf(perItem, smaller), limit);
}

// Shows the runs as the reporters the command line asks for do (the
// display, and the file of --benchmark_out), and notes the runs that failed
// (SkipWithError: a set-up that went wrong). With repetitions it keeps every
// repetition's run, and Aggregates() makes the statistics of each benchmark
// over its repetitions that did not fail.
class CheckedReporter : public benchmark::BenchmarkReporter {
public:
    CheckedReporter() : m_shown(benchmark::CreateDefaultDisplayReporter()) {}
    // A second reporter that writes what the display shows (--benchmark_out).
    void SetFileReporter(benchmark::BenchmarkReporter* file) { m_file = file; }
    bool ReportContext(const Context& context) override {
        if (m_contextShown) return true;
        m_contextShown = true;
        if (m_file) m_file->ReportContext(context);
        return m_shown->ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) m_failedRuns.push_back(run.benchmark_name() + ": " + run.error_message);
            if (run.run_type != Run::RT_Iteration) continue;
            auto found = std::find_if(m_repetitions.begin(), m_repetitions.end(),
                                      [&](const std::vector<Run>& same) { return same.front().benchmark_name() == run.benchmark_name(); });
            if (found == m_repetitions.end()) {
                m_repetitions.push_back({});
                m_statistics.emplace_back();
                found = m_repetitions.end() - 1;
            }
            found->push_back(run);
            // A run points at the statistics of a benchmark that the library
            // drops when its pass ends (a failed run at none): each
            // benchmark's are copied from a run that did not fail.
            std::vector<Statistics>& statistics = m_statistics[static_cast<std::size_t>(found - m_repetitions.begin())];
            if (!run.error_occurred && statistics.empty() && run.statistics) statistics = *run.statistics;
            found->back().statistics = &statistics;
        }
        Show(runs);
    }
    // Called after every pass over the benchmarks: the reports end once,
    // in Finish().
    void Finalize() override {}
    void Finish() {
        ShowAggregates();
        if (m_file) m_file->Finalize();
        m_shown->Finalize();
    }
    const std::vector<std::string>& FailedRuns() const { return m_failedRuns; }

    // Shows the statistics of every benchmark run more than once over its
    // repetitions that did not fail, as the library shows them (mean,
    // median, standard deviation, coefficient of variation and what a
    // benchmark adds with ComputeStatistics), each counter too.
    void ShowAggregates() {
        for (std::size_t index = 0; index < m_repetitions.size(); ++index) {
            const std::vector<Run>& same = m_repetitions[index];
            std::vector<const Run*> good;
            for (const Run& run : same)
                if (!run.error_occurred) good.push_back(&run);
            if (same.size() < 2 || good.size() < 2) continue;
            std::vector<Run> aggregates;
            for (const Statistics& statistic : m_statistics[index]) {
                auto over = [&](auto value) {
                    std::vector<double> values;
                    for (const Run* run : good) values.push_back(value(*run));
                    return statistic.compute_(values);
                };
                Run data = *good.front();
                data.run_type = Run::RT_Aggregate;
                data.aggregate_name = statistic.name_;
                data.aggregate_unit = statistic.unit_;
                data.repetitions = static_cast<std::int64_t>(same.size());
                data.repetition_index = Run::no_repetition_index;
                data.report_label.clear();
                data.error_occurred = false;
                // Over each repetition's time per iteration, shown as the
                // library shows them: as many iterations as repetitions.
                const double count = static_cast<double>(good.size());
                const bool share = statistic.unit_ == benchmark::StatisticUnit::kPercentage;
                data.iterations = static_cast<benchmark::IterationCount>(good.size());
                data.real_accumulated_time = (share ? 1 : count) * over([](const Run& r) {
                    return r.real_accumulated_time / static_cast<double>(std::max<benchmark::IterationCount>(r.iterations, 1));
                });
                data.cpu_accumulated_time = (share ? 1 : count) * over([](const Run& r) {
                    return r.cpu_accumulated_time / static_cast<double>(std::max<benchmark::IterationCount>(r.iterations, 1));
                });
                data.counters.clear();
                for (const auto& counter : good.front()->counters) {
                    const double value = over([&](const Run& r) {
                        const auto it = r.counters.find(counter.first);
                        return it == r.counters.end() ? 0.0 : it->second.value;
                    });
                    data.counters[counter.first] = benchmark::Counter(value, counter.second.flags, counter.second.oneK);
                }
                aggregates.push_back(std::move(data));
            }
            Show(aggregates);
        }
    }

private:
    void Show(const std::vector<Run>& runs) {
        if (m_file) m_file->ReportRuns(runs);
        m_shown->ReportRuns(runs);
    }

    benchmark::BenchmarkReporter* m_shown;  // the library's own
    benchmark::BenchmarkReporter* m_file = nullptr;
    bool m_contextShown = false;
    std::vector<std::string> m_failedRuns;
    using Statistics = benchmark::internal::Statistics;
    std::vector<std::vector<Run>> m_repetitions;  // each benchmark's runs, in the order they came
    std::deque<std::vector<Statistics>> m_statistics;  // each benchmark's, as m_repetitions (kept in place)
};

// The value of `--name=value` in the arguments, taken out of them; empty
// when absent.
inline std::string TakeArgument(int& argc, char** argv, const std::string& name) {
    const std::string prefix = "--" + name + "=";
    std::string value;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.compare(0, prefix.size(), prefix) == 0) value = argument.substr(prefix.size());
        else argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return value;
}

// The program's main: runs the benchmarks the command line names and ends
// with status 1 when a check or a run failed (each named on the error
// stream), 2 for an unknown argument, 0 otherwise.
//
// The repetitions (--benchmark_repetitions=N) are run here, each a whole
// pass over the benchmarks, and their statistics shown after the last:
// Google Benchmark 1.7.1 aborts when it computes the statistics of
// repetitions of which one failed (SkipWithError: a set-up that went wrong
// reports another iteration count), and every figure of the program is
// lost with it. So a failed set-up in any repetition ends the program with
// status 1 and the figures of every repetition shown. --benchmark_out
// writes the same runs as the display shows.
inline int RunCheckedBenchmarks(int argc, char** argv) {
    const std::string repetitionsText = TakeArgument(argc, argv, "benchmark_repetitions");
    const std::string outPath = TakeArgument(argc, argv, "benchmark_out");
    const std::string outFormat = TakeArgument(argc, argv, "benchmark_out_format");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    int repetitions = 1;
    if (!repetitionsText.empty()) {
        char* end = nullptr;
        const long value = std::strtol(repetitionsText.c_str(), &end, 10);
        if (*end != '\0' || value < 1) {
            std::fprintf(stderr, "--benchmark_repetitions wants a whole number above 0, not '%s'\n", repetitionsText.c_str());
            return 2;
        }
        repetitions = static_cast<int>(value);
    }
    CheckedReporter reporter;
    std::ofstream outFile;
    std::unique_ptr<benchmark::BenchmarkReporter> fileReporter;
    if (!outPath.empty()) {
        outFile.open(outPath);
        if (!outFile) {
            std::fprintf(stderr, "cannot write %s\n", outPath.c_str());
            return 2;
        }
        if (outFormat.empty() || outFormat == "json") fileReporter = std::make_unique<benchmark::JSONReporter>();
        else if (outFormat == "console") fileReporter = std::make_unique<benchmark::ConsoleReporter>(benchmark::ConsoleReporter::OO_None);
        else {
            std::fprintf(stderr, "--benchmark_out_format wants json or console, not '%s'\n", outFormat.c_str());
            return 2;
        }
        fileReporter->SetOutputStream(&outFile);
        fileReporter->SetErrorStream(&outFile);
        reporter.SetFileReporter(fileReporter.get());
    }
    for (int pass = 0; pass < repetitions; ++pass) benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Finish();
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

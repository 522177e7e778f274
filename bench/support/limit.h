#pragma once
// The check of a benchmark against its limit, and the program's exit status.
//
// A check reads only the measured iterations: a benchmark that checks runs
// a fixed number of iterations (->Iterations(n)), so that Google Benchmark
// makes no one-iteration estimating run whose figure the check would read.
// The checked figure is the fastest iteration's: on a shared machine the
// iterations that lose the processor (or find their memory freed back to
// the system) do not decide. The median iteration's figure is shown beside
// it. Both are shown, as the counters "<name>" and "<name>_median", and the
// limit as "<name>_limit".
//
// A ratio to a yardstick (RatioOf, SpeedupOf) times both sides in turn and
// compares the fastest of each; a yardstick that was not measured, or whose
// time is not above zero, makes the ratio not a number, which fails every
// check. Where the yardstick is an outside tool, its output is checked
// (CheckYardstickOutput) before its time counts.
//
// Growth is an exponent: the slope of log time over log size, fitted to the
// fastest run at each of four or more sizes spanning at least thirty times
// (CheckGrowthExponent). One step between two sizes (a working set that
// leaves a cache) moves it little; a part that grows with the square of the
// size moves it towards 2. A quadratic part that adds only a fifth at the
// largest size moves that exponent by about 0.05, less than a shared
// machine does, so the same check holds a second figure: the top exponent,
// from the largest size to the largest at most half of it (two sizes past
// the cache steps), where such a part adds 0.1 or more.
//
// A check that fails does not mark the run as failed in Google Benchmark
// (State::SkipWithError): the run keeps its counters and says what failed
// in its label, the message goes to the error stream at once, and the
// program ends with status 1 (TESSEL_BENCHMARK_MAIN below). Every
// repetition is checked on its own.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "support/removed_at_exit.h"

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

// Not a number: the figure of a ratio whose yardstick is missing or did no
// work. Every check fails it.
inline constexpr double kNoFigure = std::numeric_limits<double>::quiet_NaN();

// `a` over `b` where `b` is positive and `a` not below zero; kNoFigure
// otherwise (a yardstick of no time, or below zero once a tool's start-up
// is taken off, is no yardstick).
inline double RatioOrNone(double a, double b) { return a >= 0 && b > 0 ? a / b : kNoFigure; }

// a over b, fastest over fastest and median over median; kNoFigure where
// either side has no samples, b no positive figure or a a negative one.
inline Figure RatioOf(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.empty() || b.empty()) return {kNoFigure, kNoFigure};
    return {RatioOrNone(Fastest(a), Fastest(b)), RatioOrNone(Median(a), Median(b))};
}

// The median of the ratios a[i] over b[i], each pair timed in the same turn:
// for two sides that a shared machine slows alike within a turn, whose
// fastest would come from different turns. Not a number where no turn was
// timed or a turn's ratio is none (a side of no time).
inline double MedianRatioInTurn(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        ratios.push_back(RatioOrNone(a[i], b[i]));
        if (std::isnan(ratios.back())) return kNoFigure;
    }
    return ratios.empty() ? kNoFigure : Median(ratios);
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

// The message of a figure that is not a number.
inline std::string NoFigureMessage(const std::string& what) {
    return what + " has no figure: its yardstick was not measured or did no work";
}

// `figure` against `limit` under the counter `name`; `what` says in words
// what the figure is ("collecting over the counting walk"). False when the
// fastest figure is over the limit or not a number: the failure is noted
// for the exit status and shown in the run's label. The median's figure is
// shown beside it.
inline bool CheckWithin(benchmark::State& state, const std::string& name, const std::string& what, Figure figure,
                        double limit) {
    ShowFigure(state, name, figure, "_limit", limit);
    if (std::isnan(figure.fastest)) return FailCheck(state, "no figure: " + name, NoFigureMessage(what));
    if (figure.fastest <= limit) return true;
    char text[200];
    std::snprintf(text, sizeof text, " is %.3g (median %.3g), over its limit of %.3g", figure.fastest, figure.median,
                  limit);
    return FailCheck(state, "over its limit: " + name, what + text);
}

// At least `floor`: the figure's reciprocal held to 1 / floor would read
// worse, so the check compares the figure itself (its slowest iterations
// are the ones a shared machine makes, so the fastest figure is the
// highest). The counters are as CheckWithin's, "<name>_floor" for the limit.
inline bool CheckAtLeast(benchmark::State& state, const std::string& name, const std::string& what, Figure figure,
                         double floor) {
    ShowFigure(state, name, figure, "_floor", floor);
    if (std::isnan(figure.fastest)) return FailCheck(state, "no figure: " + name, NoFigureMessage(what));
    if (figure.fastest >= floor) return true;
    char text[200];
    std::snprintf(text, sizeof text, " is %.3g (median %.3g), under its floor of %.3g", figure.fastest, figure.median,
                  floor);
    return FailCheck(state, "under its floor: " + name, what + text);
}

// An outside tool's yardstick did its work when it wrote `path` with at
// least `leastBytes` bytes; otherwise the check `name` fails (its time
// would be the time of doing nothing).
inline bool CheckYardstickOutput(benchmark::State& state, const std::string& name, const std::filesystem::path& path,
                                 std::uintmax_t leastBytes) {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    if (!error && bytes >= leastBytes) return true;
    char text[300];
    std::snprintf(text, sizeof text, "the yardstick of %s did no work: %s holds %s bytes, at least %ju wanted",
                  name.c_str(), path.string().c_str(), error ? "no" : std::to_string(bytes).c_str(), leastBytes);
    return FailCheck(state, "yardstick did no work: " + name, text);
}

// The same where the tool's output is in memory or its status: `didWork`
// says whether it did what it was asked, `how` what was looked at.
inline bool CheckYardstickDone(benchmark::State& state, const std::string& name, bool didWork, const std::string& how) {
    if (didWork) return true;
    return FailCheck(state, "yardstick did no work: " + name, "the yardstick of " + name + " did no work: " + how);
}

// a over b where the larger figure is the better (a speed-up): the best
// iterations' over the best, the median's over the median; kNoFigure
// where either side has no samples or no positive figure (the slower side
// is the yardstick here).
inline Figure SpeedupOf(const std::vector<double>& slowerSeconds, const std::vector<double>& fasterSeconds) {
    if (slowerSeconds.empty() || fasterSeconds.empty()) return {kNoFigure, kNoFigure};
    auto speedup = [](double slower, double faster) { return slower > 0 ? RatioOrNone(slower, faster) : kNoFigure; };
    return {speedup(Fastest(slowerSeconds), Fastest(fasterSeconds)), speedup(Median(slowerSeconds), Median(fasterSeconds))};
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

// The processor seconds (user and system, every thread) that the processes
// of a shell command take, or -1 when it fails: an outside tool's time that
// a shared machine does not add to, as it adds to the wall clock's. Only
// children that have ended count, so no other child may run meanwhile.
inline double CommandProcessorSeconds(const std::string& command) {
    const auto childSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    };
    const double before = childSeconds();
    if (std::system(command.c_str()) != 0) return -1.0;
    return childSeconds() - before;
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

// The seconds per run at one size of a growth check.
struct SizeTimes {
    double size = 0;
    std::vector<double> seconds;
};

// The fewest sizes and the least span (largest over smallest) a growth
// check fits its exponent over.
inline constexpr std::size_t kGrowthSizes = 4;
inline constexpr double kGrowthSpan = 30;

// The slope of log y over log x by least squares; kNoFigure for fewer than
// two points, a value that is not above zero, or sizes all the same.
inline double FittedExponent(const std::vector<double>& x, const std::vector<double>& y) {
    const std::size_t n = x.size();
    if (n < 2 || y.size() != n) return kNoFigure;
    double meanX = 0, meanY = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(x[i] > 0) || !(y[i] > 0)) return kNoFigure;
        meanX += std::log(x[i]);
        meanY += std::log(y[i]);
    }
    meanX /= static_cast<double>(n);
    meanY /= static_cast<double>(n);
    double xy = 0, xx = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = std::log(x[i]) - meanX;
        xy += dx * (std::log(y[i]) - meanY);
        xx += dx * dx;
    }
    return xx > 0 ? xy / xx : kNoFigure;
}

// The exponent fitted to the fastest run of each size, and the one fitted
// to the median runs.
inline Figure GrowthExponentOf(const std::vector<SizeTimes>& sizes) {
    std::vector<double> x, fastest, median;
    for (const SizeTimes& size : sizes) {
        x.push_back(size.size);
        fastest.push_back(size.seconds.empty() ? 0 : Fastest(size.seconds));
        median.push_back(size.seconds.empty() ? 0 : Median(size.seconds));
    }
    return {FittedExponent(x, fastest), FittedExponent(x, median)};
}

// The largest size over the largest other size at most this much smaller:
// the step the top exponent is taken over.
inline constexpr double kTopStep = 2;

// The top exponent: the slope of log time over log size from the largest
// size down to the largest size at most half of it, fastest run over
// fastest run and median over median; kNoFigure where no size is that far
// below the largest or a time is not above zero. A quadratic part adding a
// fifth at the largest size adds log(1.2 / 1.1) / log 2 = 0.126 to it over
// a step of two, 0.10 over three. `from` and `to` are set to the two sizes.
inline Figure TopExponentOf(const std::vector<SizeTimes>& sizes, double* from = nullptr, double* to = nullptr) {
    const SizeTimes* largest = nullptr;
    for (const SizeTimes& size : sizes)
        if (!largest || size.size > largest->size) largest = &size;
    const SizeTimes* below = nullptr;
    if (largest)
        for (const SizeTimes& size : sizes)
            if (size.size > 0 && size.size * kTopStep <= largest->size && (!below || size.size > below->size)) below = &size;
    if (from) *from = below ? below->size : 0;
    if (to) *to = largest ? largest->size : 0;
    if (!below || below->seconds.empty() || largest->seconds.empty()) return {kNoFigure, kNoFigure};
    const std::vector<double> x = {below->size, largest->size};
    return {FittedExponent(x, {Fastest(below->seconds), Fastest(largest->seconds)}),
            FittedExponent(x, {Median(below->seconds), Median(largest->seconds)})};
}

// The growth of the time per run with the size held to `limit` (1 for
// linear work, whose limit is 1.2): the exponent fitted to the fastest runs
// is checked, the median runs' shown beside it. Fewer than four sizes, a
// span under thirty times, or a size without a positive time fails the
// check. The top exponent (TopExponentOf) is held to `topLimit` under
// "<name>_top" (its limit "<name>_top_limit"); four sizes spanning thirty
// times always hold a size at most half the largest. Where a shared
// machine spreads the top exponent over more than such a part adds, it is
// shown beside its goal instead (TopExponent::kShownWithGoal: the goal as
// "<name>_top_goal"), not held.
enum class TopExponent { kHeld, kShownWithGoal };
inline bool CheckGrowthExponent(benchmark::State& state, const std::string& name, const std::string& what,
                                const std::vector<SizeTimes>& sizes, double limit, double topLimit,
                                TopExponent top = TopExponent::kHeld) {
    double smallest = 0, largest = 0;
    for (const SizeTimes& size : sizes) {
        if (smallest == 0 || size.size < smallest) smallest = size.size;
        largest = std::max(largest, size.size);
    }
    if (sizes.size() < kGrowthSizes || !(smallest > 0) || largest / smallest < kGrowthSpan) {
        ShowFigure(state, name, {kNoFigure, kNoFigure}, "_limit", limit);
        ShowFigure(state, name + "_top", {kNoFigure, kNoFigure}, top == TopExponent::kHeld ? "_limit" : "_goal", topLimit);
        char text[300];
        std::snprintf(text, sizeof text,
                      "%s is measured at %zu sizes spanning %.3g times; an exponent wants %zu sizes spanning %.3g",
                      what.c_str(), sizes.size(), smallest > 0 ? largest / smallest : 0.0, kGrowthSizes, kGrowthSpan);
        return FailCheck(state, "too few sizes: " + name, text);
    }
    std::string perItem;
    for (const SizeTimes& size : sizes) {
        char text[80];
        std::snprintf(text, sizeof text, "%s%.6g: %.3g", perItem.empty() ? "" : ", ", size.size,
                      size.seconds.empty() ? 0.0 : Fastest(size.seconds) / size.size);
        perItem += text;
    }
    const bool whole =
        CheckWithin(state, name, what + " (fastest seconds per item by size, " + perItem + ")", GrowthExponentOf(sizes), limit);
    double from = 0, to = 0;
    const Figure topFigure = TopExponentOf(sizes, &from, &to);
    if (top == TopExponent::kShownWithGoal) {
        ShowFigure(state, name + "_top", topFigure, "_goal", topLimit);
        return whole;
    }
    char step[120];
    std::snprintf(step, sizeof step, " at the top, from %.6g to %.6g", from, to);
    const bool topWithin = CheckWithin(state, name + "_top", what + step + " (" + perItem + ")", topFigure, topLimit);
    return whole && topWithin;
}

// The sizes that the runs of one growth check keep, by key, for the run
// that checks: where each size is a benchmark run of its own (the
// program's current document is one at a time). A program runs its
// benchmarks in the order they are registered, in every pass of its
// repetitions; the run that checks is registered last. A size kept again
// (the next repetition) replaces its times.
inline std::vector<SizeTimes>& KeptGrowth(const std::string& key) {
    static std::map<std::string, std::vector<SizeTimes>> kept;
    return kept[key];
}
inline void KeepGrowth(const std::string& key, double size, std::vector<double> seconds) {
    std::vector<SizeTimes>& sizes = KeptGrowth(key);
    for (SizeTimes& kept : sizes)
        if (kept.size == size) {
            kept.seconds = std::move(seconds);
            return;
        }
    sizes.push_back({size, std::move(seconds)});
}

// Samples that a run keeps for a later run's check, by key.
inline std::vector<double>& KeptSamples(const std::string& key) {
    static std::map<std::string, std::vector<double>> kept;
    return kept[key];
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
    // The program's private temporary folder (TESSEL_TEMP_HOME) in a folder
    // of this run's own, removed at exit: the program's folder outlives the
    // process by design.
    if (!std::getenv("TESSEL_TEMP_HOME")) {
        const std::filesystem::path home =
            RemovedAtExit(std::filesystem::temp_directory_path() / ("bench-temp-home-" + std::to_string(::getpid())));
        ::setenv("TESSEL_TEMP_HOME", home.c_str(), 1);
    }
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

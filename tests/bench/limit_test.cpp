// The benchmarks' main and checks (bench/support/limit.h): a program whose
// check or set-up fails in any one repetition ends with status 1, shows the
// figures of every repetition and their statistics, and never aborts; one
// whose checks pass ends with status 0.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/decimal_comma.h"
#include "support/external_tools.h"
#include "support/limit.h"
#include "support/swf_parser_timing.h"
#include "support/temp_folder.h"

namespace {

using test_support::CommandResult;
using test_support::RunCommand;
using test_support::ShellQuote;

// The program run with three repetitions and the environment given
// ("FAIL_CHECK_IN=1"), its error stream with its output.
CommandResult RunProgram(const std::string& environment, const std::string& arguments = "") {
    return RunCommand("env " + environment + " " + ShellQuote(CHECKED_BENCHMARK_PROGRAM) +
                      " --benchmark_repetitions=3 " + arguments + " 2>&1");
}

// How many lines of the output begin with `start` (and hold `holding`).
int LinesStarting(const std::string& output, const std::string& start, const std::string& holding = "") {
    std::istringstream lines(output);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0 && line.find(holding) != std::string::npos) ++count;
    return count;
}

TEST(BenchmarkMainTest, PassingChecksEndWithStatusZeroAndStatistics) {
    const CommandResult result = RunProgram("FAIL_NOTHING=1");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(LinesStarting(result.output, "BM_Checked/iterations:9 "), 3) << result.output;
    EXPECT_EQ(LinesStarting(result.output, "BM_Checked/iterations:9_median"), 1) << result.output;
    EXPECT_EQ(LinesStarting(result.output, "BM_Estimated_mean"), 1) << result.output;
    EXPECT_EQ(result.output.find("FAILED"), std::string::npos) << result.output;
}

// Google Benchmark 1.7.1 aborted (status 134) computing the statistics of
// repetitions one of which failed its set-up, every figure lost.
TEST(BenchmarkMainTest, SetUpFailedInAnyRepetitionEndsWithStatusOneAndKeepsTheFigures) {
    for (const int repetition : {0, 1, 2}) {
        SCOPED_TRACE(repetition);
        const CommandResult result = RunProgram("FAIL_SET_UP_IN=" + std::to_string(repetition));
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_EQ(LinesStarting(result.output, "BM_SetUp/iterations:5 ", "ERROR OCCURRED"), 1) << result.output;
        EXPECT_EQ(LinesStarting(result.output, "BM_Estimated ", "ERROR OCCURRED"), 1) << result.output;
        EXPECT_EQ(LinesStarting(result.output, "FAILED run: BM_SetUp/iterations:5: the set-up failed"), 1)
            << result.output;
        // The repetitions that passed (beside the one that failed), and their
        // statistics.
        EXPECT_EQ(LinesStarting(result.output, "BM_SetUp/iterations:5 "), 3) << result.output;
        EXPECT_EQ(LinesStarting(result.output, "BM_SetUp/iterations:5_median"), 1) << result.output;
        EXPECT_EQ(LinesStarting(result.output, "BM_Kept/iterations:3 "), 3) << result.output;
        EXPECT_EQ(LinesStarting(result.output, "BM_Kept/iterations:3_mean"), 1) << result.output;
    }
}

TEST(BenchmarkMainTest, CheckFailedInOneRepetitionEndsWithStatusOne) {
    for (const int repetition : {0, 1}) {
        SCOPED_TRACE(repetition);
        const CommandResult result = RunProgram("FAIL_CHECK_IN=" + std::to_string(repetition));
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_EQ(LinesStarting(result.output, "FAILED check: the figure is 1.1 (median 1.5), over its limit of 0.6"),
                  1)
            << result.output;
        EXPECT_EQ(LinesStarting(result.output, "BM_Checked/iterations:9 "), 3) << result.output;
        EXPECT_NE(result.output.find("over its limit: figure"), std::string::npos) << result.output;
    }
}

// The fastest iterations decide; the median is shown beside them.
TEST(BenchmarkMainTest, MedianAloneOverTheLimitPassesTheCheck) {
    const CommandResult result = RunProgram("FAIL_MEDIAN_IN=1");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("figure=0.1 figure_limit=0.6 figure_median=0.8"), std::string::npos) << result.output;
}

// A yardstick tool that did nothing (its time less its start-up below zero)
// read as a ratio of 0, which passed every limit.
TEST(BenchmarkMainTest, YardstickWithoutWorkFailsTheRatioAndTheSpeedUp) {
    for (const std::string kind : {"none", "zero", "negative"}) {
        SCOPED_TRACE(kind);
        const CommandResult result = RunProgram("YARDSTICK=" + kind, "--benchmark_filter=BM_Ratio");
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_EQ(LinesStarting(result.output,
                                "FAILED check: ours over theirs has no figure: its yardstick was not measured or did no work"),
                  3)
            << result.output;
        EXPECT_EQ(LinesStarting(result.output, "FAILED check: theirs over ours has no figure"), 3) << result.output;
    }
    EXPECT_EQ(RunProgram("FAIL_NOTHING=1", "--benchmark_filter=BM_Ratio").status, 0);
}

// A step between two sizes and a slow run at each size pass a
// linear limit; quadratic times, or too few sizes, fail. A quadratic part
// adding a fifth at the largest size passes the exponent over all sizes
// (with the step, 1.19) and fails the top exponent, unless the top
// exponent is only shown.
TEST(BenchmarkMainTest, GrowthIsTheExponentOverFourSizesOrMore) {
    const CommandResult linear = RunProgram("FAIL_NOTHING=1", "--benchmark_filter=BM_Growth");
    EXPECT_EQ(linear.status, 0) << linear.output;
    const CommandResult quadratic = RunProgram("GROWTH=quadratic", "--benchmark_filter=BM_Growth");
    EXPECT_EQ(quadratic.status, 1) << quadratic.output;
    EXPECT_EQ(LinesStarting(quadratic.output,
                            "FAILED check: the time's growth (fastest seconds per item by size, 1000: 1e-06, 2500: "
                            "2.5e-06, 5000: 8e-06, ",
                            ") is 2.15 (median "),
              3)
        << quadratic.output;
    const CommandResult planted = RunProgram("GROWTH=planted", "--benchmark_filter=BM_Growth");
    EXPECT_EQ(planted.status, 1) << planted.output;
    EXPECT_EQ(LinesStarting(planted.output, "FAILED check: the time's growth at the top, from 20000 to 40000 (1000: ",
                            ") is 1.13 (median 1.13), over its limit of 1.1"),
              3)
        << planted.output;
    EXPECT_EQ(LinesStarting(planted.output, "FAILED check: "), 3) << "only the top exponent fails\n" << planted.output;
    const CommandResult shown = RunProgram("GROWTH=planted TOP=shown", "--benchmark_filter=BM_Growth");
    EXPECT_EQ(shown.status, 0) << shown.output;
    EXPECT_NE(shown.output.find("exponent_top_goal=1.1"), std::string::npos) << shown.output;
    for (const std::string kind : {"three-sizes", "narrow"}) {
        SCOPED_TRACE(kind);
        const CommandResult result = RunProgram("GROWTH=" + kind, "--benchmark_filter=BM_Growth");
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_EQ(LinesStarting(result.output, "FAILED check: the time's growth is measured at "), 3) << result.output;
    }
}

TEST(FittedExponentTest, IsTheSlopeOfLogTimeOverLogSize) {
    using bench_support::FittedExponent;
    EXPECT_NEAR(FittedExponent({1, 10, 100, 1000}, {3, 30, 300, 3000}), 1.0, 1e-12);
    EXPECT_NEAR(FittedExponent({1, 10, 100, 1000}, {2, 200, 20000, 2000000}), 2.0, 1e-12);
    // A linear part and a quadratic part that adds a fifth at the largest
    // size: 1.05 over 1,000 to 32,000, well under a quadratic's 2.
    std::vector<double> sizes, times;
    for (double size = 1000; size <= 32000; size *= 2) {
        sizes.push_back(size);
        times.push_back(size * (1 + 0.2 * size / 32000));
    }
    EXPECT_NEAR(FittedExponent(sizes, times), 1.05, 0.01);
    EXPECT_TRUE(std::isnan(FittedExponent({1, 10}, {1, 0})));
    EXPECT_TRUE(std::isnan(FittedExponent({5, 5, 5}, {1, 2, 3})));
    EXPECT_TRUE(std::isnan(FittedExponent({5}, {1})));
}

// The top exponent is taken from the largest size to the largest at most
// half of it, where the quadratic part above adds 0.126 over a step of two
// and a step in the time per item further down adds nothing.
TEST(TopExponentTest, IsTheSlopeFromTheLargestSizeToHalfOfIt) {
    using bench_support::SizeTimes;
    using bench_support::TopExponentOf;
    double from = 0, to = 0;
    const std::vector<SizeTimes> linearWithStep = {
        {1000, {1e-3, 5e-3}}, {3000, {3e-3}}, {8000, {8e-3 * 1.6}}, {16000, {16e-3 * 1.6}}, {20000, {20e-3 * 1.6, 0.1}}};
    const bench_support::Figure linear = TopExponentOf(linearWithStep, &from, &to);
    EXPECT_EQ(from, 8000);
    EXPECT_EQ(to, 20000);
    EXPECT_NEAR(linear.fastest, 1.0, 1e-12);
    std::vector<SizeTimes> planted;
    for (double size = 1000; size <= 32000; size *= 2) planted.push_back({size, {size * (1 + 0.2 * size / 32000)}});
    EXPECT_NEAR(TopExponentOf(planted).fastest, 1 + std::log(1.2 / 1.1) / std::log(2.0), 1e-12);
    EXPECT_TRUE(std::isnan(TopExponentOf({{1000, {1e-3}}, {1500, {2e-3}}}).fastest));
    EXPECT_TRUE(std::isnan(TopExponentOf({{1000, {}}, {2000, {2e-3}}}).fastest));
}

// The median of each turn's own ratio: a turn that the machine slowed on
// both sides counts as its ratio, not as the slow side's fastest.
TEST(MedianRatioInTurnTest, IsTheMedianOfEachTurnsRatio) {
    using bench_support::MedianRatioInTurn;
    EXPECT_DOUBLE_EQ(MedianRatioInTurn({1, 4, 9}, {2, 2, 10}), 0.9);
    // The fastest over the fastest reads 2 here: the sides' fastest come from
    // different turns.
    EXPECT_DOUBLE_EQ(MedianRatioInTurn({2, 4, 8}, {1, 4, 8}), 1.0);
    EXPECT_TRUE(std::isnan(MedianRatioInTurn({1, 2}, {1, 0})));
    EXPECT_TRUE(std::isnan(MedianRatioInTurn({}, {})));
}

// swf-parser's time as node prints it: a run that prints nothing, a
// message or a time of no work gives no time and says why, and never
// throws (which would end the benchmark program with all its figures); a
// time reads the same under a decimal-comma locale. The node run is a
// stand-in `node` first on the path, so that each answer can be had.
TEST(SwfParserTimeTest, WhatNodePrintsGivesATimeOrSaysWhyNot) {
    if (test_support::NodeReaders().empty()) {
        if (test_support::ToolsRequired()) FAIL() << "the node readers (swf-parser) are not installed";
        GTEST_SKIP() << "the node readers (swf-parser) are not installed";
    }
    test_support::TempFolder folder;
    const std::filesystem::path movie = folder.Path() / "movie.swf";
    std::ofstream(movie) << "FWS";
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    TESSEL_UNDER_DECIMAL_COMMA(comma);
    struct Case {
        const char* script;  // the stand-in node's body
        double milliseconds;
        const char* problem;  // the start of the reason, empty when timed
    };
    const Case cases[] = {
        {"exit 0", 0, "node printed nothing"},
        {"echo", 0, "node printed nothing"},
        {"echo 'Error: Cannot find module'", 0, "node printed no time: Error: Cannot find module"},
        {"echo '12 ms'", 0, "node printed no time: 12 ms"},
        {"echo 0", 0, "node printed a time of no work"},
        {"echo boom; exit 3", 0, "node ended with status 3: boom"},
        {"echo 2.5", 2.5, ""},
        {"echo ' 0.125 '", 0.125, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.script);
        std::ofstream(folder.Path() / "node") << "#!/bin/sh\n" << test.script << "\n";
        std::filesystem::permissions(folder.Path() / "node", std::filesystem::perms::owner_all);
        setenv("PATH", (folder.Path().string() + ":" + path).c_str(), 1);
        bench_support::SwfParserTime time;
        EXPECT_NO_THROW(time = bench_support::SwfParserMilliseconds(movie, 3));
        setenv("PATH", path.c_str(), 1);
        EXPECT_DOUBLE_EQ(time.milliseconds, test.milliseconds);
        EXPECT_EQ(time.problem.rfind(test.problem, 0), 0u) << time.problem;
        EXPECT_EQ(time.problem.empty(), test.milliseconds > 0) << time.problem;
    }
}

TEST(BenchmarkMainTest, OutputFileHoldsEveryRepetitionAndTheStatistics) {
    test_support::TempFolder folder;
    const std::filesystem::path out = folder.Path() / "runs.json";
    const CommandResult result = RunProgram("FAIL_SET_UP_IN=0", "--benchmark_out=" + ShellQuote(out));
    EXPECT_EQ(result.status, 1) << result.output;
    std::ifstream in(out);
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int repetitions = 0;
    for (std::size_t at = json.find("\"run_name\": \"BM_Kept/iterations:3\""); at != std::string::npos;
         at = json.find("\"run_name\": \"BM_Kept/iterations:3\"", at + 1))
        ++repetitions;
    EXPECT_EQ(repetitions, 3 + 4) << json;  // three repetitions, four statistics
    EXPECT_NE(json.find("\"error_message\": \"the set-up failed\""), std::string::npos) << json;
    EXPECT_EQ(json.rfind("]"), json.find_last_not_of(" \n}")) << "the file ends once";
}

TEST(BenchmarkMainTest, UnknownArgumentEndsWithStatusTwo) {
    EXPECT_EQ(RunProgram("FAIL_NOTHING=1", "--no-such-flag").status, 2);
    EXPECT_EQ(RunCommand(ShellQuote(CHECKED_BENCHMARK_PROGRAM) + " --benchmark_repetitions=none 2>&1").status, 2);
}

}  // namespace

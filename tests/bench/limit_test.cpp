// The benchmarks' main and checks (bench/support/limit.h): a program whose
// check or set-up fails in any one repetition ends with status 1, shows the
// figures of every repetition and their statistics, and never aborts; one
// whose checks pass ends with status 0.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/external_tools.h"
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
        EXPECT_EQ(LinesStarting(result.output, "FAILED check: the figure is 1.1 (median 1.5), both over its limit of 0.6"),
                  1)
            << result.output;
        EXPECT_EQ(LinesStarting(result.output, "BM_Checked/iterations:9 "), 3) << result.output;
        EXPECT_NE(result.output.find("over its limit: figure"), std::string::npos) << result.output;
    }
}

TEST(BenchmarkMainTest, MedianOverTheLimitFailsTheCheck) {
    const CommandResult result = RunProgram("FAIL_MEDIAN_IN=1");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(LinesStarting(result.output, "FAILED check: the figure is 0.1 (median 0.8), the median over its limit of 0.6"),
              1)
        << result.output;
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

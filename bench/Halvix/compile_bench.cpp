// Compiles a generated 50,000-line script and, for comparison, has Node.js check the
// syntax of the same text saved as JavaScript (the script uses only syntax both share).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Halvix/codegen.h"
#include "Halvix/parser.h"
#include "generated_script.h"
#include "support/limit.h"

namespace {

std::string GenerateScript(int lines) { return GenerateBenchScript(lines); }

const std::string& Script() {
  static const std::string text = GenerateScript(50000);
  return text;
}

// One compile of the text: the parse, and each statement generated as a block of its own.
void CompileOnce(const std::string& text, benchmark::State& state) {
  std::vector<halvix::Diagnostic> errors;
  halvix::NodePtr program = halvix::ParseProgram(text, errors);
  halvix::CodegenEnv env;
  std::vector<uint8_t> code;
  // One block cannot hold this much code (16-bit jumps and sizes), so each function
  // and statement is generated as it would be in a frame of its own.
  for (const auto& s : program->kids) {
    code.clear();
    halvix::GenerateScript({s.get()}, env, code, errors);
  }
  if (!errors.empty()) state.SkipWithError(errors[0].message.c_str());
  benchmark::DoNotOptimize(code);
}

// The compile time grows linearly with the length of the script.
void BM_CompileScriptLines(benchmark::State& state) {
  const std::string text = GenerateScript(int(state.range(0)));
  for (auto _ : state) CompileOnce(text, state);
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CompileScriptLines)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The compile of the text the check below uses, timed alone.
void BM_CompileScript50k(benchmark::State& state) {
  const std::string& text = Script();
  for (auto _ : state) CompileOnce(text, state);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CompileScript50k)->Iterations(12)->Unit(benchmark::kMillisecond);

// Node checks the syntax of the same text; the goal is the compile's fastest over node's
// fastest at or below one half (the medians' figure is shown beside it). Each of 40
// iterations compiles the text and then has node check it, so that both figures are taken
// at the same time on a shared machine. Both are processor time (user and system): the
// compile by this process's, node by its process's, every thread and its start-up with
// them (the start-up is most of it: node's time on an empty file, taken off, left a figure
// that spread over twice). By the wall clock, node's start and run stretched unevenly on a
// busy machine and the figure spread 1.3 to 1.8 times over runs, too wide to catch a
// doubled compile. By processor time, twenty whole runs on two pinned cores of a busy
// machine read 0.396 to 0.419, and seven with the compile done twice 0.789 to 0.814: the
// limit, 0.49, lies between.
void BM_NodeCheck50k(benchmark::State& state) {
  const std::string& text = Script();
  if (std::system("node --version > /dev/null 2>&1") != 0) {
    state.SkipWithError("node is not installed");
    return;
  }
  auto path = std::filesystem::temp_directory_path() / ("halvix_bench_" + std::to_string(getpid()) + ".js");
  // The yardstick reads what it checks: node must reject a text that does not parse.
  auto broken = path;
  broken += ".broken.js";
  std::ofstream(broken, std::ios::binary) << "function broken( {\n";
  const bool nodeParses = std::system(("node --check " + broken.string() + " > /dev/null 2>&1").c_str()) != 0;
  std::filesystem::remove(broken);
  std::ofstream(path, std::ios::binary) << text << "function trace(x) {}\n";
  const std::string command = "node --check " + path.string() + " 2>&1";
  std::vector<double> compile, node;
  for (auto _ : state) {
    const double start = bench_support::ProcessSeconds();
    CompileOnce(text, state);
    const double compiled = bench_support::ProcessSeconds();
    const double seconds = bench_support::CommandProcessorSeconds(command);
    if (seconds < 0) state.SkipWithError("node --check failed");
    compile.push_back(compiled - start);
    node.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  std::filesystem::remove(path);
  state.counters["compile_ms"] = bench_support::Fastest(compile) * 1e3;
  state.counters["node_ms"] = bench_support::Fastest(node) * 1e3;
  // Compile time over node time: below 1 means the compiler is the faster of the two.
  bench_support::CheckYardstickDone(state, "compile_over_node", nodeParses,
                                   "node --check accepted a text that does not parse");
  bench_support::CheckWithin(state, "compile_over_node", "the compile of 50,000 lines over node --check of the same text",
                             bench_support::RatioOf(compile, node), 0.49);
}
BENCHMARK(BM_NodeCheck50k)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

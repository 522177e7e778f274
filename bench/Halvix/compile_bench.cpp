// Compiles a generated 50,000-line script and, for comparison, has Node.js check the
// syntax of the same text saved as JavaScript (the script uses only syntax both share).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Halvix/codegen.h"
#include "generated_script.h"
#include "Halvix/parser.h"

namespace {

std::string GenerateScript(int lines) { return GenerateBenchScript(lines); }

// Seconds per compile of the last compile run, for the ratio the node run reports.
double g_compileSeconds = 0;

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

void BM_CompileScript50k(benchmark::State& state) {
  const std::string& text = Script();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) CompileOnce(text, state);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  g_compileSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                     double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_CompileScript50k)->Unit(benchmark::kMillisecond);

void BM_NodeCheck50k(benchmark::State& state) {
  auto path = std::filesystem::temp_directory_path() / ("halvix_bench_" + std::to_string(getpid()) + ".js");
  std::ofstream(path, std::ios::binary) << Script() << "function trace(x) {}\n";
  std::string command = "node --check " + path.string() + " 2>&1";
  if (std::system("node --version > /dev/null 2>&1") != 0) {
    state.SkipWithError("node is not installed");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    auto end = std::chrono::steady_clock::now();
    if (rc != 0) state.SkipWithError("node --check failed");
    double seconds = std::chrono::duration<double>(end - start).count();
    total += seconds;
    state.SetIterationTime(seconds);
  }
  // Compile time over node time: below 1 means the compiler is the faster of the two.
  if (g_compileSeconds > 0 && total > 0)
    state.counters["compile_over_node"] = g_compileSeconds / (total / double(state.iterations()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_NodeCheck50k)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

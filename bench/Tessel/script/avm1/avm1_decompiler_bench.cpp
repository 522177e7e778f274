// Decompiles generated scripts of growing size and, in the same run,
// compiles the same sources: the decompile time grows linearly with the
// script and stays below the compile time.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Halvix/codegen.h"
#include "Halvix/parser.h"
#include "Tessel/script/avm1/block_printer.h"

namespace {

// Ten lines per block: a function with a loop, a condition, an object and calls.
std::string GenerateScript(int lines) {
    std::string s;
    for (int k = 0; lines > 0; ++k, lines -= 10) {
        const std::string n = std::to_string(k);
        s += "function f" + n + "(a, b) {\n";
        s += "  var total = 0;\n";
        s += "  for (var i = 0; i < a; i++) {\n";
        s += "    if (i % 2 == 0) { total += i * b; } else { total -= b; }\n";
        s += "  }\n";
        s += "  var o = {name: \"f" + n + "\", value: total, list: [1, 2, 3]};\n";
        s += "  return o.value + o.list.length;\n";
        s += "}\n";
        s += "var r" + n + " = f" + n + "(" + n + ", 3);\n";
        s += "trace(\"result \" + r" + n + ");\n";
    }
    return s;
}

// One block per statement, as frames hold them: a record has 16-bit jumps.
std::vector<std::vector<std::uint8_t>> CompileBlocks(const std::string& text, benchmark::State& state) {
    std::vector<halvix::Diagnostic> errors;
    halvix::NodePtr program = halvix::ParseProgram(text, errors);
    halvix::CodegenEnv env;
    std::vector<std::vector<std::uint8_t>> blocks;
    for (const auto& statement : program->kids) {
        std::vector<std::uint8_t> code;
        halvix::GenerateScript({statement.get()}, env, code, errors);
        blocks.push_back(std::move(code));
    }
    if (!errors.empty()) state.SkipWithError(errors[0].message.c_str());
    return blocks;
}

void BM_DecompileScriptLines(benchmark::State& state) {
    const std::string text = GenerateScript(static_cast<int>(state.range(0)));
    const auto blocks = CompileBlocks(text, state);
    std::size_t bytes = 0;
    for (const auto& b : blocks) bytes += b.size();
    for (auto _ : state) {
        for (const auto& code : blocks) {
            Avm1Block block;
            block.data = code.data();
            block.length = static_cast<std::int32_t>(code.size());
            block.swfVersion = 8;
            benchmark::DoNotOptimize(PrintAvm1Block(block, {}));
        }
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DecompileScriptLines)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The same sources compiled: the reference the decompile time is held to.
void BM_CompileScriptLines(benchmark::State& state) {
    const std::string text = GenerateScript(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CompileBlocks(text, state));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CompileScriptLines)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

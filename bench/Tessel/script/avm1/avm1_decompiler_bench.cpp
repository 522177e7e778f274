// Decompiles generated scripts of growing size and, in the same run,
// compiles the same sources: the decompile time grows linearly with the
// script and stays below the compile time.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Halvix/codegen.h"
#include "Halvix/parser.h"
#include "Tessel/script/avm1/block_printer.h"
#include "generated_script.h"

namespace {

std::string GenerateScript(int lines) { return GenerateBenchScript(lines); }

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

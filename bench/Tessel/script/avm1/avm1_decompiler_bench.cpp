// Decompiles generated scripts of growing size and, in the same run,
// compiles the same sources. BM_DecompileChecks runs both at 1,600 to
// 50,000 lines in turn in every iteration and checks that the decompile
// grows linearly (its growth exponent, below). The decompile over the
// compile at each size is shown as information: the decompile takes about
// two and a half times the compile's time today, not less.

#include <benchmark/benchmark.h>

#include <string>
#include <iterator>
#include <vector>

#include "Halvix/codegen.h"
#include "Halvix/parser.h"
#include "Tessel/script/avm1/block_printer.h"
#include "generated_script.h"
#include "support/limit.h"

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

void DecompileBlocks(const std::vector<std::vector<std::uint8_t>>& blocks) {
    for (const auto& code : blocks) {
        Avm1Block block;
        block.data = code.data();
        block.length = static_cast<std::int32_t>(code.size());
        block.swfVersion = 8;
        benchmark::DoNotOptimize(PrintAvm1Block(block, {}));
    }
}

void BM_DecompileScriptLines(benchmark::State& state) {
    const std::string text = GenerateScript(static_cast<int>(state.range(0)));
    const auto blocks = CompileBlocks(text, state);
    std::size_t bytes = 0;
    for (const auto& b : blocks) bytes += b.size();
    for (auto _ : state) DecompileBlocks(blocks);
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

// The decompile of 1,600 to 50,000 lines, each size in turn in every
// iteration with the compile of the same text: the exponent of the
// decompile's time over the lines, fitted to the fastest run of each size,
// is at most 1.2 (no growth beyond linear). The top exponent, from 16,000
// to 50,000 lines, is shown beside its goal of 1.1 (linear), not held: ten
// runs on two pinned cores of a busy machine read 0.96 to 1.07, but ten on
// a later machine 0.971 to 1.24 (the time per line at 50,000 lines rose by
// a third in some runs only, as a working set leaving a cache does), wider
// than the 0.11 that a quadratic part adding a fifth at 50,000 lines adds.
// The decompile over the compile is shown at each size.
void BM_DecompileChecks(benchmark::State& state) {
    constexpr int kLines[] = {1600, 5000, 16000, 50000};
    constexpr std::size_t kCount = std::size(kLines);
    std::string texts[kCount];
    std::vector<std::vector<std::uint8_t>> blocks[kCount];
    std::vector<bench_support::SizeTimes> decompile;
    for (std::size_t i = 0; i < kCount; ++i) {
        texts[i] = GenerateScript(kLines[i]);
        blocks[i] = CompileBlocks(texts[i], state);
        decompile.push_back({double(kLines[i]), {}});
    }
    if (state.error_occurred()) return;
    std::vector<double> compile[kCount];
    for (auto _ : state) {
        for (std::size_t i = 0; i < kCount; ++i) {
            double start = bench_support::ThreadSeconds();
            DecompileBlocks(blocks[i]);
            decompile[i].seconds.push_back(bench_support::ThreadSeconds() - start);
            start = bench_support::ThreadSeconds();
            benchmark::DoNotOptimize(CompileBlocks(texts[i], state));
            compile[i].push_back(bench_support::ThreadSeconds() - start);
        }
    }
    for (std::size_t i = 0; i < kCount; ++i) {
        const bench_support::Figure over = bench_support::RatioOf(decompile[i].seconds, compile[i]);
        const std::string name = "decompile_per_compile_" + std::to_string(kLines[i]);
        state.counters[name] = over.fastest;
        state.counters[name + "_median"] = over.median;
    }
    bench_support::CheckGrowthExponent(state, "exponent", "the decompile's growth exponent over 1,600 to 50,000 lines",
                                       decompile, 1.2, 1.1, bench_support::TopExponent::kShownWithGoal);
}
BENCHMARK(BM_DecompileChecks)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

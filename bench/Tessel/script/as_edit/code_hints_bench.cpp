// A 20,000-line script's own functions and variables after one typed
// character: matched again around the edit, against a whole parse.
#include <benchmark/benchmark.h>

#include <string>

#include "Tessel/script/as_edit/code_hints.h"
#include "support/limit.h"
#include "support/script_text.h"

namespace {

const std::string& Script() { return bench_support::GeneratedScript(); }

void WholeParse(benchmark::State& state) {
    std::string text = Script();
    CCodeHintTable table;
    for (auto _ : state) {
        text += 'x';
        table.ParseScript(text);
    }
    benchmark::DoNotOptimize(table.functions.size());
}
BENCHMARK(WholeParse)->Unit(benchmark::kMillisecond);

// A character typed at `at`, then taken away again, each followed by the
// update a lookup makes.
void Update(benchmark::State& state, std::size_t at) {
    std::string text = Script();
    CCodeHintTable table;
    table.ParseScript(text);
    bool typed = false;
    for (auto _ : state) {
        if (typed) {
            text.erase(at, 1);
            table.NoteScriptEdit(at, 1, 0);
        } else {
            text.insert(at, 1, 'x');
            table.NoteScriptEdit(at, 0, 1);
        }
        typed = !typed;
        table.UpdateScript(text);
    }
    benchmark::DoNotOptimize(table.functions.size());
}

void UpdateAtEnd(benchmark::State& state) { Update(state, Script().size()); }
BENCHMARK(UpdateAtEnd)->Unit(benchmark::kMicrosecond);

// Inside the name of a function declared half-way down.
void UpdateInDeclarationHalfWay(benchmark::State& state) {
    Update(state, Script().find("function f10000(") + 10);
}
BENCHMARK(UpdateInDeclarationHalfWay)->Unit(benchmark::kMicrosecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

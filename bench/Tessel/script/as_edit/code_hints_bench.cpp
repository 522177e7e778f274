// A 20,000-line script's own functions and variables after one typed
// character: matched again around the edit, against a whole parse.
#include <benchmark/benchmark.h>

#include <string>

#include "Tessel/script/as_edit/code_hints.h"

namespace {
constexpr int kLines = 20000;

const std::string& Script() {
    static const std::string text = [] {
        std::string s;
        for (int i = 0; i < kLines; ++i) {
            switch (i % 5) {
            case 0: s += "function f" + std::to_string(i) + "(a, b:Number) {\n"; break;
            case 1: s += "\tvar v" + std::to_string(i) + ":String = \"text \\\" " + std::to_string(i) + "\";\n"; break;
            case 2: s += "\t/* block */ _root.gotoAndPlay(0x1F + 1.5e-3); // note\n"; break;
            case 3: s += "\tif (this._x > 10) { trace(v1); }\n"; break;
            default: s += "}\n"; break;
            }
        }
        return s;
    }();
    return text;
}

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

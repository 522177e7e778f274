// A 20,000-line decompiled-looking script loaded and coloured in the script
// editor, against the same Scintilla view with its own C++ lexer; then one
// character typed at the end (restyling and the hint re-parse) under both.
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <Qsci/qscilexercpp.h>

#include <QApplication>

#include <malloc.h>

#include <string>
#include <vector>

#include "Tessel/script/as_edit/code_hints.h"
#include "Tessel/ui/script/as_view.h"
#include "support/limit.h"
#include "support/qt_bench.h"
#include "support/script_text.h"

namespace {

QApplication& App() { return bench_support::OffscreenApplication("as_view_bench"); }

const std::string& Script() { return bench_support::GeneratedScript(); }

void Colour(QsciScintilla& view) {
    view.SendScintilla(QsciScintilla::SCI_COLOURISE, 0ul, -1l);
}

// What the view does after a keystroke: styles from where styling stopped.
void Restyle(QsciScintilla& view) {
    view.SendScintilla(QsciScintilla::SCI_COLOURISE, static_cast<unsigned long>(view.SendScintilla(QsciScintilla::SCI_GETENDSTYLED)), -1l);
}

// The script view's load: the document and view made, the script set and
// coloured.
void LoadInScriptView() {
    CASDoc document;
    CASView view(&document);
    view.SetAllText(Script());
    Colour(view);
    benchmark::DoNotOptimize(view.SendScintilla(QsciScintilla::SCI_GETENDSTYLED));
}

// The same view with the C++ lexer instead, the yardstick.
void LoadInCppLexerView() {
    QsciScintilla view;
    QsciLexerCPP lexer;
    view.setLexer(&lexer);
    view.SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<unsigned long>(Script().size()), Script().data());
    Colour(view);
    benchmark::DoNotOptimize(view.SendScintilla(QsciScintilla::SCI_GETENDSTYLED));
    view.setLexer(nullptr);
}

void LoadScriptEditor(benchmark::State& state) {
    App();
    for (auto _ : state) LoadInScriptView();
}
BENCHMARK(LoadScriptEditor)->Unit(benchmark::kMillisecond);

void LoadCppLexer(benchmark::State& state) {
    App();
    for (auto _ : state) LoadInCppLexerView();
}
BENCHMARK(LoadCppLexer)->Unit(benchmark::kMillisecond);

// Both loads in turn in every iteration, in this thread's processor time,
// and each iteration's script view load over its C++ lexer load: the
// checked figure is the median of those ratios. Even by processor time the
// loads took 10 to 21 ms and 19 to 39 ms from one iteration to the next on
// a busy machine (the other cores' work slowing this one's), both sides
// alike within an iteration; the fastest of each side, taken from
// different iterations, read 0.43 to 0.55 over each other between runs (by
// the wall clock 0.34 to 0.55), while the median of the ratios within the
// iterations moved a few hundredths. The fastest over the fastest is shown
// beside it ("load_per_cpp_lexer_fastest").
// Each side loads once before the timing, so that what only a first load
// sets up is not timed, and the heap keeps the pages a load frees, which it would
// otherwise hand back to the system to be faulted in again by the next.
void LoadVersusCppLexer(benchmark::State& state) {
    App();
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the most it lets the heap take
    LoadInScriptView();
    LoadInCppLexerView();
    const bench_support::InTurnTimes times =
        bench_support::TimeInTurn(state, LoadInScriptView, LoadInCppLexerView, bench_support::ThreadSeconds);
    // A load of no time on either side leaves no figure.
    const double median = bench_support::MedianRatioInTurn(times.first, times.second);
    state.counters["script_view_ms"] = bench_support::Fastest(times.first) * 1e3;
    state.counters["cpp_lexer_ms"] = bench_support::Fastest(times.second) * 1e3;
    state.counters["load_per_cpp_lexer_fastest"] = bench_support::RatioOf(times.first, times.second).fastest;
    // The goal is at most 3; the limit lies between the figures of 40 whole
    // runs on two busy cores (0.473 to 0.526) and those of runs with the
    // script view's load done twice (0.96 to 1.06).
    bench_support::CheckWithin(state, "load_per_cpp_lexer", "the script view's load over the C++ lexer's",
                               {median, median}, 0.65);
}
BENCHMARK(LoadVersusCppLexer)->Iterations(25)->Unit(benchmark::kMillisecond);

void TypeAtEndScriptEditor(benchmark::State& state) {
    App();
    CASDoc document;
    CASView view(&document);
    view.SetAllText(Script());
    Colour(view);
    // The first lookup after loading reads the whole script once.
    view.RefreshHints();
    for (auto _ : state) {
        view.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
        view.SendScintilla(QsciScintilla::SCI_ADDTEXT, 1ul, "x");
        Restyle(view);
        // What a hint lookup does first: the script's own declarations
        // brought up to the changed text.
        view.RefreshHints();
    }
}
BENCHMARK(TypeAtEndScriptEditor)->Unit(benchmark::kMicrosecond);

// The keystroke alone: the hint table is re-parsed only when a lookup
// ("." or "(" typed, or a command) needs it.
void TypeAtEndScriptEditorRestyleOnly(benchmark::State& state) {
    App();
    CASDoc document;
    CASView view(&document);
    view.SetAllText(Script());
    Colour(view);
    for (auto _ : state) {
        view.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
        view.SendScintilla(QsciScintilla::SCI_ADDTEXT, 1ul, "x");
        Restyle(view);
    }
}
BENCHMARK(TypeAtEndScriptEditorRestyleOnly)->Unit(benchmark::kMicrosecond);

void TypeAtEndCppLexer(benchmark::State& state) {
    App();
    QsciScintilla view;
    QsciLexerCPP lexer;
    view.setLexer(&lexer);
    view.SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<unsigned long>(Script().size()), Script().data());
    Colour(view);
    for (auto _ : state) {
        view.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
        view.SendScintilla(QsciScintilla::SCI_ADDTEXT, 1ul, "x");
        Restyle(view);
    }
    view.setLexer(nullptr);
}
BENCHMARK(TypeAtEndCppLexer)->Unit(benchmark::kMicrosecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

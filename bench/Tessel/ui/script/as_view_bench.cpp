// A 20,000-line decompiled-looking script loaded and coloured in the script
// editor, against the same Scintilla view with its own C++ lexer; then one
// character typed at the end (restyling and the hint re-parse) under both.
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <Qsci/qscilexercpp.h>

#include <QApplication>

#include <chrono>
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

void LoadScriptEditor(benchmark::State& state) {
    App();
    for (auto _ : state) {
        CASDoc document;
        CASView view(&document);
        view.SetAllText(Script());
        Colour(view);
        benchmark::DoNotOptimize(view.SendScintilla(QsciScintilla::SCI_GETENDSTYLED));
    }
}
BENCHMARK(LoadScriptEditor)->Unit(benchmark::kMillisecond);

void LoadCppLexer(benchmark::State& state) {
    App();
    for (auto _ : state) {
        QsciScintilla view;
        QsciLexerCPP lexer;
        view.setLexer(&lexer);
        view.SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<unsigned long>(Script().size()), Script().data());
        Colour(view);
        benchmark::DoNotOptimize(view.SendScintilla(QsciScintilla::SCI_GETENDSTYLED));
        view.setLexer(nullptr);
    }
}
BENCHMARK(LoadCppLexer)->Unit(benchmark::kMillisecond);

// Both loads in turn in every iteration, compared by their fastest
// iterations: on a shared machine the iterations that lose the processor do
// not decide.
void LoadVersusCppLexer(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    App();
    std::vector<double> ours, cpp;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        {
            CASDoc document;
            CASView view(&document);
            view.SetAllText(Script());
            Colour(view);
            benchmark::DoNotOptimize(view.SendScintilla(QsciScintilla::SCI_GETENDSTYLED));
        }
        const Clock::time_point loaded = Clock::now();
        {
            QsciScintilla view;
            QsciLexerCPP lexer;
            view.setLexer(&lexer);
            view.SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<unsigned long>(Script().size()),
                               Script().data());
            Colour(view);
            benchmark::DoNotOptimize(view.SendScintilla(QsciScintilla::SCI_GETENDSTYLED));
            view.setLexer(nullptr);
        }
        ours.push_back(std::chrono::duration<double, std::milli>(loaded - start).count());
        cpp.push_back(std::chrono::duration<double, std::milli>(Clock::now() - loaded).count());
    }
    state.counters["script_view_ms"] = bench_support::Fastest(ours);
    state.counters["cpp_lexer_ms"] = bench_support::Fastest(cpp);
    bench_support::CheckWithin(state, "load_per_cpp_lexer", "the script view's load over the C++ lexer's",
                               bench_support::RatioOf(ours, cpp), 3.0);
}
BENCHMARK(LoadVersusCppLexer)->Iterations(15)->Unit(benchmark::kMillisecond);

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

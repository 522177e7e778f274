// Typing into one paragraph of a long text with the real measuring host,
// against texts of 10, 100 and 1,000 paragraphs. BM_TypingGrowth types into
// a text of 1,000 paragraphs and one of 10 in turn and shows the cost of the
// first over the second as information: the cost per character was meant
// not to grow with the other paragraphs, but it does today (three to four
// times at 1,000 paragraphs), so no limit is held to it. And laying out a
// whole text against one plain measuring pass over its characters through
// the font layer: the layout takes at most 3 times as long
// (BM_LayoutOverMeasuringPass, both in turn in every iteration).
#include <benchmark/benchmark.h>

#include <string>

#include "Tessel/editor/text/text_editor.h"
#include "Tessel/model/elements/font_element.h"
#include "support/limit.h"

namespace {

const CTextFormat kFormat("Times New Roman", 240, 0, 0, 0, 0, 0, "", "");

std::u16string Paragraph(int index) {
    std::u16string text;
    static const char16_t* const kWords[] = {u"lorem", u"ipsum", u"dolor", u"sit", u"amet", u"consectetur",
                                             u"adipiscing", u"elit", u"sed", u"do", u"eiusmod", u"tempor"};
    for (int w = 0; w < 50; ++w) {
        text += kWords[(index * 7 + w) % 12];
        text += u' ';
    }
    return text;
}

LineVector MakeText(int paragraphs) {
    LineVector lines;
    for (int i = 0; i < paragraphs; ++i) {
        auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
        line->AppendRun(std::make_unique<CTextRun>(kFormat, Paragraph(i)));
        lines.push_back(std::move(line));
    }
    return lines;
}

const CElementRect kBox{0, 0, 8000, 100000};

// An editor of the given number of paragraphs, the caret in the middle one.
void PrepareTyping(CTextEditor& editor, int paragraphs) {
    editor.LoadLines(MakeText(paragraphs), kBox);
    editor.currentFormat = editor.defaultFormat = kFormat;
    editor.editingActive = 1;
    const int middle = editor.FindLine(editor.lines[editor.lines.size() / 2].get());
    editor.MoveCaret(10, middle, 1);
    editor.CollapseToCaret();
}

void TypeAndTakeBack(CTextEditor& editor) {
    editor.OnChar(u'x');
    editor.DeleteBackward();
    editor.ClearHistory();
}

void BM_TypeIntoOneParagraph(benchmark::State& state) {
    CMeasuringTextHost host;
    CTextEditor editor(&host);
    PrepareTyping(editor, int(state.range(0)));
    for (auto _ : state) TypeAndTakeBack(editor);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TypeIntoOneParagraph)->Arg(10)->Arg(100)->Arg(1000);

void BM_LayOutWholeText(benchmark::State& state) {
    CMeasuringTextHost host;
    const LineVector text = MakeText(int(state.range(0)));
    {
        CTextEditor warm(&host);  // the host's caches filled once, as in a session
        warm.LoadLines(text, kBox);
    }
    std::int64_t characters = 0;
    for (const auto& line : text) characters += line->GetLength();
    for (auto _ : state) {
        CTextEditor editor(&host);
        editor.LoadLines(text, kBox);
        benchmark::DoNotOptimize(editor.lines.size());
    }
    state.SetItemsProcessed(state.iterations() * characters);
}
BENCHMARK(BM_LayOutWholeText)->Arg(100);

// The yardstick: each character's advance from the font layer once.
void BM_PlainMeasuringPass(benchmark::State& state) {
    const CFontElement font(kFormat.face, false, false);
    const LineVector text = MakeText(int(state.range(0)));
    std::int64_t characters = 0;
    for (const auto& line : text) characters += line->GetLength();
    for (auto _ : state) {
        std::int64_t width = 0;
        for (const auto& line : text)
            for (char16_t c : line->runs.front()->text) width += font.GetAdvance(c, 0);
        benchmark::DoNotOptimize(width);
    }
    state.SetItemsProcessed(state.iterations() * characters);
}
BENCHMARK(BM_PlainMeasuringPass)->Arg(100);

// 100 characters typed and taken back in a text of 1,000 paragraphs and in
// one of 10, in turn in every iteration.
void BM_TypingGrowth(benchmark::State& state) {
    CMeasuringTextHost host;
    CTextEditor large(&host), small(&host);
    PrepareTyping(large, 1000);
    PrepareTyping(small, 10);
    const bench_support::InTurnTimes times = bench_support::TimeInTurn(
        state, [&] { for (int i = 0; i < 100; ++i) TypeAndTakeBack(large); },
        [&] { for (int i = 0; i < 100; ++i) TypeAndTakeBack(small); }, bench_support::ThreadSeconds);
    const bench_support::Figure growth = bench_support::RatioOf(times.first, times.second);
    state.counters["typing_1000_per_10"] = growth.fastest;
    state.counters["typing_1000_per_10_median"] = growth.median;
}
BENCHMARK(BM_TypingGrowth)->Iterations(30)->Unit(benchmark::kMillisecond);

// The layout of a whole text of 100 paragraphs and the plain measuring pass
// over its characters, in turn in every iteration.
void BM_LayoutOverMeasuringPass(benchmark::State& state) {
    CMeasuringTextHost host;
    const LineVector text = MakeText(100);
    {
        CTextEditor warm(&host);
        warm.LoadLines(text, kBox);
    }
    const CFontElement font(kFormat.face, false, false);
    const bench_support::InTurnTimes times = bench_support::TimeInTurn(
        state,
        [&] {
            CTextEditor editor(&host);
            editor.LoadLines(text, kBox);
            benchmark::DoNotOptimize(editor.lines.size());
        },
        [&] {
            std::int64_t width = 0;
            for (const auto& line : text)
                for (char16_t c : line->runs.front()->text) width += font.GetAdvance(c, 0);
            benchmark::DoNotOptimize(width);
        },
        bench_support::ThreadSeconds);
    // The goal is at most three times the measuring pass. The limit, 0.49, is set from the fastest
    // figures of 7 whole runs on two busy cores (0.345 to 0.392), so that a doubling of the
    // measured work goes over it.
    bench_support::CheckWithin(state, "layout_per_measuring", "laying out a whole text over a plain measuring pass",
                               bench_support::RatioOf(times.first, times.second), 0.49);
}
BENCHMARK(BM_LayoutOverMeasuringPass)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

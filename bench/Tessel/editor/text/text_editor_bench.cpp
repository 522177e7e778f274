// Typing into one paragraph of a long text with the real measuring host:
// the cost per character must not grow with the other paragraphs. And
// laying out a whole text against one plain measuring pass over its
// characters through the font layer (the layout may take at most 3 times
// as long; both run in the same process, so compare them in one run).
#include <benchmark/benchmark.h>

#include <string>

#include "Tessel/editor/text/text_editor.h"
#include "Tessel/model/elements/font_element.h"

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

void BM_TypeIntoOneParagraph(benchmark::State& state) {
    CMeasuringTextHost host;
    CTextEditor editor(&host);
    editor.LoadLines(MakeText(int(state.range(0))), kBox);
    editor.currentFormat = editor.defaultFormat = kFormat;
    editor.editingActive = 1;
    const int middle = editor.FindLine(editor.lines[editor.lines.size() / 2].get());
    editor.MoveCaret(10, middle, 1);
    editor.CollapseToCaret();
    for (auto _ : state) {
        editor.OnChar(u'x');
        editor.DeleteBackward();
        editor.ClearHistory();
    }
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

}  // namespace

// One keystroke of the text tool at the end of a 2,000- and a 20,000-
// character text on a 1920 x 1080 view (the reflow, the box drawn again and
// the window's image composed), against a plain fill of the same canvas.
#include <benchmark/benchmark.h>

#include <string>

#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text_tool.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "stage_shapes.h"
#include "support/limit.h"

namespace {

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

class BenchWindow : public stage_bench::BenchWindow {
public:
    BenchWindow() : stage_bench::BenchWindow(kViewWidth, kViewHeight) {}
};

void BM_PlainFill(benchmark::State& state) { stage_bench::PlainFill(state, kViewWidth, kViewHeight); }
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMicrosecond);

// A box across the view holding the text in paragraphs of 400 characters
// (12-point words), the caret at its end; each iteration types a character
// and takes it back, the window composed after each.
void BM_Keystroke(benchmark::State& state) {
    CLibrary library;
    CSerializeContext::Instance()->currentLibrary = &library;
    BenchWindow window;
    CStageEditor editor;
    editor.SetProfile(nullptr);
    editor.CreateState();
    editor.BindWindow(&window);
    editor.SetViewSize(kViewWidth, kViewHeight);
    CPixelSize stage{kViewWidth, kViewHeight};
    editor.SetStageSize(stage, false);
    editor.CenterStage();
    CStagePos layer;
    NewStageLayer(layer);
    editor.GetRoot()->AddLayer(layer);
    editor.GetRoot()->SetCurrentLayer(layer);
    editor.SetTool(21, false);
    auto* tool = static_cast<CTextTool*>(editor.GetCurrentTool());
    tool->GetTextEditor().defaultFormat.size = 240;

    CTwipsPoint from, to;
    tool->ClientToModel(from, 20, 20);
    tool->ClientToModel(to, kViewWidth - 40, 60);
    tool->OnLButtonDown(kMouseLeft, from);
    tool->TrackMouseMove(kMouseLeft, 40, 40);
    tool->TrackMouseMove(kMouseLeft, kViewWidth - 40, 60);
    tool->TrackButtonUp(0, kViewWidth - 40, 60);

    const int characters = static_cast<int>(state.range(0));
    std::u16string text;
    for (int i = 0; i < characters; ++i) {
        if (i > 0 && i % 400 == 0) {
            tool->GetTextEditor().InsertText(text);
            tool->GetTextEditor().InsertParagraphBreak();
            text.clear();
        }
        text += i % 6 == 5 ? u' ' : char16_t(u'a' + i % 26);
    }
    tool->GetTextEditor().InsertText(text);
    tool->GetTextEditor().ClearHistory();
    tool->Refresh();
    editor.RepaintNow();
    for (auto _ : state) {
        tool->OnChar('x', 1, 0);
        editor.RepaintNow();
        tool->OnChar(8, 1, 0);
        editor.RepaintNow();
        // The undo list would grow without end.
        tool->GetTextEditor().ClearHistory();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    tool->CancelEdit();
    editor.DestroyState();
    CSerializeContext::Instance()->currentLibrary = nullptr;
}
BENCHMARK(BM_Keystroke)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();

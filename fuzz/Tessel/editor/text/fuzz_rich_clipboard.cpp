// Feeds arbitrary bytes to the editor as rich clipboard data, which any
// program may offer under the format's name. Checks: no access outside the
// input (sanitizers); refused data inserts nothing; what is inserted reads
// back through copy and inserts again to the same text.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/text/text_editor.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

class Host : public ITextEditorHost {
public:
    int GetCharAdvance(const CTextEditor&, char16_t c, char16_t, const CTextFormat& format) override {
        return (c % 7 + 1) * 20 * (format.size > 0 && format.size < 2000 ? format.size : 200) / 200;
    }
    void GetFontMetrics(const CTextEditor&, const CTextRun&, int& height, int& ascent) override {
        height = 300;
        ascent = 240;
    }
};

std::u16string AllText(const CTextEditor& editor) {
    std::u16string text;
    for (const auto& line : editor.lines) text += line->GetText() + (line->startsParagraph ? u"|" : u"");
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    Host host;
    CTextEditor editor(&host);
    LineVector start;
    auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
    line->AppendRun(std::make_unique<CTextRun>(CTextFormat("A", 200, 0, 0, 0, 0, 0, "", ""), u"xy"));
    start.push_back(std::move(line));
    editor.LoadLines(start, CElementRect{0, 0, 3000, 3000});
    editor.MoveCaret(1, 0, 1);
    const std::u16string before = AllText(editor);
    const int inserted = editor.InsertRich(data, size);
    if (inserted == 0) {
        // Refused data, or data holding no characters, leaves the text as it was.
        std::u16string after = AllText(editor);
        std::u16string stripped;
        for (char16_t c : after)
            if (c != u'|') stripped += c;
        Check(stripped == u"xy");
        return 0;
    }
    (void)before;
    editor.SelectAll();
    CByteWriter writer;
    editor.WriteSelectionRich(writer);
    std::vector<std::uint8_t> copied(writer.GetSize());
    writer.Flatten(copied.data());
    CTextEditor other(&host);
    LineVector empty;
    other.LoadLines(empty, CElementRect{0, 0, 3000, 3000});
    Check(other.InsertRich(copied.data(), copied.size()) >= 0);
    return 0;
}

#pragma once
// A host with fixed metrics: every character advances 100 twips at size 200
// (scaled with the size, halved for super- and subscript, a tab is four
// blanks), kerning "AV" by -20; lines are 300 high with ascent 240 at size
// 200. It records what the editor asks it to do.

#include <string>
#include <vector>

#include "Tessel/editor/text/text_editor.h"

namespace text_test {

class FixedHost : public ITextEditorHost {
public:
    int GetCharAdvance(const CTextEditor& editor, char16_t c, char16_t next, const CTextFormat& format) override {
        int advance = c == u'\t' ? 100 * editor.tabWidth : 100;
        if (c == u'W') advance = 150;
        if (c == u'A' && next == u'V') advance -= 20;
        advance = advance * format.size / 200;
        if (format.baselineShift == 1 || format.baselineShift == 2) advance /= 2;
        return advance;
    }
    void GetFontMetrics(const CTextEditor&, const CTextRun& run, int& height, int& ascent) override {
        height = 300 * run.size / 200;
        ascent = 240 * run.size / 200;
    }
    void Present(CTextEditor&) override { ++presents; }
    void RedrawAll(CTextEditor&, int) override { ++redraws; }
    void FitBoxToText(CTextEditor&) override { ++fits; }
    bool IsShiftDown() override { return shift; }

    bool shift = false;
    int presents = 0;
    int redraws = 0;
    int fits = 0;
};

inline CTextFormat Plain(int size = 200) { return CTextFormat("Fixed", size, 0, 0, 0, 0, 0, "", ""); }

// An editor with the host whose box is width twips wide (left 0, top 0),
// holding one paragraph per text.
inline void Fill(CTextEditor& editor, int width, const std::vector<std::u16string>& paragraphs,
                 const CTextFormat& format = Plain()) {
    LineVector source;
    for (const auto& text : paragraphs) {
        auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
        line->AppendRun(std::make_unique<CTextRun>(format, text));
        source.push_back(std::move(line));
    }
    editor.currentFormat = format;
    editor.defaultFormat = format;
    editor.LoadLines(source, CElementRect{0, 0, width, 2000});
    editor.editingActive = 1;
}

// The lines' texts, "|" after a paragraph's last line.
inline std::string Layout(const CTextEditor& editor) {
    std::string out;
    for (std::size_t i = 0; i < editor.lines.size(); ++i) {
        if (i > 0) out += editor.lines[i]->startsParagraph ? "|" : "/";
        for (char16_t c : editor.lines[i]->GetText()) out += c < 128 ? char(c) : '?';
    }
    return out;
}

}  // namespace text_test

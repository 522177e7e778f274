#pragma once
// One-line sample texts: the text the Select Effect dialog animates and the
// replacement texts of a button's text change. The line is laid out with the
// font layer; its fonts are the serialization context library's.

#include <memory>
#include <string>

class CRichTextElement;
class CTextFormat;

// Width and height in twips of the box that holds the text on one line:
// the extent of the text in the format's face (bold and italic as the
// format says) at the library fonts' design height, scaled to the format's
// size, plus the letter spacing of every character and a margin of 160
// twips across and 80 down.
struct TextBoxSize {
    int width = 0;
    int height = 0;
};
TextBoxSize CalcTextBoxSize(const std::u16string& text, const CTextFormat& format);

// A new static rich text holding the text as one paragraph with one run in
// the format: its box is (0, 0) to CalcTextBoxSize, automatic sizing is
// off, the line is laid out, the glyph records and the element's outline
// and bounds are built. The caller owns the element and frees its outline
// (FreeElementOutline) before deleting it, unless a library takes it over.
// Null when memory runs out.
std::unique_ptr<CRichTextElement> MakeSampleText(const std::u16string& text, const CTextFormat& format);

/*
 * Holds formatted static text as a tree of owned objects: the element owns its lines, each line
 * owns its runs, and a run is its own format plus characters. Links back up, from run to line and
 * line to editor, are plain pointers. Cloning rebuilds lines and runs, so a copied run points at
 * the copied line.
 */
#include "Tessel/effects/rich_text_element.h"

#include <algorithm>
#include <cctype>

CTextFormat::CTextFormat(std::string faceName, int sizeTwips, std::uint32_t rgb, int isBold, int isItalic,
                         int spacing, int shift, std::string linkUrl, std::string linkTarget)
    : face(std::move(faceName)),
      size(sizeTwips),
      color(rgb),
      bold(isBold),
      italic(isItalic),
      letterSpacing(spacing),
      baselineShift(shift),
      url(std::move(linkUrl)),
      target(std::move(linkTarget)) {}

bool CTextFormat::operator==(const CTextFormat& other) const {
    return face == other.face && size == other.size && color == other.color && bold == other.bold &&
           italic == other.italic && letterSpacing == other.letterSpacing && baselineShift == other.baselineShift &&
           url == other.url && target == other.target;
}

CTextRun::CTextRun(const CTextFormat& format, std::u16string runText) : CTextFormat(format), text(std::move(runText)) {}

// The indent is kept only when starts is nonzero: a first indent of 200 stays 200 on a paragraph's
// first line and becomes 0 on a continuation line.
CTextParagraph::CTextParagraph(CTextEditor* editor, int starts, int align, int lineLeading, int left, int right,
                               int firstIndent)
    : owner(editor),
      startsParagraph(starts),
      alignment(align),
      leading(lineLeading),
      leftMargin(left),
      rightMargin(right),
      indent(starts ? firstIndent : 0) {}

CTextParagraph::~CTextParagraph() = default;

// A null run is ignored. The back pointer is set first because run is empty once it has moved into
// the list.
void CTextParagraph::AppendRun(std::unique_ptr<CTextRun> run) {
    if (!run) return;
    run->line = this;
    runs.push_back(std::move(run));
}

int CTextParagraph::GetLength() const {
    int length = 0;
    for (const auto& run : runs) length += run->GetLength();
    return length;
}

std::u16string CTextParagraph::GetText() const {
    std::u16string text;
    for (const auto& run : runs) text += run->text;
    return text;
}

// Of the layout values only top is carried over; height and ascent restart at 0.
std::unique_ptr<CTextParagraph> CTextParagraph::Clone(CTextEditor* newOwner) const {
    auto copy = std::make_unique<CTextParagraph>(newOwner, startsParagraph, alignment, leading, leftMargin,
                                                 rightMargin, indent);
    copy->top = top;
    for (const auto& run : runs) copy->AppendRun(std::make_unique<CTextRun>(run->GetFormat(), run->text));
    return copy;
}

CRichTextElement::CRichTextElement() { textKind = 1; }

CRichTextElement::~CRichTextElement() { lines.clear(); }

std::unique_ptr<CElement> CRichTextElement::Clone() const {
    auto copy = std::make_unique<CRichTextElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    copy->box = box;
    for (const auto& line : lines) copy->lines.push_back(line->Clone(nullptr));
    return copy;
}

void CRichTextElement::DestroyContent() {
    ClearRuns();
    lines.clear();
}

// Scans the map in order, since a plain lookup would miss keys that differ in case. If two keys
// differ only in case, the first in map order wins: "ARIAL" sorts before "Arial".
std::string CRichTextElement::MapFontName(const std::string& name) const {
    auto lower = [](std::string text) {
        // tolower needs a value in the unsigned char range; a negative char would be undefined
        // behaviour.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const std::string wanted = lower(name);
    for (const auto& [key, face] : fontNames) {
        if (lower(key) == wanted) return face;
    }
    return name;
}

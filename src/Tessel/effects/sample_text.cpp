#include "Tessel/effects/sample_text.h"

#include <cmath>
#include <new>

#include "Tessel/core/fonts/font_face.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/editor/text/text_converter.h"

namespace {

constexpr int kBoxMarginX = 160;
constexpr int kBoxMarginY = 80;

int Truncate(double value) {
    if (!(value > -2147483648.0)) return std::isnan(value) ? 0 : -2147483647 - 1;
    if (value >= 2147483647.0) return 2147483647;
    return static_cast<int>(value);
}

}  // namespace

TextBoxSize CalcTextBoxSize(const std::u16string& text, const CTextFormat& format) {
    // The extent at the design height: the sum of the advances (no kerning,
    // as a plain extent measure gives) and the face's line height.
    long long cx = 0;
    long long cy = 0;
    if (auto face = CFontFace::Open(format.face, format.bold != 0, format.italic != 0, kFontDesignHeight)) {
        for (char16_t c : text) cx += face->GetCharAdvanceWidth(c);
        cy = face->Metrics().height;
    }
    const double scale = double(format.size) / kFontDesignHeight;
    TextBoxSize size;
    size.width = SaturateToInt(Truncate(scale * double(cx)) + (long long)format.letterSpacing * (long long)text.size() +
                               kBoxMarginX);
    size.height = SaturateToInt(Truncate(scale * double(cy)) + (long long)kBoxMarginY);
    return size;
}

std::unique_ptr<CRichTextElement> MakeSampleText(const std::u16string& text, const CTextFormat& format) {
    try {
        auto element = std::make_unique<CRichTextElement>();
        element->textKind = 1;
        auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
        line->AppendRun(std::make_unique<CTextRun>(format, text));
        element->lines.push_back(std::move(line));
        const TextBoxSize size = CalcTextBoxSize(text, format);
        element->box = CElementRect{0, 0, size.width, size.height};
        element->autoSize = 0;
        // The text tool's conversion without the tool (callers run on worker
        // threads): the lines measured in the box, then the glyph records
        // rebuilt from them.
        CTextConverter converter;
        converter.LoadFromElement(*element);
        converter.StoreToElement(*element);
        // A text's bounds are its box.
        element->bounds = element->box;
        EnsureElementOutline(element.get());
        return element;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

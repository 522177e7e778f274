#pragma once
// The text the effect benchmarks animate: 200 letters in rows of 40, and
// its letters as the one key frame of a timeline, split apart as a build
// splits a text.

#include <memory>
#include <string>

#include "Tessel/effects/text_decoration.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"

namespace bench_support {

inline constexpr int kLetters = 200;

inline std::unique_ptr<CTextElement> MakeLetterText(CFontElement& font) {
    auto text = std::make_unique<CTextElement>();
    const std::u16string letters = u"Effects animate every letter of this line";
    for (int i = 0; i < kLetters; ++i) {
        const char16_t code = letters[static_cast<std::size_t>(i) % letters.size()];
        auto c = std::make_unique<CTextChar>();
        c->code = code == u' ' ? u'x' : code;
        c->font = &font;
        c->height = 400;
        c->x = (i % 40) * 240;
        c->y = (i / 40) * 480;
        text->chars.push_back(std::move(c));
    }
    return text;
}

// Splits the text into `parts` and places them in a new layer of the
// timeline; the parts must outlive the timeline's use.
inline void PlaceLetters(const CTextElement* text, CElementPartList& parts, CTimeline& timeline) {
    SplitTextIntoParts(text, CMatrix(), CCxform(), parts);
    auto layer = std::make_unique<CLayer>("");
    auto frame = std::make_unique<CKeyFrame>(0, 1);
    frame->owner = layer.get();
    for (auto& part : parts) frame->AddPlacement(part.element.get(), part.matrix, part.cxform, 0, nullptr);
    layer->keyFrames.push_back(std::move(frame));
    timeline.AddLayer(std::move(layer));
}

}  // namespace bench_support

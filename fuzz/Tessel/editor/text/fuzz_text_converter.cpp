// Feeds element bytes through the rich text element's loader into the text
// converter: loading fills an editor (growing the box without an undo step),
// storing writes a new element. Checks: no access outside the input
// (sanitizers); the stored element saves and loads again to the same bytes;
// a grown box holds the text.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/text/text_converter.h"
#include "Tessel/model/elements/serialize_context.h"
#include "fuzz_text_support.h"

using fuzz_text::Check;
using fuzz_text::Host;
using fuzz_text::Image;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CRichTextElement text;
    if (!fuzz_text::LoadCurrentFormat(data, size, text)) return 0;
    // Wrapping a huge text in a narrow box makes a line per character: keep
    // the work bounded, as the layout fuzzer does.
    const long long width = (long long)text.box.right - text.box.left;
    std::size_t characters = 0;
    for (const auto& line : text.lines) characters += std::size_t(line->GetLength());
    if (width >= 100000 || width <= -100000 || text.lines.size() >= 200 || characters >= 4000) return 0;

    Host host;
    CTextConverter converter(&host);
    converter.LoadFromElement(text);
    Check(converter.GetEditor().undo.empty());
    const CElementRect box = converter.GetEditor().box;
    long long height = 0;
    for (const auto& line : converter.GetEditor().lines) height += line->height;
    Check(std::llabs((long long)box.bottom - box.top - 40) >= height || box.bottom == 0x7FFFFFFF);

    CRichTextElement stored;
    converter.StoreToElement(stored);
    const std::vector<std::uint8_t> saved = Image(stored);
    CRichTextElement again;
    CByteReader back;
    back.SetData(saved.size(), saved.data());
    again.Load(back);
    Check(Image(again) == saved);
    return 0;
}

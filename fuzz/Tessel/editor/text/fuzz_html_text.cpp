// Feeds arbitrary UTF-16 text (pairs of input bytes) to the HTML parser of
// text fields. Checks: no access outside the input (sanitizers); the parser
// always gives at least one line; the writer's HTML of what was read parses
// again and writes the same HTML.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Tessel/editor/text/rich_text.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string html;
    for (std::size_t i = 0; i + 1 < size; i += 2) html += char16_t(data[i] | data[i + 1] << 8);
    CRichTextElement text;
    text.textKind = 2;
    text.editText.SetHtml(true);
    text.editText.initialText = html;
    text.EnsureParagraphs();
    Check(!text.lines.empty());
    WriteHtmlText(text);
    const std::u16string written = text.editText.initialText;
    CRichTextElement again;
    again.textKind = 2;
    again.editText.SetHtml(true);
    again.editText.initialText = written;
    again.EnsureParagraphs();
    WriteHtmlText(again);
    Check(again.editText.initialText == written);
    return 0;
}

// Feeds arbitrary bytes to the rich text element's loader at the current
// format version. Checks: no access outside the input (sanitizers); a failed
// load throws CByteReadError; a loaded element saves, and what it saves
// loads again and saves to the same bytes; its lines lay out and convert to
// glyph records without a window.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/text/text_editor.h"
#include "Tessel/model/elements/serialize_context.h"
#include "fuzz_text_support.h"

using fuzz_text::Check;
using fuzz_text::Host;
using fuzz_text::Image;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CRichTextElement text;
    if (!fuzz_text::LoadCurrentFormat(data, size, text)) return 0;
    const std::vector<std::uint8_t> saved = Image(text);
    CRichTextElement again;
    CByteReader back;
    back.SetData(saved.size(), saved.data());
    again.Load(back);
    Check(Image(again) == saved);
    // Layout needs a sane box; the editor must survive whatever lines came.
    const long long width = (long long)text.box.right - text.box.left;
    if (width < 100000 && width > -100000 &&
        text.lines.size() < 200) {
        Host host;
        CTextEditor editor(&host);
        editor.LoadLines(text.lines, text.box);
        editor.SelectAll();
        CByteWriter rich;
        editor.WriteSelectionRich(rich);
    }
    return 0;
}

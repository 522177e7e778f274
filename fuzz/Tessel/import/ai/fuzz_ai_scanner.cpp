// Scans the input as Illustrator text. Checks: every token lies inside the
// input and follows the last one, the end comes, and reading the rest of a
// line never leaves the input.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Tessel/import/ai/ai_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CAiScanner scanner;
    scanner.SetInput(text);
    AiToken token{};
    const char* last = text.data();
    for (int kind; (kind = scanner.Scan(token)) != 0;) {
        if (token.length <= 0 || token.text < last || token.text + token.length > text.data() + text.size())
            std::abort();
        last = token.text + token.length;
        // Now and then the rest of the line is read raw, as the header comments do.
        if ((token.text[0] & 7) == 0) scanner.ReadRestOfLine();
    }
    if (scanner.InputChar() != -1 || scanner.GetPosition() > size) std::abort();
    return 0;
}

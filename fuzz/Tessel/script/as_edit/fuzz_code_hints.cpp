// Arbitrary text as a hint file and as a script: the class, function and
// variable patterns run within their limits, and the line colouring and the
// caret helpers take every line. The first byte picks what runs.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Tessel/script/as_edit/as_rules.h"
#include "Tessel/script/as_edit/code_hints.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: {
        CCodeHintFile file;
        if (file.Parse(text) && file.name.empty()) std::abort();
        break;
    }
    case 1: {
        CCodeHintTable table;
        table.ParseScript(text);
        table.ParseScript(text);
        break;
    }
    default: {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\n') {
                lines.emplace_back(text.substr(start, i - start));
                start = i + 1;
            }
        }
        std::uint32_t state = 0;
        std::vector<as_edit::ColourBlock> blocks;
        for (const std::string& line : lines) {
            state = as_edit::ParseLine(state, line, &blocks);
            for (std::size_t b = 1; b < blocks.size(); ++b) {
                if (blocks[b].start <= blocks[b - 1].start || blocks[b].start >= static_cast<int>(line.size())) std::abort();
            }
        }
        const int last = static_cast<int>(lines.size()) - 1;
        as_edit::FindCallContext(lines, last, static_cast<int>(lines.back().size()));
        as_edit::FindMemberContext(lines.back());
        as_edit::IndentForCloseBrace(lines);
        as_edit::ScriptBytesToUtf8(text);
        break;
    }
    }
    return 0;
}

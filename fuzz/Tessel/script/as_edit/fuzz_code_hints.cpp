// Arbitrary text as a hint file and as a script: the class, function and
// variable patterns run within their limits, and the line colouring and the
// caret helpers take every line; a script edited piece by piece gives the
// same declarations updated as parsed whole. The first byte picks what runs.

#include <algorithm>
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
    switch (data[0] % 4) {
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
    case 3: {
        // The text's first half is the script; each later group of four
        // bytes replaces a stretch of it with bytes of the second half.
        const std::size_t half = text.size() / 2;
        std::string script(text.substr(0, half));
        CCodeHintTable whole;
        CCodeHintTable updated;
        whole.ParseScript(script);
        updated.ParseScript(script);
        for (std::size_t i = half; i + 4 <= text.size(); i += 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(text.data() + i);
            const std::size_t at = script.empty() ? 0 : b[0] * script.size() / 255;
            const std::size_t removed = std::min<std::size_t>(b[1] % 8, script.size() - at);
            const std::string inserted(text.substr(half + b[2] % (text.size() - half), b[3] % 6));
            script.replace(at, removed, inserted);
            updated.NoteScriptEdit(at, removed, inserted.size());
            if (b[3] & 0x80) continue;
            whole.ParseScript(script);
            updated.UpdateScript(script);
            if (whole.functions.size() != updated.functions.size() || whole.variables.size() != updated.variables.size()) {
                std::abort();
            }
            for (const auto& [name, function] : whole.functions) {
                const CCodeHintFunction* other = updated.FindFunction(name);
                if (!other || other->comment != function->comment || other->params.size() != function->params.size()) std::abort();
            }
            for (const auto& [name, variable] : whole.variables) {
                const CCodeHintVar* other = updated.FindVar(name);
                if (!other || other->type != variable->type) std::abort();
            }
        }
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

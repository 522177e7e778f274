// The colour table file of the SVG reader.
#include <cstdint>
#include <string_view>

#include "Tessel/import/svg/named_colors.h"

// Every entry parsed from the input must have a non-empty name and a colour within 0xFFFFFF;
// anything else traps, and no exception is caught.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const NamedColorTable table = ParseColorTable(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [name, colour] : table) {
        if (name.empty() || colour > 0xFFFFFFu)
            __builtin_trap();
    }
    return 0;
}

// The browser detection's desktop entry reader and command splitter on any
// bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Tessel/ui/core/browser_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto browser = ReadBrowserDesktopEntry(bytes)) {
        if (browser->name.empty() || browser->path.empty() || browser->path.size() > size) __builtin_trap();
    }
    if (CommandProgram(bytes).size() > size) __builtin_trap();
    return 0;
}

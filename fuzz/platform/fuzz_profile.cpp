// Profile files are outside bytes: any content must parse without a fault,
// and what the parser keeps must survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<ProfileWarning> warnings;
    CProfileData parsed = CProfileData::Parse(text, &warnings);
    std::string written = parsed.Format();
    std::vector<ProfileWarning> again;
    CProfileData reread = CProfileData::Parse(written, &again);
    if (!again.empty() || !(reread == parsed) || reread.Format() != written) std::abort();
    for (const auto& section : parsed.Sections())
        for (const auto& entry : section.entries)
            if (parsed.Find(section.name, entry.name) != &entry.value) std::abort();
    return 0;
}

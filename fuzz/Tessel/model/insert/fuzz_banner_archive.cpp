// Taking the first document out of arbitrary bytes read as a banner archive.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Tessel/model/insert/banner_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::uint8_t> out;
    std::string error;
    if (!ReadFirstArchiveEntry(std::span<const std::uint8_t>(data, size), ".zva", out, &error) && error.empty())
        __builtin_trap();
    if (out.size() > kMaxBannerEntrySize) __builtin_trap();
    return 0;
}

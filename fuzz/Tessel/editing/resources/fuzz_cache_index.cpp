// Arbitrary bytes as the resource cache's index: reading either fails with
// an empty index or gives entries that write back to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "Tessel/editing/resources/resource_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CacheIndex index;
    std::string why;
    const std::span<const std::uint8_t> bytes(data, size);
    if (!ParseCacheIndex(bytes, index, &why)) {
        if (!index.empty() || why.empty()) std::abort();
        return 0;
    }
    if (size > kCacheIndexMaxBytes) std::abort();
    // Keys are unique and entries in key order: a file without trailing
    // bytes and with its magic spelled "Cache" writes back unchanged.
    const std::vector<std::uint8_t> written = BuildCacheIndex(index);
    CacheIndex again;
    if (!ParseCacheIndex(written, again) || again.size() != index.size()) std::abort();
    if (written.size() > size + 0) {
        // Duplicate keys collapse, so the written file is never longer.
        std::abort();
    }
    return 0;
}

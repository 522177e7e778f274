// Arbitrary bytes as a registry file: reading fails with a message or gives
// a tree whose file form reads back to the same tree.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/registry_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto tree = RegistryTree::Parse(text, &error);
    if (!tree) {
        if (error.empty()) std::abort();
        return 0;
    }
    std::string once = tree->Serialize();
    auto again = RegistryTree::Parse(once);
    if (!again || again->Serialize() != once) std::abort();
    return 0;
}

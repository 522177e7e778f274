// Arbitrary bytes as a registration script, registered and unregistered
// against a tree in memory.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/script.h"

// A script that fails to register must leave a message; one that registers must also unregister
// from the same tree, and what remains must serialize to text that parses.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view script(reinterpret_cast<const char*>(data), size);
    const RegistryReplacements replacements = {{"MODULE", "/usr/lib/tavisto/libfuzz.so"}, {"APPID", "{X}"}};
    RegistryTree tree;
    std::string error;
    HRESULT hr = ApplyRegistryScript(tree, script, replacements, true, &error);
    if (FAILED(hr)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (FAILED(ApplyRegistryScript(tree, script, replacements, false, &error))) std::abort();
    // Only parsing is checked here; the tree read back is not compared with the first.
    auto back = RegistryTree::Parse(tree.Serialize());
    if (!back) std::abort();
    return 0;
}

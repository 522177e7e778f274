// tessel-shipped-content: writes the content this program ships that is
// made at build time into a program data folder: "Preloaders" and the
// components' parts under "Component/Objects".
//
//   tessel-shipped-content [--registry FILE] FOLDER
//
// The object model is reached through the registry (the user's, or FILE).
// Exit status 0 on success, 1 on failure, 2 for bad usage.

#include <cstdio>
#include <filesystem>
#include <string>

#include "Tessel/export/shipped_content.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"

int main(int argc, char** argv) {
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--registry" && i + 1 < argc) {
            SetRegistryFile(std::filesystem::absolute(argv[++i]));
        } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
            folder = arg;
        } else {
            std::fprintf(stderr, "usage: tessel-shipped-content [--registry FILE] FOLDER\n");
            return 2;
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: tessel-shipped-content [--registry FILE] FOLDER\n");
        return 2;
    }
    CoInitialize(nullptr);
    const std::filesystem::path root(folder);
    HRESULT hr = WritePreloaders(root / "Preloaders");
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s: cannot write the preloaders: 0x%08X\n", folder.c_str(), static_cast<unsigned>(hr));
    } else {
        hr = WriteComponentParts(root / "Component" / "Objects");
        if (FAILED(hr))
            std::fprintf(stderr, "%s: cannot write the components: 0x%08X\n", folder.c_str(),
                         static_cast<unsigned>(hr));
    }
    CoUninitialize();
    return FAILED(hr) ? 1 : 0;
}

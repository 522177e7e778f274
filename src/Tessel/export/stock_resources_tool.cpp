// tessel-stock-resources: writes the stock resources this program ships
// (buttons, shapes, pictures and sounds) into a "Default" folder.
//
//   tessel-stock-resources [--registry FILE] FOLDER
//
// The object model is reached through the registry (the user's, or FILE).
// Exit status 0 on success, 1 on failure, 2 for bad usage.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Tessel/export/stock_resources.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"

int main(int argc, char** argv) {
    const std::vector<std::string> paths = ReadWriterArguments(argc, argv);
    if (paths.size() != 1) {
        std::fprintf(stderr, "usage: tessel-stock-resources [--registry FILE] FOLDER\n");
        return 2;
    }
    CoInitialize(nullptr);
    const HRESULT hr = WriteStockResources(paths[0]);
    CoUninitialize();
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s: cannot write the stock resources: 0x%08X\n", paths[0].c_str(),
                     static_cast<unsigned>(hr));
        return 1;
    }
    return 0;
}

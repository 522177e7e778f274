// tessel-album-template: writes the page-flip album template this program
// ships into a folder.
//
//   tessel-album-template [--registry FILE] FOLDER
//
// The object model is reached through the registry (the user's, or FILE).
// Exit status 0 on success, 1 on failure, 2 for bad usage.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Tessel/export/album_template.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"

int main(int argc, char** argv) {
    const std::vector<std::string> paths = ReadWriterArguments(argc, argv);
    if (paths.size() != 1) {
        std::fprintf(stderr, "usage: tessel-album-template [--registry FILE] FOLDER\n");
        return 2;
    }
    const std::string& folder = paths[0];
    CoInitialize(nullptr);
    const HRESULT hr = WriteAlbumTemplate(folder);
    CoUninitialize();
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s: cannot write the album template: 0x%08X\n", folder.c_str(), static_cast<unsigned>(hr));
        return 1;
    }
    return 0;
}

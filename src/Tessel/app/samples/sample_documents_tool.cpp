// tessel-sample-documents: writes the sample documents this program ships.
//
//   tessel-sample-documents [--registry FILE] FOLDER
//
// The effect plug-ins are reached through the registry (the user's, or
// FILE). Exit status 0 on success, 1 on failure, 2 for bad usage.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Tessel/app/samples/sample_documents.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"

int main(int argc, char** argv) {
    const std::vector<std::string> paths = ReadWriterArguments(argc, argv);
    if (paths.size() != 1) {
        std::fprintf(stderr, "usage: tessel-sample-documents [--registry FILE] FOLDER\n");
        return 2;
    }
    // New documents take the program's defaults, never those of whoever
    // builds: a profile of its own that goes afterwards.
    std::error_code ec;
    std::filesystem::create_directories(paths[0], ec);
    const std::filesystem::path profile = std::filesystem::path(paths[0]) / ".samples-profile.ini";
    GetAppProfile().SetPath(profile);
    CoInitialize(nullptr);
    std::string error;
    const bool written = WriteSampleDocuments(paths[0], error);
    CoFreeUnusedLibraries();
    CoUninitialize();
    std::filesystem::remove(profile, ec);
    if (!written) {
        std::fprintf(stderr, "%s: cannot write the sample documents: %s\n", paths[0].c_str(), error.c_str());
        return 1;
    }
    return 0;
}

// tessel-banner-templates: writes the banner templates this program ships.
//
//   tessel-banner-templates [--registry FILE] FOLDER
//
// The effect plug-ins and the object model are reached through the registry
// (the user's, or FILE). Exit status 0 on success, 1 on failure, 2 for bad
// usage.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Tessel/app/banners/banner_writer.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/export/tool_export_session.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/stage_hooks.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"

int main(int argc, char** argv) {
    const std::vector<std::string> paths = ReadWriterArguments(argc, argv);
    if (paths.size() != 1) {
        std::fprintf(stderr, "usage: tessel-banner-templates [--registry FILE] FOLDER\n");
        return 2;
    }
    // New documents and the export take the program's defaults, never
    // those of whoever builds: a profile of its own that goes afterwards.
    std::error_code ec;
    std::filesystem::create_directories(paths[0], ec);
    const std::filesystem::path profile = std::filesystem::path(paths[0]) / ".banners-profile.ini";
    GetAppProfile().SetPath(profile);
    CoInitialize(nullptr);
    std::string error;
    bool written = false;
    {
        const CToolExportSession session;
        InstallDocumentStageHooks();
        written = WriteBannerTemplates(paths[0], error);
        SetElementOutlineHooks({});
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
    std::filesystem::remove(profile, ec);
    if (!written) {
        std::fprintf(stderr, "%s: cannot write the banner templates: %s\n", paths[0].c_str(), error.c_str());
        return 1;
    }
    return 0;
}

#pragma once
// The process-wide set-up of the editing benchmarks: a private folder holding
// the registry file and the profile, the component runtime with the
// object-model classes, the start-up signals and the document's stage hooks.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "Tessel/core/signals/signals.h"
#include "Tessel/editor/stage/element_outline.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"

// The folder, set up on the first call of the process and removed at exit.
inline std::filesystem::path BenchEnvironmentFolder() {
    static const std::filesystem::path folder = [] {
        static std::filesystem::path path = std::filesystem::temp_directory_path() / ("bench-edit-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        });
        SetRegistryFile(path / "registry.reg");
        GetAppProfile().SetPath(path / "profile.ini");
        CoInitialize(nullptr);
        RegisterTesselComClasses();
        RegisterStartupSignals();
        InstallDocumentStageHooks();
        return path;
    }();
    return folder;
}

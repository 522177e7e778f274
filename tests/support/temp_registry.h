/*
 * Points the registry at a new file for the object's lifetime. The destructor sets an empty path,
 * not the earlier one, so nested objects do not restore each other.
 */
#pragma once
// A registry file of its own for one test, in a fresh temporary folder.

#include <filesystem>
#include <random>
#include <string>

#include "platform/registry/registry.h"

class TempRegistry {
public:
    TempRegistry() {
        std::random_device random;
        folder_ = std::filesystem::temp_directory_path() / ("tessel-registry-test-" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
        file_ = folder_ / "registry.reg";
        SetRegistryFile(file_);
    }
    ~TempRegistry() {
        SetRegistryFile({});
        // With an error code passed in, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    const std::filesystem::path& File() const { return file_; }
    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_, file_;
};

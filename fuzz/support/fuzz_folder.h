#pragma once
// A private work folder for a fuzz target's files: made on first use, removed
// with everything in it when the process ends normally (libFuzzer ends its
// runs with exit()). In memory, it lies on the machine's memory file system
// when there is one: a target that writes, renames and reads files in every
// run then waits on no disk.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz_support {

inline const std::filesystem::path& WorkFolder(const char* prefix, bool inMemory = false) {
    static std::filesystem::path folder;
    if (folder.empty()) {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) base = "/tmp";
        if (inMemory && std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0)
            base = "/dev/shm";
        std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) {
            folder = pattern;
        } else {
            folder = base / (std::string(prefix) + "-" + std::to_string(::getpid()));
            std::filesystem::create_directories(folder, error);
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
    }
    return folder;
}

}  // namespace fuzz_support

#pragma once
// Files and folders a benchmark program makes under the temporary folder,
// removed when the program ends, so that no run leaves one behind.

#include <filesystem>
#include <system_error>
#include <vector>

namespace bench_support {

// `path` (a file, or a folder with all it holds), removed when the program
// ends; returned as given. Call it before the program's other set-up keeps
// the path (a registry or profile file in the folder): what is set up
// later is torn down first, and may write its file on the way out.
inline std::filesystem::path RemovedAtExit(std::filesystem::path path) {
    struct Removed {
        std::vector<std::filesystem::path> paths;
        ~Removed() {
            for (const std::filesystem::path& kept : paths) {
                std::error_code ignored;
                std::filesystem::remove_all(kept, ignored);
            }
        }
    };
    static Removed removed;
    removed.paths.push_back(path);
    return path;
}

}  // namespace bench_support

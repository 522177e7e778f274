// Linked into every fuzz target: the target runs with a temporary folder of
// its own. Before libFuzzer starts, TMPDIR points to a new folder in the
// temporary folder the target was given (so what the code under test puts
// there, such as the program's private temporary folder, lands in it), and
// the folder goes with everything in it when the process ends normally.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
}

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
}

const bool g_made = [] {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return false;
    std::string pattern = (base / "tessel-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return false;
    Folder() = pattern;
    ::setenv("TMPDIR", pattern.c_str(), 1);
    std::atexit(RemoveFolder);
    return true;
}();

}  // namespace

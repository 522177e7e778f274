#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // Without HOME, the account's home from the user database; never a
    // shared folder, where others could plant settings under our names.
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return found->pw_dir;
    return GetPrivateTempDirectory();
}

// The first set variable of the two, else home / fallback.
fs::path BaseFolder(const char* override, const char* xdg, const char* fallback) {
    if (const char* v = std::getenv(override); v && *v) return v;
    if (const char* v = std::getenv(xdg); v && *v && fs::path(v).is_absolute()) return v;
    return HomeDirectory() / fallback;
}

fs::path Ensure(fs::path dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

// A real directory (not a link) of this user that only this user can enter,
// and that this user can use.
bool IsPrivateDirectory(const fs::path& dir) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 && (st.st_mode & 0700) == 0700;
}

fs::path MakePrivateTempDirectory() {
    fs::path parent;
    if (const char* v = std::getenv("TESSEL_TEMP_HOME"); v && *v) {
        parent = v;
        std::error_code ec;
        fs::create_directories(parent, ec);
    } else if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v && IsPrivateDirectory(v)) {
        parent = v;
    } else {
        parent = fs::temp_directory_path();
    }
    fs::path dir = parent / ("tavisto-" + std::to_string(geteuid()));
    if (mkdir(dir.c_str(), 0700) == 0)
        chmod(dir.c_str(), 0700);  // a restrictive umask may have taken the owner's rights
    else if (errno != EEXIST)
        throw std::runtime_error("cannot create temporary folder " + dir.string() + ": " + std::strerror(errno));
    if (!IsPrivateDirectory(dir)) {
        // Someone else holds the predictable name: take a fresh random one.
        std::string pattern = (parent / "tavisto-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a private temporary folder in " + parent.string());
        chmod(pattern.c_str(), 0700);
        dir = pattern;
    }
    return dir;
}

}  // namespace

fs::path GetUserConfigDirectory() {
    return Ensure(BaseFolder("TESSEL_CONFIG_HOME", "XDG_CONFIG_HOME", ".config") / "Kalimbrex");
}

fs::path GetUserDataDirectory() {
    return Ensure(BaseFolder("TESSEL_DATA_HOME", "XDG_DATA_HOME", ".local/share") / "tavisto");
}

fs::path GetUserCacheDirectory() {
    return Ensure(BaseFolder("TESSEL_CACHE_HOME", "XDG_CACHE_HOME", ".cache") / "tavisto");
}

fs::path GetPrivateTempDirectory() {
    // Checked on every call: a folder removed meanwhile is made again.
    static std::mutex lock;
    static fs::path cached;
    std::lock_guard guard(lock);
    if (!cached.empty() && IsPrivateDirectory(cached)) return cached;
    cached = MakePrivateTempDirectory();
    return cached;
}

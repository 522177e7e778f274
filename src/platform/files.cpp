/*
 * Locates the program's own files, names and creates files and folders, replaces files by writing
 * beside them and renaming, and starts other programs. Path lookups build on GetAppDirectory,
 * which prefers an environment setting over the executable's folder. Saving can be split into
 * steps: CheckFileWritable tests the target up front, the caller writes a separate file, and
 * MoveFileIntoPlace renames it over the target. ReplaceFileContents does the whole job in one call
 * for bytes already in memory.
 */
#include "platform/files.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/folders.h"

namespace fs = std::filesystem;

std::string GetProgramPath() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

namespace {

// Keeps a lone "/", so the root does not turn into an empty path.
std::string StripTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string ExecutableDirectory() {
    const std::string exe = GetProgramPath();
    if (exe.empty()) {
        std::error_code ec;
        return StripTrailingSlashes(fs::current_path(ec).string());
    }
    // The folder of "/prog" is the root; cut at the last '/' as for any file,
    // so that GetAppDirectory() + "/name" still names "/name".
    return exe.substr(0, exe.rfind('/'));
}

// Tries the private temporary folder, then the user's cache folder, then the app directory; a
// runtime_error from one moves on to the next.
std::string TemporaryFolder() {
    try {
        return GetPrivateTempDirectory().string();
    } catch (const std::runtime_error&) {
    }
    try {
        return GetUserCacheDirectory().string();
    } catch (const std::runtime_error&) {
        return GetAppDirectory();
    }
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;  // a dangling symbolic link exists as a name
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

std::string GetAppDirectory() {
    // Read anew on each call, so a change to the variable takes effect; only the executable's
    // folder is cached. An empty value counts as unset.
    if (const char* dir = std::getenv("TESSEL_APP_DIR"); dir && *dir) return StripTrailingSlashes(dir);
    static const std::string cached = ExecutableDirectory();
    return cached;
}

// Looks beside the program first and otherwise names the path under the sibling share folder,
// whether or not it exists there. Leading slashes must go, because joining an absolute path with
// `/` would discard the app directory.
std::string GetProgramDataPath(std::string_view relative) {
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    const fs::path app(GetAppDirectory());
    std::error_code ec;
    fs::path beside = (app / relative).lexically_normal();
    if (fs::exists(beside, ec)) return StripTrailingSlashes(beside.string());
    return StripTrailingSlashes((app / ".." / "share" / "tavisto" / relative).lexically_normal().string());
}

// Counts up from 0 until a name is free, giving "~0.tmp", "~1.tmp" and so on by default. The file
// is normally left behind, empty and readable by its owner only, so that the name stays taken; the
// caller has to remove it.
std::string GetUniqueFileName(const char* folder, const char* prefix, const char* extension) {
    std::string base = folder && *folder ? std::string(folder) : TemporaryFolder();
    if (base.empty() || base.back() != '/') base += '/';
    base += prefix ? prefix : "~";
    const std::string suffix = std::string(".") + (extension ? extension : "tmp");
    for (int n = 0;; ++n) {
        std::string name = base + std::to_string(n) + suffix;
        // Ends the search before ++n could overflow; this last name is returned untested.
        if (n == INT_MAX) return name;
        // O_EXCL makes the test and the creation one step, so two processes cannot both get the
        // same name.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // The folder refuses new files: the first free name, not reserved.
        if (errno != EEXIST && !Exists(name)) return name;
    }
}

std::string GetPathDirectory(std::string_view path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // For "/name" the directory is the root itself, not an empty string, which stands for a path
    // without a slash.
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string GetFileNamePart(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Accepts absolute paths only. For "/a/b/c" it ensures "/a", then "/a/b", then the full path, and
// stops at the first failure; folders made until then remain.
bool CreateDirectoryPath(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.find("//") != std::string_view::npos) return false;
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    auto ensure = [](const std::string& dir) {
        if (IsDirectory(dir)) return true;
        // Another thread or process may create it at the same moment.
        return ::mkdir(dir.c_str(), 0777) == 0 || (errno == EEXIST && IsDirectory(dir));
    };
    for (std::size_t slash = path.find('/', 1); slash != std::string_view::npos; slash = path.find('/', slash + 1))
        if (!ensure(std::string(path.substr(0, slash)))) return false;
    return ensure(std::string(path));
}

bool IsReservedDeviceName(std::string_view path) {
    std::size_t separator = path.find_last_of("/\\");
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    // Cuts at the last dot, so "con.txt" is matched as "con".
    if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    if (name.size() != 3) return false;
    std::string upper{UpperAscii(name[0]), UpperAscii(name[1]), UpperAscii(name[2])};
    return upper == "AUX" || upper == "PRN" || upper == "NUL" || upper == "CON";
}

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes, so the loop goes on with the rest; EINTR is
        // simply retried.
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// Returns 0 or an errno value. An existing file is opened without O_TRUNC, so its contents stay;
// for a missing one the folder must allow new entries.
int CheckFileWritable(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return EISDIR;
        // O_NONBLOCK keeps the open from hanging on a pipe that has no reader.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return errno;
        ::close(fd);
        // A device or pipe cannot take a rename; nothing is written to it.
        return S_ISREG(info.st_mode) ? 0 : EINVAL;
    }
    if (errno != ENOENT) return errno;
    std::string folder = GetPathDirectory(path);
    if (folder.empty()) folder = ".";
    if (::stat(folder.c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

// The new file takes the permissions of the one it replaces, or the usual default for a new file,
// such as 0644 under a umask of 022. If every attempt fails, `written` is deleted, so the caller
// cannot retry with it.
bool MoveFileIntoPlace(const std::string& written, const std::string& target, int attempts) {
    struct stat info;
    if (::stat(target.c_str(), &info) == 0) {
        ::chmod(written.c_str(), info.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(written.c_str(), 0666 & ~mask);
    }
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (::rename(written.c_str(), target.c_str()) == 0) return true;
    }
    // unlink may overwrite errno, so the rename's error is saved for the caller.
    const int error = errno;
    ::unlink(written.c_str());
    errno = error;
    return false;
}

bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes) {
    // The temporary file sits in the target's folder because rename cannot cross file systems;
    // readers see either the old contents or the new.
    std::string pattern = path.string() + ".XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // Flushed before the rename, so that the new name does not reach the disk ahead of its data.
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close stands first so that it runs even when writing has failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(pattern.c_str(), path.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return false;
    }
    return true;
}



// `path` is passed to execv, which does not search PATH. True means that the exec succeeded, not
// that the program went on to run well.
bool StartDetachedProgram(const std::string& path, const std::vector<std::string>& arguments) {
    if (path.empty()) return false;
    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer into `words`, which must not change from here on.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // A pipe tells whether the program started: its write end closes on a successful exec, or
    // carries the exec's error. Between fork and exec only async-signal-safe calls are made.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // The middle process leaves at once, so the program is nobody's child to wait for.
        ::setsid();
        const pid_t program = ::fork();
        if (program > 0) ::_exit(0);
        if (program == 0) ::execv(argv[0], argv.data());
        // Reached when the second fork or the exec fails; either error goes into the pipe.
        const int error = errno;
        ssize_t ignored = ::write(report[1], &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    // Reaps the middle process, which exits at once, so this wait is short.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    // This works only because the parent has closed its own write end; otherwise the read would
    // never see end of file.
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // Zero bytes mean that the exec closed the pipe; an errno value arriving means failure.
    return got == 0;
}

#pragma once
// Helpers for file names and folders. Paths are POSIX paths ('/'
// separators) held as UTF-8 text. All functions are safe on any thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The folder of the program's read-only resources, without a trailing '/':
// the folder of the running executable, or the value of TESSEL_APP_DIR when
// that is set (tests use this). The executable's folder is looked up once.
std::string GetAppDirectory();

// Where the program's data of the relative path lives ("help/index.htm",
// "Component/Objects", "Preloaders"): beside the program when it is there (a
// build tree, or a program unpacked into one folder), else under the
// install's share/tavisto (the program in <prefix>/bin). Without a trailing
// '/'; the installed place when neither exists, so messages name where the
// data belongs.
std::string GetProgramDataPath(std::string_view relative);

// A path that did not exist: folder + '/' (added when missing) + prefix + n +
// '.' + extension with the smallest n from 0 upward. A null or empty folder
// means the private temporary folder (GetPrivateTempDirectory; when that
// cannot be had the per-user cache folder, then the program folder); prefix
// defaults to "~", extension to "tmp". The name is reserved by creating it as an empty file (mode 0600,
// never through a symbolic link), so two callers never get the same name and
// nobody can slip a file in under it; the caller writes over it or deletes
// it. When the folder does not allow creating files the first free name is
// returned without a file. The search ends at n = 2147483647, whose name is
// returned whether it exists or not.
std::string GetUniqueFileName(const char* folder = nullptr, const char* prefix = nullptr,
                              const char* extension = nullptr);

// The path without its last component ("/a/b/c.txt" -> "/a/b", "/a/b/" ->
// "/a/b"); the root stays "/", a bare name gives "".
std::string GetPathDirectory(std::string_view path);

// The last component of the path: everything after the last '/' (the whole
// path when it has none; "" when it ends with '/').
std::string GetFileNamePart(std::string_view path);

// Creates every missing folder of an absolute path, from the root down.
// False for a path that is not absolute or holds a control character or two
// '/' in a row, and when a component exists as something other than a
// folder or cannot be created. Folders created earlier in the walk stay.
bool CreateDirectoryPath(std::string_view path);

// True when the last component of the path, without its extension (from its
// last '.'), is a reserved device name of other systems: "AUX", "PRN", "NUL"
// or "CON" in any case. Both '/' and '\' separate components here, so names
// taken from scripts written on other systems are checked as well.
bool IsReservedDeviceName(std::string_view path);

// Why the file cannot be written over, as an errno value; 0 when it can.
// An existing target must be a regular file that this process may open for
// writing (it is opened, never truncated): EISDIR for a folder, EINVAL for a
// device or pipe, else the open's error. A new target needs an existing
// folder that this process may create files in (ENOENT, ENOTDIR, EACCES).
int CheckFileWritable(const std::string& path);

// Renames a finished file over the target (both in one folder, so the
// target is replaced at once and never deleted first). The file takes the
// permissions of the file it replaces, or those of a new file under the
// umask. Tries the rename up to `attempts` times, a millisecond apart. On
// failure the written file is removed, the target is untouched, errno tells
// why, and the result is false.
bool MoveFileIntoPlace(const std::string& written, const std::string& target, int attempts);

// Replaces the file's contents as one step: writes a new sibling file (mode
// 0600), flushes it to disk and renames it over the path, so a crash never
// leaves a half-written file. False, with the old file untouched, on failure.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);

// The running program's own file, or "" when it cannot be found.
std::string GetProgramPath();

// Starts the program with the arguments as a process of its own that outlives
// this one (no shell; nothing waits for it). False when it could not start.
bool StartDetachedProgram(const std::string& path, const std::vector<std::string>& arguments);

/*
 * Tests path text and works on folders and files through POSIX calls. EnsureDirectoryExists joins
 * the parts: it checks the path, accepts a folder that is there, asks through the message sink,
 * makes the folder and reports a failure. Its failures, other than a No from the user, leave the
 * reason in errno.
 */
#include "Tessel/ui/core/file_helpers.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Tessel/model/commands/message_sink.h"
#include "platform/files.h"
#include "platform/string_table.h"

bool IsValidPath(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    char previous = 0;
    for (char c : path) {
        // Taken as unsigned because UTF-8 bytes from 0x80 up would be negative in a signed char
        // and pass for control characters.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::strchr(":*?\"<>|", c) != nullptr) return false;
        if (c == '/' && previous == '/') return false;
        previous = c;
    }
    return true;
}

bool IsValidFileName(std::string_view name) {
    if (name.empty()) return false;
    return name.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
}

bool AskYesNoQuestion(const std::string& text, bool defaultYes) {
    if (auto* questions = dynamic_cast<IQuestionSink*>(GetMessageSink()))
        return questions->AskYesNo(text, MessageBoxType::Warning, defaultYes);
    return false;
}

namespace {
void ReportCreateFailure(int error) {
    ShowMessage(FormatStringId(50002, std::strerror(error)), MessageBoxType::Error);
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
}  // namespace

bool EnsureDirectoryExists(const std::string& path, bool ask) {
    if (!IsValidPath(path)) {
        errno = ENOTDIR;
        if (ask) ReportCreateFailure(ENOTDIR);
        return false;
    }
    if (IsDirectory(path)) return true;
    if (ask && !AskYesNoQuestion(FormatStringId(50001, path))) return false;
    if (CreateDirectoryPath(path)) return true;
    // Kept before the message is shown, since showing it may change errno; it is put back
    // afterwards.
    int error = errno ? errno : EACCES;
    if (ask) ReportCreateFailure(error);
    errno = error;
    return false;
}

bool RemoveFile(const std::string& path, bool clearReadOnly) {
    if (clearReadOnly) {
        struct stat info {};
        // lstat looks at the name itself, so a symbolic link is left alone; chmod would follow it
        // and change the file it points to.
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR))
            ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
    }
    return ::unlink(path.c_str()) == 0;
}

bool IsFolderWritable(const std::string& folder) {
    if (folder.empty()) return false;
    std::string base = folder.back() == '/' ? folder : folder + "/";
    for (int n = 0; n < 1000; ++n) {
        std::string name = base + "~" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
        // O_EXCL makes open fail on a name already taken, so no existing file is opened or
        // deleted. EEXIST moves on to the next number; another error ends the test.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(name.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

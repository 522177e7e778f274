/*
 * Runs one SWF export from the user-interface thread: it checks the movie, reserves a temporary
 * file beside the target, starts a worker thread on it and waits in the modal progress dialog
 * until the worker ends that dialog. The worker gets its orders through a parameter block in this
 * frame, so the thread is joined before anything the block points to goes. Success moves the
 * temporary file over the target; a stop or failure of the worker deletes it. Album documents take
 * their worker from the installed hooks in place of the caller's.
 */
#include "Tessel/export/export_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/effects/build.h"
#include "Tessel/export/export_thread.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/template_info.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/publish/compile/output_pane.h"
#include "platform/files.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned kTooManyFramesMessage = 496;
constexpr unsigned kExportTitle = 193;
constexpr unsigned kExportingText = 194;
constexpr unsigned kExportFailedMessage = 465;
constexpr int kMoveAttempts = 3;
constexpr const char* kAlbumScenesMessage =
    "An album needs at least two scenes: the first is its front cover and the last its back cover.";
constexpr const char* kAlbumHeightMessage = "The pages of an album must be at least 80 pixels high.";
// The index lists a content page every 40 pixels below a 40-pixel margin.
constexpr std::int32_t kAlbumMinimumPageHeight = 80;

AlbumExportHooks g_albumHooks;
[[maybe_unused]] const bool g_albumHooksRegistered =
    RegisterInstallable("SetAlbumExportHooks", [] { return g_albumHooks.worker == nullptr; });

// Album documents: the reason the movie cannot be a book, or empty.
std::string CheckAlbum(const CMovie& movie) {
    // The front and the back cover are scenes of their own, so one scene cannot serve as both.
    if (movie.scenes.size() < 2) return kAlbumScenesMessage;
    if (movie.height < kAlbumMinimumPageHeight) return kAlbumHeightMessage;
    return {};
}

}  // namespace

void SetAlbumExportHooks(const AlbumExportHooks& hooks) { g_albumHooks = hooks; }

void ReportFileError(const std::string& path, int error) {
    ShowMessage(FormatText("Cannot write the file %s.\r\n%s", path, std::strerror(error)), MessageBoxType::Error);
}

std::string PrepareExportFile(const std::string& target, const char* prefix) {
    // Tested first, so that a target that cannot be written is refused before a temporary file
    // exists.
    if (const int error = CheckFileWritable(target)) {
        ReportFileError(target, error);
        return {};
    }
    const std::string directory = GetPathDirectory(target);
    const char* folder = directory.empty() ? "." : directory.c_str();
    const std::string written = GetUniqueFileName(folder, prefix, "tmp");
    struct stat reserved;
    // lstat does not follow a symbolic link, so the name passes only when the reserved entry
    // itself is a regular file. An empty name, or one with nothing on disk, is reported as a
    // refused permission.
    if (written.empty() || ::lstat(written.c_str(), &reserved) != 0 || !S_ISREG(reserved.st_mode)) {
        // The folder does not allow creating the file.
        ReportFileError(target, EACCES);
        return {};
    }
    return written;
}

bool MoveExportIntoPlace(const std::string& written, const std::string& target) {
    if (MoveFileIntoPlace(written, target, kMoveAttempts)) return true;
    // errno is read as the argument, straight after the failed move, before building the message
    // can change it.
    ReportFileError(target, errno);
    return false;
}

bool ExportSwfMovieWith(void* parent, const char* path, int compress, int preview, ExportThreadProc worker) {
    CTesselDoc* document = GetDocument();
    CMovie* movie = document ? document->GetMovie() : nullptr;
    if (!movie || !path || !*path) return false;
    // 65,535 frames pass, 65,536 do not: the frame count in an SWF header has 16 bits.
    if (movie->GetTotalFrameCount() > kMaxExportFrames) {
        ShowMessage(LoadStringId(kTooManyFramesMessage), MessageBoxType::Error);
        return false;
    }
    if (IOutputPane* pane = GetOutputPane()) pane->ClearAll();
    if (CSerializeContext* context = CSerializeContext::Instance(); context && context->GetCurrentLibrary())
        context->GetCurrentLibrary()->ClearCharacterIds();

    const CTemplateInfo* templateInfo = document->GetTemplateInfo();
    if (templateInfo && templateInfo->GetKind() == CTemplateInfo::kAlbum) {
        // The page-flip album has a worker of its own; a movie that cannot be
        // a book is refused before any file exists.
        if (!g_albumHooks.worker) {
            ShowMessage(LoadStringId(kExportFailedMessage), MessageBoxType::Error);
            return false;
        }
        if (const std::string reason = CheckAlbum(*movie); !reason.empty()) {
            ShowMessage(reason, MessageBoxType::Error);
            return false;
        }
        worker = g_albumHooks.worker;
    }

    const std::string target(path);
    const std::string written = PrepareExportFile(target, "~swf");
    if (written.empty()) return false;

    std::unique_ptr<CDlgProgress> dialog =
        CreateProgressDialog(parent, LoadStringId(kExportTitle), LoadStringId(kExportingText));
    if (!dialog) {
        // No dialog, no worker: nothing would end the wait.
        std::remove(written.c_str());
        ShowMessage(LoadStringId(kExportFailedMessage), MessageBoxType::Error);
        return false;
    }
    CExportThreadParams params;
    params.progressDialog = dialog.get();
    // Points into the string written, which must stay unchanged until the worker is joined.
    params.path = written.c_str();
    params.compress = compress;
    params.preview = preview;

    // The worker builds effects through the engine's hook.
    InstallEffectBuilder();
    // Runs before the thread exists, so it can change the movie without the worker reading it at
    // the same time.
    if (worker == g_albumHooks.worker && g_albumHooks.prepare) g_albumHooks.prepare(*movie);
    std::thread thread;
    try {
        // A thread that cannot be started throws. Nobody would then end the dialog, so RunModal
        // must not be reached.
        thread = std::thread(worker, &params);
    } catch (const std::system_error&) {
        std::remove(written.c_str());
        ShowMessage(LoadStringId(kExportFailedMessage), MessageBoxType::Error);
        return false;
    }
    const int result = dialog->RunModal();
    // The worker's last action ended the dialog; it has nothing left to do.
    thread.join();
    dialog.reset();

    // The worker may have written part of the file, so it is deleted and the target keeps its old
    // contents.
    if (result != CDlgProgress::kCompleted) {
        std::remove(written.c_str());
        return false;
    }
    return MoveExportIntoPlace(written, target);
}

bool ExportSwfMovie(void* parent, const char* path, int compress, int preview) {
    return ExportSwfMovieWith(parent, path, compress, preview, &SwfExportThreadProc);
}

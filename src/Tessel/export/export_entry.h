#pragma once
// The one door through which every command that writes an SWF file of the
// document goes: it refuses movies longer than 65,535 frames, empties the
// Output pane, makes sure the target can be written, shows the progress
// dialog and lets the SWF export thread do the work.
//
// The movie is written into a new file beside the target and renamed over
// the target only when the export ends with OK, so a failed or cancelled
// export leaves the previous file as it was. Runs on the user-interface
// thread; one export at a time.

#include <cstdint>
#include <string>

class CDlgProgress;
class CMovie;

// What the export entry hands to the worker thread. It lives in the entry's
// frame until the modal dialog has returned, which the worker causes as its
// very last action.
struct CExportThreadParams {
    CDlgProgress* progressDialog = nullptr;
    // The file the worker writes (UTF-8 path).
    const char* path = nullptr;
    // Non-zero: a compressed body (honoured from SWF version 6 on).
    int compress = 0;
    // 1 for the preview command; carried for the workers.
    int preview = 0;
};

// A worker thread's procedure; it ends the dialog as its last action.
using ExportThreadProc = int (*)(CExportThreadParams* params);

// The largest number of frames an SWF file holds.
constexpr std::int64_t kMaxExportFrames = 0xFFFF;

// True when the worker ended the dialog with OK (1) and the file is in
// place; false in every other case, after the reason was reported where
// there is one. parent is the dialog's parent window (may be null).
bool ExportSwfMovie(void* parent, const char* path, int compress, int preview);

// The worker of page-flip album documents and what it needs done on the
// user-interface thread before it starts; installed by the album export
// (InstallAlbumExport). Without it album documents are refused.
struct AlbumExportHooks {
    ExportThreadProc worker = nullptr;
    void (*prepare)(CMovie& movie) = nullptr;
};
// Process-wide: the album export is a library above the export entry, which
// cannot include it; InstallAlbumExport fills this once at start-up.
void SetAlbumExportHooks(const AlbumExportHooks& hooks);

// ExportSwfMovie with the given worker in place of the SWF export thread.
bool ExportSwfMovieWith(void* parent, const char* path, int compress, int preview, ExportThreadProc worker);

// Checks that the target can be written without touching its contents (an
// existing file is opened for writing, not truncated) and reserves a new
// file beside it, named with the prefix, for the worker. Empty after
// reporting the reason.
std::string PrepareExportFile(const std::string& target, const char* prefix);
// Renames the written file over the target. False after reporting.
bool MoveExportIntoPlace(const std::string& written, const std::string& target);
// The file error the user sees when the target cannot be written.
void ReportFileError(const std::string& path, int error);

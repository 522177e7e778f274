/*
 * Runs a bitmap export's worker on a second thread while a modal progress dialog holds the calling
 * one, and gives that worker its walk over the movie's frames. RunBitmapExport reserves a file,
 * prepares the content, starts the worker, waits for it and then keeps or removes the file. The
 * two threads share the CBitmapExportParams, which live on the entry's stack until the worker is
 * joined, and the walk's cancel flag.
 */
#include "Tessel/export/bitmap_export.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/effects/build.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/frame_composition.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned kExportTitle = 509;
constexpr unsigned kStopQuestion = 517;
constexpr unsigned kExportFailedMessage = 465;

IBitmapExportDialogs* g_dialogs = nullptr;
[[maybe_unused]] const bool g_dialogsRegistered =
    RegisterInstallable("SetBitmapExportDialogs", [] { return g_dialogs == nullptr; });

// Yes/No with No the default; without a sink that can ask, the export goes
// on.
bool AskToStop() {
    const std::string text = LoadStringId(kStopQuestion);
    if (auto* questions = dynamic_cast<IQuestionSink*>(GetMessageSink()))
        return questions->AskYesNo(text, MessageBoxType::Warning, false);
    return false;
}

}  // namespace

void SetBitmapExportDialogs(IBitmapExportDialogs* dialogs) { g_dialogs = dialogs; }
IBitmapExportDialogs* GetBitmapExportDialogs() { return g_dialogs; }

// An error of 0 is reported as EIO, so the message still has a failure to describe.
void ReportWriteError(const std::string& path, int error) { ReportFileError(path, error ? error : EIO); }

int RunBitmapExport(void* parent, const std::string& target, const char* prefix,
                    const std::function<void(CBitmapExportParams&)>& worker) {
    CTesselDoc* document = GetDocument();
    CMovie* movie = document ? document->GetMovie() : nullptr;
    if (!movie || target.empty()) return 0;
    const std::string written = PrepareExportFile(target, prefix);
    if (written.empty()) return CDlgProgress::kStopped;
    // The worker draws element content it must not build itself, with
    // paints of its own.
    CPaintCopies paints;
    // Must finish before the thread starts, because the worker draws from this content and these
    // paints.
    PrepareFrameContent(*movie, &paints);

    std::unique_ptr<CDlgProgress> dialog = CreateProgressDialog(parent, LoadStringId(kExportTitle), std::string());
    CBitmapExportParams params;
    params.dialog = dialog.get();
    params.movie = movie;
    params.path = written;
    params.paints = &paints;
    InstallEffectBuilder();
    std::thread thread;
    try {
        // Captures locals by reference, which holds only because the function joins the thread
        // before it returns.
        thread = std::thread([&params, &worker] { worker(params); });
    } catch (const std::system_error&) {
        // No worker ran, so only the reserved file has to go; the target has not been touched.
        std::remove(written.c_str());
        ShowMessage(LoadStringId(kExportFailedMessage), MessageBoxType::Error);
        return CDlgProgress::kStopped;
    }
    const int result = dialog->RunModal();
    // The dialog is destroyed only after the join, since the worker reaches it through params. The
    // join also makes the worker's write to the plain bool failed visible to the test below.
    thread.join();
    dialog.reset();
    if (params.failed) {
        std::remove(written.c_str());
        return CDlgProgress::kStopped;
    }
    if (!MoveExportIntoPlace(written, target)) {
        std::remove(written.c_str());
        return CDlgProgress::kStopped;
    }
    // A user's stop arrives here as well: the shorter file has been moved into place and the
    // result is still 2.
    return result;
}

int ForEachMovieFrame(CMovie& movie, CDlgProgress* dialog,
                      const std::function<bool(const CScene& scene, int frame, int movieFrame)>& frame,
                      int fromPercent, int toPercent) {
    std::atomic<bool> cancel{false};
    dialog->SetCancelFlag(&cancel);
    const std::int64_t total = movie.GetTotalFrameCount();
    int result = CDlgProgress::kCompleted;
    int start = 0;
    int done = 0;
    dialog->SetPercent(fromPercent);
    for (const auto& scene : movie.scenes) {
        // The inner break leaves only the current scene, so this test ends the walk.
        if (result != CDlgProgress::kCompleted) break;
        const int n = scene->GetFrameCount(false);
        for (int k = 0; k < n; ++k) {
            if (!frame(*scene, k, start + k)) {
                result = CDlgProgress::kStopped;
                break;
            }
            // Tested after the frame is done, so a stopped export includes that frame. The
            // exchange clears the press: after a No the walk goes on, and a later press asks
            // again.
            if (cancel.exchange(false) && AskToStop()) {
                result = CDlgProgress::kStopped;
                break;
            }
            ++done;
            // With a part from 50 to 100 and 30 of 120 frames done, this shows 50 + 30 * 50 / 120
            // = 62.
            dialog->SetPercent(fromPercent +
                               (total > 0 ? static_cast<int>(done * (toPercent - fromPercent) / total)
                                          : toPercent - fromPercent));
        }
        start += std::max(n, 0);
    }
    // The flag is a local, so the dialog must let go of it before the function returns.
    dialog->SetCancelFlag(nullptr);
    return result;
}

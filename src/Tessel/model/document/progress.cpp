/*
 * Passes progress calls to one process-wide reporter and drops them while none is set; named
 * signals go through the signal registry instead. The reporter is held as a bare pointer and not
 * deleted here, so its owner must install null before destroying it.
 */
#include "Tessel/model/document/progress.h"

#include "Tessel/core/signals/signals.h"
#include "Tessel/core/signals/stand_ins.h"

namespace {
IProgressReporter* g_progress = nullptr;
[[maybe_unused]] const bool g_progressRegistered =
    RegisterInstallable("SetProgressReporter", [] { return g_progress == nullptr; });
}

void SetProgressReporter(IProgressReporter* reporter) { g_progress = reporter; }
IProgressReporter* GetProgressReporter() { return g_progress; }
void BeginProgress() {
    if (g_progress) g_progress->BeginProgress();
}
void SetProgress(int percent) {
    if (g_progress) g_progress->SetProgress(percent);
}
void EndProgress() {
    if (g_progress) g_progress->EndProgress();
}

void FireNamedSignal(const char* name, long argument) {
    if (CSignal* signal = CSignalRegistry::Instance()->Find(name)) signal->Fire(argument);
}

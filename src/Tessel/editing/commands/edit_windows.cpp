/*
 * Keeps one process-wide pointer to the windows and a fallback for when it is null, which answers
 * the scene-list questions from the document's movie.
 */
#include "Tessel/editing/commands/edit_windows.h"

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/model/document/movie.h"

namespace {

IEditWindows* g_windows = nullptr;
[[maybe_unused]] const bool g_windowsRegistered =
    RegisterInstallable("SetEditWindows", [] { return g_windows == nullptr; });

}  // namespace

int CNoEditWindows::GetSceneListIndex(const CSceneBase* scene) {
    const CMovie* movie = GetDocumentMovie();
    return movie ? movie->GetSceneIndex(scene) : -1;
}

int CNoEditWindows::GetSceneListCount(std::int32_t kind) {
    const CMovie* movie = GetDocumentMovie();
    if (!movie) return 0;
    // Any kind but kMainKind counts the background scenes.
    return static_cast<int>(kind == CSceneBase::kMainKind ? movie->scenes.size() : movie->bkScenes.size());
}

int CNoEditWindows::GetSceneListSelection(std::int32_t kind) {
    // A list selects the current scene when it shows that scene's kind.
    const CMovie* movie = GetDocumentMovie();
    if (!movie || !movie->currentScene || movie->currentScene->kind != kind) return -1;
    return movie->GetSceneIndex(movie->currentScene);
}

void CNoEditWindows::GetViewSize(std::int32_t& width, std::int32_t& height) {
    width = 550;
    height = 400;
}

// Stored without ownership: the caller must install null or another object before destroying this
// one.
void SetEditWindows(IEditWindows* windows) { g_windows = windows; }

IEditWindows& GetEditWindows() {
    static CNoEditWindows none;
    // Decided on each call, so a reference kept by a caller does not follow a later
    // SetEditWindows.
    return g_windows ? *g_windows : none;
}

// Feeds arbitrary bytes to Paste of every clipboard format and to the paste
// of a picture from another program, on a document with its stage and undo
// history. Byte 0 picks the format (scene, instances, effect, sound,
// background scene, picture); the rest is the clipboard block. Checks: no
// access outside the input and no leak (sanitizers); a paste either fails
// without changing the scene or is one step that undo takes back.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/signals/signals.h"
#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/clipboard_transport.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/serialize_context.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"
#include "support/fuzz_folder.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

class FuzzClipboard : public IClipboardTransport {
public:
    std::string format;
    std::vector<std::uint8_t> block;
    bool RegisterFormat(const std::string&, std::string&) override { return true; }
    bool IsFormatAvailable(const std::string& name) override { return name == format; }
    bool GetData(const std::string& name, std::vector<std::uint8_t>& out) override {
        if (name != format) return false;
        out = block;
        return true;
    }
    bool SetData(const std::string&, std::vector<std::uint8_t>) override { return false; }
};

class FuzzWindows : public CNoEditWindows {
public:
    FocusedWindow focus = FocusedWindow::kCanvas;
    FocusedWindow GetFocusedWindow() override { return focus; }
    TimelineSelectionKind GetTimelineSelectionKind() override { return TimelineSelectionKind::kSceneSound; }
};

class QuietSink : public IMessageSink {
public:
    void ShowMessage(const std::string&, MessageBoxType) override {}
};

FuzzClipboard g_clipboard;
FuzzWindows g_windows;
QuietSink g_sink;
CTesselDoc* g_document = nullptr;

std::size_t CountContent() {
    const CMovie* movie = g_document->GetMovie();
    std::size_t count = movie->scenes.size() + movie->bkScenes.size();
    if (movie->currentScene) count += movie->currentScene->instances.size() + movie->currentScene->sounds.size();
    return count;
}

}  // namespace

// The font lookup's library keeps its configuration until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto& folder = fuzz_support::WorkFolder("fuzz-paste");
    SetRegistryFile(folder / "registry.reg");
    GetAppProfile().SetPath(folder / "profile.ini");
    CoInitialize(nullptr);
    RegisterTesselComClasses();
    RegisterStartupSignals();
    InstallDocumentStageHooks();
    // Every run starts a new document, whose stage state fills a canvas of
    // the view's size and whose tools write their settings to the profile
    // file as they go: a small view and no profile keep those from taking
    // most of the run.
    GetStageEditor().SetInitialViewSize(100, 75);
    GetStageEditor().SetProfile(nullptr);
    SetClipboardTransport(&g_clipboard);
    SetEditWindows(&g_windows);
    SetMessageSink(&g_sink);
    g_document = new CTesselDoc;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    g_document->OnNewDocument();
    static const char* const kFormats[] = {kClipboardFormatScene, kClipboardFormatInstance, kClipboardFormatEffect,
                                           kClipboardFormatSound, kClipboardFormatBkScene,  kClipboardFormatDib};
    static const FocusedWindow kFocus[] = {FocusedWindow::kSceneList, FocusedWindow::kCanvas,
                                           FocusedWindow::kTimeline,  FocusedWindow::kTimeline,
                                           FocusedWindow::kBkSceneList, FocusedWindow::kCanvas};
    const int pick = data[0] % 6;
    g_clipboard.format = kFormats[pick];
    g_clipboard.block.assign(data + 1, data + size);
    g_windows.focus = kFocus[pick];

    CCommandManager& manager = GetStageEditor().GetCommandManager();
    const std::size_t before = CountContent();
    PasteToFocusedWindow();
    if (manager.CanUndo()) {
        Check(manager.GetHistory().size() == 1);
        manager.Undo();
    }
    Check(CountContent() == before);
    return 0;
}

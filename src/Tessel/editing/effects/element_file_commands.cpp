/*
 * Saves the one selected instance as an element file. The enabling test and the command share
 * SingleSelectedInstance, and the command tests again itself, so it does nothing when the
 * selection no longer fits. The handler map offers both under the command id.
 */
#include "Tessel/editing/effects/element_file_commands.h"

#include "Tessel/editing/effects/effect_windows.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/instance.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned kCannotSaveKind = 463, kExportFailed = 464;

CInstance* SingleSelectedInstance() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState() || editor.GetSelection().GetCount() != 1) return nullptr;
    // The loop ends in its first pass, as the count is known to be 1.
    for (CStagePos pos : editor.GetSelection()) return static_cast<CInstance*>(pos.GetOwner());
    return nullptr;
}

}  // namespace

bool CanSaveSelectedElementToFile() { return SingleSelectedInstance() != nullptr; }

void SaveSelectedElementToFile() {
    CInstance* instance = SingleSelectedInstance();
    if (!instance) return;
    CWaitCursorScope wait;
    std::string typeName, extension;
    if (!GetElementFileKind(instance->element, typeName, extension)) {
        ShowMessage(LoadStringId(kCannotSaveKind), MessageBoxType::Warning);
        return;
    }
    // For a type name "Shape" and the extension "zvs" this gives "Shape (*.zvs)|*.zvs||".
    const std::string filter = typeName + " (*." + extension + ")|*." + extension + "||";
    std::string path;
    // A cancelled dialog ends the command without a message.
    if (!GetEffectWindows().AskSaveFileName("Save Instance", filter, extension, instance->name, path)) return;
    if (FAILED(SaveInstanceToFile(*instance, path))) ShowMessage(LoadStringId(kExportFailed), MessageBoxType::Error);
}

const std::map<int, CDocumentEditHandler>& GetElementFileHandlers() {
    static const std::map<int, CDocumentEditHandler> handlers = {
        {kSaveElementToFileCommandId, {&SaveSelectedElementToFile, &CanSaveSelectedElementToFile}},
    };
    return handlers;
}

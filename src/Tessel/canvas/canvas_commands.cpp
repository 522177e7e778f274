/*
 * Carries out the canvas commands on the stage editor's current scene and selection. A typical
 * command reads the first selected instance, puts its questions through the installed
 * ICanvasWindows, then builds a command object and hands it to RunCommand; a cancelled dialog
 * returns before the document changes. Applying effect settings calls ApplyEffectSettings instead,
 * and dropped files are passed to a table of insert routines. Between calls the code relies on the
 * installed windows pointer and on the source instance that CCopyEffects remembers from its button
 * press until a later selection change.
 */
#include "Tessel/canvas/canvas_commands.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/editing/commands/background_commands.h"
#include "Tessel/editing/commands/content_commands.h"
#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/effect_commands.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/timeline_command.h"
#include "Tessel/editing/effects/effect_settings_file.h"
#include "Tessel/editing/effects/effect_windows.h"
#include "Tessel/editing/insert/document_insert.h"
#include "Tessel/editing/swf_import/swf_document_import.h"
#include "Tessel/editor/design_rules.h"
#include "Tessel/editor/stage/selection_guards.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/ui/core/file_helpers.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {
// Without windows every dialog is cancelled and nothing starts.
class CNoCanvasWindows : public ICanvasWindows {
public:
    bool OpenDocument(const std::string&) override { return false; }
    bool StartProgram(const std::vector<std::string>&) override { return false; }
    std::optional<std::string> AskText(const std::string&, const std::string&, const std::string&,
                                       const std::function<bool(const std::string&)>&) override {
        return std::nullopt;
    }
    bool AskYesNoWithCheck(const std::string&, const std::string&, bool&) override { return false; }
    bool ChooseBackgroundPosition(int, int&) override { return false; }
    bool ChooseEffectSettingsFile(std::string&) override { return false; }
    bool ChooseButtonText(const std::vector<std::string>&, std::string&) override { return false; }
    bool EditButtonText(const std::string&, std::string&, int&) override { return false; }
    void ShowCopyEffectsPressed(bool) override {}
    void SelectEffect() override {}
    bool CanSelectEffect() override { return false; }
};

// Not owned: whoever installs the windows must install null again before destroying them.
ICanvasWindows* g_windows = nullptr;
// The lambda reads g_windows each time it is called, so the answer follows later installs and
// removals.
[[maybe_unused]] const bool g_windowsRegistered =
    RegisterInstallable("SetCanvasWindows", [] { return g_windows == nullptr; });

constexpr int kButtonType = ElementType::kButton;
constexpr int kLockStateNoneLocked = 4;

bool HasStage() { return GetStageEditor().HasState(); }

// Takes ownership of the command. Without a stage the command is destroyed unrun and the result is
// false.
bool RunCommand(std::unique_ptr<CCommand> command) {
    if (!HasStage()) return false;
    return GetStageEditor().GetCommandManager().Execute(std::move(command));
}

bool IsComponent(const CInstance* instance) {
    return instance && instance->element && instance->element->IsKindOf(ElementType::kComponents);
}

// Whether any selected object shows a component.
bool SelectionShowsComponent() {
    if (!HasStage()) return false;
    // A position is checked for validity before its owner is read, and one component among many
    // selected objects is enough to answer true.
    for (CStagePos pos : GetStageEditor().GetSelection())
        if (pos.IsValid() && IsComponent(static_cast<CInstance*>(pos.GetOwner()))) return true;
    return false;
}

int SelectionCount() { return HasStage() ? GetStageEditor().GetSelection().GetCount() : 0; }

CScene* CurrentMainScene() {
    // The static_cast checks nothing itself, so IsMainScene has to come first; any other kind of
    // scene gives null, just like no scene at all.
    CSceneBase* scene = GetCurrentScene();
    return scene && scene->IsMainScene() ? static_cast<CScene*>(scene) : nullptr;
}

void SelectInstance(CInstance* instance) {
    if (!HasStage() || !instance || !instance->stageObject) return;
    CStageObjectList list;
    list.Add(CStagePos(instance->stageObject));
    GetStageEditor().PrepareTargets(list, true, true);
}

// Strips spaces only, not tabs. For " a b " the first non-blank is at 1 and the last at 3, so
// substr(1, 3) gives "a b". Text made only of spaces returns early, because npos cannot serve as a
// start.
std::string TrimBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The extension is appended rather than replaced, so a name with a dot keeps it: "a.b" becomes
// "a.b.zvd". Building the path also creates the folder through GetEffectSettingsFolder.
std::filesystem::path SettingsFile(const std::string& name) { return GetEffectSettingsFolder() / (name + ".zvd"); }

}  // namespace

void SetCanvasWindows(ICanvasWindows* windows) { g_windows = windows; }

ICanvasWindows& GetCanvasWindows() {
    static CNoCanvasWindows none;
    // The fallback object means callers get a usable reference even when nothing is installed and
    // need no null check.
    return g_windows ? *g_windows : none;
}

bool CheckCurrentScene(bool message) {
    if (GetCurrentScene()) return true;
    if (message) ShowMessage(LoadStringId(443), MessageBoxType::Warning);
    return false;
}

std::filesystem::path GetEffectSettingsFolder() {
    const std::filesystem::path folder = GetUserDataDirectory() / "Templates" / "Element";
    std::error_code error;
    // A folder that already exists is no error here. A failed creation is not reported either; the
    // path is returned all the same.
    std::filesystem::create_directories(folder, error);
    return folder;
}

// ------------------------------------------------------------ Tab walk

bool CanSelectNextInstance() {
    CSceneBase* scene = GetCurrentScene();
    return HasStage() && scene && !scene->instances.empty();
}

void SelectNextInstance(bool forward) {
    CSceneBase* scene = GetCurrentScene();
    if (!HasStage() || !scene) return;
    std::vector<bool> visible;
    // Stays -1 when nothing is selected or the selected instance is not among this scene's own,
    // which tells WalkInstances there is no starting place.
    int start = -1;
    CInstance* first = GetFirstSelectedInstance();
    for (std::size_t i = 0; i < scene->instances.size(); ++i) {
        visible.push_back(scene->instances[i]->visible);
        if (first && scene->instances[i].get() == first) start = static_cast<int>(i);
    }
    // The flags in visible stand in the same order as scene->instances, so the index found can be
    // used on the scene directly. A negative result leaves the selection as it was.
    const int found = WalkInstances(visible, start, forward);
    if (found >= 0) SelectInstance(scene->instances[static_cast<std::size_t>(found)].get());
}

// ---------------------------------------------------------- Copy Effects

bool CCopyEffects::IsEnabled() {
    const CInstance* first = HasStage() ? GetFirstSelectedInstance() : nullptr;
    return SelectionCount() == 1 && first && !first->effects.empty();
}

void CCopyEffects::OnCommand() {
    m_source = HasStage() ? GetFirstSelectedInstance() : nullptr;
    GetCanvasWindows().ShowCopyEffectsPressed(true);
}

void CCopyEffects::Forget() {
    m_source = nullptr;
    GetCanvasWindows().ShowCopyEffectsPressed(false);
}

// Runs on each selection change, but does nothing until OnCommand has stored a source. Selecting
// none or several objects ends the mode, while selecting the source again keeps it waiting. The
// first other single selection uses the source up, even if that target is locked or a component
// and so receives nothing.
void CCopyEffects::OnSelectSignal() {
    if (!m_source) return;
    if (SelectionCount() != 1) {
        Forget();
        return;
    }
    CInstance* target = GetFirstSelectedInstance();
    if (target == m_source) return;
    CInstance* source = m_source;
    // Forgotten before the copy runs: the copy's own selection change comes
    // back here and must find no source.
    Forget();
    if (target && target->locked == 0 && !IsComponent(target))
        RunCommand(std::make_unique<CCopyEffectsCommand>(target, source));
}

// ------------------------------------------------------ effect settings

int CheckEffectSettingsName(const std::string& typed) {
    // Checked on the trimmed name, as that is what the file is called: "  " gives 466, "a/b" gives
    // 8050 and " glow " gives 0. Refusing slashes and colons also keeps the name from being read
    // as a path once SettingsFile joins it to the folder.
    const std::string name = TrimBlanks(typed);
    if (name.empty()) return 466;
    if (name.find_first_of("\\/:*?\"<>|") != std::string::npos) return 8050;
    return 0;
}

bool CanSaveEffectSettings() {
    const CInstance* first = HasStage() ? GetFirstSelectedInstance() : nullptr;
    return first && first->CanSaveEffectSettings();
}

void SaveEffectSettingsCommand() {
    CInstance* instance = HasStage() ? GetFirstSelectedInstance() : nullptr;
    if (!instance || !instance->CanSaveEffectSettings()) return;
    // Called by the input box on the text as typed. False keeps the box open, so both a refused
    // name and a declined replacement let the user try another name.
    const auto validate = [](const std::string& typed) {
        if (const int refusal = CheckEffectSettingsName(typed)) {
            ShowMessage(LoadStringId(static_cast<unsigned>(refusal)), MessageBoxType::Warning);
            return false;
        }
        const std::string name = TrimBlanks(typed);
        std::error_code error;
        // With the error_code overload a failed lookup throws nothing and counts as no existing
        // file, so no question is asked.
        if (std::filesystem::exists(SettingsFile(name), error)) return AskYesNoQuestion(FormatStringId(444, name), false);
        return true;
    };
    std::optional<std::string> typed = GetCanvasWindows().AskText(LoadStringId(398), LoadStringId(399), instance->name, validate);
    if (!typed) return;
    CWaitCursorScope wait;
    // AskText returns the text as typed, so it is trimmed again here to reach the same file the
    // validator checked.
    if (FAILED(SaveEffectSettings(*instance, SettingsFile(TrimBlanks(*typed)))))
        ShowMessage(LoadStringId(445), MessageBoxType::Warning);
}

bool CanApplyEffectSettings() {
    return HasStage() && GetFirstSelectedInstance() && GetSelectionLockState() == kLockStateNoneLocked &&
           !SelectionShowsComponent();
}

void ApplyEffectSettingsCommand() {
    CInstance* instance = HasStage() ? GetFirstSelectedInstance() : nullptr;
    if (!instance) return;
    ICanvasWindows& windows = GetCanvasWindows();
    CProfile& profile = GetAppProfile();
    // The question is asked only when the instance already has effects and the stored tip setting,
    // 1 by default, is not 0.
    if (!instance->effects.empty() && profile.GetProfileInt("Tips", "Change Common Setting", 1) != 0) {
        bool dontShow = false;
        const bool yes = windows.AskYesNoWithCheck(LoadStringId(446), LoadStringId(457), dontShow);
        // Written before the answer is looked at, so a ticked box is remembered even when the
        // answer is No.
        profile.WriteProfileInt("Tips", "Change Common Setting", dontShow ? 0 : 1);
        if (!yes) return;
    }
    std::string path;
    if (!windows.ChooseEffectSettingsFile(path)) return;
    if (FAILED(ApplyEffectSettings(*instance, path))) ShowMessage(LoadStringId(447), MessageBoxType::Warning);
}

// ---------------------------------------------------- Change Button Text

bool CanChangeButtonText() {
    const CInstance* first = HasStage() ? GetFirstSelectedInstance() : nullptr;
    return first && first->element && first->element->typeCode == kButtonType;
}

void ChangeButtonText() {
    if (!CanChangeButtonText()) return;
    CElement* button = GetFirstSelectedInstance()->element;
    std::vector<std::string> texts;
    ForEachButtonStaticText(button, [&](CPlacement*, CTextElement* text) {
        if (!text) return;
        std::string plain = GetPlainText(*text);
        // Keeps each different text once, in the order met: "OK", "OK", "Go" leaves "OK" and "Go".
        // Only then, with more than one text left, does the choice dialog appear.
        if (std::find(texts.begin(), texts.end(), plain) == texts.end()) texts.push_back(std::move(plain));
    });
    if (texts.empty()) return;
    ICanvasWindows& windows = GetCanvasWindows();
    std::string oldText = texts.front();
    if (texts.size() > 1 && !windows.ChooseButtonText(texts, oldText)) return;
    std::string newText = oldText;
    int fitBox = 0;
    if (!windows.EditButtonText(oldText, newText, fitBox)) return;
    RunCommand(std::make_unique<CChangeButtonTextCommand>(button, newText, oldText, fitBox));
}

// ------------------------------------------------------------ background

bool CanSetAsBackground() {
    // The count of one matters: SetAsBackground removes the whole selection from the scene but
    // gives only the first selected instance to the background.
    return HasStage() && CurrentMainScene() && GetFirstSelectedInstance() && !SelectionShowsComponent() &&
           SelectionCount() == 1 && GetSelectionLockState() == kLockStateNoneLocked;
}

bool HasSceneBackground() {
    const CScene* scene = CurrentMainScene();
    return HasStage() && scene && scene->background;
}

void SetAsBackground() {
    if (!CheckCurrentScene(false) || !HasStage()) return;
    int mode = -1;
    if (!GetCanvasWindows().ChooseBackgroundPosition(-1, mode)) return;
    // Scene and instance are fetched after the dialog has closed, so the pointers are not held
    // while it is open.
    CScene* scene = CurrentMainScene();
    CInstance* instance = GetFirstSelectedInstance();
    if (!scene || !instance) return;
    CUpdateLock lock;
    CSelectionKeeper keeper;
    auto composite = std::make_unique<CKeepSelectionCompositeCommand>(CSetSceneBackgroundCommand::kType);
    // The scene lets go of the instance; the background takes it.
    if (!composite->AddCommand(std::make_unique<CRemoveInstancesCommand>(GetStageEditor().GetSelection(), false)))
        return;
    if (!composite->AddCommand(std::make_unique<CSetSceneBackgroundCommand>(scene, instance, mode, true))) {
        // By now the instance has left the scene. If the background cannot take it, the removal is
        // undone, or the instance would be in neither place.
        composite->Unexecute();
        return;
    }
    RunCommand(std::move(composite));
}

void EmptyBackground() {
    CScene* scene = CurrentMainScene();
    if (!HasStage() || !scene || !scene->background) return;
    RunCommand(std::make_unique<CSetSceneBackgroundCommand>(scene));
}

void RestoreBackground() {
    CScene* scene = CurrentMainScene();
    if (!HasStage() || !scene || !scene->background) return;
    // Both pointers are read before any command runs, because the first step of the composite
    // empties scene->background.
    CSceneBackground* background = scene->background.get();
    CInstance* content = background->GetContent();
    CUpdateLock lock;
    CNewInstanceSelector selector;
    auto composite = std::make_unique<CSelectNewCompositeCommand>(CSetSceneBackgroundCommand::kType);
    composite->AppendCommand(std::make_unique<CSetSceneBackgroundCommand>(scene));
    composite->AppendCommand(std::make_unique<CRestoreBackgroundCommand>(background));
    // The content goes back into the scene last, after the background has been cleared and
    // restored. A background without content needs only the first two steps.
    if (content) composite->AppendCommand(std::make_unique<CAddInstanceCommand>(scene, content, false, 0, true));
    RunCommand(std::move(composite));
}

void PositionBackground() {
    CScene* scene = CurrentMainScene();
    if (!HasStage() || !scene || !scene->background) return;
    CSceneBackground* background = scene->background.get();
    int mode = background->mode;
    // Choosing the mode already in use counts as no change, so no empty step enters the undo
    // history.
    if (!GetCanvasWindows().ChooseBackgroundPosition(background->mode, mode) || mode == background->mode) return;
    RunCommand(std::make_unique<CSetBackgroundPositionCommand>(background, mode));
}

// ----------------------------------------------------------------- drops

const CDropRoutines& GetDocumentDropRoutines() {
    // The entries are matched to the CDropRoutines fields by position. Several fields share one
    // signature, such as insertVector and insertShapeFile, so swapping those would still compile
    // and send files to the wrong routine.
    static const CDropRoutines routines{&InsertImage,       &InsertGif,   &InsertVectorFile,
                                        &InsertShapeFile,   &InsertLibraryFile, &InsertSound,
                                        &ImportSwf,         &InsertVideo, &InsertComponent};
    return routines;
}

void DropFiles(const std::vector<std::string>& paths, std::int32_t x, std::int32_t y,
               const CDropRoutines& routines) {
    ICanvasWindows& windows = GetCanvasWindows();
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const std::string& path = paths[index];
        const std::string extension = std::filesystem::path(path).extension().string();
        // The leading dot is cut off, ".png" becoming "png". The empty case is handled apart
        // because substr(1) on an empty string throws.
        const DropKind kind = DropKindForExtension(extension.empty() ? std::string() : extension.substr(1));
        if (kind == DropKind::kIgnore) continue;
        if (kind == DropKind::kDocument) {
            // What counts is the place in the whole list, not among the documents: only a document
            // dropped first opens here. With an image first and a document second, the document
            // starts another copy of the program.
            if (index == 0)
                windows.OpenDocument(path);
            else
                windows.StartProgram({path});
            continue;
        }
        // Asked anew for each file, after documents have been dealt with, since those need no
        // scene. Without a scene the message appears once per file to be inserted.
        if (!CheckCurrentScene(true)) continue;
        switch (kind) {
        case DropKind::kImage: routines.insertImage(path, x, y, true); break;
        case DropKind::kGif: routines.insertGif(path); break;
        case DropKind::kVector: routines.insertVector(path, x, y); break;
        case DropKind::kShapeFile: routines.insertShapeFile(path, x, y); break;
        case DropKind::kLibraryFile: routines.insertLibraryFile(path, x, y); break;
        case DropKind::kSound: routines.insertSound(path); break;
        case DropKind::kSwf: routines.importSwf(path); break;
        // Video takes the extension with its dot, so it gets the uncut string rather than the one
        // used to find the kind. As with the other routines, the result is ignored and a failure
        // does not stop the files that follow.
        case DropKind::kVideo: routines.insertVideo(path, extension); break;
        case DropKind::kComponent: routines.insertComponent(path, x, y); break;
        default: break;
        }
    }
}

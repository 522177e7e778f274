/*
 * Carries out the document's edit commands and moves scenes, instances, sounds, effects and
 * pictures to and from the clipboard. A table maps command ids to an action and its availability
 * test, and the clipboard actions branch on the focused window. Changes to the document are
 * wrapped in commands and handed to the editor's command manager, with several steps joined in one
 * composite so that they undo together. Pasted data is read completely before a command is built,
 * elements enter the library ahead of what uses them, and failures end in a message.
 */
#include "Tessel/editing/commands/document_edit.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "Tessel/editing/commands/align_commands.h"
#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editing/commands/effect_commands.h"
#include "Tessel/editing/commands/element_commands.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/scene_commands.h"
#include "Tessel/editing/commands/stage_refresh.h"
#include "Tessel/editing/commands/timeline_command.h"
#include "Tessel/editor/shape_builders.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/stage/selection_guards.h"
#include "Tessel/editor/stage/shape_drawing.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/clipboard_transport.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/swf/render/render_paint.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned kStringCreateTempFailed = 173;
constexpr unsigned kStringNoClipboardData = 174;
constexpr unsigned kStringBadClipboardFormat = 175;
constexpr unsigned kStringTempWriteFailed = 176;
constexpr unsigned kStringImportFailed = 221;
constexpr unsigned kStringSetClipboardFailed = 458;
constexpr unsigned kStringGetClipboardFailed = 459;

void ShowError(unsigned id) { ShowMessage(LoadStringId(id), MessageBoxType::Error); }

bool HasEditorState() { return GetStageEditor().HasState(); }

// Names looked up by text while a paste picks the names of its instances:
// open addressing over views in a power-of-two table kept at most half full,
// so that thousands of names take no allocation each. The named strings must
// stay where they are while the set is used.
class CNameSet {
public:
    explicit CNameSet(std::size_t count) { Resize(count); }
    bool Contains(std::string_view name) const {
        // Linear probing, where a null data pointer marks a free slot and ends the search. At
        // least half the slots are free, so the loop terminates, and the mask wraps the index
        // because the size is a power of two.
        for (std::size_t i = Slot(name); m_slots[i].data(); i = (i + 1) & (m_slots.size() - 1))
            if (m_slots[i] == name) return true;
        return false;
    }
    // Empty names are not held.
    void Insert(std::string_view name) {
        if (name.empty()) return;
        // Grows before probing. With 16 slots the ninth name triggers it, since 2 * 9 exceeds 16,
        // and the table goes to 64 slots, the first power of two not below 36.
        if (2 * (m_count + 1) > m_slots.size()) Resize(2 * (m_count + 1));
        std::size_t i = Slot(name);
        for (; m_slots[i].data(); i = (i + 1) & (m_slots.size() - 1))
            if (m_slots[i] == name) return;
        m_slots[i] = name;
        ++m_count;
    }

private:
    std::size_t Slot(std::string_view name) const { return std::hash<std::string_view>()(name) & (m_slots.size() - 1); }
    void Resize(std::size_t count) {
        // Room for 10 names means 32 slots, the first power of two not below 20. A request that
        // the present table already meets changes nothing, so the table does not shrink.
        std::size_t size = 16;
        while (size < 2 * count) size <<= 1;
        if (size <= m_slots.size()) return;
        // A name's slot depends on the table size, so the old views are taken out and inserted
        // anew. The count starts again from 0 because Insert counts them.
        std::vector<std::string_view> old(size);
        old.swap(m_slots);
        m_count = 0;
        for (std::string_view name : old)
            if (name.data()) Insert(name);
    }

    std::vector<std::string_view> m_slots;
    std::size_t m_count = 0;
};

CCommandManager* Manager() { return HasEditorState() ? &GetStageEditor().GetCommandManager() : nullptr; }

bool Run(std::unique_ptr<CCommand> command) {
    // Without editor state there is no manager: the command is destroyed unexecuted and the result
    // is false.
    CCommandManager* manager = Manager();
    return manager && manager->Execute(std::move(command));
}

const CStageObjectList* Selection() { return HasEditorState() ? &GetStageEditor().GetSelection() : nullptr; }

int SelectionCount() {
    // This is the editor's own selection, not a copy, so its contents may differ once a command
    // has run.
    const CStageObjectList* selection = Selection();
    return selection ? selection->GetCount() : 0;
}

CInstance* InstanceAt(CStagePos pos) {
    // Stays null for an invalid position, so callers must be ready for null.
    CInstance* instance = nullptr;
    if (pos.IsValid()) GetSelItemInstance(instance, pos);
    return instance;
}

CStagePos FirstSelected() {
    const CStageObjectList* selection = Selection();
    return selection && !selection->IsEmpty() ? *selection->begin() : CStagePos();
}

CStagePos LastSelected() {
    CStagePos last;
    if (const CStageObjectList* selection = Selection())
        for (CStagePos pos : *selection) last = pos;
    return last;
}

IClipboardTransport* Clipboard() { return GetClipboardTransport(); }

bool IsAvailable(const char* format) {
    IClipboardTransport* clipboard = Clipboard();
    return clipboard && clipboard->IsFormatAvailable(format);
}

bool GetBlock(const char* format, ClipboardBlock& block) {
    IClipboardTransport* clipboard = Clipboard();
    return clipboard && clipboard->GetData(format, block);
}

// Hands the block to the clipboard; a refusal shows a message.
bool SetBlock(HRESULT built, const char* format, ClipboardBlock block) {
    IClipboardTransport* clipboard = Clipboard();
    // built is the result of making the block. A failed build and a refusing clipboard thus end in
    // the same message, and the copy functions need no error path of their own.
    if (FAILED(built) || !clipboard || !clipboard->SetData(format, std::move(block))) {
        ShowError(kStringSetClipboardFailed);
        return false;
    }
    return true;
}

bool NoneLocked() {
    // States 3 and 4 pass. In the lock commands below, 3 bars both locking and unlocking, 4 bars
    // unlocking and 5 bars locking.
    const int state = GetSelectionLockState();
    return state == 3 || state == 4;
}

// ----------------------------------------------------------- handlers

void OnUndoRedo(bool undo) {
    CCommandManager* manager = Manager();
    // The test comes first so that, with nothing to undo or redo, the focused edit and the active
    // tool are left alone.
    if (!manager || !(undo ? manager->CanUndo() : manager->CanRedo())) return;
    IEditWindows& windows = GetEditWindows();
    windows.CommitFocusedEdit();
    windows.DeactivateTool();
    if (undo)
        manager->Undo();
    else
        manager->Redo();
    windows.UpdateToolbarTips();
}

bool CanZOrder(bool forward) {
    if (SelectionCount() == 0 || GetSelectionLockState() != 4) return false;
    const CSceneBase* scene = GetCurrentScene();
    if (!scene || scene->instances.empty()) return false;
    // The end of the instance list is the front of the stack. One item stands for the whole
    // selection, the first selected when moving forward and the last when moving backward, and the
    // move is refused if that item is already at the edge.
    const CInstance* edge = forward ? scene->instances.back().get() : scene->instances.front().get();
    return InstanceAt(forward ? FirstSelected() : LastSelected()) != edge;
}

void ZOrder(bool forward, bool toTheEnd) {
    if (SelectionCount() == 0) return;
    if (forward)
        Run(std::make_unique<CBringForwardCommand>(*Selection(), toTheEnd));
    else
        Run(std::make_unique<CSendBackwardCommand>(*Selection(), toTheEnd));
}

bool CanGroup() {
    // Grouping needs at least two items. An instance without an element does not stand in the way.
    if (SelectionCount() < 2 || GetSelectionLockState() != 4) return false;
    for (CStagePos pos : *Selection()) {
        const CElement* element = GetInstanceElement(InstanceAt(pos));
        if (element && element->IsKindOf(ElementType::kComponents)) return false;
    }
    return true;
}

bool IsTextItem(CStagePos pos) {
    const CElement* element = GetInstanceElement(InstanceAt(pos));
    return element && element->IsKindOf(ElementType::kText);
}

bool CanBreakApart(bool ungroup) {
    if (SelectionCount() != 1 || GetSelectionLockState() != 4) return false;
    // Text can be broken apart but not ungrouped, which is where the two commands differ.
    return IsGroupOrTextItem(FirstSelected()) && !(ungroup && IsTextItem(FirstSelected()));
}

void BreakApart(bool ungroup) {
    // The table keeps the action and its test apart, so the action checks the selection again for
    // itself.
    if (SelectionCount() != 1 || !IsGroupOrTextItem(FirstSelected())) return;
    if (ungroup && IsTextItem(FirstSelected())) return;
    Run(std::make_unique<CBreakApartCommand>(FirstSelected()));
}

void Lock(bool lock) {
    const int state = GetSelectionLockState();
    // A selection already in the wanted state makes no command, so undo gets no step that changes
    // nothing.
    if (state == 3 || state == (lock ? 5 : 4)) return;
    Run(std::make_unique<CLockCommand>(lock));
}

bool CanLock(bool lock) {
    const int state = GetSelectionLockState();
    return state != 3 && state != (lock ? 5 : 4);
}

void OnCopy() {
    IEditWindows& windows = GetEditWindows();
    if (windows.IsTextEditing())
        windows.TextEditorCopy();
    else
        CopyFromFocusedWindow();
}

void OnCut() {
    IEditWindows& windows = GetEditWindows();
    // An open text edit takes precedence over the focused window, here as in copy, paste and
    // delete. Cut asks for its own permission because CutFromFocusedWindow goes through the copy
    // test alone.
    if (windows.IsTextEditing())
        windows.TextEditorCut();
    else if (CanEditClipboard(kClipboardCut))
        CutFromFocusedWindow();
}

void OnPaste() {
    IEditWindows& windows = GetEditWindows();
    if (windows.IsTextEditing())
        windows.TextEditorPaste();
    else
        PasteToFocusedWindow();
}

void OnDelete() {
    IEditWindows& windows = GetEditWindows();
    if (windows.IsTextEditing())
        windows.TextEditorDelete();
    else
        DeleteFromFocusedWindow();
}

// The type is a template argument so that a table entry can name a handler that takes no
// parameters.
template <int Type>
void OnAlign() {
    if (CanAlignSelection()) AlignObjects(*Selection(), Type);
}

}  // namespace

const std::map<int, CDocumentEditHandler>& GetDocumentEditHandlers() {
    using namespace EditCommandId;
    using namespace AlignCommandId;
    // Built on the first call and shared from then on. An entry pairs the action with the test
    // that tells whether it is available; related commands share a function and differ in the
    // arguments their lambdas pass.
    static const std::map<int, CDocumentEditHandler> handlers = {
        {kAlignLeft, {&OnAlign<1>, &CanAlignSelection}},
        {kAlignTop, {&OnAlign<2>, &CanAlignSelection}},
        {kAlignRight, {&OnAlign<3>, &CanAlignSelection}},
        {kAlignBottom, {&OnAlign<4>, &CanAlignSelection}},
        {kAlignCenter, {&OnAlign<5>, &CanAlignSelection}},
        {kAlignMiddle, {&OnAlign<6>, &CanAlignSelection}},
        {kSameWidth, {&OnAlign<7>, &CanAlignSelection}},
        {kSameHeight, {&OnAlign<8>, &CanAlignSelection}},
        {kSameSize, {&OnAlign<9>, &CanAlignSelection}},
        {kSpaceHorizontally, {&OnAlign<10>, &CanAlignSelection}},
        {kSpaceVertically, {&OnAlign<11>, &CanAlignSelection}},
        {kUndo, {[] { OnUndoRedo(true); }, [] { return Manager() && Manager()->CanUndo(); }}},
        {kRedo, {[] { OnUndoRedo(false); }, [] { return Manager() && Manager()->CanRedo(); }}},
        {kBringToFront, {[] { ZOrder(true, true); }, [] { return CanZOrder(true); }}},
        {kSendToBack, {[] { ZOrder(false, true); }, [] { return CanZOrder(false); }}},
        {kBringForward, {[] { ZOrder(true, false); }, [] { return CanZOrder(true); }}},
        {kSendBackward, {[] { ZOrder(false, false); }, [] { return CanZOrder(false); }}},
        {kGroup, {[] {
                      if (SelectionCount() > 0) Run(std::make_unique<CGroupCommand>(*Selection()));
                  },
                  &CanGroup}},
        {kBreakApart, {[] { BreakApart(false); }, [] { return CanBreakApart(false); }}},
        {kUngroup, {[] { BreakApart(true); }, [] { return CanBreakApart(true); }}},
        {kCopy, {&OnCopy,
                 [] {
                     IEditWindows& windows = GetEditWindows();
                     // An open text edit answers for itself. Otherwise the focused window must
                     // allow the operation and the lock state must be 3 or 4.
                     if (windows.IsTextEditing()) return windows.TextEditorHasSelection();
                     return CanEditClipboard(kClipboardCopy) && NoneLocked();
                 }}},
        {kCut, {&OnCut,
                [] {
                    IEditWindows& windows = GetEditWindows();
                    if (windows.IsTextEditing()) return windows.TextEditorHasSelection();
                    return CanEditClipboard(kClipboardCut) && NoneLocked();
                }}},
        {kPaste, {&OnPaste,
                  [] {
                      IEditWindows& windows = GetEditWindows();
                      if (windows.IsTextEditing()) return windows.TextEditorCanPaste();
                      return CanEditClipboard(kClipboardPaste) && NoneLocked();
                  }}},
        {kDelete, {&OnDelete,
                   [] { return GetEditWindows().IsTextEditing() || (CanEditClipboard(kClipboardDelete) && NoneLocked()); }}},
        // A second copy of the program, in a window of its own; nothing when the program's own
        // file cannot be found.
        {kOpenNewWindow, {[] { StartDetachedProgram(GetProgramPath(), {"-newwin"}); }, [] { return true; }}},
        {kLock, {[] { Lock(true); }, [] { return CanLock(true); }}},
        {kUnlock, {[] { Lock(false); }, [] { return CanLock(false); }}},
    };
    return handlers;
}

// ---------------------------------------------------------- clipboard

bool CanEditClipboard(int operation) {
    IEditWindows& windows = GetEditWindows();
    const FocusedWindow focus = windows.GetFocusedWindow();
    switch (focus) {
    case FocusedWindow::kTimeline: {
        const auto kind = windows.GetTimelineSelectionKind();
        // Copy and cut need a selection that has a clipboard format, a scene sound or an effect,
        // while delete accepts whatever is selected.
        if (operation == kClipboardCopy || operation == kClipboardCut)
            return kind == TimelineSelectionKind::kSceneSound || kind == TimelineSelectionKind::kEffect;
        if (operation == kClipboardDelete) return kind != TimelineSelectionKind::kNothing;
        if (operation != kClipboardPaste) return false;
        // A sound can be pasted whatever the timeline selection is. An effect needs an instance
        // row or another effect selected, since it has to be attached to an instance.
        if (IsAvailable(kClipboardFormatSound)) return true;
        return (kind == TimelineSelectionKind::kInstanceRow || kind == TimelineSelectionKind::kEffect) &&
               IsAvailable(kClipboardFormatEffect);
    }
    case FocusedWindow::kCanvas:
        if (operation == kClipboardPaste)
            return GetCurrentScene() && (IsAvailable(kClipboardFormatInstance) || IsAvailable(kClipboardFormatDib));
        // The range test relies on the operation constants running from copy to delete; paste has
        // been answered above.
        return operation >= kClipboardCopy && operation <= kClipboardDelete && SelectionCount() > 0;
    case FocusedWindow::kSceneList:
    case FocusedWindow::kBkSceneList:
        // The two lists take different formats, so a main scene is not offered to the background
        // list, nor the reverse.
        if (operation == kClipboardPaste)
            return IsAvailable(focus == FocusedWindow::kSceneList ? kClipboardFormatScene : kClipboardFormatBkScene);
        return operation >= kClipboardCopy && operation <= kClipboardDelete && GetCurrentScene();
    case FocusedWindow::kOther:
        break;
    }
    return false;
}

bool CopyFromFocusedWindow() {
    if (!CanEditClipboard(kClipboardCopy)) return false;
    IEditWindows& windows = GetEditWindows();
    switch (windows.GetFocusedWindow()) {
    case FocusedWindow::kTimeline:
        // CanEditClipboard has let through just two kinds of selection here, so what is not a
        // scene sound is an effect.
        return windows.GetTimelineSelectionKind() == TimelineSelectionKind::kSceneSound ? CopyTimelineSound()
                                                                                      : CopyTimelineEffect();
    case FocusedWindow::kCanvas:
        return CopySelectionToClipboard();
    case FocusedWindow::kSceneList:
    case FocusedWindow::kBkSceneList:
        return CopyCurrentScene();
    case FocusedWindow::kOther:
        break;
    }
    return false;
}

namespace {

// What Cut and Delete take away in the focused window.
void RemoveFromFocusedWindow() {
    IEditWindows& windows = GetEditWindows();
    switch (windows.GetFocusedWindow()) {
    case FocusedWindow::kTimeline:
        windows.RemoveTimelineSelection();
        break;
    case FocusedWindow::kCanvas:
        DeleteSelection();
        break;
    case FocusedWindow::kSceneList:
    case FocusedWindow::kBkSceneList:
        DeleteCurrentScene();
        break;
    case FocusedWindow::kOther:
        break;
    }
}

}  // namespace

void CutFromFocusedWindow() {
    // Removal waits for a successful copy; if the clipboard refuses, the content stays in the
    // document.
    if (CopyFromFocusedWindow()) RemoveFromFocusedWindow();
}

void PasteToFocusedWindow() {
    if (!CanEditClipboard(kClipboardPaste)) return;
    IEditWindows& windows = GetEditWindows();
    switch (windows.GetFocusedWindow()) {
    case FocusedWindow::kTimeline: {
        const auto kind = windows.GetTimelineSelectionKind();
        // The same precedence as in CanEditClipboard: with both formats on the clipboard, the
        // sound is pasted and the effect is not.
        if (IsAvailable(kClipboardFormatSound))
            PasteTimelineSound();
        else if (kind == TimelineSelectionKind::kInstanceRow || kind == TimelineSelectionKind::kEffect)
            PasteTimelineEffect();
        break;
    }
    case FocusedWindow::kCanvas:
        // If the clipboard offers both a picture and instances, the picture wins.
        if (IsAvailable(kClipboardFormatDib))
            PasteDibAsImage();
        else
            PasteInstances();
        break;
    case FocusedWindow::kSceneList:
        PasteScene(0);
        break;
    case FocusedWindow::kBkSceneList:
        PasteScene(1);
        break;
    case FocusedWindow::kOther:
        break;
    }
}

void DeleteFromFocusedWindow() {
    if (CanEditClipboard(kClipboardDelete)) RemoveFromFocusedWindow();
}

void DeleteSelection() {
    if (SelectionCount() == 0) return;
    Run(std::make_unique<CRemoveInstancesCommand>(*Selection(), true));
}

void DeleteCurrentScene() {
    CMovie* movie = GetDocumentMovie();
    CSceneBase* scene = movie ? movie->currentScene : nullptr;
    if (!scene) return;
    IEditWindows& windows = GetEditWindows();
    const std::int32_t kind = scene->kind;
    const bool main = scene->IsMainScene();
    const int count = windows.GetSceneListCount(kind);
    // The last main scene cannot be deleted; background scenes have no such minimum.
    if (main && count < 2) return;
    const int selected = windows.GetSceneListSelection(kind);
    // The next scene takes over, or the previous one when the last is deleted: of three scenes,
    // deleting index 1 picks 2 and deleting index 2 picks 1.
    const int neighbourIndex = selected < count - 1 ? selected + 1 : selected - 1;
    CSceneBase* neighbour = main ? static_cast<CSceneBase*>(movie->GetScene(neighbourIndex))
                                 : static_cast<CSceneBase*>(movie->GetBkScene(neighbourIndex));
    // Redrawing is off while the composite changes the list and must be switched on again
    // afterwards, whatever Run returns.
    windows.SetSceneListRedraw(kind, false);
    auto composite = std::make_unique<CCompositeCommand>(CRemoveSceneCommand::kType);
    // The neighbour becomes current first, so the scene is no longer the current one when it is
    // removed.
    composite->AppendCommand(std::make_unique<CSetCurrentSceneCommand>(neighbour, !main, !main));
    composite->AppendCommand(std::make_unique<CRemoveSceneCommand>(scene, true));
    Run(std::move(composite));
    windows.SetSceneListRedraw(kind, true);
    windows.InvalidateSceneList(kind);
}

bool CopyCurrentScene() {
    const CSceneBase* scene = GetCurrentScene();
    if (!scene) return false;
    ClipboardBlock block;
    const HRESULT hr = SaveSceneToBlock(*scene, block);
    return SetBlock(hr, scene->IsMainScene() ? kClipboardFormatScene : kClipboardFormatBkScene, std::move(block));
}

void CutCurrentScene() {
    if (CopyCurrentScene()) DeleteCurrentScene();
}

bool CopySelectionToClipboard() {
    std::vector<CInstance*> instances;
    if (const CStageObjectList* selection = Selection())
        for (CStagePos pos : *selection)
            if (CInstance* instance = InstanceAt(pos)) instances.push_back(instance);
    ClipboardBlock block;
    // An empty selection becomes a failure, which SetBlock reports instead of placing an empty
    // block on the clipboard.
    const HRESULT hr = instances.empty() ? E_FAIL : CopyInstancesToBlock(instances, block);
    return SetBlock(hr, kClipboardFormatInstance, std::move(block));
}

bool CopyTimelineSound() {
    const CSceneSound* sound = GetEditWindows().GetTimelineSelectedSound();
    ClipboardBlock block;
    const HRESULT hr = sound ? SaveSoundToBlock(*sound, block) : E_FAIL;
    return SetBlock(hr, kClipboardFormatSound, std::move(block));
}

bool CopyTimelineEffect() {
    const CEffectInstance* effect = GetEditWindows().GetTimelineSelectedEffect();
    ClipboardBlock block;
    const HRESULT hr = effect ? SaveEffectToBlock(*effect, block) : E_FAIL;
    return SetBlock(hr, kClipboardFormatEffect, std::move(block));
}

// Builds one composite that adds the elements the block brought along, inserts the scene at index
// and makes it current. A block that does not read returns its error before the movie is touched.
HRESULT InsertSceneFromGlobal(const ClipboardBlock& block, int index) {
    CMovie* movie = GetDocumentMovie();
    if (!movie || !HasEditorState()) return E_UNEXPECTED;
    std::unique_ptr<CSceneBase> scene;
    PastedElementList pasted;
    HRESULT hr = ReadSceneBlock(block, scene, pasted);
    if (FAILED(hr)) return hr;
    const bool main = scene->IsMainScene();
    bool done = false;
    {
        // The scope ends the lock, the selector and the refresh batch before the scene list is
        // refreshed below.
        CUpdateLock lock;
        CNewInstanceSelector selector;
        CSceneRefreshBatch batch;
        auto composite = std::make_unique<CSelectNewCompositeCommand>(CAddInstanceCommand::kType);
        // Elements that the paste owns go into the library ahead of the scene that uses them; the
        // others need no command.
        for (const PastedElement& element : pasted)
            if (element.owned) composite->AddCommand(std::make_unique<CAddSymbolCommand>(element.element));
        // The copy is named while it is still outside the movie, so its own entry cannot count as
        // a clash.
        scene->name = MakeCopySceneName(*scene, *movie);
        // release below hands the scene to the insert command, so a plain pointer is kept for the
        // command that makes it current.
        CSceneBase* raw = scene.get();
        if (main)
            composite->AddCommand(std::make_unique<CInsertSceneCommand>(scene.release(), index, true));
        else
            composite->AddCommand(std::make_unique<CInsertBkSceneCommand>(scene.release(), index, true));
        composite->AddCommand(std::make_unique<CSetCurrentSceneCommand>(raw, !main, false));
        done = Run(std::move(composite));
    }
    if (done) GetEditWindows().RefreshSceneList(main ? CSceneBase::kMainKind : CSceneBase::kBackgroundKind);
    return done ? S_OK : E_FAIL;
}

HRESULT PasteInstancesFromGlobal(const ClipboardBlock& block, std::int32_t dx, std::int32_t dy) {
    CSceneBase* scene = GetCurrentScene();
    if (!scene || !HasEditorState()) return E_UNEXPECTED;
    std::vector<std::unique_ptr<CInstance>> instances;
    PastedElementList pasted;
    HRESULT hr = ReadInstancesBlock(block, dx, dy, instances, pasted);
    if (FAILED(hr)) return hr;
    // The lock and the selector stay in force through Run, while the batch closes before it.
    CUpdateLock lock;
    CNewInstanceSelector selector;
    auto composite = std::make_unique<CSelectNewCompositeCommand>(CAddInstanceCommand::kType);
    {
        CSceneRefreshBatch batch;
        for (const PastedElement& element : pasted)
            if (element.owned) composite->AddCommand(std::make_unique<CAddSymbolCommand>(element.element));
        // Each added instance already counts in the next one's name check.
        // The names stay where they are (in the instances) while this runs.
        CNameSet names(scene->instances.size() + instances.size());
        // The set was sized for present and pasted names together, so it does not grow in the loop
        // below.
        for (const auto& instance : scene->instances) names.Insert(instance->name);
        auto taken = [&](const std::string& name) { return names.Contains(name); };
        std::vector<CInstance*> added;
        added.reserve(instances.size());
        // Runs backward: instances read as A, B, C are added in the order C, B, A.
        for (auto it = instances.rbegin(); it != instances.rend(); ++it) {
            std::unique_ptr<CInstance>& instance = *it;
            // The order matters. The name must be final before a view of it enters the set, since
            // a later assignment could move its characters, and the raw pointer has to be noted
            // before release empties the unique_ptr. Of two pasted instances with the same name,
            // the second is checked against the first.
            instance->name = MakePastedInstanceName(instance->name, taken);
            names.Insert(instance->name);
            added.push_back(instance.get());
            composite->AddCommand(std::make_unique<CAddInstanceCommand>(scene, instance.release(), true, -1, true));
        }
        // The instances go on top of the scene and nothing else changes.
        batch.SetAddedOnTop(std::move(added));
    }
    return Run(std::move(composite)) ? S_OK : E_FAIL;
}

namespace {

// Appends the scene of a Scene or Bkgnd Scene block to the list its kind names.
HRESULT PasteSceneBlock(const ClipboardBlock& block) {
    if (block.size() < 4) return E_FAIL;
    // The kind is in the first four bytes, lowest first, so 01 00 00 00 reads as 1; a shorter
    // block has been refused above.
    const std::uint32_t kind = block[0] | block[1] << 8 | block[2] << 16 | std::uint32_t(block[3]) << 24;
    const CMovie* movie = GetDocumentMovie();
    int index = 0;
    // An index equal to the list's length appends: with three main scenes the new one goes in at
    // 3.
    if (movie && kind == 0) index = static_cast<int>(movie->scenes.size());
    if (movie && kind == 1) index = static_cast<int>(movie->bkScenes.size());
    return InsertSceneFromGlobal(block, index);
}

}  // namespace

void PasteScene(int which) {
    ClipboardBlock block;
    HRESULT hr = E_FAIL;
    // Another value of which leaves hr at E_FAIL and ends in the same message as a missing or
    // unreadable block.
    if ((which == 0 || which == 1) && GetBlock(which == 0 ? kClipboardFormatScene : kClipboardFormatBkScene, block))
        hr = PasteSceneBlock(block);
    if (FAILED(hr)) ShowError(kStringGetClipboardFailed);
}

void PasteScene(const ClipboardBlock& block) {
    if (FAILED(PasteSceneBlock(block))) ShowError(kStringGetClipboardFailed);
}

void PasteInstances() {
    ClipboardBlock block;
    HRESULT hr = E_FAIL;
    if (GetBlock(kClipboardFormatInstance, block)) hr = PasteInstancesFromGlobal(block, 0, 0);
    if (FAILED(hr)) ShowError(kStringGetClipboardFailed);
}

// Puts a 14-byte file header in front of the DIB after working out where its pixels start. file is
// left alone when the DIB is refused.
bool MakeBitmapFileFromDib(const ClipboardBlock& dib, ClipboardBlock& file) {
    constexpr std::size_t kInfoHeaderSize = 40;
    constexpr std::uint32_t kBitFields = 3;
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(dib[at]) | std::uint32_t(dib[at + 1]) << 8 | std::uint32_t(dib[at + 2]) << 16 |
               std::uint32_t(dib[at + 3]) << 24;
    };
    // The length is tested first because u32 reads without a bounds check. Just the 40-byte info
    // header is accepted; bitmaps with longer headers are turned away.
    if (dib.size() < kInfoHeaderSize || u32(0) != kInfoHeaderSize) return false;
    const std::uint16_t bitCount = static_cast<std::uint16_t>(dib[14] | dib[15] << 8);
    const std::uint32_t compression = u32(16);
    const std::uint32_t colorsUsed = u32(32);
    std::uint64_t tableSize = 0;
    // Up to 8 bits per pixel, a table of 4-byte colours comes before the pixels. A count of 0
    // stands for the full table, so 8 bits give 4 * 256 = 1024 bytes.
    if (bitCount <= 8) tableSize = 4ull * (colorsUsed ? colorsUsed : (1ull << bitCount));
    // Three colour masks follow the header of a bit-field bitmap.
    const std::uint64_t masks = compression == kBitFields ? 12 : 0;
    // The sum is done in 64 bits so that a huge colour count cannot wrap around and pass. The
    // second test keeps the file size within the header's 32-bit field.
    if (kInfoHeaderSize + masks + tableSize > dib.size() || dib.size() > 0xFFFFFFFFull - 14) return false;
    const std::uint32_t fileSize = static_cast<std::uint32_t>(dib.size() + 14);
    // With 8 bits and a full table the pixels start at 14 + 40 + 0 + 1024 = 1078; with 24 bits and
    // no masks, at 54.
    const std::uint32_t offset = static_cast<std::uint32_t>(14 + kInfoHeaderSize + masks + tableSize);
    file.clear();
    file.reserve(fileSize);
    auto put16 = [&](std::uint32_t v) {
        file.push_back(static_cast<std::uint8_t>(v));
        file.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    // 19778 is 0x4D42, which put16 writes low byte first as the letters BM. The file size and the
    // pixel offset go out as two halves, the lower first, with the two zero reserved words between
    // them.
    put16(19778);
    put16(fileSize);
    put16(fileSize >> 16);
    put16(0);
    put16(0);
    put16(offset);
    put16(offset >> 16);
    file.insert(file.end(), dib.begin(), dib.end());
    return true;
}

void PasteDibAsImage() {
    IClipboardTransport* clipboard = Clipboard();
    ClipboardBlock dib;
    if (!clipboard || !clipboard->GetData(kClipboardFormatDib, dib)) {
        ShowError(kStringNoClipboardData);
        return;
    }
    ClipboardBlock bitmap;
    if (!MakeBitmapFileFromDib(dib, bitmap)) {
        ShowError(kStringBadClipboardFormat);
        return;
    }
    // InsertImage imports from a path, so the bitmap takes a detour through a temporary file,
    // which must be removed on each way out from here.
    const std::string path = GetUniqueFileName(nullptr, "dib", "bmp");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::remove(path.c_str());
        ShowError(kStringCreateTempFailed);
        return;
    }
    const bool written = std::fwrite(bitmap.data(), 1, bitmap.size(), file) == bitmap.size();
    // The close is checked too, since buffered bytes may be written out, and fail, at this point.
    // It runs even after a short write, so the file is closed before it is removed.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        ShowError(kStringTempWriteFailed);
        return;
    }
    std::int32_t width = 0, height = 0;
    GetEditWindows().GetViewSize(width, height);
    InsertImage(path, width / 2, height / 2, true);
    // The file has to stay until InsertImage has returned, because that call reads it. An import
    // failure has already been reported there.
    std::remove(path.c_str());
}

void PasteTimelineSound() {
    ClipboardBlock block;
    std::unique_ptr<CSceneSound> sound;
    PastedElement element;
    if (!GetBlock(kClipboardFormatSound, block) || FAILED(ReadSoundBlock(block, sound, element))) {
        ShowError(kStringGetClipboardFailed);
        return;
    }
    auto composite = std::make_unique<CCompositeCommand>(CAddSceneSoundCommand::kType);
    // An element that came with the paste enters the library before the sound that uses it, and
    // both undo as one step.
    if (element.owned) composite->AppendCommand(std::make_unique<CAddSymbolCommand>(element.element));
    composite->AppendCommand(std::make_unique<CAddSceneSoundCommand>(std::move(sound)));
    Run(std::move(composite));
}

void PasteTimelineEffect() {
    IEditWindows& windows = GetEditWindows();
    ClipboardBlock block;
    std::unique_ptr<CEffectInstance> effect;
    CInstance* instance = windows.GetTimelineSelectedInstance();
    // The instance is tested first, so without one the clipboard is not read; the message is the
    // same as for unreadable data.
    if (!instance || !GetBlock(kClipboardFormatEffect, block) || FAILED(ReadEffectBlock(block, effect))) {
        ShowError(kStringGetClipboardFailed);
        return;
    }
    Run(std::make_unique<CAddEffectCommand>(instance, std::move(effect), windows.GetTimelineSelectedEffect()));
}

void CommitFocusedEdit() { GetEditWindows().CommitFocusedEdit(); }

CInstance* GetFirstSelectedInstance() { return SelectionCount() ? InstanceAt(FirstSelected()) : nullptr; }

CEffectInstance* GetSelectedTimelineEffect() {
    IEditWindows& windows = GetEditWindows();
    return windows.GetTimelineSelectionKind() == TimelineSelectionKind::kEffect ? windows.GetTimelineSelectedEffect()
                                                                               : nullptr;
}

// -------------------------------------------------------------- images

std::unique_ptr<CShapeElement> CreateImageShape(CImageElement* image, bool clamp, bool background) {
    // The image must already carry its decoded bitmap in displayObject; without it no shape is
    // made.
    auto* bitmap = image ? static_cast<CRenderBitmap*>(image->displayObject) : nullptr;
    if (!bitmap) return nullptr;
    // Sizes are in twips, 20 to a pixel, so a bitmap of 100 by 50 gives 2000 by 1000.
    std::int32_t w = bitmap->GetWidth() * 20, h = bitmap->GetHeight() * 20;
    // A background takes the movie's size rather than the image's, or 400 by 300 pixels when there
    // is no movie.
    if (background) {
        const CMovie* movie = GetDocumentMovie();
        w = (movie ? movie->width : 400) * 20;
        h = (movie ? movie->height : 300) * 20;
    }
    // The rectangle lies around the point (7, 7): at 2000 by 1000 it runs from (-993, -493) to
    // (1007, 507).
    const std::int32_t left = 7 - w / 2, top = 7 - h / 2;
    CStagePos rectangle;
    {
        // CRef holds the new fill for the length of this block and lets go of it once the
        // rectangle has been built.
        CRef<CRenderFill> paint(clamp ? static_cast<CRenderFill*>(new CRenderClampedBitmapFill(bitmap))
                                      : static_cast<CRenderFill*>(new CRenderTiledBitmapFill(bitmap)));
        BuildRectangleShape(rectangle, left, top, left + w, top + h, nullptr, paint.Get(), false);
    }
    auto shape = std::make_unique<CShapeElement>();
    shape->displayObject = rectangle.Get();
    StoreDrawingInShape(rectangle, shape.get());
    return shape;
}

void GetViewCentre(std::int32_t& x, std::int32_t& y) {
    std::int32_t width = 0, height = 0;
    GetEditWindows().GetViewSize(width, height);
    x = width / 2;
    y = height / 2;
}

void ViewPointToStage(std::int32_t& x, std::int32_t& y) {
    // Pixels become twips before the editor maps them to the stage. Without editor state the
    // scaling is the whole conversion, so (10, 5) gives (200, 100).
    x *= 20;
    y *= 20;
    const CStageEditor& editor = GetStageEditor();
    if (editor.HasState()) editor.ViewToStage(x, y);
}

bool InsertImage(const std::string& path, std::int32_t x, std::int32_t y, bool ask) {
    bool background = false, tiled = false;
    // The question is put when the caller wants it and the profile setting is not 0. If it is
    // skipped, the image goes in as neither background nor tiled. A dialog that returns false ends
    // the insertion before the file is read.
    if (ask && GetAppProfile().GetProfileInt("Tips\\Import Image", "Show", 1) != 0 &&
        !GetEditWindows().AskImportImage(background, tiled))
        return false;
    // Tiling counts for a background alone; a plain image gets the clamped fill.
    tiled = tiled && background;
    auto image = std::make_unique<CImageElement>();
    std::string reason;
    if (!image->ImportFile(path, &reason)) {
        // The message names the file; the reader's reason follows it.
        std::string text = FormatStringId(kStringImportFailed, path);
        if (!reason.empty()) text += "\r\n" + reason + ".";
        ShowMessage(text, MessageBoxType::Warning);
        return false;
    }
    // This must come before CreateImageShape, which looks for the decoded bitmap in displayObject.
    BuildElementOutline(nullptr, image.get());
    image->name = std::filesystem::path(path).filename().string();
    CImageElement* raw = image.release();
    CUpdateLock lock;
    auto composite = std::make_unique<CCompositeCommand>(167);
    composite->AddCommand(std::make_unique<CAddSymbolCommand>(raw));
    // Without a current scene, or without a bitmap to fill a shape, the image is still added to
    // the library and the call can succeed.
    if (CSceneBase* scene = GetCurrentScene()) {
        if (std::unique_ptr<CShapeElement> shape = CreateImageShape(raw, !tiled, background)) {
            if (CSymbolLibrary* symbols = GetDocumentSymbolLibrary()) {
                // The shape gets its id and name before its add command is made.
                symbols->AssignElementId(shape.get());
                symbols->NewSymbolName(shape->name);
            }
            CShapeElement* placed = shape.release();
            composite->AddCommand(std::make_unique<CAddSymbolCommand>(placed));
            CMatrix matrix;
            if (background) {
                // A background covers the stage from its centre.
                const CMovie* movie = GetDocumentMovie();
                // Half the movie's size in twips: a width of 550 gives 550 * 20 / 2 = 5500.
                matrix.translateX = movie ? movie->width * 20 / 2 : 0;
                matrix.translateY = movie ? movie->height * 20 / 2 : 0;
            } else {
                std::int32_t px = x, py = y;
                ViewPointToStage(px, py);
                matrix.translateX = px;
                matrix.translateY = py;
            }
            composite->AddCommand(std::make_unique<CAddInstanceCommand>(scene, placed, matrix, CCxform(), -1, true));
            // The new instance is the selection now; a background goes behind everything.
            if (background && SelectionCount() > 0)
                composite->AddCommand(std::make_unique<CSendBackwardCommand>(*Selection(), true));
        }
    }
    return Run(std::move(composite));
}

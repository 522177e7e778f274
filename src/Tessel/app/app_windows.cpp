/*
 * Turns requests from the editing code into actions on the program's real windows: the design
 * canvas, the effect timeline, the scene lists, the in-place text editor and a set of modal
 * dialogs. The target window is looked up at the time of the call, and when it is absent the call
 * does nothing or gives an empty or base-class answer. Dialog methods block until the user
 * answers, then return a bool or optional and fill reference parameters. The classes hold a
 * reference to the main frame, which must outlive them, and reach the stage through the global
 * stage editor, whose state is usually tested before use.
 */
#include "Tessel/app/app_windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>

#include "Tessel/app/main_frame.h"
#include "Tessel/app/view.h"
#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/canvas/window/dlg_select_backgrnd_pos.h"
#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/editing/commands/element_commands.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/effects/effect_configure.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text/text_editor.h"
#include "Tessel/editor/text_tool.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/ui/panels/scene_list_wnd.h"
#include "Tessel/ui/resources/resource_item.h"
#include "Tessel/ui/resources/resource_props.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/dialogs/export_dialogs.h"
#include "Tessel/ui/prompts/dlg_check_message_box.h"
#include "Tessel/ui/dialogs/file_dialog.h"
#include "Tessel/ui/prompts/input_box.h"
#include "Tessel/ui/prompts/one_time_tips.h"
#include "Tessel/ui/dialogs/play_sound_dialog.h"
#include "Tessel/ui/dialogs/small_dialogs.h"
#include "Tessel/ui/timeline/effect_bar.h"
#include "Tessel/ui/timeline/effect_wnd.h"
#include "Tessel/ui/pages/effect_pages.h"
#include "Tessel/ui/timeline/select_effect_dlg.h"
#include "Tessel/model/commands/message_sink.h"

namespace {

// What Select Effect sees of the document and the stage.
CSelectEffectDlg::Context SelectEffectContext() {
    // Whatever cannot be found out keeps the value a fresh Context has: no usable selection leaves
    // the instance unset, no stage state leaves the work area colour, and no movie leaves size and
    // background.
    CSelectEffectDlg::Context context;
    CStageEditor& editor = GetStageEditor();
    if (editor.HasState()) {
        for (CStagePos pos : editor.GetSelection()) {
            // Reset for each position, so one that is invalid or yields no instance counts as a
            // miss and the loop goes on. The first instance found wins, even when several objects
            // are selected.
            CInstance* instance = nullptr;
            if (pos.IsValid()) GetSelItemInstance(instance, pos);
            if (instance) {
                context.selected = instance;
                break;
            }
        }
        // The mask keeps the low 24 bits and drops the top byte, so 0xFF102030 becomes 0x102030.
        context.workAreaColor = editor.GetWorkAreaColor() & 0xFFFFFFu;
    }
    if (const CMovie* movie = GetDocumentMovie()) {
        context.movieWidth = movie->width;
        context.movieHeight = movie->height;
        // A background of -1 means that none is set, and it has to be tested before the mask: -1
        // masked would give 0xFFFFFF, which looks like a real colour.
        if (movie->backgroundColor != -1) context.movieBackground = std::uint32_t(movie->backgroundColor) & 0xFFFFFFu;
    }
    return context;
}

// Shared by Add Effect, which passes no preselection, and by the timeline's replace dialog, which
// passes the current effect and its settings. The two output arguments are written only after the
// dialog is accepted, so a cancel leaves the caller's values as they were.
bool RunSelectEffect(QWidget* parent, const CEffectList::Entry* preselected, ITSL_Parameters* preset,
                     const CEffectList::Entry*& chosen, ComPtr<ITSL_Parameters>& parameters) {
    CSelectEffectDlg dialog(preselected, preset, SelectEffectContext(), parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    chosen = dialog.GetChosenEffect();
    parameters = dialog.GetParameters();
    return true;
}

}  // namespace

void CAppEditWindows::UpdateToolbarTips() { m_frame.UpdateActions(); }

void CAppEditWindows::GetViewSize(std::int32_t& width, std::int32_t& height) {
    // The size is that of the canvas's viewport, the area that shows the drawing, not of the whole
    // widget. Without a view or canvas the base class supplies the numbers, so both outputs are
    // still its responsibility then.
    CDesignWnd* canvas = m_frame.GetView() ? m_frame.GetView()->GetCanvas() : nullptr;
    if (!canvas) return CNoEditWindows::GetViewSize(width, height);
    width = canvas->viewport()->width();
    height = canvas->viewport()->height();
}

FocusedWindow CAppEditWindows::GetFocusedWindow() {
    // Climbs from the widget that counts as focused for commands through its parents, so focus on
    // a child inside a list or the canvas is credited to that window. The background scene list is
    // tested before the plain one, so a widget that passes both casts is reported as the
    // background list. Reaching the top without a match, or having no focus widget, gives kOther.
    for (QWidget* widget = m_frame.GetCommandFocusWidget(); widget; widget = widget->parentWidget()) {
        if (qobject_cast<CBkSceneListWnd*>(widget)) return FocusedWindow::kBkSceneList;
        if (qobject_cast<CSceneListWnd*>(widget)) return FocusedWindow::kSceneList;
        if (qobject_cast<CDesignWnd*>(widget)) return FocusedWindow::kCanvas;
        if (qobject_cast<CEffectWnd*>(widget)) return FocusedWindow::kTimeline;
    }
    return FocusedWindow::kOther;
}

namespace {
// Found anew at each call and not cached, so a bar created or destroyed in between is noticed.
// Callers must test for null.
CEffectWnd* Timeline() {
    CEffectBar* bar = CEffectBar::Find();
    return bar ? bar->GetTimeline() : nullptr;
}
}  // namespace

void CAppEditWindows::SelectObject(CInstance* instance) {
    if (CEffectWnd* timeline = Timeline()) timeline->SelectObject(instance);
}
void CAppEditWindows::SelectEffect(CInstance* instance, CEffectInstance* effect) {
    if (CEffectWnd* timeline = Timeline()) timeline->SelectEffect(instance, effect);
}
void CAppEditWindows::SelectSceneSound(CSceneSound* sound) {
    if (CEffectWnd* timeline = Timeline()) timeline->SelectSceneSound(sound);
}
void CAppEditWindows::ClearSelection() {
    if (CEffectWnd* timeline = Timeline()) timeline->ClearSelection();
}
void CAppEditWindows::SelectSoundRow() {
    if (CEffectWnd* timeline = Timeline()) timeline->SelectSoundRow();
}
void CAppEditWindows::InvalidateTimeline() {
    if (CEffectWnd* timeline = Timeline()) timeline->update();
}
// The four getters read one field each of the same timeline selection. Check the kind first:
// without a timeline it is kNothing and the pointer getters give null.
TimelineSelectionKind CAppEditWindows::GetTimelineSelectionKind() {
    CEffectWnd* timeline = Timeline();
    return timeline ? timeline->GetSelection().kind : TimelineSelectionKind::kNothing;
}
CInstance* CAppEditWindows::GetTimelineSelectedInstance() {
    CEffectWnd* timeline = Timeline();
    return timeline ? timeline->GetSelection().instance : nullptr;
}
CEffectInstance* CAppEditWindows::GetTimelineSelectedEffect() {
    CEffectWnd* timeline = Timeline();
    return timeline ? timeline->GetSelection().effect : nullptr;
}
CSceneSound* CAppEditWindows::GetTimelineSelectedSound() {
    CEffectWnd* timeline = Timeline();
    return timeline ? timeline->GetSelection().sound : nullptr;
}
void CAppEditWindows::RemoveTimelineSelection() {
    if (CEffectWnd* timeline = Timeline()) timeline->OnTimeLineRemove();
}

namespace {
// The common gate of the text methods below: null when there is no view, no canvas, or no text
// being edited on it. A non-null result is therefore also the test for text editing.
CTextTool* EditingText(CMainFrame& frame) {
    CDesignWnd* canvas = frame.GetView() ? frame.GetView()->GetCanvas() : nullptr;
    return canvas ? canvas->GetEditingTextTool() : nullptr;
}
}  // namespace

bool CAppEditWindows::IsTextEditing() { return EditingText(m_frame) != nullptr; }
bool CAppEditWindows::TextEditorHasSelection() {
    CTextTool* text = EditingText(m_frame);
    return text && !text->GetTextEditor().IsSelectionEmpty();
}
// Both conditions are needed: a text under edit to receive the paste, and something that
// CanPasteText accepts.
bool CAppEditWindows::TextEditorCanPaste() { return EditingText(m_frame) && CanPasteText() != 0; }
void CAppEditWindows::TextEditorCopy() {
    // An empty selection skips Copy altogether, so a copy with nothing selected is a no-op.
    if (CTextTool* text = EditingText(m_frame); text && !text->GetTextEditor().IsSelectionEmpty())
        text->GetTextEditor().Copy();
}
void CAppEditWindows::TextEditorCut() {
    CTextTool* text = EditingText(m_frame);
    // The early return keeps the two steps together: DeleteForward must not run unless Copy has
    // just taken a selection.
    if (!text || text->GetTextEditor().IsSelectionEmpty()) return;
    text->GetTextEditor().Copy();
    // A selection is deleted as one step of the edit.
    text->GetTextEditor().DeleteForward();
    // The edit went straight to the text editor, so the tool is told to refresh, and the frame
    // then updates its actions from the changed state. Paste and Delete end the same way.
    text->Refresh();
    m_frame.UpdateActions();
}
void CAppEditWindows::TextEditorPaste() {
    CTextTool* text = EditingText(m_frame);
    if (!text || !CanPasteText()) return;
    text->GetTextEditor().Paste();
    text->Refresh();
    m_frame.UpdateActions();
}
void CAppEditWindows::TextEditorDelete() {
    CTextTool* text = EditingText(m_frame);
    if (!text) return;
    // Unlike Cut, there is no test for an empty selection, so DeleteForward also runs when there
    // is just a caret.
    text->GetTextEditor().DeleteForward();
    text->Refresh();
    m_frame.UpdateActions();
}

// Instances come back in selection order, with unusable positions left out, so the result can be
// shorter than the selection. An empty vector means either no stage state or nothing usable
// selected.
std::vector<CInstance*> CAppAddEffectHost::GetSelectedInstances() {
    std::vector<CInstance*> out;
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return out;
    for (CStagePos pos : editor.GetSelection()) {
        CInstance* instance = nullptr;
        if (pos.IsValid()) GetSelItemInstance(instance, pos);
        if (instance) out.push_back(instance);
    }
    return out;
}

int CAppAddEffectHost::GetLockState() { return GetSelectionLockState(); }

bool CAppAddEffectHost::IsTextEditing() { return GetEditWindows().IsTextEditing(); }

void CAppAddEffectHost::DeactivateTool() { GetEditWindows().DeactivateTool(); }

void CAppAddEffectHost::ShowGroupBeforeEffectTip() { ::ShowGroupBeforeEffectTip(); }

void CAppAddEffectHost::GroupSelection() {
    CStageEditor& editor = GetStageEditor();
    // The state is tested here as well as in Execute, because the selection is read to build the
    // command before Execute is reached.
    if (editor.HasState()) Execute(std::make_unique<CGroupCommand>(editor.GetSelection()));
}

void CAppAddEffectHost::StartMotionPath(const CLSID& effectClass) {
    // The effect's own path is added at once; a path to draw starts with the
    // path tool its kind asks for, on the canvas, and becomes the effect's
    // when drawn.
    if (CDesignWnd* canvas = m_frame.GetView() ? m_frame.GetView()->GetCanvas() : nullptr) canvas->setFocus();
    GetStageEditor().StartPathEffect(effectClass);
}

// Builds the settings command and hands it to the caller, who owns it; nothing is executed here.
std::unique_ptr<CCommand> CAppAddEffectHost::ConfigureNewEffect(CInstance& instance, CEffectInstance& effect) {
    return MakeEffectSettingsCommand(instance, &effect);
}

void CAppAddEffectHost::ShowTimeline() {
    if (CEffectBar* bar = CEffectBar::Find()) bar->ShowBar();
}


bool CAppAddEffectHost::RunSelectEffectDialog(const CEffectList::Entry*& chosen, ComPtr<ITSL_Parameters>& parameters) {
    return RunSelectEffect(&m_frame, nullptr, nullptr, chosen, parameters);
}

bool CAppSelectEffectDialog::Run(const CEffectList::Entry* preselected, ITSL_Parameters* preset,
                                 const CEffectList::Entry*& chosen, ComPtr<ITSL_Parameters>& parameters) {
    return RunSelectEffect(&m_frame, preselected, preset, chosen, parameters);
}

// Takes ownership of the command. Without stage state it is destroyed unexecuted and the result is
// false; otherwise the command manager takes it over and its result is passed on.
bool CAppAddEffectHost::Execute(std::unique_ptr<CCommand> command) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return false;
    return editor.GetCommandManager().Execute(std::move(command));
}

bool CAppAddEffectHost::GetLoopDefault() { return GetLoopEffectDefault(); }

void CAppEditWindows::SetTool(int toolId, bool notify) {
    if (GetStageEditor().HasState()) GetStageEditor().SetTool(toolId, notify);
}

void CAppEditWindows::CommitFocusedEdit() { m_frame.CommitFocusedEdit(); }

// The tool is told to deactivate but no other tool is chosen here. With no state or no current
// tool nothing happens.
void CAppEditWindows::DeactivateTool() {
    CStageEditor& editor = GetStageEditor();
    if (editor.HasState())
        if (CTool* tool = editor.GetCurrentTool()) tool->Deactivate();
}

bool CAppEditWindows::AskImportImage(bool& background, bool& tiled) {
    // Cleared first, so a cancelled or skipped dialog leaves both flags false. When the dialog is
    // not to be shown the result is true, meaning the import goes ahead with neither option.
    background = tiled = false;
    if (!CImportImageDialog::ShouldShow()) return true;
    CImportImageDialog dialog(&m_frame);
    if (dialog.exec() != QDialog::Accepted) return false;
    background = dialog.GetAsBackground();
    tiled = dialog.GetTiled();
    return true;
}

void* CAppEffectWindows::GetMainWindow() { return &m_frame; }

bool CAppEffectWindows::ShowPropertySheet(void* parent, int x, int y, const std::string& title, ITSL_Parameters* edited,
                                          const std::vector<CLSID>& pages, int startPage) {
    // The interface passes the parent as an untyped pointer, so the cast is valid only for a
    // pointer that was passed as a QWidget. A null parent falls back to the main frame, which
    // keeps the sheet owned by a window.
    auto* owner = static_cast<QWidget*>(parent);
    return ShowEffectPropertySheet(owner ? owner : &m_frame, x, y, title, edited, pages, startPage,
                                   [](const std::string& text) { ShowMessage(text, MessageBoxType::Warning); });
}

bool CAppEffectWindows::AskSaveFileName(const std::string& title, const std::string& filter,
                                        const std::string& defaultExtension, const std::string& initialName,
                                        std::string& path) {
    CFileDialogEx dialog(title, false, defaultExtension, filter, initialName, &m_frame);
    dialog.setWindowTitle(QString::fromStdString(title));
    if (dialog.exec() != QDialog::Accepted) return false;
    // An accepted dialog with an empty name is reported as false, just like a cancel, so a true
    // result guarantees a non-empty path.
    path = dialog.GetPathName();
    return !path.empty();
}

// Qt keeps override cursors on a stack, so calls may nest, but each one needs its own
// EndWaitCursor or the wait cursor stays on.
void CAppEffectWindows::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void CAppEffectWindows::EndWaitCursor() { QApplication::restoreOverrideCursor(); }

CAppCanvasWindows::CAppCanvasWindows(CMainFrame& frame) : m_frame(frame) {
    // The default launcher, which SetLauncher can replace. Arguments go over as a list and not as
    // one command line, so one that contains spaces stays a single argument. The result says
    // whether the process started, not how it fared.
    m_launcher = [](const std::string& program, const std::vector<std::string>& arguments) {
        QStringList list;
        for (const std::string& argument : arguments) list << QString::fromStdString(argument);
        return QProcess::startDetached(QString::fromStdString(program), list);
    };
}

bool CAppCanvasWindows::OpenDocument(const std::string& path) { return m_frame.OpenDocumentFile(path); }

bool CAppCanvasWindows::StartProgram(const std::vector<std::string>& arguments) {
    // Starts another process of this same executable. The launcher is tested first because calling
    // an empty std::function throws.
    return m_launcher && m_launcher(QCoreApplication::applicationFilePath().toStdString(), arguments);
}

namespace {
// The validator of the open input box: the box takes a plain function.
const std::function<bool(const std::string&)>* g_validate = nullptr;
// Adapts the plain callback to the stored function: 1 accepts the text, 0 rejects it, and a null
// text is checked as an empty string.
int ValidateInput(int, const char* text) { return g_validate && (*g_validate)(text ? text : "") ? 1 : 0; }
}  // namespace

std::optional<std::string> CAppCanvasWindows::AskText(const std::string& caption, const std::string& prompt,
                                                      const std::string& initial,
                                                      const std::function<bool(const std::string&)>& validate) {
    // exec runs its own event loop, so a second AskText could open while this one is up. Keeping
    // the outer validator and restoring it afterwards lets the first box go on with its own check.
    // The stored pointer refers to the caller's function and is used just while this call lasts.
    const auto* outer = g_validate;
    g_validate = &validate;
    // An empty validate function gives the box no callback at all, since calling it through
    // ValidateInput would throw.
    CInputBox box(&m_frame, caption, prompt, initial, validate ? &ValidateInput : nullptr);
    const bool accepted = box.exec() == QDialog::Accepted;
    g_validate = outer;
    // A cancel gives nullopt, which callers can tell apart from an accepted empty text.
    if (!accepted) return std::nullopt;
    return box.GetText();
}

bool CAppCanvasWindows::AskYesNoWithCheck(const std::string& text, const std::string& checkText, bool& checked) {
    int state = checked ? 1 : 0;
    const bool yes = MessageBoxWithCheck(text, checkText, state, kMbIconQuestion | 4, {}, &m_frame) == kIdYes;
    // The check state is copied back whatever the answer, so a box ticked before answering No is
    // still reported.
    checked = state != 0;
    return yes;
}

bool CAppCanvasWindows::ChooseEffectSettingsFile(std::string& path) {
    CApplyEffectSettingsDlg dialog(false, &m_frame);
    if (dialog.exec() != QDialog::Accepted) return false;
    path = dialog.GetSelectedPath();
    return !path.empty();
}

bool CAppCanvasWindows::ChooseButtonText(const std::vector<std::string>& texts, std::string& text) {
    CDlgSelectTextChanging dialog(texts, &m_frame);
    if (dialog.exec() != QDialog::Accepted) return false;
    text = dialog.GetText();
    return true;
}

bool CAppCanvasWindows::EditButtonText(const std::string& oldText, std::string& newText, int& adjustSize) {
    // A new dialog each time: the size option starts on "Keep original".
    CDlgChangeButtonText dialog(oldText, &m_frame);
    // On cancel newText and adjustSize keep the caller's values.
    if (dialog.exec() != QDialog::Accepted) return false;
    newText = dialog.GetText();
    adjustSize = dialog.GetAdjustSize() ? 1 : 0;
    return true;
}

void CAppCanvasWindows::SelectEffect() {
    if (CEffectToolBar* bar = CEffectToolBar::Find()) bar->OnSelectEffect();
}

bool CAppCanvasWindows::CanSelectEffect() {
    CEffectToolBar* bar = CEffectToolBar::Find();
    // Asks the same toolbar that SelectEffect acts on, and needs its host to be set before the
    // host can be dereferenced.
    return bar && bar->GetHost() && CanAddEffect(*bar->GetHost());
}

bool CAppCanvasWindows::ChooseBackgroundPosition(int initialMode, int& mode) {
    CDlgSelectBackgrndPos dialog(initialMode, &m_frame);
    if (dialog.exec() != QDialog::Accepted) return false;
    mode = dialog.GetMode();
    return true;
}

void CAppSoundDialogs::ShowProperties(CSceneSound& sound) {
    // A scene sound may have no sound info, or info without a sound element; there is nothing to
    // describe then and no sheet opens.
    CElement* element = sound.soundInfo ? sound.soundInfo->sound : nullptr;
    if (!element) return;
    CResourceItemInfo item(element);
    // The details are gathered before the sheet is built from the item.
    item.QueryDetails();
    CResourcePropertySheet sheet(item, &m_frame);
    sheet.exec();
}

void CAppSoundDialogs::PlaySound(CSceneSound& sound) {
    // Stricter than ShowProperties: the element must really be a CSoundElement. The cast gives
    // null both for a missing element and for one of another type.
    auto* element = dynamic_cast<CSoundElement*>(sound.soundInfo ? sound.soundInfo->sound : nullptr);
    if (!element) return;
    const CTesselDoc* document = m_frame.GetDocument();
    // Without a document or movie the dialog still gets a usable rate, 12 frames per second.
    const float frameRate = document && document->GetMovie() ? document->GetMovie()->frameRate : 12.0f;
    CPlaySoundDialog dialog(*element, frameRate, &m_frame);
    // A dialog that did not become ready is dropped without being shown.
    if (dialog.IsReady()) dialog.exec();
}

// ------------------------------------------------------------ scene lists

void CAppEditWindows::InsertScene(std::int32_t kind, int index, CSceneBase* scene) {
    // The kind picks which scene list is meant; with no such list the call is ignored, as in the
    // other list methods that return nothing.
    if (CSceneListWnd* list = GetSceneListOfKind(kind)) list->InsertScene(index, scene);
}

void CAppEditWindows::DeleteItem(std::int32_t kind, int index) {
    if (CSceneListWnd* list = GetSceneListOfKind(kind)) list->RemoveScene(index);
}

int CAppEditWindows::GetSceneListIndex(const CSceneBase* scene) {
    // The list follows from the scene's own kind, so a null scene has none and goes to the base
    // class for its answer.
    CSceneListWnd* list = scene ? GetSceneListOfKind(scene->kind) : nullptr;
    return list ? list->FindScene(scene) : CNoEditWindows::GetSceneListIndex(scene);
}

int CAppEditWindows::GetSceneListCount(std::int32_t kind) {
    CSceneListWnd* list = GetSceneListOfKind(kind);
    return list ? list->GetItemCount() : CNoEditWindows::GetSceneListCount(kind);
}

int CAppEditWindows::GetSceneListSelection(std::int32_t kind) {
    CSceneListWnd* list = GetSceneListOfKind(kind);
    return list ? list->GetSingleSelection() : CNoEditWindows::GetSceneListSelection(kind);
}

void CAppEditWindows::SetSceneListRedraw(std::int32_t kind, bool redraw) {
    // Painting stays off until a matching call with true, so calls should come in pairs around a
    // batch of changes. Qt repaints the viewport itself when updates are turned back on.
    if (CSceneListWnd* list = GetSceneListOfKind(kind)) list->viewport()->setUpdatesEnabled(redraw);
}

void CAppEditWindows::InvalidateSceneList(std::int32_t kind) {
    // Schedules a repaint of what the list already holds, while RefreshSceneList has the list
    // respond as it does to a change of the main movie.
    if (CSceneListWnd* list = GetSceneListOfKind(kind)) list->viewport()->update();
}

void CAppEditWindows::RefreshSceneList(std::int32_t kind) {
    if (CSceneListWnd* list = GetSceneListOfKind(kind)) list->OnMainMovieChanged();
}

void CAppEditWindows::SelectTab(int tab) {
    if (CScenePanelWnd* panel = GetScenePanelWnd()) panel->SelectTab(tab);
}

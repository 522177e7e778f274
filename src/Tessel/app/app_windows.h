#pragma once
// The model's window interfaces filled over the program's windows: the
// editing commands' windows, the effect configuration's dialogs and the
// design canvas's dialogs and program start. Windows that have not come yet
// answer as the behaviour without windows does.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "Tessel/canvas/canvas_commands.h"
#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editing/effects/effect_windows.h"
#include "Tessel/ui/timeline/add_effect.h"
#include "Tessel/ui/timeline/effect_wnd.h"

class CMainFrame;

class CAppEditWindows : public CNoEditWindows {
public:
    explicit CAppEditWindows(CMainFrame& frame) : m_frame(frame) {}
    void UpdateToolbarTips() override;
    void GetViewSize(std::int32_t& width, std::int32_t& height) override;
    FocusedWindow GetFocusedWindow() override;
    void SetTool(int toolId, bool notify) override;
    void CommitFocusedEdit() override;
    void DeactivateTool() override;
    // The Import Image dialog, unless the user turned it off.
    bool AskImportImage(bool& background, bool& tiled) override;

    // The Scenes panel's lists and tabs.
    void InsertScene(std::int32_t kind, int index, CSceneBase* scene) override;
    void DeleteItem(std::int32_t kind, int index) override;
    int GetSceneListIndex(const CSceneBase* scene) override;
    int GetSceneListCount(std::int32_t kind) override;
    int GetSceneListSelection(std::int32_t kind) override;
    void SetSceneListRedraw(std::int32_t kind, bool redraw) override;
    void InvalidateSceneList(std::int32_t kind) override;
    void RefreshSceneList(std::int32_t kind) override;
    void SelectTab(int tab) override;

    // The effect timeline.
    void SelectObject(CInstance* instance) override;
    void SelectEffect(CInstance* instance, CEffectInstance* effect) override;
    void SelectSceneSound(CSceneSound* sound) override;
    void ClearSelection() override;
    void SelectSoundRow() override;
    void InvalidateTimeline() override;
    TimelineSelectionKind GetTimelineSelectionKind() override;
    CInstance* GetTimelineSelectedInstance() override;
    CEffectInstance* GetTimelineSelectedEffect() override;
    CSceneSound* GetTimelineSelectedSound() override;
    void RemoveTimelineSelection() override;

    // The text tool's in-place editor while it edits a text. Cut is Copy
    // followed by Delete of the text selection, one undo step of the edit.
    bool IsTextEditing() override;
    bool TextEditorHasSelection() override;
    bool TextEditorCanPaste() override;
    void TextEditorCopy() override;
    void TextEditorCut() override;
    void TextEditorPaste() override;
    void TextEditorDelete() override;

private:
    CMainFrame& m_frame;
};

// Add Effect over the stage editor and the frame's windows.
class CAppAddEffectHost : public IAddEffectHost {
public:
    explicit CAppAddEffectHost(CMainFrame& frame) : m_frame(frame) {}
    std::vector<CInstance*> GetSelectedInstances() override;
    int GetLockState() override;
    bool IsTextEditing() override;
    void DeactivateTool() override;
    void ShowGroupBeforeEffectTip() override;
    void GroupSelection() override;
    void StartMotionPath(const CLSID& effectClass) override;
    std::unique_ptr<CCommand> ConfigureNewEffect(CInstance& instance, CEffectInstance& effect) override;
    void ShowTimeline() override;
    // The Select Effect dialog with no effect preselected.
    bool RunSelectEffectDialog(const CEffectList::Entry*& chosen, ComPtr<ITSL_Parameters>& parameters) override;
    bool Execute(std::unique_ptr<CCommand> command) override;
    bool GetLoopDefault() override;

private:
    CMainFrame& m_frame;
};

// The timeline's Play Sound dialog and the sound's Properties sheet (the
// "General" page of its library element, OK and Cancel).
class CAppSoundDialogs : public ISoundDialogs {
public:
    explicit CAppSoundDialogs(CMainFrame& frame) : m_frame(frame) {}
    void ShowProperties(CSceneSound& sound) override;
    void PlaySound(CSceneSound& sound) override;

private:
    CMainFrame& m_frame;
};

// The Select Effect dialog as the timeline's Replace... runs it.
class CAppSelectEffectDialog : public ISelectEffectDialog {
public:
    explicit CAppSelectEffectDialog(CMainFrame& frame) : m_frame(frame) {}
    bool Run(const CEffectList::Entry* preselected, ITSL_Parameters* preset, const CEffectList::Entry*& chosen,
             ComPtr<ITSL_Parameters>& parameters) override;

private:
    CMainFrame& m_frame;
};

class CAppEffectWindows : public CNoEffectWindows {
public:
    explicit CAppEffectWindows(CMainFrame& frame) : m_frame(frame) {}
    void* GetMainWindow() override;
    // The tabbed settings sheet; its pages edit a copy of the set.
    bool ShowPropertySheet(void* parent, int x, int y, const std::string& title, ITSL_Parameters* edited,
                           const std::vector<CLSID>& pages, int startPage) override;
    bool AskSaveFileName(const std::string& title, const std::string& filter, const std::string& defaultExtension,
                         const std::string& initialName, std::string& path) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    CMainFrame& m_frame;
};

class CAppCanvasWindows : public ICanvasWindows {
public:
    // Starts a program with an argument vector; the frame's starts it
    // detached, tests record.
    using Launcher = std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;
    explicit CAppCanvasWindows(CMainFrame& frame);
    void SetLauncher(Launcher launcher) { m_launcher = std::move(launcher); }

    bool OpenDocument(const std::string& path) override;
    bool StartProgram(const std::vector<std::string>& arguments) override;
    std::optional<std::string> AskText(const std::string& caption, const std::string& prompt,
                                       const std::string& initial,
                                       const std::function<bool(const std::string&)>& validate) override;
    bool AskYesNoWithCheck(const std::string& text, const std::string& checkText, bool& checked) override;
    bool ChooseBackgroundPosition(int initialMode, int& mode) override;
    bool ChooseEffectSettingsFile(std::string& path) override;
    bool ChooseButtonText(const std::vector<std::string>& texts, std::string& text) override;
    bool EditButtonText(const std::string& oldText, std::string& newText, int& adjustSize) override;
    void ShowCopyEffectsPressed(bool pressed) override { m_copyEffectsPressed = pressed; }
    bool IsCopyEffectsPressed() const { return m_copyEffectsPressed; }
    void SelectEffect() override;
    bool CanSelectEffect() override;

private:
    CMainFrame& m_frame;
    Launcher m_launcher;
    bool m_copyEffectsPressed = false;
};

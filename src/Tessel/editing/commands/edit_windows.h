#pragma once
// The windows that the editing commands and the document's edit handlers
// talk to: the effect timeline, the scene list windows, the Scenes panel,
// the main frame's toolbar, the design canvas and its text tool. The model
// never includes a window: the application installs an implementation over
// its windows, tests install one that records. Without one, nothing is
// shown, no window has the focus, and a scene's list index is its position
// in the movie.

#include <cstdint>

class CEffectInstance;
class CInstance;
class CSceneBase;
class CSceneSound;

// What the effect timeline has selected.
enum class TimelineSelectionKind : std::int32_t {
    kNothing = 0,
    kSoundRow = 1,    // the scene-sound row, no sound
    kSceneSound = 2,
    kInstanceRow = 3,
    kEffect = 4,
};

// The window with the keyboard focus, as Copy, Cut, Paste and Delete see it.
enum class FocusedWindow { kOther, kTimeline, kCanvas, kSceneList, kBkSceneList };

class IEditWindows {
public:
    virtual ~IEditWindows() = default;

    // The effect timeline (CEffectWnd).
    virtual void SelectObject(CInstance* instance) = 0;
    // Makes the effect of the instance the timeline's selection.
    virtual void SelectEffect(CInstance* instance, CEffectInstance* effect) { (void)instance, (void)effect; }
    virtual void SelectSceneSound(CSceneSound* sound) = 0;
    virtual void ClearSelection() = 0;
    virtual void SelectSoundRow() = 0;
    // Invalidates and erases the timeline window, creating the panel first
    // when it does not exist yet.
    virtual void InvalidateTimeline() = 0;
    virtual TimelineSelectionKind GetTimelineSelectionKind() = 0;
    virtual CInstance* GetTimelineSelectedInstance() = 0;
    virtual CEffectInstance* GetTimelineSelectedEffect() = 0;
    virtual CSceneSound* GetTimelineSelectedSound() = 0;
    // The timeline's Remove of what it has selected.
    virtual void RemoveTimelineSelection() = 0;

    // The scene list (kind 1, main scenes) and the background-scene list
    // (kind 0) windows (CSceneListWnd).
    virtual void InsertScene(std::int32_t kind, int index, CSceneBase* scene) = 0;
    virtual void DeleteItem(std::int32_t kind, int index) = 0;
    // The scene's item index in the list window of its kind; -1 when absent.
    virtual int GetSceneListIndex(const CSceneBase* scene) = 0;
    virtual int GetSceneListCount(std::int32_t kind) = 0;
    // The single selected item; -1 when none.
    virtual int GetSceneListSelection(std::int32_t kind) = 0;
    virtual void SetSceneListRedraw(std::int32_t kind, bool redraw) = 0;
    virtual void InvalidateSceneList(std::int32_t kind) = 0;
    // The list reads the movie's scenes again.
    virtual void RefreshSceneList(std::int32_t kind) = 0;
    // CScenePanelWnd::SelectTab: 1 background scenes, 0 main scenes.
    virtual void SelectTab(int tab) = 0;

    // The main frame's toolbar updates its tips (the Undo and Redo names).
    virtual void UpdateToolbarTips() = 0;
    // The design canvas's view size in pixels.
    virtual void GetViewSize(std::int32_t& width, std::int32_t& height) = 0;
    virtual FocusedWindow GetFocusedWindow() = 0;
    // Makes the stage tool current (0 is the Transform tool).
    virtual void SetTool(int toolId, bool notify) = 0;

    // The text tool's in-place editing.
    virtual bool IsTextEditing() = 0;
    virtual bool TextEditorHasSelection() = 0;
    virtual bool TextEditorCanPaste() = 0;
    virtual void TextEditorCopy() = 0;
    virtual void TextEditorCut() = 0;
    virtual void TextEditorPaste() = 0;
    virtual void TextEditorDelete() = 0;

    // Makes the focused control finish its edit before a document command.
    virtual void CommitFocusedEdit() = 0;
    // Deactivates the current stage tool (its pending operation ends).
    virtual void DeactivateTool() = 0;

    // The import-image question: whether the image becomes the movie's background (fitted to
    // the movie) and whether a background is tiled. False when the user cancels.
    virtual bool AskImportImage(bool& background, bool& tiled) = 0;
};

// The behaviour without windows: nothing is shown or selected, no window has
// the focus, the view is 550 x 400 pixels and list indexes are positions in
// the movie.
class CNoEditWindows : public IEditWindows {
public:
    void SelectObject(CInstance*) override {}
    void SelectSceneSound(CSceneSound*) override {}
    void ClearSelection() override {}
    void SelectSoundRow() override {}
    void InvalidateTimeline() override {}
    TimelineSelectionKind GetTimelineSelectionKind() override { return TimelineSelectionKind::kNothing; }
    CInstance* GetTimelineSelectedInstance() override { return nullptr; }
    CEffectInstance* GetTimelineSelectedEffect() override { return nullptr; }
    CSceneSound* GetTimelineSelectedSound() override { return nullptr; }
    void RemoveTimelineSelection() override {}
    void InsertScene(std::int32_t, int, CSceneBase*) override {}
    void DeleteItem(std::int32_t, int) override {}
    int GetSceneListIndex(const CSceneBase* scene) override;
    int GetSceneListCount(std::int32_t kind) override;
    int GetSceneListSelection(std::int32_t kind) override;
    void SetSceneListRedraw(std::int32_t, bool) override {}
    void InvalidateSceneList(std::int32_t) override {}
    void RefreshSceneList(std::int32_t) override {}
    void SelectTab(int) override {}
    void UpdateToolbarTips() override {}
    void GetViewSize(std::int32_t& width, std::int32_t& height) override;
    FocusedWindow GetFocusedWindow() override { return FocusedWindow::kOther; }
    void SetTool(int, bool) override {}
    bool IsTextEditing() override { return false; }
    bool TextEditorHasSelection() override { return false; }
    bool TextEditorCanPaste() override { return false; }
    void TextEditorCopy() override {}
    void TextEditorCut() override {}
    void TextEditorPaste() override {}
    void TextEditorDelete() override {}
    void CommitFocusedEdit() override {}
    void DeactivateTool() override {}
    // Placed normally: not a background, not tiled.
    bool AskImportImage(bool& background, bool& tiled) override {
        background = tiled = false;
        return true;
    }
};

// Installs the process-wide windows (null: the behaviour without windows).
// Process-wide: the edit commands lie below the windows and are run from
// menus, panels, the timeline and the canvas, none of which holds the main
// frame; the main frame installs itself while it exists.
void SetEditWindows(IEditWindows* windows);
// The installed windows, or the behaviour without windows; never null.
IEditWindows& GetEditWindows();

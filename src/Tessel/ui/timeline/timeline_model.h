#pragma once
// Everything the effect timeline window knows and decides without a window:
// its selection and the notification it fires, the frame range and scroll
// positions, the spans and hit tests of bars, what a press does where, the
// bar drags, reorder drags and auto-scroll as event-driven trackers, the
// enabling of its commands and the command each one makes for the selection
// kind. CEffectWnd feeds it events and paints what it reads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/model/commands/command.h"
#include "Tessel/model/document/timeline_rows.h"
#include "Tessel/ui/timeline/timeline_geometry.h"

class CCommandManager;
class CEffectInstance;
class CInstance;
class CSceneBase;
class CSceneSound;

struct TimelineSelection {
    TimelineSelectionKind kind = TimelineSelectionKind::kNothing;
    CInstance* instance = nullptr;
    CEffectInstance* effect = nullptr;
    CSceneSound* sound = nullptr;
    bool operator==(const TimelineSelection&) const = default;
};

// Auto-scroll directions of the drag timer.
enum class AutoScroll { kNone = 0, kFramesBack = 1, kRowsUp = 2, kFramesForward = 3, kRowsDown = 4 };

// What a press on a point asks for.
enum class PressAction {
    kNone,
    kToggleSounds,       // the sound header's expand icon
    kSelectSoundRow,
    kSelectSound,
    kToggleObject,       // an object's expand icon
    kLockObject,         // its lock mark (only when visible)
    kShowObject,         // its visibility mark
    kObjectOrder,        // select, then reorder drag
    kEffectOrder,        // select the effect, then reorder drag
    kDragObject,         // summary bar drag
    kDragEffect,
    kDragAllSounds,
    kDragSound,
};

struct PressTarget {
    PressAction action = PressAction::kNone;
    TimelineRow row;
    CInstance* instance = nullptr;
    CEffectInstance* effect = nullptr;
    CSceneSound* sound = nullptr;
    bool inGrid = false;
};

// Kinds of the bar drags.
enum class BarDragKind { kObject, kEffect, kAllSounds, kSound };

class CTimelineModel {
public:
    CTimelineModel();

    // Window hooks: a repaint request (erase: the whole window, else only
    // the ruler and grid) and the lock state of the stage selection.
    std::function<void(bool erase)> onInvalidate;
    std::function<int()> lockState;
    // The command manager commands go through; null: the stage editor's.
    CCommandManager* commandManager = nullptr;

    TimelineGeometry geometry;
    int frameRange = kFrameRangeStep;

    CSceneBase* GetScene() const;
    CTimelineRows GetRows() const;

    // ---- selection
    const TimelineSelection& GetSelection() const { return m_selection; }
    void ClearSelection();
    void SelectSoundRow();
    void SelectSceneSound(CSceneSound* sound);
    void SelectObject(CInstance* instance);
    void SelectEffect(CInstance* instance, CEffectInstance* effect);
    // The stage's selection: its size and, for one, that object's instance.
    void SyncSelectionFromStage(int selectedCount, CInstance* single);
    bool IsFiringSelection() const { return m_signalGuard != 0; }

    // ---- layout
    int GetRequiredFrameCount() const;
    void SetFrameRange(int columns);
    // The frame range from the model and both bars clamped to their ranges.
    void RecalcLayout();
    ScrollBarState FrameBar() const;
    ScrollBarState RowBar() const;
    void SetHpos(int hpos);
    void SetVpos(int vpos);
    void EnsureRowVisible(int row);
    void EnsureFramesVisible(int first, int end);
    void EnsureSelectionVisible();
    // Applies whole wheel notches; true when a position changed.
    bool Wheel(int notches);

    void ExpandObject(CInstance* instance, bool expand);
    void ExpandSounds(bool expand);

    // ---- spans and hit tests; (-1, -1) for no span.
    FrameSpan GetObjectBarSpan(const CInstance* instance) const;
    FrameSpan GetSoundsBarSpan() const;
    BarZone HitTestObjectBar(const CInstance* instance, const CEffectInstance* effect, int row, int x, int y) const;
    BarZone HitTestSoundBar(const CSceneSound* sound, int row, int x, int y) const;
    CEffectInstance* EffectBarAt(const CInstance* instance, int row, int x, int y) const;
    CSceneSound* SoundBarAt(int row, int x, int y) const;
    // Drawn values of a bar: the drag values while they apply.
    FrameSpan EffectSpanShown(const CInstance* instance, const CEffectInstance* effect) const;
    FrameSpan SoundSpanShown(const CSceneSound* sound) const;
    static int SoundLength(const CSceneSound* sound);

    // ---- presses
    PressTarget ClassifyLeftPress(int x, int y) const;
    // The zone a pointer shows in the grid (cursor): 1 move, 2 or 3 resize.
    BarZone GridCursorZone(int x, int y) const;
    TimelineRect ExpandIconRect(const TimelineRect& cell) const;

    // ---- bar drags
    bool IsDragging() const { return m_dragging; }
    // Starts a drag of what the target names, selecting it; false when
    // nothing is hit or the object is locked.
    bool BeginBarDrag(BarDragKind kind, const PressTarget& target, int x, int y);
    // A pointer move during the drag; true when the drawn values changed.
    bool DragMove(int x);
    // The timer's tick; true when the pointer's move is to be replayed.
    bool TimerTick();
    // The release: the one undoable command of the drag (null when nothing
    // changed); the drag ends.
    std::unique_ptr<CCommand> EndBarDrag();
    void CancelBarDrag();
    AutoScroll GetAutoScroll() const { return m_autoScroll; }
    int GetAutoScrollStep() const { return m_step; }
    FrameSpan GetDragValues() const { return m_current; }

    // ---- effect reorder: the insertion row n (first to end).
    bool BeginEffectOrder(const TimelineRow& effectRow);
    // Moves the mark for a pointer at y; false while refused.
    bool EffectOrderMove(int y);
    int GetEffectInsertRow() const { return m_insertRow; }
    bool EffectMarkShown() const;
    std::unique_ptr<CCommand> EndEffectOrder();

    // ---- object reorder
    bool BeginObjectOrder(const TimelineRow& objectRow);
    void ObjectOrderMove(int y);
    // The mark's rectangle and placement (1 above, 2 below); empty when none.
    TimelineRect GetObjectMarkRect() const { return m_targetRect; }
    int GetObjectMarkPlacement() const { return m_placement; }
    std::unique_ptr<CCommand> EndObjectOrder();
    void CancelReorder();
    bool IsReordering() const { return m_reorder != 0; }

    // ---- commands and their enabling
    bool CanRemove() const;
    bool CanMoveUp() const;
    bool CanMoveDown() const;
    bool CanReplace() const;
    bool CanConfig() const;
    // The effect Config... opens the settings of for an object selection: a
    // selected effect; for a selected object the one effect it has (its row
    // shows selected with the object's, and its sheet holds the object's
    // common page too); null for the object's common settings alone (an
    // object of several effects) or any other selection.
    CEffectInstance* ConfigEffect() const;
    bool CanLock() const;
    bool CanUnlock() const;
    bool CanPlaySound() const { return m_selection.kind == TimelineSelectionKind::kSceneSound; }
    // The Config button's text: "Info..." for sound rows, else "Config...".
    std::string ConfigButtonText() const;
    std::unique_ptr<CCommand> MakeRemoveCommand() const;
    std::unique_ptr<CCommand> MakeMoveCommand(bool up) const;
    // Runs the command through the command manager.
    bool Execute(std::unique_ptr<CCommand> command);

    // The object row before the instance's; absent for the first.
    TimelineRow PrevObjectRow(const CInstance* instance) const;
    // The object row shown at a view offset, or that of the object that owns
    // the effect row shown there.
    TimelineRow ObjectRowAtOffset(int offset) const;

private:
    int Lock() const;
    void Invalidate(bool erase) const;
    void SetSelection(const TimelineSelection& selection);
    bool RowShown(int row) const;
    void WriteDragValues(FrameSpan previous, FrameSpan next);
    void StopAutoScroll();

    TimelineSelection m_selection;
    int m_signalGuard = 0;

    bool m_dragging = false;
    BarDragKind m_dragKind = BarDragKind::kEffect;
    TrackMode m_mode = TrackMode::kMove;
    int m_anchor = 0;
    FrameSpan m_initial;
    FrameSpan m_current;
    AutoScroll m_autoScroll = AutoScroll::kNone;
    int m_step = 1;
    int m_lastX = 0;

    // 1 effect order, 2 object order.
    int m_reorder = 0;
    TimelineRow m_reorderRow;
    int m_first = 0;
    int m_end = 0;
    int m_insertRow = -1;
    TimelineRow m_target;
    TimelineRect m_targetRect;
    int m_placement = 0;
};

// The installed effect-class and parameter-set copy rules: class 2 the
// common keys, class 0 the effect's own (all others).
struct ITSL_Parameters;
void CopyParametersOfClass(ITSL_Parameters* source, int parameterClass, ITSL_Parameters* destination);
// The class of a name: 1 when it equals one of the extra names, 2 for one
// of the thirteen common keys, else 0 (both ignoring case).
int GetParameterClass(const std::string& name, const std::vector<std::string>& extra);
// Removes every value of the class from the set; unreadable items are
// skipped.
void RemoveParametersOfClass(ITSL_Parameters* parameters, int parameterClass,
                             const std::vector<std::string>& extra = {});

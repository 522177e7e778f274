/*
 * Keeps the timeline's selection, scroll position, bar drags and row reordering, and builds the
 * commands that edit the document. ClassifyLeftPress turns a point into a PressTarget, and
 * BeginBarDrag accepts one to start a drag. During a drag DragMove writes the dragStart and
 * dragLength fields of effects and sounds, leaving the real frames alone, and EndBarDrag turns the
 * result into a command for the caller to pass to Execute. Reordering has the same begin, move,
 * end shape, with m_reorder telling which kind runs. Bar drags and effect reordering share
 * m_autoScroll, which TimerTick acts on. The free functions at the end sort, copy and remove
 * parameters by class.
 */
#include "Tessel/ui/timeline/timeline_model.h"

#include "TesselCom/tesselcom.h"

#include <algorithm>

#include "Tessel/core/signals/signals.h"
#include "Tessel/editing/commands/effect_commands.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/scene_commands.h"
#include "Tessel/editing/effects/effect_configure.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "platform/com/bstr.h"
#include "platform/com/enum_variant.h"
#include "platform/com/variant.h"
#include "platform/text.h"

namespace {
// A negative start marks the absence of a bar, so callers test start < 0 before they use the
// length.
constexpr FrameSpan kNoSpan{-1, -1};

// Grows the span to cover both ranges and the gap between them; an absent span simply takes the
// new range. Widening {5, 10} by start 12 and length 8 gives end max(15, 20) = 20, so the result
// is {5, 15}.
void Widen(FrameSpan& span, int start, int length) {
    if (span.start < 0) {
        span = {start, length};
        return;
    }
    // The end has to be taken before start changes, because End() is derived from start.
    const int end = std::max(span.End(), start + length);
    span.start = std::min(span.start, start);
    span.length = end - span.start;
}

// Drag values equal to the real ones, before a drag.
void ResetDragValues(CInstance& instance) {
    // Covers all effects of the object, not just the dragged one, because EffectSpanShown reads
    // the drag fields for each effect of the selected object while a drag runs.
    for (auto& effect : instance.effects) {
        effect->dragStart = effect->start;
        effect->dragLength = effect->length;
    }
}

void ResetDragValues(CSceneBase& scene) {
    for (auto& sound : scene.sounds) {
        sound->dragStart = sound->startFrame;
        // Uses the displayed length, so a sound with a frame count of 0 still has a bar one frame
        // long during the drag.
        sound->dragLength = CTimelineModel::SoundLength(sound.get());
    }
}

// Position from the top of the stacking order, as the move command counts.
int StackRow(const CSceneBase& scene, const CInstance* instance) {
    // The last element of scene.instances is row 0. With three instances, index 2 gives row 0 and
    // index 0 gives row 2; an instance outside the scene gives -1.
    const int n = static_cast<int>(scene.instances.size());
    for (int i = 0; i < n; ++i)
        if (scene.instances[static_cast<std::size_t>(i)].get() == instance) return n - 1 - i;
    return -1;
}

int EffectIndex(const CInstance& instance, const CEffectInstance* effect) {
    for (std::size_t i = 0; i < instance.effects.size(); ++i)
        if (instance.effects[i].get() == effect) return static_cast<int>(i);
    return -1;
}
}  // namespace

// The lock state is reached through a replaceable callback, and this default asks for the current
// selection's state.
CTimelineModel::CTimelineModel() : lockState([] { return GetSelectionLockState(); }) {}

CSceneBase* CTimelineModel::GetScene() const {
    const CMovie* movie = GetDocumentMovie();
    return movie ? movie->currentScene : nullptr;
}

// Built anew on each call from the current scene and the show-all setting, so a row index kept
// from before an expand or collapse may point at a different row.
CTimelineRows CTimelineModel::GetRows() const { return CTimelineRows(GetScene(), GetTimelineShowAll()); }

// With no callback the answer is 3. The commands that need 4 are then disabled, while object
// reordering, which is refused only at 5, still runs.
int CTimelineModel::Lock() const { return lockState ? lockState() : 3; }

void CTimelineModel::Invalidate(bool erase) const {
    if (onInvalidate) onInvalidate(erase);
}

// ------------------------------------------------------------------ selection

void CTimelineModel::SetSelection(const TimelineSelection& selection) {
    // Selecting the same thing again neither scrolls nor fires the signal.
    if (selection == m_selection) return;
    m_selection = selection;
    // Reads m_selection, so it must follow the assignment above.
    EnsureSelectionVisible();
    // Handlers of the signal may report a stage selection back through SyncSelectionFromStage,
    // which returns at once while this is nonzero. Being a counter, it also holds when a handler
    // changes the timeline selection again.
    ++m_signalGuard;
    if (CSignal* signal = CSignalRegistry::Instance()->Find("ChangeTimelineSel")) signal->Fire(0);
    --m_signalGuard;
    Invalidate(true);
}

void CTimelineModel::ClearSelection() { SetSelection({}); }

void CTimelineModel::SelectSoundRow() { SetSelection({TimelineSelectionKind::kSoundRow, nullptr, nullptr, nullptr}); }

void CTimelineModel::SelectSceneSound(CSceneSound* sound) {
    SetSelection({TimelineSelectionKind::kSceneSound, nullptr, nullptr, sound});
}

void CTimelineModel::SelectObject(CInstance* instance) {
    SetSelection({TimelineSelectionKind::kInstanceRow, instance, nullptr, nullptr});
}

void CTimelineModel::SelectEffect(CInstance* instance, CEffectInstance* effect) {
    SetSelection({TimelineSelectionKind::kEffect, instance, effect, nullptr});
}

// Maps the stage selection onto the timeline. A single object is selected unless it, or one of its
// effects, is selected already, so a chosen effect survives. An empty stage selection clears
// object and effect selections but leaves sounds selected, while several objects clear whatever is
// selected.
void CTimelineModel::SyncSelectionFromStage(int selectedCount, CInstance* single) {
    if (m_signalGuard) return;
    const bool objectKind = m_selection.kind == TimelineSelectionKind::kInstanceRow ||
                            m_selection.kind == TimelineSelectionKind::kEffect;
    if (selectedCount == 1) {
        if (!(objectKind && m_selection.instance == single)) SelectObject(single);
    } else if (selectedCount == 0) {
        if (objectKind) ClearSelection();
    } else {
        ClearSelection();
    }
}

// --------------------------------------------------------------------- layout

int CTimelineModel::SoundLength(const CSceneSound* sound) { return sound ? std::max(1, sound->frameCount) : 0; }

// Takes the later of the scene's own frame count and the end of the last sound. The sounds are
// measured as shown, so a sound drag in progress counts with its dragged position.
int CTimelineModel::GetRequiredFrameCount() const {
    const CSceneBase* scene = GetScene();
    if (!scene) return 0;
    const FrameSpan sounds = GetSoundsBarSpan();
    return std::max(scene->GetFrameCount(true), sounds.start < 0 ? 0 : sounds.End());
}

void CTimelineModel::SetFrameRange(int columns) { frameRange = RoundFrameRange(columns); }

// Leaves one visible page of frames beyond the last required one. The range is set first because
// FrameBar reads it; the positions are then taken back from the bar states, so that they agree
// with the new range and row count.
void CTimelineModel::RecalcLayout() {
    SetFrameRange(GetRequiredFrameCount() + geometry.VisibleFrameCount());
    geometry.hpos = FrameBar().position;
    geometry.vpos = RowBar().position;
    Invalidate(true);
}

ScrollBarState CTimelineModel::FrameBar() const {
    return FrameBarState(frameRange, geometry.VisibleFrameCount(), geometry.hpos);
}

ScrollBarState CTimelineModel::RowBar() const {
    return RowBarState(GetRows().GetTotalRowCount(), geometry.VisibleRowCount(), geometry.vpos);
}

void CTimelineModel::SetHpos(int hpos) {
    const ScrollBarState bar = FrameBarState(frameRange, geometry.VisibleFrameCount(), hpos);
    if (bar.position == geometry.hpos) return;
    geometry.hpos = bar.position;
    // During a bar drag no redraw is requested here; DragMove makes its own request when the
    // dragged span changes.
    if (!m_dragging) Invalidate(false);
}

void CTimelineModel::SetVpos(int vpos) {
    const int total = GetRows().GetTotalRowCount();
    const ScrollBarState bar = RowBarState(total, geometry.VisibleRowCount(), vpos);
    // Clamps the requested row against the bar's maximum, so requests past either end stop at row
    // 0 or at the last scroll position.
    const int position = std::clamp(vpos, 0, bar.maximum);
    if (position == geometry.vpos) return;
    geometry.vpos = position;
    Invalidate(false);
}

void CTimelineModel::EnsureRowVisible(int row) {
    const int vpos = geometry.VposToShowRow(row);
    if (vpos == geometry.vpos) return;
    geometry.vpos = std::max(0, vpos);
    Invalidate(true);
}

// The end is exclusive, as callers pass start plus length. A negative first frame means there is
// no bar to show, and nothing scrolls.
void CTimelineModel::EnsureFramesVisible(int first, int end) {
    if (first < 0) return;
    const int hpos = geometry.HposToShowFrames(first, end);
    if (hpos == geometry.hpos) return;
    // Frames past the range make the range grow.
    if (hpos + geometry.VisibleFrameCount() > frameRange) SetFrameRange(hpos + geometry.VisibleFrameCount());
    geometry.hpos = std::max(0, hpos);
    Invalidate(true);
}

void CTimelineModel::EnsureSelectionVisible() {
    const CTimelineRows rows = GetRows();
    switch (m_selection.kind) {
    case TimelineSelectionKind::kSoundRow:
        if (!rows.GetFirstSoundHeaderRow().IsAbsent()) {
            // The sound header is taken to be the first row, so its index is not looked up.
            EnsureRowVisible(0);
            const FrameSpan span = GetSoundsBarSpan();
            EnsureFramesVisible(span.start, span.End());
        }
        break;
    case TimelineSelectionKind::kSceneSound: {
        const TimelineRow row = rows.FindSoundRow(m_selection.sound);
        if (!row.IsAbsent()) {
            EnsureRowVisible(row.index);
            EnsureFramesVisible(m_selection.sound->startFrame,
                                m_selection.sound->startFrame + SoundLength(m_selection.sound));
        }
        break;
    }
    case TimelineSelectionKind::kInstanceRow: {
        const TimelineRow row = rows.FindInstanceRow(m_selection.instance);
        if (!row.IsAbsent()) {
            EnsureRowVisible(row.index);
            const FrameSpan span = GetObjectBarSpan(m_selection.instance);
            EnsureFramesVisible(span.start, span.End());
        }
        break;
    }
    case TimelineSelectionKind::kEffect: {
        const TimelineRow row = rows.FindEffectRow(m_selection.instance, m_selection.effect);
        if (!row.IsAbsent()) {
            EnsureRowVisible(row.index);
            EnsureFramesVisible(m_selection.effect->start, m_selection.effect->start + m_selection.effect->length);
        }
        break;
    }
    case TimelineSelectionKind::kNothing:
        break;
    }
}

// Scrolls rows, or frames when WheelScrollsFrames says so, and reports whether the position moved.
// A positive notch goes back: one notch is one row or five frames, so 2 notches at frame position
// 30 ask for 20.
bool CTimelineModel::Wheel(int notches) {
    if (notches == 0) return false;
    const int total = GetRows().GetTotalRowCount();
    if (WheelScrollsFrames(geometry.vpos, geometry.VisibleRowCount(), total)) {
        const int before = geometry.hpos;
        SetHpos(geometry.hpos - 5 * notches);
        return before != geometry.hpos;
    }
    const int before = geometry.vpos;
    SetVpos(geometry.vpos - notches);
    return before != geometry.vpos;
}

void CTimelineModel::ExpandObject(CInstance* instance, bool expand) {
    // The flag is stored as a number, so it is compared as a truth value; an unchanged state skips
    // the layout pass.
    if (!instance || (instance->expanded != 0) == expand) return;
    instance->expanded = expand ? 1 : 0;
    // Expanding changes the number of rows, so the scroll positions have to be worked out again.
    RecalcLayout();
}

void CTimelineModel::ExpandSounds(bool expand) {
    CSceneBase* scene = GetScene();
    if (!scene || (scene->soundsExpanded != 0) == expand) return;
    scene->soundsExpanded = expand ? 1 : 0;
    RecalcLayout();
}

// ---------------------------------------------------------- spans and hits

FrameSpan CTimelineModel::GetObjectBarSpan(const CInstance* instance) const {
    // The object's bar is the union of its effects' bars as shown, so it follows a drag of one
    // effect as well as of the whole object. A null object or one with no effects gives kNoSpan.
    FrameSpan span = kNoSpan;
    if (!instance) return span;
    for (const auto& effect : instance->effects) {
        const FrameSpan shown = EffectSpanShown(instance, effect.get());
        Widen(span, shown.start, shown.length);
    }
    return span;
}

FrameSpan CTimelineModel::GetSoundsBarSpan() const {
    FrameSpan span = kNoSpan;
    const CSceneBase* scene = GetScene();
    if (!scene) return span;
    for (const auto& sound : scene->sounds) {
        const FrameSpan shown = SoundSpanShown(sound.get());
        Widen(span, shown.start, shown.length);
    }
    return span;
}

// Chooses between real and dragged frames, which lets drawing and hit tests follow a drag before
// the document changes.
FrameSpan CTimelineModel::EffectSpanShown(const CInstance* instance, const CEffectInstance* effect) const {
    if (!effect) return kNoSpan;
    const bool object = m_selection.kind == TimelineSelectionKind::kInstanceRow && m_selection.instance == instance;
    // Compares the object but not the effect, so the other effects of that object read their drag
    // fields too. Those equal the real frames, thanks to ResetDragValues at the start of the drag.
    const bool own = m_selection.kind == TimelineSelectionKind::kEffect && m_selection.instance == instance;
    if (m_dragging && (object || own)) return {effect->dragStart, effect->dragLength};
    return {effect->start, effect->length};
}

FrameSpan CTimelineModel::SoundSpanShown(const CSceneSound* sound) const {
    if (!sound) return kNoSpan;
    const bool all = m_selection.kind == TimelineSelectionKind::kSoundRow;
    // Does not check which sound is selected: dragging one sound switches all of them to their
    // drag fields, so BeginBarDrag has to reset every sound in the scene.
    const bool one = m_selection.kind == TimelineSelectionKind::kSceneSound;
    if (m_dragging && (all || one)) return {sound->dragStart, sound->dragLength};
    return {sound->startFrame, SoundLength(sound)};
}

BarZone CTimelineModel::HitTestObjectBar(const CInstance* instance, const CEffectInstance* effect, int row, int x,
                                         int y) const {
    // A collapsed object shares one row between two bars: the object's bar in the top
    // kSummaryStripHeight pixels and the effects' bars below. An expanded object's bar fills its
    // row, and its effects have rows of their own. A null effect asks about the object's bar.
    if (!instance) return BarZone::kNone;
    TimelineRect rect = geometry.GridRow(row);
    if (effect) {
        if (!instance->expanded) rect.top += kSummaryStripHeight;
        const FrameSpan span = EffectSpanShown(instance, effect);
        return geometry.HitTestBar(rect, span.start, span.length, x, y);
    }
    if (!instance->expanded) rect.bottom = rect.top + kSummaryStripHeight;
    const FrameSpan span = GetObjectBarSpan(instance);
    if (span.start < 0) return BarZone::kNone;
    // Edge hits are reported as the middle because an object's bar can be moved but not resized.
    // Effect bars, handled above, keep their edge zones.
    return geometry.HitTestBar(rect, span.start, span.length, x, y) == BarZone::kNone ? BarZone::kNone
                                                                                     : BarZone::kMiddle;
}

// A null sound asks about the combined bar of all sounds. The collapsed row is split as for
// objects, and both kinds of bar report only the middle, since sounds are moved and not resized
// here.
BarZone CTimelineModel::HitTestSoundBar(const CSceneSound* sound, int row, int x, int y) const {
    const CSceneBase* scene = GetScene();
    if (!scene) return BarZone::kNone;
    TimelineRect rect = geometry.GridRow(row);
    FrameSpan span;
    if (sound) {
        if (!scene->soundsExpanded) rect.top += kSummaryStripHeight;
        span = SoundSpanShown(sound);
    } else {
        if (!scene->soundsExpanded) rect.bottom = rect.top + kSummaryStripHeight;
        span = GetSoundsBarSpan();
        if (span.start < 0) return BarZone::kNone;
    }
    return geometry.HitTestBar(rect, span.start, span.length, x, y) == BarZone::kNone ? BarZone::kNone
                                                                                     : BarZone::kMiddle;
}

// Finds the effect under a point in a collapsed object's row. The first match in list order wins
// where effects overlap. The tested area includes the summary strip, so ClassifyLeftPress rules
// the strip out before calling.
CEffectInstance* CTimelineModel::EffectBarAt(const CInstance* instance, int row, int x, int y) const {
    if (!instance || instance->expanded) return nullptr;
    const TimelineRect rect = geometry.GridRow(row);
    for (const auto& effect : instance->effects) {
        const int x0 = geometry.FrameX(effect->start);
        const TimelineRect bar{x0, rect.top, x0 + effect->length * geometry.frameWidth, rect.bottom};
        if (bar.Contains(x, y)) return effect.get();
    }
    return nullptr;
}

CSceneSound* CTimelineModel::SoundBarAt(int row, int x, int y) const {
    const CSceneBase* scene = GetScene();
    if (!scene || scene->soundsExpanded || scene->sounds.empty()) return nullptr;
    const TimelineRect rect = geometry.GridRow(row);
    // Searches from the last sound backwards, so where sounds overlap the later one in the list is
    // found.
    for (auto it = scene->sounds.rbegin(); it != scene->sounds.rend(); ++it) {
        const int x0 = geometry.FrameX((*it)->startFrame);
        const TimelineRect bar{x0, rect.top, x0 + SoundLength(it->get()) * geometry.frameWidth, rect.bottom};
        if (bar.Contains(x, y)) return it->get();
    }
    return nullptr;
}

// -------------------------------------------------------------------- presses

TimelineRect CTimelineModel::ExpandIconRect(const TimelineRect& cell) const {
    // A 16-pixel square at the left of the cell, centred vertically: a cell 20 high leaves 2
    // pixels above and below it.
    const int top = cell.top + (cell.Height() - 16) / 2;
    return {cell.left, top, cell.left + 16, top + 16};
}

// Works out what a left press would do without changing any state, which lets GridCursorZone use
// it for mere pointer movement. Early returns hand back what is known so far; inGrid can be set
// while row is still absent.
PressTarget CTimelineModel::ClassifyLeftPress(int x, int y) const {
    PressTarget target;
    if (!GetScene()) return target;
    const TimelineRect names = geometry.Names();
    const TimelineRect grid = geometry.Grid();
    const bool inNames = names.Contains(x, y);
    target.inGrid = grid.Contains(x, y);
    if (!inNames && !target.inGrid) return target;
    const CTimelineRows rows = GetRows();
    const int index = geometry.RowFromY(y);
    // The space below the last row belongs to the name or grid area but to no row.
    if (index > geometry.LastVisibleRow(rows.GetTotalRowCount())) return target;
    target.row = rows.GetRowAt(index);
    if (target.row.IsAbsent()) return target;
    target.instance = target.row.instance;
    target.effect = target.row.effect;
    target.sound = target.row.sound;
    const CSceneBase* scene = GetScene();
    const int h = geometry.rowHeight;
    if (inNames) {
        const TimelineRect cell = geometry.NameRow(index);
        // Two columns, each one row height wide, end one pixel short of the cell's right edge.
        // With r = 200 and h = 20, lock covers x from 179 to 198 and show covers 159 to 178.
        const int r = cell.right;
        switch (target.row.kind) {
        case TimelineRowKind::kSoundHeader:
            target.action = ExpandIconRect(cell).Contains(x, y) ? PressAction::kToggleSounds : PressAction::kSelectSoundRow;
            break;
        case TimelineRowKind::kSound:
            target.action = PressAction::kSelectSound;
            break;
        case TimelineRowKind::kEffect:
            target.action = PressAction::kEffectOrder;
            break;
        case TimelineRowKind::kInstance:
            // The order of tests matters: the expand icon counts only for objects that have
            // effects, then come the two columns, and the rest of the cell starts reordering. A
            // press in the lock column of a hidden object does nothing, rather than falling
            // through to reordering.
            if (!target.instance->effects.empty() && ExpandIconRect(cell).Contains(x, y))
                target.action = PressAction::kToggleObject;
            else if (x >= r - h - 1 && x < r - 1)
                target.action = target.instance->visible ? PressAction::kLockObject : PressAction::kNone;
            else if (x >= r - 2 * h - 1 && x < r - h - 1)
                target.action = PressAction::kShowObject;
            else
                target.action = PressAction::kObjectOrder;
            break;
        case TimelineRowKind::kNone:
            break;
        }
        return target;
    }
    const TimelineRect rowRect = geometry.GridRow(index);
    const bool inStrip = y < rowRect.top + kSummaryStripHeight;
    switch (target.row.kind) {
    case TimelineRowKind::kInstance:
        // The object's bar owns the whole row when expanded and just the strip when collapsed. The
        // action is set even if the point misses the bar; BeginBarDrag and GridCursorZone do the
        // exact hit test. Below the strip, a point with no effect under it keeps the default
        // action.
        if (target.instance->expanded || inStrip) {
            target.action = PressAction::kDragObject;
        } else if (CEffectInstance* effect = EffectBarAt(target.instance, index, x, y)) {
            target.effect = effect;
            target.action = PressAction::kDragEffect;
        }
        break;
    case TimelineRowKind::kEffect:
        target.action = PressAction::kDragEffect;
        break;
    case TimelineRowKind::kSound:
        target.action = PressAction::kDragSound;
        break;
    case TimelineRowKind::kSoundHeader:
        // The same split as for objects: the strip, or the whole expanded row, stands for all
        // sounds together, and below the strip a single sound is looked up.
        if (scene->soundsExpanded || inStrip) {
            target.action = PressAction::kDragAllSounds;
        } else if (CSceneSound* sound = SoundBarAt(index, x, y)) {
            target.sound = sound;
            target.action = PressAction::kDragSound;
        }
        break;
    case TimelineRowKind::kNone:
        break;
    }
    return target;
}

// Goes through the same classification and hit tests as a press, so the zone matches the bar that
// a drag from this point would take hold of.
BarZone CTimelineModel::GridCursorZone(int x, int y) const {
    const PressTarget target = ClassifyLeftPress(x, y);
    if (!target.inGrid) return BarZone::kNone;
    const int row = target.row.index;
    switch (target.action) {
    case PressAction::kDragObject:
        return HitTestObjectBar(target.instance, nullptr, row, x, y);
    case PressAction::kDragEffect:
        return HitTestObjectBar(target.instance, target.effect, row, x, y);
    case PressAction::kDragAllSounds:
        return HitTestSoundBar(nullptr, row, x, y);
    case PressAction::kDragSound:
        return HitTestSoundBar(target.sound, row, x, y);
    default:
        return BarZone::kNone;
    }
}

// ------------------------------------------------------------------ bar drags

bool CTimelineModel::BeginBarDrag(BarDragKind kind, const PressTarget& target, int x, int y) {
    // Starts a drag if the point hits a bar that may be changed. The item is selected before the
    // hit test, so a press that returns false can still change the selection. WriteDragValues
    // later relies on the selection made here matching the drag kind.
    if (m_dragging || !GetScene()) return false;
    const int row = target.row.index;
    BarZone hit = BarZone::kNone;
    CSceneBase* scene = GetScene();
    switch (kind) {
    case BarDragKind::kObject:
        if (!target.instance) return false;
        SelectObject(target.instance);
        // Read after selecting, because selecting may scroll and so change the frame that lies
        // under x.
        m_anchor = geometry.FrameFromX(x);
        hit = HitTestObjectBar(target.instance, nullptr, row, x, y);
        // A locked object's effects keep their frames, together or alone.
        if (hit == BarZone::kNone || target.instance->locked) return false;
        // Must happen before m_dragging is set, since from then on the shown spans come from the
        // drag fields.
        ResetDragValues(*target.instance);
        m_initial = GetObjectBarSpan(target.instance);
        m_mode = TrackMode::kMove;
        break;
    case BarDragKind::kEffect:
        if (!target.instance || !target.effect) return false;
        m_anchor = geometry.FrameFromX(x);
        SelectEffect(target.instance, target.effect);
        hit = HitTestObjectBar(target.instance, target.effect, row, x, y);
        if (hit == BarZone::kNone || target.instance->locked) return false;
        ResetDragValues(*target.instance);
        m_initial = {target.effect->start, target.effect->length};
        // The hit zone becomes the tracking mode by number, so BarZone and TrackMode must keep
        // matching values for the edges and the middle. kNone has been turned away above.
        m_mode = static_cast<TrackMode>(hit);
        break;
    case BarDragKind::kAllSounds:
        SelectSoundRow();
        m_anchor = geometry.FrameFromX(x);
        hit = HitTestSoundBar(nullptr, row, x, y);
        if (hit == BarZone::kNone) return false;
        ResetDragValues(*scene);
        m_initial = GetSoundsBarSpan();
        m_mode = TrackMode::kMove;
        break;
    case BarDragKind::kSound:
        if (!target.sound) return false;
        SelectSceneSound(target.sound);
        m_anchor = geometry.FrameFromX(x);
        hit = HitTestSoundBar(target.sound, row, x, y);
        if (hit == BarZone::kNone) return false;
        // Resets all sounds although one is dragged, because SoundSpanShown reads every sound's
        // drag fields during the drag.
        ResetDragValues(*scene);
        m_initial = {target.sound->startFrame, SoundLength(target.sound)};
        m_mode = TrackMode::kMove;
        break;
    }
    m_dragKind = kind;
    m_current = m_initial;
    // Set only once every check has passed, so an early return leaves no drag running.
    m_dragging = true;
    m_lastX = x;
    return true;
}

// Group drags add the difference between two steps, which keeps the distances inside the group: a
// bar going from 10 to 13 takes effects at 10 and 25 to 13 and 28. It must therefore run exactly
// once per step, with the last written span as previous. A single effect or sound takes its new
// start directly.
void CTimelineModel::WriteDragValues(FrameSpan previous, FrameSpan next) {
    CSceneBase* scene = GetScene();
    const int shift = next.start - previous.start;
    switch (m_selection.kind) {
    case TimelineSelectionKind::kSoundRow:
        if (scene)
            for (auto& sound : scene->sounds) sound->dragStart += shift;
        break;
    case TimelineSelectionKind::kSceneSound:
        if (m_selection.sound) m_selection.sound->dragStart = next.start;
        break;
    case TimelineSelectionKind::kInstanceRow:
        if (m_selection.instance)
            for (auto& effect : m_selection.instance->effects) effect->dragStart += shift;
        break;
    case TimelineSelectionKind::kEffect:
        if (m_selection.effect) {
            m_selection.effect->dragStart = next.start;
            m_selection.effect->dragLength = next.length;
        }
        break;
    case TimelineSelectionKind::kNothing:
        break;
    }
}

void CTimelineModel::StopAutoScroll() {
    m_autoScroll = AutoScroll::kNone;
}

// Tracks the pointer and returns true when the dragged span changed. It may also start or stop
// auto-scrolling, so a false result does not mean that nothing happened.
bool CTimelineModel::DragMove(int x) {
    if (!m_dragging) return false;
    m_lastX = x;
    const TimelineRect grid = geometry.Grid();
    // Gets x before the clamp below, as the distance past the edge is lost afterwards.
    m_step = AutoScrollStep(x, grid.left, grid.right);
    // Clamping makes any position beyond an edge equal to that edge, which the auto-scroll tests
    // below compare against.
    x = std::clamp(x, grid.left, grid.right);
    const int frame = std::max(0, geometry.FrameFromX(x));
    // The offset is measured from the frame where the drag began, not from the last move, so
    // repeated moves do not add up: anchor 12 and pointer frame 15 give 3.
    const FrameSpan next = TrackFramesStep(m_mode, m_initial, m_current, frame - m_anchor);
    // At scroll position 0 there is nothing further back, so the left edge falls through to the
    // branch that stops scrolling.
    if (geometry.hpos > 0 && x == grid.left) {
        m_autoScroll = AutoScroll::kFramesBack;
    } else if (x == grid.right) {
        m_autoScroll = AutoScroll::kFramesForward;
    } else {
        StopAutoScroll();
        // The range grows here only when the pointer is off the scrolling edges; at the right edge
        // TimerTick extends it with each step.
        const int needed = std::max(next.End(), geometry.hpos + geometry.VisibleFrameCount());
        if (needed > frameRange) SetFrameRange(needed);
    }
    if (next == m_current) return false;
    // Needs the old m_current to find the shift, so it has to run before the assignment below.
    WriteDragValues(m_current, next);
    m_current = next;
    Invalidate(false);
    return true;
}

// Performs one auto-scroll step and returns whether the view moved. It does not move the dragged
// bar or the insertion mark; those follow at the next DragMove or EffectOrderMove.
bool CTimelineModel::TimerTick() {
    switch (m_autoScroll) {
    case AutoScroll::kFramesBack:
        if (geometry.hpos <= 0) return false;
        geometry.hpos = std::max(0, geometry.hpos - m_step);
        Invalidate(false);
        return true;
    case AutoScroll::kFramesForward:
        // Extends the range before moving so the new position fits: at position 100 with 40 frames
        // visible and a step of 3, it asks for 143 frames and moves to 103.
        SetFrameRange(geometry.VisibleFrameCount() + m_step + geometry.hpos);
        geometry.hpos += m_step;
        return true;
    case AutoScroll::kRowsUp:
    case AutoScroll::kRowsDown: {
        const int before = geometry.vpos;
        if (m_autoScroll == AutoScroll::kRowsUp) {
            if (geometry.vpos > 0) SetVpos(geometry.vpos - 1);
        } else {
            // SetVpos stops at the last scroll position, and the comparison below then reports
            // that nothing moved.
            SetVpos(geometry.vpos + 1);
        }
        return before != geometry.vpos;
    }
    case AutoScroll::kNone:
        break;
    }
    return false;
}

// Ends the drag and returns the edit without running it. The result is null when no drag was
// active or when the bar is back at its first span, so no empty command is made.
std::unique_ptr<CCommand> CTimelineModel::EndBarDrag() {
    if (!m_dragging) return nullptr;
    StopAutoScroll();
    const bool changed = !(m_current == m_initial);
    std::unique_ptr<CCompositeCommand> composite;
    // The children are made while the drag values still hold and run when
    // the composite is executed.
    if (changed) {
        CSceneBase* scene = GetScene();
        switch (m_dragKind) {
        case BarDragKind::kObject:
            composite = std::make_unique<CCompositeCommand>(CSetEffectTimingCommand::kType);
            // Each effect gets its own command, with the dragged start and the real length, since
            // moving an object leaves lengths alone.
            for (auto& effect : m_selection.instance->effects)
                composite->AppendCommand(std::make_unique<CSetEffectTimingCommand>(
                    m_selection.instance, effect.get(), effect->dragStart, effect->length));
            break;
        case BarDragKind::kEffect:
            composite = std::make_unique<CCompositeCommand>(CSetEffectTimingCommand::kType);
            composite->AppendCommand(std::make_unique<CSetEffectTimingCommand>(
                m_selection.instance, m_selection.effect, m_current.start, m_current.length));
            break;
        case BarDragKind::kAllSounds:
            composite = std::make_unique<CCompositeCommand>(CSetSceneSoundTimingCommand::kType);
            if (scene)
                for (auto& sound : scene->sounds) {
                    // Passes the stored frame count instead of SoundLength, so moving a sound
                    // whose count is 0 does not turn that count into 1.
                    const std::int32_t length = sound->frameCount;
                    composite->AppendCommand(
                        std::make_unique<CSetSceneSoundTimingCommand>(sound.get(), sound->dragStart, &length));
                }
            break;
        case BarDragKind::kSound: {
            composite = std::make_unique<CCompositeCommand>(CSetSceneSoundTimingCommand::kType);
            const std::int32_t length = m_selection.sound->frameCount;
            composite->AppendCommand(
                std::make_unique<CSetSceneSoundTimingCommand>(m_selection.sound, m_current.start, &length));
            break;
        }
        }
    }
    // From here on the bars show their real frames again, which stay at the old positions until
    // the returned command runs.
    m_dragging = false;
    if (!changed) Invalidate(false);
    return composite;
}

// The real frames were not touched by the drag, so clearing the flag is enough to restore the
// display. The drag fields keep their last values until the next drag resets them.
void CTimelineModel::CancelBarDrag() {
    if (!m_dragging) return;
    StopAutoScroll();
    m_dragging = false;
    m_current = m_initial;
    Invalidate(false);
}

// -------------------------------------------------------------- reordering

bool CTimelineModel::BeginEffectOrder(const TimelineRow& effectRow) {
    // m_reorder is 0 when idle, 1 for effects and 2 for objects, and one kind cannot start while
    // another is active.
    if (m_reorder || effectRow.kind != TimelineRowKind::kEffect) return false;
    m_reorder = 1;
    m_reorderRow = effectRow;
    // The object's effects occupy consecutive rows, with m_end one past the last. Grabbing effect
    // 2 of 4 (counted from 0) at row 7 gives 5 and 9, and an insertion row of 9 means after the
    // last effect.
    m_first = effectRow.index - effectRow.effectIndex;
    m_end = m_first + static_cast<int>(effectRow.instance->effects.size());
    m_insertRow = effectRow.index;
    return true;
}

// Inserting just before or just after the dragged row leaves the order as it is. For row 7, the
// insertion rows 7 and 8 show no mark, and EndEffectOrder makes no command for them.
bool CTimelineModel::EffectMarkShown() const {
    return m_reorder == 1 && m_insertRow != m_reorderRow.index && m_insertRow != m_reorderRow.index + 1;
}

bool CTimelineModel::EffectOrderMove(int y) {
    if (m_reorder != 1) return false;
    if (Lock() != 4) return false;
    const TimelineRect names = geometry.Names();
    y = std::clamp(y, names.top, names.bottom);
    // Adding half a row picks the nearest boundary between rows: with rows 20 high, 29 pixels from
    // the top gives 1 and 30 gives 2.
    const int offset = (geometry.rowHeight / 2 + y - names.top) / geometry.rowHeight;
    const int target = offset < 0 ? geometry.vpos : geometry.vpos + offset;
    // Keeps the insertion point among the effects of the same object.
    m_insertRow = std::clamp(target, m_first, m_end);
    const int total = GetRows().GetTotalRowCount();
    // Scrolls only while some of the object's effects lie beyond that edge of the view.
    if (geometry.vpos > 0 && y == names.top && m_first < geometry.vpos) {
        m_autoScroll = AutoScroll::kRowsUp;
    } else if (y == names.bottom && geometry.LastFullRow(total) < m_end - 1) {
        m_autoScroll = AutoScroll::kRowsDown;
    } else {
        StopAutoScroll();
    }
    Invalidate(false);
    return true;
}

std::unique_ptr<CCommand> CTimelineModel::EndEffectOrder() {
    if (m_reorder != 1) return nullptr;
    // Cleared before any check, so every path out of here ends the reordering.
    m_reorder = 0;
    StopAutoScroll();
    Invalidate(false);
    // Asked again because the lock state may have changed since the last move.
    if (Lock() != 4) return nullptr;
    const int n = m_insertRow;
    if (n == m_reorderRow.index || n == m_reorderRow.index + 1) return nullptr;
    CInstance* instance = m_reorderRow.instance;
    CEffectInstance* before = nullptr;
    // The insertion row becomes an index into the effect list. At m_end the pointer stays null,
    // which stands for the place after the last effect.
    if (n < m_end) before = instance->effects[static_cast<std::size_t>(n - m_first)].get();
    return std::make_unique<CReorderEffectCommand>(instance, m_reorderRow.effect, before);
}

// An effect row is resolved to the row of the object that owns it, so an expanded object acts as
// one block. Sound rows give an absent row.
TimelineRow CTimelineModel::ObjectRowAtOffset(int offset) const {
    const TimelineRow row = GetRows().GetRowAt(geometry.vpos + offset);
    if (row.kind == TimelineRowKind::kInstance) return row;
    if (row.kind == TimelineRowKind::kEffect) return GetRows().FindInstanceRow(row.instance);
    return {};
}

bool CTimelineModel::BeginObjectOrder(const TimelineRow& objectRow) {
    if (m_reorder || objectRow.kind != TimelineRowKind::kInstance) return false;
    m_reorder = 2;
    m_reorderRow = objectRow;
    // With no target yet, the first move has no direction and so does not scroll.
    m_target = {};
    m_targetRect = {};
    // 0 means nowhere to drop, 1 above the target object and 2 below it.
    m_placement = 0;
    return true;
}

// Finds the object block under the pointer, scrolls the block into view in the direction of
// travel, and records where a drop would land. It scrolls by itself through SetVpos and does not
// use m_autoScroll.
void CTimelineModel::ObjectOrderMove(int y) {
    if (m_reorder != 2 || Lock() == 5) return;
    const CTimelineRows rows = GetRows();
    const int total = rows.GetTotalRowCount();
    const TimelineRect names = geometry.Names();
    int d = (y - names.top) / geometry.rowHeight;
    if (y < names.top) d = 0;
    // Limits the offset to the visible rows and to the last existing row, but not below 0.
    d = std::max(0, std::min(d, std::min(geometry.VisibleRowCount(), total - geometry.vpos - 1)));
    // Decided before any scrolling below, while vpos still matches the pointer. With the dragged
    // object at row 3, vpos 2 and offset 4, the pointer is on row 6, so the drop goes below.
    const int placement = m_reorderRow.index < geometry.vpos + d ? 2 : 1;
    TimelineRow target = ObjectRowAtOffset(d);
    // Over a row that belongs to no object, the previous target stays in force.
    if (target.IsAbsent()) return;
    // The block is the object's name row plus, when it is expanded, one row for each effect.
    auto rectOf = [&](const TimelineRow& row) {
        TimelineRect rect = geometry.NameRow(row.index);
        if (row.instance->expanded) rect.bottom += geometry.rowHeight * static_cast<int>(row.instance->effects.size());
        return rect;
    };
    const bool movingUp = !m_target.IsAbsent() && target.index < m_target.index;
    const bool movingDown = !m_target.IsAbsent() && target.index > m_target.index;
    // Moving up onto the first shown row uncovers one more row, so the drag can go on beyond the
    // view.
    if (target.index == geometry.vpos && movingUp && geometry.vpos > 0) SetVpos(geometry.vpos - 1);
    TimelineRect rect = rectOf(target);
    // Scrolls one row at a time until the block's bottom fits, measuring again because its
    // rectangle depends on vpos. It stops when vpos no longer moves or after as many steps as
    // there are rows, which ends it for a block taller than the view.
    for (int guard = 0; guard < total && rect.bottom > names.bottom && movingDown; ++guard) {
        const int before = geometry.vpos;
        SetVpos(geometry.vpos + 1);
        if (before == geometry.vpos) break;
        rect = rectOf(target);
    }
    for (int guard = 0; guard < total && rect.top < names.top && movingUp; ++guard) {
        const int before = geometry.vpos;
        SetVpos(geometry.vpos - 1);
        if (before == geometry.vpos) break;
        rect = rectOf(target);
    }
    // Stored even when the target is the dragged object itself, since the next move compares
    // against it to find the direction.
    m_target = target;
    if (target.instance == m_reorderRow.instance) {
        m_targetRect = {};
        m_placement = 0;
    } else {
        m_targetRect = rect;
        m_placement = placement;
    }
    Invalidate(false);
}

std::unique_ptr<CCommand> CTimelineModel::EndObjectOrder() {
    if (m_reorder != 2) return nullptr;
    m_reorder = 0;
    // Copied first because the members are cleared before the checks that may return early.
    const TimelineRow target = m_target;
    const int placement = m_placement;
    m_targetRect = {};
    m_placement = 0;
    m_target = {};
    Invalidate(false);
    const CSceneBase* scene = GetScene();
    if (!scene || Lock() == 5 || target.IsAbsent() || target.instance == m_reorderRow.instance || placement == 0)
        return nullptr;
    // Timeline rows count sounds and effects too, so both objects are looked up again in the
    // stacking order. The last argument is true for a drop above the target, like the up flag in
    // MakeMoveCommand.
    return std::make_unique<CMoveInstanceCommand>(StackRow(*scene, m_reorderRow.instance),
                                                  StackRow(*scene, target.instance), placement == 1);
}

void CTimelineModel::CancelReorder() {
    if (!m_reorder) return;
    m_reorder = 0;
    m_targetRect = {};
    m_placement = 0;
    m_target = {};
    StopAutoScroll();
    Invalidate(false);
}

// ------------------------------------------------------------------ commands

bool CTimelineModel::RowShown(int row) const {
    return row >= geometry.vpos && row <= geometry.LastVisibleRow(GetRows().GetTotalRowCount());
}

// Rows are walked forwards while remembering the one before. The result is absent both for the
// first object and for an object that has no row.
TimelineRow CTimelineModel::PrevObjectRow(const CInstance* instance) const {
    const CTimelineRows rows = GetRows();
    TimelineRow previous;
    for (TimelineRow row = rows.GetFirstInstanceRow(); !row.IsAbsent(); row = rows.GetNextInstanceRow(row)) {
        if (row.instance == instance) return previous;
        previous = row;
    }
    return {};
}

// Removing sounds does not depend on the lock state, while removing effects, singly or for a whole
// object, needs state 4.
bool CTimelineModel::CanRemove() const {
    const CSceneBase* scene = GetScene();
    switch (m_selection.kind) {
    case TimelineSelectionKind::kSceneSound:
        return true;
    case TimelineSelectionKind::kEffect:
        return Lock() == 4;
    case TimelineSelectionKind::kInstanceRow:
        return m_selection.instance && !m_selection.instance->effects.empty() && Lock() == 4;
    case TimelineSelectionKind::kSoundRow:
        return scene && !scene->sounds.empty();
    case TimelineSelectionKind::kNothing:
        break;
    }
    return false;
}

// An effect moves within its object's list; an object moves among the object rows, and its own row
// must be in view.
bool CTimelineModel::CanMoveUp() const {
    if (Lock() != 4) return false;
    if (m_selection.kind == TimelineSelectionKind::kEffect && m_selection.instance)
        return EffectIndex(*m_selection.instance, m_selection.effect) > 0;
    if (m_selection.kind != TimelineSelectionKind::kInstanceRow) return false;
    const CSceneBase* scene = GetScene();
    const CTimelineRows rows = GetRows();
    const TimelineRow row = rows.FindInstanceRow(m_selection.instance);
    if (!scene || scene->instances.size() < 2 || row.IsAbsent() || !RowShown(row.index)) return false;
    return rows.GetObjectRowCount() > 1 && row.index != rows.GetFirstInstanceRow().index;
}

bool CTimelineModel::CanMoveDown() const {
    if (Lock() != 4) return false;
    if (m_selection.kind == TimelineSelectionKind::kEffect && m_selection.instance) {
        const int index = EffectIndex(*m_selection.instance, m_selection.effect);
        // The test for a negative index matters: an effect that was not found gives -1, and -1 + 1
        // = 0 would pass the size comparison.
        return index >= 0 && index + 1 < static_cast<int>(m_selection.instance->effects.size());
    }
    if (m_selection.kind != TimelineSelectionKind::kInstanceRow) return false;
    const CSceneBase* scene = GetScene();
    const CTimelineRows rows = GetRows();
    const TimelineRow row = rows.FindInstanceRow(m_selection.instance);
    if (!scene || scene->instances.size() < 2 || row.IsAbsent() || !RowShown(row.index)) return false;
    return rows.GetObjectRowCount() > 1 && !rows.GetNextInstanceRow(row).IsAbsent();
}

bool CTimelineModel::CanReplace() const {
    return m_selection.kind == TimelineSelectionKind::kEffect && m_selection.effect && Lock() == 4;
}

bool CTimelineModel::CanConfig() const {
    switch (m_selection.kind) {
    case TimelineSelectionKind::kSceneSound:
        return true;
    case TimelineSelectionKind::kEffect:
        return Lock() == 4;
    case TimelineSelectionKind::kInstanceRow:
        return m_selection.instance && !m_selection.instance->effects.empty() && Lock() == 4;
    default:
        return false;
    }
}

bool CTimelineModel::CanLock() const { return m_selection.kind == TimelineSelectionKind::kInstanceRow && Lock() == 4; }

bool CTimelineModel::CanUnlock() const {
    const int lock = Lock();
    return m_selection.kind == TimelineSelectionKind::kInstanceRow && (lock == 5 || lock == 6);
}

// An object selection stands for an effect only if it has exactly one. With several, this returns
// null although CanConfig is true, so callers must handle null.
CEffectInstance* CTimelineModel::ConfigEffect() const {
    switch (m_selection.kind) {
    case TimelineSelectionKind::kEffect:
        return m_selection.effect;
    case TimelineSelectionKind::kInstanceRow:
        return m_selection.instance && m_selection.instance->effects.size() == 1
                   ? m_selection.instance->effects.front().get()
                   : nullptr;
    default:
        return nullptr;
    }
}

std::string CTimelineModel::ConfigButtonText() const {
    const bool sound = m_selection.kind == TimelineSelectionKind::kSoundRow ||
                       m_selection.kind == TimelineSelectionKind::kSceneSound;
    return sound ? "Info..." : "Config...";
}

// Checks that there is something to remove but not the lock state, which is left to CanRemove.
std::unique_ptr<CCommand> CTimelineModel::MakeRemoveCommand() const {
    const CSceneBase* scene = GetScene();
    switch (m_selection.kind) {
    case TimelineSelectionKind::kEffect:
        if (m_selection.instance && m_selection.effect)
            return std::make_unique<CDeleteEffectCommand>(m_selection.instance, m_selection.effect);
        break;
    case TimelineSelectionKind::kSceneSound:
        if (m_selection.sound) return std::make_unique<CRemoveSceneSoundCommand>(m_selection.sound);
        break;
    case TimelineSelectionKind::kInstanceRow:
        if (m_selection.instance && !m_selection.instance->effects.empty())
            return std::make_unique<CDeleteEffectsCommand>(m_selection.instance);
        break;
    case TimelineSelectionKind::kSoundRow:
        if (scene && !scene->sounds.empty()) return std::make_unique<CRemoveSceneSoundsCommand>();
        break;
    case TimelineSelectionKind::kNothing:
        break;
    }
    return nullptr;
}

// Moves an effect within its object, or swaps an object's place relative to the neighbouring
// object row. The lock state is not checked here.
std::unique_ptr<CCommand> CTimelineModel::MakeMoveCommand(bool up) const {
    if (m_selection.kind == TimelineSelectionKind::kEffect && m_selection.instance && m_selection.effect)
        return MakeMoveEffectCommand(m_selection.instance, m_selection.effect, up);
    if (m_selection.kind != TimelineSelectionKind::kInstanceRow || !m_selection.instance) return nullptr;
    const CSceneBase* scene = GetScene();
    const CTimelineRows rows = GetRows();
    const TimelineRow row = rows.FindInstanceRow(m_selection.instance);
    if (!scene || row.IsAbsent()) return nullptr;
    const TimelineRow other = up ? PrevObjectRow(m_selection.instance) : rows.GetNextInstanceRow(row);
    // Both rows must be in view, whereas CanMoveUp and CanMoveDown look just at the selected one,
    // so null is possible even after they returned true.
    if (other.IsAbsent() || !RowShown(row.index) || !RowShown(other.index)) return nullptr;
    return std::make_unique<CMoveInstanceCommand>(StackRow(*scene, m_selection.instance),
                                                  StackRow(*scene, other.instance), up);
}

// Takes ownership of the command and treats null as nothing to do, so results of the functions
// above can be passed straight in. The model's own manager comes first, then the stage editor's.
bool CTimelineModel::Execute(std::unique_ptr<CCommand> command) {
    if (!command) return false;
    CCommandManager* manager = commandManager;
    if (!manager) {
        CStageEditor& editor = GetStageEditor();
        // Without editor state there is no manager to hand the command to, so it runs directly and
        // is destroyed on return.
        if (!editor.HasState()) return command->Execute();
        manager = &editor.GetCommandManager();
    }
    return manager->Execute(std::move(command));
}

// Class 2 copies the common parameters, and any other value copies everything except those.
// Classes 0 and 1 are therefore not told apart here.
void CopyParametersOfClass(ITSL_Parameters* source, int parameterClass, ITSL_Parameters* destination) {
    if (!source || !destination) return;
    if (parameterClass == 2) {
        CopyCommonParameters(source, destination);
        return;
    }
    // The common parameters are removed from a temporary set, so the source keeps its own.
    ComPtr<ITSL_Parameters> own = CreateParameterSet();
    if (!own) return;
    CopyParameters(source, own.Get());
    RemoveCommonParameters(own.Get());
    CopyParameters(own.Get(), destination);
}

namespace {
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // Compares byte by byte. The casts are needed because std::tolower is undefined for negative
    // values, which a plain char above 127 can have.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

// Returns 1 for names in the extra list, 2 for common ones and 0 for the rest, ignoring case. The
// extra list is checked first, so a name in both counts as 1.
int GetParameterClass(const std::string& name, const std::vector<std::string>& extra) {
    for (const std::string& key : extra)
        if (EqualsIgnoringCase(name, key)) return 1;
    for (const std::string& key : GetCommonParameterKeys())
        if (EqualsIgnoringCase(name, key)) return 2;
    return 0;
}

// Works in two passes, first collecting the matching names and then removing them. If the
// enumerator cannot be obtained, the set is left unchanged.
void RemoveParametersOfClass(ITSL_Parameters* parameters, int parameterClass, const std::vector<std::string>& extra) {
    if (!parameters) return;
    ComPtr<IUnknown> enumerator;
    if (FAILED(parameters->GetEnumerator(enumerator.Receive())) || !enumerator) return;
    ComPtr<IEnumVARIANT> items;
    if (FAILED(enumerator->QueryInterface(IEnumVARIANT::iid, items.ReceiveVoid()))) return;
    // Names first: removing while enumerating would move the enumeration.
    std::vector<std::u16string> names;
    VARIANT item;
    VariantInit(&item);
    // COM allows a null count pointer when a single item is requested; S_OK then means that one
    // item was delivered.
    while (items->Next(1, &item, nullptr) == S_OK) {
        ComPtr<ITSL_Parameter> parameter;
        // Both variant types can be read through punkVal because IDispatch derives from IUnknown
        // and the pointers share storage. Items of another type, or without the parameter
        // interface, are skipped.
        if ((item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) && item.punkVal &&
            SUCCEEDED(item.punkVal->QueryInterface(ITSL_Parameter::iid, parameter.ReceiveVoid()))) {
            CComBSTR key;
            if (SUCCEEDED(parameter->GetName(key.Receive())) && key.Get()) {
                const std::u16string wide(key.Get(), key.Length());
                if (GetParameterClass(Utf16ToUtf8(wide), extra) == parameterClass) names.push_back(wide);
            }
        }
        // Releases the reference held by the item and empties it for the next call; otherwise each
        // pass would leak one.
        VariantClear(&item);
    }
    for (const std::u16string& name : names) {
        CComBSTR key(name);
        // The result is not checked, so a name that cannot be removed does not stop the others.
        parameters->Remove(key.Get());
    }
}

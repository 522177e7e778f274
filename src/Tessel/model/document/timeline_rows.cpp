/*
 * Numbers the rows of a scene's effect timeline and finds them again by walking the scene's
 * sounds, instances and effects. A TimelineRow carries its display index together with its list
 * positions, and each step derives the next row from those, so nothing is cached between calls.
 * GetNextRow strings the sound, instance and effect walks into one sequence, while GetRowAt and
 * GetTotalRowCount do the same arithmetic without visiting each effect. The free functions at the
 * end build a fresh walker over the document's current scene for every call. A row is therefore
 * only meaningful while the scene, its expanded flags and the show-all flag stay as they were when
 * it was made.
 */
#include "Tessel/model/document/timeline_rows.h"

#include <atomic>

#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"

namespace {
// Atomic, so it can be set and read from different threads without a lock.
std::atomic<bool> g_showAll{false};
}  // namespace

void SetTimelineShowAll(bool showAll) { g_showAll = showAll; }
bool GetTimelineShowAll() { return g_showAll; }

// The flag is copied, so a later SetTimelineShowAll does not affect this walker. The scene is held
// by plain pointer and must outlive it.
CTimelineRows::CTimelineRows(const CSceneBase* scene, bool showAll) : m_scene(scene), m_showAll(showAll) {}

bool CTimelineRows::HasSoundHeader() const { return m_scene && !m_scene->sounds.empty(); }

// True implies that there is at least one sound, which is what lets GetFirstSoundRow take
// sounds[0] without a check of its own.
bool CTimelineRows::SoundsExpanded() const { return HasSoundHeader() && m_scene->soundsExpanded != 0; }

bool CTimelineRows::IsShown(const CInstance& instance) const { return m_showAll || !instance.effects.empty(); }

TimelineRow CTimelineRows::GetFirstSoundHeaderRow() const {
    if (!HasSoundHeader()) return {};
    TimelineRow row;
    row.index = 0;
    row.kind = TimelineRowKind::kSoundHeader;
    return row;
}

// Index 1, because the header always holds index 0 when there are sounds.
TimelineRow CTimelineRows::GetFirstSoundRow() const {
    if (!SoundsExpanded()) return {};
    TimelineRow row;
    row.index = 1;
    row.kind = TimelineRowKind::kSound;
    row.listIndex = 0;
    row.sound = m_scene->sounds[0].get();
    return row;
}

// Starts from a copy of the given row, so the kind carries over and only the position, index and
// sound change. Absent after the last sound.
TimelineRow CTimelineRows::GetNextSoundRow(const TimelineRow& row) const {
    if (row.kind != TimelineRowKind::kSound || !m_scene) return {};
    const int next = row.listIndex + 1;
    if (next < 0 || next >= static_cast<int>(m_scene->sounds.size())) return {};
    TimelineRow result = row;
    result.index = row.index + 1;
    result.listIndex = next;
    result.sound = m_scene->sounds[static_cast<std::size_t>(next)].get();
    return result;
}

// Walks only rows that are displayed, so a sound in a collapsed section is not found.
TimelineRow CTimelineRows::FindSoundRow(const CSceneSound* sound) const {
    if (!sound) return {};
    for (TimelineRow row = GetFirstSoundRow(); !row.IsAbsent(); row = GetNextSoundRow(row))
        if (row.sound == sound) return row;
    return {};
}

// Hidden and null instances are passed over without using up a row index, so the instance found
// gets rowIndex however far down it lies. With three instances where the middle one is hidden, a
// search from 1 ends at 0. The caller must keep listIndex below the list size; -1, as for an empty
// list, gives the absent row.
TimelineRow CTimelineRows::InstanceRowFrom(int listIndex, int rowIndex) const {
    if (!m_scene) return {};
    for (int i = listIndex; i >= 0; --i) {
        CInstance* instance = m_scene->instances[static_cast<std::size_t>(i)].get();
        if (!instance || !IsShown(*instance)) continue;
        TimelineRow row;
        row.index = rowIndex;
        row.kind = TimelineRowKind::kInstance;
        row.instance = instance;
        row.listIndex = i;
        return row;
    }
    return {};
}

// The last list entry is the top of the stacking order, so the search starts there. With three
// sounds the first index is 4 when they are expanded and 1 when collapsed; without sounds it is 0.
TimelineRow CTimelineRows::GetFirstInstanceRow() const {
    if (!m_scene) return {};
    int index = 0;
    if (HasSoundHeader()) index = SoundsExpanded() ? 1 + static_cast<int>(m_scene->sounds.size()) : 1;
    return InstanceRowFrom(static_cast<int>(m_scene->instances.size()) - 1, index);
}

// An instance at row 4 with three effects gives 8 when expanded and 5 when collapsed.
int CTimelineRows::RowAfterInstance(const TimelineRow& row) const {
    const int effects = row.instance && row.instance->expanded ? static_cast<int>(row.instance->effects.size()) : 0;
    return row.index + 1 + effects;
}

TimelineRow CTimelineRows::GetNextInstanceRow(const TimelineRow& row) const {
    if (row.kind != TimelineRowKind::kInstance || !m_scene) return {};
    // Rejects a row whose list position lies beyond a list that has since become shorter. A
    // position equal to the size still passes, since the search begins one below it.
    if (row.listIndex > static_cast<int>(m_scene->instances.size())) return {};
    return InstanceRowFrom(row.listIndex - 1, RowAfterInstance(row));
}

TimelineRow CTimelineRows::FindInstanceRow(const CInstance* instance) const {
    if (!instance) return {};
    for (TimelineRow row = GetFirstInstanceRow(); !row.IsAbsent(); row = GetNextInstanceRow(row))
        if (row.instance == instance) return row;
    return {};
}

namespace {
// The effect index must lie within the instance's effects; callers check that first.
TimelineRow EffectRowOf(const TimelineRow& instanceRow, int effectIndex) {
    TimelineRow row;
    row.index = instanceRow.index + 1 + effectIndex;
    row.kind = TimelineRowKind::kEffect;
    row.instance = instanceRow.instance;
    row.listIndex = instanceRow.listIndex;
    row.effectIndex = effectIndex;
    row.effect = instanceRow.instance->effects[static_cast<std::size_t>(effectIndex)].get();
    return row;
}

// The instance row above an effect row.
TimelineRow OwnerRow(const TimelineRow& effectRow) {
    TimelineRow owner;
    owner.kind = TimelineRowKind::kInstance;
    owner.instance = effectRow.instance;
    owner.listIndex = effectRow.listIndex;
    // Inverse of the index sum in EffectRowOf: effect 2 shown at row 7 belongs to the instance at
    // 7 - 1 - 2 = 4.
    owner.index = effectRow.index - 1 - effectRow.effectIndex;
    return owner;
}
}  // namespace

TimelineRow CTimelineRows::GetFirstEffectRow() const {
    for (TimelineRow row = GetFirstInstanceRow(); !row.IsAbsent(); row = GetNextInstanceRow(row))
        if (row.instance->expanded && !row.instance->effects.empty()) return EffectRowOf(row, 0);
    return {};
}

// Goes back to the owning instance row first, because the next instance's index is counted from
// there and not from the effect. Instances that are collapsed or have no effects are stepped over.
TimelineRow CTimelineRows::GetNextEffectRow(const TimelineRow& row) const {
    if (row.kind != TimelineRowKind::kEffect || !row.instance) return {};
    const TimelineRow owner = OwnerRow(row);
    if (row.effectIndex + 1 < static_cast<int>(row.instance->effects.size())) return EffectRowOf(owner, row.effectIndex + 1);
    for (TimelineRow next = GetNextInstanceRow(owner); !next.IsAbsent(); next = GetNextInstanceRow(next))
        if (next.instance->expanded && !next.instance->effects.empty()) return EffectRowOf(next, 0);
    return {};
}

// Needs only the owner's row; the effect's index then follows from its place in the list. Absent
// when the instance is hidden or collapsed, even if it does have the effect.
TimelineRow CTimelineRows::FindEffectRow(const CInstance* instance, const CEffectInstance* effect) const {
    if (!instance || !effect) return {};
    const TimelineRow owner = FindInstanceRow(instance);
    if (owner.IsAbsent() || !instance->expanded) return {};
    for (std::size_t i = 0; i < instance->effects.size(); ++i)
        if (instance->effects[i].get() == effect) return EffectRowOf(owner, static_cast<int>(i));
    return {};
}

TimelineRow CTimelineRows::GetFirstRow() const {
    TimelineRow row = GetFirstSoundHeaderRow();
    return row.IsAbsent() ? GetFirstInstanceRow() : row;
}

// Each section falls through to the next when it has nothing to show: a collapsed header or the
// last sound leads to the first instance. Instance and effect rows must carry their instance, as
// the rows made by this class do.
TimelineRow CTimelineRows::GetNextRow(const TimelineRow& row) const {
    switch (row.kind) {
    case TimelineRowKind::kSoundHeader: {
        TimelineRow next = GetFirstSoundRow();
        return next.IsAbsent() ? GetFirstInstanceRow() : next;
    }
    case TimelineRowKind::kSound: {
        TimelineRow next = GetNextSoundRow(row);
        return next.IsAbsent() ? GetFirstInstanceRow() : next;
    }
    case TimelineRowKind::kInstance:
        if (row.instance->expanded && !row.instance->effects.empty()) return EffectRowOf(row, 0);
        return GetNextInstanceRow(row);
    case TimelineRowKind::kEffect: {
        const TimelineRow owner = OwnerRow(row);
        if (row.effectIndex + 1 < static_cast<int>(row.instance->effects.size()))
            return EffectRowOf(owner, row.effectIndex + 1);
        return GetNextInstanceRow(owner);
    }
    case TimelineRowKind::kNone:
        break;
    }
    return {};
}

// Jumps over an instance and its effects while the row after them is not past the index. With an
// expanded instance at row 0 holding three effects, index 2 is below the following row 4, so the
// result is effect 2 - 0 - 1 = 1.
TimelineRow CTimelineRows::GetRowAt(int index) const {
    if (index < 0 || !m_scene) return {};
    TimelineRow row = GetFirstRow();
    // Whole sections and collapsed instances are skipped in one step each.
    while (!row.IsAbsent() && row.index < index) {
        if (row.kind == TimelineRowKind::kInstance && RowAfterInstance(row) <= index) {
            row = GetNextInstanceRow(row);
            continue;
        }
        if (row.kind == TimelineRowKind::kInstance) return EffectRowOf(row, index - row.index - 1);
        row = GetNextRow(row);
    }
    return row.index == index ? row : TimelineRow{};
}

// Has to count by the same rules as the walk, or GetRowAt and the total would disagree. Two
// expanded sounds, an expanded instance with three effects and a collapsed one make 3 + 4 + 1 = 8.
int CTimelineRows::GetTotalRowCount() const {
    if (!m_scene) return 0;
    int count = 0;
    if (HasSoundHeader()) count = SoundsExpanded() ? 1 + static_cast<int>(m_scene->sounds.size()) : 1;
    for (const auto& instance : m_scene->instances) {
        if (!instance || !IsShown(*instance)) continue;
        count += 1 + (instance->expanded ? static_cast<int>(instance->effects.size()) : 0);
    }
    return count;
}

// Counts shown instances only, leaving out sound and effect rows.
int CTimelineRows::GetObjectRowCount() const {
    if (!m_scene) return 0;
    int count = 0;
    for (const auto& instance : m_scene->instances)
        if (instance && IsShown(*instance)) ++count;
    return count;
}

// Scene and flag are read anew on every call, and a missing movie gives a walker without rows.
CTimelineRows GetCurrentTimelineRows() {
    const CMovie* movie = GetDocumentMovie();
    return CTimelineRows(movie ? movie->currentScene : nullptr, GetTimelineShowAll());
}

TimelineRow GetFirstSoundHeaderRow() { return GetCurrentTimelineRows().GetFirstSoundHeaderRow(); }
TimelineRow GetNextSoundHeaderRow(const TimelineRow& row) { return GetCurrentTimelineRows().GetNextSoundHeaderRow(row); }
TimelineRow GetFirstSoundRow() { return GetCurrentTimelineRows().GetFirstSoundRow(); }
TimelineRow GetNextSoundRow(const TimelineRow& row) { return GetCurrentTimelineRows().GetNextSoundRow(row); }
CSceneSound* GetSoundRowSound(const TimelineRow& row) { return GetCurrentTimelineRows().GetSoundRowSound(row); }
TimelineRow FindSoundRow(const CSceneSound* sound) { return GetCurrentTimelineRows().FindSoundRow(sound); }
TimelineRow GetFirstInstanceRow() { return GetCurrentTimelineRows().GetFirstInstanceRow(); }
TimelineRow GetNextInstanceRow(const TimelineRow& row) { return GetCurrentTimelineRows().GetNextInstanceRow(row); }
CInstance* GetInstanceRowInstance(const TimelineRow& row) { return GetCurrentTimelineRows().GetInstanceRowInstance(row); }
TimelineRow FindInstanceRow(const CInstance* instance) { return GetCurrentTimelineRows().FindInstanceRow(instance); }
TimelineRow GetFirstEffectRow() { return GetCurrentTimelineRows().GetFirstEffectRow(); }
TimelineRow GetNextEffectRow(const TimelineRow& row) { return GetCurrentTimelineRows().GetNextEffectRow(row); }
CEffectInstance* GetEffectRowEffect(const TimelineRow& row) { return GetCurrentTimelineRows().GetEffectRowEffect(row); }
CInstance* GetEffectRowInstance(const TimelineRow& row) { return GetCurrentTimelineRows().GetEffectRowInstance(row); }
TimelineRow FindEffectRow(const CInstance* instance, const CEffectInstance* effect) {
    return GetCurrentTimelineRows().FindEffectRow(instance, effect);
}

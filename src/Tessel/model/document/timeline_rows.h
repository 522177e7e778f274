#pragma once
// The rows an effect timeline shows for a scene, walked on demand and never
// stored. From the top: a header row for the scene's sounds (only when it
// has sounds), one row per sound while the sound section is expanded, then
// one row per instance from the top of the stacking order down, each
// expanded instance followed by one row per effect. Instances without
// effects are listed only while the show-all flag is on.
//
// A row is its index from 0 and the node it shows; the absent row has index
// -1 and no node.

#include <cstdint>

class CEffectInstance;
class CInstance;
class CSceneBase;
class CSceneSound;

enum class TimelineRowKind { kNone, kSoundHeader, kSound, kInstance, kEffect };

struct TimelineRow {
    int index = -1;
    TimelineRowKind kind = TimelineRowKind::kNone;
    CSceneSound* sound = nullptr;
    CInstance* instance = nullptr;
    CEffectInstance* effect = nullptr;
    // Position of the sound or instance in its scene list, of the effect in
    // its instance's list; -1 for the header and the absent row.
    int listIndex = -1;
    int effectIndex = -1;

    bool IsAbsent() const { return index < 0; }
};

// The process-wide "show all elements" flag of the timeline.
void SetTimelineShowAll(bool showAll);
bool GetTimelineShowAll();

// The rows of one scene (none for a null scene).
class CTimelineRows {
public:
    CTimelineRows(const CSceneBase* scene, bool showAll);

    TimelineRow GetFirstSoundHeaderRow() const;
    TimelineRow GetNextSoundHeaderRow(const TimelineRow&) const { return {}; }

    TimelineRow GetFirstSoundRow() const;
    TimelineRow GetNextSoundRow(const TimelineRow& row) const;
    CSceneSound* GetSoundRowSound(const TimelineRow& row) const { return row.index < 0 ? nullptr : row.sound; }
    TimelineRow FindSoundRow(const CSceneSound* sound) const;

    TimelineRow GetFirstInstanceRow() const;
    TimelineRow GetNextInstanceRow(const TimelineRow& row) const;
    CInstance* GetInstanceRowInstance(const TimelineRow& row) const { return row.index < 0 ? nullptr : row.instance; }
    TimelineRow FindInstanceRow(const CInstance* instance) const;

    TimelineRow GetFirstEffectRow() const;
    TimelineRow GetNextEffectRow(const TimelineRow& row) const;
    CEffectInstance* GetEffectRowEffect(const TimelineRow& row) const { return row.index < 0 ? nullptr : row.effect; }
    CInstance* GetEffectRowInstance(const TimelineRow& row) const { return row.index < 0 ? nullptr : row.instance; }
    TimelineRow FindEffectRow(const CInstance* instance, const CEffectInstance* effect) const;

    // Every row in display order: the next of any row, absent after the last.
    TimelineRow GetFirstRow() const;
    TimelineRow GetNextRow(const TimelineRow& row) const;
    // The row shown at the index; absent outside 0 to total - 1.
    TimelineRow GetRowAt(int index) const;

    int GetTotalRowCount() const;
    int GetObjectRowCount() const;
    bool HasSoundHeader() const;
    bool SoundsExpanded() const;
    // Whether the instance gets a row.
    bool IsShown(const CInstance& instance) const;
    const CSceneBase* GetScene() const { return m_scene; }

private:
    // The instance row of the list position, searching down from it.
    TimelineRow InstanceRowFrom(int listIndex, int rowIndex) const;
    // The row after the instance row and its effect rows.
    int RowAfterInstance(const TimelineRow& row) const;

    const CSceneBase* m_scene;
    bool m_showAll;
};

// The rows of the document's current scene with the process-wide flag.
CTimelineRows GetCurrentTimelineRows();
TimelineRow GetFirstSoundHeaderRow();
TimelineRow GetNextSoundHeaderRow(const TimelineRow& row);
TimelineRow GetFirstSoundRow();
TimelineRow GetNextSoundRow(const TimelineRow& row);
CSceneSound* GetSoundRowSound(const TimelineRow& row);
TimelineRow FindSoundRow(const CSceneSound* sound);
TimelineRow GetFirstInstanceRow();
TimelineRow GetNextInstanceRow(const TimelineRow& row);
CInstance* GetInstanceRowInstance(const TimelineRow& row);
TimelineRow FindInstanceRow(const CInstance* instance);
TimelineRow GetFirstEffectRow();
TimelineRow GetNextEffectRow(const TimelineRow& row);
CEffectInstance* GetEffectRowEffect(const TimelineRow& row);
CInstance* GetEffectRowInstance(const TimelineRow& row);
TimelineRow FindEffectRow(const CInstance* instance, const CEffectInstance* effect);

/*
 * Carries a selection across an edit that replaces stage objects. The constructors note which
 * instances the selection or the stage shows, and the destructors work from those instances after
 * the edit, since the stage objects themselves may have been replaced. m_active is set only when
 * the editor had its state at the start, and the state must exist at the end too for a selection
 * to be made.
 */
#include "Tessel/editor/stage/selection_guards.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/document/instance.h"

namespace {

bool IsSelectable(const CInstance* instance) { return instance && instance->locked == 0; }

// Instances looked up by address: open addressing in a power-of-two table
// kept at most half full, so that a guard over thousands of objects neither
// allocates per entry nor sorts.
class CInstanceSet {
public:
    // With 1000 instances m_bits grows to 11, for 2048 slots. At least half the slots stay null,
    // which is what ends the probing loops here and in Contains.
    explicit CInstanceSet(const std::vector<CInstance*>& instances) {
        while ((std::size_t{1} << m_bits) < 2 * instances.size()) ++m_bits;
        m_slots.assign(std::size_t{1} << m_bits, nullptr);
        for (CInstance* instance : instances) {
            std::size_t i = Slot(instance);
            while (m_slots[i] && m_slots[i] != instance) i = (i + 1) & (m_slots.size() - 1);
            m_slots[i] = instance;
        }
    }
    bool Contains(const CInstance* instance) const {
        for (std::size_t i = Slot(instance); m_slots[i]; i = (i + 1) & (m_slots.size() - 1))
            if (m_slots[i] == instance) return true;
        return false;
    }

private:
    std::size_t Slot(const CInstance* instance) const {
        const std::uint64_t key = reinterpret_cast<std::uintptr_t>(instance);
        // Takes the top m_bits of the product, a slot from 0 to 15 at the least size. Starting at
        // 4 also keeps the shift below 64, where it would be undefined.
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - m_bits));
    }

    unsigned m_bits = 4;
    std::vector<const CInstance*> m_slots;
};

}  // namespace

CSelectionKeeper::CSelectionKeeper() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    // An object without an owner is recorded as null and dropped by the destructor.
    for (CStagePos pos : editor.GetSelection())
        if (pos.IsValid()) m_instances.push_back(static_cast<CInstance*>(pos.GetOwner()));
    m_active = true;
}

CSelectionKeeper::~CSelectionKeeper() {
    CStageEditor& editor = GetStageEditor();
    if (!m_active || !editor.HasState()) return;
    // An instance that left the scene has no stage object any more.
    CStageObjectList list;
    // The instances are read here, so each must still exist when the guard ends, even if it has
    // left the scene.
    for (CInstance* instance : m_instances) {
        if (!instance || !instance->stageObject || !IsSelectable(instance)) continue;
        list.Add(CStagePos(instance->stageObject));
    }
    editor.PrepareTargets(list, true, true);
    m_active = false;
}

CNewInstanceSelector::CNewInstanceSelector() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    CStageRoot* root = editor.GetRoot();
    for (CStagePos layer = root->GetLayersBegin(); layer != root->GetLayersEnd(); ++layer)
        for (CStagePos object = layer.GetChildrenBegin(); object != layer.GetChildrenEnd(); ++object)
            if (auto* instance = static_cast<CInstance*>(object.GetOwner())) m_instances.push_back(instance);
    m_active = true;
}

CNewInstanceSelector::~CNewInstanceSelector() {
    CStageEditor& editor = GetStageEditor();
    if (!m_active || !editor.HasState()) return;
    const CInstanceSet recorded(m_instances);
    // Listed from the topmost object down, without the hidden ones: the
    // order and the choice that ordering by depth would give.
    CStageObjectList list;
    CStageRoot* root = editor.GetRoot();
    for (CStagePos layer = root->GetLayersLast(); layer != root->GetLayersEnd(); layer = layer.Prev()) {
        for (CStagePos object = layer.GetChildrenLast(); object != layer.GetChildrenEnd(); object = object.Prev()) {
            if (!object.IsValid()) continue;
            auto* instance = static_cast<CInstance*>(object.GetOwner());
            if (!instance || recorded.Contains(instance) || !IsSelectable(instance) || !editor.IsOwnerVisible(object))
                continue;
            list.Add(object);
        }
    }
    // With nothing new the present selection is kept, unlike in CSelectionKeeper, which passes on
    // even an empty list.
    if (!list.IsEmpty()) editor.PrepareTargets(std::move(list), false, true);
    m_active = false;
}

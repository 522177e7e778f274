/*
 * Two scope guards that change the stage selection when they are destroyed. Each records instances
 * in its constructor and hands a list of stage objects to the editor in its destructor: one the
 * instances that were selected, the other those that have appeared since. Without editor state at
 * either end a guard does nothing.
 */
#include "Tessel/model/document/stage/selection_guards.h"

#include <algorithm>
#include <unordered_set>

#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/document/instance.h"

namespace {


bool IsSelectable(const CInstance* instance) { return instance && instance->locked == 0; }

}  // namespace

CSelectionKeeper::CSelectionKeeper() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    // A position without an owner is recorded as null here and skipped in the destructor.
    for (CStagePos pos : editor.GetSelection())
        if (pos.IsValid()) m_instances.push_back(static_cast<CInstance*>(pos.GetOwner()));
    m_active = true;
}

CSelectionKeeper::~CSelectionKeeper() {
    CStageEditor& editor = GetStageEditor();
    // The state is asked for again because it may have been released during the guard's life.
    if (!m_active || !editor.HasState()) return;
    // An instance that left the scene has no stage object any more.
    CStageObjectList list;
    for (CInstance* instance : m_instances) {
        if (!instance || !instance->stageObject || !IsSelectable(instance)) continue;
        list.Add(CStagePos(instance->stageObject));
    }
    // Called for an empty list too, unlike in the other guard.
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
    CStageObjectList list;
    // The binary search below needs this order and the same comparison; std::less gives unrelated
    // pointers a total order.
    std::sort(m_instances.begin(), m_instances.end(), std::less<>());
    auto recorded = [this](CInstance* instance) {
        return std::binary_search(m_instances.begin(), m_instances.end(), instance, std::less<>());
    };
    CStageRoot* root = editor.GetRoot();
    for (CStagePos layer = root->GetLayersBegin(); layer != root->GetLayersEnd(); ++layer) {
        for (CStagePos object = layer.GetChildrenBegin(); object != layer.GetChildrenEnd(); ++object) {
            auto* instance = static_cast<CInstance*>(object.GetOwner());
            if (!instance || recorded(instance) || !IsSelectable(instance)) continue;
            list.Add(object);
        }
    }
    // With nothing new to select, the current selection stays as it is.
    if (!list.IsEmpty()) editor.PrepareTargets(list, true, true);
    m_active = false;
}

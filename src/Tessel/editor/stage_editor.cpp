#include "Tessel/editor/stage_editor.h"

#include "Tessel/model/document/signals.h"

CStageEditor::~CStageEditor() { DestroyState(); }

CStageEditor& GetStageEditor() {
    static CStageEditor editor;
    return editor;
}

void CStageEditor::CreateState() {
    DestroyState();
    m_state = std::make_unique<CStageEditorState>();
}

void CStageEditor::DestroyState() {
    if (!m_state) return;
    // The stage objects show content they do not own.
    m_state->root.ClearLayers();
    m_state.reset();
}

bool CStageEditor::IsOwnerVisible(CStagePos pos) const {
    if (!m_isVisible || !pos.IsValid()) return true;
    void* owner = pos.GetOwner();
    return !owner || m_isVisible(owner);
}

void CStageEditor::SetSelection(const CStageObjectList& list, bool notify) {
    if (list.Equals(m_state->selection)) return;
    m_state->selection = list;
    if (!list.IsEmpty() && m_state->activePath) m_state->activePath = nullptr;
    if (notify) {
        if (CSignal* signal = CSignalRegistry::Instance()->Find("Select")) signal->Fire(0);
    }
}

void CStageEditor::PrepareTargets(CStageObjectList& list, bool order, bool notify) {
    if (m_state->currentTool) FilterForTool(list, m_state->currentTool);
    if (order) OrderByDepth(list);
    SetSelection(list, notify);
}

bool CStageEditor::CanToolActOn(const CTool* tool, CStagePos pos) {
    if (!tool || !pos.IsSet()) return false;
    const std::uint32_t f = tool->GetFlags();
    const std::uint32_t c = pos.GetContentFlags();
    if (f & CTool::kActsOnReshapeable) return (c & kContentReshapeable) != 0;
    if (f & CTool::kActsOnPickable) return (c & kContentPickable) != 0;
    if (f & (CTool::kActsOnOutlines | CTool::kActsOnOutlines2)) return (c & kContentOutline) != 0;
    return true;
}

void CStageEditor::FilterForTool(CStageObjectList& list, const CTool* tool) const {
    if (!tool) return;
    CStagePos primary;
    list.GetPrimary(primary);
    CStageObjectList kept;
    for (CStagePos pos : list)
        if (CanToolActOn(tool, pos) && IsOwnerVisible(pos)) kept.Add(pos);
    if (primary.IsSet() && kept.Contains(primary)) kept.SetPrimary(primary);
    list = kept;
}

void CStageEditor::OrderByDepth(CStageObjectList& list) const {
    CStageObjectList ordered;
    const CStageRoot& root = m_state->root;
    for (CStagePos layer = root.GetLayersLast(); layer != root.GetLayersEnd(); layer = layer.Prev()) {
        for (CStagePos object = layer.GetChildrenLast(); object != layer.GetChildrenEnd(); object = object.Prev())
            if (list.Contains(object) && IsOwnerVisible(object)) ordered.Add(object);
    }
    list = ordered;
}

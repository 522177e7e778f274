#include "Tessel/editing/commands/stage_refresh.h"

#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage/selection_guards.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/progress.h"

void RefreshStageObject(const CStagePos* pos, bool notify) {
    if (!pos || !pos->IsValid()) return;
    CTwipsRect bounds;
    pos->GetBounds(bounds);
    CAffineMatrix matrix;
    pos->GetMatrix(matrix);
    CTwipsRect area;
    TransformRect(area, bounds, matrix);
    CStageEditor& editor = GetStageEditor();
    editor.RepaintRect(area);
    editor.RepaintNow();
    if (notify) FireNamedSignal("ModifyCurrentScene2", 0);
}

void RefreshAllStageObjects() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    CUpdateLock lock;
    CStageRoot* root = editor.GetRoot();
    for (CStagePos layer = root->GetLayersBegin(); layer != root->GetLayersEnd(); ++layer)
        for (CStagePos object = layer.GetChildrenBegin(); object != layer.GetChildrenEnd(); ++object)
            RefreshStageObject(&object, true);
}

void RepaintStage() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    editor.RepaintAll();
    editor.RepaintNow();
}

namespace {

int g_batchDepth = 0;
bool g_refreshPending = false;

}  // namespace

void RefreshSceneAndRepaint() {
    if (g_batchDepth > 0) {
        g_refreshPending = true;
        return;
    }
    RefreshCurrentScene(true);
    RepaintStage();
}

CSceneRefreshBatch::CSceneRefreshBatch() { ++g_batchDepth; }

CSceneRefreshBatch::~CSceneRefreshBatch() {
    if (--g_batchDepth > 0 || !g_refreshPending) return;
    g_refreshPending = false;
    CSelectionKeeper keeper;
    if (m_addedOnTop.empty()) {
        RefreshSceneAndRepaint();
        return;
    }
    CStageEditor& editor = GetStageEditor();
    CStageEditorState* state = editor.GetState();
    // Held back, with nothing else waiting: the canvas shows the stage as it
    // was, and the rebuild below shows the same objects again, so only the
    // added ones need drawing.
    if (!state || state->refreshSuspendCount == 0 || !state->pendingRefresh.IsEmpty()) {
        RefreshSceneAndRepaint();
        return;
    }
    // The stage gains the added objects; a stage that differs from the one a
    // rebuild makes is rebuilt.
    if (!AppendToSceneStage(m_addedOnTop, true)) RefreshCurrentScene(true);
    state->pendingRefresh.SetEmpty();
    std::vector<CStagePos> objects;
    objects.reserve(m_addedOnTop.size());
    for (CInstance* instance : m_addedOnTop) {
        if (!instance->stageObject) {
            RepaintStage();
            return;
        }
        objects.emplace_back(instance->stageObject);
    }
    editor.RepaintAddedOnTop(objects);
    editor.RepaintNow();
}

bool CSceneRefreshBatch::IsActive() { return g_batchDepth > 0; }

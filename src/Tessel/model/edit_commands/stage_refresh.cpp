/*
 * Repaints parts or all of the stage after a change to the model. The single-object path takes the
 * object's own bounds, carries them through its matrix into a stage rectangle and hands that to
 * the editor; the scene-wide path walks layers and their objects and reuses it.
 */
#include "Tessel/model/edit_commands/stage_refresh.h"

#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/document/stage/scene_stage.h"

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
    // Lives until the function returns, so it spans the repaint and the signal of each object in
    // both loops.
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

void RefreshSceneAndRepaint() {
    RefreshCurrentScene(true);
    RepaintStage();
}

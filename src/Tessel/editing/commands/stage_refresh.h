#pragma once
// Repaints of single stage objects after a command changed them, and the
// common end of commands that change the current scene.

#include <vector>

class CInstance;
class CStagePos;

// Repaints the object's area and, with notify, fires "ModifyCurrentScene2"
// with 0; nothing for a position that names no object.
void RefreshStageObject(const CStagePos* pos, bool notify);
// RefreshStageObject (notifying) for every object of every layer of the
// displayed scene, with repainting held off until the end.
void RefreshAllStageObjects();

// RefreshCurrentScene with notification, then RepaintAll and RepaintNow; while
// a CSceneRefreshBatch lives, only noted and done once at its end.
void RefreshSceneAndRepaint();

// Holds scene refreshes back while it lives, so that a command of many steps
// rebuilds the stage once: the outermost batch refreshes at its end when a
// refresh was asked for, keeping the selected instances selected. Selection
// guards of the steps inside are left to the batch's owner.
class CSceneRefreshBatch {
public:
    CSceneRefreshBatch();
    ~CSceneRefreshBatch();
    CSceneRefreshBatch(const CSceneRefreshBatch&) = delete;
    CSceneRefreshBatch& operator=(const CSceneRefreshBatch&) = delete;
    static bool IsActive();
    // The batch's changes are only these instances, appended in this order at
    // the top of the current scene: when this batch is the outermost, its
    // refresh draws their objects over the stage (RepaintAddedOnTop) rather
    // than repainting all of it.
    void SetAddedOnTop(std::vector<CInstance*> instances) { m_addedOnTop = std::move(instances); }

private:
    std::vector<CInstance*> m_addedOnTop;
};
// RepaintAll and RepaintNow of the stage editor, when it has a state.
void RepaintStage();

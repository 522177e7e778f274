#pragma once
// Repaints of single stage objects after a command changed them, and the
// common end of commands that change the current scene.

#include <cstdint>
#include <vector>

class CInstance;
class CStageContent;
class CStagePos;
struct CTwipsRect;

// Repaints the object's area and, with notify, fires "ModifyCurrentScene2"
// with 0; nothing for a position that names no object.
void RefreshStageObject(const CStagePos* pos, bool notify);
// RefreshStageObject (notifying) for every object of every layer of the
// displayed scene, with repainting held off until the end.
void RefreshAllStageObjects();
// Repaints what an edit of an outline changed: the area, in the outline's
// own twips, wherever the displayed scene shows the outline (objects that
// show it, and objects inside the groups other objects show, under every
// matrix down to it), grown by the reach of lines up to lineWidth twips
// wide under those matrices and a few pixels for thin lines and rounding;
// then fires "ModifyCurrentScene2" with 0 once. Repainting is held off
// until the end. A null outline repaints nothing.
void RefreshOutlineArea(const CStageContent* outline, const CTwipsRect& area, std::int32_t lineWidth);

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

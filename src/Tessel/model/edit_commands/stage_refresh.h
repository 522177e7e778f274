#pragma once
// Repaints of single stage objects after a command changed them, and the
// common end of commands that change the current scene.

class CStagePos;

// Repaints the object's area and, with notify, fires "ModifyCurrentScene2"
// with 0; nothing for a position that names no object.
void RefreshStageObject(const CStagePos* pos, bool notify);
// RefreshStageObject (notifying) for every object of every layer of the
// displayed scene, with repainting held off until the end.
void RefreshAllStageObjects();

// RefreshCurrentScene with notification, then RepaintAll and RepaintNow.
void RefreshSceneAndRepaint();
// RepaintAll and RepaintNow of the stage editor, when it has a state.
void RepaintStage();

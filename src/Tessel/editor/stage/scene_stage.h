#pragma once
// The stage built from the document's current scene: one layer holding the
// scene background's object first and one object per instance, in the
// scene's order, each linked both ways with the instance it shows.
// User-interface thread only; each operation needs the stage editor's state
// and does nothing without it.

#include <vector>

class CRasterCanvas;

class CInstance;

// Deactivates the current tool, empties the selection (notifying with
// notify), forgets the current object, unlinks and deletes every stage
// object and layer (element content stays) and empties the guides.
void ClearSceneStage(bool notify);
// Builds the stage of the current scene; with notify fires
// "ModifyCurrentScene2" with 0. Nothing without a movie or current scene.
void RebuildSceneStage(bool notify);
// ClearSceneStage (false), then RebuildSceneStage (notify), as one update.
void RefreshCurrentScene(bool notify);
// RefreshCurrentScene (notify) for a stage built from the current scene as
// it was before these instances were appended at its end, in this order:
// the stage keeps its layer and its objects, which a rebuild would make
// again equal, and only the added instances get new objects. False, with
// nothing done, when the stage is not in that state.
bool AppendToSceneStage(const std::vector<CInstance*>& added, bool notify);
// Rebuilds the instance's element content and puts a new stage object for
// the instance in the place of the old one, in the stage and the selection.
void UpdateInstanceStage(CInstance* instance);

// The document's side of the stage editor's state: a fresh state with the
// current scene's stage built (not notifying); the selection emptied
// (notifying "Select") and the state released; the selection emptied alone.
void CreateDocumentStage();
void ReleaseDocumentStage();
void ClearStageSelection();

// The stage editor's background-scene drawer for the current scene: a main
// scene's used background scenes in their order, the empty entry standing
// for the scene's own objects. Those before it are drawn under the scene's
// objects (overScene false), those after it over them. Only while mask
// display is on, each visible instance of a background scene faded: its
// colour transform's alpha multiplier times 0.3. Nothing for a background
// scene or without a document.
void DrawBackgroundScenes(CRasterCanvas& canvas, bool maskDisplay, bool overScene);

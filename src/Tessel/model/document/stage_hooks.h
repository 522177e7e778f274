#pragma once
// The routines through which the document model builds and frees what it
// shows on the stage: the cached stage content of elements, the stage
// objects it keeps and the stage editor's per-document state. The stage layer installs them; without them (a model
// without a stage) elements simply have no content.

class CElement;
class CLibrary;

struct CElementOutlineHooks {
    // Builds the element's content and bounds when it has none.
    void (*ensureOutline)(CElement* element) = nullptr;
    // Frees the element's content before the element is deleted.
    void (*freeOutline)(CElement* element) = nullptr;
    // Fills a library's hooks, for libraries whose elements reach the stage.
    void (*installLibraryHooks)(CLibrary* library) = nullptr;
    // Deletes a stage object that owns its content (not what its children
    // show), given by its position handle.
    void (*freeStageObject)(void* position) = nullptr;
    // Gives the stage editor a per-document state for the document's new or
    // loaded movie and builds the stage of its current scene.
    void (*createStage)() = nullptr;
    // Empties the stage selection (notifying) and releases the editor's
    // per-document state, if it has one; before the movie goes.
    void (*releaseStage)() = nullptr;
    // Empties the stage selection, notifying.
    void (*clearSelection)() = nullptr;
};
// Process-wide: the document model lies below the stage editor;
// InstallDocumentStageHooks fills these once at start-up.
void SetElementOutlineHooks(const CElementOutlineHooks& hooks);
const CElementOutlineHooks& GetElementOutlineHooks();

#pragma once
// The process-wide table of editor-command handlers through which the tools
// hear of stage changes: 1001 the selection changed (argument 0), 1003 a
// region was rendered (a const CTwipsRect* culling rectangle in stage
// twips), 1004 the motion path being edited changed (the path or null).
#include <cstdint>

enum : int {
    kEditorCmdSelectionChanged = 1001,
    kEditorCmdRegionRendered = 1003,
    kEditorCmdActivePathChanged = 1004,
};

using EditorCommandHandler = std::intptr_t (*)(void* sender, void* object, int id, std::intptr_t argument);

// Appends a handler to the id's list.
void RegisterCommandHandler(int id, void* object, EditorCommandHandler callback);
// Removes the object's first handler for the id; nothing when none.
void UnregisterCommandHandler(int id, void* object);
// Calls the id's handlers in registration order and returns the last result
// (0 without handlers). A handler that throws ends the dispatch with 0.
// Handlers may register or unregister while called; entries added during a
// dispatch are not called in it, entries removed are not called after.
std::intptr_t DispatchEditorCommand(void* sender, int id, std::intptr_t argument);

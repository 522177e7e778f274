#pragma once
// "Save selected element to file": the command that writes the one selected
// instance as an element file (see Tessel/effects/element_file.h).

#include <map>

#include "Tessel/editing/commands/document_edit.h"

// The command id of "Save selected element to file".
inline constexpr int kSaveElementToFileCommandId = 33294;

// With exactly one object selected, asks for a file in the file dialog and
// writes the instance there.
void SaveSelectedElementToFile();
bool CanSaveSelectedElementToFile();
// The handler of "Save selected element to file", keyed by its command id,
// for the application to bind beside the document's edit handlers.
const std::map<int, CDocumentEditHandler>& GetElementFileHandlers();

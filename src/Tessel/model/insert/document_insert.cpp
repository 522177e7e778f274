/*
 * Gives each insertion entry point an empty body: the menu handlers return at once, and the bool
 * functions ignore their arguments and return false, so a caller gets the same answer as for a
 * failed insertion.
 */
#include "Tessel/model/insert/document_insert.h"

void OnFileImport() {}
void OnInsertSound() {}
void OnInsertImage() {}
void OnInsertVideo() {}
void OnNewFromTemplate() {}
bool ImportFileByExtension(const std::string&, std::int32_t, std::int32_t) { return false; }
bool InsertGif(const std::string&) { return false; }
bool InsertLibraryFile(const std::string&, std::int32_t, std::int32_t) { return false; }
bool InsertShapeFile(const std::string&, std::int32_t, std::int32_t) { return false; }
bool InsertSound(const std::string&) { return false; }
bool InsertVideo(const std::string&, const std::string&) { return false; }
bool InsertComponent(const std::string&, std::int32_t, std::int32_t) { return false; }
void ReplaceSelectionWithFile(const std::string&) {}

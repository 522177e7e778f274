#pragma once
// Everything that brings outside files into the movie: File > Import (one
// dialog for all formats, dispatched by extension), Insert > Sound, Image
// and Video, animated GIFs, library files, components, the replacement of a
// selected object by a file, and File > New From Template. Each insertion
// is one composite command, executed at the end, so one Undo removes it and
// a failure adds nothing. Points are view pixels.

#include <cstdint>
#include <map>
#include <string>

#include "Tessel/editing/commands/document_edit.h"

class CElement;
class CGifAnimation;
class CInstance;
class CMatrix;

// File > Import (command 273), Insert > Sound (33246), Image (33337) and
// Video (33407), File > New From Template (33221).
void OnFileImport();
void OnInsertSound();
void OnInsertImage();
void OnInsertVideo();
void OnNewFromTemplate();

// Dispatches the file by its extension as File > Import does, at the view
// point (x, y); message 215 for an unknown extension.
bool ImportFileByExtension(const std::string& path, std::int32_t x, std::int32_t y);

bool InsertGif(const std::string& path);
bool InsertLibraryFile(const std::string& path, std::int32_t x, std::int32_t y);
bool InsertShapeFile(const std::string& path, std::int32_t x, std::int32_t y);
bool InsertSound(const std::string& path);
bool InsertVideo(const std::string& path, const std::string& extension);
bool InsertComponent(const std::string& definitionPath, std::int32_t x, std::int32_t y);
void ReplaceSelectionWithFile(const std::string& path);

// A GIF of two or more frames as a movie clip of one key frame per GIF
// frame, each showing the frame's picture; the GIF is read from its first
// frame on. False, with nothing added and no message, when a frame cannot
// be imported or the question is cancelled.
bool InsertAnimatedGif(CGifAnimation& gif, const std::string& path);

// The matrix that puts the new element where the instance shows its own:
// the same centre, rotation and skew, scaled so that the new element's
// larger side covers the old one's. Updates the new element's bounds.
CMatrix& FitMatrixToInstance(CElement* element, const CInstance* instance, CMatrix& out);

// Where File > Import sends a file, by its extension (with the dot,
// compared without regard to case).
enum class ImportRoutine { kUnknown, kSwf, kImage, kGif, kVector, kShapeFile, kLibraryFile, kSound, kVideo, kComponent };
ImportRoutine GetImportRoutine(const std::string& extension);

// The extension of the path's file name with its dot ("" without one).
std::string GetFileExtension(const std::string& path);

// The handlers of the import and insert commands, keyed by command id, for
// the application to bind beside the document's edit handlers. Each is
// enabled while the movie has a current scene (New From Template always).
const std::map<int, CDocumentEditHandler>& GetDocumentInsertHandlers();

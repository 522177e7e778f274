#pragma once
// Everything that brings outside files into the movie: File > Import (one
// dialog for all formats, dispatched by extension), Insert > Sound, Image
// and Video, animated GIFs, library files, components, the replacement of a
// selected object by a file, and File > New From Template. Each insertion
// is one composite command, executed at the end, so one Undo removes it and
// a failure adds nothing. Points are view pixels.

#include <cstdint>
#include <string>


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

#pragma once
// SWF movies and vector drawings entering the document: File > Import of an
// SWF (as a whole movie clip, or shown as parts in the resource explorer)
// and the insertion of WMF, EMF, SVG and Illustrator drawings, which are
// converted into a temporary SWF first. Each insertion is one undoable
// command; a failure shows its message and adds nothing.

#include <cstdint>
#include <string>

// Asks how to import the SWF file, imports it and reports; false when the
// file does not exist, the user cancels or the import fails.
bool ImportSwf(const std::string& path);
// Imports the whole movie as one movie clip centred on its origin and, with
// a current scene, places it at the view centre.
bool ImportSwfAsMovieClip(const std::string& path);
// Converts the drawing by its extension and inserts it at the view point
// (x, y) in pixels.
bool InsertVectorFile(const std::string& path, std::int32_t x, std::int32_t y);

/*
 * Each entry point returns false at once and leaves the document unchanged.
 */
#include "Tessel/swf/import/swf_document_import.h"

bool ImportSwf(const std::string&) { return false; }
bool ImportSwfAsMovieClip(const std::string&) { return false; }
bool InsertVectorFile(const std::string&, std::int32_t, std::int32_t) { return false; }

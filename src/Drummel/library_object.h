#pragma once
// The button library objects of the templates: loading one from its file
// (with a process-wide cache for the measuring and the previews), its
// bounds, its refresh, and the replacement of its caption.
//
// A library file is outside input: it may name only an element class of
// the object model, created in this process; the object model's own loader
// checks the bytes. Every failure is a WizardError.

#include <string>

#include "TesselCom/tesselcom.h"
#include "platform/com/com_ptr.h"

namespace drummel {

// The object stored in the library file. With `useCache`, the same object
// for the same path (exact text) for as long as the library is loaded.
ComPtr<ITSL_Object> LoadLibraryObject(const std::string& path, bool useCache);
// Releases the cached objects (the library unloading, tests).
void ClearLibraryObjectCache();

// The bounds (twips) of a shape, button, movie clip or text; a new empty
// rectangle for any other kind.
ComPtr<ITSL_Rect> GetObjectBounds(ITSL_Object* object);
// Lets a shape, button or movie clip recompute itself.
void RefreshObject(ITSL_Object* object);
// Replaces the text of every static text reachable in the object (nested
// buttons and clips included); edit texts keep theirs.
void SetObjectText(ITSL_Object* object, const std::string& text);
// Replaces the single block of a static text's single paragraph.
void SetTextObjectText(ITSL_Text* text, const std::string& caption);

}  // namespace drummel

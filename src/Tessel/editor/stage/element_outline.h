#pragma once
// The cached stage content of library elements: the stage object that shows
// an element (an outline or a group), built when the element enters a
// hooked library and freed before it is deleted; the decoded bitmap of an
// image; the bounds of composite elements; and the library hooks that keep
// all of it up to date. User-interface thread only.
//
// The content lives in the element's display object slot: a stage-object
// position for every kind but images, whose slot holds their decoded
// CRenderBitmap (one reference held by the element). A morph shape's parts
// each hold their own content; the morph shape's slot names the first
// part's.

#include "Tessel/core/geometry/color.h"
#include "Tessel/editor/stage_model.h"

class CConversionStop;
class CElement;
class CLibrary;
class CShapeElement;
class CRenderBitmap;

// The position held in the element's slot; unset for none and for images.
CStagePos GetElementOutline(const CElement* element);
// Builds the element's content by its type code. An image that already has
// a bitmap is left alone; every other kind replaces nothing, so callers free
// the old content first. Given a stop (an import on a worker thread), the
// building of a shape's outline and records looks at it every few thousand
// records and throws its exception once it is set, the shape left without
// content or with part of its records, for the caller to discard.
void BuildElementOutline(const CConversionStop* stop, CElement* element);
// Frees the content; the slot becomes empty. A shape's raw SWF data goes
// too (its records hold the drawing); other kinds keep theirs.
void FreeElementOutline(CElement* element);
// Rebuilds the content of movie clips, buttons and texts from what they
// place or draw, and recomputes their bounds and those of videos. Nested
// clips are rebuilt first; a clip that places itself is shown empty there.
void UpdateElementBounds(CElement* element);
// Builds the content and bounds when the element has no content yet.
void EnsureElementOutline(CElement* element);
// Replaces the outline held at the position (when any) by the shape's.
void BuildShapeOutline(CShapeElement* shape, CStagePos& pos);
// A new shape object showing the rectangle's sides and both diagonals in a
// 4-twip line of the colour, with the rectangle as its bounds.
void BuildPlaceholderOutline(CStagePos& out, const CColor& color, const CTwipsRect& rect);
// A new shape object: a rectangle of width x height pixels from (0, 0),
// filled with the bitmap (clamped) scaled to twips, without a line.
CStagePos BuildBitmapRectangle(CRenderBitmap* bitmap, std::int32_t width, std::int32_t height);
// Writes a loaded shape's outline back into its records, so that a shape
// parsed from SWF data is held in the document's own form.
void NormalizeLoadedShape(CElement* element);
// The element the factory makes for text elements; null when out of memory.
CElement* CreateRichTextElement();
// Fills the library's six hooks with the routines above.
// Not process-wide: it fills the given library's own hooks.
void InstallLibraryHooks(CLibrary* library);
// Gives the document the routines by which its loader, its symbol library
// and its temporary libraries build and free element content, by which its
// lifecycle makes and releases the stage editor's state, and the scene
// background frees its stage object; and gives the stage editor the
// visibility of instances.
// Process-wide: the document model lies below the stage editor and reaches
// it only through these hooks; called once at start-up.
void InstallDocumentStageHooks();

// The magenta of placeholders.
inline const CColor kPlaceholderColor{255, 0, 255, 255};

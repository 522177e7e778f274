#pragma once
// Steps between the three forms of a placed object: the stage object that
// shows it, the scene's instance and the library element it places; and the
// links between an element and its cached content. None of these helpers
// owns what it points to. The handle helpers write into the caller's
// out-value and return it, so that calls chain.

#include <memory>

#include "Tessel/editor/stage_model.h"

class CElement;
class CInstance;
class CRenderBitmap;
class CShapeElement;

// The document object the stage object at the position shows: the instance
// for an object of the scene. The position must be valid.
CInstance*& GetSelItemInstance(CInstance*& out, CStagePos pos);
// The element the instance places.
CElement* GetInstanceElement(const CInstance* instance);
// The instance's stage object; unset before the stage is built and after it
// is torn down.
CStagePos& GetInstanceStageObject(CStagePos& out, const CInstance* instance);
// The stage object that draws the element; the content must be built (an
// image has none: unset).
CStagePos& GetElementOutlineRef(CStagePos& out, const CElement* element);
// The element's cached content itself; null when not built.
void* GetRefElementOutline(const CElement* element);
bool HasElementOutline(const CElement* element);
// Makes the bitmap the image's cached content, linked both ways: the
// image's previous bitmap and the bitmap's previous image are detached
// first. The image takes one reference; a null bitmap only detaches.
void AttachElementOutline(CElement* image, CRenderBitmap* bitmap);
// The image element the bitmap belongs to; null when none.
CElement*& GetBitmapRefElement(CElement*& out, const CRenderBitmap* bitmap);
// A new shape of the image's decoded bitmap: a rectangle of 20 twips per
// pixel centred on the origin, filled with the clamped bitmap, its content
// built. Null when the image has no decoded bitmap. The shape is
// registered nowhere; the caller adds it to a hooked library (which frees
// its content) or frees the content itself.
std::unique_ptr<CShapeElement> MakeImageShapeElement(CElement* image);
// Clears the link between the instance shown at the position and its stage
// object; nothing without an owner or when the owner records none.
void UnlinkInstanceStageObject(CStagePos pos);
// Clears the layer's record of the document object it shows.
void UnlinkStageLayerOwner(CStagePos layerPos);
// The serialization context's root-object slot, which nothing fills: null.
void* GetContextObjectRoot();

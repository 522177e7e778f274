/*
 * Follows the raw pointers that tie stage objects, instances and library elements together, and
 * sets or clears those links. An element's displayObject is an untyped slot: in an image it holds
 * a CRenderBitmap, so the type code is tested before the slot is cast. MakeImageShapeElement turns
 * such a bitmap into a shape by building a rectangle on the stage side and storing that drawing
 * back as shape records.
 */
#include "Tessel/editor/stage/element_refs.h"

#include "Tessel/editor/shape_builders.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/shape_drawing.h"
#include "Tessel/editor/stage/style_conversions.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/swf/render/render_paint.h"

CInstance*& GetSelItemInstance(CInstance*& out, CStagePos pos) {
    out = static_cast<CInstance*>(pos.GetOwner());
    return out;
}

CElement* GetInstanceElement(const CInstance* instance) { return instance ? instance->element : nullptr; }

CStagePos& GetInstanceStageObject(CStagePos& out, const CInstance* instance) {
    out = CStagePos(instance ? instance->stageObject : nullptr);
    return out;
}

CStagePos& GetElementOutlineRef(CStagePos& out, const CElement* element) {
    out = GetElementOutline(element);
    return out;
}

void* GetRefElementOutline(const CElement* element) { return element ? element->displayObject : nullptr; }

bool HasElementOutline(const CElement* element) { return element && element->displayObject; }

void AttachElementOutline(CElement* image, CRenderBitmap* bitmap) {
    if (!image || image->typeCode != ElementType::kImage) return;
    // When the image already holds this bitmap as its sole reference, the count runs 1, 2, 1, so
    // the bitmap survives its own detaching below.
    if (bitmap) bitmap->AddRef();  // held before anything is released
    if (auto* old = static_cast<CRenderBitmap*>(image->displayObject)) {
        image->displayObject = nullptr;
        UnlinkBitmap(old);
        old->Release();
    }
    if (!bitmap) return;
    // The reference taken at the top covers the new link, so the one released here is the previous
    // image's.
    if (CElement* previous = FindImageForBitmap(bitmap)) {
        previous->displayObject = nullptr;
        UnlinkBitmap(bitmap);
        bitmap->Release();
    }
    image->displayObject = bitmap;
    LinkBitmapToImage(bitmap, image);
}

CElement*& GetBitmapRefElement(CElement*& out, const CRenderBitmap* bitmap) {
    out = FindImageForBitmap(bitmap);
    return out;
}

std::unique_ptr<CShapeElement> MakeImageShapeElement(CElement* image) {
    if (!image || image->typeCode != ElementType::kImage || !image->displayObject) return nullptr;
    auto* bitmap = static_cast<CRenderBitmap*>(image->displayObject);
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    CStagePos rectangle;
    {
        CRef<CRenderFill> paint(new CRenderClampedBitmapFill(bitmap));
        // A bitmap of 100 by 50 pixels gives x from -1000 to 1000 and y from -500 to 500.
        BuildRectangleShape(rectangle, -10 * w, -10 * h, 10 * w, 10 * h, nullptr, paint.Get(), true);
    }
    auto shape = std::make_unique<CShapeElement>();
    shape->displayObject = rectangle.Get();
    StoreDrawingInShape(rectangle, shape.get());
    return shape;
}

void UnlinkInstanceStageObject(CStagePos pos) {
    if (!pos.IsValid()) return;
    auto* instance = static_cast<CInstance*>(pos.GetOwner());
    if (!instance || !instance->stageObject) return;
    // The owner is cleared on the object the instance records, which need not be the one at pos.
    CStagePos recorded(instance->stageObject);
    if (recorded.IsValid()) recorded.SetOwner(nullptr);
    instance->stageObject = nullptr;
}

void UnlinkStageLayerOwner(CStagePos layerPos) {
    if (!layerPos.IsValid()) return;
    layerPos.SetLayerOwner(nullptr);
}

void* GetContextObjectRoot() {
    CSerializeContext* context = CSerializeContext::Instance();
    return context ? context->objectRoot : nullptr;
}

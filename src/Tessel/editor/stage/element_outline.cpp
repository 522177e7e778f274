#include "Tessel/editor/stage/element_outline.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "Tessel/editor/shape_builders.h"
#include "Tessel/editor/shape_record_walker.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage/shape_drawing.h"
#include "Tessel/editor/stage/style_conversions.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/model/document/conversions.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/video_element.h"
#include "Tessel/swf/render/image_source.h"

namespace {

// Size of the placeholder of kinds without a picture, in twips.
constexpr std::int32_t kPlaceholderSize = 2000;
// A bitmap pixel covers 20 twips on each axis.
constexpr float kPixelTwips = 20.0f;

CStagePos GroupWithChild(CStagePos child) {
    CStagePos group;
    NewGroupObject(group);
    if (child.IsSet()) group.AddToGroup(child);
    CTwipsRect bounds;
    group.ComputeBounds(bounds);
    group.SetBounds(bounds);
    return group;
}

void SetElementBounds(CElement* element, const CTwipsRect& r) {
    element->bounds = CElementRect{r.xmin, r.ymin, r.xmax, r.ymax};
}

CTwipsRect ElementBox(const CElement* element) {
    CTwipsRect r;
    r.Set(element->bounds.left, element->bounds.top, element->bounds.right, element->bounds.bottom);
    return r;
}

CStagePos Placeholder(std::int32_t width, std::int32_t height) {
    CStagePos out;
    CTwipsRect rect;
    rect.Set(0, 0, width, height);
    BuildPlaceholderOutline(out, kPlaceholderColor, rect);
    return out;
}

void BuildImageBitmap(CImageElement* image) {
    if (image->displayObject) return;
    auto* bitmap = new CRenderBitmap;
    bitmap->AddRef();
    const std::uint8_t* data = image->GetData();
    const std::size_t length = image->dataLength > 0 ? static_cast<std::size_t>(image->dataLength) : 0;
    if (data && length) {
        switch (image->format) {
        case CImageElement::kFormatJpeg: {
            CJpegImageSource source;
            source.SetMemory(data, length, nullptr, 0);
            bitmap->Load(source);
            break;
        }
        case CImageElement::kFormatPng: {
            CPngImageSource source(data, length);
            bitmap->Load(source);
            break;
        }
        case CImageElement::kFormatBmp:
            // The file header comes first; the rest is a packed DIB.
            if (length > 14) {
                CDibImageSource source(data + 14, length - 14);
                bitmap->Load(source);
            }
            break;
        default:
            break;
        }
    }
    image->displayObject = bitmap;
    LinkBitmapToImage(bitmap, image);
}

CStagePos BuildVideoContent(CVideoElement* video) {
    CStagePos child;
    if (!video->frames.empty() && video->frameCount > 0) {
        if (auto frame = DecodeVideoFrameToDib(*video, 0)) {
            CRef<CRenderBitmap> bitmap(new CRenderBitmap);
            const int w = frame->width, h = frame->height;
            bitmap->SetBits(std::move(frame->pixels), w, h);
            child = BuildBitmapRectangle(bitmap.Get(), w, h);
        }
    }
    if (!child.IsSet()) child = Placeholder(video->width * 20, video->height * 20);
    return GroupWithChild(child);
}

// The stored preview picture; the placeholder stands in without one.
CStagePos BuildComponentContent(const CComponentElement* component) {
    if (!component->HasPreview()) return GroupWithChild(Placeholder(kPlaceholderSize, kPlaceholderSize));
    const int w = component->previewWidth, h = component->previewHeight;
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::memcpy(bits.data(), component->previewPixels.data(), bits.size() * 4);
    CRef<CRenderBitmap> bitmap(new CRenderBitmap);
    bitmap->SetBits(std::move(bits), w, h);
    return GroupWithChild(BuildBitmapRectangle(bitmap.Get(), w, h));
}

CStagePos BuildMorphPart(CShapeElement* part) {
    if (!part) return CStagePos();
    CStagePos outline;
    BuildShapeOutline(part, outline);
    CStagePos group = GroupWithChild(outline);
    part->displayObject = group.Get();
    return group;
}

void DeleteContent(void*& slot, bool deep) {
    CStagePos pos(slot);
    pos.DeleteShape(true, deep);
    slot = nullptr;
}

// One bounds update rebuilds each element at most once: a clip placed many
// times, or nested clips placing each other repeatedly, cost one rebuild
// each, and a clip placing itself (only a damaged file holds one) ends
// instead of recursing.
struct BoundsPass {
    int depth = 0;
    std::set<const CElement*> visited;
    // Elements whose update is running: placing one of them again would
    // make the display tree a cycle, so such a placement shows nothing.
    std::set<const CElement*> running;
};

BoundsPass& CurrentBoundsPass() {
    static BoundsPass pass;
    return pass;
}

// Rebuilds a group content from the placement states of one frame.
void FillGroupFromStates(CStagePos group, const std::vector<CPlacementFrame*>& states,
                         const CFixedCxform* forcedCxform) {
    for (CPlacementFrame* state : states) {
        CPlacement* placement = state->owner;
        CElement* placed = placement ? placement->GetElement() : nullptr;
        if (!placed || CurrentBoundsPass().running.count(placed)) continue;
        EnsureElementOutline(placed);
        UpdateElementBounds(placed);
        CStagePos content = GetElementOutline(placed);
        if (!content.IsValid()) continue;
        CAffineMatrix matrix;
        MatrixToAffineMatrix(state->matrix, matrix);
        CFixedCxform cxform;
        if (forcedCxform)
            cxform = *forcedCxform;
        else
            CxformToFixedCxform(state->cxform, cxform);
        CStagePos child;
        NewStageObject(child, content, matrix, cxform, placement);
        group.AddToGroup(child);
    }
}

void FinishGroup(CElement* element, CStagePos group) {
    CTwipsRect bounds;
    group.ComputeBounds(bounds);
    group.SetBounds(bounds);
    SetElementBounds(element, bounds);
}

CStagePos EnsureGroupContent(CElement* element) {
    CStagePos group = GetElementOutline(element);
    if (!group.IsValid()) {
        NewGroupObject(group);
        element->displayObject = group.Get();
    }
    return group;
}

void UpdateClip(CElement* element, CTimeline* timeline) {
    CStagePos group = EnsureGroupContent(element);
    ClearContent(group, false);
    std::vector<CPlacementFrame*> states;
    if (timeline) timeline->CollectFrameStates(states, 0);
    // A mask only clips what lies below it in the movie and is never drawn
    // itself: drawn here, a clip's mask would cover its content (a drawing
    // imported under one clipping shape would show as that shape alone).
    std::erase_if(states, [](const CPlacementFrame* state) {
        const CPlacement* placement = state->owner;
        if (!placement) return false;
        const CKeyFrame* keyFrame = placement->owner;
        return placement->clipDepth != 0 || (keyFrame && keyFrame->owner && keyFrame->owner->mask);
    });
    FillGroupFromStates(group, states, nullptr);
    FinishGroup(element, group);
}

void UpdateButton(CButtonElement* button) {
    CStagePos group = EnsureGroupContent(button);
    ClearContent(group, false);
    std::vector<CPlacementFrame*> states;
    bool hitArea = false;
    if (button->timeline) {
        button->timeline->CollectFrameStates(states, CButtonElement::kUpFrame);
        for (int frame : {CButtonElement::kHitFrame, CButtonElement::kDownFrame, CButtonElement::kOverFrame}) {
            if (!states.empty()) break;
            button->timeline->CollectFrameStates(states, frame);
            hitArea = true;
        }
    }
    // A button drawn only by another state shows as a translucent green area.
    CFixedCxform green;
    green.aMul = green.rMul = green.gMul = green.bMul = 0;
    green.aAdd = 50 << 16;
    green.rAdd = 0;
    green.gAdd = 150 << 16;
    green.bAdd = 50 << 16;
    FillGroupFromStates(group, states, hitArea && !states.empty() ? &green : nullptr);
    FinishGroup(button, group);
}

void UpdateText(CTextElement* text) {
    CStagePos group = EnsureGroupContent(text);
    ClearContent(group, true);
    const CTwipsRect box = ElementBox(text);
    // The frame lies a pixel inside the box. A box read from a file may
    // reach the ends of the int32 range; its frame is held to a range (a
    // quarter of it, far beyond any stage) in which the outline's geometry
    // can centre it without overflow.
    const auto inset = [](std::int32_t value, std::int32_t by) {
        constexpr std::int64_t kLimit = std::int64_t{1} << 29;
        return std::int32_t(std::clamp<std::int64_t>(std::int64_t{value} + by, -kLimit, kLimit));
    };
    const std::int32_t left = inset(box.xmin, 20), top = inset(box.ymin, 20);
    const std::int32_t right = inset(box.xmax, -20), bottom = inset(box.ymax, -20);

    CStagePos frame;
    if (text->textKind == 2 && text->editText.HasBorder()) {
        CRef<CRenderLineStyle> line(new CRenderLineStyle(20, CColor(0, 0, 0, 255)));
        CRef<CRenderFill> fill(new CRenderSolidFill(CColor(255, 255, 255, 255)));
        BuildRectangleShape(frame, left, top, right, bottom, line.Get(), fill.Get(), true);
    } else {
        BuildRectangleShape(frame, left, top, right, bottom, nullptr, nullptr, true);
    }
    group.AddToGroup(frame);

    for (const auto& glyphChar : text->chars) {
        CFontElement* font = glyphChar->font;
        if (!font) continue;
        CShapeElement* glyph = font->GetGlyphShape(glyphChar->code, false);
        if (!glyph) continue;
        glyph->fillStyles.clear();
        auto solid = std::make_unique<CFillStyle>(CFillStyle::kSolid);
        solid->color = glyphChar->color;
        glyph->fillStyles.push_back(std::move(solid));
        CShapeRecordWalker walker;
        walker.Walk(*glyph);
        CStagePos outline = walker.TakeOutline();
        if (!outline.IsValid()) continue;
        // A glyph built from a font's outline comes without bounds, and the
        // walker takes the shape's: the outline's own geometry gives them,
        // so that the hit tests, which reject outside the stored bounds
        // first, find the glyph.
        CTwipsRect glyphBounds;
        outline.ComputeBounds(glyphBounds);
        outline.SetBounds(glyphBounds);
        SetElementBounds(glyph, glyphBounds);

        const float scale = static_cast<float>(glyphChar->height * 0.001);
        CMatrix matrix;
        matrix.scaleX = scale;
        matrix.scaleY = scale;
        matrix.translateX = glyphChar->x;
        matrix.translateY = glyphChar->y;
        glyph->matrix = matrix;
        CAffineMatrix affine;
        MatrixToAffineMatrix(matrix, affine);
        CFixedCxform cxform;
        CxformToFixedCxform(glyph->cxform, cxform);
        CStagePos child;
        NewStageObject(child, outline, affine, cxform, nullptr);
        // The child now holds the outline; the walker's object goes.
        outline.DeleteObject(true);
        group.AddToGroup(child);
    }
    group.SetBounds(box);
    SetElementBounds(text, box);
}

}  // namespace

CStagePos BuildBitmapRectangle(CRenderBitmap* bitmap, std::int32_t width, std::int32_t height) {
    CRef<CRenderBitmapFill> paint(new CRenderClampedBitmapFill(bitmap));
    CAffineMatrix scale;
    scale.a = kPixelTwips;
    scale.d = kPixelTwips;
    paint->SetMatrix(scale);
    CStagePos out;
    BuildRectangleShape(out, 0, 0, width * 20, height * 20, nullptr, paint.Get(), false);
    return out;
}

CStagePos GetElementOutline(const CElement* element) {
    if (!element || element->typeCode == ElementType::kImage) return CStagePos();
    return CStagePos(element->displayObject);
}

void BuildPlaceholderOutline(CStagePos& out, const CColor& color, const CTwipsRect& rect) {
    NewShapeObject(out);
    CStagePos group;
    NewOutlineGroup(group);
    const int line = group.GetLineStyles().Add(new CRenderLineStyle(4, color));
    out.AddGroup(group);
    COutlineGroup* g = group.Group();
    CStagePos corners[4];
    NewOutlineVertex(corners[0], rect.xmin, rect.ymin);
    NewOutlineVertex(corners[1], rect.xmax, rect.ymin);
    NewOutlineVertex(corners[2], rect.xmax, rect.ymax);
    NewOutlineVertex(corners[3], rect.xmin, rect.ymax);
    for (CStagePos& corner : corners) g->AddVertex(corner);
    CStagePos previous;
    for (int i = 0; i < 4; ++i) {
        CStagePos edge;
        NewStraightEdge(edge, corners[i], corners[(i + 1) % 4], line, 0, 0);
        previous = g->LinkEdge(edge, previous);
    }
    for (int i = 0; i < 2; ++i) {
        CStagePos edge;
        NewStraightEdge(edge, corners[i], corners[i + 2], line, 0, 0);
        g->LinkEdge(edge, CStagePos());
    }
    out.SetBounds(rect);
}

void BuildShapeOutline(CShapeElement* shape, CStagePos& pos) {
    if (pos.IsSet()) pos.DeleteShape(true, true);
    if (!shape) return;
    CShapeRecordWalker walker;
    walker.Walk(*shape);
    pos = walker.TakeOutline();
}

void BuildElementOutline(const CConversionStop* stop, CElement* element) {
    if (!element) return;
    switch (element->typeCode) {
    case ElementType::kImage:
        BuildImageBitmap(static_cast<CImageElement*>(element));
        return;
    case ElementType::kVideo:
        element->displayObject = BuildVideoContent(static_cast<CVideoElement*>(element)).Get();
        return;
    case ElementType::kShape: {
        auto* shape = static_cast<CShapeElement*>(element);
        // Bitmap fills share their images' cached bitmaps, through which an
        // outline stored back into the shape finds its images again.
        std::vector<CElement*> used;
        shape->CollectUsedElements(used);
        for (CElement* image : used)
            if (image && image->typeCode == ElementType::kImage) BuildElementOutline(nullptr, image);
        CShapeRecordWalker walker;
        walker.SetStop(stop);
        bool parsed = false;
        if (shape->GetRawData() && shape->GetRawDataLength() > 0) {
            parsed = walker.Parse(shape->GetRawDataLength(), shape->GetRawData());
            // Parsed once; the records hold the shape from now on.
            shape->ReleaseRawData();
        }
        if (!parsed) walker.Walk(*shape);
        element->displayObject = walker.TakeOutline().Get();
        // The raw data is gone: the records must hold what it drew, or the
        // next save would lose the shape.
        if (parsed) StoreDrawingInShape(CStagePos(element->displayObject), shape, stop);
        return;
    }
    case ElementType::kText:
    case ElementType::kButton:
    case ElementType::kMovieClip:
    case ElementType::kMovieClip2: {
        CStagePos group;
        NewGroupObject(group);
        element->displayObject = group.Get();
        return;
    }
    case ElementType::kMorphShape: {
        auto* morph = static_cast<CMorphShapeElement*>(element);
        CStagePos first = BuildMorphPart(morph->startShape.get());
        BuildMorphPart(morph->endShape.get());
        element->displayObject = first.Get();
        return;
    }
    case ElementType::kComponent:
        element->displayObject = BuildComponentContent(static_cast<CComponentElement*>(element)).Get();
        return;
    default:
        element->displayObject = Placeholder(kPlaceholderSize, kPlaceholderSize).Get();
        return;
    }
}

void FreeElementOutline(CElement* element) {
    if (!element) return;
    switch (element->typeCode) {
    case ElementType::kImage:
        if (auto* bitmap = static_cast<CRenderBitmap*>(element->displayObject)) {
            UnlinkBitmap(bitmap);
            bitmap->Release();
        }
        element->displayObject = nullptr;
        break;
    case ElementType::kShape:
    case ElementType::kButton:
    case ElementType::kMovieClip:
    case ElementType::kMovieClip2:
        // Children of clips and buttons show other elements' content.
        DeleteContent(element->displayObject, false);
        break;
    case ElementType::kMorphShape: {
        auto* morph = static_cast<CMorphShapeElement*>(element);
        for (CShapeElement* part : {morph->startShape.get(), morph->endShape.get()})
            if (part) DeleteContent(part->displayObject, true);
        element->displayObject = nullptr;
        break;
    }
    default:
        DeleteContent(element->displayObject, true);
        break;
    }
    // A shape's raw data is drawn into its records when the outline is
    // built; every other kind keeps it, since the SWF export still writes
    // morph shapes, fonts and stored definitions from it.
    if (element->typeCode == ElementType::kShape) element->ReleaseRawData();
}

void UpdateElementBounds(CElement* element) {
    if (!element) return;
    // Other kinds keep the bounds they were given; no pass is needed.
    const std::int32_t type = element->typeCode;
    if (!element->IsKindOf(ElementType::kMovieClips) && type != ElementType::kButton && type != ElementType::kText &&
        type != ElementType::kVideo)
        return;
    BoundsPass& pass = CurrentBoundsPass();
    if (!pass.visited.insert(element).second) return;
    ++pass.depth;
    pass.running.insert(element);
    if (element->IsKindOf(ElementType::kMovieClips)) {
        UpdateClip(element, static_cast<CMovieClipElement*>(element)->GetTimeline());
    } else {
        switch (element->typeCode) {
        case ElementType::kButton:
            UpdateButton(static_cast<CButtonElement*>(element));
            break;
        case ElementType::kText:
            UpdateText(static_cast<CTextElement*>(element));
            break;
        case ElementType::kVideo: {
            auto* video = static_cast<CVideoElement*>(element);
            element->bounds = CElementRect{0, 0, video->width * 20, video->height * 20};
            break;
        }
        default:
            break;
        }
    }
    pass.running.erase(element);
    if (--pass.depth == 0) pass.visited.clear();
}

void EnsureElementOutline(CElement* element) {
    if (!element || element->displayObject) return;
    BuildElementOutline(nullptr, element);
    UpdateElementBounds(element);
}

void NormalizeLoadedShape(CElement* element) {
    if (!element || element->typeCode != ElementType::kShape || !element->displayObject) return;
    StoreDrawingInShape(CStagePos(element->displayObject), static_cast<CShapeElement*>(element));
}

CElement* CreateRichTextElement() {
    try {
        return new CRichTextElement;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

CElement* CreateNoElement() { return nullptr; }

void FreeOwnedStageObject(void* position) {
    CStagePos pos(position);
    pos.DeleteShape(true, false);
}

// Stage objects of the scene show instances.
bool IsInstanceVisible(void* owner) { return static_cast<const CInstance*>(owner)->visible; }
bool IsInstanceLocked(void* owner) { return static_cast<const CInstance*>(owner)->locked != 0; }

}  // namespace

void InstallDocumentStageHooks() {
    CElementOutlineHooks hooks;
    hooks.ensureOutline = &EnsureElementOutline;
    hooks.freeOutline = &FreeElementOutline;
    hooks.installLibraryHooks = &InstallLibraryHooks;
    hooks.freeStageObject = &FreeOwnedStageObject;
    hooks.createStage = &CreateDocumentStage;
    hooks.releaseStage = &ReleaseDocumentStage;
    hooks.clearSelection = &ClearStageSelection;
    SetElementOutlineHooks(hooks);
    SetTextElementMaker(&CreateRichTextElement);
    GetStageEditor().SetVisibilityTest(&IsInstanceVisible);
    GetStageEditor().SetLockTest(&IsInstanceLocked);
    GetStageEditor().SetBackgroundSceneDrawer(&DrawBackgroundScenes);
}

void InstallLibraryHooks(CLibrary* library) {
    if (!library) return;
    library->hooks.afterAdd = &BuildElementOutline;
    library->hooks.beforeDelete = &FreeElementOutline;
    library->hooks.bounds = &UpdateElementBounds;
    library->hooks.afterLoad = &NormalizeLoadedShape;
    library->hooks.createText = &CreateRichTextElement;
    library->hooks.create601 = &CreateNoElement;
}

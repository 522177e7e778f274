/*
 * Turns the renderer's paints and line styles into the document's fill and line styles. The array
 * functions walk a 1-based renderer array and pass each entry to the single-style converter, which
 * fills in a newly made document style. A bitmap paint knows only its cached pixels, so the image
 * element is looked up in a process-wide map that the link and unlink functions maintain. A bitmap
 * must be linked before a paint showing it is converted, or the style ends up without an image.
 */
#include "Tessel/editor/stage/style_conversions.h"

#include <unordered_map>

#include "Tessel/model/document/conversions.h"
#include "Tessel/model/elements/element.h"

namespace {

// Cached bitmaps to the images they show. The user-interface thread alone
// builds and frees cached content, so the map needs no lock.
std::unordered_map<const CRenderBitmap*, CElement*>& BitmapOwners() {
    // Built on the first call, so the map exists whenever the first link is made, even during
    // static initialisation.
    static std::unordered_map<const CRenderBitmap*, CElement*> owners;
    return owners;
}

CRGBA ToRgba(const CColor& c) { return CRGBA(c.r, c.g, c.b, c.a); }

CRGBA ToRgba(std::uint32_t argb) { return ToRgba(CColor(argb)); }

}  // namespace

CElement* FindImageForBitmap(const CRenderBitmap* bitmap) {
    if (!bitmap) return nullptr;
    auto& owners = BitmapOwners();
    auto it = owners.find(bitmap);
    return it == owners.end() ? nullptr : it->second;
}

void LinkBitmapToImage(const CRenderBitmap* bitmap, CElement* image) {
    // Linking a bitmap a second time replaces the image recorded for it.
    if (bitmap) BitmapOwners()[bitmap] = image;
}

// The key is a bare address, so the link must go when the bitmap is freed; a later bitmap at that
// address would otherwise find the old image. Erasing an unknown bitmap does nothing.
void UnlinkBitmap(const CRenderBitmap* bitmap) { BitmapOwners().erase(bitmap); }

void ShapeFillToFillStyle(const CRenderFill* fill, CFillStyle& out) {
    // Dropped first so that a reused style keeps no gradient or image from its former type; its
    // colour and matrices are not reset.
    out.gradient.reset();
    out.bitmap = nullptr;
    if (!fill) {
        out.type = CFillStyle::kNone;
        return;
    }
    switch (fill->GetFillType()) {
    case kRenderFillSolid:
        out.type = CFillStyle::kSolid;
        out.color = ToRgba(static_cast<const CRenderSolidFill*>(fill)->GetColor());
        break;
    case kRenderFillLinearGradient:
    case kRenderFillRadialGradient: {
        const auto* gradient = static_cast<const CRenderGradientFill*>(fill);
        out.type = fill->GetFillType() == kRenderFillLinearGradient ? CFillStyle::kLinearGradient
                                                                     : CFillStyle::kRadialGradient;
        out.gradient = std::make_unique<CGradient>();
        for (const CRenderGradientStop& stop : gradient->GetStops())
            out.gradient->AddRecord(std::make_unique<CGradientRecord>(stop.ratio, ToRgba(stop.color)));
        AffineMatrixToMatrix(gradient->GetMatrix(), out.gradientMatrix);
        // The gradient carries its own copy of the matrix, so a change to one must be made to the
        // other.
        out.gradient->matrix = out.gradientMatrix;
        break;
    }
    case kRenderFillClampedBitmap:
    case kRenderFillTiledBitmap: {
        const auto* paint = static_cast<const CRenderBitmapFill*>(fill);
        out.type = fill->GetFillType() == kRenderFillTiledBitmap ? CFillStyle::kTiledBitmap
                                                                  : CFillStyle::kClippedBitmap;
        AffineMatrixToMatrix(paint->GetMatrix(), out.bitmapMatrix);
        out.bitmap = FindImageForBitmap(paint->GetBitmap());
        break;
    }
    default:
        out.type = CFillStyle::kNone;
        break;
    }
}

void RenderLineStyleToLineStyle(const CRenderLineStyle* line, CLineStyle& out) {
    if (!line) return;
    out.width = line->GetWidth();
    out.color = ToRgba(line->GetColor());
}

void ShapeFillsToFillStyles(const CRenderFillArray& fills, std::vector<std::unique_ptr<CFillStyle>>& out) {
    for (int i = 1; i <= fills.GetCount(); ++i) {
        auto style = std::make_unique<CFillStyle>();
        // A null entry still yields a style, of type kNone, so positions keep matching the
        // renderer's indices.
        ShapeFillToFillStyle(fills.GetAt(i), *style);
        out.push_back(std::move(style));
    }
}

void ShapeLinesToLineStyles(const CRenderLineArray& lines, std::vector<std::unique_ptr<CLineStyle>>& out) {
    for (int i = 1; i <= lines.GetCount(); ++i) {
        auto style = std::make_unique<CLineStyle>();
        RenderLineStyleToLineStyle(lines.GetAt(i), *style);
        out.push_back(std::move(style));
    }
}

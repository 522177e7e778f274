/*
 * Turns document fill and line styles into new renderer objects, and image elements into bitmaps
 * of 0xAARRGGBB pixels. FillStyleToShapeFill takes an image's cached bitmap when there is one and
 * otherwise falls back on DecodeImageBitmap. NormalizeFillStyle is the one function here that
 * changes its argument; it can run before the conversion so that an undrawable fill still yields a
 * paint. Elements are cast to images only after ImageOf has checked their kind.
 */
#include "Tessel/editor/shape_styles.h"

#include <vector>

#include "Tessel/model/elements/image_element.h"

namespace {

constexpr uint16_t kImageKind = 0x101;

CColor ColorOf(const CRGBA& c) { return CColor(c.r, c.g, c.b, c.a); }

CAffineMatrix AffineOf(const CMatrix& m) {
    return CAffineMatrix(m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY, m.translateX, m.translateY);
}

const CImageElement* ImageOf(const CElement* element) {
    if (!element || !element->IsKindOf(kImageKind)) return nullptr;
    return static_cast<const CImageElement*>(element);
}

}  // namespace

CRenderBitmap* DecodeImageBitmap(const CElement* element) {
    const CImageElement* image = ImageOf(element);
    if (!image || image->width == 0 || image->height == 0) return nullptr;
    std::vector<uint8_t> palette, pixels;
    const int bits = image->DecodePixels(palette, pixels);
    const int w = image->width, h = image->height;
    // Rows of 8-bit pixels are padded to a multiple of four bytes: width 5 gives (5 + 3) & ~3 = 8,
    // and width 8 stays 8.
    const size_t stride8 = (static_cast<size_t>(w) + 3) & ~size_t{3};
    std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
    // The size test comes before any pixel is read; a buffer too short for its depth, or another
    // depth, ends in the null return below. Rows of 32-bit pixels are multiples of four bytes
    // already and have no padding.
    if (bits == 32 && pixels.size() >= argb.size() * 4) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
            uint32_t* out = argb.data() + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w);  // bottom row first
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = row + static_cast<size_t>(x) * 4;
                // The source bytes are in the order A, R, G, B, so FF 10 20 30 becomes 0xFF102030.
                out[x] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
            }
        }
    } else if (bits == 8 && pixels.size() >= stride8 * static_cast<size_t>(h)) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = pixels.data() + static_cast<size_t>(y) * stride8;
            uint32_t* out = argb.data() + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w);
            for (int x = 0; x < w; ++x) {
                // R, G, B, A entries; an index past the palette is transparent.
                const size_t at = static_cast<size_t>(row[x]) * 4;
                // A palette of 16 entries has 64 bytes: index 15 ends exactly at 64 and is read,
                // index 16 would end at 68 and gives a transparent pixel.
                if (at + 4 > palette.size()) {
                    out[x] = 0;
                    continue;
                }
                const uint8_t* e = palette.data() + at;
                // Alpha is the last byte of a palette entry, unlike in the 32-bit pixels: 10 20 30
                // FF becomes 0xFF102030.
                out[x] = (uint32_t{e[3]} << 24) | (uint32_t{e[0]} << 16) | (uint32_t{e[1]} << 8) | e[2];
            }
        }
    } else {
        return nullptr;
    }
    auto* bitmap = new CRenderBitmap;
    bitmap->SetBits(std::move(argb), w, h);
    return bitmap;
}

CRenderFill* FillStyleToShapeFill(const CFillStyle& fill) {
    switch (fill.type) {
        case CFillStyle::kSolid:
            return new CRenderSolidFill(ColorOf(fill.color));
        case CFillStyle::kLinearGradient:
        case CFillStyle::kRadialGradient: {
            CRenderGradientFill* gradient = nullptr;
            if (fill.type == CFillStyle::kLinearGradient)
                gradient = new CRenderLinearGradient;
            else
                gradient = new CRenderRadialGradient;
            // Without a definition the gradient is still made, with its matrix but no stops.
            if (fill.gradient) {
                for (const auto& record : fill.gradient->records)
                    gradient->AddStop(ColorOf(record->color), static_cast<uint8_t>(record->ratio));
            }
            gradient->SetMatrix(AffineOf(fill.gradientMatrix));
            return gradient;
        }
        case CFillStyle::kTiledBitmap:
        case CFillStyle::kClippedBitmap: {
            // An image whose content is cached shares its bitmap, so that
            // the paint leads back to the image; others are decoded afresh.
            const CImageElement* image = ImageOf(fill.bitmap);
            // The cast is unchecked and relies on an image's display object being its decoded
            // bitmap. When there is no image or it does not decode, the pointer is null and is
            // passed to the paint as such.
            CRenderBitmap* bitmap = image && image->displayObject
                                        ? static_cast<CRenderBitmap*>(image->displayObject)
                                        : DecodeImageBitmap(fill.bitmap);
            CRenderBitmapFill* paint = nullptr;
            if (fill.type == CFillStyle::kTiledBitmap)
                paint = new CRenderTiledBitmapFill(bitmap);
            else
                paint = new CRenderClampedBitmapFill(bitmap);
            paint->SetMatrix(AffineOf(fill.bitmapMatrix));
            return paint;
        }
        default:
            // Covers fills of no type as well as unknown ones; the caller has to deal with the
            // null.
            return nullptr;
    }
}

CRenderLineStyle* LineStyleToRenderLineStyle(const CLineStyle& line) {
    return new CRenderLineStyle(line.width, ColorOf(line.color));
}

void NormalizeFillStyle(CFillStyle& fill) {
    bool drawable = false;
    switch (fill.type) {
        case CFillStyle::kSolid:
            drawable = true;
            break;
        case CFillStyle::kLinearGradient:
        case CFillStyle::kRadialGradient:
            // Only the presence of a definition counts; its stops are not looked at.
            drawable = fill.gradient != nullptr;
            break;
        case CFillStyle::kTiledBitmap:
        case CFillStyle::kClippedBitmap: {
            const CImageElement* image = ImageOf(fill.bitmap);
            // Tests the kind and size without decoding, which keeps this cheap; pixels that fail
            // to decode are not noticed here.
            drawable = image && image->width != 0 && image->height != 0;
            break;
        }
        case CFillStyle::kNone:
            break;
        default:
            drawable = true;  // unknown types keep their type and make no paint
            break;
    }
    if (drawable) return;
    // The colour is cleared too, or a colour left in the fill would show once the type is solid.
    // Gradient and bitmap members stay as they were. A second call finds a solid fill and changes
    // nothing.
    fill.color = CRGBA(0, 0, 0, 0);
    fill.type = CFillStyle::kSolid;
}

#pragma once
// Conversions from the renderer's paints and line styles back to the
// document's fill and line styles (the other direction lives beside the
// shape-record walker, editor/shape_styles.h), and the image elements that
// decoded bitmaps belong to.

#include <memory>
#include <vector>

#include "Tessel/editor/shape_styles.h"

class CElement;

// Solid colour, gradient stops and matrix, or bitmap matrix and the image
// the bitmap belongs to (none when it belongs to no image). A paint of
// another code, and a null paint, give fill type 0.
void ShapeFillToFillStyle(const CRenderFill* fill, CFillStyle& out);
// Width and colour; a null style leaves out unchanged.
void RenderLineStyleToLineStyle(const CRenderLineStyle* line, CLineStyle& out);
// One new style per entry of the 1-based array, in index order.
void ShapeFillsToFillStyles(const CRenderFillArray& fills, std::vector<std::unique_ptr<CFillStyle>>& out);
void ShapeLinesToLineStyles(const CRenderLineArray& lines, std::vector<std::unique_ptr<CLineStyle>>& out);

// The image whose cached bitmap this is; null when none.
CElement* FindImageForBitmap(const CRenderBitmap* bitmap);
// Records and forgets the link from a cached bitmap to its image.
// Process-wide: the links stand beside the process's cache of bitmaps, and
// FindImageForBitmap reads them where only the bitmap is at hand.
void LinkBitmapToImage(const CRenderBitmap* bitmap, CElement* image);
void UnlinkBitmap(const CRenderBitmap* bitmap);

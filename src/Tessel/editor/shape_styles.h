#pragma once
// Conversions between the document's fill and line styles and the
// renderer's paints and line styles, as the shape-record walker uses them.
#include "Tessel/swf/render/render_paint.h"
#include "Tessel/model/elements/shape_record.h"

class CElement;

// A new paint for the fill style (count 0, the caller's): 1 solid,
// 2 linear and 3 radial gradients with their stops and matrix, 4 tiled and
// 5 clamped bitmaps with the image's pixels and the bitmap matrix; null for
// other types. An image element's cached content (its display object) is
// its decoded CRenderBitmap, which the paint then shares.
CRenderFill* FillStyleToShapeFill(const CFillStyle& fill);
// A new line style (count 0) of the style's width and colour.
CRenderLineStyle* LineStyleToRenderLineStyle(const CLineStyle& line);
// The decoded pixels of an image element (kind 0x101) as a new bitmap
// (count 0); null for anything else or pixels that do not decode.
CRenderBitmap* DecodeImageBitmap(const CElement* element);
// Makes a fill that cannot be drawn a transparent solid fill: type 0, a
// gradient without a definition, a bitmap without an image of some size.
// Types above 5 stay.
void NormalizeFillStyle(CFillStyle& fill);

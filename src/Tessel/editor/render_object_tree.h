#pragma once
// Drawing stage objects onto the software rasteriser's canvas: the stage,
// thumbnails, previews and exports all draw through these two routines.
#include "Tessel/editor/stage_model.h"
#include "Tessel/swf/render/raster_canvas.h"

// Draws the object under its matrix and colour transform (each followed by
// the canvas's own), its outline groups or its children in order; the
// canvas's matrix and colour transform are restored afterwards.
void RenderObjectTree(CStagePos objectPos, CRasterCanvas& canvas);
// Draws one outline group with its style tables at the canvas's matrix.
void RenderShape(CStagePos groupPos, CRasterCanvas& canvas);

// Hands out the style tables a group is drawn with in place of its own.
// Drawing prepares the paints it is given, so a thread that draws objects
// another thread also draws gives each group copies of its styles.
class IRenderStyleSource {
public:
    virtual ~IRenderStyleSource() = default;
    virtual void GetStyles(const COutlineGroup& group, CRenderFillArray*& fills, CRenderLineArray*& lines) = 0;
};
// The same with the styles the source hands out (its own when null).
void RenderObjectTree(CStagePos objectPos, CRasterCanvas& canvas, IRenderStyleSource* styles);
void RenderShape(CStagePos groupPos, CRasterCanvas& canvas, IRenderStyleSource* styles);

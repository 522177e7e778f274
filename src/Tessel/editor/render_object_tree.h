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

#pragma once
// The fill and line styles an editable outline refers to are the renderer's
// reference-counted paints and line styles, held in 1-based tables as in SWF
// shapes.
#include "Tessel/swf/render/render_paint.h"

// Fill types 16, 18, 64 and 65 carry a matrix; null and every other type do not.
bool HasFillMatrix(const CRenderFill* fill);

#pragma once
// Writes an edited outline (a shape stage object of style groups, paths and
// edges) back into a shape element's styles and records.

#include "Tessel/editor/stage_model.h"

class CShapeElement;

// Replaces the shape's styles and records by the outline's: the first style
// group's styles become the shape's tables, every later group starts with a
// new-styles record; each path starts with a move to its start point, and
// each edge is preceded by a style change of what differs from the edge
// before it in the path. The shape's bounds become the outline's stored
// bounds. Nothing happens for an unset position or a content that is not
// an outline.
void StoreDrawingInShape(CStagePos outline, CShapeElement* shape);

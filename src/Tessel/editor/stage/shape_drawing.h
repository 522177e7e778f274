#pragma once
// Writes an edited outline (a shape stage object of style groups, paths and
// edges) back into a shape element's styles and records.

#include "Tessel/editor/stage_model.h"

class CConversionStop;
class CShapeElement;

// Replaces the shape's styles and records by the outline's: the first style
// group's styles become the shape's tables, every later group starts with a
// new-styles record; each path starts with a move to its start point, and
// each edge is preceded by a style change of what differs from the edge
// before it in the path. The shape's bounds become the outline's stored
// bounds. Nothing happens for an unset position or a content that is not
// an outline. Given a stop (an import on a worker thread), it looks at it
// every few thousand edges and throws its exception once it is set, the
// shape then holding part of the drawing, for the caller to discard.
void StoreDrawingInShape(CStagePos outline, CShapeElement* shape, const CConversionStop* stop = nullptr);

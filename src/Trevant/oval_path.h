#pragma once
// The ready-made oval path: eight quadratic segments around an ellipse in
// integer twips, from a chosen anchor round and back to it.

#include <array>

#include "Trevant/motion_path.h"

// Anchor and control points P0 .. P16 of the ellipse in the box, clockwise
// on screen from the anchor at the bottom right (P16 = P0): even indices
// are the anchors (bottom right, bottom, bottom left, left, top left, top,
// top right, right), odd ones the control points between them.
using OvalCurve = std::array<PathPoint, 17>;
OvalCurve BuildOvalCurve(long left, long top, long right, long bottom);

// The 17 points of the closed oval starting and ending at anchor
// `startPoint` (0 .. 7: top left, top, top right, right, bottom right,
// bottom, bottom left, left), clockwise, or counter-clockwise when asked.
// E_INVALIDARG for another start point.
HRESULT OvalPathPoints(long left, long top, long right, long bottom, int startPoint, bool counterClockwise,
                       OvalCurve& points);

// The oval as a path object of the object model.
HRESULT CreateOvalPath(long left, long top, long right, long bottom, int startPoint, bool counterClockwise,
                       ITSL_Path** path);

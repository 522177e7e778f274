#pragma once
// The one split of a cubic Bezier into quadratic pieces that every vector
// importer uses, so that SWF shapes (straight and quadratic edges only) of
// metafiles, SVG and Illustrator drawings come out alike.

#include <cstdint>

// A point of a drawing path, in the units of its caller (logical units,
// glyph units or twips).
struct PathPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

// in: start, first control, second control, end. out: four quadratic pieces
// of (start, control, end) at t = 0, 1/4, 1/2, 3/4, 1. Integer arithmetic with
// arithmetic shifts (rounding toward minus infinity); the last end is in[3]
// itself. Sums are formed in 64 bits, so coordinates of any size stay
// defined; results that leave the 32-bit range wrap.
void SplitCubicToQuads(const PathPoint in[4], PathPoint out[12]);

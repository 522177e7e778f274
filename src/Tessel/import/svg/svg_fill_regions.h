#pragma once
// The outline of a path's fill under the non-zero rule, for a player that
// fills each fill style by the parity of the edges it crosses.
//
// The path's edges are cut at every point where they cross, touch or run
// along one another, each region between them gets its winding number, and
// only the edges between a filled region (winding number not 0) and an
// unfilled one are kept, each with the filled region on its right (on a
// screen whose y axis points down). A region enclosed twice, such as the
// centre of a pentagram or a square inside a square drawn the same way, so
// stays filled, and a translucent fill is painted once over all of it.
// Curves that nothing crosses are kept as curves; the pieces of a crossed
// curve come out as short straight edges.

#include <cstddef>
#include <vector>

#include "Tessel/import/vector/cubic_split.h"

struct FillEdge {
    PathPoint from;
    PathPoint control;  // a curve's control point; unused for a straight edge
    PathPoint to;
    bool curved = false;
};

enum class FillRegionResult {
    Unchanged,  // every region winds -1, 0 or 1: the path is filled as it is
    Cut,        // boundary holds the outline of the non-zero fill
    TooLarge,   // the cut would pass the bounds of memory or work: left as it is
};

// subpaths: each subpath's edges in drawing order, in twips (|coordinate| at
// most 2^28), each subpath closed by a straight edge back to its start when
// it does not end there. Returns Unchanged, leaving boundary empty, when the
// path needs no change because every region's winding number is -1, 0 or 1
// (where the non-zero and the even-odd rule agree). Returns TooLarge,
// leaving boundary empty, when its cut would need more than millions of
// pieces, cut points or cells of the grid that finds them, more than some
// hundred million pairs of pieces to look at, or more rounds of cutting:
// the bounds that keep one path's memory and work within reach. Otherwise
// returns Cut, and boundary receives the kept edges, chained into closed
// figures: each edge starts where the one before it ends unless a new
// figure starts there.
FillRegionResult NonZeroFillBoundary(const std::vector<std::vector<FillEdge>>& subpaths, std::vector<FillEdge>& boundary);

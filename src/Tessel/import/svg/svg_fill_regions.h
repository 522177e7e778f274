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

// Above this many straight pieces (curves cut into short lines) a path is
// left as it is: the work grows with the square of the pieces.
constexpr std::size_t kMaxFillRegionPieces = 4096;

// subpaths: each subpath's edges in drawing order, in twips (|coordinate| at
// most 2^28), each subpath closed by a straight edge back to its start when
// it does not end there. Returns false, leaving boundary empty, when the
// path needs no change because every region's winding number is -1, 0 or 1
// (where the non-zero and the even-odd rule agree), or when it is too large
// to cut: more pieces than kMaxFillRegionPieces, or more crossings, pairs of
// pieces to look at or rounds of cutting than the bounds that keep the work
// of one path within some millions of steps. Otherwise boundary receives the kept
// edges, chained into closed figures: each edge starts where the one before
// it ends unless a new figure starts there.
bool NonZeroFillBoundary(const std::vector<std::vector<FillEdge>>& subpaths, std::vector<FillEdge>& boundary);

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
#include "Tessel/import/vector/huge_page_allocator.h"
#include "Tessel/import/vector/vector_frame.h"

struct FillEdge {
    PathPoint from;
    PathPoint control;  // a curve's control point; unused for a straight edge
    PathPoint to;
    bool curved = false;
};

// The kept edges of a cut, on huge pages as the cut's own arrays.
using FillBoundary = BigVector<FillEdge>;

enum class FillRegionResult {
    Unchanged,    // every region winds -1, 0 or 1: the path is filled as it is
    Cut,          // boundary holds the outline of the non-zero fill
    TooLarge,     // the cut would pass its bound of memory: left as it is
    TooMuchWork,  // the cut would pass its bound of work: left as it is
};

// The bound of one path's cut: at most this many pieces, a straight
// segment being one, a curve that others cross up to 64, and each crossing
// adding two (it cuts two pieces in two); and at most this many crossings
// found at once. A path within both is cut in at most 512 MiB.
constexpr std::size_t kNonZeroCutPieces = 2'000'000;
constexpr std::size_t kNonZeroCutCrossings = 1'000'000;

// subpaths: each subpath's edges in drawing order, in twips (|coordinate| at
// most 2^28), each subpath closed by a straight edge back to its start when
// it does not end there. Returns Unchanged, leaving boundary empty, when the
// path needs no change because every region's winding number is -1, 0 or 1
// (where the non-zero and the even-odd rule agree). Returns TooLarge,
// leaving boundary empty, when the cut would pass kNonZeroCutPieces pieces
// or kNonZeroCutCrossings crossings (or list its pieces in more than eight
// million cells of the grid that finds them), decided before the memory
// is taken; TooMuchWork, leaving boundary empty, when it would look at more
// than 2^28 pairs of pieces or take more than 16 rounds of cutting.
// Otherwise returns Cut, and boundary receives the kept edges, chained into
// closed figures: each edge starts where the one before it ends unless a
// new figure starts there. Throws CXMFException(XmfError::Stopped) once a
// given stop is set; it looks at it every few thousand steps.
FillRegionResult NonZeroFillBoundary(const std::vector<std::vector<FillEdge>>& subpaths, FillBoundary& boundary,
                                     const CConversionStop* stop = nullptr);

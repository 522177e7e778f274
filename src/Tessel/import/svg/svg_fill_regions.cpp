#include "Tessel/import/svg/svg_fill_regions.h"

#include "Tessel/import/vector/huge_page_allocator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <set>
#include <span>
#include <utility>

// The cut works on whole twips with exact integer tests: coordinates within
// 2^28 give differences within 2^29 and cross products within 2^59, and a
// crossing point is found in 128 bits and rounded to the nearest twip.
// Rounding moves the pieces through a crossing by up to half a twip, which
// may carry them across others: so every piece that passes within half a
// twip of a crossing point or of another piece's end is taken through it
// as well, and a round of cutting that follows finds what is left. The
// pieces that may meet are found through a grid of cells over the path's
// box, about as many cells as pieces, each piece listed in the cells it
// runs through: the work grows with the pieces and their crossings, not
// with every pair. The round after the first looks only at the parts of
// the pairs of pieces that came within a twip of each other in it, where
// they did: no part strays further than half a twip from its piece. The
// regions come from the cut's planar map (each vertex's edges in order of
// their angle), so the kept edges always close up, whatever the rounding. A region's winding number is carried from
// region to region across the edges; outside each connected part of the
// map it is that of the region of the parts to its left that holds it,
// found by a sweep over the map from left to right.

namespace {

using Int128 = __int128;

// What one path's cut may hold, bounds on its memory: the pieces it cuts
// the path into (a straight segment is one, a crossed curve up to
// kMaxCurvePieces, and each crossing cuts two pieces in two), the cut
// points one round finds (two a crossing), and the cells the pieces are
// listed in. Its arrays take some 160 bytes a piece (a random walk cut
// into 1,572,006 pieces took 235 MiB), so that at these bounds it stays
// under 512 MiB. The pairs of pieces looked at in the cells over all
// rounds, a bound on the work where many long pieces run close together
// through the same cells; and the rounds of cutting.
constexpr std::size_t kMaxCutPieces = kNonZeroCutPieces;
constexpr std::size_t kMaxCutPoints = 2 * kNonZeroCutCrossings;
constexpr std::size_t kMaxPairTests = std::size_t{1} << 28;
constexpr std::size_t kMaxCellEntries = 8'000'000;
// The pairs of pieces that come near each other that the first round keeps
// for the next (past them, the next looks at all pairs again).
constexpr std::size_t kMaxNearPairs = kMaxCutPoints;
// The most pairs of parts, on average a part, that the round after the
// first looks at near where the first cut (the cells cost about as much).
constexpr std::size_t kNearTestsPerPiece = 16;
// The steps of a long loop between two looks at the request to stop.
constexpr std::size_t kStepsBetweenStops = 4096;
constexpr int kMaxCutRounds = 16;
// Every so many rounds, starting with the first, pieces are also taken
// through the cut points and ends they pass near, which ends the rounds
// where rounding keeps moving pieces across one another; the others cut
// only where pieces cross or touch.
constexpr int kSnapEvery = 3;
// The most pieces of a cell that snap to its own crossings.
constexpr std::ptrdiff_t kSnapInCell = 32;
// The farthest a crossed curve strays, in twips, from the straight pieces it
// is cut into, and the most pieces of one curve.
constexpr double kFlatness = 4.0;
constexpr int kMaxCurvePieces = 64;
constexpr int64_t kMaxCutCoordinate = int64_t{1} << 28;

struct Piece {
    PathPoint a, b;
    int curve;  // the curve it is a piece of, or -1
};

int64_t Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    return ax * by - ay * bx;
}

// +1 when p lies to the left of a→b (with the y axis up), -1 to the right, 0 on its line.
int Orient(PathPoint a, PathPoint b, PathPoint p)
{
    const int64_t c = Cross(int64_t{b.x} - a.x, int64_t{b.y} - a.y, int64_t{p.x} - a.x, int64_t{p.y} - a.y);
    return (c > 0) - (c < 0);
}

// n / d rounded to the nearest whole number, halves away from zero.
int64_t RoundedQuotient(Int128 n, Int128 d)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const Int128 q = n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
    return static_cast<int64_t>(q);
}

int32_t Clamped(int64_t v)
{
    return static_cast<int32_t>(std::clamp(v, -kMaxCutCoordinate, kMaxCutCoordinate));
}

// Where two pieces that cross properly meet.
PathPoint CrossingPoint(PathPoint a0, PathPoint a1, PathPoint b0, PathPoint b1)
{
    const int64_t dax = int64_t{a1.x} - a0.x, day = int64_t{a1.y} - a0.y;
    const int64_t dbx = int64_t{b1.x} - b0.x, dby = int64_t{b1.y} - b0.y;
    const Int128 num = Cross(int64_t{b0.x} - a0.x, int64_t{b0.y} - a0.y, dbx, dby);
    const Int128 den = Cross(dax, day, dbx, dby);
    return {Clamped(a0.x + RoundedQuotient(num * dax, den)), Clamped(a0.y + RoundedQuotient(num * day, den))};
}

// How many pieces of equal t-span a curve is cut into.
int CurvePieces(const FillEdge& curve)
{
    const PathPoint p0 = curve.from, c = curve.control, p2 = curve.to;
    // A quadratic piece of a t-span h strays at most |p0 - 2c + p2| h^2 / 4 from its chord.
    const double ddx = double(p0.x) - 2.0 * c.x + p2.x, ddy = double(p0.y) - 2.0 * c.y + p2.y;
    const double stray = std::hypot(ddx, ddy) / 4.0;
    return static_cast<int>(std::clamp(std::ceil(std::sqrt(stray / kFlatness)), 1.0, double(kMaxCurvePieces)));
}

void CutCurve(const FillEdge& curve, int index, BigVector<Piece>& pieces)
{
    const PathPoint p0 = curve.from, c = curve.control, p2 = curve.to;
    const int n = CurvePieces(curve);
    PathPoint from = p0;
    for (int i = 1; i <= n; ++i) {
        PathPoint to = p2;
        if (i < n) {
            const double t = double(i) / n, u = 1.0 - t;
            to = {Clamped(std::llround(u * u * p0.x + 2.0 * u * t * c.x + t * t * p2.x)),
                  Clamped(std::llround(u * u * p0.y + 2.0 * u * t * c.y + t * t * p2.y))};
        }
        if (!(to == from)) {
            pieces.push_back({from, to, index});
            from = to;
        }
    }
}

// A point where a piece is to be cut.
struct Cut {
    int piece;
    PathPoint point;
};

// Whether the piece runs through the inside of the square of side one twip
// centred on p: a piece that passes that close to a cut point or to the end
// of another piece is taken through it, so that the rounding of the cut
// points moves no piece across another (the pieces through one such square
// all meet at its centre).
bool PassesNear(const Piece& piece, PathPoint p)
{
    if (std::max(piece.a.x, piece.b.x) < p.x || std::min(piece.a.x, piece.b.x) > p.x ||
        std::max(piece.a.y, piece.b.y) < p.y || std::min(piece.a.y, piece.b.y) > p.y)
        return false;
    // The piece's line has corners of the square strictly on both sides:
    // they lie at c ± (dx - dy) / 2 and c ± (dx + dy) / 2 across it, where
    // c is p's place across it.
    const int64_t dx = int64_t{piece.b.x} - piece.a.x, dy = int64_t{piece.b.y} - piece.a.y;
    const int64_t c = Cross(dx, dy, int64_t{p.x} - piece.a.x, int64_t{p.y} - piece.a.y);
    return 2 * (c < 0 ? -c : c) < std::abs(dx) + std::abs(dy);
}

// Whether the piece meets the square of side two twips centred on p, its
// edge included.
bool MeetsSquare(const Piece& piece, PathPoint p)
{
    const int64_t ax = piece.a.x, ay = piece.a.y, bx = piece.b.x, by = piece.b.y;
    if (std::max(ax, bx) < p.x - 1 || std::min(ax, bx) > p.x + 1 || std::max(ay, by) < p.y - 1 || std::min(ay, by) > p.y + 1)
        return false;
    // The piece's line has corners on both sides or on it (as in PassesNear).
    const int64_t dx = bx - ax, dy = by - ay;
    const int64_t c = Cross(dx, dy, p.x - ax, p.y - ay);
    return (c < 0 ? -c : c) <= std::abs(dx) + std::abs(dy);
}

// Whether two pieces come within a twip of each other along x and y (the
// nearest points of two pieces that do not cross include an end).
bool WithinTwip(const Piece& p, const Piece& q)
{
    return MeetsSquare(p, q.a) || MeetsSquare(p, q.b) || MeetsSquare(q, p.a) || MeetsSquare(q, p.b);
}

// Where along a→b (0 at a, 1 at b) it crosses the piece c→d, for two
// pieces that cross properly.
double CrossingAlong(PathPoint a, PathPoint b, PathPoint c, PathPoint d)
{
    const int64_t dax = int64_t{b.x} - a.x, day = int64_t{b.y} - a.y;
    const int64_t dcx = int64_t{d.x} - c.x, dcy = int64_t{d.y} - c.y;
    return double(Cross(int64_t{c.x} - a.x, int64_t{c.y} - a.y, dcx, dcy)) / double(Cross(dax, day, dcx, dcy));
}

// Adds the ends of each piece that the other passes near, to the other.
// Returns whether the pieces cross properly; their crossing point is then
// in *crossing, for the caller to add to both.
bool CutPair(int i, const Piece& p, int j, const Piece& q, bool snap, BigVector<Cut>& cuts, PathPoint* crossingPoint)
{
    const int o1 = Orient(p.a, p.b, q.a), o2 = Orient(p.a, p.b, q.b);
    const int o3 = Orient(q.a, q.b, p.a), o4 = Orient(q.a, q.b, p.b);
    const bool crossing = o1 * o2 < 0 && o3 * o4 < 0;
    if (crossing)
        *crossingPoint = CrossingPoint(p.a, p.b, q.a, q.b);
    // orientation: the point's side of the piece (0 on its line).
    auto add = [&](int index, const Piece& piece, PathPoint point, int orientation) {
        if ((snap || orientation == 0) && !(point == piece.a) && !(point == piece.b) && PassesNear(piece, point))
            cuts.push_back({index, point});
    };
    add(i, p, q.a, o1);
    add(i, p, q.b, o2);
    add(j, q, p.a, o3);
    add(j, q, p.b, o4);
    return crossing;
}

// A piece as a cell lists it: its number, whether it is fresh, and its
// left side (by which the cell's pieces are looked at in turn).
struct Listed {
    uint32_t index : 31;
    uint32_t fresh : 1;
    int32_t left;
};

// The pieces listed by the cells of a grid over their box that each runs
// through (a cell's pieces from first[c] to first[c + 1] in listed).
class CPieceGrid {
public:
    // beside: whether each piece is also listed in the cells that hold a
    // point within a twip of it (see AddCells).
    CPieceGrid(const BigVector<Piece>& pieces, const BigVector<bool>& fresh, bool beside, const CConversionStop* stop)
        : m_beside(beside ? 1 : 0)
    {
        const std::size_t n = pieces.size();
        int64_t minX = kMaxCutCoordinate, minY = kMaxCutCoordinate, maxX = -kMaxCutCoordinate, maxY = -kMaxCutCoordinate;
        for (const Piece& p : pieces) {
            minX = std::min<int64_t>({minX, p.a.x, p.b.x});
            maxX = std::max<int64_t>({maxX, p.a.x, p.b.x});
            minY = std::min<int64_t>({minY, p.a.y, p.b.y});
            maxY = std::max<int64_t>({maxY, p.a.y, p.b.y});
        }
        m_x0 = minX;
        m_y0 = minY;
        const double w = double(maxX - minX) + 1.0, h = double(maxY - minY) + 1.0;
        // Square cells, about as many as pieces but no narrower than the
        // pieces' mean extent (so that a piece runs through a few), at most
        // as many along a side as pieces.
        double extent = 0;
        for (const Piece& p : pieces)
            extent += double(std::max(std::llabs(int64_t{p.a.x} - p.b.x), std::llabs(int64_t{p.a.y} - p.b.y)));
        extent /= double(std::max<std::size_t>(n, 1));
        const double side = std::max({1.0, extent, std::sqrt(w * h / double(std::max<std::size_t>(n, 1)))});
        m_columns = static_cast<int64_t>(std::clamp(std::ceil(w / side), 1.0, double(std::max<std::size_t>(n, 1))));
        m_rows = static_cast<int64_t>(std::clamp(std::ceil(h / side), 1.0, double(std::max<std::size_t>(n, 1))));
        m_cellWidth = static_cast<int64_t>(std::ceil(w / double(m_columns)));
        m_cellHeight = static_cast<int64_t>(std::ceil(h / double(m_rows)));
        m_rowScale = 1.0 / double(m_cellHeight);
        // Only the cells that fresh pieces run through are listed: the other
        // pieces in them are looked at against the fresh ones alone.
        // Where all are fresh (a first round), every cell they run through is.
        const std::size_t cells = static_cast<std::size_t>(m_columns * m_rows);
        const bool allFresh = std::find(fresh.begin(), fresh.end(), false) == fresh.end();
        BigVector<bool> wanted(allFresh ? 0 : cells, false);
        std::size_t marks = allFresh ? n : 0;
        complete = marks <= kMaxCellEntries;
        for (std::size_t i = 0; i < n && complete && !allFresh; ++i) {
            if (fresh[i]) {
                AddCells(pieces[i], [&](int64_t cell) { wanted[static_cast<std::size_t>(cell)] = true; });
                complete = ++marks <= kMaxCellEntries;
            }
        }
        // Where fresh pieces are few, the others are first told by the
        // blocks of cells their boxes reach (a row more each way than the
        // cells they run through) whether they may run through a listed cell.
        const int64_t blockColumns = (m_columns + kBlockCells - 1) / kBlockCells;
        const int64_t blockRows = (m_rows + kBlockCells - 1) / kBlockCells;
        const bool sparse = !allFresh && marks < cells / 16;
        BigVector<bool> wantedBlock;
        if (sparse) {
            wantedBlock.assign(static_cast<std::size_t>(blockColumns * blockRows), false);
            for (std::size_t cell = 0; cell < cells; ++cell) {
                if (wanted[cell]) {
                    const int64_t row = static_cast<int64_t>(cell) / m_columns, column = static_cast<int64_t>(cell) % m_columns;
                    wantedBlock[static_cast<std::size_t>(row / kBlockCells * blockColumns + column / kBlockCells)] = true;
                }
            }
        }
        auto mayMeet = [&](const Piece& p) {
            const int64_t c0 = Column(int64_t{std::min(p.a.x, p.b.x)} - m_beside) / kBlockCells;
            const int64_t c1 = Column(int64_t{std::max(p.a.x, p.b.x)} + m_beside) / kBlockCells;
            const int64_t r0 = Row(double(std::min(p.a.y, p.b.y)) - 2.0) / kBlockCells;
            const int64_t r1 = Row(double(std::max(p.a.y, p.b.y)) + 2.0) / kBlockCells;
            for (int64_t row = r0; row <= r1; ++row) {
                for (int64_t column = c0; column <= c1; ++column) {
                    if (wantedBlock[static_cast<std::size_t>(row * blockColumns + column)])
                        return true;
                }
            }
            return false;
        };
        // The cells' pieces counted, then listed, each piece's cells found
        // twice over: each cell's count from its end, so that listing them
        // backwards leaves first[c] at the start of cell c's.
        first.assign(cells + 1, 0);
        std::size_t total = 0;
        for (std::size_t i = 0; i < n && complete; ++i) {
            if (i % kStepsBetweenStops == 0)
                ThrowIfStopped(stop);
            if (sparse && !fresh[i] && !mayMeet(pieces[i]))
                continue;
            AddCells(pieces[i], [&](int64_t cell) {
                if (allFresh || wanted[static_cast<std::size_t>(cell)]) {
                    ++first[static_cast<std::size_t>(cell)];
                    ++total;
                }
            });
            complete = total <= kMaxCellEntries;
        }
        if (!complete)
            return;
        std::partial_sum(first.begin(), first.end(), first.begin());
        listed.resize(total);
        for (std::size_t i = 0; i < n; ++i) {
            if (i % kStepsBetweenStops == 0)
                ThrowIfStopped(stop);
            if (sparse && !fresh[i] && !mayMeet(pieces[i]))
                continue;
            const Listed piece{static_cast<uint32_t>(i), fresh[i], std::min(pieces[i].a.x, pieces[i].b.x)};
            AddCells(pieces[i], [&](int64_t cell) {
                if (allFresh || wanted[static_cast<std::size_t>(cell)])
                    listed[--first[static_cast<std::size_t>(cell)]] = piece;
            });
        }
    }

    // The cell that holds the point at t along p (0 at its start, 1 at its
    // end) where it crosses q: one that lists both (each piece is listed in
    // every column its span of whole x reaches, and there in the rows of
    // its y a twip either side).
    std::size_t CellOf(const Piece& p, const Piece& q, double t) const
    {
        const double x = double(p.a.x) + t * (double(p.b.x) - p.a.x), y = double(p.a.y) + t * (double(p.b.y) - p.a.y);
        const int32_t lo = std::max(std::min(p.a.x, p.b.x), std::min(q.a.x, q.b.x));
        const int32_t hi = std::min(std::max(p.a.x, p.b.x), std::max(q.a.x, q.b.x));
        const int32_t column = std::clamp(static_cast<int32_t>(std::floor(x)), lo, hi);
        return static_cast<std::size_t>(Row(y) * m_columns + Column(column));
    }

    BigVector<uint32_t> first;
    BigVector<Listed> listed;
    // False when the pieces run through more cells than the grid may list.
    bool complete = true;

private:
    // In 32 bits: coordinates and the cells' width lie within 2^29.
    int64_t Column(int64_t x) const
    {
        return std::clamp<int64_t>(static_cast<int32_t>(x - m_x0) / static_cast<int32_t>(m_cellWidth), 0, m_columns - 1);
    }
    int64_t Row(double y) const
    {
        const double t = (y - double(m_y0)) * m_rowScale;
        return t <= 0 ? 0 : std::min(static_cast<int64_t>(t), m_rows - 1);
    }

    // Calls add with every cell the piece runs through, and with cells a
    // twip beside it, column by column. Beside, with every cell that holds
    // a point within a twip of it along x and y: two pieces that come that
    // close are listed together in the cell of either's point.
    template <class Add>
    void AddCells(const Piece& p, Add add) const
    {
        const PathPoint l = p.a.x <= p.b.x ? p.a : p.b, r = p.a.x <= p.b.x ? p.b : p.a;
        const int64_t c0 = Column(int64_t{l.x} - m_beside), c1 = Column(int64_t{r.x} + m_beside);
        if (c0 == c1) {
            const int64_t r0 = Row(double(std::min(l.y, r.y)) - 1.0), r1 = Row(double(std::max(l.y, r.y)) + 1.0);
            for (int64_t row = r0; row <= r1; ++row) add(row * m_columns + c0);
            return;
        }
        for (int64_t c = c0; c <= c1; ++c) {
            double ya = l.y, yb = r.y;
            if (r.x != l.x) {
                // The piece over the column (and, beside, a twip either side of it).
                const double slope = (double(r.y) - l.y) / (double(r.x) - l.x);
                const double xa = std::clamp(double(m_x0 + c * m_cellWidth - m_beside), double(l.x), double(r.x));
                const double xb = std::clamp(double(m_x0 + (c + 1) * m_cellWidth + m_beside), double(l.x), double(r.x));
                ya = l.y + slope * (xa - l.x);
                yb = l.y + slope * (xb - l.x);
            }
            // Beside, half a twip more for the rounding of ya and yb.
            const double margin = 1.0 + 0.5 * double(m_beside);
            const int64_t r0 = Row(std::min(ya, yb) - margin), r1 = Row(std::max(ya, yb) + margin);
            for (int64_t row = r0; row <= r1; ++row) add(row * m_columns + c);
        }
    }

    // The side, in cells, of the blocks that tell pieces far from every listed cell.
    static constexpr int64_t kBlockCells = 8;
    int64_t m_beside = 0;
    int64_t m_x0 = 0, m_y0 = 0, m_columns = 1, m_rows = 1, m_cellWidth = 1, m_cellHeight = 1;
    double m_rowScale = 1.0;
};

// Whether piece i + 1 starts where piece i ends: pieces that follow each
// other along the path always come within a twip of each other, so the
// first round does not list them as a pair, and the next looks at them all.
bool FollowedBy(const BigVector<Piece>& pieces, std::size_t i)
{
    return pieces[i].b == pieces[i + 1].a;
}

// Whether of pieces i and j one follows the other along the path at a
// right angle or wider: then neither crosses the other, and neither's far
// end lies in the other's box (a point of that box other than their common
// end is no more than a right angle from the box's far corner), so that
// the pair gives no cut point.
bool FollowOnWide(const BigVector<Piece>& pieces, std::size_t i, std::size_t j)
{
    const std::size_t first = std::min(i, j);
    if (std::max(i, j) != first + 1 || !FollowedBy(pieces, first))
        return false;
    const PathPoint a = pieces[first].a, b = pieces[first].b, c = pieces[first + 1].b;
    return (int64_t{a.x} - b.x) * (int64_t{c.x} - b.x) + (int64_t{a.y} - b.y) * (int64_t{c.y} - b.y) < 0;
}

// The parts each piece of a first round of cutting was cut into (numbers
// first[i] to first[i + 1] - 1, in order along it), and the pairs of its
// pieces that came within a twip of each other (the smaller number in the
// high half), each crossing pair once.
struct FirstRound {
    BigVector<uint32_t> first;
    BigVector<uint64_t> near;
    bool nearComplete = true;  // false past kMaxNearPairs
    std::size_t Pieces() const { return first.empty() ? 0 : first.size() - 1; }
    // Piece i as it was: from its first part's start to its last one's end.
    Piece Before(const BigVector<Piece>& parts, std::size_t i) const
    {
        return {parts[first[i]].a, parts[first[i + 1] - 1].b, parts[first[i]].curve};
    }
};

// The cut points in order of their piece and then of their point, each once.
void CompactCuts(BigVector<Cut>& found, std::size_t pieceCount)
{
    auto order = [](const Cut& a, const Cut& b) {
        return a.piece != b.piece ? a.piece < b.piece
                                  : (a.point.x != b.point.x ? a.point.x < b.point.x : a.point.y < b.point.y);
    };
    // By piece through their counts, then each piece's few by point.
    BigVector<uint32_t> start(pieceCount + 1, 0);
    for (const Cut& cut : found) ++start[static_cast<std::size_t>(cut.piece) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    BigVector<Cut> sorted(found.size());
    {
        BigVector<uint32_t> next(start.begin(), start.end() - 1);
        for (const Cut& cut : found) sorted[next[static_cast<std::size_t>(cut.piece)]++] = cut;
    }
    found.clear();
    for (std::size_t i = 0; i < pieceCount; ++i) {
        const auto begin = sorted.begin() + start[i], end = sorted.begin() + start[i + 1];
        if (begin == end)
            continue;
        std::sort(begin, end, order);
        found.insert(found.end(), begin, std::unique(begin, end, [](const Cut& a, const Cut& b) { return a.point == b.point; }));
    }
}

// A crossing point and the two pieces that cross there.
struct Crossing {
    PathPoint point;
    uint32_t i, j;
};

// Adds to the cuts, for every piece that passes near one of the points (as
// PassesNear tells), that point, but for the pieces that cross there. The points are listed by a grid of cells
// over their box, about as many as points, and each piece looks in the
// cells it runs through (a twip either side), column by column. keep()
// holds the cuts within their bound, false past it.
template <class Keep>
FillRegionResult SnapToPoints(const BigVector<Piece>& pieces, BigVector<Crossing>& points, BigVector<Cut>& found,
                              std::size_t& pairTests, const CConversionStop* stop, Keep keep)
{
    if (points.empty())
        return FillRegionResult::Cut;
    // Several crossings at one point are looked for once: the pieces of the
    // others are taken through it again, which the cuts keep once.
    std::sort(points.begin(), points.end(), [](const Crossing& p, const Crossing& q) {
        return p.point.x != q.point.x ? p.point.x < q.point.x : p.point.y < q.point.y;
    });
    points.erase(std::unique(points.begin(), points.end(), [](const Crossing& p, const Crossing& q) { return p.point == q.point; }),
                 points.end());
    int64_t minX = kMaxCutCoordinate, minY = kMaxCutCoordinate, maxX = -kMaxCutCoordinate, maxY = -kMaxCutCoordinate;
    for (const Crossing& crossing : points) {
        const PathPoint p = crossing.point;
        minX = std::min<int64_t>(minX, p.x);
        maxX = std::max<int64_t>(maxX, p.x);
        minY = std::min<int64_t>(minY, p.y);
        maxY = std::max<int64_t>(maxY, p.y);
    }
    const std::size_t count = points.size();
    const double w = double(maxX - minX) + 1.0, h = double(maxY - minY) + 1.0;
    const double side = std::max(1.0, std::sqrt(w * h / double(count)));
    const int64_t columns = static_cast<int64_t>(std::clamp(std::ceil(w / side), 1.0, double(count)));
    const int64_t rows = static_cast<int64_t>(std::clamp(std::ceil(h / side), 1.0, double(count)));
    const int64_t cellWidth = static_cast<int64_t>(std::ceil(w / double(columns)));
    const double rowScale = 1.0 / std::ceil(h / double(rows));
    auto column = [&](int64_t x) { return std::clamp((x - minX) / cellWidth, int64_t{0}, columns - 1); };
    auto row = [&](double y) {
        const double t = (y - double(minY)) * rowScale;
        return t <= 0 ? 0 : std::min(static_cast<int64_t>(t), rows - 1);
    };
    // The points by cell: those of cell c from first[c] to first[c + 1].
    BigVector<uint32_t> first(static_cast<std::size_t>(columns * rows) + 1, 0);
    auto cellOf = [&](PathPoint p) { return static_cast<std::size_t>(row(p.y) * columns + column(p.x)); };
    for (const Crossing& p : points) ++first[cellOf(p.point) + 1];
    std::partial_sum(first.begin(), first.end(), first.begin());
    BigVector<Crossing> listed(count);
    {
        BigVector<uint32_t> next(first.begin(), first.end() - 1);
        for (const Crossing& p : points) listed[next[cellOf(p.point)]++] = p;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i % kStepsBetweenStops == 0)
            ThrowIfStopped(stop);
        const Piece& piece = pieces[i];
        const PathPoint l = piece.a.x <= piece.b.x ? piece.a : piece.b, r = piece.a.x <= piece.b.x ? piece.b : piece.a;
        const int32_t bottom = std::min(l.y, r.y), top = std::max(l.y, r.y);
        if (r.x < minX || l.x > maxX || top < minY || bottom > maxY)
            continue;
        const int64_t c0 = column(std::max<int64_t>(l.x, minX)), c1 = column(std::min<int64_t>(r.x, maxX));
        const double slope = c0 != c1 ? (double(r.y) - l.y) / (double(r.x) - l.x) : 0.0;
        for (int64_t c = c0; c <= c1; ++c) {
            // The piece over the column and a twip either side of it (all
            // of it, in one column).
            double ya = l.y, yb = r.y;
            if (c0 != c1) {
                const double xa = std::clamp(double(minX + c * cellWidth - 1), double(l.x), double(r.x));
                const double xb = std::clamp(double(minX + (c + 1) * cellWidth + 1), double(l.x), double(r.x));
                ya = l.y + slope * (xa - l.x);
                yb = l.y + slope * (xb - l.x);
            }
            const int64_t r0 = row(std::min(ya, yb) - 1.5), r1 = row(std::max(ya, yb) + 1.5);
            for (int64_t at = r0; at <= r1; ++at) {
                const auto cell = static_cast<std::size_t>(at * columns + c);
                for (uint32_t k = first[cell]; k < first[cell + 1]; ++k) {
                    if (++pairTests > kMaxPairTests)
                        return FillRegionResult::TooMuchWork;
                    const PathPoint x = listed[k].point;
                    if (x.x < l.x || x.x > r.x || x.y < bottom || x.y > top || x == piece.a || x == piece.b ||
                        listed[k].i == i || listed[k].j == i)
                        continue;
                    if (PassesNear(piece, x))
                        found.push_back({static_cast<int>(i), x});
                }
            }
        }
        if (!keep())
            return FillRegionResult::TooLarge;
    }
    return FillRegionResult::Cut;
}

// The cut points of every piece, found among the pairs of pieces that share
// a cell and whose boxes meet, at least one of them fresh (the others were
// looked at together before and are as they were); cuts stays empty when no
// piece is cut, else it holds them by piece. False when there are too
// many, or too many pairs to look at.
FillRegionResult FindCuts(const BigVector<Piece>& pieces, const BigVector<bool>& fresh, bool snap,
                          BigVector<Cut>& found, std::size_t& pairTests, const CConversionStop* stop,
                          FirstRound* record = nullptr)
{
    found.clear();
    CPieceGrid grid(pieces, fresh, record != nullptr, stop);
    ThrowIfStopped(stop);
    if (!grid.complete)
        return FillRegionResult::TooLarge;
    auto left = [](const Listed& l) { return l.left; };
    auto compact = [&found, &pieces] { CompactCuts(found, pieces.size()); };
    std::size_t held = kMaxCutPoints;
    auto keep = [&]() {
        if (found.size() <= held)
            return true;
        // A pair that shares several cells gives its points in each.
        compact();
        held = std::max(kMaxCutPoints, 2 * found.size());
        return found.size() <= kMaxCutPoints;
    };
    // The crossings to snap to through the grid of points, and those of a cell.
    BigVector<Crossing> crossings, cellCrossings;
    for (std::size_t c = 0; c + 1 < grid.first.size(); ++c) {
        if (c % kStepsBetweenStops == 0)
            ThrowIfStopped(stop);
        const auto begin = grid.listed.begin() + grid.first[c], end = grid.listed.begin() + grid.first[c + 1];
        if (end - begin < 2)
            continue;
        // In order of their left sides, each against those that start before it ends.
        // (and of their numbers, as the round after the first takes them)
        auto before = [&](const Listed& k, const Listed& l) { return k.left != l.left ? k.left < l.left : k.index < l.index; };
        if (end - begin <= 16) {
            for (auto at = begin + 1; at != end; ++at) {
                const Listed item = *at;
                auto to = at;
                for (; to != begin && before(item, *(to - 1)); --to) *to = *(to - 1);
                *to = item;
            }
        } else {
            std::sort(begin, end, before);
        }
        for (auto pi = begin; pi != end; ++pi) {
            const Piece& p = pieces[pi->index];
            const int32_t right = std::max(p.a.x, p.b.x);
            const int32_t top = std::min(p.a.y, p.b.y), bottom = std::max(p.a.y, p.b.y);
            for (auto qi = pi + 1; qi != end && left(*qi) <= right + 1; ++qi) {
                if (!pi->fresh && !qi->fresh)
                    continue;
                if (++pairTests > kMaxPairTests)
                    return FillRegionResult::TooMuchWork;
                if (pairTests % kStepsBetweenStops == 0)
                    ThrowIfStopped(stop);
                const Piece& q = pieces[qi->index];
                if (std::max(q.a.y, q.b.y) < top - 1 || std::min(q.a.y, q.b.y) > bottom + 1)
                    continue;
                if (FollowOnWide(pieces, pi->index, qi->index))
                    continue;
                PathPoint x;
                const bool crossing = CutPair(static_cast<int>(pi->index), p, static_cast<int>(qi->index), q, snap, found, &x);
                // A pair that shares several cells is looked at in each:
                // its crossing is kept in the one cell that holds it.
                const bool keptHere = crossing && grid.CellOf(p, q, CrossingAlong(p.a, p.b, q.a, q.b)) == c;
                const uint64_t i = std::min(pi->index, qi->index), j = std::max(pi->index, qi->index);
                if (record && record->nearComplete &&
                    (keptHere || (!crossing && !(j == i + 1 && FollowedBy(pieces, i)) && WithinTwip(p, q)))) {
                    record->nearComplete = record->near.size() < kMaxNearPairs;
                    if (record->nearComplete)
                        record->near.push_back(i << 32 | j);
                    else
                        BigVector<uint64_t>().swap(record->near);
                }
                if (keptHere) {
                    found.push_back({static_cast<int>(pi->index), x});
                    found.push_back({static_cast<int>(qi->index), x});
                    if (snap)
                        cellCrossings.push_back({x, pi->index, qi->index});
                }
                if (!keep())
                    return FillRegionResult::TooLarge;
            }
        }
        if (cellCrossings.empty())
            continue;
        // Where every piece within a twip of a point is listed in its cell
        // (as the first round lists them), a cell of a few pieces looks at
        // its own crossings; the others go to the grid of points.
        if (record && end - begin <= kSnapInCell) {
            for (const Crossing& crossing : cellCrossings) {
                const PathPoint x = crossing.point;
                for (auto pi = begin; pi != end && pi->left <= x.x; ++pi) {
                    if (pi->index == crossing.i || pi->index == crossing.j)
                        continue;
                    if (++pairTests > kMaxPairTests)
                        return FillRegionResult::TooMuchWork;
                    const Piece& p = pieces[pi->index];
                    if (std::max(p.a.x, p.b.x) < x.x || std::min(p.a.y, p.b.y) > x.y || std::max(p.a.y, p.b.y) < x.y ||
                        x == p.a || x == p.b || !PassesNear(p, x))
                        continue;
                    found.push_back({static_cast<int>(pi->index), x});
                }
            }
            if (!keep())
                return FillRegionResult::TooLarge;
        } else {
            crossings.insert(crossings.end(), cellCrossings.begin(), cellCrossings.end());
        }
        cellCrossings.clear();
    }
    // Every piece that passes near a crossing goes through it.
    if (snap) {
        const FillRegionResult snapped = SnapToPoints(pieces, crossings, found, pairTests, stop, keep);
        if (snapped != FillRegionResult::Cut)
            return snapped;
    }
    compact();
    return FillRegionResult::Cut;
}

// The stretch of the piece `along` that lies within `reach` twips (along x
// and y) of the piece `other`, in the measure (p - a)·(b - a) along it from
// its start a to its end b, widened by `widen` twips each way along x and
// y; false when no point of it lies that close. The points within reach of
// a piece are those of its box widened by reach that lie no farther from
// its line than a square of side 2 reach centred on the line reaches.
bool NearStretch(const Piece& along, const Piece& other, double reach, double widen, double& from, double& to)
{
    const double cx = along.a.x, cy = along.a.y, dx = double(along.b.x) - cx, dy = double(along.b.y) - cy;
    const double ax = other.a.x, ay = other.a.y, ex = double(other.b.x) - ax, ey = double(other.b.y) - ay;
    double t0 = 0.0, t1 = 1.0;
    // Keeps the t where lo <= base + t slope <= hi.
    auto clip = [&](double base, double slope, double lo, double hi) {
        if (slope == 0.0) {
            if (base < lo || base > hi)
                t1 = -1.0;
            return;
        }
        double u = (lo - base) / slope, v = (hi - base) / slope;
        if (u > v)
            std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
    };
    clip(cx, dx, std::min(ax, ax + ex) - reach, std::max(ax, ax + ex) + reach);
    clip(cy, dy, std::min(ay, ay + ey) - reach, std::max(ay, ay + ey) + reach);
    const double width = reach * (std::abs(ex) + std::abs(ey));
    clip(ex * (cy - ay) - ey * (cx - ax), ex * dy - ey * dx, -width, width);
    if (t0 > t1)
        return false;
    const double length2 = dx * dx + dy * dy, margin = widen * (std::abs(dx) + std::abs(dy));
    from = t0 * length2 - margin;
    to = t1 * length2 + margin;
    return true;
}

// Whether the parts of piece i and the next, which starts where i ends, can
// be left unlooked at: the pieces meet at a right angle or wider, so that
// only the points of each within about two twips of where they meet come
// within a twip of the other; each is cut farther than four twips from
// there, so that only the two parts that meet there run that close; and
// those two meet at such an angle too, so that neither crosses the other
// nor passes through the other's end.
bool ApartAtTheirEnd(const FirstRound& first, const BigVector<Piece>& pieces, std::size_t i)
{
    const Piece p = first.Before(pieces, i);
    const Piece q = first.Before(pieces, i + 1);
    const PathPoint b = p.b;
    auto dot = [&](PathPoint u, PathPoint v) {
        return (int64_t{u.x} - b.x) * (int64_t{v.x} - b.x) + (int64_t{u.y} - b.y) * (int64_t{v.y} - b.y);
    };
    auto far = [&](PathPoint u) { return std::max(std::llabs(int64_t{u.x} - b.x), std::llabs(int64_t{u.y} - b.y)) > 4; };
    const PathPoint before = pieces[first.first[i + 1] - 1].a, after = pieces[first.first[i + 1]].b;
    return dot(p.a, q.b) <= 0 && dot(before, after) < 0 && far(before) && far(after);
}

// The cut points of the round after the first, found among the parts of
// the pairs of pieces that came near each other in it. Every point where
// the first round cut a piece lies within half a twip of it along x and y
// (a crossing point rounded, or a point it passed that close to), and so
// does every point of its parts: two parts meet only where their pieces
// came within a twip of each other, and only along the stretches of those
// pieces that lie that close. Cuts as FindCuts gives them. Where pieces
// run so close over so long (crossing at shallow angles in a crowd) that
// this would look at more than kNearTestsPerPiece pairs of parts a part,
// it stops, leaving looked false and found empty: the cells then look.
FillRegionResult FindCutsNear(const BigVector<Piece>& pieces, const FirstRound& first, BigVector<Cut>& found,
                              std::size_t& pairTests, const CConversionStop* stop, bool& looked)
{
    looked = false;
    found.clear();
    // A point of a part lies within half a twip of a point of its piece,
    // which lies within a twip of the other piece where the parts meet;
    // the sixteenth more covers the rounding of the measures.
    constexpr double kReach = 1.0 + 1.0 / 16, kWiden = 0.5 + 1.0 / 16;
    // The parts of piece i that run along the stretch of it near piece j
    // (numbers from the first to before the second).
    using Parts = std::pair<uint32_t, uint32_t>;
    auto nearParts = [&](uint32_t i, uint32_t j) {
        const Piece piece = first.Before(pieces, i);
        double from = 0, to = 0;
        if (!NearStretch(piece, first.Before(pieces, j), kReach, kWiden, from, to))
            return Parts(0, 0);
        const int64_t dx = int64_t{piece.b.x} - piece.a.x, dy = int64_t{piece.b.y} - piece.a.y;
        auto along = [&](PathPoint p) { return double((int64_t{p.x} - piece.a.x) * dx + (int64_t{p.y} - piece.a.y) * dy); };
        // The first part that ends at or past from, by halving.
        uint32_t begin = first.first[i], end = first.first[i + 1];
        for (uint32_t count = end - begin; count > 0;) {
            const uint32_t half = count / 2;
            if (along(pieces[begin + half].b) < from) {
                begin += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        uint32_t last = begin;
        while (last < end && along(pieces[last].a) <= to) ++last;
        return Parts(begin, last);
    };
    auto cut = [&](uint32_t i) { return first.first[i + 1] - first.first[i] > 1; };
    const std::size_t budget = kNearTestsPerPiece * pieces.size();
    std::size_t tests = 0;
    // Looks at the parts of pieces i and j that run near each other: Cut to
    // go on, else why it stops (Unchanged past the budget of tests).
    auto look = [&](uint32_t i, uint32_t j) {
        const Parts ps = nearParts(i, j), qs = nearParts(j, i);
        tests += std::size_t{ps.second - ps.first} * (qs.second - qs.first);
        if (tests > budget)
            return FillRegionResult::Unchanged;
        for (uint32_t p = ps.first; p < ps.second; ++p) {
            for (uint32_t q = qs.first; q < qs.second; ++q) {
                if (++pairTests > kMaxPairTests)
                    return FillRegionResult::TooMuchWork;
                if (pairTests % kStepsBetweenStops == 0)
                    ThrowIfStopped(stop);
                const Piece& a = pieces[p];
                const Piece& b = pieces[q];
                if (std::max(a.a.x, a.b.x) < std::min(b.a.x, b.b.x) || std::max(b.a.x, b.b.x) < std::min(a.a.x, a.b.x) ||
                    std::max(a.a.y, a.b.y) < std::min(b.a.y, b.b.y) || std::max(b.a.y, b.b.y) < std::min(a.a.y, a.b.y))
                    continue;
                // In the order of their left ends, as a cell takes them (the
                // rounding of the crossing point depends on the order).
                const int32_t aLeft = std::min(a.a.x, a.b.x), bLeft = std::min(b.a.x, b.b.x);
                const bool aFirst = aLeft != bLeft ? aLeft < bLeft : p < q;
                const uint32_t f = aFirst ? p : q, g = aFirst ? q : p;
                PathPoint x;
                if (CutPair(static_cast<int>(f), pieces[f], static_cast<int>(g), pieces[g], false, found, &x)) {
                    found.push_back({static_cast<int>(f), x});
                    found.push_back({static_cast<int>(g), x});
                }
            }
        }
        if (found.size() > 2 * kMaxCutPoints) {
            CompactCuts(found, pieces.size());
            if (found.size() > kMaxCutPoints)
                return FillRegionResult::TooLarge;
        }
        return FillRegionResult::Cut;
    };
    auto stopped = [&](FillRegionResult result) {
        if (result == FillRegionResult::Unchanged) {
            found.clear();
            return FillRegionResult::Cut;
        }
        return result;
    };
    for (std::size_t k = 0; k < first.near.size(); ++k) {
        if (k % kStepsBetweenStops == 0)
            ThrowIfStopped(stop);
        const uint64_t pair = first.near[k];
        const auto i = static_cast<uint32_t>(pair >> 32), j = static_cast<uint32_t>(pair);
        // Two pieces left whole were looked at together before.
        if ((k > 0 && pair == first.near[k - 1]) || (!cut(i) && !cut(j)))
            continue;
        if (const FillRegionResult result = look(i, j); result != FillRegionResult::Cut)
            return stopped(result);
    }
    // Pieces that follow each other along the path are not listed.
    for (uint32_t i = 0; i + 1 < first.Pieces(); ++i) {
        if (i % kStepsBetweenStops == 0)
            ThrowIfStopped(stop);
        if (!FollowedBy(pieces, first.first[i + 1] - 1) || (!cut(i) && !cut(i + 1)) || ApartAtTheirEnd(first, pieces, i))
            continue;
        if (const FillRegionResult result = look(i, i + 1); result != FillRegionResult::Cut)
            return stopped(result);
    }
    looked = true;
    CompactCuts(found, pieces.size());
    return FillRegionResult::Cut;
}

// The piece cut at the points, in order along it.
void SplitPiece(const Piece& piece, BigVector<PathPoint>& points, BigVector<Piece>& out)
{
    points.push_back(piece.a);
    points.push_back(piece.b);
    const int64_t dx = int64_t{piece.b.x} - piece.a.x, dy = int64_t{piece.b.y} - piece.a.y;
    auto along = [&](PathPoint p) { return (int64_t{p.x} - piece.a.x) * dx + (int64_t{p.y} - piece.a.y) * dy; };
    std::sort(points.begin(), points.end(), [&](PathPoint p, PathPoint q) {
        const int64_t s = along(p), t = along(q);
        return s != t ? s < t : (p.x != q.x ? p.x < q.x : p.y < q.y);
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    for (std::size_t k = 0; k + 1 < points.size(); ++k) out.push_back({points[k], points[k + 1], piece.curve});
}

int Find(BigVector<int>& parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Sorts (key, index) pairs given with their indices rising, in order of the
// key and then the index, as std::sort would: each key's two halves are
// taken from their least, packed into as few bits as they need and sorted
// digit by digit, each pass keeping the order of equal digits. The packed
// keys replace the keys (in the same order, equal where they were equal).
void SortByKey(BigVector<std::pair<uint64_t, uint32_t>>& items)
{
    if (items.size() < 2)
        return;
    uint32_t minHi = std::numeric_limits<uint32_t>::max(), maxHi = 0, minLo = minHi, maxLo = 0;
    for (const auto& item : items) {
        const auto hi = static_cast<uint32_t>(item.first >> 32), lo = static_cast<uint32_t>(item.first);
        minHi = std::min(minHi, hi);
        maxHi = std::max(maxHi, hi);
        minLo = std::min(minLo, lo);
        maxLo = std::max(maxLo, lo);
    }
    auto width = [](uint32_t span) {
        int bits = 0;
        while (bits < 32 && (span >> bits) != 0) ++bits;
        return bits;
    };
    const int loBits = width(maxLo - minLo), bits = loBits + width(maxHi - minHi);
    for (auto& item : items) {
        const uint64_t hi = static_cast<uint32_t>(item.first >> 32) - minHi, lo = static_cast<uint32_t>(item.first) - minLo;
        item.first = hi << loBits | lo;
    }
    constexpr int kDigitBits = 11;
    constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
    BigVector<std::pair<uint64_t, uint32_t>> other(items.size());
    BigVector<std::size_t> count(kDigits);
    for (int shift = 0; shift < bits; shift += kDigitBits) {
        std::fill(count.begin(), count.end(), 0);
        for (const auto& item : items) ++count[(item.first >> shift) & (kDigits - 1)];
        std::size_t sum = 0;
        for (std::size_t& c : count) sum += std::exchange(c, sum);
        for (const auto& item : items) other[count[(item.first >> shift) & (kDigits - 1)]++] = item;
        items.swap(other);
    }
}

// Sorts the numbers 0 to count - 1 by their points (x, then y), equal
// points in order of their numbers: each point's coordinates are taken from
// their least and packed with its number into one word, and the words are
// sorted digit by digit on the point's bits, each pass keeping the order of
// equal digits. Gives the words in order, the number in their low indexBits
// bits; false when a point and its number do not fit in a word.
template <class PointOf>
bool SortPointsPacked(std::size_t count, PointOf pointOf, BigVector<uint64_t>& sorted, int& indexBits)
{
    int64_t minX = std::numeric_limits<int32_t>::max(), minY = minX, maxX = std::numeric_limits<int32_t>::min(), maxY = maxX;
    for (std::size_t k = 0; k < count; ++k) {
        const PathPoint p = pointOf(k);
        minX = std::min<int64_t>(minX, p.x);
        maxX = std::max<int64_t>(maxX, p.x);
        minY = std::min<int64_t>(minY, p.y);
        maxY = std::max<int64_t>(maxY, p.y);
    }
    auto width = [](uint64_t span) {
        int bits = 0;
        while (bits < 64 && (span >> bits) != 0) ++bits;
        return bits;
    };
    if (count == 0)
        return false;
    const int xBits = width(static_cast<uint64_t>(maxX - minX)), yBits = width(static_cast<uint64_t>(maxY - minY));
    indexBits = std::max(1, width(count - 1));
    if (xBits + yBits + indexBits > 64)
        return false;
    sorted = BigVector<uint64_t>(count);
    for (std::size_t k = 0; k < count; ++k) {
        const PathPoint p = pointOf(k);
        const uint64_t key = static_cast<uint64_t>(p.x - minX) << yBits | static_cast<uint64_t>(p.y - minY);
        sorted[k] = key << indexBits | k;
    }
    // As few passes as digits of at most 13 bits allow (their counts stay in a near cache).
    constexpr int kMostDigitBits = 13;
    const int keyBits = xBits + yBits;
    const int passes = (keyBits + kMostDigitBits - 1) / kMostDigitBits;
    const int digitBits = passes > 0 ? (keyBits + passes - 1) / passes : 1;
    const uint64_t mask = (uint64_t{1} << digitBits) - 1;
    BigVector<uint64_t> other(count);
    std::vector<std::size_t> digits(std::size_t{1} << digitBits);
    for (int shift = indexBits; shift < indexBits + keyBits; shift += digitBits) {
        std::fill(digits.begin(), digits.end(), 0);
        for (const uint64_t word : sorted) ++digits[(word >> shift) & mask];
        std::size_t sum = 0;
        for (std::size_t& c : digits) sum += std::exchange(c, sum);
        for (const uint64_t word : sorted) other[digits[(word >> shift) & mask]++] = word;
        sorted.swap(other);
    }
    return true;
}

}  // namespace

FillRegionResult NonZeroFillBoundary(const std::vector<std::vector<FillEdge>>& subpaths, FillBoundary& boundary,
                                     const CConversionStop* stop)
{
    // The arrays of one round take the pages the arrays of the last freed.
    const CHugePageReuse reuse;
    boundary.clear();
    // The path as straight pieces, each subpath closed, in an array made
    // once (grown, it would copy them and take new pages at each step).
    BigVector<Piece> pieces;
    std::size_t most = 0;
    for (const auto& subpath : subpaths) {
        for (const FillEdge& edge : subpath) most += edge.curved ? static_cast<std::size_t>(CurvePieces(edge)) : 1;
        ++most;
    }
    pieces.reserve(std::min(most, kMaxCutPieces + 1));
    BigVector<FillEdge> curves;
    // The number of each subpath's first piece.
    BigVector<uint32_t> loopStart;
    for (const auto& subpath : subpaths) {
        const std::size_t before = pieces.size();
        for (const FillEdge& edge : subpath) {
            if (edge.curved) {
                curves.push_back(edge);
                CutCurve(edge, static_cast<int>(curves.size() - 1), pieces);
            } else if (!(edge.from == edge.to)) {
                pieces.push_back({edge.from, edge.to, -1});
            }
            if (pieces.size() > kMaxCutPieces)
                return FillRegionResult::TooLarge;
        }
        if (!subpath.empty() && !(subpath.back().to == subpath.front().from))
            pieces.push_back({subpath.back().to, subpath.front().from, -1});
        if (pieces.size() > before)
            loopStart.push_back(static_cast<uint32_t>(before));
    }
    if (pieces.size() < 2)
        return FillRegionResult::Unchanged;
    // One subpath that neither crosses nor touches itself (nothing to cut, no
    // point passed twice) is a simple polygon, whose regions wind -1, 0 or 1:
    // most paths are, and they are told apart without building the map.
    std::size_t pairTests = 0;
    BigVector<Cut> firstCuts;
    FirstRound firstRound;
    const bool foundFirst = loopStart.size() == 1;
    if (foundFirst) {
        const FillRegionResult found =
            FindCuts(pieces, BigVector<bool>(pieces.size(), true), true, firstCuts, pairTests, stop, &firstRound);
        if (found != FillRegionResult::Cut)
            return found;
        if (firstCuts.empty()) {
            BigVector<PathPoint> starts;
            starts.reserve(pieces.size());
            for (const Piece& piece : pieces) starts.push_back(piece.a);
            std::sort(starts.begin(), starts.end(),
                      [](PathPoint p, PathPoint q) { return p.x != q.x ? p.x < q.x : p.y < q.y; });
            if (std::adjacent_find(starts.begin(), starts.end()) == starts.end())
                return FillRegionResult::Unchanged;
        }
    }

    // The pieces cut where they cross, touch or run along one another, again
    // and again: a crossing point rounded to whole twips moves the pieces
    // through it a little, which may make them cross others. The map is
    // planar once a round finds nothing to cut.
    BigVector<bool> crossed(curves.size(), false);
    BigVector<bool> fresh(pieces.size(), true);
    for (int round = 0;; ++round) {
        if (round == kMaxCutRounds)
            return FillRegionResult::TooMuchWork;
        ThrowIfStopped(stop);
        BigVector<Cut> cuts;
        if (round == 0 && foundFirst) {
            cuts.swap(firstCuts);
        } else {
            // The round after the first looks only where the first's
            // rounding may have moved pieces across others.
            bool looked = false;
            FillRegionResult found = FillRegionResult::Cut;
            if (round == 1 && firstRound.nearComplete)
                found = FindCutsNear(pieces, firstRound, cuts, pairTests, stop, looked);
            if (!looked && found == FillRegionResult::Cut)
                found = FindCuts(pieces, fresh, round % kSnapEvery == 0, cuts, pairTests, stop, round == 0 ? &firstRound : nullptr);
            if (found != FillRegionResult::Cut)
                return found;
        }
        if (round == 1)
            firstRound = FirstRound();
        if (cuts.empty())
            break;
        // Each cut point makes one more piece: decided before they are made.
        if (pieces.size() + cuts.size() > kMaxCutPieces)
            return FillRegionResult::TooLarge;
        // Each cut piece's parts take its place, in order along it: the
        // pieces stay in the order of the path, and so do the map's edges.
        // The cut pieces' parts are made first, then all are moved into
        // place from the end of the grown array back.
        BigVector<Piece> parts;
        BigVector<uint32_t> partsEnd;  // after each cut piece's parts, in order
        {
            BigVector<PathPoint> points;
            for (std::size_t c = 0, looked = 0; c < cuts.size(); ++looked) {
                if (looked % kStepsBetweenStops == 0)
                    ThrowIfStopped(stop);
                const int i = cuts[c].piece;
                points.clear();
                for (; c < cuts.size() && cuts[c].piece == i; ++c) points.push_back(cuts[c].point);
                if (pieces[i].curve >= 0)
                    crossed[pieces[i].curve] = true;
                SplitPiece(pieces[i], points, parts);
                partsEnd.push_back(static_cast<uint32_t>(parts.size()));
            }
        }
        const std::size_t before = pieces.size(), after = before + parts.size() - partsEnd.size();
        // Where each of the first round's pieces went, for the next round.
        const bool recording = round == 0 && firstRound.nearComplete;
        if (recording)
            firstRound.first.assign(before + 1, 0);
        pieces.resize(after);
        fresh.assign(after, false);
        std::size_t write = after, c = cuts.size(), cut = partsEnd.size(), loop = loopStart.size();
        for (std::size_t i = before; i-- > 0;) {
            if (i % kStepsBetweenStops == 0)
                ThrowIfStopped(stop);
            while (c > 0 && cuts[c - 1].piece > static_cast<int>(i)) --c;
            if (c > 0 && cuts[c - 1].piece == static_cast<int>(i)) {
                const std::size_t end = partsEnd[--cut], begin = cut > 0 ? partsEnd[cut - 1] : 0;
                write -= end - begin;
                std::copy(parts.begin() + begin, parts.begin() + end, pieces.begin() + write);
                std::fill(fresh.begin() + write, fresh.begin() + write + (end - begin), true);
            } else {
                pieces[--write] = pieces[i];
            }
            if (recording)
                firstRound.first[i] = static_cast<uint32_t>(write);
            if (loop > 0 && loopStart[loop - 1] == i)
                loopStart[--loop] = static_cast<uint32_t>(write);
        }
        if (recording)
            firstRound.first[before] = static_cast<uint32_t>(after);
    }
    BigVector<bool>().swap(fresh);
    const std::size_t n = pieces.size();

    // The map's vertices: the pieces' ends, found by sorting their points,
    // so that they are numbered in order of x and then of y. Subpaths that
    // meet at one make one connected part of the map.
    BigVector<int> loopParent(loopStart.size());
    std::iota(loopParent.begin(), loopParent.end(), 0);
    auto loopOf = [&](std::size_t piece) {
        return static_cast<int>(std::upper_bound(loopStart.begin(), loopStart.end(), static_cast<uint32_t>(piece)) - loopStart.begin()) - 1;
    };
    // After the last piece of subpath l.
    auto loopEnd = [&](std::size_t l) { return l + 1 < loopStart.size() ? std::size_t{loopStart[l + 1]} : n; };
    BigVector<PathPoint> vertices;
    BigVector<int> pieceFrom(n), pieceTo(n);
    {
        // Every piece starts where the one before it in its subpath ends
        // (the first where the last ends), so that the pieces' starts alone
        // are the vertices; else all their ends are sorted.
        bool chained = true;
        for (std::size_t l = 0; l < loopStart.size() && chained; ++l) {
            const std::size_t first = loopStart[l], end = loopEnd(l);
            for (std::size_t i = first; i < end && chained; ++i) chained = pieces[i].b == pieces[i + 1 < end ? i + 1 : first].a;
        }
        const std::size_t count = chained ? n : 2 * n;
        // End k: the start of piece k, or (not chained) end k % 2 of piece k / 2.
        auto pointOf = [&](std::size_t k) { return chained ? pieces[k].a : ((k & 1) ? pieces[k / 2].b : pieces[k / 2].a); };
        const bool oneLoop = loopStart.size() == 1;
        int loopHere = 0;
        auto place = [&](std::size_t k, bool first) {
            if (first)
                vertices.push_back(pointOf(k));
            const int vertex = static_cast<int>(vertices.size() - 1);
            const std::size_t piece = chained ? k : k / 2;
            (!chained && (k & 1) ? pieceTo : pieceFrom)[piece] = vertex;
            if (oneLoop)
                return;
            const int loop = Find(loopParent, loopOf(piece));
            if (first)
                loopHere = loop;
            else if (loop != loopHere)
                loopParent[loop] = loopHere = Find(loopParent, loopHere);
        };
        BigVector<uint64_t> packed;
        int indexBits = 0;
        if (SortPointsPacked(count, pointOf, packed, indexBits)) {
            const uint64_t mask = (uint64_t{1} << indexBits) - 1;
            for (std::size_t k = 0; k < count; ++k)
                place(static_cast<std::size_t>(packed[k] & mask), k == 0 || (packed[k] >> indexBits) != (packed[k - 1] >> indexBits));
        } else {
            // The sign bits flipped, so that the keys are in the order of the points.
            auto keyOf = [](PathPoint p) {
                return uint64_t{static_cast<uint32_t>(p.x) ^ 0x80000000u} << 32 | (static_cast<uint32_t>(p.y) ^ 0x80000000u);
            };
            BigVector<std::pair<uint64_t, uint32_t>> ends(count);
            for (std::size_t k = 0; k < count; ++k) ends[k] = {keyOf(pointOf(k)), static_cast<uint32_t>(k)};
            SortByKey(ends);
            for (std::size_t k = 0; k < count; ++k) place(ends[k].second, k == 0 || ends[k].first != ends[k - 1].first);
        }
        if (chained) {
            for (std::size_t l = 0; l < loopStart.size(); ++l) {
                const std::size_t first = loopStart[l], end = loopEnd(l);
                for (std::size_t i = first; i < end; ++i) pieceTo[i] = pieceFrom[i + 1 < end ? i + 1 : first];
            }
        }
    }
    const std::size_t vertexCount = vertices.size();

    // The map's edges: one a piece (edge e is piece e), except that pieces
    // along the same stretch share the edge of the first of them (edgeOf),
    // whose multiplicity counts how many more times the path runs along it
    // from its start to its end than back. Half-edge 2e runs from pieceFrom[e]
    // to pieceTo[e], 2e + 1 back.
    const std::size_t halfCount = 2 * n;
    auto origin = [&](std::size_t h) { return (h & 1) ? pieceTo[h / 2] : pieceFrom[h / 2]; };
    auto target = [&](std::size_t h) { return (h & 1) ? pieceFrom[h / 2] : pieceTo[h / 2]; };
    BigVector<int> edgeOf, multiplicity;  // empty while no two pieces share an edge
    BigVector<bool> shared;
    auto live = [&](std::size_t e) { return edgeOf.empty() || edgeOf[e] == static_cast<int>(e); };
    auto multiplicityOf = [&](std::size_t e) { return multiplicity.empty() ? 1 : multiplicity[e]; };

    // The lowest vertex (least x, then least y: the least number) of each
    // connected part of the map, in that order: the least of its subpaths'.
    BigVector<int> lowest;
    {
        BigVector<int> lowestOf(loopStart.size(), std::numeric_limits<int>::max());
        for (std::size_t l = 0; l < loopStart.size(); ++l) {
            const std::size_t end = loopEnd(l);
            int& low = lowestOf[static_cast<std::size_t>(Find(loopParent, static_cast<int>(l)))];
            for (std::size_t i = loopStart[l]; i < end; ++i) low = std::min(low, pieceFrom[i]);
        }
        for (const int low : lowestOf) {
            if (low != std::numeric_limits<int>::max())
                lowest.push_back(low);
        }
        std::sort(lowest.begin(), lowest.end());
    }

    // Each vertex's outgoing half-edges in order of angle.
    BigVector<int> aroundFirst(vertexCount + 1, 0), aroundList(halfCount);
    for (std::size_t h = 0; h < halfCount; ++h) ++aroundFirst[static_cast<std::size_t>(origin(h)) + 1];
    std::partial_sum(aroundFirst.begin(), aroundFirst.end(), aroundFirst.begin());
    {
        BigVector<int> next(aroundFirst.begin(), aroundFirst.end() - 1);
        for (std::size_t h = 0; h < halfCount; ++h) aroundList[next[origin(h)]++] = static_cast<int>(h);
    }
    // The half-edges leaving vertex v.
    auto around = [&](std::size_t v) {
        return std::span<int>(aroundList.data() + aroundFirst[v], static_cast<std::size_t>(aroundFirst[v + 1] - aroundFirst[v]));
    };
    // Two half-edges are in order either way round, unless they run along
    // the same stretch or leave a part's lowest vertex (see outerHalf).
    for (std::size_t v = 0, nextLowest = 0; v < vertexCount; ++v) {
        if (v % kStepsBetweenStops == 0)
            ThrowIfStopped(stop);
        const std::span<int> list = around(v);
        const bool lowestHere = nextLowest < lowest.size() && lowest[nextLowest] == static_cast<int>(v);
        nextLowest += lowestHere;
        if (list.size() > 2 || (list.size() == 2 && (lowestHere || target(list[0]) == target(list[1])))) {
            const PathPoint o = vertices[v];
            auto direction = [&](int h) {
                const PathPoint t = vertices[target(h)];
                return std::pair<int64_t, int64_t>{int64_t{t.x} - o.x, int64_t{t.y} - o.y};
            };
            auto lower = [](std::pair<int64_t, int64_t> d) { return d.second < 0 || (d.second == 0 && d.first < 0); };
            std::sort(list.begin(), list.end(), [&](int g, int h) {
                const auto dg = direction(g), dh = direction(h);
                if (lower(dg) != lower(dh))
                    return !lower(dg);
                const int64_t c = Cross(dg.first, dg.second, dh.first, dh.second);
                return c != 0 ? c > 0 : g < h;
            });
        }
        // Pieces along the same stretch leave v the same way, next to each
        // other in the order of their numbers: the first takes the others'
        // edges (looked at from the stretch's lower vertex only).
        for (std::size_t k = 0; k + 1 < list.size(); ++k) {
            const int g = list[k], h = list[k + 1];
            if (target(h) != target(g) || target(g) < static_cast<int>(v))
                continue;
            if (edgeOf.empty()) {
                edgeOf.resize(n);
                std::iota(edgeOf.begin(), edgeOf.end(), 0);
                multiplicity.assign(n, 1);
                shared.assign(n, false);
            }
            const int e = edgeOf[static_cast<std::size_t>(g / 2)], f = h / 2;
            edgeOf[f] = e;
            multiplicity[e] += pieceFrom[f] == pieceFrom[e] ? 1 : -1;
            shared[e] = shared[f] = true;
        }
    }
    // The half-edges of the edges that were taken are dropped from the lists.
    if (!edgeOf.empty()) {
        std::size_t kept = 0;
        for (std::size_t v = 0; v < vertexCount; ++v) {
            const int from = aroundFirst[v];
            aroundFirst[v] = static_cast<int>(kept);
            for (int k = from; k < aroundFirst[v + 1]; ++k) {
                if (live(static_cast<std::size_t>(aroundList[k] / 2)))
                    aroundList[kept++] = aroundList[k];
            }
        }
        aroundFirst[vertexCount] = static_cast<int>(kept);
    }
    // The half-edge before each around its origin, the last before the first.
    BigVector<int> before(halfCount);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const std::span<int> list = around(v);
        for (std::size_t k = 0; k < list.size(); ++k) before[list[k]] = list[(k + list.size() - 1) % list.size()];
    }
    // Outside a part, the region on the left of its lowest vertex's last
    // half-edge before those pointing below it.
    BigVector<int> outerHalf(lowest.size());
    for (std::size_t k = 0; k < lowest.size(); ++k) {
        const PathPoint p = vertices[static_cast<std::size_t>(lowest[k])];
        const std::span<int> list = around(static_cast<std::size_t>(lowest[k]));
        std::size_t at = 0;
        while (at < list.size()) {
            const PathPoint t = vertices[target(list[at])];
            if (t.y < p.y || (t.y == p.y && t.x < p.x))
                break;
            ++at;
        }
        outerHalf[k] = list[at == 0 ? list.size() - 1 : at - 1];
    }
    // From here on only each vertex's number of edges is asked for.
    BigVector<int>().swap(aroundList);
    auto degree = [&](std::size_t v) { return aroundFirst[v + 1] - aroundFirst[v]; };

    // The regions: each the walk that keeps it on its left, from its first half-edge.
    BigVector<int> face(halfCount, -1), faceStart;
    for (std::size_t start = 0; start < halfCount; ++start) {
        if (start % kStepsBetweenStops == 0)
            ThrowIfStopped(stop);
        if (face[start] >= 0 || !live(start / 2))
            continue;
        const int f = static_cast<int>(faceStart.size());
        std::size_t h = start;
        do {
            face[h] = f;
            h = static_cast<std::size_t>(before[h ^ 1]);
        } while (face[h] < 0);
        faceStart.push_back(static_cast<int>(start));
    }
    const std::size_t faceCount = faceStart.size();

    // Outside a part, the winding number is that of the region just above
    // its lowest vertex p (toward -y), seen just left of p, where no edge of
    // the part reaches: the region over the nearest edge below p of the
    // parts further left, whose regions already have theirs, or 0 where no
    // edge lies below p. The edges that span the line just left of p (not
    // upright ones) are held in order of their y there, which the sweep
    // from left to right keeps as edges of a planar map do not cross.
    auto leftEnd = [&](int e) { return vertices[pieceFrom[e]].x < vertices[pieceTo[e]].x ? pieceFrom[e] : pieceTo[e]; };
    auto rightEnd = [&](int e) { return vertices[pieceFrom[e]].x < vertices[pieceTo[e]].x ? pieceTo[e] : pieceFrom[e]; };
    // Whether edge e lies below edge f where both span the sweep: at the
    // left end of the one that starts further right (or, where both start
    // there, along them).
    auto below = [&](int e, int f) {
        if (e == f)
            return false;
        const bool eProbes = vertices[leftEnd(e)].x >= vertices[leftEnd(f)].x;
        const int probe = eProbes ? e : f, line = eProbes ? f : e;
        const PathPoint a = vertices[leftEnd(line)], b = vertices[rightEnd(line)];
        int o = Orient(a, b, vertices[leftEnd(probe)]);
        if (o == 0)
            o = Orient(a, b, vertices[rightEnd(probe)]);
        if (o == 0)
            return e < f;
        // o > 0: the probe's edge lies above (greater y) the line's.
        return eProbes ? o < 0 : o > 0;
    };
    struct Key {
        int edge;  // -1 for the point
        PathPoint point;
    };
    auto less = [&](const Key& k, const Key& l) {
        if (k.edge >= 0 && l.edge >= 0)
            return below(k.edge, l.edge);
        // An edge against a point: no edge of another part runs through it.
        const bool edgeFirst = k.edge >= 0;
        const int e = edgeFirst ? k.edge : l.edge;
        const PathPoint p = edgeFirst ? l.point : k.point;
        const int o = Orient(vertices[leftEnd(e)], vertices[rightEnd(e)], p);
        return edgeFirst ? o > 0 : o < 0;
    };
    std::set<Key, decltype(less)> spanning(less);
    // Only the edges that span the line just left of some part's lowest
    // vertex are held (none where the map is in one part).
    BigVector<int32_t> queryX;
    if (lowest.size() > 1) {
        for (const int low : lowest) queryX.push_back(vertices[low].x);
    }
    BigVector<int> byLeft, byRight;
    for (std::size_t e = 0; e < n && lowest.size() > 1; ++e) {
        if (!live(e))
            continue;
        const int32_t l = vertices[leftEnd(static_cast<int>(e))].x, r = vertices[rightEnd(static_cast<int>(e))].x;
        const auto q = std::upper_bound(queryX.begin(), queryX.end(), l);
        if (l != r && q != queryX.end() && *q <= r) {
            byLeft.push_back(static_cast<int>(e));
            byRight.push_back(static_cast<int>(e));
        }
    }
    std::sort(byLeft.begin(), byLeft.end(), [&](int e, int f) { return vertices[leftEnd(e)].x < vertices[leftEnd(f)].x; });
    std::sort(byRight.begin(), byRight.end(), [&](int e, int f) { return vertices[rightEnd(e)].x < vertices[rightEnd(f)].x; });
    std::size_t added = 0, removed = 0;
    BigVector<std::set<Key, decltype(less)>::iterator> held(lowest.size() > 1 ? n : 0, spanning.end());

    constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();
    BigVector<int64_t> winding(faceCount, kUnset);
    BigVector<int> queue;
    for (std::size_t next = 0; next < lowest.size(); ++next) {
        if (next % kStepsBetweenStops == 0)
            ThrowIfStopped(stop);
        const int low = lowest[next];
        const PathPoint p = vertices[low];
        // The sweep just left of p: the edges with left end x < p.x <= right end x.
        for (; removed < byRight.size() && vertices[rightEnd(byRight[removed])].x < p.x; ++removed) {
            auto& it = held[static_cast<std::size_t>(byRight[removed])];
            if (it != spanning.end()) {
                spanning.erase(it);
                it = spanning.end();
            }
        }
        for (; added < byLeft.size() && vertices[leftEnd(byLeft[added])].x < p.x; ++added) {
            const int e = byLeft[added];
            if (vertices[rightEnd(e)].x >= p.x)
                held[static_cast<std::size_t>(e)] = spanning.insert(Key{e, {}}).first;
        }
        int64_t outside = 0;
        auto above = spanning.lower_bound(Key{-1, p});
        if (above != spanning.begin()) {
            const int e = std::prev(above)->edge;
            // Half-edge 2e runs from u to v with its region on its left (y up), the side of greater y
            // where u is the left end.
            const int h = pieceFrom[e] == leftEnd(e) ? 2 * e : 2 * e + 1;
            outside = winding[face[h]] == kUnset ? 0 : winding[face[h]];
        }
        const int outer = face[outerHalf[next]];
        if (winding[outer] != kUnset)
            continue;
        winding[outer] = outside;
        queue.assign(1, outer);
        // Each region found gives its number to the regions across its
        // edges, walked round from its first half-edge again.
        for (std::size_t steps = 0; !queue.empty();) {
            const int f = queue.back();
            queue.pop_back();
            const std::size_t start = static_cast<std::size_t>(faceStart[static_cast<std::size_t>(f)]);
            std::size_t h = start;
            do {
                if (++steps % kStepsBetweenStops == 0)
                    ThrowIfStopped(stop);
                const int g = face[h ^ 1];
                if (winding[g] == kUnset) {
                    const int64_t m = multiplicityOf(h / 2);
                    winding[g] = winding[f] - ((h & 1) ? -m : m);
                    queue.push_back(g);
                }
                h = static_cast<std::size_t>(before[h ^ 1]);
            } while (h != start);
        }
    }
    bool differs = false;
    for (int64_t& w : winding) {
        if (w == kUnset)
            w = 0;
        differs = differs || ((w != 0) != ((w & 1) != 0));
    }
    if (!differs)
        return FillRegionResult::Unchanged;

    // The kept edges, each with its filled region on its left (y up), whole
    // curves where nothing crosses them.
    auto inside = [&](std::size_t h) { return winding[face[h]] != 0; };
    BigVector<bool> whole(curves.size(), false);
    BigVector<std::size_t> curveFirstPiece(curves.size(), n);
    for (std::size_t i = n; i-- > 0;) {
        if (pieces[i].curve >= 0)
            curveFirstPiece[pieces[i].curve] = i;
    }
    for (std::size_t c = 0; c < curves.size(); ++c) {
        const std::size_t first = curveFirstPiece[c];
        bool intact = !crossed[c] && first < n;
        for (std::size_t i = first; intact && i < n && pieces[i].curve == static_cast<int>(c); ++i)
            intact = (shared.empty() || !shared[i]) && (i == first || degree(static_cast<std::size_t>(pieceFrom[i])) == 2);
        whole[c] = intact;
    }
    // A kept edge from vertex start to end: straight (curve -1) or a whole
    // curve, 2 c for curve c the way it runs and 2 c + 1 the other way.
    struct Kept {
        int start, end, curve;
    };
    BigVector<Kept> kept;
    BigVector<bool> done(n, false);
    for (std::size_t e = 0; e < n; ++e) {
        if (done[e] || !live(e))
            continue;
        const bool inLeft = inside(2 * e), inRight = inside(2 * e + 1);
        if (inLeft == inRight)
            continue;
        const int curve = pieces[e].curve;
        if (curve >= 0 && whole[curve]) {
            // The curve's pieces all run along it one way, from its first
            // piece's start to its last one's end.
            std::size_t last = curveFirstPiece[curve];
            for (std::size_t i = last; i < n && pieces[i].curve == curve; ++i) {
                done[i] = true;
                last = i;
            }
            int start = pieceFrom[curveFirstPiece[curve]], end = pieceTo[last];
            if (!inLeft)
                std::swap(start, end);
            kept.push_back({start, end, 2 * curve + (inLeft ? 0 : 1)});
            continue;
        }
        const int from = inLeft ? pieceFrom[e] : pieceTo[e], to = inLeft ? pieceTo[e] : pieceFrom[e];
        kept.push_back({from, to, -1});
    }
    // What the chaining does not ask for is returned (for the arrays after it).
    BigVector<int>().swap(before);
    BigVector<int>().swap(face);
    BigVector<int64_t>().swap(winding);
    BigVector<bool>().swap(done);
    BigVector<int>().swap(pieceFrom);
    BigVector<int>().swap(pieceTo);
    BigVector<int>().swap(aroundFirst);

    // Chained into figures: around every vertex as many kept edges leave as arrive.
    // The kept edges leaving vertex v, from leaveFirst[v] to leaveEnd[v] in
    // leaving, the first kept last: the ones taken are dropped from the end.
    BigVector<int> leaveFirst(vertexCount + 1, 0), leaving(kept.size());
    for (const Kept& k : kept) ++leaveFirst[static_cast<std::size_t>(k.start) + 1];
    std::partial_sum(leaveFirst.begin(), leaveFirst.end(), leaveFirst.begin());
    BigVector<int> leaveEnd(leaveFirst.begin(), leaveFirst.end() - 1);
    for (std::size_t k = kept.size(); k-- > 0;) leaving[static_cast<std::size_t>(leaveEnd[kept[k].start]++)] = static_cast<int>(k);
    BigVector<bool> used(kept.size(), false);
    boundary.reserve(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        int current = static_cast<int>(k);
        while (current >= 0 && !used[current]) {
            used[current] = true;
            const Kept& edge = kept[current];
            if (edge.curve < 0) {
                boundary.push_back({vertices[edge.start], {}, vertices[edge.end], false});
            } else {
                boundary.push_back(curves[edge.curve / 2]);
                if (edge.curve & 1)
                    std::swap(boundary.back().from, boundary.back().to);
            }
            const int v = kept[current].end;
            int& end = leaveEnd[v];
            while (end > leaveFirst[v] && used[leaving[end - 1]]) --end;
            current = end > leaveFirst[v] ? leaving[end - 1] : -1;
        }
    }
    return FillRegionResult::Cut;
}

#include "Tessel/import/svg/svg_fill_regions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <utility>

// The cut works on whole twips with exact integer tests: coordinates within
// 2^28 give differences within 2^29 and cross products within 2^59, and a
// crossing point is found in 128 bits and rounded to the nearest twip. The
// regions come from the cut's planar map (each vertex's edges in order of
// their angle), so the kept edges always close up, whatever the rounding.
// A region's winding number is carried from region to region across the
// edges, starting outside each connected part of the map with the winding
// number there of all the other parts.

namespace {

using Int128 = __int128;

// A path whose cut needs more points or pieces than these, or more rounds
// of cutting, is left as it is.
constexpr std::size_t kMaxCutPoints = std::size_t{1} << 16;
constexpr std::size_t kMaxCutPieces = 4 * kMaxFillRegionPieces;
constexpr int kMaxCutRounds = 8;
// The most pairs of pieces looked at over all rounds, and the most edges
// looked at to find the winding numbers outside the map's parts: bounds on
// the work of one path.
constexpr std::size_t kMaxPairTests = std::size_t{1} << 23;
constexpr std::size_t kMaxRayTests = std::size_t{1} << 24;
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

bool WithinBox(PathPoint a, PathPoint b, PathPoint p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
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

void CutCurve(const FillEdge& curve, int index, std::vector<Piece>& pieces)
{
    const PathPoint p0 = curve.from, c = curve.control, p2 = curve.to;
    // A quadratic piece of a t-span h strays at most |p0 - 2c + p2| h^2 / 4 from its chord.
    const double ddx = double(p0.x) - 2.0 * c.x + p2.x, ddy = double(p0.y) - 2.0 * c.y + p2.y;
    const double stray = std::hypot(ddx, ddy) / 4.0;
    const int n = static_cast<int>(std::clamp(std::ceil(std::sqrt(stray / kFlatness)), 1.0, double(kMaxCurvePieces)));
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

// Adds the points where each of the two pieces is to be cut because the
// other crosses, touches or runs along it.
void CutPair(int i, const Piece& p, int j, const Piece& q, std::vector<Cut>& cuts)
{
    const int o1 = Orient(p.a, p.b, q.a), o2 = Orient(p.a, p.b, q.b);
    const int o3 = Orient(q.a, q.b, p.a), o4 = Orient(q.a, q.b, p.b);
    if (o1 * o2 < 0 && o3 * o4 < 0) {
        const PathPoint x = CrossingPoint(p.a, p.b, q.a, q.b);
        cuts.push_back({i, x});
        cuts.push_back({j, x});
        return;
    }
    auto add = [&cuts](int index, const Piece& piece, PathPoint point) {
        if (!(point == piece.a) && !(point == piece.b) && WithinBox(piece.a, piece.b, point))
            cuts.push_back({index, point});
    };
    if (o1 == 0)
        add(i, p, q.a);
    if (o2 == 0)
        add(i, p, q.b);
    if (o3 == 0)
        add(j, q, p.a);
    if (o4 == 0)
        add(j, q, p.b);
}

// The cut points of every piece, found among the pairs whose boxes meet in
// order of their left sides; cuts stays empty when no piece is cut. False
// when there are too many, or too many pairs to look at.
bool FindCuts(const std::vector<Piece>& pieces, std::vector<std::vector<PathPoint>>& cuts, std::size_t& pairTests)
{
    const std::size_t n = pieces.size();
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    auto left = [&](int i) { return std::min(pieces[i].a.x, pieces[i].b.x); };
    std::sort(order.begin(), order.end(), [&](int i, int j) { return left(i) < left(j); });
    std::vector<Cut> found;
    for (std::size_t oi = 0; oi < n; ++oi) {
        const int i = order[oi];
        const Piece& p = pieces[i];
        const int32_t right = std::max(p.a.x, p.b.x);
        const int32_t top = std::min(p.a.y, p.b.y), bottom = std::max(p.a.y, p.b.y);
        for (std::size_t oj = oi + 1; oj < n && left(order[oj]) <= right; ++oj) {
            if (++pairTests > kMaxPairTests)
                return false;
            const int j = order[oj];
            const Piece& q = pieces[j];
            if (std::max(q.a.y, q.b.y) < top || std::min(q.a.y, q.b.y) > bottom)
                continue;
            CutPair(i, p, j, q, found);
            if (found.size() > kMaxCutPoints)
                return false;
        }
    }
    if (!found.empty()) {
        cuts.assign(n, {});
        for (const Cut& cut : found) cuts[cut.piece].push_back(cut.point);
    }
    return true;
}

// The piece cut at the points, in order along it.
void SplitPiece(const Piece& piece, std::vector<PathPoint>& points, std::vector<Piece>& out)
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

// An edge of the cut: its ends (vertex numbers), how many more times the
// path runs from u to v than from v to u, how many pieces lie along it, and
// the first of them.
struct Edge {
    int u, v;
    int64_t multiplicity;
    int pieces;
    int piece;
};

int Find(std::vector<int>& parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

}  // namespace

bool NonZeroFillBoundary(const std::vector<std::vector<FillEdge>>& subpaths, std::vector<FillEdge>& boundary)
{
    boundary.clear();
    // The path as straight pieces, each subpath closed.
    std::vector<Piece> pieces;
    std::vector<FillEdge> curves;
    int loops = 0;
    for (const auto& subpath : subpaths) {
        const std::size_t before = pieces.size();
        for (const FillEdge& edge : subpath) {
            if (edge.curved) {
                curves.push_back(edge);
                CutCurve(edge, static_cast<int>(curves.size() - 1), pieces);
            } else if (!(edge.from == edge.to)) {
                pieces.push_back({edge.from, edge.to, -1});
            }
            if (pieces.size() > kMaxFillRegionPieces)
                return false;
        }
        if (!subpath.empty() && !(subpath.back().to == subpath.front().from))
            pieces.push_back({subpath.back().to, subpath.front().from, -1});
        loops += pieces.size() > before;
    }
    if (pieces.size() > kMaxFillRegionPieces)
        return false;
    if (pieces.size() < 2)
        return false;
    // One subpath that neither crosses nor touches itself (nothing to cut, no
    // point passed twice) is a simple polygon, whose regions wind -1, 0 or 1:
    // most paths are, and they are told apart without building the map.
    std::size_t pairTests = 0;
    std::vector<std::vector<PathPoint>> firstCuts;
    const bool foundFirst = loops == 1;
    if (foundFirst) {
        if (!FindCuts(pieces, firstCuts, pairTests))
            return false;
        if (firstCuts.empty()) {
            std::vector<PathPoint> starts;
            starts.reserve(pieces.size());
            for (const Piece& piece : pieces) starts.push_back(piece.a);
            std::sort(starts.begin(), starts.end(),
                      [](PathPoint p, PathPoint q) { return p.x != q.x ? p.x < q.x : p.y < q.y; });
            if (std::adjacent_find(starts.begin(), starts.end()) == starts.end())
                return false;
        }
    }

    // The pieces cut where they cross, touch or run along one another, again
    // and again: a crossing point rounded to whole twips moves the pieces
    // through it a little, which may make them cross others. The map is
    // planar once a round finds nothing to cut.
    std::vector<bool> crossed(curves.size(), false);
    for (int round = 0;; ++round) {
        if (round == kMaxCutRounds)
            return false;
        std::vector<std::vector<PathPoint>> cuts;
        if (round == 0 && foundFirst)
            cuts.swap(firstCuts);
        else if (!FindCuts(pieces, cuts, pairTests))
            return false;
        if (cuts.empty())
            break;
        std::vector<Piece> next;
        next.reserve(pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (cuts[i].empty()) {
                next.push_back(pieces[i]);
                continue;
            }
            if (pieces[i].curve >= 0)
                crossed[pieces[i].curve] = true;
            SplitPiece(pieces[i], cuts[i], next);
        }
        pieces.swap(next);
        if (pieces.size() > kMaxCutPieces)
            return false;
    }
    const std::size_t n = pieces.size();

    // The map's vertices and edges; pieces along the same stretch share an edge.
    std::vector<PathPoint> vertices;
    std::unordered_map<uint64_t, int> vertexOf;
    auto vertex = [&](PathPoint p) {
        const uint64_t key = uint64_t{static_cast<uint32_t>(p.x)} << 32 | static_cast<uint32_t>(p.y);
        const auto [it, added] = vertexOf.emplace(key, static_cast<int>(vertices.size()));
        if (added)
            vertices.push_back(p);
        return it->second;
    };
    std::vector<Edge> edges;
    std::unordered_map<uint64_t, int> edgeOf;
    std::vector<int> pieceEdge(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        const int u = vertex(pieces[i].a), v = vertex(pieces[i].b);
        const uint64_t key = uint64_t(std::min(u, v)) << 32 | uint64_t(std::max(u, v));
        const auto [it, added] = edgeOf.emplace(key, static_cast<int>(edges.size()));
        if (added)
            edges.push_back({u, v, 0, 0, static_cast<int>(i)});
        Edge& edge = edges[it->second];
        edge.multiplicity += edge.u == u ? 1 : -1;
        ++edge.pieces;
        pieceEdge[i] = it->second;
    }

    // Each vertex's outgoing half-edges in order of angle (half-edge 2e runs
    // from edges[e].u to .v, 2e + 1 back).
    const std::size_t vertexCount = vertices.size();
    const std::size_t halfCount = 2 * edges.size();
    auto origin = [&](std::size_t h) { return (h & 1) ? edges[h / 2].v : edges[h / 2].u; };
    auto target = [&](std::size_t h) { return (h & 1) ? edges[h / 2].u : edges[h / 2].v; };
    std::vector<std::vector<int>> around(vertexCount);
    for (std::size_t h = 0; h < halfCount; ++h) around[origin(h)].push_back(static_cast<int>(h));
    std::vector<int> position(halfCount);
    for (auto& list : around) {
        if (list.empty())
            continue;
        const PathPoint o = vertices[origin(list.front())];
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
        for (std::size_t k = 0; k < list.size(); ++k) position[list[k]] = static_cast<int>(k);
    }

    // The regions: each the walk that keeps it on its left.
    std::vector<int> face(halfCount, -1);
    int faceCount = 0;
    for (std::size_t start = 0; start < halfCount; ++start) {
        if (face[start] >= 0)
            continue;
        std::size_t h = start;
        do {
            face[h] = faceCount;
            const std::size_t twin = h ^ 1;
            const std::vector<int>& list = around[origin(twin)];
            h = static_cast<std::size_t>(list[(position[twin] + list.size() - 1) % list.size()]);
        } while (face[h] < 0);
        ++faceCount;
    }
    std::vector<std::vector<int>> faceEdges(faceCount);
    for (std::size_t h = 0; h < halfCount; ++h) faceEdges[face[h]].push_back(static_cast<int>(h));

    // The connected parts of the map and the lowest vertex of each (least x, then least y).
    std::vector<int> parent(vertexCount);
    std::iota(parent.begin(), parent.end(), 0);
    for (const Edge& edge : edges) parent[Find(parent, edge.u)] = Find(parent, edge.v);
    std::vector<int> part(vertexCount);
    std::unordered_map<int, int> lowest;
    for (std::size_t v = 0; v < vertexCount; ++v) {
        part[v] = Find(parent, static_cast<int>(v));
        if (around[v].empty())
            continue;
        const auto [it, added] = lowest.emplace(part[v], static_cast<int>(v));
        const PathPoint p = vertices[v], q = vertices[it->second];
        if (!added && (p.x < q.x || (p.x == q.x && p.y < q.y)))
            it->second = static_cast<int>(v);
    }

    if (lowest.size() * edges.size() > kMaxRayTests)
        return false;
    constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();
    std::vector<int64_t> winding(faceCount, kUnset);
    std::vector<int> queue;
    for (const auto& [root, low] : lowest) {
        // Outside this part: the winding number there of every other part,
        // along a ray from its lowest vertex toward -x.
        const PathPoint p = vertices[low];
        int64_t outside = 0;
        for (const Edge& edge : edges) {
            if (part[edge.u] == root)
                continue;
            const PathPoint a = vertices[edge.u], b = vertices[edge.v];
            if (a.y <= p.y && p.y < b.y && Orient(a, b, p) < 0)
                outside -= edge.multiplicity;
            else if (b.y <= p.y && p.y < a.y && Orient(a, b, p) > 0)
                outside += edge.multiplicity;
        }
        // The region outside is on the left of the lowest vertex's last
        // half-edge before those pointing below it.
        const std::vector<int>& list = around[low];
        std::size_t k = 0;
        while (k < list.size()) {
            const PathPoint t = vertices[target(list[k])];
            if (t.y < p.y || (t.y == p.y && t.x < p.x))
                break;
            ++k;
        }
        const int outer = face[list[k == 0 ? list.size() - 1 : k - 1]];
        if (winding[outer] != kUnset)
            continue;
        winding[outer] = outside;
        queue.assign(1, outer);
        while (!queue.empty()) {
            const int f = queue.back();
            queue.pop_back();
            for (const int h : faceEdges[f]) {
                const int g = face[h ^ 1];
                if (winding[g] != kUnset)
                    continue;
                const int64_t m = edges[h / 2].multiplicity;
                winding[g] = winding[f] - ((h & 1) ? -m : m);
                queue.push_back(g);
            }
        }
    }
    bool differs = false;
    for (int64_t& w : winding) {
        if (w == kUnset)
            w = 0;
        differs = differs || ((w != 0) != ((w & 1) != 0));
    }
    if (!differs)
        return false;

    // The kept edges, each with its filled region on its left (y up), whole
    // curves where nothing crosses them.
    auto inside = [&](std::size_t h) { return winding[face[h]] != 0; };
    std::vector<bool> whole(curves.size(), false);
    std::vector<std::size_t> curveFirstPiece(curves.size(), n);
    for (std::size_t i = n; i-- > 0;) {
        if (pieces[i].curve >= 0)
            curveFirstPiece[pieces[i].curve] = i;
    }
    for (std::size_t c = 0; c < curves.size(); ++c) {
        const std::size_t first = curveFirstPiece[c];
        bool intact = !crossed[c] && first < n;
        for (std::size_t i = first; intact && i < n && pieces[i].curve == static_cast<int>(c); ++i)
            intact = edges[pieceEdge[i]].pieces == 1 && (i == first || around[vertex(pieces[i].a)].size() == 2);
        whole[c] = intact;
    }
    struct Kept {
        FillEdge edge;
        int start, end;
    };
    std::vector<Kept> kept;
    std::vector<bool> done(edges.size(), false);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (done[e])
            continue;
        const bool inLeft = inside(2 * e), inRight = inside(2 * e + 1);
        if (inLeft == inRight)
            continue;
        const int curve = pieces[edges[e].piece].curve;
        if (curve >= 0 && whole[curve]) {
            // The curve's pieces all run along it one way (from u to v).
            FillEdge edge = curves[curve];
            for (std::size_t i = curveFirstPiece[curve]; i < n && pieces[i].curve == curve; ++i) done[pieceEdge[i]] = true;
            if (!inLeft)
                std::swap(edge.from, edge.to);
            kept.push_back({edge, vertex(edge.from), vertex(edge.to)});
            continue;
        }
        const int from = inLeft ? edges[e].u : edges[e].v, to = inLeft ? edges[e].v : edges[e].u;
        kept.push_back({{vertices[from], {}, vertices[to], false}, from, to});
    }

    // Chained into figures: around every vertex as many kept edges leave as arrive.
    std::vector<std::vector<int>> leaving(vertexCount);
    for (std::size_t k = kept.size(); k-- > 0;) leaving[kept[k].start].push_back(static_cast<int>(k));
    std::vector<bool> used(kept.size(), false);
    boundary.reserve(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        int current = static_cast<int>(k);
        while (current >= 0 && !used[current]) {
            used[current] = true;
            boundary.push_back(kept[current].edge);
            std::vector<int>& next = leaving[kept[current].end];
            while (!next.empty() && used[next.back()]) next.pop_back();
            current = next.empty() ? -1 : next.back();
        }
    }
    return true;
}

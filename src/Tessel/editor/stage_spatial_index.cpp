/*
 * Answers which stage objects may lie under a point or in a rectangle, giving candidates that the
 * caller must still test exactly. Each object gets a box generous enough for rounding, and the
 * boxes are packed into trees, one for each band of the stacking order. Moves and structure
 * changes are only recorded when reported; the next query applies them. An object whose box
 * changed goes on a loose list searched beside the trees, until that list grows long enough to
 * pack again. Point queries are walks whose state is kept in the index, so only one can run at a
 * time.
 */
#include "Tessel/editor/stage_spatial_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Tessel/editor/outline_geometry.h"

namespace {

// Entries a leaf holds and children an inner node holds.
constexpr std::uint32_t kNodeSize = 8;
// Entries in the topmost band; each band below holds four times as many.
constexpr std::size_t kFirstBand = 256;
// Matrices whose inverse is this far from orthogonal are not bounded: their
// objects are searched by every query.
constexpr double kMaxCondition = 64.0;
// The relative error of a float coefficient applied to a coordinate, with
// room to spare, and an absolute allowance for the ceilings of the mapping.
constexpr double kRelative = 1.0 / 65536.0;
constexpr double kAbsolute = 4.0;

// The most a coordinate can grow under the matrix: with x' = a * x + c * y, |x'| is at most (|a| +
// |c|) times the larger of |x| and |y|. Used to carry error bounds through a mapping.
double Norm(double a, double b, double c, double d) { return std::max(std::fabs(a) + std::fabs(c), std::fabs(b) + std::fabs(d)); }

}  // namespace

// Keeps a reference to root, which must outlive the index. The id from registration is what
// Rebuild writes into the nodes.
CStageSpatialIndex::CStageSpatialIndex(const CStageRoot& root) : m_root(root), m_id(RegisterStageWatcher(this)) {}

CStageSpatialIndex::~CStageSpatialIndex() { UnregisterStageWatcher(m_id); }

// Only notes the node; its box is recomputed at the next Update. A node may be noted twice without
// harm, since Renew lists a slot as loose only once. While a rebuild is pending the note is
// needless, as that reads everything afresh.
void CStageSpatialIndex::OnStageObjectMoved(CStageNode* node) {
    if (m_structureChanged) return;
    m_moved.push_back(node);
    // Many moves with no query between: packing again is cheaper.
    if (m_moved.size() > m_entries.size() + 64) {
        m_moved.clear();
        m_structureChanged = true;
    }
}

std::size_t CStageSpatialIndex::GetCount() {
    Update();
    return m_entries.size();
}

// Returns false, with everywhere set, when no reliable box can be given; every query then includes
// the object. The content bounds are stored before any such exit, because Update compares them to
// notice a change.
bool CStageSpatialIndex::ComputeBox(Entry& entry) const {
    const auto* object = static_cast<const CStageObject*>(entry.node->item);
    const CAffineMatrix& matrix = object->matrix;
    entry.bounds = object->content->bounds;
    const CTwipsRect& b = entry.bounds;
    // What culling and the marquee compare: the bounds mapped forward.
    CTwipsRect shown;
    TransformRect(shown, b, matrix);
    Box box{double(shown.xmin), double(shown.ymin), double(shown.xmax), double(shown.ymax)};

    // What the hit tests accept: points whose image under the stored inverse
    // lies in the bounds. Map the bounds back by the exact inverse of that
    // inverse, then allow for the rounding on both ways.
    CAffineMatrix inverse;
    matrix.Invert(inverse);
    const double ia = inverse.a, ib = inverse.b, ic = inverse.c, id = inverse.d;
    const double det = ia * id - ib * ic;
    // Set before the early exits and cleared only at the end, so each failure leaves the entry
    // marked.
    entry.everywhere = true;
    if (!std::isfinite(det) || det == 0.0) return false;
    const double fa = id / det, fb = -ib / det, fc = -ic / det, fd = ia / det;
    const double ftx = -(fa * inverse.tx + fc * inverse.ty), fty = -(fb * inverse.tx + fd * inverse.ty);
    const double normInverse = Norm(ia, ib, ic, id), normForward = Norm(fa, fb, fc, fd);
    // A uniform scale gives 1 and a 45 degree rotation 2. Scaling one axis by 1 and the other by
    // 100 gives 100, which is over the limit, so such an object is searched everywhere.
    const double condition = normInverse * normForward;
    if (!std::isfinite(condition) || condition > kMaxCondition) return false;
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const double lx : {double(b.xmin), double(b.xmax)}) {
        for (const double ly : {double(b.ymin), double(b.ymax)}) {
            const double x = fa * lx + fc * ly + ftx, y = fb * lx + fd * ly + fty;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    const double magnitude = std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
    // For the identity matrix and coordinates up to 65536 this is 1 * (4 + 1) + 4 + 1 = 10.
    const double margin = normForward * (kAbsolute + normInverse) + kAbsolute + kRelative * magnitude;
    if (!std::isfinite(margin)) return false;
    // The final box covers both the forward-mapped bounds and the region the hit tests accept, so
    // one box serves rectangle and point queries alike.
    box.x0 = std::min(box.x0, x0 - margin);
    box.y0 = std::min(box.y0, y0 - margin);
    box.x1 = std::max(box.x1, x1 + margin);
    box.y1 = std::max(box.y1, y1 + margin);
    entry.box = box;
    entry.everywhere = false;
    return true;
}

// Reads the whole stage again and writes the watcher id into the root list, the layers and the
// objects. Objects without content get the id but no entry.
void CStageSpatialIndex::Rebuild() {
    m_entries.clear();
    m_loose.clear();
    m_moved.clear();
    m_slotOf.clear();
    m_boundsGeneration = StageContentBoundsGeneration();
    m_root.layers.watcher = m_id;
    std::uint64_t layerIndex = 0;
    for (const CStageNode* l = m_root.layers.next; l != &m_root.layers; l = l->next, ++layerIndex) {
        l->watcher = m_id;
        const auto* layer = static_cast<const CStageLayer*>(l->item);
        if (!layer) continue;
        layer->objects.watcher = m_id;
        std::uint64_t place = 0;
        for (CStageNode* o = layer->objects.next; o != &layer->objects; o = o->next, ++place) {
            o->watcher = m_id;
            const auto* object = static_cast<const CStageObject*>(o->item);
            if (!object || !object->content) continue;
            Entry entry{};
            entry.node = o;
            entry.layer = layer;
            // The layer index fills the high 32 bits and the place within the layer the low 32, so
            // comparing two numbers compares stacking: any object in layer 2 exceeds every object
            // in layer 1.
            entry.order = layerIndex << 32 | place;
            ComputeBox(entry);
            entry.loose = entry.everywhere;
            const auto slot = static_cast<std::uint32_t>(m_entries.size());
            if (entry.loose) m_loose.push_back(slot);
            m_entries.push_back(entry);
            m_slotOf.emplace_back(o, slot);
        }
    }
    // Sorted by node pointer so that Update can find a moved node's slot by binary search.
    std::sort(m_slotOf.begin(), m_slotOf.end());
    m_structureChanged = false;
    m_walkedSinceChange = false;
    Pack();
}

void CStageSpatialIndex::Pack() {
    ++m_builds;
    m_order.clear();
    m_tree.clear();
    m_bands.clear();
    // Entries that have a usable box leave the loose list and return to the trees. Those marked
    // everywhere stay loose.
    std::erase_if(m_loose, [&](std::uint32_t slot) {
        Entry& entry = m_entries[slot];
        entry.loose = entry.everywhere;
        return !entry.loose;
    });
    for (std::uint32_t slot = 0; slot < m_entries.size(); ++slot)
        if (!m_entries[slot].loose) m_order.push_back(slot);
    // Must precede the split: each band has to be a consecutive run of the stacking order, or
    // NextAtPoint could not finish one band before opening the next. 2000 entries give bands of
    // 256, 1024 and 720.
    SortByOrder(m_order, true);
    std::size_t size = kFirstBand;
    for (std::size_t start = 0; start < m_order.size(); start += size, size *= 4) {
        const std::size_t end = std::min(m_order.size(), start + size);
        // Read before BuildTree, which reorders this part of m_order by position and so loses the
        // stacking order.
        const std::uint64_t lowest = m_entries[m_order[end - 1]].order;
        m_bands.push_back({BuildTree(start, end), lowest});
    }
}

// Needs a non-empty range and returns the index of the root, which is the last node added. 100
// entries make 13 leaves, so 4 slices of up to 32 entries; the 13 leaves then get 2 parents and
// those a single root.
std::uint32_t CStageSpatialIndex::BuildTree(std::size_t start, std::size_t end) {
    // Sort-tile-recursive packing: vertical slices by centre x, each sorted
    // by centre y, cut into leaves.
    auto centreX = [&](std::uint32_t s) { return m_entries[s].box.x0 + m_entries[s].box.x1; };
    auto centreY = [&](std::uint32_t s) { return m_entries[s].box.y0 + m_entries[s].box.y1; };
    const auto first = m_order.begin() + static_cast<std::ptrdiff_t>(start);
    const std::size_t count = end - start;
    const std::size_t leaves = (count + kNodeSize - 1) / kNodeSize;
    const auto slices = static_cast<std::size_t>(std::ceil(std::sqrt(double(leaves))));
    const std::size_t perSlice = slices * kNodeSize;
    std::sort(first, first + static_cast<std::ptrdiff_t>(count),
              [&](std::uint32_t a, std::uint32_t b) { return centreX(a) < centreX(b); });
    for (std::size_t at = 0; at < count; at += perSlice) {
        std::sort(first + static_cast<std::ptrdiff_t>(at), first + static_cast<std::ptrdiff_t>(std::min(count, at + perSlice)),
                  [&](std::uint32_t a, std::uint32_t b) { return centreY(a) < centreY(b); });
    }
    auto grow = [](Box& into, const Box& box) {
        into.x0 = std::min(into.x0, box.x0);
        into.y0 = std::min(into.y0, box.y0);
        into.x1 = std::max(into.x1, box.x1);
        into.y1 = std::max(into.y1, box.y1);
    };
    std::size_t levelStart = m_tree.size();
    for (std::size_t at = start; at < end; at += kNodeSize) {
        const auto last = static_cast<std::uint32_t>(std::min(end, at + kNodeSize));
        // In a leaf, first and last index m_order; in an inner node they index m_tree.
        TreeNode node{m_entries[m_order[at]].box, static_cast<std::uint32_t>(at), last, true};
        for (std::size_t i = at + 1; i < last; ++i) grow(node.box, m_entries[m_order[i]].box);
        m_tree.push_back(node);
    }
    std::size_t levelEnd = m_tree.size();
    while (levelEnd - levelStart > 1) {
        // levelEnd is fixed while the parents are appended behind it, so the loop reads only the
        // level below.
        for (std::size_t at = levelStart; at < levelEnd; at += kNodeSize) {
            const auto last = static_cast<std::uint32_t>(std::min(levelEnd, at + kNodeSize));
            TreeNode node{m_tree[at].box, static_cast<std::uint32_t>(at), last, false};
            for (std::size_t i = at + 1; i < last; ++i) grow(node.box, m_tree[i].box);
            m_tree.push_back(node);
        }
        levelStart = levelEnd;
        levelEnd = m_tree.size();
    }
    return static_cast<std::uint32_t>(m_tree.size() - 1);
}

// Recomputes the box and moves the entry to the loose list. The tree keeps its old slot and box,
// and CollectTree passes over it there.
void CStageSpatialIndex::Renew(std::uint32_t slot) {
    Entry& entry = m_entries[slot];
    ComputeBox(entry);
    if (!entry.loose) {
        entry.loose = true;
        m_loose.push_back(slot);
    }
}

// Brings the index up to date before a search. A rebuild covers all else; otherwise changed
// content bounds and noted moves are renewed one by one.
void CStageSpatialIndex::Update() {
    if (m_structureChanged) {
        Rebuild();
        return;
    }
    const std::uint64_t generation = StageContentBoundsGeneration();
    if (generation != m_boundsGeneration) {
        m_boundsGeneration = generation;
        for (std::uint32_t slot = 0; slot < m_entries.size(); ++slot) {
            const Entry& entry = m_entries[slot];
            if (static_cast<const CStageObject*>(entry.node->item)->content->bounds != entry.bounds) Renew(slot);
        }
    }
    for (CStageNode* node : m_moved) {
        // Slot 0 makes the smallest pair for this node, so the search lands on its entry if there
        // is one. Nodes without an entry are ignored.
        const auto it = std::lower_bound(m_slotOf.begin(), m_slotOf.end(), std::pair<CStageNode*, std::uint32_t>(node, 0));
        if (it != m_slotOf.end() && it->first == node) Renew(it->second);
    }
    m_moved.clear();
    // The limit is 256 loose entries or one in 64, whichever is more: 64000 entries allow 1000.
    if (m_loose.size() > std::max<std::size_t>(256, m_entries.size() / 64)) Pack();
}

// Appends the slots whose boxes pass test, in tree order, so callers sort them afterwards.
// Subtrees whose box fails are skipped whole, which requires that a test passing for a box also
// passes for any box around it.
template <class Test>
void CStageSpatialIndex::CollectTree(std::uint32_t root, const Test& test, std::vector<std::uint32_t>& slots) const {
    // Each level pushes at most one node's children.
    std::uint32_t stack[32 * kNodeSize];
    int depth = 0;
    stack[depth++] = root;
    while (depth > 0) {
        const TreeNode& node = m_tree[stack[--depth]];
        if (!test(node.box)) continue;
        if (node.leaf) {
            for (std::uint32_t i = node.first; i < node.last; ++i) {
                const Entry& entry = m_entries[m_order[i]];
                // A loose entry is left to the loose list; taking it here too would report it
                // twice or by an outdated box.
                if (!entry.loose && test(entry.box)) slots.push_back(m_order[i]);
            }
        } else {
            for (std::uint32_t i = node.first; i < node.last; ++i) stack[depth++] = i;
        }
    }
}

void CStageSpatialIndex::SortByOrder(std::vector<std::uint32_t>& slots, bool topFirst) const {
    if (topFirst)
        std::sort(slots.begin(), slots.end(), [&](std::uint32_t a, std::uint32_t b) { return m_entries[a].order > m_entries[b].order; });
    else
        std::sort(slots.begin(), slots.end(), [&](std::uint32_t a, std::uint32_t b) { return m_entries[a].order < m_entries[b].order; });
}

// True if the box meets the square of m_walkRadius around the walk point, edges included.
bool CStageSpatialIndex::NearWalkPoint(const Box& b) const {
    return b.x0 <= m_walkX + m_walkRadius && m_walkX - m_walkRadius <= b.x1 && b.y0 <= m_walkY + m_walkRadius &&
           m_walkY - m_walkRadius <= b.y1;
}

// Brings the index up to date, maps the point by m and resets the walk. NextAtPoint does not
// update, so changes made during a walk are not seen until the next one starts.
void CStageSpatialIndex::StartPointWalk(std::int32_t x, std::int32_t y, const CAffineMatrix& m) {
    Update();
    std::int32_t sx = x, sy = y;
    m.TransformPoint(sx, sy);
    // The hit tests map the point by m and the object's inverse joined in
    // float; the error of that grows with the point's size under m.
    const double spread = Norm(m.a, m.b, m.c, m.d) * (std::fabs(double(x)) + std::fabs(double(y))) +
                          std::fabs(double(m.tx)) + std::fabs(double(m.ty));
    // With the identity matrix and the point (30000, 35536) the spread is 65536, so the radius is
    // 4 + 1 = 5.
    m_walkRadius = kAbsolute + kRelative * spread;
    m_walkX = sx;
    m_walkY = sy;
    m_walkLoose.clear();
    for (std::uint32_t slot : m_loose) {
        const Entry& entry = m_entries[slot];
        if (entry.everywhere || NearWalkPoint(entry.box)) m_walkLoose.push_back(slot);
    }
    // Topmost first, so that NextAtPoint can merge these into the bands with a single forward
    // pass.
    SortByOrder(m_walkLoose, true);
    m_walkLooseNext = 0;
    m_walkBand = 0;
    m_walkList.clear();
    m_walkNext = 0;
}

// Hands out candidates from the top down, opening a band only when the ones before it are used up.
// A caller that stops at a hit near the top never searches the larger bands below.
bool CStageSpatialIndex::NextAtPoint(CStageIndexHit& out) {
    while (m_walkNext == m_walkList.size()) {
        m_walkList.clear();
        m_walkNext = 0;
        if (m_walkBand == m_bands.size()) {
            // With the bands finished, the remaining loose objects all lie below them and are
            // already in order, so they go out one at a time.
            if (m_walkLooseNext == m_walkLoose.size()) return false;
            m_walkList.push_back(m_walkLoose[m_walkLooseNext++]);
            break;
        }
        // The band's objects near the point, and the moved ones that stack
        // above its lowest, in order.
        const Band& band = m_bands[m_walkBand++];
        CollectTree(band.root, [&](const Box& b) { return NearWalkPoint(b); }, m_walkList);
        for (; m_walkLooseNext < m_walkLoose.size() && m_entries[m_walkLoose[m_walkLooseNext]].order >= band.lowestOrder;
             ++m_walkLooseNext)
            m_walkList.push_back(m_walkLoose[m_walkLooseNext]);
        SortByOrder(m_walkList, true);
    }
    const Entry& entry = m_entries[m_walkList[m_walkNext++]];
    out = {entry.node, entry.layer};
    return true;
}

// Runs a complete walk into out, topmost first, and so discards any walk in progress.
void CStageSpatialIndex::QueryPoint(std::int32_t x, std::int32_t y, const CAffineMatrix& m, std::vector<CStageIndexHit>& out) {
    out.clear();
    StartPointWalk(x, y, m);
    for (CStageIndexHit hit; NextAtPoint(hit);) out.push_back(hit);
}

// Fills out with candidates in stacking order, from the top or from the bottom as topFirst says.
// The corners of rect may be given either way round.
void CStageSpatialIndex::QueryRect(const CTwipsRect& rect, bool topFirst, std::vector<CStageIndexHit>& out) {
    if (m_structureChanged && !m_walkedSinceChange) {
        // The repaint that follows an edit looks once at what may be every
        // object: handing them all over is cheaper than packing first. A
        // second look before the next point query packs.
        m_walkedSinceChange = true;
        out.clear();
        for (const CStageNode* l = m_root.layers.next; l != &m_root.layers; l = l->next) {
            const auto* layer = static_cast<const CStageLayer*>(l->item);
            if (!layer) continue;
            for (CStageNode* o = layer->objects.next; o != &layer->objects; o = o->next) {
                const auto* object = static_cast<const CStageObject*>(o->item);
                if (object && object->content) out.push_back({o, layer});
            }
        }
        // The lists run from the bottom up, so reversing the whole result reverses both the layers
        // and the objects within them.
        if (topFirst) std::reverse(out.begin(), out.end());
        return;
    }
    Update();
    const double x0 = std::min(rect.xmin, rect.xmax), x1 = std::max(rect.xmin, rect.xmax);
    const double y0 = std::min(rect.ymin, rect.ymax), y1 = std::max(rect.ymin, rect.ymax);
    // Inclusive on all sides, so a box that only shares an edge with the rectangle counts.
    auto touches = [&](const Box& b) { return b.x0 <= x1 && x0 <= b.x1 && b.y0 <= y1 && y0 <= b.y1; };
    m_scratch.clear();
    for (const Band& band : m_bands) CollectTree(band.root, touches, m_scratch);
    for (std::uint32_t slot : m_loose)
        if (m_entries[slot].everywhere || touches(m_entries[slot].box)) m_scratch.push_back(slot);
    // Trees and the loose list deliver slots in no stacking order, so they are sorted together at
    // the end.
    SortByOrder(m_scratch, topFirst);
    out.clear();
    out.reserve(m_scratch.size());
    for (std::uint32_t slot : m_scratch) out.push_back({m_entries[slot].node, m_entries[slot].layer});
}

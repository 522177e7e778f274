/*
 * Builds, links, walks and frees the stage's display tree, with handles that lead from a list node
 * to its item and on to the content that item shows. Records are created detached, then linked
 * into circular sentinel lists or, for edges, into a path ring and a vertex ring, and are freed by
 * walking those same links. Linking, unlinking, deleting or moving a watched node calls a watcher
 * kept in a per-thread list, while changed content bounds only raise a shared counter. Freeing
 * does not unlink, so a caller either unlinks a record first or drops its whole list.
 */
#include "Tessel/editor/stage_model.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "Tessel/editor/stage_spatial_index.h"

// ---------------------------------------------------------------------------
// Change watch

namespace {

// Starts at 1 because a node's watcher id of 0 means unwatched.
std::atomic<std::uint32_t> g_nextWatcherId{1};
std::atomic<std::uint64_t> g_contentBoundsGeneration{0};
// Watchers live on the thread that registered them, so that objects another
// thread edits never reach a watcher of this one. A stage that outlives the
// list (the program-wide editor is destroyed after the thread's own objects
// at exit) finds it gone and has nothing to report to.
thread_local bool t_watchersGone = false;
struct WatcherList {
    std::vector<std::pair<std::uint32_t, IStageChangeWatcher*>> entries;
    ~WatcherList() { t_watchersGone = true; }
};
thread_local WatcherList t_watcherList;

// An id registered on another thread is not in this thread's list, so it gives null and the change
// goes unreported.
IStageChangeWatcher* FindWatcher(std::uint32_t id) {
    if (t_watchersGone) return nullptr;
    for (const auto& [key, watcher] : t_watcherList.entries)
        if (key == id) return watcher;
    return nullptr;
}

// Callers report before they touch the links or free anything, so during the callback the watcher
// still sees the list as it was.
void ReportStructure(const CStageNode* node) {
    if (node->watcher == 0) return;
    if (IStageChangeWatcher* watcher = FindWatcher(node->watcher)) watcher->OnStageStructureChanged();
}

void ReportMoved(CStageNode* node) {
    if (node->watcher == 0) return;
    if (IStageChangeWatcher* watcher = FindWatcher(node->watcher)) watcher->OnStageObjectMoved(node);
}

// Relaxed order is enough for a bare count: it publishes no other data, so a reader learns that
// some bounds changed but gets no ordering with the bounds themselves.
void ContentBoundsChanged() { g_contentBoundsGeneration.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

std::uint32_t RegisterStageWatcher(IStageChangeWatcher* watcher) {
    const std::uint32_t id = g_nextWatcherId.fetch_add(1, std::memory_order_relaxed);
    if (!t_watchersGone) t_watcherList.entries.emplace_back(id, watcher);
    return id;
}

void UnregisterStageWatcher(std::uint32_t id) {
    if (t_watchersGone) return;
    std::erase_if(t_watcherList.entries, [id](const auto& entry) { return entry.first == id; });
}

std::uint64_t StageContentBoundsGeneration() { return g_contentBoundsGeneration.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// Lists

void StageListInit(CStageNode& sentinel) {
    // The watcher id is left alone, so a watched list that is emptied and initialised again stays
    // watched. Nodes still linked are neither freed nor told.
    sentinel.next = &sentinel;
    sentinel.prev = &sentinel;
    sentinel.item = nullptr;
}

void StageListAppend(CStageNode& sentinel, CStageNode* node) {
    // The sentinel's prev is the last node, or the sentinel itself when the list is empty, so an
    // empty list needs no case of its own.
    StageListInsertAfter(node, sentinel.prev);
}

void StageListInsertAfter(CStageNode* node, CStageNode* after) {
    // Replaces whatever id the node had, including by 0. In an empty list the id comes from the
    // sentinel, so watching a list means marking its sentinel too.
    node->watcher = after->watcher;
    ReportStructure(after);
    node->prev = after;
    node->next = after->next;
    // The old successor must be reached through after->next before the next line overwrites it. In
    // an empty list that successor is the sentinel, whose prev and next both end up at the node.
    after->next->prev = node;
    after->next = node;
}

void StageListUnlink(CStageNode* node) {
    // A null next marks a detached node, so unlinking twice does nothing.
    if (!node->next) return;
    // Must come before the id is cleared, since a node with id 0 reports nothing.
    ReportStructure(node);
    node->watcher = 0;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = nullptr;
    node->prev = nullptr;
}

bool StageListIsEmpty(const CStageNode& sentinel) { return sentinel.next == &sentinel; }

// ---------------------------------------------------------------------------
// Handle access

CStageContent* CStagePos::Content() const { return Object()->content; }

void CStagePos::GetMatrix(CAffineMatrix& out) const { out = Object()->matrix; }
void CStagePos::SetMatrix(const CAffineMatrix& m) {
    Object()->matrix = m;
    ReportMoved(Node());
}

const CAffineMatrix* CStagePos::GetMatrixPtr() const { return &Object()->matrix; }
void CStagePos::GetCxform(CFixedCxform& out) const { out = Object()->cxform; }
// Colour and pivot changes reach no watcher; only the matrix is reported as a move.
void CStagePos::SetCxform(const CFixedCxform& c) { Object()->cxform = c; }
void CStagePos::GetBounds(CTwipsRect& out) const { out = Content()->bounds; }
void CStagePos::SetBounds(const CTwipsRect& r) {
    Content()->bounds = r;
    // Several objects can show one content, and the content does not know them, so the change is
    // counted globally instead of being reported for this node alone.
    ContentBoundsChanged();
}

void CStagePos::MatrixAndBoundsChanged() const {
    ContentBoundsChanged();
    ReportMoved(Node());
}

void CStagePos::GetPivot(CTwipsPoint& out) const {
    out.x = Object()->pivotX;
    out.y = Object()->pivotY;
}

void CStagePos::SetPivot(int32_t x, int32_t y) {
    Object()->pivotX = x;
    Object()->pivotY = y;
}

void CStagePos::SetPivotPoint(const CTwipsPoint& p) { SetPivot(p.x, p.y); }
void* CStagePos::GetOwner() const { return Object()->owner; }
void CStagePos::SetOwner(void* p) { Object()->owner = p; }

// The handle itself must be set; a node without an item or an object without a content gives 0.
uint32_t CStagePos::GetContentFlags() const {
    const CStageObject* object = Object();
    return object && object->content ? object->content->GetFlags() : 0;
}

CStagePos CStagePos::GetGroupsBegin() const { return CStagePos(Content()->list.next); }
// The end is the sentinel, which holds no item, so it may be compared with but not used as a group
// or object. For an empty list the begin and last handles equal it.
CStagePos CStagePos::GetGroupsEnd() const { return CStagePos(&Content()->list); }
CStagePos CStagePos::GetGroupsLast() const { return CStagePos(Content()->list.prev); }
CStagePos CStagePos::GetChildrenBegin() const { return CStagePos(Layer()->objects.next); }
CStagePos CStagePos::GetChildrenEnd() const { return CStagePos(&Layer()->objects); }
CStagePos CStagePos::GetChildrenLast() const { return CStagePos(Layer()->objects.prev); }
int32_t CStagePos::GetLayerMode() const { return Layer()->mode; }
void* CStagePos::GetLayerOwner() const { return Layer()->owner; }
void CStagePos::SetLayerOwner(void* p) { Layer()->owner = p; }
CRenderFillArray& CStagePos::GetFillStyles() const { return Group()->fillStyles; }
CRenderLineArray& CStagePos::GetLineStyles() const { return Group()->lineStyles; }

void CStagePos::AddChild(CStagePos objectPos) const { StageListAppend(Layer()->objects, objectPos.Node()); }
void CStagePos::AddGroup(CStagePos groupPos) const { StageListAppend(Content()->list, groupPos.Node()); }
// Does the same as AddGroup. The content's flags alone decide later whether the items are freed as
// style groups or as objects, so the right kind must go into the right content.
void CStagePos::AddToGroup(CStagePos objectPos) const { StageListAppend(Content()->list, objectPos.Node()); }
void CStagePos::UnlinkNode() const { StageListUnlink(Node()); }

void CStagePos::InsertNodeAfter(CStagePos nodePos, CStagePos afterPos) {
    StageListInsertAfter(nodePos.Node(), afterPos.Node());
}

void CStagePos::DeleteObject(bool freeNode) {
    if (ptr) {
        // Comes first because it reads the node's watcher id, and the node may be freed below. The
        // neighbours' links are not repaired here.
        ReportStructure(Node());
        delete Object();
        // A node that is kept then fails IsValid, so its freed object is not taken for a live one.
        Node()->item = nullptr;
        if (freeNode) delete Node();
    }
    ptr = nullptr;
}

void CStagePos::DeleteShape(bool freeNode, bool deep) {
    // A node whose item is already null is left as it is, even with freeNode; only the handle is
    // reset.
    if (IsValid()) {
        if (Object()->content) {
            // The content's destructor frees nothing in its list, so the list is emptied first. No
            // other object may still show this content.
            ClearContent(*this, deep);
            delete Object()->content;
            Object()->content = nullptr;
        }
        DeleteObject(freeNode);
    }
    ptr = nullptr;
}

// ---------------------------------------------------------------------------
// Outline records

bool COutlineVertexLess::operator()(const COutlineVertex* a, const COutlineVertex* b) const {
    // For example (900, 20) sorts before (0, 40), and (0, 20) before (900, 20).
    if (a->y != b->y) return a->y < b->y;
    return a->x < b->x;
}

// A control point has no ring, so begin and end are both unset and a loop over its edges ends at
// once.
CStagePos COutlineVertex::GetEdgesBegin() const { return CStagePos(ring ? ring->ringNext : nullptr); }
CStagePos COutlineVertex::GetEdgesEnd() const { return CStagePos(ring); }

CStagePos COutlineEdge::GetControl() const {
    if (kind != kEdgeCurved) return CStagePos();
    return CStagePos(static_cast<const COutlineCurvedEdge*>(this)->control);
}

void COutlineEdge::Unlink(CStagePos edgePos) {
    COutlineEdge* e = edgePos.Edge();
    // Taking out a path's last edge leaves the head linked to itself, and the path's node stays in
    // the group. Since the edge keeps its old links, a second call would write to neighbours it no
    // longer has.
    if (e->pathPrev) e->pathPrev->pathNext = e->pathNext;
    if (e->pathNext) e->pathNext->pathPrev = e->pathPrev;
    if (e->ringPrev) e->ringPrev->ringNext = e->ringNext;
    if (e->ringNext) e->ringNext->ringPrev = e->ringPrev;
}

CStagePos COutlinePath::GetFirstEdge(CStagePos pathPos) { return CStagePos(pathPos.PathHead()->pathNext); }

int32_t COutlinePath::GetStartX(CStagePos pathPos) {
    const COutlineEdge* head = pathPos.PathHead();
    const COutlineEdge* first = head->pathNext;
    // An empty path's head is its own pathNext, hence the comparison with the head.
    return first != head && first->start ? first->start->x : 0;
}

int32_t COutlinePath::GetStartY(CStagePos pathPos) {
    const COutlineEdge* head = pathPos.PathHead();
    const COutlineEdge* first = head->pathNext;
    return first != head && first->start ? first->start->y : 0;
}

namespace {

void EraseFromSet(COutlineVertexSet& set, COutlineVertex* v) {
    // Several vertices can share one position, so the match is by pointer; erasing by key would
    // drop all of them.
    auto [lo, hi] = set.equal_range(v);
    for (auto it = lo; it != hi; ++it) {
        if (*it == v) {
            set.erase(it);
            return;
        }
    }
    // The key may have changed since insertion; fall back to a full search.
    for (auto it = set.begin(); it != set.end(); ++it) {
        if (*it == v) {
            set.erase(it);
            return;
        }
    }
}

void FreeEdge(COutlineEdge* e) {
    if (e->kind == kEdgeCurved)
        delete static_cast<COutlineCurvedEdge*>(e);
    else
        delete e;
}

// Frees the group's records: every edge (reached once through the vertex
// rings), ring heads, path heads and nodes, vertices and control points.
void ClearGroupRecords(COutlineGroup& g) {
    for (COutlineVertex* v : g.vertices) {
        COutlineEdge* head = v->ring;
        if (head) {
            COutlineEdge* e = head->ringNext;
            // The head is freed only after the walk, as it marks the end. Edges may point at
            // vertices already freed, but only their kind and ring link are read here.
            while (e && e != head) {
                COutlineEdge* next = e->ringNext;
                FreeEdge(e);
                e = next;
            }
            delete head;
        }
        delete v;
    }
    // Clearing the set does not run the comparison, so the freed vertices are not read through it.
    g.vertices.clear();
    for (COutlineVertex* c : g.controlPoints) delete c;
    g.controlPoints.clear();
    CStageNode* n = g.paths.next;
    while (n != &g.paths) {
        CStageNode* next = n->next;
        delete static_cast<COutlineEdge*>(n->item);
        delete n;
        n = next;
    }
    // Leaves an empty, usable group, so the destructor can run after ClearOutlineGroup without
    // freeing anything twice.
    StageListInit(g.paths);
    g.fillStyles.RemoveAll();
    g.lineStyles.RemoveAll();
}

}  // namespace

COutlineGroup::~COutlineGroup() { ClearGroupRecords(*this); }

void COutlineGroup::AddVertex(CStagePos vertexPos) { vertices.insert(vertexPos.Vertex()); }
void COutlineGroup::AddControlPoint(CStagePos pointPos) { controlPoints.insert(pointPos.Vertex()); }
void COutlineGroup::RemoveVertex(CStagePos vertexPos) { EraseFromSet(vertices, vertexPos.Vertex()); }
void COutlineGroup::RemoveControlPoint(CStagePos pointPos) { EraseFromSet(controlPoints, pointPos.Vertex()); }

CStagePos COutlineGroup::LinkEdge(CStagePos edgePos, CStagePos prevEdgePos) {
    COutlineEdge* e = edgePos.Edge();
    if (prevEdgePos.IsSet()) {
        COutlineEdge* prev = prevEdgePos.Edge();
        e->pathPrev = prev;
        e->pathNext = prev->pathNext;
        // Uses the old pathNext, so it must precede the next line. After the path's last edge that
        // is the head, and the new edge closes the ring.
        prev->pathNext->pathPrev = e;
        prev->pathNext = e;
    } else {
        auto* head = new COutlineEdge(kEdgeHead);
        head->pathNext = e;
        head->pathPrev = e;
        e->pathNext = head;
        e->pathPrev = head;
        auto* node = new CStageNode;
        node->item = head;
        StageListAppend(paths, node);
    }
    // The start vertex must be set before linking: EdgeCount and the freeing walk reach edges only
    // through these rings.
    COutlineEdge* ring = e->start ? e->start->ring : nullptr;
    if (ring) {
        e->ringPrev = ring;
        e->ringNext = ring->ringNext;
        ring->ringNext->ringPrev = e;
        // Linking A and then B from one vertex makes the ring run B, A.
        ring->ringNext = e;
    }
    return edgePos;
}

// Also counts paths whose edges have all been unlinked.
int COutlineGroup::PathCount() const {
    int n = 0;
    for (const CStageNode* p = paths.next; p != &paths; p = p->next) ++n;
    return n;
}

int COutlineGroup::EdgeCount() const {
    int n = 0;
    for (const COutlineVertex* v : vertices) {
        // An edge sits only in its start vertex's ring, so it counts once: a triangle with one
        // outgoing edge per vertex gives 3. Each vertex in the set needs a ring head.
        for (const COutlineEdge* e = v->ring->ringNext; e != v->ring; e = e->ringNext) ++n;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Root

CStageRoot::~CStageRoot() {
    // Destroy still notifies the index, so the index is deleted afterwards. Contents that must
    // outlive the root need ClearLayers before this point.
    Destroy();
    delete spatialIndex;
}

CStageSpatialIndex& CStageRoot::GetSpatialIndex() const {
    if (!spatialIndex) spatialIndex = new CStageSpatialIndex(*this);
    return *spatialIndex;
}

void CStageRoot::AddLayer(CStagePos layerPos) { StageListAppend(layers, layerPos.Node()); }

void CStageRoot::ClearLayers() {
    // Layers and their nodes are deleted below without StageListUnlink, which reports nothing for
    // them, so the index is told directly and once.
    if (spatialIndex) spatialIndex->OnStageStructureChanged();
    CStageNode* n = layers.next;
    while (n != &layers) {
        CStageNode* next = n->next;
        auto* layer = static_cast<CStageLayer*>(n->item);
        CStageNode* o = layer->objects.next;
        while (o != &layer->objects) {
            // Read before the object's node is freed.
            CStageNode* onext = o->next;
            CStagePos pos(o);
            pos.DeleteObject(true);
            o = onext;
        }
        delete layer;
        delete n;
        n = next;
    }
    StageListInit(layers);
    // The handle would otherwise name a freed node.
    currentLayer.Reset();
}

void CStageRoot::Destroy() {
    if (spatialIndex) spatialIndex->OnStageStructureChanged();
    CStageNode* n = layers.next;
    while (n != &layers) {
        CStageNode* next = n->next;
        auto* layer = static_cast<CStageLayer*>(n->item);
        CStageNode* o = layer->objects.next;
        while (o != &layer->objects) {
            CStageNode* onext = o->next;
            CStagePos pos(o);
            // Frees contents as well, so a content still shown by two remaining objects would be
            // freed twice. After ClearLayers there is nothing left to walk.
            pos.DeleteShape(true, true);
            o = onext;
        }
        delete layer;
        delete n;
        n = next;
    }
    StageListInit(layers);
    currentLayer.Reset();
}

// ---------------------------------------------------------------------------
// Creation

namespace {

CStagePos NewObjectWith(CStageContent* content) {
    auto* object = new CStageObject;
    object->content = content;
    auto* node = new CStageNode;
    node->item = object;
    return CStagePos(node);
}

}  // namespace

void NewShapeObject(CStagePos& out) { out = NewObjectWith(new COutline); }
void NewGroupObject(CStagePos& out) { out = NewObjectWith(new CStageGroup); }
void NewBackgroundGroupObject(CStagePos& out) { out = NewObjectWith(new CStageBackgroundGroup); }

void NewStageObject(CStagePos& out, CStagePos contentPos, const CAffineMatrix& matrix,
                    const CFixedCxform& cxform, void* owner) {
    // Only the pointer is taken over, so both objects show one content and a change to its bounds
    // affects both. An unset handle gives an object without a content.
    out = NewObjectWith(contentPos.IsValid() ? contentPos.Content() : nullptr);
    CStageObject* object = out.Object();
    object->matrix = matrix;
    object->cxform = cxform;
    object->owner = owner;
}

void NewOutlineGroup(CStagePos& out) {
    auto* node = new CStageNode;
    node->item = new COutlineGroup;
    out = CStagePos(node);
}

void NewOutlineVertex(CStagePos& out, int32_t x, int32_t y) {
    auto* v = new COutlineVertex;
    v->x = x;
    v->y = y;
    v->ring = new COutlineEdge(kEdgeHead);
    // A head linked to itself is an empty ring; LinkEdge relies on these links being non-null.
    v->ring->ringNext = v->ring;
    v->ring->ringPrev = v->ring;
    out = CStagePos(v);
}

void NewControlPoint(CStagePos& out, int32_t x, int32_t y) {
    auto* v = new COutlineVertex;
    v->x = x;
    v->y = y;
    out = CStagePos(v);
}

// Note the order of the last two arguments, fill1 before fill0. The vertices' rings stay untouched
// until LinkEdge.
void NewStraightEdge(CStagePos& out, CStagePos start, CStagePos end, int32_t line, int32_t fill1,
                     int32_t fill0) {
    auto* e = new COutlineEdge(kEdgeStraight);
    e->start = start.Vertex();
    e->end = end.Vertex();
    e->line = line;
    e->fill1 = fill1;
    e->fill0 = fill0;
    out = CStagePos(e);
}

void NewCurvedEdge(CStagePos& out, CStagePos start, CStagePos control, CStagePos end, int32_t line,
                   int32_t fill1, int32_t fill0) {
    auto* e = new COutlineCurvedEdge;
    e->start = start.Vertex();
    e->end = end.Vertex();
    e->control = control.Vertex();
    e->line = line;
    e->fill1 = fill1;
    e->fill0 = fill0;
    // The handle stores an untyped pointer that Edge() reads back as the base class, so it must be
    // converted to the base before it is stored.
    out = CStagePos(static_cast<COutlineEdge*>(e));
}

void NewStageLayer(CStagePos& out) {
    auto* node = new CStageNode;
    node->item = new CStageLayer;
    out = CStagePos(node);
}

// ---------------------------------------------------------------------------
// Deletion

void DeleteStraightEdge(CStagePos& pos) {
    delete pos.Edge();
    pos.Reset();
}

void DeleteCurvedEdge(CStagePos& pos) {
    delete static_cast<COutlineCurvedEdge*>(pos.Edge());
    pos.Reset();
}

void DeleteOutlineVertex(CStagePos& pos) {
    if (pos.IsSet()) {
        // Frees the ring head only. The outgoing edges must be gone already, and the vertex taken
        // out of its group's set, which would otherwise compare and later free it again.
        delete pos.Vertex()->ring;
        delete pos.Vertex();
    }
    pos.Reset();
}

void DeleteControlPoint(CStagePos& pos) {
    delete pos.Vertex();
    pos.Reset();
}

void ClearOutlineGroup(CStagePos groupPos) { ClearGroupRecords(*groupPos.Group()); }

void ClearContent(CStagePos objectPos, bool deep) {
    CStageContent* content = objectPos.Content();
    if (!content) return;
    CStageNode& list = content->list;
    // The list holds untyped items, so this flag decides which type each one is deleted as.
    const bool outline = (content->GetFlags() & kContentOutline) != 0;
    CStageNode* n = list.next;
    while (n != &list) {
        CStageNode* next = n->next;
        if (outline) {
            delete static_cast<COutlineGroup*>(n->item);
            delete n;
        } else {
            CStagePos child(n);
            if (deep)
                child.DeleteShape(true, true);
            else
                child.DeleteObject(true);
        }
        n = next;
    }
    StageListInit(list);
}

// A handle on a list owner reads the owner's first field as the list.
static_assert(offsetof(CStageLayer, objects) == 0);
// GetLastOfList casts the owner's address straight to a node, so a field placed before the list
// has to stop the build.
static_assert(offsetof(CStageRoot, layers) == 0);

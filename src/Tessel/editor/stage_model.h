#pragma once
// The stage editor's display tree: a root with layers, stage objects that
// show a content (an editable outline or a group of further objects) under
// their own matrix, colour transform and pivot, and the editable outlines
// themselves: style groups with ordered vertex and control-point sets and
// edges chained into paths. Everything is named through one kind of handle,
// CStagePos.
//
// Lists are circular doubly linked lists with a sentinel node; an empty list
// is a sentinel linked to itself. Nothing here locks: the tree belongs to the
// UI thread.
#include <cstddef>
#include <cstdint>
#include <new>
#include <set>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/geometry/fixed_cxform.h"
#include "Tessel/core/geometry/twips_rect.h"
#include "Tessel/editor/outline_styles.h"

class COutlineEdge;
class COutlineVertex;
class COutlineGroup;
class CStageContent;
class CStageLayer;
class CStageSpatialIndex;
struct CStageObject;

// A point in twips.
struct CTwipsPoint {
    int32_t x = 0;
    int32_t y = 0;
    CTwipsPoint() = default;
    CTwipsPoint(int32_t x, int32_t y) : x(x), y(y) {}
    bool Equals(int32_t px, int32_t py) const { return x == px && y == py; }
    bool operator==(const CTwipsPoint&) const = default;
};

// Memory for the small records of the display tree (nodes, vertices, edges
// and the vertex sets' entries), which a document holds by the ten
// thousand: blocks of a few sizes from each thread's record pool (see
// record_pool.h), taken from the system in large chunks, so that opening a
// document makes a few hundred allocations rather than tens of thousands,
// and reuses the last document's memory in address order. A block may be
// freed on another thread than the one that took it. Sizes above the
// largest class go to the ordinary allocator.
void* AllocateStageRecord(std::size_t size);
void FreeStageRecord(void* block, std::size_t size) noexcept;

// The allocator of the vertex sets' entries.
template <class T>
struct CStageRecordAllocator {
    using value_type = T;
    CStageRecordAllocator() = default;
    template <class U>
    CStageRecordAllocator(const CStageRecordAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateStageRecord(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeStageRecord(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const CStageRecordAllocator<U>&) const noexcept {
        return true;
    }
};

// Records made with new and freed with delete take their blocks from there.
#define TESSEL_STAGE_RECORD_MEMORY()                                                                   \
    static void* operator new(std::size_t size) { return AllocateStageRecord(size); }                \
    static void operator delete(void* block, std::size_t size) noexcept { FreeStageRecord(block, size); }

// A list node or a list's sentinel: next, previous and the item it holds
// (null for a sentinel). A detached node has null links. watcher names the
// change watcher told about this node (0: none); a node linked after a
// watched node is watched by the same watcher.
struct CStageNode {
    CStageNode* next = nullptr;
    CStageNode* prev = nullptr;
    void* item = nullptr;
    // Watching changes no list, so a const tree can be watched.
    mutable std::uint32_t watcher = 0;
    TESSEL_STAGE_RECORD_MEMORY()
};

// Told about changes to watched nodes on the thread it was registered on:
// a node linked into or taken out of a watched list, a watched object
// deleted, a watched object's matrix changed. Nodes touched on other threads
// are not reported.
class IStageChangeWatcher {
public:
    virtual void OnStageStructureChanged() = 0;
    virtual void OnStageObjectMoved(CStageNode* node) = 0;

protected:
    ~IStageChangeWatcher() = default;
};
// An id for the watcher on the calling thread, never 0 and never reused.
std::uint32_t RegisterStageWatcher(IStageChangeWatcher* watcher);
void UnregisterStageWatcher(std::uint32_t id);
// Counts every change of a content's stored bounds, on any thread.
std::uint64_t StageContentBoundsGeneration();

// Makes the node an empty list's sentinel.
void StageListInit(CStageNode& sentinel);
// Appends a detached node at the end of the list.
void StageListAppend(CStageNode& sentinel, CStageNode* node);
// Links a detached node right after another node.
void StageListInsertAfter(CStageNode* node, CStageNode* after);
// Takes a node out of its list; its own links become null.
void StageListUnlink(CStageNode* node);
// True when the sentinel is linked to itself.
bool StageListIsEmpty(const CStageNode& sentinel);

// The one-pointer handle of a layer, stage object, style group or path (the
// list node that holds it), of a vertex or control point (the record) and of
// an edge (the record). Copied by value; null is unset; two handles are equal
// when they hold the same pointer.
class CStagePos {
public:
    CStagePos() = default;
    explicit CStagePos(void* p) : ptr(p) {}
    bool IsSet() const { return ptr != nullptr; }
    // Set, and its node holds an item.
    bool IsValid() const { return ptr && Node()->item; }
    // Set, and the first word of what it points to is set.
    bool IsNonEmpty() const { return ptr && *static_cast<void* const*>(ptr); }
    bool operator==(const CStagePos&) const = default;
    void* Get() const { return ptr; }
    void Reset() { ptr = nullptr; }

    // Moving along a list (node handles).
    CStagePos Next() const { return CStagePos(Node()->next); }
    CStagePos Prev() const { return CStagePos(Node()->prev); }
    CStagePos operator++(int) {
        CStagePos old = *this;
        ptr = Node()->next;
        return old;
    }
    CStagePos& operator++() {
        ptr = Node()->next;
        return *this;
    }

    // What the handle names, by kind; the caller knows which kind it is.
    CStageNode* Node() const { return static_cast<CStageNode*>(ptr); }
    CStageObject* Object() const { return static_cast<CStageObject*>(Node()->item); }
    CStageContent* Content() const;
    COutlineGroup* Group() const { return static_cast<COutlineGroup*>(Node()->item); }
    CStageLayer* Layer() const { return static_cast<CStageLayer*>(Node()->item); }
    COutlineEdge* PathHead() const { return static_cast<COutlineEdge*>(Node()->item); }
    COutlineEdge* Edge() const { return static_cast<COutlineEdge*>(ptr); }
    COutlineVertex* Vertex() const { return static_cast<COutlineVertex*>(ptr); }

    // Object access.
    void GetMatrix(CAffineMatrix& out) const;
    // The one way to change a linked object's matrix: its watcher is told.
    void SetMatrix(const CAffineMatrix& m);
    const CAffineMatrix* GetMatrixPtr() const;
    void GetCxform(CFixedCxform& out) const;
    void SetCxform(const CFixedCxform& c);
    // The stored bounds of the object's content; set them only here.
    void GetBounds(CTwipsRect& out) const;
    void SetBounds(const CTwipsRect& r);
    void GetPivot(CTwipsPoint& out) const;
    void SetPivot(int32_t x, int32_t y);
    void SetPivotPoint(const CTwipsPoint& p);
    void* GetOwner() const;
    void SetOwner(void* p);
    // Content flags of the object's content (0 without a content).
    uint32_t GetContentFlags() const;
    // The content's list: style groups of an outline, child objects of a group.
    CStagePos GetGroupsBegin() const;
    CStagePos GetGroupsEnd() const;
    CStagePos GetGroupsLast() const;
    // On a layer handle: its objects, the last is the topmost.
    CStagePos GetChildrenBegin() const;
    CStagePos GetChildrenEnd() const;
    CStagePos GetChildrenLast() const;
    int32_t GetLayerMode() const;
    void* GetLayerOwner() const;
    void SetLayerOwner(void* p);
    // On a handle that holds a list owner itself (the root's layer list or a
    // layer, whose first field is its list) rather than a node: the last
    // entry of its list.
    CStagePos GetLastOfList() const { return CStagePos(static_cast<CStageNode*>(ptr)->prev); }
    // On a group handle: the style arrays.
    CRenderFillArray& GetFillStyles() const;
    CRenderLineArray& GetLineStyles() const;

    // Linking. On a layer handle: appends an object at the top.
    void AddChild(CStagePos objectPos) const;
    // On a shape object handle: appends a style group.
    void AddGroup(CStagePos groupPos) const;
    // On a group object handle: appends a child object.
    void AddToGroup(CStagePos objectPos) const;
    // Takes the node out of its list without freeing it.
    void UnlinkNode() const;
    // Links the detached node nodePos right after afterPos.
    static void InsertNodeAfter(CStagePos nodePos, CStagePos afterPos);

    // Frees the stage object only (never its content) and, with freeNode,
    // its node; the handle becomes unset.
    void DeleteObject(bool freeNode);
    // Clears and frees the content, frees the object and, with freeNode, the
    // node; with deep, child objects of a group take their contents along.
    // The handle becomes unset in any case.
    void DeleteShape(bool freeNode, bool deep);

    // Geometry (outline_geometry.cpp).
    // Bounds of the content in local coordinates.
    void ComputeBounds(CTwipsRect& out) const;
    // Bounds of the object in its parent's coordinates.
    void ComputeTransformedBounds(CTwipsRect& out) const;
    // Replaces rect by its bounding rectangle under the object's matrix.
    void TransformBounds(CTwipsRect& rect) const;
    // Moves an outline's local origin to the centre of its stored bounds;
    // the picture on the stage does not move.
    void CenterOrigin() const;
    // Tells the watch that the object's matrix and its content's stored
    // bounds were changed in place.
    void MatrixAndBoundsChanged() const;

private:
    void* ptr = nullptr;
};

// Content flags.
enum : uint32_t {
    kContentOutline = 1,
    kContentHasChildren = 2,
    kContentPickable = 4,
    kContentReshapeable = 8,
};

// Base of contents: stored bounds (local coordinates) and a list, the style
// groups of an outline or the child objects of a group.
class CStageContent {
public:
    CStageContent() { StageListInit(list); }
    CStageContent(const CStageContent&) = delete;
    CStageContent& operator=(const CStageContent&) = delete;
    virtual ~CStageContent() = default;
    virtual uint32_t GetFlags() const = 0;
    CTwipsRect bounds;
    CStageNode list;
};

class COutline : public CStageContent {
public:
    uint32_t GetFlags() const override { return kContentOutline | kContentPickable | kContentReshapeable; }
};

class CStageGroup : public CStageContent {
public:
    uint32_t GetFlags() const override { return kContentHasChildren | kContentPickable; }
};

// The scene background's group: not pickable, so a click on the background
// selects nothing.
class CStageBackgroundGroup : public CStageGroup {
public:
    uint32_t GetFlags() const override { return kContentHasChildren; }
};

// One object on the stage. The content is not owned by the object. The
// matrix is changed through CStagePos::SetMatrix only.
struct CStageObject {
    CStageContent* content = nullptr;
    CAffineMatrix matrix;
    CFixedCxform cxform;
    int32_t pivotX = 0;
    int32_t pivotY = 0;
    void* owner = nullptr;
    TESSEL_STAGE_RECORD_MEMORY()
};

// One layer of the displayed scene.
class CStageLayer {
public:
    CStageLayer() {
        StageListInit(objects);
        StageListInit(secondList);
    }
    CStageLayer(const CStageLayer&) = delete;
    CStageLayer& operator=(const CStageLayer&) = delete;
    CStageNode objects;     // bottom first
    CStageNode secondList;  // left empty by the stage
    // Bit 0: painted; the root hit test takes layers of mode exactly 3.
    int32_t mode = 3;
    void* owner = nullptr;
};

// Vertex sets order by y, then x; equal keys stay in insertion order.
struct COutlineVertexLess {
    bool operator()(const COutlineVertex* a, const COutlineVertex* b) const;
};
using COutlineVertexSet =
    std::multiset<COutlineVertex*, COutlineVertexLess, CStageRecordAllocator<COutlineVertex*>>;

// A vertex, or a control point (which has no edge ring).
class COutlineVertex {
public:
    int32_t GetX() const { return x; }
    int32_t GetY() const { return y; }
    // Changing a coordinate for good requires taking the vertex out of its
    // set and adding it again.
    void SetX(int32_t v) { x = v; }
    void SetY(int32_t v) { y = v; }
    // The outgoing edges: from the edge linked first to the ring head.
    CStagePos GetEdgesBegin() const;
    CStagePos GetEdgesEnd() const;
    int32_t x = 0;
    int32_t y = 0;
    COutlineEdge* ring = nullptr;  // kind-0 head; null for a control point
    TESSEL_STAGE_RECORD_MEMORY()
};

enum : int32_t { kEdgeHead = 0, kEdgeStraight = 1, kEdgeCurved = 2 };

class COutlineEdge {
public:
    explicit COutlineEdge(int32_t kind) : kind(kind) {}
    virtual ~COutlineEdge() = default;
    int32_t GetKind() const { return kind; }
    CStagePos GetStart() const { return CStagePos(start); }
    CStagePos GetEnd() const { return CStagePos(end); }
    // The control point of a curved edge; unset otherwise.
    CStagePos GetControl() const;
    static CStagePos NextInPath(CStagePos edge) { return CStagePos(edge.Edge()->pathNext); }
    static CStagePos PrevInPath(CStagePos edge) { return CStagePos(edge.Edge()->pathPrev); }
    static CStagePos NextAtVertex(CStagePos edge) { return CStagePos(edge.Edge()->ringNext); }
    int32_t GetFillStyle1() const { return fill1; }
    int32_t GetFillStyle0() const { return fill0; }
    void SetFillStyle1(int32_t i) { fill1 = i; }
    void SetFillStyle0(int32_t i) { fill0 = i; }
    void SetLineStyle(int32_t i) { line = i; }
    int32_t GetLineStyle() const { return line; }
    // Takes the edge out of its path and its start vertex's ring; frees
    // nothing and leaves the edge's own links as they were.
    static void Unlink(CStagePos edgePos);

    const int32_t kind;
    COutlineVertex* start = nullptr;
    COutlineVertex* end = nullptr;
    COutlineEdge* ringNext = nullptr;
    COutlineEdge* ringPrev = nullptr;
    COutlineEdge* pathNext = nullptr;
    COutlineEdge* pathPrev = nullptr;
    int32_t line = 0;
    int32_t fill1 = 0;
    int32_t fill0 = 0;
    // Also for curved edges: delete through the base passes their size.
    TESSEL_STAGE_RECORD_MEMORY()
};

// A quadratic Bezier from start over control to end.
class COutlineCurvedEdge : public COutlineEdge {
public:
    COutlineCurvedEdge() : COutlineEdge(kEdgeCurved) {}
    COutlineVertex* control = nullptr;
};

// A path: a node of the group's path list whose item is a kind-0 head edge.
struct COutlinePath {
    // The first edge, or the head itself when the path is empty.
    static CStagePos GetFirstEdge(CStagePos pathPos);
    // Start point of the first edge; 0 for an empty path.
    static int32_t GetStartX(CStagePos pathPos);
    static int32_t GetStartY(CStagePos pathPos);
};

// One style group of an outline.
class COutlineGroup {
public:
    COutlineGroup() { StageListInit(paths); }
    COutlineGroup(const COutlineGroup&) = delete;
    COutlineGroup& operator=(const COutlineGroup&) = delete;
    // Frees every edge, vertex, control point and path and releases styles.
    ~COutlineGroup();
    // Insert into the ordered sets (equal keys after the existing ones);
    // neither frees.
    void AddVertex(CStagePos vertexPos);
    void AddControlPoint(CStagePos pointPos);
    void RemoveVertex(CStagePos vertexPos);
    void RemoveControlPoint(CStagePos pointPos);
    // Inserts the edge in the path after prevEdgePos, or starts a new path
    // when prevEdgePos is unset; then puts it at the front of its start
    // vertex's ring. Returns the edge's handle.
    CStagePos LinkEdge(CStagePos edgePos, CStagePos prevEdgePos);
    // Walk of the vertex set in (y, x) order.
    COutlineVertexSet::const_iterator GetVerticesBegin() const { return vertices.begin(); }
    COutlineVertexSet::const_iterator GetVerticesEnd() const { return vertices.end(); }
    CStagePos GetPathsBegin() const { return CStagePos(paths.next); }
    CStagePos GetPathsEnd() const { return CStagePos(const_cast<CStageNode*>(&paths)); }
    int PathCount() const;
    int EdgeCount() const;

    CRenderFillArray fillStyles;
    CRenderLineArray lineStyles;
    COutlineVertexSet vertices;
    COutlineVertexSet controlPoints;
    CStageNode paths;
};

// The displayed scene's root: its layers and the current layer.
class CStageRoot {
public:
    CStageRoot() { StageListInit(layers); }
    CStageRoot(const CStageRoot&) = delete;
    CStageRoot& operator=(const CStageRoot&) = delete;
    // Destroy.
    ~CStageRoot();
    void AddLayer(CStagePos layerPos);
    void SetCurrentLayer(CStagePos layerPos) { currentLayer = layerPos; }
    CStagePos GetCurrentLayer() const { return currentLayer; }
    CStagePos GetLayersBegin() const { return CStagePos(layers.next); }
    CStagePos GetLayersEnd() const { return CStagePos(const_cast<CStageNode*>(&layers)); }
    CStagePos GetLayersLast() const { return CStagePos(layers.prev); }
    // Frees every object and its node without touching contents, then every
    // layer; the current layer becomes unset.
    void ClearLayers();
    // Frees every remaining layer with its objects and their contents.
    void Destroy();
    // Topmost object of a layer of mode 3 hit at (x, y) in the caller's
    // space P, M mapping P into stage twips (outline_geometry.cpp).
    bool HitTest(int32_t x, int32_t y, const CAffineMatrix& m, CStagePos& out) const;
    // The index of the top-level objects' bounds, made on first use and
    // kept current through the change watch.
    CStageSpatialIndex& GetSpatialIndex() const;

    CStageNode layers;
    CStagePos currentLayer;
    // Owned; made by GetSpatialIndex.
    mutable CStageSpatialIndex* spatialIndex = nullptr;
};

// Creation: each returns the new record's handle; nothing is linked yet.
void NewShapeObject(CStagePos& out);
void NewGroupObject(CStagePos& out);
void NewBackgroundGroupObject(CStagePos& out);
// An object that shows (shares) the content of the object at contentPos.
void NewStageObject(CStagePos& out, CStagePos contentPos, const CAffineMatrix& matrix,
                    const CFixedCxform& cxform, void* owner);
void NewOutlineGroup(CStagePos& out);
void NewOutlineVertex(CStagePos& out, int32_t x, int32_t y);
void NewControlPoint(CStagePos& out, int32_t x, int32_t y);
void NewStraightEdge(CStagePos& out, CStagePos start, CStagePos end, int32_t line, int32_t fill1,
                     int32_t fill0);
void NewCurvedEdge(CStagePos& out, CStagePos start, CStagePos control, CStagePos end, int32_t line,
                   int32_t fill1, int32_t fill0);
void NewStageLayer(CStagePos& out);

// Deletion. The caller unlinks edges first.
void DeleteStraightEdge(CStagePos& pos);
void DeleteCurvedEdge(CStagePos& pos);
void DeleteOutlineVertex(CStagePos& pos);
void DeleteControlPoint(CStagePos& pos);
// Frees everything of the group but the group itself and empties its style
// arrays.
void ClearOutlineGroup(CStagePos groupPos);
// Outline: clears and frees every group. Group: frees every child object,
// with deep their contents too.
void ClearContent(CStagePos objectPos, bool deep);

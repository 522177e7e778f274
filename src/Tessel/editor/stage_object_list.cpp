/*
 * Keeps a set of stage positions in the order they were added, one of which may be marked primary,
 * and separately a plain list of matrices. Each position has a node in a circular chain and an
 * entry in a hash index pointing at that node, so lookups skip the chain while walks follow it.
 * Chain, index and count must change together, and the primary pointer must be a live node or the
 * chain's own sentinel.
 */
#include "Tessel/editor/stage_object_list.h"

#include "Tessel/editor/outline_geometry.h"

CStagePosNodeList::CStagePosNodeList() : sentinel(new Node) {
    sentinel->next = sentinel;
    sentinel->prev = sentinel;
}

CStagePosNodeList::~CStagePosNodeList() {
    FreeNodes();
    delete sentinel;
}

CStagePosNodeList::Node* CStagePosNodeList::Append(CStagePos pos) {
    auto* n = new Node;
    n->pos = pos;
    // On an empty chain sentinel->prev is the sentinel itself, so the same four writes make n both
    // first and last.
    n->prev = sentinel->prev;
    n->next = sentinel;
    sentinel->prev->next = n;
    sentinel->prev = n;
    return n;
}

void CStagePosNodeList::Erase(Node* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    delete node;
}

void CStagePosNodeList::FreeNodes() {
    Node* n = sentinel->next;
    while (n != sentinel) {
        Node* next = n->next;
        delete n;
        n = next;
    }
    sentinel->next = sentinel;
    sentinel->prev = sentinel;
}

CStageObjectListBase::CStageObjectListBase(const CStageObjectListBase& other) { CopyFrom(other); }

CStageObjectListBase& CStageObjectListBase::operator=(const CStageObjectListBase& other) {
    // Clear would empty the source if both were the same list.
    if (this != &other) {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

void CStageObjectListBase::Swap(CStageObjectListBase& other) {
    // The sentinels change hands with the nodes, so the swapped index entries and primary stay
    // right, even a primary that means none.
    nodes.Swap(other.nodes);
    index.swap(other.index);
    std::swap(count, other.count);
    std::swap(primary, other.primary);
}

// Needs an empty target: nothing here checks for duplicates, and count is only added to. The index
// and primary must point at the new nodes, not the source's; a source without a primary matches no
// node and leaves this list without one.
void CStageObjectListBase::CopyFrom(const CStageObjectListBase& other) {
    for (auto* n = other.nodes.Sentinel()->next; n != other.nodes.Sentinel(); n = n->next) {
        auto* copy = nodes.Append(n->pos);
        index[n->pos.Get()] = copy;
        ++count;
        if (n == other.primary) primary = copy;
    }
}

CStagePosNodeList::Node* CStageObjectListBase::Find(CStagePos pos) const {
    auto it = index.find(pos.Get());
    return it == index.end() ? nullptr : it->second;
}

bool CStageObjectListBase::Contains(CStagePos pos) const { return Find(pos) != nullptr; }

bool CStageObjectListBase::Add(CStagePos pos) {
    if (Find(pos)) return false;
    index[pos.Get()] = nodes.Append(pos);
    ++count;
    return true;
}

bool CStageObjectListBase::Remove(CStagePos pos) {
    auto* n = Find(pos);
    if (!n) return false;
    // Done before the node is freed, or primary would be left dangling.
    if (n == primary) primary = nodes.Sentinel();
    index.erase(pos.Get());
    nodes.Erase(n);
    --count;
    return true;
}

void CStageObjectListBase::Clear() {
    nodes.FreeNodes();
    index.clear();
    count = 0;
    primary = nodes.Sentinel();
}

void CStageObjectListBase::GetPrimary(CStagePos& out) const {
    out = primary == nodes.Sentinel() ? CStagePos() : primary->pos;
}

void CStageObjectListBase::SetPrimary(CStagePos pos) {
    auto* n = Find(pos);
    if (!n) {
        n = nodes.Append(pos);
        index[pos.Get()] = n;
        ++count;
    }
    primary = n;
}

bool CStageObjectListBase::Equals(const CStageObjectListBase& other) const {
    if (count != other.count) return false;
    CStagePos a, b;
    GetPrimary(a);
    other.GetPrimary(b);
    if (a != b) return false;
    // Positions are unique, so equal counts and every position found mean equal sets. Order is
    // ignored: A, B equals B, A when the primary is the same.
    for (auto* n = nodes.Sentinel()->next; n != nodes.Sentinel(); n = n->next) {
        if (!other.Contains(n->pos)) return false;
    }
    return true;
}

bool CStageObjectListBase::Differs(const CStageObjectListBase& other) const {
    if (count != other.count) return true;
    for (auto* n = nodes.Sentinel()->next; n != nodes.Sentinel(); n = n->next) {
        if (!other.Contains(n->pos)) return true;
    }
    return false;
}

void CStageObjectListBase::GetBounds(CTwipsRect& out) const {
    out.SetEmpty();
    for (auto* n = nodes.Sentinel()->next; n != nodes.Sentinel(); n = n->next) {
        // Entries without content add nothing, so a list of only such entries gives an empty
        // rectangle.
        if (!n->pos.IsValid() || !n->pos.Content()) continue;
        CTwipsRect r;
        n->pos.GetBounds(r);
        n->pos.TransformBounds(r);
        out.Union(r);
    }
}

CMatrixList::CMatrixList() : sentinel(new Node) {
    sentinel->next = sentinel;
    sentinel->prev = sentinel;
}

CMatrixList::~CMatrixList() {
    Clear();
    delete sentinel;
}

void CMatrixList::Add(const CAffineMatrix& m) {
    auto* n = new Node;
    n->matrix = m;
    n->prev = sentinel->prev;
    n->next = sentinel;
    sentinel->prev->next = n;
    sentinel->prev = n;
    ++count;
}

void CMatrixList::Clear() {
    Node* n = sentinel->next;
    while (n != sentinel) {
        Node* next = n->next;
        delete n;
        n = next;
    }
    sentinel->next = sentinel;
    sentinel->prev = sentinel;
    count = 0;
}

CAffineMatrix CMatrixList::GetAt(int32_t index) const {
    if (index < 0 || index >= count) return CAffineMatrix();
    Node* n = sentinel->next;
    // Index 2 follows next twice from the first node. The cost grows with the index, so a full
    // pass is cheaper along the nodes from Sentinel().
    for (int32_t i = 0; i < index; ++i) n = n->next;
    return n->matrix;
}

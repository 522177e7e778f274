#pragma once
// Ordered lists of stage positions with an optional primary item (the
// selection and every temporary set of objects), and a list of matrices
// that commands keep old transforms in.
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/geometry/twips_rect.h"
#include "Tessel/editor/stage_model.h"

// The node chain of a position list: a circular doubly linked list with a
// sentinel. Destroying it frees every node and the sentinel.
class CStagePosNodeList {
public:
    struct Node {
        Node* next = nullptr;
        Node* prev = nullptr;
        CStagePos pos;
    };
    CStagePosNodeList();
    CStagePosNodeList(const CStagePosNodeList&) = delete;
    CStagePosNodeList& operator=(const CStagePosNodeList&) = delete;
    virtual ~CStagePosNodeList();
    Node* Sentinel() const { return sentinel; }
    // Appends a new node holding pos.
    Node* Append(CStagePos pos);
    // Unlinks and frees the node.
    void Erase(Node* node);
    // Frees every node but the sentinel.
    void FreeNodes();
    // Exchanges the chains; nodes keep their addresses.
    void Swap(CStagePosNodeList& other) { std::swap(sentinel, other.sentinel); }

private:
    Node* sentinel;
};

// A position is listed at most once; the primary marker is the sentinel (no
// primary) or one of the list's nodes.
class CStageObjectListBase {
public:
    CStageObjectListBase() = default;
    // Copies every position in order and the primary item.
    CStageObjectListBase(const CStageObjectListBase& other);
    CStageObjectListBase& operator=(const CStageObjectListBase& other);
    virtual ~CStageObjectListBase() = default;
    // Exchanges the contents (positions, order and primary) without copying.
    void Swap(CStageObjectListBase& other);

    bool Contains(CStagePos pos) const;
    // False when already listed; else appends.
    bool Add(CStagePos pos);
    // False when not listed; else removes it (and the primary mark with it).
    bool Remove(CStagePos pos);
    void Clear();
    // The primary item, or an unset position.
    void GetPrimary(CStagePos& out) const;
    // Marks pos as primary, appending it first when it is not listed.
    void SetPrimary(CStagePos pos);
    // Same count, same primary (or both none), and every position of this
    // list is in the other.
    bool Equals(const CStageObjectListBase& other) const;
    // The counts differ or a position of this list is missing from the
    // other; the primary is not compared.
    bool Differs(const CStageObjectListBase& other) const;
    // Union of every listed object's stored bounds mapped through its matrix;
    // empty for an empty list.
    void GetBounds(CTwipsRect& out) const;
    int32_t GetCount() const { return count; }
    bool IsEmpty() const { return count == 0; }

    // Walk in list order.
    class Iterator {
    public:
        explicit Iterator(CStagePosNodeList::Node* n) : node(n) {}
        CStagePos operator*() const { return node->pos; }
        Iterator& operator++() {
            node = node->next;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return node != o.node; }

    private:
        CStagePosNodeList::Node* node;
    };
    Iterator begin() const { return Iterator(nodes.Sentinel()->next); }
    Iterator end() const { return Iterator(nodes.Sentinel()); }

private:
    CStagePosNodeList::Node* Find(CStagePos pos) const;
    void CopyFrom(const CStageObjectListBase& other);

    CStagePosNodeList nodes;
    // The node of each listed position, so that lookups do not walk the list.
    std::unordered_map<void*, CStagePosNodeList::Node*> index;
    int32_t count = 0;
    CStagePosNodeList::Node* primary = nodes.Sentinel();
};

// The selection and all temporary lists.
class CStageObjectList : public CStageObjectListBase {
public:
    CStageObjectList() = default;
    CStageObjectList(const CStageObjectList&) = default;
    CStageObjectList& operator=(const CStageObjectList&) = default;
    ~CStageObjectList() override = default;
};

// Matrices kept in order (old transforms of align, distribute and transform
// commands).
class CMatrixList {
public:
    CMatrixList();
    CMatrixList(const CMatrixList&) = delete;
    CMatrixList& operator=(const CMatrixList&) = delete;
    ~CMatrixList();
    void Add(const CAffineMatrix& m);
    void Clear();
    int32_t GetCount() const { return count; }
    // The matrix at a 0-based index; the identity outside the list.
    CAffineMatrix GetAt(int32_t index) const;

    struct Node {
        Node* next = nullptr;
        Node* prev = nullptr;
        CAffineMatrix matrix;
    };
    Node* Sentinel() const { return sentinel; }

private:
    Node* sentinel;
    int32_t count = 0;
};

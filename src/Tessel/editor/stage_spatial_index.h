#pragma once
// The bounds of a stage root's top-level objects in a packed R-tree, so that
// hit tests, marquee selection and culling look at the objects near a point
// or a rectangle instead of walking every layer.
//
// Each object's region is cached in stage twips: the rectangle its stored
// bounds cover under its matrix, widened to every stage point whose local
// point the hit tests (which map through the inverse matrix and round) could
// find inside those bounds. A query hands back a superset of what the exact
// tests accept, in stacking order; callers keep their exact tests, so the
// answer is the one of the top-down walk.
//
// The root's layer list, its layers' object lists and its objects are
// watched: linking, unlinking or deleting makes the index rebuild on its
// next query; a changed matrix renews that object's region; a change of any
// content's stored bounds renews the regions whose bounds differ. Objects
// that move go to a short list searched in full until the tree is packed
// again.
#include <cstdint>
#include <vector>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/geometry/twips_rect.h"
#include "Tessel/editor/stage_model.h"

// An object a query found, with the layer it lies in.
struct CStageIndexHit {
    CStageNode* node = nullptr;
    const CStageLayer* layer = nullptr;
};

class CStageSpatialIndex final : public IStageChangeWatcher {
public:
    explicit CStageSpatialIndex(const CStageRoot& root);
    ~CStageSpatialIndex();
    CStageSpatialIndex(const CStageSpatialIndex&) = delete;
    CStageSpatialIndex& operator=(const CStageSpatialIndex&) = delete;

    // Objects that may be hit at (x, y) of the caller's space P, m mapping P
    // into stage twips, topmost first.
    void QueryPoint(std::int32_t x, std::int32_t y, const CAffineMatrix& m, std::vector<CStageIndexHit>& out);
    // The same one at a time, so that a caller that stops at the first exact
    // hit never looks at the objects below it. One walk at a time per index.
    void StartPointWalk(std::int32_t x, std::int32_t y, const CAffineMatrix& m);
    bool NextAtPoint(CStageIndexHit& out);
    // Objects whose transformed bounds may touch or lie in the rectangle
    // (stage twips, any corner order), topmost first or bottom first.
    void QueryRect(const CTwipsRect& rect, bool topFirst, std::vector<CStageIndexHit>& out);
    // Objects indexed (top-level objects with a content).
    std::size_t GetCount();
    // Times the tree was packed, for tests of the change watch.
    int GetBuildCount() const { return m_builds; }

    void OnStageStructureChanged() override {
        m_structureChanged = true;
        m_walkedSinceChange = false;
    }
    void OnStageObjectMoved(CStageNode* node) override;

private:
    struct Box {
        double x0, y0, x1, y1;
    };
    struct Entry {
        Box box;
        CStageNode* node;
        const CStageLayer* layer;
        std::uint64_t order;  // layer index above, place in the layer below
        CTwipsRect bounds;    // the content's stored bounds the box is from
        bool loose;           // searched in the loose list, not the tree
        bool everywhere;      // a matrix too ill-conditioned to bound
    };
    struct TreeNode {
        Box box;
        std::uint32_t first, last;  // children: tree nodes, or places in m_order at the leaves
        bool leaf;
    };
    // The entries are cut by stacking order into bands that grow fourfold
    // from the top, each with its own tree: a point walk opens the bands
    // from the top and usually stops in the first or second.
    struct Band {
        std::uint32_t root;
        std::uint64_t lowestOrder;
    };

    void Update();
    void Rebuild();
    void Pack();
    std::uint32_t BuildTree(std::size_t start, std::size_t end);
    void Renew(std::uint32_t slot);
    bool ComputeBox(Entry& entry) const;
    template <class Test>
    void CollectTree(std::uint32_t root, const Test& test, std::vector<std::uint32_t>& slots) const;
    void SortByOrder(std::vector<std::uint32_t>& slots, bool topFirst) const;
    bool NearWalkPoint(const Box& box) const;

    const CStageRoot& m_root;
    std::uint32_t m_id;
    bool m_structureChanged = true;
    bool m_walkedSinceChange = false;
    std::uint64_t m_boundsGeneration = 0;
    std::vector<Entry> m_entries;
    std::vector<std::uint32_t> m_order;  // packed entries: by band, then in tree order
    std::vector<TreeNode> m_tree;
    std::vector<Band> m_bands;
    std::vector<std::uint32_t> m_loose;  // slots searched in full
    std::vector<CStageNode*> m_moved;
    std::vector<std::pair<CStageNode*, std::uint32_t>> m_slotOf;  // sorted by node
    std::vector<std::uint32_t> m_scratch;
    // The point walk: its point and reach, the loose entries near it, the
    // next band and what is left of the band opened last.
    double m_walkX = 0, m_walkY = 0, m_walkRadius = 0;
    std::vector<std::uint32_t> m_walkLoose;
    std::size_t m_walkLooseNext = 0;
    std::size_t m_walkBand = 0;
    std::vector<std::uint32_t> m_walkList;
    std::size_t m_walkNext = 0;
    int m_builds = 0;
};

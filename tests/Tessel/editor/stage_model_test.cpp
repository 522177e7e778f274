/*
 * Builds small outlines and display trees through stage positions and checks how the records link
 * together and who frees them. Edges join vertices, edges chain into paths inside a group, and a
 * group hangs in a shape whose content other stage objects can share. Objects then go into layers,
 * and layers into a root. Much of the checking is about ownership: deleting a sharing object or
 * clearing the layers spares the shared content, while deleting the shape or destroying the root
 * takes the content along. An edge has to be linked into the group before paths and vertex rings
 * show it.
 */
#include "Tessel/editor/stage_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A shape object with one group, owned by the fixture.
class OutlineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        NewShapeObject(shape);
        NewOutlineGroup(group);
        shape.AddGroup(group);
    }
    // The tests leave the group, its vertices and its linked edges to this call. An edge that a
    // test unlinks is out of its reach and has to be deleted by that test.
    void TearDown() override { shape.DeleteShape(true, true); }

    // The vertex joins the group at once, so the order of these calls is the insertion order that
    // decides between equal vertices.
    CStagePos Vertex(int32_t x, int32_t y) {
        CStagePos v;
        NewOutlineVertex(v, x, y);
        group.Group()->AddVertex(v);
        return v;
    }

    // Makes the edge without linking it: the caller passes it to LinkEdge, which puts it in a path
    // and in the ring of its start vertex a.
    CStagePos Straight(CStagePos a, CStagePos b) {
        CStagePos e;
        NewStraightEdge(e, a, b, 0, 1, 0);
        return e;
    }

    // A path is a ring closed by its head, which is not an edge itself, so the walk ends when it
    // comes back to the head rather than at an unset position.
    std::vector<CStagePos> PathEdges(CStagePos path) {
        std::vector<CStagePos> edges;
        CStagePos head(path.PathHead());
        for (CStagePos e = COutlinePath::GetFirstEdge(path); e != head; e = COutlineEdge::NextInPath(e))
            edges.push_back(e);
        return edges;
    }

    CStagePos shape;
    CStagePos group;
};

TEST_F(OutlineFixture, NewShapeObjectStartsEmptyWithIdentityTransforms) {
    CAffineMatrix m;
    shape.GetMatrix(m);
    EXPECT_EQ(m, CAffineMatrix());
    CFixedCxform c;
    shape.GetCxform(c);
    EXPECT_EQ(c, CFixedCxform());
    CTwipsRect r;
    shape.GetBounds(r);
    EXPECT_EQ(r, CTwipsRect());
    CTwipsPoint pivot;
    shape.GetPivot(pivot);
    EXPECT_TRUE(pivot.Equals(0, 0));
    EXPECT_EQ(shape.GetOwner(), nullptr);
    // The flags do not depend on the group: the layer test below reads 13 from a shape that has
    // none.
    EXPECT_EQ(shape.GetContentFlags(), 13u);
    EXPECT_TRUE(shape.IsValid());
    EXPECT_EQ(shape.GetGroupsBegin(), group);
    EXPECT_EQ(shape.GetGroupsLast(), group);
}

// Vertices sort by y first, then x, and an equal one goes behind those already there. So (-4, 5)
// leads, the two (10, 5) follow as a, c, and (0, 7) comes last despite its smaller x.
TEST_F(OutlineFixture, EqualVerticesAreBothKeptInInsertionOrder) {
    CStagePos a = Vertex(10, 5);
    CStagePos b = Vertex(0, 7);
    CStagePos c = Vertex(10, 5);
    CStagePos d = Vertex(-4, 5);
    std::vector<COutlineVertex*> order(group.Group()->vertices.begin(), group.Group()->vertices.end());
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], d.Vertex());
    EXPECT_EQ(order[1], a.Vertex());
    EXPECT_EQ(order[2], c.Vertex());
    EXPECT_EQ(order[3], b.Vertex());
    // Removing takes out this very record, not the first one with equal coordinates, and does not
    // free it, so it can be added again below.
    group.Group()->RemoveVertex(a);
    EXPECT_EQ(*std::next(group.Group()->vertices.begin()), c.Vertex());
    group.Group()->AddVertex(a);  // back in, now after c
    order.assign(group.Group()->vertices.begin(), group.Group()->vertices.end());
    EXPECT_EQ(order[2], a.Vertex());
}

TEST_F(OutlineFixture, ChainingEdgesMakesOnePathAndUnsetPreviousMakesOnePathEach) {
    CStagePos v[4] = {Vertex(0, 0), Vertex(100, 0), Vertex(100, 100), Vertex(0, 100)};
    CStagePos prev;
    std::vector<CStagePos> made;
    for (int i = 0; i < 4; ++i) {
        CStagePos e = Straight(v[i], v[(i + 1) % 4]);
        // The returned position is fed back as the next call's previous edge. On the first pass
        // prev is still unset, which starts the path; the other three edges extend it.
        prev = group.Group()->LinkEdge(e, prev);
        made.push_back(e);
    }
    ASSERT_EQ(group.Group()->PathCount(), 1);
    EXPECT_EQ(PathEdges(group.Group()->GetPathsBegin()), made);
    EXPECT_EQ(COutlinePath::GetStartX(group.Group()->GetPathsBegin()), 0);
    EXPECT_EQ(group.Group()->EdgeCount(), 4);

    // An unset previous edge starts a new path every time, so the four diagonals add four paths to
    // the one outline: 5 paths, 4 + 4 edges.
    for (int i = 0; i < 4; ++i) group.Group()->LinkEdge(Straight(v[i], v[(i + 2) % 4]), CStagePos());
    EXPECT_EQ(group.Group()->PathCount(), 5);
    EXPECT_EQ(group.Group()->EdgeCount(), 8);
    // Each vertex's ring lists its two outgoing edges, the latest first.
    CStagePos begin = v[0].Vertex()->GetEdgesBegin();
    // The diagonal from v[0] to v[2] was linked last, so it stands before the outline edge
    // made[0].
    EXPECT_EQ(begin.Edge()->end, v[2].Vertex());
    EXPECT_EQ(COutlineEdge::NextAtVertex(begin).Edge(), made[0].Edge());
}

TEST_F(OutlineFixture, UnlinkTakesAnEdgeOutOfPathAndRing) {
    CStagePos a = Vertex(0, 0), b = Vertex(10, 0), c = Vertex(20, 0);
    CStagePos e1 = Straight(a, b), e2 = Straight(b, c);
    // The inner call runs first and its result is the previous edge for e2, so both edges end up
    // in one path.
    group.Group()->LinkEdge(e2, group.Group()->LinkEdge(e1, CStagePos()));
    COutlineEdge::Unlink(e2);
    EXPECT_EQ(PathEdges(group.Group()->GetPathsBegin()), std::vector<CStagePos>{e1});
    // A ring holds outgoing edges alone: e1 still ends at b, yet with e2 gone the ring of b is
    // empty.
    EXPECT_EQ(b.Vertex()->GetEdgesBegin(), b.Vertex()->GetEdgesEnd());
    // Unlinking does not free the edge; deleting it is a separate step, which also unsets the
    // position.
    DeleteStraightEdge(e2);
    EXPECT_FALSE(e2.IsSet());
}

TEST(COutlinePath, EmptyGroupAndPathAreValid) {
    CStagePos group;
    NewOutlineGroup(group);
    EXPECT_EQ(group.Group()->GetPathsBegin(), group.Group()->GetPathsEnd());
    EXPECT_EQ(group.Group()->EdgeCount(), 0);
    // Clearing leaves the group record and its list node allocated. With no shape to own them,
    // both are deleted by hand.
    ClearOutlineGroup(group);
    delete group.Group();
    delete group.Node();
}

TEST(CStageObject, DeletingASharingObjectLeavesTheContent) {
    CStagePos shape, group;
    NewShapeObject(shape);
    NewOutlineGroup(group);
    shape.AddGroup(group);
    // Owners are plain addresses, compared and never read here, so a local int will do.
    int owner = 0;
    CAffineMatrix m(2.0f, 0.0f, 0.0f, 2.0f, 100, 200);
    CStagePos view;
    NewStageObject(view, shape, m, CFixedCxform(), &owner);
    EXPECT_EQ(view.Content(), shape.Content());
    EXPECT_EQ(*view.GetMatrixPtr(), m);
    EXPECT_EQ(view.GetOwner(), &owner);
    view.DeleteObject(true);
    EXPECT_FALSE(view.IsSet());
    EXPECT_EQ(shape.GetGroupsBegin(), group);  // still intact
    shape.DeleteShape(true, true);
    EXPECT_FALSE(shape.IsSet());
    shape.DeleteShape(true, true);  // unset: only stays unset
}

TEST(CStageRoot, LayersObjectsAndClearing) {
    CStageRoot root;
    EXPECT_FALSE(root.GetCurrentLayer().IsSet());
    CStagePos layer;
    NewStageLayer(layer);
    EXPECT_EQ(layer.GetLayerMode(), 3);
    root.AddLayer(layer);
    root.SetCurrentLayer(layer);
    CStagePos shape;
    NewShapeObject(shape);
    CStagePos a, b;
    // Both objects share the content of a shape that is itself never put in the layer, which is
    // why the test still has to delete the shape at the end.
    NewStageObject(a, shape, CAffineMatrix(), CFixedCxform(), nullptr);
    NewStageObject(b, shape, CAffineMatrix(), CFixedCxform(), nullptr);
    layer.AddChild(a);
    layer.AddChild(b);
    EXPECT_EQ(layer.GetChildrenBegin(), a);
    EXPECT_EQ(layer.GetChildrenLast(), b);
    EXPECT_EQ(CStagePos(layer.Layer()).GetLastOfList(), b);
    EXPECT_EQ(CStagePos(&root).GetLastOfList(), layer);
    EXPECT_TRUE(CStagePos(&root).IsNonEmpty());
    // Moving a rebuilt object back to its place in the stacking order.
    a.UnlinkNode();
    EXPECT_EQ(layer.GetChildrenBegin(), b);
    // The first argument is the node to move, the second the one it goes behind: the order b alone
    // becomes b, a.
    CStagePos::InsertNodeAfter(a, b);
    EXPECT_EQ(layer.GetChildrenLast(), a);
    root.ClearLayers();  // frees objects, never the shared content
    EXPECT_FALSE(root.GetCurrentLayer().IsSet());
    EXPECT_EQ(root.GetLayersBegin(), root.GetLayersEnd());
    EXPECT_EQ(shape.GetContentFlags(), 13u);
    shape.DeleteShape(true, true);
}

TEST(CStageRoot, DestroyTakesContentsAlongAndGroupsNest) {
    CStageRoot root;
    CStagePos layer;
    NewStageLayer(layer);
    root.AddLayer(layer);
    CStagePos group, child, background;
    NewGroupObject(group);
    NewShapeObject(child);
    group.AddToGroup(child);
    EXPECT_EQ(group.GetGroupsBegin(), child);
    NewBackgroundGroupObject(background);
    EXPECT_EQ(group.GetContentFlags(), 6u);
    EXPECT_EQ(background.GetContentFlags(), 2u);
    layer.AddChild(background);
    layer.AddChild(group);
    // The test deletes nothing itself, so this call has to reach the nested child through its
    // group as well as the layer and its two children.
    root.Destroy();  // leak checkers see everything freed
    EXPECT_EQ(root.GetLayersBegin(), root.GetLayersEnd());
}

}  // namespace

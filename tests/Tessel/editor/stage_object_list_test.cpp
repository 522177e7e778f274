/*
 * Checks the selection-style list of stage positions: unique items in insertion order, with at
 * most one of them marked as primary. The primary hangs on the item's own node, so it goes when
 * that item is removed, follows its list through a swap and is set up anew in a copy. Most tests
 * use bare addresses as positions; the bounds test needs real objects, since it reads their
 * matrices and stored bounds. A small matrix list is checked at the end.
 */
#include "Tessel/editor/stage_object_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Positions only compare by pointer; list tests need no real objects.
CStagePos Pos(int i) {
    // Static, so that the same index gives the same address in every call; i must stay within 0 to
    // 7.
    static int slots[8];
    return CStagePos(&slots[i]);
}

std::vector<CStagePos> Items(const CStageObjectListBase& list) {
    std::vector<CStagePos> out;
    for (CStagePos p : list) out.push_back(p);
    return out;
}

TEST(CStageObjectList, AddRemoveRefuseDuplicatesAndAbsentees) {
    CStageObjectList list;
    EXPECT_TRUE(list.Add(Pos(0)));
    EXPECT_TRUE(list.Add(Pos(1)));
    EXPECT_FALSE(list.Add(Pos(0)));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_FALSE(list.Remove(Pos(2)));
    EXPECT_TRUE(list.Remove(Pos(0)));
    EXPECT_FALSE(list.Contains(Pos(0)));
    EXPECT_EQ(Items(list), std::vector<CStagePos>{Pos(1)});
}

TEST(CStageObjectList, PrimaryIsAppendedWhenAbsentAndDropsWithItsItem) {
    CStageObjectList list;
    list.Add(Pos(0));
    CStagePos primary;
    list.GetPrimary(primary);
    EXPECT_FALSE(primary.IsSet());
    list.SetPrimary(Pos(3));
    EXPECT_EQ(list.GetCount(), 2);
    list.GetPrimary(primary);
    EXPECT_EQ(primary, Pos(3));
    list.SetPrimary(Pos(0));  // already listed: no growth
    EXPECT_EQ(list.GetCount(), 2);
    list.Remove(Pos(0));
    list.GetPrimary(primary);
    EXPECT_FALSE(primary.IsSet());
    // Item 3 is still listed but lost the mark when item 0 took it, so it is marked again to give
    // Clear a primary to drop.
    list.SetPrimary(Pos(3));
    list.Clear();
    list.GetPrimary(primary);
    EXPECT_FALSE(primary.IsSet());
    EXPECT_TRUE(list.IsEmpty());
}

TEST(CStageObjectList, CopyKeepsOrderAndPrimaryOnTheCopiedNode) {
    CStageObjectList list;
    list.Add(Pos(2));
    list.Add(Pos(0));
    list.SetPrimary(Pos(0));
    CStageObjectList copy(list);
    EXPECT_EQ(Items(copy), Items(list));
    CStagePos primary;
    copy.GetPrimary(primary);
    EXPECT_EQ(primary, Pos(0));
    // If the copy's primary still pointed at the original's node, this removal would disturb the
    // original; the next check shows that it does not.
    copy.Remove(Pos(0));  // the copy's own node, the original is untouched
    list.GetPrimary(primary);
    EXPECT_EQ(primary, Pos(0));
    copy = list;
    EXPECT_TRUE(copy.Equals(list));
}

TEST(CStageObjectList, SwapExchangesOrderPrimaryAndLookups) {
    CStageObjectList a, b;
    a.Add(Pos(2));
    a.Add(Pos(0));
    a.SetPrimary(Pos(0));
    b.Add(Pos(5));
    a.Swap(b);
    EXPECT_EQ(Items(a), std::vector<CStagePos>{Pos(5)});
    EXPECT_EQ(Items(b), (std::vector<CStagePos>{Pos(2), Pos(0)}));
    CStagePos primary;
    a.GetPrimary(primary);
    EXPECT_FALSE(primary.IsSet());
    b.GetPrimary(primary);
    EXPECT_EQ(primary, Pos(0));
    // Lookups have to change sides along with the items, or Contains would go on answering for the
    // old contents.
    EXPECT_TRUE(a.Contains(Pos(5)) && !a.Contains(Pos(2)));
    // The primary's node moved with its list: removing it there clears it.
    EXPECT_TRUE(b.Remove(Pos(0)));
    b.GetPrimary(primary);
    EXPECT_FALSE(primary.IsSet());
    EXPECT_EQ(b.GetCount(), 1);
    EXPECT_EQ(a.GetCount(), 1);
}

// Neither comparison looks at order: 0, 1 equals 1, 0. Differs looks at the items alone, so
// marking a primary in one list makes Equals false and leaves Differs false until item 2 is added.
TEST(CStageObjectList, EqualsComparesPrimaryDiffersDoesNot) {
    CStageObjectList a, b;
    a.Add(Pos(0));
    a.Add(Pos(1));
    b.Add(Pos(1));
    b.Add(Pos(0));
    EXPECT_FALSE(a.Differs(b));
    EXPECT_TRUE(a.Equals(b));
    a.SetPrimary(Pos(0));
    EXPECT_FALSE(a.Equals(b));
    EXPECT_FALSE(a.Differs(b));
    b.SetPrimary(Pos(1));
    EXPECT_FALSE(a.Equals(b));
    b.SetPrimary(Pos(0));
    EXPECT_TRUE(a.Equals(b));
    b.Add(Pos(2));
    EXPECT_TRUE(a.Differs(b));
    EXPECT_FALSE(a.Equals(b));
}

TEST(CStageObjectList, BoundsUniteTransformedStoredBounds) {
    CStageObjectList list;
    CTwipsRect r;
    list.GetBounds(r);
    EXPECT_TRUE(r.IsEmpty());

    CStagePos shape, moved, turned;
    NewShapeObject(shape);
    CTwipsRect local;
    local.Set(0, 0, 100, 50);
    // The shape has no outline, so the bounds can come only from this stored rectangle.
    shape.SetBounds(local);
    NewStageObject(moved, shape, CAffineMatrix(1, 0, 0, 1, 1000, 0), CFixedCxform(), nullptr);
    NewStageObject(turned, shape, CAffineMatrix(0, 1, -1, 0, 0, 0), CFixedCxform(), nullptr);  // quarter turn
    list.Add(moved);
    list.Add(turned);
    list.GetBounds(r);
    CTwipsRect expected;
    // The moved object covers x 1000 to 1100, y 0 to 50. The quarter turn maps (x, y) to (-y, x),
    // giving x -50 to 0, y 0 to 100. The union is -50, 0, 1100, 100.
    expected.Set(-50, 0, 1100, 100);
    EXPECT_EQ(r, expected);
    // The sharing objects go first and leave the content alone; the shape then frees it once.
    moved.DeleteObject(true);
    turned.DeleteObject(true);
    shape.DeleteShape(true, true);
}

TEST(CMatrixList, KeepsMatricesInOrder) {
    CMatrixList list;
    list.Add(CAffineMatrix(1, 0, 0, 1, 5, 6));
    list.Add(CAffineMatrix(2, 0, 0, 2, 0, 0));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0).tx, 5);
    EXPECT_EQ(list.GetAt(1).a, 2.0f);
    // An index past the end gives the identity matrix instead of failing.
    EXPECT_EQ(list.GetAt(2), CAffineMatrix());
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace

/*
 * Checks a rectangle of integer edges: setting and ordering them, growing and moving them,
 * containment tests, union and centre. The edges may be stored in reverse order until Normalize
 * swaps them, so a width can be negative. Several rules depend on what counts as empty, which
 * Union uses to decide whether an operand takes part.
 */
#include "Tessel/core/geometry/twips_rect.h"

#include <gtest/gtest.h>

namespace {

// Takes both x edges first and then both y edges, unlike Set, which takes left, top, right,
// bottom.
CTwipsRect Rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    CTwipsRect r;
    r.xmin = xmin;
    r.xmax = xmax;
    r.ymin = ymin;
    r.ymax = ymax;
    return r;
}

TEST(CTwipsRect, SetKeepsRecordOrderWithoutSorting) {
    CTwipsRect r;
    r.Set(10, 20, 5, 40);  // left, top, right, bottom
    EXPECT_EQ(r, Rect(10, 5, 20, 40));
    EXPECT_EQ(r.Width(), -5);
    EXPECT_EQ(r.Height(), 20);
    r.Normalize();
    EXPECT_EQ(r, Rect(5, 10, 20, 40));
    r.Clear();
    EXPECT_EQ(r, Rect(0, 0, 0, 0));
    EXPECT_TRUE(r.IsEmpty());
}

TEST(CTwipsRect, EmptyNeedsBothExtentsZero) {
    EXPECT_TRUE(Rect(7, 7, -3, -3).IsEmpty());
    EXPECT_FALSE(Rect(0, 0, 0, 50).IsEmpty());
    EXPECT_FALSE(Rect(0, 50, 0, 0).IsEmpty());
}

TEST(CTwipsRect, InflateAndOffsetEdges) {
    CTwipsRect r = Rect(0, 100, 0, 50);
    r.Inflate(10, 5);
    EXPECT_EQ(r, Rect(-10, 110, -5, 55));
    r.OffsetEdges(1, 2, 3, 4);
    // The offsets come in the order left, top, right, bottom: xmax is 110 + 3 = 113 and ymin is -5
    // + 2 = -3.
    EXPECT_EQ(r, Rect(-9, 113, -3, 59));
}

TEST(CTwipsRect, ContainmentIsStrictAndInsideIsInclusive) {
    const CTwipsRect r = Rect(0, 100, 0, 50);
    EXPECT_TRUE(r.ContainsPoint(1, 1));
    EXPECT_FALSE(r.ContainsPoint(0, 25));   // on the border
    EXPECT_FALSE(r.ContainsPoint(50, 50));  // on the border
    EXPECT_FALSE(r.ContainsPoint(101, 25));

    // One unit of overlap on each axis is enough, 99 to 100 and 49 to 50.
    EXPECT_TRUE(Rect(99, 200, 49, 60).Intersects(r));
    EXPECT_FALSE(Rect(100, 200, 0, 50).Intersects(r));  // touching edge
    EXPECT_FALSE(Rect(0, 100, 50, 60).Intersects(r));

    EXPECT_TRUE(r.IsInside(r));
    EXPECT_TRUE(Rect(0, 10, 0, 10).IsInside(r));
    EXPECT_FALSE(Rect(-1, 10, 0, 10).IsInside(r));
    EXPECT_FALSE(Rect(0, 10, 0, 51).IsInside(r));
}

TEST(CTwipsRect, UnionSkipsEmptyRectangles) {
    CTwipsRect r;
    r.Union(Rect(0, 100, 0, 50));
    EXPECT_EQ(r, Rect(0, 100, 0, 50));

    r.Union(Rect(500, 500, 600, 600));  // empty: ignored even though far away
    EXPECT_EQ(r, Rect(0, 100, 0, 50));

    r.Union(Rect(200, 200, -10, 20));  // zero width, some height: takes part
    EXPECT_EQ(r, Rect(0, 200, -10, 50));

    CTwipsRect line = Rect(5, 5, 0, 10);
    // The zero-width line is not empty, so its x of 5 survives as the right edge.
    line.Union(Rect(-5, 0, 3, 4));
    EXPECT_EQ(line, Rect(-5, 5, 0, 10));
}

TEST(CTwipsRect, CenterRoundsHalvesDown) {
    int32_t x = 0, y = 0;
    // The x sum is -3, and half of it, -1.5, goes down to -2 where integer division would give -1.
    // The y value 2.5 goes down to 2.
    Rect(-3, 0, 1, 4).GetCenter(x, y);
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, 2);
    // Adding these edges overflows 32 bits in both axes, so the centre has to be computed without
    // a 32-bit sum.
    Rect(INT32_MAX - 1, INT32_MAX, INT32_MIN, INT32_MIN + 2).GetCenter(x, y);
    EXPECT_EQ(x, INT32_MAX - 1);
    EXPECT_EQ(y, INT32_MIN + 1);
}

}  // namespace

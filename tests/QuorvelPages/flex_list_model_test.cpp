// The grid list's arithmetic and selection without its window: columns,
// rows, cells, hit tests, scrolling in both of its ways, arrow keys and the
// selection's notifications.
#include <gtest/gtest.h>

#include <vector>

#include "QuorvelPages/flex_list_model.h"

namespace {

CFlexListGeometry Grid(int width, int height, int count, int row = 0) {
    CFlexListGeometry g;
    g.clientWidth = width;
    g.clientHeight = height;
    g.count = count;
    g.scrollRow = row;
    return g;
}

TEST(FlexListGeometry, ColumnsRowsAndCells) {
    struct Case {
        int width, itemWidth, hSpacing, leftMargin, columns;
    } cases[] = {
        {0, 32, 0, 0, 1},     // no client area yet: one column, not none or fewer
        {10, 32, 0, 0, 1},    // narrower than one item
        {31, 32, 0, 0, 1},
        {100, 32, 0, 0, 3},   // 3 whole cells; the rest is left empty
        {128, 32, 0, 0, 4},
        {100, 32, 1, 0, 3},
        {100, 32, 4, 10, 2},  // 10 + 32 + 4 + 32 = 78; a third cell would end at 114
        {5, 32, 0, 10, 1},    // the left margin alone is wider than the client
    };
    for (const Case& c : cases) {
        CFlexListGeometry g = Grid(c.width, 100, 10);
        g.itemWidth = c.itemWidth;
        g.hSpacing = c.hSpacing;
        g.margins.left = c.leftMargin;
        EXPECT_EQ(g.GetColumnCount(), c.columns) << c.width << " " << c.itemWidth << " " << c.hSpacing;
    }
    CFlexListGeometry g = Grid(100, 70, 10);
    EXPECT_EQ(g.GetRowCount(), 4);          // 3 + 3 + 3 + 1
    EXPECT_EQ(g.GetVisibleRowCount(), 3);   // 32 + 32 + a part of the third
    EXPECT_EQ(g.GetItemRect(4), (CFlexRect{32, 32, 64, 64}));
    EXPECT_EQ(g.GetItemRect(-3), g.GetItemRect(0));
    g.scrollRow = 1;
    EXPECT_EQ(g.GetItemRect(4), (CFlexRect{32, 0, 64, 32}));
    EXPECT_EQ(g.GetItemRect(0).top, -32);
}

TEST(FlexListGeometry, HitTestAndRowColumn) {
    CFlexListGeometry g = Grid(90, 100, 7);
    g.hSpacing = g.vSpacing = 2;  // cells of 32 every 34 pixels: 2 columns in 90
    ASSERT_EQ(g.GetColumnCount(), 2);
    struct Case {
        int x, y, index;
    } cases[] = {
        {0, 0, 0},   {31, 31, 0},  {32, 5, -1},  // the gap belongs to no item
        {34, 0, 1},  {0, 34, 2},   {34, 68, 5},  {0, 102, 6},
        {34, 102, -1},  // past the last item
        {70, 0, -1},    // a column beyond the last
        {-1, 0, -1},    {5, -1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(g.HitTest(c.x, c.y), c.index) << c.x << "," << c.y;
    g.scrollRow = 1;
    EXPECT_EQ(g.HitTest(0, 0), 2);
    EXPECT_EQ(g.ItemFromRowColumn(3, 0), 6);
    EXPECT_EQ(g.ItemFromRowColumn(3, 1), -1);
}

TEST(FlexListGeometry, ArrowKeysNeverWrap) {
    // 3 columns, 8 items: rows 0-2, 3-5, 6-7.
    const CFlexListGeometry g = Grid(100, 100, 8);
    struct Case {
        int focus;
        FlexKey key;
        int target;
    } cases[] = {
        {0, FlexKey::Left, -1},  {3, FlexKey::Left, -1},  {4, FlexKey::Left, 3},
        {2, FlexKey::Right, -1}, {1, FlexKey::Right, 2},  {7, FlexKey::Right, -1},  // the short last row
        {1, FlexKey::Up, -1},    {4, FlexKey::Up, 1},
        {4, FlexKey::Down, 7},   {5, FlexKey::Down, -1},  // nothing below in the short row
        {6, FlexKey::Down, -1},  {-1, FlexKey::Right, 1}, {0, FlexKey::Other, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(g.KeyTarget(c.focus, c.key), c.target) << c.focus;
}

TEST(FlexListGeometry, ScrollingByRows) {
    // 30 items in 3 columns: 10 rows, 70 pixels show 3 rows (the last in part).
    CFlexListGeometry g = Grid(100, 70, 30);
    EXPECT_EQ(g.GetMaxScrollRow(), 8);
    EXPECT_EQ(Grid(100, 70, 0).GetMaxScrollRow(), 0);
    // Already in view; below (the part-row counts as a whole row); above.
    EXPECT_EQ(g.ScrollRowToShow(3), 0);
    EXPECT_EQ(g.ScrollRowToShow(6), 1);
    EXPECT_EQ(g.ScrollRowToShow(29), 8);
    g.scrollRow = 5;
    EXPECT_EQ(g.ScrollRowToShow(0), 0);
    EXPECT_EQ(g.ScrollRowToShow(12), 4);
    // A wheel turn under one notch does not scroll; notches scroll rows.
    EXPECT_EQ(g.WheelScrollRow(119), 5);
    EXPECT_EQ(g.WheelScrollRow(-119), 5);
    EXPECT_EQ(g.WheelScrollRow(120), 4);
    EXPECT_EQ(g.WheelScrollRow(-240), 7);
    EXPECT_EQ(g.WheelScrollRow(-1200), 8);
    EXPECT_EQ(g.WheelScrollRow(1200), 0);
}

// The plug-ins' wizard pages by whole visible rows and keeps still while
// every row fits.
TEST(FlexListGeometry, WholePageScrolling) {
    CFlexListGeometry g;
    g.wholePageScroll = true;
    g.itemWidth = g.itemHeight = 92;
    g.clientWidth = 50;  // narrower than one item
    g.clientHeight = 100;
    EXPECT_EQ(g.GetColumnCount(), 1);
    g.clientWidth = 300;
    g.clientHeight = 190;
    g.count = 7;
    EXPECT_EQ(g.GetColumnCount(), 3);
    EXPECT_EQ(g.GetRowCount(), 3);
    EXPECT_EQ(g.GetVisibleRowCount(), 3);  // a partly visible row counts
    g.clientHeight = 184;
    EXPECT_EQ(g.GetVisibleRowCount(), 2);
    EXPECT_EQ(g.GetPageRows(), 2);
    EXPECT_EQ(g.GetMaxScrollRow(), 2);  // the page reaches the last row
    EXPECT_EQ(g.GetItemRect(4), (CFlexRect{92, 92, 184, 184}));
    EXPECT_EQ(g.HitTest(100, 100), 4);
    EXPECT_EQ(g.HitTest(290, 10), -1);   // beyond the last column
    EXPECT_EQ(g.HitTest(100, 250), -1);  // below the last item
    g.scrollRow = g.WheelScrollRow(-120);
    EXPECT_EQ(g.scrollRow, 1);
    EXPECT_EQ(g.HitTest(10, 10), 3);
    g.scrollRow = 0;
    EXPECT_EQ(g.ScrollRowToShow(6), 1);
    g.scrollRow = 1;
    EXPECT_EQ(g.ScrollRowToShow(5), 1);
    EXPECT_EQ(g.ScrollRowToShow(0), 0);

    // Two rows that fit 184 pixels exactly: no scrolling and a page of both
    // rows, where the program's rule pages by one row and lets the last
    // row scroll up.
    g.count = 6;
    g.scrollRow = 0;
    EXPECT_EQ(g.GetMaxScrollRow(), 0);
    EXPECT_EQ(g.GetPageRows(), 2);
    g.wholePageScroll = false;
    EXPECT_EQ(g.GetMaxScrollRow(), 1);
    EXPECT_EQ(g.GetPageRows(), 1);
    // With a gap of 1 the second row ends a pixel below: it scrolls.
    g.wholePageScroll = true;
    g.vSpacing = 1;
    EXPECT_EQ(g.GetVisibleRowCount(), 2);
    EXPECT_EQ(g.GetMaxScrollRow(), 1);
}

TEST(FlexListGeometry, ItemsInARectangle) {
    CFlexListGeometry g = Grid(30, 30, 7);
    g.itemWidth = g.itemHeight = 10;
    EXPECT_EQ(g.ItemsIn({5, 5, 15, 15}), (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(g.ItemsIn({10, 10, 11, 11}), std::vector<int>{4});  // the right and bottom edges are outside
    EXPECT_EQ(g.ItemsIn({31, 0, 40, 40}), std::vector<int>{});
    g.scrollRow = 1;
    EXPECT_EQ(g.ItemsIn({0, 0, 1, 1}), std::vector<int>{3});
}

struct Recorder {
    std::vector<int> codes;
    CFlexListSelection::Notify Notify() {
        return [this](int code) { codes.push_back(code); };
    }
};

TEST(FlexListSelection, DeletionRenumbersAndDeselects) {
    struct Case {
        std::vector<int> selected;
        int deleted;
        std::vector<int> after;
        std::vector<int> codes;
    } cases[] = {
        {{1, 3, 5}, 2, {1, 2, 4}, {}},
        {{1, 3, 5}, 3, {1, 4}, {0, 1}},
        {{5, 1}, 0, {4, 0}, {}},
        {{}, 0, {}, {}},
        {{2}, 9, {2}, {}},
    };
    for (const Case& c : cases) {
        CFlexListSelection selection(true);
        for (int index : c.selected) selection.Select(index, false);
        Recorder recorder;
        selection.SetNotify(recorder.Notify());
        selection.OnItemDeleted(c.deleted);
        EXPECT_EQ(selection.Items(), c.after) << c.deleted;
        EXPECT_EQ(recorder.codes, c.codes) << c.deleted;
    }
}

TEST(FlexListSelection, SingleAndMultipleSelect) {
    Recorder recorder;
    CFlexListSelection single(false);
    single.SetNotify(recorder.Notify());
    std::vector<int> repainted;
    auto changed = [&repainted](int index) { repainted.push_back(index); };
    EXPECT_TRUE(single.Select(2, true, changed));
    EXPECT_FALSE(single.Select(2, true, changed));  // the same item: nothing
    EXPECT_TRUE(single.Select(4, true, changed));   // replaces, both cells repainted
    EXPECT_EQ(single.Items(), std::vector<int>{4});
    EXPECT_EQ(repainted, (std::vector<int>{2, 2, 4}));
    EXPECT_EQ(recorder.codes, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(single.GetSingle(), 4);
    EXPECT_TRUE(single.Select(5, false));  // without notify: no codes
    EXPECT_EQ(recorder.codes.size(), 4u);

    CFlexListSelection multiple(true);
    Recorder many;
    multiple.SetNotify(many.Notify());
    multiple.Select(1, true);
    multiple.Select(3, true);
    EXPECT_EQ(multiple.GetSingle(), -1);
    EXPECT_EQ(multiple.Find(3), 1u);
    EXPECT_EQ(multiple.Find(7), 2u);
    EXPECT_TRUE(multiple.Deselect(1));
    EXPECT_FALSE(multiple.Deselect(1));
    EXPECT_TRUE(multiple.Clear());
    EXPECT_FALSE(multiple.Clear());  // nothing selected: no code
    EXPECT_EQ(many.codes, (std::vector<int>{0, 1, 0, 1, 0, 1, 1}));

    // Replacing tells once, and only when the set differs.
    Recorder replaced;
    multiple.SetNotify(replaced.Notify());
    EXPECT_TRUE(multiple.Replace({4, 2}));
    EXPECT_FALSE(multiple.Replace({2, 4}));
    EXPECT_EQ(multiple.Items(), (std::vector<int>{4, 2}));
    EXPECT_TRUE(multiple.Replace({}));
    EXPECT_EQ(replaced.codes, (std::vector<int>{0, 1, 0, 1}));
}

}  // namespace

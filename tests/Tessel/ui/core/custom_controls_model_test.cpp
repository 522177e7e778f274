// The window-free halves of the grid list and the tab strip: cell
// arithmetic, selection bookkeeping, tab squeezing and the bitmap-fill tip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tessel/ui/core/flex_list_model.h"
#include "Tessel/ui/core/tab_layout.h"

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
}

TEST(TabStripLayout, SqueezesOnlyWhatDoesNotFit) {
    // Five tabs measured at 70 are 80 wide each.
    const std::vector<int> five(5, 70);
    const CTabStripLayout wide = LayoutTabStrip(five, 400, 0, 0, 0, kTabStyleSqueeze);
    EXPECT_TRUE(wide.allFit);
    EXPECT_EQ(wide.tabs[4], (CTabSlot{320, 80}));
    EXPECT_FALSE(TabTipsShown(wide, kTabStyleSqueeze));
    EXPECT_TRUE(TabTipsShown(wide, kTabStyleSqueeze | kTabStyleAlwaysTips));

    const CTabStripLayout squeezed = LayoutTabStrip(five, 300, 0, 0, 0, kTabStyleSqueeze);
    EXPECT_FALSE(squeezed.allFit);
    EXPECT_EQ(squeezed.tabs,
              (std::vector<CTabSlot>{{0, 60}, {60, 60}, {120, 60}, {180, 60}, {240, 60}}));
    EXPECT_TRUE(TabTipsShown(squeezed, kTabStyleSqueeze));

    // The last tab takes what the equal shares leave.
    const CTabStripLayout uneven = LayoutTabStrip({70, 70, 70}, 100, 0, 0, 0, kTabStyleSqueeze);
    EXPECT_EQ(uneven.tabs, (std::vector<CTabSlot>{{0, 33}, {33, 33}, {66, 34}}));
    // Insets and gaps.
    const CTabStripLayout inset = LayoutTabStrip({70, 70}, 100, 4, 6, 2, kTabStyleSqueeze);
    EXPECT_EQ(inset.tabs, (std::vector<CTabSlot>{{4, 45}, {51, 43}}));
    // Without the squeeze style tabs keep their widths and run off the end.
    const CTabStripLayout plain = LayoutTabStrip(five, 300, 0, 0, 0, 0);
    EXPECT_FALSE(plain.allFit);
    EXPECT_EQ(plain.tabs[4], (CTabSlot{320, 80}));
    EXPECT_TRUE(LayoutTabStrip({}, 0, 0, 0, 0, kTabStyleSqueeze).tabs.empty());
    EXPECT_EQ(GetTabStripHeight(kTabPlacementTop), 20);
    EXPECT_EQ(GetTabStripHeight(kTabPlacementBottom), 18);
}

TEST(BitmapFillList, TipAndThumbnailArea) {
    EXPECT_EQ(FormatBitmapFillTip("sky.png", 640, 480, 2048), "sky.png\nDimensions: 640 x 480\nSize: 2.0 KB");
    EXPECT_EQ(FormatBitmapFillTip("a", 1, 1, 100), "a\nDimensions: 1 x 1\nSize: 0.1 KB");
    // The stored size is read unsigned: a large file shows as large.
    EXPECT_EQ(FormatBitmapFillTip("big %s", 2, 3, 0xFFFFFC00u), "big %s\nDimensions: 2 x 3\nSize: 4194303.0 KB");

    struct Case {
        int w, h;
        CFlexRect area;
    } cases[] = {
        {10, 10, {2, 2, 30, 30}},   // square: the whole deflated cell
        {40, 10, {2, 12, 30, 19}},  // wide: 7 rows high, centred down
        {10, 40, {12, 2, 19, 30}},  // tall: 7 columns wide, centred across
        {1000, 1, {2, 15, 30, 16}}, // never thinner than one pixel
    };
    for (const Case& c : cases) {
        const CThumbnailArea fit = FitThumbnail({0, 0, 32, 32}, c.w, c.h);
        EXPECT_EQ(fit.area, c.area) << c.w << "x" << c.h;
        EXPECT_GT(fit.scale, 0.0f);
    }
    EXPECT_FLOAT_EQ(FitThumbnail({0, 0, 32, 32}, 40, 10).scale, 28.0f * 20 / 40);
    EXPECT_EQ(FitThumbnail({0, 0, 32, 32}, 0, 10).scale, 0.0f);
    EXPECT_EQ(FitThumbnail({0, 0, 3, 3}, 10, 10).scale, 0.0f);
}

}  // namespace

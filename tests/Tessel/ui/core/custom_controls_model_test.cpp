// The window-free half of the tab strip and the bitmap-fill list's tip and
// thumbnail area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tessel/ui/core/bitmap_fill_tip.h"
#include "Tessel/ui/core/tab_layout.h"
#include "support/decimal_comma.h"

namespace {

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

// The size in the tip as in the C locale under a decimal comma too, as
// the program's number fields read numbers.
TEST(BitmapFillList, TipIsAlikeUnderADecimalComma) {
    const auto check = [](const char* where) {
        EXPECT_EQ(FormatBitmapFillTip("sky.png", 640, 480, 2560), "sky.png\nDimensions: 640 x 480\nSize: 2.5 KB")
            << where;
    };
    check("in the C locale");
    TESSEL_UNDER_DECIMAL_COMMA(comma);
    check("under a decimal comma");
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

#pragma once
// The window-free half of the owner-drawn tab strip: where each tab sits
// along the strip and how high the strip is. Tests call it directly.
#include <vector>

// Tab style bits of the strip.
enum : unsigned {
    kTabStyleSqueeze = 0x1,
    kTabStyleScroll = 0x2,
    // Strip heights other than the placement's own (tested in this order):
    // 16, then 18, then 17 for either of the two bits.
    kTabStyleHeight17a = 0x8,
    kTabStyleHeight17b = 0x10,
    kTabStyleHeight16 = 0x20,
    kTabStyleHeight18 = 0x40,
    kTabStyleNoPageFrame = 0x80,
    kTabStyleAlwaysTips = 0x100,
    kTabStyleSkinned = 0x200,
    kTabStyleSkinVariant = 0x400,
    kTabStyleBoldSelected = 0x10000,
};

// Placements: tabs along the top or the bottom edge.
enum : int { kTabPlacementTop = 1, kTabPlacementBottom = 2 };

struct CTabSlot {
    int x = 0;
    int width = 0;
    bool operator==(const CTabSlot&) const = default;
};

struct CTabStripLayout {
    std::vector<CTabSlot> tabs;
    // Whether every tab got its measured width; tips show only when not
    // (or with kTabStyleAlwaysTips).
    bool allFit = true;
};

// Lays tabs out from their measured widths (text and margins): each is 10
// pixels wider than measured, placed from leftInset on with gap between;
// with kTabStyleSqueeze tabs that overflow the client width share it
// equally, the last taking what the others leave.
CTabStripLayout LayoutTabStrip(const std::vector<int>& measured, int clientWidth, int leftInset, int rightInset,
                               int gap, unsigned style);

// The strip's height: 16, 18 or 17 by the height bits of the style,
// otherwise 20 along the top and 18 along the bottom.
int GetTabStripHeight(int placement, unsigned style = 0);

// Whether tips show over the tabs.
inline bool TabTipsShown(const CTabStripLayout& layout, unsigned style) {
    return !layout.tabs.empty() && (!layout.allFit || (style & kTabStyleAlwaysTips));
}

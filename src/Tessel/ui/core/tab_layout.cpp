/*
 * Computes tab positions and strip height from plain numbers, keeping no state between calls.
 */
#include "Tessel/ui/core/tab_layout.h"

#include <algorithm>

CTabStripLayout LayoutTabStrip(const std::vector<int>& measured, int clientWidth, int leftInset, int rightInset,
                               int gap, unsigned style) {
    CTabStripLayout out;
    int x = leftInset;
    for (int width : measured) {
        out.tabs.push_back({x, width + 10});
        x += width + 10 + gap;
    }
    const int end = out.tabs.empty() ? leftInset : out.tabs.back().x + out.tabs.back().width;
    // Widths 40 and 60 with insets 5 and gap 2 give tabs at 5 and 57, ending at 127. In a client
    // width of 100 the excess is 32.
    const int excess = rightInset + end - clientWidth;
    out.allFit = excess < 1;
    if (excess > 0 && (style & kTabStyleSqueeze) && !out.tabs.empty()) {
        const int n = static_cast<int>(out.tabs.size());
        // In that example 90 pixels are available, 45 each: the tabs become 5 to 50 and 52 to 95.
        // The last tab absorbs the gap and the division remainder, so the row ends at the right
        // inset.
        const int available = std::max(0, clientWidth - leftInset - rightInset);
        const int each = available / n;
        for (int i = 0; i < n - 1; ++i) out.tabs[static_cast<std::size_t>(i)] = {leftInset + i * (each + gap), each};
        const int lastX = leftInset + (n - 1) * (each + gap);
        out.tabs.back() = {lastX, available - (lastX - leftInset)};
    }
    return out;
}

int GetTabStripHeight(int placement, unsigned style) {
    if (style & kTabStyleHeight16) return 16;
    if (style & kTabStyleHeight18) return 18;
    if (style & (kTabStyleHeight17a | kTabStyleHeight17b)) return 17;
    return placement == kTabPlacementBottom ? 18 : 20;
}

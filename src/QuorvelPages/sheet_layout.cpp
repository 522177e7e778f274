/*
 * Pure arithmetic on sizes and rectangles: each function works from its arguments alone and keeps
 * no state between calls.
 */
#include "QuorvelPages/sheet_layout.h"

#include <algorithm>

SIZE CSheetLayout::DisplayArea(const std::vector<SIZE>& pages) {
    SIZE area;
    for (const SIZE& page : pages) {
        area.cx = std::max(area.cx, page.cx);
        area.cy = std::max(area.cy, page.cy);
    }
    return area;
}

SheetPlacement CSheetLayout::Place(int requestedX, int requestedY, int width, int height, const RECT& owner) {
    // In 64 bits: an owner far off screen must not overflow the midpoint.
    auto centred = [](long long low, long long high, long long extent) {
        return static_cast<int>((low + high) / 2 - extent / 2);
    };
    SheetPlacement placement;
    placement.x = requestedX == kSheetCentredPosition ? centred(owner.left, owner.right, width) : requestedX;
    placement.y = requestedY == kSheetCentredPosition ? centred(owner.top, owner.bottom, height) : requestedY;
    // Applies to a requested y as well as a centred one: an owner from 0 to 400 and a height of
    // 600 give 200 - 300 = -100, which becomes 0.
    if (placement.y < 0) placement.y = 0;
    return placement;
}

int CSheetLayout::StartPage(int start, int count) {
    if (count <= 0) return -1;
    // With three pages, 2 stays 2, while 3 and -1 both become 0.
    return start < 0 || start >= count ? 0 : start;
}

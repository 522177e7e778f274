#pragma once
// The arithmetic of the settings sheet, without a window: the display area
// that holds the largest page, where the sheet goes on the screen and which
// page it opens on.

#include <vector>

#include "Quorvel/Quorvel.h"

// x or y of a sheet that is centred on that axis over its owner.
inline constexpr int kSheetCentredPosition = int(0x80000000u);

struct SheetPlacement {
    int x = 0;
    int y = 0;
};

class CSheetLayout {
public:
    // The largest width and the largest height of the pages, (0, 0) for
    // none.
    static SIZE DisplayArea(const std::vector<SIZE>& pages);
    // Where a window of the extent goes over the owner rectangle: the
    // requested x and y, or centred on an axis whose request is
    // kSheetCentredPosition (the owner's midpoint minus half the extent,
    // rounded toward zero); a negative y becomes 0, x is kept.
    static SheetPlacement Place(int requestedX, int requestedY, int width, int height, const RECT& owner);
    // The page a sheet of count pages opens on: start, or 0 when start lies
    // outside the pages; -1 without pages.
    static int StartPage(int start, int count);
};

/*
 * Holds the number work behind windows and menus: fitting rectangles to the screen, storing
 * placements, and computing greys and menu sizes. Placements take two forms in the application
 * profile: separate integers under a window's section, or one comma-separated string for a dialog.
 * Both loaders reduce the show command to maximised or normal, so a window saved minimised does
 * not come back that way. The remaining functions depend on their arguments alone, except the undo
 * text, which comes from the string table.
 */
#include "Tessel/ui/core/ui_rules.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "platform/profile.h"
#include "platform/string_table.h"

// Only one shift is applied per axis, with left and top tested first, and the size never changes.
// On a 1920 wide screen, 1900 to 2100 moves by -180 to 1720 to 1920.
CRectI MoveRectOntoScreen(CRectI rect, int screenWidth, int screenHeight) {
    int dx = rect.left < 0 ? -rect.left : rect.right > screenWidth ? screenWidth - rect.right : 0;
    int dy = rect.top < 0 ? -rect.top : rect.bottom > screenHeight ? screenHeight - rect.bottom : 0;
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

std::string WindowSection(std::string_view name) { return "Windows\\" + std::string(name); }

void SaveWindowPlacement(std::string_view name, const CWindowPlacement& placement) {
    CProfile& profile = GetAppProfile();
    std::string section = WindowSection(name);
    profile.WriteProfileInt(section, "showCmd", placement.showCmd);
    profile.WriteProfileInt(section, "Left", placement.normal.left);
    profile.WriteProfileInt(section, "Top", placement.normal.top);
    profile.WriteProfileInt(section, "Right", placement.normal.right);
    profile.WriteProfileInt(section, "Bottom", placement.normal.bottom);
}

CWindowPlacement RestoreWindowPlacement(std::string_view name, const CWindowPlacement& current, bool canMaximize) {
    CProfile& profile = GetAppProfile();
    std::string section = WindowSection(name);
    // The default 5 differs from kShowMaximized, so a window without a stored command comes back
    // as normal.
    int show = profile.GetProfileInt(section, "showCmd", 5);
    CWindowPlacement result;
    result.normal.left = profile.GetProfileInt(section, "Left", current.normal.left);
    result.normal.top = profile.GetProfileInt(section, "Top", current.normal.top);
    result.normal.right = profile.GetProfileInt(section, "Right", current.normal.right);
    result.normal.bottom = profile.GetProfileInt(section, "Bottom", current.normal.bottom);
    result.showCmd = show == kShowMaximized && canMaximize ? kShowMaximized : kShowNormal;
    return result;
}

namespace {
const char* const kDialogPlacementEntry = "WindowPlacement";
}  // namespace

// Writes for example "10,20,410,320,1,0". The sixth field is always 0 here; the loader insists
// that it is there but does not use its value.
void SaveDialogPlacement(std::string_view section, const CWindowPlacement& placement) {
    const CRectI& r = placement.normal;
    const std::string text = std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
                             "," + std::to_string(r.bottom) + "," + std::to_string(placement.showCmd) + ",0";
    GetAppProfile().WriteProfileString(section, kDialogPlacementEntry, text);
}

bool LoadDialogPlacement(std::string_view section, CWindowPlacement& placement) {
    const std::string text = GetAppProfile().GetProfileString(section, kDialogPlacementEntry, "");
    int values[6];
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    for (int i = 0; i < 6; ++i) {
        const auto [next, error] = std::from_chars(p, end, values[i]);
        // The first five numbers must be followed by a comma and the sixth by the end of the text,
        // so missing or extra fields fail. next is compared with end before it is read. from_chars
        // itself reports numbers too large for int, and it accepts no leading spaces.
        if (error != std::errc() || (i < 5 ? next == end || *next != ',' : next != end)) return false;
        p = i < 5 ? next + 1 : next;
    }
    // The sides are subtracted in 64 bits because the difference of two ints can overflow:
    // -2000000000 to 2000000000 is 4000000000 wide and is refused.
    const CRectI rect{values[0], values[1], values[2], values[3]};
    // Right and bottom are apart from left and top by less than INT_MAX.
    if (std::int64_t{rect.right} - rect.left <= 0 || std::int64_t{rect.bottom} - rect.top <= 0 ||
        std::int64_t{rect.right} - rect.left > 0x7FFFFFFF || std::int64_t{rect.bottom} - rect.top > 0x7FFFFFFF)
        return false;
    // The caller's placement is first written here, after every check, which is what leaves it
    // untouched on failure.
    placement.normal = rect;
    placement.showCmd = values[4] == kShowMaximized ? kShowMaximized : kShowNormal;
    return true;
}

CWindowPlacement MainFramePlacement(int screenWidth, int screenHeight) {
    CProfile& profile = GetAppProfile();
    std::string section = WindowSection("Main");
    // The defaults are edges, not sizes: on a 1920 x 1080 screen they give 50, 50, 1820, 980.
    CRectI rect{profile.GetProfileInt(section, "Left", 50), profile.GetProfileInt(section, "Top", 50),
                profile.GetProfileInt(section, "Right", screenWidth - 100),
                profile.GetProfileInt(section, "Bottom", screenHeight - 100)};
    CWindowPlacement placement;
    placement.normal = MoveRectOntoScreen(rect, screenWidth, screenHeight);
    placement.showCmd = profile.GetProfileInt(section, "showCmd", kShowNormal) == kShowMaximized ? kShowMaximized
                                                                                                 : kShowNormal;
    return placement;
}

// Green and blue are ignored, so the input is expected to be grey already. 0x808080 with factor
// 1.2 gives 153.6 + 0.5, cut to 154, hence 0x9A9A9A. A negative factor ends at black.
unsigned ScaleGray(unsigned color, double factor) {
    int v = static_cast<int>(((color >> 16) & 0xFF) * factor + 0.5);
    if (v >= 255) return 0xFFFFFF;
    v = std::max(v, 0);
    return (static_cast<unsigned>(v) << 16) | (static_cast<unsigned>(v) << 8) | static_cast<unsigned>(v);
}

// The icon column is counted even without an image. With a tab, four spaces of 12, text of 100 and
// an image: 28 + 120 + 10 = 158.
int MenuItemWidth(bool hasTab, int fourSpacesExtent, int textExtent, bool hasImage, bool isPopup) {
    int width = hasTab ? fourSpacesExtent + 16 : 0;
    width += CMenuItemMeasure::kIconWidth + textExtent + 4;
    if (hasImage) width += 10;
    if (isPopup) width += 15;
    return width;
}

int MenuItemHeight(int textHeight) { return std::max(textHeight, CMenuItemMeasure::kIconHeight) + 9; }

// An item from 100 to 120 puts the box at 80 to 140. With the work area ending at 130, both edges
// move up by 10, to 70 and 130, which keeps the height at 60.
CRectI MenuDemoRect(const CRectI& menuWindow, int itemTop, int itemBottom, int workAreaBottom) {
    constexpr int kWidth = 80, kHeight = 60;
    const int top = itemTop + (itemBottom - itemTop) / 2 - 30;
    CRectI rect{menuWindow.right, top, menuWindow.right + kWidth, top + kHeight};
    if (rect.bottom > workAreaBottom) {
        const int up = rect.bottom - workAreaBottom;
        rect.top -= up;
        rect.bottom -= up;
    }
    rect.left += 2;
    rect.right += 2;
    return rect;
}

// Row 0 stands for one step and uses the fixed singular text, as do negative rows; row 4 formats
// the plural text with 5.
std::string UndoCountText(bool redo, int row) {
    if (row <= 0) return LoadStringId(redo ? 60002 : 60001);
    return FormatStringId(redo ? 60004 : 60003, row + 1);
}

#pragma once
// Window arithmetic that needs no window: keeping rectangles on the
// screen, window placements in the profile, grey scaling, menu item
// measures and the undo history's count line.
#include <string>
#include <string_view>

struct CRectI {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const CRectI&) const = default;
};

// Moves the rectangle onto a screen of the size: a rectangle sticking out
// left or above moves right or down to 0, one sticking out right or below
// moves back by the excess; a rectangle wider than the screen keeps its
// left edge at 0 only when it started left of it.
CRectI MoveRectOntoScreen(CRectI rect, int screenWidth, int screenHeight);

// A window placement as the profile keeps it under "Windows\<name>".
struct CWindowPlacement {
    int showCmd = 1;
    CRectI normal;
    bool operator==(const CWindowPlacement&) const = default;
};
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;

// "Windows\<name>".
std::string WindowSection(std::string_view name);
void SaveWindowPlacement(std::string_view name, const CWindowPlacement& placement);
// The stored placement over the current one as defaults; a stored 3
// restores maximised only for a window that can be maximised, anything
// else (minimised included) as normal.
CWindowPlacement RestoreWindowPlacement(std::string_view name, const CWindowPlacement& current, bool canMaximize);
// A resizable dialog's placement in the dialog's own profile section: the
// string "WindowPlacement", "left,top,right,bottom,showCmd,flags".
void SaveDialogPlacement(std::string_view section, const CWindowPlacement& placement);
// False, the placement untouched, when the section holds none or a value
// that is not six integers with a rectangle of some width and height; a
// show command other than 3 reads as normal.
bool LoadDialogPlacement(std::string_view section, CWindowPlacement& placement);
// The main frame's start placement: "Windows\Main" with the defaults 50,
// 50, screen width - 100, screen height - 100 and show command 1, moved
// onto the screen; show command 3 starts maximised, anything else normal.
CWindowPlacement MainFramePlacement(int screenWidth, int screenHeight);

// Red component x factor + 0.5, as grey; white from 255 up. Colours are
// 0xRRGGBB.
unsigned ScaleGray(unsigned color, double factor);

// Owner-drawn menu item measures (pixels); text extents come from the
// caller's font.
struct CMenuItemMeasure {
    static constexpr int kSeparatorHeight = 10;
    static constexpr int kIconWidth = 16;
    static constexpr int kIconHeight = 16;
};
// Width of an item: with a tab, the extent of four spaces + 16 first; then
// icon width + extent of the whole text + 4; + 10 with an image; + 15 for a
// pop-up entry.
int MenuItemWidth(bool hasTab, int fourSpacesExtent, int textExtent, bool hasImage, bool isPopup);
// Height of a non-separator item: max(text height, icon height) + 9.
int MenuItemHeight(int textHeight);
// Where an effect's demonstration shows beside a highlighted menu item
// (screen coordinates, right and bottom exclusive): 80 x 60 at the menu
// window's right edge, centred 30 pixels above the item's middle, moved up
// to end at the work area's bottom, then 2 pixels right.
CRectI MenuDemoRect(const CRectI& menuWindow, int itemTop, int itemBottom, int workAreaBottom);

// The undo history's count line for the caret row (0-based): "Undo 1
// Action" / "Undo %d Actions" (or Redo), counting row + 1 steps.
std::string UndoCountText(bool redo, int row);

#pragma once
// The rules of the wizard's grid list without its window: items of one
// size laid out in rows across the client width, scrolled by whole rows,
// the hit test, and single or multiple selection with a caret item. The
// window (pages/flex_list.h) feeds it sizes, clicks and keys and paints
// what it says.

#include <vector>

namespace drummel {

struct GridRect {
    int left = 0, top = 0, width = 0, height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool Contains(int x, int y) const { return x >= left && x < right() && y >= top && y < bottom(); }
    bool Intersects(const GridRect& o) const {
        return left < o.right() && o.left < right() && top < o.bottom() && o.top < bottom();
    }
    bool operator==(const GridRect&) const = default;
};

struct GridScroll {
    int maximum = 0;
    int page = 0;
    int position = 0;
    bool operator==(const GridScroll&) const = default;
};

enum class GridScrollCode { kLineUp, kLineDown, kPageUp, kPageDown, kTop, kBottom, kThumb };
enum class GridKey { kLeft, kUp, kRight, kDown };

class FlexGrid {
public:
    // Style bits: multiple selection, a black frame round every item, the
    // scroll bar kept visible.
    static constexpr unsigned kMultipleSelection = 1u << 0;
    static constexpr unsigned kFrameItems = 1u << 2;
    static constexpr unsigned kKeepScrollBar = 1u << 3;

    unsigned style = 0;
    int itemWidth = 32, itemHeight = 32;
    int hSpacing = 0, vSpacing = 0;
    int leftMargin = 0, topMargin = 0, rightMargin = 0, bottomMargin = 0;

    void SetClientSize(int width, int height);
    void SetItemSize(int width, int height);  // negative values become 0
    int ClientWidth() const { return m_width; }
    int ClientHeight() const { return m_height; }

    int Count() const { return m_count; }
    // -1 when index is negative or beyond the count; the caret goes to a
    // new item when there is none. Selection indexes are left as they are.
    int InsertItem(int index);
    void DeleteAll();

    int RowPitch() const { return itemHeight + vSpacing; }
    int ColumnPitch() const { return itemWidth + hSpacing; }
    int Columns() const;
    int Rows() const;
    int VisibleRows() const;
    GridRect ItemRect(int index) const;  // a negative index counts as 0
    int HitTest(int x, int y) const;

    // The scroll bar as the rules set it after a size or item change (the
    // position kept within it).
    GridScroll UpdateScroll();
    const GridScroll& Scroll() const { return m_scroll; }
    bool ScrollNeeded() const;
    // Moves by the code; the thumb codes go to `position`. True when the
    // position changed.
    bool VScroll(GridScrollCode code, int position = 0);
    // One notch of 120 moves one row; true when the position changed.
    bool Wheel(int delta);
    // Scrolls so that the item is wholly visible; true when it moved.
    bool EnsureVisible(int index);

    const std::vector<int>& Selection() const { return m_selection; }
    bool IsSelected(int index) const;
    int Caret() const { return m_caret; }
    void SetCaret(int index) { m_caret = index; }
    // True when the selection changed (then the parent is told).
    bool SelectItem(int index);
    bool DeselectItem(int index);
    bool ClearSelection();
    // Replaces the selection (the rubber band); true when it changed as a set.
    bool SetSelection(std::vector<int> selection);

    // A left press on an index (-1: empty space) with Ctrl or Shift; true
    // when the selection changed. In multiple mode a press on empty space
    // starts the rubber band instead (the window's part).
    bool LeftDown(int index, bool controlOrShift);
    // A right press; true when the selection changed.
    bool RightDown(int index);
    // An arrow key; true when the selection changed (the caret then is
    // visible). Nothing without items.
    bool Key(GridKey key);
    // The items whose rectangles meet the frame (the rubber band).
    std::vector<int> ItemsIn(const GridRect& frame) const;

private:
    int m_width = 0, m_height = 0;
    int m_count = 0;
    std::vector<int> m_selection;
    int m_caret = -1;
    GridScroll m_scroll;
};

}  // namespace drummel

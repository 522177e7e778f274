#pragma once
// The window-free half of the grid list (flex_list.h): the cell arithmetic
// (columns, rows, cell rectangles, hit testing, scrolling a cell into view,
// arrow-key moves) and the selection with its notifications to the owner.
// The list window feeds them its client size and scroll row; tests call
// them directly. No Qt: the program's window rules use the rectangles too.
#include <cstddef>
#include <functional>
#include <vector>

// Codes of the list's notifications to its owner.
enum : int {
    kFlexNotifySelChanging = 0,
    kFlexNotifySelChanged = 1,
    kFlexNotifyDoubleClick = 3,
};

// Keys the grid moves the selection with.
enum class FlexKey { Left, Up, Right, Down, Other };

struct CFlexRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const CFlexRect&) const = default;
};

class CFlexListGeometry {
public:
    // Cell size and gaps; the cell plus its gap must stay above 0.
    int itemWidth = 32, itemHeight = 32;
    int hSpacing = 0, vSpacing = 0;
    // Margins of the grid inside the client area.
    CFlexRect margins;
    // The client area's size, the item count and the scroll position in rows.
    int clientWidth = 0, clientHeight = 0;
    int count = 0;
    int scrollRow = 0;
    // How far the list pages and how far it scrolls: false, a page is one
    // row less than the rows that show and the last row may always be
    // scrolled to the top of a page; true, a page is every row that shows
    // and a list whose rows all fit wholly does not scroll at all.
    bool wholePageScroll = false;

    // As many cells as fit the width, never fewer than 1.
    int GetColumnCount() const;
    int GetRowCount() const;
    // Rows that show at least partly.
    int GetVisibleRowCount() const;
    // The cell of an item in client coordinates (a negative index counts
    // as 0).
    CFlexRect GetItemRect(int index) const;
    // The item whose cell holds the point (right and bottom edges
    // excluded), or -1.
    int HitTest(int x, int y) const;
    // The item at a row and column, or -1.
    int ItemFromRowColumn(int row, int column) const;
    // The scroll row that brings the item's cell fully into view (the
    // current row when it already is).
    int ScrollRowToShow(int index) const;
    // The item an arrow key moves the focus to from focus, or -1: moves
    // never wrap to another row.
    int KeyTarget(int focus, FlexKey key) const;
    // The rows one page moves (the scroll bar's page step).
    int GetPageRows() const;
    // The scroll bar's range in rows, as the list sets it: the last row
    // that may be scrolled to.
    int GetMaxScrollRow() const;
    // The items whose cells meet the rectangle (right and bottom edges
    // excluded), in index order.
    std::vector<int> ItemsIn(const CFlexRect& area) const;
    // The scroll row after a wheel turn of delta (120 per notch; less
    // than a notch does not scroll), clamped.
    int WheelScrollRow(int delta) const;
};

// The selected indexes in the order they were selected. Every change that
// asks for it tells the owner 0 before and 1 after.
class CFlexListSelection {
public:
    using Notify = std::function<void(int code)>;
    explicit CFlexListSelection(bool multiple = false) : m_multiple(multiple) {}
    void SetMultiple(bool multiple) { m_multiple = multiple; }
    bool IsMultiple() const { return m_multiple; }
    void SetNotify(Notify notify) { m_notify = std::move(notify); }

    // The indexes whose cells need repainting are reported through
    // changed (may be null). Returns whether the selection changed.
    bool Select(int index, bool notify, const std::function<void(int)>& changed = {});
    bool Deselect(int index, const std::function<void(int)>& changed = {});
    bool Clear();
    // Sets the whole selection: 0 and 1 once when it differs as a set.
    bool Replace(std::vector<int> items);
    // An item was removed: it is deselected (with notifications) and every
    // selected index above it moves down by one.
    void OnItemDeleted(int index);
    // An item was inserted: the selected indexes stay as they are.
    bool Contains(int index) const;
    // The position in the selection, or its length when absent.
    std::size_t Find(int index) const;
    int GetSingle() const { return m_items.size() == 1 ? m_items.front() : -1; }
    const std::vector<int>& Items() const { return m_items; }
    void Reset() { m_items.clear(); }

private:
    void Tell(int code) const {
        if (m_notify) m_notify(code);
    }
    bool m_multiple;
    Notify m_notify;
    std::vector<int> m_items;
};

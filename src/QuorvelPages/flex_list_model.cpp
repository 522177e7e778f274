/*
 * Computes where the cells of a scrolling grid lie and keeps the list of selected indexes. The
 * geometry methods only read the sizes, count and scroll row their owner has set, and derive
 * everything from the column count, so a new client width can move items to other rows. Scroll
 * methods return a row that the caller must store in scrollRow before later rectangles and hit
 * tests follow it. The selection knows no geometry; it reports changes through its callbacks and
 * must be told when an item is deleted.
 */
#include "QuorvelPages/flex_list_model.h"

#include <algorithm>
#include <cstdint>

namespace {
constexpr int kWheelNotch = 120;
}  // namespace

// The first cell needs no gap before it, so it is counted apart and only the width left after it
// is divided by the step. With 32-pixel cells, gaps of 8 and a width of 112, that is 1 + 80 / 40 =
// 3 columns.
int CFlexListGeometry::GetColumnCount() const {
    const int step = itemWidth + hSpacing;
    if (step <= 0) return 1;
    const int columns =
        (clientWidth > margins.left ? 1 : 0) + (clientWidth - margins.right - itemWidth - margins.left) / step;
    // A client area narrower than one cell (or none at all) still lays the
    // items out in one column.
    return std::max(columns, 1);
}

int CFlexListGeometry::GetRowCount() const {
    const int columns = GetColumnCount();
    return count / columns + (count % columns ? 1 : 0);
}

int CFlexListGeometry::GetVisibleRowCount() const {
    const int step = itemHeight + vSpacing;
    if (step <= 0) return 0;
    const int h = std::max(0, clientHeight - margins.top - margins.bottom);
    return h / step + (h % step ? 1 : 0);
}

CFlexRect CFlexListGeometry::GetItemRect(int index) const {
    index = std::max(index, 0);
    const int columns = GetColumnCount();
    CFlexRect r;
    r.left = margins.left + (index % columns) * (itemWidth + hSpacing);
    r.top = margins.top + (itemHeight + vSpacing) * (index / columns - scrollRow);
    r.right = r.left + itemWidth;
    r.bottom = r.top + itemHeight;
    return r;
}

// Division rounds toward zero, so a point just left of or above the grid also lands in column or
// row 0, and one in a gap gets the cell before it. The final test against the cell's rectangle
// turns these into -1.
int CFlexListGeometry::HitTest(int x, int y) const {
    const int hStep = itemWidth + hSpacing, vStep = itemHeight + vSpacing;
    if (hStep <= 0 || vStep <= 0) return -1;
    const int row = (y - margins.top) / vStep;
    const int column = (x - margins.left) / hStep;
    const int columns = GetColumnCount();
    if (column >= columns) return -1;
    const int index = column + (scrollRow + row) * columns;
    if (index < 0 || index >= count) return -1;
    const CFlexRect r = GetItemRect(index);
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom ? index : -1;
}

int CFlexListGeometry::ItemFromRowColumn(int row, int column) const {
    const int index = row * GetColumnCount() + column;
    return row >= 0 && column >= 0 && index < count ? index : -1;
}

int CFlexListGeometry::ScrollRowToShow(int index) const {
    const CFlexRect r = GetItemRect(index);
    if (r.top >= 0 && r.bottom <= clientHeight) return scrollRow;
    const int step = itemHeight + vSpacing;
    if (step <= 0) return scrollRow;
    // With rows of 32 and a client height of 100, a cell from 96 to 128 gives d = 28: no whole
    // row, so the remainder makes it one row down.
    const int d = r.top < 0 ? r.top : r.bottom - clientHeight;
    // Whole rows, one more away from zero for a part of a row.
    int rows = d / step;
    if (d % step) rows += d < 0 ? -1 : 1;
    return std::clamp(scrollRow + rows, 0, GetMaxScrollRow());
}

// A negative focus starts from item 0. A move into the unfilled part of the last row gives -1:
// with 7 items in 3 columns, Down from item 4 would be index 7.
int CFlexListGeometry::KeyTarget(int focus, FlexKey key) const {
    if (count <= 0) return -1;
    focus = std::max(focus, 0);
    const int columns = GetColumnCount();
    const int row = focus / columns, column = focus % columns;
    switch (key) {
        case FlexKey::Left:
            return column > 0 ? ItemFromRowColumn(row, column - 1) : -1;
        case FlexKey::Up:
            return row > 0 ? ItemFromRowColumn(row - 1, column) : -1;
        case FlexKey::Right:
            return column < columns - 1 ? ItemFromRowColumn(row, column + 1) : -1;
        case FlexKey::Down:
            return row < GetRowCount() - 1 ? ItemFromRowColumn(row + 1, column) : -1;
        case FlexKey::Other:
            break;
    }
    return -1;
}

int CFlexListGeometry::GetPageRows() const {
    if (wholePageScroll) return std::max(std::min(GetRowCount(), GetVisibleRowCount()), 1);
    return std::max(GetVisibleRowCount() - 1, 0);
}

int CFlexListGeometry::GetMaxScrollRow() const {
    const int rows = GetRowCount();
    if (wholePageScroll) {
        // The range is 0 .. rows with a page of the visible rows, and none
        // when every row fits (a part-visible last row, counting its gap,
        // still scrolls).
        const int visible = GetVisibleRowCount();
        const int step = itemHeight + vSpacing;
        const bool needed =
            rows > visible ||
            (rows >= visible && std::max(clientHeight - margins.top, 0) + vSpacing < visible * step);
        // Four rows of 32 in a height of 100 all show, but 100 < 128, so the range becomes 4 - 4 +
        // 1 = 1.
        return needed ? std::max(rows - GetPageRows() + 1, 0) : 0;
    }
    // The range is 0 .. rows - 1 with a page of visible - 1 rows; the last
    // position a scroll bar reaches is max - page + 1.
    if (rows <= 0) return 0;
    const int page = GetPageRows();
    // With 10 rows, 4 of them showing, the page is 3 and the last position is 9 - 2 = 7.
    return std::max(0, rows - 1 - std::max(page - 1, 0));
}

// Rectangles that only touch do not meet. The area is in client coordinates at the current scroll
// row, and items scrolled out of view are tested too.
std::vector<int> CFlexListGeometry::ItemsIn(const CFlexRect& area) const {
    std::vector<int> items;
    for (int i = 0; i < count; ++i) {
        const CFlexRect r = GetItemRect(i);
        if (r.left < area.right && area.left < r.right && r.top < area.bottom && area.top < r.bottom)
            items.push_back(i);
    }
    return items;
}

// Only the low 16 bits of delta count, read as signed. A positive turn scrolls up: 240 takes off
// two rows, -120 adds one.
int CFlexListGeometry::WheelScrollRow(int delta) const {
    const auto notches = static_cast<std::int16_t>(delta) / kWheelNotch;
    return std::clamp(scrollRow - notches, 0, GetMaxScrollRow());
}

// In the single mode the one selected index is overwritten in place, so the owner gets one pair of
// notifications and both cells are reported for repainting. Otherwise the index is appended, and
// one already there changes nothing.
bool CFlexListSelection::Select(int index, bool notify, const std::function<void(int)>& changed) {
    if (!m_multiple && m_items.size() == 1) {
        const int old = m_items.front();
        if (old == index) return false;
        if (notify) Tell(kFlexNotifySelChanging);
        m_items.front() = index;
        if (changed) {
            changed(old);
            changed(index);
        }
        if (notify) Tell(kFlexNotifySelChanged);
        return true;
    }
    if (Contains(index)) return false;
    if (notify) Tell(kFlexNotifySelChanging);
    m_items.push_back(index);
    if (changed) changed(index);
    if (notify) Tell(kFlexNotifySelChanged);
    return true;
}

bool CFlexListSelection::Deselect(int index, const std::function<void(int)>& changed) {
    const std::size_t at = Find(index);
    if (at == m_items.size()) return false;
    // The position found above is still used after this call, so the owner must leave the
    // selection alone while it handles the notification.
    Tell(kFlexNotifySelChanging);
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(at));
    if (changed) changed(index);
    Tell(kFlexNotifySelChanged);
    return true;
}

// Sends only the 1, after the indexes are gone, and reports no cells for repainting.
bool CFlexListSelection::Clear() {
    if (m_items.empty()) return false;
    m_items.clear();
    Tell(kFlexNotifySelChanged);
    return true;
}

// Sorted copies are compared, so {3, 1} over {1, 3} is no change and the old order stays.
bool CFlexListSelection::Replace(std::vector<int> items) {
    std::vector<int> before = m_items, after = items;
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    if (before == after) return false;
    Tell(kFlexNotifySelChanging);
    m_items = std::move(items);
    Tell(kFlexNotifySelChanged);
    return true;
}

// Deselecting comes first: renumbering {2, 3} before it, with item 2 deleted, would give 2 twice.
// During the notifications the remaining indexes still have their old numbers.
void CFlexListSelection::OnItemDeleted(int index) {
    Deselect(index);
    for (int& item : m_items)
        if (item > index) --item;
}

bool CFlexListSelection::Contains(int index) const { return Find(index) != m_items.size(); }

std::size_t CFlexListSelection::Find(int index) const {
    return static_cast<std::size_t>(std::find(m_items.begin(), m_items.end(), index) - m_items.begin());
}

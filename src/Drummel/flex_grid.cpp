/*
 * Computes the grid's geometry from the client size, item size, spacing and margins, and keeps
 * count, scroll position, caret and selection as plain indexes. Columns decides the rows, the rows
 * decide the scroll range, and ItemRect turns an index into client coordinates at the current
 * scroll position; hit test, rubber band and scrolling into view all build on that rectangle. The
 * spacing and margin fields are public, so UpdateScroll must be called after they are written
 * directly.
 */
#include "Drummel/flex_grid.h"

#include <algorithm>

namespace drummel {

namespace {

// Rounds up for values of 0 or more: 100 by 32 gives 131 / 32 = 4. A divisor of 0 or less gives 0,
// which covers items without height.
int CeilDiv(int value, int by) { return by <= 0 ? 0 : (value + by - 1) / by; }

}  // namespace

void FlexGrid::SetClientSize(int width, int height) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    UpdateScroll();
}

void FlexGrid::SetItemSize(int width, int height) {
    itemWidth = std::max(width, 0);
    itemHeight = std::max(height, 0);
    UpdateScroll();
}

int FlexGrid::InsertItem(int index) {
    if (index < 0 || index > m_count) return -1;
    ++m_count;
    if (m_caret < 0) m_caret = index;
    UpdateScroll();
    return index;
}

// The caret returns to -1 so that the next inserted item takes it. With no rows left, UpdateScroll
// brings the position back to 0.
void FlexGrid::DeleteAll() {
    m_count = 0;
    m_selection.clear();
    m_caret = -1;
    UpdateScroll();
}

// The first column needs no gap before it, so it is counted apart and the remaining width is
// divided by the pitch. Width 100, items of 32, spacing 4 and no margins give 1 + 68 / 36 = 2. The
// result is at least 1, which the divisions by it elsewhere rely on.
int FlexGrid::Columns() const {
    const int pitch = ColumnPitch();
    int columns = (m_width - leftMargin > 0 ? 1 : 0);
    if (pitch > 0) columns += (m_width - rightMargin - itemWidth - leftMargin) / pitch;
    return std::max(columns, 1);
}

int FlexGrid::Rows() const { return CeilDiv(m_count, Columns()); }

// A row that is partly in view counts too: height 100 at pitch 32 gives 4.
int FlexGrid::VisibleRows() const { return CeilDiv(std::max(m_height - topMargin - bottomMargin, 0), RowPitch()); }

GridRect FlexGrid::ItemRect(int index) const {
    if (index < 0) index = 0;
    const int columns = Columns();
    // With 3 columns, a pitch of 32, no margins and scroll position 1, index 7 is column 1 of row
    // 2, at left 32 and top 32. Rows scrolled off above get a negative top.
    return {leftMargin + (index % columns) * ColumnPitch(),
            topMargin + (index / columns - m_scroll.position) * RowPitch(), itemWidth, itemHeight};
}

int FlexGrid::HitTest(int x, int y) const {
    if (m_count == 0 || RowPitch() <= 0 || ColumnPitch() <= 0) return -1;
    const int row = (y - topMargin) / RowPitch();
    const int column = (x - leftMargin) / ColumnPitch();
    const int columns = Columns();
    if (column >= columns) return -1;
    const int index = column + (m_scroll.position + row) * columns;
    // Division truncates toward zero, so a point just inside the top or left margin still yields
    // row or column 0. The rectangle test rejects it, and points in the spacing between items as
    // well.
    if (index < 0 || index >= m_count || !ItemRect(index).Contains(x, y)) return -1;
    return index;
}

bool FlexGrid::ScrollNeeded() const {
    const int rows = Rows(), visible = VisibleRows();
    // With as many rows as visible ones, the last may still be cut off: 4 rows of pitch 32 need
    // 128, so a height of 100 scrolls. vSpacing is added because the last row needs no gap below
    // it.
    return rows > visible || (rows >= visible && std::max(m_height - topMargin, 0) + vSpacing < visible * RowPitch());
}

GridScroll FlexGrid::UpdateScroll() {
    const int rows = Rows();
    m_scroll.maximum = ScrollNeeded() ? rows : 0;
    m_scroll.page = std::min(rows, VisibleRows());
    m_scroll.position = std::max(std::min(m_scroll.position, rows - 1), 0);
    // The same limit as in VScroll. When no scrolling is needed the maximum is 0, so the position
    // falls back to 0.
    m_scroll.position = std::min(m_scroll.position, std::max(m_scroll.maximum - std::max(m_scroll.page, 1) + 1, 0));
    return m_scroll;
}

bool FlexGrid::VScroll(GridScrollCode code, int position) {
    int target = m_scroll.position;
    switch (code) {
    case GridScrollCode::kLineUp: target -= 1; break;
    case GridScrollCode::kLineDown: target += 1; break;
    case GridScrollCode::kPageUp: target -= m_scroll.page; break;
    case GridScrollCode::kPageDown: target += m_scroll.page; break;
    case GridScrollCode::kTop: target = 0; break;
    case GridScrollCode::kBottom: target = m_scroll.maximum; break;
    case GridScrollCode::kThumb: target = position; break;
    }
    // The bar stops where its page reaches the maximum.
    const int last = std::max(m_scroll.maximum - std::max(m_scroll.page, 1) + 1, 0);
    // With 10 rows and a page of 4, last is 7, so kBottom asks for 10 and stops at 7. last is
    // never negative, as std::clamp needs its bounds in order.
    target = std::clamp(target, 0, last);
    if (target == m_scroll.position) return false;
    m_scroll.position = target;
    return true;
}

// A positive delta moves up: 240 takes 2 off the position. Integer division turns a delta smaller
// than 120 into no move.
bool FlexGrid::Wheel(int delta) { return VScroll(GridScrollCode::kThumb, m_scroll.position - delta / 120); }

bool FlexGrid::EnsureVisible(int index) {
    const GridRect rect = ItemRect(index);
    if (rect.top >= 0 && rect.bottom() <= m_height) return false;
    const int pitch = RowPitch();
    if (pitch <= 0) return false;
    int rows;
    if (rect.top < 0)
        rows = -CeilDiv(-rect.top, pitch);
    else
        rows = CeilDiv(rect.bottom() - m_height, pitch);
    return VScroll(GridScrollCode::kThumb, m_scroll.position + rows);
}

bool FlexGrid::IsSelected(int index) const {
    return std::find(m_selection.begin(), m_selection.end(), index) != m_selection.end();
}

bool FlexGrid::SelectItem(int index) {
    // Multiple mode appends and leaves the caret to the caller; single mode keeps at most one
    // entry by overwriting it and moves the caret along.
    if (style & kMultipleSelection) {
        if (IsSelected(index)) return false;
        m_selection.push_back(index);
        return true;
    }
    if (!m_selection.empty()) {
        if (m_selection.front() == index) return false;
        m_selection.front() = index;
    } else {
        m_selection.push_back(index);
    }
    m_caret = index;
    return true;
}

bool FlexGrid::DeselectItem(int index) {
    const auto found = std::find(m_selection.begin(), m_selection.end(), index);
    if (found == m_selection.end()) return false;
    m_selection.erase(found);
    return true;
}

bool FlexGrid::ClearSelection() {
    if (m_selection.empty()) return false;
    m_selection.clear();
    return true;
}

bool FlexGrid::SetSelection(std::vector<int> selection) {
    std::vector<int> a = m_selection, b = selection;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // Order does not count: {3, 1} against {1, 3} is no change, and the stored order stays.
    if (a == b) return false;
    m_selection = std::move(selection);
    return true;
}

bool FlexGrid::LeftDown(int index, bool controlOrShift) {
    if (index < 0) return false;
    if (style & kMultipleSelection) {
        bool changed = false;
        if (!controlOrShift) changed = ClearSelection();
        m_caret = index;
        // The call stands before changed, since the other order would skip it whenever the
        // clearing had already set changed. With Ctrl or Shift nothing was cleared, so the press
        // toggles the item.
        if (!IsSelected(index)) return SelectItem(index) || changed;
        return DeselectItem(index) || changed;
    }
    m_caret = index;
    return SelectItem(index);
}

bool FlexGrid::RightDown(int index) {
    if (index < 0) return ClearSelection();
    bool changed = false;
    // A right press inside the selection keeps it whole; on another item it replaces the selection
    // with that item.
    if (m_selection.empty() || !IsSelected(index)) {
        changed = ClearSelection();
        changed = SelectItem(index) || changed;
    }
    m_caret = index;
    return changed;
}

bool FlexGrid::Key(GridKey key) {
    if (m_count == 0) return false;
    if (m_caret < 0) m_caret = 0;
    const int columns = Columns();
    int next = -1;
    switch (key) {
    // Moves stop at the edges and do not wrap. With 3 columns and 8 items, caret 4 goes to 3, 1, 5
    // or 7; from 5, down would be 8 and is refused.
    case GridKey::kLeft: if (m_caret % columns > 0) next = m_caret - 1; break;
    case GridKey::kUp: if (m_caret - columns >= 0) next = m_caret - columns; break;
    case GridKey::kRight: if (m_caret % columns < columns - 1 && m_caret + 1 < m_count) next = m_caret + 1; break;
    case GridKey::kDown: if (m_caret + columns < m_count) next = m_caret + columns; break;
    }
    if (next < 0) return false;
    // Cleared first because SelectItem adds to the selection in multiple mode.
    ClearSelection();
    m_caret = next;
    SelectItem(next);
    EnsureVisible(next);
    return true;
}

std::vector<int> FlexGrid::ItemsIn(const GridRect& frame) const {
    std::vector<int> items;
    for (int i = 0; i < m_count; ++i)
        if (ItemRect(i).Intersects(frame)) items.push_back(i);
    return items;
}

}  // namespace drummel

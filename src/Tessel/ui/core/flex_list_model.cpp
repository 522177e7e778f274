/*
 * Lays out a scrolling grid of equal cells, tracks the selected items, and prepares the tip text
 * and thumbnail area of a picture. The geometry stores no results: rows, rectangles, hit tests,
 * key moves and scroll limits are worked out anew from the column count and the current sizes.
 * Scroll functions return a row and leave scrollRow to the caller. The selection is a list of item
 * indices whose changes are reported through Tell and an optional callback.
 */
#include "Tessel/ui/core/flex_list_model.h"

#include <algorithm>
#include <cstdio>

#include "platform/string_table.h"

namespace {
constexpr unsigned kStringBitmapFillTip = 231;
constexpr int kWheelNotch = 120;
}  // namespace

int CFlexListGeometry::GetColumnCount() const {
    const int step = itemWidth + hSpacing;
    if (step <= 0) return 1;
    // The last column needs no spacing after it, so one column is counted apart: width 300,
    // margins of 5, items of 50 and spacing 10 give 1 + 240 / 60 = 5.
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

int CFlexListGeometry::HitTest(int x, int y) const {
    const int hStep = itemWidth + hSpacing, vStep = itemHeight + vSpacing;
    if (hStep <= 0 || vStep <= 0) return -1;
    const int row = (y - margins.top) / vStep;
    const int column = (x - margins.left) / hStep;
    const int columns = GetColumnCount();
    if (column >= columns) return -1;
    const int index = column + (scrollRow + row) * columns;
    if (index < 0 || index >= count) return -1;
    // Division rounds toward zero, so a point just left of or above the first cell also yields
    // column or row 0. This rectangle test turns it away, as it does a point in the spacing.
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
    // With a step of 60 and a client height of 200, an item from 180 to 230 sticks out by 30,
    // which is 0 whole rows and a part, so the view moves one row.
    const int d = r.top < 0 ? r.top : r.bottom - clientHeight;
    // Whole rows, one more away from zero for a part of a row.
    int rows = d / step;
    if (d % step) rows += d < 0 ? -1 : 1;
    return std::clamp(scrollRow + rows, 0, GetMaxScrollRow());
}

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
            // A shorter last row may have no item in this column; ItemFromRowColumn then gives -1
            // and the key has no target.
            return row < GetRowCount() - 1 ? ItemFromRowColumn(row + 1, column) : -1;
        case FlexKey::Other:
            break;
    }
    return -1;
}

int CFlexListGeometry::GetMaxScrollRow() const {
    // The range is 0 .. rows - 1 with a page of visible - 1 rows; the last
    // position a scroll bar reaches is max - page + 1.
    const int rows = GetRowCount();
    if (rows <= 0) return 0;
    const int page = std::max(GetVisibleRowCount() - 1, 0);
    // With 10 rows and 4 visible, the page is 3 and the last position is 9 - 2 = 7.
    return std::max(0, rows - 1 - std::max(page - 1, 0));
}

int CFlexListGeometry::WheelScrollRow(int delta) const {
    // The cast brings back the sign of a delta passed as an unsigned 16-bit value: 65416 becomes
    // -120, one row down. Less than a notch gives 0 and is not saved up.
    const auto notches = static_cast<std::int16_t>(delta) / kWheelNotch;
    return std::clamp(scrollRow - notches, 0, GetMaxScrollRow());
}

bool CFlexListSelection::Select(int index, bool notify, const std::function<void(int)>& changed) {
    // A single selection swaps its item in place, so the callback already sees the new selection
    // when it is called for the old index and then the new one.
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
    Tell(kFlexNotifySelChanging);
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(at));
    if (changed) changed(index);
    Tell(kFlexNotifySelChanged);
    return true;
}

// Sends just the changed notice: no changing notice goes out beforehand, and no callback runs for
// the items dropped.
bool CFlexListSelection::Clear() {
    if (m_items.empty()) return false;
    m_items.clear();
    Tell(kFlexNotifySelChanged);
    return true;
}

void CFlexListSelection::OnItemDeleted(int index) {
    // The deleted index must leave before the others move down. With 3 and 4 selected, deleting 3
    // leaves 4, which becomes 3; the other way round both would be 3.
    Deselect(index);
    for (int& item : m_items)
        if (item > index) --item;
}

bool CFlexListSelection::Contains(int index) const { return Find(index) != m_items.size(); }

std::size_t CFlexListSelection::Find(int index) const {
    return static_cast<std::size_t>(std::find(m_items.begin(), m_items.end(), index) - m_items.begin());
}

std::string FormatBitmapFillTip(const std::string& name, int width, int height, std::uint32_t dataBytes) {
    std::string format = LoadStringId(kStringBitmapFillTip);
    if (format.empty()) format = "%s\nDimensions: %d x %d\nSize: %.1f KB";
    const double kb = static_cast<double>(dataBytes) / 1024.0;
    // The first call measures the text. A format from the string table must take a string, two
    // integers and a floating-point number, in this order.
    const int length = std::snprintf(nullptr, 0, format.c_str(), name.c_str(), width, height, kb);
    if (length < 0) return name;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), name.c_str(), width, height, kb);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

CThumbnailArea FitThumbnail(const CFlexRect& cell, int imageWidth, int imageHeight) {
    CThumbnailArea out;
    out.area = {cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
    const int w = out.area.right - out.area.left, h = out.area.bottom - out.area.top;
    if (w <= 0 || h <= 0 || imageWidth <= 0 || imageHeight <= 0) return out;
    const float sx = static_cast<float>(w) * 20.0f / static_cast<float>(imageWidth);
    const float sy = static_cast<float>(h) * 20.0f / static_cast<float>(imageHeight);
    out.scale = std::min(sx, sy);
    if (sx > sy) {
        const int fitted = std::max(1, static_cast<int>(static_cast<float>(w) * sy / sx));
        out.area.left += (w - fitted) / 2;
        out.area.right = out.area.left + fitted;
    } else if (sx < sy) {
        // An image of 200 x 100 in an area of 100 x 100 has sx 10 and sy 20, so the height becomes
        // 100 * 10 / 20 = 50 and the top moves down by 25.
        const int fitted = std::max(1, static_cast<int>(static_cast<float>(h) * sx / sy));
        out.area.top += (h - fitted) / 2;
        out.area.bottom = out.area.top + fitted;
    }
    return out;
}

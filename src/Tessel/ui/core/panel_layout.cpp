/*
 * Works out sizes and places for docked bars and the panels inside them, with no window calls. A
 * bar keeps separate sizes for horizontal docking, vertical docking and floating; the row
 * functions and CEdgeTracker change the docked ones in place through pointers to the bars.
 * CDockPanelLayout divides an area among its panels and may change the thickness of the bar around
 * them while doing so. The free functions place the collapse strip and button and decide where a
 * dragged bar docks. Bar sizes and panel states are kept in the profile under a prefix and an id.
 */
#include "Tessel/ui/core/panel_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/profile.h"

// --- Sizing bar state ----------------------------------------------------

void CSizingBarState::ToggleCollapse() {
    if (!collapsible) return;
    if (collapsed) {
        // The saved sizes come back whole and unchecked: a length changed while collapsed is
        // replaced, and a thickness under the expanded minimum stays. ClickCollapse is the one
        // that raises it.
        horz = savedHorz;
        vert = savedVert;
        collapsed = false;
        return;
    }
    // Both orientations are saved before the thickness is overwritten, since the bar may be docked
    // the other way by the time it expands.
    savedHorz = horz;
    savedVert = vert;
    horz.cy = edgeWidth;
    vert.cx = edgeWidth;
    collapsed = true;
}

void CSizingBarState::ClickCollapse() {
    if (!collapsible) return;
    if (!collapsed) {
        ToggleCollapse();
        return;
    }
    horz = savedHorz;
    horz.cy = std::max(horz.cy, minExpandedHorz);
    vert = savedVert;
    vert.cx = std::max(vert.cx, minExpandedVert);
    collapsed = false;
}

bool CSizingBarState::EnsureExpandedMinimum() {
    if (collapsed || IsFloating()) return false;
    if (IsHorzDocked()) {
        if (horz.cy >= minExpandedHorz) return false;
        horz.cy = minExpandedHorz;
    } else {
        if (vert.cx >= minExpandedVert) return false;
        vert.cx = minExpandedVert;
    }
    return true;
}

void CSizingBarState::UpdateCollapsedFromThickness() {
    if (!collapsible || IsFloating()) return;
    // LoadSizes raises a thickness to the minimum, so a bar stored while collapsed can come back
    // thicker than its edge. The minimum is therefore part of the limit: with edge 10 and minimum
    // 30, a thickness of 40 is collapsed and 41 is expanded.
    int limit = edgeWidth + (IsHorzDocked() ? minimum.cy : minimum.cx);
    collapsed = GetThickness() <= limit;
}

CBarSize CSizingBarState::FixedSize(bool horizontal) const {
    CBarSize size = horizontal ? horz : vert;
    if (!collapsible) {
        size.cx = std::max(size.cx, minimum.cx);
        size.cy = std::max(size.cy, minimum.cy);
    }
    size.cx = std::max(size.cx, edgeWidth);
    size.cy = std::max(size.cy, edgeWidth);
    return size;
}

std::string CSizingBarState::SizesSection(const std::string& prefix) const {
    char section[256];
    std::snprintf(section, sizeof section, "%s-SCBar-%d", prefix.c_str(), id);
    return section;
}

namespace {

struct SizeKey {
    const char* cx;
    const char* cy;
    CBarSize CSizingBarState::*member;
};

// The order matters: LoadSizes and SaveSizes take the first three rows, and the two saved sizes
// just when withSaved is set. A new row needs their counts changed too.
constexpr SizeKey kSizeKeys[] = {
    {"sizeHorzCX", "sizeHorzCY", &CSizingBarState::horz},
    {"sizeVertCX", "sizeVertCY", &CSizingBarState::vert},
    {"sizeFloatCX", "sizeFloatCY", &CSizingBarState::floating},
    {"sizetempHorzCX", "sizetempHorzCY", &CSizingBarState::savedHorz},
    {"sizetempVertCX", "sizetempVertCY", &CSizingBarState::savedVert},
};

}  // namespace

void CSizingBarState::LoadSizes(CProfile& profile, const std::string& prefix, bool withSaved) {
    std::string section = SizesSection(prefix);
    for (std::size_t i = 0; i < (withSaved ? 5u : 3u); ++i) {
        CBarSize& size = this->*kSizeKeys[i].member;
        // The present value is the default, so a missing key leaves the size alone apart from
        // raising it to the minimum; minimum must be set before the call.
        size.cx = std::max(profile.GetProfileInt(section, kSizeKeys[i].cx, size.cx), minimum.cx);
        size.cy = std::max(profile.GetProfileInt(section, kSizeKeys[i].cy, size.cy), minimum.cy);
    }
}

void CSizingBarState::SaveSizes(CProfile& profile, const std::string& prefix, bool withSaved) const {
    std::string section = SizesSection(prefix);
    for (std::size_t i = 0; i < (withSaved ? 5u : 3u); ++i) {
        const CBarSize& size = this->*kSizeKeys[i].member;
        profile.WriteProfileInt(section, kSizeKeys[i].cx, size.cx);
        profile.WriteProfileInt(section, kSizeKeys[i].cy, size.cy);
    }
}

// --- The view's share ----------------------------------------------------

std::vector<int> FitPanelThicknesses(const std::vector<int>& preferred, const std::vector<int>& minimum, int room) {
    std::vector<int> out = preferred;
    const std::size_t n = preferred.size();
    auto floorOf = [&](std::size_t i) { return i < minimum.size() ? std::max(minimum[i], 0) : 0; };
    for (std::size_t i = 0; i < n; ++i) out[i] = std::max(out[i], floorOf(i));
    const std::int64_t share = static_cast<std::int64_t>(std::max(room, 0)) * kPanelShareNumerator / kPanelShareDenominator;
    std::int64_t total = 0;
    for (int t : out) total += t;
    if (total <= share) return out;
    // Cut in proportion; a panel that reaches its minimum stays there and
    // the others share what is still to go.
    std::vector<bool> fixed(n, false);
    // Take a share of 300 and preferred 300, 100 and 200, with a floor of 90 on the second. The
    // first pass works out 150, 50 and 100 and fixes the second at 90; the next splits the
    // remaining 210 over 500 into 126 and 84. A further pass needs a newly fixed panel, so the
    // loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        std::int64_t free = 0, budget = share;
        for (std::size_t i = 0; i < n; ++i) {
            if (fixed[i])
                budget -= out[i];
            else
                free += preferred[i];
        }
        if (free <= 0) break;
        for (std::size_t i = 0; i < n; ++i) {
            if (fixed[i]) continue;
            const std::int64_t cut = std::max<std::int64_t>(budget, 0) * preferred[i] / free;
            if (cut <= floorOf(i)) {
                // The floor is kept even if the floors together exceed the share, so the result
                // may take more than the share.
                out[i] = floorOf(i);
                fixed[i] = true;
                changed = true;
            } else {
                out[i] = static_cast<int>(std::min<std::int64_t>(cut, preferred[i]));
            }
        }
    }
    return out;
}

// --- Rows ----------------------------------------------------------------

int AvailableRowLength(int layoutWidth, int layoutHeight, bool horizontal, int sizingBarCount) {
    return horizontal ? layoutWidth : layoutHeight - 2 * sizingBarCount + 2;
}

namespace {

int& LengthOf(CSizingBarState& bar, bool horizontal) { return horizontal ? bar.horz.cx : bar.vert.cy; }
int& ThicknessOf(CSizingBarState& bar, bool horizontal) { return horizontal ? bar.horz.cy : bar.vert.cx; }
int MinimumLength(const CSizingBarState& bar, bool horizontal) { return horizontal ? bar.minimum.cx : bar.minimum.cy; }

}  // namespace

void NegotiateSpace(const std::vector<CSizingBarState*>& row, int length, bool horizontal) {
    if (row.empty()) return;
    int sum = 0, thickness = 0;
    for (CSizingBarState* bar : row) {
        // A bar counts for 2 less than its length in a horizontal row and 4 less in a vertical
        // one; the row is full when these reduced lengths add up to length.
        sum += LengthOf(*bar, horizontal) - (horizontal ? 2 : 4);
        thickness = std::max(thickness, ThicknessOf(*bar, horizontal));
    }
    for (CSizingBarState* bar : row) ThicknessOf(*bar, horizontal) = thickness;

    int delta = length - sum;
    if (delta != 0 && row.size() == 1) {
        int& barLength = LengthOf(*row[0], horizontal);
        barLength += delta;
        if (horizontal) barLength = std::max(barLength, row[0]->minimum.cx);
    } else if (delta != 0) {
        int n = static_cast<int>(std::count_if(row.begin(), row.end(), [](const CSizingBarState* bar) { return !bar->keepSize; }));
        if (n > 0 && delta > 0) {
            int share = delta / n, rest = delta % n;
            for (int i = 0; i < static_cast<int>(row.size()); ++i) {
                if (row[i]->keepSize) continue;
                LengthOf(*row[i], horizontal) += share + (i == n - 1 ? rest : 0);
            }
        } else if (n > 0) {
            // What a bar cannot give because of its minimum goes into carry. Three bars of 100
            // without keepSize, with minimums 80, 20 and 20 and a delta of -90, have a share of
            // -30: the first gives 20 and leaves -10 in carry, the second gives 30 and the third
            // 40.
            int share = delta / n, carry = delta % n;
            for (int i = 0; i < static_cast<int>(row.size()) && delta != 0; ++i) {
                CSizingBarState& bar = *row[i];
                if (bar.keepSize) continue;
                int& barLength = LengthOf(bar, horizontal);
                int room = MinimumLength(bar, horizontal) - barLength;
                int change = room;
                if (room < 0) {
                    int portion = share + (i == n - 1 ? carry : 0);
                    change = std::max(room, portion);
                    barLength += change;
                    delta -= change;
                }
                carry += share - change;
            }
        }
    }
    // The request to keep a size holds for one negotiation and has to be set again for the next.
    for (CSizingBarState* bar : row) bar->keepSize = false;
}

std::vector<int> AlignRowPositions(const std::vector<CSizingBarState*>& row, bool horizontal) {
    std::vector<int> positions;
    // Neighbours overlap by 2, and a horizontal row starts 2 before the edge: lengths 100, 80 and
    // 50 stand at -2, 96 and 174.
    int position = horizontal ? -2 : 0;
    for (CSizingBarState* bar : row) {
        positions.push_back(position);
        position += LengthOf(*bar, horizontal) - 2;
    }
    return positions;
}

// --- Edge tracking -------------------------------------------------------

bool CEdgeTracker::IsThicknessEdge() const {
    if (!m_bar) return false;
    if (m_bar->IsHorzDocked()) return m_edge == kEdgeTop || m_edge == kEdgeBottom;
    return m_edge == kEdgeLeft || m_edge == kEdgeRight;
}

// Fixes the limits of a drag from the sizes at its start, which Update then measures against. The
// bar must not be null, and the bars of the row are used through their pointers until Stop.
void CEdgeTracker::Start(std::vector<CSizingBarState*> row, CSizingBarState* bar, int edge, int startX, int startY,
                         CBarSize viewSize) {
    m_row = std::move(row);
    m_bar = bar;
    m_edge = edge;
    m_startX = startX;
    m_startY = startY;
    m_startSize = bar->GetDockedSize();
    m_neighbour = nullptr;
    bool horizontal = bar->IsHorzDocked();
    m_min = bar->minimum;
    int minThickness = bar->edgeWidth;
    // The bars of a row share one thickness, so a bar that cannot collapse stops at the largest
    // minimum in the row.
    if (!bar->collapsible) {
        minThickness = 0;
        for (CSizingBarState* other : m_row)
            minThickness = std::max(minThickness, horizontal ? other->minimum.cy : other->minimum.cx);
    }
    (horizontal ? m_min.cy : m_min.cx) = minThickness;

    if (IsThicknessEdge()) {
        // Leaves 4 px of the view: a thickness of 100 beside a view of 300 can grow to 396.
        m_max = {m_startSize.cx + viewSize.cx - 4, m_startSize.cy + viewSize.cy - 4};
        return;
    }
    auto self = std::find(m_row.begin(), m_row.end(), bar);
    bool before = edge == kEdgeLeft || edge == kEdgeTop;
    if (self != m_row.end()) {
        if (before && self != m_row.begin()) m_neighbour = *(self - 1);
        if (!before && self + 1 != m_row.end()) m_neighbour = *(self + 1);
    }
    // With no neighbour on the dragged side, the bar can shrink but not grow.
    m_max = m_startSize;
    if (m_neighbour) {
        CBarSize docked = m_neighbour->GetDockedSize();
        // The bar can grow by what the neighbour has above its minimum: 100 next to 80 with a
        // minimum of 30 may reach 150.
        m_max = {m_startSize.cx + docked.cx - m_neighbour->minimum.cx, m_startSize.cy + docked.cy - m_neighbour->minimum.cy};
    }
}

bool CEdgeTracker::Update(int x, int y) {
    if (!m_bar) return false;
    int dx = x - m_startX, dy = y - m_startY;
    // Measured from the starting size and not from the last one, so a drag past a limit and back
    // gives the same size at the same place.
    CBarSize size = m_startSize;
    bool shrinks = false;
    switch (m_edge) {
    case kEdgeLeft: size.cx -= dx; shrinks = dx > 0; break;
    case kEdgeRight: size.cx += dx; shrinks = dx < 0; break;
    case kEdgeTop: size.cy -= dy; shrinks = dy > 0; break;
    case kEdgeBottom: size.cy += dy; shrinks = dy < 0; break;
    default: return false;
    }
    size.cx = std::max(std::min(size.cx, m_max.cx), m_min.cx);
    size.cy = std::max(std::min(size.cy, m_max.cy), m_min.cy);
    // Dragged inwards, an expanded bar stops at its expanded minimum. Dragged outwards it may
    // still be under it, and Stop raises it at the end.
    if (!m_bar->collapsed && shrinks) {
        if (m_bar->IsHorzDocked()) size.cy = std::max(size.cy, m_bar->minExpandedHorz);
        else size.cx = std::max(size.cx, m_bar->minExpandedVert);
    }
    CBarSize current = m_bar->GetDockedSize();
    if (size == current) return false;
    bool horizontal = m_bar->IsHorzDocked();
    m_bar->SetDockedSize(size);
    if (IsThicknessEdge()) {
        for (CSizingBarState* other : m_row) ThicknessOf(*other, horizontal) = horizontal ? size.cy : size.cx;
    } else if (m_neighbour) {
        // The neighbour gives up what the bar gained since the last update, not since the start,
        // so their combined length stays the same.
        int change = horizontal ? size.cx - current.cx : size.cy - current.cy;
        LengthOf(*m_neighbour, horizontal) -= change;
    }
    return true;
}

bool CEdgeTracker::Stop() {
    if (!m_bar) return false;
    // Must come before m_bar is cleared. After that, Update returns false until the next Start.
    bool raised = m_bar->EnsureExpandedMinimum();
    m_bar = nullptr;
    m_neighbour = nullptr;
    m_row.clear();
    return raised;
}

// --- Collapse strip ------------------------------------------------------

CBarRect OwnCollapseStrip(int dockSide, int width, int height, int edgeWidth) {
    // The strip lies opposite the side the bar is docked to: a bar docked at the top has it along
    // its bottom.
    switch (dockSide) {
    case kDockTop: return {0, height - edgeWidth, width, height};
    case kDockLeft: return {width - edgeWidth, 0, width, height};
    case kDockRight: return {0, 0, edgeWidth, height};
    case kDockBottom: return {0, 0, width, edgeWidth};
    default: return {};
    }
}

CBarRect SharedCollapseStrip(int dockSide, const CBarRect& dock, int edgeWidth, int border) {
    // Wider than a bar's own strip by a border on both sides: edge 10 and border 2 make 14.
    int thick = edgeWidth + 2 * border;
    switch (dockSide) {
    case kDockTop: return {dock.left, dock.bottom - thick, dock.right, dock.bottom};
    case kDockLeft: return {dock.right - thick, dock.top, dock.right, dock.bottom};
    case kDockRight: return {dock.left, dock.top, dock.left + thick, dock.bottom};
    case kDockBottom: return {dock.left, dock.top, dock.right, dock.top + thick};
    default: return {};
    }
}

CBarRect CollapseButtonRect(const CBarRect& strip, bool horizontalBar) {
    CBarRect button = strip;
    if (horizontalBar) {
        button.left += (strip.Width() - 36) / 2;
        button.right = button.left + 36;
    } else {
        button.top += (strip.Height() - 36) / 2;
        button.bottom = button.top + 36;
    }
    return button;
}

ArrowDirection CollapseArrow(int dockSide, bool collapsed) {
    switch (dockSide) {
    case kDockTop: return collapsed ? ArrowDirection::Down : ArrowDirection::Up;
    case kDockBottom: return collapsed ? ArrowDirection::Up : ArrowDirection::Down;
    case kDockLeft: return collapsed ? ArrowDirection::Right : ArrowDirection::Left;
    default: return collapsed ? ArrowDirection::Left : ArrowDirection::Right;
    }
}

bool CollapseDragLeftButton(const CBarRect& button, int x, int y) {
    // Folds a negative coordinate back, -1 to 0 and -5 to 4, before the test against the button
    // grown by 3 px.
    if (x < 0) x = -x - 1;
    if (y < 0) y = -y - 1;
    CBarRect near{button.left - 3, button.top - 3, button.right + 3, button.bottom + 3};
    return !near.Contains(x, y);
}

// --- Panel windows -------------------------------------------------------

void CTabPanelState::ClampToMinimum() {
    if (size.cy <= minimum.cy) size = minimum;
}

namespace {

std::string PanelSection(const std::string& prefix, int id) {
    char section[256];
    std::snprintf(section, sizeof section, "%s-SCTabPanel-%d", prefix.c_str(), id);
    return section;
}

}  // namespace

void CTabPanelState::SavePanelState(CProfile& profile, const std::string& prefix, int id) const {
    std::string section = PanelSection(prefix, id);
    profile.WriteProfileInt(section, "SizeCx", size.cx);
    profile.WriteProfileInt(section, "SizeCy", size.cy);
    profile.WriteProfileInt(section, "Extend", extended ? 1 : 0);
}

void CTabPanelState::LoadPanelState(CProfile& profile, const std::string& prefix, int id) {
    std::string section = PanelSection(prefix, id);
    size.cx = profile.GetProfileInt(section, "SizeCx", size.cx);
    size.cy = profile.GetProfileInt(section, "SizeCy", size.cy);
    // A missing entry means extended, whatever the flag was before; the sizes instead keep their
    // present values.
    extended = profile.GetProfileInt(section, "Extend", 1) != 0;
}

// --- Dock panel ----------------------------------------------------------

int CDockPanelLayout::TotalNeed() const {
    int total = 0;
    for (const CTabPanelState* panel : m_panels) total += panel->Need();
    return total;
}

int CDockPanelLayout::TitleHeight() const {
    // Needs at least one panel, which RecalcLayout makes sure of. The first panel's title height
    // stands for all of them: three titles of 20 give 70.
    return static_cast<int>(m_panels.size()) * m_panels.front()->collapsedSize.cy + 10;
}

bool CDockPanelLayout::AnyExtended() const {
    return std::any_of(m_panels.begin(), m_panels.end(), [](const CTabPanelState* panel) { return panel->extended; });
}

void CDockPanelLayout::FitExtendedPanels(CBarRect& rect) {
    int shortfall = rect.Height() - TotalNeed();
    if (shortfall >= 0 || !AnyExtended()) return;
    for (auto it = m_panels.rbegin(); it != m_panels.rend(); ++it) {
        CTabPanelState& panel = **it;
        if (!panel.extended) continue;
        int floor = m_bar && m_bar->IsVertDocked() ? panel.minimum.cy : panel.collapsedSize.cy;
        int t = panel.size.cy - floor + shortfall;
        if (t < 0) {
            shortfall = t;
            continue;
        }
        // A panel of 200 with a floor of 50 and a shortfall of -60 has 90 to spare, so it takes
        // the whole cut and ends at 140.
        panel.size = {0, panel.size.cy + shortfall};
        break;
    }
}

std::vector<CBarRect> CDockPanelLayout::RecalcLayout(int width, int height) {
    if (m_panels.empty() || (m_bar && m_bar->IsCollapsed())) return {};
    if (width < 1 || height < 1) return {};
    CBarRect rect{0, 0, width, height};
    const int titles = TitleHeight();
    // A bar docked at the top or bottom grows back from its titles when a
    // panel is extended again.
    if (m_bar && m_bar->IsHorzDocked() && !m_bar->IsCollapsed() && m_bar->GetHorzThickness() <= titles && AnyExtended()) {
        // With titles of 70 and 130 remembered from the last shrink, the bar goes back to 200; 50
        // is used when nothing is remembered. The height passed in belongs to the old thickness,
        // so the bottom is set from the new one.
        int thickness = titles + (m_extra ? m_extra : 50);
        m_bar->SetHorzThickness(thickness);
        rect.bottom = thickness - m_panels.front()->collapsedSize.cy / 2;
        m_extra = 0;
    }
    FitExtendedPanels(rect);
    if (rect.IsEmpty()) return {};

    std::vector<CBarRect> placed(m_panels.size());
    if (AnyExtended()) {
        CBarRect remaining = rect;
        // Filled from the bottom up, so the lowest extended panel gets the spare height. Take a
        // height of 300 and needs of 100, 20 and 120, the middle panel being a collapsed title of
        // 20: the last runs from 120 to 300, the middle from 100 to 120 and the first from 0 to
        // 100.
        for (int i = static_cast<int>(m_panels.size()) - 1; i >= 0; --i) {
            const CTabPanelState& panel = *m_panels[i];
            if (panel.extended) {
                int top = remaining.top;
                for (int j = 0; j < i; ++j) top += m_panels[j]->Need();
                placed[i] = {remaining.left, top, remaining.right, remaining.bottom};
                remaining.bottom = top;
            } else {
                placed[i] = {remaining.left, remaining.bottom - panel.collapsedSize.cy, remaining.right, remaining.bottom};
                remaining.bottom -= panel.collapsedSize.cy;
            }
        }
    } else {
        int top = rect.top;
        for (std::size_t i = 0; i < m_panels.size(); ++i) {
            placed[i] = {rect.left, top, rect.right, top + m_panels[i]->collapsedSize.cy};
            top += m_panels[i]->collapsedSize.cy;
        }
    }
    // With every panel collapsed, a bar at the top or bottom shrinks to the
    // titles and remembers the rest.
    if (m_bar && m_bar->IsHorzDocked()) {
        int extra = m_bar->GetHorzThickness() - titles;
        if (extra > 0 && !AnyExtended()) {
            m_bar->SetHorzThickness(titles);
            m_extra = extra;
        }
    }
    return placed;
}

void CDockPanelLayout::SetPanelExtend(CTabPanelState* panel, bool extend, int clientHeight) {
    if (extend) {
        panel->extended = true;
        if (TotalNeed() >= clientHeight) {
            // When the panels do not fit together, this one alone stays open. The loop closes it
            // as well, so its flag is set again below.
            for (CTabPanelState* other : m_panels) {
                other->size = other->minimum;
                other->extended = false;
            }
            panel->extended = true;
        }
        return;
    }
    int collapsedCount = static_cast<int>(std::count_if(m_panels.begin(), m_panels.end(),
                                                        [](const CTabPanelState* other) { return !other->extended; }));
    // The last extended panel stays open: of three panels, one can be closed while at most one is
    // closed already.
    if (collapsedCount < static_cast<int>(m_panels.size()) - 1) panel->extended = false;
}

bool CDockPanelLayout::CanResizeAbove(const CTabPanelState* panel) const {
    if (m_panels.size() < 2) return false;
    auto self = std::find(m_panels.begin(), m_panels.end(), panel);
    if (self == m_panels.end() || self == m_panels.begin()) return false;
    return std::any_of(m_panels.begin(), self, [](const CTabPanelState* above) { return above->extended; });
}

// --- Floating drag -------------------------------------------------------

int FindDockBar(const std::vector<CDockTarget>& bars, unsigned style, int x, int y) {
    style &= kAlignAny;
    CBarRect square{x - 15, y - 15, x + 15, y + 15};
    for (const CDockTarget& bar : bars) {
        if (!(bar.align & style)) continue;
        CBarRect rect = bar.rect;
        rect.right = std::max(rect.right, rect.left + 1);
        rect.bottom = std::max(rect.bottom, rect.top + 1);
        bool meets = rect.left < square.right && square.left < rect.right && rect.top < square.bottom &&
                     square.top < rect.bottom;
        // The first bar that meets the 30 px square wins, so the order of bars decides where two
        // of them overlap.
        if (meets) return bar.side;
    }
    return kDockFloating;
}

int DecideDrop(const std::vector<CDockTarget>& bars, unsigned allowed, bool barHorizontal, bool flip, bool forceFrame,
               int x, int y) {
    if (forceFrame) return kDockFloating;
    const unsigned horz = kAlignTop | kAlignBottom, vert = kAlignLeft | kAlignRight;
    bool horizontal = barHorizontal != flip;
    int found = kDockFloating;
    if (horizontal && (allowed & horz)) found = FindDockBar(bars, allowed & ~vert, x, y);
    else if (allowed & vert) found = FindDockBar(bars, allowed & ~horz, x, y);
    // With flip the first search is final. Without it both orientations are tried: a horizontal
    // bar dropped on an allowed left dock is missed by the search of the top and bottom sides and
    // found by the last one.
    if (flip || found != kDockFloating) return found;
    if (allowed & horz) found = FindDockBar(bars, allowed & ~vert, x, y);
    if (found == kDockFloating && (allowed & vert)) found = FindDockBar(bars, allowed & ~horz, x, y);
    return found;
}

DragKey DragKeyAction(bool isCtrl, bool isShift) {
    if (isCtrl) return DragKey::ForceFrame;
    if (isShift) return DragKey::Flip;
    return DragKey::Cancel;
}

bool FlipAllowed(unsigned allowed) {
    return (allowed & (kAlignTop | kAlignBottom)) && (allowed & (kAlignLeft | kAlignRight));
}

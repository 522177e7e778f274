#pragma once
// The docking panels' rules without windows: the sizes a sizing bar keeps
// per docking state, row negotiation, edge tracking limits, collapsing to
// the strip, the stacking of panel windows in a dock panel, panel state in
// the profile, and the decisions of a floating panel's drag. The dock layer
// (sizing_bar.h) applies them to the main window's dock widgets.
#include <string>
#include <vector>

class CProfile;

struct CBarSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const CBarSize&) const = default;
};

struct CBarRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const CBarRect&) const = default;
};

// The dock bars' ids; anything else means floating.
enum DockSideId : int {
    kDockTop = 59419,
    kDockLeft = 59420,
    kDockRight = 59421,
    kDockBottom = 59422,
    kDockFloating = 0,
};

// Edges of a bar, as the hit codes of the edge being dragged.
enum BarEdge : int { kEdgeLeft = 10, kEdgeRight = 11, kEdgeTop = 12, kEdgeBottom = 15 };

// One sizing bar's sizes and collapse state.
struct CSizingBarState {
    int id = 0;
    int dockSide = kDockFloating;
    CBarSize horz{200, 200};
    CBarSize vert{200, 200};
    CBarSize floating{200, 200};
    CBarSize minimum{1, 1};
    CBarSize savedHorz{200, 200};
    CBarSize savedVert{200, 200};
    int minExpandedHorz = 1;
    int minExpandedVert = 1;
    int edgeWidth = 9;
    int border = 1;
    bool collapsible = true;
    bool collapsed = false;
    // Shown while docked: neither gives nor takes room in the next negotiation.
    bool keepSize = false;

    bool IsHorzDocked() const { return dockSide == kDockTop || dockSide == kDockBottom; }
    bool IsVertDocked() const { return dockSide == kDockLeft || dockSide == kDockRight; }
    bool IsFloating() const { return !IsHorzDocked() && !IsVertDocked(); }
    CBarSize GetDockedSize() const { return IsHorzDocked() ? horz : vert; }
    void SetDockedSize(CBarSize size) { (IsHorzDocked() ? horz : vert) = size; }
    // Height when docked at the top or bottom, width at the left or right.
    int GetThickness() const { return IsHorzDocked() ? horz.cy : vert.cx; }
    // Collapsed gives back the saved sizes as they are; expanded saves both
    // and makes both thicknesses the edge width. No minimum applies.
    void ToggleCollapse();
    // The collapse button's click: like ToggleCollapse, but the restored
    // thicknesses are raised to the minimum expanded thicknesses.
    void ClickCollapse();
    // Raises an expanded bar's thickness to its minimum expanded thickness;
    // true when it changed (the frame then lays out again).
    bool EnsureExpandedMinimum();
    // Collapsed again from the thickness, as the idle pass does: below or at
    // edge width + minimum thickness the bar counts as collapsed.
    void UpdateCollapsedFromThickness();
    // The size fixed layout reports for an orientation.
    CBarSize FixedSize(bool horizontal) const;

    // "%s-SCBar-%d" with the prefix and the id.
    std::string SizesSection(const std::string& prefix) const;
    // The six sizes (and, with `withSaved`, the four "sizetemp" ones); loaded
    // values below the minimum size become the minimum.
    void LoadSizes(CProfile& profile, const std::string& prefix, bool withSaved = false);
    void SaveSizes(CProfile& profile, const std::string& prefix, bool withSaved = false) const;
};

// The length a row of sizing bars shares: the layout rectangle's width
// (horizontal) or its height less two per sizing bar plus two (vertical).
int AvailableRowLength(int layoutWidth, int layoutHeight, bool horizontal, int sizingBarCount);
// Gives the row's bars one thickness and lengths that add up to `length`
// (lengths counted as cx - 2 or cy - 4); bars with keep size stay; clears
// keep size on every bar. `length` already lacks the row's other bars.
void NegotiateSpace(const std::vector<CSizingBarState*>& row, int length, bool horizontal);
// Where each bar of a row starts along the row, in row order.
std::vector<int> AlignRowPositions(const std::vector<CSizingBarState*>& row, bool horizontal);

// The share of the room across the view (its own size and the docked
// panels' thicknesses on both sides of it) that the panels may take: a
// little less than half, so that the view keeps the larger part on a small
// screen.
inline constexpr int kPanelShareNumerator = 12;
inline constexpr int kPanelShareDenominator = 25;
// The thicknesses the panels on the two sides of the view get in `room`:
// the ones they prefer while these fit in the panels' share, else the
// preferred ones cut down in proportion to fit it, none below its minimum.
std::vector<int> FitPanelThicknesses(const std::vector<int>& preferred, const std::vector<int>& minimum, int room);

// Dragging an edge of a docked bar in its row.
class CEdgeTracker {
public:
    // `viewSize`: the room the frame leaves for the view (for an edge that
    // thickens the bar). The neighbour comes from the row for an edge
    // between bars.
    void Start(std::vector<CSizingBarState*> row, CSizingBarState* bar, int edge, int startX, int startY,
               CBarSize viewSize);
    // The pointer moved to (x, y) (screen); true when sizes changed.
    bool Update(int x, int y);
    // Ends the drag; true when the bar was raised to its expanded minimum.
    bool Stop();
    bool IsTracking() const { return m_bar != nullptr; }
    bool IsThicknessEdge() const;
    CBarSize GetMinimum() const { return m_min; }
    CBarSize GetMaximum() const { return m_max; }
    CSizingBarState* GetNeighbour() const { return m_neighbour; }

private:
    std::vector<CSizingBarState*> m_row;
    CSizingBarState* m_bar = nullptr;
    CSizingBarState* m_neighbour = nullptr;
    int m_edge = 0;
    int m_startX = 0, m_startY = 0;
    CBarSize m_startSize, m_min, m_max;
};

// The collapse strip along the view-facing edge. Own strip: in the bar's
// window coordinates; shared strip: along the dock bar's inner side.
CBarRect OwnCollapseStrip(int dockSide, int width, int height, int edgeWidth);
CBarRect SharedCollapseStrip(int dockSide, const CBarRect& dockBar, int edgeWidth, int border);
// The strip centred to 36 pixels along its length.
CBarRect CollapseButtonRect(const CBarRect& strip, bool horizontalBar);
enum class ArrowDirection { Up, Down, Left, Right };
// The arrow points to the side the bar collapses to while expanded, away
// from it while collapsed.
ArrowDirection CollapseArrow(int dockSide, bool collapsed);
// The press on the button turns into a drag once the pointer leaves the
// button inflated by 3 pixels.
bool CollapseDragLeftButton(const CBarRect& button, int x, int y);

// A panel window in a dock panel.
struct CTabPanelState {
    bool extended = true;
    CBarSize size{60, 60};
    CBarSize collapsedSize{18, 18};
    CBarSize minimum{60, 60};
    bool showTitle = true;
    int Need() const { return extended ? size.cy : collapsedSize.cy; }
    // Raises a size at or below the minimum height to the minimum size.
    void ClampToMinimum();
    // "%s-SCTabPanel-%d"; "SizeCx", "SizeCy", "Extend" (default 1).
    void SavePanelState(CProfile& profile, const std::string& prefix, int id) const;
    void LoadPanelState(CProfile& profile, const std::string& prefix, int id);
};

// The bar a dock panel lives in, as the stacking rules see it.
class IPanelBarHost {
public:
    virtual ~IPanelBarHost() = default;
    virtual bool IsCollapsed() const = 0;
    virtual bool IsHorzDocked() const = 0;
    virtual bool IsVertDocked() const = 0;
    virtual int GetHorzThickness() const = 0;
    // Changes the docked thickness; the frame lays out again at once.
    virtual void SetHorzThickness(int thickness) = 0;
};

// A dock panel: stacks panels top to bottom in its client rectangle.
class CDockPanelLayout {
public:
    explicit CDockPanelLayout(IPanelBarHost* bar) : m_bar(bar) {}
    void AddPanel(CTabPanelState* panel) { m_panels.push_back(panel); }
    const std::vector<CTabPanelState*>& GetPanels() const { return m_panels; }
    // The rectangles of the panels for a client rectangle (0, 0, w, h);
    // empty when the layout was skipped (no panels, bar collapsed, no room).
    std::vector<CBarRect> RecalcLayout(int width, int height);
    // A title click: extends or collapses a panel; the last extended panel
    // stays. The caller lays out again.
    void SetPanelExtend(CTabPanelState* panel, bool extend, int clientHeight);
    int GetRememberedExtra() const { return m_extra; }
    // Whether a panel's title may be dragged to resize the panel above.
    bool CanResizeAbove(const CTabPanelState* panel) const;

private:
    int TotalNeed() const;
    int TitleHeight() const;
    bool AnyExtended() const;
    void FitExtendedPanels(CBarRect& rect);

    IPanelBarHost* m_bar;
    std::vector<CTabPanelState*> m_panels;
    int m_extra = 0;
};

// The drag of a floating panel by its caption strip.
enum DockAlign : unsigned {
    kAlignLeft = 0x1000,
    kAlignTop = 0x2000,
    kAlignRight = 0x4000,
    kAlignBottom = 0x8000,
    kAlignAny = 0xF000,
};

struct CDockTarget {
    int side = kDockFloating;
    unsigned align = 0;
    CBarRect rect;  // screen rectangle, at least one pixel each way
};

// The dock bar whose rectangle meets the 30 x 30 square around the pointer
// and shares an alignment bit with the style; kDockFloating for none.
int FindDockBar(const std::vector<CDockTarget>& bars, unsigned style, int x, int y);
// Where a drop at (x, y) goes: the side to dock at, or kDockFloating. A
// horizontally docked bar looks at the top and bottom first; flip (Shift)
// prefers the other orientation and, when set, looks no further; force
// frame (Ctrl) always floats.
int DecideDrop(const std::vector<CDockTarget>& bars, unsigned allowed, bool barHorizontal, bool flip,
               bool forceFrame, int x, int y);

// What a key does during a drag.
enum class DragKey { ForceFrame, Flip, Cancel };
// Ctrl and Shift change the drag; any other key cancels it. `isCtrl` and
// `isShift` name the key pressed.
DragKey DragKeyAction(bool isCtrl, bool isShift);
// Flip stays on only when the panel may dock both ways.
bool FlipAllowed(unsigned allowed);

/*
 * Checks the geometry of docked bars and the panels inside them with plain numbers, without
 * opening a window. Most of the state sits in CSizingBarState, which the row, tracking and
 * collapse functions change in place, so later checks in a test depend on earlier calls. A row is
 * laid out by computing its available length and negotiating it among the bars; an edge drag runs
 * through Start, Update and Stop. CDockPanelLayout works on panels through pointers and writes
 * sizes back to them and a thickness to its host bar. Profile tests carry the same sizes through a
 * file, and the last tests decide where a dragged bar would dock.
 */
#include "Tessel/ui/core/panel_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/profile.h"

namespace fs = std::filesystem;

namespace {

// Builds a bar with two independent sizes: the first is used when it is docked at the top or
// bottom, the second at the left or right. Along the row this means the first number of the one
// and the second number of the other; the remaining number is the thickness. Other fields keep
// their defaults.
CSizingBarState Bar(int side, CBarSize horz, CBarSize vert) {
    CSizingBarState bar;
    bar.dockSide = side;
    bar.horz = horz;
    bar.vert = vert;
    return bar;
}

TEST(RowNegotiation, SingleBarsFillTheirDockBar) {
    CSizingBarState left = Bar(kDockLeft, {200, 200}, {150, 321});
    NegotiateSpace({&left}, AvailableRowLength(300, 600, false, 1), false);
    // A vertical bar comes out 4 longer than the 600 available, a horizontal one below 2 longer
    // than its 800. The thickness isn't touched.
    EXPECT_EQ(left.vert.cy, 604);
    EXPECT_EQ(left.vert.cx, 150);

    CSizingBarState top = Bar(kDockTop, {55, 120}, {200, 200});
    NegotiateSpace({&top}, AvailableRowLength(800, 100, true, 1), true);
    EXPECT_EQ(top.horz.cx, 802);

    // A horizontal bar never goes below its minimum length.
    top.minimum = {100, 1};
    NegotiateSpace({&top}, 10, true);
    // The minimum wins over the 10 available, so the bar may end up longer than its row.
    EXPECT_EQ(top.horz.cx, 100);
}

TEST(RowNegotiation, SharedRowsShareTheChangeAndTheThickness) {
    CSizingBarState a = Bar(kDockLeft, {200, 200}, {120, 300});
    CSizingBarState b = Bar(kDockLeft, {200, 200}, {180, 300});
    int available = AvailableRowLength(300, 502, false, 2);
    // Two bars take 2 off the row's 502; a single bar would have it whole.
    EXPECT_EQ(available, 500);
    NegotiateSpace({&a, &b}, available, false);
    // The bars use 300 + 300 less 4 for each, 592, which is 92 too many. Each gives up 46 and ends
    // at 254.
    EXPECT_EQ(a.vert.cy, 254);
    EXPECT_EQ(b.vert.cy, 254);
    // The row has one thickness, that of its thickest bar, so 120 is raised to 180.
    EXPECT_EQ(a.vert.cx, 180);
    EXPECT_EQ(b.vert.cx, 180);

    // Growing: the remainder goes to the last bar that may change.
    CSizingBarState c = Bar(kDockTop, {100, 50}, {}), d = Bar(kDockTop, {100, 50}, {});
    // Two horizontal bars of 100, less 2 for each, fill 196. The 5 extra split into 2 and 2, and
    // the odd pixel goes to the second.
    NegotiateSpace({&c, &d}, 196 + 5, true);
    EXPECT_EQ(c.horz.cx, 102);
    EXPECT_EQ(d.horz.cx, 103);
}

TEST(RowNegotiation, AJustShownBarKeepsItsSizeOnce) {
    CSizingBarState a = Bar(kDockLeft, {}, {100, 300});
    CSizingBarState b = Bar(kDockLeft, {}, {100, 300});
    // Set on a bar that has just appeared, so that its neighbours make the room for it.
    b.keepSize = true;
    NegotiateSpace({&a, &b}, 500, false);
    EXPECT_EQ(b.vert.cy, 300);
    // The whole excess of 92, from 592 down to 500, falls on the other bar instead of 46 on each.
    EXPECT_EQ(a.vert.cy, 300 - 92);
    EXPECT_FALSE(a.keepSize);
    // Negotiating uses the flag up, so the next call shares the change among both bars again.
    EXPECT_FALSE(b.keepSize);
    NegotiateSpace({&a, &b}, 600, false);
    // The 8 is the allowance of 4 for each of two vertical bars, as in the sums above.
    EXPECT_EQ(a.vert.cy + b.vert.cy - 8, 600);
}

TEST(RowNegotiation, ShrinkingStopsAtTheMinimum) {
    CSizingBarState a = Bar(kDockLeft, {}, {100, 100});
    CSizingBarState b = Bar(kDockLeft, {}, {100, 400});
    a.minimum = {1, 90};
    b.minimum = {1, 90};
    // The bars fill 100 + 400 - 8 = 492, so 200 must go. An equal share would bring the first to
    // 0; it stops at 90 and the second has to give more.
    NegotiateSpace({&a, &b}, 292, false);
    EXPECT_EQ(a.vert.cy, 90);
    EXPECT_GE(b.vert.cy, 90);
}

TEST(RowNegotiation, AlignmentStartsEachBarWhereTheLastEnds) {
    CSizingBarState a = Bar(kDockTop, {300, 80}, {}), b = Bar(kDockTop, {200, 80}, {});
    // A horizontal row starts at -2, and the next bar begins 2 before the end of the last: -2 +
    // 300 - 2 = 296. A vertical row starts at 0, which gives 250 - 2 = 248.
    EXPECT_EQ(AlignRowPositions({&a, &b}, true), (std::vector<int>{-2, 296}));
    CSizingBarState c = Bar(kDockLeft, {}, {80, 250}), d = Bar(kDockLeft, {}, {80, 250});
    EXPECT_EQ(AlignRowPositions({&c, &d}, false), (std::vector<int>{0, 248}));
}

TEST(ViewShare, PanelsGiveUpRoomInProportionDownToTheirMinimums) {
    struct Case {
        const char* what;
        std::vector<int> preferred, minimum;
        int room;
        std::vector<int> expected;
    };
    // Shares are rounded down. For the small window 165 x 268 / 365 is 121.2 and 200 x 268 / 365
    // is 146.8, so the panels get 121 and 146, and the spare pixel stays with the view.
    const Case cases[] = {
        // 12/25 of 1000 is 480: both fit and keep their sizes.
        {"room enough", {200, 190}, {10, 10}, 1000, {200, 190}},
        // 12/25 of 560 is 268: cut in proportion.
        {"small window", {165, 200}, {10, 10}, 560, {121, 146}},
        // The bottom one cannot go below 180; the top one takes the rest.
        {"a minimum holds", {165, 200}, {10, 180}, 560, {88, 180}},
        // Both at their minimums: the minimums win over the share.
        {"minimums win", {165, 200}, {150, 180}, 300, {150, 180}},
        // A side without a panel takes no room.
        {"one side empty", {0, 300}, {0, 20}, 500, {0, 240}},
        {"nothing docked", {0, 0}, {0, 0}, 500, {0, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<int> got = FitPanelThicknesses(c.preferred, c.minimum, c.room);
        EXPECT_EQ(got, c.expected) << c.what;
        int total = 0;
        for (int t : got) total += t;
        // Skipped where the result equals the minimums, since those may take more than half: 150 +
        // 180 of 300. The case with nothing docked is skipped by the same test.
        if (c.expected != c.minimum) EXPECT_LT(total * 2, c.room) << c.what << ": the view keeps the larger share";
    }
}

TEST(EdgeTracking, ThicknessEdgeLeavesTheViewFourPixels) {
    CSizingBarState top = Bar(kDockTop, {800, 150}, {});
    CEdgeTracker tracker;
    // The arguments after the edge are the pointer's starting point, against which later moves are
    // measured, and the size of the view that can give up room.
    tracker.Start({&top}, &top, kEdgeBottom, 100, 150, {800, 300});
    EXPECT_EQ(tracker.GetMaximum().cy, 150 + 300 - 4);
    EXPECT_TRUE(tracker.Update(100, 2000));
    // The pointer went far beyond the limit, but the bar stops at the maximum of 150 + 300 - 4.
    EXPECT_EQ(top.horz.cy, 446);
    // Collapsible: down to the edge width, then it counts as collapsed.
    tracker.Update(100, -500);
    EXPECT_EQ(top.horz.cy, 9);
    tracker.Stop();
    // The collapsed flag is worked out from the final thickness after the drag, so this call has
    // to follow Stop.
    top.UpdateCollapsedFromThickness();
    EXPECT_TRUE(top.collapsed);
}

TEST(EdgeTracking, EdgeBetweenBarsKeepsTheRowLength) {
    CSizingBarState a = Bar(kDockLeft, {}, {150, 300}), b = Bar(kDockLeft, {}, {150, 300});
    b.minimum = {1, 50};
    CEdgeTracker tracker;
    // The bottom edge of a bar docked left lies between it and the next bar, so a drag moves
    // length from one to the other. The view isn't involved and its size is left empty.
    tracker.Start({&a, &b}, &a, kEdgeBottom, 0, 300, {});
    EXPECT_FALSE(tracker.IsThicknessEdge());
    EXPECT_EQ(tracker.GetNeighbour(), &b);
    tracker.Update(0, 340);
    EXPECT_EQ(a.vert.cy, 340);
    EXPECT_EQ(b.vert.cy, 260);
    tracker.Update(0, 9999);
    // The neighbour stops at its minimum of 50, which also stops the dragged bar at 550; the sum
    // stays 600.
    EXPECT_EQ(b.vert.cy, 50);
    EXPECT_EQ(a.vert.cy + b.vert.cy, 600);
}

TEST(EdgeTracking, ThicknessEdgeGivesTheWholeRowOneThicknessAndKeepsTheExpandedMinimum) {
    CSizingBarState a = Bar(kDockBottom, {300, 200}, {}), b = Bar(kDockBottom, {300, 200}, {});
    // Set on the dragged bar, this keeps a drag from taking it below 180. In the first tracking
    // test it isn't set and the bar shrinks to 9.
    a.minExpandedHorz = 180;
    CEdgeTracker tracker;
    tracker.Start({&a, &b}, &a, kEdgeTop, 0, 500, {800, 400});
    tracker.Update(0, 510);
    // The free edge of a bottom bar is its top, so moving the pointer down by 10 makes it thinner,
    // from 200 to 190, and the whole row follows.
    EXPECT_EQ(a.horz.cy, 190);
    EXPECT_EQ(b.horz.cy, 190);
    tracker.Update(0, 600);
    EXPECT_EQ(a.horz.cy, 180);
}

TEST(Collapse, ClickAndToggle) {
    CSizingBarState bar = Bar(kDockTop, {800, 60}, {200, 200});
    bar.minExpandedHorz = 180;
    // Collapsing remembers the thickness of 60 for the next click and leaves just the edge, 9
    // wide.
    bar.ClickCollapse();
    EXPECT_TRUE(bar.collapsed);
    EXPECT_EQ(bar.horz.cy, 9);
    // The arrow shows where a click would move the edge: down to open a collapsed top bar, up to
    // close it.
    EXPECT_EQ(CollapseArrow(kDockTop, true), ArrowDirection::Down);
    bar.ClickCollapse();
    EXPECT_FALSE(bar.collapsed);
    EXPECT_EQ(bar.horz.cy, 180);  // the saved 60, raised
    EXPECT_EQ(CollapseArrow(kDockTop, false), ArrowDirection::Up);

    // ToggleCollapse applies no minimum.
    CSizingBarState output = Bar(kDockBottom, {800, 60}, {200, 200});
    output.minExpandedHorz = 180;
    output.ToggleCollapse();
    output.ToggleCollapse();
    EXPECT_EQ(output.horz.cy, 60);
    // Showing from the View menu: collapsed first, so the saved sizes return.
    CSizingBarState never = Bar(kDockBottom, {800, 75}, {200, 200});
    // The flag is set by hand, so no size was saved by a collapse. Expanding then gives 200 by 200
    // in place of the 800 by 75 it was built with.
    never.collapsed = true;
    never.ToggleCollapse();
    EXPECT_EQ(never.horz, (CBarSize{200, 200}));

    CSizingBarState fixed = bar;
    // A bar that can't collapse ignores the click and keeps its size.
    fixed.collapsible = false;
    fixed.ClickCollapse();
    EXPECT_EQ(fixed.horz, bar.horz);
}

TEST(Collapse, ThicknessDecidesTheState) {
    struct Case {
        // The border lies between 10 and 11, one more than the edge width of 9.
        int thickness;
        bool collapsed;
    } cases[] = {{9, true}, {10, true}, {11, false}, {200, false}};
    for (const Case& c : cases) {
        CSizingBarState bar = Bar(kDockLeft, {}, {c.thickness, 300});
        // Starts from the opposite state, so a call that did nothing would fail in every row.
        bar.collapsed = !c.collapsed;
        bar.UpdateCollapsedFromThickness();
        EXPECT_EQ(bar.collapsed, c.collapsed) << c.thickness;
    }
    CSizingBarState floating = Bar(kDockFloating, {}, {5, 5});
    // A floating bar is never marked collapsed here, even at 5 by 5.
    floating.UpdateCollapsedFromThickness();
    EXPECT_FALSE(floating.collapsed);
}

TEST(Collapse, EnsureExpandedMinimumOnlyWhenExpanded) {
    CSizingBarState bar = Bar(kDockBottom, {800, 100}, {});
    bar.minExpandedHorz = 180;
    // The result tells whether the size was changed: true when 100 is raised to 180, false on the
    // second call, when nothing is left to do.
    EXPECT_TRUE(bar.EnsureExpandedMinimum());
    EXPECT_EQ(bar.horz.cy, 180);
    EXPECT_FALSE(bar.EnsureExpandedMinimum());
    bar.collapsed = true;
    bar.horz.cy = 9;
    // Raising a collapsed bar would open it, so its 9 has to stay.
    EXPECT_FALSE(bar.EnsureExpandedMinimum());
}

TEST(Collapse, StripsAndButtons) {
    struct Case {
        int side;
        CBarRect own;
        CBarRect shared;
    } cases[] = {
        {kDockTop, {0, 91, 300, 100}, {0, 89, 500, 100}},
        {kDockLeft, {291, 0, 300, 100}, {489, 0, 500, 100}},
        {kDockRight, {0, 0, 9, 100}, {0, 0, 11, 100}},
        {kDockBottom, {0, 0, 300, 9}, {0, 0, 500, 11}},
    };
    // A strip lies on the side facing the view, for a top bar the rows 91 to 100. The shared strip
    // covers the whole row and is wider by the margin of 1 on both sides, 9 + 2 = 11.
    for (const Case& c : cases) {
        EXPECT_EQ(OwnCollapseStrip(c.side, 300, 100, 9), c.own) << c.side;
        EXPECT_EQ(SharedCollapseStrip(c.side, {0, 0, 500, 100}, 9, 1), c.shared) << c.side;
    }
    // The button is 36 long and centred on the strip: 300 / 2 - 18 = 132 to 168. On a vertical
    // strip it is 100 / 2 - 18 = 32 to 68.
    EXPECT_EQ(CollapseButtonRect({0, 91, 300, 100}, true), (CBarRect{132, 91, 168, 100}));
    EXPECT_EQ(CollapseButtonRect({291, 0, 300, 100}, false), (CBarRect{291, 32, 300, 68}));
    CBarRect button{132, 91, 168, 100};
    // Two pixels beside the button still count as being on it, so a shaky click doesn't turn into
    // a drag. Seven to the left, or four below, do not.
    EXPECT_FALSE(CollapseDragLeftButton(button, 130, 95));
    EXPECT_TRUE(CollapseDragLeftButton(button, 125, 95));
    EXPECT_TRUE(CollapseDragLeftButton(button, 150, 104));
}

TEST(Collapse, FixedLayoutNeverBelowTheEdgeWidth) {
    CSizingBarState bar = Bar(kDockTop, {3, 2}, {1, 1});
    // Both 3 and 2 are raised to the edge width, so the strip for expanding the bar stays
    // reachable. A bar that can't collapse is raised to its own minimum instead.
    EXPECT_EQ(bar.FixedSize(true), (CBarSize{9, 9}));
    bar.collapsible = false;
    bar.minimum = {20, 30};
    EXPECT_EQ(bar.FixedSize(false), (CBarSize{20, 30}));
}

// Gives each test a folder named after the process id, so that test programs running side by side
// don't write to the same file, and removes it with its contents afterwards.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("tessel-panels-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    fs::path File() const { return m_folder / "profile.ini"; }
    fs::path m_folder;
};

TEST_F(ProfileTest, BarSizesRoundTripAndLoadAtLeastTheMinimum) {
    CProfile profile(File());
    CSizingBarState bar = Bar(kDockTop, {640, 150}, {210, 480});
    bar.id = 59434;
    bar.floating = {300, 250};
    EXPECT_EQ(bar.SizesSection("ToolBars\\DockBar"), "ToolBars\\DockBar-SCBar-59434");
    bar.SaveSizes(profile, "ToolBars\\DockBar");
    CSizingBarState loaded;
    // The section name is built from the id, so a bar has to carry the same one to find its sizes
    // again.
    loaded.id = 59434;
    loaded.LoadSizes(profile, "ToolBars\\DockBar");
    EXPECT_EQ(loaded.horz, bar.horz);
    EXPECT_EQ(loaded.vert, bar.vert);
    EXPECT_EQ(loaded.floating, bar.floating);

    // Zeros in the file must not produce a bar that can't be seen: they come back as 1, in the
    // current size as well as in the one saved for expanding.
    profile.WriteProfileInt("ToolBars\\DockBar-SCBar-59434", "sizeHorzCY", 0);
    profile.WriteProfileInt("ToolBars\\DockBar-SCBar-59434", "sizetempVertCY", 0);
    loaded.LoadSizes(profile, "ToolBars\\DockBar", true);
    EXPECT_EQ(loaded.horz.cy, 1);
    EXPECT_EQ(loaded.savedVert.cy, 1);
    // A missing section keeps the sizes.
    CSizingBarState other = bar;
    // No section was written for this id, so loading finds nothing and must not reset the sizes.
    other.id = 1;
    other.LoadSizes(profile, "ToolBars\\DockBar", true);
    EXPECT_EQ(other.horz, bar.horz);
}

TEST_F(ProfileTest, PanelStateRoundTripsAndExtendsByDefault) {
    CProfile profile(File());
    CTabPanelState panel;
    panel.size = {120, 340};
    panel.extended = false;
    panel.SavePanelState(profile, "TabPanel", 2);
    EXPECT_EQ(profile.GetProfileInt("TabPanel-SCTabPanel-2", "SizeCy", 0), 340);
    CTabPanelState loaded;
    loaded.LoadPanelState(profile, "TabPanel", 2);
    EXPECT_EQ(loaded.size, panel.size);
    EXPECT_FALSE(loaded.extended);
    // The panel still holds false from the first load. A missing entry reads as extended and
    // replaces that, rather than keeping the old state.
    profile.DeleteProfileEntry("TabPanel-SCTabPanel-2", "Extend");
    loaded.LoadPanelState(profile, "TabPanel", 2);
    EXPECT_TRUE(loaded.extended);

    CTabPanelState small;
    small.size = {100, 40};
    small.ClampToMinimum();
    // The height of 40 is below 60, and the whole size is then replaced by the minimum: the width
    // drops from 100 to 60 too.
    EXPECT_EQ(small.size, (CBarSize{60, 60}));
}

// The bar of a dock panel, for the stacking rules.
class FakeBar : public IPanelBarHost {
public:
    bool collapsed = false;
    int side = kDockLeft;
    int thickness = 200;
    bool IsCollapsed() const override { return collapsed; }
    bool IsHorzDocked() const override { return side == kDockTop || side == kDockBottom; }
    bool IsVertDocked() const override { return side == kDockLeft || side == kDockRight; }
    int GetHorzThickness() const override { return thickness; }
    // The layout writes back here, which lets the tests follow how it resizes its bar.
    void SetHorzThickness(int value) override { thickness = value; }
};

TEST(DockPanel, OneExtendedPanelFillsTheBar) {
    FakeBar bar;
    CDockPanelLayout layout(&bar);
    // Without panels there are no rectangles, and the same holds for a collapsed bar below.
    EXPECT_TRUE(layout.RecalcLayout(200, 300).empty());
    CTabPanelState panel;
    layout.AddPanel(&panel);
    for (auto [w, h] : {std::pair{200, 300}, {50, 700}, {400, 61}})
        EXPECT_EQ(layout.RecalcLayout(w, h), (std::vector<CBarRect>{{0, 0, w, h}}));
    bar.collapsed = true;
    EXPECT_TRUE(layout.RecalcLayout(200, 300).empty());
}

TEST(DockPanel, ExtendAndCollapseRules) {
    FakeBar bar;
    CDockPanelLayout layout(&bar);
    CTabPanelState first, second;
    second.extended = false;
    first.size = {0, 250};
    layout.AddPanel(&first);
    layout.AddPanel(&second);
    // The only extended panel stays extended.
    layout.SetPanelExtend(&first, false, 300);
    EXPECT_TRUE(first.extended);
    // Extending the second when both needs reach the height resets both.
    second.size = {0, 100};
    // The needs are 250 + 100 = 350 for a height of 300. The first panel is therefore closed to
    // make room, and both sizes fall back to their minimums.
    layout.SetPanelExtend(&second, true, 300);
    EXPECT_FALSE(first.extended);
    EXPECT_TRUE(second.extended);
    EXPECT_EQ(first.size, first.minimum);
    EXPECT_EQ(second.size, second.minimum);
    // Resizing moves height between two open panels. The second has just a closed one above it and
    // the first has none above, so both are refused until the first is extended.
    EXPECT_FALSE(layout.CanResizeAbove(&second));
    EXPECT_FALSE(layout.CanResizeAbove(&first));
    first.extended = true;
    EXPECT_TRUE(layout.CanResizeAbove(&second));

    std::vector<CBarRect> rects = layout.RecalcLayout(200, 300);
    ASSERT_EQ(rects.size(), 2u);
    // Both panels want 60, and the last one takes what is left of 300, from 60 to the bottom.
    EXPECT_EQ(rects[1], (CBarRect{0, 60, 200, 300}));
    EXPECT_EQ(rects[0], (CBarRect{0, 0, 200, 60}));
}

TEST(DockPanel, TopBarShrinksToTitlesAndGrowsBack) {
    FakeBar bar;
    bar.side = kDockTop;
    bar.thickness = 150;
    CDockPanelLayout layout(&bar);
    CTabPanelState first, second;
    first.extended = second.extended = false;
    layout.AddPanel(&first);
    layout.AddPanel(&second);
    std::vector<CBarRect> rects = layout.RecalcLayout(400, 150);
    // A closed panel shows just its title, 18 high, so the second runs from 18 to 36.
    EXPECT_EQ(rects[1], (CBarRect{0, 18, 400, 36}));
    EXPECT_EQ(bar.thickness, 46);
    // Two titles and 10 more make 46. The 150 - 46 = 104 taken away is kept in the layout, and
    // added back once a panel is extended.
    EXPECT_EQ(layout.GetRememberedExtra(), 104);
    first.extended = true;
    layout.RecalcLayout(400, 46);
    EXPECT_EQ(bar.thickness, 150);
    // Used up by growing back, so the same extra can't be added twice.
    EXPECT_EQ(layout.GetRememberedExtra(), 0);

    // Nothing remembered: 50 more than the titles.
    FakeBar single;
    single.side = kDockTop;
    single.thickness = 20;
    CDockPanelLayout one(&single);
    CTabPanelState panel;
    one.AddPanel(&panel);
    one.RecalcLayout(400, 20);
    // One title of 18, the 10 around it and the 50 make 78.
    EXPECT_EQ(single.thickness, 78);
}

TEST(DockPanel, ShortfallGoesToTheLowestPanelThatCanTakeIt) {
    FakeBar bar;
    CDockPanelLayout layout(&bar);
    CTabPanelState first, second;
    first.size = {0, 200};
    second.size = {0, 70};
    layout.AddPanel(&first);
    layout.AddPanel(&second);
    // 30 short: the second has only 10 above its minimum, so it keeps its
    // size and the first takes the 20 that the second could not.
    layout.RecalcLayout(100, 240);
    EXPECT_EQ(second.size.cy, 70);
    EXPECT_EQ(first.size.cy, 180);
}

TEST(FloatingDrag, PointerNearADockBarDocks) {
    // Empty dock bars, 2 pixels thick, around a frame of 800 by 600. Distance counts from their
    // inner edge: x = 16 is 14 away from the left one and docks, x = 18 is 16 away and floats.
    std::vector<CDockTarget> bars = {
        {kDockTop, kAlignTop, {0, 0, 800, 2}},
        {kDockBottom, kAlignBottom, {0, 598, 800, 600}},
        {kDockLeft, kAlignLeft, {0, 2, 2, 598}},
        {kDockRight, kAlignRight, {798, 2, 800, 598}},
    };
    // With every side allowed, a point near a corner reaches two dock bars, and the dragged bar's
    // orientation decides between them.
    unsigned all = kAlignAny;
    struct Case {
        int x, y;
        bool horizontal, flip, force;
        unsigned allowed;
        int expected;
    } cases[] = {
        {300, 300, false, false, false, all, kDockFloating},  // far from every dock bar
        {18, 300, false, false, false, all, kDockFloating},   // 16 pixels away
        {16, 300, false, false, false, all, kDockLeft},       // within 15
        {10, 10, true, false, false, all, kDockTop},          // corner: horizontal bars prefer the top
        {10, 10, false, false, false, all, kDockLeft},        // vertical ones the left
        {10, 10, false, true, false, all, kDockTop},          // Shift flips
        {400, 10, false, true, false, kAlignLeft | kAlignRight, kDockFloating},  // flip finds nothing
        {400, 10, false, false, false, all, kDockTop},        // falls back to the other orientation
        {16, 300, false, false, true, all, kDockFloating},    // Ctrl floats
        {16, 300, false, false, false, kAlignBottom, kDockFloating},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideDrop(bars, c.allowed, c.horizontal, c.flip, c.force, c.x, c.y), c.expected)
            << c.x << "," << c.y;
}

TEST(FloatingDrag, KeysAndFlip) {
    EXPECT_EQ(DragKeyAction(true, false), DragKey::ForceFrame);
    EXPECT_EQ(DragKeyAction(false, true), DragKey::Flip);
    EXPECT_EQ(DragKeyAction(false, false), DragKey::Cancel);
    EXPECT_TRUE(FlipAllowed(kAlignAny));
    // Flipping needs a horizontal and a vertical side to choose from; left and right are both
    // vertical.
    EXPECT_FALSE(FlipAllowed(kAlignLeft | kAlignRight));
}

}  // namespace

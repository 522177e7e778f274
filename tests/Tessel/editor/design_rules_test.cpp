// The design canvas's window-free rules and the view tools (zoom and hand)
// on a stage editor with a recording window.
#include <gtest/gtest.h>

#include "Tessel/editor/design_rules.h"
#include "Tessel/editor/stage_editor.h"
#include "stage_editor_fixture.h"

namespace {

// Each row asks for one target from a bar that runs from 0 to 1000. A line step is 50, so line
// down from 30 gives 80, and a step that would pass either end stops on it.
TEST(DesignRules, ScrollTargetFollowsTheRequestCodes) {
    const CScrollBarInfo bar{0, 1000, 200, 30};
    const CScrollBarInfo nearEnd{0, 1000, 200, 900};
    struct Row {
        int code;
        CScrollBarInfo bar;
        int thumb;
        // An empty optional means that the code asks for no scrolling at all, which is not the
        // same as a target equal to the present position.
        std::optional<int> target;
    } rows[] = {
        {kScrollLineUp, bar, 0, 0},                // 30 left: scrolls by 30, not 50
        {kScrollLineDown, bar, 0, 80},
        {kScrollLineDown, {0, 1000, 200, 990}, 0, 1000},
        {kScrollPageUp, bar, 0, 0},
        {kScrollPageDown, nearEnd, 0, 1000},       // stops at the maximum
        {kScrollThumbTrack, bar, 420, 420},
        {kScrollThumbPosition, bar, 5000, 1000},   // clamped to the range
        {kScrollTop, nearEnd, 0, 0},
        {kScrollBottom, bar, 0, 1000},
        {kScrollEnd, bar, 0, std::nullopt},        // end of scroll: nothing
        {9, bar, 0, std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(ScrollTarget(row.code, row.bar, row.thumb), row.target) << row.code;
}

// Wheel distance counts in units of 120, and what is left under a whole notch is dropped. Positive
// turns go towards the minimum, 50 for each notch, so 120 takes 500 to 450.
TEST(DesignRules, WheelStepsAreWholeNotches) {
    const CScrollBarInfo bar{0, 1000, 200, 500};
    EXPECT_EQ(WheelTarget(119, bar), 500);   // below a notch: no step
    EXPECT_EQ(WheelTarget(-119, bar), 500);
    EXPECT_EQ(WheelTarget(120, bar), 450);
    EXPECT_EQ(WheelTarget(-240, bar), 600);  // two notches down, 100 pixels further
    // Twenty notches ask for 1000 back from 500, and the target is held at the lower end, 0.
    EXPECT_EQ(WheelTarget(120 * 20, bar), 0);
}

TEST(DesignRules, NudgeStepGrowsWhileHeldAndRestartsAfterAPause) {
    std::uint32_t now = 1000;
    // The accelerator reads time only through this callback, so the test moves the clock by
    // changing now and never has to wait.
    CNudgeAccelerator accelerator([&] { return now; });
    EXPECT_EQ(accelerator.GetStep(), 20);  // one pixel
    struct Row {
        std::uint32_t advance;
        // The steps are in twips and follow the time since the burst began, as 20 plus one for
        // every 25 ms. After 50 ms that is 22, and after all six rows, at 700 ms, it is 20 + 28 =
        // 48.
        int step;
    } rows[] = {{50, 22}, {50, 24}, {100, 28}, {200, 36}, {150, 42}, {150, 48}};
    for (const Row& row : rows) {
        now += row.advance;
        EXPECT_EQ(accelerator.GetStep(), row.step) << now;
    }
    // Held long enough, the step stops at 8 pixels.
    for (int i = 0; i < 30; ++i) {
        // Gaps of 150 ms stay within the burst. The thirty rounds bring it to 5200 ms, well past
        // the 3500 ms at which 20 + 3500 / 25 reaches 160.
        now += 150;
        accelerator.GetStep();
    }
    EXPECT_EQ(accelerator.GetStep(), 160);
    // One millisecond over the allowed gap starts a new burst, so the step falls from the cap
    // straight back to one pixel.
    now += 201;
    EXPECT_EQ(accelerator.GetStep(), 20);
    now += 200;  // a gap of exactly 200 ms still belongs to the burst
    EXPECT_EQ(accelerator.GetStep(), 28);
}

TEST(DesignRules, GuideHitPrefersHorizontalOnATieAndScalesTolerance) {
    // Horizontal guides are matched against y and vertical ones against x, in twips. The hit
    // carries the guide's position and whether it is horizontal.
    CGuideLines guides;
    guides.horizontal = {100, 1000};
    guides.vertical = {500};
    struct Row {
        std::int32_t x, y;
        // The distance must be strictly below 60 twips at 100 percent, and the limit shrinks as
        // the zoom grows: at 200 percent 29 hits and 30 misses. That keeps the reach on screen the
        // same.
        int zoom;
        std::optional<CGuideHit> hit;
    } rows[] = {
        {540, 140, 100, CGuideHit{100, true}},   // 40 and 40: horizontal wins the tie
        {530, 140, 100, CGuideHit{500, false}},  // vertical strictly nearer
        {700, 159, 100, CGuideHit{100, true}},   // 59 < 60 at 100 %
        {700, 160, 100, std::nullopt},
        {700, 129, 200, CGuideHit{100, true}},   // 30 twips at 200 %
        {700, 130, 200, std::nullopt},
        {400, 600, 100, std::nullopt},
        {520, 560, 100, CGuideHit{500, false}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HitTestGuides(guides, row.x, row.y, row.zoom), row.hit) << row.x << "," << row.y << "@" << row.zoom;
    // With no guides there is nothing to compare, so even the origin gives no hit.
    CGuideLines empty;
    EXPECT_EQ(HitTestGuides(empty, 0, 0, 100), std::nullopt);
}

TEST(DesignRules, GuideLinesKeepOrderAndRefuseDuplicates) {
    CGuideLines guides;
    // The result is the index at which the line landed in the sorted list, so 100 goes in front of
    // 300 at 0 and 200 between them at 1. A position already there is refused with -1 and the list
    // stays as it was.
    EXPECT_EQ(InsertGuideLine(guides, 300, true), 0);
    EXPECT_EQ(InsertGuideLine(guides, 100, true), 0);
    EXPECT_EQ(InsertGuideLine(guides, 200, true), 1);
    EXPECT_EQ(InsertGuideLine(guides, 200, true), -1);
    EXPECT_EQ(guides.horizontal, (std::vector<std::int32_t>{100, 200, 300}));
    EXPECT_TRUE(guides.vertical.empty());
    EXPECT_EQ(RemoveGuideLine(guides, 250, true), -1);
    EXPECT_EQ(RemoveGuideLine(guides, 300, true), 2);
    // The flag picks the list: 100 exists only among the horizontal lines, so removing it as a
    // vertical one finds nothing.
    EXPECT_EQ(RemoveGuideLine(guides, 100, false), -1);
    EXPECT_EQ(guides.horizontal, (std::vector<std::int32_t>{100, 200}));
}

TEST(DesignRules, InstanceWalkWrapsSkipsInvisibleAndStopsAfterOneCircle) {
    struct Row {
        std::vector<bool> visible;
        // A start of -1 stands for no selection. Otherwise the walk begins beside this index and
        // tries the index itself last, which is how a lone visible instance finds itself again.
        int start;
        bool forward;
        int found;
    } rows[] = {
        {{true, true, true}, -1, true, 0},      // nothing selected: the first
        {{true, true, true}, -1, false, 2},     // ... or the last
        {{true, true, true}, 2, true, 0},       // after the last comes the first
        {{true, true, true}, 0, false, 2},
        {{true, false, true}, 0, true, 2},      // invisible skipped
        {{false, false, true}, 2, true, 2},     // back to the start
        {{false, true, false}, -1, false, 1},
        {{false, false, false}, -1, true, -1},  // none visible, no start: ends
        {{false, false, false}, -1, false, -1},
        {{false, false, false}, 1, true, -1},
        {{}, -1, true, -1},
    };
    // The rows with nothing visible, or with no instances, also prove that the walk ends, since a
    // search without a bound would hang here.
    for (const Row& row : rows)
        EXPECT_EQ(WalkInstances(row.visible, row.start, row.forward), row.found)
            << row.visible.size() << " from " << row.start << (row.forward ? " tab" : " shift-tab");
}

// The slider has positions 0 to 18, and percentages beyond either end are held there. A value on
// the border between two positions takes the higher one in the rows for 125 and 900, while 124 and
// 899 stay below.
TEST(DesignRules, ZoomSliderPositionsAndFitWindow) {
    struct Row {
        int percent;
        int position;
    } rows[] = {{5, 0},   {10, 0},  {23, 1},  {25, 1},  {27, 2},  {95, 9},    {100, 9},
                {125, 10}, {124, 9}, {900, 18}, {899, 17}, {1000, 18}, {5000, 18}};
    for (const Row& row : rows) EXPECT_EQ(NearestZoomPosition(row.percent), row.position) << row.percent;
    // The tighter axis decides, after 2 pixels are taken off the window: 298 / 300 gives 99 in
    // whole percent, although the width alone would allow 249. In the same way 802 x 602 leaves
    // 800 x 600, exactly 200.
    EXPECT_EQ(FitWindowPercent(1000, 300, 400, 300), 99);
    EXPECT_EQ(NearestZoomPosition(99), 9);
    EXPECT_EQ(FitWindowPercent(802, 602, 400, 300), 200);
}

TEST(DesignRules, RulerTickStepFollowsZoom) {
    // "5" five pixels wide: 6 pixels at least between ticks.
    struct Row {
        // Ruler units per pixel. Six pixels at 4.0 cover 24 units, which goes up to the round step
        // 30. At 0.25 they cover 1.5, which is cut to 1.
        double k;
        int step;
    } rows[] = {{1.0, 10}, {0.5, 5}, {0.25, 1}, {4.0, 30}, {1.0 / 3, 2}, {10.0, 60}};
    for (const Row& row : rows) EXPECT_EQ(RulerTickStep(row.k, 5), row.step) << row.k;
    EXPECT_EQ(RulerTickStep(1.0, 3), 5);  // a narrow font keeps 5 pixels
}

// The kind's label comes first and the instance name follows after a colon if there is one. For
// 0x700 the label is the last argument, and with neither label nor name there is no tip.
TEST(DesignRules, HoverTipTexts) {
    EXPECT_EQ(HoverTipText(0x201, false, "", ""), "Shape");
    EXPECT_EQ(HoverTipText(0x201, false, "Ball", ""), "Shape: Ball");
    EXPECT_EQ(HoverTipText(0x600, true, "g", ""), "Group: g");
    EXPECT_EQ(HoverTipText(0x601, false, "m", ""), "Movie Clip: m");
    EXPECT_EQ(HoverTipText(0x203, false, "b", ""), "Button: b");
    EXPECT_EQ(HoverTipText(0x202, false, "t", ""), "Text: t");
    EXPECT_EQ(HoverTipText(0x105, false, "v", ""), "Video: v");
    EXPECT_EQ(HoverTipText(0x700, false, "c", "Slider"), "Slider: c");
    EXPECT_EQ(HoverTipText(0x700, false, "", ""), "");
    // This type gives no tip even though it has a name.
    EXPECT_EQ(HoverTipText(0x101, false, "image", ""), "");
    // The limit covers the whole tip: label and name would make 107 characters, and 80 remain.
    EXPECT_EQ(HoverTipText(0x201, false, std::string(100, 'x'), "").size(), 80u);
}

// Extensions come without their dot and must match as a whole, so pngx is ignored although it
// begins with png.
TEST(DesignRules, DropKindsByExtensionIgnoringCase) {
    struct Row {
        const char* extension;
        DropKind kind;
    } rows[] = {{"PNG", DropKind::kImage},       {"jpe", DropKind::kImage},   {"Gif", DropKind::kGif},
                {"svg", DropKind::kVector},       {"EMF", DropKind::kVector},  {"zvs", DropKind::kShapeFile},
                {"ZVM", DropKind::kLibraryFile},  {"mp3", DropKind::kSound},   {"ZVA", DropKind::kDocument},
                {"swf", DropKind::kSwf},          {"3gp", DropKind::kVideo},   {"RMVB", DropKind::kVideo},
                {"xml", DropKind::kComponent},    {"txt", DropKind::kIgnore},  {"", DropKind::kIgnore},
                {"pngx", DropKind::kIgnore}};
    for (const Row& row : rows) EXPECT_EQ(DropKindForExtension(row.extension), row.kind) << row.extension;
}

// The view tools on an editor with a 400 x 300 window over a 400 x 300 stage.
class ViewToolTest : public stage_test::StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        Open();
        // Starting from the default view at scale 1 gives the tests a known 100 percent to measure
        // from.
        CViewState view;
        editor.GetDefaultViewState(view, 1);
        editor.SetViewState(&view, false);
    }
    // A click or drag of the current tool in client pixels.
    void Press(int x, int y) {
        CTool* tool = editor.GetCurrentTool();
        CTwipsPoint model;
        // The button press takes model coordinates, while the Track calls that continue the
        // gesture take client pixels, so only the press is converted here.
        tool->ClientToModel(model, x, y);
        tool->OnLButtonDown(kMouseLeft, model);
    }
};

TEST_F(ViewToolTest, ZoomClickDoublesAboutThePointAndKeepsTheLimits) {
    editor.SetTool(kToolZoomIn, false);
    std::int32_t x = 100 * 20, y = 80 * 20;
    // The conversion works in place. It has to run before the click, because afterwards the same
    // pixel would map through the new zoom.
    editor.ViewToStage(x, y);
    Press(100, 80);
    editor.GetCurrentTool()->TrackButtonUp(0, 100, 80);
    EXPECT_EQ(editor.GetZoomPercent(), 200);
    std::int32_t vx = x, vy = y;
    editor.StageToView(vx, vy);
    EXPECT_NEAR(vx / 20, 100, 1);  // the clicked point keeps its place
    EXPECT_NEAR(vy / 20, 80, 1);
    // Doubling 600 would give 1200, so the click ends at the upper limit of 1000.
    editor.SetZoomCentered(600);
    Press(200, 150);
    editor.GetCurrentTool()->TrackButtonUp(0, 200, 150);
    EXPECT_EQ(editor.GetZoomPercent(), 1000);

    editor.SetTool(kToolZoomOut, false);
    // Halving 15 would give 7.5, so the click ends at the lower limit of 10.
    editor.SetZoomCentered(15);
    Press(200, 150);
    editor.GetCurrentTool()->TrackButtonUp(0, 200, 150);
    EXPECT_EQ(editor.GetZoomPercent(), 10);
}

TEST_F(ViewToolTest, ZoomDragBandFitsOrCancels) {
    editor.SetTool(kToolZoomIn, false);
    auto* tool = static_cast<CZoomTool*>(editor.GetCurrentTool());
    Press(100, 100);
    tool->TrackMouseMove(kMouseLeft, 150, 130);
    tool->TrackMouseMove(kMouseLeft, 200, 150);
    EXPECT_TRUE(tool->IsBandShown());
    // Escape drops the band and leaves the zoom alone, so the next press starts from the same 100
    // percent.
    tool->TrackKeyDown(kMouseLeft, kKeyEscape);
    EXPECT_FALSE(tool->IsBandShown());
    EXPECT_EQ(editor.GetZoomPercent(), 100);

    Press(100, 100);
    tool->TrackMouseMove(kMouseLeft, 200, 150);
    tool->TrackButtonUp(0, 200, 150);
    EXPECT_FALSE(tool->IsBandShown());
    // The band is 100 x 50 pixels in a 400 x 300 window, so the width limits the zoom to about 4
    // times. The loose bound leaves room for margins.
    EXPECT_GT(editor.GetZoomPercent(), 300);

    // Zoom out fits the whole stage whatever was dragged.
    editor.SetTool(kToolZoomOut, false);
    // Changing tools replaces the current one, so the pointer has to be fetched again before it is
    // used.
    tool = static_cast<CZoomTool*>(editor.GetCurrentTool());
    Press(10, 10);
    tool->TrackMouseMove(kMouseLeft, 30, 40);
    tool->TrackButtonUp(0, 30, 40);
    const int fitted = editor.GetZoomPercent();
    // A different zoom and a different band must give the same result as the first drag, which
    // shows that neither has a part in it.
    editor.SetZoomCentered(300);
    Press(300, 200);
    tool->TrackMouseMove(kMouseLeft, 380, 290);
    tool->TrackButtonUp(0, 380, 290);
    EXPECT_EQ(editor.GetZoomPercent(), fitted);
    // Stage and window are the same size, so a value under 100 means that the fit leaves a margin.
    EXPECT_LT(fitted, 100);
}

TEST_F(ViewToolTest, HandMovesOnlyPastItsDeadZone) {
    editor.SetZoomCentered(400);
    editor.SetTool(kToolHand, false);
    CTool* hand = editor.GetCurrentTool();
    CViewState before;
    editor.GetViewState(before);
    Press(200, 150);
    hand->TrackMouseMove(kMouseLeft, 197, 150);  // begins the drag at 3 pixels
    // Three pixels on both axes are about 4.2 in a straight line, yet nothing moves, so the dead
    // zone is measured on each axis by itself.
    hand->TrackMouseMove(kMouseLeft, 197, 147);
    CViewState after;
    editor.GetViewState(after);
    EXPECT_EQ(after.originX, before.originX);
    EXPECT_EQ(after.originY, before.originY);
    hand->TrackMouseMove(kMouseLeft, 196, 150);  // 4 pixels from the anchor
    editor.GetViewState(after);
    // Once past the dead zone the full distance from the press counts, not just the part beyond
    // it. The origin is in view twips, so 4 pixels are 80 at any zoom.
    EXPECT_EQ(after.originX, before.originX - 4 * 20);
    EXPECT_EQ(after.originY, before.originY);
    hand->TrackButtonUp(0, 196, 150);
}

}  // namespace

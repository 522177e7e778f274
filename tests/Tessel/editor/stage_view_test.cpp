/*
 * Drives a stage editor through zooming, centring, resizing and scrolling and compares the
 * resulting view with worked numbers. A view is a scale and an origin in twips, 20 to a pixel,
 * from which the matrices, scroll bars and canvas follow. Tests that need a certain window size
 * set it before Open. Some write the state directly to reach a position that the editor's own
 * calls would not give so simply.
 */
#include <gtest/gtest.h>

#include "stage_editor_fixture.h"

namespace {

using stage_test::StageFixture;

class StageViewTest : public StageFixture {
protected:
    // Writes the state directly, so no clamp, scroll bar update or render comes between the chosen
    // numbers and the conversion under test.
    void SetView(double scale, double ox, double oy) {
        CStageEditorState& s = *editor.GetState();
        s.scale = scale;
        s.originX = ox;
        s.originY = oy;
    }
};

TEST_F(StageViewTest, ConversionsRoundHalfAwayFromZero) {
    Open();
    struct Case {
        double scale, ox, oy;
        bool toView;
        std::int32_t x, y, ex, ey;
    };
    // To the view is x * scale + origin: 1 * 1.5 + 100.25 = 101.75 gives 102. To the stage is (x -
    // origin) / scale: -25 / 2 = -12.5 gives -13, away from zero. The lowest value is written as a
    // subtraction because 2147483648 doesn't fit an int.
    const Case cases[] = {
        {1.0, 0, 0, true, 10, -10, 10, -10},
        {1.5, 100.25, 0, true, 1, 1, 102, 2},
        {2.0, 0, 0, false, -25, 0, -13, 0},
        {2.0, 0, 0, false, 25, 5, 13, 3},
        {0.5, -10, 10, false, 0, 0, 20, -20},
        {1.0, 0.5, -0.5, true, 0, 0, 1, -1},
        {10.0, 0, 0, true, 2000000000, -2000000000, 2147483647, -2147483647 - 1},  // clamps, no overflow
    };
    for (const Case& c : cases) {
        SetView(c.scale, c.ox, c.oy);
        std::int32_t x = c.x, y = c.y;
        if (c.toView)
            editor.StageToView(x, y);
        else
            editor.ViewToStage(x, y);
        EXPECT_EQ(x, c.ex) << c.scale << " " << c.x;
        EXPECT_EQ(y, c.ey) << c.scale << " " << c.y;
    }
    SetView(1.5, 100.25, -30.5);
    CAffineMatrix view, inverse;
    editor.GetViewMatrix(view);
    editor.GetInverseViewMatrix(inverse);
    EXPECT_EQ(view, CAffineMatrix(1.5f, 0, 0, 1.5f, 100, -31));
    // The inverse starts from the unrounded origin: 30.5 / 1.5 = 20.33 gives 20, while the rounded
    // 31 of the view matrix would give 21.
    EXPECT_EQ(inverse, CAffineMatrix(static_cast<float>(1 / 1.5), 0, 0, static_cast<float>(1 / 1.5), -67, 20));
    EXPECT_EQ(editor.GetZoomPercent(), 150);
}

TEST_F(StageViewTest, ZoomIsClampedAndKeepsThePointInPlace) {
    window.width = 1200;
    window.height = 1000;
    Open();
    editor.SetZoom(5, 0, 0);
    EXPECT_EQ(editor.GetZoomPercent(), 10);
    editor.SetZoom(5000, 0, 0);
    EXPECT_EQ(editor.GetZoomPercent(), 1000);
    // Ten times the 3277 pixels that the work area spans at 100 %.
    EXPECT_EQ(editor.GetScrollExtent(), (CPixelSize{32770, 32770}));
    editor.SetZoom(15, 0, 0);
    editor.ZoomOut(0, 0);  // asks for 7 %
    EXPECT_EQ(editor.GetZoomPercent(), 10);
    // At 10 % the work area is only about 328 pixels, less than the window, so the window's size
    // is used.
    EXPECT_EQ(editor.GetScrollExtent(), (CPixelSize{1200, 1000}));  // never below the view

    editor.SetZoom(100, 0, 0);
    // Centring leaves the origin room to move. Doubling the scale about x = 4000 must lower
    // originX by 4000, and a clamp on the way would shift the point.
    editor.CenterStage();
    const std::int32_t px = 4000, py = 3000;
    std::int32_t vx = px, vy = py;
    editor.StageToView(vx, vy);
    editor.ZoomIn(px, py);
    EXPECT_EQ(editor.GetZoomPercent(), 200);
    std::int32_t ax = px, ay = py;
    editor.StageToView(ax, ay);
    EXPECT_EQ(ax, vx);
    EXPECT_EQ(ay, vy);
    // The zoom's percent already current: nothing happens.
    const CPixelSize extent = editor.GetScrollExtent();
    editor.SetZoom(200, 0, 0);
    EXPECT_EQ(editor.GetScrollExtent(), extent);
}

TEST_F(StageViewTest, StageAndViewSizesAreClamped) {
    Open();
    CPixelSize size{0, 5000};
    editor.SetStageSize(size, true);
    // The size is passed by reference, so the caller sees the clamped values too: 0 becomes 1 and
    // 5000 becomes 2880.
    EXPECT_EQ(size, (CPixelSize{1, 2880}));
    EXPECT_EQ(editor.GetStageSize(), (CPixelSize{1, 2880}));
    const int renders = editor.GetRenderCount();
    editor.SetViewSize(400, 300);  // the current size
    EXPECT_EQ(editor.GetRenderCount(), renders);
    editor.SetViewSize(0, -5);
    EXPECT_EQ(editor.GetViewSize(), (CPixelSize{1, 1}));
    int w = 0, h = 0;
    editor.GetCanvas().GetSize(w, h);
    EXPECT_EQ(w, 1);
    // Right and bottom name the last pixel, so a single pixel gives all zeros.
    EXPECT_EQ(editor.GetCanvasPixelRect(), (CPixelRect{0, 0, 0, 0}));
}

TEST_F(StageViewTest, NewStatesStartAtTheInitialViewSize) {
    // Before a window gives its size: the usual view and canvas, or the size
    // asked for (a sized state renders into a canvas of that size).
    struct Case {
        int width, height;
        CPixelSize view;
        int canvasWidth, canvasHeight;
    };
    // A size counts only if both parts are positive: -3 x 50 falls back as a whole and its 50 is
    // dropped. The usual canvas is 400 high although the view is 300.
    const Case cases[] = {
        {0, 0, {400, 300}, 400, 400},
        {100, 75, {100, 75}, 100, 75},
        {-3, 50, {400, 300}, 400, 400},
    };
    for (const Case& c : cases) {
        editor.SetInitialViewSize(c.width, c.height);
        editor.CreateState();
        EXPECT_EQ(editor.GetViewSize(), c.view) << c.width;
        int w = 0, h = 0;
        editor.GetCanvas().GetSize(w, h);
        EXPECT_EQ(w, c.canvasWidth) << c.width;
        EXPECT_EQ(h, c.canvasHeight) << c.width;
        const int renders = editor.GetRenderCount();
        editor.RepaintAll();
        EXPECT_EQ(editor.GetRenderCount(), renders + 1) << c.width;
    }
    // Back to the unsized case, so the last size asked for doesn't stay set.
    editor.SetInitialViewSize(0, 0);
}

TEST_F(StageViewTest, CenteringGivesTheOriginAndScrollPositions) {
    window.width = 600;
    window.height = 500;
    Open();
    editor.CenterStage();
    const CStageEditorState& s = *editor.GetState();
    // Half the window is 6000 twips, and 2000 remains left of a centred stage 8000 twips wide.
    // Vertically it is 5000 - 3000 for a height of 6000.
    EXPECT_DOUBLE_EQ(s.originX, 2000.0);
    EXPECT_DOUBLE_EQ(s.originY, 2000.0);
    // Half of what the window leaves free, cut to a whole number: (3277 - 600) / 2 = 1338.5 gives
    // 1338, and (3277 - 500) / 2 = 1388.5 gives 1388.
    EXPECT_EQ(editor.GetHScrollPos(), 1338);
    EXPECT_EQ(editor.GetVScrollPos(), 1388);
    // The maximum and the page are each one less than the sizes they stand for, 3277 and 600.
    EXPECT_EQ(window.bars[0], (CScrollBarInfo{0, 3276, 599, 1338}));
    EXPECT_EQ(window.bars[1], (CScrollBarInfo{0, 3276, 499, 1388}));
    CViewState view;
    editor.GetDefaultViewState(view, 1);
    EXPECT_DOUBLE_EQ(view.originX, 2000.0);
    EXPECT_DOUBLE_EQ(view.scale, 1.0);

    // At the highest origin the position computes to -1: the bar keeps its own.
    editor.GetState()->originX = 1e9;
    editor.ClampOrigin();
    double lo = 0, hi = 0;
    editor.GetOriginRangeX(lo, hi);
    EXPECT_DOUBLE_EQ(editor.GetState()->originX, hi);
    // A marker value that the update must leave in place while the editor's own position becomes
    // -1.
    window.bars[0].position = 77;
    editor.UpdateHScrollBar(true);
    EXPECT_EQ(editor.GetHScrollPos(), -1);
    EXPECT_EQ(window.bars[0].position, 77);
    // A bar that cannot be read is left alone.
    window.scrollBarsReadable = false;
    window.bars[1].page = 5;
    editor.UpdateVScrollBar(true);
    EXPECT_EQ(window.bars[1].page, 5);
}

TEST_F(StageViewTest, ZoomToRectFitsAndCentresAndRefusesADegenerateRectangle) {
    window.width = 401;
    window.height = 301;
    Open();
    // Twice as wide as the view at 100 %.
    editor.ZoomToRect(0, 0, 16000, 6000);
    // 16000 twips are 800 pixels against a usable width of 401 - 1 = 400, giving 0.5. The height
    // alone would allow 1.0, and the smaller scale wins.
    EXPECT_EQ(editor.GetZoomPercent(), 50);
    const CStageEditorState& s = *editor.GetState();
    // The centre would sit at the view's centre but for the clamp; the clamp
    // keeps the origin inside its range.
    double lo = 0, hi = 0;
    editor.GetOriginRangeX(lo, hi);
    // Half the view is 401 * 10 = 4010 twips and the rectangle's centre scales to 4000, so the
    // origin is 10 before the clamp.
    EXPECT_DOUBLE_EQ(s.originX, std::clamp(401 * 10 - 0.5 * 8000, lo, hi));

    // A copy is needed because s refers to the live state and would follow a change.
    const CViewState before{s.scale, s.originX, s.originY, s.extentX, s.extentY, s.stageMode};
    const int renders = editor.GetRenderCount();
    editor.ZoomToRect(500, 500, 500, 500);  // no extent: an infinite scale
    EXPECT_EQ(s.scale, before.scale);
    EXPECT_EQ(s.originX, before.originX);
    EXPECT_EQ(editor.GetRenderCount(), renders);
    editor.SetViewSize(1, 300);
    editor.ZoomToRect(500, 0, 500, 1000);  // 0 / 0 in a one-pixel view
    EXPECT_EQ(s.scale, before.scale);
    EXPECT_TRUE(std::isfinite(s.originX));
}

TEST_F(StageViewTest, ViewStateAppliesAndNotifies) {
    Open();
    CSignal* zoom = CSignalRegistry::Instance()->Find("Zoom");
    CSignal* mapMode = CSignalRegistry::Instance()->Find("ChangeMapMode");
    struct Count : CSignalListener {
        int n = 0;
        void OnSignal(std::intptr_t) override { ++n; }
    } zooms, mapModes;
    zoom->Connect(&zooms);
    mapMode->Connect(&mapModes);
    CViewState view;
    view.scale = 2.0;
    view.originX = -500;
    view.originY = -600;
    editor.SetViewState(&view, false);
    EXPECT_EQ(zooms.n, 1);
    EXPECT_EQ(mapModes.n, 1);
    CAffineMatrix toolMatrix, inverse;
    // Tools work in stage coordinates, so a new view has to reach them as its inverse matrix.
    editor.GetToolArray().GetAt(kToolLine)->GetMatrix(toolMatrix);
    editor.GetInverseViewMatrix(inverse);
    EXPECT_EQ(toolMatrix, inverse);
    view.scale = 0;  // unusable: the zoom stays
    editor.SetViewState(&view, false);
    EXPECT_EQ(editor.GetZoomPercent(), 200);
    editor.SetViewState(nullptr, true);
    EXPECT_EQ(editor.GetZoomPercent(), 100);
    // Only the return from 200 to 100 % added a signal; the unusable scale of 0 sent none.
    EXPECT_EQ(zooms.n, 2);
    // The listeners are locals while the registry lives on, so they must be disconnected before
    // the test ends.
    zoom->Disconnect(&zooms);
    mapMode->Disconnect(&mapModes);
}

TEST_F(StageViewTest, ScrollingMovesPixelsAndRendersOnlyTheUncoveredStrip) {
    window.width = 200;
    window.height = 150;
    Open();
    editor.SetZoom(300, 0, 0);
    editor.CenterStage();
    editor.ShowGrid(true);
    AddRectangle(0, 0, 2000, 1500, 0xFF2080C0u);
    // Half transparent and overlapping the first one, so a strip blended twice would differ from a
    // fresh repaint.
    AddRectangle(1000, 500, 5000, 4000, 0x800000FFu);
    editor.RepaintAll();
    struct Step {
        bool horizontal;
        int pixels;
    };
    // Small steps both ways keep most pixels, while the huge ones run into the edge of the work
    // area and uncover the whole view.
    const Step steps[] = {{true, 7}, {true, -5}, {false, 9}, {false, -4}, {true, 1000000}, {false, -1000000}};
    for (const Step& step : steps) {
        if (step.horizontal)
            editor.OnHScroll(step.pixels);
        else
            editor.OnVScroll(step.pixels);
        // Copied before RepaintAll draws over the bitmap; the full repaint is the reference the
        // scrolled picture must match.
        const std::vector<std::uint32_t> scrolled = editor.GetCanvas().GetBitmap().pixels;
        editor.RepaintAll();
        EXPECT_EQ(scrolled, editor.GetCanvas().GetBitmap().pixels) << step.horizontal << " " << step.pixels;
    }
    // Against the edge nothing moves any more.
    const double origin = editor.GetState()->originY;
    // The last step already went to this edge, so the origin must stay exactly equal.
    editor.ScrollVertical(-5);
    EXPECT_EQ(editor.GetState()->originY, origin);
}

TEST_F(StageViewTest, ScrollingStopsAtTheWorkAreaEdge) {
    window.width = 400;
    window.height = 300;
    Open();
    double lo = 0, hi = 0;
    editor.GetOriginRangeX(lo, hi);
    editor.GetState()->originX = hi - 20;  // one pixel of room left
    // Three pixels would be 60 twips, but only 20 are left, so the origin stops at hi instead of
    // passing it.
    editor.ScrollHorizontal(-3);
    EXPECT_DOUBLE_EQ(editor.GetState()->originX, hi);
    const double at = editor.GetState()->originX;
    editor.ScrollHorizontal(-3);
    EXPECT_DOUBLE_EQ(editor.GetState()->originX, at);
    editor.GetState()->originX = hi - 5;  // less than half a pixel: nothing
    // The 5 twips left round to zero pixels, and the origin isn't pulled up to hi either.
    editor.ScrollHorizontal(-1);
    EXPECT_DOUBLE_EQ(editor.GetState()->originX, hi - 5);
}

}  // namespace

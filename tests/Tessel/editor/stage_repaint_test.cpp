#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "Tessel/editor/editor_commands.h"
#include "Tessel/editor/render_object_tree.h"
#include "Tessel/swf/render/image_source.h"
#include "stage_editor_fixture.h"
#include "support/external_tools.h"

namespace {

using stage_test::StageFixture;

constexpr std::uint32_t kMarker = 0x123456u;

class StageRepaintTest : public StageFixture {
protected:
    // Colours only: the rasteriser leaves the alpha byte to its callers.
    std::uint32_t Canvas(int x, int y) { return editor.GetCanvas().GetPixel(x, y) & 0xFFFFFFu; }
    std::uint32_t Shown(int x, int y) {
        const CPixelBuffer& b = window.image;
        return b.pixels[static_cast<std::size_t>(b.height - 1 - y) * b.width + x] & 0xFFFFFFu;
    }
    void Mark() {
        CRasterCanvas& canvas = editor.GetCanvas();
        const CColor workArea = CColor(canvas.GetPixel(0, 0) | 0xFF000000u);
        canvas.SetColor(CColor(0xFF000000u | kMarker));
        canvas.Clear();
        canvas.SetColor(workArea);
    }
    // The view as the editor draws the layer's background alone, then every
    // object drawn over it in order, none left out.
    std::unique_ptr<CRasterCanvas> EveryObjectDrawn(const std::vector<CStagePos>& objects) {
        const std::int32_t mode = layer.Layer()->mode;
        layer.Layer()->mode = 2;
        editor.RepaintAll();
        layer.Layer()->mode = mode;
        const CPixelBuffer& shown = editor.GetCanvas().GetBitmap();
        auto expected = std::make_unique<CRasterCanvas>(shown.width, shown.height);
        expected->SetScreenLayout(shown.topDown);
        expected->BlitFrom(shown, 0, 0, shown.width, shown.height, 0, 0);
        CAffineMatrix view;
        editor.GetViewMatrix(view);
        expected->SetMatrix(view);
        for (CStagePos object : objects) RenderObjectTree(object, *expected);
        return expected;
    }
    // The pixels of the view (the canvas may reach beyond it) where the
    // editor's canvas and expected differ.
    int Differing(const CRasterCanvas& expected) {
        int differing = 0;
        for (int y = 0; y < window.height; ++y)
            for (int x = 0; x < window.width; ++x)
                differing += editor.GetCanvas().GetPixel(x, y) != expected.GetPixel(x, y);
        return differing;
    }
};

TEST_F(StageRepaintTest, RepaintedRectanglesGrowAndSnapToWholePixels) {
    Open(false);
    CViewState view;
    view.extentX = view.extentY = 100000;
    editor.SetViewState(&view, false);  // scale 1, origin 0
    Mark();
    // Grown by 21 the left edge is at 39 view twips: pixel 1 (twips 20) on.
    CTwipsRect rect;
    rect.Set(60, 100, 200, 200);
    editor.RepaintRect(rect);
    EXPECT_EQ(Canvas(0, 5), kMarker);
    EXPECT_NE(Canvas(1, 5), kMarker);
    EXPECT_NE(Canvas(12, 5), kMarker);  // 221 twips round up to 240: pixel 12
    EXPECT_EQ(Canvas(13, 5), kMarker);
    EXPECT_EQ(Canvas(5, 2), kMarker);   // 79 twips: from pixel 3
    EXPECT_NE(Canvas(5, 3), kMarker);
    // Grown by 21 the right edge is at 41 view twips: up to 60, pixel 3.
    rect.Set(0, 1000, 20, 1100);
    editor.RepaintRect(rect);
    EXPECT_NE(Canvas(0, 50), kMarker);
    EXPECT_NE(Canvas(3, 50), kMarker);
    EXPECT_EQ(Canvas(4, 50), kMarker);
}

TEST_F(StageRepaintTest, GridLinesFollowTheZoomAndKeepOffTheBorder) {
    Open();
    editor.SetBackgroundColor(0xFFFFFF, false);
    CViewState view;
    view.scale = 0.5;
    view.extentX = view.extentY = 100000;
    editor.SetViewState(&view, false);
    editor.SetGridSettings({0x0000FF, 400, 400});
    editor.ShowGrid(true);
    // The stage is 0..4000 x 0..3000 view twips: lines every 200 twips (10
    // pixels), the last one left of the right edge.
    EXPECT_EQ(Canvas(10, 50), 0xFF0000u);
    EXPECT_EQ(Canvas(190, 50), 0xFF0000u);
    EXPECT_EQ(Canvas(15, 55), 0xFFFFFFu);
    EXPECT_EQ(Canvas(200, 50), 0x000000u);  // the border
    EXPECT_EQ(Canvas(10, 0), 0x000000u);    // the border pixel stays free
    EXPECT_EQ(Canvas(10, 1), 0xFF0000u);
    EXPECT_EQ(Canvas(50, 140), 0xFF0000u);  // horizontal lines too
    editor.SetShowCanvasBorder(false);
    EXPECT_EQ(Canvas(10, 0), 0xFF0000u);
    EXPECT_EQ(Canvas(0, 55), 0xFFFFFFu);
    // Without a current layer neither background nor grid is drawn.
    editor.GetRoot()->SetCurrentLayer(CStagePos());
    editor.RepaintAll();
    EXPECT_EQ(Canvas(10, 55), 0xC0C0C0u);
}

std::intptr_t KeepCulling(void*, void* object, int, std::intptr_t argument) {
    *static_cast<CTwipsRect*>(object) = *reinterpret_cast<const CTwipsRect*>(argument);
    return 0;
}

TEST_F(StageRepaintTest, RenderingDrawsVisibleObjectsBackgroundScenesAndAnnouncesTheRegion) {
    Open();
    bool maskSeen = false;
    int scenesDrawn = 0;
    std::vector<bool> passes;
    editor.SetBackgroundSceneDrawer([&](CRasterCanvas&, bool mask, bool over) {
        maskSeen = mask;
        if (!over) ++scenesDrawn;
        passes.push_back(over);
    });
    CTwipsRect culling;
    RegisterCommandHandler(kEditorCmdRegionRendered, &culling, KeepCulling);
    CStagePos shown = AddRectangle(0, 0, 1000, 1000, 0xFF00FF00u);
    CStagePos hidden = AddRectangle(2000, 0, 3000, 1000, 0xFF0000FFu);
    static int hiddenOwner;
    hidden.SetOwner(&hiddenOwner);
    editor.SetVisibilityTest([](void* owner) { return owner != &hiddenOwner; });
    editor.SetMaskDisplay(0);
    EXPECT_EQ(scenesDrawn, 1);
    // Once under the objects, once over them.
    EXPECT_EQ(passes, (std::vector<bool>{false, true}));
    EXPECT_FALSE(maskSeen);
    // The view (0..7980) grown by 21, snapped to pixels (-20) and grown again.
    EXPECT_EQ(culling.xmin, -41);
    EXPECT_EQ(culling.xmax, 8020 + 21);
    EXPECT_EQ(Canvas(25, 25), 0x00FF00u);
    EXPECT_EQ(Canvas(125, 25), 0xFFFFFFu);
    // A hidden layer (mode without bit 0) draws nothing.
    layer.Layer()->mode = 2;
    editor.RepaintAll();
    EXPECT_EQ(Canvas(25, 25), 0xFFFFFFu);
    UnregisterCommandHandler(kEditorCmdRegionRendered, &culling);
    (void)shown;
}

// A crowded stage: the repaint leaves out what opaque objects above hide,
// and its image must stay the one every object drawn bottom first gives.
TEST_F(StageRepaintTest, ObjectsHiddenUnderOthersOrDrawnInBandsLeaveTheImageAsDrawingEveryObjectDoes) {
    Open();
    std::mt19937 random(7);
    std::vector<CStagePos> objects;
    auto* line = new CRenderLineStyle(60, CColor(0xFF203040u));
    auto* faintLine = new CRenderLineStyle(0, CColor(0x80FF0000u));
    line->AddRef();
    faintLine->AddRef();
    for (int i = 0; i < 200; ++i) {
        // Opaque mostly; some translucent fills, objects made translucent by
        // their colour transform, turned and sheared objects.
        const std::uint32_t alpha = i % 7 == 3 ? 0x80000000u : 0xFF000000u;
        auto* paint = new CRenderSolidFill(alpha | (random() & 0xFFFFFFu));
        paint->AddRef();
        const std::int32_t x = static_cast<std::int32_t>(random() % 7000), y = static_cast<std::int32_t>(random() % 5000);
        const std::int32_t w = 200 + static_cast<std::int32_t>(random() % 2400), h = 200 + static_cast<std::int32_t>(random() % 2400);
        CRenderLineStyle* stroke = i % 5 == 0 ? nullptr : i % 5 == 1 ? faintLine : line;
        CStagePos shape;
        if (i % 2)
            BuildOvalShape(shape, x, y, x + w, y + h, stroke, paint);
        else
            BuildRectangleShape(shape, x, y, x + w, y + h, stroke, paint, true);
        paint->Release();
        CAffineMatrix matrix;
        if (i % 4 == 1) matrix.SetRotationAbout(static_cast<int>(random() % 360), x + w / 2, y + h / 2);
        if (i % 9 == 2) matrix.c = 0.4f;
        CStagePos object = Place(shape, matrix);
        if (i % 11 == 5) {
            CFixedCxform faded;
            faded.aMul = 0x8000;
            object.SetCxform(faded);
        }
        objects.push_back(object);
    }
    line->Release();
    faintLine->Release();
    editor.SetBackgroundColor(0xFFFFFF, false);
    for (const int zoom : {100, 50, 300}) {
        editor.SetZoomCentered(zoom);
        const std::unique_ptr<CRasterCanvas> expected = EveryObjectDrawn(objects);
        // On the calling thread alone, and in bands of rows on threads.
        for (const int threads : {1, 2, 3, 4}) {
            editor.SetRenderThreads(threads);
            editor.RepaintAll();
            EXPECT_EQ(Differing(*expected), 0) << "zoom " << zoom << ", " << threads << " threads";
        }
    }
}

TEST_F(StageRepaintTest, AStateMadeAgainDrawsInTheLastStatesMemoryWhatEveryObjectDraws) {
    // Enough overlapping objects for bands on threads and hidden objects.
    std::mt19937 random(11);
    auto line = [] {
        auto* style = new CRenderLineStyle(40, CColor(0xFF202020u));
        style->AddRef();
        return style;
    }();
    auto fill = [&](bool oval) {
        std::vector<CStagePos> placed;
        for (int i = 0; i < 120; ++i) {
            const std::int32_t x = static_cast<std::int32_t>(random() % 7000), y = static_cast<std::int32_t>(random() % 5000);
            const std::int32_t w = 400 + static_cast<std::int32_t>(random() % 1600);
            const std::int32_t h = 400 + static_cast<std::int32_t>(random() % 1600);
            auto* paint = new CRenderSolidFill(0xFF000000u | (random() & 0xFFFFFFu));
            paint->AddRef();
            CStagePos shape;
            if (oval && i % 2)
                BuildOvalShape(shape, x, y, x + w, y + h, line, paint);
            else
                BuildRectangleShape(shape, x, y, x + w, y + h, line, paint, true);
            paint->Release();
            placed.push_back(Place(shape, CAffineMatrix()));
        }
        return placed;
    };
    // A view larger than a new state's canvas.
    window.width = 640;
    window.height = 480;
    editor.SetRenderThreads(2);
    Open();
    fill(false);
    editor.SetBackgroundColor(0xFFFFFF, false);
    editor.RepaintAll();
    const std::uint32_t* memory = editor.GetCanvas().GetBitmap().pixels.data();

    // The next document: other objects, the same view.
    editor.DestroyState();
    Open();
    const std::vector<CStagePos> objects = fill(true);
    line->Release();
    editor.SetBackgroundColor(0xFFFFFF, false);
    const std::unique_ptr<CRasterCanvas> expected = EveryObjectDrawn(objects);
    editor.RepaintAll();
    EXPECT_EQ(editor.GetCanvas().GetBitmap().pixels.data(), memory);
    EXPECT_EQ(Differing(*expected), 0);
}

TEST_F(StageRepaintTest, OverlaysFollowToolFlagsFocusAndRulers) {
    Open();
    CStagePos box = AddRectangle(200, 200, 1000, 1000);
    // The text tool clears the selection when it is chosen.
    editor.SetTool(kToolText, false);  // 0x81: frames are drawn
    CStageObjectList list;
    list.Add(box);
    editor.SetSelection(list, false);
    editor.GetGuides().horizontal = {3000};
    editor.RepaintNow();
    EXPECT_EQ(Shown(10, 10), 0x0080FFu);  // pen 0: blue 0, 128, 255
    EXPECT_EQ(Shown(30, 150), 0x00FF00u);  // the guide at y 3000 twips
    window.focused = false;
    editor.RepaintNow();
    EXPECT_EQ(Shown(10, 10), 0xC8C8C8u);  // inactive: dotted grey
    EXPECT_EQ(Shown(11, 10), Canvas(11, 10));
    EXPECT_EQ(Shown(12, 10), 0xC8C8C8u);
    editor.SetTool(kToolTransform, false);  // 0xE2: the tool draws its own handles
    window.focused = true;
    editor.RepaintNow();
    EXPECT_EQ(Shown(10, 10), 0xC5D6FCu);  // the primary's corner handle, brush 0
    editor.ShowRulers(false);
    EXPECT_EQ(Shown(30, 150), Canvas(30, 150));
}

// A drag step of a shape tool paints only the pixels its old and new
// rubber band reach; the window then shows what painting it whole shows,
// also after the canvas, the view or the focus changed between steps, and
// for the star's circle kept between its two drags.
TEST_F(StageRepaintTest, DragStepsPaintTheirRubberBandsAreaAndShowAWholePaintsPixels) {
    Open();
    AddRectangle(1000, 1000, 3000, 2500, 0xFF2060A0u);
    AddRectangle(2500, 500, 5000, 4000, 0xFFE0C040u);
    editor.GetGuides().horizontal = {1800};
    editor.GetGuides().vertical = {2600};
    const CTwipsPoint start{2000, 1500};
    const std::vector<CTwipsPoint> steps = {{2600, 1900}, {3000, 2500}, {1000, 1000}, {2050, 1520},
                                            {7900, 5900}, {-1000, 3000}, {5000, -2000}, {2500, 2000},
                                            {2900, 2300}, {2300, 1200}, {2400, 1300}, {2010, 1510}};
    // What changes between steps: the grid drawn on the canvas without a
    // paint, the focus, a scroll.
    auto between = [&](std::size_t i) {
        if (i == 7) {
            editor.GetState()->gridShown = true;
            editor.RepaintAll();
        }
        if (i == 9) window.focused = false;
        if (i == 10) editor.ScrollHorizontal(7);
    };
    // Each step's window image, the drag run with or without painting areas.
    auto drag = [&](int id, bool second, bool keepsPixels) {
        editor.GetState()->gridShown = false;
        window.focused = true;
        CViewState view;
        editor.GetDefaultViewState(view, 1);
        editor.SetViewState(&view, false);
        editor.SetTool(id, false);
        CTool* tool = editor.GetCurrentTool();
        if (second) {
            // The star's first drag sets the circle shown between the two.
            tool->OnBeginDrag(kMouseLeft, start);
            tool->OnDrag(kMouseLeft, {2700, 1500});
            tool->OnEndDrag(kMouseLeft, {2700, 1500});
        }
        editor.RepaintAll();
        editor.RepaintNow();
        window.keepsPixels = keepsPixels;
        window.areas.clear();
        std::vector<std::vector<std::uint32_t>> images;
        tool->OnBeginDrag(kMouseLeft, start);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            between(i);
            tool->OnDrag(kMouseLeft, steps[i]);
            images.push_back(window.image.pixels);
        }
        tool->OnCancelDrag(kMouseLeft, steps.back());
        images.push_back(window.image.pixels);
        window.keepsPixels = false;
        return images;
    };
    const int view = window.width * window.height;
    for (const auto& [id, second] : std::vector<std::pair<int, bool>>{{kToolLine, false},
                                                                      {kToolOval, false},
                                                                      {kToolRectangle, false},
                                                                      {kToolRoundRect, false},
                                                                      {kToolPolygon, false},
                                                                      {kToolStar, false},
                                                                      {kToolStar, true}}) {
        SCOPED_TRACE(testing::Message() << "tool " << id << (second ? ", second drag" : ""));
        const auto whole = drag(id, second, false);
        const auto areas = drag(id, second, true);
        ASSERT_EQ(whole.size(), areas.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            // The rubber band is there (not the blank image of no paint).
            ASSERT_NE(std::count(whole[i].begin(), whole[i].end(), 0u), view);
            std::size_t differing = 0;
            for (std::size_t k = 0; k < whole[i].size(); ++k) differing += whole[i][k] != areas[i][k];
            EXPECT_EQ(differing, 0u);
        }
        // Most steps painted an area alone, most of them less than the view
        // (a large circle's may take it all).
        EXPECT_GE(window.areas.size(), steps.size() - 4);
        const auto smaller = std::count_if(window.areas.begin(), window.areas.end(), [&](const CPixelRect& a) {
            return (a.right - a.left + 1) * (a.bottom - a.top + 1) < view;
        });
        EXPECT_GE(smaller, static_cast<std::ptrdiff_t>(steps.size() / 2));
    }
}

TEST_F(StageRepaintTest, LockedSelectedObjectsShowAPadlockAndThePathEditorDrawsFirst) {
    Open();
    CStagePos box = AddRectangle(0, 0, 1000, 800, 0xFFFF0000u, nullptr, CAffineMatrix(1, 0, 0, 1, 2000, 1600));
    CStagePos other = AddRectangle(0, 0, 1000, 800, 0xFFFF0000u, nullptr, CAffineMatrix(1, 0, 0, 1, 4000, 1600));
    static int lockedOwner, hiddenOwner;
    box.SetOwner(&lockedOwner);
    editor.SetLockTest([](void* owner) { return owner == &lockedOwner || owner == &hiddenOwner; });
    editor.SetVisibilityTest([](void* owner) { return owner != &hiddenOwner; });
    // The path editor draws over the canvas before the frames and the tool.
    int pathPaints = 0;
    editor.SetMotionPathPainter([&](IStagePainter* painter) {
        EXPECT_EQ(painter, window.painter.get());
        EXPECT_EQ(Shown(100, 80), Canvas(100, 80));  // nothing but the canvas yet
        ++pathPaints;
    });
    editor.SetTool(kToolText, false);
    // The padlock's top left lies 7 left and 8 above the registration point.
    CAffineMatrix m;
    box.GetMatrix(m);
    std::int32_t x = m.tx, y = m.ty;
    editor.StageToView(x, y);
    const int left = x / 20 - 7, top = y / 20 - 8;
    constexpr std::uint32_t kInk = 0x000000u, kBody = 0xE0B000u;
    struct Probe {
        int col, row;
        std::uint32_t colour;  // 1: the canvas shows through
    };
    const Probe probes[] = {{0, 0, 1}, {7, 8, kInk}, {2, 7, kBody}, {1, 13, kInk}, {14, 7, 1}, {6, 2, 1}};
    auto padlock = [&] {
        for (const Probe& p : probes) {
            const std::uint32_t want = p.colour == 1 ? Canvas(left + p.col, top + p.row) : p.colour;
            if (Shown(left + p.col, top + p.row) != want) return false;
        }
        return true;
    };
    editor.RepaintNow();
    EXPECT_EQ(pathPaints, 1);
    EXPECT_FALSE(padlock()) << "not selected";
    CStageObjectList list;
    list.Add(other);
    list.Add(box);
    editor.SetSelection(list, false);
    editor.RepaintNow();
    EXPECT_GE(pathPaints, 2);
    EXPECT_TRUE(padlock());
    // Only the locked one: the other object's point stays clear.
    other.GetMatrix(m);
    std::int32_t ox = m.tx, oy = m.ty;
    editor.StageToView(ox, oy);
    EXPECT_EQ(Shown(ox / 20 - 5, oy / 20 - 1), Canvas(ox / 20 - 5, oy / 20 - 1));
    // Unlocked or hidden, no padlock.
    box.SetOwner(nullptr);
    editor.RepaintNow();
    EXPECT_FALSE(padlock());
    box.SetOwner(&hiddenOwner);
    editor.RepaintNow();
    EXPECT_FALSE(padlock());
    // No lock test installed: nothing is locked.
    box.SetOwner(&lockedOwner);
    editor.SetLockTest(nullptr);
    editor.RepaintNow();
    EXPECT_FALSE(padlock());
}

// --- Against rsvg-convert -------------------------------------------------------

std::string Hex(std::uint32_t argb) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", argb & 0xFFFFFF);
    return text;
}

TEST_F(StageRepaintTest, DrawingToolShapesMatchRsvgConvertAtTwoZoomsAndAScrollOffset) {
    if (!test_support::HaveCommand("rsvg-convert")) TESSEL_MISSING_TOOL("rsvg-convert (librsvg2-bin)");
    window.width = 240;
    window.height = 180;
    Open(false);
    NewStageLayer(layer);
    editor.GetRoot()->AddLayer(layer);  // drawn, but not current: no stage background
    auto* blue = new CRenderLineStyle(60, CColor(0xFF1030C0u));
    blue->AddRef();
    AddRectangle(400, 400, 3000, 2400, 0xFFE02020u, blue);
    CStagePos ovalShape;
    auto* green = new CRenderSolidFill(0xFF20A040u);
    green->AddRef();
    BuildOvalShape(ovalShape, 3400, 600, 7000, 4400, nullptr, green);
    Place(ovalShape, CAffineMatrix());
    green->Release();
    auto* black = new CRenderLineStyle(100, CColor(0xFF000000u));
    black->AddRef();
    AddLine(600, 5000, 7600, 5400, black);
    black->Release();
    blue->Release();

    const std::string shapes =
        "<rect x='400' y='400' width='2600' height='2000' fill='" + Hex(0xE02020) +
        "' stroke='" + Hex(0x1030C0) + "' stroke-width='60' stroke-linejoin='round'/>"
        "<ellipse cx='5200' cy='2500' rx='1800' ry='1900' fill='" + Hex(0x20A040) + "'/>"
        "<line x1='600' y1='5000' x2='7600' y2='5400' stroke='#000000' stroke-width='100' stroke-linecap='round'/>";

    struct ViewCase {
        const char* name;
        int zoom;
        int scrollX, scrollY;
    };
    const ViewCase views[] = {{"100", 100, 0, 0}, {"250", 250, 0, 0}, {"scrolled", 100, 37, -23}};
    for (const ViewCase& v : views) {
        editor.SetZoomCentered(v.zoom);
        editor.CenterStage();
        if (v.scrollX || v.scrollY) editor.Scroll(v.scrollX, v.scrollY);
        const CStageEditorState& s = *editor.GetState();
        std::ostringstream svg;
        svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << window.width << "' height='" << window.height
            << "'><rect width='100%' height='100%' fill='#c0c0c0'/><g transform='matrix(" << s.scale / 20 << " 0 0 "
            << s.scale / 20 << " " << RoundHalfAway(s.originX) / 20.0 << " " << RoundHalfAway(s.originY) / 20.0
            << ")'>" << shapes << "</g></svg>";
        const auto svgPath = folder / (std::string(v.name) + ".svg");
        const auto pngPath = folder / (std::string(v.name) + ".png");
        std::ofstream(svgPath) << svg.str();
        const auto result = test_support::RunCommand("rsvg-convert " + test_support::ShellQuote(svgPath) + " -o " +
                                                     test_support::ShellQuote(pngPath));
        ASSERT_EQ(result.status, 0) << v.name;
        std::ifstream in(pngPath, std::ios::binary);
        const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CPngImageSource source(png.data(), png.size());
        CRenderBitmap reference;
        ASSERT_TRUE(reference.Load(source)) << v.name;
        if (&v == &views[0]) {
            // The image source reads the bytes it is given and keeps none:
            // a cut PNG fails, leaves the bitmap empty and the bytes as they were.
            const std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
            const std::vector<std::uint8_t> copy = cut;
            {
                CPngImageSource damaged(cut.data(), cut.size());
                CRenderBitmap empty;
                EXPECT_FALSE(empty.Load(damaged));
                EXPECT_EQ(empty.GetWidth(), 0);
                EXPECT_EQ(empty.GetHeight(), 0);
            }
            EXPECT_EQ(cut, copy);
        }
        ASSERT_EQ(reference.GetWidth(), window.width);
        ASSERT_EQ(reference.GetHeight(), window.height);
        const CRasterCanvas& canvas = editor.GetCanvas();
        int far = 0;
        double total = 0;
        for (std::size_t i = 0; i < std::size_t(window.width) * window.height; ++i) {
            // The reference is stored bottom row first.
            const int x = static_cast<int>(i % static_cast<std::size_t>(window.width));
            const int y = window.height - 1 - static_cast<int>(i / static_cast<std::size_t>(window.width));
            const std::uint32_t ours = canvas.GetPixel(x, y);
            int worst = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int a = static_cast<int>((ours >> shift) & 0xFF);
                const int b = static_cast<int>((reference.GetBits()[i] >> shift) & 0xFF);
                worst = std::max(worst, std::abs(a - b));
            }
            total += worst;
            far += worst > 64;
        }
        const double pixels = static_cast<double>(window.width) * window.height;
        EXPECT_LT(total / pixels, 3.0) << v.name;
        EXPECT_LT(far / pixels, 0.01) << v.name;
        EXPECT_GT(total, 0.0) << v.name << ": the shapes were drawn at all";
    }
}

}  // namespace

// The drawing tools driven by mouse and key events on the design canvas
// offscreen over a real document: each shape tool, the pencil and the pen
// make one shape in one undo step, and the motion-path tools hand their
// paths to effects of test plug-ins of every path kind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

#include <cmath>

#include "Quorvel/Quorvel.h"
#include "Tessel/canvas/canvas_support.h"
#include "Tessel/canvas/effect_path_editor.h"
#include "Tessel/canvas/path_effect_commands.h"
#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/core/geometry/point_list.h"
#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editing/effects/effect_windows.h"
#include "Tessel/editor/draw_tools.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/prompts/balloon_tip_wnd.h"
#include "canvas_events.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "support/deadline.h"

namespace {

using canvas_events::App;
using canvas_events::SendMouse;

void Key(QWidget* target, Qt::Key key, QEvent::Type type = QEvent::KeyPress,
         Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(type, key, modifiers);
    QApplication::sendEvent(target, &event);
}

// Counts of a shape's edge records.
struct EdgeCounts {
    int straight = 0;
    int curved = 0;
    bool operator==(const EdgeCounts&) const = default;
};
EdgeCounts CountEdges(const CShapeElement& shape) {
    EdgeCounts counts;
    for (const auto& record : shape.records) {
        if (record->kind == CShapeRecord::kStraightEdge) ++counts.straight;
        if (record->kind == CShapeRecord::kCurvedEdge) ++counts.curved;
    }
    return counts;
}
std::ostream& operator<<(std::ostream& out, const EdgeCounts& c) {
    return out << c.straight << " straight, " << c.curved << " curved";
}

// A path plug-in of the effect category: its kind, flag and, for kind 0, a
// ready three-point path.
struct PathSetup {
    LONG kind = 0;
    LONG flag = 0;
};
std::map<GUID, PathSetup>& PathSetups() {
    static std::map<GUID, PathSetup> setups;
    return setups;
}

class TestPathEffect : public ComObject<ITSL_EffectGenerator, ITSL_EffectInfo, ITSL_PathSource> {
public:
    explicit TestPathEffect(const GUID& clsid) : m_setup(PathSetups()[clsid]) {}
    HRESULT GetPages(CLSID** pages, LONG* count) override {
        *pages = nullptr;
        *count = 0;
        return S_OK;
    }
    HRESULT Generate(IUnknown*, LONG, LONG, ITSL_Parameters*, ITSL_Parameters*) override { return S_OK; }
    HRESULT GetName(BSTR* name) override {
        *name = AnsiToBstr("Path " + std::to_string(m_setup.kind));
        return S_OK;
    }
    HRESULT GetDescription(BSTR* description) override {
        *description = AnsiToBstr("a path");
        return S_OK;
    }
    HRESULT GetModulePath(BSTR* path) override {
        *path = AnsiToBstr("/opt/paths.so");
        return S_OK;
    }
    HRESULT GetBitmapId(LONG* id) override {
        *id = 1;
        return S_OK;
    }
    HRESULT GetFlag(LONG* flag) override {
        *flag = m_setup.flag;
        return S_OK;
    }
    HRESULT GetDefaultLength(LONG parts, LONG* frames) override {
        *frames = 30 + parts;
        return S_OK;
    }
    HRESULT GetPathKind(LONG* kind) override {
        *kind = m_setup.kind;
        return S_OK;
    }
    HRESULT GetPath(IUnknown** path) override {
        *path = nullptr;
        if (m_setup.kind != 0) return E_NOTIMPL;
        ComPtr<ITSL_Path> made;
        HRESULT hr = CoCreateInstance(CLSID_TSL_Path, nullptr, CLSCTX_ALL, ITSL_Path::iid, made.ReceiveVoid());
        if (FAILED(hr)) return hr;
        SAFEARRAYBOUND bounds[2];
        bounds[0].cElements = 3;
        bounds[1].cElements = 2;
        SAFEARRAY* array = SafeArrayCreate(VT_R8, 2, bounds);
        const double points[] = {0, 0, 500, 0, 1000, 0};
        std::copy(points, points + 6, static_cast<double*>(array->pvData));
        made->SetPoints(array);
        SafeArrayDestroy(array);
        *path = made.Detach();
        return S_OK;
    }

private:
    PathSetup m_setup;
};

class TestPathFactory : public ComObject<IClassFactory> {
public:
    explicit TestPathFactory(const GUID& clsid) : m_clsid(clsid) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* created = new TestPathEffect(m_clsid);
        HRESULT hr = static_cast<ITSL_EffectGenerator*>(created)->QueryInterface(riid, object);
        static_cast<ITSL_EffectGenerator*>(created)->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    GUID m_clsid;
};

// Answers the effect settings sheet from a script.
class ScriptedEffectWindows : public CNoEffectWindows {
public:
    bool answer = true;
    int shown = 0;
    bool ShowPropertySheet(void*, int, int, const std::string&, ITSL_Parameters*, const std::vector<CLSID>&,
                           int) override {
        ++shown;
        return answer;
    }
};

class DrawToolsTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        App();
        EditTest::SetUp();
        InstallEditCommandHooks();
        InstallPathEffectHost();
        SetCanvasWindows(&canvas);
        SetMessageSink(&messages);
        SetEffectWindows(&effectWindows);
        wnd = std::make_unique<CDesignWnd>();
        wnd->resize(640, 480);
        wnd->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get(), test_support::ScaledMs(5000)));
        wnd->ResetView();
        wnd->setFocus();
    }
    void TearDown() override {
        wnd.reset();
        for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
        SetEffectWindows(nullptr);
        SetMessageSink(nullptr);
        SetCanvasWindows(nullptr);
        EditTest::TearDown();
    }
    QWidget* View() const { return wnd->viewport(); }
    CStageEditor& Editor() { return GetStageEditor(); }
    // The viewport pixel of a stage point in pixels.
    QPoint ToView(int x, int y) {
        std::int32_t vx = x * 20, vy = y * 20;
        Editor().StageToView(vx, vy);
        return QPoint(vx / 20, vy / 20);
    }
    // The stage twips the current tool reads at a viewport pixel.
    CTwipsPoint Model(QPoint p) {
        CTwipsPoint out;
        Editor().GetCurrentTool()->ClientToModel(out, p.x(), p.y());
        return out;
    }
    void Press(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        SendMouse(View(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void Move(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        SendMouse(View(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void Release(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        SendMouse(View(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void Click(QPoint at) {
        Press(at);
        Release(at);
    }
    void RightClick(QPoint at) {
        SendMouse(View(), QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        SendMouse(View(), QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Press(from, modifiers);
        Move((from + to) / 2, modifiers);
        Move(to, modifiers);
        Release(to, modifiers);
    }
    // The shape the last drawing placed: the top instance's element.
    CShapeElement* LastShape() {
        if (Scene().instances.empty()) return nullptr;
        return dynamic_cast<CShapeElement*>(Scene().instances.back()->element);
    }
    template <class Tool>
    Tool* CurrentAs() {
        return dynamic_cast<Tool*>(Editor().GetCurrentTool());
    }

    // A path effect class of the given kind, listed in the effect category.
    GUID AddPathEffect(int n, LONG kind, LONG flag = 0) {
        GUID clsid = model_test::EffectClsid(n);
        clsid.Data1 = 0x7A7A0000u + static_cast<unsigned>(n);
        PathSetups()[clsid] = {kind, flag};
        auto* factory = new TestPathFactory(clsid);
        DWORD cookie = 0;
        EXPECT_EQ(CoRegisterClassObject(clsid, static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
        factory->Release();
        cookies.push_back(cookie);
        const std::string key = CategoryEntryKeyPath(TSL_EffectCategory, clsid);
        RegistryCreateKey(RegistryRoot::ClassesRoot, key);
        RegistrySetDword(RegistryRoot::ClassesRoot, key, "", kind == 0 ? 3 : 4);
        return clsid;
    }
    // An instance of a 100 x 50 pixel rectangle at (x, y) pixels, selected.
    CInstance* PlaceSelected(int x, int y) {
        CInstance* instance = AddInstance(NewShape(2000, 1000), x * 20, "ball");
        instance->matrix.translateY = y * 20;
        RefreshCurrentScene(false);
        Select({instance});
        return instance;
    }
    // The "Path" points of an effect, (x, y) pairs.
    static std::vector<double> PathPoints(CEffectInstance* effect) {
        std::vector<double> out;
        VARIANT v;
        VariantInit(&v);
        CComBSTR name("Path");
        if (FAILED(effect->parameters->GetValue(name.Get(), &v)) || v.vt != VT_DISPATCH) return out;
        ComPtr<ITSL_Path> path;
        v.pdispVal->QueryInterface(ITSL_Path::iid, path.ReceiveVoid());
        VariantClear(&v);
        LONG count = 0;
        if (!path || FAILED(path->GetCount(&count))) return out;
        for (LONG i = 1; i <= count; ++i) {
            double x = 0, y = 0;
            path->GetPoint(i, &x, &y);
            out.push_back(x);
            out.push_back(y);
        }
        return out;
    }
    static int CommonLoop(CInstance* instance) {
        VARIANT v;
        VariantInit(&v);
        CComBSTR name("Common.Loop");
        if (FAILED(instance->commonParameters->GetValue(name.Get(), &v))) return -1;
        const int value = v.vt == VT_I4 ? v.lVal : -2;
        VariantClear(&v);
        return value;
    }

    canvas_test::RecordingCanvasWindows canvas;
    canvas_test::RecordingMessages messages;
    ScriptedEffectWindows effectWindows;
    std::unique_ptr<CDesignWnd> wnd;
    std::vector<DWORD> cookies;
};

// --- Shape tools --------------------------------------------------------------

TEST_F(DrawToolsTest, EachShapeToolDrawsOneShapeAsOneStep) {
    struct Case {
        int tool;
        EdgeCounts edges;
    } cases[] = {
        {kToolLine, {1, 0}},      {kToolOval, {0, 8}},    {kToolRectangle, {4, 0}},
        {kToolRoundRect, {4, 8}}, {kToolPolygon, {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        Editor().SetTool(c.tool, true);
        const std::size_t before = Scene().instances.size();
        const QPoint from = ToView(100, 100), to = ToView(160, 140);
        CheckUndoRedoOf([&] { Drag(from, to); });
        ASSERT_EQ(Scene().instances.size(), before + 1);
        const CShapeElement* shape = LastShape();
        ASSERT_TRUE(shape);
        EXPECT_EQ(CountEdges(*shape), c.edges);
        EXPECT_FALSE(shape->lineStyles.empty());
        // The shape lies about the dragged box (the polygon about its centre).
        const CTwipsPoint a = Model(from), b = Model(to);
        const CInstance& placed = *Scene().instances.back();
        const std::int32_t left = placed.matrix.translateX + shape->bounds.left;
        const std::int32_t top = placed.matrix.translateY + shape->bounds.top;
        if (c.tool != kToolPolygon) {
            EXPECT_NEAR(left, std::min(a.x, b.x), 40);
            EXPECT_NEAR(top, std::min(a.y, b.y), 40);
        }
    }
}

TEST_F(DrawToolsTest, ShiftConstrainsLinesOvalsAndRectangles) {
    Editor().SetTool(kToolLine, true);
    const QPoint start = ToView(100, 100);
    // Offsets of the pointer and of the constrained end, in pixels (one pixel
    // is 20 twips at 100 %).
    struct Row {
        QPoint offset;
        QPoint end;
    } lines[] = {
        {{0, 40}, {0, 40}},      // vertical
        {{50, 10}, {50, 0}},     // shallow: horizontal
        {{40, 38}, {40, 40}},    // 45 degrees, x larger
        {{-30, 33}, {-33, 33}},  // 45 degrees, y larger, falling
        {{8, 40}, {0, 40}},      // steep: vertical
    };
    for (const Row& row : lines) {
        SCOPED_TRACE(row.offset.x() * 1000 + row.offset.y());
        Drag(start, start + row.offset, Qt::ShiftModifier);
        auto* tool = CurrentAs<CLineTool>();
        EXPECT_EQ(tool->GetEnd().x - tool->GetStart().x, row.end.x() * 20);
        EXPECT_EQ(tool->GetEnd().y - tool->GetStart().y, row.end.y() * 20);
    }
    // An oval dragged straight right with Shift becomes a circle above the
    // start line; Shift pressed and released mid-drag switches at once.
    Editor().SetTool(kToolOval, true);
    Press(start, Qt::ShiftModifier);
    Move(start + QPoint(30, 0), Qt::ShiftModifier);
    Move(start + QPoint(60, 0), Qt::ShiftModifier);
    auto* oval = CurrentAs<COvalTool>();
    EXPECT_TRUE(oval->IsFeedbackShown());
    const std::int32_t dx = oval->GetEnd().x - oval->GetStart().x;
    EXPECT_EQ(oval->GetEnd().y, oval->GetStart().y - dx);
    // Key events carry the modifiers from before the key, as the window
    // system sends them.
    Key(wnd.get(), Qt::Key_Shift, QEvent::KeyRelease, Qt::ShiftModifier);
    EXPECT_EQ(oval->GetEnd().y, oval->GetStart().y);
    Key(wnd.get(), Qt::Key_Shift, QEvent::KeyPress);
    EXPECT_EQ(oval->GetEnd().y, oval->GetStart().y - dx);
    Key(wnd.get(), Qt::Key_Escape);
    Release(start + QPoint(60, 0));
    EXPECT_FALSE(oval->IsFeedbackShown());
}

TEST_F(DrawToolsTest, MinimumSizesAndTheMissingLayer) {
    const QPoint start = ToView(100, 100);
    const auto backToStart = [&] {
        Press(start);
        Move(start + QPoint(5, 5));
        Move(start);
        Release(start);
    };
    // A rectangle dragged back onto its start has no size; a round
    // rectangle is 80 x 80 to the lower right.
    Editor().SetTool(kToolRectangle, true);
    backToStart();
    ASSERT_TRUE(LastShape());
    EXPECT_EQ(LastShape()->bounds.right - LastShape()->bounds.left, LastShape()->lineStyles.empty() ? 0 : 20);
    Editor().SetTool(kToolRoundRect, true);
    auto* round = CurrentAs<CRoundRectTool>();
    backToStart();
    const double* outline = round->GetOutline();
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (int i = 0; i < 20; ++i) {
        minX = std::min(minX, outline[2 * i]);
        maxX = std::max(maxX, outline[2 * i]);
        minY = std::min(minY, outline[2 * i + 1]);
        maxY = std::max(maxY, outline[2 * i + 1]);
    }
    // The corner arcs come from the oval path, whose points lie within a
    // few twips of the box.
    const CTwipsPoint s = Model(start);
    EXPECT_NEAR(minX, s.x, 4);
    EXPECT_NEAR(maxX, s.x + 80, 4);
    EXPECT_NEAR(minY, s.y, 4);
    EXPECT_NEAR(maxY, s.y + 80, 4);
    // The corner radius is at most half the smaller side: 100 twips wide
    // gives 50, the first point lying on the right side 50 above the bottom.
    round->SetRadius(80);
    Drag(start, start + QPoint(5, 30));
    const CTwipsPoint end = Model(start + QPoint(5, 30));
    EXPECT_NEAR(round->GetOutline()[0], end.x, 2);
    EXPECT_NEAR(round->GetOutline()[1], end.y - 50, 2);
    // Without a current layer presses do nothing.
    Editor().SetTool(kToolOval, true);
    Editor().SetCurrentLayer(CStagePos());
    const std::size_t history = Manager().GetHistory().size();
    Drag(start, start + QPoint(50, 50));
    EXPECT_EQ(Manager().GetHistory().size(), history);
    EXPECT_EQ(CurrentAs<COvalTool>()->GetCursorId(), 103);
}

TEST_F(DrawToolsTest, RubberBandsArePaintedOverTheStageWithoutRendering) {
    const QPoint start = ToView(100, 100);
    for (int tool : {kToolLine, kToolOval, kToolRectangle, kToolRoundRect, kToolPolygon, kToolStar, kToolPen}) {
        SCOPED_TRACE(tool);
        Editor().SetTool(tool, true);
        if (tool == kToolPen) Click(start - QPoint(30, 0));
        Press(start);
        Move(start + QPoint(10, 10));
        const int renders = Editor().GetRenderCount(), paints = Editor().GetPaintCount();
        const QPoint corner = start + QPoint(40, 30);
        Move(corner);
        Move(corner + QPoint(2, 1));
        EXPECT_EQ(Editor().GetRenderCount(), renders);
        EXPECT_GT(Editor().GetPaintCount(), paints);
        Key(wnd.get(), Qt::Key_Escape);
        Release(corner + QPoint(2, 1));
        if (tool == kToolPen) CurrentAs<CPenTool>()->Finish();
    }
}

// A drag step repaints the viewport's pixels that the old and the new
// rubber band reach, and the window then shows what a repaint of the whole
// viewport shows.
TEST_F(DrawToolsTest, RubberBandStepsRepaintTheirAreaAndShowWhatAWholeRepaintShows) {
    struct PaintedAreas : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(event)->rect());
            return false;
        }
        std::vector<QRect> rects;
    } painted;
    View()->installEventFilter(&painted);
    // The viewport's pixels as the window holds them.
    auto shown = [&] {
        const QPoint at = View()->mapTo(wnd.get(), QPoint());
        return wnd->screen()
            ->grabWindow(wnd->winId(), at.x(), at.y(), View()->width(), View()->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    AddInstance(NewShape(4000, 3000), 2400, "box");
    RefreshCurrentScene(false);
    const QPoint start = ToView(150, 120);
    for (int tool : {kToolLine, kToolOval, kToolRectangle, kToolRoundRect, kToolPolygon, kToolStar}) {
        SCOPED_TRACE(tool);
        Editor().SetTool(tool, true);
        Press(start);
        Move(start + QPoint(10, 10));
        QApplication::processEvents();
        painted.rects.clear();
        const std::vector<QPoint> steps = {{60, 40}, {-30, 50}, {90, -20}, {20, 25}};
        for (const QPoint& step : steps) Move(start + step);
        ASSERT_EQ(painted.rects.size(), steps.size());
        for (const QRect& r : painted.rects) EXPECT_LT(r.width() * r.height(), View()->width() * View()->height());
        const QImage afterSteps = shown();
        ASSERT_FALSE(afterSteps.isNull());
        View()->repaint();
        const QImage whole = shown();
        ASSERT_EQ(afterSteps.size(), whole.size());
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) differing += afterSteps.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(differing, 0);
        Key(wnd.get(), Qt::Key_Escape);
        Release(start + steps.back());
    }
    View()->removeEventFilter(&painted);
}

TEST_F(DrawToolsTest, PathNodeListsHalveTowardsTheirRounding) {
    const GUID line = AddPathEffect(3, 3);
    LoadEffects();
    CInstance* ball = PlaceSelected(50, 50);
    ASSERT_EQ(Editor().StartPathEffect(line), S_OK);
    // A line's control halves with an arithmetic shift (rounding down).
    ASSERT_EQ(Editor().ApplyLinePath(0, 0, -3, 1), S_OK);
    EXPECT_EQ(PathPoints(ball->effects.back().get()), (std::vector<double>{0, 0, -2, 0, -3, 1}));
    // A straight pen segment's control truncates towards zero.
    Select({ball});
    CPenPath pen;
    pen.AddLine(-5, 3);
    ASSERT_EQ(Editor().ApplyPenPath(pen), S_OK);
    EXPECT_EQ(PathPoints(ball->effects.back().get()), (std::vector<double>{0, 0, -2, 1, -5, 3}));
    // A polygon's sides are straight curves with middle controls, closed.
    Select({ball});
    const CTwipsPoint triangle[3] = {{0, 0}, {-5, 0}, {0, 7}};
    ASSERT_EQ(Editor().ApplyPolygonPath(triangle, 3), S_OK);
    EXPECT_EQ(PathPoints(ball->effects.back().get()),
              (std::vector<double>{0, 0, -2, 0, -5, 0, -2, 3, 0, 7, 0, 3, 0, 0}));
    // An oval: 17 nodes, anchors at the even places.
    Select({ball});
    ASSERT_EQ(Editor().ApplyOvalPath(1000, 1000, 0, 0), S_OK);
    const std::vector<double> oval = PathPoints(ball->effects.back().get());
    ASSERT_EQ(oval.size(), 34u);
    EXPECT_EQ(oval[0], oval[32]);
    EXPECT_EQ(ball->effects.size(), 4u);
}

TEST_F(DrawToolsTest, DragPointsSnapToTheGrid) {
    Editor().SetSnapToGrid(true);
    for (int tool : {kToolLine, kToolPencil, kToolPathLine}) {
        Editor().SetTool(tool, true);
        EXPECT_EQ(Model(ToView(20, 20) + QPoint(1, 1)), CTwipsPoint(400, 400)) << tool;
    }
    Editor().SetSnapToGrid(false);
    EXPECT_EQ(Model(ToView(20, 20) + QPoint(1, 1)), CTwipsPoint(420, 420));
}

TEST_F(DrawToolsTest, PolygonStartsBelowTheCentreAndTurnsClockwise) {
    CTwipsPoint points[4];
    ComputePolygonPoints(4, {0, 0}, {0, 500}, points);
    EXPECT_EQ(points[0], CTwipsPoint(0, 500));
    EXPECT_EQ(points[1], CTwipsPoint(-500, 0));  // left of the centre: clockwise on the screen
    EXPECT_EQ(points[2].y, -500);
    ComputePolygonPoints(3, {7, 7}, {7, 7}, points);
    EXPECT_EQ(points[2], CTwipsPoint(7, 7));
}

TEST_F(DrawToolsTest, StarTakesTwoDragsAndForgetsTheFirstOnEscOrToolChange) {
    Editor().SetTool(kToolStar, true);
    auto* star = CurrentAs<CStarTool>();
    const QPoint centre = ToView(200, 150);
    Drag(centre, centre + QPoint(50, 0));
    EXPECT_TRUE(star->IsSecondPhase());
    EXPECT_NEAR(star->GetFirstRadius(), 1000, 20);
    // Esc during the second drag returns to the first phase.
    Press(centre + QPoint(20, 0));
    Move(centre + QPoint(25, 0));
    Key(wnd.get(), Qt::Key_Escape);
    Release(centre + QPoint(25, 0));
    EXPECT_FALSE(star->IsSecondPhase());
    // A tool change forgets the first drag.
    Drag(centre, centre + QPoint(50, 0));
    Editor().SetTool(kToolOval, true);
    Editor().SetTool(kToolStar, true);
    EXPECT_FALSE(star->IsSecondPhase());

    const std::size_t before = Scene().instances.size();
    Drag(centre, centre + QPoint(50, 0));
    CheckUndoRedoOf([&] { Drag(centre + QPoint(3, 0), centre + QPoint(20, 0)); });
    ASSERT_EQ(Scene().instances.size(), before + 1);
    EXPECT_EQ(CountEdges(*LastShape()), (EdgeCounts{10, 0}));
    // Points alternate between the pointer's radius and the first radius.
    const CTwipsPoint c = Model(centre);
    const auto distance = [&](CTwipsPoint p) { return std::hypot(p.x - c.x, p.y - c.y); };
    for (int i = 0; i < star->GetPointCount(); ++i) {
        EXPECT_NEAR(distance(star->GetOuterPoints()[std::size_t(i)]), 400, 3);
        EXPECT_NEAR(distance(star->GetInnerPoints()[std::size_t(i)]), 1000, 3);
    }
    EXPECT_FALSE(star->IsSecondPhase());
}

// --- Pencil and pen -----------------------------------------------------------

TEST_F(DrawToolsTest, PencilGrowsItsBufferAndMakesOneShape) {
    Editor().SetTool(kToolPencil, true);
    auto* pencil = CurrentAs<CPencilTool>();
    const QPoint start = ToView(60, 200);
    const std::size_t before = Scene().instances.size();
    CheckUndoRedoOf([&] {
        Press(start);
        for (int i = 1; i <= 60; ++i) Move(start + QPoint(i * 3, int(20 * std::sin(i / 6.0))));
        EXPECT_EQ(pencil->GetPointCount(), 61);
        EXPECT_EQ(pencil->GetCapacity(), 100);
        Release(start + QPoint(180, int(20 * std::sin(10.0))));
    });
    ASSERT_EQ(Scene().instances.size(), before + 1);
    EXPECT_GT(CountEdges(*LastShape()).curved, 0);
    EXPECT_EQ(pencil->GetCapacity(), 0);
    // Esc drops the stroke and keeps the buffer.
    Press(start);
    Move(start + QPoint(10, 10));
    Key(wnd.get(), Qt::Key_Escape);
    Release(start + QPoint(10, 10));
    EXPECT_EQ(pencil->GetPointCount(), 0);
    EXPECT_EQ(pencil->GetCapacity(), 50);
    EXPECT_EQ(Scene().instances.size(), before + 1);
}

TEST_F(DrawToolsTest, StrokesCloseOnlyWhenTheirEndsMeet) {
    // Pencil: more than two points and the ends less than 60 twips apart on
    // both axes; a closed stroke is filled.
    struct Row {
        std::vector<CTwipsPoint> points;
        bool closed;
    } rows[] = {
        {{{2000, 2000}, {3000, 2600}, {2059, 2059}}, true},
        {{{2000, 2000}, {3000, 2600}, {2060, 2000}}, false},
        {{{2000, 2000}, {2000, 2000}}, false},
    };
    Editor().SetTool(kToolPencil, true);
    CTool* pencil = Editor().GetCurrentTool();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.points.size() * 100 + row.points.back().x);
        const std::size_t before = Scene().instances.size();
        pencil->OnBeginDrag(kMouseLeft, row.points[0]);
        for (std::size_t i = 1; i < row.points.size(); ++i) pencil->OnDrag(kMouseLeft, row.points[i]);
        pencil->OnEndDrag(kMouseLeft, row.points.back());
        ASSERT_EQ(Scene().instances.size(), before + 1);
        EXPECT_EQ(!LastShape()->fillStyles.empty(), row.closed);
    }
    // Pen: a last point within 80 twips of the start (4 pixels) ends on it.
    Editor().SetTool(kToolPen, true);
    auto* pen = CurrentAs<CPenTool>();
    const QPoint p1 = ToView(100, 100), p2 = ToView(200, 100), p3 = ToView(150, 200);
    for (int off : {4, 5}) {
        Click(p1);
        Click(p2);
        Click(p3);
        Click(p1 + QPoint(off, -off));
        ASSERT_TRUE(pen->Finish());
        EXPECT_EQ(!LastShape()->fillStyles.empty(), off == 4) << off;
    }
}

TEST_F(DrawToolsTest, LineWidthInPixelsFollowsTheZoom) {
    Editor().SetLineStyle(new CRenderLineStyle(40, CColor(0xFF000000u)));
    Editor().SetZoomCentered(200);
    EXPECT_EQ(Editor().GetLineWidthPixels(), 4);
    Editor().SetZoomCentered(100);
    EXPECT_EQ(Editor().GetLineWidthPixels(), 2);
}

TEST_F(DrawToolsTest, PenClicksDragsAndRightClickMakeOneShape) {
    Editor().SetTool(kToolPen, true);
    auto* pen = CurrentAs<CPenTool>();
    const QPoint p1 = ToView(100, 100), p2 = ToView(200, 100), p3 = ToView(200, 200);
    const std::size_t before = Scene().instances.size();
    Click(p1);
    EXPECT_TRUE(pen->IsStarted());
    Click(p2);
    // A drag from A adds a curve ending at A, its control mirrored.
    const QPoint a = ToView(250, 150);
    Press(a);
    Move(a + QPoint(2, 0));
    Move(a + QPoint(5, 0));
    Release(a + QPoint(5, 0));
    Click(p3);
    // Esc during a drag adds nothing, nor does the release after it.
    Press(p1);
    Move(p1 + QPoint(4, 4));
    Key(wnd.get(), Qt::Key_Escape);
    Release(p1 + QPoint(4, 4));
    ASSERT_EQ(pen->GetPath().GetNodes().size(), 3u);
    const CPenNode& curve = pen->GetPath().GetNodes()[1];
    EXPECT_TRUE(curve.curved);
    EXPECT_EQ(curve.end, Model(a));
    EXPECT_EQ(curve.control, CTwipsPoint(2 * Model(a).x - Model(a + QPoint(5, 0)).x, Model(a).y));
    CheckUndoRedoOf([&] { RightClick(p3); });
    EXPECT_EQ(Editor().GetCurrentToolId(), kToolPen);
    ASSERT_EQ(Scene().instances.size(), before + 1);
    EXPECT_EQ(CountEdges(*LastShape()), (EdgeCounts{2, 1}));
    EXPECT_FALSE(pen->IsStarted());

    // A last point within 80 twips of the start closes the path exactly.
    Click(p1);
    Click(p2);
    Click(p1 + QPoint(4, 3));
    pen->Finish();
    EXPECT_EQ(Scene().instances.size(), before + 2);
    // Right-click with only a start hides it and the canvas turns to the
    // transform tool.
    Click(p1);
    RightClick(p1);
    EXPECT_FALSE(pen->IsStarted());
    EXPECT_EQ(Editor().GetCurrentToolId(), kToolTransform);
    EXPECT_EQ(Scene().instances.size(), before + 2);
    // Leaving the tool with a path makes the shape.
    Editor().SetTool(kToolPen, true);
    Click(p1);
    Click(p2);
    Click(p3);
    Editor().SetTool(kToolOval, true);
    EXPECT_EQ(Scene().instances.size(), before + 3);
}

// --- Motion paths -------------------------------------------------------------

TEST_F(DrawToolsTest, StartPathEffectChoosesTheToolByKind) {
    const GUID ready = AddPathEffect(1, 0);
    const GUID curve = AddPathEffect(2, 2);
    const GUID line = AddPathEffect(3, 3);
    const GUID scribble = AddPathEffect(4, 4);
    LoadEffects();
    // Not listed in the effect category: refused, nothing created.
    GUID unlisted = model_test::EffectClsid(99);
    EXPECT_EQ(Editor().StartPathEffect(unlisted), REGDB_E_CLASSNOTREG);

    CInstance* ball = PlaceSelected(50, 50);
    struct Row {
        GUID clsid;
        int tool;
    } rows[] = {{curve, kToolPathPen}, {line, kToolPathLine}, {scribble, kToolPathPencil}};
    for (const Row& row : rows) {
        Editor().SetTool(kToolTransform, true);
        EXPECT_EQ(Editor().StartPathEffect(row.clsid), S_OK);
        EXPECT_EQ(Editor().GetCurrentToolId(), row.tool);
        EXPECT_EQ(Editor().GetPendingPathEffect(), row.clsid);
        EXPECT_EQ(Editor().GetSelection().GetCount(), 1);
    }
    // A ready path is applied at once, after the object's last effect.
    Editor().SetTool(kToolTransform, true);
    CheckUndoRedoOf([&] { EXPECT_EQ(Editor().StartPathEffect(ready), S_OK); });
    ASSERT_EQ(ball->effects.size(), 1u);
    EXPECT_EQ(Editor().GetCurrentToolId(), kToolTransform);
    EXPECT_EQ(PathPoints(ball->effects[0].get()), (std::vector<double>{0, 0, 500, 0, 1000, 0}));
    EXPECT_EQ(ball->effects[0]->start, 0);
    EXPECT_EQ(ball->effects[0]->length, 30 + ball->CountEffectParts());
    ASSERT_EQ(Editor().StartPathEffect(ready), S_OK);
    ASSERT_EQ(ball->effects.size(), 2u);
    EXPECT_EQ(ball->effects[1]->start, ball->effects[0]->length);
}

// The first press of the pen or the path pen shows how to end the path,
// once for both; other tools show nothing.
TEST_F(DrawToolsTest, ThePensFirstPressOffersItsTipOnce) {
    GetAppOptions().showContextTips = true;
    // The balloon is one for the process: an earlier pen test may have left it up.
    if (CBalloonTipWnd* balloon = CBalloonTipWnd::Find()) balloon->hide();
    auto shown = [] {
        CBalloonTipWnd* balloon = CBalloonTipWnd::Find();
        return balloon && balloon->isVisible() ? balloon->GetTitle() : QString();
    };
    const QPoint p1 = ToView(100, 100), p2 = ToView(200, 100);
    Editor().SetTool(kToolLine, true);
    Drag(p1, p2);
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(GetAppProfile().GetProfileInt("Tips", "Pen", -1), -1);

    Editor().SetTool(kToolPen, true);
    Click(p1);
    EXPECT_EQ(shown(), QStringLiteral("Pen Tool"));
    CBalloonTipWnd* balloon = CBalloonTipWnd::Find();
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->geometry().topLeft() + balloon->Layout().tail.point(1),
              View()->mapToGlobal(p1) + QPoint(5, -5));
    EXPECT_EQ(GetAppProfile().GetProfileInt("Tips", "Pen", -1), 0);
    balloon->hide();
    Click(p2);
    RightClick(p2);
    EXPECT_EQ(shown(), QString());

    // The path pen names the Curve tool.
    const GUID curve = AddPathEffect(2, 2);
    LoadEffects();
    PlaceSelected(50, 50);
    GetAppProfile().WriteProfileInt("Tips", "Pen", 1);
    ASSERT_EQ(Editor().StartPathEffect(curve), S_OK);
    ASSERT_EQ(Editor().GetCurrentToolId(), kToolPathPen);
    Press(ToView(150, 150));
    EXPECT_EQ(shown(), QStringLiteral("Curve Tool"));
    Release(ToView(150, 150));
    balloon->hide();
}

// The path of the effect selected in the timeline takes the canvas's press,
// cursor and double click before the current tool.
TEST_F(DrawToolsTest, TheSelectedEffectsPathTakesPressCursorAndDoubleClickFirst) {
    InstallEffectPathEditor();
    const GUID ready = AddPathEffect(1, 0);
    LoadEffects();
    CInstance* ball = PlaceSelected(50, 50);
    Editor().SetTool(kToolTransform, true);
    ASSERT_EQ(Editor().StartPathEffect(ready), S_OK);
    ASSERT_EQ(ball->effects.size(), 1u);
    CEffectInstance* effect = ball->effects[0].get();
    windows.timelineKind = TimelineSelectionKind::kEffect;
    windows.timelineInstance = ball;
    windows.timelineEffect = effect;
    CCommandManager& commands = Editor().GetCommandManager();

    // The straight path (0, 0)-(1000, 0) starts on the ball: its end handle
    // lies 50 pixels to the right of it, with its own cursor.
    const QPoint end = ToView(100, 50);
    EXPECT_EQ(GetEffectPathEditor().HitTestEffectPath(end.x(), end.y()), kPathHandleEnd);
    EXPECT_EQ(GetEffectPathEditor().HitTestEffectPath(end.x() + 5, end.y()), kPathHandleNone);

    // Esc during the drag pushes nothing; a released drag moves the end.
    const std::size_t before = commands.GetHistory().size();
    Press(end);
    Move(end + QPoint(5, 2));
    Key(wnd.get(), Qt::Key_Escape);
    Release(end + QPoint(5, 2));
    EXPECT_EQ(commands.GetHistory().size(), before);
    EXPECT_EQ(PathPoints(effect), (std::vector<double>{0, 0, 500, 0, 1000, 0}));
    CheckUndoRedoOf([&] { Drag(end, end + QPoint(10, 5)); });
    ASSERT_EQ(commands.GetHistory().size(), before + 1);
    EXPECT_EQ(commands.GetHistory().back()->GetType(), COffsetPathCommand::kType);
    EXPECT_EQ(PathPoints(effect), (std::vector<double>{0, 0, 600, 50, 1200, 100}));
    EXPECT_EQ(Scene().instances.back()->matrix.translateX, 1000);  // the ball stayed

    // A double click on the curve opens the effect's settings.
    const int sheets = effectWindows.shown;
    SendMouse(View(), QEvent::MouseButtonDblClick, ToView(80, 52), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(effectWindows.shown, sheets + 1);
    // Off the curve, it does not.
    Release(ToView(80, 52));
    SendMouse(View(), QEvent::MouseButtonDblClick, ToView(80, 90), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(effectWindows.shown, sheets + 1);
    Release(ToView(80, 90));
}

TEST_F(DrawToolsTest, DrawnPathsBecomeTheEffectsPath) {
    const GUID line = AddPathEffect(3, 3);
    LoadEffects();
    CInstance* ball = PlaceSelected(50, 50);
    const QPoint from = ToView(100, 200), to = ToView(230, 140);
    struct Row {
        int tool;
        int nodes;
    } rows[] = {{kToolPathLine, 3}, {kToolPathOval, 17}, {kToolPathPolygon, 7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        ASSERT_EQ(Editor().StartPathEffect(line), S_OK);
        Editor().SetTool(row.tool, true);
        // In the path tool's own stage twips (the tool the drag ends in maps otherwise).
        const CTwipsPoint a = Model(from), b = Model(to);
        const std::size_t count = ball->effects.size();
        CheckUndoRedoOf([&] { Drag(from, to); });
        ASSERT_EQ(ball->effects.size(), count + 1);
        EXPECT_EQ(ball->effects.back()->clsid, line);
        const std::vector<double> points = PathPoints(ball->effects.back().get());
        ASSERT_EQ(points.size(), std::size_t(2 * row.nodes));
        EXPECT_EQ(Editor().GetCurrentToolId(), kToolTransform);
        EXPECT_EQ(Editor().GetSelection().GetCount(), 1);
        if (row.tool == kToolPathLine) {
            EXPECT_EQ(points, (std::vector<double>{double(a.x), double(a.y), double((a.x + b.x) >> 1),
                                                   double((a.y + b.y) >> 1), double(b.x), double(b.y)}));
        } else {
            // Closed: the last node is the first.
            EXPECT_EQ(points[0], points[points.size() - 2]);
            EXPECT_EQ(points[1], points[points.size() - 1]);
        }
    }
    // The pen: a straight segment's control is the middle.
    ASSERT_EQ(Editor().StartPathEffect(AddPathEffect(5, 2)), S_OK);
    const CTwipsPoint a = Model(from), b = Model(to);
    Click(from);
    Click(to);
    RightClick(to);
    EXPECT_EQ(Editor().GetCurrentToolId(), kToolTransform);
    const std::vector<double> pen = PathPoints(ball->effects.back().get());
    ASSERT_EQ(pen.size(), 6u);
    EXPECT_EQ(pen[2], double((a.x + b.x) / 2));
    // The pencil: a long stroke is fitted into a few curves.
    ASSERT_EQ(Editor().StartPathEffect(AddPathEffect(6, 4)), S_OK);
    Press(from);
    for (int i = 1; i <= 300; ++i) Move(from + QPoint(i % 150, i / 3));
    Release(from + QPoint(0, 100));
    const std::vector<double> fitted = PathPoints(ball->effects.back().get());
    EXPECT_EQ(fitted.size() % 4, 2u);
    EXPECT_LT(fitted.size(), 300u);
    EXPECT_EQ(ball->effects.size(), 5u);
}

TEST_F(DrawToolsTest, PathPencilPointsArrayIsNByTwo) {
    // Thousands of nodes cross as 2n doubles, not n x n.
    const GUID scribble = AddPathEffect(4, 4);
    LoadEffects();
    CInstance* ball = PlaceSelected(50, 50);
    ASSERT_EQ(Editor().StartPathEffect(scribble), S_OK);
    auto list = new CPointList;
    for (int i = 0; i < 40001; ++i) {
        auto* node = new CPointList::Node;
        node->x = i;
        node->y = i % 2 ? 100 : 0;
        node->kind = i % 2 ? CPointList::kControl : CPointList::kAnchor;
        list->InsertAfter(node, list->Last());
    }
    EXPECT_EQ(Editor().ApplyDrawnPath(list), S_OK);
    ASSERT_EQ(ball->effects.size(), 1u);
    const std::vector<double> points = PathPoints(ball->effects[0].get());
    ASSERT_EQ(points.size(), 80002u);
    EXPECT_EQ(points[80000], 40000.0);
}

TEST_F(DrawToolsTest, LoopFlagIsPartOfTheAddedEffectsStep) {
    const GUID ready = AddPathEffect(1, 0);
    LoadEffects();
    CInstance* ball = PlaceSelected(50, 50);
    const int formerLoop = CommonLoop(ball);
    GetAppProfile().WriteProfileInt("General", "Loop Effect", 1);
    ASSERT_EQ(Editor().StartPathEffect(ready), S_OK);
    EXPECT_EQ(CommonLoop(ball), 1);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_TRUE(ball->effects.empty());
    EXPECT_EQ(CommonLoop(ball), formerLoop);
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(CommonLoop(ball), 1);
    EXPECT_EQ(ball->effects.size(), 1u);
}

TEST_F(DrawToolsTest, CancelledSettingsOrNoSelectionAddNothing) {
    const GUID asks = AddPathEffect(7, 3, 1);
    LoadEffects();
    CInstance* ball = PlaceSelected(50, 50);
    const QPoint from = ToView(100, 200), to = ToView(230, 140);
    effectWindows.answer = false;
    ASSERT_EQ(Editor().StartPathEffect(asks), S_OK);
    const std::size_t history = Manager().GetHistory().size();
    Drag(from, to);
    EXPECT_EQ(effectWindows.shown, 1);
    EXPECT_TRUE(ball->effects.empty());
    EXPECT_EQ(Manager().GetHistory().size(), history);
    EXPECT_EQ(messages.Take(), std::vector<std::string>{
                                   "Failed to create motion path. Please check if the program has been installed "
                                   "correctly."});
    // Confirmed: added.
    effectWindows.answer = true;
    ASSERT_EQ(Editor().StartPathEffect(asks), S_OK);
    Drag(from, to);
    EXPECT_EQ(ball->effects.size(), 1u);
    // Nothing selected: the path is dropped without a word and the tool stays.
    Select({});
    ASSERT_EQ(Editor().StartPathEffect(asks), S_OK);
    Drag(from, to);
    EXPECT_EQ(Editor().GetCurrentToolId(), kToolPathLine);
    EXPECT_TRUE(messages.Take().empty());
    EXPECT_EQ(ball->effects.size(), 1u);
}

TEST_F(DrawToolsTest, SelectionChangeLeavesThePathPencil) {
    const GUID scribble = AddPathEffect(4, 4);
    LoadEffects();
    CInstance* ball = PlaceSelected(50, 50);
    ASSERT_EQ(Editor().StartPathEffect(scribble), S_OK);
    EXPECT_EQ(Editor().GetCurrentToolId(), kToolPathPencil);
    CStageObjectList none;
    Editor().SetSelection(none, true);
    EXPECT_EQ(Editor().GetCurrentToolId(), kToolTransform);
    EXPECT_EQ(Editor().GetPendingPathEffect(), scribble);
    (void)ball;
}

}  // namespace

// The Transform and Reshape tools driven by mouse and key events on the
// design canvas offscreen, over a real document: picking, moving and copying,
// the handles' zones and cursors, scaling, rotating, skewing and the pivot,
// and the outline edits; every gesture is checked in the document and
// against the saved bytes through undo and redo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cmath>

#include "Tessel/canvas/canvas_support.h"
#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/core/geometry/point_list.h"
#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/transform_tools.h"
#include "canvas_events.h"
#include "support/deadline.h"

namespace {

using canvas_events::App;
using canvas_events::Key;
using canvas_events::SendMouse;

// Every vertex of an object's outline (local twips), in the outline's order.
std::vector<CTwipsPoint> Vertices(CStagePos object) {
    std::vector<CTwipsPoint> out;
    const CStageContent* content = object.Content();
    for (CStageNode* n = content->list.next; n != &content->list; n = n->next) {
        const COutlineGroup* g = CStagePos(n).Group();
        for (auto it = g->GetVerticesBegin(); it != g->GetVerticesEnd(); ++it) out.push_back({(*it)->x, (*it)->y});
    }
    return out;
}

CTwipsRect Box() {
    CTwipsRect r;
    r.Set(0, 0, 2000, 1000);
    return r;
}

bool HasVertex(CStagePos object, std::int32_t x, std::int32_t y) {
    for (const CTwipsPoint& p : Vertices(object))
        if (p.x == x && p.y == y) return true;
    return false;
}

class TransformToolsTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        App();
        EditTest::SetUp();
        InstallEditCommandHooks();
        SetCanvasWindows(&canvas);
        SetMessageSink(&messages);
        wnd = std::make_unique<CDesignWnd>();
        wnd->resize(640, 480);
        wnd->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get(), test_support::ScaledMs(5000)));
        wnd->ResetView();
        Editor().SetTool(kToolTransform, false);
    }
    void TearDown() override {
        wnd.reset();
        SetMessageSink(nullptr);
        SetCanvasWindows(nullptr);
        EditTest::TearDown();
    }
    QWidget* View() const { return wnd->viewport(); }
    CStageEditor& Editor() { return GetStageEditor(); }
    // An instance of a 100 x 50 pixel rectangle at the stage pixel (x, y).
    CInstance* Place(const std::string& name, int x, int y) {
        if (!m_shape) m_shape = NewShape(2000, 1000);
        CInstance* instance = AddInstance(m_shape, x * 20, name);
        instance->matrix.translateY = y * 20;
        instance->transformCenterX = 1000;
        instance->transformCenterY = 500;
        RefreshCurrentScene(false);
        return instance;
    }
    // The viewport pixel of a stage point in twips.
    QPoint ToView(std::int32_t x, std::int32_t y) {
        Editor().StageToView(x, y);
        return QPoint(x / 20, y / 20);
    }
    // The viewport pixel of a local point of an instance.
    QPoint LocalToView(CInstance* instance, std::int32_t x, std::int32_t y) {
        CAffineMatrix m;
        Pos(instance).GetMatrix(m);
        m.TransformPoint(x, y);
        return ToView(x, y);
    }
    static CStagePos Pos(CInstance* instance) { return CStagePos(instance->stageObject); }
    void Press(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        SendMouse(View(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void MoveTo(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        SendMouse(View(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void Release(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        SendMouse(View(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Press(at, modifiers);
        Release(at, modifiers);
    }
    // A drag in three steps.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers during = Qt::NoModifier,
              Qt::KeyboardModifiers atRelease = Qt::NoModifier) {
        Press(from, during);
        MoveTo(from + (to - from) / 3, during);
        MoveTo(to, during);
        Release(to, atRelease);
    }
    CTransformHandler& Handler() {
        return static_cast<CTransformTool*>(Editor().GetToolArray().GetAt(kToolTransform))->GetHandler();
    }
    CReshapeTool& Reshape() { return *static_cast<CReshapeTool*>(Editor().GetToolArray().GetAt(kToolReshape)); }
    std::vector<CInstance*> SelectedInstances() { return Selected(); }
    // The handle hit at a view pixel.
    CTransformHit HitAt(QPoint p) { return Handler().HitTest(CTwipsPoint{p.x() * 20, p.y() * 20}); }

    canvas_test::RecordingCanvasWindows canvas;
    canvas_test::RecordingMessages messages;
    std::unique_ptr<CDesignWnd> wnd;

private:
    CShapeElement* m_shape = nullptr;
};

// ------------------------------------------------------------ picking

TEST_F(TransformToolsTest, ClicksShiftClicksAndRubberBandsSelect) {
    CInstance* a = Place("a", 40, 40);
    CInstance* b = Place("b", 200, 40);
    CInstance* c = Place("c", 40, 200);
    const QPoint inA = ToView(60 * 20, 60 * 20), inB = ToView(220 * 20, 60 * 20), inC = ToView(60 * 20, 220 * 20);
    Click(inA);
    EXPECT_EQ(SelectedInstances(), std::vector<CInstance*>({a}));
    Click(inB, Qt::ShiftModifier);
    EXPECT_EQ(SelectedInstances().size(), 2u);
    // Shift-click on a selected object takes it out and starts nothing.
    Press(inA, Qt::ShiftModifier);
    MoveTo(inA + QPoint(30, 30), Qt::ShiftModifier);
    Release(inA + QPoint(30, 30), Qt::ShiftModifier);
    EXPECT_EQ(SelectedInstances(), std::vector<CInstance*>({b}));
    EXPECT_EQ(a->matrix.translateX, 40 * 20);
    EXPECT_FALSE(Manager().CanUndo());
    // Shift on empty stage does nothing; a plain click there empties.
    const QPoint empty = ToView(350 * 20, 250 * 20);
    Click(empty, Qt::ShiftModifier);
    EXPECT_EQ(SelectedInstances(), std::vector<CInstance*>({b}));
    Click(empty);
    EXPECT_TRUE(SelectedInstances().empty());
    // Top left to bottom right takes what lies inside; the other way what
    // it touches.
    Drag(ToView(20 * 20, 20 * 20), ToView(160 * 20, 100 * 20));
    EXPECT_EQ(SelectedInstances(), std::vector<CInstance*>({a}));
    Click(empty);
    Drag(ToView(220 * 20, 120 * 20), ToView(20 * 20, 20 * 20));
    EXPECT_EQ(SelectedInstances().size(), 2u);
    EXPECT_FALSE(Handler().GetMarquee().IsShown());
    (void)c;
    (void)inC;
}

// ------------------------------------------------------------ moving

TEST_F(TransformToolsTest, ADragMovesTheSelectionAsOneUndoStep) {
    CInstance* a = Place("a", 40, 40);
    CInstance* b = Place("b", 200, 40);
    Select({a, b});
    Handler().Activate();
    const QPoint from = ToView(60 * 20, 60 * 20);
    CheckUndoRedoOf([&] {
        Press(from);
        MoveTo(from + QPoint(10, 5));
        // While the frame moves the handles are away and no stage renders.
        EXPECT_TRUE(Handler().AreHandlesHidden());
        EXPECT_TRUE(Handler().GetMover().IsShown());
        const int renders = Editor().GetRenderCount();
        MoveTo(from + QPoint(30, 20));
        EXPECT_EQ(Editor().GetRenderCount(), renders);
        Release(from + QPoint(30, 20));
    });
    EXPECT_FALSE(Handler().GetMover().IsShown());
    EXPECT_EQ(a->matrix.translateX, 40 * 20 + 600);
    EXPECT_EQ(a->matrix.translateY, 40 * 20 + 400);
    EXPECT_EQ(b->matrix.translateX, 200 * 20 + 600);
    EXPECT_EQ(Scene().instances.size(), 2u);
}

TEST_F(TransformToolsTest, CtrlAtTheReleaseAddsMovedCopiesCtrlDuringTheDragDoesNot) {
    CInstance* a = Place("a", 40, 40);
    const QPoint from = ToView(60 * 20, 60 * 20);
    CheckUndoRedoOf([&] { Drag(from, from + QPoint(50, 0), Qt::NoModifier, Qt::ControlModifier); });
    ASSERT_EQ(Scene().instances.size(), 2u);
    EXPECT_EQ(a->matrix.translateX, 40 * 20);
    EXPECT_EQ(Scene().instances[1]->matrix.translateX, 40 * 20 + 1000);
    EXPECT_EQ(Scene().instances[1]->matrix.translateY, 40 * 20);

    // Ctrl pressed during the drag, let go before the release: a move.
    Select({a});
    Handler().Activate();
    Drag(from, from + QPoint(0, 30), Qt::ControlModifier, Qt::NoModifier);
    EXPECT_EQ(Scene().instances.size(), 2u);
    EXPECT_EQ(a->matrix.translateY, 40 * 20 + 600);
}

TEST_F(TransformToolsTest, LockedTargetsAreSelectedButNeitherMovedNorTransformed) {
    CInstance* a = Place("a", 40, 40);
    a->locked = 1;
    const QPoint inA = ToView(60 * 20, 60 * 20);
    Drag(inA, inA + QPoint(40, 40));
    EXPECT_EQ(SelectedInstances(), std::vector<CInstance*>({a}));
    EXPECT_EQ(a->matrix.translateX, 40 * 20);
    // A handle drag starts nothing either.
    const QPoint corner = LocalToView(a, 2000, 1000);
    Drag(corner, corner + QPoint(40, 40));
    EXPECT_EQ(a->matrix.scaleX, 1.0f);
    EXPECT_FALSE(Manager().CanUndo());

    // The Reshape tool refuses the same way: outline and place stay.
    Editor().SetTool(kToolReshape, false);
    const std::vector<CTwipsPoint> before = Vertices(Pos(a));
    Drag(corner, corner + QPoint(20, 20));
    Drag(inA, inA + QPoint(20, 20));
    EXPECT_EQ(Vertices(Pos(a)), before);
    EXPECT_EQ(a->matrix.translateX, 40 * 20);
    EXPECT_FALSE(Manager().CanUndo());
}

// ------------------------------------------------------------ handles

TEST_F(TransformToolsTest, HandlePrioritiesAndZones) {
    CInstance* a = Place("a", 100, 100);
    Select({a});
    Handler().Activate();
    CTwipsPoint pivot;
    Pos(a).GetPivot(pivot);
    struct Case {
        const char* what;
        QPoint at;
        int mode;
        int index;
    };
    const QPoint topLeft = LocalToView(a, 0, 0);
    const Case cases[] = {
        {"corner", topLeft, kTransformScale, 0},
        {"edge middle", LocalToView(a, 1000, 0), kTransformScaleY, 4},
        {"right middle", LocalToView(a, 2000, 500), kTransformScaleX, 5},
        {"pivot", LocalToView(a, pivot.x, pivot.y), kTransformPivot, 8},
        {"rotation outside", topLeft + QPoint(-7, -7), kTransformRotate, 0},
        {"inside near corner", topLeft + QPoint(6, 6), kTransformNone, -1},
        {"beyond rotation", topLeft + QPoint(-10, -10), kTransformNone, -1},
        {"skew along top", LocalToView(a, 500, 0) + QPoint(0, -6), kTransformSkewX, 0},
        {"skew along right", LocalToView(a, 2000, 250) + QPoint(6, 0), kTransformSkewY, 1},
    };
    for (const Case& c : cases) {
        const CTransformHit hit = HitAt(c.at);
        EXPECT_EQ(hit.mode, c.mode) << c.what;
        EXPECT_EQ(hit.index, c.index) << c.what;
    }
    // The zones are pixels of the view: the same at twice the zoom.
    Editor().SetZoomCentered(200);
    Editor().GetCurrentTool()->Activate();
    EXPECT_EQ(HitAt(LocalToView(a, 0, 0) + QPoint(-7, -7)).mode, kTransformRotate);
    EXPECT_EQ(HitAt(LocalToView(a, 0, 0) + QPoint(-10, -10)).mode, kTransformNone);
    EXPECT_EQ(HitAt(LocalToView(a, 0, 0) + QPoint(4, 4)).mode, kTransformScale);
    Editor().SetZoomCentered(100);
    Editor().GetCurrentTool()->Activate();
    // A pivot on a corner wins there; an edge middle within reach of a
    // corner wins over it.
    Pos(a).SetPivot(0, 0);
    EXPECT_EQ(HitAt(topLeft).mode, kTransformPivot);
    CInstance* small = Place("small", 300, 100);
    small->matrix.scaleX = 0.05f;  // 5 pixels wide
    RefreshCurrentScene(false);
    Select({small});
    Handler().Activate();
    EXPECT_EQ(HitAt(LocalToView(small, 0, 0)).mode, kTransformScaleY);
}

TEST_F(TransformToolsTest, CursorsFollowTheObjectsOrientation) {
    CInstance* a = Place("a", 200, 150);
    struct Case {
        const char* what;
        float angle;     // degrees
        bool mirrored;
        std::int32_t x, y;  // local point probed
        int cursor;
    };
    const Case cases[] = {
        {"plain right middle", 0, false, 2000, 500, 112},
        {"plain bottom middle", 0, false, 1000, 1000, 111},
        {"plain corner 2", 0, false, 2000, 1000, 113},
        {"plain corner 1", 0, false, 2000, 0, 110},
        {"turned 90: right middle", 90, false, 2000, 500, 111},
        {"turned 90: corner 2", 90, false, 2000, 1000, 110},
        {"turned 45: right middle", 45, false, 2000, 500, 113},
        {"mirrored: corner 2", 0, true, 2000, 1000, 110},
        {"mirrored: right middle", 0, true, 2000, 500, 112},
    };
    for (const Case& c : cases) {
        CAffineMatrix m;
        m.Compose(c.mirrored ? -1.0f : 1.0f, 1.0f, c.angle, c.angle, 200 * 20, 150 * 20);
        a->matrix = CMatrix(m.a, m.d, m.b, m.c, m.tx, m.ty);
        RefreshCurrentScene(false);
        Select({a});
        Handler().Activate();
        const QPoint p = LocalToView(a, c.x, c.y);
        EXPECT_EQ(Handler().CursorIdAt({p.x() * 20, p.y() * 20}), c.cursor) << c.what;
    }
    // The zones around the box: rotation 114, skew along the top edge by the
    // box's direction, the pivot 119, the body 109, empty stage 108.
    a->matrix = CMatrix();
    a->matrix.translateX = 200 * 20;
    a->matrix.translateY = 150 * 20;
    RefreshCurrentScene(false);
    Select({a});
    Handler().Activate();
    CTwipsPoint pivot;
    Pos(a).GetPivot(pivot);
    const auto cursorAt = [&](QPoint p) { return Handler().CursorIdAt({p.x() * 20, p.y() * 20}); };
    EXPECT_EQ(cursorAt(LocalToView(a, 0, 0) + QPoint(-7, -7)), 114);
    EXPECT_EQ(cursorAt(LocalToView(a, 500, 0) + QPoint(0, -6)), 115);
    EXPECT_EQ(cursorAt(LocalToView(a, 2000, 250) + QPoint(6, 0)), 116);
    EXPECT_EQ(cursorAt(LocalToView(a, pivot.x, pivot.y)), 119);
    EXPECT_EQ(cursorAt(LocalToView(a, 500, 250)), 109);
    EXPECT_EQ(cursorAt(ToView(10 * 20, 10 * 20)), 108);
}

TEST_F(TransformToolsTest, ScaleRotateSkewAndPivotDragsGiveThePartsMatrices) {
    CInstance* a = Place("a", 100, 100);
    CInstance* b = Place("b", 300, 100);
    Select({a, b});
    Handler().Activate();
    // Scale by the bottom right corner: each target about its own pivot.
    const QPoint corner = LocalToView(a, 2000, 1000);
    std::vector<CAffineMatrix> expected;
    Press(corner);
    MoveTo(corner + QPoint(10, 10));
    MoveTo(corner + QPoint(50, 25));
    EXPECT_TRUE(Handler().IsDragShown());
    expected = Handler().NewMatrices();
    CheckUndoRedoOf([&] { Release(corner + QPoint(50, 25)); });
    ASSERT_EQ(expected.size(), 2u);
    CAffineMatrix ma, mb;
    Pos(a).GetMatrix(ma);
    Pos(b).GetMatrix(mb);
    EXPECT_EQ(ma, expected[0]);
    EXPECT_EQ(mb, expected[1]);
    EXPECT_NEAR(ma.a, 2.0f, 0.01f);
    EXPECT_NEAR(mb.a, 2.0f, 0.01f);
    EXPECT_FALSE(Handler().IsDragShown());

    // Rotate by the zone outside a corner; Esc leaves everything. (Another
    // selection: consecutive transforms of the same objects are one step.)
    Select({b});
    Handler().Activate();
    Pos(b).GetMatrix(mb);
    const QPoint zone = LocalToView(b, 0, 0) + QPoint(-6, -6);
    ASSERT_EQ(HitAt(zone).mode, kTransformRotate);
    Press(zone);
    MoveTo(zone + QPoint(0, 40));
    QTest::keyClick(wnd.get(), Qt::Key_Escape);
    Release(zone + QPoint(0, 40));
    CAffineMatrix after;
    Pos(b).GetMatrix(after);
    EXPECT_EQ(after, mb);
    Press(zone);
    MoveTo(zone + QPoint(0, 40));
    expected = Handler().NewMatrices();
    CheckUndoRedoOf([&] { Release(zone + QPoint(0, 40)); });
    Pos(b).GetMatrix(mb);
    EXPECT_EQ(mb, expected[0]);
    EXPECT_NE(mb.b, 0.0f);

    // Move the pivot: it snaps onto a handle point nearby.
    Select({a});
    Handler().Activate();
    CTwipsPoint pivot;
    Pos(a).GetPivot(pivot);
    const QPoint ring = LocalToView(a, pivot.x, pivot.y);
    ASSERT_EQ(HitAt(ring).mode, kTransformPivot);
    const QPoint target = LocalToView(a, 2000, 0) + QPoint(2, 1);
    CheckUndoRedoOf([&] { Drag(ring, target); });
    Pos(a).GetPivot(pivot);
    EXPECT_EQ(pivot.x, 2000);
    EXPECT_EQ(pivot.y, 0);
    EXPECT_EQ(a->transformCenterX, 2000);
    EXPECT_EQ(a->transformCenterY, 0);
}

// ------------------------------------------------------------ arithmetic

TEST(TransformDragMatrixTest, ScaleFactorRules) {
    const CTwipsRect bounds = Box();
    const CTwipsPoint q{1000, 500};
    CTransformDrag drag;
    drag.primaryPivot = q;
    // Uniform corner scaling takes the larger signed factor: -2 and 0.5 give
    // 0.5 on both axes.
    drag.mode = kTransformScale;
    drag.flags = kMouseShift;
    drag.start = {2000, 1000};
    drag.current = {1000 - 2000, 750};
    CAffineMatrix m = TransformDragMatrix(drag, CAffineMatrix(), q, bounds);
    EXPECT_FLOAT_EQ(m.a, 0.5f);
    EXPECT_FLOAT_EQ(m.d, 0.5f);
    drag.flags = 0;
    m = TransformDragMatrix(drag, CAffineMatrix(), q, bounds);
    EXPECT_FLOAT_EQ(m.a, -2.0f);
    EXPECT_FLOAT_EQ(m.d, 0.5f);
    EXPECT_EQ(m.tx, CeilToInt32((1.0 - -2.0) * 1000));
    // A pointer on the pivot's line gives 40 / lever, never 0.
    drag.mode = kTransformScaleX;
    drag.current = {1000, 900};
    m = TransformDragMatrix(drag, CAffineMatrix(), q, bounds);
    EXPECT_FLOAT_EQ(m.a, 40.0f / 1000.0f);
    EXPECT_FLOAT_EQ(m.d, 1.0f);
    // A lever of 80 or less does not scale its axis.
    drag.start = {1080, 1000};
    drag.current = {3000, 1000};
    m = TransformDragMatrix(drag, CAffineMatrix(), q, bounds);
    EXPECT_FLOAT_EQ(m.a, 1.0f);
}

TEST(TransformDragMatrixTest, RotationTurnsEachTargetAboutItsOwnPivot) {
    const CTwipsRect bounds = Box();
    CTransformDrag drag;
    drag.mode = kTransformRotate;
    drag.primaryPivot = {1000, 500};
    drag.start = {3000, 500};     // east of the pivot
    drag.current = {1000, 2500};  // south: a quarter turn
    const CAffineMatrix m = TransformDragMatrix(drag, CAffineMatrix(), {1000, 500}, bounds);
    EXPECT_NEAR(m.a, 0.0f, 1e-6);
    EXPECT_NEAR(m.b, 1.0f, 1e-6);
    CTwipsPoint p{1000, 500};
    m.TransformPoint(p.x, p.y);
    EXPECT_NEAR(p.x, 1000, 1);
    EXPECT_NEAR(p.y, 500, 1);
    // Another target at (5000, 0) with pivot (0, 0) turns about its own.
    const CAffineMatrix other(1, 0, 0, 1, 5000, 0);
    const CAffineMatrix n = TransformDragMatrix(drag, other, {0, 0}, bounds);
    CTwipsPoint o{0, 0};
    n.TransformPoint(o.x, o.y);
    EXPECT_EQ(o.x, 5000);
    EXPECT_EQ(o.y, 0);
    // A pointer on the pivot leaves the matrix.
    drag.current = {1000, 500};
    EXPECT_EQ(TransformDragMatrix(drag, other, {0, 0}, bounds), other);
}

TEST(TransformDragMatrixTest, SkewUsesTheEdgesWholeDegrees) {
    const CTwipsRect bounds = Box();
    // An object turned by 44.9 degrees: the skew works at 44.
    const float angle = 44.9f * 3.14159265f / 180.0f;
    const CAffineMatrix turned(std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0);
    CTransformDrag drag;
    drag.mode = kTransformSkewX;
    drag.primaryMatrix = turned;
    drag.primaryPivot = {0, 0};
    drag.start = {0, -3000};
    drag.current = {3000, -3000};  // an eighth of a turn
    const CAffineMatrix m = TransformDragMatrix(drag, turned, {0, 0}, bounds);
    CAffineMatrix a, h, b, expected;
    a.SetRotationAbout(-44, 0, 0);
    b.SetRotationAbout(44, 0, 0);
    const float k = std::tan(-3.14159012f / 4.0f);
    h.Set(1, 0, k, 1, 0, 0);
    turned.Concat(expected, a);
    expected.Concat(expected, h);
    expected.Concat(expected, b);
    EXPECT_NEAR(m.a, expected.a, 1e-5);
    EXPECT_NEAR(m.b, expected.b, 1e-5);
    EXPECT_NEAR(m.c, expected.c, 1e-5);
    EXPECT_NEAR(m.d, expected.d, 1e-5);
    // A plain object skewed along its top edge keeps its top edge direction
    // ... and its pivot in place.
    CTransformDrag plain = drag;
    plain.primaryMatrix = CAffineMatrix();
    plain.primaryPivot = {1000, 500};
    plain.start = {1000, -2500};
    plain.current = {4000, -2500};
    const CAffineMatrix s = TransformDragMatrix(plain, CAffineMatrix(), {1000, 500}, bounds);
    CTwipsPoint pivot{1000, 500};
    s.TransformPoint(pivot.x, pivot.y);
    EXPECT_NEAR(pivot.x, 1000, 2);
    EXPECT_NEAR(pivot.y, 500, 2);
}

// ------------------------------------------------------------ reshape

class ReshapeToolTest : public TransformToolsTest {
protected:
    void SetUp() override {
        TransformToolsTest::SetUp();
        a = Place("a", 100, 100);
        Editor().SetTool(kToolReshape, false);
        Select({a});
        Reshape().GetHandler().Activate();
        // The shape's records as the outline writes them: an edit and its
        // undo, so that saved bytes compare from here on.
        const QPoint corner = LocalToView(a, 2000, 1000);
        Drag(corner, corner + QPoint(5, 0));
        ASSERT_TRUE(Manager().Undo());
    }
    CInstance* a = nullptr;
};

TEST_F(ReshapeToolTest, DraggingACornerMovesItsVerticesAndEscLeavesTheOutline) {
    const std::vector<CTwipsPoint> before = Vertices(Pos(a));
    const QPoint corner = LocalToView(a, 2000, 1000);
    // Esc during the drag: the outline is exactly as it was.
    Press(corner);
    MoveTo(corner + QPoint(10, 10));
    EXPECT_TRUE(Reshape().GetHandler().IsDragShown());
    EXPECT_EQ(Vertices(Pos(a)), before);  // feedback only
    QTest::keyClick(wnd.get(), Qt::Key_Escape);
    Release(corner + QPoint(10, 10));
    EXPECT_EQ(Vertices(Pos(a)), before);
    EXPECT_FALSE(Manager().CanUndo());

    CheckUndoRedoOf([&] { Drag(corner, corner + QPoint(20, 10)); });
    EXPECT_TRUE(HasVertex(Pos(a), 2400, 1200));
    EXPECT_FALSE(HasVertex(Pos(a), 2000, 1000));

    // The first point of the path is where the path closes: both move.
    const QPoint start = LocalToView(a, 0, 0);
    CheckUndoRedoOf([&] { Drag(start, start + QPoint(-5, -5)); });
    EXPECT_TRUE(HasVertex(Pos(a), -100, -100));
    EXPECT_FALSE(HasVertex(Pos(a), 0, 0));
}

TEST_F(ReshapeToolTest, ClicksRemoveAVertexOrSplitAnEdge) {
    const std::size_t count = Vertices(Pos(a)).size();
    const QPoint onEdge = LocalToView(a, 1000, 0);
    CheckUndoRedoOf([&] { Click(onEdge); });
    EXPECT_EQ(Vertices(Pos(a)).size(), count + 1);
    EXPECT_TRUE(HasVertex(Pos(a), 1000, 0));
    // Clicking the new vertex makes its two edges one straight edge again.
    CheckUndoRedoOf([&] { Click(onEdge); });
    EXPECT_EQ(Vertices(Pos(a)).size(), count);
    EXPECT_FALSE(HasVertex(Pos(a), 1000, 0));
}

TEST_F(ReshapeToolTest, BendingAnEdgePassesThroughThePointer) {
    const QPoint onEdge = LocalToView(a, 500, 0);
    const QPoint to = onEdge + QPoint(0, -20);
    Press(onEdge);
    MoveTo(onEdge + QPoint(0, -10));
    MoveTo(to);
    EXPECT_TRUE(Reshape().GetHandler().IsDragShown());
    const QuadCurve feedback = Reshape().GetHandler().GetBendCurve();
    CheckUndoRedoOf([&] { Release(to); });
    EXPECT_NE(feedback.cy, feedback.y0);
    // The edge is curved now, its curve through the pointer's local point.
    const CStageContent* content = Pos(a).Content();
    const COutlineGroup* g = CStagePos(content->list.next).Group();
    const COutlineCurvedEdge* curved = nullptr;
    for (CStagePos path = g->GetPathsBegin(); path != g->GetPathsEnd(); ++path)
        for (COutlineEdge* e = path.PathHead()->pathNext; e != path.PathHead(); e = e->pathNext)
            if (e->kind == kEdgeCurved) curved = static_cast<COutlineCurvedEdge*>(e);
    ASSERT_NE(curved, nullptr);
    QuadCurve c{curved->start->x, curved->start->y, curved->control->x,
                curved->control->y, curved->end->x, curved->end->y};
    IntPoint local{500, -400};
    double t = 0;
    EXPECT_LT(QuadCurveNearestPoint(local, c, t), 30.0);
}

TEST_F(ReshapeToolTest, VertexWinsOverEdgeAndTheMoverMovesOffOutline) {
    const QPoint corner = LocalToView(a, 2000, 0) + QPoint(1, 1);
    CReshapeHit hit = Reshape().GetHandler().HitTest({corner.x() * 20, corner.y() * 20});
    EXPECT_EQ(hit.mode, CReshapeHit::kVertex);
    const QPoint edge = LocalToView(a, 1500, 0);
    hit = Reshape().GetHandler().HitTest({edge.x() * 20, edge.y() * 20});
    EXPECT_EQ(hit.mode, CReshapeHit::kEdge);
    const QPoint inside = LocalToView(a, 1000, 500);
    CheckUndoRedoOf([&] { Drag(inside, inside + QPoint(10, 0)); });
    EXPECT_EQ(a->matrix.translateX, 100 * 20 + 200);
}

// ------------------------------------------------------------ motion paths

// A straight motion path of three anchors along y = 1000 twips.
class MotionPathTest : public TransformToolsTest {
protected:
    void SetUp() override {
        TransformToolsTest::SetUp();
        const std::int32_t points[][2] = {{1000, 1000}, {3000, 1000}, {5000, 1000}};
        for (const auto& p : points) {
            auto* node = new CPointList::Node;
            node->x = p[0];
            node->y = p[1];
            node->kind = CPointList::kAnchor;
            path.InsertAfter(node, path.Last());
        }
        Editor().SetMotionPathSource([this](CStagePos, std::vector<CPointList*>& out) { out.push_back(&path); });
    }
    void TearDown() override {
        Editor().SetActivePath(nullptr);
        Editor().SetMotionPathSource({});
        TransformToolsTest::TearDown();
    }
    CPointList path;
};

TEST_F(MotionPathTest, ATransformDragOfAPathLeavesNoFeedbackBehind) {
    auto* tool = static_cast<CTransformTool*>(Editor().GetToolArray().GetAt(kToolTransform));
    const QPoint on = ToView(3000, 1000);
    Press(on);
    EXPECT_EQ(Editor().GetActivePath(), &path);
    MoveTo(on + QPoint(10, 10));
    EXPECT_TRUE(tool->IsPathDragging());
    const int paints = Editor().GetPaintCount();
    Release(on + QPoint(10, 10));
    EXPECT_FALSE(tool->IsPathDragging());
    EXPECT_GT(Editor().GetPaintCount(), paints);
    EXPECT_FALSE(Manager().CanUndo());
}

TEST_F(MotionPathTest, AReshapeDragOfAPathPointLeavesNoFeedbackBehind) {
    Editor().SetTool(kToolReshape, false);
    const QPoint on = ToView(3000, 1000);
    Click(on);  // makes the path the active one
    ASSERT_EQ(Editor().GetActivePath(), &path);
    Press(on);
    MoveTo(on + QPoint(0, 10));
    EXPECT_TRUE(Reshape().IsPathFeedbackShown());
    const int paints = Editor().GetPaintCount();
    Release(on + QPoint(0, 10));
    EXPECT_FALSE(Reshape().IsPathFeedbackShown());
    EXPECT_GT(Editor().GetPaintCount(), paints);
    EXPECT_EQ(path.First()->next->y, 1000);  // the path itself stays
    // Esc during the drag ends the same way.
    Press(on);
    MoveTo(on + QPoint(0, 10));
    QTest::keyClick(wnd.get(), Qt::Key_Escape);
    EXPECT_FALSE(Reshape().IsPathFeedbackShown());
    Release(on + QPoint(0, 10));
    EXPECT_FALSE(Manager().CanUndo());
}

}  // namespace

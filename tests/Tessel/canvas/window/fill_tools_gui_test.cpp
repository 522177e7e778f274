// The ink bottle, the paint bucket and the fill transform tool driven by
// mouse events on the design canvas offscreen over a real document: the
// shape's styles and fill matrices are read from the document, and undo and
// redo give back the same saved bytes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cmath>

#include "Tessel/canvas/canvas_support.h"
#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editor/fill_tools.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/shape_drawing.h"
#include "Tessel/model/elements/shape_element.h"

#include "canvas_events.h"
#include "support/deadline.h"

namespace {

using canvas_events::App;
using canvas_events::SendMouse;

// The fill styles of a shape, wherever its records keep them.
std::vector<const CFillStyle*> FillStyles(const CShapeElement* shape) {
    std::vector<const CFillStyle*> out;
    for (const auto& f : shape->fillStyles) out.push_back(f.get());
    for (const auto& r : shape->records)
        if (r->kind == CShapeRecord::kStyleChange)
            for (const auto& f : static_cast<const CStyleChangeRecord*>(r.get())->newFillStyles) out.push_back(f.get());
    return out;
}

std::vector<const CLineStyle*> LineStyles(const CShapeElement* shape) {
    std::vector<const CLineStyle*> out;
    for (const auto& l : shape->lineStyles) out.push_back(l.get());
    for (const auto& r : shape->records)
        if (r->kind == CShapeRecord::kStyleChange)
            for (const auto& l : static_cast<const CStyleChangeRecord*>(r.get())->newLineStyles) out.push_back(l.get());
    return out;
}

class FillToolsGuiTest : public edit_test::EditTest {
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
        // A 200 x 100 pixel rectangle at the stage pixel (50, 40).
        shape = NewShape(4000, 2000);
        instance = AddInstance(shape, 1000, "box");
        instance->matrix.translateY = 800;
        RefreshCurrentScene(false);
        // The shape as the stage stores it back, so that an edit and its undo
        // compare like with like.
        StoreDrawingInShape(GetElementOutline(shape), shape);
        RefreshCurrentScene(false);
    }
    void TearDown() override {
        wnd.reset();
        SetMessageSink(nullptr);
        SetCanvasWindows(nullptr);
        EditTest::TearDown();
    }
    QWidget* View() const { return wnd->viewport(); }
    CStageEditor& Editor() { return GetStageEditor(); }
    // The viewport pixel of a point in the shape's own twips.
    QPoint ToView(std::int32_t x, std::int32_t y) {
        x += instance->matrix.translateX;
        y += instance->matrix.translateY;
        Editor().StageToView(x, y);
        return QPoint(x / 20, y / 20);
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        SendMouse(View(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        const QPoint half = (from + to) / 2;
        SendMouse(View(), QEvent::MouseMove, half, Qt::NoButton, Qt::LeftButton, modifiers);
        SendMouse(View(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        SendMouse(View(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void Click(QPoint at) {
        SendMouse(View(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        SendMouse(View(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // The shape the instance places now (an edit may give it a new one).
    const CShapeElement* Shape() const { return static_cast<const CShapeElement*>(instance->element); }
    const CFillStyle* Fill() const {
        const auto fills = FillStyles(Shape());
        return fills.empty() ? nullptr : fills.front();
    }
    CRenderLinearGradient* NewLinear() {
        auto* g = new CRenderLinearGradient();
        g->AddStop(CColor(0xFFFF0000u), 0);
        g->AddStop(CColor(0xFF0000FFu), 255);
        return g;
    }

    canvas_test::RecordingCanvasWindows canvas;
    canvas_test::RecordingMessages messages;
    std::unique_ptr<CDesignWnd> wnd;
    CShapeElement* shape = nullptr;
    CInstance* instance = nullptr;
};

TEST_F(FillToolsGuiTest, PaintBucketDragLaysTheGradientOutAsOneStep) {
    CRef<CRenderFill> linear(NewLinear());
    Editor().SetFillStyle(linear.Get());
    Editor().SetTool(kToolGradient, true);
    CheckUndoRedoOf([&] { Drag(ToView(1000, 1000), ToView(3000, 1000)); });
    ASSERT_NE(Fill(), nullptr);
    EXPECT_EQ(Fill()->type, CFillStyle::kLinearGradient);
    ASSERT_NE(Fill()->gradient, nullptr);
    ASSERT_EQ(Fill()->gradient->records.size(), 2u);
    EXPECT_EQ(Fill()->gradient->records[0]->color, CRGBA(255, 0, 0));
    EXPECT_EQ(Fill()->gradient->records[1]->color, CRGBA(0, 0, 255));
    // The ramp runs from the press to the release (2000 twips along x).
    const CMatrix& m = Fill()->gradientMatrix;
    EXPECT_NEAR(m.scaleX, 2000.0 / 32768, 1e-4);
    EXPECT_NEAR(m.rotateSkew0, 0.0, 1e-6);
    EXPECT_NEAR(m.translateX, 2000, 20);
    EXPECT_NEAR(m.translateY, 1000, 20);
    // A click elsewhere with a solid fill fills the region, fitted.
    Editor().SetFillStyle(new CRenderSolidFill(0xFF00FF00u));
    CheckUndoRedoOf([&] { Click(ToView(500, 500)); });
    EXPECT_EQ(Fill()->type, CFillStyle::kSolid);
    EXPECT_EQ(Fill()->color, CRGBA(0, 255, 0));
    EXPECT_TRUE(messages.Take().empty());
}

TEST_F(FillToolsGuiTest, InkBottleClickStrokesTheOutline) {
    auto* line = new CRenderLineStyle();
    line->SetWidth(100);
    line->SetColor(CColor(0, 0, 255, 255));
    Editor().SetLineStyle(line);
    Editor().SetTool(kToolInkBottle, true);
    // A click inside the region, off the edges, changes nothing.
    const auto before = Snapshot();
    Click(ToView(2000, 1000));
    EXPECT_EQ(Snapshot(), before);
    CheckUndoRedoOf([&] { Click(ToView(0, 1000)); });
    const auto lines = LineStyles(Shape());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front()->width, 100);
    EXPECT_EQ(lines.front()->color, CRGBA(0, 0, 255));
}

TEST_F(FillToolsGuiTest, FillTransformHandlesMoveTheGradientAndFollowUndo) {
    CRef<CRenderFill> linear(NewLinear());
    Editor().SetFillStyle(linear.Get());
    Editor().SetTool(kToolGradient, true);
    Drag(ToView(1000, 1000), ToView(3000, 1000));
    ASSERT_EQ(Fill()->type, CFillStyle::kLinearGradient);
    const CMatrix laidOut = Fill()->gradientMatrix;

    Editor().SetTool(kToolFillTransform, true);
    auto* tool = static_cast<CFillTransformTool*>(Editor().GetCurrentTool());
    Click(ToView(2000, 1500));
    ASSERT_EQ(tool->GetActiveIndex(), 0);
    auto* handles = static_cast<CLinearGradientHandles*>(tool->GetActiveEditor());
    // The handles are drawn over the stage image.
    const QImage shot = View()->grab().toImage();
    const CTwipsPoint a = handles->GetA();
    const QPoint aView = ToView(a.x, a.y);
    EXPECT_NE(QColor(shot.pixel(aView)).rgb() & 0xFFFFFF, QColor(shot.pixel(aView + QPoint(0, 8))).rgb() & 0xFFFFFF);
    // The middle handle moves the gradient along its axis only.
    const CTwipsPoint m = handles->GetM();
    CheckUndoRedoOf([&] { Drag(ToView(m.x, m.y), ToView(m.x + 400, m.y + 600)); });
    EXPECT_NEAR(Fill()->gradientMatrix.translateX, laidOut.translateX + 400, 25);
    EXPECT_NEAR(Fill()->gradientMatrix.translateY, laidOut.translateY, 1);
    // The end handle with Shift stretches the ramp without turning it.
    handles->ComputeHandlePoints();
    const CTwipsPoint end = handles->GetB();
    const CTwipsPoint mid = handles->GetM();
    CheckUndoRedoOf(
        [&] { Drag(ToView(end.x, end.y), ToView(mid.x + 2 * (end.x - mid.x), end.y), Qt::ShiftModifier); });
    EXPECT_NEAR(Fill()->gradientMatrix.scaleX, laidOut.scaleX * 2, laidOut.scaleX * 0.05);
    EXPECT_NEAR(Fill()->gradientMatrix.rotateSkew0, 0.0, 1e-6);
    // After an undo the handles come from the fill as it is again.
    ASSERT_TRUE(Manager().Undo());
    View()->grab();
    handles->ComputeHandlePoints();
    EXPECT_EQ(handles->GetB(), end);
    // Undoing the fill that was laid out rebuilds the shape: the handles
    // leave with it instead of drawing from what is gone.
    ASSERT_TRUE(Manager().UndoSteps(2) == 2);
    View()->grab();
    EXPECT_EQ(tool->GetActiveIndex(), -1);
    EXPECT_EQ(Fill()->type, CFillStyle::kSolid);
    EXPECT_TRUE(messages.Take().empty());
}

}  // namespace

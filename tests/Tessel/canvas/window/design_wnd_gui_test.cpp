// The design canvas driven by events offscreen over a real document: view
// reset, scroll bars and wheel, arrow keys, guides, the mouse chains, hover
// tips, Tab, drops, the option bar and the rulers; edits are checked
// against the saved document through undo and redo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <fstream>

#include "Tessel/canvas/canvas_support.h"
#include "Tessel/canvas/window/cursor_library.h"
#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/canvas/window/dlg_design_option.h"
#include "Tessel/canvas/window/dlg_select_backgrnd_pos.h"
#include "Tessel/canvas/window/rule_wnd.h"
#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/guide_commands.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/core/resource_search.h"
#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/drawing/drawing.h"
#include "Tessel/ui/resources/resource_thumb_list.h"
#include "canvas_events.h"
#include "support/deadline.h"

namespace {

using canvas_events::App;
using canvas_events::Key;
using canvas_events::SendMouse;

// Each test gets a shown canvas window over the document that EditTest sets up, with recorders
// standing in for the surrounding windows and the message sink. Mouse events go to the viewport,
// through View(), while keys go to the window itself. Stage lengths are in twentieths of a pixel,
// hence the factor 20 all through the tests.
class DesignWndTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        // A widget can't be built before the QApplication exists, so this comes first.
        App();
        EditTest::SetUp();
        InstallEditCommandHooks();
        // Both recorders are in place before the window is built, so calls made while it is
        // constructed or shown are recorded too.
        SetCanvasWindows(&canvas);
        SetMessageSink(&messages);
        wnd = std::make_unique<CDesignWnd>();
        wnd->resize(640, 480);
        wnd->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get(), test_support::ScaledMs(5000)));
        wnd->ResetView();
        // Nudge timing reads the fixture's counter instead of real time, so a test makes a pause
        // by adding to it and never has to wait.
        wnd->GetNudgeAccelerator().SetClock([this] { return now; });
    }
    void TearDown() override {
        // The window goes first, while the recorders and the document are still there for its
        // destructor. The global pointers are cleared next, since they point at members that die
        // with the fixture.
        wnd.reset();
        SetMessageSink(nullptr);
        SetCanvasWindows(nullptr);
        EditTest::TearDown();
    }
    QWidget* View() const { return wnd->viewport(); }
    CStageEditor& Editor() { return GetStageEditor(); }
    // An instance of a 100 x 50 pixel rectangle at the stage point (x, y) in
    // pixels, the stage rebuilt.
    CInstance* Place(const std::string& name, int x, int y) {
        // Every instance in a test shares this one shape element, 2000 x 1000 twentieths or 100 x
        // 50 pixels. The hover test relies on that: two instances count as the same element.
        if (!m_shape) m_shape = NewShape(2000, 1000);
        CInstance* instance = AddInstance(m_shape, x * 20, name);
        // AddInstance is given only the x offset, so y is written straight into the matrix and the
        // scene has to be refreshed before the instance can be hit or drawn at its place.
        instance->matrix.translateY = y * 20;
        RefreshCurrentScene(false);
        return instance;
    }
    // The viewport pixel of a stage point in pixels.
    QPoint ToView(int x, int y) {
        // StageToView converts the two values in place. The division back to pixels drops any
        // fraction, which is why tests that compare positions allow a pixel of difference.
        std::int32_t vx = x * 20, vy = y * 20;
        Editor().StageToView(vx, vy);
        return QPoint(vx / 20, vy / 20);
    }
    CViewState ViewState() {
        CViewState state;
        Editor().GetViewState(state);
        return state;
    }

    canvas_test::RecordingCanvasWindows canvas;
    canvas_test::RecordingMessages messages;
    std::unique_ptr<CDesignWnd> wnd;
    // Stands still unless a test adds to it, so keys sent without a change of it arrive at the
    // same moment.
    std::uint32_t now = 5000;

private:
    // Null until the first Place. The framework builds a new fixture for each test, so no shape is
    // carried from one test's document to the next.
    CShapeElement* m_shape = nullptr;
};

TEST_F(DesignWndTest, ResetShowsTheStageCentredAt100WithTheTransformTool) {
    EXPECT_TRUE(wnd->IsViewBound());
    EXPECT_EQ(Editor().GetCanvasWindow(), wnd.get());
    EXPECT_EQ(Editor().GetViewSize(), (CPixelSize{View()->width(), View()->height()}));
    EXPECT_EQ(Editor().GetZoomPercent(), 100);
    EXPECT_EQ(Editor().GetCurrentToolId(), kToolTransform);
    const CPixelSize stage = Editor().GetStageSize();
    const QPoint centre = ToView(stage.width / 2, stage.height / 2);
    EXPECT_NEAR(centre.x(), View()->width() / 2, 1);
    EXPECT_NEAR(centre.y(), View()->height() / 2, 1);
    // The slider holds a position in the zoom table, not a percentage: position 9 is 100%.
    EXPECT_EQ(wnd->GetOptionBar()->GetSlider()->value(), 9);
    EXPECT_EQ(wnd->GetOptionBar()->GetLabelText(), "100%");
    // The view size follows the window.
    wnd->resize(700, 500);
    // Lets events still pending from the resize run before the sizes are compared.
    QApplication::processEvents();
    EXPECT_EQ(Editor().GetViewSize(), (CPixelSize{View()->width(), View()->height()}));
    // The canvas shows the stage: its middle is the stage's white.
    QImage shot = View()->grab().toImage();
    const QPoint middle = ToView(stage.width / 2, stage.height / 2);
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(QColor(shot.pixel(middle)).rgb() & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(DesignWndTest, ANewDocumentIsRenderedOnceWithItsStageWhereTheViewPutsIt) {
    // A new or opened document brings a new editor state and a stage of
    // its own size; the reset binds the window to it.
    NewDocument();
    // The state starts at the view's size: the reset makes no canvas anew.
    EXPECT_EQ(Editor().GetViewSize(), (CPixelSize{View()->width(), View()->height()}));
    // The address of the pixel buffer is kept to show later that the reset drew into the same
    // memory and allocated no new canvas.
    const std::uint32_t* pixels = Editor().GetCanvas().GetBitmap().pixels.data();
    Place("r", 10, 10);
    CPixelSize stage{200, 100};
    Editor().SetStageSize(stage, false);
    // Counted only after the rectangle and the stage size are set, so any renders those steps
    // cause are left out and the difference is the reset's own.
    const int renders = Editor().GetRenderCount();
    wnd->ResetView();
    EXPECT_EQ(Editor().GetRenderCount() - renders, 1);
    EXPECT_EQ(Editor().GetCanvas().GetBitmap().pixels.data(), pixels);
    EXPECT_EQ(Editor().GetScrollExtent(), (CPixelSize{3277, 3277}));
    // The one render is for the centred view: the stage's corner, the
    // rectangle and the work area around it lie where the view maps them.
    const QImage shot = View()->grab().toImage();
    const auto rgb = [&](QPoint p) { return shot.pixel(p) & 0xFFFFFFu; };
    const QPoint corner = ToView(0, 0);
    // A 200 pixel stage centred in the viewport starts at half of what is left over: a 600 pixel
    // view would put the corner at 200.
    EXPECT_NEAR(corner.x(), (View()->width() - stage.width) / 2, 1);
    EXPECT_EQ(rgb(ToView(5, 5)), 0xFFFFFFu);
    // The rectangle covers (10, 10) to (110, 60), so (60, 35) is its middle. (5, 5) is on the
    // stage but outside the rectangle, and (-5, -5) is off the stage in the work area.
    EXPECT_NE(rgb(ToView(60, 35)), 0xFFFFFFu);
    EXPECT_NE(rgb(ToView(-5, -5)), 0xFFFFFFu);
}

TEST_F(DesignWndTest, TheStageIsPaintedFromTheCanvasMemoryItself) {
    // Reads the address afresh at each call, because a resize may move the canvas to other memory.
    auto canvasBits = [&] { return reinterpret_cast<const uchar*>(Editor().GetCanvas().GetBitmap().pixels.data()); };
    // Grabbing paints the viewport, so the image looked at next is the one used for the current
    // canvas.
    const QImage first = View()->grab().toImage();
    const QImage& shown = wnd->GetCanvasImage();
    EXPECT_EQ(shown.constBits(), canvasBits());
    EXPECT_EQ(shown.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown.size(), View()->size());
    // Opaque everywhere, and what the window shows is the canvas as it lies.
    for (const QPoint p : {QPoint(0, 0), QPoint(shown.width() - 1, shown.height() - 1), shown.rect().center()}) {
        EXPECT_EQ(qAlpha(shown.pixel(p)), 255);
        EXPECT_EQ(first.pixel(p), shown.pixel(p));
    }
    // Painting again reuses the wrap; a resize makes it anew over the new memory.
    const qint64 key = shown.cacheKey();
    View()->grab();
    // A QImage's cache key changes when it is replaced or its contents are modified through it, so
    // an equal key means the second paint built no new wrap.
    EXPECT_EQ(wnd->GetCanvasImage().cacheKey(), key);
    wnd->resize(640, 420);
    QApplication::processEvents();
    View()->grab();
    // After the resize the address is compared with the canvas's present buffer, since a wrap kept
    // from before would point at the old memory.
    EXPECT_EQ(wnd->GetCanvasImage().constBits(), canvasBits());
    EXPECT_EQ(wnd->GetCanvasImage().size(), View()->size());
}

TEST_F(DesignWndTest, ScrollRequestsAndWheelMoveBarAndView) {
    // Enlarging the stage gives both bars a range to move in, and starting them away from zero
    // leaves room for the steps back.
    Editor().SetZoomCentered(400);
    QScrollBar* vertical = wnd->verticalScrollBar();
    QScrollBar* horizontal = wnd->horizontalScrollBar();
    vertical->setValue(1000);
    horizontal->setValue(1000);
    // The rows run in order on the same bars, each starting where the earlier ones left off. The
    // thumb value matters only for kScrollThumbTrack, and the last two rows drive one bar to its
    // end and the other to its start.
    struct Row {
        bool vertical;
        int code;
        int thumb;
    } rows[] = {{true, kScrollLineDown, 0}, {true, kScrollLineUp, 0},       {false, kScrollLineDown, 0},
                {false, kScrollPageUp, 0},  {true, kScrollPageDown, 0},     {false, kScrollThumbTrack, 700},
                {true, kScrollEnd, 0},      {false, kScrollTop, 0}};
    for (const Row& row : rows) {
        QScrollBar* bar = row.vertical ? vertical : horizontal;
        CScrollBarInfo info;
        wnd->GetScrollBar(row.vertical, info);
        // Worked out from the bar's state before the scroll, as OnScroll changes it. When
        // ScrollTarget gives no value, the bar is expected to stay where it is.
        const int expected = ScrollTarget(row.code, info, row.thumb).value_or(info.position);
        const CViewState view = ViewState();
        wnd->OnScroll(row.vertical, row.code, row.thumb);
        EXPECT_EQ(bar->value(), expected) << row.code;
        const double moved = row.vertical ? ViewState().originY - view.originY : ViewState().originX - view.originX;
        // Within a pixel: at the range's ends the view's origin stops there.
        EXPECT_NEAR(moved, -20.0 * (expected - info.position), 20.0) << row.code;
    }
    // The wheel: two notches down, then less than a notch.
    const int before = vertical->value();
    // Qt counts 120 units to a notch, negative towards the user. So -240 is two notches down and
    // moves the bar by 100, or 50 a notch, while the later 60 is half a notch and moves nothing.
    QWheelEvent down(QPointF(10, 10), View()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -240), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View(), &down);
    EXPECT_EQ(vertical->value(), before + 100);
    QWheelEvent small(QPointF(10, 10), View()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 60), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View(), &small);
    EXPECT_EQ(vertical->value(), before + 100);
}

TEST_F(DesignWndTest, ArrowKeysNudgeTheSelectionOrScroll) {
    CInstance* ball = Place("ball", 50, 50);
    Select({ball});
    wnd->setFocus();
    const std::int32_t x0 = ball->matrix.translateX;
    CheckUndoRedoOf([&] { Key(wnd.get(), Qt::Key_Right); });
    // The check leaves the edit in force after its undo and redo, so the ball can be read here: a
    // first nudge is 20 twentieths, one whole pixel.
    EXPECT_EQ(ball->matrix.translateX, x0 + 20);
    now += 100;
    Key(wnd.get(), Qt::Key_Down);
    // The second key comes only 100 later on the test's clock, so the step has grown from 20 to 24
    // and y goes from 1000 to 1024.
    EXPECT_EQ(ball->matrix.translateY, 50 * 20 + 24);
    now += 1000;  // a pause starts the step again
    Key(wnd.get(), Qt::Key_Left);
    // Had the step gone on growing, Left would overshoot. Back at 20, it cancels the first Right
    // exactly.
    EXPECT_EQ(ball->matrix.translateX, x0);

    Select({});
    // At 400% the horizontal bar has somewhere to go. With nothing selected, one Right moves it by
    // 50, from 200 to 250, and the ball keeps its x.
    Editor().SetZoomCentered(400);
    wnd->horizontalScrollBar()->setValue(200);
    Key(wnd.get(), Qt::Key_Right);
    EXPECT_EQ(wnd->horizontalScrollBar()->value(), 250);
    Key(wnd.get(), Qt::Key_Up);
    EXPECT_EQ(ball->matrix.translateX, x0);
}

// Drags and nudges of the same object follow each other into one undo step,
// pauses or not; a move of another object in between keeps them apart.
TEST_F(DesignWndTest, ConsecutiveDragsAndNudgesOfTheSameObjectAreOneUndoStep) {
    CInstance* ball = Place("ball", 50, 50);
    CInstance* box = Place("box", 150, 150);
    Select({ball});
    wnd->setFocus();
    // Taken once both objects are placed and selected, so the later counts cover just the drags
    // and nudges.
    const std::size_t history = Manager().GetHistory().size();
    const std::int32_t x0 = ball->matrix.translateX;
    const auto drag = [&](CInstance* target, int dx) {
        // Inside the object wherever it stands.
        const QPoint from = ToView(target->matrix.translateX / 20 + 20, target->matrix.translateY / 20 + 20);
        SendMouse(View(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // A move carries no changed button, only the held one in the buttons mask, which is how Qt
        // reports a drag. Going halfway first gives the drag two moves, so a distance added up
        // wrongly between moves would show in the final position.
        SendMouse(View(), QEvent::MouseMove, from + QPoint(dx / 2, 0), Qt::NoButton, Qt::LeftButton);
        SendMouse(View(), QEvent::MouseMove, from + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
        SendMouse(View(), QEvent::MouseButtonRelease, from + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
    };
    drag(ball, 30);
    // At 100% a viewport pixel is a stage pixel, so 30 pixels of drag are 600 twentieths.
    ASSERT_EQ(ball->matrix.translateX, x0 + 30 * 20);
    drag(ball, 30);
    // The drag's start is worked out from the matrix at each call, so the second one takes hold of
    // the ball at its new place and adds its 600 to the first.
    ASSERT_EQ(ball->matrix.translateX, x0 + 60 * 20);
    now += 1000;
    Key(wnd.get(), Qt::Key_Right);
    now += 1000;
    Key(wnd.get(), Qt::Key_Right);
    // Two drags and two nudges, with pauses on the clock between them, add a single entry.
    EXPECT_EQ(Manager().GetHistory().size(), history + 1);
    const std::int32_t x1 = ball->matrix.translateX;
    EXPECT_GT(x1, x0 + 60 * 20);

    // The box in between: the next drag of the ball is a step of its own.
    const std::int32_t b0 = box->matrix.translateX;
    drag(box, 20);
    ASSERT_EQ(box->matrix.translateX, b0 + 20 * 20);
    drag(ball, 10);
    // The merged run, the box's drag and the ball's last drag make three entries. The last one
    // can't join the run, as the box's entry stands between them.
    EXPECT_EQ(Manager().GetHistory().size(), history + 3);

    // The undos come off in reverse: first only the ball's last 10 pixels, then the box's drag,
    // and last the whole merged run, which takes the ball back to where it was placed.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(ball->matrix.translateX, x1);
    EXPECT_EQ(box->matrix.translateX, b0 + 20 * 20);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(box->matrix.translateX, b0);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(ball->matrix.translateX, x0);
}

TEST_F(DesignWndTest, GuidesAreHitDraggedOffAndPutBackByUndo) {
    ASSERT_TRUE(Editor().AreRulersShown());
    const std::int32_t y = 100 * 20;
    // The guide's position is in twentieths, and true makes it horizontal: it turns up in the
    // scene's horizontalGuides below.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CAddGuideCommand>(y, true)));
    const QPoint on = ToView(120, 100) + QPoint(0, 2);  // within 3 pixels
    SendMouse(View(), QEvent::MouseMove, on, Qt::NoButton, Qt::NoButton);
    // A move with no button held is a plain hover, and the cursor shows that the guide has been
    // hit before anything is pressed.
    EXPECT_EQ(View()->cursor().shape(), Qt::SplitVCursor);

    CheckUndoRedoOf([&] {
        SendMouse(View(), QEvent::MouseButtonPress, on, Qt::LeftButton, Qt::LeftButton);
        SendMouse(View(), QEvent::MouseMove, on + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
        // The dragged line is given in viewport pixels and lies under the pointer itself. The 2
        // pixels between the press and the guide aren't kept as an offset.
        EXPECT_EQ(wnd->GetGuideLine(), on.y() + 30);
        // The pointer leaves through the bottom of the viewport, and letting go out there removes
        // the guide.
        SendMouse(View(), QEvent::MouseMove, QPoint(on.x(), View()->height() + 40), Qt::NoButton, Qt::LeftButton);
        SendMouse(View(), QEvent::MouseButtonRelease, QPoint(on.x(), View()->height() + 40), Qt::LeftButton,
                  Qt::NoButton);
    });
    EXPECT_FALSE(wnd->GetGuideLine());
    EXPECT_TRUE(Scene().horizontalGuides.empty());
    // The check ends with the removal redone, so one more undo is needed to bring the guide back.
    // The scene and the editor each hold a list of guides, and both must have it again.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Scene().horizontalGuides, std::vector<std::int32_t>{y});
    EXPECT_EQ(Editor().GetGuides().horizontal, std::vector<std::int32_t>{y});

    // Esc during a drag puts the guide back without a command.
    const std::size_t history = Manager().GetHistory().size();
    wnd->setFocus();
    SendMouse(View(), QEvent::MouseButtonPress, on, Qt::LeftButton, Qt::LeftButton);
    SendMouse(View(), QEvent::MouseMove, on + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
    Key(wnd.get(), Qt::Key_Escape);
    // The button is still down when Esc ends the drag, so its release arrives afterwards. It must
    // not finish the drag it no longer belongs to and add a command.
    SendMouse(View(), QEvent::MouseButtonRelease, on + QPoint(0, 30), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Editor().GetGuides().horizontal, std::vector<std::int32_t>{y});
    EXPECT_EQ(Manager().GetHistory().size(), history);
}

TEST_F(DesignWndTest, RightClickSwitchesToTransformThenSelectsForTheMenu) {
    CInstance* a = Place("a", 20, 20);
    CInstance* b = Place("b", 200, 150);
    // The pencil starts with nothing selected; a selection made while it is
    // current stays through the switch.
    Editor().SetTool(kToolPencil, true);
    Select({a});
    // b covers (200, 150) to (300, 200), so this point is 40 pixels in and 10 down.
    const QPoint onB = ToView(240, 160);
    SendMouse(View(), QEvent::MouseButtonPress, onB, Qt::RightButton, Qt::RightButton);
    SendMouse(View(), QEvent::MouseButtonRelease, onB, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(Editor().GetCurrentToolId(), kToolTransform);
    // The first right click is spent on leaving the pencil: it opens no menu and doesn't touch the
    // selection, even though it lands on b.
    EXPECT_FALSE(wnd->IsMenuAllowed());
    EXPECT_EQ(Selected(), std::vector<CInstance*>{a});

    SendMouse(View(), QEvent::MouseButtonPress, onB, Qt::RightButton, Qt::RightButton);
    // With the transform tool now current, the press itself selects what is under it and allows
    // the menu, before the context menu event is sent.
    EXPECT_TRUE(wnd->IsMenuAllowed());
    EXPECT_EQ(Selected(), std::vector<CInstance*>{b});
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, onB, View()->mapToGlobal(onB));
    QApplication::sendEvent(View(), &menuEvent);
    EXPECT_EQ(wnd->GetLastMenuId(), 300);
    // The menu can still be open when the event returns, so every top-level menu is closed before
    // the test goes on.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget)) menu->close();
    // The menu's canvas entries follow their update rules.
    QMenu* menu = wnd->BuildContextMenu(false);
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    EXPECT_TRUE(texts.contains("Set A&s Background...")) << texts.join("|").toStdString();
    EXPECT_TRUE(wnd->GetAction(CanvasCommandId::kSetAsBackground)->isEnabled());
    EXPECT_FALSE(wnd->GetAction(CanvasCommandId::kEmptyBackground)->isEnabled());
    // BuildContextMenu leaves the menu to its caller. It is deleted only after the checks that use
    // it.
    delete menu;
}

TEST_F(DesignWndTest, HoverTipsNameTheObject) {
    Place("Ball", 30, 30);
    Place("", 250, 30);
    // Ball covers (30, 30) to (130, 80), so the pointer is inside it.
    SendMouse(View(), QEvent::MouseMove, ToView(60, 40), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(wnd->GetTipText().toStdString(), "Shape: Ball");
    EXPECT_TRUE(wnd->GetTipRect().contains(ToView(60, 40)));
    // The same element elsewhere keeps the tip it has.
    SendMouse(View(), QEvent::MouseMove, ToView(280, 40), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(wnd->GetTipText().toStdString(), "Shape: Ball");
    // Moving onto the empty stage clears the tip. Only after that does the unnamed instance show
    // one of its own, which is the bare type without a colon or name.
    SendMouse(View(), QEvent::MouseMove, ToView(200, 250), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(wnd->GetTipText().toStdString(), "");
    SendMouse(View(), QEvent::MouseMove, ToView(280, 40), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(wnd->GetTipText().toStdString(), "Shape");
    // The ruler marks follow the pointer.
    const QPoint offset = wnd->GetRuleWnd()->GetCanvasOffset();
    // The marks are in the ruler window's coordinates, so the canvas offset is added to the
    // viewport position.
    EXPECT_EQ(wnd->GetRuleWnd()->GetMarkX1(), ToView(280, 40).x() + offset.x());
    EXPECT_EQ(wnd->GetRuleWnd()->GetMarkY1(), ToView(280, 40).y() + offset.y());
    EXPECT_EQ(wnd->GetRuleWnd()->GetMarkX2(), wnd->GetRuleWnd()->GetMarkX1());
}

TEST_F(DesignWndTest, TabAndShiftTabWalkTheObjects) {
    Place("a", 10, 10);
    Place("b", 150, 10);
    Place("c", 250, 10);
    wnd->setFocus();
    // Gives an empty string when nothing is selected, so a lost selection fails the comparison
    // instead of reading past an empty list.
    const auto selected = [&] { return Selected().empty() ? std::string() : Selected()[0]->name; };
    Key(wnd.get(), Qt::Key_Tab);
    EXPECT_EQ(selected(), "a");
    Key(wnd.get(), Qt::Key_Tab);
    EXPECT_EQ(selected(), "b");
    // Qt turns Shift+Tab into a key of its own, Key_Backtab, so that is what has to be sent to
    // walk backwards.
    Key(wnd.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(selected(), "a");
    Key(wnd.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    // Stepping back from the first object wraps round to the last.
    EXPECT_EQ(selected(), "c");
    // Tab normally hands the focus to the next widget. The window has to keep it, or the next Tab
    // would go elsewhere.
    EXPECT_TRUE(wnd->hasFocus());
}

TEST_F(DesignWndTest, DroppedFilesAreInsertedAsOneStepAndDocumentsStartTheProgram) {
    Place("a", 10, 10);
    // A 2 x 2 24-bit picture.
    const unsigned char bitmap[] = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0,
        0, 0, 16, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0};
    const auto picture = Folder() / "dot.bmp";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before it is dropped.
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(bitmap), sizeof bitmap);
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(View(), &enter);
        // An ASSERT in a lambda leaves only the lambda, not the test, so the checks after the drop
        // still run if this fails.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(View(), &event);
        // The files go in once the drop event has returned.
        QCoreApplication::processEvents();
    };
    const std::size_t before = Scene().instances.size();
    CheckUndoRedoOf([&] {
        // One picture, one document and one web address. Only the local picture becomes an
        // instance, so the scene grows by one.
        drop({QUrl::fromLocalFile(QString::fromStdString(picture.string())),
              QUrl::fromLocalFile(QStringLiteral("/tmp/other document.zva")), QUrl(QStringLiteral("https://x/y.png"))});
    });
    EXPECT_EQ(Scene().instances.size(), before + 1);
    // The document is started once and the path with its space arrives whole. Undoing and redoing
    // the insertion doesn't start it again.
    EXPECT_EQ(canvas.Take(), std::vector<std::string>{"start [/tmp/other document.zva]"});
}

// A thumbnail of the resource view dragged onto the canvas: a press and a
// move past the drag distance start the view's drag of the file, and its
// payload dropped on the canvas places the picture as one step, the image
// in the library.
TEST_F(DesignWndTest, AThumbnailDraggedFromTheResourceViewBecomesAnInstance) {
    const auto folder = Folder() / "pictures";
    std::filesystem::create_directories(folder);
    const QString picture = QString::fromStdString((folder / "blue.png").string());
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(picture, "PNG"));

    // The folder holds just the picture saved above, so the list has one item and index 0 is sure
    // to be it.
    CResourceThumbListCtrl list(kResourceAll);
    list.SetDragAndApply(true);
    list.LoadFolder(folder.string());
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, test_support::ScaledMs(5000)));
    ASSERT_EQ(list.GetItemCount(), 1);
    QStringList started;
    // Keeps the paths the view announces for its drag. The drop is then played by hand with the
    // view's own payload, so it needs no drag run by the system.
    QObject::connect(&list, &CResourceThumbListCtrl::dragStarted, &list,
                     [&](const QStringList& paths) { started = paths; });
    const QPoint from = list.GetItemRect(0).center();
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, from);
    // Three times Qt's start distance is well past the point where a press turns into a drag.
    QTest::mouseMove(list.viewport(), from + QPoint(QApplication::startDragDistance() * 3, 0));
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, from + QPoint(QApplication::startDragDistance() * 3, 0));
    ASSERT_EQ(started, QStringList{picture});
    // The caller owns the payload, and the same object has to live through the enter, move and
    // drop events, which only point to it.
    std::unique_ptr<QMimeData> data(list.MakeDragData(0));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(picture)});

    // Collects the library's image elements by type and passes over null entries.
    const auto images = [&] {
        std::vector<const CImageElement*> out;
        for (const auto& [element, count] : Symbols().GetCounts())
            if (element && element->typeCode == ElementType::kImage) out.push_back(static_cast<CImageElement*>(element));
        return out;
    };
    const std::size_t instances = Scene().instances.size();
    ASSERT_TRUE(images().empty());
    const QPoint at = ToView(120, 90);
    CheckUndoRedoOf([&] {
        // A real drag delivers enter, move and drop in this order, and a refused enter or move
        // would keep the drop from coming, so each must be accepted.
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(View(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(View(), &move);
        ASSERT_TRUE(move.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(View(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        // The insertion waits for the event loop. Running it inside the checked action puts the
        // edit in place before the document is compared.
        QCoreApplication::processEvents();
    });
    // The picture is placed as a shape filled with the image, which the
    // library now holds.
    ASSERT_EQ(Scene().instances.size(), instances + 1);
    // A new instance goes to the back of the scene's list, so the last one is the dropped picture.
    const CElement* element = GetInstanceElement(Scene().instances.back().get());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->typeCode, ElementType::kShape);
    // There is exactly one image even after the undo and redo of the check, so redoing the drop
    // adds no second copy.
    ASSERT_EQ(images().size(), 1u);
    EXPECT_EQ(images().front()->format, CImageElement::kFormatPng);
}

TEST_F(DesignWndTest, OptionBarZoomsByTableAndFollowsTheHand) {
    CDlgDesignOption* bar = wnd->GetOptionBar();
    QSlider* slider = bar->GetSlider();
    // Positions stand for fixed percentages: 11 is 200%, 10 is 150% and 9 is 100%. A zoom button
    // moves one position, so zooming out from 11 gives 150%.
    slider->setValue(11);
    EXPECT_EQ(Editor().GetZoomPercent(), 200);
    EXPECT_EQ(bar->GetLabelText(), "200%");
    QTest::mouseClick(bar->GetButton(CDlgDesignOption::kZoomOutId), Qt::LeftButton);
    EXPECT_EQ(Editor().GetZoomPercent(), 150);
    // 18 is the last position, 1000%, and 0 the first, 10%. At either end the button that would go
    // further changes nothing.
    slider->setValue(18);
    QTest::mouseClick(bar->GetButton(CDlgDesignOption::kZoomInId), Qt::LeftButton);
    EXPECT_EQ(slider->value(), 18);
    EXPECT_EQ(Editor().GetZoomPercent(), 1000);
    slider->setValue(0);
    QTest::mouseClick(bar->GetButton(CDlgDesignOption::kZoomOutId), Qt::LeftButton);
    EXPECT_EQ(Editor().GetZoomPercent(), 10);

    QTest::mouseClick(bar->GetButton(CDlgDesignOption::kFitWindowId), Qt::LeftButton);
    const CPixelSize stage = Editor().GetStageSize();
    const int fit = FitWindowPercent(View()->width(), View()->height(), stage.width, stage.height);
    EXPECT_EQ(Editor().GetZoomPercent(), fit);
    // The fitting percentage needn't be in the table. The zoom and the label take it exactly,
    // while the slider can only go to the nearest position.
    EXPECT_EQ(slider->value(), NearestZoomPosition(fit));
    EXPECT_EQ(bar->GetLabelText(), QStringLiteral("%1%").arg(fit));
    QTest::mouseClick(bar->GetButton(CDlgDesignOption::kZoom100Id), Qt::LeftButton);
    EXPECT_EQ(Editor().GetZoomPercent(), 100);
    EXPECT_EQ(slider->value(), 9);

    QAbstractButton* hand = bar->GetButton(CDlgDesignOption::kHandId);
    QTest::mouseClick(hand, Qt::LeftButton);
    EXPECT_EQ(Editor().GetCurrentToolId(), kToolHand);
    EXPECT_TRUE(hand->isChecked());
    Editor().SetTool(kToolTransform, true);  // elsewhere, with notification
    EXPECT_FALSE(hand->isChecked());
    Editor().SetTool(kToolHand, false);  // no notification: the idle update
    // SetTool without notification doesn't tell the bar, so its button is brought up to date by
    // calling the update by hand.
    bar->OnToolPropSet();
    EXPECT_TRUE(hand->isChecked());
}

TEST_F(DesignWndTest, RulersArePaintedOnceByTheEventLoopAfterViewChangesThatPaintNothing) {
    CRuleWnd* rulers = wnd->GetRuleWnd();
    // Paints left over from showing the window are worked off first, or they would be counted
    // below.
    QApplication::processEvents();
    // Paints of the strips (the canvas's own paints reach the window under it).
    const int t = rulers->GetThickness();
    struct Counter : QObject {
        QRegion strips;
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            // Adds one for a paint event whose region touches a strip and nothing for other
            // events. Returning false passes the event on, so the rulers still paint as usual.
            paints += event->type() == QEvent::Paint && static_cast<QPaintEvent*>(event)->region().intersects(strips);
            return false;
        }
    } counter;
    // The top strip and the left strip, each as thick as the rulers, joined into one region.
    counter.strips = QRegion(0, 0, rulers->width(), t) + QRegion(0, 0, t, rulers->height());
    rulers->installEventFilter(&counter);
    // A new view (as a document's open brings) fires the view's signal for
    // its size, its origin and its tool; none paints the rulers there and
    // then, nor does a change of zoom that repaints nothing.
    wnd->ResetView();
    CViewState view;
    Editor().GetViewState(view);
    view.scale = 4;
    Editor().SetViewState(&view, false);
    EXPECT_EQ(counter.paints, 0);
    // What the rulers show is drawn for the view as it is now.
    const int stepAt400 = rulers->GetTickStep();
    view.scale = 1;
    Editor().SetViewState(&view, false);
    EXPECT_GT(rulers->GetTickStep(), stepAt400);
    QApplication::processEvents();
    // Qt merges the update requests that pile up before the event loop runs, so the reset and both
    // zoom changes end in one paint.
    EXPECT_EQ(counter.paints, 1);
}

TEST_F(DesignWndTest, RulersFollowZoomAndScrollAndMakeGuides) {
    CRuleWnd* rulers = wnd->GetRuleWnd();
    const int stepAt100 = rulers->GetTickStep();
    Editor().SetZoomCentered(400);
    // At a higher zoom a stage pixel takes more room on the screen, so the ticks can stand for
    // smaller steps.
    EXPECT_LT(rulers->GetTickStep(), stepAt100);
    const std::vector<int> labels = rulers->GetTopLabels();
    ASSERT_FALSE(labels.empty());
    wnd->horizontalScrollBar()->setValue(wnd->horizontalScrollBar()->value() + 200);
    EXPECT_NE(rulers->GetTopLabels(), labels);
    Editor().SetZoomCentered(100);

    // From the top ruler onto the canvas: a horizontal guide under the pointer.
    const QPoint offset = rulers->GetCanvasOffset();
    // Half the canvas offset down is within the top ruler, above the canvas.
    const QPoint press(offset.x() + 50, offset.y() / 2);
    const QPoint release(offset.x() + 50, offset.y() + 120);
    // The release is 120 pixels below the canvas's top, and ViewToStage turns that in place into
    // the stage position the new guide should have. x is there only because the call converts
    // both.
    std::int32_t x = 0, y = 120 * 20;
    Editor().ViewToStage(x, y);
    CheckUndoRedoOf([&] {
        SendMouse(rulers, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        SendMouse(rulers, QEvent::MouseMove, release, Qt::NoButton, Qt::LeftButton);
        // The line is given in viewport pixels, so it is 120 although the ruler window gets the
        // events in its own coordinates.
        EXPECT_EQ(wnd->GetGuideLine(), 120);
        SendMouse(rulers, QEvent::MouseButtonRelease, release, Qt::LeftButton, Qt::NoButton);
    });
    EXPECT_EQ(Scene().horizontalGuides, std::vector<std::int32_t>{y});
    // Released over the ruler itself: nothing.
    const std::size_t history = Manager().GetHistory().size();
    SendMouse(rulers, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    SendMouse(rulers, QEvent::MouseMove, press + QPoint(5, 0), Qt::NoButton, Qt::LeftButton);
    // The pointer never reaches the canvas, so letting go makes no guide and adds nothing to the
    // history.
    SendMouse(rulers, QEvent::MouseButtonRelease, QPoint(press.x() + 5, -3), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Manager().GetHistory().size(), history);
}

TEST(QtCursorLibrary, CursorsComeFromTheLibraryOnceOrNotAtAll) {
    App();
    CQtCursorLibrary library(BRINDLE_LIBRARY);
    const auto* pen = static_cast<const QCursor*>(library.LoadCursor(104));
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(pen->hotSpot(), QPoint(3, 28));
    // The same pointer comes back, so the cursor is loaded once and then kept by the library.
    EXPECT_EQ(library.LoadCursor(104), pen);
    // The ids run from 102 to 140 without a gap, and 141 is the first beyond them.
    for (int id = 102; id <= 140; ++id) EXPECT_NE(library.LoadCursor(id), nullptr) << id;
    EXPECT_EQ(library.LoadCursor(141), nullptr);
    // Missing, every cursor is null and a tool declines to set one.
    CQtCursorLibrary missing("/nonexistent/libBrindle.so");
    EXPECT_EQ(missing.LoadCursor(104), nullptr);
    CStageEditor editor;
    editor.SetProfile(nullptr);
    // The library is set before the state is created, and the state is destroyed before another
    // library is put in. Both libraries are declared ahead of the editor, so they outlive it.
    editor.SetCursorLibrary(&missing);
    editor.CreateState();
    EXPECT_EQ(editor.GetCursor(102), nullptr);
    editor.DestroyState();
    editor.SetCursorLibrary(&library);
    editor.CreateState();
    // The editor hands out the library's own cursor and not a copy of it.
    EXPECT_EQ(editor.GetCursor(104), pen);
    editor.DestroyState();
}

TEST(SelectBackgroundPosition, ListsTheModesAndKeepsTheChoice) {
    App();
    CDlgSelectBackgrndPos none(-1);
    EXPECT_EQ(none.GetList()->count(), 7);
    EXPECT_EQ(none.GetList()->currentIndex(), -1);
    // -1 means no mode is chosen, and accepting the dialog without picking one keeps it.
    none.accept();
    EXPECT_EQ(none.GetMode(), -1);
    CDlgSelectBackgrndPos chosen(3);
    EXPECT_EQ(chosen.GetList()->currentText(), "Top Right");
    // The mode is the index in the list, so choosing entry 1 and accepting changes the mode from 3
    // to 1.
    chosen.GetList()->setCurrentIndex(1);
    chosen.accept();
    EXPECT_EQ(chosen.GetMode(), 1);
}

}  // namespace

namespace {
// A minimal host that reports a main window. It gives 0 for every system colour and ignores the
// work area colour, so the colours expected below are taken from the skin's own table.
class MainWindowSkinHost : public ISkinHost {
public:
    std::uint32_t GetSystemColor(SystemColor) override { return 0; }
    bool HasMainWindow() override { return true; }
    void SetWorkAreaColor(std::uint32_t) override {}
};
}  // namespace

TEST_F(DesignWndTest, OptionBarButtonsShowPicturesAndTheBarFollowsTheSkin) {
    CDlgDesignOption* bar = wnd->GetOptionBar();
    const struct {
        int id;
        int picture;
    } buttons[] = {{CDlgDesignOption::kHandId, 499},    {CDlgDesignOption::kZoom100Id, 500},
                   {CDlgDesignOption::kFitWindowId, 501}, {CDlgDesignOption::kZoomInId, 502},
                   {CDlgDesignOption::kZoomOutId, 503}};
    for (const auto& b : buttons) {
        // The zoom buttons are flat strip buttons: three frames of the strip,
        // the first while nothing happens to them.
        if (auto* strip = qobject_cast<CToolbarBitmapButton*>(bar->GetButton(b.id))) {
            EXPECT_EQ(strip->GetBitmapId(), b.picture) << b.id;
            EXPECT_EQ(strip->GetFrameCount(), 3) << b.id;
            EXPECT_EQ(strip->GetShownFrame(), 0) << b.id;
            // The mask leaves just the two flags in question, so other style bits can't make the
            // comparison fail.
            EXPECT_EQ(strip->GetFlatStyle() & (kFlatStyleOwnHot | kFlatStyleOwnPressed),
                      kFlatStyleOwnHot | kFlatStyleOwnPressed);
            continue;
        }
        auto* button = qobject_cast<QToolButton*>(bar->GetButton(b.id));
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_TRUE(button->text().isEmpty()) << b.id;
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        const QImage shown = button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        QImage picture = LoadPicture(b.picture);
        // A picture 48 pixels wide or more holds several 16 pixel frames side by side. The icon
        // shows the first, so that frame is cut out for the comparison.
        if (picture.width() >= 48) picture = StripImage(picture, 0, 16);
        ASSERT_EQ(shown.size(), picture.size()) << b.id;
        int differing = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb a = shown.pixel(x, y), c = picture.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
                // Converting and scaling an icon can shift values a little, so alpha and grey may
                // differ by up to 8: 255 against 250 still matches. Of the 256 pixels, 4 may
                // differ by more.
                if (std::abs(qAlpha(a) - qAlpha(c)) > 8 || std::abs(qGray(a) - qGray(c)) > 8) ++differing;
            }
        EXPECT_LE(differing, 4) << b.id;
    }

    MainWindowSkinHost host;
    // The host is a local of this test, so it has to be taken out again before the test returns.
    SetSkinHost(&host);
    for (int skin : {kSkinBlue, kSkinGray}) {
        SetSkinType(skin);
        const std::uint32_t back = MakeSkinColors(skin).SkinToolbarBack;
        // The skin's colour is packed as 0xRRGGBB, so 0x102030 would give red 16, green 32 and
        // blue 48.
        const QColor expected((back >> 16) & 0xFF, (back >> 8) & 0xFF, back & 0xFF);
        // The second control is looked up by its object name and can come back null, so it is
        // checked before it is grabbed.
        for (QWidget* control : {static_cast<QWidget*>(bar->GetSlider()), bar->findChild<QWidget*>("Control1689")}) {
            ASSERT_NE(control, nullptr);
            const QImage drawn = control->grab().toImage();
            EXPECT_EQ(QColor(drawn.pixel(1, 1)), expected) << skin;
        }
    }
    SetSkinHost(nullptr);
    // The skin type is shared by the whole program, so it is put back for the tests that follow.
    ResetSkinType();
}

// The balloon tip: its size and tail side for a target point, and the
// application filter that hides it on clicks and keys and follows its link.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <string>
#include <vector>

#include "Tessel/ui/prompts/balloon_tip_wnd.h"
#include "Tessel/ui/shell/app_event_filter.h"
#include "ui_test_app.h"

namespace {

// The layout gets the screen size as an argument, so the cases do not depend on the real display.
// The limits tested below follow from these numbers.
const QSize kScreen(1280, 1024);

// One row of the layout table: the measured text, the link height (0 for no link) and the target
// point, then the expected results. The tip is relative to the window, whose height includes the
// tail.
struct BalloonCase {
    const char* name;
    QSize singleLine;
    int linkHeight;
    QPoint target;
    bool singleLineKept;
    QSize body;
    bool tailBelow, tailLeft;
    QPoint tip;  // in window coordinates
};

TEST(BalloonLayout, WidthAndTailSideFollowTheTextAndTheTarget) {
    // A wrapped text measures 400 x 39 whatever the width it is given.
    int askedWidth = 0;
    // Notes the width it is asked for. Since askedWidth is reset for each case, a 0 afterwards
    // proves that the text was not measured a second time.
    auto wrapped = [&](int width) {
        askedWidth = width;
        return QSize(400, 39);
    };
    // The body is the text plus 16 in width, at least 136, and plus 37 in height: 400 x 39 gives
    // 416 x 76. A link adds its height and 8 more, so 50 becomes 71. With 50 for the body and 15
    // for the tail, a target at 86 leaves 21 above the window and 85 leaves 20, which flips it. At
    // x 1160 a left tail would span 1145 to 1281, past the screen edge.
    const BalloonCase cases[] = {
        {"a short text is one line 120 wide", {60, 13}, 0, {500, 500}, true, {136, 50}, true, true, {15, 65}},
        {"a text of 119 still fits one line", {119, 13}, 0, {500, 500}, true, {136, 50}, true, true, {15, 65}},
        {"a longer text wraps", {120, 13}, 0, {500, 500}, false, {416, 76}, true, true, {15, 91}},
        {"a link adds its line", {60, 13}, 13, {500, 500}, true, {136, 71}, true, true, {15, 86}},
        {"near the top the body goes below the point", {60, 13}, 0, {500, 85}, true, {136, 50}, false, true,
         {15, 0}},
        {"just low enough for the body above", {60, 13}, 0, {500, 86}, true, {136, 50}, true, true, {15, 65}},
        {"near the right edge the tail moves right", {60, 13}, 0, {1160, 500}, true, {136, 50}, true, false,
         {121, 65}},
        {"top right corner", {60, 13}, 0, {1270, 5}, true, {136, 50}, false, false, {121, 0}},
    };
    for (const BalloonCase& c : cases) {
        SCOPED_TRACE(c.name);
        askedWidth = 0;
        const BalloonLayout layout = LayoutBalloon(c.singleLine, wrapped, c.linkHeight, kScreen, c.target);
        EXPECT_EQ(layout.singleLine, c.singleLineKept);
        EXPECT_EQ(layout.body.size(), c.body);
        EXPECT_EQ(layout.tailBelow, c.tailBelow);
        EXPECT_EQ(layout.tailLeft, c.tailLeft);
        // Point 1 of the tail polygon is its tip, 15 in from the left or right side: 136 - 15
        // gives 121.
        EXPECT_EQ(layout.tail.point(1), c.tip);
        EXPECT_EQ(layout.window.height(), c.body.height() + 15);
        // The body sits under the tail when the tail points up.
        EXPECT_EQ(layout.body.top(), c.tailBelow ? 0 : 15);
        // A wrapped text is offered two fifths of the screen, 1280 * 2 / 5 = 512, though the body
        // then follows the 400 it really needs.
        EXPECT_EQ(askedWidth, c.singleLineKept ? 0 : kScreen.width() * 2 / 5);
    }
}

// The application comes before the fixture's widgets.
struct AppFirst {
    // Base classes are constructed before members, so the application exists by the time the
    // fixture's QWidget member is built. Creating a widget without one ends the program.
    AppFirst() { EnsureTestApp(); }
};

class Balloon : public ::testing::Test, private AppFirst {
protected:
    void SetUp() override {
        EnsureTestApp();
        InstallAppEventFilter({});
        // The opener captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        CBalloonTipWnd::SetHelpTopicOpener([this](const std::string& topic) { opened.push_back(topic); });
        other.resize(100, 100);
        other.show();
    }
    // The balloon is a single instance shared by the tests, so it is hidden here to give the next
    // one a clean start.
    void TearDown() override {
        CBalloonTipWnd::SetHelpTopicOpener(nullptr);
        CBalloonTipWnd::GetInstance()->hide();
    }
    // sendEvent runs the application's event filters before the target sees the event, so the
    // effect can be checked as soon as this returns.
    static void Press(QWidget* target, QPoint at, Qt::MouseButton button) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), target->mapToGlobal(QPointF(at)), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    std::vector<std::string> opened;
    QWidget other;
};

TEST_F(Balloon, ItsTailTipLandsOnThePointAndAKeyOrAClickHidesIt) {
    CBalloonTipWnd* balloon = CBalloonTipWnd::GetInstance();
    ASSERT_EQ(balloon->ShowText(400, 300, "Short", "Title"), 1);
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->Layout().body.width(), 136);
    // The window's corner plus the tip's place inside it must give the requested screen point.
    EXPECT_EQ(balloon->geometry().topLeft() + balloon->Layout().tail.point(1), QPoint(400, 300));
    EXPECT_TRUE(balloon->testAttribute(Qt::WA_ShowWithoutActivating));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // The key goes to the other widget, so the balloon can learn of it only through the
    // application filter.
    QApplication::sendEvent(&other, &key);
    EXPECT_FALSE(balloon->isVisible());

    // The balloon is shown again in each round because the press before has hidden it.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        balloon->ShowText(400, 300, "Short", "Title");
        Press(&other, {5, 5}, button);
        EXPECT_FALSE(balloon->isVisible()) << button;
    }
    EXPECT_TRUE(opened.empty());
    // An empty title is the program's.
    balloon->ShowText(400, 300, "Short");
    EXPECT_EQ(balloon->GetTitle(), QStringLiteral("Vandrel Tavisto"));
}

TEST_F(Balloon, TheLinkOpensItsTopicAndAClickBesideItOnlyHides) {
    CBalloonTipWnd* balloon = CBalloonTipWnd::GetInstance();
    balloon->ShowTip(400, 300, 347, 348, "colors.htm");
    EXPECT_EQ(balloon->GetTitle(), QStringLiteral("Color Picker"));
    const QRect link = balloon->GetLinkRect();
    // Fatal, because the clicks below aim at the center of this rectangle.
    ASSERT_FALSE(link.isEmpty());
    EXPECT_EQ(link.left(), 8);
    // Hovering the link makes it hot.
    QMouseEvent move(QEvent::MouseMove, QPointF(link.center()), balloon->mapToGlobal(QPointF(link.center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(balloon, &move);
    EXPECT_TRUE(balloon->IsLinkHot());
    Press(balloon, link.center(), Qt::LeftButton);
    EXPECT_FALSE(balloon->isVisible());
    EXPECT_EQ(opened, (std::vector<std::string>{"colors.htm"}));

    balloon->ShowTip(400, 300, 347, 348, "colors.htm");
    // Same x as the link but 3 below the top of the body, so only the height decides that this is
    // a miss.
    Press(balloon, QPoint(link.center().x(), 3 + balloon->Layout().body.top()), Qt::LeftButton);
    EXPECT_FALSE(balloon->isVisible());
    // The one entry is from the first click; this click added none.
    EXPECT_EQ(opened.size(), 1u);
    // Without a topic there is no link line.
    balloon->ShowTip(400, 300, 347, 348);
    // The earlier tip had a link, so this also shows that the shared balloon does not keep the old
    // rectangle.
    EXPECT_TRUE(balloon->GetLinkRect().isEmpty());
}

TEST_F(Balloon, LosingTheApplicationFocusHidesIt) {
    CBalloonTipWnd* balloon = CBalloonTipWnd::GetInstance();
    balloon->ShowText(400, 300, "Short", "Title");
    // Sent to the application object itself, whose filters see its own events too. No widget
    // receives it.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QApplication::sendEvent(qApp, &deactivate);
    EXPECT_FALSE(balloon->isVisible());
}

}  // namespace

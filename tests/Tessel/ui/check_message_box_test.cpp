// The check message box: buttons, default and close answer by type, its
// size; and the three one-time tips by option and profile value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/prompts/balloon_tip_wnd.h"
#include "Tessel/ui/prompts/dlg_check_message_box.h"
#include "Tessel/ui/prompts/one_time_tips.h"
#include "platform/profile.h"
#include "ui_test_app.h"

namespace fs = std::filesystem;

namespace {

// `defaultIndex` counts into `ids` and is not itself a button id: 1 with {kIdOk, kIdCancel} means
// kIdCancel. `closeResult` is a button id, and it may be one that is not in `ids`.
struct ButtonsCase {
    unsigned type;
    std::vector<int> ids;
    int defaultIndex;
    int closeResult;
};

// In these rows the last hex digit picks the buttons and the third digit from the right picks the
// default: 0x233 gives 3, Yes/No/Cancel, and 2, the third button.
TEST(CheckMessageBox, ButtonsDefaultAndCloseAnswerFollowTheType) {
    const ButtonsCase cases[] = {
        {0x24, {kIdYes, kIdNo}, 0, kIdCancel},              // question, Yes/No: close is Cancel, not No
        {0x121, {kIdOk, kIdCancel}, 1, kIdCancel},          // error, OK/Cancel, second default
        {2, {kIdOk}, 0, kIdOk},                             // abort/retry/ignore shows only OK
        {0x40, {kIdOk}, 0, kIdOk},                          // information, OK
        {0x233, {kIdYes, kIdNo, kIdCancel}, 2, kIdCancel},  // Yes/No/Cancel, third default
        {0x304, {kIdYes, kIdNo}, 0, kIdCancel},             // a default past the buttons is the first
        {5, {kIdOk}, 0, kIdOk},
    };
    for (const ButtonsCase& c : cases) {
        // Tags a failure with its row. The type is printed in decimal, so 0x24 appears as 36.
        SCOPED_TRACE(c.type);
        const CheckMessageBoxButtons buttons = CheckMessageBoxButtonsOf(c.type);
        EXPECT_EQ(buttons.ids, c.ids);
        EXPECT_EQ(buttons.defaultIndex, c.defaultIndex);
        EXPECT_EQ(CheckMessageBoxCloseResult(c.type), c.closeResult);
    }
    EXPECT_EQ(CheckMessageBoxButtonText(kIdOk), "OK");
    // The ampersand is Qt's mnemonic marker and belongs to the text; the modal test below reads it
    // back from the buttons.
    EXPECT_EQ(CheckMessageBoxButtonText(kIdNo), "&No");
    // An id without a caption gives an empty text.
    EXPECT_EQ(CheckMessageBoxButtonText(8), "");
}

TEST(CheckMessageBox, AShortTextKeepsAMinimumWidthAndALongOneAMaximum) {
    const QRect icon(11, 11, 32, 32);
    const QPoint text(78, 15);
    // Width = 5 * icon left + icon right + text width; the text widens to
    // reach the minimum and narrows to the maximum.
    const CheckMessageBoxLayout small = LayoutCheckMessageBox(icon, text, {40, 13}, 1, {75, 23});
    // The fixed part is 5 * 11 + 43 = 98, so the 40 pixel text would give 138. The minimum is 386,
    // which widens the text to 288.
    EXPECT_EQ(small.client.width(), 2 * 43 + 300);
    EXPECT_EQ(small.text.height(), 13);
    EXPECT_EQ(small.checkTop, 15 + 13 + 24);
    EXPECT_EQ(small.client.height(), 13 + 22 + 90);
    const CheckMessageBoxLayout wide = LayoutCheckMessageBox(icon, text, {1000, 130}, 3, {75, 23});
    // 98 + 1000 is past the maximum of 726, which leaves the text 628 pixels.
    EXPECT_EQ(wide.client.width(), 2 * 43 + 640);
    const CheckMessageBoxLayout middle = LayoutCheckMessageBox(icon, text, {400, 26}, 2, {75, 23});
    // 43 is the icon's outer edge, 11 + 32; QRect::right() would give 42. The sum, 498, lies
    // between the limits of 386 and 726, so the text keeps its 400.
    EXPECT_EQ(middle.client.width(), 55 + 43 + 400);
    // Buttons: one centred; two 6 pixels either side of the centre; three
    // 12 pixels apart around the centred one; all 12 above the bottom.
    ASSERT_EQ(small.buttons.size(), 1u);
    // A 75 pixel button cannot sit exactly in the middle of a 386 pixel client, hence the
    // tolerance of one.
    EXPECT_NEAR(small.buttons[0].center().x(), small.client.width() / 2, 1);
    // QRect::bottom() is the last row inside the rectangle, so one is added to reach its edge.
    EXPECT_EQ(small.buttons[0].bottom() + 1, small.client.height() - 12);
    ASSERT_EQ(middle.buttons.size(), 2u);
    // 75 / 2 is 37 in integers, so the left edges are 2 * 43 = 86 apart and the gap between the
    // buttons is 11, not 12.
    EXPECT_EQ(middle.buttons[1].left() - middle.buttons[0].left(), 2 * (75 / 2 + 6));
    ASSERT_EQ(wide.buttons.size(), 3u);
    EXPECT_EQ(wide.buttons[1].left() - (wide.buttons[0].right() + 1), 12);
    EXPECT_EQ(wide.buttons[2].left() - (wide.buttons[1].right() + 1), 12);
}

// Runs `act` on the box once it is shown modally.
void OnceShown(const std::function<void(CDlgCheckMessageBox&)>& act, bool* shown = nullptr) {
    // Must be queued before the call that opens the box: that call blocks, and the box's own event
    // loop fires the timer. `act` and `shown` are copied because this function has returned by
    // then; what they refer to must still be alive.
    QTimer::singleShot(0, [act, shown] {
        auto* box = qobject_cast<CDlgCheckMessageBox*>(QApplication::activeModalWidget());
        // Written in both cases, so a true left from an earlier box becomes false when no box is
        // up.
        if (shown) *shown = box != nullptr;
        if (box) act(*box);
    });
}

TEST(CheckMessageBox, TheCloseBoxAnswersCancelAndLeavesTheCheckUnread) {
    EnsureTestApp();
    int checked = 0;
    QStringList texts;
    OnceShown([&](CDlgCheckMessageBox& box) {
        for (QPushButton* b : box.findChildren<QPushButton*>()) texts << b->text();
        // Ticked before closing, so that the 0 expected below shows that closing does not read the
        // check.
        box.CheckBox()->setChecked(true);
        box.close();
    });
    EXPECT_EQ(MessageBoxWithCheck("Replace it?", "Do not ask again", checked, 0x24), kIdCancel);
    // Also proves that the callback ran, as the list would be empty otherwise.
    EXPECT_EQ(texts, (QStringList{"&Yes", "&No"}));
    EXPECT_EQ(checked, 0);

    // A button reads the box.
    OnceShown([](CDlgCheckMessageBox& box) {
        EXPECT_TRUE(box.Button(kIdCancel)->isDefault());
        EXPECT_FALSE(box.Button(kIdOk)->isDefault());
        box.CheckBox()->setChecked(true);
        box.Button(kIdOk)->click();
    });
    EXPECT_EQ(MessageBoxWithCheck("Error", "Check", checked, 0x121, "Caption"), kIdOk);
    // The 1 is carried into the next call, which is why that box opens ticked.
    EXPECT_EQ(checked, 1);

    // The check comes in ticked; type 2 has only OK, which Escape answers.
    OnceShown([](CDlgCheckMessageBox& box) {
        EXPECT_TRUE(box.CheckBox()->isChecked());
        EXPECT_EQ(box.findChildren<QPushButton*>().size(), 1);
        // No caption is passed for this box, so it shows the default title.
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Vandrel Tavisto"));
        box.reject();
    });
    EXPECT_EQ(MessageBoxWithCheckId(332, 333, checked, 2), kIdOk);
    EXPECT_EQ(checked, 1);
}

// Options, profile and balloon are shared by the whole process, so each test gets its own profile
// state and leaves the option on and the balloon hidden.
class OneTimeTips : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApp();
        // The process id keeps parallel runs apart. Tests in one process share this path, so
        // TearDown has to empty it.
        folder_ = fs::temp_directory_path() / ("tessel-tips-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        GetAppProfile().SetPath(folder_ / "profile.ini");
        GetAppOptions().showContextTips = true;
    }
    void TearDown() override {
        GetAppOptions().showContextTips = true;
        CBalloonTipWnd::GetInstance()->hide();
        fs::remove_all(folder_);
    }
    // A missing key reads as 1, the value that lets a tip show, so this cannot tell a missing key
    // from a stored 1.
    static int Key(const char* key) { return GetAppProfile().GetProfileInt("Tips", key, 1); }
    fs::path folder_;
};

TEST_F(OneTimeTips, TheGroupTipComesBackUntilItsBoxIsTicked) {
    bool shown = false;
    OnceShown([](CDlgCheckMessageBox& box) { box.Button(kIdOk)->click(); }, &shown);
    // Blocks until the queued callback clicks OK.
    ShowGroupBeforeEffectTip();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Key("Group Before Add Effect"), 1);

    QString text;
    OnceShown(
        [&](CDlgCheckMessageBox& box) {
            text = box.TextLabel()->text();
            EXPECT_EQ(box.CheckBox()->text(), QStringLiteral("Do not show this tip again"));
            box.CheckBox()->setChecked(true);
            box.Button(kIdOk)->click();
        },
        &shown);
    ShowGroupBeforeEffectTip();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(text.startsWith(QStringLiteral("You have selected multiple elements.")));
    EXPECT_EQ(Key("Group Before Add Effect"), 0);

    shown = false;
    // The callback rejects the box so that a tip shown against expectation fails the test instead
    // of blocking it.
    OnceShown([](CDlgCheckMessageBox& box) { box.reject(); }, &shown);
    ShowGroupBeforeEffectTip();
    // Without a box no event loop has run, so the timer is still pending. It has to fire here,
    // while `shown` exists.
    QApplication::processEvents();
    EXPECT_FALSE(shown);
}

TEST_F(OneTimeTips, TheColourAndDrawingTipsShowOnceWithTheirTexts) {
    CBalloonTipWnd* balloon = CBalloonTipWnd::GetInstance();
    ShowColorPickerTip(300, 300);
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->GetTitle(), QStringLiteral("Color Picker"));
    // Unlike the group tip, this one is switched off by being shown, with no box to tick.
    EXPECT_EQ(Key("Color Button"), 0);
    balloon->hide();
    ShowColorPickerTip(300, 300);
    EXPECT_FALSE(balloon->isVisible());

    QWidget canvas;
    canvas.setGeometry(100, 200, 300, 300);
    canvas.show();
    ShowDrawToolTip(&canvas, QPoint(40, 50), false);
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->GetTitle(), QStringLiteral("Curve Tool"));
    EXPECT_EQ(balloon->GetText(),
              QStringLiteral("To end the drawing with the Curve tool, please click the right button."));
    // Point 1 of the tail is its tip. It lies 5 pixels right of and 5 above the given canvas
    // point: (45, 45) for (40, 50).
    const QPoint tip = balloon->geometry().topLeft() + balloon->Layout().tail.point(1);
    EXPECT_EQ(tip, canvas.mapToGlobal(QPoint(40, 50)) + QPoint(5, -5));
    EXPECT_EQ(Key("Pen"), 0);
    balloon->hide();
    // One key for both tools.
    ShowDrawToolTip(&canvas, QPoint(40, 50), true);
    EXPECT_FALSE(balloon->isVisible());

    // Storing 1 brings the tip back at the next call.
    GetAppProfile().WriteProfileInt("Tips", "Pen", 1);
    ShowDrawToolTip(&canvas, QPoint(40, 50), true);
    EXPECT_EQ(balloon->GetTitle(), QStringLiteral("Pen Tool"));
}

TEST_F(OneTimeTips, WithTheOptionOffNoTipShowsAndNoKeyChanges) {
    GetAppOptions().showContextTips = false;
    bool shown = false;
    OnceShown([](CDlgCheckMessageBox& box) { box.reject(); }, &shown);
    ShowGroupBeforeEffectTip();
    ShowColorPickerTip(300, 300);
    QWidget canvas;
    ShowDrawToolTip(&canvas, QPoint(1, 1), true);
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_FALSE(CBalloonTipWnd::GetInstance()->isVisible());
    // The default of -1 tells a missing key from a stored one: with the option off, nothing may be
    // written, not even a 1.
    for (const char* key : {"Group Before Add Effect", "Color Button", "Pen"})
        EXPECT_FALSE(GetAppProfile().GetProfileInt("Tips", key, -1) != -1) << key;
}

}  // namespace

// The page controls offscreen: the number and smart edits with their
// messages, the spin buttons, the drop-down slider and the bitmap static.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "QuorvelPages/page_controls.h"
#include "QuorvelPages/page_messages.h"
#include "support/deadline.h"
#include "support/decimal_comma.h"
#include "support/decimal_comma_qt.h"
#include "support/modal_messages.h"

namespace {

using pagectl::CNumberEdit;

void EnsureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "page_controls";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A small black ring on the transparent magenta.
QImage RingBitmap() {
    static const char* const kRows[] = {".XXX.", "X...X", "X...X", "X...X", ".XXX."};
    QImage bitmap(5, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) bitmap.setPixel(x, y, kRows[y][x] == 'X' ? qRgb(0, 0, 0) : qRgb(255, 0, 255));
    return bitmap;
}

TEST(NumberEdit, RepairsWrongTextWithTheRightMessageAfterTheCall) {
    EnsureApp();
    tessel_test::ModalMessages boxes;
    const std::vector<QString>& messages = boxes.Texts();
    struct Row {
        const char* typed;
        const char* repaired;
        const char* message;
    };
    const Row rows[] = {
        {"3000", "2880", "Please enter a number between -2880 and 2880. The nearest value was entered."},
        {"-3000", "-2880", "Please enter a number between -2880 and 2880. The nearest value was entered."},
        {"abc", "150", "'abc' is not a valid number."},
        {"", "150", "Please enter a number between -2880 and 2880."},
        {" 42 ", " 42 ", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        CNumberEdit edit;
        edit.SetIntRange(-2880, 2880, 150, false, true);
        EXPECT_EQ(edit.maxLength(), 5);
        edit.setText(row.typed);
        boxes.Clear();
        EXPECT_EQ(edit.Validate(), row.message == nullptr);
        EXPECT_EQ(edit.text(), row.repaired);
        EXPECT_TRUE(messages.empty());
        QCoreApplication::processEvents();
        if (row.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], QString::fromUtf8(row.message));
        } else {
            EXPECT_TRUE(messages.empty());
        }
    }
    CNumberEdit edit;
    edit.SetIntRange(0, 100, 500, false, true);
    edit.setText("");
    EXPECT_EQ(edit.GetIntValue(), 500);  // the stored value, not clamped
    edit.setText(" 42 ");
    EXPECT_EQ(edit.GetIntValue(), 42);
    edit.setText("99999999999");
    EXPECT_EQ(edit.GetIntValue(), 100);
}

TEST(NumberEdit, RealTextsDropTrailingZeros) {
    EXPECT_EQ(pagectl::FormatReal(1.5, 2, true), "1.5");
    EXPECT_EQ(pagectl::FormatReal(2, 2, true), "2");
    EXPECT_EQ(pagectl::FormatReal(2, 2, false), "2.00");
    EXPECT_EQ(pagectl::StripTrailingZeros("12.500"), "12.5");
    EXPECT_EQ(pagectl::StripTrailingZeros("12.000"), "12");
    EXPECT_EQ(pagectl::StripTrailingZeros("0.0"), "0");
    EXPECT_EQ(pagectl::StripTrailingZeros(".00"), ".00");
    EXPECT_EQ(pagectl::StripTrailingZeros("100"), "100");
}

// A number field's text reads and writes with a decimal point under a
// decimal comma too, as in the C locale.
TEST(NumberEdit, RealTextsAreAlikeUnderADecimalComma) {
    const auto check = [](const char* where) {
        bool ok = false;
        EXPECT_EQ(pagectl::ParseReal(QStringLiteral("2.5"), &ok), 2.5) << where;
        EXPECT_TRUE(ok) << where;
        EXPECT_EQ(pagectl::ParseReal(QStringLiteral("2,5"), &ok), 2.0) << where;
        EXPECT_FALSE(ok) << where;
        EXPECT_EQ(pagectl::FormatReal(1234.5, 2, false), "1234.50") << where;
    };
    check("in the C locale");
    TESSEL_UNDER_DECIMAL_COMMA(comma);
    check("under a decimal comma");
}

// Until SetIntRange a number edit holds a real number with one decimal in
// 0 ... 100; wrong texts are repaired with the real-number messages.
TEST(NumberEdit, RealModeRepairsWithTheRealMessages) {
    EnsureApp();
    tessel_test::ModalMessages boxes;
    const std::vector<QString>& messages = boxes.Texts();
    struct Row {
        const char* typed;
        bool valid;
        const char* repaired;
        double stored;
        const char* message;
    };
    const Row rows[] = {
        {"12.5", true, "12.5", 12.5, nullptr},
        {"100", true, "100", 100.0, nullptr},
        {"0", true, "0", 0.0, nullptr},
        {"150.25", false, "100", 100.0, "Please enter a number between 0 and 100. The nearest value was entered."},
        {"-0.5", false, "0", 0.0, "Please enter a number between 0 and 100. The nearest value was entered."},
        {"nan", false, "100", 100.0, "Please enter a number between 0 and 100. The nearest value was entered."},
        {"", false, "2.5", 2.5, "Please enter a number between 0 and 100."},
        {"1,5", false, "2.5", 2.5, "'1,5' is not a valid number."},
        {"4x", false, "2.5", 2.5, "'4x' is not a valid number."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        CNumberEdit edit;
        EXPECT_FALSE(edit.IsIntegerMode());
        edit.SetReportErrors(true);
        edit.setText("2.50");
        edit.StoreValue();
        EXPECT_EQ(edit.GetStoredReal(), 2.5);
        edit.setText(row.typed);
        edit.SetModified(true);
        boxes.Clear();
        EXPECT_EQ(edit.Commit(), row.valid);
        EXPECT_EQ(edit.text(), row.repaired);
        EXPECT_EQ(edit.GetStoredReal(), row.stored);
        EXPECT_TRUE(messages.empty());  // shown once the call has returned
        QCoreApplication::processEvents();
        if (row.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], QString::fromUtf8(row.message));
        } else {
            EXPECT_TRUE(messages.empty());
        }
    }
    // Without error reports the text is still repaired, silently.
    CNumberEdit quiet;
    quiet.setText("500");
    boxes.Clear();
    EXPECT_FALSE(quiet.Validate());
    EXPECT_EQ(quiet.text(), "100");
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.empty());
}

// Under a locale whose decimal mark is a comma a real field takes the
// user's "110,5" as well as "110.5", and shows the number it took with a
// point, as it shows every number; a comma anywhere else, both marks at
// once or a comma in an integer field is still no number. Under the C
// locale the comma stays no number.
TEST(NumberEdit, RealFieldsTakeTheUsersDecimalComma) {
    EnsureApp();
    tessel_test::ModalMessages boxes;
    const std::vector<QString>& messages = boxes.Texts();
    struct Row {
        const char* typed;
        bool valid;
        const char* shown;
        double stored;
    };
    const Row rows[] = {
        {"110,5", true, "110.5", 110.5}, {"110.5", true, "110.5", 110.5}, {"-0,25", true, "-0.25", -0.25},
        {",5", true, ".5", 0.5},         {"1.000,5", false, "2.5", 2.5},  {"1,2,3", false, "2.5", 2.5},
        {"1 000,5", false, "2.5", 2.5},
    };
    const auto commit = [&](pagectl::SmartEditRules rules, const char* typed) {
        CNumberEdit edit(nullptr, rules);
        edit.SetRealRange(2, -1000, 1000, 2.5, false, true);
        edit.setText("2.5");
        edit.StoreValue();
        // Typed, as a user types it.
        edit.selectAll();
        QTest::keyClicks(&edit, QString::fromUtf8(typed));
        boxes.Clear();
        const bool valid = edit.Commit();
        QCoreApplication::processEvents();
        return std::make_tuple(valid, edit.text().toStdString(), edit.GetStoredReal(), messages.size());
    };
    {
        TESSEL_UNDER_DECIMAL_COMMA_QT(comma);
        for (const bool digitNumbers : {false, true}) {
            pagectl::SmartEditRules rules;
            rules.digitNumbers = digitNumbers;
            rules.storeCodeText = digitNumbers;
            for (const Row& row : rows) {
                SCOPED_TRACE(std::string(row.typed) + (digitNumbers ? " (program's rules)" : " (plug-ins' rules)"));
                const auto [valid, shown, stored, shownMessages] = commit(rules, row.typed);
                EXPECT_EQ(valid, row.valid);
                EXPECT_EQ(shown, row.shown);
                EXPECT_EQ(stored, row.stored);
                EXPECT_EQ(shownMessages, row.valid ? 0u : 1u);
            }
        }
        // The value read before a commit, and a dialog's item, alike.
        CNumberEdit edit;
        edit.setText("3,75");
        EXPECT_EQ(edit.GetRealValue(), 3.75);
        QWidget dialog;
        auto* item = new QLineEdit(&dialog);
        item->setObjectName(QStringLiteral("4003"));
        item->setText("3,75");
        bool ok = false;
        EXPECT_EQ(pagectl::GetDlgItemReal(&dialog, 4003, &ok, true), 3.75);
        EXPECT_TRUE(ok);
        // An integer field takes digits alone, as before.
        CNumberEdit count;
        count.SetIntRange(0, 10000, 7, false, false);
        count.selectAll();
        QTest::keyClicks(&count, QStringLiteral("1,5"));
        EXPECT_FALSE(count.Commit());
        EXPECT_EQ(count.text(), "7");
    }
    // Where the user's decimal mark is the point, a comma is no number.
    const auto [valid, shown, stored, shownMessages] = commit({}, "110,5");
    EXPECT_FALSE(valid);
    EXPECT_EQ(shown, "2.5");
    EXPECT_EQ(shownMessages, 1u);
}

TEST(NumberEdit, DialogItemsTakeAndGiveRealNumbers) {
    EnsureApp();
    QWidget dialog;
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("4003"));
    struct Row {
        double value;
        int precision;
        bool strip;
        const char* text;
    };
    const Row rows[] = {{1.5, 2, true, "1.5"}, {2, 2, true, "2"}, {2, 2, false, "2.00"},
                        {0.04, 1, true, "0"},  {-3.24, 1, true, "-3.2"}, {12.5, 3, true, "12.5"}};
    for (const Row& row : rows) {
        pagectl::SetDlgItemReal(&dialog, 4003, row.value, row.precision, row.strip);
        EXPECT_EQ(edit->text(), row.text) << row.value;
    }
    bool ok = false;
    edit->setText("3.75");
    EXPECT_EQ(pagectl::GetDlgItemReal(&dialog, 4003, &ok), 3.75);
    EXPECT_TRUE(ok);
    edit->setText("3.75 ");  // the whole text must be the number
    EXPECT_EQ(pagectl::GetDlgItemReal(&dialog, 4003, &ok), 3.75);
    EXPECT_FALSE(ok);
    EXPECT_EQ(pagectl::GetDlgItemReal(&dialog, 9999, &ok), 0.0);
    EXPECT_FALSE(ok);
}

TEST(SmartEdit, EnterCommitsAChangedTextOnce) {
    EnsureApp();
    CNumberEdit edit;
    edit.SetIntRange(0, 100, 5, false, true);
    edit.setText("5");
    std::vector<int> codes;
    QObject::connect(&edit, &pagectl::CSmartEdit::commitNotify, [&] { codes.push_back(kCommitNotification); });
    edit.show();
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_Return);  // nothing changed
    EXPECT_TRUE(codes.empty());
    edit.selectAll();
    QTest::keyClicks(&edit, "42");
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(codes, std::vector<int>{1000});
    EXPECT_EQ(edit.GetStoredInt(), 42);
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(codes.size(), 1u);
}

TEST(SpinButtons, StepsAccelerateAfterOneAndThreeSeconds) {
    EnsureApp();
    QWidget page;
    auto* edit = new CNumberEdit(&page);
    edit->SetIntRange(1, 2880, 100, false, true);
    edit->setText("100");
    pagectl::CSpinButtons spin(&page, edit);
    spin.SetRange(1, 2880);
    spin.SetAccel(10, 20);
    std::int64_t now = 0;
    spin.SetClock([&] { return now; });
    EXPECT_EQ(spin.StepFor(0), 1);
    EXPECT_EQ(spin.StepFor(1000), 10);
    EXPECT_EQ(spin.StepFor(3500), 20);
    QTest::mouseClick(spin.Up(), Qt::LeftButton);
    EXPECT_EQ(edit->text(), "101");
    QTest::mousePress(spin.Down(), Qt::LeftButton);
    now = 3200;
    spin.Step(-1);
    QTest::mouseRelease(spin.Down(), Qt::LeftButton);
    EXPECT_EQ(edit->text().toInt() <= 81, true);
    edit->setText("2");
    spin.Step(-1);
    spin.Step(-1);
    EXPECT_EQ(edit->text(), "1");  // held at the range
}

// A mouse event sent to the popped-up slider at a point of its own.
void SendMouse(QWidget* slider, QEvent::Type type, QPoint at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(slider->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(slider, &event);
}

TEST(DropSlider, PressDragReleaseMovesANumberEditBuddyAndCommitsOnce) {
    EnsureApp();
    QWidget page;
    auto* edit = new CNumberEdit(&page);
    edit->setObjectName(QStringLiteral("4000"));
    edit->SetIntRange(0, 100, 30, false, true);
    edit->setText("30");
    auto* drop = new pagectl::CDropSliderButton(&page);
    drop->move(60, 0);
    drop->SetRange(0, 100);
    drop->SetBuddy(edit);
    int commits = 0;
    QObject::connect(edit, &pagectl::CSmartEdit::commitNotify, [&] { ++commits; });
    page.move(200, 200);  // room above and below for the popup
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, test_support::ScaledMs(5000)));
    pagectl::CPopupSlider* slider = drop->GetSlider();

    QTest::mousePress(drop, Qt::LeftButton);
    ASSERT_TRUE(slider->GetFrame()->isVisible());
    ASSERT_TRUE(slider->IsTracking());
    // Upright with the maximum on top: 30 sits at 70 in the trackbar's terms.
    EXPECT_EQ(slider->value(), 70);
    EXPECT_EQ(slider->GetPosition(), 30);
    const QPoint thumb = slider->ThumbCenter();
    // The thumb opened under the click.
    EXPECT_EQ(slider->mapToGlobal(thumb), drop->mapToGlobal(drop->rect().center()));

    // The user's very first drag step moves the thumb and the field.
    SendMouse(slider, QEvent::MouseMove, thumb + QPoint(0, -20));
    const int first = edit->text().toInt();
    EXPECT_GT(first, 30);
    EXPECT_EQ(first, slider->GetPosition());
    EXPECT_TRUE(edit->IsModified());
    SendMouse(slider, QEvent::MouseMove, thumb + QPoint(0, -40));
    EXPECT_GT(edit->text().toInt(), first);
    EXPECT_EQ(commits, 0);
    SendMouse(slider, QEvent::MouseButtonRelease, thumb + QPoint(0, -40));
    EXPECT_FALSE(slider->GetFrame()->isVisible());
    EXPECT_EQ(commits, 1);
    // The field ends on the value the thumb showed at the release.
    EXPECT_EQ(edit->GetStoredInt(), slider->GetPosition());
    EXPECT_EQ(edit->text().toInt(), slider->GetPosition());

    // A drop that ends without a change commits nothing; the move that the
    // popping up itself makes, where the button went down, is ignored.
    commits = 0;
    const QString before = edit->text();
    slider->PopupAt(QPoint(300, 300));
    QMouseEvent still(QEvent::MouseMove, QPointF(slider->mapFromGlobal(QPoint(300, 300))), QPointF(300, 300),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &still);
    slider->EndTracking();
    EXPECT_EQ(edit->text(), before);
    EXPECT_EQ(commits, 0);
}

// The pages live in a modal sheet: the popped-up slider is a window of the
// sheet, so the window system's mouse events reach it.
TEST(DropSlider, ASliderInAModalDialogTakesTheDrag) {
    EnsureApp();
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* edit = new CNumberEdit(&dialog);
    edit->SetIntRange(0, 360, 0, false, true);
    edit->setText("0");
    auto* drop = new pagectl::CDropSliderButton(&dialog);
    drop->move(60, 0);
    drop->SetRange(0, 360);
    drop->SetBuddy(edit);
    dialog.resize(120, 40);
    dialog.move(200, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, test_support::ScaledMs(5000)));
    ASSERT_EQ(QGuiApplication::modalWindow(), dialog.windowHandle());
    pagectl::CPopupSlider* slider = drop->GetSlider();
    QTest::mousePress(drop, Qt::LeftButton);
    ASSERT_TRUE(slider->GetFrame()->isVisible());
    QWindow* popup = slider->GetFrame()->windowHandle();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, test_support::ScaledMs(5000)));
    const QPoint thumb = slider->mapTo(slider->GetFrame(), slider->ThumbCenter());
    QTest::mouseMove(popup, thumb + QPoint(0, -30));
    QTest::mouseMove(popup, thumb + QPoint(0, -60));
    QTest::mouseRelease(popup, Qt::LeftButton, {}, thumb + QPoint(0, -60));
    EXPECT_FALSE(slider->GetFrame()->isVisible());
    EXPECT_GT(edit->GetStoredInt(), 0);
    EXPECT_EQ(edit->text(), QString::number(edit->GetStoredInt()));
}

TEST(DropSlider, APlainLineEditBuddyGetsTextFocusAndSelection) {
    EnsureApp();
    QWidget page;
    auto* edit = new QLineEdit(&page);
    edit->setText("7");
    auto* drop = new pagectl::CDropSliderButton(&page);
    drop->move(60, 0);
    drop->SetRange(1, 100);
    drop->SetBuddy(edit);
    page.move(200, 200);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, test_support::ScaledMs(5000)));
    QApplication::setActiveWindow(&page);
    pagectl::CPopupSlider* slider = drop->GetSlider();
    QTest::mousePress(drop, Qt::LeftButton);
    EXPECT_EQ(slider->GetPosition(), 7);  // the leading integer of its text
    const QPoint thumb = slider->ThumbCenter();
    SendMouse(slider, QEvent::MouseMove, thumb + QPoint(0, -30));
    EXPECT_EQ(edit->text(), QString::number(slider->GetPosition()));
    EXPECT_NE(edit->text(), "7");
    SendMouse(slider, QEvent::MouseButtonRelease, thumb + QPoint(0, -30));
    EXPECT_EQ(edit->selectedText(), edit->text());
    EXPECT_TRUE(edit->hasFocus());
}

TEST(StaticBitmap, TheRingSitsCentredOnThePageBackgroundWithoutItsMagenta) {
    EnsureApp();
    // No theme library: the classic answers.
    EXPECT_FALSE(pagectl::CUxTheme::IsAppThemed());
    EXPECT_EQ(pagectl::CUxTheme::OpenThemeData(nullptr, u"TOOLBAR"), nullptr);
    EXPECT_EQ(pagectl::CUxTheme::EnableThemeDialogTexture(nullptr, pagectl::kEnableTabPageTexture), E_FAIL);
    EXPECT_EQ(pagectl::CUxTheme::DrawThemeParentBackground(nullptr, nullptr, QRect()), E_FAIL);

    QWidget page;
    QPalette palette = page.palette();
    palette.setColor(QPalette::Button, QColor(10, 120, 30));
    page.setPalette(palette);
    auto* degree = new pagectl::CStaticBitmap(&page);
    degree->SetBitmap(RingBitmap());
    degree->setGeometry(0, 0, 12, 12);
    degree->setEnabled(false);  // changes nothing
    const QImage shot = degree->grab().toImage();
    const QColor back(10, 120, 30);
    EXPECT_EQ(shot.pixelColor(0, 0), back);
    EXPECT_EQ(shot.pixelColor(11, 11), back);
    // 5 x 5 centred in 12 x 12 starts at (3, 3): the ring's top row is
    // black at x 4..6, its corner and inside show the background.
    EXPECT_EQ(shot.pixelColor(4, 3), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(3, 3), back);
    EXPECT_EQ(shot.pixelColor(5, 5), back);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) ASSERT_NE(shot.pixelColor(x, y), QColor(255, 0, 255)) << x << "," << y;
}

TEST(DropSlider, ThePopupStaysOnTheScreenUnderTheClick) {
    EnsureApp();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    const QRect moved = pagectl::MoveRectOntoScreen(QRect(area.right() - 10, area.bottom() - 10, 100, 40),
                                                     area.center());
    EXPECT_TRUE(area.contains(moved));
}

}  // namespace

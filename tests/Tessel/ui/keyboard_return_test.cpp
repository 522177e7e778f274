// The keyboard's return after the program's other windows, offscreen: the
// offscreen platform, as an X server without a window manager, activates a
// window as it shows and none when one goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>

#include "Tessel/ui/shell/keyboard_return.h"
#include "support/deadline.h"
#include "ui_test_app.h"

namespace {

using test_support::ScaledMs;

// The application, made before the fixture's windows.
struct TestApp {
    TestApp() { EnsureTestApp(); }
};

// A main window of two fields, the second holding the keyboard, and the
// return that names the first where the second is gone.
class KeyboardReturnTest : public ::testing::Test, private TestApp {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&home);
        first = new QLineEdit(&home);
        second = new QLineEdit(&home);
        layout->addWidget(first);
        layout->addWidget(second);
        new CKeyboardReturn(&home, [this] { return first; });
        home.resize(300, 200);
        home.show();
        home.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&home, ScaledMs(5000)));
        second->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), second);
    }
    void TearDown() override { QApplication::setActiveWindow(nullptr); }

    // Whether home is active again with `widget` holding the keyboard,
    // waited for without a click or any other activation.
    ::testing::AssertionResult BackIn(QWidget* widget) {
        const bool back = QTest::qWaitFor(
            [&] { return QApplication::activeWindow() == &home && QApplication::focusWidget() == widget; },
            ScaledMs(3000));
        if (back) return ::testing::AssertionSuccess();
        QWidget* active = QApplication::activeWindow();
        QWidget* focus = QApplication::focusWidget();
        return ::testing::AssertionFailure()
               << "active window " << (active ? active->metaObject()->className() : "none") << ", keyboard with "
               << (focus ? focus->metaObject()->className() : "nothing");
    }

    // Runs a modal dialog of parent that `during` ends once it shows.
    static int RunModal(QWidget* parent, const std::function<void(QDialog&)>& during) {
        QDialog dialog(parent);
        new QLineEdit(&dialog);
        QTimer::singleShot(0, &dialog, [&] { during(dialog); });
        return dialog.exec();
    }

    QWidget home;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
};

TEST_F(KeyboardReturnTest, AModalDialogGivesTheKeyboardBackToTheFieldThatHadIt) {
    EXPECT_EQ(RunModal(&home, [](QDialog& dialog) { dialog.accept(); }), QDialog::Accepted);
    EXPECT_TRUE(BackIn(second));
    // And again, the dialog cancelled.
    RunModal(&home, [](QDialog& dialog) { dialog.reject(); });
    EXPECT_TRUE(BackIn(second));
}

// The file dialog and at once the progress window: the second keeps the
// keyboard while it is up, and the main window has it back after both.
TEST_F(KeyboardReturnTest, AWindowShownRightAfterAnotherKeepsTheKeyboardUntilItGoes) {
    RunModal(&home, [](QDialog& dialog) { dialog.accept(); });
    QWidget* activeDuringSecond = &home;
    RunModal(&home, [&](QDialog& dialog) {
        // The first window's return has had its turn by now.
        QTest::qWait(ScaledMs(20));
        activeDuringSecond = QApplication::activeWindow();
        dialog.accept();
    });
    EXPECT_NE(activeDuringSecond, &home) << "the main window took the keyboard from the window shown over it";
    EXPECT_TRUE(BackIn(second));
}

// A progress window of a wizard gives the keyboard back to the wizard, and
// the wizard to the main window.
TEST_F(KeyboardReturnTest, NestedWindowsReturnEachToTheOneBelow) {
    bool wizardHadItBack = false;
    RunModal(&home, [&](QDialog& wizard) {
        auto* field = wizard.findChild<QLineEdit*>();
        field->setFocus();
        RunModal(&wizard, [](QDialog& progress) { progress.accept(); });
        wizardHadItBack = QTest::qWaitFor(
            [&] { return QApplication::activeWindow() == &wizard && QApplication::focusWidget() == field; },
            ScaledMs(3000));
        wizard.accept();
    });
    EXPECT_TRUE(wizardHadItBack);
    EXPECT_TRUE(BackIn(second));
}

// A window of its own that is closed and deleted (the preview); and a
// dialog during which the field that had the keyboard went: the main
// window's chosen widget gets it.
TEST_F(KeyboardReturnTest, AClosedWindowOrAFieldThatWentLeaveTheKeyboardWithTheMainWindow) {
    auto* preview = new QWidget(&home, Qt::Window);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->show();
    preview->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview, ScaledMs(5000)));
    preview->close();
    EXPECT_TRUE(BackIn(second));

    RunModal(&home, [this](QDialog& dialog) {
        second->hide();
        dialog.accept();
    });
    EXPECT_TRUE(BackIn(first));
}

// A window active by the time the return comes keeps the keyboard.
TEST_F(KeyboardReturnTest, AWindowActiveByThenKeepsTheKeyboard) {
    QWidget other(nullptr, Qt::Window);
    other.resize(100, 100);
    RunModal(&home, [&](QDialog& dialog) {
        dialog.accept();
        other.show();
        other.activateWindow();
    });
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, ScaledMs(5000)));
    // The events the dialog's end left are delivered before the look.
    QTest::qWait(ScaledMs(50));
    EXPECT_EQ(QApplication::activeWindow(), &other);
    other.hide();
    EXPECT_TRUE(BackIn(second));
}

}  // namespace

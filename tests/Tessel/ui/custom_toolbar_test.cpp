// The customisable toolbar: its layouts in the profile, the Customize
// dialog, Reset, and no context menu over the bar; combo boxes filled from
// the string table.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <map>
#include <unistd.h>
#include <memory>

#include "Tessel/ui/controls/string_combo.h"
#include "Tessel/ui/shell/custom_toolbar.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "ui_test_app.h"
#include "support/deadline.h"

namespace fs = std::filesystem;

namespace {

// Tests the path from string table and stored text to a working toolbar. The first tests cover the
// text helpers alone; the rest use a fixture that points the application's profile at a private
// folder and opens a window holding five actions. A bar gets its start layout first and is then
// tied to the profile, where a usable stored layout takes over. Changes made through the dialog or
// by dragging are written back as text, and deleting the bar and making it again stands in for the
// program's next start.
TEST(StringItems, SplitsOnNewlinesKeepingEmptyParts) {
    // Null and empty text give no items at all. Otherwise each newline separates two items, so a
    // text with n newlines gives n + 1, and a leading or trailing newline gives an empty item at
    // that end.
    struct Case {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {nullptr, {}},
        {"", {}},
        {"A", {"A"}},
        {"A\n\nB", {"A", "", "B"}},
        {"A\n", {"A", ""}},
        {"\nB", {"", "B"}},
        {"\n", {"", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitStringItems(c.text), c.items) << (c.text ? c.text : "(null)");
}

TEST(StringItems, ComboBoxesFillFromTheTable) {
    EnsureTestApp();
    QComboBox box;
    // Filling appends and does not clear: this item stays first, and the four parts of the string
    // follow it, which makes five.
    box.addItem(QStringLiteral("kept"));
    FillComboBoxFromStringId(&box, 151);
    ASSERT_EQ(box.count(), 5);
    EXPECT_EQ(box.itemText(0), "kept");
    EXPECT_EQ(box.itemText(1), "Single Line");
    EXPECT_EQ(box.itemText(4), "Password");
    // An unknown string adds nothing, not even an empty item.
    FillComboBoxFromStringId(&box, 1);  // no such string
    EXPECT_EQ(box.count(), 5);
    // A null box has to be ignored; the check here is simply that the call returns.
    FillComboBoxFromStringId(nullptr, 151);

    // A toolbar command's string is its prompt, then its tip.
    EXPECT_EQ(LoadToolTipText(57600), "New");
    EXPECT_EQ(LoadToolTipText(33428), "Rectangle Tool");
    // The tip is the second part of the string. This one begins with "Single Line", so its second
    // part is "Multiline".
    EXPECT_EQ(LoadToolTipText(151), "Multiline");
    // Without a tip the result is an empty string, as it is for an unknown id.
    EXPECT_EQ(LoadToolTipText(105), "");
    EXPECT_EQ(LoadToolTipText(1), "");
}

TEST(ToolBarLayout, StoredTextKeepsKnownButtonsAndSeparators) {
    EXPECT_EQ(FormatToolBarLayout({57600, 0, 57601}), "57600 0 57601");
    // Words are read in their stored order. 0 is kept as a separator without being in the list of
    // known ids; 99 is not known and "x" and "12a" name no known button, so three entries are
    // left.
    EXPECT_EQ(ParseToolBarLayout("57601 0 99 x 57600 12a", {57600, 57601}), (std::vector<int>{57601, 0, 57600}));
    EXPECT_TRUE(ParseToolBarLayout("", {57600}).empty());
    // The number is far too large for an int and must be dropped, not wrapped into some other id.
    EXPECT_TRUE(ParseToolBarLayout("99999999999999999999", {57600}).empty());
}

// A window with a bar over the commands New, Open, Save, Cut and Copy.
class CustomToolBarTest : public ::testing::Test {
protected:
    // Runs before each test, so each one starts with an empty profile and a new window.
    void SetUp() override {
        EnsureTestApp();
        // Process id and test name together keep tests that run at the same time out of each
        // other's folder.
        m_folder = fs::temp_directory_path() /
                   ("tessel-toolbar-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left; a stored layout found
        // there would change the start state.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // The profile object is shared by the whole process, so its path has to be set again for
        // each test before a bar reads from it.
        GetAppProfile().SetPath(m_folder / "profile.ini");
        m_window = std::make_unique<QMainWindow>();
        for (int id : kIds) {
            // The window owns the actions. Their text is just the number, so names such as "Open"
            // seen in the dialog come from the string table and not from here.
            auto* action = new QAction(QString::number(id), m_window.get());
            m_actions[id] = action;
        }
    }
    void TearDown() override {
        // The window goes first and takes its bars and actions with it, so no widget is left when
        // the folder behind the profile disappears.
        m_window.reset();
        fs::remove_all(m_folder);
    }

    // Makes a bar as a program start would, and is called a second time to imitate the next one.
    // The window owns the result; a test that wants a new bar deletes the old one first.
    CCustomToolBar* MakeBar() {
        auto* bar = new CCustomToolBar(QStringLiteral("Standard"), [this](int id) {
            // find() is used because operator[] would add an empty entry for an unknown id; the
            // bar gets a null action instead.
            auto it = m_actions.find(id);
            return it == m_actions.end() ? nullptr : it->second;
        }, m_window.get());
        m_window->addToolBar(bar);
        // Must come before InitCustomization, which records the current buttons as the start
        // layout and then applies the stored one. The other way round there would be no start
        // layout to record or to return to.
        bar->SetButtons(kStart);
        bar->InitCustomization("Main ToolBar\\Customize", "Standard");
        return bar;
    }
    // Runs the Customize dialog with `steps` done on it before Close.
    static void Customize(CCustomToolBar& bar, std::function<void(QDialog&)> steps) {
        // Queued before the dialog opens, because bar.Customize() does not return until it closes.
        // The timer then fires inside the dialog's own event loop.
        QTimer::singleShot(0, [steps] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            steps(*dialog);
            // Ends the dialog and lets Customize() return. A failed ASSERT in `steps` leaves just
            // that function, so this line still runs and the test does not hang.
            dialog->findChild<QPushButton*>("close")->click();
        });
        bar.Customize();
    }
    // Finds the button by object name. A wrong name yields a null pointer, which is used
    // unchecked, so the names must match those set by the dialog.
    static void Click(QDialog& dialog, const char* name) { dialog.findChild<QPushButton*>(name)->click(); }
    static QListWidget& List(QDialog& dialog, const char* name) { return *dialog.findChild<QListWidget*>(name); }

    static constexpr int kIds[] = {57600, 57601, 57603, 57635, 57634};
    // The start layout as ids, with 0 for the separator: six entries for the five commands.
    // Positions used in the tests count that separator.
    const std::vector<int> kStart = {57600, 57601, 57603, 0, 57635, 57634};
    std::unique_ptr<QMainWindow> m_window;
    // Plain pointers to actions the window owns, valid until TearDown destroys it.
    std::map<int, QAction*> m_actions;
    fs::path m_folder;
};

TEST_F(CustomToolBarTest, RemovedButtonStaysRemovedAndResetBringsTheStartLayoutBack) {
    CCustomToolBar* bar = MakeBar();
    // The start layout is stored under the "-org" name as soon as customization is set up, while
    // the user's own entry stays empty until something changes.
    EXPECT_EQ(GetAppProfile().GetProfileString("Main ToolBar\\Customize", "Standard-org"),
              "57600 57601 57603 0 57635 57634");
    EXPECT_EQ(GetAppProfile().GetProfileString("Main ToolBar\\Customize", "Standard"), "");

    // Filled inside the dialog and compared after it has closed.
    QStringList offered;
    Customize(*bar, [&](QDialog& dialog) {
        QListWidget& current = List(dialog, "current");
        for (int i = 0; i < current.count(); ++i) offered << current.item(i)->text();
        // Row 1 is Open. Removing it leaves New, Save, the separator, Cut and Copy.
        current.setCurrentRow(1);
        Click(dialog, "remove");
        // The removed button is offered again, by its tip text.
        QListWidget& available = List(dialog, "available");
        // The separator is always on offer, ahead of the unused buttons, because a layout may hold
        // several; with Open removed that makes two rows.
        ASSERT_EQ(available.count(), 2);
        EXPECT_EQ(available.item(0)->text(), "Separator");
        EXPECT_EQ(available.item(1)->text(), "Open");
    });
    EXPECT_EQ(offered, (QStringList{"New", "Open", "Save", "Separator", "Cut", "Copy"}));
    EXPECT_EQ(bar->GetButtons(), (std::vector<int>{57600, 57603, 0, 57635, 57634}));
    // The separator is an action of the bar too: four buttons and one separator.
    EXPECT_EQ(bar->actions().size(), 5);
    EXPECT_EQ(GetAppProfile().GetProfileString("Main ToolBar\\Customize", "Standard"), "57600 57603 0 57635 57634");

    // The next start shows the user's layout; "-org" still holds the start one.
    delete bar;
    bar = MakeBar();
    EXPECT_EQ(bar->GetButtons(), (std::vector<int>{57600, 57603, 0, 57635, 57634}));
    EXPECT_EQ(bar->GetInitialButtons(), kStart);

    Customize(*bar, [&](QDialog& dialog) {
        Click(dialog, "reset");
        // Back to five buttons and the separator, which leaves just the separator on offer.
        EXPECT_EQ(List(dialog, "current").count(), 6);
        EXPECT_EQ(List(dialog, "available").count(), 1);
    });
    EXPECT_EQ(bar->GetButtons(), kStart);
    // Reset writes the start layout out in full; it does not empty the user's entry.
    EXPECT_EQ(GetAppProfile().GetProfileString("Main ToolBar\\Customize", "Standard"), "57600 57601 57603 0 57635 57634");
}

// Save moves up twice: Save, New, Open, separator, Cut, Copy. Removing the separator at row 3 and
// adding one at row 1 then gives Save, separator, New, Open, Cut, Copy, which is the expected
// list.
TEST_F(CustomToolBarTest, AddAndMoveChangeTheOrderThatTheNextStartShows) {
    CCustomToolBar* bar = MakeBar();
    Customize(*bar, [&](QDialog& dialog) {
        QListWidget& current = List(dialog, "current");
        current.setCurrentRow(2);  // Save
        Click(dialog, "up");
        Click(dialog, "up");
        // The selection travels with the moved row; otherwise the second "up" would have moved a
        // different button.
        EXPECT_EQ(current.currentRow(), 0);
        Click(dialog, "up");  // already first
        current.setCurrentRow(5);
        Click(dialog, "down");  // already last
        current.setCurrentRow(3);  // the separator
        Click(dialog, "remove");
        List(dialog, "available").setCurrentRow(0);
        // Add inserts before the selected row, so with New selected at row 1 the separator lands
        // between Save and New.
        current.setCurrentRow(1);
        Click(dialog, "add");  // a separator before New
    });
    const std::vector<int> expected = {57603, 0, 57600, 57601, 57635, 57634};
    EXPECT_EQ(bar->GetButtons(), expected);
    delete bar;
    bar = MakeBar();
    EXPECT_EQ(bar->GetButtons(), expected);
    // The drop-down of a button survives a new layout.
    auto* menu = new QMenu(bar);
    bar->SetDropDownMenu(57600, menu);
    bar->RestoreInitialLayout();
    // Looked up after the layout was restored, since rebuilding the bar can give the action a new
    // widget.
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(m_actions[57600]));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->menu(), menu);
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
}

TEST_F(CustomToolBarTest, DamagedStoredLayoutFallsBackToTheStartLayout) {
    // Written before the bar exists, because the stored layout is read while it is being set up.
    // The zeros are separators and neither other word names a known button, so no command remains
    // and the start layout is used.
    GetAppProfile().WriteProfileString("Main ToolBar\\Customize", "Standard", "0 0 junk 4711");
    CCustomToolBar* bar = MakeBar();
    EXPECT_EQ(bar->GetButtons(), kStart);
}

TEST_F(CustomToolBarTest, RightClickOverTheBarOpensNoMenu) {
    CCustomToolBar* bar = MakeBar();
    // An ordinary bar serves as the control: it proves that the same event does open the window's
    // menu when nothing stops it.
    auto* plain = new QToolBar(QStringLiteral("Plain"), m_window.get());
    plain->addAction(m_actions[57634]);
    m_window->addToolBar(plain);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), test_support::ScaledMs(5000)));
    auto rightClick = [](QWidget* target) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &event);
    };
    // The window's own menu opens over a plain bar...
    rightClick(plain);
    QWidget* popup = QApplication::activePopupWidget();
    EXPECT_NE(popup, nullptr);
    // Closed at once, so that a popup found by the later checks could not be this one.
    if (popup) popup->close();
    // ...and over neither the customisable bar nor its buttons.
    rightClick(bar);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Qt passes an unhandled context menu event on to the parent widget, so one sent to a button
    // would climb through the bar to the window unless it is stopped on the way.
    rightClick(bar->widgetForAction(m_actions[57601]));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Shift-dragging a button moves it to where it is dropped (by the middles of
// the buttons) or, dropped off the bar, takes it away; the layout is saved.
// A press without Shift is the button's own.
TEST_F(CustomToolBarTest, ShiftDragMovesAButtonAndDroppingItOffTheBarRemovesIt) {
    CCustomToolBar* bar = MakeBar();
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), test_support::ScaledMs(5000)));
    // Looks the widget up on each call, because a changed layout can replace the widgets; a
    // pointer kept from before a move might be stale.
    auto widget = [&](int id) { return bar->widgetForAction(m_actions[id]); };
    int triggered = 0;
    // Counts runs of the New command, to show that a Shift-drag does not also press the button.
    QObject::connect(m_actions[57600], &QAction::triggered, [&] { ++triggered; });
    // Drags New onto the right half of Cut: it goes after Cut.
    auto drag = [&](int id, QPoint barPoint, Qt::KeyboardModifiers modifiers) {
        QWidget* from = widget(id);
        const QPoint start = from->rect().center();
        QTest::mousePress(from, Qt::LeftButton, modifiers, start);
        // The target is given in bar coordinates and mapped through the screen into those of the
        // pressed button, which is where a grabbed mouse would report it.
        QMouseEvent move(QEvent::MouseMove, from->mapFromGlobal(bar->mapToGlobal(barPoint)).toPointF(),
                         bar->mapToGlobal(barPoint).toPointF(), Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(from, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, from->mapFromGlobal(bar->mapToGlobal(barPoint)).toPointF(),
                            bar->mapToGlobal(barPoint).toPointF(), Qt::LeftButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(from, &release);
        // Lets work queued by the release finish before the layout is checked.
        QApplication::processEvents();
    };
    const QRect cut = widget(57635)->geometry();
    // The result is a gap to insert at, counted with the separator. Cut is entry 4, so its right
    // half gives 5 and its left half 4; a point off the bar gives -1.
    EXPECT_EQ(bar->DropIndexAt(QPoint(cut.center().x() + 2, cut.center().y())), 5);
    EXPECT_EQ(bar->DropIndexAt(QPoint(cut.center().x() - 2, cut.center().y())), 4);
    EXPECT_EQ(bar->DropIndexAt(QPoint(-5, 2)), -1);
    drag(57600, QPoint(cut.center().x() + 2, cut.center().y()), Qt::ShiftModifier);
    // Gap 5 was counted with New still at the front. Taking New out shifts the rest down by one,
    // so it ends at index 4, directly after Cut.
    EXPECT_EQ(bar->GetButtons(), (std::vector<int>{57601, 57603, 0, 57635, 57600, 57634}));
    EXPECT_EQ(triggered, 0);
    EXPECT_EQ(GetAppProfile().GetProfileString("Main ToolBar\\Customize", "Standard"), "57601 57603 0 57635 57600 57634");
    // Dropped where it was: nothing changes.
    EXPECT_FALSE(bar->MoveButton(1, 1));
    // Gap 2 lies directly behind entry 1, so this too leaves the button where it is. Entry 9 in
    // the next line does not exist and is refused.
    EXPECT_FALSE(bar->MoveButton(1, 2));
    EXPECT_FALSE(bar->MoveButton(9, 0));
    // Off the bar: removed.
    drag(57603, QPoint(bar->width() / 2, bar->height() + 40), Qt::ShiftModifier);
    EXPECT_EQ(bar->GetButtons(), (std::vector<int>{57601, 0, 57635, 57600, 57634}));
    // Without Shift the press is the button's: no move.
    const QRect first = widget(57601)->geometry();
    drag(57600, QPoint(first.left() + 1, first.center().y()), Qt::NoModifier);
    EXPECT_EQ(bar->GetButtons(), (std::vector<int>{57601, 0, 57635, 57600, 57634}));
}

// A drop-down without a menu: a press on the arrow runs the handler with
// the button; a press on the button itself runs the command.
TEST_F(CustomToolBarTest, TheArrowOfAHandledDropDownRunsItsHandler) {
    CCustomToolBar* bar = MakeBar();
    QToolButton* seen = nullptr;
    // Set before the window is shown and without a menu; the handler alone has to give the button
    // its separate arrow part.
    bar->SetDropDownHandler(57635, [&](QToolButton* b) { seen = b; });
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), test_support::ScaledMs(5000)));
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(m_actions[57635]));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    int triggered = 0;
    QObject::connect(m_actions[57635], &QAction::triggered, [&] { ++triggered; });
    // 4 pixels from the right edge lies on the arrow, while 4 from the left edge, further down,
    // lies on the command part. Each click must run one side and leave the other alone.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, button->height() / 2));
    EXPECT_EQ(seen, button);
    EXPECT_EQ(triggered, 0);
    // Reset so that the next click can show that the handler stays silent.
    seen = nullptr;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(triggered, 1);
    // Kept across a new layout.
    bar->RestoreInitialLayout();
    // Fetched again, as the restored layout may have made a new button. `seen` is still null here,
    // so the last check passes only if the handler runs once more, with this button.
    button = qobject_cast<QToolButton*>(bar->widgetForAction(m_actions[57635]));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, button->height() / 2));
    EXPECT_EQ(seen, button);
}

}  // namespace

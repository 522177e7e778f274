// The grid list offscreen: clicks, keys, wheel and double clicks as the
// program's lists take them, and the wizard's whole selections, rubber band
// and paging.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "QuorvelPages/flex_list.h"
#include "support/deadline.h"

namespace {

void EnsureListApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "flex_list_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

class FlexList : public ::testing::Test {
protected:
    void SetUp() override { EnsureListApp(); }
    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

constexpr FlexListBehaviour kWizard{.wholeSelection = true, .rubberBand = true, .wholePageScroll = true};

class Notifications {
public:
    explicit Notifications(CFlexListCtrl& list) {
        QObject::connect(&list, &CFlexListCtrl::notify, [this](int code) { codes.push_back(code); });
    }
    std::vector<int> Take() { return std::exchange(codes, {}); }
    std::vector<int> codes;
};

// The number of changes told (code 1) since the last Take.
int Changes(const Notifications& seen) {
    return static_cast<int>(std::count(seen.codes.begin(), seen.codes.end(), kFlexNotifySelChanged));
}

std::vector<int> Sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(FlexList, ClicksKeysAndWheel) {
    CFlexListCtrl list(nullptr, 77, kFlexStyleMultiple);
    static int items[40];
    for (int i = 0; i < 40; ++i) ASSERT_EQ(list.InsertItem(i, &items[i]), i);
    list.resize(100 + list.frameWidth() * 2 + list.verticalScrollBar()->sizeHint().width(), 70);
    list.show();
    Settle();
    ASSERT_EQ(list.GetGeometry().GetColumnCount(), 3);
    EXPECT_EQ(list.objectName(), "77");
    EXPECT_EQ(list.GetItemData(5), &items[5]);
    EXPECT_EQ(list.GetItemData(40), nullptr);
    EXPECT_EQ(list.InsertItem(42, nullptr), -1);
    Notifications seen(list);

    // A plain click selects (0, 1); a Ctrl-click adds; a Ctrl-click on a
    // selected item takes it off; a plain click clears first (1).
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.GetItemRect(1).center());
    EXPECT_EQ(seen.Take(), (std::vector<int>{0, 1}));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, list.GetItemRect(4).center());
    EXPECT_EQ(Sorted(list.GetSelection()), (std::vector<int>{1, 4}));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, list.GetItemRect(1).center());
    EXPECT_EQ(list.GetSelection(), std::vector<int>{4});
    seen.Take();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.GetItemRect(2).center());
    EXPECT_EQ(seen.Take(), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(list.GetSelection(), std::vector<int>{2});
    EXPECT_EQ(list.GetFocusItem(), 2);

    // Inserting keeps the selected indexes; deleting a selected item
    // deselects it with 0 and 1.
    list.InsertItem(0, &items[0]);
    EXPECT_EQ(list.GetSelection(), std::vector<int>{2});
    list.DeleteItem(2, false);
    EXPECT_TRUE(list.GetSelection().empty());
    EXPECT_EQ(seen.Take(), (std::vector<int>{0, 1}));

    // A double click sends 3 and does not scroll its part-hidden item into
    // view; a single click does, once the double-click time has passed.
    const QRect partial = list.GetItemRect(7);
    ASSERT_GT(partial.bottom(), list.viewport()->height());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, partial.center() - QPoint(0, 2));
    EXPECT_EQ(seen.Take().back(), kFlexNotifyDoubleClick);
    // The double click drops the first click's wait: nothing is left to
    // scroll later.
    EXPECT_FALSE(list.ClickPending());
    EXPECT_EQ(list.GetScrollRow(), 0);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, partial.center() - QPoint(0, 2));
    EXPECT_TRUE(list.ClickPending());
    (void)QTest::qWaitFor([&] { return list.GetScrollRow() == 1; },
                          QApplication::doubleClickInterval() + test_support::ScaledMs(5000));
    EXPECT_EQ(list.GetScrollRow(), 1);

    // The wheel: less than a notch does nothing, a notch scrolls a row.
    auto wheel = [&list](int delta) {
        const QPoint at = list.viewport()->rect().center();
        QWheelEvent event(at, list.viewport()->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &event);
    };
    wheel(-100);
    EXPECT_EQ(list.GetScrollRow(), 1);
    wheel(-120);
    EXPECT_EQ(list.GetScrollRow(), 2);
    wheel(360);
    EXPECT_EQ(list.GetScrollRow(), 0);

    // Arrow keys move the focus and select (adding to a multiple
    // selection), scrolling the item into view.
    list.ClearSelection();
    list.SetFocusItem(1);
    seen.Take();
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.GetFocusItem(), 7);
    EXPECT_EQ(list.GetSelection(), (std::vector<int>{4, 7}));
    EXPECT_EQ(seen.Take(), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(list.GetScrollRow(), 1);
    QTest::keyClick(&list, Qt::Key_Right);
    QTest::keyClick(&list, Qt::Key_Right);  // the row's end: no wrap
    EXPECT_EQ(list.GetFocusItem(), 8);
    list.DeleteAllItems();
    EXPECT_EQ(list.GetFocusItem(), -1);
    EXPECT_EQ(list.GetItemCount(), 0);
}

// Presses and arrow keys by the wizard's rules, on 10 by 10 cells in three
// columns: 0-2, 3-5, 6.
TEST_F(FlexList, WizardSelectionInSingleAndMultipleMode) {
    CFlexListCtrl list(nullptr, 0, kFlexStyleAlwaysScrollBar, kWizard);
    list.SetItemSize(10, 10);
    list.resize(30 + 2 * list.frameWidth() + list.verticalScrollBar()->sizeHint().width(),
                30 + 2 * list.frameWidth());
    for (int i = 0; i < 7; ++i) ASSERT_EQ(list.InsertItem(i, nullptr), i);
    list.show();
    Settle();
    ASSERT_EQ(list.GetGeometry().GetColumnCount(), 3);
    Notifications seen(list);
    const auto press = [&list](int index, Qt::KeyboardModifiers keys = {}, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint at = index >= 0 ? list.GetItemRect(index).center() : QPoint(25, 25);
        QTest::mouseClick(list.viewport(), button, keys, at);
    };
    press(2);
    press(2);  // the selected item again: no news
    EXPECT_EQ(seen.Take(), (std::vector<int>{0, 1}));
    press(4, Qt::ControlModifier);
    EXPECT_EQ(list.GetSelection(), std::vector<int>{4});
    EXPECT_EQ(list.GetFocusItem(), 4);
    // Keys: no wrapping, Right and Down only onto items.
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::keyClick(&list, Qt::Key_Right);
    EXPECT_EQ(list.GetSelection(), std::vector<int>{2});
    QTest::keyClick(&list, Qt::Key_Right);  // the last column
    EXPECT_EQ(list.GetFocusItem(), 2);
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down);  // no item below
    QTest::keyClick(&list, Qt::Key_Left);
    EXPECT_EQ(list.GetSelection(), std::vector<int>{4});

    list.SetListStyle(kFlexStyleMultiple | kFlexStyleAlwaysScrollBar);
    list.ClearSelection();
    press(1);
    press(3, Qt::ControlModifier);
    EXPECT_EQ(list.GetSelection(), (std::vector<int>{1, 3}));
    press(1, Qt::ControlModifier);  // Ctrl on a selected item takes it off
    EXPECT_EQ(list.GetSelection(), std::vector<int>{3});
    seen.Take();
    press(5);  // a plain press replaces the selection, told once
    EXPECT_EQ(list.GetSelection(), std::vector<int>{5});
    EXPECT_EQ(seen.Take(), (std::vector<int>{0, 1}));
    QTest::keyClick(&list, Qt::Key_Left);  // an arrow key replaces it too
    EXPECT_EQ(list.GetSelection(), std::vector<int>{4});
    EXPECT_EQ(seen.Take(), (std::vector<int>{0, 1}));
    // A right press selects an unselected item alone, keeps a selection it
    // falls in and clears it on empty space.
    press(0, {}, Qt::RightButton);
    press(1, Qt::ControlModifier);
    EXPECT_EQ(list.GetSelection(), (std::vector<int>{0, 1}));
    press(1, {}, Qt::RightButton);
    EXPECT_EQ(list.GetSelection(), (std::vector<int>{0, 1}));
    EXPECT_EQ(list.GetFocusItem(), 1);
    press(-1, {}, Qt::RightButton);
    EXPECT_TRUE(list.GetSelection().empty());
}

// The wizard's template list: whole selections told once, the rubber band
// and whole pages.
// Made before the fixture's list.
struct WithListApp {
    WithListApp() { EnsureListApp(); }
};

class WizardList : public FlexList, private WithListApp {
protected:
    void SetUp() override {
        FlexList::SetUp();
        list_.SetItemSize(40, 40);
        list_.resize(130 + list_.verticalScrollBar()->sizeHint().width() + 2 * list_.frameWidth(), 100);
        list_.show();
        for (int i = 0; i < 8; ++i) ASSERT_EQ(list_.InsertItem(i, nullptr), i);
        QApplication::processEvents();
    }
    QPoint Centre(int index) const { return list_.GetItemRect(index).center(); }

    CFlexListCtrl list_{nullptr, 0, 0, kWizard};
};

TEST_F(WizardList, LaysOutRowsAndScrollsByRows) {
    EXPECT_EQ(list_.viewport()->width(), 130);
    EXPECT_EQ(list_.GetGeometry().GetColumnCount(), 3);
    EXPECT_EQ(list_.GetGeometry().GetRowCount(), 3);
    EXPECT_EQ(list_.InsertItem(10, nullptr), -1);
    EXPECT_EQ(list_.InsertItem(-1, nullptr), -1);
    EXPECT_EQ(list_.GetItemRect(4), QRect(40, 40, 40, 40));
    EXPECT_EQ(list_.HitTest(45, 45), 4);
    EXPECT_EQ(list_.HitTest(125, 10), -1);
    // One notch down scrolls one row.
    QWheelEvent down(QPointF(10, 10), list_.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list_.viewport(), &down);
    EXPECT_EQ(list_.GetScrollRow(), 1);
    EXPECT_EQ(list_.verticalScrollBar()->value(), 1);
    EXPECT_EQ(list_.HitTest(5, 5), 3);
    list_.verticalScrollBar()->setValue(0);
    EXPECT_EQ(list_.GetScrollRow(), 0);
}

TEST_F(WizardList, SingleSelectionTellsOnlyChanges) {
    Notifications seen(list_);
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, Centre(1));
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{1});
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, Centre(1));
    EXPECT_EQ(Changes(seen), 1);
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::ControlModifier, Centre(2));
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{2});
    // Keys move the selection to the neighbouring cell.
    QTest::keyClick(&list_, Qt::Key_Down);
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{5});
    QTest::keyClick(&list_, Qt::Key_Right);  // the last column: nothing
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{5});
    QTest::keyClick(&list_, Qt::Key_Down);
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{5});  // no item below
    QTest::keyClick(&list_, Qt::Key_Left);
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{4});
    EXPECT_EQ(Changes(seen), 4);
    QSignalSpy doubled(&list_, &CFlexListCtrl::leftButtonDoubleClick);
    seen.Take();
    QTest::mouseDClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, Centre(0));
    EXPECT_EQ(doubled.count(), 1);
    EXPECT_EQ(seen.Take().back(), kFlexNotifyDoubleClick);
}

TEST_F(WizardList, MultipleSelectionWithCtrlAndTheRubberBand) {
    list_.SetListStyle(kFlexStyleMultiple);
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, Centre(0));
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::ControlModifier, Centre(4));
    EXPECT_EQ(list_.GetSelection(), (std::vector<int>{0, 4}));
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::ControlModifier, Centre(0));
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{4});
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, Centre(1));
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{1});

    // Items are 40 wide in a 130 wide list: the band starts in the empty
    // strip on the right and sweeps over the first two rows' right cells.
    list_.resize(list_.width() + 20, list_.height());
    QApplication::processEvents();
    QTest::mousePress(list_.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(145, 5));
    EXPECT_TRUE(list_.RubberBandActive());
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 60), list_.viewport()->mapToGlobal(QPointF(70, 60)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list_.viewport(), &move);
    EXPECT_EQ(list_.RubberBand(), QRect(QPoint(70, 5), QPoint(145, 60)));
    std::vector<int> swept = list_.GetSelection();
    std::sort(swept.begin(), swept.end());
    EXPECT_EQ(swept, (std::vector<int>{1, 2, 4, 5}));
    QTest::mouseRelease(list_.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 60));
    EXPECT_FALSE(list_.RubberBandActive());
    EXPECT_EQ(list_.GetSelection().size(), 4u);
    // A press on empty space without moving clears the selection.
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(145, 5));
    EXPECT_TRUE(list_.GetSelection().empty());
}

// A list of named cells whose tips are "name\r\nmore" (the last item has no
// tip); a button sits on the viewport as on the film strip.
class NamedList : public CFlexListCtrl {
public:
    explicit NamedList(unsigned style, FlexListBehaviour behaviour = {}) : CFlexListCtrl(nullptr, 0, style, behaviour) {}
    std::vector<std::string> names;
    void Add(const std::string& name) {
        names.push_back(name);
        InsertItem(GetItemCount(), new std::string(name));
    }
    ~NamedList() override { DeleteAllItems(); }

protected:
    void OnDeleteItem(int index) override { delete static_cast<std::string*>(GetItemData(index)); }
    bool GetItemTip(int index, QString& text) override {
        auto* name = static_cast<std::string*>(GetItemData(index));
        if (!name || *name == "untipped") return false;
        text = QString::fromStdString(*name) + (*name == "plain" ? "" : "\r\nabout " + QString::fromStdString(*name));
        return true;
    }
};

std::vector<std::string> ItemNames(QAccessibleInterface* list, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface* item = list->child(i);
        out.push_back(item && item->role() == QAccessible::ListItem ? item->text(QAccessible::Name).toStdString()
                                                                    : "?");
    }
    return out;
}

TEST_F(FlexList, AssistiveToolsSeeOneItemACellBeforeTheChildWindows) {
    NamedList list(0);
    for (const char* name : {"Intro", "Menu", "plain", "untipped", "Credits", "Extra"}) list.Add(name);
    list.SetItemSize(40, 40);
    list.resize(60 + list.frameWidth() * 2 + list.verticalScrollBar()->sizeHint().width(), 90);
    auto* button = new QToolButton(list.viewport());
    button->setAccessibleName("Add");
    button->setGeometry(0, 0, 10, 10);
    list.show();
    Settle();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::List);
    const int items = list.GetItemCount();
    const int windows = access->childCount() - items;
    ASSERT_GT(windows, 0) << "the viewport's button is still reached";
    EXPECT_EQ(ItemNames(access, items),
              (std::vector<std::string>{"Intro", "Menu", "plain", "", "Credits", "Extra"}));
    // The first line of the tip names an item, the whole tip describes it
    // when it says more.
    EXPECT_EQ(access->child(1)->text(QAccessible::Description), "Menu\r\nabout Menu");
    EXPECT_EQ(access->child(2)->text(QAccessible::Description), "");
    bool buttonFound = false;
    for (int i = items; i < access->childCount(); ++i) {
        QAccessibleInterface* other = access->child(i);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(access->indexOfChild(other), i);
        for (int j = 0; j < other->childCount(); ++j) buttonFound |= other->child(j)->text(QAccessible::Name) == "Add";
        buttonFound |= other->text(QAccessible::Name) == "Add";
    }
    EXPECT_TRUE(buttonFound);

    // Place on the screen: one cell a row, the rows below the second out of
    // view until the list scrolls to them.
    QAccessibleInterface* menu = access->child(1);
    EXPECT_EQ(access->indexOfChild(menu), 1);
    EXPECT_EQ(menu->rect(), QRect(list.viewport()->mapToGlobal(list.GetItemRect(1).topLeft()), QSize(40, 40)));
    EXPECT_EQ(access->childAt(menu->rect().center().x(), menu->rect().center().y()), menu);
    EXPECT_EQ(menu->parent(), access);
    EXPECT_FALSE(menu->state().offscreen);
    EXPECT_TRUE(access->child(4)->state().offscreen);
    EXPECT_FALSE(menu->state().selected);

    // A click selects; pressing an item chooses it and brings it into view.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.GetItemRect(1).center());
    EXPECT_TRUE(menu->state().selected);
    EXPECT_TRUE(menu->state().focused);
    EXPECT_EQ(access->focusChild(), menu);
    QAccessibleInterface* credits = access->child(4);
    credits->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(list.GetSelection(), std::vector<int>{4});
    EXPECT_TRUE(credits->state().selected);
    EXPECT_FALSE(menu->state().selected);
    EXPECT_FALSE(credits->state().offscreen);

    // Items follow their cells as others come and go; a removed one is
    // no longer valid.
    list.DeleteItem(0, true);
    EXPECT_EQ(access->child(0), menu);
    EXPECT_EQ(access->indexOfChild(menu), 0);
    EXPECT_EQ(access->indexOfChild(credits), 3);
    EXPECT_TRUE(credits->state().selected);
    list.DeleteItem(3, true);
    EXPECT_FALSE(credits->isValid());
    EXPECT_TRUE(credits->state().invalid);
    EXPECT_EQ(access->indexOfChild(credits), -1);
    EXPECT_EQ(ItemNames(access, list.GetItemCount()), (std::vector<std::string>{"Menu", "plain", "", "Extra"}));
    list.DeleteAllItems();
    EXPECT_FALSE(menu->isValid());
    EXPECT_EQ(access->childCount(), windows);
}

TEST_F(FlexList, PressingAnItemSelectsItAloneInEveryMode) {
    struct Mode {
        const char* name;
        unsigned style;
        FlexListBehaviour behaviour;
    };
    const Mode modes[] = {{"single", 0, {}},
                          {"multiple", kFlexStyleMultiple, {}},
                          {"multiple, whole selections", kFlexStyleMultiple, kWizard},
                          {"single, whole selections", 0, kWizard}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        NamedList list(mode.style, mode.behaviour);
        for (const char* name : {"a", "b", "c", "d"}) list.Add(name);
        list.SetItemSize(30, 30);
        list.resize(120, 60);
        list.show();
        Settle();
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&list);
        EXPECT_EQ(static_cast<bool>(access->state().multiSelectable), static_cast<bool>(mode.style & kFlexStyleMultiple));
        list.SelectItem(0, true);
        if (mode.style & kFlexStyleMultiple) list.SelectItem(3, true);
        Notifications seen(list);
        access->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(list.GetSelection(), std::vector<int>{2});
        EXPECT_EQ(list.GetFocusItem(), 2);
        EXPECT_GE(Changes(seen), 1) << "the owner hears of the change";
        for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<bool>(access->child(i)->state().selected), i == 2) << i;
    }
}

}  // namespace

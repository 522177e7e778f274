// The grid list, the tab strips, the movie preview list and the undo
// history list offscreen, driven by events.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Tessel/core/signals/signals.h"
#include "Tessel/model/commands/command.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/commands/command_name.h"
#include "Tessel/ui/controls/dlg_undo.h"
#include "Tessel/ui/controls/swf_list_ctrl.h"
#include "Tessel/ui/controls/tab_ctrl_ex.h"
#include "Tessel/ui/controls/undo_list_box.h"
#include "Tessel/ui/player/flash_player.h"
#include "support/deadline.h"

namespace fs = std::filesystem;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "custom_controls_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class CustomControls : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        folder = fs::temp_directory_path() / ("tessel-custom-controls-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        ::setenv("TESSEL_TEMP_HOME", (folder / "temp").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TESSEL_TEMP_HOME");
        std::error_code error;
        fs::remove_all(folder, error);
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    static void Send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                     Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {}) {
        QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(target, &event);
    }
    fs::path folder;
};

// --- Tab strips ----------------------------------------------------------------

struct TabEvents {
    explicit TabEvents(CTabCtrlEx& tabs) {
        QObject::connect(&tabs, &CTabCtrlEx::selChanging, [this](int from, int to, bool* allow) {
            log.push_back("changing " + std::to_string(from) + ">" + std::to_string(to));
            if (veto) *allow = false;
        });
        QObject::connect(&tabs, &CTabCtrlEx::selChange,
                         [this](int index) { log.push_back("change " + std::to_string(index)); });
        QObject::connect(&tabs, &CTabCtrlEx::tabClicked,
                         [this](int index) { log.push_back("click " + std::to_string(index)); });
        QObject::connect(&tabs, &CTabCtrlEx::tabRightClicked,
                         [this](int index) { log.push_back("rclick " + std::to_string(index)); });
    }
    std::vector<std::string> Take() { return std::exchange(log, {}); }
    std::vector<std::string> log;
    bool veto = false;
};

TEST_F(CustomControls, TabStripSelectionDeletionAndClicks) {
    CTabCtrlEx tabs(nullptr, 291, kTabPlacementTop);
    tabs.SetMargins(5, 5);
    TabEvents events(tabs);
    for (const char* text : {"A", "B", "C", "D"}) tabs.AddItem(text);
    // The first tab selects itself, with both notifications.
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"changing -1>0", "change 0"}));
    EXPECT_EQ(tabs.GetCurSel(), 0);
    EXPECT_FALSE(tabs.SetCurSel(4, true));
    EXPECT_TRUE(tabs.SetCurSel(0, true));  // already: nothing sent
    EXPECT_TRUE(events.Take().empty());

    // Deleting tab 0 while tab 2 is selected keeps index 2 (the former D).
    tabs.SetCurSel(2, false);
    ASSERT_TRUE(tabs.DeleteItem(0, true));
    EXPECT_EQ(tabs.GetCurSel(), 2);
    EXPECT_EQ(tabs.GetItemText(2), "D");
    events.Take();
    // Deleting the selected last tab selects the new last one.
    tabs.DeleteItem(2, true);
    EXPECT_EQ(tabs.GetCurSel(), 1);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"changing -1>1", "change 1"}));
    EXPECT_FALSE(tabs.DeleteItem(5, true));

    // Clicks: another tab changes and clicks; the selected one only clicks;
    // a veto keeps the selection; a right press reports the tab.
    tabs.resize(200, 20);
    tabs.show();
    Settle();
    const QPoint first = tabs.GetItem(0)->GetRect().center();
    const QPoint second = tabs.GetItem(1)->GetRect().center();
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, first);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"changing 1>0", "change 0", "click 0"}));
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, first);
    EXPECT_EQ(events.Take(), std::vector<std::string>{"click 0"});
    events.veto = true;
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, second);
    EXPECT_EQ(tabs.GetCurSel(), 0);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"changing 0>1", "click 1"}));
    events.veto = false;
    QTest::mousePress(&tabs, Qt::RightButton, {}, second);
    EXPECT_EQ(events.Take(), std::vector<std::string>{"rclick 1"});
    // A disabled tab takes no clicks.
    tabs.EnableItem(1, false);
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, second);
    EXPECT_TRUE(events.Take().empty());
    EXPECT_EQ(tabs.HitTest(second.x(), second.y()), -1);

    // The only tab left goes: no selection, both notifications.
    tabs.DeleteItem(1, false);
    tabs.DeleteItem(0, true);
    EXPECT_EQ(tabs.GetCurSel(), -1);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"changing -1>-1", "change -1"}));
    EXPECT_EQ(tabs.GetItemSize(-1), QSize(0, 20));
}

TEST_F(CustomControls, TabStripSqueezesAndPagesFollowTheTabs) {
    CPageTabCtrl tabs(nullptr, 1001, kTabPlacementBottom);
    tabs.SetMargins(5, 5);
    tabs.resize(300, 200);
    std::vector<QLabel*> pages;
    for (const char* text : {"Movie", "Scene", "Object", "Tool", "Output"}) {
        pages.push_back(new QLabel(text));
        tabs.AddPage(text, pages.back());
    }
    tabs.show();
    Settle();
    EXPECT_EQ(tabs.GetTabHeight(), 18);
    EXPECT_EQ(tabs.GetPageRect(), QRect(0, 0, 300, 182));
    EXPECT_EQ(pages[0]->geometry(), QRect(0, 0, 300, 182));
    EXPECT_TRUE(pages[0]->isVisible());
    EXPECT_FALSE(pages[1]->isVisible());
    ASSERT_TRUE(tabs.SetCurSel(3, true));
    EXPECT_TRUE(pages[3]->isVisible());
    EXPECT_FALSE(pages[0]->isVisible());
    // Without notification only the strip changes.
    tabs.SetCurSel(1, false);
    EXPECT_TRUE(pages[3]->isVisible());

    // Measured texts fit 300 pixels, the tips stay off; narrower, all five
    // share the width and the tips come on.
    EXPECT_TRUE(tabs.AllTabsFit());
    EXPECT_FALSE(tabs.TipsShown());
    tabs.resize(100, 200);
    Settle();
    EXPECT_FALSE(tabs.AllTabsFit());
    EXPECT_TRUE(tabs.TipsShown());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tabs.GetItem(i)->width, 20) << i;
    EXPECT_EQ(tabs.GetItem(4)->x + tabs.GetItem(4)->width, 100);
    EXPECT_EQ(pages[3]->geometry(), QRect(0, 0, 100, 182));

    // Assistive tools see a page tab list: the tabs, then the pages.
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(&tabs);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->role(), QAccessible::PageTabList);
    EXPECT_EQ(strip->childCount(), 10);
    QAccessibleInterface* tool = strip->child(3);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->role(), QAccessible::PageTab);
    EXPECT_EQ(tool->text(QAccessible::Name), "Tool");
    EXPECT_FALSE(tool->state().selected);
    EXPECT_TRUE(strip->child(1)->state().selected);
    EXPECT_EQ(strip->indexOfChild(tool), 3);
    EXPECT_EQ(strip->child(5)->object(), pages[0]);
    EXPECT_EQ(tool->rect().size(), QSize(20, 18));

    // Deleting a page's tab hides the page.
    tabs.SetCurSel(3, true);
    tabs.DeleteItem(3, true);
    EXPECT_FALSE(pages[3]->isVisible());
    EXPECT_EQ(tabs.GetPage(tabs.GetCurSel()), pages[4]);
    EXPECT_TRUE(pages[4]->isVisible());
    EXPECT_EQ(tabs.FindPage(pages[3]), -1);
    delete pages[3];
}

// --- Movie preview list -----------------------------------------------------------

class PlayerFake : public QWidget, public IFlashPlayer {
public:
    explicit PlayerFake(QWidget* parent) : QWidget(parent) { live.insert(this); }
    ~PlayerFake() override { live.erase(this); }
    QWidget* GetWidget() override { return this; }
    void SetMovie(const QString& path) override { movie = path; }
    QString GetMovie() const override { return movie; }
    void Play() override {}
    void GotoFrame(int) override {}
    void StopPlay() override {}
    void SetLoop(bool) override {}
    void SetBackgroundColor(std::uint32_t) override {}
    void SetScaleMode(int) override {}
    void SetMenu(bool) override {}
    void Zoom(int) override {}
    void TGotoLabel(const QString&, const QString&) override {}
    void SetFsCommandHandler(FsCommandHandler) override {}
    void SetTraceHandler(TraceHandler) override {}
    QString movie;
    static inline std::set<PlayerFake*> live;
};

// A movie of the size in pixels: the header, a 16-bit frame rectangle and
// the end tag.
std::string WriteMovie(const fs::path& path, int width, int height) {
    std::vector<std::uint8_t> rect;
    std::uint64_t bits = 0;
    int count = 0;
    auto put = [&](std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits = bits << 1 | ((value >> i) & 1);
            if (++count == 8) {
                rect.push_back(static_cast<std::uint8_t>(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    put(16, 5);
    for (int v : {0, width * 20, 0, height * 20}) put(static_cast<std::uint32_t>(v), 16);
    if (count) put(0, 8 - count);
    std::vector<std::uint8_t> body = rect;
    for (std::uint8_t b : {0x00, 0x0C, 0x01, 0x00, 0x00, 0x00}) body.push_back(b);  // 12 fps, 1 frame, end
    std::vector<std::uint8_t> file = {'F', 'W', 'S', 6};
    const std::uint32_t length = static_cast<std::uint32_t>(8 + body.size());
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    file.insert(file.end(), body.begin(), body.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    return path.string();
}

TEST_F(CustomControls, SwfListOwnsPlayersOnlyForVisibleItemsAndDeletesOnlyItsCopies) {
    SetFlashPlayerFactory([](QWidget* parent) { return new PlayerFake(parent); });
    std::vector<std::string> originals;
    {
        CSWFListCtrl list(nullptr, 12345);
        list.resize(200, 200);
        list.show();
        Settle();
        for (int i = 0; i < 8; ++i) {
            originals.push_back(WriteMovie(folder / ("banner" + std::to_string(i) + ".swf"), 100, 60));
            ASSERT_EQ(list.InsertItem(i, originals.back(), "item" + std::to_string(i)), i);
        }
        EXPECT_EQ(list.InsertItem(10, originals[0], "x"), -1);
        // Items at 10, 80, 150, 220, ... one below the other, 70 apart.
        EXPECT_EQ(list.GetItemRect(1), QRect(10, 80, 100, 60));
        const int visible = list.viewport()->height();
        int expected = 0;
        for (int i = 0; i < list.GetItemCount(); ++i)
            if (list.GetItemRect(i).intersects(list.viewport()->rect())) ++expected;
        EXPECT_EQ(list.GetPlayerCount(), expected);
        EXPECT_EQ(static_cast<int>(PlayerFake::live.size()), expected);
        EXPECT_EQ(list.GetItemPlayer(7), nullptr);
        ASSERT_NE(list.GetItemPlayer(0), nullptr);
        // Each plays the list's own copy, never the file it was given.
        const QString movie = static_cast<PlayerFake*>(list.GetItemPlayer(0))->movie;
        EXPECT_NE(movie.toStdString(), originals[0]);
        EXPECT_EQ(fs::path(movie.toStdString()).parent_path(), fs::path(CSWFListCtrl::GetCopyFolder()));
        EXPECT_EQ(list.GetItemPath(3), "item3");

        // Scrolled to the end: the first items lose their players, the
        // last get theirs; the count stays at what shows.
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
        Settle();
        EXPECT_EQ(list.GetItemPlayer(0), nullptr);
        ASSERT_NE(list.GetItemPlayer(7), nullptr);
        EXPECT_EQ(list.GetItemPlayer(7)->GetWidget()->geometry(), list.GetItemRect(7));
        EXPECT_LE(list.GetPlayerCount(), visible / 70 + 2);
        EXPECT_EQ(static_cast<int>(PlayerFake::live.size()), list.GetPlayerCount());

        // A wheel notch scrolls 20 pixels.
        const int before = list.verticalScrollBar()->value();
        const QPoint at(5, 5);
        QWheelEvent wheel(at, list.viewport()->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list.viewport(), &wheel);
        EXPECT_EQ(list.verticalScrollBar()->value(), before - 20);

        // Down on the last item keeps it; Up from the first keeps it.
        list.SetFocusItem(7);
        QTest::keyClick(&list, Qt::Key_Down);
        EXPECT_EQ(list.GetSelection(), std::vector<int>{7});
        list.SetFocusItem(0);
        QTest::keyClick(&list, Qt::Key_Up);
        EXPECT_EQ(list.GetSelection(), std::vector<int>{0});

        // A movie whose header cannot be read is 8000 x 8000.
        const fs::path broken = folder / "broken.swf";
        std::ofstream(broken) << "not a movie";
        const int index = list.InsertItem(list.GetItemCount(), broken.string(), "broken");
        EXPECT_EQ(list.GetItemRect(index).size(), QSize(8000, 8000));
        originals.push_back(broken.string());

        const std::vector<std::string> copies = {list.GetItemMovie(0), list.GetItemMovie(index)};
        for (const std::string& copy : copies) EXPECT_TRUE(fs::exists(copy)) << copy;
        list.DeleteAllItems();
        EXPECT_TRUE(PlayerFake::live.empty());
        for (const std::string& copy : copies) EXPECT_FALSE(fs::exists(copy)) << copy;
    }
    // The files the list was given are never touched.
    for (const std::string& original : originals) EXPECT_TRUE(fs::exists(original)) << original;
    SetFlashPlayerFactory(nullptr);
}

// --- Undo history list ------------------------------------------------------------

class RecordingOwner : public QWidget, public IUndoListOwner {
public:
    void SetCountText(int caret) override { counts.push_back(caret); }
    std::vector<int> counts;
};

QString NameOf(int type) {
    std::string name;
    LoadCommandName(type, name);
    return QString::fromStdString(name);
}

class UndoList : public CustomControls {
protected:
    void SetUp() override {
        CustomControls::SetUp();
        for (int type = 101; type <= 105; ++type) manager.Execute(std::make_unique<CCommand>(type));
        ownerWindow = std::make_unique<RecordingOwner>();
        list = new CUndoListBox(ownerWindow.get());
        owner().resize(160, 400);
        list->setGeometry(0, 0, 160, 400);
        owner().show();
        Settle();
    }
    void TearDown() override {
        ownerWindow.reset();
        CustomControls::TearDown();
    }
    RecordingOwner& owner() { return *ownerWindow; }
    QPoint Row(int index) const { return list->GetItemRect(index).center(); }
    CCommandManager manager;
    std::unique_ptr<RecordingOwner> ownerWindow;
    CUndoListBox* list = nullptr;
};

TEST_F(UndoList, FillsNewestFirstAndAnswersOneForAReleaseOverTheList) {
    list->Fill(true, manager);
    ASSERT_EQ(list->GetCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list->GetText(i), NameOf(105 - i)) << i;
    EXPECT_EQ(list->GetCaretIndex(), 0);
    EXPECT_EQ(owner().counts, std::vector<int>{0});

    int result = -1;
    list->BeginDropDown([&result](int answer) { result = answer; });
    QWidget* view = list->viewport();
    Send(view, QEvent::MouseButtonPress, Row(0), Qt::LeftButton, Qt::LeftButton);
    for (int row : {1, 2, 3, 4}) Send(view, QEvent::MouseMove, Row(row), Qt::NoButton, Qt::LeftButton);
    // The caret on the fifth entry: five actions, each move told once.
    EXPECT_EQ(list->GetCaretIndex(), 4);
    EXPECT_EQ(owner().counts, (std::vector<int>{0, 1, 2, 3, 4}));
    // Moving below the last entry keeps the caret on it.
    Send(view, QEvent::MouseMove, Row(4) + QPoint(0, 100), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(list->GetCaretIndex(), 4);
    Send(view, QEvent::MouseButtonRelease, Row(4), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(owner().isVisible());
    EXPECT_FALSE(list->IsDroppedDown());
    EXPECT_EQ(manager.UndoSteps(list->GetCaretIndex() + 1), 5);

    // Redo mode lists the next command first.
    manager.RedoSteps(3);
    list->Fill(false, manager);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetText(0), NameOf(104));
    list->Fill(true, manager);
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetText(0), NameOf(103));
}

TEST_F(UndoList, EscapeAltAPressOutsideAndFocusLossAnswerZero) {
    RecordingOwner other;
    other.resize(50, 50);
    other.move(600, 600);
    other.show();
    struct Case {
        const char* what;
        std::function<void(CUndoListBox&)> dismiss;
    } cases[] = {
        {"Escape", [](CUndoListBox& l) { QTest::keyClick(&l, Qt::Key_Escape); }},
        {"Alt", [](CUndoListBox& l) { QTest::keyClick(&l, Qt::Key_F, Qt::AltModifier); }},
        {"press outside",
         [&other](CUndoListBox&) { QTest::mousePress(&other, Qt::LeftButton, {}, QPoint(10, 10)); }},
    };
    for (const Case& c : cases) {
        owner().show();
        list->Fill(true, manager);
        int result = -1;
        list->BeginDropDown([&result](int answer) { result = answer; });
        Send(list->viewport(), QEvent::MouseMove, Row(2), Qt::NoButton, Qt::NoButton);
        c.dismiss(*list);
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_FALSE(owner().isVisible()) << c.what;
        QTest::mouseRelease(&other, Qt::LeftButton, {}, QPoint(10, 10));
    }
    // Other keys keep it dropped down; the release over the list still
    // answers 1.
    owner().show();
    list->Fill(true, manager);
    int result = -1;
    list->BeginDropDown([&result](int answer) { result = answer; });
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(list->IsDroppedDown());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Row(1));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(list->GetCaretIndex(), 1);
}

TEST_F(UndoList, HoldingTheButtonBelowScrollsWithTheCaret) {
    list->setGeometry(0, 0, 160, list->GetItemHeight() * 2 + list->frameWidth() * 2);
    list->Fill(true, manager);
    owner().counts.clear();
    QWidget* view = list->viewport();
    Send(view, QEvent::MouseButtonPress, Row(0), Qt::LeftButton, Qt::LeftButton);
    Send(view, QEvent::MouseMove, QPoint(10, view->height() + 20), Qt::NoButton, Qt::LeftButton);
    (void)QTest::qWaitFor([this] { return list->GetCaretIndex() == 4; }, test_support::ScaledMs(2000));
    EXPECT_EQ(list->GetCaretIndex(), 4);
    EXPECT_EQ(list->verticalScrollBar()->value(), 3);
    EXPECT_EQ(owner().counts, (std::vector<int>{1, 2, 3, 4}));
    Send(view, QEvent::MouseButtonRelease, QPoint(10, view->height() + 20), Qt::LeftButton, Qt::NoButton);

    // An empty history: nothing listed, the caret at -1.
    CCommandManager empty;
    list->Fill(true, empty);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetCaretIndex(), -1);
}

// A window that holds the keyboard, as the canvas does while the
// drop-down is open: it counts the keys it gets and the shortcut of its
// Delete key.
class KeyboardHolder : public QWidget {
public:
    KeyboardHolder() {
        setFocusPolicy(Qt::StrongFocus);
        QObject::connect(&deleteKey, &QShortcut::activated, [this] { ++shortcuts; });
    }
    int keys = 0;
    int shortcuts = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }

private:
    QShortcut deleteKey{QKeySequence(Qt::Key_Delete), this};
};

// Dropped down, the list holds the keyboard whichever window the keys are
// sent to: the arrow, page, Home and End keys move the caret (the count line
// following), other keys do nothing and fire no shortcut, and Enter picks
// the rows down to the caret. Without a button the caret follows the
// pointer over the rows. Once the drop-down is over the keys go where they
// went before.
TEST_F(UndoList, TheKeysAndThePointerMoveTheCaretWhileDroppedDown) {
    KeyboardHolder holder;
    holder.resize(50, 50);
    holder.move(600, 600);
    holder.show();
    holder.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&holder, test_support::ScaledMs(5000)));
    holder.setFocus();
    ASSERT_TRUE(holder.hasFocus());
    QTest::keyClick(&holder, Qt::Key_Delete);
    ASSERT_EQ(holder.shortcuts, 1);

    owner().show();
    list->setGeometry(0, 0, 160, list->GetItemHeight() * 3 + list->frameWidth() * 2);
    list->Fill(true, manager);
    owner().counts.clear();
    int result = -1;
    list->BeginDropDown([&result](int answer) { result = answer; });
    const struct {
        Qt::Key key;
        int caret;
    } steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2},   {Qt::Key_PageDown, 4}, {Qt::Key_Down, 4},
                 {Qt::Key_Up, 3},   {Qt::Key_PageUp, 0}, {Qt::Key_Up, 0},       {Qt::Key_End, 4},
                 {Qt::Key_Home, 0}, {Qt::Key_Down, 1},   {Qt::Key_Delete, 1},   {Qt::Key_X, 1}};
    for (const auto& step : steps) {
        QTest::keyClick(&holder, step.key);
        EXPECT_EQ(list->GetCaretIndex(), step.caret) << QKeySequence(step.key).toString().toStdString();
    }
    EXPECT_EQ(owner().counts, (std::vector<int>{1, 2, 4, 3, 0, 4, 0, 1}));
    EXPECT_EQ(holder.keys, 0);
    EXPECT_EQ(holder.shortcuts, 1);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(list->IsDroppedDown());

    // The pointer over the third row, no button held: the caret follows,
    // nothing is picked.
    Send(list->viewport(), QEvent::MouseMove, Row(2), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(list->GetCaretIndex(), 2);
    EXPECT_EQ(owner().counts.back(), 2);
    EXPECT_EQ(result, -1);

    QTest::keyClick(&holder, Qt::Key_Return);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(list->GetCaretIndex(), 2);
    EXPECT_FALSE(owner().isVisible());
    EXPECT_FALSE(list->IsDroppedDown());
    QTest::keyClick(&holder, Qt::Key_Delete);
    QTest::keyClick(&holder, Qt::Key_Down);
    EXPECT_EQ(holder.shortcuts, 2);
    EXPECT_EQ(holder.keys, 1);
}

// A change of the document while the list is dropped down makes its rows
// stale: the drop-down ends without a pick.
TEST_F(UndoList, AChangeOfTheDocumentEndsTheDropDown) {
    for (const char* name : {"ModifyDocument", "ChangeMainMovie2"})
        if (!CSignalRegistry::Instance()->Find(name)) CSignalRegistry::Instance()->Register(name, new CSignal);
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a step executed", [this] { manager.Execute(std::make_unique<CCommand>(106)); }},
        {"a step undone", [this] { manager.Undo(); }},
        {"another document", [] { CSignalRegistry::Instance()->Find("ChangeMainMovie2")->Fire(0); }},
    };
    std::vector<int> answers;
    for (const Case& c : cases) {
        owner().show();
        list->Fill(true, manager);
        list->BeginDropDown([&answers](int answer) { answers.push_back(answer); });
        c.change();
        EXPECT_EQ(answers, std::vector<int>(answers.size(), 0)) << c.what;
        EXPECT_FALSE(list->IsDroppedDown()) << c.what;
        EXPECT_FALSE(owner().isVisible()) << c.what;
    }
    EXPECT_EQ(answers.size(), 3u);
    // Over, the drop-down hears no more of the document.
    owner().show();
    manager.Execute(std::make_unique<CCommand>(107));
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_TRUE(owner().isVisible());
}

// Readers of the screen see a list whose items are the rows, named by their
// commands, those from the top down to the caret selected.
TEST_F(UndoList, TheRowsAreItemsOfAListForReadersOfTheScreen) {
    list->Fill(true, manager);
    list->SetCaretIndex(2);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::List);
    ASSERT_GE(access->childCount(), 5);
    for (int i = 0; i < 5; ++i) {
        QAccessibleInterface* row = access->child(i);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->role(), QAccessible::ListItem) << i;
        EXPECT_EQ(row->text(QAccessible::Name), NameOf(105 - i)) << i;
        EXPECT_EQ(bool(row->state().selected), i <= 2) << i;
        EXPECT_EQ(row->parent(), access) << i;
        EXPECT_EQ(access->indexOfChild(row), i) << i;
        EXPECT_EQ(access->child(i), row) << i;
        const QRect box = row->rect();
        EXPECT_EQ(access->childAt(box.center().x(), box.center().y()), row) << i;
    }
    // Filled again for redo: fewer rows; a row past the end answers as
    // invalid.
    QAccessibleInterface* fifth = access->child(4);
    manager.UndoSteps(2);
    list->Fill(false, manager);
    EXPECT_EQ(access->child(0)->text(QAccessible::Name), NameOf(104));
    EXPECT_EQ(access->child(1)->text(QAccessible::Name), NameOf(105));
    EXPECT_FALSE(fifth->isValid());
    EXPECT_TRUE(fifth->state().invalid);
}

// The drop-down under Undo and Redo: newest first, at most eight rows, the
// count line following the caret, and the pick the number of steps from the
// top to the row released on; 0 when dismissed.
TEST_F(CustomControls, UndoDropDownCountsTheRowsAndAnswersThePick) {
    CCommandManager manager;
    for (int type = 101; type <= 120; ++type) manager.Execute(std::make_unique<CCommand>(type));
    CDlgUndo history;
    history.Prepare(true, manager);
    CUndoListBox* list = history.GetList();
    ASSERT_EQ(list->GetCount(), 20);
    EXPECT_EQ(list->GetText(0), NameOf(120));
    EXPECT_EQ(history.GetCountText(), "Undo 1 Action");
    // Readers of the screen hear the window by its mode and each row once,
    // as a list item, not again in a description of the list.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&history)->text(QAccessible::Name), "Undo History");
    EXPECT_EQ(history.windowTitle(), "Undo History");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description), QString());
    // Eight rows shown; the count line 2 pixels under the list.
    EXPECT_EQ(list->height(), list->GetItemHeight() * 8 + 2 * list->frameWidth());
    const QLabel* count = history.findChild<QLabel*>("count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->geometry().top(), list->geometry().bottom() + 3);
    EXPECT_EQ(history.height(), count->geometry().bottom() + 1 + history.frameWidth());

    history.ShowAt(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history, test_support::ScaledMs(5000)));
    int picked = -1;
    history.Track([&](int steps) { picked = steps; });
    QWidget* view = list->viewport();
    const QPoint third = list->GetItemRect(2).center();
    Send(view, QEvent::MouseButtonPress, third, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(history.GetCountText(), "Undo 3 Actions");
    Send(view, QEvent::MouseButtonRelease, third, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(picked, 3);
    EXPECT_FALSE(history.isVisible());
    EXPECT_EQ(manager.UndoSteps(picked), 3);

    // Redo: the next command first, its own wording; Escape picks nothing.
    history.Prepare(false, manager);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetText(0), NameOf(118));
    EXPECT_EQ(history.GetCountText(), "Redo 1 Action");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&history)->text(QAccessible::Name), "Redo History");
    EXPECT_EQ(history.windowTitle(), "Redo History");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description), QString());
    EXPECT_EQ(list->height(), list->GetItemHeight() * 3 + 2 * list->frameWidth());
    history.ShowAt(QPoint(40, 40));
    picked = -1;
    history.Track([&](int steps) { picked = steps; });
    Send(view, QEvent::MouseButtonPress, list->GetItemRect(1).center(), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(history.GetCountText(), "Redo 2 Actions");
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(picked, 0);
    EXPECT_FALSE(history.isVisible());

    // Hidden from outside while tracking: nothing picked.
    history.ShowAt(QPoint(40, 40));
    picked = -1;
    history.Track([&](int steps) { picked = steps; });
    history.hide();
    EXPECT_EQ(picked, 0);
}

}  // namespace

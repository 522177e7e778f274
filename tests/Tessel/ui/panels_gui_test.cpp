// The docking panels, the preview window, the properties panel and the
// resource tab under the offscreen platform, with a recording player.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QStandardItem>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Tessel/core/signals/signals.h"
#include "support/deadline.h"
#include "Tessel/editing/resources/resource_cache.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/publish/compile/output_pane.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/panels/output_pane.h"
#include "Tessel/ui/dialogs/preview_dlg.h"
#include "Tessel/ui/panels/properties_panel.h"
#include "Tessel/ui/controls/tab_ctrl_ex.h"
#include "Tessel/ui/resources/resource_panel.h"
#include "Tessel/ui/resources/resource_thumb_list.h"
#include "Tessel/ui/resources/website_wnd.h"
#include "Tessel/ui/player/shockwave_flash.h"
#include "Tessel/ui/panels/sizing_bar.h"
#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/dialogs/test_import_dlg.h"
#include "platform/profile.h"
#include "support/external_tools.h"

namespace fs = std::filesystem;

namespace {

// Makes the application on the first call and hands back the same one after that, so a test can
// call it without knowing whether another ran before it.
QApplication& App() {
    // QApplication keeps references to argc and argv for its whole life, so both have to be
    // static. The name is a writable array because argv takes char*, not const char*.
    static int argc = 1;
    static char name[] = "panels_gui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the test events' input device goes before it at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The player's calls, recorded.
class FakePlayer : public QWidget, public IFlashPlayer {
public:
    // The Qt parent owns the widget, so a player dies with the window it was made for. Strong
    // focus lets a test put the keyboard in it with setFocus().
    explicit FakePlayer(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("FakePlayer"));
        setFocusPolicy(Qt::StrongFocus);
    }
    QWidget* GetWidget() override { return this; }
    // Adds to the log as well as keeping the path, so tests can check both which movie is set and
    // when it was set among the other calls.
    void SetMovie(const QString& path) override {
        movie = path;
        calls.push_back("Movie " + path);
    }
    QString GetMovie() const override { return movie; }
    void Play() override { calls.push_back("Play"); }
    void StopPlay() override { calls.push_back("StopPlay"); }
    // The bool is formatted as a number, so SetLoop(true) is logged as "Loop 1". SetMenu works the
    // same way.
    void SetLoop(bool loop) override { calls.push_back(QStringLiteral("Loop %1").arg(loop)); }
    // Hexadecimal, padded to six characters with spaces rather than zeros: 0xFFFFFF gives
    // "ffffff", but 0xFF gives four spaces and "ff".
    void SetBackgroundColor(std::uint32_t color) override { calls.push_back(QStringLiteral("BackgroundColor %1").arg(color, 6, 16)); }
    void SetScaleMode(int mode) override { calls.push_back(QStringLiteral("ScaleMode %1").arg(mode)); }
    void SetMenu(bool menu) override { calls.push_back(QStringLiteral("Menu %1").arg(menu)); }
    void Zoom(int percent) override { calls.push_back(QStringLiteral("Zoom %1").arg(percent)); }
    // The first argument is dropped from the log; a test sees just the label.
    void TGotoLabel(const QString&, const QString& label) override { calls.push_back("TGotoLabel " + label); }
    void GotoFrame(int frame) override { calls.push_back(QStringLiteral("GotoFrame %1").arg(frame)); }
    // Kept so that a test can call it as the movie would; see FsCommandsAndEscape, which drives
    // both handlers.
    void SetFsCommandHandler(FsCommandHandler handler) override { fsCommand = std::move(handler); }
    void SetTraceHandler(TraceHandler handler) override { trace = std::move(handler); }
    QString movie;
    QStringList calls;
    // As the bundled player, it takes every key it is given for the movie.
    std::vector<int> keys;
    // Accepting the event stops Qt from passing it on to the parent widget. A window that wants a
    // key for itself therefore has to take it before it gets here.
    void keyPressEvent(QKeyEvent* event) override {
        keys.push_back(event->key());
        event->accept();
    }
    FsCommandHandler fsCommand;
    TraceHandler trace;
};

// The player made most recently by the factory set in SetUp. It is not owned here: the widget
// belongs to its Qt parent, so read it while that window is alive. TearDown sets it back to null,
// which is why tests check it with ASSERT_NE.
FakePlayer* g_lastPlayer = nullptr;

// Stands in for the output pane: keeps each ShowBar code and each printed text in order, with line
// endings as they came. ClearAll leaves the record alone, so a clear does not show up in the
// tests.
class RecordingPane : public IOutputPane {
public:
    void ShowBar(int code) override { shows.push_back(code); }
    void ClearAll() override {}
    void Print(const std::string& text) override { lines.push_back(text); }
    std::vector<int> shows;
    std::vector<std::string> lines;
};

class PanelsFixture : public ::testing::Test {
protected:
    // The application comes first because widgets cannot exist without it. The profile path is set
    // before the options are dropped, so options fetched later in the test belong to this test's
    // own profile and not to the user's.
    void SetUp() override {
        App();
        // The process id and the test name make the folder unique, so test programs running side
        // by side do not share files.
        m_folder = fs::temp_directory_path() /
                   ("tessel-panels-gui-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same process id would bring its old profile
        // along.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        GetAppProfile().SetPath(m_folder / "profile.ini");
        // Tests switch options such as closePreviewOnEsc on and do not switch them back; dropping
        // the options here and in TearDown keeps that from leaking into the next test.
        FreeAppOptions();
        // The assignment both remembers the player and returns it. FakePlayer has QWidget as its
        // first base, so the conversion to IFlashPlayer* adjusts the address; keep the types exact
        // and do not cast through void*.
        SetFlashPlayerFactory([](QWidget* parent) -> IFlashPlayer* { return g_lastPlayer = new FakePlayer(parent); });
        SetOutputPane(&pane);
    }
    // The pane is a member of the fixture and dies right after this, so the global pointer to it
    // has to go first. A derived fixture undoes its own setup and then calls this, since the
    // folder is deleted at the end.
    void TearDown() override {
        SetOutputPane(nullptr);
        SetFlashPlayerFactory(nullptr);
        g_lastPlayer = nullptr;
        FreeAppOptions();
        fs::remove_all(m_folder);
    }
    fs::path Folder() const { return m_folder; }
    RecordingPane pane;

private:
    fs::path m_folder;
};

// A main window with a view and bars, laid out at once.
struct Frame {
    // Bars are made as children of this window, so they are destroyed together with the Frame.
    // Tests that look at what a bar writes when it goes away put the Frame in a block of its own.
    QMainWindow window;
    Frame() {
        window.setCentralWidget(new QWidget);
        window.resize(900, 700);
    }
    // Makes a bar holding a single empty panel and docks it. The id also gives the bar its object
    // name, so two bars in one Frame need different ids.
    CPanelCtrlBar* Add(int id, Qt::DockWidgetArea area) {
        auto* bar = new CPanelCtrlBar(QStringLiteral("Bar%1").arg(id), &window, id);
        bar->setAllowedAreas(Qt::AllDockWidgetAreas);
        auto* panel = new CTabPanelWnd;
        bar->AddSinglePanel(panel);
        window.addDockWidget(area, bar);
        return bar;
    }
    void Show() {
        window.show();
        Settle();
    }
    // Handling one round of events can post more, for instance a layout that leads to a resize, so
    // a single pass may stop too early. The three passes do not wait for time to go by: work on a
    // longer timer will not have happened afterwards.
    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

// The button is a rectangle on the bar's inner widget and not a widget of its own, so the click is
// sent to that inner widget at the rectangle's centre. The bar has to be docked, because a
// floating one reports an empty rectangle. Sizes can be read as soon as this returns.
void ClickCollapseButton(CSizingControlBar* bar) {
    QWidget* frame = bar->widget();
    QTest::mouseClick(frame, Qt::LeftButton, {}, bar->GetCollapseButtonRect().center());
    Frame::Settle();
}

using SizingBars = PanelsFixture;

TEST_F(SizingBars, CollapseClickShrinksToTheStripAndBack) {
    Frame frame;
    CPanelCtrlBar* bar = frame.Add(59436, Qt::BottomDockWidgetArea);
    // The smallest height the bar may open to. It is set before the bar is shown, and the second
    // click below has to bring the height to at least this value.
    bar->GetState().minExpandedHorz = 180;
    frame.Show();
    EXPECT_EQ(bar->GetState().dockSide, kDockBottom);
    // For a bar at the bottom the strip lies along the top edge, 9 pixels high. Those same 9
    // pixels are all that remains of the bar when it is collapsed.
    QRect strip = bar->GetCollapseStripRect();
    EXPECT_EQ(strip.height(), 9);
    EXPECT_EQ(strip.top(), 0);  // the edge facing the view

    ClickCollapseButton(bar);
    EXPECT_TRUE(bar->IsCollapsed());
    // Both the stored size and the real widget height are checked: the state can be right while
    // the main window's layout has not followed it.
    EXPECT_EQ(bar->GetState().horz.cy, 9);
    EXPECT_EQ(bar->height(), 9);
    EXPECT_FALSE(bar->GetDockPanel()->isVisible());

    ClickCollapseButton(bar);
    EXPECT_FALSE(bar->IsCollapsed());
    // At least 180 rather than exactly 180, since the minimum is a lower bound. The line after it
    // ties the widget to whatever height was chosen.
    EXPECT_GE(bar->GetState().horz.cy, 180);
    EXPECT_EQ(bar->height(), bar->GetState().horz.cy);
    EXPECT_TRUE(bar->GetDockPanel()->isVisible());
    // The panel fills the bar but for the strip.
    CTabPanelWnd* panel = bar->GetDockPanel()->GetPanels().front();
    // With a bar of 180 pixels the panel would get 171, as the strip takes 9.
    EXPECT_EQ(panel->height(), bar->height() - 9);
}

TEST_F(SizingBars, APressThatLeavesTheButtonIsNoClick) {
    Frame frame;
    CPanelCtrlBar* bar = frame.Add(59436, Qt::BottomDockWidgetArea);
    frame.Show();
    QWidget* surface = bar->widget();
    QPoint button = bar->GetCollapseButtonRect().center();
    // Press, move and release are sent one by one to get a release 40 pixels to the right of where
    // the press began, outside the button.
    QTest::mousePress(surface, Qt::LeftButton, {}, button);
    // Built by hand so that it looks like a drag: no button causes the move, but the left one is
    // reported as held down.
    QMouseEvent away(QEvent::MouseMove, QPointF(button + QPoint(40, 0)), surface->mapToGlobal(QPointF(button + QPoint(40, 0))),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &away);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, button + QPoint(40, 0));
    EXPECT_FALSE(bar->IsCollapsed());
}

// Bars stacked in one dock area share its width, so one of them cannot be narrow while the other
// is wide. Collapsing or opening either one has to carry the whole row with it.
TEST_F(SizingBars, SharedRowCollapsesTogether) {
    Frame frame;
    CPanelCtrlBar* top = frame.Add(59433, Qt::LeftDockWidgetArea);
    CPanelCtrlBar* below = frame.Add(59435, Qt::LeftDockWidgetArea);
    // Puts the second bar under the first in the left area. Without the split the two might not
    // form the row that the assertion below insists on.
    frame.window.splitDockWidget(top, below, Qt::Vertical);
    frame.Show();
    ASSERT_EQ(top->GetRowBars().size(), 2u);
    // Collapsed through the lower bar and opened through the upper one, to show that either bar
    // can drive the row.
    ClickCollapseButton(below);
    EXPECT_TRUE(top->IsCollapsed());
    EXPECT_TRUE(below->IsCollapsed());
    EXPECT_EQ(top->width(), 9);
    ClickCollapseButton(top);
    EXPECT_FALSE(top->IsCollapsed());
    EXPECT_FALSE(below->IsCollapsed());
    EXPECT_GT(below->width(), 9);
}

TEST_F(SizingBars, ShowingAgainRestoresTheFullSize) {
    Frame frame;
    CPanelCtrlBar* bar = frame.Add(59434, Qt::TopDockWidgetArea);
    frame.Show();
    // A height that is neither the strip's 9 nor a default, so the checks at the end can tell that
    // this very size came back.
    bar->GetState().horz.cy = 150;
    bar->ApplyDockedSize();
    ClickCollapseButton(bar);
    ASSERT_TRUE(bar->IsCollapsed());
    // The View toggle: hide, show, then mark collapsed and toggle.
    bar->hide();
    bar->show();
    // Set by hand so that ToggleCollapse takes the opening direction whatever show() left in the
    // state.
    bar->GetState().collapsed = true;
    bar->ToggleCollapse();
    Frame::Settle();
    EXPECT_FALSE(bar->IsCollapsed());
    // The size from before the collapse, 150, and not the 9 pixels the bar had when it was hidden.
    EXPECT_EQ(bar->GetState().horz.cy, 150);
    EXPECT_EQ(bar->height(), 150);
}

// Saves from one window and loads into a second one whose output bar has the same id, since the id
// is part of the profile section name. The first window is gone by then, so the values can have
// come from the profile alone.
TEST_F(SizingBars, SizesRoundTripThroughTheProfile) {
    {
        Frame frame;
        auto* output = new COutputBar(&frame.window);
        frame.window.addDockWidget(Qt::BottomDockWidgetArea, output);
        frame.Show();
        // Each height is different, 240 for the current size and 260 for the saved one, so that a
        // mix-up between the two fields would show.
        output->GetState().horz = {700, 240};
        output->GetState().savedHorz = {700, 260};
        output->GetState().collapsed = true;
        // Takes just the section prefix and no window, so it has to run while the bar still
        // exists.
        CSizingControlBar::SaveAllBarSizes("ToolBars\\DockBar");
    }
    // The section is the prefix, then "-SCBar-", then the bar's id. Changing any part of it would
    // lose the sizes that users have stored.
    EXPECT_EQ(GetAppProfile().GetProfileInt("ToolBars\\DockBar-SCBar-59436", "sizeHorzCY", 0), 240);
    EXPECT_EQ(GetAppProfile().GetProfileInt("ToolBars\\DockBar-SCBar-59436", "pop", 0), 1);
    // A stored width of zero is put in by hand to see how loading treats it; the saved size then
    // comes back as {1, 260}, with the zero raised to 1 and the height untouched.
    GetAppProfile().WriteProfileInt("ToolBars\\DockBar-SCBar-59436", "sizetempHorzCX", 0);
    Frame frame;
    auto* output = new COutputBar(&frame.window);
    frame.window.addDockWidget(Qt::BottomDockWidgetArea, output);
    // The bar has to exist before this call, as the sizes are loaded into bars that are already
    // there.
    CSizingControlBar::LoadAllBarSizes("ToolBars\\DockBar");
    EXPECT_EQ(output->GetState().horz.cy, 240);
    EXPECT_EQ(output->GetState().savedHorz, (CBarSize{1, 260}));
    EXPECT_TRUE(output->IsCollapsed());
}

// Floats a bar and then drags it by its caption four times: dropped in the middle, cancelled with
// Esc, held off with Ctrl, and dropped at the left edge. The last three use the same drop point,
// so the key pressed is what makes the difference.
TEST_F(SizingBars, DragsDockFloatAndCancel) {
    Frame frame;
    CPanelCtrlBar* bar = frame.Add(59435, Qt::RightDockWidgetArea);
    frame.Show();
    // A double click floats it.
    QTest::mouseDClick(bar->widget(), Qt::LeftButton, {}, QPoint(bar->widget()->width() / 2, 3));
    Frame::Settle();
    ASSERT_TRUE(bar->isFloating());
    // Looked up after floating, because the caption widget is what the drags below send their
    // events to.
    QWidget* caption = bar->titleBarWidget();
    ASSERT_NE(caption, nullptr);
    ASSERT_EQ(caption->objectName(), "CFloatCaption");

    // Drags the caption to a global position. The optional callback runs after the move and before
    // the release, which is where a key press has to come to act on a drag in progress.
    auto drag = [&](QPoint global, std::function<void()> during = {}) {
        QPoint start(10, 5);
        QTest::mousePress(caption, Qt::LeftButton, {}, start);
        // The local position is worked out from where the caption is now, before the move event
        // can shift the bar. The global position is the one that still holds afterwards.
        QPoint local = caption->mapFromGlobal(global);
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(global), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(caption, &move);
        if (during) during();
        // A callback that cancels the drag, as Esc does, leaves nothing to release, so no release
        // event is sent.
        if (!bar->IsDragging()) return;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), QPointF(global), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(caption, &release);
        Frame::Settle();
    };
    QWidget* view = frame.window.centralWidget();
    // Halfway down the view's left edge. Adding 5 pixels to it gives a point inside the docking
    // distance.
    QPoint viewLeft = view->mapToGlobal(QPoint(0, view->height() / 2));

    // Far from every dock area: stays floating, moved.
    QPoint before = bar->pos();
    drag(view->mapToGlobal(view->rect().center()));
    EXPECT_TRUE(bar->isFloating());
    EXPECT_NE(bar->pos(), before);

    // Esc cancels: back where it was.
    before = bar->pos();
    drag(viewLeft + QPoint(5, 0), [&] { QTest::keyPress(caption, Qt::Key_Escape); });
    // Checked before the position: the drag has to be over, and not just moved back while it still
    // follows the pointer.
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_TRUE(bar->isFloating());
    EXPECT_EQ(bar->pos(), before);

    // Ctrl floats wherever the pointer is.
    drag(viewLeft + QPoint(5, 0), [&] { QTest::keyPress(caption, Qt::Key_Control); });
    EXPECT_TRUE(bar->isFloating());
    // Ends the Ctrl press, so that the next drag from the same kind of start is free to dock.
    QTest::keyRelease(caption, Qt::Key_Control);

    // Within 15 pixels of the left edge: docks there.
    drag(viewLeft + QPoint(5, 0));
    // The drop is 5 pixels from the edge, less than the 15 at which docking begins.
    EXPECT_FALSE(bar->isFloating());
    EXPECT_EQ(frame.window.dockWidgetArea(bar), Qt::LeftDockWidgetArea);
    EXPECT_EQ(bar->GetState().dockSide, kDockLeft);
}

TEST_F(SizingBars, FloatingBarsHaveNoStrip) {
    Frame frame;
    CPanelCtrlBar* bar = frame.Add(59434, Qt::TopDockWidgetArea);
    frame.Show();
    // Floated through the plain Qt call and not by a double click, so the empty rectangles do not
    // depend on the bar's own mouse handling.
    bar->setFloating(true);
    Frame::Settle();
    EXPECT_TRUE(bar->GetCollapseStripRect().isEmpty());
    EXPECT_TRUE(bar->GetCollapseButtonRect().isEmpty());
}

// --- Preview window --------------------------------------------------------

using PreviewWindow = PanelsFixture;

TEST_F(PreviewWindow, SizedForTheMoviePlaysItAndRemembersItsPlace) {
    // The remembered place is shared by all preview windows in the process, so a position from an
    // earlier test would otherwise decide where this one opens. Tests that close a preview reset
    // it at their end too.
    CPreviewDlg::ResetPosition();
    QWidget owner;
    owner.setGeometry(100, 100, 1000, 800);
    std::string movie = (Folder() / "~preview.swf").string();
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // disk before the window opens it.
    std::ofstream(movie) << "FWS";
    {
        // The second argument makes the window the owner of the file: it is deleted by the time
        // the dialog is gone, as checked after the block. The window below passes false.
        CPreviewDlg dialog(movie, true, QSize(550, 400), &owner);
        EXPECT_EQ(dialog.geometry().size(), QSize(550, 400));
        ASSERT_NE(g_lastPlayer, nullptr);
        EXPECT_EQ(g_lastPlayer->calls, (QStringList{"Zoom 0", "Movie 1", "Movie " + QString::fromStdString(movie)}));
        dialog.show();
        Frame::Settle();
        // The player fills the whole client area once the layout has run.
        EXPECT_EQ(g_lastPlayer->geometry(), dialog.rect());
        // Moved and then closed, so that the saved position is one this test has caused.
        dialog.move(40, 50);
        dialog.reject();
    }
    EXPECT_FALSE(fs::exists(movie));
    QPoint saved = CPreviewDlg::GetSavedPosition();
    // 0x7FFF in both coordinates means that no place is remembered; ResetPosition puts that value
    // back, as the last check shows.
    EXPECT_NE(saved.x(), 0x7FFF);
    CPreviewDlg again((Folder() / "other.swf").string(), false, QSize(550, 400), &owner);
    // The frame's corner is compared and not the client's, because the saved place is that of the
    // outer frame. The size is 400 by 300 here although 550 by 400 was passed in.
    EXPECT_EQ(again.frameGeometry().topLeft(), saved);
    EXPECT_EQ(again.frameGeometry().size(), QSize(400, 300));
    CPreviewDlg::ResetPosition();
    EXPECT_EQ(CPreviewDlg::GetSavedPosition(), QPoint(0x7FFF, 0x7FFF));
}

TEST_F(PreviewWindow, FsCommandsAndEscape) {
    CPreviewDlg dialog((Folder() / "m.swf").string(), false, QSize(300, 200), nullptr);
    dialog.show();
    Frame::Settle();
    QRect normal = dialog.geometry();
    // The command name is matched without regard to case, and both "1" and "true" count as yes.
    // The second call finds the window already in full screen and must leave it there, not toggle
    // it.
    dialog.OnFSCommand("FullScreen", "1");
    EXPECT_TRUE(dialog.IsFullScreen());
    dialog.OnFSCommand("fullscreen", "true");
    EXPECT_TRUE(dialog.IsFullScreen());
    EXPECT_EQ(dialog.geometry(), dialog.screen()->geometry());

    // With this option Esc leaves full screen and the window stays open at its former geometry.
    // The end of this test has the other option set instead, and there the same key closes the
    // window.
    GetAppOptions().quitFullscreenOnEsc = true;
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.IsFullScreen());
    EXPECT_EQ(dialog.geometry(), normal);
    EXPECT_TRUE(dialog.isVisible());

    // Of the two values "TRUE" is a yes in any case, while "yes" is not one of the accepted words.
    // Between them the calls have to produce both scale modes, 3 and 0.
    dialog.OnFSCommand("allowscale", "yes");
    dialog.OnFSCommand("allowscale", "TRUE");
    dialog.OnFSCommand("showmenu", "0");
    EXPECT_TRUE(g_lastPlayer->calls.contains("ScaleMode 3"));
    EXPECT_TRUE(g_lastPlayer->calls.contains("ScaleMode 0"));
    EXPECT_TRUE(g_lastPlayer->calls.contains("Menu 0"));

    dialog.OnFSCommand("trace", "one");
    dialog.OnFSCommand("TRACE", "two");
    dialog.OnFSCommand("custom", "x,y");
    // One entry for three printed lines: the pane is brought up by the first trace and not again
    // for the later ones.
    EXPECT_EQ(pane.shows, (std::vector<int>{1}));
    // Each line gets a CR LF at its end. A command the window does not know is not dropped but
    // printed with its name and arguments.
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"one\r\n", "two\r\n", "fscommand: custom, x,y\r\n"}));
    // The movie's own traces and commands arrive through the player, queued.
    g_lastPlayer->trace("three");
    g_lastPlayer->fsCommand("trace", "four");
    // Still three lines right after the calls: the handlers merely queue the work, so the movie's
    // code is not running when the window acts on it. After Settle both lines are there, in the
    // order they were sent.
    EXPECT_EQ(pane.lines.size(), 3u);
    Frame::Settle();
    EXPECT_EQ(pane.lines.back(), "four\r\n");
    EXPECT_EQ(pane.lines[3], "three\r\n");

    // Full screen with only "Close Preview On Esc": Esc closes.
    dialog.OnFSCommand("fullscreen", "1");
    // Set the other way round from before, so Esc has no full screen to quit and falls through to
    // closing the window.
    GetAppOptions().quitFullscreenOnEsc = false;
    GetAppOptions().closePreviewOnEsc = true;
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    CPreviewDlg::ResetPosition();
}

// Escape closes the window while the keyboard is in the player, which takes
// the other keys for the movie.
TEST_F(PreviewWindow, EscapeClosesItWithTheKeyboardInThePlayer) {
    // The option has to be on, as Esc closes the preview on its account.
    GetAppOptions().closePreviewOnEsc = true;
    CPreviewDlg dialog((Folder() / "m.swf").string(), false, QSize(300, 200), nullptr);
    dialog.show();
    dialog.activateWindow();
    // A widget can hold the keyboard focus only in an active window, so setFocus() below would
    // have no effect on hasFocus() without this wait. The limit is scaled for slow machines.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, test_support::ScaledMs(5000)));
    ASSERT_NE(g_lastPlayer, nullptr);
    g_lastPlayer->setFocus();
    ASSERT_TRUE(g_lastPlayer->hasFocus());
    // An ordinary key reaches the player and leaves the window open, which shows that the focus is
    // where the test needs it.
    QTest::keyClick(g_lastPlayer, Qt::Key_A);
    EXPECT_EQ(g_lastPlayer->keys, std::vector<int>{Qt::Key_A});
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(g_lastPlayer, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    // The player's list still holds just the A: the window took Esc before the player could accept
    // it.
    EXPECT_EQ(g_lastPlayer->keys, std::vector<int>{Qt::Key_A});
    CPreviewDlg::ResetPosition();
}

// Passes the pointer position to the timer handler as an argument, so the test depends neither on
// the real cursor nor on waiting for the timer.
TEST_F(PreviewWindow, CaptionHidesAndTheTimerSpeedsUp) {
    GetAppOptions().autoHideCaption = true;
    CPreviewDlg dialog((Folder() / "m.swf").string(), false, QSize(300, 200), nullptr);
    dialog.show();
    Frame::Settle();
    QRect client = dialog.geometry();
    // The check runs once a second while the caption is shown and ten times a second while it is
    // hidden, so that the caption comes back promptly when the pointer nears it.
    EXPECT_EQ(dialog.GetTimerInterval(), 1000);
    // The pointer is well inside the client area, which is what lets the caption go away.
    dialog.OnCaptionTimerAt(client.center());
    EXPECT_FALSE(dialog.IsCaptionShown());
    EXPECT_EQ(dialog.GetTimerInterval(), 100);
    EXPECT_EQ(dialog.geometry(), client);  // the client stays in place
    // Where the frame would be (the platform's frame is thin offscreen).
    dialog.OnCaptionTimerAt(client.topLeft() - QPoint(0, 1));
    // One pixel above the client area is enough to bring the caption back, and the slower interval
    // with it.
    EXPECT_TRUE(dialog.IsCaptionShown());
    EXPECT_EQ(dialog.GetTimerInterval(), 1000);
    EXPECT_EQ(dialog.geometry(), client);

    GetAppOptions().autoHideCaption = false;
    // Hidden directly while the option is off; the next tick has to show the caption again even
    // though the pointer is in the middle of the client area. Turning the option off therefore
    // cannot leave a window without a caption.
    dialog.ShowCaption(false);
    dialog.OnCaptionTimerAt(client.center());
    EXPECT_TRUE(dialog.IsCaptionShown());
    CPreviewDlg::ResetPosition();
}

// --- Properties panel ------------------------------------------------------

class FakePage : public QLabel, public IPropertyPanelPage {
public:
    // The parameter has the member's name; in the initializer the outer name is the member and the
    // inner one the parameter.
    explicit FakePage(QWidget* parent, int templateId) : QLabel(parent), templateId(templateId) {}
    void ReloadPage() override { ++reloads; }
    // Keeps the bare pointer and does not read through it, so the object's type does not matter.
    void SetPageObject(const void* instance) override { object = instance; }
    int templateId;
    int reloads = 0;
    const void* object = nullptr;
};

using PropertiesPanel = PanelsFixture;

TEST_F(PropertiesPanel, PagesFollowTheQueuedSwitch) {
    // Three page ids get a factory. Pages of other ids are left out of the containers, which is
    // where the counts of 1 and 2 further down come from.
    for (int id : {4192, 4212, 4220})
        RegisterPropertyPageFactory(id, [id](QWidget* parent) { return new FakePage(parent, id); });
    COutputBar bar;
    CPropertiesPanelWnd& panel = *bar.GetPanel();
    CPageTabCtrl* outer = panel.GetOuterTabs();
    ASSERT_EQ(outer->GetItemCount(), 5);
    EXPECT_EQ(outer->GetItemText(4), "Output");
    EXPECT_FALSE(outer->IsItemEnabled(kTabObject));
    EXPECT_FALSE(outer->IsItemEnabled(kTabTool));
    EXPECT_EQ(bar.GetState().minExpandedHorz, 180);

    // Two switches are asked for before any event is handled. Both have to be carried out, in
    // order, so the scene tab is the one selected at the end.
    panel.OnMoviePropSet();
    panel.OnScenePropSet();
    EXPECT_EQ(panel.GetContainer(kTabMovie)->GetItemCount(), 0);  // not yet
    QApplication::processEvents();
    // The movie container, then the scene's: pages without a factory are left out.
    EXPECT_EQ(panel.GetContainer(kTabMovie)->GetItemCount(), 1);
    EXPECT_EQ(panel.GetContainer(kTabScene)->GetItemCount(), 2);
    EXPECT_EQ(outer->GetCurSel(), kTabScene);
    // The static cast holds because the factories registered above make FakePage objects and
    // nothing else.
    auto* scene = static_cast<FakePage*>(panel.GetPageWindow(kPageSceneProperties));
    ASSERT_NE(scene, nullptr);
    // A new page is loaded once and not twice, even though making it and switching to it happen in
    // the same step.
    EXPECT_EQ(scene->reloads, 1);
    // The same page window again: reloaded, not remade.
    panel.OnScenePropSet();
    QApplication::processEvents();
    EXPECT_EQ(panel.GetPageWindow(kPageSceneProperties), scene);
    EXPECT_EQ(scene->reloads, 2);
    // The factories are shared by the whole process, and a later test that opens a properties
    // panel would otherwise get fake pages.
    UnregisterPropertyPageFactories();
}

// --- Resource tab ----------------------------------------------------------

class FakeInserter : public IResourceInserter {
public:
    // Tests clear the flag to act as a program without an open scene.
    bool HasCurrentScene() const override { return scene; }
    // A fixed point, so that a call placed at the view's centre can be recognised by "320,240" in
    // the log.
    void GetViewCenter(int& x, int& y) const override { x = 320, y = 240; }
    void InsertImage(const std::string& path, int x, int y) override { calls.push_back("image " + Name(path, x, y)); }
    void InsertShapeFile(const std::string& path, int x, int y) override { calls.push_back("shape " + Name(path, x, y)); }
    void InsertVectorFile(const std::string& path, int x, int y) override { calls.push_back("vector " + Name(path, x, y)); }
    void InsertLibraryFile(const std::string& path, int x, int y) override { calls.push_back("library " + Name(path, x, y)); }
    // A sound has no place on the scene, so no coordinates are logged. ApplyFile is the same.
    void InsertSound(const std::string& path) override { calls.push_back("sound " + fs::path(path).filename().string()); }
    void ApplyFile(const std::string& path) override { calls.push_back("apply " + fs::path(path).filename().string()); }
    void InsertComponent(const std::string& path, int x, int y) override { calls.push_back("component " + Name(path, x, y)); }
    // Cuts the path down to its file name, which keeps the expected texts free of the temporary
    // folder: "a.PNG" at 320 and 240 becomes "a.PNG 320,240".
    static std::string Name(const std::string& path, int x, int y) {
        return fs::path(path).filename().string() + " " + std::to_string(x) + "," + std::to_string(y);
    }
    bool scene = true;
    std::vector<std::string> calls;
};

class ResourceTab : public PanelsFixture {
protected:
    // The base comes first because Folder() has no path before it has run.
    void SetUp() override {
        PanelsFixture::SetUp();
        stock = Folder() / "Resource" / "Default";
        // A small stock folder with a nested folder, Birds, and a text file that the list does not
        // show. Several tests count these files, so adding one changes their expected numbers.
        for (const char* file : {"Animals/cat.png", "Animals/dog.zvm", "Animals/Birds/owl.wav", "Shapes/star.zvs",
                                 "Shapes/heart.svg", "Shapes/readme.txt", "Buttons/go.zvb", "Buttons/intro.swf"}) {
            fs::create_directories((stock / file).parent_path());
            // One byte is enough here, as these tests go by names and extensions and not by what
            // the files hold.
            std::ofstream(stock / file) << "x";
        }
        SetStockResourceFolder(stock.string());
    }
    // The stock folder is dropped before the base class deletes the files under it.
    void TearDown() override {
        SetStockResourceFolder({});
        PanelsFixture::TearDown();
    }
    fs::path stock;
};

TEST_F(ResourceTab, LayoutAndSearch) {
    CCommonTabWnd tab;
    tab.resize(300, 400);
    tab.show();
    Frame::Settle();
    // The sums for a width of 300: the button is 18 wide and ends 8 short of the edge, so it
    // starts at 274. The box runs from 8 and stops 4 before the button, which makes it 262 wide.
    // The list takes what is left under the second row: 400 - 50 = 350.
    EXPECT_EQ(tab.GetSearchButton()->geometry(), QRect(274, 8, 18, 18));
    EXPECT_EQ(tab.GetSearchBox()->geometry(), QRect(8, 8, 262, 18));
    EXPECT_EQ(tab.GetSelectButton()->geometry(), QRect(274, 32, 18, 18));
    EXPECT_EQ(tab.GetFolderLabel()->geometry(), QRect(8, 32, 262, 18));
    EXPECT_EQ(tab.GetList()->geometry(), QRect(0, 50, 300, 350));
    // Both picture buttons have names for readers of the screen.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tab.GetSearchButton())->text(QAccessible::Name), "Search");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tab.GetSelectButton())->text(QAccessible::Name),
              "Select resource");

    // Kept to show that a search leaves the process's working folder as it was.
    std::string before = fs::current_path().string();
    // The blanks around the word test the trimming, and the missing "s" the match on part of a
    // name: "bird" finds the folder Birds, and owl.wav inside it is the one file counted.
    tab.GetSearchBox()->setText("  bird ");
    // Escape is reported to the tab and starts nothing; Enter searches and
    // types nothing into the box.
    QTest::keyClick(tab.GetSearchBox(), Qt::Key_Escape);
    EXPECT_NE(tab.GetFolderLabel()->text(), "Total found: 1");
    QTest::keyClick(tab.GetSearchBox(), Qt::Key_Return);
    EXPECT_EQ(tab.GetSearchBox()->GetId(), 4100);
    // The box keeps its blanks: the trimming applies to the search and not to what the user typed.
    EXPECT_EQ(tab.GetSearchBox()->text(), "  bird ");
    EXPECT_EQ(tab.GetFolderLabel()->text(), "Total found: 1");
    EXPECT_EQ(tab.GetListedFiles(), (std::vector<std::string>{(stock / "Animals/Birds/owl.wav").string()}));
    EXPECT_EQ(fs::current_path().string(), before);

    // "Shapes" names a folder: all of it counts, the list shows what it can.
    tab.GetSearchBox()->setText("shapes");
    QTest::mouseClick(tab.GetSearchButton(), Qt::LeftButton);
    // The three files are star.zvs, heart.svg and readme.txt. The text file counts as found but
    // cannot be shown, so the list has two.
    EXPECT_EQ(tab.GetFolderLabel()->text(), "Total found: 3");
    EXPECT_EQ(tab.GetListedFiles().size(), 2u);

    // A blank search does nothing.
    tab.GetSearchBox()->setText("   ");
    tab.Search();
    // The label still has the result of the search before, so the blank one did not even reset it.
    EXPECT_EQ(tab.GetFolderLabel()->text(), "Total found: 3");
}

TEST_F(ResourceTab, TheFolderDropDownOpensFromTheExplorePanelUnderItsLabel) {
    CExploreResWnd panel;
    panel.resize(300, 500);
    panel.show();
    Frame::Settle();
    CCommonTabWnd* tab = panel.GetResourceTab();
    QToolButton* select = tab->GetSelectButton();
    // Nothing lies over the resource page's controls.
    EXPECT_EQ(panel.childAt(select->mapTo(&panel, select->rect().center())), select);
    EXPECT_FALSE(panel.GetComponentTab()->isVisible());
    QTest::mouseClick(select, Qt::LeftButton);
    CTranWndResTree* drop = tab->GetDropDown();
    ASSERT_TRUE(drop->isVisible());
    // The drop-down holds the tab's own folder tree and not a copy, so a selection made in it is
    // the tab's selection.
    EXPECT_EQ(drop->GetTree(), tab->GetFolderTree());
    EXPECT_EQ(drop->geometry().topLeft(), tab->GetFolderLabel()->mapToGlobal(QPoint(0, tab->GetFolderLabel()->height())));
    // The label's width plus the 18 pixels of the button next to it.
    EXPECT_EQ(drop->width(), tab->GetFolderLabel()->width() + 18);
    // The opacity is 200 of 255, about 0.784. The tolerance allows for rounding on the way through
    // the window system.
    EXPECT_NEAR(drop->windowOpacity(), 200 / 255.0, 0.01);
    // The button pressed again closes it.
    tab->ShowDropDown();
    // ShowDropDown works as a toggle: called with the drop-down open, it hides it.
    EXPECT_FALSE(drop->isVisible());
}

TEST_F(ResourceTab, FoldersPlayAndTheLastFolderComesBack) {
    {
        CCommonTabWnd tab;
        tab.resize(300, 400);
        CResourceFolderTree* tree = tab.GetFolderTree();
        // The path is looked up under one root of the tree, so the same file could be listed under
        // another root as a separate item.
        QStandardItem* animals = tree->FindByPath((stock / "Animals").string(), kRootDefault);
        ASSERT_NE(animals, nullptr);
        tree->SelectItem(animals);
        EXPECT_EQ(tab.GetFolderLabel()->text(), "Animals");
        // Files directly in the folder count; owl.wav, one level further down in Birds, does not.
        EXPECT_EQ(tab.GetListedFiles().size(), 2u);  // cat.png, dog.zvm

        QStandardItem* swf = tree->FindByPath((stock / "Buttons/intro.swf").string(), kRootDefault);
        ASSERT_NE(swf, nullptr);
        tree->SelectItem(swf);
        ASSERT_NE(g_lastPlayer, nullptr);
        EXPECT_TRUE(g_lastPlayer->isVisible() || !tab.isVisible());
        // Just the last three calls are compared, as setting up the player may have logged others.
        // The order matters: colour and movie are in place before playing starts.
        EXPECT_EQ(g_lastPlayer->calls.mid(g_lastPlayer->calls.size() - 3),
                  (QStringList{"BackgroundColor ffffff", "Movie " + QString::fromStdString((stock / "Buttons/intro.swf").string()),
                               "Play"}));
        // Anything else stops it first.
        tree->SelectItem(animals);
        EXPECT_TRUE(g_lastPlayer->calls.contains("StopPlay"));
        tree->SelectItem(tree->GetRoot(kRootWebSite));
        // isVisibleTo is used because the tab itself is not shown in this test, and isVisible()
        // would then be false for any child.
        EXPECT_FALSE(tab.GetList()->isVisibleTo(&tab));
        EXPECT_TRUE(tab.GetWebsite()->isVisibleTo(&tab));
        EXPECT_NE(qobject_cast<CWebsitWnd*>(tab.GetWebsite()), nullptr);
        // Back to a real folder, so that this is the one remembered when the tab goes away at the
        // end of the block.
        tree->SelectItem(animals);
    }
    EXPECT_EQ(LoadLastResourceFolder(GetAppProfile()).path, (stock / "Animals").string());
    // A second tab over the same profile starts on the remembered folder without being told to.
    CCommonTabWnd again;
    EXPECT_EQ(CResourceFolderTree::ItemPath(again.GetFolderTree()->GetSelectedItem()), (stock / "Animals").string());
}

// Without a remembered folder, or with an empty one, the tab opens the
// first entry of the second entry of the stock folder's first folder.
TEST_F(ResourceTab, TheDefaultFolderComesFromTheStockFoldersFirstFolder) {
    // Animals now holds the folders Birds and Cats beside its files. Animals is the first stock
    // folder, Cats its second entry and Lions the first entry of Cats, which leads to the expected
    // default.
    fs::create_directories(stock / "Animals/Cats/Lions");
    fs::create_directories(stock / "Animals/Cats/Tigers");
    // The field write says whether the profile gets an entry before the tab opens, and
    // secondOpened whether the Cats item is expected to be expanded.
    struct Case {
        const char* name;
        bool write;
        std::string lastDir;
        fs::path expected;
        bool secondOpened;
    };
    // The missing case has to come first: all cases share one profile, and once a folder has been
    // saved there the entry exists for the rest of the test.
    const Case cases[] = {
        {"missing", false, {}, stock / "Animals/Cats/Lions", true},
        {"empty", true, {}, stock / "Animals/Cats/Lions", false},
        {"a folder", true, (stock / "Shapes").string(), stock / "Shapes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.write) SaveLastResourceFolder(GetAppProfile(), c.lastDir, kRootDefault);
        // Guards the setup: a stored but empty folder has to be told apart from no entry at all,
        // since the two lead to different outcomes below.
        ASSERT_EQ(LoadLastResourceFolder(GetAppProfile()).exists, c.write);
        CCommonTabWnd tab;
        CResourceFolderTree* tree = tab.GetFolderTree();
        EXPECT_EQ(CResourceFolderTree::ItemPath(tree->GetSelectedItem()), c.expected.string());
        EXPECT_EQ(tab.GetFolderLabel()->text().toStdString(), c.expected.filename().string());
        // Both default cases select Lions, but just the one without an entry is expected to open
        // Cats in the tree.
        if (c.secondOpened) {
            QStandardItem* cats = tree->FindByPath((stock / "Animals/Cats").string(), kRootDefault);
            ASSERT_NE(cats, nullptr);
            EXPECT_TRUE(tree->GetView()->isExpanded(cats->index()));
        }
    }
}

// A tree item that stands for no file lists the document's library: every
// kind the tab shows, in the order the elements came, unnamed ones by kind.
TEST_F(ResourceTab, AnItemWithoutAFileListsTheDocumentsLibrary) {
    // Declared outside the block, so that it outlives the tab that lists it.
    CSymbolLibrary library;
    auto* image = new CImageElement;
    image->name = "photo.png";
    // Left out of the expected list: four elements go in and three are shown, as the tab has no
    // row for a font.
    auto* font = new CFontElement;
    auto* shape = new CShapeElement;
    auto* sound = new CSoundElement;
    sound->name = "beep";
    // The list type is spelled out because the four pointers have different types and the loop
    // could not deduce a common one.
    for (CElement* element : std::initializer_list<CElement*>{image, font, shape, sound}) library.AddRef(element);
    SetDocumentSymbolLibrary(&library);
    {
        CCommonTabWnd tab;
        tab.resize(300, 400);
        CResourceFolderTree* tree = tab.GetFolderTree();
        // Made with a text and no path, which is what marks it as an item that stands for no file.
        auto* item = new QStandardItem("Library");
        tree->GetRoot(kRootDefault)->appendRow(item);
        tree->SelectItem(item);
        EXPECT_TRUE(tab.GetList()->isVisibleTo(&tab));
        QStringList shown;
        for (int row = 0; row < tab.GetList()->GetItemCount(); ++row) shown << tab.GetList()->GetItemLabel(row);
        EXPECT_EQ(shown, (QStringList{"photo.png", "[Unnamed Shape]", "beep"}));
        // A folder again lists its files.
        tree->SelectItem(tree->FindByPath((stock / "Animals").string(), kRootDefault));
        EXPECT_EQ(tab.GetListedFiles().size(), 2u);
        // Going back to the library item has to replace the two files of the folder by the three
        // elements, not add to them.
        tree->SelectItem(item);
        EXPECT_EQ(tab.GetList()->GetItemCount(), 3);
    }
    // The library is a local variable, so the global pointer to it is cleared before the last
    // part, which runs without a document.
    SetDocumentSymbolLibrary(nullptr);
    // Without a document the list is empty.
    CCommonTabWnd tab;
    auto* item = new QStandardItem("Library");
    tab.GetFolderTree()->GetRoot(kRootDefault)->appendRow(item);
    tab.GetFolderTree()->SelectItem(item);
    EXPECT_EQ(tab.GetList()->GetItemCount(), 0);
}

// The least a skin needs from its host: system colours are all black and the work area colour is
// ignored, so the colours the test compares come from the skin's own table.
class PanelSkinHost : public ISkinHost {
public:
    std::uint32_t GetSystemColor(SystemColor) override { return 0; }
    bool HasMainWindow() override { return true; }
    void SetWorkAreaColor(std::uint32_t) override {}
};

// A skin change repaints the search box, the folder label and the
// background in the new skin's colours.
TEST_F(ResourceTab, ASkinChangeRepaintsInTheSkinsColours) {
    PanelSkinHost host;
    SetSkinHost(&host);
    ResetSkinType();
    // The registry is shared by the process and may have the signal from elsewhere. It is
    // registered just when absent, so listeners already connected to it are kept.
    if (!CSignalRegistry::Instance()->Find("ChangeSkin")) CSignalRegistry::Instance()->Register("ChangeSkin", new CSignal);
    SetSkinType(0);
    CCommonTabWnd tab;
    tab.resize(300, 400);
    tab.show();
    Frame::Settle();
    // Takes a picture of the tab and reads one pixel from each of three parts. The offsets of 4
    // and 2 step over the borders, and (3, 3) is bare background, as the first control starts at
    // (8, 8). The mask drops the alpha byte, which the skin table does not have.
    auto colours = [&] {
        QImage image = tab.grab().toImage();
        QPoint field = tab.GetSearchBox()->geometry().topLeft() + QPoint(4, 4);
        QPoint label = tab.GetFolderLabel()->geometry().topLeft() + QPoint(2, 2);
        return std::vector<QRgb>{image.pixel(field) & 0xFFFFFF, image.pixel(label) & 0xFFFFFF, image.pixel(3, 3) & 0xFFFFFF};
    };
    // The tab starts with skin 0, so going to 1 and then back to 0 makes each step a real change.
    for (int skin : {1, 0}) {
        SCOPED_TRACE(skin);
        SetSkinType(skin);
        const CSkinColors& table = GetSkinColors();
        EXPECT_EQ(colours(), (std::vector<QRgb>{table.SkinControlBack, table.SkinTabPanelColor, table.SkinPanelBack}));
        EXPECT_EQ(tab.GetSearchBox()->palette().color(QPalette::Text).rgb() & 0xFFFFFF, table.SkinControlText);
    }
    // The host is a local variable, so the global pointer to it has to be cleared before the test
    // ends.
    SetSkinHost(nullptr);
    ResetSkinType();
}

TEST_F(ResourceTab, AddToSceneByKind) {
    FakeInserter inserter;
    CWindowServices services;
    services.resourceInserter = &inserter;
    CExploreResWnd panel;
    panel.AddToScene("a.png");  // no insert routines lent: nothing placed
    EXPECT_TRUE(inserter.calls.empty());
    // From here on the panel finds the insert routines. The first call above ran without them and
    // had to do nothing.
    LendWindowServices(&panel, &services);
    // One file for each kind plus a text file. The upper-case "a.PNG" shows that the extension is
    // matched without regard to case; the text file places nothing, so seven files give six calls.
    for (const char* file : {"a.PNG", "b.zvs", "c.wmf", "d.zvb", "e.zvm", "f.mp3", "g.txt"}) panel.AddToScene(file);
    EXPECT_EQ(inserter.calls, (std::vector<std::string>{"image a.PNG 320,240", "shape b.zvs 320,240",
                                                        "vector c.wmf 320,240", "library d.zvb 320,240",
                                                        "library e.zvm 320,240", "sound f.mp3"}));
    // With no current scene the call is dropped, and the count stays at six.
    inserter.scene = false;
    panel.AddToScene("a.png");
    EXPECT_EQ(inserter.calls.size(), 6u);

    // The tabs switch the windows and the focus.
    panel.resize(300, 500);
    panel.show();
    Frame::Settle();
    // Exactly one of the two pages is visible at a time, which is checked in both directions.
    panel.GetTabs()->SetCurSel(1, true);
    EXPECT_FALSE(panel.GetResourceTab()->isVisible());
    EXPECT_TRUE(panel.GetComponentTab()->isVisible());
    panel.GetTabs()->SetCurSel(0, true);
    EXPECT_TRUE(panel.GetResourceTab()->isVisible());
    EXPECT_FALSE(panel.GetComponentTab()->isVisible());
}

// An SWF file expands through the parse dialog over the real resource cache
// into its category folders, found again at once the next time; a file
// that does not parse leaves the item closed, with the reason shown.
TEST_F(ResourceTab, AnSwfExpandsIntoItsCategoriesThroughTheParseDialog) {
    const fs::path dir = test_support::CorpusDir();
    const fs::path source = dir.empty() ? fs::path() : dir / "swf-other-writers/flash-authoring/DefineButtonCxformSound-MX.swf";
    if (source.empty() || !fs::exists(source)) TESSEL_MISSING_CORPUS("DefineButtonCxformSound-MX.swf");
    // The copy gets a name with blanks in it, and its own folder, so nothing is written next to
    // the test data.
    const fs::path movie = Folder() / "movies" / "sounds and buttons.swf";
    fs::create_directories(movie.parent_path());
    fs::copy_file(source, movie);
    const fs::path broken = Folder() / "movies" / "broken.swf";
    std::ofstream(broken) << "not a movie";
    CResourceCache& cache = GetResourceCache();
    // The cache is shared by the process. Its folder is kept here and put back at the end, as the
    // one used meanwhile is deleted in TearDown.
    const std::string previousFolder = cache.GetFolderPath();
    ASSERT_TRUE(cache.CreateFolder((Folder() / "cache").string()));
    // Collects message texts, so that a failure can be checked by what the user would read and no
    // real message box stops the test.
    struct Sink : IMessageSink {
        void ShowMessage(const std::string& text, MessageBoxType) override { shown.push_back(text); }
        std::vector<std::string> shown;
    } sink;
    SetMessageSink(&sink);

    CExploreResWnd panel;
    panel.resize(300, 500);
    panel.show();
    Frame::Settle();
    CResourceFolderTree* tree = panel.GetResourceTab()->GetFolderTree();
    // Tests the item inside the loop condition, so a null item gives an empty list instead of a
    // crash.
    auto children = [](QStandardItem* item) {
        QStringList names;
        for (int row = 0; item && row < item->rowCount(); ++row) names << item->child(row)->text();
        return names;
    };
    ASSERT_EQ(panel.BrowseSwfFile(movie.string()), CExploreResWnd::SwfBrowse::kShown);
    QStandardItem* item = tree->FindByPath(movie.string(), kRootLocal);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(tree->GetSelectedItem(), item);
    EXPECT_TRUE(tree->GetView()->isExpanded(item->index()));
    EXPECT_EQ(children(item), (QStringList{"buttons", "shapes", "sounds"}));
    // Category items have real paths of the form cache folder, folder named by a GUID in braces,
    // category. Going up once gives the extraction folder and twice gives the cache folder.
    const fs::path extraction = CResourceFolderTree::ItemPath(item->child(0));
    EXPECT_EQ(extraction.parent_path().parent_path(), Folder() / "cache");
    EXPECT_TRUE(IsBracedGuidName(extraction.parent_path().filename().string()));
    std::string cached;
    // The cache has to know the movie by its source path and lead to the very folder the tree
    // shows.
    EXPECT_TRUE(cache.Lookup(movie.string(), cached));
    EXPECT_EQ(fs::path(cached), extraction.parent_path());

    // A category shows its items.
    tree->SelectItem(item->child(2));
    EXPECT_EQ(panel.GetResourceTab()->GetListedFiles().size(), 1u);

    // Collapsed and opened again: the cached folder, no new extraction.
    tree->GetView()->collapse(item->index());
    // Refreshing may replace the items, so the old pointer is not used afterwards; the item is
    // looked up again by its path.
    tree->Refresh();
    ASSERT_EQ(panel.BrowseSwfFile(movie.string()), CExploreResWnd::SwfBrowse::kShown);
    item = tree->FindByPath(movie.string(), kRootLocal);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(children(item), (QStringList{"buttons", "shapes", "sounds"}));
    // The same extraction folder as the first time. A new extraction would have a new GUID name
    // and fail here.
    EXPECT_EQ(fs::path(CResourceFolderTree::ItemPath(item->child(0))).parent_path(), extraction.parent_path());
    // Counts the folders with GUID names in the cache: a second one would mean that the movie had
    // been extracted twice.
    int extractions = 0;
    for (const auto& entry : fs::directory_iterator(Folder() / "cache"))
        extractions += IsBracedGuidName(entry.path().filename().string());
    EXPECT_EQ(extractions, 1);

    // A file that does not parse says why and does not become the panel's
    // movie: the selection stays, and so does what the next start restores.
    QStandardItem* before = tree->GetSelectedItem();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(panel.BrowseSwfFile(broken.string()), CExploreResWnd::SwfBrowse::kNotParsed);
    QStandardItem* failed = tree->FindByPath(broken.string(), kRootLocal);
    // A file that fails to parse still has its item in the tree, closed. A file that does not
    // exist has none, which the last call reports as kNoItem.
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(tree->GetView()->isExpanded(failed->index()));
    EXPECT_EQ(tree->GetSelectedItem(), before);
    EXPECT_EQ(sink.shown, (std::vector<std::string>{"Failed to import " + broken.string() +
                                                    ".\r\nNot a Shockwave Flash file (the header is neither FWS "
                                                    "nor CWS)."}));
    EXPECT_EQ(panel.BrowseSwfFile((Folder() / "movies" / "missing.swf").string()),
              CExploreResWnd::SwfBrowse::kNoItem);

    // The sink is a local variable, so the global pointer has to be cleared before it goes.
    SetMessageSink(nullptr);
    cache.SetFolderPath(previousFolder);
}

// "Parse the file and import the parts" of a movie cut short says where it
// ends and opens nothing of it; a whole movie that holds nothing to list
// is told apart from a failed parse, for the import to say so.
TEST_F(ResourceTab, AMovieCutShortSaysWhereItEndsAndAnEmptyOneIsToldApart) {
    // FWS 8, an empty frame rectangle, one frame: a DefineShape of id 1,
    // its PlaceObject2 (bytes 22 to 28), ShowFrame and End.
    const std::vector<std::uint8_t> whole{'F', 'W', 'S', 8, 33, 0, 0, 0, 0x00, 0x00, 0x18, 1, 0,
                                          0x87, 0x00, 1, 0, 0x00, 0, 0, 0x00, 0x00,
                                          0x85, 0x06, 0x02, 1, 0, 1, 0,
                                          0x40, 0x00, 0x00, 0x00};
    // The empty one: a frame of 550 by 400 pixels that shows nothing.
    const std::vector<std::uint8_t> empty{'F',  'W',  'S',  8,    25,   0, 0, 0, 0x80, 0x00, 0x01, 0x57, 0xC0,
                                          0x00, 0x00, 0xFA, 0x00, 0x00, 0x18, 1, 0, 0x40, 0x00, 0x00, 0x00};
    const fs::path cut = Folder() / "movies" / "cut.swf";
    // The frame rectangle has 16-bit fields in twentieths of a pixel: 11000 for the width of 550
    // and 8000 for the height of 400. After the 21 header bytes come just ShowFrame and End, 25
    // bytes in all.
    const fs::path nothing = Folder() / "movies" / "nothing.swf";
    fs::create_directories(cut.parent_path());
    // Writes 26 of the 33 bytes. The PlaceObject2 tag starts at byte 22 with a two-byte header, so
    // two of its five content bytes make it into the file. Binary mode keeps the bytes from being
    // altered on the way.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 26);
    std::ofstream(nothing, std::ios::binary)
        .write(reinterpret_cast<const char*>(empty.data()), static_cast<std::streamsize>(empty.size()));
    CResourceCache& cache = GetResourceCache();
    const std::string previousFolder = cache.GetFolderPath();
    ASSERT_TRUE(cache.CreateFolder((Folder() / "cache").string()));
    struct Sink : IMessageSink {
        void ShowMessage(const std::string& text, MessageBoxType) override { shown.push_back(text); }
        std::vector<std::string> shown;
    } sink;
    SetMessageSink(&sink);

    CExploreResWnd panel;
    panel.resize(300, 500);
    panel.show();
    Frame::Settle();
    CResourceFolderTree* tree = panel.GetResourceTab()->GetFolderTree();
    QStandardItem* before = tree->GetSelectedItem();
    EXPECT_EQ(panel.BrowseSwfFile(cut.string()), CExploreResWnd::SwfBrowse::kNotParsed);
    // The numbers follow from the cut: the header 85 06 reads as 0x0685, which is 26 * 64 + 5, so
    // tag 26 with 5 bytes.
    EXPECT_EQ(sink.shown, (std::vector<std::string>{"Failed to import " + cut.string() +
                                                    ".\r\nThe file is cut short: tag 26 at byte 22 needs 5 bytes, "
                                                    "but the data ends at byte 26."}));
    QStandardItem* item = tree->FindByPath(cut.string(), kRootLocal);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(tree->GetView()->isExpanded(item->index()));
    EXPECT_EQ(tree->GetSelectedItem(), before);
    // The shape before the cut is whole, yet no part of the movie may be left in the cache, so no
    // extraction folder is expected.
    int extractions = 0;
    for (const auto& entry : fs::directory_iterator(Folder() / "cache"))
        extractions += IsBracedGuidName(entry.path().filename().string());
    EXPECT_EQ(extractions, 0);

    // The empty movie parses: no message from the panel, nothing opens.
    sink.shown.clear();
    EXPECT_EQ(panel.BrowseSwfFile(nothing.string()), CExploreResWnd::SwfBrowse::kEmpty);
    // The streamed text is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(sink.shown.empty()) << sink.shown.front();
    item = tree->FindByPath(nothing.string(), kRootLocal);
    // The empty movie has an item too, but there is nothing below it to open, and the selection
    // stays where it was.
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(tree->GetView()->isExpanded(item->index()));
    EXPECT_EQ(tree->GetSelectedItem(), before);

    SetMessageSink(nullptr);
    cache.SetFolderPath(previousFolder);
}

TEST_F(ResourceTab, CategoryBarKeepsAFloatingMarginAndItsPanelState) {
    {
        Frame frame;
        auto* bar = new CCategoryBar(&frame.window);
        frame.window.addDockWidget(Qt::RightDockWidgetArea, bar);
        frame.Show();
        ASSERT_TRUE(bar->IsCreated());
        // Docked on the right, the bar has its 9-pixel strip on the left, towards the view, and
        // the panel starts beside it. Floating, it has no strip but a margin of 3 pixels.
        EXPECT_EQ(bar->GetDockPanel()->geometry().topLeft(), QPoint(9, 0));
        bar->setFloating(true);
        Frame::Settle();
        EXPECT_EQ(bar->GetDockPanel()->geometry().topLeft(), QPoint(3, 3));
        bar->GetExplorePanel()->SetPanelSize(120, 345);
    }
    // Read after the window is gone, as the panel's size is in the profile once the bar has been
    // destroyed.
    EXPECT_EQ(GetAppProfile().GetProfileInt("TabPanel-SCTabPanel-2", "SizeCy", 0), 345);
}

}  // namespace

namespace {

// Like the local sinks above, but shared by the tests from here on. Messages are kept in order and
// the box type is ignored.
class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

using TestImport = PanelsFixture;

TEST_F(TestImport, ListsSwfFilesChecksThemAndStarts) {
    fs::path root = Folder() / "movies";
    // Two files match at the top level, a.swf and B.SWF, the latter for its upper-case extension.
    // "c.swf.bak" merely contains the extension, and d.swf is reached when subfolders are
    // included.
    for (const char* file : {"a.swf", "B.SWF", "c.swf.bak", "notes.txt", "sub/d.swf"}) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << "x";
    }
    RecordingSink sink;
    SetMessageSink(&sink);
    // The doubled slash at the end has to be gone when the path field is filled, and must not get
    // into the listed paths.
    GetAppProfile().WriteProfileString("Test Import", "SWF Path", root.string() + "//");
    GetAppProfile().WriteProfileInt("Test Import", "Include Sub Folders", 0);
    {
        CTestImportDlg window;
        std::vector<std::string> files = window.GetListedFiles();
        // Directory order is not specified, so the names are sorted. Upper case sorts before lower
        // case, which puts B.SWF first.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{(root / "B.SWF").string(), (root / "a.swf").string()}));
        EXPECT_EQ(window.GetChecks(), (std::vector<bool>{true, true}));
        EXPECT_EQ(window.GetPathField()->text().toStdString(), root.string());

        window.GetSubFoldersBox()->setChecked(true);
        // Ticking the box alone is not relied on; the list is read again explicitly and now
        // includes sub/d.swf.
        window.Reload();
        EXPECT_EQ(window.GetListedFiles().size(), 3u);
        // Nothing stays ticked, so the run below goes through without opening the one-byte files,
        // and its counts are all 0.
        window.SelectAll(false);
        EXPECT_EQ(window.GetChecks(), (std::vector<bool>{false, false, false}));

        // A loop count out of range: the range message, nothing starts.
        window.GetLoopField()->setText("0");
        EXPECT_FALSE(window.Start());
        ASSERT_EQ(sink.messages.size(), 1u);
        // The lowest count that is accepted. The same list with 0 gave a message and did not
        // start.
        window.GetLoopField()->setText("1");
        EXPECT_TRUE(window.Start());
        EXPECT_EQ(sink.messages.back(), "Done.\r\n\r\n   Tested: 0\r\n   Import failure: 0\r\n   Export failure: 0");
        // After the run the controls are back as they were before it: the button reads Start again
        // and the fields can be edited.
        EXPECT_EQ(window.GetStartButton()->text(), "&Start");
        EXPECT_TRUE(window.GetLoopField()->isEnabled());

        // An empty list only beeps.
        window.GetPathField()->setText(QString::fromStdString((Folder() / "none").string()));
        window.Reload();
        // Counting before and after shows that the refusal adds no message, unlike the one for a
        // bad loop count.
        std::size_t before = sink.messages.size();
        EXPECT_FALSE(window.Start());
        EXPECT_EQ(sink.messages.size(), before);
    }
    // The settings are in the profile once the window is gone, including a folder that does not
    // exist.
    EXPECT_EQ(GetAppProfile().GetProfileInt("Test Import", "Include Sub Folders", 0), 1);
    EXPECT_EQ(GetAppProfile().GetProfileString("Test Import", "SWF Path", ""), (Folder() / "none").string());
    SetMessageSink(nullptr);
}

}  // namespace

namespace {

// Records the mouse input a parent receives.
class RecordingParent : public QWidget {
public:
    std::vector<std::pair<QEvent::Type, QPoint>> events;

protected:
    // The handlers record and do not call the base class, so the events stay accepted and go no
    // further up.
    void mousePressEvent(QMouseEvent* event) override { events.push_back({event->type(), event->position().toPoint()}); }
    void mouseMoveEvent(QMouseEvent* event) override { events.push_back({event->type(), event->position().toPoint()}); }
    void wheelEvent(QWheelEvent* event) override { events.push_back({event->type(), event->position().toPoint()}); }
};

using PlayerInput = PanelsFixture;

TEST_F(PlayerInput, MouseAndWheelReachTheParentInItsCoordinates) {
    RecordingParent parent;
    parent.setGeometry(100, 100, 400, 300);
    // A plain widget is enough in place of a player, since the function under test uses its parent
    // and position.
    auto* player = new QWidget(&parent);
    player->setGeometry(30, 40, 200, 100);
    parent.show();
    Frame::Settle();
    QPoint at(5, 6);
    // The events are handed to the function directly and not sent to the widget, so what the
    // parent records comes from the forwarding alone and not from Qt passing an ignored event
    // upwards.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(player->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, {});
    EXPECT_TRUE(ForwardMouseToParent(player, &press));
    QWheelEvent wheel(QPointF(at), QPointF(player->mapToGlobal(at)), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    EXPECT_TRUE(ForwardMouseToParent(player, &wheel));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, {});
    // A key is no mouse input: the call reports that it did not take it, and the parent's record
    // stays at two events.
    EXPECT_FALSE(ForwardMouseToParent(player, &key));
    ASSERT_EQ(parent.events.size(), 2u);
    // The point moves by the child's position within the parent: 30 + 5 = 35 and 40 + 6 = 46.
    EXPECT_EQ(parent.events[0], std::make_pair(QEvent::MouseButtonPress, QPoint(35, 46)));
    EXPECT_EQ(parent.events[1], std::make_pair(QEvent::Wheel, QPoint(35, 46)));
}

TEST(PlayerLinks, OnlyWebAndMailAddressesLeaveThePlayer) {
    // The scheme is matched without regard to case, and a mail address may carry a query such as a
    // subject.
    for (const char* passed : {"https://example.org/a", "HTTP://example.org", "mailto:a@b", "MAILTO:a@b?subject=x"})
        EXPECT_TRUE(IsExternalLink(QUrl(passed))) << passed;
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "ftp://h/x", "http://",
                                "mailto:", "mailto://host/x", "smb://h/share", "x-custom:open", "/relative/path"})
        EXPECT_FALSE(IsExternalLink(QUrl(refused))) << refused;
}

}  // namespace

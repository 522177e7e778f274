// The program's windows under the offscreen platform: the Output pane's
// caret and order rules, the main frame's commands, title and panels, and
// a preview through the loopback server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QFileDialog>
#include <QTcpSocket>
#include <QCheckBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QProgressBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QContextMenuEvent>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "Tessel/app/app_host.h"
#include "Tessel/app/app_windows.h"
#include "Tessel/app/insert_dialogs.h"
#include "Tessel/app/main_frame.h"
#include "Tessel/ui/panels/scene_list_wnd.h"
#include "Tessel/ui/controls/dlg_undo.h"
#include "Tessel/ui/controls/hex_color_edit.h"
#include "Tessel/ui/controls/tab_ctrl_ex.h"
#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/app/preview_server.h"
#include "Tessel/app/view.h"
#include "Tessel/canvas/canvas_commands.h"
#include "Tessel/effects/sample_text.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/ui/dialogs/small_dialogs.h"
#include <QListWidget>
#include <QRadioButton>
#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/canvas/window/dlg_design_option.h"
#include "Tessel/canvas/window/rule_wnd.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editing/insert/document_insert.h"
#include "Tessel/editing/insert/insert_windows.h"
#include "Tessel/editing/swf_import/swf_document_import.h"
#include "Tessel/editor/stage/component_preview.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text/text_editor.h"
#include "Tessel/editor/text_tool.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/model/commands/command.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/clipboard_transport.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/stage_hooks.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/core/browser_list.h"
#include "Tessel/ui/dialogs/dlg_progress.h"
#include "Tessel/ui/pages/options_sheet.h"
#include "Tessel/ui/panels/output_pane.h"
#include "Tessel/ui/panels/properties_panel.h"
#include "Tessel/ui/resources/resource_panel.h"
#include "Tessel/ui/shell/qt_services.h"
#include "Tessel/ui/player/shockwave_flash.h"
#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/controls/tab_ctrl_ex.h"
#include "Tessel/ui/controls/smart_edit.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"
#include "platform/text.h"
#include "support/deadline.h"
#include "support/field_names_check.h"

namespace fs = std::filesystem;
using test_support::ScaledMs;

namespace {
QApplication& App() {
    static int argc = 1;
    static char name[] = "app_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        PrepareRuntimeFolder();
        PrepareWebEngine();
        auto* created = new QApplication(argc, argv);
        RegisterStartupSignals();
        return created;
    }();
    return *app;
}

class GuiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        m_folder = fs::temp_directory_path() /
                   ("tessel-gui-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        GetAppProfile().SetPath(m_folder / "profile.ini");
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        FreeAppOptions();
    }
    void TearDown() override {
        FreeAppOptions();
        SetRegistryFile({});
        fs::remove_all(m_folder);
    }
    fs::path Folder() const { return m_folder; }

private:
    fs::path m_folder;
};

std::vector<QString> Lines(const COutputView& view) {
    std::vector<QString> lines;
    for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next())
        lines.push_back(block.text());
    return lines;
}

using OutputPane = GuiFixture;

TEST_F(OutputPane, CaretFollowsOnlyFromTheLastLine) {
    COutputBar bar;
    COutputView& view = *bar.GetOutputView();
    EXPECT_FALSE(view.CanClearAll());
    view.Print("a\r\n");
    view.Print("b");
    EXPECT_EQ(Lines(view), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(view.textCursor().position(), 3);
    CPageTabCtrl* tabs = bar.GetPanel()->GetOuterTabs();
    EXPECT_EQ(tabs->GetCurSel(), tabs->GetItemCount() - 1);
    EXPECT_EQ(tabs->GetItemText(tabs->GetItemCount() - 1), "Output");

    // A caret moved off the last line stays where the user put it.
    QTextCursor caret = view.textCursor();
    caret.setPosition(1);
    view.setTextCursor(caret);
    view.Print("c\r\nd");
    EXPECT_EQ(view.textCursor().position(), 1);
    EXPECT_EQ(Lines(view), (std::vector<QString>{"a", "bc", "d"}));

    EXPECT_TRUE(view.CanClearAll());
    view.ClearAll();
    EXPECT_FALSE(view.CanClearAll());
    EXPECT_EQ(view.textCursor().position(), 0);
}

TEST_F(OutputPane, TextFromWorkersArrivesWholeAndInOrder) {
    COutputBar bar;
    bar.hide();
    COutputPaneSink sink(&bar);
    sink.Print("first\r\n");
    std::thread worker([&] {
        sink.ShowBar(1);
        for (int i = 0; i < 500; ++i) sink.Print("line" + std::to_string(i) + ": error\r\n");
    });
    worker.join();
    sink.ClearAll();
    std::thread second([&] {
        for (int i = 0; i < 3; ++i) sink.Print("after" + std::to_string(i) + "\r\n");
    });
    second.join();
    QCoreApplication::processEvents();
    std::vector<QString> lines = Lines(*bar.GetOutputView());
    EXPECT_EQ(lines, (std::vector<QString>{"after0", "after1", "after2", ""}));
    EXPECT_FALSE(bar.isHidden());
}

using MainFrame = GuiFixture;

// The program's document stage hooks for one test, taken away after the
// frames of the test are gone.
struct DocumentStageHooks {
    DocumentStageHooks() { InstallDocumentStageHooks(); }
    ~DocumentStageHooks() { SetElementOutlineHooks({}); }
};

TEST_F(MainFrame, CommandsTitlePanelsAndTools) {
    DocumentStageHooks hooks;
    CMainFrame frame;
    ASSERT_TRUE(frame.NewDocument());
    frame.UpdateActions();
    EXPECT_TRUE(frame.windowTitle().startsWith("Vandrel Tavisto - ["));
    EXPECT_FALSE(frame.windowTitle().endsWith("*"));
    frame.GetDocument()->SetModifiedFlag(true);
    frame.OnUpdateFrameTitle();
    EXPECT_TRUE(frame.windowTitle().endsWith("]*"));
    frame.GetDocument()->SetModifiedFlag(false);

    // Later commands stay in the menus, disabled, and do nothing.
    ASSERT_NE(frame.GetAction(57635), nullptr);
    EXPECT_FALSE(frame.GetAction(57635)->isEnabled());
    EXPECT_FALSE(frame.OnCmdMsg(57635));
    // Publish with a document, Check for Updates and its settings always.
    for (int id : {32784, 168, 33462}) {
        ASSERT_NE(frame.GetAction(id), nullptr) << id;
        EXPECT_TRUE(frame.GetAction(id)->isEnabled()) << id;
    }
    // Star from the drop-down, then the Rectangle button: tool 16 again.
    // The tool commands choose the stage editor's tool and announce it.
    std::vector<int> announced;
    CScopedSignalListener toolListener("ToolPropSet", [&](std::intptr_t id) { announced.push_back(int(id)); });
    frame.OnCmdMsg(33433);
    frame.OnCmdMsg(33422);
    EXPECT_EQ(frame.GetCurrentTool(), 0);
    frame.OnCmdMsg(33428);
    EXPECT_EQ(frame.GetCurrentTool(), 16);
    EXPECT_EQ(GetStageEditor().GetCurrentToolId(), 16);
    EXPECT_EQ(announced, (std::vector<int>{16, 0, 16}));
    frame.UpdateActions();
    EXPECT_TRUE(frame.GetAction(33428)->isChecked());
    EXPECT_TRUE(frame.GetAction(33433)->isChecked());
    EXPECT_FALSE(frame.GetAction(33423)->isEnabled());

    frame.show();
    QDockWidget* timeline = frame.GetPanel(59434);
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(timeline->isVisible());
    frame.OnCmdMsg(271);
    EXPECT_FALSE(timeline->isVisible());
    frame.UpdateActions();
    EXPECT_FALSE(frame.GetAction(271)->isChecked());
    frame.OnCmdMsg(271);
    EXPECT_TRUE(timeline->isVisible());

    // Rules are shown by default; the command hides them and the canvas's
    // viewport moves out to the edge, then back in by their thickness.
    EXPECT_TRUE(frame.GetView()->AreRulersShown());
    QWidget* canvas = frame.GetView()->GetCanvas()->viewport();
    const int thickness = frame.GetView()->GetCanvas()->GetRuleWnd()->GetThickness();
    int left = canvas->geometry().left();
    frame.OnCmdMsg(33145);
    EXPECT_FALSE(frame.GetView()->AreRulersShown());
    EXPECT_EQ(canvas->geometry().left(), left - thickness);
    frame.OnCmdMsg(33145);
    EXPECT_TRUE(frame.GetView()->AreRulersShown());
    EXPECT_EQ(canvas->geometry().left(), left);

    // Undo with an empty history shows the plain text.
    EXPECT_EQ(frame.GetAction(57643)->toolTip(), "Undo");
    EXPECT_EQ(GetAppProfile().GetProfileString("Main ToolBar\\Customize", "Standard-org").substr(0, 12),
              "57600 57601 ");
    frame.close();
    EXPECT_EQ(GetAppProfile().GetProfileInt("Windows\\Main", "showCmd", -1), 1);
}

// Qt's warnings, collected while the handler is installed.
std::vector<std::string> g_warnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    // The offscreen platform cannot hand size hints to a window system;
    // that is the platform's limit, not the program's.
    if (text.contains("does not support propagateSizeHints")) return;
    g_warnings.push_back(text.toStdString());
}

TEST(MainFrameStart, TheApplicationAndTheFrameStartWithoutAQtWarning) {
    QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
    App();
    {
        const fs::path folder = fs::temp_directory_path() / ("tessel-gui-start-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        GetAppProfile().SetPath(folder / "profile.ini");
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        CMainFrame frame;
        ASSERT_TRUE(frame.NewDocument());
        frame.resize(1000, 700);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, ScaledMs(5000)));
        QCoreApplication::processEvents();
        // Every panel shows its tab's title.
        for (QTabWidget* tabs : frame.findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                EXPECT_FALSE(tabs->tabText(i).isEmpty()) << tabs->objectName().toStdString() << " " << i;
        for (CTabCtrlEx* tabs : frame.findChildren<CTabCtrlEx*>())
            for (int i = 0; i < tabs->GetItemCount(); ++i)
                EXPECT_FALSE(tabs->GetItemText(i).isEmpty()) << tabs->objectName().toStdString() << " " << i;
        frame.GetDocument()->SetModifiedFlag(false);
        frame.close();
        SetRegistryFile({});
        fs::remove_all(folder);
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_warnings, std::vector<std::string>{});
}

TEST_F(MainFrame, ComponentPreviewsUseItsPlayerWhileItLives) {
    {
        CMainFrame frame;
        EXPECT_EQ(GetComponentPreviewRenderer() != nullptr, !FindRuffleFolder().empty());
    }
    EXPECT_EQ(GetComponentPreviewRenderer(), nullptr);
}

TEST_F(MainFrame, EachDocumentShowsItsStageCentredAndLaterDroppedDocumentsStartTheProgram) {
    InstallDocumentStageHooks();
    InstallEditCommandHooks();
    {
        CMainFrame frame;
        frame.resize(1000, 700);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, ScaledMs(5000)));
        ASSERT_TRUE(frame.NewDocument());
        CDesignWnd* canvas = frame.GetView()->GetCanvas();
        CStageEditor& editor = GetStageEditor();
        ASSERT_TRUE(editor.HasState());
        const CMovie* movie = frame.GetDocument()->GetMovie();
        const auto check = [&] {
            EXPECT_TRUE(canvas->IsViewBound());
            EXPECT_EQ(editor.GetZoomPercent(), 100);
            EXPECT_EQ(editor.GetCurrentToolId(), kToolTransform);
            EXPECT_EQ(editor.GetStageSize(), (CPixelSize{movie->width, movie->height}));
            EXPECT_EQ(editor.GetViewSize(), (CPixelSize{canvas->viewport()->width(), canvas->viewport()->height()}));
            std::int32_t x = movie->width * 10, y = movie->height * 10;
            editor.StageToView(x, y);
            EXPECT_NEAR(x / 20, canvas->viewport()->width() / 2, 1);
            EXPECT_NEAR(y / 20, canvas->viewport()->height() / 2, 1);
            EXPECT_EQ(canvas->GetOptionBar()->GetLabelText(), "100%");
        };
        check();
        editor.SetZoomCentered(300);
        editor.SetTool(kToolHand, true);
        frame.GetDocument()->SetModifiedFlag(false);
        ASSERT_TRUE(frame.NewDocument());
        movie = frame.GetDocument()->GetMovie();
        check();

        std::vector<std::pair<std::string, std::vector<std::string>>> started;
        frame.GetCanvasWindows()->SetLauncher(
            [&](const std::string& program, const std::vector<std::string>& arguments) {
                started.emplace_back(program, arguments);
                return true;
            });
        DropFiles({(Folder() / "notes.txt").string(), (Folder() / "second \"copy\".zva").string()}, 0, 0);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].first, QCoreApplication::applicationFilePath().toStdString());
        EXPECT_EQ(started[0].second, std::vector<std::string>{(Folder() / "second \"copy\".zva").string()});
        frame.GetDocument()->SetModifiedFlag(false);
        frame.close();
    }
    SetElementOutlineHooks({});
}

// The canvas as the program first shows it: the document is made before the
// frame is shown, the blank movie of the template chooser replaces it, and
// then the user draws, grows the window, zooms and opens a dialog.
void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The pixel the viewport shows at a point of the stage (in pixels).
QRgb ShownAt(QWidget* viewport, std::int32_t stageX, std::int32_t stageY) {
    std::int32_t x = stageX * 20, y = stageY * 20;
    GetStageEditor().StageToView(x, y);
    const QImage image = viewport->grab().toImage();
    EXPECT_TRUE(image.valid(x / 20, y / 20)) << x / 20 << ", " << y / 20;
    return image.pixel(x / 20, y / 20);
}

TEST_F(MainFrame, TheBlankMovieIsShownCentredDrawnOnAndPaintedWholeAfterEveryChange) {
    DocumentStageHooks hooks;
    InstallEditCommandHooks();
    CMainFrame frame;
    frame.resize(1400, 1100);
    ASSERT_TRUE(frame.NewDocument());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, ScaledMs(5000)));
    CDesignWnd* canvas = frame.GetView()->GetCanvas();
    QWidget* viewport = canvas->viewport();
    CStageEditor& editor = GetStageEditor();
    const auto centred = [&] {
        std::int32_t x = 200 * 20, y = 150 * 20;
        editor.StageToView(x, y);
        EXPECT_NEAR(x / 20, viewport->width() / 2, 1);
        EXPECT_NEAR(y / 20, viewport->height() / 2, 1);
    };
    // Made while hidden, the stage is centred in the size first shown, and
    // the picture is where the rulers put it.
    centred();
    const QRgb white = qRgb(255, 255, 255), work = ShownAt(viewport, -20, -20);
    EXPECT_EQ(ShownAt(viewport, 10, 10), white);
    EXPECT_EQ(ShownAt(viewport, 390, 290), white);
    EXPECT_NE(work, white);

    // Blank Movie of the template chooser: a new movie with its scene.
    editor.SetZoomCentered(300);
    ASSERT_TRUE(frame.GetDocument()->CreateNewMovie(true));
    ASSERT_NE(frame.GetDocument()->GetMovie()->currentScene, nullptr);
    EXPECT_TRUE(canvas->IsViewBound());
    EXPECT_EQ(editor.GetZoomPercent(), 100);
    centred();
    EXPECT_EQ(ShownAt(viewport, 390, 290), white);

    // The Rectangle tool from the toolbar, one drag: one shape, one step,
    // and the Tool tab of the properties panel is open for its colours.
    frame.OnCmdMsg(33428);
    EXPECT_EQ(editor.GetCurrentToolId(), 4);
    QCoreApplication::processEvents();
    auto* output = qobject_cast<COutputBar*>(frame.GetPanel(59436));
    ASSERT_NE(output, nullptr);
    CPageTabCtrl* tabs = output->GetPanel()->GetOuterTabs();
    int toolTab = -1;
    for (int i = 0; i < tabs->GetItemCount(); ++i)
        if (tabs->GetItemText(i) == "Tool") toolTab = i;
    ASSERT_GE(toolTab, 0);
    EXPECT_TRUE(tabs->IsItemEnabled(toolTab));
    EXPECT_EQ(tabs->GetCurSel(), toolTab);

    std::int32_t x0 = 100 * 20, y0 = 100 * 20, x1 = 200 * 20, y1 = 180 * 20;
    editor.StageToView(x0, y0);
    editor.StageToView(x1, y1);
    const QPoint from(x0 / 20, y0 / 20), to(x1 / 20, y1 / 20);
    Mouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseButtonRelease, to, Qt::NoButton);
    const CSceneBase* scene = frame.GetDocument()->GetMovie()->currentScene;
    EXPECT_EQ(scene->instances.size(), 1u);
    CCommandManager& commands = frame.GetCommandManager();
    EXPECT_TRUE(commands.CanUndo());
    EXPECT_EQ(std::distance(commands.GetHistory().begin(), commands.GetHistory().end()), 1);
    const QRgb shape = ShownAt(viewport, 150, 140);
    EXPECT_NE(shape, white);
    // The new shape is selected: Reshape can be chosen for it.
    frame.UpdateActions();
    EXPECT_TRUE(frame.GetAction(33423)->isEnabled());

    // Grown, the whole canvas is painted: the new part shows the work area.
    const QSize before = viewport->size();
    frame.resize(1700, 1300);
    (void)QTest::qWaitFor(
        [&] { return viewport->width() > before.width() && viewport->height() > before.height(); }, ScaledMs(5000));
    ASSERT_GT(viewport->width(), before.width());
    ASSERT_GT(viewport->height(), before.height());
    const QImage grown = viewport->grab().toImage();
    EXPECT_EQ(grown.pixel(viewport->width() - 2, viewport->height() - 2), work);
    EXPECT_EQ(ShownAt(viewport, 150, 140), shape);

    // Zoomed, the picture follows the view the rulers show.
    editor.SetZoomCentered(200);
    EXPECT_EQ(ShownAt(viewport, 150, 140), shape);
    EXPECT_EQ(ShownAt(viewport, 300, 120), white);

    // While a dialog runs under an update, the stage is still painted.
    {
        CUpdateLock lock;
        EXPECT_EQ(ShownAt(viewport, 150, 140), shape);
        EXPECT_EQ(ShownAt(viewport, 300, 120), white);
    }
    frame.GetDocument()->SetModifiedFlag(false);
    frame.close();
}

// Undo from the keyboard leaves the keyboard where it was: the arrows go on
// nudging the selection without a click on the canvas.
TEST_F(MainFrame, CtrlZKeepsTheCanvasFocusedForTheArrows) {
    DocumentStageHooks hooks;
    InstallEditCommandHooks();
    CMainFrame frame;
    frame.resize(1400, 1100);
    ASSERT_TRUE(frame.NewDocument());
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, ScaledMs(5000)));
    CDesignWnd* canvas = frame.GetView()->GetCanvas();
    QWidget* viewport = canvas->viewport();
    CStageEditor& editor = GetStageEditor();
    const auto drag = [&](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        editor.StageToView(x0, y0);
        editor.StageToView(x1, y1);
        const QPoint from(x0 / 20, y0 / 20), to(x1 / 20, y1 / 20);
        Mouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(viewport, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Mouse(viewport, QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(viewport, QEvent::MouseButtonRelease, to, Qt::NoButton);
        QCoreApplication::processEvents();
    };
    frame.OnCmdMsg(33428);  // the Rectangle tool
    QCoreApplication::processEvents();
    drag(100 * 20, 100 * 20, 200 * 20, 180 * 20);
    drag(250 * 20, 100 * 20, 300 * 20, 180 * 20);
    const CSceneBase* scene = frame.GetDocument()->GetMovie()->currentScene;
    ASSERT_EQ(scene->instances.size(), 2u);
    canvas->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), canvas);

    CCommandManager& commands = frame.GetCommandManager();
    frame.UpdateActions();
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    (void)QTest::qWaitFor([&] { return scene->instances.size() == 1u; }, ScaledMs(5000));
    // The events the undo leaves are delivered before the focus is looked at:
    // a call queued behind them runs once they are (a second one behind what
    // they post in turn).
    for (int round = 0; round < 2; ++round) {
        bool reached = false;
        QMetaObject::invokeMethod(&frame, [&reached] { reached = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reached; }, ScaledMs(5000)));
    }
    ASSERT_EQ(scene->instances.size(), 1u);
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, canvas) << (focused ? focused->metaObject()->className() : "nothing") << " "
                               << (focused ? focused->objectName().toStdString() : "");

    // The keys go on reaching the canvas: Select All, then the arrow moves
    // what is left as one new step.
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : &frame;
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    ASSERT_FALSE(editor.GetSelection().IsEmpty());
    QTest::keyClick(keys, Qt::Key_Right);
    (void)QTest::qWaitFor([&] { return !commands.CanRedo(); }, ScaledMs(5000));
    EXPECT_FALSE(commands.CanRedo());

    // A field being typed in still commits its text before the step, and
    // keeps the keyboard after it.
    auto* field = new QLineEdit;
    frame.GetPanel(59433)->setWidget(field);
    frame.GetPanel(59433)->show();
    int committed = 0;
    QObject::connect(field, &QLineEdit::editingFinished, [&committed] { ++committed; });
    field->setFocus();
    QTest::keyClicks(field, "12");
    frame.CommitPendingEdits();
    EXPECT_EQ(committed, 1);
    EXPECT_EQ(QApplication::focusWidget(), field);
    // The program's own edit commits in place, once, and keeps the focus.
    auto* smart = new CSmartEdit(nullptr, kProgramEditRules);
    frame.GetPanel(59433)->setWidget(smart);
    int smartCommits = 0;
    QObject::connect(smart, &CSmartEdit::commitNotify, [&smartCommits] { ++smartCommits; });
    smart->setFocus();
    QTest::keyClicks(smart, "34");
    frame.CommitPendingEdits();
    frame.CommitPendingEdits();
    EXPECT_EQ(smartCommits, 1);
    EXPECT_EQ(QApplication::focusWidget(), smart);
    frame.GetDocument()->SetModifiedFlag(false);
    frame.close();
}

// While the text tool edits a text in place, Edit > Copy, Paste, Cut and
// Delete change that text through its editor: the stage, the object
// clipboard and the document's history stay as they were; Cut is one step
// of the editor's own undo.
TEST_F(MainFrame, EditCommandsReachTheTextBeingEdited) {
    DocumentStageHooks hooks;
    InstallEditCommandHooks();
    CQtClipboardTransport clipboard;
    SetClipboardTransport(&clipboard);
    CMainFrame frame;
    frame.resize(1400, 1100);
    ASSERT_TRUE(frame.NewDocument());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, ScaledMs(5000)));
    CDesignWnd* canvas = frame.GetView()->GetCanvas();
    CStageEditor& editor = GetStageEditor();
    frame.OnCmdMsg(33427);  // the Text tool
    QCoreApplication::processEvents();
    std::int32_t x0 = 100 * 20, y0 = 100 * 20, x1 = 300 * 20, y1 = 140 * 20;
    editor.StageToView(x0, y0);
    editor.StageToView(x1, y1);
    QWidget* viewport = canvas->viewport();
    Mouse(viewport, QEvent::MouseButtonPress, QPoint(x0 / 20, y0 / 20), Qt::LeftButton);
    Mouse(viewport, QEvent::MouseMove, QPoint(x1 / 20, y1 / 20), Qt::LeftButton);
    Mouse(viewport, QEvent::MouseButtonRelease, QPoint(x1 / 20, y1 / 20), Qt::NoButton);
    QCoreApplication::processEvents();
    CTextTool* text = canvas->GetEditingTextTool();
    ASSERT_NE(text, nullptr);
    IEditWindows& windows = GetEditWindows();
    ASSERT_TRUE(windows.IsTextEditing());
    CTextEditor& edit = text->GetTextEditor();
    edit.InsertText(u"Hello");
    const auto written = [&] {
        std::string all;
        edit.SelectAll();
        edit.GetSelectionText(all);
        edit.CollapseSelection(0);
        return all;
    };
    const std::size_t history = frame.GetCommandManager().GetHistory().size();
    const std::size_t instances = frame.GetDocument()->GetMovie()->currentScene->instances.size();

    // Nothing selected in the text: Copy and Cut are off, Delete is on.
    frame.UpdateActions();
    EXPECT_FALSE(frame.GetAction(57634)->isEnabled());
    EXPECT_FALSE(frame.GetAction(57635)->isEnabled());
    EXPECT_TRUE(frame.GetAction(EditCommandId::kDelete)->isEnabled());

    edit.SelectAll();
    frame.UpdateActions();
    ASSERT_TRUE(frame.GetAction(57634)->isEnabled());
    EXPECT_TRUE(frame.OnCmdMsg(57634));
    edit.CollapseSelection(0);
    frame.UpdateActions();
    ASSERT_TRUE(frame.GetAction(57637)->isEnabled());
    EXPECT_TRUE(frame.OnCmdMsg(57637));
    EXPECT_EQ(written(), "HelloHello");
    // Cut of the first five letters, then Delete of the next one.
    edit.SetSelection(0, 0, 5, 0);
    EXPECT_TRUE(frame.OnCmdMsg(57635));
    EXPECT_EQ(written(), "Hello");
    edit.MoveCaret(0, 0, 1);
    edit.SetSelection(0, 0, 0, 0);
    EXPECT_TRUE(frame.OnCmdMsg(EditCommandId::kDelete));
    EXPECT_EQ(written(), "ello");
    text->Undo();
    EXPECT_EQ(written(), "Hello");
    text->Undo();
    EXPECT_EQ(written(), "HelloHello");

    EXPECT_EQ(frame.GetCommandManager().GetHistory().size(), history);
    EXPECT_EQ(frame.GetDocument()->GetMovie()->currentScene->instances.size(), instances);
    EXPECT_FALSE(clipboard.IsFormatAvailable(kClipboardFormatInstance));
    // The edit ends (closing would end it and ask for the text).
    windows.DeactivateTool();
    frame.GetDocument()->SetModifiedFlag(false);
    frame.close();
    SetClipboardTransport(nullptr);
}

// The Edit menu opened from the keyboard offers what the mouse-opened one
// does: the menu bar takes the keyboard to walk the menus (Alt and then E,
// or Alt+E), yet Cut, Copy and Delete still act on the canvas the keyboard
// came from, and an item's letter runs its command on the canvas's
// selection.
TEST_F(MainFrame, TheEditMenuOpenedFromTheKeyboardActsOnTheCanvasSelection) {
    DocumentStageHooks hooks;
    InstallEditCommandHooks();
    CMainFrame frame;
    frame.resize(1400, 1100);
    ASSERT_TRUE(frame.NewDocument());
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, ScaledMs(5000)));
    CDesignWnd* canvas = frame.GetView()->GetCanvas();
    QWidget* viewport = canvas->viewport();
    CStageEditor& editor = GetStageEditor();
    frame.OnCmdMsg(33428);  // the Rectangle tool
    QCoreApplication::processEvents();
    std::int32_t x0 = 100 * 20, y0 = 100 * 20, x1 = 200 * 20, y1 = 180 * 20;
    editor.StageToView(x0, y0);
    editor.StageToView(x1, y1);
    Mouse(viewport, QEvent::MouseButtonPress, QPoint(x0 / 20, y0 / 20), Qt::LeftButton);
    Mouse(viewport, QEvent::MouseMove, QPoint(x1 / 20, y1 / 20), Qt::LeftButton);
    Mouse(viewport, QEvent::MouseButtonRelease, QPoint(x1 / 20, y1 / 20), Qt::NoButton);
    QCoreApplication::processEvents();
    const auto& instances = frame.GetDocument()->GetMovie()->currentScene->instances;
    ASSERT_EQ(instances.size(), 1u);
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
    ASSERT_FALSE(editor.GetSelection().IsEmpty());

    // The Edit menu once it is open and every update pass the opening
    // asked for has run: the menu bar holds the keyboard, the selection's
    // commands are on.
    const auto openedEditMenu = [&](const char* how) -> QMenu* {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->title() != "&Edit") {
            ADD_FAILURE() << how << " opened no Edit menu";
            return nullptr;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.IsActionUpdatePending(); }, ScaledMs(5000))) << how;
        EXPECT_EQ(QApplication::focusWidget(), frame.menuBar()) << how << ": the menu bar walks the menus";
        for (int id : {57635, 57634, int(EditCommandId::kDelete)})
            EXPECT_TRUE(frame.GetAction(id)->isEnabled()) << how << ": command " << id;
        return menu;
    };
    // Alt alone first: the menu bar has the keyboard before the menu opens.
    QTest::keyClick(canvas, Qt::Key_Alt);
    ASSERT_EQ(QApplication::focusWidget(), frame.menuBar());
    QTest::keyClick(frame.menuBar(), Qt::Key_E);
    QMenu* menu = openedEditMenu("Alt, then E");
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);
    QTest::keyClick(frame.menuBar(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), canvas);
    EXPECT_EQ(instances.size(), 1u);

    // Alt+E, then the Delete item's letter: the selected shape goes.
    QTest::keyClick(canvas, Qt::Key_E, Qt::AltModifier);
    menu = openedEditMenu("Alt+E");
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_D);
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), canvas);
    EXPECT_TRUE(instances.empty());
    frame.GetDocument()->SetModifiedFlag(false);
    frame.close();
}

// The history under Undo's arrow holds the keyboard while it is open, even
// though the canvas keeps the window's focus: Down moves its highlight and
// the count line (the selected shapes stay where they are, the history as it
// was), Enter undoes the steps down to the highlight at once. A change of
// the document while it is open closes it without a pick.
TEST_F(MainFrame, TheUndoHistoryTakesTheKeysFromTheCanvasWhileOpen) {
    DocumentStageHooks hooks;
    InstallEditCommandHooks();
    CMainFrame frame;
    frame.resize(1400, 1100);
    ASSERT_TRUE(frame.NewDocument());
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, ScaledMs(5000)));
    CDesignWnd* canvas = frame.GetView()->GetCanvas();
    QWidget* viewport = canvas->viewport();
    CStageEditor& editor = GetStageEditor();
    frame.OnCmdMsg(33428);  // the Rectangle tool
    QCoreApplication::processEvents();
    for (std::int32_t left : {40, 120, 200, 280}) {
        std::int32_t x0 = left * 20, y0 = 100 * 20, x1 = (left + 50) * 20, y1 = 160 * 20;
        editor.StageToView(x0, y0);
        editor.StageToView(x1, y1);
        Mouse(viewport, QEvent::MouseButtonPress, QPoint(x0 / 20, y0 / 20), Qt::LeftButton);
        Mouse(viewport, QEvent::MouseMove, QPoint(x1 / 20, y1 / 20), Qt::LeftButton);
        Mouse(viewport, QEvent::MouseButtonRelease, QPoint(x1 / 20, y1 / 20), Qt::NoButton);
        QCoreApplication::processEvents();
    }
    const auto& instances = frame.GetDocument()->GetMovie()->currentScene->instances;
    ASSERT_EQ(instances.size(), 4u);
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
    ASSERT_FALSE(editor.GetSelection().IsEmpty());
    const auto places = [&] {
        std::vector<std::pair<std::int32_t, std::int32_t>> all;
        for (const auto& instance : instances)
            all.emplace_back(instance->matrix.translateX, instance->matrix.translateY);
        return all;
    };
    const auto before = places();
    CCommandManager& commands = frame.GetCommandManager();
    const std::size_t steps = commands.GetHistory().size();
    ASSERT_FALSE(commands.CanRedo());

    frame.OnUndoRedoDropDown(false, nullptr);
    CDlgUndo& history = frame.GetDlgUndo();
    ASSERT_TRUE(history.isVisible());
    ASSERT_GE(history.GetList()->GetCount(), 4);
    EXPECT_EQ(history.GetCountText(), "Undo 1 Action");
    QTest::keyClick(canvas, Qt::Key_Down);
    QTest::keyClick(canvas, Qt::Key_Down);
    EXPECT_EQ(history.GetCountText(), "Undo 3 Actions");
    EXPECT_EQ(places(), before) << "the arrows moved the selection";
    EXPECT_EQ(commands.GetHistory().size(), steps);
    EXPECT_FALSE(commands.CanRedo());
    EXPECT_TRUE(history.isVisible());
    QTest::keyClick(canvas, Qt::Key_Return);
    EXPECT_FALSE(history.isVisible());
    EXPECT_EQ(instances.size(), 1u);
    EXPECT_TRUE(commands.CanRedo());

    // Open again; the document changes under it: closed, nothing picked.
    frame.OnUndoRedoDropDown(false, nullptr);
    ASSERT_TRUE(history.isVisible());
    ASSERT_TRUE(commands.Redo());
    EXPECT_FALSE(history.isVisible());
    EXPECT_EQ(instances.size(), 2u);
    frame.GetDocument()->SetModifiedFlag(false);
    frame.close();
}

// Answers the program's modal windows as they come, from a timer: a file
// dialog takes the next path (an empty one cancels), a question is answered
// No, a message OK. Each one is recorded.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::vector<std::string> paths) : m_paths(std::move(paths)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(20);
    }
    std::vector<std::string> seen;

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            const std::string path = m_paths.empty() ? std::string() : m_paths.front();
            if (!m_paths.empty()) m_paths.erase(m_paths.begin());
            seen.push_back("file dialog");
            if (path.empty()) {
                files->reject();
                return;
            }
            const fs::path chosen(path);
            files->setDirectory(QString::fromStdString(chosen.parent_path().string()));
            files->selectFile(QString::fromStdString(chosen.filename().string()));
            // A save dialog takes a new name from its name field.
            if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
                name->setText(QString::fromStdString(chosen.filename().string()));
            static_cast<QDialog*>(files)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.push_back(box->text().toStdString());
            if (QAbstractButton* no = box->button(QMessageBox::No)) no->click();
            else box->accept();
        }
    }
    std::vector<std::string> m_paths;
    QTimer m_timer;
};

// Records the files that each file dialog lists under its first name
// filter and under its last one, then cancels it.
class FileDialogLister {
public:
    explicit FileDialogLister(fs::path folder) : m_folder(std::move(folder)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { List(); });
        m_timer.start(20);
    }
    std::vector<std::set<std::string>> listed;  // first filter, last filter

private:
    static std::set<std::string> Names(QFileDialog* dialog) {
        std::set<std::string> names;
        auto* view = dialog->findChild<QListView*>("listView");
        if (!view) return names;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            names.insert(view->model()->index(row, 0, root).data().toString().toStdString());
        return names;
    }
    // The folder is read, and a filter applied, by a thread: the list is
    // taken once it shows something other than before and has settled (has
    // stayed the same for a moment).
    static std::set<std::string> Shown(QFileDialog* dialog, const std::set<std::string>& before = {}) {
        std::set<std::string> last;
        QElapsedTimer unchanged;
        unchanged.start();
        (void)QTest::qWaitFor([&] {
            std::set<std::string> names = Names(dialog);
            if (names != last) {
                last = std::move(names);
                unchanged.restart();
                return false;
            }
            return !last.empty() && last != before && unchanged.elapsed() >= ScaledMs(50);
        }, ScaledMs(3000));
        return Names(dialog);
    }
    void List() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || m_busy) return;
        m_busy = true;
        dialog->setDirectory(QString::fromStdString(m_folder.string()));
        const QStringList filters = dialog->nameFilters();
        dialog->selectNameFilter(filters.value(0));
        listed.push_back(Shown(dialog));
        dialog->selectNameFilter(filters.value(filters.size() - 1));
        // Every dialog's last filter, All Files, lists more than its first.
        listed.push_back(Shown(dialog, listed.back()));
        dialog->reject();
        m_busy = false;
    }
    fs::path m_folder;
    bool m_busy = false;
    QTimer m_timer;
};

class RecordingMessages : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

// File > Open of a modified document asks once whether to save; a file that
// cannot be read leaves the document, its stage objects, its history, its
// modified mark and the title as they were. Save As names the document
// after the chosen file, and the next Save goes there without asking.
TEST_F(MainFrame, TheScenesPanelDocksAtTheLeftAndInsertNewSceneAddsOneStep) {
    DocumentStageHooks hooks;
    InstallEditCommandHooks();
    CMainFrame frame;
    frame.resize(1200, 900);
    ASSERT_TRUE(frame.NewDocument());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, ScaledMs(5000)));
    auto* bar = frame.findChild<QDockWidget*>(QStringLiteral("CSceneListBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(frame.dockWidgetArea(bar), Qt::LeftDockWidgetArea);
    CScenePanelWnd* panel = GetScenePanelWnd();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->GetTabCtrl()->GetItemText(0), "Main");
    EXPECT_EQ(panel->GetTabCtrl()->GetItemText(1), "Auxiliary");
    CSceneListWnd* list = GetSceneListWnd();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemCount(), 1);

    // Insert > New Scene: a second scene, current and selected, one step.
    frame.UpdateActions();
    ASSERT_TRUE(frame.GetAction(33209)->isEnabled());
    EXPECT_TRUE(frame.OnCmdMsg(33209));
    CMovie* movie = frame.GetDocument()->GetMovie();
    ASSERT_EQ(movie->scenes.size(), 2u);
    EXPECT_EQ(movie->scenes[1]->name, "Scene 2");
    EXPECT_EQ(movie->currentScene, movie->scenes[1].get());
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetSingleSelection(), 1);
    // The focused list is what Delete works on.
    EXPECT_EQ(GetEditWindows().GetFocusedWindow() == FocusedWindow::kSceneList, list->hasFocus());
    EXPECT_TRUE(frame.OnCmdMsg(57643));
    EXPECT_EQ(movie->scenes.size(), 1u);
    EXPECT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetSingleSelection(), 0);
}

TEST_F(MainFrame, OpenAsksOnceFailsWithoutChangesAndSaveAsNamesTheDocument) {
    // As the program's start-up does: objects are made through the runtime.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    InstallDocumentStageHooks();
    InstallEditCommandHooks();
    RecordingMessages messages;
    SetMessageSink(&messages);
    {
        CMainFrame frame;
        frame.resize(1000, 700);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, ScaledMs(5000)));
        ASSERT_TRUE(frame.NewDocument());
        CTesselDoc& document = *frame.GetDocument();
        const std::string picture = (Folder() / "dot.png").string();
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(QString::fromStdString(picture)));
        ASSERT_TRUE(InsertImage(picture, 100, 100, false));
        const CMovie* movie = document.GetMovie();
        ASSERT_EQ(movie->currentScene->instances.size(), 1u);
        void* stageObject = movie->currentScene->instances[0]->stageObject;
        ASSERT_NE(stageObject, nullptr);
        CCommandManager& history = GetStageEditor().GetCommandManager();
        ASSERT_TRUE(history.CanUndo());
        ASSERT_TRUE(document.IsModified());
        (void)QTest::qWaitFor([&] { return frame.windowTitle().endsWith("*"); }, ScaledMs(5000));
        const QString title = frame.windowTitle();
        EXPECT_TRUE(title.endsWith("*")) << title.toStdString();

        const std::string noise = (Folder() / "noise.zva").string();
        std::ofstream(noise, std::ios::binary) << std::string(2000, '\x5A') << "random bytes";
        {
            ModalAnswerer answers({noise});
            EXPECT_TRUE(frame.OnCmdMsg(57601));
            EXPECT_EQ(answers.seen, (std::vector<std::string>{"file dialog", "Save changes to Untitled?"}));
        }
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0], "Failed to open \"" + noise +
                                         "\". Please make sure the file exists and the format is correct.\r\n"
                                         "The file has no document header.");
        EXPECT_EQ(document.GetMovie(), movie);
        ASSERT_EQ(movie->currentScene->instances.size(), 1u);
        EXPECT_EQ(movie->currentScene->instances[0]->stageObject, stageObject);
        EXPECT_EQ(&GetStageEditor().GetCommandManager(), &history);
        EXPECT_TRUE(history.CanUndo());
        EXPECT_TRUE(document.IsModified());
        EXPECT_EQ(frame.windowTitle(), title);

        // Save As, then Save: one file dialog in all.
        const std::string named = (Folder() / "named.zva").string();
        {
            ModalAnswerer answers({named});
            EXPECT_TRUE(frame.OnCmdMsg(57604));
            EXPECT_EQ(answers.seen, std::vector<std::string>{"file dialog"});
        }
        EXPECT_EQ(document.GetPathName(), named);
        EXPECT_EQ(frame.windowTitle().toStdString(), "Vandrel Tavisto - [" + named + "]");
        ASSERT_TRUE(history.Undo());
        EXPECT_TRUE(document.IsModified());
        {
            ModalAnswerer answers({});
            EXPECT_TRUE(frame.OnCmdMsg(57603));
            EXPECT_TRUE(answers.seen.empty());
        }
        EXPECT_EQ(frame.windowTitle().toStdString(), "Vandrel Tavisto - [" + named + "]");
        EXPECT_FALSE(document.IsModified());
        EXPECT_EQ(messages.shown.size(), 1u) << messages.shown.back();
        frame.close();
    }
    SetMessageSink(nullptr);
    SetElementOutlineHooks({});
    CoUninitialize();
}

// The letters of the texts on the current stage, one string a text.
std::vector<std::u16string> StageTexts(const CTesselDoc& document) {
    std::vector<std::u16string> texts;
    for (const auto& instance : document.GetMovie()->currentScene->instances) {
        const auto* rich = dynamic_cast<const CRichTextElement*>(instance->element);
        if (!rich) continue;
        std::u16string letters;
        for (const auto& line : rich->lines)
            for (const auto& run : line->runs) letters += run->text;
        texts.push_back(letters);
    }
    return texts;
}

// A text still being typed on the stage, new or one already in the
// document, is in what Save and Save As write, and the question before the
// document goes (New, Open, closing the window) asks for it: each first ends
// the edit as one step of the history.
TEST_F(MainFrame, WhatIsBeingTypedIsSavedAndAskedForBeforeTheDocumentGoes) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    InstallDocumentStageHooks();
    InstallEditCommandHooks();
    RecordingMessages messages;
    SetMessageSink(&messages);
    {
        CMainFrame frame;
        frame.resize(1400, 1100);
        frame.show();
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, ScaledMs(5000)));
        ASSERT_TRUE(frame.NewDocument());
        CDesignWnd* canvas = frame.GetView()->GetCanvas();
        IEditWindows& windows = GetEditWindows();
        const auto stageToView = [](std::int32_t x, std::int32_t y) {
            x *= 20;
            y *= 20;
            GetStageEditor().StageToView(x, y);
            return QPoint(x / 20, y / 20);
        };
        // The Text tool, a box dragged at (x, y) on the stage, and letters
        // typed into it.
        const auto typeNewText = [&](int x, int y, const QString& letters) {
            frame.OnCmdMsg(33427);
            QCoreApplication::processEvents();
            QWidget* viewport = canvas->viewport();
            Mouse(viewport, QEvent::MouseButtonPress, stageToView(x, y), Qt::LeftButton);
            Mouse(viewport, QEvent::MouseMove, stageToView(x + 100, y + 20), Qt::LeftButton);
            Mouse(viewport, QEvent::MouseMove, stageToView(x + 200, y + 40), Qt::LeftButton);
            Mouse(viewport, QEvent::MouseButtonRelease, stageToView(x + 200, y + 40), Qt::NoButton);
            QCoreApplication::processEvents();
            canvas->setFocus();
            QTest::keyClicks(canvas, letters);
        };
        const auto history = [] { return GetStageEditor().GetCommandManager().GetHistory().size(); };

        // Save of the untitled document: the text typed is in the file, its
        // one step ends the edit and stands before the save point.
        typeNewText(100, 100, "Abc");
        ASSERT_TRUE(windows.IsTextEditing());
        const std::string typed = (Folder() / "typed.zva").string();
        {
            ModalAnswerer answers({typed});
            EXPECT_TRUE(frame.OnCmdMsg(57603));
            EXPECT_EQ(answers.seen, std::vector<std::string>{"file dialog"});
        }
        EXPECT_FALSE(windows.IsTextEditing());
        CTesselDoc* document = frame.GetDocument();
        EXPECT_EQ(StageTexts(*document), std::vector<std::u16string>{u"Abc"});
        EXPECT_EQ(history(), 1u);
        EXPECT_FALSE(document->IsModified());
        ASSERT_TRUE(GetStageEditor().GetCommandManager().Undo());
        EXPECT_TRUE(StageTexts(*document).empty());
        EXPECT_TRUE(document->IsModified());
        ASSERT_TRUE(GetStageEditor().GetCommandManager().Redo());
        EXPECT_FALSE(document->IsModified());
        ASSERT_TRUE(frame.OpenDocumentFile(typed));
        document = frame.GetDocument();
        EXPECT_EQ(StageTexts(*document), std::vector<std::u16string>{u"Abc"});

        // The text edited again in the opened document, a letter typed after
        // its end: Save writes it.
        frame.OnCmdMsg(33427);
        QCoreApplication::processEvents();
        Mouse(canvas->viewport(), QEvent::MouseButtonPress, stageToView(104, 108), Qt::LeftButton);
        Mouse(canvas->viewport(), QEvent::MouseButtonRelease, stageToView(104, 108), Qt::NoButton);
        QCoreApplication::processEvents();
        ASSERT_TRUE(windows.IsTextEditing());
        canvas->setFocus();
        QTest::keyClick(canvas, Qt::Key_End);
        QTest::keyClicks(canvas, "Z");
        {
            ModalAnswerer answers({});
            EXPECT_TRUE(frame.OnCmdMsg(57603));
            EXPECT_TRUE(answers.seen.empty());
        }
        EXPECT_FALSE(windows.IsTextEditing());
        EXPECT_FALSE(document->IsModified());
        ASSERT_TRUE(frame.OpenDocumentFile(typed));
        document = frame.GetDocument();
        EXPECT_EQ(StageTexts(*document), std::vector<std::u16string>{u"AbcZ"});

        // New, Open and closing the window with a text being typed ask
        // first; Cancel keeps the document with the text as its last step.
        for (const int command : {57600, 57601}) {
            typeNewText(100, 200, "Def");
            ASSERT_TRUE(windows.IsTextEditing()) << command;
            int asked = 0;
            QTimer cancel;
            QObject::connect(&cancel, &QTimer::timeout, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* files = qobject_cast<QFileDialog*>(modal)) {
                    files->setDirectory(QString::fromStdString(Folder().string()));
                    files->selectFile(QStringLiteral("typed.zva"));
                    if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
                        name->setText(QStringLiteral("typed.zva"));
                    static_cast<QDialog*>(files)->accept();
                } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    EXPECT_EQ(box->text().toStdString(), "Save changes to typed.zva?");
                    ++asked;
                    box->button(QMessageBox::Cancel)->click();
                }
            });
            cancel.start(20);
            frame.OnCmdMsg(command);
            cancel.stop();
            EXPECT_EQ(asked, 1) << command;
            EXPECT_FALSE(windows.IsTextEditing()) << command;
            EXPECT_EQ(frame.GetDocument(), document) << command;
            EXPECT_EQ(StageTexts(*document), (std::vector<std::u16string>{u"AbcZ", u"Def"})) << command;
            EXPECT_TRUE(document->IsModified()) << command;
            ASSERT_TRUE(GetStageEditor().GetCommandManager().Undo());
            EXPECT_FALSE(document->IsModified()) << command;
        }

        // Closing the window with a text being typed asks first.
        typeNewText(100, 250, "Ghi");
        ASSERT_TRUE(windows.IsTextEditing());
        {
            ModalAnswerer answers({});
            EXPECT_TRUE(frame.close());
            EXPECT_EQ(answers.seen, std::vector<std::string>{"Save changes to typed.zva?"});
        }
        EXPECT_EQ(messages.shown, std::vector<std::string>{});
    }
    SetMessageSink(nullptr);
    SetElementOutlineHooks({});
    CoUninitialize();
}

// A colour typed into a hex field without Enter is committed before the
// Save As dialog takes the keyboard: Save As writes it, as Save does; Open
// commits it before it asks whether to save.
TEST_F(MainFrame, AColourTypedWithoutEnterIsCommittedBeforeSaveAsAsks) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    InstallDocumentStageHooks();
    InstallEditCommandHooks();
    RecordingMessages messages;
    SetMessageSink(&messages);
    {
        CMainFrame frame;
        frame.resize(1000, 700);
        frame.show();
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, ScaledMs(5000)));
        ASSERT_TRUE(frame.NewDocument());
        auto* hex = new CHexColorEdit;
        frame.GetPanel(59433)->setWidget(hex);
        frame.GetPanel(59433)->show();
        hex->setText("#000000");
        for (const int command : {57603, 57604}) {
            const std::string path = (Folder() / (std::to_string(command) + ".zva")).string();
            ModalAnswerer answers({path});
            QObject::connect(hex, &CHexColorEdit::colorCommitted, &frame, [&answers](const QString& text) {
                answers.seen.push_back("committed " + text.toStdString());
            });
            hex->setFocus();
            QTest::keyClick(hex, Qt::Key_A, Qt::ControlModifier);
            const std::string typed = command == 57603 ? "#123456" : "#654321";
            QTest::keyClicks(hex, QString::fromStdString(typed));
            EXPECT_TRUE(frame.OnCmdMsg(command));
            EXPECT_EQ(answers.seen, (std::vector<std::string>{"committed " + typed, "file dialog"})) << command;
            QObject::disconnect(hex, &CHexColorEdit::colorCommitted, &frame, nullptr);
            EXPECT_EQ(frame.GetDocument()->GetPathName(), path);
        }
        // File > Open asks for the file first: the colour is committed once
        // it is chosen, before the question whether to save, though the
        // frame has not taken the keyboard back from the dialog yet.
        {
            ModalAnswerer answers({(Folder() / "57604.zva").string()});
            QObject::connect(hex, &CHexColorEdit::colorCommitted, &frame, [&answers](const QString& text) {
                answers.seen.push_back("committed " + text.toStdString());
            });
            hex->setFocus();
            QTest::keyClick(hex, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(hex, "#abcdef");
            EXPECT_TRUE(frame.OnCmdMsg(57601));
            EXPECT_EQ(answers.seen, (std::vector<std::string>{"file dialog", "committed #abcdef"}));
            QObject::disconnect(hex, &CHexColorEdit::colorCommitted, &frame, nullptr);
        }
        EXPECT_EQ(messages.shown, std::vector<std::string>{});
        frame.GetDocument()->SetModifiedFlag(false);
        frame.close();
    }
    SetMessageSink(nullptr);
    SetElementOutlineHooks({});
    CoUninitialize();
}

// Each open dialog lists the files its filter names, whatever the case of
// their extensions, and its All Files filter lists every file.
TEST_F(MainFrame, OpenDialogsListTheFilesTheirFiltersName) {
    const fs::path folder = Folder() / "files";
    fs::create_directories(folder);
    const std::set<std::string> all = {"tune.wav", "LOUD.WAV", "song.mp3", "pic.bmp", "PHOTO.JPG", "anim.gif",
                                       "clip.flv", "movie.mp4", "movie.swf", "doc.zva", "shape.zvs", "notes.txt",
                                       "README"};
    for (const std::string& name : all) std::ofstream(folder / name) << "x";
    CMainFrame frame;
    ASSERT_TRUE(frame.NewDocument());
    frame.show();
    CQtInsertWindows windows;
    SetInsertWindows(&windows);
    const struct {
        const char* dialog;
        std::function<void()> open;
        std::set<std::string> first;
    } dialogs[] = {
        {"Insert Image", [] { OnInsertImage(); }, {"pic.bmp", "PHOTO.JPG", "anim.gif"}},
        {"Insert Video", [] { OnInsertVideo(); }, {"movie.mp4"}},
        {"Import", [] { OnFileImport(); },
         {"tune.wav", "LOUD.WAV", "song.mp3", "pic.bmp", "PHOTO.JPG", "anim.gif", "clip.flv", "movie.mp4",
          "movie.swf", "shape.zvs"}},
        {"Open", [&frame] { frame.OnCmdMsg(57601); }, {"doc.zva"}},
    };
    for (const auto& d : dialogs) {
        FileDialogLister lister(folder);
        d.open();
        ASSERT_EQ(lister.listed.size(), 2u) << d.dialog;
        EXPECT_EQ(lister.listed[0], d.first) << d.dialog;
        EXPECT_EQ(lister.listed[1], all) << d.dialog;
    }
    // Insert > Sound picks through the resource dialog, not a file dialog;
    // cancelled, it inserts nothing.
    std::string shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
            shown = dialog->metaObject()->className();
            dialog->reject();
        }
    });
    closer.start(20);
    const std::size_t elements = frame.GetDocument()->GetSymbolLibrary()->GetCounts().size();
    OnInsertSound();
    closer.stop();
    EXPECT_EQ(shown, "CDlgReplaceResource");
    EXPECT_EQ(frame.GetDocument()->GetSymbolLibrary()->GetCounts().size(), elements);
    SetInsertWindows(nullptr);
    frame.close();
}

// Nothing polls the actions: each change asks for one pass after the event
// that made it, and the title's "*" comes in the call that sets the flag.
TEST_F(MainFrame, ActionsFollowTheChangesThatAffectThemAndTheTitleItsFlagAtOnce) {
    DocumentStageHooks hooks;
    CMainFrame frame;
    ASSERT_TRUE(frame.NewDocument());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, ScaledMs(5000)));
    // The start settles: a pass asks for no further pass.
    for (int i = 0; i < 20 && frame.IsActionUpdatePending(); ++i) QCoreApplication::processEvents();
    ASSERT_FALSE(frame.IsActionUpdatePending());
    QAction* undo = frame.GetAction(57643);
    QAction* redo = frame.GetAction(57644);
    ASSERT_FALSE(undo->isEnabled());
    ASSERT_FALSE(frame.windowTitle().endsWith("*"));

    // An edit through the history: the title at once, the actions one pass
    // later, and several changes of one event make one pass.
    CCommandManager& commands = frame.GetCommandManager();
    ASSERT_TRUE(commands.Execute(std::make_unique<CCommand>(125)));
    EXPECT_TRUE(frame.windowTitle().endsWith("]*"));
    EXPECT_TRUE(frame.IsActionUpdatePending());
    ASSERT_TRUE(commands.Execute(std::make_unique<CCommand>(125)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame.IsActionUpdatePending());
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_NE(undo->toolTip(), "Undo");
    commands.UndoSteps(2);
    EXPECT_FALSE(frame.windowTitle().endsWith("*"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(undo->toolTip(), "Undo");

    // A flag set on the document directly, as the script editor's typing
    // does, shows at once as well.
    frame.GetDocument()->SetModifiedFlag(true);
    EXPECT_TRUE(frame.windowTitle().endsWith("]*"));
    frame.GetDocument()->SetModifiedFlag(false);
    EXPECT_FALSE(frame.windowTitle().endsWith("*"));

    // A tool chosen away from the frame's commands, a panel closed by its
    // own button and a skin chosen elsewhere reach their actions.
    GetStageEditor().SetTool(4, true);
    QDockWidget* timeline = frame.GetPanel(59434);
    ASSERT_NE(timeline, nullptr);
    timeline->close();
    InstallSkinHost();
    ResetSkinType();
    SetSkinType(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.GetAction(33428)->isChecked());
    EXPECT_FALSE(frame.GetAction(33422)->isChecked());
    EXPECT_FALSE(frame.GetAction(271)->isChecked());
    EXPECT_TRUE(frame.GetAction(33456)->isChecked());
    SetSkinType(0);
    timeline->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.GetAction(271)->isChecked());
    EXPECT_TRUE(frame.GetAction(33455)->isChecked());
    SetSkinHost(nullptr);
    frame.close();
}

TEST_F(MainFrame, CtrlZGoesToAFieldThatCanUndoElseToTheDocument) {
    CMainFrame frame;
    ASSERT_TRUE(frame.NewDocument());
    auto* field = new QLineEdit;
    frame.GetPanel(59433)->setWidget(field);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, ScaledMs(5000)));
    field->setFocus();
    CCommandManager& commands = frame.GetCommandManager();
    ASSERT_TRUE(commands.Execute(std::make_unique<CCommand>(125)));
    frame.UpdateActions();

    // The field has nothing to undo: the document's Undo runs.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(commands.CanUndo());
    EXPECT_TRUE(commands.CanRedo());
    frame.UpdateActions();
    QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(commands.CanUndo());

    // The field can undo its typing: it takes the key, the document keeps its state.
    QTest::keyClicks(field, "abc");
    ASSERT_TRUE(field->isUndoAvailable());
    frame.UpdateActions();
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(commands.CanUndo());
}

// A single-line field that takes Ctrl+E as a move to the end of its line,
// as line edits do under X11's key scheme.
class EndOfLineField : public QLineEdit {
public:
    int ends = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_E)) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_E)) {
            ++ends;
            end(false);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// Ctrl+E exports from a field of a panel as Ctrl+S saves from it, also
// where the field would take the key as a move of its caret; a field of
// another window keeps it, and so does a field while Export is disabled.
TEST_F(MainFrame, CtrlEExportsFromAFieldThatMovesItsCaretByIt) {
    CMainFrame frame;
    ASSERT_TRUE(frame.NewDocument());
    auto* field = new EndOfLineField;
    frame.GetPanel(59433)->setWidget(field);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, ScaledMs(5000)));
    field->setFocus();
    frame.UpdateActions();
    QAction* exportMovie = frame.GetAction(32961);
    ASSERT_NE(exportMovie, nullptr);
    ASSERT_TRUE(exportMovie->isEnabled());
    int exports = 0;
    // The export's first dialog is cancelled once it shows.
    QObject::connect(exportMovie, &QAction::triggered, [&exports] { ++exports; });
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible())
            dialog->reject();
    });
    closer.start(20);
    QTest::keyClicks(field, "12");
    QTest::keyClick(field, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(field->ends, 0);
    EXPECT_EQ(field->text(), "12");

    // Disabled, Export leaves the key to the field.
    exportMovie->setEnabled(false);
    QTest::keyClick(field, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(field->ends, 1);
    exportMovie->setEnabled(true);

    // A field of a window of its own keeps the key.
    QDialog other(&frame);
    auto* own = new EndOfLineField;
    own->setParent(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, ScaledMs(5000)));
    own->setFocus();
    QTest::keyClick(own, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(own->ends, 1);
    EXPECT_EQ(exports, 1);
    closer.stop();
    other.close();
    frame.close();
}

TEST_F(MainFrame, F1OpensTheFocusedWindowsPage) {
    CMainFrame frame;
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, ScaledMs(5000)));
    frame.GetView()->GetCanvas()->setFocus();
    EXPECT_EQ(frame.FocusedHelpTopic().toStdString(), "interface/stage.htm");
    frame.GetOutputBar()->GetOutputView()->Print("shown");
    frame.GetOutputBar()->GetOutputView()->setFocus();
    EXPECT_EQ(frame.FocusedHelpTopic().toStdString(), "dialog/p_output.htm");
    // The resource panel's tabs: the control's own topic, else the tab's.
    auto* common = frame.findChild<CCommonTabWnd*>();
    ASSERT_NE(common, nullptr);
    common->GetSearchBox()->setFocus();
    EXPECT_EQ(frame.FocusedHelpTopic().toStdString(), "resource/search.htm");
    common->GetSearchButton()->setFocusPolicy(Qt::StrongFocus);
    common->GetSearchButton()->setFocus();
    EXPECT_EQ(frame.FocusedHelpTopic().toStdString(), "interface/resource.htm");
    auto* components = frame.findChild<CCompTabWnd*>();
    ASSERT_NE(components, nullptr);
    auto* tree = components->findChild<QWidget*>(QStringLiteral("4660"));
    ASSERT_NE(tree, nullptr);
    tree->setFocus();
    EXPECT_EQ(frame.FocusedHelpTopic().toStdString(), "component/type.htm");
    // A sheet gives the page it shows, wherever the focus is in it.
    COptionsSheet sheet(105, &frame);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet, ScaledMs(5000)));
    QWidget* control = sheet.GetTabs()->currentWidget()->findChild<QCheckBox*>();
    ASSERT_NE(control, nullptr);
    control->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), control);
    EXPECT_EQ(frame.FocusedHelpTopic().toStdString(), "dialog/options.htm");
    sheet.close();
}

TEST_F(MainFrame, HelpTopicsNamesTheHelpPageItMisses) {
    ::setenv("TESSEL_APP_DIR", (Folder() / "bin").c_str(), 1);
    RecordingMessages sink;
    SetMessageSink(&sink);
    {
        CMainFrame frame;
        EXPECT_TRUE(frame.OnCmdMsg(167));
    }
    SetMessageSink(nullptr);
    ::unsetenv("TESSEL_APP_DIR");
    EXPECT_EQ(sink.shown, std::vector<std::string>{
                                 "Failed to launch help file. Please check if the file is installed correctly.\n"
                                 "The help page " + (Folder() / "share/tavisto/help/index.htm").string() +
                                 " is not installed."});
}

TEST_F(MainFrame, PreviewInPlayerServesThePageAndMovieOnly) {
    auto owned = std::make_unique<CMainFrame>();
    CMainFrame& frame = *owned;
    ASSERT_TRUE(frame.NewDocument());
    GetAppProfile().WriteProfileString("Options\\Preview", "Order", "2 1 0");
    ::setenv("TESSEL_TEMP_HOME", (Folder() / "tmp").c_str(), 1);
    FreeAppOptions();
    std::vector<QString> opened;
    frame.SetUrlOpener([&](const QString& url) {
        opened.push_back(url);
        return true;
    });
    // Export with a worker that writes a stand-in movie.
    SetProgressDialogFactory({});
    frame.OnPreviewInPlayer();
    ASSERT_EQ(opened.size(), 1u) << "export failed";
    ASSERT_EQ(frame.GetTemporaryFiles().size(), 2u);
    QString url = opened[0];
    EXPECT_TRUE(url.startsWith("http://127.0.0.1:"));
    EXPECT_TRUE(url.endsWith(".htm"));

    auto fetch = [&](const QString& path, const QByteArray& method = "GET") {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, frame.GetPreviewServer()->GetPort());
        EXPECT_TRUE(socket.waitForConnected(ScaledMs(2000)));
        socket.write(method + " " + path.toUtf8() + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
        QByteArray reply;
        QEventLoop loop;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(ScaledMs(3000), &loop, &QEventLoop::quit);
        loop.exec();
        reply += socket.readAll();
        return reply;
    };
    QString pagePath = QUrl(url).path();
    QByteArray page = fetch(pagePath);
    EXPECT_TRUE(page.startsWith("HTTP/1.0 200 OK")) << page.left(60).toStdString();
    EXPECT_TRUE(page.contains("ruffle/ruffle.js"));
    // The page finds the player where it points.
    EXPECT_TRUE(fetch(pagePath.left(pagePath.lastIndexOf('/') + 1) + "ruffle/ruffle.js").startsWith("HTTP/1.0 200 OK"));
    QString moviePath = pagePath.left(pagePath.lastIndexOf('/') + 1) +
                        QString::fromStdString(fs::path(frame.GetTemporaryFiles()[0]).filename().string());
    EXPECT_TRUE(fetch(moviePath).startsWith("HTTP/1.0 200 OK"));
    EXPECT_TRUE(fetch(moviePath, "POST").startsWith("HTTP/1.0 405"));
    EXPECT_TRUE(fetch("/etc/passwd").startsWith("HTTP/1.0 404"));
    EXPECT_TRUE(fetch(pagePath.left(pagePath.lastIndexOf('/') + 1) + "profile.ini").startsWith("HTTP/1.0 404"));

    std::vector<std::string> files = frame.GetTemporaryFiles();
    for (const std::string& file : files) EXPECT_TRUE(fs::exists(file));
    // The preview files go with the frame.
    owned.reset();
    for (const std::string& file : files) EXPECT_FALSE(fs::exists(file)) << file;
}

TEST_F(MainFrame, BrowsersFollowTheDetectedOnesAndGetThePageAsOneArgument) {
    GetAppProfile().WriteProfileString("Customized Browsers", "Count", "1");
    GetAppProfile().WriteProfileString("Customized Browsers", "Name1", "My Browser");
    GetAppProfile().WriteProfileString("Customized Browsers", "Path1", "/opt/my browser/run");
    FreeBrowserList();
    auto owned = std::make_unique<CMainFrame>();
    CMainFrame& frame = *owned;
    ASSERT_TRUE(frame.NewDocument());
    ::setenv("TESSEL_TEMP_HOME", (Folder() / "tmp").c_str(), 1);
    std::vector<std::pair<std::string, QString>> started;
    frame.SetBrowserStarter([&](const std::string& program, const QString& page) {
        started.emplace_back(program, page);
        return true;
    });
    QMenu* players = nullptr;
    for (QMenu* menu : frame.menuBar()->findChildren<QMenu*>())
        if (menu->title() == "Preview in Player/&Browser") players = menu;
    ASSERT_NE(players, nullptr);
    emit players->aboutToShow();
    emit players->aboutToShow();  // rebuilt, not repeated
    CBrowserList& list = GetBrowserList();
    int detected = list.GetDetectedCount();
    QList<QAction*> actions = players->actions();
    ASSERT_EQ(actions.size(), 1 + detected + 1 + 2);
    EXPECT_EQ(actions[0]->data().toInt(), 147);
    for (int k = 0; k < detected; ++k) EXPECT_EQ(actions[1 + k]->data().toInt(), 34001 + k);
    QAction* mine = actions[1 + detected];
    EXPECT_EQ(mine->text(), "My Browser");
    EXPECT_EQ(mine->data().toInt(), 34001 + detected);

    SetProgressDialogFactory({});
    mine->trigger();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, "/opt/my browser/run");
    EXPECT_TRUE(started[0].second.startsWith("http://127.0.0.1:"));
    EXPECT_TRUE(started[0].second.endsWith(".htm"));
    owned.reset();
    FreeBrowserList();
}

TEST_F(MainFrame, ExportsTheSameMovieThroughTheProgressDialog) {
    CMainFrame frame;
    ASSERT_TRUE(frame.NewDocument());
    const std::string plain = (Folder() / "plain.swf").string();
    const std::string shown = (Folder() / "shown.swf").string();
    SetProgressDialogFactory({});
    ASSERT_TRUE(frame.ExportSwf(plain, true, false));
    int created = 0;
    SetProgressDialogFactory([&](void* parent, const std::string& title, const std::string& text) {
        ++created;
        auto dialog = std::make_unique<CDlgProgressWnd>(static_cast<QWidget*>(parent), title, text);
        EXPECT_EQ(dialog->windowTitle(), "Export");
        return std::unique_ptr<CDlgProgress>(std::move(dialog));
    });
    ASSERT_TRUE(frame.ExportSwf(shown, true, false));
    SetProgressDialogFactory({});
    EXPECT_EQ(created, 1);
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_FALSE(read(plain).empty());
    EXPECT_EQ(read(plain), read(shown));
}

// Each window the frame opens over itself leaves it active again with the
// keyboard where it was, the stage: the offscreen platform, as an X server
// without a window manager, activates no window when one goes. Ctrl+S then
// saves at once, without a click into the frame.
TEST_F(MainFrame, AfterItsOtherWindowsTheFrameHasTheKeyboardBackAndCtrlSSaves) {
    CMainFrame frame;
    frame.resize(1000, 800);
    ASSERT_TRUE(frame.NewDocument());
    CTesselDoc& document = *frame.GetDocument();
    ASSERT_TRUE(document.DoSave((Folder() / "a.zva").string()));
    frame.show();
    CDesignWnd* canvas = frame.GetView()->GetCanvas();
    SetProgressDialogFactory([](void* parent, const std::string& title, const std::string& text) {
        return std::unique_ptr<CDlgProgress>(new CDlgProgressWnd(static_cast<QWidget*>(parent), title, text));
    });
    const std::string movie = (Folder() / "a.swf").string();
    struct Step {
        const char* what;
        std::vector<std::string> answers;
        std::function<void()> run;
    };
    const std::vector<Step> steps = {
        {"an export's progress window", {}, [&] { EXPECT_TRUE(frame.ExportSwf(movie, true, false)); }},
        {"Export Movie's file dialog and then its progress window", {(Folder() / "b.swf").string()},
         [&] { EXPECT_TRUE(frame.OnCmdMsg(32961)); }},
        {"a message box", {}, [&] { frame.AskOkCancel("Go on?"); }},
        {"a cancelled file dialog", {""}, [&] { EXPECT_FALSE(frame.ChooseSavePath("").has_value()); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, ScaledMs(5000)));
        canvas->setFocus();
        {
            ModalAnswerer answerer(step.answers);
            step.run();
        }
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QApplication::activeWindow() == &frame && QApplication::focusWidget() == canvas; },
            ScaledMs(3000)))
            << "active: " << (QApplication::activeWindow() ? "a window" : "none") << ", the keyboard with "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        document.SetModifiedFlag(true);
        frame.UpdateActions();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &frame, Qt::Key_S,
                        Qt::ControlModifier);
        EXPECT_FALSE(document.IsModified()) << "Ctrl+S right after it did not save";
        document.SetModifiedFlag(false);
    }
    SetProgressDialogFactory({});
    EXPECT_TRUE(fs::exists(movie));
    EXPECT_TRUE(fs::exists(Folder() / "b.swf"));
    frame.close();
}

TEST_F(MainFrame, OptionsAndSkinReachTheWindows) {
    InstallSkinHost();
    ResetSkinType();
    SetSkinType(0);
    CMainFrame frame;
    ASSERT_TRUE(frame.NewDocument());
    // The sheet from Tools > Options...: OK stores what the page shows.
    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<COptionsSheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        sheet->SetActivePage(COptionsSheet::kTimeLine);
        sheet->GetPage(COptionsSheet::kTimeLine)->findChild<QCheckBox*>("1602")->setChecked(true);
        sheet->accept();
    });
    EXPECT_TRUE(frame.OnCmdMsg(267));
    EXPECT_TRUE(GetAppOptions().showAllElementsInTimeline);

    std::vector<std::intptr_t> fired;
    CScopedSignalListener listener("ChangeSkin", [&](std::intptr_t type) { fired.push_back(type); });
    EXPECT_TRUE(frame.OnCmdMsg(33456));
    EXPECT_EQ(fired, (std::vector<std::intptr_t>{1}));
    EXPECT_EQ(GetAppProfile().GetProfileInt("Skin", "SkinType", -1), 1);
    EXPECT_TRUE(frame.GetToolBar()->styleSheet().contains("#bbd3ff"));
    frame.UpdateActions();
    EXPECT_TRUE(frame.GetAction(33456)->isChecked());
    EXPECT_TRUE(frame.OnCmdMsg(33455));
    EXPECT_TRUE(frame.GetToolBar()->styleSheet().contains("#d0d0d0"));
    SetSkinHost(nullptr);
}

// The main window's own controls as a screen reader reads them: every
// button, slider and field it shows (the stage's option bar, the timeline's
// frame ruler, the panels and each of their tabs) has a name, in each skin,
// with the rulers shown and hidden.
TEST_F(MainFrame, EveryControlOfTheWindowIsNamedInEveryLook) {
    // As the program names its fields by their labels.
    pagectl::CFieldNamer namer(&App());
    DocumentStageHooks hooks;
    InstallSkinHost();
    ResetSkinType();
    CMainFrame frame;
    ASSERT_TRUE(frame.NewDocument());
    frame.resize(1280, 900);
    frame.show();
    QApplication::processEvents();
    const tessel_test::PageSwitch tabStrips{
        [](QWidget* widget) {
            auto* strip = dynamic_cast<CTabCtrlEx*>(widget);
            return strip ? strip->GetItemCount() : 0;
        },
        [](QWidget* widget, int index) { dynamic_cast<CTabCtrlEx*>(widget)->SetCurSel(index, true); },
    };
    const struct {
        const char* name;
        std::function<void()> show;
    } looks[] = {
        {"gray skin", [] { SetSkinType(0); }},
        {"blue skin", [] { SetSkinType(1); }},
        {"without rulers", [&] { frame.OnCmdMsg(33145); }},
    };
    std::vector<std::string> unnamed;
    for (const auto& look : looks) {
        look.show();
        QApplication::processEvents();
        for (std::string& problem : tessel_test::UnnamedFields(&frame, look.name, {tabStrips}))
            unnamed.push_back(std::move(problem));
    }
    EXPECT_EQ(unnamed, std::vector<std::string>{});
    SetSkinType(0);
    SetSkinHost(nullptr);
    // The scenes panel's tabs, walked, change the current scene: an edit
    // the window would ask to save.
    frame.GetDocument()->SetModifiedFlag(false);
    frame.close();
}

TEST_F(MainFrame, ToolbarLayoutComesBackFromTheProfileAndResetGivesTheStartOrder) {
    const std::vector<int> start = {57600, 57601, 57603, 273, 0, 57635, 57634, 57637, 0, 57643, 57644, 0, 33422,
                                    33423, 33424, 33425, 33426, 33428, 33429, 33427, 0, 32798, 147, 32961, 32784};
    std::vector<int> reordered;
    {
        CMainFrame frame;
        CCustomToolBar* bar = frame.GetToolBar();
        EXPECT_EQ(bar->GetButtons(), start);
        EXPECT_EQ(GetAppProfile().GetProfileString("Main ToolBar\\Customize", "Standard-org"),
                  FormatToolBarLayout(start));
        // The buttons' tips are the string table's.
        EXPECT_EQ(frame.GetAction(33428)->toolTip(), "Rectangle Tool");
        EXPECT_EQ(frame.GetAction(273)->toolTip(), "Import");
        reordered = start;
        std::swap(reordered[0], reordered[2]);
        reordered.erase(reordered.begin() + 3);
        bar->SetButtons(reordered);
        bar->SaveLayout();
    }
    {
        CMainFrame frame;
        CCustomToolBar* bar = frame.GetToolBar();
        EXPECT_EQ(bar->GetButtons(), reordered);
        // The drop-downs follow their buttons into the user's layout.
        auto* open = qobject_cast<QToolButton*>(bar->widgetForAction(frame.GetAction(57601)));
        ASSERT_NE(open, nullptr);
        EXPECT_NE(open->menu(), nullptr);
        bar->RestoreInitialLayout();
        EXPECT_EQ(bar->GetButtons(), start);

        // A right-click over the bar or a button opens no menu.
        frame.resize(1000, 700);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, ScaledMs(5000)));
        for (QWidget* target : {static_cast<QWidget*>(bar), bar->widgetForAction(frame.GetAction(57603))}) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(target, &event);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        }
        frame.close();
    }
}

// The Import SWF question, answered without a window.
class AnsweringSwfQuestion : public ISwfImportQuestion {
public:
    explicit AnsweringSwfQuestion(SwfImportMethod answer) : m_answer(answer) {}
    SwfImportMethod AskImportMethod(const std::string& path) override {
        asked.push_back(path);
        return m_answer;
    }
    std::vector<std::string> asked;

private:
    SwfImportMethod m_answer;
};

// One white 550 x 400 frame.
constexpr unsigned char kEmptyMovie[] = {0x46, 0x57, 0x53, 0x06, 0x1E, 0x00, 0x00, 0x00, 0x78, 0x00,
                                         0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x0C, 0x01,
                                         0x00, 0x43, 0x02, 0xFF, 0xFF, 0xFF, 0x40, 0x00, 0x00, 0x00};

// Every open path of the frame (command line, File > Open, recent files,
// drops) ends in OpenDocumentFile: a movie, whatever the case of its
// extension, goes to the SWF import into the open document; anything else
// opens as a document, and a file that is neither gives the message of the
// path it took. A damaged movie leaves the document as it was.
TEST_F(MainFrame, MoviesInAnyCaseReachTheSwfImportAndDocumentsOpen) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    InstallDocumentStageHooks();
    InstallEditCommandHooks();
    RecordingMessages messages;
    SetMessageSink(&messages);
    ISwfImportQuestion* const previous = GetSwfImportQuestion();
    auto write = [this](const std::string& name, const std::string& bytes) {
        const std::string path = (Folder() / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    const std::string movieBytes(reinterpret_cast<const char*>(kEmptyMovie), sizeof(kEmptyMovie));
    {
        CMainFrame frame;
        frame.resize(1000, 700);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, ScaledMs(5000)));
        ASSERT_TRUE(frame.NewDocument());
        CTesselDoc& document = *frame.GetDocument();
        const std::string saved = (Folder() / "saved.zva").string();
        ASSERT_TRUE(document.OnSaveDocument(saved));
        ASSERT_TRUE(frame.NewDocument());

        enum class Route { SwfImport, Document, Message };
        struct Case {
            std::string path;
            SwfImportMethod answer;
            Route route;
            bool opened;
            size_t addedInstances;
        };
        const Case cases[] = {
            {write("movie.swf", movieBytes), SwfImportMethod::kWholeClip, Route::SwfImport, true, 1},
            {write("MOVIE.SWF", movieBytes), SwfImportMethod::kWholeClip, Route::SwfImport, true, 1},
            {write("Movie.Swf", movieBytes), SwfImportMethod::kCancel, Route::SwfImport, false, 0},
            {write("damaged.swf", movieBytes.substr(0, 14)), SwfImportMethod::kWholeClip, Route::Message, false, 0},
            {write("noise.SWF", std::string(300, '\x5A')), SwfImportMethod::kWholeClip, Route::Message, false, 0},
            {(Folder() / "gone.swf").string(), SwfImportMethod::kWholeClip, Route::SwfImport, false, 0},
            {write("swf.zva", std::string(300, '\x5A')), SwfImportMethod::kWholeClip, Route::Message, false, 0},
            {saved, SwfImportMethod::kWholeClip, Route::Document, true, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            messages.shown.clear();
            AnsweringSwfQuestion question(c.answer);
            SetSwfImportQuestion(&question);
            const CMovie* movie = document.GetMovie();
            ASSERT_NE(movie, nullptr);
            const size_t instances = movie->currentScene->instances.size();
            const std::string pathName = document.GetPathName();
            const bool undo = GetStageEditor().GetCommandManager().CanUndo();

            const bool modified = document.IsModified();
            ModalAnswerer answers({});
            const bool opened = frame.OpenDocumentFile(c.path);
            EXPECT_EQ(opened, c.opened);
            const bool isMovie = c.path.size() > 4 && AsciiLower(c.path.substr(c.path.size() - 4)) == ".swf";
            // A movie comes into the open document: nothing to save first.
            EXPECT_EQ(answers.seen.size(), !isMovie && modified ? 1u : 0u);
            // Every movie reaches the import's question, unless it does not exist.
            EXPECT_EQ(question.asked.size(), isMovie && fs::exists(c.path) ? 1u : 0u);
            for (const std::string& text : messages.shown) EXPECT_NE(text, "Unsupported file type!");
            if (c.route == Route::Message) {
                ASSERT_EQ(messages.shown.size(), 1u);
                EXPECT_NE(messages.shown[0].find(c.path), std::string::npos) << messages.shown[0];
            } else {
                EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
            }
            if (c.route == Route::Document) {
                EXPECT_EQ(document.GetPathName(), c.path);
                continue;
            }
            // An import adds to the open document; a refusal leaves it alone.
            EXPECT_EQ(document.GetMovie(), movie);
            EXPECT_EQ(document.GetPathName(), pathName);
            EXPECT_EQ(movie->currentScene->instances.size(), instances + c.addedInstances);
            EXPECT_EQ(GetStageEditor().GetCommandManager().CanUndo(), undo || c.addedInstances > 0);
        }
        frame.close();
    }
    SetSwfImportQuestion(previous);
    SetMessageSink(nullptr);
    SetElementOutlineHooks({});
    CoUninitialize();
}

// Change Button Text on a button of two texts: the program asks which text
// ("Select Text", the second chosen) and the new one ("Change Button
// Text", which starts on keeping the box); the change is one step of
// command 113.
TEST_F(MainFrame, ChangeButtonTextAsksWhichTextAndTheNewOneAndRunsOneStep) {
    DocumentStageHooks hooks;
    InstallEditCommandHooks();
    CMainFrame frame;
    frame.resize(1200, 900);
    ASSERT_TRUE(frame.NewDocument());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, ScaledMs(5000)));
    CTesselDoc* doc = frame.GetDocument();
    auto* button = new CButtonElement;
    doc->GetSymbolLibrary()->AddRef(button);
    const CTextFormat format("Arial", 400, 0x0000FF, 0, 0, 0, 0, "", "");
    for (int state = 0; state < 2; ++state) {
        CRichTextElement* text = MakeSampleText(state == 0 ? u"Go" : u"Stay", format).release();
        doc->GetSymbolLibrary()->AddRef(text);
        button->timeline->layers[0]->keyFrames[static_cast<std::size_t>(state)]->AddPlacement(text, CMatrix(), CCxform(), 0,
                                                                                             nullptr);
    }
    CSceneBase* scene = doc->GetMovie()->currentScene;
    scene->instances.push_back(std::make_unique<CInstance>(button, CMatrix(), CCxform()));
    CInstance* placed = scene->instances.back().get();
    RefreshCurrentScene(false);
    CStageObjectList selection;
    selection.Add(CStagePos(placed->stageObject));
    GetStageEditor().SetSelection(selection, false);
    std::vector<std::string> asked;
    bool startedOnKeep = false;
    // Each dialog is answered once it shows.
    auto answer = [](auto* type, auto handle) {
        using Dialog = std::remove_pointer_t<decltype(type)>;
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, handle] {
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                handle(dialog);
            }
        });
        timer->start(20);
    };
    answer(static_cast<CDlgSelectTextChanging*>(nullptr), [&](CDlgSelectTextChanging* select) {
        for (int i = 0; i < select->GetList()->count(); ++i) asked.push_back(select->GetList()->item(i)->text().toStdString());
        select->GetList()->setCurrentRow(1);
        select->accept();
    });
    answer(static_cast<CDlgChangeButtonText*>(nullptr), [&](CDlgChangeButtonText* change) {
        startedOnKeep = change->GetKeepButton()->isChecked() && change->GetTextEdit()->text() == "Stay";
        change->GetTextEdit()->setText("Stay longer");
        change->accept();
    });
    ChangeButtonText();
    EXPECT_EQ(asked, (std::vector<std::string>{"Go", "Stay"}));
    EXPECT_TRUE(startedOnKeep);
    CCommandManager& manager = GetStageEditor().GetCommandManager();
    ASSERT_NE(manager.GetCurrent(), manager.GetEnd());
    EXPECT_EQ(manager.GetCommandType(manager.GetCurrent()), 113);
    EXPECT_EQ(manager.GetHistory().size(), 1u);
    doc->SetModifiedFlag(false);
    frame.close();
}
}  // namespace

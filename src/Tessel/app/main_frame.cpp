/*
 * Builds the main window around one command table, m_commandTable, keyed by command id. Menus,
 * toolbar and shortcuts trigger the table's actions, which pass through OnCmdMsg to RunCommand,
 * where a row's state is refreshed before it runs. Notifications gathered by WatchChanges queue a
 * single UpdateActions pass that brings the rows' states up to date. The frame owns the document,
 * but the undo history in force is the stage editor's whenever that editor holds a state, else the
 * frame's own. Objects the frame lends to program-wide setters are taken back in the destructor
 * before they are freed.
 */
#include "Tessel/app/main_frame.h"
#include "Tessel/ui/script/as_view.h"

#include <QComboBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QCursor>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Tessel/app/app_host.h"
#include "Tessel/app/app_windows.h"
#include "Tessel/app/command_line.h"
#include "Tessel/app/frame_rules.h"
#include "Tessel/app/preview_server.h"
#include "Tessel/app/recent_files.h"
#include "Tessel/app/tessel_app.h"
#include "Tessel/app/view.h"
#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/canvas/window/dlg_design_option.h"
#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/effects/element_file_commands.h"
#include "Tessel/editing/insert/document_insert.h"
#include "Tessel/editing/swf_import/swf_document_import.h"
#include "Tessel/editor/stage/component_preview.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/export/avi_export.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/gif_export.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/help_topics.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/template_info.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/ui/dialogs/dlg_about.h"
#include "Tessel/ui/panels/scene_list_wnd.h"
#include "Tessel/ui/dialogs/sheet_publish.h"
#include "Tessel/ui/dialogs/update_manager.h"
#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/ui/controls/dlg_undo.h"
#include "Tessel/ui/controls/hex_color_edit.h"
#include "Tessel/ui/controls/smart_edit.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/shell/bmp_menu.h"
#include "Tessel/ui/dialogs/browser_dialogs.h"
#include "Tessel/ui/core/browser_list.h"
#include "Tessel/ui/player/component_preview_player.h"
#include "Tessel/ui/dialogs/export_dialogs.h"
#include "Tessel/ui/dialogs/file_dialog.h"
#include "Tessel/ui/core/file_helpers.h"
#include "Tessel/ui/dialogs/grid_dialog.h"
#include "Tessel/ui/prompts/input_box.h"
#include "Tessel/ui/shell/keyboard_return.h"
#include "Tessel/ui/shell/menu_style.h"
#include "Tessel/ui/pages/options_sheet.h"
#include "Tessel/ui/templates/component_param_page.h"
#include "Tessel/ui/pages/object_pages.h"
#include "Tessel/ui/panels/output_pane.h"
#include "Tessel/ui/dialogs/preview_dlg.h"
#include "Tessel/ui/panels/progress_status_bar.h"
#include "Tessel/ui/panels/properties_panel.h"
#include "Tessel/ui/resources/resource_panel.h"
#include "Tessel/ui/player/shockwave_flash.h"
#include "Tessel/ui/panels/sizing_bar.h"
#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/shell/splash_wnd.h"
#include "Tessel/ui/dialogs/test_import_dlg.h"
#include "Tessel/ui/pages/text_tool_page.h"
#include "Tessel/ui/pages/movie_pages.h"
#include "Tessel/ui/timeline/effect_bar.h"
#include "Tessel/ui/timeline/effect_wnd.h"
#include "Tessel/ui/core/ui_rules.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {
// Set at the start of the constructor, so that code running while the frame is still being built
// can already find it, and cleared as the last step of the destructor. Outside that span it is
// null, which is why the accessors that look into the frame test it first.
CMainFrame* g_frame = nullptr;

// Command ids of the menus and the toolbar.
enum : int {
    // An id is more than a number for dispatch: AddCommand builds the icon's resource name from
    // it, and the toolbar and the Undo and Redo tips read their texts from the string table under
    // it. A changed id therefore needs its picture and its string moved too.
    ID_FILE_NEW = 57600, ID_FILE_OPEN = 57601, ID_FILE_SAVE = 57603, ID_FILE_SAVE_AS = 57604,
    ID_APP_EXIT = 57665, ID_APP_ABOUT = 57664, ID_EDIT_UNDO = 57643, ID_EDIT_REDO = 57644,
    ID_EDIT_CUT = 57635, ID_EDIT_COPY = 57634, ID_EDIT_PASTE = 57637, ID_HELP = 57670,
    ID_IMPORT = 273, ID_EXPORT_MOVIE = 32961, ID_FAST_EXPORT = 33113, ID_PREVIEW = 32798,
    ID_PUBLISH = 32784, ID_PREVIEW_PLAYER = 147, ID_BROWSER_LIST = 149, ID_NEW_FROM_TEMPLATE = 33221,
    ID_HELP_TOPICS = 167, ID_TUTORIAL = 33098, ID_SAMPLES = 266, ID_CHECK_UPDATES = 168,
    ID_UPDATE_SETTINGS = 33462, ID_OPTIONS = 267, ID_VIEW_TIMELINE = 271, ID_VIEW_PROPERTIES = 33119,
    ID_VIEW_RESOURCES = 33304, ID_VIEW_SCENES = 33297, ID_NEXT_PANE = 33142, ID_SKIN_GRAY = 33455,
    ID_SKIN_BLUE = 33456, ID_NEW_SCENE = 33209, ID_TEST_IMPORT = 33095, ID_ABOUT_LAME = 33335,
    ID_VIEW_RULERS = 33145, ID_TOOL_RECTANGLE = 33428, ID_EDIT_GRID = 33101,
    ID_INSERT_SOUND = 33246, ID_INSERT_IMAGE = 33337, ID_INSERT_VIDEO = 33407,
};
// In the order of the Tools menu and parallel to toolNames in CreateActions: 33428 stands sixth
// here and so takes the sixth name, Rectangle. A tool added here needs its name at the same
// position there.
constexpr int kToolIds[] = {33422, 33423, 33424, 33425, 33426, 33428, 33429, 33427};
// Parallel to shapeNames in the same way: 33432 is third and so becomes Polygon. The menus show
// the shapes in this order, not in the order of the numbers.
constexpr int kShapeIds[] = {33435, 33436, 33432, 33433};
// Panel ids of the dock bars.
constexpr int kScenesPanel = 59433, kTimelinePanel = 59434, kCategoryPanel = 59435, kOutputPanel = 59436,
              kEffectToolBar = 59437;

// What the properties panel reads of the document and the stage editor.
class CFramePropertiesContext : public IPropertiesContext {
public:
    explicit CFramePropertiesContext(CMainFrame& frame) : m_frame(frame) {}
    bool HasTemplateDescriptor() const override {
        return m_frame.GetDocument() && m_frame.GetDocument()->GetTemplateInfo();
    }
    int GetSelectionCount() const override {
        // The stage editor is one program-wide object that may hold no state. Its selection and
        // its tool are reached only behind HasState, so without a state the panel sees a count of
        // 0 and a null instance, and a tool change does nothing.
        CStageEditor& editor = GetStageEditor();
        return editor.HasState() ? editor.GetSelection().GetCount() : 0;
    }
    const void* GetFirstSelectedInstance() const override {
        // The leading :: picks the free function. Without it the name would resolve to this
        // method, which would then call itself without end.
        return GetStageEditor().HasState() ? ::GetFirstSelectedInstance() : nullptr;
    }
    int GetTypeCode(const void* instance) const override {
        // The panel passes back the untyped pointer that GetFirstSelectedInstance gave it, so the
        // cast holds only for CInstance objects. The result 0 covers both a null instance and an
        // instance without an element.
        const auto* selected = static_cast<const CInstance*>(instance);
        return selected && selected->element ? selected->element->typeCode : 0;
    }
    // A shape offers its Line and Fill pages when it has such styles.
    bool ShapeHasLine(const void* instance) const override { return InstanceShapeHasLine(instance); }
    bool ShapeHasFill(const void* instance) const override { return InstanceShapeHasFill(instance); }
    void SetTool(int id, bool notify) override {
        if (GetStageEditor().HasState()) GetStageEditor().SetTool(id, notify);
    }

private:
    CMainFrame& m_frame;
};

}  // namespace

CMainFrame* GetMainFrame() { return g_frame; }
CProgressStatusBar* GetProgressStatusBar() { return g_frame ? g_frame->GetStatusBar() : nullptr; }
// GetPanel finds nothing until CreatePanels has filled m_panels, so a caller during start-up can
// get null here although the frame already exists.
QDockWidget* GetSceneListBar() { return g_frame ? g_frame->GetPanel(kScenesPanel) : nullptr; }
QWidget* GetDlgDesignOption() { return g_frame && g_frame->GetView() ? g_frame->GetView()->GetOptionBar() : nullptr; }
CPreviewDlg* GetPreviewDlg() { return g_frame ? g_frame->GetPreviewDlg() : nullptr; }

// The order of the steps matters. The actions come first, because the menus and the toolbar look
// them up by id and would get null. The panels and the document have to exist before WatchChanges,
// which connects to each panel in m_panels and sets an observer on the document without testing
// it.
CMainFrame::CMainFrame(const CWindowServices* services)
    : m_skinListener("ChangeSkin", [this](std::intptr_t) { OnChangeSkin(); }) {
    g_frame = this;
    InitAppResources();
    LendWindowServices(this, services);
    setObjectName(QStringLiteral("CMainFrame"));
    setAcceptDrops(true);
    setMinimumWidth(280);
    m_menuStyle = std::make_unique<CMenuEx>();
    m_server = std::make_unique<CPreviewServer>(FindRuffleFolder());
    // The factory holds the bare server pointer and owns nothing: the players it makes are usable
    // only as long as m_server lives.
    SetFlashPlayerFactory([server = m_server.get()](QWidget* parent) -> IFlashPlayer* {
        return new CShockwaveFlashEx(server, parent);
    });
    // The component preview renderer needs the Ruffle folder and is left out without it. The
    // destructor therefore takes the renderer away only when one was made here and is still the
    // one in force.
    if (!m_server->GetRuffleFolder().empty()) {
        m_componentPreviews = std::make_unique<CComponentPreviewPlayer>(m_server.get());
        SetComponentPreviewRenderer(m_componentPreviews.get());
    }
    // Both openers are stored as functions and called through the members. OpenUrl and
    // OnPreviewInBrowser take an empty one as a failure to open, so replacing or clearing them
    // changes what a preview does without touching that code.
    m_openUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    m_startBrowser = [](const std::string& program, const QString& page) { return StartBrowser(program, page); };

    ShowSplashWnd();
    CreateActions();
    CreateMenus();
    CreateToolBar();
    m_statusBar = new CProgressStatusBar(this);
    setStatusBar(m_statusBar);
    SetProgressReporter(m_statusBar);
    m_view = new CTesselView(this);
    setCentralWidget(m_view);
    // The canvas gets the frame's actions only through this lookup. It returns null for an id
    // without a row, so the canvas has to allow for that.
    m_view->GetCanvas()->SetActionLookup([this](int id) { return GetAction(id); });
    // Every dialog, progress window, wizard and preview the program opens
    // gives the keyboard back to the frame when it goes: to the widget that
    // had it, else to the stage.
    new CKeyboardReturn(this, [this]() -> QWidget* { return m_view ? m_view->GetCanvas() : nullptr; });
    // The frame owns these three objects, and the setters below only borrow them. The destructor
    // sets all three back to null before the members are freed, so a further service lent this way
    // needs the same pair of calls.
    m_editWindows = std::make_unique<CAppEditWindows>(*this);
    m_effectWindows = std::make_unique<CAppEffectWindows>(*this);
    m_canvasWindows = std::make_unique<CAppCanvasWindows>(*this);
    SetEditWindows(m_editWindows.get());
    SetEffectWindows(m_effectWindows.get());
    SetCanvasWindows(m_canvasWindows.get());
    // The result is the resource bar's own success, taken from IsCreated; the other panels do not
    // influence it.
    m_created = CreatePanels();
    RestorePlacement();
    OnChangeSkin();

    m_document = std::make_unique<CTesselDoc>();
    m_document->SetPrompts(this);
    // The document starts on the frame's own history. NewDocument and OpenDocumentFile set it
    // again after loading, because by then the stage editor may hold a state and with it another
    // history.
    m_document->SetCommandManager(&m_commands);

    qApp->installEventFilter(this);
    WatchChanges();
    ScheduleActionUpdate();
}

CMainFrame::~CMainFrame() {
    // Goes first, while the dock bars still exist: it writes their sizes and the window state to
    // the profile, which could not be read from bars already deleted.
    DestroyFrame();
    // The panels hide and the keyboard moves while the window part goes,
    // after this part is gone: nothing is to reach it then.
    for (const QMetaObject::Connection& connection : m_changeConnections) disconnect(connection);
    GetMruFileManager().SetChangeObserver({});
    m_changeListeners.clear();
    if (m_document) m_document->SetModifiedObserver({});
    if (m_componentPreviews && GetComponentPreviewRenderer() == m_componentPreviews.get())
        SetComponentPreviewRenderer(nullptr);
    SetProgressReporter(nullptr);
    SetOutputPane(nullptr);
    if (m_outputBar) m_outputBar->GetPanel()->SetContext(nullptr);
    // The document is destroyed while the canvas, effect and edit windows are still set, so code
    // that runs during its end still finds them. They are set to null afterwards, ahead of the
    // release of the objects behind them.
    m_document.reset();
    SetCanvasWindows(nullptr);
    SetEffectWindows(nullptr);
    SetEditWindows(nullptr);
    CEffectBar::ReleaseInstance();
    CEffectToolBar::ReleaseInstance();
    // The preview movies and pages stay on disk until here. A browser started for a preview runs
    // on its own and may load or reload them at any time while the program is open.
    for (const std::string& path : m_temporaryFiles) RemoveFile(path, false);
    m_temporaryFiles.clear();
    // The resource tab's player unregisters its movie from the preview
    // server when it goes: the panel goes before the server does.
    delete findChild<CCategoryBar*>();
    // Cleared only if it still names this frame: a second frame constructed in the meantime would
    // have put itself there, and its registration must stay.
    if (g_frame == this) g_frame = nullptr;
}

// Turns a row into an action and stores the row under its id. Ids have to be unique: a second row
// with the same id would take over the table entry, while the first action stayed on the window
// with its shortcut still active.
QAction* CMainFrame::AddCommand(CommandRow row) {
    const int id = row.id;
    auto* action = new QAction(row.text, this);
    action->setData(id);
    if (!row.shortcut.isEmpty()) {
        action->setShortcut(row.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    // Qt flips the check mark of a checkable action before it emits triggered. The row's update,
    // run in RunCommand and again in the queued pass, sets the mark back to what the program's
    // state says.
    if (row.checkable) action->setCheckable(true);
    QString icon = QStringLiteral(":/icons/toolbar/%1.svg").arg(id);
    // The picture is looked up by id, so 57600 asks for :/icons/toolbar/57600.svg. A command
    // without such a resource keeps an empty icon instead of one that points at nothing.
    if (QFile::exists(icon)) action->setIcon(QIcon(icon));
    // The trigger carries nothing but the id. Menu item, toolbar button and shortcut thus end in
    // the same OnCmdMsg and meet the same check for being enabled.
    connect(action, &QAction::triggered, this, [this, id] { OnCmdMsg(id); });
    // Adding the action to the window itself makes its shortcut work even for a command that no
    // menu lists, as Next Pane on Ctrl+Tab.
    addAction(action);
    row.action = action;
    m_commandTable[id] = std::move(row);
    return action;
}

QAction* CMainFrame::GetAction(int id) const {
    auto found = m_commandTable.find(id);
    return found == m_commandTable.end() ? nullptr : found->second.action;
}

bool CMainFrame::RunDocumentHandler(int id) {
    if (!m_document) return false;
    // The three tables are searched in this order. An entry that has no handler is passed over and
    // the search goes on. The result true says that a handler was found and called, not that it
    // achieved anything.
    for (const auto* table : {&GetDocumentEditHandlers(), &GetDocumentInsertHandlers(), &GetElementFileHandlers()})
        if (auto found = table->find(id); found != table->end() && found->second.handler) {
            found->second.handler();
            return true;
        }
    return false;
}

// Fills the command table. The small factories at the top make the two halves of a row: a Run,
// whose result says whether the command was handled, and an Update, which sets the action's
// enabled and checked state from the program's state at that moment. The rows then combine them,
// and loops add the tools, the shapes and the recent files.
void CMainFrame::CreateActions() {
    using Run = std::function<bool()>;
    using Update = std::function<void(QAction*)>;
    // Lets a row write a single key or a combination alike. Rows without a shortcut pass {}
    // instead, which AddCommand recognises by isEmpty.
    const auto key = [](QKeyCombination combination) { return QKeySequence(combination); };

    // What the commands do.
    const auto does = [](std::function<void()> work) -> Run {
        // For work whose outcome the caller need not know: the command counts as handled whatever
        // happened, even if the user cancelled the dialog it opened.
        return [work = std::move(work)] {
            work();
            return true;
        };
    };
    // Commands on the document: nothing without one.
    const auto onDocument = [this](std::function<void(CTesselDoc&)> work) -> Run {
        // The document is looked up when the command runs, not when the row is built. The
        // constructor calls CreateActions before it makes the document, so a reference taken here
        // would refer to nothing.
        return [this, work = std::move(work)] {
            if (!m_document) return false;
            work(*m_document);
            return true;
        };
    };
    const auto canvasRuns = [this](int id) -> Run {
        // m_view is still null while the rows are built and is read again on each run for the same
        // reason as the document.
        return [this, id] { return m_view && m_view->GetCanvas()->OnCommand(id); };
    };
    const auto handlerRuns = [this](int id) -> Run { return [this, id] { return RunDocumentHandler(id); }; };
    const auto toggles = [this](int panel) -> Run {
        return [this, panel] {
            TogglePanel(panel);
            return true;
        };
    };

    // How their actions follow the program's state.
    const Update always = [](QAction* action) { action->setEnabled(true); };
    const Update withDocument = [this](QAction* action) { action->setEnabled(m_document != nullptr); };
    const auto checkedWhen = [](std::function<bool()> state) -> Update {
        // Sets the check mark and nothing else, so an action with this rule stays enabled, as a
        // new QAction is.
        return [state = std::move(state)](QAction* action) { action->setChecked(state()); };
    };
    const auto panelShown = [this, checkedWhen](int panel) {
        return checkedWhen([this, panel] {
            // A panel id that is not in m_panels counts as not shown, and the menu item is then
            // unchecked.
            QDockWidget* bar = GetPanel(panel);
            return bar && bar->isVisible();
        });
    };
    // The canvas decides its own commands while it holds a document.
    const auto canvasRule = [this](int id) -> Update {
        return [this, id](QAction* action) {
            bool enabled = false, checked = false;
            CDesignWnd* canvas = m_view ? m_view->GetCanvas() : nullptr;
            // A false result means that the canvas does not decide this id; the action is then
            // disabled and its check mark left alone. When the canvas does decide, its verdict
            // still needs a document beside it.
            if (!canvas || !canvas->UpdateCommand(id, enabled, checked)) {
                action->setEnabled(false);
                return;
            }
            action->setEnabled(m_document != nullptr && enabled);
            if (action->isCheckable()) action->setChecked(checked);
        };
    };
    // The tools and the Rectangle tool's shapes.
    const auto toolRule = [this](int id) -> Update {
        return [this, id](QAction* action) {
            const bool selected = GetStageEditor().HasState() && !GetStageEditor().GetSelection().IsEmpty();
            // The verdict rests on four inputs: the command, the current tool (-1 while the stage
            // editor holds no state), the shape last chosen for the Rectangle tool and whether
            // anything is selected. m_rectangleShape is read through this at each update, so a
            // newly picked shape moves the check mark without further work.
            CToolCommandState state = ToolCommandState(id, GetCurrentTool(), m_rectangleShape, selected);
            action->setEnabled(state.enabled);
            action->setChecked(state.checked);
        };
    };
    // The document's edit, insert and element-file handlers decide for
    // themselves while the stage editor holds the document.
    const auto handlerRule = [this](int id) -> Update {
        return [this, id](QAction* action) {
            const bool stage = m_document != nullptr && GetStageEditor().HasState();
            const auto& inserts = GetDocumentInsertHandlers();
            if (auto found = inserts.find(id); found != inserts.end()) {
                // New From Template is enabled even without a stage. For the other inserts
                // enabled() is called without a test for an empty function, so an entry in that
                // table has to have one; edit and element-file entries may leave it out, which
                // counts as enabled.
                action->setEnabled(id == ID_NEW_FROM_TEMPLATE || (stage && found->second.enabled()));
                return;
            }
            // The insert table was searched before these two, whereas RunDocumentHandler begins
            // with the edit table. An id belongs in one table only, or its state and its action
            // could come from different entries.
            for (const auto* handlers : {&GetDocumentEditHandlers(), &GetElementFileHandlers()})
                if (auto found = handlers->find(id); found != handlers->end()) {
                    action->setEnabled(stage && (!found->second.enabled || found->second.enabled()));
                    return;
                }
            action->setEnabled(false);
        };
    };
    // Undo and Redo: the history in force, and a tip naming its next step.
    const auto historyRule = [this](bool redo) -> Update {
        return [this, redo](QAction* action) {
            // The history is fetched at each update, because the one in force changes when the
            // stage editor gains or loses its state. When there is no step to name, the tip falls
            // back to the command's text in the string table.
            CCommandManager& commands = GetCommandManager();
            action->setEnabled(redo ? commands.CanRedo() : commands.CanUndo());
            std::optional<std::string> tip = UndoRedoTip(commands, redo);
            const unsigned id = redo ? ID_EDIT_REDO : ID_EDIT_UNDO;
            action->setToolTip(QString::fromStdString(tip ? *tip : LoadToolTipText(id)));
        };
    };
    // The frame's own history undoes and redoes here; the stage editor's
    // through the document's handlers.
    const auto historyRuns = [this](bool redo) -> Run {
        return [this, redo] {
            if (!m_document) return false;
            // Comparing the addresses tells which history is in force: GetCommandManager returns
            // m_commands itself while the stage editor has no state, and the steps are then taken
            // directly. Otherwise the document's handler for the same command does the work.
            if (&GetCommandManager() != &m_commands) return RunDocumentHandler(redo ? ID_EDIT_REDO : ID_EDIT_UNDO);
            redo ? m_commands.Redo() : m_commands.Undo();
            return true;
        };
    };

    // A row gives id, text, shortcut, whether it is checkable, what runs and how the state is
    // updated; AddCommand fills in the action. The order of the rows does not matter to the menus,
    // which CreateMenus lays out by id.
    const std::vector<CommandRow> rows = {
        {ID_FILE_NEW, tr("&New"), key(Qt::CTRL | Qt::Key_N), false, does([this] { NewDocument(); }), always},
        {ID_NEW_FROM_TEMPLATE, tr("New From &Template..."), key(Qt::CTRL | Qt::SHIFT | Qt::Key_N), false,
         handlerRuns(ID_NEW_FROM_TEMPLATE), handlerRule(ID_NEW_FROM_TEMPLATE)},
        {ID_INSERT_SOUND, tr("&Sound..."), key(Qt::Key_F4), false, handlerRuns(ID_INSERT_SOUND),
         handlerRule(ID_INSERT_SOUND)},
        {ID_INSERT_IMAGE, tr("&Image..."), key(Qt::Key_F5), false, handlerRuns(ID_INSERT_IMAGE),
         handlerRule(ID_INSERT_IMAGE)},
        {ID_INSERT_VIDEO, tr("&Video..."), key(Qt::Key_F6), false, handlerRuns(ID_INSERT_VIDEO),
         handlerRule(ID_INSERT_VIDEO)},
        {ID_FILE_OPEN, tr("&Open..."), key(Qt::CTRL | Qt::Key_O), false, does([this] {
             // The question to save comes once, from the open itself.
             CFileDialogEx dialog("Open", true, "zva",
                                  "Tavisto Document (*.zva)|*.zva|Flash Movie (*.swf)|*.swf|All Files (*.*)|*||", "",
                                  this);
             if (dialog.exec() == QDialog::Accepted) OpenDocumentFile(dialog.GetPathName());
         }),
         always},
        {ID_FILE_SAVE, tr("&Save"), key(Qt::CTRL | Qt::Key_S), false, onDocument([this](CTesselDoc& document) {
             // The recent list gets the path only after a successful save, and reads it
             // afterwards, so that it is the path then in force. The title is refreshed in either
             // case.
             if (document.DoFileSave()) GetMruFileManager().Add(document.GetPathName());
             OnUpdateFrameTitle();
         }),
         withDocument},
        {ID_FILE_SAVE_AS, tr("Save &As..."), {}, false, onDocument([this](CTesselDoc& document) {
             if (document.DoSave({})) GetMruFileManager().Add(document.GetPathName());
             OnUpdateFrameTitle();
         }),
         withDocument},
        {ID_IMPORT, tr("&Import..."), {}, false, handlerRuns(ID_IMPORT), handlerRule(ID_IMPORT)},
        {ID_EXPORT_MOVIE, tr("&Export Movie..."), key(Qt::CTRL | Qt::Key_E), false,
         onDocument([this](CTesselDoc& document) { CExportCommands(*this).OnExportMovie(document); }), withDocument},
        {ID_FAST_EXPORT, tr("&Fast Export"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_E), false,
         onDocument([this](CTesselDoc& document) { CExportCommands(*this).OnFastExport(document); }), withDocument},
        {ID_PREVIEW, tr("Pre&view"), key(Qt::CTRL | Qt::Key_Return), false,
         onDocument([this](CTesselDoc& document) { CExportCommands(*this).OnPreview(document); }), withDocument},
        {ID_PREVIEW_PLAYER, tr("&Default Player"), key(Qt::Key_F12), false, does([this] { OnPreviewInPlayer(); }),
         withDocument},
        {ID_BROWSER_LIST, tr("&Edit Browser List..."), {}, false, does([this] {
             CDlgExternalBrowsers dialog(GetBrowserList(), this);
             dialog.exec();
         }),
         always},
        {ID_PUBLISH, tr("&Publish..."), {}, false, onDocument([this](CTesselDoc&) { OnPublish(); }), withDocument},
        {CanvasCommandId::kSaveEffectSettings, tr("Sa&ve Effect Settings..."), {}, false,
         canvasRuns(CanvasCommandId::kSaveEffectSettings), canvasRule(CanvasCommandId::kSaveEffectSettings)},
        {CanvasCommandId::kApplyEffectSettings, tr("Appl&y Effect Settings..."), {}, false,
         canvasRuns(CanvasCommandId::kApplyEffectSettings), canvasRule(CanvasCommandId::kApplyEffectSettings)},
        {CanvasCommandId::kAddEffect, tr("&Effect..."), key(Qt::Key_F3), false, canvasRuns(CanvasCommandId::kAddEffect),
         canvasRule(CanvasCommandId::kAddEffect)},
        {CanvasCommandId::kCopyEffects, tr("C&opy Effects"), {}, true, canvasRuns(CanvasCommandId::kCopyEffects),
         canvasRule(CanvasCommandId::kCopyEffects)},
        {kSaveElementToFileCommandId, tr("E&xport..."), {}, false, handlerRuns(kSaveElementToFileCommandId),
         handlerRule(kSaveElementToFileCommandId)},
        {ID_APP_EXIT, tr("E&xit"), key(Qt::CTRL | Qt::Key_Q), false, does([this] { close(); }), always},
        {ID_EDIT_UNDO, tr("&Undo"), key(Qt::CTRL | Qt::Key_Z), false, historyRuns(false), historyRule(false)},
        {ID_EDIT_REDO, tr("&Redo"), key(Qt::CTRL | Qt::Key_Y), false, historyRuns(true), historyRule(true)},
        {ID_EDIT_CUT, tr("Cu&t"), key(Qt::CTRL | Qt::Key_X), false, handlerRuns(ID_EDIT_CUT), handlerRule(ID_EDIT_CUT)},
        {ID_EDIT_COPY, tr("&Copy"), key(Qt::CTRL | Qt::Key_C), false, handlerRuns(ID_EDIT_COPY),
         handlerRule(ID_EDIT_COPY)},
        {ID_EDIT_PASTE, tr("&Paste"), key(Qt::CTRL | Qt::Key_V), false, handlerRuns(ID_EDIT_PASTE),
         handlerRule(ID_EDIT_PASTE)},
        {EditCommandId::kDelete, tr("&Delete"), key(Qt::Key_Delete), false, handlerRuns(EditCommandId::kDelete),
         handlerRule(EditCommandId::kDelete)},
        {EditCommandId::kBringToFront, tr("Bring to &Front"), {}, false, handlerRuns(EditCommandId::kBringToFront),
         handlerRule(EditCommandId::kBringToFront)},
        {EditCommandId::kBringForward, tr("Bring &Forward"), {}, false, handlerRuns(EditCommandId::kBringForward),
         handlerRule(EditCommandId::kBringForward)},
        {EditCommandId::kSendBackward, tr("Send &Backward"), {}, false, handlerRuns(EditCommandId::kSendBackward),
         handlerRule(EditCommandId::kSendBackward)},
        {EditCommandId::kSendToBack, tr("Send to Bac&k"), {}, false, handlerRuns(EditCommandId::kSendToBack),
         handlerRule(EditCommandId::kSendToBack)},
        {EditCommandId::kGroup, tr("&Group"), key(Qt::CTRL | Qt::Key_G), false, handlerRuns(EditCommandId::kGroup),
         handlerRule(EditCommandId::kGroup)},
        {EditCommandId::kUngroup, tr("&Ungroup"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_G), false,
         handlerRuns(EditCommandId::kUngroup), handlerRule(EditCommandId::kUngroup)},
        {EditCommandId::kBreakApart, tr("Break &Apart"), key(Qt::CTRL | Qt::Key_B), false,
         handlerRuns(EditCommandId::kBreakApart), handlerRule(EditCommandId::kBreakApart)},
        {EditCommandId::kLock, tr("&Lock"), {}, false, handlerRuns(EditCommandId::kLock), handlerRule(EditCommandId::kLock)},
        {EditCommandId::kUnlock, tr("U&nlock"), {}, false, handlerRuns(EditCommandId::kUnlock),
         handlerRule(EditCommandId::kUnlock)},
        {ID_VIEW_RULERS, tr("&Rulers"), key(Qt::CTRL | Qt::Key_R), true, does([this] {
             if (m_view) m_view->SetRulersShown(!m_view->AreRulersShown());
         }),
         checkedWhen([this] { return m_view && m_view->AreRulersShown(); })},
        {ID_VIEW_TIMELINE, tr("&Timeline"), {}, true, toggles(kTimelinePanel), panelShown(kTimelinePanel)},
        {ID_VIEW_PROPERTIES, tr("&Property Panel"), {}, true, toggles(kOutputPanel), panelShown(kOutputPanel)},
        {ID_EDIT_GRID, tr("&Edit Grid..."), {}, false, does([this] {
             if (!GetStageEditor().HasState()) return;
             CPropGrid dialog(GetStageEditor(), this);
             dialog.exec();
         }),
         [](QAction* action) { action->setEnabled(GetStageEditor().HasState()); }},
        {ID_VIEW_RESOURCES, tr("Resource and &Component"), {}, true, toggles(kCategoryPanel),
         panelShown(kCategoryPanel)},
        {ID_VIEW_SCENES, tr("&Scene List"), {}, true, toggles(kScenesPanel), panelShown(kScenesPanel)},
        {ID_NEXT_PANE, tr("Next Pane"), key(Qt::CTRL | Qt::Key_Tab), false, does([this] {
             // Whatever has the keyboard, it goes to the canvas; the command does not step through
             // the panels.
             if (m_view) m_view->GetCanvas()->setFocus();
         }),
         always},
        {ID_SKIN_GRAY, tr("&Gray"), {}, true, does([] { SetSkinType(kSkinGray); }),
         checkedWhen([] { return GetSkinType() == kSkinGray; })},
        {ID_SKIN_BLUE, tr("&Blue"), {}, true, does([] { SetSkinType(kSkinBlue); }),
         checkedWhen([] { return GetSkinType() == kSkinBlue; })},
        {ID_NEW_SCENE, tr("New &Scene"), {}, false, does([] {
             if (CSceneListWnd* list = GetSceneListWnd()) list->OnInsertNewScene();
         }),
         [this](QAction* action) { action->setEnabled(m_document && GetSceneListWnd()); }},
    };
    for (const CommandRow& row : rows) AddCommand(row);
    // An action group is exclusive by default, so checking one theme unchecks the other. The group
    // can only be filled after the loop above, since GetAction returns null until the rows are in
    // the table.
    auto* skins = new QActionGroup(this);
    skins->addAction(GetAction(ID_SKIN_GRAY));
    skins->addAction(GetAction(ID_SKIN_BLUE));

    const char* toolNames[] = {"&Transform", "Re&shape", "&Line", "&Pencil", "&Oval", "&Rectangle", "P&en", "Te&xt"};
    for (std::size_t i = 0; i < std::size(kToolIds); ++i) {
        const int id = kToolIds[i];
        AddCommand({id, tr(toolNames[i]), {}, true, [this, id] {
                        // ToolForCommand takes the remembered shape, so the Rectangle command can
                        // select the tool for the shape chosen last. A negative result means there
                        // is no tool for the id, and the command then reports that it was not
                        // handled.
                        int tool = ToolForCommand(id, m_rectangleShape);
                        if (tool < 0) return false;
                        SetTool(tool);
                        return true;
                    },
                    toolRule(id)});
    }
    const char* shapeNames[] = {"Rectangle", "Round Rectangle", "Polygon", "Star"};
    for (std::size_t i = 0; i < std::size(kShapeIds); ++i) {
        const int id = kShapeIds[i];
        AddCommand({id, tr(shapeNames[i]), {}, true, does([this, id] {
                        // The shape is stored before ToolForCommand reads it, or the command would
                        // select the tool for the previous shape.
                        m_rectangleShape = ShapeForCommand(id);
                        SetTool(ToolForCommand(id, m_rectangleShape));
                        // The Rectangle button shows the shape it draws.
                        GetAction(ID_TOOL_RECTANGLE)->setIcon(GetAction(id)->icon());
                        if (m_toolBar) m_toolBar->update();
                    }),
                    toolRule(id)});
    }

    const std::vector<CommandRow> after = {
        {ID_OPTIONS, tr("&Options..."), {}, false, does([this] { OnOptions(); }), always},
        {ID_TEST_IMPORT, tr("Test &Import..."), key(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F12), false,
         does([this] { OnTestImport(); }), always},
        {ID_HELP, tr("Help"), key(Qt::Key_F1), false, does([this] { OnContextHelp(); }), always},
        {ID_HELP_TOPICS, tr("&Help Topics"), {}, false, does([] { ShowHelpTopic("index.htm"); }), always},
        {ID_TUTORIAL, tr("&Tutorial..."), {}, false, does([] { ShowHelpTopic("tutorial/overview.htm"); }), always},
        {ID_SAMPLES, tr("View &Samples..."), {}, false, does([] { ShowHelpTopic(LoadStringId(352)); }), always},
        {ID_CHECK_UPDATES, tr("&Check for Updates..."), {}, false, does([this] {
             CUpdateManager& updates = CUpdateManager::GetInstance();
             updates.SetUrlOpener([this](const std::string& url) { return OpenUrl(QString::fromStdString(url)); });
             updates.CheckForUpdates(false);
         }),
         always},
        {ID_UPDATE_SETTINGS, tr("&Automatic Updates Settings"), {}, false,
         does([this] { CUpdateManager::GetInstance().ShowSettings(this); }), always},
        {ID_ABOUT_LAME, tr("About &LAME MP3 Encoder..."), {}, false, does([this] {
             CDlgAboutLame dialog(this);
             dialog.exec();
         }),
         always},
        {ID_APP_ABOUT, tr("&About Vandrel Tavisto..."), {}, false, does([this] {
             CDlgAbout dialog(this);
             dialog.exec();
         }),
         always},
    };
    for (const CommandRow& row : after) AddCommand(row);
    // The recent files: an entry's item opens it; a missing file is
    // reported and leaves the list.
    for (int i = 0; i < kRecentFileCount; ++i) {
        // Entry i has the id kRecentFileFirstId + i, and the update rule takes the offset back out
        // of the id. With three files in the list, offsets 0 to 2 are enabled and those from 3 on
        // are not. The text given here is a placeholder until UpdateRecentFiles writes the real
        // one.
        const int id = kRecentFileFirstId + i;
        AddCommand({id, tr("No Recent Files"), {}, false,
                    [this, id] {
                        return GetMruFileManager().OnOpenFile(
                            id, [this](const std::string& path) { return OpenDocumentFile(path); });
                    },
                    [id](QAction* action) {
                        CMruFileList* list = GetMruFileManager().FindList(id);
                        action->setEnabled(list &&
                                           id - kRecentFileFirstId < static_cast<int>(list->GetEntries().size()));
                    }});
    }
}

QMenu* CMainFrame::AddMenu(QMenu* parent, const QString& title) {
    QMenu* menu = parent ? parent->addMenu(title) : menuBar()->addMenu(title);
    // setStyle does not take ownership: m_menuStyle stays the owner and has to live as long as the
    // menus use it.
    menu->setStyle(m_menuStyle.get());
    // Refreshing on opening shows the right states even if a queued pass has not run yet. Qt calls
    // slots in the order they were connected, so a filler that a caller connects afterwards, such
    // as UpdateRecentFiles, runs after this update.
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateActions);
    return menu;
}

void CMainFrame::AddItems(QMenu* menu, std::initializer_list<int> ids) {
    for (int id : ids) {
        // 0 stands for a separator. Any other id needs its row in the table beforehand, because
        // the result of GetAction goes into the menu untested.
        if (id == 0)
            menu->addSeparator();
        else
            menu->addAction(GetAction(id));
    }
}

void CMainFrame::UpdateRecentFiles(QMenu* menu) {
    // clear deletes only actions that the menu itself owns. The entries' actions are children of
    // the frame, so they survive and can be added again below.
    menu->clear();
    CMruFileList* list = GetMruFileManager().FindList(kRecentFileFirstId);
    std::vector<std::string> texts = list ? list->GetMenuTexts() : std::vector<std::string>{};
    // With an empty list the first entry's action serves as the placeholder, renamed and disabled.
    // The File menu and the toolbar's Open button show the same actions, so whichever menu is
    // refilled changes the texts in both.
    if (texts.empty()) {
        QAction* empty = GetAction(kRecentFileFirstId);
        empty->setText(tr("No Recent Files"));
        empty->setEnabled(false);
        menu->addAction(empty);
        return;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        QAction* action = GetAction(kRecentFileFirstId + static_cast<int>(i));
        action->setText(QString::fromStdString(texts[i]));
        action->setEnabled(true);
        menu->addAction(action);
    }
}

void CMainFrame::CreateMenus() {
    menuBar()->setStyle(m_menuStyle.get());
    QMenu* file = AddMenu(nullptr, tr("&File"));
    AddItems(file, {ID_FILE_NEW, ID_NEW_FROM_TEMPLATE, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, 0, ID_IMPORT,
                    ID_EXPORT_MOVIE, ID_FAST_EXPORT, 0, ID_PREVIEW});
    QMenu* players = AddMenu(file, tr("Preview in Player/&Browser"));
    // Runs after the UpdateActions that AddMenu connected, and replaces the browser items each
    // time, so a changed browser list shows at the next opening.
    connect(players, &QMenu::aboutToShow, this, [this, players] { UpdateBrowserItems(players); });
    AddItems(players, {ID_PREVIEW_PLAYER, 0, ID_BROWSER_LIST});
    AddItems(file, {ID_PUBLISH, 0, CanvasCommandId::kSaveEffectSettings, CanvasCommandId::kApplyEffectSettings, 0});
    QMenu* recent = AddMenu(file, tr("Recent &Files"));
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { UpdateRecentFiles(recent); });
    // Filled at once as well as on each opening, so that the menu has items before it is shown for
    // the first time.
    UpdateRecentFiles(recent);
    m_recentMenus.push_back(recent);
    AddItems(file, {0, ID_APP_EXIT});

    QMenu* edit = AddMenu(nullptr, tr("&Edit"));
    AddItems(edit, {ID_EDIT_UNDO, ID_EDIT_REDO, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, EditCommandId::kDelete});

    QMenu* view = AddMenu(nullptr, tr("&View"));
    AddItems(view, {ID_VIEW_RULERS, ID_EDIT_GRID, 0, ID_VIEW_TIMELINE, ID_VIEW_PROPERTIES, ID_VIEW_RESOURCES, ID_VIEW_SCENES, 0});
    QMenu* theme = AddMenu(view, tr("T&heme"));
    AddItems(theme, {ID_SKIN_GRAY, ID_SKIN_BLUE});

    QMenu* modify = AddMenu(nullptr, tr("&Modify"));
    QMenu* arrange = AddMenu(modify, tr("&Arrange"));
    AddItems(arrange, {EditCommandId::kBringToFront, EditCommandId::kBringForward, EditCommandId::kSendBackward,
                       EditCommandId::kSendToBack});
    AddItems(modify, {0, EditCommandId::kGroup, EditCommandId::kUngroup, EditCommandId::kBreakApart, 0,
                      EditCommandId::kLock, EditCommandId::kUnlock});

    QMenu* insert = AddMenu(nullptr, tr("&Insert"));
    AddItems(insert, {ID_NEW_SCENE, 0, ID_INSERT_IMAGE, ID_INSERT_SOUND, ID_INSERT_VIDEO, 0, CanvasCommandId::kAddEffect});

    QMenu* tools = AddMenu(nullptr, tr("&Tools"));
    for (int id : kToolIds) tools->addAction(GetAction(id));
    QMenu* shapes = AddMenu(tools, tr("Rectangle &Shapes"));
    for (int id : kShapeIds) shapes->addAction(GetAction(id));
    AddItems(tools, {0, ID_OPTIONS});

    QMenu* debug = AddMenu(nullptr, tr("&Debug"));
    AddItems(debug, {ID_TEST_IMPORT});

    QMenu* help = AddMenu(nullptr, tr("&Help"));
    AddItems(help, {ID_HELP_TOPICS, ID_TUTORIAL, ID_SAMPLES, 0, ID_CHECK_UPDATES, ID_UPDATE_SETTINGS, 0,
                    ID_ABOUT_LAME, ID_APP_ABOUT});
}

void CMainFrame::CreateToolBar() {
    m_toolBar = new CCustomToolBar(tr("Standard"), [this](int id) { return GetAction(id); }, this);
    addToolBar(m_toolBar);
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const std::vector<int> buttons = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_IMPORT, 0, ID_EDIT_CUT, ID_EDIT_COPY,
                                      ID_EDIT_PASTE, 0, ID_EDIT_UNDO, ID_EDIT_REDO, 0, 33422, 33423, 33424, 33425,
                                      33426, ID_TOOL_RECTANGLE, 33429, 33427, 0, ID_PREVIEW, ID_PREVIEW_PLAYER,
                                      ID_EXPORT_MOVIE, ID_PUBLISH};
    // The buttons' tips and prompts come from the string table.
    for (int id : buttons) {
        if (QAction* action = id ? GetAction(id) : nullptr) {
            // The string's first part is the status bar prompt and its second the tip. A prompt
            // that is already set is kept, while the tip is replaced. For Undo and Redo the tip
            // set here lasts only until their next update, which writes its own.
            std::vector<std::string> parts = LoadStringItems(static_cast<unsigned>(id));
            if (parts.size() > 1) action->setToolTip(QString::fromStdString(parts[1]));
            if (!parts.empty() && action->statusTip().isEmpty()) action->setStatusTip(QString::fromStdString(parts[0]));
        }
    }
    m_toolBar->SetButtons(buttons);
    // Drop-down buttons: the arrow opens the command's menu.
    auto dropDown = [this](int id, std::initializer_list<int> items, QMenu* menu = nullptr) {
        // A ready-made menu is attached as it is and the items are ignored. Without one a menu is
        // built from the items, 0 again meaning a separator, and refreshed on opening as in
        // AddMenu. The casts to void give both branches of the conditional the same type.
        if (!menu) {
            menu = new QMenu(this);
            menu->setStyle(m_menuStyle.get());
            connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateActions);
            for (int item : items) item ? (void)menu->addAction(GetAction(item)) : (void)menu->addSeparator();
        }
        m_toolBar->SetDropDownMenu(id, menu);
        return menu;
    };
    dropDown(ID_FILE_NEW, {ID_FILE_NEW, ID_NEW_FROM_TEMPLATE});
    // A menu of its own over the same frame actions as Recent Files in the File menu. It does
    // without the UpdateActions connection, because UpdateRecentFiles sets the text and the state
    // of what it adds.
    auto* recent = new QMenu(this);
    recent->setStyle(m_menuStyle.get());
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { UpdateRecentFiles(recent); });
    UpdateRecentFiles(recent);
    dropDown(ID_FILE_OPEN, {}, recent);
    QMenu* players = dropDown(ID_PREVIEW_PLAYER, {ID_PREVIEW_PLAYER, 0, ID_BROWSER_LIST});
    connect(players, &QMenu::aboutToShow, this, [this, players] { UpdateBrowserItems(players); });
    dropDown(ID_EXPORT_MOVIE, {ID_EXPORT_MOVIE, ID_FAST_EXPORT});
    // The shapes of the Rectangle button: a menu of pictures.
    auto* shapes = new CBmpMenu(this);
    connect(shapes, &QMenu::aboutToShow, this, &CMainFrame::UpdateActions);
    for (int item : kShapeIds) shapes->addAction(GetAction(item));
    dropDown(ID_TOOL_RECTANGLE, {}, shapes);
    // Undo and Redo: the arrow opens the history.
    m_toolBar->SetDropDownHandler(ID_EDIT_UNDO, [this](QToolButton* button) { OnUndoRedoDropDown(false, button); });
    m_toolBar->SetDropDownHandler(ID_EDIT_REDO, [this](QToolButton* button) { OnUndoRedoDropDown(true, button); });
    m_toolBar->InitCustomization("Main ToolBar\\Customize", "Standard");
}

CDlgUndo& CMainFrame::GetDlgUndo() {
    // Made on first use with the frame as its parent, then kept and prepared anew for each
    // opening, for Undo and Redo alike.
    if (!m_dlgUndo) m_dlgUndo = new CDlgUndo(this);
    return *m_dlgUndo;
}

void CMainFrame::OnUndoRedoDropDown(bool redo, QWidget* button) {
    CCommandManager& commands = GetCommandManager();
    // The frame's own history has no stage behind it, hence nothing to commit. With the stage
    // editor's history the edit ends before the list is built, so that the list already contains
    // its step.
    if (&commands != &m_commands) {
        // A text being edited or a field being typed in ends first: its
        // change becomes the newest step of the list the user picks from.
        IEditWindows& windows = GetEditWindows();
        windows.CommitFocusedEdit();
        windows.DeactivateTool();
    }
    // The commit above may have added a step, and the button's enabled state may date from before
    // it. It is refreshed here so that the next test sees whether there is anything to list.
    UpdateActions();
    if (QAction* action = GetAction(redo ? ID_EDIT_REDO : ID_EDIT_UNDO); !action || !action->isEnabled()) return;
    CDlgUndo& history = GetDlgUndo();
    // Prepare takes the opposite sense of redo: its first argument is true for Undo. The history
    // is fetched again rather than taken from the reference above, since ending the edit lies in
    // between.
    history.Prepare(!redo, GetCommandManager());
    // The list opens below the button, one pixel to the left of its edge, or at the mouse pointer
    // when the call comes without a button.
    const QPoint corner = button ? button->mapToGlobal(QPoint(-1, button->height())) : QCursor::pos();
    history.ShowAt(corner);
    history.Track([this, redo](int steps) {
        if (steps > 0) RunHistorySteps(redo, steps);
    });
}

void CMainFrame::RunHistorySteps(bool redo, int steps) {
    if (steps <= 0) return;
    CCommandManager& commands = GetCommandManager();
    if (&commands != &m_commands) {
        GetEditWindows().DeactivateTool();
        // One repaint once every step is taken.
        CUpdateLock lock;
        redo ? commands.RedoSteps(steps) : commands.UndoSteps(steps);
    } else {
        redo ? commands.RedoSteps(steps) : commands.UndoSteps(steps);
    }
    UpdateActions();
}

// Makes the dock bars and the effect toolbar and connects them with their hosts, their pages and
// the output sink. addBar enters each bar in m_panels under its id, and GetPanel, TogglePanel and
// WatchChanges know only the bars entered there. The effect toolbar is added apart and is not
// among them.
bool CMainFrame::CreatePanels() {
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    auto addBar = [this](CPanelCtrlBar* bar, Qt::DockWidgetArea area, int savedSize) {
        bar->setAllowedAreas(Qt::AllDockWidgetAreas);
        CSizingBarState& state = bar->GetState();
        // The starting size for both orientations: the scenes bar begins at 140 by 140.
        // LoadAllBarSizes at the end of the function has to come after this, or these values would
        // overwrite what the user had last time.
        state.savedHorz = state.savedVert = {savedSize, savedSize};
        addDockWidget(area, bar);
        m_panels[bar->GetId()] = bar;
        return bar;
    };
    auto* scenes = new CPanelCtrlBar(tr("Scenes"), this, kScenesPanel);
    auto* scenePanel = new CScenePanelWnd;
    scenePanel->setMinimumSize(110, 200);
    scenes->AddSinglePanel(scenePanel);
    addBar(scenes, Qt::LeftDockWidgetArea, 140)->setObjectName(QStringLiteral("CSceneListBar"));
    auto* effects = new QToolBar(tr("Effect"), this);
    // QMainWindow tells bars apart by object name when it saves its state, so the name has to be
    // unique and stay the same between runs. This one comes out as Panel59437.
    effects->setObjectName(QStringLiteral("Panel%1").arg(kEffectToolBar));
    CEffectToolBar* effectTools = CEffectToolBar::GetToolBarPanel(effects);
    effects->addWidget(effectTools);
    // Starts a second row, so that the effect toolbar stands below the main one instead of beside
    // it.
    addToolBarBreak();
    addToolBar(Qt::TopToolBarArea, effects);
    addBar(CEffectBar::GetInstance(this), Qt::TopDockWidgetArea, 200);
    // The hosts made here are owned by the frame and lent as bare pointers to the effect toolbar
    // and the timeline.
    m_addEffectHost = std::make_unique<CAppAddEffectHost>(*this);
    effectTools->SetHost(m_addEffectHost.get());
    effectTools->SetTimeline(CEffectBar::GetInstance()->GetTimeline());
    m_soundDialogs = std::make_unique<CAppSoundDialogs>(*this);
    CEffectBar::GetInstance()->GetTimeline()->SetSoundDialogs(m_soundDialogs.get());
    m_selectEffectDialog = std::make_unique<CAppSelectEffectDialog>(*this);
    CEffectBar::GetInstance()->GetTimeline()->SetSelectEffectDialog(m_selectEffectDialog.get());
    effectTools->BuildMenu(CEffectList::GetInstance().GetEntries());
    auto* category = new CCategoryBar(this);
    addBar(category, Qt::RightDockWidgetArea, 200);
    m_outputBar = new COutputBar(this);
    addBar(m_outputBar, Qt::BottomDockWidgetArea, 200);
    m_propertiesContext = std::make_unique<CFramePropertiesContext>(*this);
    RegisterTextToolPage();
    // The object pages: placement, colour transform, line and fill.
    RegisterObjectPages();
    // A selected component's Parameters page.
    RegisterComponentParamPage();
    // The Movie and Scene tabs' pages and both Action tabs.
    RegisterMovieAndScenePages();
    m_outputBar->GetPanel()->SetContext(m_propertiesContext.get());
    m_outputSink = new COutputPaneSink(m_outputBar);
    SetOutputPane(m_outputSink);
    // Records the arrangement as it was just built. It has to stay ahead of LoadAllBarSizes, or
    // sizes from the last run would end up in what is stored as the default.
    GetAppProfile().WriteProfileBinary("ToolBars\\DockBar-Default", "State",
                                       std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(saveState().constData()),
                                                                     static_cast<std::size_t>(saveState().size())));
    // Only the sizes (and collapsed states) come back from the last run.
    CSizingControlBar::LoadAllBarSizes("ToolBars\\DockBar");
    return category->IsCreated();
}

QDockWidget* CMainFrame::GetPanel(int id) const {
    auto found = m_panels.find(id);
    return found == m_panels.end() ? nullptr : found->second;
}

// A single-line field of the frame or its panels takes some Ctrl+letter keys
// as moves of its caret (Ctrl+E, the end of the line, under X11's key
// scheme); where the frame has an enabled command of that key, as Ctrl+E
// Export Movie, the command goes first, as every command of a key does in a
// field that has no such move. The field's own editing keys stay its own.
bool CMainFrame::FrameCommandKeyInField(QObject* watched, const QKeyEvent& key) const {
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field) return false;
    QWidget* top = field->window();
    // The field has to be in the frame or in a floating panel, which is a window of its own with
    // the frame as its parent widget. Fields in dialogs keep all their keys.
    if (top != this && !(qobject_cast<QDockWidget*>(top) && top->parentWidget() == this)) return false;
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    // Ctrl has to be down, Alt and Meta must not be. Shift is allowed, so Ctrl+Shift+E in a field
    // reaches Fast Export just as Ctrl+E reaches Export Movie.
    if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::MetaModifier))) return false;
    if (key.key() < Qt::Key_A || key.key() > Qt::Key_Z) return false;
    for (QKeySequence::StandardKey editing : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
                                              QKeySequence::SelectAll, QKeySequence::Undo, QKeySequence::Redo})
        if (key.matches(editing)) return false;
    const QKeySequence typed(key.keyCombination());
    // Only an enabled command takes the key from the field. With the command disabled the key
    // keeps its meaning for the caret.
    for (const auto& [id, row] : m_commandTable)
        if (row.action && row.action->isEnabled() && row.action->shortcut() == typed) return true;
    return false;
}

namespace {
// The script editor that the object is, or whose viewport it is.
CASView* FindScriptView(QObject* object) {
    if (auto* view = qobject_cast<CASView*>(object)) return view;
    return object ? qobject_cast<CASView*>(object->parent()) : nullptr;
}
}  // namespace

// Qt sends ShortcutOverride to the focused widget before it tries the shortcuts, and a widget that
// accepts it keeps the key. Ignoring the event and returning true stops the field from claiming
// it, so the frame's shortcut fires; returning false leaves the decision to the field. The filter
// sits on the application and sees the events of all its objects, so other types leave on the
// first line.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // matches follows the platform's key scheme, where Redo may be Ctrl+Shift+Z. The explicit
    // comparisons add Ctrl+Z and Ctrl+Y, the shortcuts that the frame's own actions carry.
    bool undo = key->matches(QKeySequence::Undo) || key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Z);
    bool redo = key->matches(QKeySequence::Redo) || key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y);
    if (!undo && !redo) {
        if (FrameCommandKeyInField(watched, *key)) {
            event->ignore();
            return true;
        }
        return false;
    }
    // These ask the history of the field's own text. After typing in a field, Ctrl+Z takes the
    // typing back; once nothing of it is left, the next Ctrl+Z goes to the frame and undoes a step
    // of the document. Read-only fields get the event unchanged.
    bool canUndo = false, canRedo = false;
    if (auto* line = qobject_cast<QLineEdit*>(watched)) {
        if (line->isReadOnly()) return false;
        canUndo = line->isUndoAvailable();
        canRedo = line->isRedoAvailable();
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(watched)) {
        if (text->isReadOnly()) return false;
        canUndo = text->document()->isUndoAvailable();
        canRedo = text->document()->isRedoAvailable();
    } else if (auto* rich = qobject_cast<QTextEdit*>(watched)) {
        if (rich->isReadOnly()) return false;
        canUndo = rich->document()->isUndoAvailable();
        canRedo = rich->document()->isRedoAvailable();
    } else if (auto* script = FindScriptView(watched)) {
        if (script->isReadOnly()) return false;
        canUndo = script->CanUndoText();
        canRedo = script->CanRedoText();
    } else {
        return false;
    }
    if ((undo && canUndo) || (redo && canRedo)) return false;  // the field handles the key itself
    // The field cannot: the key stays a shortcut of the frame.
    event->ignore();
    return true;
}

void CMainFrame::OnChangeSkin() {
    const CSkinColors& skin = GetSkinColors();
    // Six digits with leading zeros, as a style sheet needs them: 0x1A2B becomes #001a2b. Without
    // the padding it would be #1a2b, which is read as another colour.
    auto hex = [](std::uint32_t color) { return QStringLiteral("#%1").arg(color, 6, 16, QLatin1Char('0')); };
    // The skin listener is a member and is live before the constructor's body makes the bars, so a
    // change of skin may arrive while either is still null.
    if (m_toolBar)
        m_toolBar->setStyleSheet(QStringLiteral("QToolBar#CCustomToolBar { background: %1; border-top: 1px solid %2; "
                                                "border-bottom: 1px solid %2; } "
                                                "QToolBar#CCustomToolBar QToolButton { border: 2px solid transparent; } "
                                                "QToolBar#CCustomToolBar QToolButton[popupMode=\"1\"] { padding-right: 12px; } "
                                                "QToolBar#CCustomToolBar QToolButton::menu-button { border: none; "
                                                "background: transparent; width: 12px; } "
                                                "QToolBar#CCustomToolBar QToolButton:hover { "
                                                "border-image: url(:/pictures/639.svg) 2 2 2 2 stretch; } "
                                                "QToolBar#CCustomToolBar QToolButton:pressed, "
                                                "QToolBar#CCustomToolBar QToolButton:checked { "
                                                "border-image: url(:/pictures/572.svg) 2 2 2 2 stretch; }")
                                     .arg(hex(skin.SkinToolbarBack), hex(skin.SkinFrameColor1)));
    menuBar()->update();
    if (m_statusBar) m_statusBar->update();
    update();
}

void CMainFrame::RestorePlacement() {
    // Without a primary screen the placement is worked out for 1024 by 768.
    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    CWindowPlacement placement = MainFramePlacement(screen.width(), screen.height());
    setGeometry(placement.normal.left, placement.normal.top, placement.normal.Width(), placement.normal.Height());
    // The normal rectangle is set first and the maximised flag added to the state afterwards, so
    // that leaving the maximised state has that rectangle to return to.
    if (placement.showCmd == kShowMaximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void CMainFrame::SavePlacement() {
    CWindowPlacement placement;
    QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    // Right and bottom are one past the last pixel, so that right minus left is the width. With
    // left 100 and width 800 the value is 900, where QRect::right() would give 899 and the window
    // would lose a pixel at each run.
    placement.normal = {normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height()};
    placement.showCmd = isMaximized() ? kShowMaximized : kShowNormal;
    SaveWindowPlacement("Main", placement);
}

void CMainFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // The placement before minimising is the one to keep.
        auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // Saves only on the step into the minimised state. The window's present flags no longer
        // tell reliably how it looked before, so whether it was maximised is read from the old
        // state.
        if (!(change->oldState() & Qt::WindowMinimized)) {
            CWindowPlacement placement;
            QRect normal = normalGeometry();
            placement.normal = {normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height()};
            placement.showCmd = (change->oldState() & Qt::WindowMaximized) ? kShowMaximized : kShowNormal;
            SaveWindowPlacement("Main", placement);
        }
    }
    QMainWindow::changeEvent(event);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    // The base class lays out the docks first; fitting the bars around the view needs the geometry
    // that results from it.
    QMainWindow::resizeEvent(event);
    CSizingControlBar::FitAroundView(this);
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The sizes the panels came back with from the profile meet the size
    // the window is first shown with once the layout has placed them.
    QTimer::singleShot(0, this, [this] { CSizingControlBar::FitAroundView(this); });
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // SaveModified returns false when the document is not to be given up, as after Cancel.
    // Ignoring the event then keeps the window open with nothing changed or written.
    if (m_document && !m_document->SaveModified()) {
        event->ignore();
        return;
    }
    // A minimised window had its placement saved by changeEvent on the way down. Saving here would
    // record it as normal even if it was maximised before.
    if (!isMinimized()) SavePlacement();
    if (m_document) m_document->OnCloseDocument();
    ScheduleActionUpdate();
    // The batch import window is a window of its own: left open it would
    // keep the program running without its frame.
    FreeTestImportWnd();
    event->accept();
}

void CMainFrame::DestroyFrame() {
    // The flag makes a second call do nothing, and from here on ScheduleActionUpdate also refuses
    // new passes.
    if (m_destroyed) return;
    m_destroyed = true;
    CProfile& profile = GetAppProfile();
    // The whole ToolBars branch is emptied before the sizes and the state are written, so entries
    // of bars that no longer exist do not stay behind. The two writes must follow the deletion.
    profile.DeleteProfileTree("ToolBars");
    CSizingControlBar::SaveAllBarSizes("ToolBars\\DockBar");
    // Kept in a variable because the span below points into its bytes and needs them for the
    // length of the call.
    QByteArray state = saveState();
    profile.WriteProfileBinary("ToolBars\\DockBar", "State",
                               std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(state.constData()),
                                                             static_cast<std::size_t>(state.size())));
    // The preview deletes itself when the user closes it and m_preview is then null; deleting null
    // does nothing.
    delete m_preview.data();
    CPreviewDlg::ResetPosition();
    FreeTestImportWnd();
    FreeBrowserList();
    // A pass that is already queued finds the flag down and returns without touching the actions.
    m_updatePending = false;
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    activateWindow();
    // Several dropped files are opened one after another, each as if chosen in the Open dialog.
    // Addresses that are not local files are skipped.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) OpenDocumentFile(url.toLocalFile().toStdString());
    event->acceptProposedAction();
}

void CMainFrame::OnUpdateFrameTitle() {
    if (!m_document) {
        setWindowTitle(QStringLiteral("Vandrel Tavisto"));
        return;
    }
    setWindowTitle(QString::fromStdString(FrameTitle("Vandrel Tavisto", m_document->GetPathName(),
                                                     m_document->GetTitle(), m_document->IsModified())));
}

void CMainFrame::UpdateActions() {
    // Lowered before the rules run, not after. A change reported while they run can then queue
    // another pass; lowered at the end, it would be swallowed.
    m_updatePending = false;
    for (auto& [id, row] : m_commandTable)
        if (row.update) row.update(row.action);
    if (CEffectToolBar* effectTools = CEffectToolBar::Find()) effectTools->UpdateButtons();
    // The option bar's Hand button, for a tool chosen without the tool's
    // notification.
    if (auto* options = qobject_cast<CDlgDesignOption*>(m_view ? m_view->GetOptionBar() : nullptr))
        options->OnToolPropSet();
    OnUpdateFrameTitle();
}

void CMainFrame::ScheduleActionUpdate() {
    // However many notifications arrive while one event is handled, the first raises the flag and
    // queues the pass, and the rest return here. If UpdateActions is called directly in the
    // meantime, it lowers the flag and the queued call finds nothing left to do.
    if (m_updatePending || m_destroyed) return;
    m_updatePending = true;
    // Queued behind the event being handled: its other changes join this
    // pass. The frame going first takes the call with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_updatePending) UpdateActions();
        },
        Qt::QueuedConnection);
}

void CMainFrame::WatchChanges() {
    // The program's notifications: the selection, the document's history
    // (fired after every execute, undo and redo), text editing, the scene,
    // the timeline's selection, the tool, locks, the skin. The view's own
    // (zoom, transform, mapping) change no command's state.
    for (const char* name : kStartupSignalNames) {
        // The view makes the comparisons below compare the text of the names; comparing the char
        // pointers would compare addresses.
        const std::string_view view(name);
        if (view == "Zoom" || view == "Transform" || view == "ChangeMapMode") continue;
        m_changeListeners.push_back(
            std::make_unique<CScopedSignalListener>(name, [this](std::intptr_t) { ScheduleActionUpdate(); }));
    }
    // The title's "*" shows in the call that sets the flag.
    m_document->SetModifiedObserver([this](bool) {
        OnUpdateFrameTitle();
        ScheduleActionUpdate();
    });
    GetMruFileManager().SetChangeObserver([this] { ScheduleActionUpdate(); });
    // Paste follows the clipboard; Cut, Copy and Paste and the effect
    // toolbar follow the window that has the keyboard.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        m_changeConnections.push_back(
            connect(clipboard, &QClipboard::dataChanged, this, &CMainFrame::ScheduleActionUpdate));
    // These connections are collected because the destructor has to cut them by hand: the
    // application and the clipboard outlive the frame, and the panels still send while the window
    // is taken down.
    m_changeConnections.push_back(connect(qApp, &QApplication::focusChanged, this, &CMainFrame::OnFocusChanged));
    // Watches the panels that m_panels holds at this moment. One entered later would need a
    // connection of its own for its menu item's check mark to follow it.
    for (auto& [id, panel] : m_panels)
        m_changeConnections.push_back(
            connect(panel, &QDockWidget::visibilityChanged, this, &CMainFrame::ScheduleActionUpdate));
}

namespace {
// The menu bar and the menus take the keyboard only while the user walks
// them by keys; no command acts on them.
bool IsMenuWindow(const QWidget* widget) {
    // qobject_cast of null gives null, so no widget at all counts as not being a menu.
    // OnFocusChanged and GetCommandFocusWidget both pass null here.
    return qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QMenu*>(widget);
}
}  // namespace

void CMainFrame::OnFocusChanged(QWidget* old, QWidget* now) {
    // Entering the menus from a field remembers the field, and moving from one menu to another
    // keeps it. Any other move forgets it, including one where no widget has the keyboard.
    if (!IsMenuWindow(now))
        m_focusBeforeMenus = nullptr;
    else if (old && !IsMenuWindow(old))
        m_focusBeforeMenus = old;
    ScheduleActionUpdate();
}

QWidget* CMainFrame::GetCommandFocusWidget() const {
    QWidget* focus = QApplication::focusWidget();
    // While a menu is walked by keys, the answer is the widget the user came from, so a command
    // such as Copy still refers to that field. If that widget has been deleted since, the menu
    // itself is returned.
    return IsMenuWindow(focus) && m_focusBeforeMenus ? m_focusBeforeMenus.data() : focus;
}

bool CMainFrame::OnCmdMsg(int id) {
    const bool handled = RunCommand(id);
    // A command may change any state the actions show.
    ScheduleActionUpdate();
    return handled;
}

// Tries three routes in turn: a row of the table, the range of browser commands, then the canvas
// and the document's handlers. An id with a row ends there: if it is disabled or its run returns
// false, the other routes are not tried.
bool CMainFrame::RunCommand(int id) {
    if (auto found = m_commandTable.find(id); found != m_commandTable.end()) {
        CommandRow& row = found->second;
        // The last update may be stale: a disabled command does nothing.
        if (row.update) row.update(row.action);
        if (!row.action->isEnabled()) return false;
        return row.run && row.run();
    }
    // The browser items have no row, because UpdateBrowserItems makes and deletes their actions as
    // the list changes. Their ids are recognised by range.
    if (id >= kFirstBrowserCommand && id <= kLastBrowserCommand) {
        OnPreviewInBrowser(id);
        return true;
    }
    // Commands without an action of the frame: the canvas's own, then the
    // document's handlers.
    if (m_view && m_view->GetCanvas()->OnCommand(id)) return true;
    return RunDocumentHandler(id);
}

int CMainFrame::GetCurrentTool() const {
    const CStageEditor& editor = GetStageEditor();
    return editor.HasState() ? editor.GetCurrentToolId() : -1;
}

// The tool buttons and menus choose the stage editor's tool; the pages that
// follow the tool hear of it by the editor's notification.
void CMainFrame::SetTool(int tool) {
    if (GetStageEditor().HasState()) GetStageEditor().SetTool(tool, true);
}

CCommandManager& CMainFrame::GetCommandManager() {
    // The answer depends on whether the stage editor holds a state at this moment. A reference
    // kept across a call that gives the editor a state or takes it away may name the wrong
    // history, so callers ask again after such a call.
    CStageEditor& editor = GetStageEditor();
    return editor.HasState() ? editor.GetCommandManager() : m_commands;
}

void CMainFrame::TogglePanel(int id) {
    auto* panel = qobject_cast<CSizingControlBar*>(GetPanel(id));
    if (!panel) return;
    CSizingBarState& state = panel->GetState();
    if (panel->isVisible() && !state.collapsed && id != kOutputPanel) {
        // Hidden while expanded, a panel comes back at the size it had; the
        // output bar comes back at its sizes from before its last collapse.
        state.savedHorz = state.horz;
        state.savedVert = state.vert;
    }
    panel->setVisible(!panel->isVisible());
    if (!panel->isVisible()) return;
    // The Output and Scenes panels come back at the sizes from before their
    // last collapse; the timeline and the resource panel keep the size they
    // had unless they were collapsed.
    bool always = id == kOutputPanel || id == kScenesPanel;
    if (!always && !panel->IsCollapsed()) return;
    // The flag is forced on so that the toggle below can only expand. For a panel that was not
    // collapsed, the toggle would otherwise close it just as it is shown.
    panel->GetState().collapsed = true;
    panel->ToggleCollapse();
}

namespace {
// The publish wizard's view of the document and the program.
class CFramePublishHost : public IPublishHost {
public:
    CFramePublishHost(CMainFrame& frame, CTesselDoc& document) : m_frame(frame), m_document(document) {}
    std::string GetDefaultSwfName() override {
        // The :: is needed because this method hides the free function of the same name.
        return ::GetDefaultSwfName(m_document.exportPath, m_document.GetTitle());
    }
    std::string GetExportPath() override { return m_document.exportPath; }
    void SetExportPath(const std::string& path) override { m_document.exportPath = path; }
    bool ExportSwf(QWidget* parent, const std::string& path, bool compress) override {
        // The last argument is the preview flag that CMainFrame::ExportSwf passes at the same
        // place; 0 makes this an ordinary export.
        return ExportSwfMovie(parent, path.c_str(), compress ? 1 : 0, 0);
    }
    CPublishMovie GetMovie() override {
        CPublishMovie movie;
        if (CMovie* model = m_document.GetMovie()) {
            // Clamped before the cast: -5 would otherwise turn into 4294967291, and now becomes 0.
            movie.width = static_cast<std::uint32_t>(std::max(model->width, 0));
            movie.height = static_cast<std::uint32_t>(std::max(model->height, 0));
            // A negative background colour is published as white.
            movie.color = model->backgroundColor < 0 ? 0xFFFFFFu : static_cast<std::uint32_t>(model->backgroundColor);
        }
        // dynamic_cast gives null both for a document without template information and for another
        // kind of template, and the album members then keep their defaults.
        if (const auto* album = dynamic_cast<const CAlbumFlipInfo*>(m_document.GetTemplateInfo())) {
            movie.album = true;
            movie.pageWidth = static_cast<std::uint32_t>(album->GetPageWidth());
            movie.pageHeight = static_cast<std::uint32_t>(album->GetPageHeight());
        }
        return movie;
    }
    bool OpenUrl(const std::string& url) override { return m_frame.OpenUrl(QString::fromStdString(url)); }
    std::string GetPlayerFolder() override { return FindRuffleFolder(); }

private:
    CMainFrame& m_frame;
    CTesselDoc& m_document;
};
}  // namespace

void CMainFrame::OnPublish() {
    if (!m_document) return;
    // Text still being typed on the stage or in a panel has to be in the document before the sheet
    // exports it.
    CommitPendingEdits();
    // Declared ahead of the sheet, so it is destroyed after it: the sheet can use the host until
    // its own end.
    CFramePublishHost host(*this, *m_document);
    CSheetPublish sheet(134, host, this);
    sheet.exec();
}

void CMainFrame::OnTestImport() {
    CInputBox box(this, "Password", "Enter password:", "");
    if (box.exec() != QDialog::Accepted || box.GetText() != CTesselApp::GetTestImportPassword()) return;
    CTestImportDlg* window = GetTestImportWnd();
    window->show();
    window->raise();
}

bool CMainFrame::NewDocument() {
    if (!m_document) return false;
    // A new stage and an empty history, or the old ones after Cancel.
    ScheduleActionUpdate();
    // Nothing is cleared before this answer. After Cancel the document, the stage and both
    // histories are as they were.
    if (!m_document->SaveModified()) return false;
    m_commands.Clear();
    bool ok = m_document->OnNewDocument();
    // Fetched after OnNewDocument, because the stage editor may have gained a state in it and its
    // history is then the one the document has to record to.
    m_document->SetCommandManager(&GetCommandManager());
    OnUpdateFrameTitle();
    return ok;
}

bool CMainFrame::OpenDocumentFile(const std::string& path) {
    if (!m_document) return false;
    ScheduleActionUpdate();
    // A movie comes into the open document through the SWF import, which
    // asks how to take it; a file it cannot read gives its own message and
    // leaves the document as it was.
    if (GetOpenRoute(path) == OpenRoute::SwfImport) return ImportSwf(path);
    if (!m_document->SaveModified()) return false;
    // A file that cannot be read leaves the document, its stage and its
    // history as they were.
    if (!m_document->OnOpenDocument(path)) {
        OnUpdateFrameTitle();
        return false;
    }
    m_commands.Clear();
    // As in NewDocument, the history is asked for after loading, when it is settled which one is
    // in force.
    m_document->SetCommandManager(&GetCommandManager());
    GetMruFileManager().Add(path);
    OnUpdateFrameTitle();
    return true;
}

void CMainFrame::ResetDocumentView() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState() || !m_view) return;
    // Without a movie the stage keeps its size and colour, while the border, the rulers and the
    // view are still brought up to date.
    if (CMovie* movie = m_document ? m_document->GetMovie() : nullptr) {
        CPixelSize size{movie->width, movie->height};
        editor.SetStageSize(size, false);
        // A document made from a template is shown on white whatever colour its movie has. A
        // negative colour gives white too, since casting it would yield a meaningless value.
        const bool plain = m_document->GetTemplateInfo() || movie->backgroundColor < 0;
        editor.SetBackgroundColor(plain ? 0xFFFFFFu : static_cast<std::uint32_t>(movie->backgroundColor), false);
    }
    editor.SetShowCanvasBorder(GetAppOptions().showCanvasBorder);
    editor.ShowRulers(m_view->AreRulersShown());
    // Comes last, so that the view is reset with the new stage size and rulers in place.
    m_view->GetCanvas()->ResetView();
}

IDocumentPrompts::Answer CMainFrame::AskSaveChanges(const std::string& name) {
    auto button = QMessageBox::question(this, QStringLiteral("Vandrel Tavisto"),
                                        tr("Save changes to %1?").arg(QString::fromStdString(name)),
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // Whatever is neither Yes nor No counts as Cancel, including closing the box with Escape, so
    // the document is never given up by accident.
    return button == QMessageBox::Yes ? Answer::Yes : button == QMessageBox::No ? Answer::No : Answer::Cancel;
}

IDocumentPrompts::Answer CMainFrame::AskOkCancel(const std::string& text) {
    auto button = QMessageBox::warning(this, QStringLiteral("Vandrel Tavisto"), QString::fromStdString(text),
                                       QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return button == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

std::optional<std::string> CMainFrame::ChooseSavePath(const std::string& currentPath) {
    // A document without a path offers its title as the file name. The result nullopt means that
    // the user cancelled, which an empty string would not tell apart from a path.
    std::string name = currentPath.empty() && m_document ? m_document->GetTitle() : currentPath;
    CFileDialogEx dialog("Save", false, "zva", "Tavisto Document (*.zva)|*.zva||", name, this);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.GetPathName();
}

void CMainFrame::CommitPendingEdits() {
    // The field with the keyboard goes first and the stage tool second, so a value typed for an
    // object is taken over while the tool is still active on it.
    CommitFocusedEdit();
    GetEditWindows().DeactivateTool();
}

void CMainFrame::CommitFocusedEdit() {
    // A dialog just closed may leave the frame not yet active again, the
    // keyboard still with the hidden dialog: the frame's own focus widget is
    // the one the user typed in.
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (!focus || !focus->isVisible()) focus = focusWidget();
    if (!focus) return;
    // The program's own edits, its combo boxes and its hex colour fields
    // commit in place and keep the keyboard.
    CSmartEdit* smart = qobject_cast<CSmartEdit*>(focus.data());
    // An editable combo box passes its typing through an inner line edit, so that is the one to
    // commit. A box that cannot be edited has none; the cast then gives null and the checks go on
    // with the box itself.
    if (auto* box = qobject_cast<QComboBox*>(focus.data()); box && !smart)
        smart = qobject_cast<CSmartEdit*>(box->lineEdit());
    if (smart) {
        smart->Commit();
        return;
    }
    if (auto* hex = qobject_cast<CHexColorEdit*>(focus.data())) {
        hex->Commit();
        return;
    }
    // The script editor commits its text and keeps the keyboard.
    if (auto* script = FindScriptView(focus.data())) {
        script->CommitText();
        return;
    }
    // Any other field commits what is typed in it as it loses the keyboard;
    // the keyboard then goes back to it, so that keys go on reaching the
    // window the user was in (the canvas keeps its arrows after Undo).
    focus->clearFocus();
    // The keyboard goes back only if the field still exists, can take it and nobody else took it
    // meanwhile. A handler that moved the focus on purpose keeps its choice.
    if (focus && focus->isVisible() && focus->isEnabled() && !QApplication::focusWidget())
        focus->setFocus(Qt::OtherFocusReason);
}

std::optional<IExportHost::Choice> CMainFrame::ChooseExportPath(const std::string& initialName) {
    CDlgExport dialog(LoadStringId(509), "swf", initialName, LoadStringId(510), this);
    dialog.setWindowTitle(QString::fromStdString(LoadStringId(509)));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return Choice{dialog.GetPathName(), dialog.GetCompress()};
}

bool CMainFrame::ExportSwf(const std::string& path, bool compress, bool preview) {
    return ExportSwfMovie(this, path.c_str(), compress ? 1 : 0, preview ? 1 : 0);
}

void CMainFrame::ExportGif(const std::string& path) { ExportGifMovie(this, path.c_str()); }

void CMainFrame::ExportAvi(const std::string& path) { ExportAviMovie(this, path.c_str()); }

void CMainFrame::DestroyPreviewWindow() { delete m_preview.data(); }

void CMainFrame::ShowPreviewWindow(const std::string& path) {
    // The size used without a movie. With one, PreviewPageSize sets both values from the movie's
    // size and, for an album, from the size of its pages.
    int width = 550, height = 400;
    if (CMovie* movie = m_document ? m_document->GetMovie() : nullptr) {
        const auto* album = dynamic_cast<const CAlbumFlipInfo*>(m_document->GetTemplateInfo());
        PreviewPageSize(movie->width, movie->height, album != nullptr, album ? album->GetPageWidth() : 0,
                        album ? album->GetPageHeight() : 0, width, height);
    }
    // m_preview keeps track of one window at a time. An earlier preview has to go through
    // DestroyPreviewWindow before this assignment, or the frame loses hold of it.
    m_preview = new CPreviewDlg(path, true, QSize(width, height), this);
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
    m_preview->show();
}

bool CMainFrame::OpenUrl(const QString& url) {
    // Recorded before the attempt, so it names the last address asked for even if nothing opened
    // it.
    m_lastOpenedUrl = url;
    return m_openUrl && m_openUrl(url);
}

void CMainFrame::OnPreviewInPlayer() {
    QString url = PreparePreviewPage();
    // An empty address ends the command without a further message, since PreparePreviewPage shows
    // its own.
    if (url.isEmpty()) return;
    // The system's default program gets the first try. Only when that fails is the user asked
    // whether to choose a program, and declining either question ends the command quietly.
    if (OpenUrl(url)) return;
    if (!AskYesNoQuestion(LoadStringId(236))) return;
    QString program = QFileDialog::getOpenFileName(this, tr("Open With"), QStringLiteral("/usr/bin"));
    if (program.isEmpty()) return;
    // The program is started with the address as its one argument, never
    // through a shell.
    if (!QProcess::startDetached(program, {url}))
        ShowMessage(FormatStringId(237, url.toStdString(), "the program could not be started"), MessageBoxType::Warning);
}

// Exports the movie to the preview folder, writes a page that plays it, registers both with the
// local server and returns the page's address. An empty result means there is nothing to show. The
// files are noted in m_temporaryFiles and stay until the frame is destroyed.
QString CMainFrame::PreparePreviewPage() {
    if (!m_document) return {};
    // The page loads the player from the loopback server, which has it
    // only when the program found it.
    if (m_server->GetRuffleFolder().empty()) {
        ShowMessage(FormatStringId(237, "ruffle/ruffle.js",
                                   "the movie player is not installed (TESSEL_RUFFLE_DIR or share/tavisto/ruffle)"),
                    MessageBoxType::Warning);
        return {};
    }
    std::string folder = GetAppOptions().GetPreviewTempFolder(m_document->exportPath, m_document->GetPathName());
    std::string movie = GetUniqueFileName(folder.c_str(), "~preview", "swf");
    if (!ExportSwf(movie, false, true)) {
        // A failed export may leave part of a file. It is not in m_temporaryFiles yet, so it has
        // to be removed here.
        RemoveFile(movie, false);
        return {};
    }
    m_temporaryFiles.push_back(movie);
    std::string page = GetUniqueFileName(folder.c_str(), "~preview", "htm");
    int width = 550, height = 400;
    if (CMovie* movieModel = m_document->GetMovie()) {
        const CTemplateInfo* info = m_document->GetTemplateInfo();
        const auto* album = dynamic_cast<const CAlbumFlipInfo*>(info);
        PreviewPageSize(movieModel->width, movieModel->height, album != nullptr, album ? album->GetPageWidth() : 0,
                        album ? album->GetPageHeight() : 0, width, height);
    }
    // Noted before the page is written, so that a page written only in part is deleted with the
    // others at the end.
    m_temporaryFiles.push_back(page);
    if (!ReplaceFileContents(page, PreviewPageText(width, height, GetFileNamePart(movie)))) {
        ShowMessage(FormatStringId(237, page, std::strerror(errno)), MessageBoxType::Warning);
        return {};
    }
    // Called for each preview, not just the first, so Start has to accept a server that is already
    // running.
    if (!m_server->Start()) {
        ShowMessage(FormatStringId(237, page, "no local port"), MessageBoxType::Warning);
        return {};
    }
    // The movie is registered under its bare file name, the same name the page was written with;
    // another key and the page would not find its movie.
    m_server->Register(GetFileNamePart(movie), movie);
    return m_server->Register(GetFileNamePart(page), page);
}

void CMainFrame::OnPreviewInBrowser(int command) {
    std::string program = GetBrowserList().GetCommandPath(command);
    // Looked up before the export, so a command without a browser behind it costs no movie and
    // leaves no temporary files.
    if (program.empty()) return;
    QString url = PreparePreviewPage();
    if (url.isEmpty()) return;
    // This way does not pass through OpenUrl, so it records the address itself.
    m_lastOpenedUrl = url;
    if (!m_startBrowser || !m_startBrowser(program, url))
        ShowMessage(FormatStringId(237, program, "the program could not be started"), MessageBoxType::Warning);
}

void CMainFrame::UpdateBrowserItems(QMenu* menu) {
    // actions() returns a copy of the list, so removing items does not upset the loop. Separators
    // carry no data, which reads as 0 and lies outside the browser range.
    for (QAction* action : menu->actions())
        if (int id = action->data().toInt(); id >= kFirstBrowserCommand && id <= kLastBrowserCommand) {
            menu->removeAction(action);
            delete action;
        }
    CBrowserList& list = GetBrowserList();
    QAction* before = GetAction(ID_PREVIEW_PLAYER);
    QList<QAction*> actions = menu->actions();
    qsizetype at = actions.indexOf(before);
    // New items go in front of the action after Default Player. With browsers A and B the menu
    // reads Default Player, A, B, separator, Edit Browser List. If nothing followed, the null
    // anchor would make insertAction append them.
    QAction* anchor = at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr;
    // Limited to the ids available: a browser beyond kLastBrowserCommand would get an id that
    // RunCommand does not recognise.
    int count = std::min(list.GetDetectedCount() + list.GetCustomizedCount(), kLastBrowserCommand - kFirstBrowserCommand + 1);
    for (int k = 0; k < count; ++k) {
        int id = kFirstBrowserCommand + k;
        // k runs through the detected browsers first and the customised ones after them. With two
        // detected, k = 2 reads customised entry 0. GetCommandPath has to count in the same order
        // for an item to start the browser it names.
        std::string name = k < list.GetDetectedCount() ? list.GetDetectedName(k) : list.GetCustomizedName(k - list.GetDetectedCount());
        auto* action = new QAction(QString::fromStdString(name), menu);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnCmdMsg(id); });
        menu->insertAction(anchor, action);
    }
}

void CMainFrame::OnOptions() {
    COptionsSheet sheet(105, this);
    if (sheet.exec() != QDialog::Accepted) return;
    const CAppOptions& options = GetAppOptions();
    if (GetStageEditor().HasState()) GetStageEditor().SetShowCanvasBorder(options.showCanvasBorder);
    if (CEffectBar* timeline = CEffectBar::Find()) timeline->GetTimeline()->OnOptionsChanged();
    update();
    // findChildren goes down the whole tree, so widgets deep inside the panels are redrawn under
    // the new options too.
    for (QWidget* child : findChildren<QWidget*>()) child->update();
}

bool CMainFrame::ShowHelpTopic(const std::string& page) {
    const HelpTopicParts topic = SplitHelpTopic(page);
    const std::filesystem::path help = GetProgramDataPath("help");
    // A topic with no page of its own opens the index. lexically_normal tidies the path as text,
    // without asking the disk.
    const std::filesystem::path file = (help / (topic.page.empty() ? "index.htm" : topic.page)).lexically_normal();
    // The page opens at its anchor: the browser scrolls to the part asked for.
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    if (!topic.anchor.empty()) url.setFragment(QString::fromStdString(topic.anchor));
    // The message says which file is missing, or which one nothing opened.
    std::string missing;
    std::error_code ec;
    // This form reports errors through ec instead of throwing, so a folder that cannot be read
    // simply counts as a missing page.
    if (!std::filesystem::is_regular_file(file, ec))
        missing = "The help page " + file.string() + " is not installed.";
    else if (!QDesktopServices::openUrl(url))
        missing = "No program could open the help page " + file.string() + ".";
    if (!missing.empty()) {
        ShowMessage(LoadStringId(103) + "\n" + missing, MessageBoxType::Information);
        return false;
    }
    return true;
}

namespace {

// The help id of a dialog ("helpId", 0 without one): that of the page holding
// the focus, else of the page its tabs or wizard show, else its own.
int DialogHelpId(QWidget* focus, QWidget* dialog) {
    // Walks from the focused widget up to the dialog but not onto it, so the innermost page with
    // an id wins. A null focus skips the loop and leaves the answer to the pages shown.
    for (QWidget* widget = focus; widget && widget != dialog; widget = widget->parentWidget())
        if (widget->property("helpId").isValid()) return widget->property("helpId").toInt();
    // A tab widget shows its pages in a stack too.
    for (QStackedWidget* pages : dialog->findChildren<QStackedWidget*>()) {
        QWidget* page = pages->currentWidget();
        if (page && page->property("helpId").isValid()) return page->property("helpId").toInt();
    }
    // A dialog without the property gives an invalid value, which toInt turns into 0.
    return dialog->property("helpId").toInt();
}

}  // namespace

QString CMainFrame::FocusedHelpTopic() const {
    QWidget* focus = QApplication::focusWidget();
    FocusKind kind = FocusKind::None;
    // Climbs from the focused widget, and the first ancestor it recognises decides. Apart from
    // dialogs the match is by object name, so renaming one of these objects silently loses its
    // help page.
    for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        QString name = widget->objectName();
        // A window inside a tab of the resource panel asks the tab for the
        // topic of the focused control; the tab itself has its own page.
        if (name == QLatin1String("CCommonTabWnd") || name == QLatin1String("CCompTabWnd")) {
            const bool common = name == QLatin1String("CCommonTabWnd");
            // With the keyboard on the tab itself the topic stays empty, and the tab's own page is
            // used. The same happens when the tab has no topic for the focused control.
            std::string topic = focus == widget ? std::string()
                                : common       ? CCommonTabWnd::GetHelpTopic(focus)
                                               : CCompTabWnd::GetHelpTopic(focus);
            if (!topic.empty()) return QString::fromStdString(topic);
            kind = common ? FocusKind::CommonTab : FocusKind::CompTab;
            break;
        }
        if (name == QLatin1String("CDesignWnd")) { kind = FocusKind::DesignCanvas; break; }
        if (name == QLatin1String("COutputView")) { kind = FocusKind::OutputView; break; }
        if (name == QLatin1String("CSceneListWnd") || name == QLatin1String("CBkSceneListWnd")) {
            kind = FocusKind::SceneList;
            break;
        }
        if (name == QLatin1String("CEffectWnd")) { kind = FocusKind::Timeline; break; }
        if (qobject_cast<QDialog*>(widget)) {
            kind = FocusKind::Dialog;
            return QString::fromStdString(HelpTopicForFocus(kind, DialogHelpId(focus, widget)));
        }
    }
    // None is left for the case that nothing has the keyboard; a widget with no recognised
    // ancestor becomes Other.
    if (focus && kind == FocusKind::None) kind = FocusKind::Other;
    return QString::fromStdString(HelpTopicForFocus(kind));
}

void CMainFrame::OnContextHelp() { ShowHelpTopic(FocusedHelpTopic().toStdString()); }

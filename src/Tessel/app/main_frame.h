#pragma once
// CMainFrame: the program's one top-level window. Menus and the toolbar
// share one action per command id. One command table says, for each id,
// its action's text, shortcut and check box, what the command does and how
// its action follows the program's state. Every command goes through one
// dispatcher, and every action's state through one update pass, run before
// a menu opens and after the changes that can affect it (the document, its
// history, the selection, the clipboard, the tool, the panels, the skin,
// the recent files), several changes of one event making one pass.
#include <QAbstractScrollArea>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tessel/app/export_commands.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/document/document.h"
#include "Tessel/ui/dialogs/preview_dlg.h"
#include "Tessel/ui/shell/custom_toolbar.h"

class QAction;
class QDockWidget;
class QKeyEvent;
class QMenu;
class QScrollBar;
class QToolBar;
class COutputBar;
class COutputPaneSink;
class CPreviewServer;
class CProgressStatusBar;
class CTesselView;
class CAppCanvasWindows;
class CAppAddEffectHost;
class CAppSoundDialogs;
class CAppSelectEffectDialog;
class CAppEditWindows;
class CAppEffectWindows;

class CMenuEx;
class CDlgUndo;
struct CWindowServices;
class CComponentPreviewPlayer;

class CMainFrame : public QMainWindow, public IDocumentPrompts, public IExportHost {
    Q_OBJECT
public:
    // Opens an address or file with the desktop's default program.
    bool OpenUrl(const QString& url);
    // The services the window lends its controls (colour popup, font preview
    // and the like); null lends none. They outlive the window.
    explicit CMainFrame(const CWindowServices* services = nullptr);
    ~CMainFrame() override;

    // The action of a command id (null for an unknown id).
    QAction* GetAction(int id) const;
    // Runs the update pass over every action, the effect toolbar's buttons
    // and the title.
    void UpdateActions();
    // Asks for one update pass once the current event is done; more asks
    // before it runs make no more passes.
    void ScheduleActionUpdate();
    bool IsActionUpdatePending() const { return m_updatePending; }
    // The dispatcher: true when someone handled the command. The command's
    // action is brought up to date first (a disabled command does nothing)
    // and every action after it.
    bool OnCmdMsg(int id);
    // The title: "Vandrel Tavisto - [path]*".
    void OnUpdateFrameTitle();
    bool OpenDocumentFile(const std::string& path);
    bool NewDocument();
    // False when a part of the frame could not be made.
    bool IsCreated() const { return m_created; }
    // The frame's DestroyWindow: the panels' state and the preview window.
    void DestroyFrame();

    CCustomToolBar* GetToolBar() const { return m_toolBar; }
    // The drop-down of the Undo and Redo arrows, made on first use and kept
    // hidden between uses.
    CDlgUndo& GetDlgUndo();
    // The arrow of Undo (redo false) or Redo under `button`: the history
    // listed newest first; the steps the user picks are undone or redone at
    // once, one document notification.
    void OnUndoRedoDropDown(bool redo, QWidget* button);
    // Undoes or redoes up to `steps` commands of the history in force.
    void RunHistorySteps(bool redo, int steps);
    COutputBar* GetOutputBar() const { return m_outputBar; }
    CTesselView* GetView() const { return m_view; }
    CPreviewServer* GetPreviewServer() const { return m_server.get(); }
    CProgressStatusBar* GetStatusBar() const { return m_statusBar; }
    // The undo history in force: the stage editor's while it holds the
    // document's stage, else the frame's own.
    CCommandManager& GetCommandManager();
    CTesselDoc* GetDocument() const { return m_document.get(); }
    QDockWidget* GetPanel(int id) const;
    // The stage editor's current tool; -1 while it holds no document.
    int GetCurrentTool() const;
    int GetRectangleShape() const { return m_rectangleShape; }
    // The files previews made; deleted when the frame goes.
    const std::vector<std::string>& GetTemporaryFiles() const { return m_temporaryFiles; }
    CPreviewDlg* GetPreviewDlg() const { return m_preview; }
    // What the last preview in a player asked the desktop to open.
    const QString& GetLastOpenedUrl() const { return m_lastOpenedUrl; }
    // Opens addresses with the desktop; tests put a recorder here.
    using UrlOpener = std::function<bool(const QString& url)>;
    void SetUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    // Starts a browser program with the page; tests put a recorder here.
    using BrowserStarter = std::function<bool(const std::string& program, const QString& page)>;
    void SetBrowserStarter(BrowserStarter starter) { m_startBrowser = std::move(starter); }

    // The design canvas's dialogs and program start.
    CAppCanvasWindows* GetCanvasWindows() const { return m_canvasWindows.get(); }
    // IDocumentPrompts.
    Answer AskSaveChanges(const std::string& name) override;
    Answer AskOkCancel(const std::string& text) override;
    std::optional<std::string> ChooseSavePath(const std::string& currentPath) override;
    // The focused field finishes its edit, then the stage tool is
    // deactivated: a text being typed on the stage becomes one step of the
    // history. What every save, export, preview, publish and the question
    // before closing do first.
    void CommitPendingEdits() override;
    // The field the user types in commits what is typed; the stage tool
    // goes on.
    void CommitFocusedEdit();
    // The stage takes the movie's size, background colour and the border
    // option, and shows centred at 100 %.
    void ResetDocumentView() override;
    // IExportHost.
    std::optional<Choice> ChooseExportPath(const std::string& initialName) override;
    bool ExportSwf(const std::string& path, bool compress, bool preview) override;
    void ExportGif(const std::string& path) override;
    void ExportAvi(const std::string& path) override;
    bool PreviewWindowExists() override { return m_preview != nullptr; }
    void DestroyPreviewWindow() override;
    void ShowPreviewWindow(const std::string& path) override;

    // 147: the movie in the desktop's player (through the loopback page).
    void OnPreviewInPlayer();
    // 34001..34099: the movie in the browser of that entry of the list.
    void OnPreviewInBrowser(int command);
    // Puts the browser entries after the Default Player item of the menu.
    void UpdateBrowserItems(QMenu* menu);
    // 267: the Options sheet; after OK the windows repaint.
    void OnOptions();
    // F1.
    void OnContextHelp();
    // The help page of the window that has the focus.
    QString FocusedHelpTopic() const;
    // Repaints the menu bar and the toolbar in the current skin's colours.
    void OnChangeSkin();
    static bool ShowHelpTopic(const std::string& page);

    // Ctrl+Z and Ctrl+Y go to a focused text field that can undo or redo;
    // otherwise the frame's Undo and Redo take them. The frame's other
    // Ctrl+letter commands go first in its single-line fields
    // (FrameCommandKeyInField).
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool FrameCommandKeyInField(QObject* watched, const QKeyEvent& key) const;

    // The window the edit commands act on: the one that has the keyboard,
    // or, while the menu bar or a menu holds it for the user to walk the
    // menus by keys (Alt, or a menu opened by its Alt key), the one they
    // took it from. So the Edit menu opened from the keyboard offers what
    // the mouse-opened one does.
    QWidget* GetCommandFocusWidget() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The docked panels give up room so that the view keeps the larger share.
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // One row of the command table.
    struct CommandRow {
        int id = 0;
        QString text;
        QKeySequence shortcut;
        bool checkable = false;
        // Runs the command: true when it was handled.
        std::function<bool()> run;
        // Sets the action's enabled and checked states (and tip).
        std::function<void(QAction*)> update;
        QAction* action = nullptr;
    };
    // Makes the row's action and enters the row in the table.
    QAction* AddCommand(CommandRow row);
    QMenu* AddMenu(QMenu* parent, const QString& title);
    void AddItems(QMenu* menu, std::initializer_list<int> ids);
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    // False when a panel could not be made.
    bool CreatePanels();
    void RestorePlacement();
    void SavePlacement();
    // Hears of the changes that can change an action's state.
    void WatchChanges();
    // Notes which window the menus took the keyboard from, then asks for an
    // update pass.
    void OnFocusChanged(QWidget* old, QWidget* now);
    void UpdateRecentFiles(QMenu* menu);
    void TogglePanel(int id);
    void SetTool(int tool);
    bool RunCommand(int id);
    // The document's edit, insert and element-file handlers: true when one
    // of them has the id (and there is a document).
    bool RunDocumentHandler(int id);
    void OnTestImport();
    void OnPublish();
    // Exports the preview movie and its page; the page's address, or empty
    // after reporting why not.
    QString PreparePreviewPage();

    std::unique_ptr<CAppEditWindows> m_editWindows;
    std::unique_ptr<CAppEffectWindows> m_effectWindows;
    std::unique_ptr<CAppCanvasWindows> m_canvasWindows;
    std::unique_ptr<CAppAddEffectHost> m_addEffectHost;
    std::unique_ptr<CAppSoundDialogs> m_soundDialogs;
    std::unique_ptr<CAppSelectEffectDialog> m_selectEffectDialog;
    std::unique_ptr<CTesselDoc> m_document;
    CCommandManager m_commands;
    std::unique_ptr<CPreviewServer> m_server;
    // Draws the components' stage pictures; none without the player.
    std::unique_ptr<CComponentPreviewPlayer> m_componentPreviews;
    std::unique_ptr<CMenuEx> m_menuStyle;
    std::unique_ptr<class IPropertiesContext> m_propertiesContext;
    std::map<int, CommandRow> m_commandTable;
    std::vector<QMenu*> m_recentMenus;
    CCustomToolBar* m_toolBar = nullptr;
    CDlgUndo* m_dlgUndo = nullptr;
    CProgressStatusBar* m_statusBar = nullptr;
    CTesselView* m_view = nullptr;
    COutputBar* m_outputBar = nullptr;
    COutputPaneSink* m_outputSink = nullptr;
    std::map<int, QDockWidget*> m_panels;
    QPointer<CPreviewDlg> m_preview;
    // The window that had the keyboard before the menus took it; null while
    // they do not hold it.
    QPointer<QWidget> m_focusBeforeMenus;
    std::vector<std::string> m_temporaryFiles;
    QString m_lastOpenedUrl;
    UrlOpener m_openUrl;
    BrowserStarter m_startBrowser;
    CScopedSignalListener m_skinListener;
    std::vector<std::unique_ptr<CScopedSignalListener>> m_changeListeners;
    std::vector<QMetaObject::Connection> m_changeConnections;
    bool m_updatePending = false;
    int m_rectangleShape = 0;
    bool m_destroyed = false;
    bool m_created = false;
};

// The frame of the program, null before it is made.
CMainFrame* GetMainFrame();
// The frame's single panels and windows; null while there is no frame (or
// no preview window).
CProgressStatusBar* GetProgressStatusBar();
QDockWidget* GetSceneListBar();
QWidget* GetDlgDesignOption();
CPreviewDlg* GetPreviewDlg();

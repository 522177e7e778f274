#pragma once
// The Scenes panel: two film strips of scene thumbnails (CSceneListWnd for
// the movie's scenes, CBkSceneListWnd for its background scenes) under the
// tabs "Main" and "Auxiliary", with the scene commands, drag and drop and
// renaming in place. Every change of the movie is an undoable command of
// the stage editor's command manager; the insert and remove commands keep
// the lists in step through the edit windows, other changes arrive as named
// notifications.
#include <QBasicTimer>
#include <QImage>
#include <QPoint>

#include <cstdint>
#include <memory>
#include <string>

#include "QuorvelPages/flex_list.h"
#include "Tessel/ui/controls/ebitmap_btn.h"
#include "Tessel/ui/panels/sizing_bar.h"

class CKeyNotifyEdit;
class CMovie;
class CScopedSignalListener;
class CSceneBase;
class CTabCtrlEx;
class QPainter;
class QToolBar;
class QToolButton;

// ------------------------------------------------------------ the rules

// The perforated border of a list W pixels wide.
int SceneFilmMargin(int width);
int ScenePerforationSize(int width);
// The thumbnail height for a usable width: movie height x avail / movie
// width, at least 1 and at most 300.
int SceneThumbnailHeight(std::int32_t movieWidth, std::int32_t movieHeight, int avail);
// "Scene n" (background: "AuxScene n") with the first n from 1 that no scene
// of that kind has, ignoring case.
std::string MakeNewSceneName(const CMovie& movie, bool background);
// The tip of a scene: its name, first frame and duration.
std::string FormatSceneTip(const CMovie& movie, const CSceneBase& scene);

enum class SceneRenameCheck {
    kNothing,    // empty, or the same text (case-sensitive)
    kDuplicate,  // another scene of the kind has the name, ignoring case
    kRename,
};
SceneRenameCheck CheckSceneRename(const CMovie& movie, const CSceneBase& scene, const std::string& text);

// Where a drag from index `from` dropped at item `item` (before it or after
// it) moves the scene: -1 when nothing would change, else the new index.
int SceneMoveTarget(int from, int item, bool before);

// ------------------------------------------------------------ the lists

class CSceneListWnd : public CFlexListCtrl {
    Q_OBJECT
public:
    // Command ids of the lists.
    static constexpr int kNewScene = 33209, kInsertScene = 33211, kMoveUp = 33212, kMoveDown = 33213,
                         kDuplicate = 33403, kCut = 33402, kCopy = 33404, kPaste = 33405, kDelete = 33406,
                         kRename = 33208;

    explicit CSceneListWnd(QWidget* parent = nullptr) : CSceneListWnd(parent, false) {}
    ~CSceneListWnd() override;

    bool IsBackgroundList() const { return m_background; }
    void InsertScene(int index, CSceneBase* scene);
    // Takes the item out (the remove and undone insert commands).
    void RemoveScene(int index);
    int FindScene(const CSceneBase* scene) const;
    CSceneBase* GetScene(int index) const;
    CSceneBase* GetSelectedScene() const;

    // The commands; false when they are not available or fail.
    bool OnInsertNewScene();
    bool OnInsertScene();
    bool OnMoveUp();
    bool OnMoveDown();
    bool OnDuplicateScene();
    void OnRename() { BeginRename(); }
    bool IsCommandEnabled(int id) const;
    bool RunCommand(int id);

    // Ends a drag from the item `from` at the drop item (copying when asked).
    bool DropScene(int from, int item, bool before, bool copy);

    void BeginRename();
    // Commit or cancel; a commit of a name in use keeps the box open.
    void EndRename(bool commit);
    bool IsRenaming() const { return m_renameItem >= 0; }
    CKeyNotifyEdit* GetRenameBox() const { return m_renameBox; }

    // The notification targets.
    virtual void OnMainMovieChanged();
    virtual void OnMoviePropertiesChanged(std::intptr_t argument);
    virtual void OnCurrentSceneChanged();
    virtual void OnCurrentSceneModified();

    void UpdateItemSize();
    int GetFilmMargin() const { return m_filmMargin; }
    // The item's cached thumbnail (null before its first paint).
    const QImage* GetThumbnail(int index) const;
    void DropThumbnails();
    QRect GetLabelRect(int index) const;
    CEBitmapBtn* GetAddButton() const { return m_addButton; }
    // The drop item and side for a pointer at y.
    bool FindDropPosition(int y, int& item, bool& before) const;
    // An item is named by its scene's name; the tip describes it.
    QString GetItemName(int index) override;

signals:
    // A command ran or the items changed: enabled states may differ.
    void commandDone();

protected:
    CSceneListWnd(QWidget* parent, bool background);

    void DrawItem(QPainter& painter, int index, const QRect& cell) override;
    void OnDeleteItem(int index) override;
    bool GetItemTip(int index, QString& text) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Record;
    bool InsertNew(int index, bool scrollAfter);
    bool MoveTo(int from, int to);
    bool Execute(std::unique_ptr<class CCommand> command);
    QImage RenderThumbnail(const CSceneBase& scene, const QSize& area) const;
    void PlaceButtons();

    // The items' scenes belong to the movie of this serial; once the
    // document's movie is another (or gone) they are not touched until the
    // list is refilled.
    bool HoldsDocumentScenes() const;

    bool m_background;
    std::uint64_t m_movieSerial = 0;  // 0: no movie
    int m_filmMargin = 10;
    CEBitmapBtn* m_addButton = nullptr;
    CEBitmapBtn* m_upButton = nullptr;
    CEBitmapBtn* m_downButton = nullptr;
    CKeyNotifyEdit* m_renameBox = nullptr;
    int m_renameCandidate = -1;
    int m_renameItem = -1;
    int m_renameWaiting = -1;
    bool m_endingRename = false;
    int m_scrollDirection = 0;
    QBasicTimer m_renameTimer;
    QBasicTimer m_scrollTimer;
    // The drag: the pressed item, where, and the marker shown.
    int m_dragItem = -1;
    bool m_dragging = false;
    QPoint m_pressPoint;
    int m_markerItem = -1;
    bool m_markerBefore = false;
    std::unique_ptr<CScopedSignalListener> m_listeners[4];
};

class CBkSceneListWnd : public CSceneListWnd {
    Q_OBJECT
public:
    explicit CBkSceneListWnd(QWidget* parent = nullptr) : CSceneListWnd(parent, true) {}
};

// The live lists, null when the panel is not there.
CSceneListWnd* GetSceneListWnd();
CBkSceneListWnd* GetBkSceneListWnd();
// The list of an edit-window kind (1 scenes, 0 background scenes).
CSceneListWnd* GetSceneListOfKind(std::int32_t kind);

// ------------------------------------------------------------ the panel

class CScenePanelWnd : public CTabPanelWnd {
    Q_OBJECT
public:
    explicit CScenePanelWnd(QWidget* parent = nullptr);
    ~CScenePanelWnd() override;

    // 0 the scenes, 1 the background scenes; nothing when out of range or
    // current.
    void SelectTab(int index);
    int GetCurrentTab() const;
    CSceneListWnd* GetCurrentList() const;
    CSceneListWnd* GetList(int tab) const { return tab == 1 ? m_lists[1] : m_lists[0]; }
    CTabCtrlEx* GetTabCtrl() const { return m_tabs; }
    CEBitmapBtn* GetMaskDisplayButton() const { return m_maskDisplay; }
    void OnToggleMaskDisplay();
    void OnTabChanged(int index);
    QToolBar* GetToolBar() const { return m_toolBar; }
    // Enables the toolbar's commands for the current list.
    void UpdateCommands();

    void RecalcLayout() override;

    // The toolbar's buttons: 23 x 22 pixels, each showing cell b (16 x 16)
    // of the picture strip 590, or of 624 while disabled; magenta is
    // see-through.
    static constexpr int kToolButtonWidth = 23;
    static constexpr int kToolButtonHeight = 22;
    static constexpr int kToolImageSide = 16;
    static constexpr QRgb kToolKey = 0xFF00FF;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Paints the toolbar and its buttons.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnListNotify(CSceneListWnd* list, int code);
    // The button's place on the toolbar (0 Add ... 4 Move Down), -1 for
    // any other widget.
    int ToolButtonIndex(const QObject* widget) const;
    // Disabled: the picture of the disabled strip one pixel above the
    // middle; pressed: the pressed background (572) stretched over the
    // button and the picture one pixel right of the middle; otherwise the
    // picture one pixel above the middle, over the hot background (639)
    // while the pointer is over the button.
    void DrawToolButton(QPainter& painter, const QToolButton& button, int index) const;

    CSceneListWnd* m_lists[2] = {nullptr, nullptr};
    CTabCtrlEx* m_tabs = nullptr;
    CEBitmapBtn* m_maskDisplay = nullptr;
    QToolBar* m_toolBar = nullptr;
    QImage m_toolStrips[2];  // enabled, disabled
    QImage m_toolBacks[2];   // hot, pressed
    std::unique_ptr<CScopedSignalListener> m_listeners[3];
};

CScenePanelWnd* GetScenePanelWnd();

#pragma once
// CResourceThumbListCtrl: resource items as a grid of thumbnails with a
// label under each: the files of a folder, a given list of files, or the
// document's library elements, restricted to a kind mask. Its context menu
// adds to the scene, plays sounds, copies, deletes, renames, explores and
// shows properties; a press and release on a file applies it to the
// selected stage object, a press and move drags it as a file URL. Views
// stay consistent through the "DeleteFile" and "MoveFile" notifications.
//
// The rules without windows (tip and size texts, the fit of a picture,
// the rename checks, the menu's entries) are plain functions below.
#include <QPoint>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QuorvelPages/flex_list.h"

class CElement;
class CResourceItemInfo;
class CResourceThumbListCtrl;
class CScopedSignalListener;
class QMenu;
class QMimeData;

// The label name of an item: the element's name or the file's name with its
// extension.
std::string ResourceItemName(const CResourceItemInfo& item);

// What a view does with "Add to Scene" and a press-apply.
class CResourceItemHandler {
public:
    virtual ~CResourceItemHandler() = default;
    virtual void OnItemAction(int index, CResourceThumbListCtrl* view) = 0;
    // A press and release on a file: apply it to the selected stage object.
    virtual void OnApplyFile(const std::string& /*path*/) {}
};

// The size text of the pages: "" for 0, "%d bytes" below 1024, else
// "%.1f KB".
QString FormatResourceSize(std::uint64_t bytes);
// "%d:%02d:%02d" of the truncated duration.
QString FormatResourceDuration(double seconds);
// The fit of a w x h picture into a W x H rectangle: kept when it fits,
// else scaled down keeping its proportions (each side at least 1), centred.
QRect FitResourcePicture(int w, int h, const QRect& area);
// The tip of an item from what it knows.
QString BuildResourceTip(int kind, const QString& name, bool details, int width, int height, std::uint64_t bytes,
                         double duration, const std::string& comment);

// The context menu's commands.
enum ResourceMenuCommand : int {
    kCmdAddToScene = 33340,
    kCmdPlaySound = 33283,
    kCmdCopy = 33284,
    kCmdDelete = 33285,
    kCmdRename = 33286,
    kCmdExplore = 33287,
    kCmdProperties = 33288,
};
// The commands the menu offers, in order (0 stands for a separator):
// elements have no Copy, Delete or Explore, only sounds play, and without
// drag-and-apply there is no Add to Scene.
std::vector<int> ResourceMenuEntries(bool element, int kind, bool dragAndApply);

// Why a rename is refused.
enum class RenameCheck { kOk, kUnchanged, kInvalidName, kExtensionChanged, kTargetExists };
// Checks a new file name (trimmed of white space) for the file at oldPath;
// kOk sets newPath in the same folder. Names compare exactly, case included.
RenameCheck CheckResourceRename(const std::string& oldPath, const std::string& newName, std::string& newPath);
// Renames without ever replacing a file: kTargetExists when the new path is
// taken; on success fires "MoveFile". errorText tells a system failure.
RenameCheck RenameResourceFile(const std::string& oldPath, const std::string& newName, std::string* errorText);
// Renames a library element as one undoable step; false when unchanged.
bool RenameResourceElement(CElement* element, const std::string& newName);

// Asks the desktop's file manager (org.freedesktop.FileManager1 on the
// session bus) to show a file selected in its folder, or a folder; false
// when no file manager answered. The path travels as one URI argument,
// never inside a command line.
bool ShowInFileManager(const std::string& path, bool selectFile);
// Opens the desktop's file manager on a file (selected in its folder) or a
// folder: ShowInFileManager, else the folder's URL.
void ExploreResourcePath(const std::string& path, bool selectFile);

class CResourceThumbListCtrl : public CFlexListCtrl {
    Q_OBJECT
public:
    explicit CResourceThumbListCtrl(int kindMask, QWidget* parent = nullptr, int id = 1);
    ~CResourceThumbListCtrl() override;

    void LoadFolder(const std::string& folder);
    void LoadFiles(const std::vector<std::string>& paths);
    void LoadLibraryElements();
    CResourceItemInfo* GetItem(int index) const { return static_cast<CResourceItemInfo*>(GetItemData(index)); }
    // The label under an item: the name, or an element's kind placeholder.
    QString GetItemLabel(int index) const;
    // Assistive tools read an item by its label (by its tip's first line
    // where the label is blank); the tip describes it.
    QString GetItemName(int index) override;
    // The files shown, in order.
    std::vector<std::string> GetFiles() const;

    void SetItemHandler(CResourceItemHandler* handler) { m_handler = handler; }
    void SetDragAndApply(bool enable) { m_dragAndApply = enable; }
    bool GetDragAndApply() const { return m_dragAndApply; }
    void SetLabelHighlight(bool on) { m_labelHighlight = on; }
    void SetTextColors(const QColor& normal, const QColor& selected);
    void SetThumbBackground(const QColor& color);
    // Frees every thumbnail (after a change of colours).
    void ResetThumbnails();

    // The menu of the single selected item (null without one); the caller
    // runs it. Each action's data is its command.
    QMenu* CreateContextMenu(QWidget* parent);
    // Runs a command on the single selected item.
    void OnCommand(int command);

    // The notifications' work.
    void OnFileDeleted(const std::string& path);
    void OnFileMoved(const std::string& oldPath, const std::string& newPath);

    // What a drag of the item carries: its file's URL (null without the
    // item). The caller owns it.
    QMimeData* MakeDragData(int index) const;
    // Whether a press at this point and a release at that one apply the
    // file rather than drag it (within the drag distance).
    static bool IsApplyGesture(QPoint press, QPoint release);
    // Scroll ranges wait while a loader appends its items.
    void UpdateScrollBars() override;

Q_SIGNALS:
    // A press-release drag began with these files (tests watch it).
    void dragStarted(const QStringList& paths);

protected:
    void DrawItem(QPainter& painter, int index, const QRect& cell) override;
    void OnDeleteItem(int index) override;
    bool GetItemTip(int index, QString& text) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Append(CResourceItemInfo* item);
    void BeginLoad();
    void EndLoad();
    int SingleFileItem() const;
    void StartDrag(int index);

    int m_kindMask;
    CResourceItemHandler* m_handler = nullptr;
    bool m_dragAndApply = false;
    bool m_labelHighlight = false;
    QColor m_normalText, m_selectedText, m_thumbBack, m_selectedBack;
    int m_loading = 0;
    int m_pressItem = -1;
    QPoint m_pressPoint;
    std::unique_ptr<CScopedSignalListener> m_deleted, m_moved;
};

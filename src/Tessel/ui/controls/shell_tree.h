#pragma once
// CShellTreeCtrl: a folder tree over the file system, filled on demand as
// the user expands items. Its namespace starts at the Desktop folder (from
// QStandardPaths) followed by the file system's root "/" ("My Computer");
// items show the folders' own names and the desktop's icons
// (QFileIconProvider); symbolic links stand for shortcuts. It selects the
// item of a path (inserting what is missing on the way) and tells the path
// of its selection. Subclasses choose which entries become items
// (AcceptItem) and what a refresh shows.
#include <QWidget>

#include <string>

class QStandardItem;
class QStandardItemModel;
class QTreeView;

// The answer of AcceptItem: zero refuses the entry.
enum : int {
    kShellAccepted = 0x1,
    // The item gets an expand button.
    kShellHasSubfolder = 0x2,
};

// Item data roles of the tree's model.
enum ShellItemRole : int {
    kShellPathRole = 0x0100 + 1,   // the entry's path ("" for items without one)
    kShellRootRole = 0x0100 + 2,   // root kind (subclasses)
    kShellSwfRole = 0x0100 + 3,    // an SWF file
    kShellListedRole = 0x0100 + 4, // expanded once: its children are listed
    kShellIsRootRole = 0x0100 + 5, // a top-level item
    kShellRecordRole = 0x0100 + 6, // the item stands for a namespace entry
};

// Whether the path's extension is ".swf" regardless of case; a separator
// met before a "." means there is none.
bool IsSwfFileName(const std::string& path);
// Whether the folder holds a folder (entries starting with "." do not count).
bool FolderHasSubfolder(const std::string& folder);
// Whether the folder directly holds an SWF file.
bool FolderContainsSwf(const std::string& folder);
// The target of a symbolic link (made absolute against the link's folder);
// false when the path is no link or cannot be read.
bool ResolveShortcut(const std::string& link, std::string& target);
// The Desktop folder: the desktop location when it exists, else the home
// folder.
std::string GetDesktopFolder();
// The user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents) when it
// exists, else the home folder, where a desktop without one keeps them.
std::string GetDocumentsFolder();

class CShellTreeCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CShellTreeCtrl(QWidget* parent = nullptr);
    ~CShellTreeCtrl() override;

    QTreeView* GetView() const { return m_view; }
    QStandardItemModel* GetModel() const { return m_model; }

    // Rebuilds the tree: the Desktop and "/" roots.
    virtual void Refresh();
    // Selects the first root.
    virtual void SelectRoot();
    // Which entry becomes an item: kShellAccepted (| kShellHasSubfolder),
    // or 0. The base takes folders, giving an expand button to those that
    // hold folders.
    virtual int AcceptItem(const std::string& path);
    // Called before the tree is emptied.
    virtual void OnBeforeClear() {}
    // An item is about to expand: lists its children once.
    virtual void OnItemExpanding(QStandardItem* item);

    // Lists the accepted entries of the folder under the parent item,
    // folders first, each group sorted by name.
    void InsertChildren(const std::string& folder, QStandardItem* parent);
    // One item for a namespace entry under parent (a root when null).
    QStandardItem* InsertEntry(QStandardItem* parent, const std::string& path, const QString& text, bool expandable);
    // Appends a text root without entry.
    QStandardItem* InsertTextRoot(const QString& text);
    void DeleteChildren(QStandardItem* item);

    // The item of a path, expanding and inserting on the way; null when the
    // path is not below a root.
    QStandardItem* FindItemByPath(const std::string& path);
    QStandardItem* SelectPath(const std::string& path);
    // The selection's path; a link gives its target. False without a
    // selected entry.
    bool GetSelectedPath(std::string& path) const;

    QStandardItem* GetSelectedItem() const;
    void SelectItem(QStandardItem* item);
    void ClearSelection();
    // Expands the item in the view (listing its children first).
    void ExpandItem(QStandardItem* item);
    // Lists the item's children without expanding it in the view.
    void Expand(QStandardItem* item) { OnItemExpanding(item); }

    static std::string ItemPath(const QStandardItem* item);
    static bool HasRecord(const QStandardItem* item);

signals:
    void selectionChanged(QStandardItem* item);

protected:
    // Searches the path below start, whose entry is the folder startPath.
    QStandardItem* FindBelow(QStandardItem* start, const std::string& startPath, const std::string& path);
    void InsertNamespace(QStandardItem* parent);
    QIcon IconFor(const std::string& path) const;

    QTreeView* m_view;
    QStandardItemModel* m_model;
};

#pragma once
// CResourceExplorerWnd: browsing for a resource. A row of navigation
// buttons, a folder tree on one side and on the other the thumbnail view
// of the selected folder, or the movie player for an SWF file; a "Stock
// Resources" root lists the document's library. It keeps a back/forward
// history of visited folders, remembers per host the last folder and the
// splitter position, and opens the desktop's file manager on a folder.
// The replace-resource dialog hosts it.
#include <QWidget>

#include <deque>
#include <memory>
#include <string>

#include "Tessel/ui/panels/splitter_tracker.h"

class CResExplorerTreeCtrl;
class CResourceThumbListCtrl;
class CResourceItemInfo;
class IFlashPlayer;
class QMenu;
class QStandardItem;
class QToolButton;

// The visited folders: pushing drops every entry after the current one.
template <class T>
class CNavigationHistory {
public:
    void Push(T entry) {
        while (m_current >= 0 && m_current + 1 < static_cast<int>(m_entries.size())) m_entries.pop_back();
        m_entries.push_back(std::move(entry));
        ++m_current;
    }
    bool CanBack() const { return m_current > 0; }
    bool CanForward() const { return m_current >= 0 && m_current + 1 < static_cast<int>(m_entries.size()); }
    const T* Back() { return CanBack() ? &m_entries[static_cast<std::size_t>(--m_current)] : nullptr; }
    const T* Forward() { return CanForward() ? &m_entries[static_cast<std::size_t>(++m_current)] : nullptr; }
    void Clear() {
        m_entries.clear();
        m_current = -1;
    }
    int GetCurrent() const { return m_current; }
    int GetSize() const { return static_cast<int>(m_entries.size()); }

private:
    std::deque<T> m_entries;
    int m_current = -1;
};

// The splitter fraction read from the profile, kept within 0.1 .. 0.9.
double ClampSplitterFraction(double fraction);
// Where the bar starts for the fraction of the usable extent (the extent
// less the bar's 5 pixels) from low.
int SplitterBarPosition(int low, int usable, double fraction);

class CResourceExplorerWnd : public QWidget {
    Q_OBJECT
public:
    // kindMask: what the view shows; sideBySide: tree left and view right
    // (else tree above); stock: the "Stock Resources" root and button.
    CResourceExplorerWnd(int kindMask, bool sideBySide, bool stock, QWidget* parent = nullptr);
    ~CResourceExplorerWnd() override;

    // The profile section of the host; set before the window shows.
    std::string profileSection = "ResourceExplorer";
    // The home folder, also a root of the tree of its own (so its kind's
    // stock folders show alone, not among the folders around them).
    void SetHomeFolder(const std::string& path);
    const std::string& GetHomeFolder() const { return m_home; }
    // The view's single selected item, or null.
    CResourceItemInfo* GetSelectedItem() const;
    void EnsureSelectionVisible();

    CResExplorerTreeCtrl* GetTree() const { return m_tree; }
    CResourceThumbListCtrl* GetView() const { return m_view; }
    QToolButton* GetButton(int id) const;
    const std::string& GetCurrentFolder() const { return m_folder; }
    const std::string& GetCurrentSwf() const { return m_swf; }
    double GetSplitterFraction() const { return m_fraction; }
    QRect GetTreeRect() const { return m_treeRect; }
    QRect GetViewRect() const { return m_viewRect; }
    QRect GetBarRect() const;

    void OnBack();
    void OnForward();
    void OnParent();
    void OnHome();
    void OnStock();
    void Refresh();
    void OnExplore();
    // The Goto menu ("&Home Directory", "&Stock Resources", "&Desktop",
    // "My Doc&uments", "My Com&puter", "&Network Place").
    QMenu* CreateGotoMenu(QWidget* parent);
    bool CanBack() const { return m_history.CanBack(); }
    bool CanForward() const { return m_history.CanForward(); }
    void SaveLastDir();
    void RestoreLastDir();
    // Lays the tree, the bar and the view out; fromDrag takes the fraction
    // from where the bar was dragged to.
    void RecalcLayout(bool fromDrag);
    // Moves the bar to x (or y) as a drag ending there does.
    void MoveSplitter(int position);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnTreeSelChanged(QStandardItem* item);
    void ShowFolder(const std::string& path);
    void ShowLibrary();
    void PreviewSwf(const std::string& path);
    void PushHistory();
    void SelectFromHistory(const std::string* path);
    void UpdateNavButtons();
    QStandardItem* StockRoot() const;

    int m_kindMask;
    bool m_sideBySide;
    bool m_stock;
    bool m_initialised = false;
    std::string m_home, m_folder, m_swf;
    double m_fraction = 0.5;
    // Entries are paths; "" stands for the stock root.
    CNavigationHistory<std::string> m_history;
    int m_navigating = 0;
    std::unique_ptr<CSplitterTracker> m_tracker;
    QRect m_treeRect, m_viewRect;
    CResExplorerTreeCtrl* m_tree;
    CResourceThumbListCtrl* m_view;
    IFlashPlayer* m_player = nullptr;
    QToolButton* m_buttons[7] = {};
};

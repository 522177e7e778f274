#pragma once
// The resource panel: the dock bar "Category" (CCategoryBar) holding the
// explore panel (CExploreResWnd), whose tabs switch between the resource
// tab (CCommonTabWnd: search, folder drop-down, file list, movie preview,
// web site link) and the components panel.
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "Tessel/ui/resource_search.h"
#include "Tessel/ui/sizing_bar.h"
#include "Tessel/ui/tran_wnd_res_tree.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QStandardItem;
class QStandardItemModel;
class CTabCtrlEx;
class QToolButton;
class QTreeView;
class IFlashPlayer;
class CScopedSignalListener;

// The folder tree's roots, by kind.
enum ResourceRootKind : int { kRootDefault = 0, kRootLocal = 1, kRootWebSite = 2 };

// The folder tree of the drop-down: roots "Default" (the stock resource
// folder), "Local" (the file system) and "Web Site"; folders and SWF files
// below them, listed when expanded.
class CResourceFolderTree : public QWidget {
    Q_OBJECT
public:
    explicit CResourceFolderTree(QWidget* parent = nullptr);
    QTreeView* GetView() const { return m_view; }
    // Rebuilds the roots.
    void Refresh();
    QStandardItem* GetRoot(int kind) const;
    QStandardItem* GetSelectedItem() const;
    void SelectItem(QStandardItem* item);
    void ClearSelection();
    // Expands the item's children (once).
    void Expand(QStandardItem* item);
    // An SWF file's expansion: the parse dialog over the resource cache,
    // then one child per category folder; a failed or cancelled parse
    // leaves the item collapsed.
    void ExpandSwf(QStandardItem* item);
    // The item of a path below a root (expanding on the way); null when
    // it is not there.
    QStandardItem* FindByPath(const std::string& path, int rootKind);
    static std::string ItemPath(const QStandardItem* item);
    static int ItemRootKind(const QStandardItem* item);
    static bool IsSwfItem(const QStandardItem* item);
    static bool IsRoot(const QStandardItem* item);

signals:
    void selectionChanged(QStandardItem* item);

private:
    QTreeView* m_view;
    QStandardItemModel* m_model;
};

// The stock resource folder ("Resource/Default" beside the program, else
// in the installed data folder); tests point it elsewhere.
std::string GetStockResourceFolder();
void SetStockResourceFolder(const std::string& folder);

class CCommonTabWnd : public QWidget {
    Q_OBJECT
public:
    // The single resource page, made on first use; the explore panel shows
    // it and deletes it with itself, after which the next call makes another.
    static CCommonTabWnd* GetInstance();
    // Deletes the single page, if any; the next GetInstance makes another.
    static void DestroyInstance();

    explicit CCommonTabWnd(QWidget* parent = nullptr);
    ~CCommonTabWnd() override;

    CResourceFolderTree* GetFolderTree() const { return m_tree; }
    CTranWndResTree* GetDropDown() const { return m_dropDown; }
    QLineEdit* GetSearchBox() const { return m_search; }
    QToolButton* GetSearchButton() const { return m_searchButton; }
    QToolButton* GetSelectButton() const { return m_selectButton; }
    QLabel* GetFolderLabel() const { return m_label; }
    QListWidget* GetList() const { return m_list; }
    QWidget* GetWebsite() const { return m_website; }
    IFlashPlayer* GetPlayer() const { return m_player; }
    // The files the list shows, in order.
    std::vector<std::string> GetListedFiles() const;

    void Search();
    void OnFolderSelected(QStandardItem* item);
    void RefreshFolders();
    void ShowFolder(const std::string& path);
    // Lists the document's library elements whose kind is in the mask.
    void ShowLibrary();
    // Colours the search box, the folder label and the background from the
    // current skin; the program's skin changes call it.
    void OnSkinChanged();
    void ShowSearchResults(const std::vector<std::string>& paths);
    void PlaySwf(const std::string& path);
    void ShowDropDown();
    void SaveLastFolder();
    void RestoreLastFolder();
    // The help page of a child control with the focus.
    static std::string GetHelpTopic(const QWidget* focus);

signals:
    // "Add to Scene" on a listed file.
    void addToScene(const std::string& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillList(const std::vector<std::string>& paths);
    void ShowListWindows();

    QLineEdit* m_search;
    QToolButton* m_searchButton;
    QToolButton* m_selectButton;
    QLabel* m_label;
    CTranWndResTree* m_dropDown;
    CResourceFolderTree* m_tree;
    QListWidget* m_list;
    QWidget* m_website;
    IFlashPlayer* m_player = nullptr;
    QWidget* m_playerWidget = nullptr;
    bool m_saved = false;
    std::unique_ptr<CScopedSignalListener> m_skinListener;
};

// The components page of the explore panel, single like the resource page.
class CCompTabWnd : public QWidget {
    Q_OBJECT
public:
    static CCompTabWnd* GetInstance();
    static void DestroyInstance();
    explicit CCompTabWnd(QWidget* parent = nullptr);
    ~CCompTabWnd() override;
};

class CExploreResWnd : public CTabPanelWnd {
    Q_OBJECT
public:
    explicit CExploreResWnd(QWidget* parent = nullptr);
    // Destroys both pages.
    ~CExploreResWnd() override;
    CCommonTabWnd* GetResourceTab() const { return m_resource; }
    QWidget* GetComponentTab() const { return m_components; }
    CTabCtrlEx* GetTabs() const { return m_tabs; }
    void RecalcLayout() override;
    void OnTabChanged(int index);
    // "Add to Scene": the document's insert routines, set by the program.
    static void SetInserter(IResourceInserter* inserter);
    static IResourceInserter* GetInserter();
    void AddToScene(const std::string& path);
    // Brings "Resource" to the front (without notification), selects the
    // SWF file in its folder tree and expands it into its categories (the
    // parse dialog runs); false when the tree has no item for the file.
    bool BrowseSwfFile(const std::string& path);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    CTabCtrlEx* m_tabs;
    CCommonTabWnd* m_resource;
    QWidget* m_components;
};

class CCategoryBar : public CPanelCtrlBar {
    Q_OBJECT
public:
    explicit CCategoryBar(QWidget* parent = nullptr);
    ~CCategoryBar() override;
    bool IsCreated() const { return m_explore != nullptr; }
    CExploreResWnd* GetExplorePanel() const { return m_explore; }
    void LoadSizes(const std::string& prefix) override;
    void SaveSizes(const std::string& prefix) override;

private:
    CExploreResWnd* m_explore = nullptr;
};

#pragma once
// The resource panel: the dock bar "Category" (CCategoryBar) holding the
// explore panel (CExploreResWnd), whose tabs switch between the resource
// tab (CCommonTabWnd: search, folder drop-down, file list, movie preview,
// web site link) and the components panel.
#include <QTreeWidget>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "Tessel/ui/controls/key_notify_edit.h"
#include "Tessel/ui/core/resource_search.h"
#include "Tessel/ui/panels/sizing_bar.h"
#include "Tessel/ui/resources/resource_folder_tree.h"
#include "Tessel/ui/resources/tran_wnd_res_tree.h"

class QLabel;
class QMimeData;
class QLineEdit;
class CResourceThumbListCtrl;
class QStandardItem;
class QStandardItemModel;
class CTabCtrlEx;
class QToolButton;
class QTreeView;
class IFlashPlayer;
class CScopedSignalListener;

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
    CKeyNotifyEdit* GetSearchBox() const { return m_search; }
    QToolButton* GetSearchButton() const { return m_searchButton; }
    QToolButton* GetSelectButton() const { return m_selectButton; }
    QLabel* GetFolderLabel() const { return m_label; }
    CResourceThumbListCtrl* GetList() const { return m_list; }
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

    CKeyNotifyEdit* m_search;
    QToolButton* m_searchButton;
    QToolButton* m_selectButton;
    QLabel* m_label;
    CTranWndResTree* m_dropDown;
    CResourceFolderTree* m_tree;
    CResourceThumbListCtrl* m_list;
    class CPanelItemHandler;
    std::unique_ptr<CPanelItemHandler> m_handler;
    QWidget* m_website;
    IFlashPlayer* m_player = nullptr;
    QWidget* m_playerWidget = nullptr;
    bool m_saved = false;
    std::unique_ptr<CScopedSignalListener> m_skinListener;
};

// One installed component as the components panel lists it.
struct CComponentListing {
    std::string definitionPath;  // the folder's cpn.xml
    std::string tooltip;
    std::string iconPath;        // empty without an icon file
};
// The component folders below folder ("Component/Objects" of the program),
// sorted by name; a folder whose cpn.xml is missing or malformed, or whose
// implementation, src or iconFile is no plain file name, is skipped with a
// warning in warnings.
std::vector<CComponentListing> ListComponentFolders(const std::string& folder, std::vector<std::string>* warnings);
// Where components are installed; tests point it elsewhere.
std::string GetComponentObjectsFolder();
void SetComponentObjectsFolder(const std::string& folder);

// The components page: a tree "User Interface" of installed components; a
// double click places one at the centre of the canvas view, a drag carries
// its definition file's URL to the canvas.
class CComponentTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kPathRole = 0x0100 + 1;
    explicit CComponentTreeCtrl(QWidget* parent = nullptr);
    bool dragEnabled = false;
    // Inserts the selected component at the view's centre.
    void OnDblClk();
    // The drag's data for an item; null for the root.
    QMimeData* MakeDragData(QTreeWidgetItem* item) const;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
};

// The components page of the explore panel, single like the resource page.
class CCompTabWnd : public QWidget {
    Q_OBJECT
public:
    static CCompTabWnd* GetInstance();
    static void DestroyInstance();
    explicit CCompTabWnd(QWidget* parent = nullptr);
    ~CCompTabWnd() override;
    CComponentTreeCtrl* GetTree() const { return m_tree; }
    // "component/type.htm" when the tree has the focus.
    static std::string GetHelpTopic(const QWidget* focus);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CComponentTreeCtrl* m_tree;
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
    // "Add to Scene": the document's insert routines lent to the window
    // (window_services.h).
    void AddToScene(const std::string& path);
    // Brings "Resource" to the front (without notification) and expands
    // the SWF file in its folder tree into its categories (the parse dialog
    // runs); only a file that parsed becomes the selected one, the panel's
    // current movie. kNotParsed: the parse failed (and said why) or was
    // stopped; kEmpty: the movie holds nothing the panel lists; with
    // either the selection stays where it was.
    enum class SwfBrowse { kShown, kNoItem, kNotParsed, kEmpty };
    SwfBrowse BrowseSwfFile(const std::string& path);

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

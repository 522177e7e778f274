/*
 * Builds the category bar and its two pages: a resource browser with a search field, a folder
 * drop-down and a content area, and a tree of components. Selecting a folder item decides whether
 * the thumbnail list, the web page or the SWF player fills the content area. Files and components
 * reach the document through an inserter looked up from the window at each use; without one, those
 * actions do nothing. Both pages are process-wide singletons that the explorer takes as children
 * when it is built and deletes when it goes. The selected folder is kept in the profile, which
 * carries it over a refresh as well as a restart.
 */
#include "Tessel/ui/resources/resource_panel.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QDrag>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QXmlStreamReader>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "Tessel/core/signals/signals.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/drawing/drawing.h"
#include "Tessel/ui/controls/key_notify_edit.h"
#include "Tessel/ui/resources/resource_item.h"
#include "Tessel/ui/resources/resource_thumb_list.h"
#include "Tessel/ui/controls/tab_ctrl_ex.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/player/flash_player.h"
#include "Tessel/ui/resources/tran_wnd_res_tree.h"
#include "Tessel/ui/resources/website_wnd.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {

// The insert routines lent to the widget's window; null when none.
IResourceInserter* InserterOf(const QWidget* widget) {
    // Asked for at each use because the pages are first made without a parent and get their window
    // later.
    const CWindowServices* services = FindWindowServices(widget);
    return services ? services->resourceInserter : nullptr;
}

QString StringId(unsigned id, const char* fallback) {
    QString text = QString::fromStdString(LoadStringId(id));
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

// Takes the number as 0xRRGGBB and ignores its top byte, so the colour is opaque: 0xFF8000 gives
// red 255, green 128, blue 0.
QColor SkinColor(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

}  // namespace

// "Add to Scene" and a press on a file go to the document.
class CCommonTabWnd::CPanelItemHandler : public CResourceItemHandler {
public:
    explicit CPanelItemHandler(QWidget* tab) : m_tab(tab) {}
    void OnItemAction(int index, CResourceThumbListCtrl* view) override {
        CResourceItemInfo* item = view->GetItem(index);
        IResourceInserter* inserter = InserterOf(m_tab);
        if (!inserter || !item || item->IsElement()) return;
        int x = 0, y = 0;
        inserter->GetViewCenter(x, y);
        AddResourceToScene(*inserter, item->GetPath(), x, y);
    }
    void OnApplyFile(const std::string& path) override {
        if (IResourceInserter* inserter = InserterOf(m_tab)) inserter->ApplyFile(path);
    }

private:
    QWidget* m_tab;
};

// --- Resource tab --------------------------------------------------------

namespace {
CCommonTabWnd* g_commonTab = nullptr;
CCompTabWnd* g_compTab = nullptr;
}  // namespace

CCommonTabWnd::CCommonTabWnd(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CCommonTabWnd"));
    m_search = new CKeyNotifyEdit(this, 4100);
    m_search->setTextMargins(3, 0, 3, 0);
    m_search->setToolTip(StringId(484, "Search resource"));
    m_search->setAccessibleName(m_search->toolTip());
    // Enter searches; Escape is reported too and does nothing here.
    connect(m_search, &CKeyNotifyEdit::notify, this, [this](int, int code) {
        if (code == CKeyNotifyEdit::kNotifyEnter) Search();
    });
    m_searchButton = new QToolButton(this);
    m_searchButton->setObjectName(QStringLiteral("4096"));
    m_searchButton->setIcon(ThemeIcon(QStringLiteral("edit-find"), PictureIcon(316)));
    m_searchButton->setToolTip(StringId(485, "Search"));
    // A picture only: readers of the screen take its name from here.
    m_searchButton->setAccessibleName(m_searchButton->toolTip());
    m_selectButton = new QToolButton(this);
    m_selectButton->setObjectName(QStringLiteral("4097"));
    m_selectButton->setArrowType(Qt::DownArrow);
    m_selectButton->setToolTip(StringId(495, "Select resource"));
    m_selectButton->setAccessibleName(m_selectButton->toolTip());
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("4099"));
    m_label->setAlignment(Qt::AlignCenter);
    QFont bold = m_label->font();
    bold.setBold(true);
    m_label->setFont(bold);
    // A QLabel has no clicked signal; its mouse events are caught in eventFilter instead.
    m_label->installEventFilter(this);

    m_dropDown = new CTranWndResTree(this);
    m_dropDown->SetOwnerButtons(m_label, m_selectButton);
    m_dropDown->SetAnchorWindow(m_label);
    m_tree = m_dropDown->GetTree();
    connect(m_dropDown, &CTranWndResTree::refreshRequested, this, &CCommonTabWnd::RefreshFolders);

    m_list = new CResourceThumbListCtrl(kResourceAll, this, 1);
    m_list->SetDragAndApply(true);
    m_handler = std::make_unique<CPanelItemHandler>(this);
    m_list->SetItemHandler(m_handler.get());
    m_list->hide();
    auto* website = new CWebsitWnd(this);
    website->setObjectName(QStringLiteral("3"));
    website->hide();
    m_website = website;

    connect(m_searchButton, &QToolButton::clicked, this, &CCommonTabWnd::Search);
    connect(m_selectButton, &QToolButton::clicked, this, &CCommonTabWnd::ShowDropDown);
    connect(m_tree, &CResourceFolderTree::selectionChanged, this, &CCommonTabWnd::OnFolderSelected);
    m_skinListener = std::make_unique<CScopedSignalListener>("ChangeSkin", [this](std::intptr_t) { OnSkinChanged(); });
    // The listener hears of later changes only, so the present skin is applied by hand.
    OnSkinChanged();
    // Has to come last: selecting an item runs OnFolderSelected through the connection above, and
    // that uses the label, the list and the web window.
    RestoreLastFolder();
}

void CCommonTabWnd::OnSkinChanged() {
    const CSkinColors& skin = GetSkinColors();
    QPalette back = palette();
    back.setColor(QPalette::Window, SkinColor(skin.SkinPanelBack));
    setPalette(back);
    // Qt leaves a plain child widget see-through unless it is told to fill itself, so the Window
    // colour would not show.
    setAutoFillBackground(true);
    QPalette field = m_search->palette();
    field.setColor(QPalette::Base, SkinColor(skin.SkinControlBack));
    field.setColor(QPalette::Text, SkinColor(skin.SkinControlText));
    m_search->setPalette(field);
    QPalette label = m_label->palette();
    label.setColor(QPalette::Window, SkinColor(skin.SkinTabPanelColor));
    label.setColor(QPalette::WindowText, SkinColor(skin.SkinControlText));
    m_label->setPalette(label);
    m_label->setAutoFillBackground(true);
    update();
}

CCommonTabWnd::~CCommonTabWnd() {
    // The tree is still alive here; child widgets are deleted only after this body, by the base
    // class.
    SaveLastFolder();
    if (g_commonTab == this) g_commonTab = nullptr;
}

bool CCommonTabWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_label && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick)) {
        ShowDropDown();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CCommonTabWnd::ShowDropDown() {
    // A click on the label or button that closed the drop-down only closes it.
    QWidget* closing = m_dropDown->TakeClosingButton();
    // A visible drop-down is closed by the same click that would open it. The second
    // TakeClosingButton drops whatever hiding may have noted, so that the next click is not
    // mistaken for a closing one.
    if (m_dropDown->isVisible()) {
        m_dropDown->hide();
        m_dropDown->TakeClosingButton();
        return;
    }
    if (closing == m_label || closing == m_selectButton) return;
    // As wide as the label plus 18 for the arrow button, and a third of the tab high but at least
    // 60: a height of 600 gives 200, one of 150 gives 60.
    m_dropDown->SetDropRect(QRect(0, 0, m_label->width() + 18, std::max(height() / 3, 60)));
    m_dropDown->PositionBelowAnchor();
    m_dropDown->show();
    m_tree->GetView()->setFocus();
}

// Two rows of 18 pixels at 8 and 32, then the content from 50 down. At a width of 200 the fields
// run from 8 to 170 and the buttons from 174 to 192, which leaves 8 on either side. The three
// content windows share one rectangle; the player's is skipped until a first movie has made it.
void CCommonTabWnd::resizeEvent(QResizeEvent*) {
    int r = width(), b = height();
    m_searchButton->setGeometry(r - 26, 8, 18, 18);
    m_search->setGeometry(8, 8, r - 30 - 8, 18);
    m_selectButton->setGeometry(r - 26, 32, 18, 18);
    m_label->setGeometry(8, 32, r - 30 - 8, 18);
    QRect content(0, 50, r, std::max(b - 50, 0));
    if (m_playerWidget) m_playerWidget->setGeometry(content);
    m_list->setGeometry(content);
    m_website->setGeometry(content);
}

std::vector<std::string> CCommonTabWnd::GetListedFiles() const { return m_list->GetFiles(); }

void CCommonTabWnd::FillList(const std::vector<std::string>& paths) { m_list->LoadFiles(paths); }

void CCommonTabWnd::ShowListWindows() {
    m_website->hide();
    if (m_playerWidget) m_playerWidget->hide();
    m_list->show();
}

void CCommonTabWnd::ShowFolder(const std::string& path) {
    ShowListWindows();
    m_list->LoadFolder(path);
}

void CCommonTabWnd::ShowLibrary() {
    if (m_playerWidget) m_playerWidget->hide();
    m_list->show();
    m_list->LoadLibraryElements();
}

void CCommonTabWnd::ShowSearchResults(const std::vector<std::string>& paths) {
    ShowListWindows();
    FillList(FilterResourceFiles(paths, kResourceAll));
}

void CCommonTabWnd::PlaySwf(const std::string& path) {
    m_website->hide();
    m_list->hide();
    // The player starts with the first movie: a web engine is no small thing.
    if (!m_player && (m_player = CreateFlashPlayer(this))) {
        m_playerWidget = m_player->GetWidget();
        m_playerWidget->setObjectName(QStringLiteral("2"));
        // Creating the player sends the tab no resize event, so the new widget is given the
        // content rectangle of resizeEvent here.
        m_playerWidget->setGeometry(0, 50, width(), std::max(height() - 50, 0));
        m_player->SetLoop(false);
    }
    // When no player could be made the content area stays empty, and the next SWF file tries
    // again.
    if (!m_player) return;
    m_playerWidget->show();
    m_player->SetBackgroundColor(0xFFFFFF);
    m_player->SetMovie(QString::fromStdString(path));
    m_player->Play();
}

void CCommonTabWnd::OnFolderSelected(QStandardItem* item) {
    m_label->setText(item ? item->text() : QString());
    if (m_player) {
        m_player->SetMovie(QStringLiteral("1"));
        m_player->StopPlay();
    }
    // Runs before the null test below, so ItemRootKind has to accept a null item.
    int kind = CResourceFolderTree::ItemRootKind(item);
    // The cases are tried in order. The Local and Web Site roots come first, and the test for an
    // empty path leaves roots out, so that a root is not taken for a library item. The "Default"
    // root matches none of the special cases and is listed as a folder at the end.
    if (!item || (CResourceFolderTree::IsRoot(item) && kind == kRootLocal)) {
        ShowFolder({});
    } else if (CResourceFolderTree::IsRoot(item) && kind == kRootWebSite) {
        if (!m_website->isVisible()) {
            if (m_playerWidget) m_playerWidget->hide();
            m_list->hide();
            m_dropDown->hide();
            m_website->show();
            m_website->setFocus();
        }
    } else if (!CResourceFolderTree::IsRoot(item) && CResourceFolderTree::ItemPath(item).empty()) {
        // A tree item that stands for no file-system entry.
        ShowLibrary();
    } else if (CResourceFolderTree::IsSwfItem(item)) {
        PlaySwf(CResourceFolderTree::ItemPath(item));
    } else {
        ShowFolder(CResourceFolderTree::ItemPath(item));
    }
}

void CCommonTabWnd::Search() {
    std::string text = m_search->text().trimmed().toStdString();
    if (text.empty()) return;
    QStandardItem* stock = m_tree->GetRoot(kRootDefault);
    // The stock root is selected before the search because its selection handler writes the label
    // and loads the folder; the total and the results then replace both. In the other order they
    // would be overwritten.
    if (m_tree->GetSelectedItem() != stock) m_tree->SelectItem(stock);
    std::vector<std::string> found = SearchResourceFiles(GetStockResourceFolder(), text);
    QString total = StringId(483, "Total found: %d");
    total.replace(QStringLiteral("%d"), QString::number(found.size()));
    m_label->setText(total);
    ShowSearchResults(found);
}

void CCommonTabWnd::SaveLastFolder() {
    QStandardItem* item = m_tree->GetSelectedItem();
    // Without a selection, or on a root, the profile keeps the folder stored earlier.
    if (!item || CResourceFolderTree::IsRoot(item)) return;
    // A symbol inside an SWF file remembers the file.
    if (item->parent() && CResourceFolderTree::IsSwfItem(item->parent())) item = item->parent();
    SaveLastResourceFolder(GetAppProfile(), CResourceFolderTree::ItemPath(item), CResourceFolderTree::ItemRootKind(item));
}

// Finds the remembered folder by its path, or else walks down the stock resources. If "Default"
// holds folder A, and A holds A1 and B, the first entry of B is selected. A remembered entry with
// an empty path takes this walk too, but then B is not opened in the view.
void CCommonTabWnd::RestoreLastFolder() {
    m_tree->ClearSelection();
    CLastResourceFolder last = LoadLastResourceFolder(GetAppProfile());
    QStandardItem* item = nullptr;
    if (last.exists && !last.path.empty()) {
        item = m_tree->FindByPath(last.path, last.rootKind);
    } else {
        // The stock resources' first folder A, its second entry B, and B's
        // first entry; B is opened too when nothing was ever remembered.
        QStandardItem* root = m_tree->GetRoot(kRootDefault);
        QStandardItem* a = root && root->rowCount() > 0 ? root->child(0) : nullptr;
        if (a) {
            // Expanding fills in the children, so it must come before the rows of this level are
            // read.
            m_tree->Expand(a);
            m_tree->GetView()->expand(a->index());
        }
        QStandardItem* b = a && a->rowCount() > 1 ? a->child(1) : nullptr;
        // An SWF file is opened only on request: its expansion parses it.
        if (b && CResourceFolderTree::IsSwfItem(b)) b = nullptr;
        if (b) {
            m_tree->Expand(b);
            if (!last.exists) m_tree->GetView()->expand(b->index());
        }
        // An entry without a path would make OnFolderSelected show the library, so it is not
        // chosen.
        item = b && b->rowCount() > 0 && !CResourceFolderTree::ItemPath(b->child(0)).empty() ? b->child(0) : nullptr;
    }
    // A remembered folder that is gone, or a walk that ended early, leaves the tree without a
    // selection.
    if (!item) return;
    m_tree->SelectItem(item);
}

// Refresh rebuilds the items, so no item pointer can be carried over it; the selection goes
// through the profile and is found again by path. If a root was selected, nothing is saved and the
// folder remembered before it is selected instead.
void CCommonTabWnd::RefreshFolders() {
    SaveLastFolder();
    m_tree->Refresh();
    RestoreLastFolder();
}

// Works on the object names given to the child widgets, such as "3" for the web window, so
// renaming one breaks its help. No focus or an unknown name gives an empty topic.
std::string CCommonTabWnd::GetHelpTopic(const QWidget* focus) {
    QString id = focus ? focus->objectName() : QString();
    if (id == QLatin1String("1")) return "interface/resource.htm";
    if (id == QLatin1String("3")) return "resource/web.htm";
    if (id == QLatin1String("4100")) return "resource/search.htm";
    return {};
}

// --- Explore panel -------------------------------------------------------



CCommonTabWnd* CCommonTabWnd::GetInstance() {
    // Made on first use and without a parent; CExploreResWnd adopts it later. There is no lock,
    // and widgets belong to the UI thread, so call it only from there.
    if (!g_commonTab) g_commonTab = new CCommonTabWnd;
    return g_commonTab;
}

// The pointer is cleared before the delete, so a GetInstance call during destruction would not
// return the dying page. A second call deletes null, which does nothing. The destructor's own
// check covers a page deleted in another way, such as by its parent.
void CCommonTabWnd::DestroyInstance() { delete std::exchange(g_commonTab, nullptr); }

CCompTabWnd* CCompTabWnd::GetInstance() {
    if (!g_compTab) g_compTab = new CCompTabWnd;
    return g_compTab;
}

void CCompTabWnd::DestroyInstance() { delete std::exchange(g_compTab, nullptr); }

namespace {

std::string g_componentFolder;

// Accepts one name without a path, because the icon's name is joined to the component's folder:
// "icon.png" passes, "../icon.png" and "a/b" do not. A zero byte is refused since it would cut the
// name short in C functions.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::string GetComponentObjectsFolder() {
    if (!g_componentFolder.empty()) return g_componentFolder;
    return GetProgramDataPath("Component/Objects");
}

void SetComponentObjectsFolder(const std::string& folder) { g_componentFolder = folder; }

// Reads cpn.xml in each direct subfolder and takes the first component element in it. A tooltip
// attribute and plain names for implementation and src are required; iconFile may be missing. A
// component that fails is left out with a warning, if the caller wants warnings, and the others
// are still listed. A folder that cannot be opened gives an empty list and no warning.
std::vector<CComponentListing> ListComponentFolders(const std::string& folder, std::vector<std::string>* warnings) {
    std::vector<fs::path> folders;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so that an entry whose type cannot be read is passed over instead of
        // ending the loop.
        std::error_code typeError;
        if (it->is_directory(typeError)) folders.push_back(it->path());
    }
    // The order of a directory iterator is unspecified; sorting by path keeps the tree the same
    // from run to run.
    std::sort(folders.begin(), folders.end());
    std::vector<CComponentListing> listed;
    for (const fs::path& dir : folders) {
        const fs::path definition = dir / "cpn.xml";
        auto warn = [&](const std::string& why) {
            if (warnings) warnings->push_back(definition.string() + ": " + why);
        };
        QFile file(QString::fromStdString(definition.string()));
        if (!file.open(QIODevice::ReadOnly)) {
            warn("cannot be read");
            continue;
        }
        QXmlStreamReader xml(&file);
        bool found = false;
        CComponentListing entry;
        std::string why;
        while (!xml.atEnd() && !xml.hasError()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("component")) continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            // Later findings replace earlier ones, so only the last is reported: a missing tooltip
            // together with a bad src warns about src.
            if (!attributes.hasAttribute(QStringLiteral("tooltip"))) why = "no tooltip";
            for (const char* name : {"implementation", "src"})
                if (!IsPlainName(attributes.value(QLatin1String(name)).toString().toStdString()))
                    why = std::string("the attribute \"") + name + "\" is not a plain file name";
            std::string icon = attributes.value(QStringLiteral("iconFile")).toString().toStdString();
            if (!icon.empty() && !IsPlainName(icon)) why = "the attribute \"iconFile\" is not a plain file name";
            entry.tooltip = attributes.value(QStringLiteral("tooltip")).toString().toStdString();
            if (!icon.empty()) entry.iconPath = (dir / icon).string();
            found = true;
            // The rest of the file is not read, so an XML error after this start tag goes
            // unnoticed.
            break;
        }
        if (xml.hasError()) why = xml.errorString().toStdString();
        else if (!found) why = "no component element";
        if (!why.empty()) {
            warn(why);
            continue;
        }
        entry.definitionPath = definition.string();
        listed.push_back(std::move(entry));
    }
    return listed;
}

CComponentTreeCtrl::CComponentTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("4660"));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setAccessibleName(tr("Components"));
}

void CComponentTreeCtrl::OnDblClk() {
    QTreeWidgetItem* item = currentItem();
    IResourceInserter* inserter = InserterOf(this);
    // An item without a parent is the group heading, which has no definition path to insert.
    if (!item || !item->parent() || !inserter || !inserter->HasCurrentScene()) return;
    int x = 0, y = 0;
    inserter->GetViewCenter(x, y);
    inserter->InsertComponent(item->data(0, kPathRole).toString().toStdString(), x, y);
}

void CComponentTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    OnDblClk();
}

// Gives the path of the component's cpn.xml as a file URL, or null for the heading. The caller
// owns the result until QDrag::setMimeData takes it over.
QMimeData* CComponentTreeCtrl::MakeDragData(QTreeWidgetItem* item) const {
    if (!item || !item->parent()) return nullptr;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(item->data(0, kPathRole).toString())});
    return data;
}

void CComponentTreeCtrl::startDrag(Qt::DropActions) {
    // A switch of this class, apart from Qt's own drag setting in the constructor; the explorer
    // turns it on.
    if (!dragEnabled) return;
    QMimeData* data = MakeDragData(currentItem());
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

CCompTabWnd::CCompTabWnd(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CCompTabWnd"));
    setFocusPolicy(Qt::StrongFocus);
    m_tree = new CComponentTreeCtrl(this);
    const CSkinColors& skin = GetSkinColors();
    QPalette colours = m_tree->palette();
    colours.setColor(QPalette::Base, SkinColor(skin.SkinPanelBack));
    colours.setColor(QPalette::Text, SkinColor(skin.SkinControlText));
    m_tree->setPalette(colours);
    // The program's component picture where the theme has no program icon.
    const QIcon generic = ThemeIcon(QStringLiteral("application-x-executable"),
                                    PictureStripIcon(4387, 13, 16));
    auto* root = new QTreeWidgetItem(m_tree, {StringId(526, "User Interface")});
    root->setIcon(0, generic);
    std::vector<std::string> warnings;
    for (const CComponentListing& component : ListComponentFolders(GetComponentObjectsFolder(), &warnings)) {
        auto* child = new QTreeWidgetItem(root, {QString::fromStdString(component.tooltip)});
        child->setData(0, CComponentTreeCtrl::kPathRole, QString::fromStdString(component.definitionPath));
        // An icon that does not decode gets the generic one; magenta is see-through.
        QImage icon(QString::fromStdString(component.iconPath));
        if (icon.isNull()) {
            child->setIcon(0, generic);
        } else {
            QPixmap pixmap = QPixmap::fromImage(icon);
            pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 255)));
            child->setIcon(0, QIcon(pixmap));
        }
    }
    for (const std::string& warning : warnings) qWarning("Component skipped: %s", warning.c_str());
    root->setExpanded(true);
}

CCompTabWnd::~CCompTabWnd() {
    if (g_compTab == this) g_compTab = nullptr;
}

void CCompTabWnd::resizeEvent(QResizeEvent*) { m_tree->setGeometry(rect()); }

std::string CCompTabWnd::GetHelpTopic(const QWidget* focus) {
    return focus && focus->objectName() == QLatin1String("4660") ? "component/type.htm" : std::string();
}

CExploreResWnd::CExploreResWnd(QWidget* parent) : CTabPanelWnd(parent) {
    setObjectName(QStringLiteral("CExploreResWnd"));
    // Both pages are single instances, so a second explorer would take them away from the first.
    m_resource = CCommonTabWnd::GetInstance();
    m_resource->setParent(this);
    m_components = CCompTabWnd::GetInstance();
    m_components->setParent(this);
    // The resource page shows first; the components page, a see-through
    // widget over it, would take its clicks.
    m_components->hide();
    CCompTabWnd::GetInstance()->GetTree()->dragEnabled = true;
    m_tabs = new CTabCtrlEx(this, 291, kTabPlacementTop,
                            kTabStyleSqueeze | kTabStyleNoPageFrame | kTabStyleSkinned);
    m_tabs->SetMargins(5, 5);
    m_tabs->AddItem(StringId(436, "Resource"));
    m_tabs->AddItem(StringId(486, "Component"));
    connect(m_tabs, &CTabCtrlEx::selChange, this, &CExploreResWnd::OnTabChanged);
    connect(m_resource, &CCommonTabWnd::addToScene, this, &CExploreResWnd::AddToScene);
    setFocusPolicy(Qt::StrongFocus);
}

// The pages are children and would go with this window anyway. Deleting them here clears the
// global pointers first, and Qt takes a deleted child off its parent's list, so they are not
// deleted twice.
CExploreResWnd::~CExploreResWnd() {
    CCommonTabWnd::DestroyInstance();
    CCompTabWnd::DestroyInstance();
}

void CExploreResWnd::RecalcLayout() {
    CTabPanelWnd::RecalcLayout();
    QRect area = GetContentRect();
    int h = m_tabs->GetTabHeight();
    m_tabs->setGeometry(area.left(), area.top() + 1, area.width() - 1, h);
    // QRect::bottom() is the last row inside, hence the + 1. For an area with top 20 and height
    // 300 and tabs 24 high, the page starts at 45 and is 320 - 45 = 275 high.
    QRect tab(area.left(), area.top() + h + 1, area.width(), area.bottom() + 1 - (area.top() + h + 1));
    m_resource->setGeometry(tab);
    m_components->setGeometry(tab);
}

void CExploreResWnd::OnTabChanged(int index) {
    // A negative index means no tab is selected; the pages then stay as they are.
    if (index < 0) return;
    m_resource->setVisible(index == 0);
    m_components->setVisible(index == 1);
    (index != 0 ? m_components : static_cast<QWidget*>(m_resource))->setFocus();
}

void CExploreResWnd::focusInEvent(QFocusEvent* event) {
    CTabPanelWnd::focusInEvent(event);
    int index = m_tabs->GetCurSel();
    if (index < 0) return;
    (index != 0 ? m_components : static_cast<QWidget*>(m_resource))->setFocus();
}

void CExploreResWnd::AddToScene(const std::string& path) {
    IResourceInserter* inserter = InserterOf(this);
    if (!inserter) return;
    int x = 0, y = 0;
    inserter->GetViewCenter(x, y);
    AddResourceToScene(*inserter, path, x, y);
}

CExploreResWnd::SwfBrowse CExploreResWnd::BrowseSwfFile(const std::string& path) {
    // The pages are switched by hand instead of through OnTabChanged, which would also move the
    // focus.
    if (m_tabs->GetCurSel() == 1) {
        m_tabs->SetCurSel(0, false);
        m_components->hide();
        m_resource->show();
    }
    CResourceFolderTree* tree = m_resource->GetFolderTree();
    QStandardItem* item = tree->FindByPath(path, kRootLocal);
    if (!item) return SwfBrowse::kNoItem;
    // Expanding parses the file into its categories. A file that does not
    // parse is not selected: the panel would play it as its movie and
    // remember it as such for the next start.
    QTreeView* view = tree->GetView();
    for (QStandardItem* up = item->parent(); up; up = up->parent()) view->expand(up->index());
    view->expand(item->index());
    // An item that was not listed has no categories to show; the tree's record of its last
    // expansion then tells an empty movie from a failed or stopped parse. Read it before anything
    // else expands an SWF item.
    if (!item->data(kShellListedRole).toBool())
        return tree->GetLastSwfExpansion() == CResourceFolderTree::SwfExpansion::kEmpty ? SwfBrowse::kEmpty
                                                                                        : SwfBrowse::kNotParsed;
    // Selecting runs OnFolderSelected, which plays the file in the content area.
    tree->SelectItem(item);
    return SwfBrowse::kShown;
}

// --- Category bar --------------------------------------------------------

CCategoryBar::CCategoryBar(QWidget* parent) : CPanelCtrlBar(tr("Category"), parent, 59435) {
    setObjectName(QStringLiteral("CCategoryBar"));
    CSizingBarState& state = GetState();
    state.savedHorz = state.savedVert = {200, 200};
    SetFloatingMargin(3);
    m_explore = new CExploreResWnd;
    m_explore->SetTitleText(tr("Explore resource"));
    GetDockPanel()->AddPanel(m_explore);
    // Comes after AddPanel and uses the same key and number as the save in the destructor; change
    // them together, or the stored state is not found.
    m_explore->LoadPanelState("TabPanel", 2);
    m_explore->ShowTitle(false);
    // Done last, so that the layout reckons with the loaded state and the hidden title.
    GetDockPanel()->RecalcLayout();
}

CCategoryBar::~CCategoryBar() {
    if (m_explore) m_explore->SavePanelState("TabPanel", 2);
}

void CCategoryBar::LoadSizes(const std::string& prefix) { GetState().LoadSizes(GetAppProfile(), prefix, true); }

void CCategoryBar::SaveSizes(const std::string& prefix) { GetState().SaveSizes(GetAppProfile(), prefix, true); }

/*
 * Shows the files of a resource folder tree, previews SWF movies and passes chosen files on to the
 * document's inserter. A selection in the tree emits selectionChanged, and OnFolderSelected then
 * decides whether the file list, the movie player or the web site page fills the area under the
 * folder label. Tree items carry their path, root kind and listing state as data roles and get
 * their children when first expanded. The two tab pages are single instances held in file-level
 * pointers, which the explore panel adopts and destroys. The folder last selected is saved when
 * the page is destroyed or refreshed and selected again when it is built.
 */
#include "Tessel/ui/resource_panel.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "Tessel/core/signals/signals.h"
#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/editing/resources/resource_cache.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/ui/skin.h"
#include "Tessel/ui/tab_ctrl_ex.h"
#include "Tessel/ui/export_dialogs.h"
#include "Tessel/ui/flash_player.h"
#include "Tessel/ui/tran_wnd_res_tree.h"
#include "Tessel/ui/website_wnd.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {

// Data roles of the tree items. The file list reuses kPathRole, so the path behind a list entry is
// read the same way as that of a tree item.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kRootRole = Qt::UserRole + 2;
constexpr int kSwfRole = Qt::UserRole + 3;
constexpr int kListedRole = Qt::UserRole + 4;
constexpr int kIsRootRole = Qt::UserRole + 5;

// An override for the stock folder; while it is empty, GetStockResourceFolder works the place out
// from the program's directory.
std::string g_stockFolder;
// Held but not owned here. While it is null the "Add to Scene" entry is disabled and
// CExploreResWnd::AddToScene returns at once.
IResourceInserter* g_inserter = nullptr;
// The variable exists so that the registration runs during static initialisation; the predicate
// answers true as long as no inserter has been set.
[[maybe_unused]] const bool g_inserterRegistered =
    RegisterInstallable("CExploreResWnd::SetInserter", [] { return g_inserter == nullptr; });

// The fallback is used when the string table yields an empty text for the id, so a control does
// not end up without a caption.
QString StringId(unsigned id, const char* fallback) {
    QString text = QString::fromStdString(LoadStringId(id));
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

// The extension is compared in lower case, so "Intro.SWF" counts too. The lambda takes unsigned
// char because std::tolower is undefined for negative char values other than EOF.
bool IsSwfName(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == ".swf";
}

// The value is read as 0xRRGGBB; fromRgb ignores the top byte and gives an opaque colour.
QColor SkinColor(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

// The resource kind of a library element; kinds that are never listed give 0.
int ResourceKindOfElement(const CElement* element) {
    // The first match wins, so the order of these tests decides for an element that answers to
    // more than one kind.
    if (element->IsKindOf(ElementType::kImage)) return kResourceImage;
    if (element->IsKindOf(ElementType::kShape)) return kResourceShape;
    if (element->IsKindOf(ElementType::kButton)) return kResourceButton;
    if (element->IsKindOf(ElementType::kMovieClip)) return kResourceMovieClip;
    if (element->IsKindOf(ElementType::kSound)) return kResourceSound;
    return kResourceNone;
}

// The label of a library element: its name, or a placeholder by its kind.
QString ElementLabel(const CElement* element) {
    // A movie clip has no case in the switch below, so an unnamed one is shown as a single blank.
    if (!element->name.empty()) return QString::fromStdString(element->name);
    switch (ResourceKindOfElement(element)) {
    case kResourceImage: return StringId(8026, "[Unnamed Image]");
    case kResourceShape: return StringId(8027, "[Unnamed Shape]");
    case kResourceButton: return StringId(8028, "[Unnamed Button]");
    case kResourceSound: return StringId(8029, "[Unnamed Sound]");
    default: return QStringLiteral(" ");
    }
}

}  // namespace

// Tried in order: the override, the folder beside the program, the installed data folder. The
// error_code form makes a missing folder count as "no" instead of throwing. The last path is
// returned without a check that it exists; with the program in /usr/bin it begins with /usr/share,
// because lexically_normal folds the "..".
std::string GetStockResourceFolder() {
    if (!g_stockFolder.empty()) return g_stockFolder;
    fs::path beside = fs::path(GetAppDirectory()) / "Resource" / "Default";
    std::error_code ec;
    if (fs::is_directory(beside, ec)) return beside.string();
    return (fs::path(GetAppDirectory()) / ".." / "share" / "tavisto" / "Resource" / "Default").lexically_normal().string();
}

// An empty string returns to the computed folder. A tree that is already built keeps its old
// "Default" root until its next Refresh.
void SetStockResourceFolder(const std::string& folder) { g_stockFolder = folder; }

// --- Folder tree ---------------------------------------------------------

CResourceFolderTree::CResourceFolderTree(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CResourceFolderTree"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_model = new QStandardItemModel(this);
    m_view = new QTreeView(this);
    m_view->setHeaderHidden(true);
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_view);
    connect(m_view, &QTreeView::expanded, this, [this](const QModelIndex& index) { Expand(m_model->itemFromIndex(index)); });
    // setModel creates the selection model, so this connection has to follow it. When nothing is
    // current the index is invalid and the signal carries a null item, which receivers must
    // accept.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { emit selectionChanged(m_model->itemFromIndex(current)); });
    Refresh();
}

// Clearing the model deletes its items, so QStandardItem pointers obtained earlier must not be
// used after this call.
void CResourceFolderTree::Refresh() {
    m_model->clear();
    auto root = [this](const QString& text, int kind, const std::string& path) {
        auto* item = new QStandardItem(text);
        item->setData(QString::fromStdString(path), kPathRole);
        item->setData(kind, kRootRole);
        item->setData(true, kIsRootRole);
        // The empty child makes the view draw an expand arrow; Expand removes it before listing.
        // "Web Site" has an empty path and therefore gets no arrow.
        if (!path.empty()) item->appendRow(new QStandardItem);  // expandable until listed
        m_model->appendRow(item);
        return item;
    };
    // The roots must be appended in the order of ResourceRootKind, because GetRoot uses the kind
    // as the row number.
    QStandardItem* stock = root(tr("Default"), kRootDefault, GetStockResourceFolder());
    root(tr("Local"), kRootLocal, "/");
    root(StringId(525, "Web Site"), kRootWebSite, {});
    // Fills the stock root's children without opening it in the view, so RestoreLastFolder can
    // look at them.
    Expand(stock);
}

QStandardItem* CResourceFolderTree::GetRoot(int kind) const { return m_model->item(kind); }

QStandardItem* CResourceFolderTree::GetSelectedItem() const { return m_model->itemFromIndex(m_view->currentIndex()); }

void CResourceFolderTree::SelectItem(QStandardItem* item) {
    if (!item) return;
    // scrollTo opens collapsed parents of the item. setCurrentIndex then emits selectionChanged if
    // the item was not already current, and through that the page shows its content.
    m_view->scrollTo(item->index());
    m_view->setCurrentIndex(item->index());
}

void CResourceFolderTree::ClearSelection() {
    // With the signals blocked, clearing does not reach OnFolderSelected with a null item, so the
    // label and the list stay as they are. Selecting the same item afterwards counts as a change
    // again.
    QSignalBlocker block(m_view->selectionModel());
    m_view->selectionModel()->clearCurrentIndex();
    m_view->selectionModel()->clearSelection();
}

void CResourceFolderTree::Expand(QStandardItem* item) {
    if (!item || item->data(kListedRole).toBool()) return;
    // Marked before the listing starts: an SWF file's parse dialog runs its own event loop, and a
    // second expansion arriving meanwhile returns at the check above.
    item->setData(true, kListedRole);
    // Drops the placeholder row.
    item->removeRows(0, item->rowCount());
    std::string path = ItemPath(item);
    if (IsSwfItem(item)) {
        ExpandSwf(item);
        return;
    }
    if (path.empty()) return;
    std::vector<fs::path> folders, movies;
    std::error_code ec;
    // A folder that cannot be read sets ec, and the loop does not run. An error further on ends
    // the loop with the entries found so far. In both cases the item stays marked as listed, so it
    // is not read again before a Refresh.
    fs::directory_iterator it(path, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // Names with a leading dot are left out, so FindByPath cannot reach anything below such a
        // folder either.
        if (it->path().filename().string().starts_with('.')) continue;
        if (it->is_directory(typeError)) folders.push_back(it->path());
        else if (IsSwfName(it->path())) movies.push_back(it->path());
    }
    // Folders go before movies, each group in path order. RestoreLastFolder picks its default by
    // row number and so depends on this order.
    std::sort(folders.begin(), folders.end());
    std::sort(movies.begin(), movies.end());
    // Children inherit the root kind, so an item at any depth can tell which root it belongs to
    // without climbing up.
    int kind = ItemRootKind(item);
    for (const auto& list : {folders, movies}) {
        for (const fs::path& entry : list) {
            auto* child = new QStandardItem(QString::fromStdString(entry.filename().string()));
            child->setData(QString::fromStdString(entry.string()), kPathRole);
            child->setData(kind, kRootRole);
            bool swf = &list != &folders && IsSwfName(entry);
            child->setData(swf, kSwfRole);
            // Folders list their entries, SWF files their categories, when
            // first expanded.
            child->appendRow(new QStandardItem);
            item->appendRow(child);
        }
    }
}

void CResourceFolderTree::ExpandSwf(QStandardItem* item) {
    // The file is parsed into the resource cache (at once when it is there
    // already) and opens as its category folders.
    CDlgImportingSWF dialog(ItemPath(item), GetResourceCacheParseJob(), this);
    const bool parsed = dialog.exec() == QDialog::Accepted;
    const fs::path folder = dialog.GetOutputFolder();
    std::vector<const ResourceCategory*> present;
    std::error_code ec;
    // A category whose folder does not exist in the output gets no child.
    if (parsed)
        for (const ResourceCategory& category : GetResourceCategories())
            if (fs::is_directory(folder / category.folder, ec)) present.push_back(&category);
    if (!parsed) {
        // Failed or cancelled: the file stays closed and can be opened again.
        item->setData(false, kListedRole);
        // The placeholder brings the expand arrow back; without a child row the view would offer
        // no way to try again.
        item->appendRow(new QStandardItem);
        QSignalBlocker block(m_view);
        m_view->collapse(item->index());
        return;
    }
    const int kind = ItemRootKind(item);
    for (const ResourceCategory* category : present) {
        auto* child = new QStandardItem(QString::fromLatin1(category->folder));
        child->setData(QString::fromStdString((folder / category->folder).string()), kPathRole);
        child->setData(kind, kRootRole);
        // Category folders count as listed from the start, so they stay without children. They
        // lack the SWF mark, so selecting one lists its files instead of playing a movie.
        child->setData(true, kListedRole);
        item->appendRow(child);
    }
}

// Goes down one level per round, listing folders as needed. For /home/u/a.swf under "/", the child
// /home gives the relative path u/a.swf and is followed; a sibling /etc gives one that starts with
// ".." and is passed over. The item whose path equals the wanted one is returned before it is
// expanded, so finding an SWF file does not parse it.
QStandardItem* CResourceFolderTree::FindByPath(const std::string& path, int rootKind) {
    QStandardItem* item = GetRoot(rootKind);
    if (!item || path.empty()) return nullptr;
    fs::path wanted = fs::path(path).lexically_normal();
    while (item) {
        if (fs::path(ItemPath(item)).lexically_normal() == wanted) return item;
        Expand(item);
        QStandardItem* next = nullptr;
        for (int row = 0; row < item->rowCount() && !next; ++row) {
            QStandardItem* child = item->child(row);
            fs::path childPath = fs::path(ItemPath(child)).lexically_normal();
            // Placeholder rows have no path and cannot lead anywhere.
            if (childPath.empty()) continue;
            auto relative = wanted.lexically_relative(childPath);
            if (!relative.empty() && *relative.begin() != "..") next = child;
        }
        item = next;
    }
    return nullptr;
}

std::string CResourceFolderTree::ItemPath(const QStandardItem* item) {
    return item ? item->data(kPathRole).toString().toStdString() : std::string();
}

// A null item gives -1, which matches no root kind.
int CResourceFolderTree::ItemRootKind(const QStandardItem* item) { return item ? item->data(kRootRole).toInt() : -1; }

bool CResourceFolderTree::IsSwfItem(const QStandardItem* item) { return item && item->data(kSwfRole).toBool(); }

bool CResourceFolderTree::IsRoot(const QStandardItem* item) { return item && item->data(kIsRootRole).toBool(); }

// --- Resource tab --------------------------------------------------------

namespace {
// Set by GetInstance and cleared by the page's own destructor too, so a page deleted through its
// parent widget leaves no dangling pointer.
CCommonTabWnd* g_commonTab = nullptr;
CCompTabWnd* g_compTab = nullptr;
}  // namespace

CCommonTabWnd::CCommonTabWnd(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CCommonTabWnd"));
    m_search = new QLineEdit(this);
    // GetHelpTopic recognises the controls by their object names, so the names here, on the list
    // ("1") and on the web site page ("3") must change together with it.
    m_search->setObjectName(QStringLiteral("4100"));
    m_search->setTextMargins(3, 0, 3, 0);
    m_search->setToolTip(StringId(484, "Search resource"));
    m_search->setAccessibleName(m_search->toolTip());
    m_search->installEventFilter(this);
    m_searchButton = new QToolButton(this);
    m_searchButton->setObjectName(QStringLiteral("4096"));
    m_searchButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    m_searchButton->setToolTip(StringId(485, "Search"));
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
    // A label has no clicked signal; eventFilter turns its mouse events into ShowDropDown.
    m_label->installEventFilter(this);

    m_dropDown = new CTranWndResTree(this);
    m_dropDown->SetOwnerButtons(m_label, m_selectButton);
    m_dropDown->SetAnchorWindow(m_label);
    // The tree belongs to the drop-down, so the drop-down has to be created first.
    m_tree = m_dropDown->GetTree();
    connect(m_dropDown, &CTranWndResTree::refreshRequested, this, &CCommonTabWnd::RefreshFolders);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setGridSize(QSize(56, fontMetrics().height() + 60));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->hide();
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QListWidgetItem* item = m_list->itemAt(at);
        if (!item) return;
        QMenu menu(this);
        QAction* add = menu.addAction(tr("Add to Scene"));
        // Evaluated each time the menu opens, so the entry follows the current state of the
        // document.
        add->setEnabled(g_inserter && g_inserter->HasCurrentScene());
        // exec returns null when the menu is dismissed, which matches no action, so nothing is
        // emitted.
        if (menu.exec(m_list->viewport()->mapToGlobal(at)) == add) emit addToScene(item->data(kPathRole).toString().toStdString());
    });
    auto* website = new CWebsitWnd(this);
    website->setObjectName(QStringLiteral("3"));
    website->hide();
    m_website = website;

    connect(m_searchButton, &QToolButton::clicked, this, &CCommonTabWnd::Search);
    connect(m_selectButton, &QToolButton::clicked, this, &CCommonTabWnd::ShowDropDown);
    connect(m_tree, &CResourceFolderTree::selectionChanged, this, &CCommonTabWnd::OnFolderSelected);
    m_skinListener = std::make_unique<CScopedSignalListener>("ChangeSkin", [this](std::intptr_t) { OnSkinChanged(); });
    // The signal reports later changes, so the current skin is applied once by hand.
    OnSkinChanged();
    // Comes after the selectionChanged connection above: the restored selection fills the label
    // and the list through OnFolderSelected.
    RestoreLastFolder();
}

void CCommonTabWnd::OnSkinChanged() {
    const CSkinColors& skin = GetSkinColors();
    QPalette back = palette();
    back.setColor(QPalette::Window, SkinColor(skin.SkinPanelBack));
    setPalette(back);
    // Without this, a plain child widget does not paint the Window colour set above; the label
    // needs the same further down.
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
    // Runs while the tree still exists; the child widgets are deleted later, by the base class
    // destructor.
    SaveLastFolder();
    if (g_commonTab == this) g_commonTab = nullptr;
}

bool CCommonTabWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Search();
            // Consumed here, so the line edit does not handle the key as well.
            return true;
        }
    }
    if (watched == m_label && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick)) {
        ShowDropDown();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CCommonTabWnd::ShowDropDown() {
    // A click on the label or button that closed the drop-down only closes it.
    QWidget* closing = m_dropDown->TakeClosingButton();
    if (m_dropDown->isVisible()) {
        m_dropDown->hide();
        // The result is dropped on purpose: a button still reported at the next call would make
        // that call return without showing the drop-down.
        m_dropDown->TakeClosingButton();
        return;
    }
    if (closing == m_label || closing == m_selectButton) return;
    // A third of the page's height, but at least 60 pixels: a page 600 high gives 200, one 150
    // high gives 60 instead of 50.
    m_dropDown->SetDropRect(QRect(0, 0, m_label->width() + 18, std::max(height() / 3, 60)));
    m_dropDown->PositionBelowAnchor();
    m_dropDown->show();
    m_tree->GetView()->setFocus();
}

// Two rows, each a field with an 18-pixel button, stand above the content, which starts at 32 + 18
// = 50. On a page 300 wide the fields run from 8 to 270 and the buttons start at 274. The player,
// the list and the web site page share one rectangle, and visibility decides which is seen.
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

// Entries made by ShowLibrary carry no path and come out as empty strings.
std::vector<std::string> CCommonTabWnd::GetListedFiles() const {
    std::vector<std::string> files;
    for (int row = 0; row < m_list->count(); ++row) files.push_back(m_list->item(row)->data(kPathRole).toString().toStdString());
    return files;
}

void CCommonTabWnd::FillList(const std::vector<std::string>& paths) {
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    for (const std::string& path : paths) {
        // Passing the list as parent appends the item and hands over its ownership; the next clear
        // deletes it.
        auto* item = new QListWidgetItem(QString::fromStdString(fs::path(path).filename().string()), m_list);
        item->setData(kPathRole, QString::fromStdString(path));
        item->setToolTip(QString::fromStdString(path));
    }
    m_list->setUpdatesEnabled(true);
    m_list->update();
}

void CCommonTabWnd::ShowListWindows() {
    m_website->hide();
    if (m_playerWidget) m_playerWidget->hide();
    // While the drop-down is open the list's visibility is left as it is, though the callers still
    // fill it.
    if (!m_dropDown->isVisible()) m_list->show();
}

void CCommonTabWnd::ShowFolder(const std::string& path) {
    ShowListWindows();
    FillList(ListResourceFolder(path, kResourceAll));
}

void CCommonTabWnd::ShowLibrary() {
    if (m_playerWidget) m_playerWidget->hide();
    m_list->show();
    std::vector<const CElement*> elements;
    // Without a document library the list is simply emptied.
    if (const CSymbolLibrary* library = GetDocumentSymbolLibrary())
        for (const auto& [element, count] : library->GetCounts())
            if (ResourceKindOfElement(element) & kResourceAll) elements.push_back(element);
    // The library keeps its elements by address; the list shows them in the
    // order they were added.
    std::sort(elements.begin(), elements.end(), [](const CElement* a, const CElement* b) {
        return a->elementId.serial < b->elementId.serial;
    });
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    // No path is stored with these entries, unlike those made by FillList.
    for (const CElement* element : elements) new QListWidgetItem(ElementLabel(element), m_list);
    m_list->setUpdatesEnabled(true);
    m_list->update();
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
        // The same rectangle as in resizeEvent, which may have run before this widget existed.
        m_playerWidget->setGeometry(0, 50, width(), std::max(height() - 50, 0));
        m_player->SetLoop(false);
    }
    if (!m_player) return;
    m_playerWidget->show();
    m_player->SetBackgroundColor(0xFFFFFF);
    m_player->SetMovie(QString::fromStdString(path));
    m_player->Play();
}

// Chooses the content by kind of item, and the order of the tests matters: the roots "Local" and
// "Web Site" are dealt with first, then items without a path, then movies. The "Default" root and
// ordinary folders fall through to the last branch.
void CCommonTabWnd::OnFolderSelected(QStandardItem* item) {
    m_label->setText(item ? item->text() : QString());
    // Done for every selection, so an earlier movie does not play on behind the new content.
    if (m_player) {
        m_player->SetMovie(QStringLiteral("1"));
        m_player->StopPlay();
    }
    int kind = CResourceFolderTree::ItemRootKind(item);
    if (!item || (CResourceFolderTree::IsRoot(item) && kind == kRootLocal)) {
        // An empty path is passed here, not the "/" that the "Local" root carries.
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
    // Selecting the root runs OnFolderSelected, which writes the label and refills the list, so
    // this must come before the total and the results are set.
    if (m_tree->GetSelectedItem() != stock) m_tree->SelectItem(stock);
    std::vector<std::string> found = SearchResourceFiles(GetStockResourceFolder(), text);
    QString total = StringId(483, "Total found: %d");
    total.replace(QStringLiteral("%d"), QString::number(found.size()));
    m_label->setText(total);
    ShowSearchResults(found);
}

void CCommonTabWnd::SaveLastFolder() {
    QStandardItem* item = m_tree->GetSelectedItem();
    // A selected root is not saved, and the folder remembered earlier stays in the profile.
    if (!item || CResourceFolderTree::IsRoot(item)) return;
    // A symbol inside an SWF file remembers the file.
    if (item->parent() && CResourceFolderTree::IsSwfItem(item->parent())) item = item->parent();
    SaveLastResourceFolder(GetAppProfile(), CResourceFolderTree::ItemPath(item), CResourceFolderTree::ItemRootKind(item));
}

void CCommonTabWnd::RestoreLastFolder() {
    // Lets SelectItem below count as a change even if it picks the item that was current before.
    m_tree->ClearSelection();
    CLastResourceFolder last = LoadLastResourceFolder(GetAppProfile());
    QStandardItem* item = nullptr;
    if (last.exists && !last.path.empty()) {
        // A remembered place that no longer exists gives null, and nothing is selected.
        item = m_tree->FindByPath(last.path, last.rootKind);
    } else {
        // The stock resources' first folder A, its second entry B, and B's
        // first entry; B is opened too when nothing was ever remembered.
        QStandardItem* root = m_tree->GetRoot(kRootDefault);
        QStandardItem* a = root && root->rowCount() > 0 ? root->child(0) : nullptr;
        if (a) {
            // Must precede the row test below: before it is listed, the item holds just one
            // placeholder row, which would not pass for a second entry.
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
        // The path test rules out a placeholder row, which stands for no entry.
        item = b && b->rowCount() > 0 && !CResourceFolderTree::ItemPath(b->child(0)).empty() ? b->child(0) : nullptr;
    }
    if (!item) return;
    m_tree->SelectItem(item);
}

void CCommonTabWnd::RefreshFolders() {
    // Saving comes first because Refresh deletes the items and with them the selection. If a root
    // was selected nothing is saved, and the folder remembered before that is selected instead.
    SaveLastFolder();
    m_tree->Refresh();
    RestoreLastFolder();
}

std::string CCommonTabWnd::GetHelpTopic(const QWidget* focus) {
    QString id = focus ? focus->objectName() : QString();
    if (id == QLatin1String("1")) return "interface/resource.htm";
    if (id == QLatin1String("3")) return "resource/web.htm";
    if (id == QLatin1String("4100")) return "resource/search.htm";
    return {};
}

// --- Explore panel -------------------------------------------------------

void CExploreResWnd::SetInserter(IResourceInserter* inserter) { g_inserter = inserter; }

IResourceInserter* CExploreResWnd::GetInserter() { return g_inserter; }

CCommonTabWnd* CCommonTabWnd::GetInstance() {
    // Created without a parent; the explore panel adopts it with setParent. A page constructed
    // directly is not recorded here.
    if (!g_commonTab) g_commonTab = new CCommonTabWnd;
    return g_commonTab;
}

// The pointer is cleared before the delete, so code running during the destruction does not get
// the dying page from it. Without a page this deletes null, which does nothing.
void CCommonTabWnd::DestroyInstance() { delete std::exchange(g_commonTab, nullptr); }

CCompTabWnd* CCompTabWnd::GetInstance() {
    if (!g_compTab) g_compTab = new CCompTabWnd;
    return g_compTab;
}

void CCompTabWnd::DestroyInstance() { delete std::exchange(g_compTab, nullptr); }

CCompTabWnd::CCompTabWnd(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CCompTabWnd"));
    setFocusPolicy(Qt::StrongFocus);
}

CCompTabWnd::~CCompTabWnd() {
    if (g_compTab == this) g_compTab = nullptr;
}

CExploreResWnd::CExploreResWnd(QWidget* parent) : CTabPanelWnd(parent) {
    setObjectName(QStringLiteral("CExploreResWnd"));
    m_resource = CCommonTabWnd::GetInstance();
    m_resource->setParent(this);
    m_components = CCompTabWnd::GetInstance();
    m_components->setParent(this);
    // The resource page shows first; the components page, a see-through
    // widget over it, would take its clicks.
    m_components->hide();
    m_tabs = new CTabCtrlEx(this, 291, kTabPlacementTop,
                            kTabStyleSqueeze | kTabStyleNoPageFrame | kTabStyleSkinned);
    m_tabs->SetMargins(5, 5);
    m_tabs->AddItem(StringId(436, "Resource"));
    m_tabs->AddItem(StringId(486, "Component"));
    // Connected after both tabs were added, so adding them cannot call OnTabChanged.
    connect(m_tabs, &CTabCtrlEx::selChange, this, &CExploreResWnd::OnTabChanged);
    connect(m_resource, &CCommonTabWnd::addToScene, this, &CExploreResWnd::AddToScene);
    setFocusPolicy(Qt::StrongFocus);
}

CExploreResWnd::~CExploreResWnd() {
    // Deleting a child widget also takes it off its parent's list, so the base class does not
    // delete the pages a second time.
    CCommonTabWnd::DestroyInstance();
    CCompTabWnd::DestroyInstance();
}

void CExploreResWnd::RecalcLayout() {
    CTabPanelWnd::RecalcLayout();
    QRect area = GetContentRect();
    int h = m_tabs->GetTabHeight();
    m_tabs->setGeometry(area.left(), area.top() + 1, area.width() - 1, h);
    // QRect::bottom is top + height - 1, hence the + 1. With an area at top 20, 200 high, and tabs
    // 24 high, the tabs start at 21 and the pages at 45, with 220 - 45 = 175 left for them.
    QRect tab(area.left(), area.top() + h + 1, area.width(), area.bottom() + 1 - (area.top() + h + 1));
    m_resource->setGeometry(tab);
    m_components->setGeometry(tab);
}

void CExploreResWnd::OnTabChanged(int index) {
    // A negative index means that no tab is selected; the pages stay as they are.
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
    if (!g_inserter) return;
    int x = 0, y = 0;
    // A file added from the menu is placed at the centre of the view, since the menu gives no drop
    // position.
    g_inserter->GetViewCenter(x, y);
    AddResourceToScene(*g_inserter, path, x, y);
}

bool CExploreResWnd::BrowseSwfFile(const std::string& path) {
    if (m_tabs->GetCurSel() == 1) {
        // OnTabChanged is not notified, so the pages are switched by hand below, and the focus
        // stays where it is.
        m_tabs->SetCurSel(0, false);
        m_components->hide();
        m_resource->show();
    }
    CResourceFolderTree* tree = m_resource->GetFolderTree();
    // The search starts at "/", so the path must be absolute; the folders on the way get listed.
    QStandardItem* item = tree->FindByPath(path, kRootLocal);
    if (!item) return false;
    // Selecting the file also starts it in the player, through OnFolderSelected.
    tree->SelectItem(item);
    // Expanding parses the file into its categories.
    tree->GetView()->expand(item->index());
    // Tells that the item was found; a parse that failed or was cancelled still gives true.
    return true;
}

// --- Category bar --------------------------------------------------------

CCategoryBar::CCategoryBar(QWidget* parent) : CPanelCtrlBar(tr("Category"), parent, 59435) {
    setObjectName(QStringLiteral("CCategoryBar"));
    CSizingBarState& state = GetState();
    // Starting sizes, in effect until LoadSizes reads others from the profile.
    state.savedHorz = state.savedVert = {200, 200};
    SetFloatingMargin(3);
    m_explore = new CExploreResWnd;
    m_explore->SetTitleText(tr("Explore resource"));
    GetDockPanel()->AddPanel(m_explore);
    // The name and number must match those in the destructor, or the saved state is not found
    // again.
    m_explore->LoadPanelState("TabPanel", 2);
    m_explore->ShowTitle(false);
    GetDockPanel()->RecalcLayout();
}

CCategoryBar::~CCategoryBar() {
    // Done here because the panel still exists; the base class is destroyed after this body.
    if (m_explore) m_explore->SavePanelState("TabPanel", 2);
}

void CCategoryBar::LoadSizes(const std::string& prefix) { GetState().LoadSizes(GetAppProfile(), prefix, true); }

void CCategoryBar::SaveSizes(const std::string& prefix) { GetState().SaveSizes(GetAppProfile(), prefix, true); }

/*
 * Builds a folder tree that reads the disk only as far as it is opened. An expandable item starts
 * with an empty placeholder child, and its real children are listed on the first expansion. The
 * view's expanded signal, ExpandItem and the path search all go through OnItemExpanding, where a
 * listed flag on the item makes the work happen once. Paths and flags live in the model items'
 * data roles, so no separate table is kept. A path is found by choosing the closest root and
 * walking down one component at a time.
 */
#include "Tessel/ui/controls/shell_tree.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The path without a trailing separator (the root stays "/").
std::string Normal(const std::string& path) {
    // This works on the text alone and does not touch the disk or follow links: "/a/./b/../c/"
    // becomes "/a/c/", and the loop then drops the last separator. An empty path stays empty.
    std::string normal = fs::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

bool IsHiddenName(const std::string& name) { return !name.empty() && name.front() == '.'; }

// Case-insensitive name order, the exact order breaking ties.
bool NameLess(const std::string& a, const std::string& b) {
    QString qa = QString::fromStdString(a), qb = QString::fromStdString(b);
    int c = qa.compare(qb, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

}  // namespace

bool IsSwfFileName(const std::string& path) {
    // The scan runs from the end, so only the last dot counts: "a.swf.txt" is refused, and
    // "dir.swf/file" stops at the separator.
    for (std::size_t i = path.size(); i-- > 0;) {
        char c = path[i];
        if (c == '/' || c == '\\') return false;
        if (c == '.') {
            std::string extension = path.substr(i);
            // The size test comes first and keeps the three index reads in range. Setting bit 0x20
            // turns an ASCII capital into its small letter, so 'S' (0x53) compares as 's' (0x73).
            return extension.size() == 4 && (extension[1] | 0x20) == 's' && (extension[2] | 0x20) == 'w' &&
                   (extension[3] | 0x20) == 'f';
        }
    }
    return false;
}

bool FolderHasSubfolder(const std::string& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // A folder that cannot be opened sets ec and skips the loop, so the answer is false rather
    // than an exception.
    for (; !ec && it != end; it.increment(ec)) {
        // The type query has its own error code; sharing ec would let one unreadable entry end the
        // whole walk. is_directory follows links, so a link to a folder counts as a folder.
        std::error_code typeError;
        if (!IsHiddenName(it->path().filename().string()) && it->is_directory(typeError)) return true;
    }
    return false;
}

bool FolderContainsSwf(const std::string& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // Unlike FolderHasSubfolder, this counts names starting with a dot. A folder that happens
        // to be named "x.swf" does not count.
        if (!it->is_directory(typeError) && IsSwfFileName(it->path().filename().string())) return true;
    }
    return false;
}

bool ResolveShortcut(const std::string& link, std::string& target) {
    std::error_code ec;
    // symlink_status describes the link itself, where status would describe what it points to.
    if (!fs::is_symlink(fs::symlink_status(link, ec))) return false;
    fs::path to = fs::read_symlink(link, ec);
    if (ec) return false;
    // A relative target is meant from the link's own folder: "/home/a/link" holding "../b" gives
    // "/home/b" once normalised. Only one link is followed, and the target is not checked for
    // existence.
    if (to.is_relative()) to = fs::path(link).parent_path() / to;
    target = Normal(to.string());
    return true;
}

std::string GetDesktopFolder() {
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    std::error_code ec;
    if (!desktop.isEmpty() && fs::is_directory(desktop.toStdString(), ec)) return Normal(desktop.toStdString());
    return Normal(QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString());
}

std::string GetDocumentsFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    std::error_code ec;
    if (!documents.isEmpty() && fs::is_directory(documents.toStdString(), ec)) return Normal(documents.toStdString());
    return Normal(QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString());
}

CShellTreeCtrl::CShellTreeCtrl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_model = new QStandardItemModel(this);
    m_view = new QTreeView(this);
    m_view->setHeaderHidden(true);
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setUniformRowHeights(true);
    layout->addWidget(m_view);
    connect(m_view, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        OnItemExpanding(m_model->itemFromIndex(index));
    });
    // setModel installs the selection model, so this connection has to come after it. When there
    // is no current item the index is invalid and the signal carries null, which receivers must
    // expect.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { emit selectionChanged(m_model->itemFromIndex(current)); });
}

CShellTreeCtrl::~CShellTreeCtrl() = default;

QIcon CShellTreeCtrl::IconFor(const std::string& path) const {
    // One provider serves all trees; it is created at the first call, not at program start.
    static QFileIconProvider provider;
    if (path == "/") return provider.icon(QFileIconProvider::Computer);
    return provider.icon(QFileInfo(QString::fromStdString(path)));
}

int CShellTreeCtrl::AcceptItem(const std::string& path) {
    std::error_code ec;
    // Links to folders pass, since is_directory follows them; dangling links and failed queries
    // give 0.
    if (!fs::is_directory(path, ec)) return 0;
    return kShellAccepted | (FolderHasSubfolder(path) ? kShellHasSubfolder : 0);
}

// The parent item or the model owns the new item once it is appended. An entry that is not
// expandable is marked as listed at once, so a later expansion does not read its folder. A folder
// that gains its first subfolder afterwards stays without an expand button until the tree is
// rebuilt or FindBelow inserts a child.
QStandardItem* CShellTreeCtrl::InsertEntry(QStandardItem* parent, const std::string& path, const QString& text,
                                           bool expandable) {
    auto* item = new QStandardItem(text);
    item->setData(QString::fromStdString(path), kShellPathRole);
    item->setData(true, kShellRecordRole);
    // The root kind is copied from the parent at this moment, so a subclass must set it on a root
    // before that root's children are inserted. A new root starts with -1.
    item->setData(parent ? parent->data(kShellRootRole) : QVariant(-1), kShellRootRole);
    item->setData(parent == nullptr, kShellIsRootRole);
    item->setData(IsSwfFileName(path) && !fs::is_directory(path), kShellSwfRole);
    item->setIcon(IconFor(path));
    item->setToolTip(QString::fromStdString(path));
    // An expand button before the children are listed: a placeholder child.
    if (expandable) item->appendRow(new QStandardItem);
    else item->setData(true, kShellListedRole);
    // The roles are filled before the item joins the model, so listeners on the model do not see a
    // half-built entry.
    if (parent) parent->appendRow(item);
    else m_model->appendRow(item);
    return item;
}

// A text root has neither path nor record: expanding it lists nothing, FindItemByPath passes over
// it, and GetSelectedPath answers false for it.
QStandardItem* CShellTreeCtrl::InsertTextRoot(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setData(true, kShellIsRootRole);
    item->setData(true, kShellListedRole);
    item->setData(-1, kShellRootRole);
    m_model->appendRow(item);
    return item;
}

void CShellTreeCtrl::InsertChildren(const std::string& folder, QStandardItem* parent) {
    struct Entry {
        std::string path, name;
        int accepted;
        bool folder;
    };
    // Entries are collected first because directory iteration has no defined order. Keeping
    // AcceptItem's answer also means that the virtual call is made once for each entry.
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (IsHiddenName(name)) continue;
        std::string path = it->path().string();
        int accepted = AcceptItem(path);
        if (!accepted) continue;
        std::error_code typeError;
        entries.push_back({path, name, accepted, it->is_directory(typeError)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // This split matters for subclasses that accept files; the base AcceptItem takes folders
        // only.
        if (a.folder != b.folder) return a.folder;
        return NameLess(a.name, b.name);
    });
    for (const Entry& entry : entries)
        InsertEntry(parent, entry.path, QString::fromStdString(entry.name), entry.accepted & kShellHasSubfolder);
}

// Removing the rows deletes the child items, so pointers to them or to anything below them must
// not be used afterwards.
void CShellTreeCtrl::DeleteChildren(QStandardItem* item) {
    if (item) item->removeRows(0, item->rowCount());
}

void CShellTreeCtrl::OnItemExpanding(QStandardItem* item) {
    if (!item || item->data(kShellListedRole).toBool()) return;
    // The flag is set whether or not the listing succeeds, so an unreadable folder is not tried
    // again until the tree is rebuilt.
    item->setData(true, kShellListedRole);
    // This drops the placeholder, but also anything else put under the item before it was listed.
    // Children must therefore be added only after this call, as FindBelow does.
    DeleteChildren(item);
    std::string path = ItemPath(item);
    if (path.empty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    InsertChildren(path, item);
    QApplication::restoreOverrideCursor();
}

void CShellTreeCtrl::InsertNamespace(QStandardItem* parent) {
    std::string desktop = GetDesktopFolder();
    // filename() gives the last component, "Desktop" for "/home/u/Desktop". It would be empty
    // after a trailing separator, which GetDesktopFolder has already removed.
    InsertEntry(parent, desktop, QString::fromStdString(fs::path(desktop).filename().string()), true);
    // The desktop has to stay the first root, because Refresh opens and selects row 0.
    InsertEntry(parent, "/", QStringLiteral("/"), true);
}

void CShellTreeCtrl::Refresh() {
    if (m_model->rowCount() > 0) {
        // The hook runs while the old items still exist; clear() then deletes them, so a subclass
        // must let go of any item pointers here.
        OnBeforeClear();
        m_model->clear();
    }
    InsertNamespace(nullptr);
    if (QStandardItem* first = m_model->item(0)) ExpandItem(first);
    SelectRoot();
}

void CShellTreeCtrl::SelectRoot() { SelectItem(m_model->item(0)); }

QStandardItem* CShellTreeCtrl::FindBelow(QStandardItem* start, const std::string& startPath, const std::string& path) {
    std::string base = Normal(startPath), wanted = Normal(path);
    if (wanted == base) return start;
    fs::path relative = fs::path(wanted).lexically_relative(base);
    // From "/home", the path "/etc" is "../etc" and is refused, while "/home/u" is "u". The result
    // is empty when only one of the two paths is absolute.
    if (relative.empty() || *relative.begin() == "..") return nullptr;
    QStandardItem* current = start;
    fs::path running = base;
    // With base "/home" and wanted "/home/u/docs", running becomes "/home/u" and then
    // "/home/u/docs", and each step moves current one level down.
    for (const fs::path& part : relative) {
        running /= part;
        std::string next = Normal(running.string());
        // The children must be listed before the search, since an unopened item holds only its
        // placeholder.
        OnItemExpanding(current);
        QStandardItem* found = nullptr;
        for (int row = 0; row < current->rowCount() && !found; ++row)
            if (Normal(ItemPath(current->child(row))) == next && HasRecord(current->child(row))) found = current->child(row);
        if (!found) {
            // A hidden entry, or one made since the folder was listed.
            int accepted = AcceptItem(next);
            // Items inserted on earlier steps stay in the tree even when a later component is
            // refused.
            if (!accepted) return nullptr;
            // The new item goes after the sorted ones, not into its place by name.
            found = InsertEntry(current, next, QString::fromStdString(part.string()), accepted & kShellHasSubfolder);
        }
        current = found;
    }
    return current;
}

QStandardItem* CShellTreeCtrl::FindItemByPath(const std::string& path) {
    if (path.empty()) return nullptr;
    // The root whose folder holds the path most closely.
    QStandardItem* best = nullptr;
    std::size_t bestLength = 0;
    std::string wanted = Normal(path);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem* root = m_model->item(row);
        std::string rootPath = Normal(ItemPath(root));
        if (rootPath.empty()) continue;
        fs::path relative = fs::path(wanted).lexically_relative(rootPath);
        bool inside = wanted == rootPath || (!relative.empty() && *relative.begin() != "..");
        // Roots can overlap: "/home/u/Desktop/a" lies below both "/" (length 1) and
        // "/home/u/Desktop" (length 15), and the longer one wins.
        if (inside && (!best || rootPath.size() > bestLength)) {
            best = root;
            bestLength = rootPath.size();
        }
    }
    return best ? FindBelow(best, ItemPath(best), path) : nullptr;
}

QStandardItem* CShellTreeCtrl::SelectPath(const std::string& path) {
    // Qt stacks override cursors, so the pairs set in OnItemExpanding nest inside this one.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStandardItem* item = FindItemByPath(path);
    if (item) SelectItem(item);
    QApplication::restoreOverrideCursor();
    return item;
}

bool CShellTreeCtrl::GetSelectedPath(std::string& path) const {
    QStandardItem* item = GetSelectedItem();
    if (!HasRecord(item)) return false;
    std::string own = ItemPath(item);
    std::error_code ec;
    // The folder may have gone since it was listed, and a subclass may show files; both give false
    // and leave path untouched.
    if (own.empty() || !fs::is_directory(own, ec)) return false;
    std::string target;
    path = ResolveShortcut(own, target) ? target : own;
    return true;
}

QStandardItem* CShellTreeCtrl::GetSelectedItem() const { return m_model->itemFromIndex(m_view->currentIndex()); }

void CShellTreeCtrl::SelectItem(QStandardItem* item) {
    if (!item) return;
    // The way there opens, as a tree control shows a selected item.
    for (QStandardItem* up = item->parent(); up; up = up->parent()) m_view->expand(up->index());
    // Scrolling follows the expansion above, because a row under a collapsed parent has no place
    // in the view.
    m_view->scrollTo(item->index());
    // This is what leads to selectionChanged; choosing the item that is already current emits
    // nothing.
    m_view->setCurrentIndex(item->index());
    // Deep items keep their names in sight: the tree stays at its left edge.
    m_view->horizontalScrollBar()->setValue(0);
}

void CShellTreeCtrl::ClearSelection() {
    // Without the blocker, clearing the current index would emit selectionChanged with a null
    // item.
    QSignalBlocker block(m_view->selectionModel());
    m_view->selectionModel()->clearCurrentIndex();
    m_view->selectionModel()->clearSelection();
}

void CShellTreeCtrl::ExpandItem(QStandardItem* item) {
    if (!item) return;
    // Listing first lets the view open onto the real children. The expanded signal then calls
    // OnItemExpanding again, which returns at the listed flag.
    OnItemExpanding(item);
    m_view->expand(item->index());
}

std::string CShellTreeCtrl::ItemPath(const QStandardItem* item) {
    return item ? item->data(kShellPathRole).toString().toStdString() : std::string();
}

// Placeholder children and text roots lack this role, so they answer false, as does null.
bool CShellTreeCtrl::HasRecord(const QStandardItem* item) { return item && item->data(kShellRecordRole).toBool(); }

/*
 * Builds a tree with default, local and web site roots in which SWF files open like folders.
 * Expanding an SWF row runs a parse, through the opener that was set or else the import dialog,
 * and lists the resulting folder as the row's children. kShellListedRole marks a row whose
 * children are in place; collapsing clears it, so the next opening parses again. m_parsing keeps a
 * running parse from being started twice or having that mark changed under it. The opener and the
 * stock folder are shared by all trees.
 */
#include "Tessel/ui/resources/resource_folder_tree.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QStandardItemModel>
#include <QTreeView>

#include <cmath>
#include <filesystem>
#include <utility>

#include "Tessel/ui/dialogs/export_dialogs.h"
#include "platform/files.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {

std::string g_stockFolder;
SwfFolderOpener g_opener;

QString StringId(unsigned id, const char* fallback) {
    QString text = QString::fromStdString(LoadStringId(id));
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

// The program's opener: the parse dialog over the resource cache.
bool OpenSwfWithParseDialog(const std::string& swfPath, QWidget* parent, std::string& folder) {
    CDlgImportingSWF dialog(swfPath, GetResourceCacheParseJob(), parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    folder = dialog.GetOutputFolder();
    // An accepted dialog without an output folder counts as a failed parse.
    return !folder.empty();
}

}  // namespace

std::string GetStockResourceFolder() {
    // An empty setting means none, so setting "" brings the program's own folder back.
    if (!g_stockFolder.empty()) return g_stockFolder;
    return GetProgramDataPath("Resource/Default");
}

void SetStockResourceFolder(const std::string& folder) { g_stockFolder = folder; }

void CResourceFolderTree::SetSwfFolderOpener(SwfFolderOpener opener) { g_opener = std::move(opener); }

CResourceFolderTree::CResourceFolderTree(QWidget* parent, bool refresh) : CShellTreeCtrl(parent) {
    setObjectName(QStringLiteral("CResourceFolderTree"));
    m_timer.setInterval(kBusyPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &CResourceFolderTree::AnimateStep);
    // A collapsed SWF file parses again when it opens next.
    connect(m_view, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        QStandardItem* item = m_model->itemFromIndex(index);
        // During a parse ExpandSwf manages the mark itself, so a collapse it causes is ignored
        // here.
        if (IsSwfItem(item) && !m_parsing) item->setData(false, kShellListedRole);
    });
    // A virtual call in a constructor reaches this class's version, not a derived one. A derived
    // class with its own Refresh passes false and calls it from its own constructor.
    if (refresh) Refresh();
}

CResourceFolderTree::~CResourceFolderTree() = default;

int CResourceFolderTree::AcceptItem(const std::string& path) {
    // With the error code overloads, a path that cannot be examined counts as neither folder nor
    // file and is rejected with 0, where the plain overloads would throw.
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        if (!fs::is_regular_file(path, ec) || !IsSwfFileName(path)) return 0;
        // An SWF file is given an expander unseen, as its contents are known only after a parse.
        return kShellAccepted | kShellHasSubfolder;
    }
    // A folder holding just SWF files can be opened too, since those files are rows of the tree.
    if (FolderHasSubfolder(path) || FolderContainsSwf(path)) return kShellAccepted | kShellHasSubfolder;
    return kShellAccepted;
}

void CResourceFolderTree::Refresh() {
    if (m_model->rowCount() > 0) {
        OnBeforeClear();
        m_model->clear();
    }
    std::string stock = GetStockResourceFolder();
    std::error_code ec;
    // Without a stock folder the default root is left out, and the other two are still added.
    if (fs::is_directory(stock, ec)) {
        QStandardItem* root = InsertEntry(nullptr, stock, StringId(523, "Default"), true);
        root->setData(kRootDefault, kShellRootRole);
        root->setIcon(QIcon());
        ExpandItem(root);
    }
    QStandardItem* local = InsertTextRoot(StringId(524, "Local"));
    local->setData(kRootLocal, kShellRootRole);
    InsertNamespace(local);
    m_view->expand(local->index());
    QStandardItem* web = InsertTextRoot(StringId(525, "Web Site"));
    web->setData(kRootWebSite, kShellRootRole);
    SelectRoot();
}

QStandardItem* CResourceFolderTree::GetRoot(int kind) const {
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->item(row)->data(kShellRootRole).toInt() == kind) return m_model->item(row);
    return nullptr;
}

QStandardItem* CResourceFolderTree::FindByPath(const std::string& path, int rootKind) {
    QStandardItem* root = GetRoot(rootKind);
    if (!root || path.empty()) return nullptr;
    if (rootKind == kRootDefault) return FindBelow(root, ItemPath(root), path);
    // Beyond the default root only the local one is searched; any other kind gives null.
    if (rootKind != kRootLocal) return nullptr;
    // The Desktop when the path lies on it, else the file system.
    for (int row = 0; row < root->rowCount(); ++row)
        if (QStandardItem* found = FindBelow(root->child(row), ItemPath(root->child(row)), path)) return found;
    return nullptr;
}

QStandardItem* CResourceFolderTree::SelectPathInRoot(const std::string& path, int rootKind) {
    QStandardItem* item = FindByPath(path, rootKind);
    if (item) SelectItem(item);
    return item;
}

QStandardItem* CResourceFolderTree::SelectSpecialFolder(SpecialFolder folder) {
    std::string path;
    switch (folder) {
    case SpecialFolder::kDesktop: path = GetDesktopFolder(); break;
    case SpecialFolder::kDocuments: path = GetDocumentsFolder(); break;
    case SpecialFolder::kComputer: path = "/"; break;
    case SpecialFolder::kNetwork: break;
    }
    std::error_code ec;
    QStandardItem* item = nullptr;
    if (!path.empty() && fs::is_directory(path, ec)) {
        // A tree whose refresh puts the namespace at the top level, as CResExplorerTreeCtrl's
        // does, has no local root and is searched by path alone.
        item = GetRoot(kRootLocal) ? FindByPath(path, kRootLocal) : FindItemByPath(path);
    }
    // A folder without a path, one that does not exist and one not found in the tree all end here:
    // a message, null, and the selection unchanged.
    if (!item) {
        // The network has no folder here: its menu name stands for it.
        ReportMissingFolder(path.empty() ? tr("Network Place") : QString::fromStdString(path));
        return nullptr;
    }
    SelectItem(item);
    return item;
}

QString CResourceFolderTree::MissingFolderText(const QString& folder) {
    return tr("Can not locate the specified folder.") + QStringLiteral("\n") + folder;
}

void CResourceFolderTree::ReportMissingFolder(const QString& folder) {
    // Titled with the program's name (string 57344), as its other messages are.
    QMessageBox::warning(this, QString::fromStdString(LoadStringId(57344)), MissingFolderText(folder),
                         QMessageBox::Ok);
}

int CResourceFolderTree::ItemRootKind(const QStandardItem* item) {
    return item ? item->data(kShellRootRole).toInt() : -1;
}

bool CResourceFolderTree::IsSwfItem(const QStandardItem* item) { return item && item->data(kShellSwfRole).toBool(); }

bool CResourceFolderTree::IsRoot(const QStandardItem* item) { return item && item->data(kShellIsRootRole).toBool(); }

void CResourceFolderTree::OnItemExpanding(QStandardItem* item) {
    if (!IsSwfItem(item)) {
        CShellTreeCtrl::OnItemExpanding(item);
        return;
    }
    // ExpandSwf expands the row itself while parsing, and m_parsing stops that from starting a
    // second parse. A row already listed keeps its children.
    if (m_parsing || item->data(kShellListedRole).toBool()) return;
    ExpandSwf(item);
}

QImage CResourceFolderTree::BusyFrameImage(int frame) {
    // Ten dots on a circle; the frame's dot is dark and the ones behind it fade.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int dot = 0; dot < kBusyFrames; ++dot) {
        // Counts how many steps a dot lies behind the frame's dot; adding kBusyFrames keeps the
        // value from going negative. With ten dots, frame 2 and dot 9 give (2 - 9 + 10) % 10 = 3
        // and an alpha of 255 - 66 = 189, while the oldest dot keeps 57.
        int age = (frame - dot + kBusyFrames) % kBusyFrames;
        painter.setBrush(QColor(40, 40, 40, 255 - age * 22));
        // Angle 0 is at the top and the dots run clockwise: dot 0 sits at (8, 2.5), and of ten
        // dots number 5 sits at (8, 13.5).
        double angle = dot * 2 * 3.14159265358979 / kBusyFrames;
        painter.drawEllipse(QPointF(8 + 5.5 * std::sin(angle), 8 - 5.5 * std::cos(angle)), 1.6, 1.6);
    }
    return image;
}

void CResourceFolderTree::AnimateStep() {
    m_frame = NextBusyFrame(m_frame);
    if (m_animated) m_animated->setIcon(QIcon(QPixmap::fromImage(BusyFrameImage(m_frame))));
}

void CResourceFolderTree::ExpandSwf(QStandardItem* item) {
    // Set before the row is touched, because the expand call below leads back into
    // OnItemExpanding.
    m_parsing = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DeleteChildren(item);
    auto* parsing = new QStandardItem(QStringLiteral("Parsing..."));
    parsing->setIcon(QIcon(QPixmap::fromImage(BusyFrameImage(0))));
    // The row needs a child before it is expanded, or there would be nothing to open.
    item->appendRow(parsing);
    m_view->expand(item->index());
    m_view->scrollTo(parsing->index());
    // The busy icon turns on the UI thread while the dialog's loop runs.
    m_frame = 0;
    m_animated = parsing;
    m_timer.start();
    std::string folder;
    const std::string path = ItemPath(item);
    bool parsed = g_opener ? g_opener(path, this, folder) : OpenSwfWithParseDialog(path, this, folder);
    m_timer.stop();
    // Cleared before DeleteChildren removes the row it points to, so that AnimateStep cannot reach
    // a deleted item.
    m_animated = nullptr;
    DeleteChildren(item);
    item->setData(true, kShellListedRole);
    std::error_code ec;
    if (parsed && fs::is_directory(folder, ec)) InsertChildren(folder, item);
    // Judged before the blank row is added below, which would raise the count to 1. A parse whose
    // folder is missing counts as kEmpty, not kFailed.
    m_lastExpansion = !parsed                 ? SwfExpansion::kFailed
                      : item->rowCount() == 0 ? SwfExpansion::kEmpty
                                              : SwfExpansion::kListed;
    if (item->rowCount() == 0) {
        // Nothing to show: the file collapses and can be opened again.
        m_view->collapse(item->index());
        // The collapse handler does nothing during a parse, so the mark is cleared by hand. The
        // blank child keeps the expander, and the next ExpandSwf removes it.
        item->setData(false, kShellListedRole);
        item->appendRow(new QStandardItem);
        parsed = false;
    }
    QApplication::restoreOverrideCursor();
    // Reset before the signal, so a receiver may expand another SWF file. The signal's flag is
    // true only when at least one child was listed.
    m_parsing = false;
    emit swfExpanded(item, parsed);
}

/*
 * Joins a folder tree, a thumbnail view, a movie player made on demand and a splitter into one
 * browsing widget. A selection change in the tree drives the rest: OnTreeSelChanged shows a
 * folder, the library or a movie, and the first two also record the visit in the history. Back and
 * Forward select in the tree again with m_navigating raised, so a replayed visit is not recorded
 * twice. The last folder and the splitter fraction come from the profile section on the first show
 * and go back on destruction, so the host must set profileSection before showing the widget.
 */
#include "Tessel/ui/resources/resource_explorer_wnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardItem>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Tessel/ui/drawing/drawing.h"
#include "Tessel/ui/player/flash_player.h"
#include "Tessel/ui/resources/res_explorer_tree.h"
#include "Tessel/ui/resources/resource_thumb_list.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBar = 5;

// The fallback is used when the string table gives an empty text for the id.
QString StringId(unsigned id, const char* fallback) {
    QString text = QString::fromStdString(LoadStringId(id));
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

// The values index both kButtons and m_buttons, so the order must match the table's. The
// constructor also relies on it for visibility: the buttons up to kRefresh show in any case, the
// ones after it only with a stock root.
enum ButtonIndex { kBack, kForward, kParent, kHome, kRefresh, kStockButton, kGoto };

struct ButtonSpec {
    int id;
    const char* text;
    // The desktop theme's icon, and the program's own picture where the
    // theme has none.
    const char* icon;
    int picture;
    // The Goto entry's x of 0 is provisional, as RecalcLayout moves that button to the right edge.
    int x, width;
};
// Places in pixels along the row.
constexpr ButtonSpec kButtons[] = {
    {4089, "Back", "go-previous", 391, 0, 22},
    {4090, "Forward", "go-next", 392, 24, 22},
    {4088, "Parent Directory", "go-up", 386, 50, 22},
    {4092, "Home Folder", "go-home", 387, 74, 22},
    {1529, "Refresh", "view-refresh", 388, 98, 22},
    {4091, "Stock Resources", "folder-pictures", 389, 124, 22},
    {4093, "Goto", "go-jump", 393, 0, 68},
};

}  // namespace

double ClampSplitterFraction(double fraction) {
    // Written as a negated test so that NaN, for which every comparison is false, also ends at
    // 0.1. A value of 0.05 gives 0.1 and 0.95 gives 0.9.
    if (!(fraction > 0.1)) return 0.1;
    if (fraction >= 0.9) return 0.9;
    return fraction;
}

int SplitterBarPosition(int low, int usable, double fraction) {
    // Adding 0.5 before truncating rounds to the nearest pixel. For a width of 400 the usable
    // extent is 395, and at fraction 0.5 the bar starts at trunc(197.5 + 0.5) = 198.
    return static_cast<int>(std::trunc(low + fraction * usable + 0.5));
}

CResourceExplorerWnd::CResourceExplorerWnd(int kindMask, bool sideBySide, bool stock, QWidget* parent)
    : QWidget(parent), m_kindMask(kindMask), m_sideBySide(sideBySide), m_stock(stock) {
    setObjectName(QStringLiteral("4210"));
    for (int i = 0; i < 7; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::number(kButtons[i].id));
        button->setAutoRaise(true);
        button->setToolTip(tr(kButtons[i].text));
        button->setAccessibleName(tr(kButtons[i].text));
        button->setIcon(ThemeIcon(QString::fromLatin1(kButtons[i].icon), PictureIcon(kButtons[i].picture)));
        if (i == kGoto) {
            button->setText(tr("Goto"));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setToolTip(StringId(8036, "Goto Special Folder"));
        }
        button->resize(kButtons[i].width, 22);
        button->move(kButtons[i].x, 0);
        bool shown = i <= kRefresh || m_stock;
        button->setVisible(shown);
        m_buttons[i] = button;
    }
    connect(m_buttons[kBack], &QToolButton::clicked, this, &CResourceExplorerWnd::OnBack);
    connect(m_buttons[kForward], &QToolButton::clicked, this, &CResourceExplorerWnd::OnForward);
    connect(m_buttons[kParent], &QToolButton::clicked, this, &CResourceExplorerWnd::OnParent);
    connect(m_buttons[kHome], &QToolButton::clicked, this, &CResourceExplorerWnd::OnHome);
    connect(m_buttons[kRefresh], &QToolButton::clicked, this, &CResourceExplorerWnd::Refresh);
    connect(m_buttons[kStockButton], &QToolButton::clicked, this, &CResourceExplorerWnd::OnStock);
    connect(m_buttons[kGoto], &QToolButton::clicked, this, [this] {
        // The menu has this widget as parent but is deleted here when the handler ends; a deleted
        // QObject leaves its parent's child list, so it is not deleted twice.
        std::unique_ptr<QMenu> menu(CreateGotoMenu(this));
        m_buttons[kGoto]->setDown(true);
        // Lines the menu's right edge up with the button's. The call returns once the menu closes,
        // which keeps the button drawn as pressed for that long.
        menu->exec(m_buttons[kGoto]->mapToGlobal(QPoint(m_buttons[kGoto]->width() - menu->sizeHint().width(),
                                                        m_buttons[kGoto]->height())));
        m_buttons[kGoto]->setDown(false);
    });

    m_tree = new CResExplorerTreeCtrl(this);
    m_tree->setObjectName(QStringLiteral("1528"));
    m_tree->GetView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree->GetView(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QModelIndex index = m_tree->GetView()->indexAt(at);
        if (!index.isValid()) return;
        // The row under the cursor is selected first because OnExplore and the enabled state below
        // both work on the tree's selection.
        m_tree->GetView()->setCurrentIndex(index);
        QMenu menu(this);
        QAction* explore = menu.addAction(tr("&Explore"));
        explore->setEnabled(!CShellTreeCtrl::ItemPath(m_tree->GetSelectedItem()).empty());
        menu.addSeparator();
        // The tab only places "F5" in the menu's shortcut column; the key itself is handled in
        // keyPressEvent.
        QAction* refresh = menu.addAction(tr("&Refresh") + QStringLiteral("\tF5"));
        QAction* chosen = menu.exec(m_tree->GetView()->viewport()->mapToGlobal(at));
        // A dismissed menu returns null, which equals neither action.
        if (chosen == explore) OnExplore();
        else if (chosen == refresh) Refresh();
    });
    if (m_stock) m_tree->InsertTextRoot(StringId(8031, "Stock Resources"));
    // Connected only after the tree has been filled, because OnTreeSelChanged uses m_view, which
    // does not exist until the next statement.
    connect(m_tree, &CShellTreeCtrl::selectionChanged, this, &CResourceExplorerWnd::OnTreeSelChanged);

    m_view = new CResourceThumbListCtrl(kindMask, this, 1);
    m_view->SetThumbBackground(Qt::white);
    m_view->SetLabelHighlight(true);
    m_view->SetTextColors(Qt::black, Qt::white);
    m_view->SetItemSize(56, fontMetrics().height() + 60);
    if (m_sideBySide) m_tracker = std::make_unique<CSplitterTrackerX>();
    else m_tracker = std::make_unique<CSplitterTrackerY>();
    bool ok = false;
    // profileSection still has its default here, so this value is provisional and showEvent reads
    // it again from the host's section. Text that is no number counts as 0.5.
    double stored = QString::fromStdString(GetAppProfile().GetProfileString(profileSection, "SplitterPosFloat", "0.5")).toDouble(&ok);
    m_fraction = ClampSplitterFraction(ok ? stored : 0.5);
    // Without mouse tracking, move events would arrive only while a button is held, and the cursor
    // could not change when the pointer merely passes over the bar.
    setMouseTracking(true);
    UpdateNavButtons();
}

CResourceExplorerWnd::~CResourceExplorerWnd() {
    // A widget that was never shown has not read the host's settings, so it must not overwrite the
    // stored folder and fraction.
    if (m_initialised) {
        SaveLastDir();
        GetAppProfile().WriteProfileString(profileSection, "SplitterPosFloat", QString::asprintf("%f", m_fraction).toStdString());
    }
}

QToolButton* CResourceExplorerWnd::GetButton(int id) const {
    // The constructor stores each button's number as its object name, and the lookup compares
    // against that; an unknown id gives null.
    for (QToolButton* button : m_buttons)
        if (button->objectName() == QString::number(id)) return button;
    return nullptr;
}

void CResourceExplorerWnd::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_initialised) return;
    // Set once, so hiding and showing the widget again keeps the selection, the history and the
    // splitter as they are.
    m_initialised = true;
    // The profile section is the host's by now.
    bool ok = false;
    double stored = QString::fromStdString(GetAppProfile().GetProfileString(profileSection, "SplitterPosFloat", "0.5")).toDouble(&ok);
    m_fraction = ClampSplitterFraction(ok ? stored : 0.5);
    RestoreLastDir();
    RecalcLayout(false);
}

void CResourceExplorerWnd::SetHomeFolder(const std::string& path) {
    m_home = path;
    m_tree->SetHomeFolder(path);
    // Before the first show the path is only kept, and showEvent does the restoring. Later calls
    // select anew and start an empty history.
    if (m_initialised) RestoreLastDir();
}

CResourceItemInfo* CResourceExplorerWnd::GetSelectedItem() const {
    int index = m_view->GetSingleSelection();
    return index >= 0 ? m_view->GetItem(index) : nullptr;
}

void CResourceExplorerWnd::EnsureSelectionVisible() {
    if (QStandardItem* item = m_tree->GetSelectedItem()) m_tree->GetView()->scrollTo(item->index());
}

QRect CResourceExplorerWnd::GetBarRect() const {
    const TrackerRect& r = m_tracker->m_rect;
    // TrackerRect's right and bottom lie one past the bar, while QRect counts its last pixel as
    // inside, so the rectangle is built from width and height.
    return QRect(r.left, r.top, r.Width(), r.Height());
}

void CResourceExplorerWnd::RecalcLayout(bool fromDrag) {
    QRect client = rect();
    QToolButton* go = m_buttons[kGoto];
    // QRect::right() is the last pixel inside, hence the + 1: in a width of 400 it is 399, and the
    // 68 pixel button lands at 332.
    go->move(client.right() + 1 - go->width(), 0);
    const int top = go->geometry().bottom() + 1 + 3;
    const int bottom = client.bottom() + 1;
    TrackerRect& bar = m_tracker->m_rect;
    if (m_sideBySide) {
        // The minimum of 1 keeps the division below defined when the widget is narrower than the
        // bar.
        int usable = std::max(client.width() - kBar, 1);
        // After a drag the fraction is taken from the bar and clamped, and the bar is then placed
        // again from the fraction. A bar dragged too far therefore springs back to the 0.1 or 0.9
        // position.
        if (fromDrag) m_fraction = ClampSplitterFraction(double(bar.left - client.left()) / usable);
        int x = SplitterBarPosition(client.left(), usable, m_fraction);
        bar = {x, top, x + kBar, bottom};
        m_tracker->SetRange(client.left(), client.right() + 1);
        // The three areas meet without gap or overlap: with the bar at 198 in a width of 400, the
        // tree covers 0 to 197, the bar 198 to 202 and the view 203 to 399.
        m_treeRect = QRect(QPoint(client.left(), top), QPoint(x - 1, bottom - 1));
        m_viewRect = QRect(QPoint(x + kBar, top), QPoint(client.right(), bottom - 1));
    } else {
        int usable = std::max(bottom - top - kBar, 1);
        if (fromDrag) m_fraction = ClampSplitterFraction(double(bar.top - top) / usable);
        int y = SplitterBarPosition(top, usable, m_fraction);
        bar = {client.left(), y, client.right() + 1, y + kBar};
        m_tracker->SetRange(top, bottom);
        m_treeRect = QRect(QPoint(client.left(), top), QPoint(client.right(), y - 1));
        m_viewRect = QRect(QPoint(client.left(), y + kBar), QPoint(client.right(), bottom - 1));
    }
    m_tree->setGeometry(m_treeRect);
    m_view->setGeometry(m_viewRect);
    // The player shares the view's rectangle, as only one of the two is shown at a time.
    if (m_player) m_player->GetWidget()->setGeometry(m_viewRect);
}

void CResourceExplorerWnd::MoveSplitter(int position) {
    TrackerRect& bar = m_tracker->m_rect;
    // Feeds the tracker a start and a single move in place of the mouse, then lays out as
    // mousePressEvent does after a drag. Only the coordinate along the splitter's axis carries a
    // position.
    m_tracker->BeginTrack(m_sideBySide ? QPoint(bar.left, 0) : QPoint(0, bar.top));
    m_tracker->OnMove(m_sideBySide ? QPoint(position, 0) : QPoint(0, position));
    if (m_tracker->HasMoved()) RecalcLayout(true);
}

void CResourceExplorerWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // With no area there is nothing to lay out, so the last layout stays.
    if (width() > 0 && height() > 0) RecalcLayout(false);
}

void CResourceExplorerWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && GetBarRect().contains(event->position().toPoint())) {
        if (m_tracker->Track(this, event->position().toPoint())) RecalcLayout(true);
        return;
    }
    QWidget::mousePressEvent(event);
}

void CResourceExplorerWnd::mouseMoveEvent(QMouseEvent* event) {
    bool over = GetBarRect().contains(event->position().toPoint());
    setCursor(over ? (m_sideBySide ? Qt::SplitHCursor : Qt::SplitVCursor) : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void CResourceExplorerWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        Refresh();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Finds the stock root as the first top-level row without a record. It is looked up on each call
// because Refresh rebuilds the tree, and a kept pointer would not survive that.
QStandardItem* CResourceExplorerWnd::StockRoot() const {
    if (!m_stock) return nullptr;
    auto* model = m_tree->GetModel();
    for (int row = 0; row < model->rowCount(); ++row)
        if (!CShellTreeCtrl::HasRecord(model->item(row))) return model->item(row);
    return nullptr;
}

void CResourceExplorerWnd::OnTreeSelChanged(QStandardItem* item) {
    // The former movie is dropped before the new row is looked at, so each branch starts with no
    // current SWF file.
    m_swf.clear();
    if (m_player) {
        m_player->SetMovie(QStringLiteral("1"));
        m_player->StopPlay();
    }
    std::string path;
    // The order matters: an SWF row also has a path, so it is picked out before the general folder
    // case. A row that fits no case shows an empty folder.
    if (!item) ShowFolder({});
    else if (!CShellTreeCtrl::HasRecord(item) && item == StockRoot()) ShowLibrary();
    else if (CResourceFolderTree::IsSwfItem(item)) {
        m_swf = CShellTreeCtrl::ItemPath(item);
        PreviewSwf(m_swf);
    } else if (m_tree->GetSelectedPath(path)) ShowFolder(path);
    else ShowFolder({});
}

void CResourceExplorerWnd::ShowFolder(const std::string& path) {
    m_folder = path;
    if (m_player) m_player->GetWidget()->hide();
    m_view->show();
    // Override cursors stack, so each one set needs its own restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_view->LoadFolder(path);
    QApplication::restoreOverrideCursor();
    // While Back or Forward runs, the entry is already in the history. With A, B, C visited and
    // Back leading to B, a push here would drop C and end Forward.
    if (!m_navigating) PushHistory();
    UpdateNavButtons();
}

void CResourceExplorerWnd::ShowLibrary() {
    m_folder.clear();
    if (m_player) m_player->GetWidget()->hide();
    m_view->show();
    m_view->LoadLibraryElements();
    if (!m_navigating) PushHistory();
    UpdateNavButtons();
}

void CResourceExplorerWnd::PreviewSwf(const std::string& path) {
    // The player is made for the first SWF file and kept. If none can be made, the thumbnail view
    // stays visible and the next preview tries again.
    if (!m_player && (m_player = CreateFlashPlayer(this))) {
        m_player->GetWidget()->setObjectName(QStringLiteral("2"));
        m_player->SetLoop(false);
        // Layouts done before the player existed could not size it, so it takes the current view
        // rectangle here.
        m_player->GetWidget()->setGeometry(m_viewRect);
    }
    if (!m_player) return;
    m_view->hide();
    m_player->GetWidget()->show();
    m_player->SetBackgroundColor(0xFFFFFF);
    m_player->SetMovie(QString::fromStdString(path));
    m_player->Play();
}

void CResourceExplorerWnd::PushHistory() {
    QStandardItem* item = m_tree->GetSelectedItem();
    if (!item) return;
    // The stock root has no path and is kept as "", which SelectFromHistory turns back into the
    // root.
    m_history.Push(item == StockRoot() ? std::string() : CShellTreeCtrl::ItemPath(item));
}

void CResourceExplorerWnd::SelectFromHistory(const std::string* path) {
    if (!path) return;
    // Works only because the selection signal arrives before the select call returns. It also
    // keeps path valid: it points into m_history, which must not be pushed to meanwhile.
    ++m_navigating;
    if (path->empty()) m_tree->SelectItem(StockRoot());
    else m_tree->SelectPath(*path);
    --m_navigating;
    // The history position has moved even if the path could no longer be selected, so the buttons
    // are updated here in any case.
    UpdateNavButtons();
}

void CResourceExplorerWnd::OnBack() { SelectFromHistory(m_history.Back()); }

void CResourceExplorerWnd::OnForward() { SelectFromHistory(m_history.Forward()); }

void CResourceExplorerWnd::OnParent() {
    QStandardItem* item = m_tree->GetSelectedItem();
    // A top-level row has no parent, and the selection then stays.
    if (item && item->parent()) m_tree->SelectItem(item->parent());
}

void CResourceExplorerWnd::OnHome() {
    if (QStandardItem* item = m_tree->SelectPath(m_home)) m_tree->ExpandItem(item);
}

void CResourceExplorerWnd::OnStock() { m_tree->SelectItem(StockRoot()); }

void CResourceExplorerWnd::UpdateNavButtons() {
    m_buttons[kBack]->setEnabled(m_history.CanBack());
    m_buttons[kForward]->setEnabled(m_history.CanForward());
    QStandardItem* item = m_tree->GetSelectedItem();
    m_buttons[kParent]->setEnabled(item && item->parent());
}

void CResourceExplorerWnd::SaveLastDir() {
    QStandardItem* item = m_tree->GetSelectedItem();
    if (!item) return;
    CProfile& profile = GetAppProfile();
    if (m_stock && item == StockRoot()) {
        // LastDir is left alone here, since RestoreLastDir looks at this flag first.
        profile.WriteProfileInt(profileSection, "LastDirIsStockResource", 1);
        return;
    }
    // The flag has to be cleared, or RestoreLastDir would go to the stock root and ignore the
    // folder saved below.
    profile.WriteProfileInt(profileSection, "LastDirIsStockResource", 0);
    // The folders of an opened SWF file are extractions: the file stands
    // for them.
    if (item->parent() && CResourceFolderTree::IsSwfItem(item->parent())) item = item->parent();
    profile.WriteProfileString(profileSection, "LastDir", CShellTreeCtrl::ItemPath(item));
}

void CResourceExplorerWnd::RestoreLastDir() {
    m_tree->ClearSelection();
    // With the history empty, the selection made below becomes its first entry, and Back stays
    // disabled until another folder is visited.
    m_history.Clear();
    CProfile& profile = GetAppProfile();
    QStandardItem* item = nullptr;
    if (m_stock && profile.GetProfileInt(profileSection, "LastDirIsStockResource", 0) == 1) {
        m_tree->SelectItem(StockRoot());
        return;
    }
    std::string last = profile.GetProfileString(profileSection, "LastDir", "");
    if (!last.empty()) {
        // Erased before it is tried, so a folder that leads nowhere is not
        // tried again.
        profile.WriteProfileString(profileSection, "LastDir", "");
        item = m_tree->SelectPath(last);
    }
    // Each fallback runs only if the one before found no row: the saved folder, the home folder,
    // then SelectRoot.
    if (!item && !m_home.empty()) item = m_tree->SelectPath(m_home);
    if (!item) m_tree->SelectRoot();
}

void CResourceExplorerWnd::Refresh() {
    // Saving first carries the selection across the rebuild, as RestoreLastDir selects the saved
    // path in the new rows. The back and forward history is lost on the way.
    SaveLastDir();
    m_tree->Refresh();
    // The tree's own refresh does not add this root, and it must be back before RestoreLastDir may
    // select it.
    if (m_stock) m_tree->InsertTextRoot(StringId(8031, "Stock Resources"));
    RestoreLastDir();
}

void CResourceExplorerWnd::OnExplore() {
    QStandardItem* item = m_tree->GetSelectedItem();
    std::string path = CShellTreeCtrl::ItemPath(item);
    // Rows without a path, such as the stock root, have nothing to open.
    if (path.empty()) return;
    ExploreResourcePath(path, CResourceFolderTree::IsSwfItem(item));
}

QMenu* CResourceExplorerWnd::CreateGotoMenu(QWidget* parent) {
    // The caller may delete the menu, as the Goto button does, or leave that to the parent.
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("397"));
    menu->addAction(tr("&Home Directory"), this, &CResourceExplorerWnd::OnHome);
    menu->addSeparator();
    if (m_stock) {
        menu->addAction(tr("&Stock Resources"), this, &CResourceExplorerWnd::OnStock);
        menu->addSeparator();
    }
    menu->addAction(tr("&Desktop"), this, [this] { m_tree->SelectSpecialFolder(SpecialFolder::kDesktop); });
    menu->addAction(tr("My Doc&uments"), this, [this] { m_tree->SelectSpecialFolder(SpecialFolder::kDocuments); });
    menu->addAction(tr("My Com&puter"), this, [this] { m_tree->SelectSpecialFolder(SpecialFolder::kComputer); });
    // SelectSpecialFolder has no path for the network, so this entry ends in its missing folder
    // message.
    menu->addAction(tr("&Network Place"), this, [this] { m_tree->SelectSpecialFolder(SpecialFolder::kNetwork); });
    return menu;
}

/*
 * Shows a folder tree in a translucent pop-up under an anchor widget and lets the user explore an
 * item or ask for a refresh. Key, focus and mouse events of the tree's view pass through
 * eventFilter first. Menu choices and F5 end in Explore or Refresh, and Refresh only emits a
 * signal, so the rebuilding is left to the owner. Each hide notes the owner button under the
 * cursor, which the owner collects with TakeClosingButton to tell a closing click from an opening
 * one. Opening a URL and showing a file go through two replaceable functions.
 */
#include "Tessel/ui/resources/tran_wnd_res_tree.h"

#include <QAction>
#include <QCursor>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <filesystem>

#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/resources/resource_panel.h"
#include "Tessel/ui/resources/resource_thumb_list.h"
#include "platform/string_table.h"

namespace {
// The mask drops the top byte and fromRgb makes the colour opaque: 0x336699 gives red 0x33, green
// 0x66 and blue 0x99.
QColor SkinRgb(std::uint32_t rgb) { return QColor::fromRgb(rgb & 0xFFFFFF); }

// The style's item, a few pixels taller.
class CTallerItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, CTranWndResTree::kExtraItemHeight);
    }
};
}  // namespace

CTranWndResTree::CTranWndResTree(QWidget* owner) : QWidget(owner, Qt::Popup) {
    setObjectName(QStringLiteral("CTranWndResTree"));
    setWindowOpacity(200 / 255.0);
    m_tree = new CResourceFolderTree(this);
    m_tree->setObjectName(QString::number(kTreeId));
    QTreeView* view = m_tree->GetView();
    view->setRootIsDecorated(true);
    view->setFrameShape(QFrame::StyledPanel);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both need the filter: keys and focus changes reach the view itself, mouse buttons its
    // viewport.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    // setItemDelegate takes no ownership; the view, as parent, frees the delegate.
    view->setItemDelegate(new CTallerItemDelegate(view));
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
        auto* model = static_cast<QStandardItemModel*>(view->model());
        // Away from the items this gives null, and the menu then acts on the selected item.
        QStandardItem* item = model->itemFromIndex(view->indexAt(at));
        QMenu* menu = CreateContextMenu(item, this);
        // While the menu runs, a focus loss of the tree must not hide the drop-down; eventFilter
        // checks this flag. exec returns after the chosen action's handler has run, so the menu
        // can be deleted right after it.
        m_inMenu = true;
        menu->exec(view->viewport()->mapToGlobal(at));
        m_inMenu = false;
        delete menu;
    });
    m_openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    m_showFile = [](const QUrl& file) { return ShowInFileManager(file.toLocalFile().toStdString(), true); };
    ApplySkin();
    hide();
}

CTranWndResTree::~CTranWndResTree() = default;

// Runs in the constructor and again at each show, so a skin changed while the drop-down was hidden
// is picked up.
void CTranWndResTree::ApplySkin() {
    const CSkinColors& skin = GetSkinColors();
    QTreeView* view = m_tree->GetView();
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, SkinRgb(skin.SkinPanelBack));
    palette.setColor(QPalette::Text, SkinRgb(skin.SkinControlText));
    view->setPalette(palette);
}

void CTranWndResTree::SetOwnerButtons(QWidget* first, QWidget* second) {
    m_buttons[0] = first;
    m_buttons[1] = second;
}

// With the anchor's top left at (100, 50) on the screen and a height of 20, the drop-down goes to
// (100, 70). Without an anchor it stays where it is.
void CTranWndResTree::PositionBelowAnchor() {
    if (!m_anchor) return;
    const QPoint below = m_anchor->mapToGlobal(QPoint(0, m_anchor->height()));
    setGeometry(below.x(), below.y(), m_dropRect.width(), m_dropRect.height());
}

// Reading the note clears it, so one closing click is answered once. Null means that the cursor
// was on neither button or that the note has run out.
QWidget* CTranWndResTree::TakeClosingButton() {
    QWidget* button = m_closingButton;
    m_closingButton = nullptr;
    return button;
}

// Works from the cursor's position, as a hide event does not tell what caused it. A QPointer turns
// null when its button is destroyed, so a missing button is passed over.
void CTranWndResTree::NoteClosingButton() {
    m_closingButton = nullptr;
    const QPoint cursor = QCursor::pos();
    for (const QPointer<QWidget>& button : m_buttons) {
        if (button && button->isVisible() && button->rect().contains(button->mapFromGlobal(cursor))) {
            m_closingButton = button;
            // The note answers the click that closed the drop-down only:
            // a later click on the button opens it again.
            QTimer::singleShot(500, this, [this] { m_closingButton = nullptr; });
            return;
        }
    }
}

// Returning true keeps an event from the tree. Swallowing the right button does not stop the
// context menu, which Qt requests by an event of its own.
bool CTranWndResTree::eventFilter(QObject* watched, QEvent* event) {
    // The right button only marks the item for the context menu: the
    // selection (and the folder the resource tab shows) stays.
    if (watched == m_tree->GetView()->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        return true;
    if (watched == m_tree->GetView()) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5) {
            Refresh();
            return true;
        }
        // The tree losing the focus within the drop-down's own window (by
        // the keyboard) closes it; a click elsewhere closes the pop-up
        // window by itself.
        if (event->type() == QEvent::FocusOut && !m_inMenu && isVisible()) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) hide();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CTranWndResTree::resizeEvent(QResizeEvent*) { m_tree->setGeometry(rect()); }

void CTranWndResTree::showEvent(QShowEvent* event) {
    // A new opening makes a note that nobody took stale.
    m_closingButton = nullptr;
    ApplySkin();
    QWidget::showEvent(event);
}

void CTranWndResTree::hideEvent(QHideEvent* event) {
    NoteClosingButton();
    QWidget::hideEvent(event);
}

// Null stands for the selected item. An item without a path cannot be explored, nor can anything
// when no item is selected.
bool CTranWndResTree::CanExplore(QStandardItem* item) const {
    if (!item) item = m_tree->GetSelectedItem();
    return item && !CResourceFolderTree::ItemPath(item).empty();
}

// The selected item is filled in first, as IsSwfItem needs a real one. For /a/b.swf the file
// shower gets the file; if it is unset or returns false, path shrinks to /a and goes to the
// opener. Other items go straight to the opener.
void CTranWndResTree::Explore(QStandardItem* item) {
    if (!item) item = m_tree->GetSelectedItem();
    if (!CanExplore(item) || !m_openUrl) return;
    std::filesystem::path path(CResourceFolderTree::ItemPath(item));
    // An SWF file is shown selected in its folder by the file manager, or
    // else its folder is opened; the path is one URL, never a command line.
    if (CResourceFolderTree::IsSwfItem(item)) {
        if (m_showFile && m_showFile(QUrl::fromLocalFile(QString::fromStdString(path.string())))) return;
        path = path.parent_path();
    }
    m_openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

void CTranWndResTree::Refresh() { emit refreshRequested(); }

// The Explore handler keeps the raw item pointer, so the item must live as long as the menu can be
// used. With a null item, the selection is looked up again when Explore runs.
QMenu* CTranWndResTree::CreateContextMenu(QStandardItem* item, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QString::number(kMenuId));
    QAction* explore = menu->addAction(tr("&Explore"));
    explore->setData(int(kExploreId));
    explore->setEnabled(CanExplore(item));
    menu->addSeparator();
    // The part after the tab is only shown as a shortcut; eventFilter handles the key itself.
    QAction* refresh = menu->addAction(tr("&Refresh") + QStringLiteral("\tF5"));
    refresh->setData(int(kRefreshId));
    connect(explore, &QAction::triggered, this, [this, item] { Explore(item); });
    connect(refresh, &QAction::triggered, this, [this] { Refresh(); });
    return menu;
}

/*
 * Stacks items in a scrolled viewport and keeps a live player widget only for items whose
 * rectangle meets the client area. Item rectangles are stored unscrolled; GetItemRect subtracts
 * the scroll bar positions, and frames, hit tests, painting and player geometry derive from it.
 * InsertItem copies the movie, and RecalcLayout places the items, sets the scroll ranges and then
 * moves, creates or destroys players; scrolling repeats only the player steps. Mouse and keyboard
 * input changes m_focusItem and m_selection, which both hold item indices, and reports through
 * notify.
 */
#include "Tessel/ui/controls/swf_list_ctrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Tessel/swf/reader/swf_reader.h"
#include "Tessel/ui/player/flash_player.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLineStep = 20;
constexpr int kWheelNotch = 120;
const QColor kFocusFrame(0, 0, 255);

int g_nextItemId = 1234;

// A scroll bar over content of the given length in a page of the given
// length (the last position shows the content's end).
void SetScrollRange(QScrollBar* bar, int content, int page) {
    bar->setRange(0, std::max(0, content - page + 1));
    bar->setPageStep(std::max(page, 1));
    bar->setSingleStep(kLineStep);
}

}  // namespace

CSWFListCtrl::CSWFListCtrl(QWidget* parent, int id, unsigned listStyle)
    : QAbstractScrollArea(parent), m_listStyle(listStyle) {
    if (id) setObjectName(QString::number(id));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_background = palette().color(QPalette::Button);
}

// While the destructor runs, virtual calls reach this class's own OnDeleteItem and RecalcLayout,
// so an override in a derived class is not used for items still present here.
CSWFListCtrl::~CSWFListCtrl() { DeleteAllItems(); }

std::string CSWFListCtrl::GetCopyFolder() {
    try {
        return (GetPrivateTempDirectory() / "swflist").string();
    } catch (const std::exception&) {
        return {};
    }
}

void CSWFListCtrl::SetBkColor(const QColor& color) {
    m_background = color;
    viewport()->update();
}

// The item goes in even when the header cannot be read or the copy fails; only a bad index is
// refused. With redraw false the item keeps its position at the origin until RecalcLayout runs, so
// a caller adding several items this way must finish with a layout.
int CSWFListCtrl::InsertItem(int index, const std::string& movieFile, const std::string& itemPath, bool redraw) {
    if (index < 0 || index > GetItemCount()) return -1;
    auto item = std::make_unique<Item>();
    // The header reader starts at 8000 x 8000 and keeps that for a file it
    // cannot read.
    CSwfHeaderReader header;
    header.ReadFile(movieFile.c_str());
    item->rect = QRect(0, 0, std::max(header.frameWidth, 0), std::max(header.frameHeight, 0));
    item->id = g_nextItemId++;
    item->itemPath = itemPath;
    item->movieFile = movieFile;
    // The player plays a copy of the movie in the list's private folder;
    // only such copies are ever deleted.
    const std::string folder = GetCopyFolder();
    std::error_code error;
    if (!folder.empty() && (fs::create_directories(folder, error), fs::is_directory(folder, error))) {
        const std::string copy = GetUniqueFileName(folder.c_str(), "movie", "swf");
        // Overwriting lets the copy succeed when a file of that name already exists. movieFile and
        // ownsCopy change only after success, so a failed copy leaves the item playing the given
        // file, which is then not deleted with the item.
        if (fs::copy_file(movieFile, copy, fs::copy_options::overwrite_existing, error)) {
            item->movieFile = copy;
            item->ownsCopy = true;
        } else {
            fs::remove(copy, error);
        }
    }
    m_items.insert(m_items.begin() + index, std::move(item));
    if (m_focusItem < 0) m_focusItem = index;
    if (redraw) {
        RecalcLayout();
        viewport()->update();
    }
    return index;
}

std::string CSWFListCtrl::GetItemPath(int index) const {
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<std::size_t>(index)]->itemPath : std::string();
}

std::string CSWFListCtrl::GetItemMovie(int index) const {
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<std::size_t>(index)]->movieFile
                                                : std::string();
}

QPoint CSWFListCtrl::ScrollOffset() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRect CSWFListCtrl::GetItemRect(int index) const {
    if (index < 0 || index >= GetItemCount()) return {};
    return m_items[static_cast<std::size_t>(index)]->rect.translated(-ScrollOffset());
}

// The two extra pixels on each side hold the frame around the player: a 100 x 50 item has a 104 x
// 54 frame.
QRect CSWFListCtrl::FrameRect(int index) const { return GetItemRect(index).adjusted(-2, -2, 2, 2); }

IFlashPlayer* CSWFListCtrl::GetItemPlayer(int index) const {
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<std::size_t>(index)]->player : nullptr;
}

int CSWFListCtrl::GetPlayerCount() const {
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(), [](const auto& item) { return item->player; }));
}

// Items of heights 100 and 50 with margins and spacing of 10 get the tops 10 and 120, so the
// content ends at 170 plus the bottom margin. top() + height() is used because QRect::bottom() is
// one less.
void CSWFListCtrl::RecalcLayout() {
    int y = m_margins.top();
    int widest = 0;
    for (auto& item : m_items) {
        item->rect.moveTo(m_margins.left(), y);
        y = item->rect.top() + item->rect.height() + m_spacing;
        widest = std::max(widest, item->rect.width());
    }
    const int bottom = m_items.empty() ? 0 : m_items.back()->rect.top() + m_items.back()->rect.height();
    // Changing a range can move the scroll position or show and hide a bar, which leads to
    // scrollContentsBy or back here through resizeEvent.
    SetScrollRange(verticalScrollBar(), bottom + m_margins.bottom(), viewport()->height());
    SetScrollRange(horizontalScrollBar(), widest + m_margins.left() + m_margins.right(), viewport()->width());
    // Players are adjusted here as well because items may have moved while the scroll position
    // stayed the same.
    MovePlayers();
    UpdatePlayers();
}

void CSWFListCtrl::MovePlayers() {
    for (int i = 0; i < GetItemCount(); ++i)
        if (IFlashPlayer* player = m_items[static_cast<std::size_t>(i)]->player)
            player->GetWidget()->setGeometry(GetItemRect(i));
}

void CSWFListCtrl::UpdatePlayers() {
    const QRect client = viewport()->rect();
    for (int i = 0; i < GetItemCount(); ++i) {
        Item& item = *m_items[static_cast<std::size_t>(i)];
        const QRect rect = GetItemRect(i);
        if (rect.intersects(client)) {
            if (item.player) continue;
            item.player = CreateFlashPlayer(viewport());
            if (!item.player) continue;
            QWidget* widget = item.player->GetWidget();
            widget->setObjectName(QString::number(item.id));
            widget->setGeometry(rect);
            widget->show();
            item.player->SetMovie(QString::fromStdString(item.movieFile));
        } else if (item.player) {
            // The pointer is cleared before the delete, so nothing that runs during destruction
            // finds the dying player in the item.
            delete std::exchange(item.player, nullptr);
        }
    }
}

// The players are real child widgets, so scrolling has to move them one by one. Moving comes
// first; players created afterwards take the already scrolled position.
void CSWFListCtrl::scrollContentsBy(int, int) {
    MovePlayers();
    UpdatePlayers();
    viewport()->update();
}

void CSWFListCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    RecalcLayout();
}

// An index that is already selected returns early, without a notification. Single selection
// replaces the one entry and moves the current item along; multiple selection appends and leaves
// the current item to the caller, which is why mousePressEvent and keyPressEvent call SetFocusItem
// first.
void CSWFListCtrl::SelectItem(int index, bool notify) {
    if (index < 0 || index >= GetItemCount()) return;
    const bool multiple = m_listStyle & 0x1;
    if (std::find(m_selection.begin(), m_selection.end(), index) != m_selection.end()) return;
    if (multiple) {
        m_selection.push_back(index);
        viewport()->update(FrameRect(index));
    } else if (m_selection.size() == 1) {
        const int old = m_selection.front();
        m_selection.front() = index;
        m_focusItem = index;
        viewport()->update(FrameRect(old));
        viewport()->update(FrameRect(index));
    } else {
        m_selection.assign(1, index);
        m_focusItem = index;
        viewport()->update(FrameRect(index));
    }
    if (notify) emit this->notify(1);
}

void CSWFListCtrl::DeselectItem(int index) {
    m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), index), m_selection.end());
    viewport()->update(FrameRect(index));
    emit notify(1);
}

void CSWFListCtrl::ClearSelection() {
    if (m_selection.empty()) return;
    m_selection.clear();
    viewport()->update();
    emit notify(1);
}

void CSWFListCtrl::SetFocusItem(int index) {
    if (index == m_focusItem) return;
    if (m_focusItem >= 0) viewport()->update(FrameRect(m_focusItem));
    m_focusItem = index;
    if (index >= 0) viewport()->update(FrameRect(index));
}

int CSWFListCtrl::HitTest(int x, int y) const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (FrameRect(i).contains(x, y)) return i;
    return -1;
}

void CSWFListCtrl::OnDeleteItem(int index) {
    Item& item = *m_items[static_cast<std::size_t>(index)];
    delete std::exchange(item.player, nullptr);
    if (!item.ownsCopy) return;
    // Only a copy this list made in its own folder goes.
    std::error_code error;
    const fs::path copy = fs::weakly_canonical(item.movieFile, error);
    const fs::path folder = fs::weakly_canonical(GetCopyFolder(), error);
    if (!folder.empty() && copy.parent_path() == folder) fs::remove(copy, error);
}

void CSWFListCtrl::DeleteAllItems() {
    if (m_items.empty()) return;
    m_focusItem = -1;
    for (int i = 0; i < GetItemCount(); ++i) OnDeleteItem(i);
    m_items.clear();
    m_selection.clear();
    RecalcLayout();
    viewport()->update();
}

// Only the named edge is tested. With the bar at 100, a frame top at -30 scrolls to 70; a frame
// bottom at 350 in a 300 pixel viewport scrolls 50 further, to 150.
void CSWFListCtrl::EnsureVisible(int index, bool top) {
    if (index < 0 || index >= GetItemCount()) return;
    const QRect frame = FrameRect(index);
    const int clientBottom = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    if (top) {
        if (frame.top() >= 0 && frame.top() < clientBottom) return;
        bar->setValue(bar->value() + frame.top());
    } else {
        const int bottom = frame.top() + frame.height();
        if (bottom >= 0 && bottom <= clientBottom) return;
        bar->setValue(bar->value() + bottom - clientBottom);
    }
}

// drawRect with a one pixel pen covers one pixel more than the given width and height, so the
// right and bottom are pulled in. The two nested outlines fill exactly the two pixel margin, and
// an item that is not current gets its frame in the background colour.
void CSWFListCtrl::DrawItem(QPainter& painter, int index, const QRect& frame) {
    const QColor colour = index == m_focusItem ? kFocusFrame : m_background;
    painter.setPen(colour);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.drawRect(frame.adjusted(1, 1, -2, -2));
}

void CSWFListCtrl::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), m_background);
    const QRect client = viewport()->rect();
    for (int i = 0; i < GetItemCount(); ++i) {
        const QRect frame = FrameRect(i);
        if (frame.intersects(client)) DrawItem(p, i, frame);
    }
}

// A delta of 240 is two notches and lowers the scroll position by 40. When the position cannot
// change, the event is ignored so that a parent can scroll instead.
void CSWFListCtrl::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    const int notches = event->angleDelta().y() / kWheelNotch;
    const int value = std::clamp(bar->value() - notches * kLineStep, bar->minimum(), bar->maximum());
    if (value == bar->value()) {
        event->ignore();
        return;
    }
    bar->setValue(value);
    event->accept();
}

void CSWFListCtrl::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const int index = HitTest(at.x(), at.y());
    if (index < 0) return;
    // A plain click empties the selection before selecting, so it can notify twice; with Ctrl or
    // Shift held the click toggles this item only.
    if (m_listStyle & 0x1) {
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) ClearSelection();
        SetFocusItem(index);
        if (std::find(m_selection.begin(), m_selection.end(), index) != m_selection.end())
            DeselectItem(index);
        else
            SelectItem(index, true);
    } else {
        SetFocusItem(index);
        SelectItem(index, true);
    }
}

// Qt delivers the second press of a double click here rather than to mousePressEvent, so it does
// not toggle the selection again.
void CSWFListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit notify(3);
}

void CSWFListCtrl::keyPressEvent(QKeyEvent* event) {
    if (m_items.empty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (m_focusItem < 0) SetFocusItem(0);
    switch (event->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            QScrollBar* bar = verticalScrollBar();
            bar->setValue(bar->value() + (event->key() == Qt::Key_PageUp ? -bar->pageStep() : bar->pageStep()));
            break;
        }
        case Qt::Key_Left:
        case Qt::Key_Right: {
            QScrollBar* bar = horizontalScrollBar();
            bar->setValue(bar->value() + (event->key() == Qt::Key_Left ? -kLineStep : kLineStep));
            break;
        }
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const bool up = event->key() == Qt::Key_Up;
            // The list is not empty here, so the range is valid; at the last item Down selects the
            // same item again and still notifies.
            const int target = std::clamp(m_focusItem + (up ? -1 : 1), 0, GetItemCount() - 1);
            ClearSelection();
            SetFocusItem(target);
            SelectItem(target, true);
            EnsureVisible(target, up);
            break;
        }
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    event->accept();
}

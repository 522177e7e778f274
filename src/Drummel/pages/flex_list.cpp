/*
 * Turns mouse, key and wheel input into selection and scrolling of a grid of equal-sized items.
 * m_grid holds the geometry, scroll position, caret and selection; m_items holds the callers'
 * pointers at the same indexes, so the two must change together. A handler asks m_grid to act,
 * SyncScrollBar copies its scroll state to the Qt bar, and the viewport is repainted. A subclass
 * supplies the drawing, the tips and the release of its records, and has to call DeleteAllItems
 * from its own destructor if OnDeleteItem frees anything.
 */
#include "Drummel/pages/flex_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QToolTip>
#include <QWheelEvent>

namespace drummel {

bool DrawThemedBorder(QFrame* frame) {
    if (!frame || frame->frameShape() == QFrame::NoFrame) return false;
    // A plain box frame is painted in the WindowText colour, so the colour is set through the
    // widget's own palette below.
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::WindowText, frame->style() ? palette.color(QPalette::Mid) : QColor(Qt::gray));
    frame->setPalette(palette);
    return true;
}

CFlexListCtrl::CFlexListCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
    m_background = palette().color(QPalette::Button);
    setObjectName("FlexListCtrl");
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    // User scrolling arrives here and moves the grid to the bar's new value. SyncScrollBar also
    // changes the bar, and m_syncing keeps those changes from coming back as scroll requests.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_syncing) return;
        if (m_grid.VScroll(GridScrollCode::kThumb, value)) viewport()->update();
    });
    SyncScrollBar();
}

CFlexListCtrl::~CFlexListCtrl() {
    // Subclasses have gone by now: their records are given back by their
    // own destructors through DeleteAllItems.
    m_items.clear();
}

void CFlexListCtrl::SetStyleFlags(unsigned flags) {
    m_grid.style = flags;
    // Showing or hiding the bar can change the viewport's width, so the grid is given its size
    // again right after the policy.
    setVerticalScrollBarPolicy((flags & FlexGrid::kKeepScrollBar) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    SyncScrollBar();
    viewport()->update();
}

void CFlexListCtrl::SetItemSize(int width, int height) {
    m_grid.SetItemSize(width, height);
    SyncScrollBar();
    viewport()->update();
}

// The spacing is written straight into the grid's fields, so UpdateScroll has to run before
// SyncScrollBar reads the scroll state. SetMargins works the same way.
void CFlexListCtrl::SetSpacing(int horizontal, int vertical) {
    m_grid.hSpacing = horizontal;
    m_grid.vSpacing = vertical;
    m_grid.UpdateScroll();
    SyncScrollBar();
}

void CFlexListCtrl::SetMargins(int left, int top, int right, int bottom) {
    m_grid.leftMargin = left;
    m_grid.topMargin = top;
    m_grid.rightMargin = right;
    m_grid.bottomMargin = bottom;
    m_grid.UpdateScroll();
    SyncScrollBar();
}

// The grid decides first: if it refuses the index, m_items stays untouched and -1 is returned.
// Otherwise the pointer goes in at the same index and later items move up by one, so indexes kept
// by a caller from before may now name another item.
int CFlexListCtrl::InsertItem(int index, void* data) {
    if (m_grid.InsertItem(index) < 0) return -1;
    m_items.insert(m_items.begin() + index, data);
    SyncScrollBar();
    viewport()->update();
    return index;
}

// A null result means either an index out of range or an item that was inserted with null data.
void* CFlexListCtrl::GetItemData(int index) const {
    if (index < 0 || index >= static_cast<int>(m_items.size())) return nullptr;
    return m_items[static_cast<std::size_t>(index)];
}

// Any scroll still pending from an earlier click is dropped first, so it can't move the list after
// this selection. With notify false the change is made without a signal.
void CFlexListCtrl::SelectItem(int index, bool notify) {
    StopClickTimer();
    const bool changed = m_grid.SelectItem(index);
    viewport()->update();
    if (changed && notify) emit selectionChanged();
}

void CFlexListCtrl::DeselectItem(int index) {
    if (!m_grid.DeselectItem(index)) return;
    viewport()->update();
    emit selectionChanged();
}

void CFlexListCtrl::ClearSelection() {
    if (!m_grid.ClearSelection()) return;
    viewport()->update();
    emit selectionChanged();
}

void CFlexListCtrl::EnsureVisible(int index) {
    if (m_grid.EnsureVisible(index)) {
        SyncScrollBar();
        viewport()->update();
    }
}

QRect CFlexListCtrl::GetItemRect(int index) const {
    const GridRect r = m_grid.ItemRect(index);
    return QRect(r.left, r.top, r.width, r.height);
}

void CFlexListCtrl::InvalidateItem(int index) { viewport()->update(GetItemRect(index)); }

// OnDeleteItem runs for the items while m_items is still filled, so an override can fetch its
// record with GetItemData. In a subclass this must be called no later than its own destructor,
// because afterwards the virtual call reaches the empty base version. The selection goes with the
// items, but selectionChanged is not sent.
void CFlexListCtrl::DeleteAllItems() {
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) OnDeleteItem(i);
    m_items.clear();
    m_grid.DeleteAll();
    SyncScrollBar();
    viewport()->update();
}

void CFlexListCtrl::DrawItem(QPainter&, int, const QRect&) {}

void CFlexListCtrl::OnDeleteItem(int) {}

bool CFlexListCtrl::GetItemTip(int, QString&) { return false; }

// Brings the bar in line with the grid, and must follow whatever changes the size, item count or
// scroll position. The client size is set first because the scroll state is read after it.
void CFlexListCtrl::SyncScrollBar() {
    m_grid.SetClientSize(viewport()->width(), viewport()->height());
    const GridScroll scroll = m_grid.Scroll();
    m_syncing = true;
    QScrollBar* bar = verticalScrollBar();
    // The grid's maximum includes the last page, while Qt's is the last position the bar can take.
    // With a maximum of 9 and a page of 4 the range is 0 to 6. A page below 1 counts as 1, and a
    // list that fits gets the range 0 to 0.
    bar->setRange(0, std::max(scroll.maximum - std::max(scroll.page, 1) + 1, 0));
    bar->setPageStep(std::max(scroll.page, 1));
    bar->setSingleStep(1);
    bar->setValue(scroll.position);
    m_syncing = false;
}

void CFlexListCtrl::Notify(bool changed) {
    viewport()->update();
    if (changed) emit selectionChanged();
}

void CFlexListCtrl::StopClickTimer() {
    if (m_clickTimer) killTimer(m_clickTimer);
    m_clickTimer = 0;
}

// Delays the scroll to a clicked item until a double click can no longer follow, so the item
// doesn't move away between the two clicks. A new press restarts the wait. An index of -1, from a
// press beside the items, lets the timer run out without scrolling.
void CFlexListCtrl::StartClickTimer(int index) {
    StopClickTimer();
    m_pendingItem = index;
    m_clickTimer = startTimer(QApplication::styleHints()->mouseDoubleClickInterval() + 1);
}

void CFlexListCtrl::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_clickTimer) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // Qt timers repeat until killed, so stopping it here makes it fire once.
    StopClickTimer();
    if (m_pendingItem >= 0) EnsureVisible(m_pendingItem);
}

void CFlexListCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), m_background);
    const int columns = m_grid.Columns();
    const int first = std::max(m_grid.Scroll().position, 0);
    // Just the rows in view are drawn. With 3 columns, row 2 and column 1 give index 7; once the
    // index reaches the item count the rest of the row is skipped.
    const int last = m_grid.Scroll().position + m_grid.VisibleRows() - 1;
    for (int row = first; row <= last; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int index = row * columns + column;
            if (index >= m_grid.Count()) break;
            const QRect rect = GetItemRect(index);
            // The painter's state is saved round DrawItem so that a subclass's pen, font or
            // clipping doesn't carry over to the next item.
            painter.save();
            DrawItem(painter, index, rect);
            painter.restore();
            if (m_grid.style & FlexGrid::kFrameItems) {
                // The frame lies in the spacing, half of it rounded up. A spacing of 5 gives 3, so
                // the frame is drawn 3 pixels outside the item; the -1 on the right and bottom
                // makes up for the extra pixel drawRect covers there.
                const int dx = (m_grid.hSpacing + 1) / 2, dy = (m_grid.vSpacing + 1) / 2;
                painter.setPen(Qt::black);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(rect.adjusted(-dx, -dy, dx - 1, dy - 1));
            }
        }
    }
    if (m_banding && m_bandMoved && !m_band.isNull()) {
        QPen pen(Qt::black, 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_band.normalized().adjusted(0, 0, -1, -1));
    }
}

void CFlexListCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    SyncScrollBar();
}

// Item positions come from the grid's scroll state, so no pixels are shifted and the whole
// viewport is drawn again.
void CFlexListCtrl::scrollContentsBy(int, int) { viewport()->update(); }

void CFlexListCtrl::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const int index = m_grid.HitTest(point.x(), point.y());
    const bool adds = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (event->button() == Qt::LeftButton) {
        // Listeners get this signal before the press changes the selection.
        emit leftButtonDown(event->modifiers(), point.x(), point.y());
        if ((m_grid.style & FlexGrid::kMultipleSelection) && index < 0) {
            m_banding = true;
            m_bandMoved = false;
            m_bandAdds = adds;
            m_anchor = point;
            m_band = QRect();
            // The selection before the band is kept, so each mouse move can work out the result
            // afresh from it. This branch returns without starting the click timer.
            m_bandStart = m_grid.Selection();
            return;
        }
        if (index >= 0) {
            StopClickTimer();
            Notify(m_grid.LeftDown(index, adds));
        }
        StartClickTimer(index);
    } else if (event->button() == Qt::RightButton) {
        Notify(m_grid.RightDown(index));
        StartClickTimer(index);
    }
}

// Moves the band's free corner to the mouse and selects what the band touches. It runs on mouse
// moves alone, so at an edge the list scrolls one row per move and rests while the mouse does.
void CFlexListCtrl::UpdateBand(const QPoint& at) {
    QPoint point(std::clamp(at.x(), 0, viewport()->width()), at.y());
    // At the top or bottom edge the list scrolls a row and the anchor
    // moves with the content.
    int scrolled = 0;
    if (point.y() <= 0 && m_grid.VScroll(GridScrollCode::kLineUp)) scrolled = -1;
    else if (point.y() >= viewport()->height() && m_grid.VScroll(GridScrollCode::kLineDown)) scrolled = 1;
    if (scrolled) {
        // With a row pitch of 50, scrolling down one row takes the anchor from y 120 to 70, so it
        // stays on the same content; scrolling up adds 50.
        m_anchor.ry() -= scrolled * m_grid.RowPitch();
        SyncScrollBar();
    }
    point.setY(std::clamp(point.y(), 0, viewport()->height()));
    const QRect frame(QPoint(std::min(m_anchor.x(), point.x()), std::min(m_anchor.y(), point.y())),
                      QPoint(std::max(m_anchor.x(), point.x()), std::max(m_anchor.y(), point.y())));
    // An unchanged frame needs no work, unless the list scrolled and other items now lie under it.
    if (frame == m_band && !scrolled) return;
    m_band = frame;
    std::vector<int> items = m_grid.ItemsIn({frame.left(), frame.top(), frame.width(), frame.height()});
    std::vector<int> selection;
    // With Ctrl or Shift the band adds to the earlier selection: items 1 and 4 before, 4 and 5 in
    // the band, give 1, 4, 5. An item the band leaves again drops out unless it was selected
    // before.
    if (m_bandAdds) {
        selection = m_bandStart;
        for (int item : items)
            if (std::find(selection.begin(), selection.end(), item) == selection.end()) selection.push_back(item);
    } else {
        selection = items;
    }
    const bool changed = m_grid.SetSelection(std::move(selection));
    viewport()->update();
    if (changed) emit selectionChanged();
}

void CFlexListCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (!m_banding) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // Mouse tracking is on, so moves also come with no button down; they are passed to the base
    // class above. Here a band is open, and this flag tells the release that it was a drag.
    m_bandMoved = true;
    UpdateBand(event->position().toPoint());
}

void CFlexListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (m_banding) {
            m_banding = false;
            // A press and release on empty space without a move is a plain click there, and clears
            // the selection.
            if (!m_bandMoved) ClearSelection();
            m_band = QRect();
            viewport()->update();
        }
        emit leftButtonUp(event->modifiers(), point.x(), point.y());
    }
}

void CFlexListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The first click's delayed scroll is cancelled, so the list stays still while the double
    // click is handled.
    StopClickTimer();
    const QPoint point = event->position().toPoint();
    emit itemDoubleClicked();
    emit leftButtonDoubleClick(event->modifiers(), point.x(), point.y());
}

void CFlexListCtrl::keyPressEvent(QKeyEvent* event) {
    // Escape closes the band but keeps the selection it has made so far. The later button release
    // then does no more than send leftButtonUp.
    if (m_banding && event->key() == Qt::Key_Escape) {
        m_banding = false;
        m_band = QRect();
        viewport()->update();
        return;
    }
    if (m_grid.Count() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Without a caret the arrow keys have no starting point, so item 0 becomes it before the key
    // is handled.
    if (m_grid.Caret() < 0) m_grid.SetCaret(0);
    bool handled = true;
    switch (event->key()) {
    case Qt::Key_PageUp:
        if (m_grid.VScroll(GridScrollCode::kPageUp)) SyncScrollBar();
        break;
    case Qt::Key_PageDown:
        if (m_grid.VScroll(GridScrollCode::kPageDown)) SyncScrollBar();
        break;
    case Qt::Key_Left: Notify(m_grid.Key(GridKey::kLeft)); break;
    case Qt::Key_Up: Notify(m_grid.Key(GridKey::kUp)); break;
    case Qt::Key_Right: Notify(m_grid.Key(GridKey::kRight)); break;
    case Qt::Key_Down: Notify(m_grid.Key(GridKey::kDown)); break;
    default: handled = false; break;
    }
    if (!handled) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    SyncScrollBar();
    viewport()->update();
}

void CFlexListCtrl::wheelEvent(QWheelEvent* event) {
    // When the grid doesn't take the wheel turn, the event is ignored so that a parent widget can
    // use it.
    if (!m_grid.Wheel(event->angleDelta().y())) {
        event->ignore();
        return;
    }
    SyncScrollBar();
    viewport()->update();
    event->accept();
}

void CFlexListCtrl::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CFlexListCtrl::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool CFlexListCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = m_grid.HitTest(help->pos().x(), help->pos().y());
        QString text;
        if (index >= 0 && GetItemTip(index, text))
            QToolTip::showText(help->globalPos(), text, viewport(), GetItemRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace drummel

#include "QuorvelPages/flex_list.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {

QRect ToQRect(const CFlexRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

void CFlexListCtrl::FrameRect(QPainter& p, const QRect& r, const QColor& colour) {
    if (r.width() <= 0 || r.height() <= 0) return;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), colour);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colour);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), colour);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), colour);
}

CFlexListCtrl::CFlexListCtrl(QWidget* parent, int id, unsigned listStyle, FlexListBehaviour behaviour)
    : QAbstractScrollArea(parent),
      m_listStyle(listStyle),
      m_behaviour(behaviour),
      m_selection(listStyle & kFlexStyleMultiple) {
    m_metrics.wholePageScroll = behaviour.wholePageScroll;
    if (id) setObjectName(QString::number(id));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy((listStyle & kFlexStyleAlwaysScrollBar) ? Qt::ScrollBarAlwaysOn
                                                                       : Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_background = palette().color(QPalette::Button);
    m_selection.SetNotify([this](int code) { emit notify(code); });
    verticalScrollBar()->setSingleStep(1);
    UpdateScrollBars();
}

CFlexListCtrl::~CFlexListCtrl() {
    // The base frees only the item slots; subclasses free what they point at.
    m_items.clear();
}

void CFlexListCtrl::SetListStyle(unsigned style) {
    m_listStyle = style;
    m_selection.SetMultiple(style & kFlexStyleMultiple);
    setVerticalScrollBarPolicy((style & kFlexStyleAlwaysScrollBar) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    viewport()->update();
}

void CFlexListCtrl::SetBehaviour(const FlexListBehaviour& behaviour) {
    m_behaviour = behaviour;
    m_metrics.wholePageScroll = behaviour.wholePageScroll;
    UpdateScrollBars();
    viewport()->update();
}

void CFlexListCtrl::SetItemSize(int width, int height) {
    m_metrics.itemWidth = std::max(width, 0);
    m_metrics.itemHeight = std::max(height, 0);
    UpdateScrollBars();
    viewport()->update();
}

void CFlexListCtrl::SetItemSpacing(int horizontal, int vertical) {
    m_metrics.hSpacing = horizontal;
    m_metrics.vSpacing = vertical;
    UpdateScrollBars();
    viewport()->update();
}

void CFlexListCtrl::SetMargins(int left, int top, int right, int bottom) {
    m_metrics.margins = {left, top, right, bottom};
    UpdateScrollBars();
    viewport()->update();
}

void CFlexListCtrl::SetBkColor(const QColor& color) {
    m_background = color;
    viewport()->update();
}

int CFlexListCtrl::InsertItem(int index, void* data) {
    if (index < 0 || index > GetItemCount()) return -1;
    m_items.insert(m_items.begin() + index, data);
    if (m_focusItem < 0) m_focusItem = index;
    UpdateScrollBars();
    viewport()->update();
    return index;
}

void CFlexListCtrl::DeleteItem(int index, bool callOnDelete) {
    if (index < 0 || index >= GetItemCount()) return;
    if (callOnDelete) OnDeleteItem(index);
    m_items.erase(m_items.begin() + index);
    m_selection.OnItemDeleted(index);
    if (m_focusItem >= GetItemCount()) m_focusItem = GetItemCount() - 1;
    UpdateScrollBars();
    viewport()->update();
}

void CFlexListCtrl::DeleteAllItems() {
    if (m_items.empty()) return;
    for (int i = 0; i < GetItemCount(); ++i) OnDeleteItem(i);
    m_items.clear();
    m_selection.Reset();
    m_focusItem = -1;
    m_clickItem = -1;
    UpdateScrollBars();
    viewport()->update();
}

void* CFlexListCtrl::GetItemData(int index) const {
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<std::size_t>(index)] : nullptr;
}

void CFlexListCtrl::SelectItem(int index, bool notify) {
    KillClickTimer();
    if (m_behaviour.wholeSelection && !m_selection.IsMultiple()) SetFocusItem(index);
    m_selection.Select(index, notify, [this](int changed) { InvalidateItem(changed); });
}

void CFlexListCtrl::DeselectItem(int index) {
    m_selection.Deselect(index, [this](int changed) { InvalidateItem(changed); });
}

void CFlexListCtrl::ClearSelection() {
    if (m_selection.Items().empty()) return;
    viewport()->update();
    m_selection.Clear();
}

void CFlexListCtrl::SetFocusItem(int index) {
    if (index == m_focusItem) return;
    if (m_focusItem != -1) InvalidateItem(m_focusItem);
    m_focusItem = index;
    if (index != -1) InvalidateItem(index);
}

int CFlexListCtrl::GetScrollRow() const { return std::max(verticalScrollBar()->value(), 0); }

CFlexListGeometry CFlexListCtrl::GetGeometry() const {
    CFlexListGeometry g = m_metrics;
    g.clientWidth = viewport()->width();
    g.clientHeight = viewport()->height();
    g.count = GetItemCount();
    g.scrollRow = GetScrollRow();
    return g;
}

QRect CFlexListCtrl::GetItemRect(int index) const { return ToQRect(GetGeometry().GetItemRect(index)); }

void CFlexListCtrl::InvalidateItem(int index) { viewport()->update(GetItemRect(index)); }

void CFlexListCtrl::EnsureVisible(int index) { SetScrollRow(GetGeometry().ScrollRowToShow(index)); }

void CFlexListCtrl::UpdateScrollBars() {
    const CFlexListGeometry g = GetGeometry();
    QScrollBar* bar = verticalScrollBar();
    const int row = bar->value(), maximum = bar->maximum();
    {
        const QSignalBlocker block(bar);
        bar->setRange(0, g.GetMaxScrollRow());
        bar->setPageStep(g.GetPageRows());
    }
    if (bar->value() != row) viewport()->update();
    // The scroll area shows or hides the bar as its range comes and goes
    // (the value's own signal stays blocked above).
    if (bar->maximum() != maximum) emit bar->rangeChanged(bar->minimum(), bar->maximum());
}

void CFlexListCtrl::SetScrollRow(int row) {
    QScrollBar* bar = verticalScrollBar();
    row = std::clamp(row, bar->minimum(), bar->maximum());
    if (row != bar->value()) bar->setValue(row);
}

void CFlexListCtrl::scrollContentsBy(int, int) { viewport()->update(); }

void CFlexListCtrl::DrawItem(QPainter&, int, const QRect&) {}

void CFlexListCtrl::OnDeleteItem(int) {}

bool CFlexListCtrl::GetItemTip(int, QString&) { return false; }

void CFlexListCtrl::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), m_background);
    const CFlexListGeometry g = GetGeometry();
    const int columns = g.GetColumnCount();
    const int first = g.scrollRow, last = first + g.GetVisibleRowCount() - 1;
    const int halfH = (g.hSpacing + 1) / 2, halfV = (g.vSpacing + 1) / 2;
    for (int r = first; r <= last; ++r) {
        for (int i = 0; i < columns; ++i) {
            const int index = r * columns + i;
            if (index >= GetItemCount()) break;
            const QRect cell(g.margins.left + i * (g.itemWidth + g.hSpacing),
                             g.margins.top + (g.itemHeight + g.vSpacing) * (r - g.scrollRow), g.itemWidth,
                             g.itemHeight);
            p.save();
            DrawItem(p, index, cell);
            p.restore();
            if (m_listStyle & kFlexStyleFrameCells)
                FrameRect(p, cell.adjusted(-halfH, -halfV, halfH, halfV), Qt::black);
        }
    }
    if (m_banding && m_bandMoved && !m_band.isNull()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(m_band.normalized().adjusted(0, 0, -1, -1));
    }
}

void CFlexListCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CFlexListCtrl::wheelEvent(QWheelEvent* event) {
    const int row = GetGeometry().WheelScrollRow(event->angleDelta().y());
    if (row == GetScrollRow()) {
        event->ignore();
        return;
    }
    SetScrollRow(row);
    event->accept();
}

void CFlexListCtrl::StartClick(int index) {
    m_clickItem = index;
    m_clickTimer.start(QApplication::doubleClickInterval() + 1, this);
}

void CFlexListCtrl::ReplaceSelection(std::vector<int> items) {
    viewport()->update();
    m_selection.Replace(std::move(items));
}

void CFlexListCtrl::LeftPressWhole(int index, bool adds) {
    SetFocusItem(index);
    if (!m_selection.IsMultiple()) {
        SelectItem(index, true);
        return;
    }
    std::vector<int> items;
    if (adds) {
        items = GetSelection();
        const auto found = std::find(items.begin(), items.end(), index);
        if (found != items.end()) {
            items.erase(found);
            ReplaceSelection(std::move(items));
            return;
        }
    }
    items.push_back(index);
    KillClickTimer();
    ReplaceSelection(std::move(items));
}

void CFlexListCtrl::RightPressWhole(int index) {
    if (index < 0) {
        ReplaceSelection({});
        return;
    }
    if (!FindInSelection(index)) ReplaceSelection({index});
    SetFocusItem(index);
}

void CFlexListCtrl::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    const int index = HitTest(at.x(), at.y());
    const bool adds = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const bool multiple = m_listStyle & kFlexStyleMultiple;
    if (event->button() == Qt::LeftButton) {
        if (multiple && index < 0 && m_behaviour.rubberBand) {
            m_banding = true;
            m_bandMoved = false;
            m_bandAdds = adds;
            m_anchor = at;
            m_band = QRect();
            m_bandStart = GetSelection();
        } else if (m_behaviour.wholeSelection) {
            if (index >= 0) {
                LeftPressWhole(index, adds);
                StartClick(index);
            } else if (multiple && !adds) {
                ReplaceSelection({});
            }
        } else if (multiple) {
            if (!adds) ClearSelection();
            if (index >= 0) {
                SetFocusItem(index);
                if (FindInSelection(index))
                    DeselectItem(index);
                else
                    SelectItem(index, true);
                StartClick(index);
            }
        } else if (index >= 0) {
            SetFocusItem(index);
            SelectItem(index, true);
            StartClick(index);
        }
    } else if (event->button() == Qt::RightButton) {
        if (m_behaviour.wholeSelection) {
            RightPressWhole(index);
            if (index >= 0) StartClick(index);
        } else if (index >= 0) {
            SetFocusItem(index);
            SelectItem(index, true);
            StartClick(index);
        }
    }
    event->accept();
}

void CFlexListCtrl::UpdateBand(const QPoint& at) {
    QPoint point(std::clamp(at.x(), 0, viewport()->width()), at.y());
    // At the top or bottom edge the list scrolls a row and the anchor
    // moves with the content.
    const int row = GetScrollRow();
    if (point.y() <= 0)
        SetScrollRow(row - 1);
    else if (point.y() >= viewport()->height())
        SetScrollRow(row + 1);
    const int scrolled = GetScrollRow() - row;
    if (scrolled) m_anchor.ry() -= scrolled * (m_metrics.itemHeight + m_metrics.vSpacing);
    point.setY(std::clamp(point.y(), 0, viewport()->height()));
    const QRect frame(QPoint(std::min(m_anchor.x(), point.x()), std::min(m_anchor.y(), point.y())),
                      QPoint(std::max(m_anchor.x(), point.x()), std::max(m_anchor.y(), point.y())));
    if (frame == m_band && !scrolled) return;
    m_band = frame;
    const std::vector<int> items = GetGeometry().ItemsIn(
        {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()});
    std::vector<int> selection;
    if (m_bandAdds) {
        selection = m_bandStart;
        for (int item : items)
            if (std::find(selection.begin(), selection.end(), item) == selection.end()) selection.push_back(item);
    } else {
        selection = items;
    }
    ReplaceSelection(std::move(selection));
}

void CFlexListCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (!m_banding) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_bandMoved = true;
    UpdateBand(event->position().toPoint());
}

void CFlexListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_banding) {
        m_banding = false;
        if (!m_bandMoved) ReplaceSelection({});
        m_band = QRect();
        viewport()->update();
    }
    event->accept();
}

void CFlexListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is not a click of its own.
    if (event->button() == Qt::LeftButton) {
        KillClickTimer();
        emit notify(kFlexNotifyDoubleClick);
        const QPoint at = event->position().toPoint();
        emit leftButtonDoubleClick(event->modifiers(), at.x(), at.y());
    }
    event->accept();
}

void CFlexListCtrl::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_clickTimer.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    KillClickTimer();
    if (m_clickItem >= 0) EnsureVisible(m_clickItem);
}

void CFlexListCtrl::keyPressEvent(QKeyEvent* event) {
    if (m_banding && event->key() == Qt::Key_Escape) {
        m_banding = false;
        m_band = QRect();
        viewport()->update();
        event->accept();
        return;
    }
    if (m_items.empty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (m_focusItem < 0) SetFocusItem(0);
    FlexKey key = FlexKey::Other;
    switch (event->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const int page = verticalScrollBar()->pageStep();
            SetScrollRow(GetScrollRow() + (event->key() == Qt::Key_PageUp ? -page : page));
            event->accept();
            return;
        }
        case Qt::Key_Left: key = FlexKey::Left; break;
        case Qt::Key_Up: key = FlexKey::Up; break;
        case Qt::Key_Right: key = FlexKey::Right; break;
        case Qt::Key_Down: key = FlexKey::Down; break;
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    const int target = GetGeometry().KeyTarget(m_focusItem, key);
    if (target >= 0) {
        SetFocusItem(target);
        if (m_behaviour.wholeSelection && m_selection.IsMultiple())
            ReplaceSelection({target});
        else
            SelectItem(target, true);
        EnsureVisible(target);
    }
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
        const int index = HitTest(help->pos().x(), help->pos().y());
        QString text;
        if (index >= 0 && GetItemTip(index, text) && !text.isEmpty())
            QToolTip::showText(help->globalPos(), text, viewport(), GetItemRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

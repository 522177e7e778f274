/*
 * Lays out, scrolls and paints a grid of equal cells and turns mouse, wheel and key input into
 * focus, selection and scroll changes. The vertical scroll bar's value is the first visible row
 * and the one store of the scroll position; GetGeometry joins it with the cell metrics, viewport
 * size and item count, and both painting and hit testing work from the result. Changes to metrics
 * or items go through UpdateScrollBars so that the range fits again. The thumbnail list on top
 * keeps a heap record behind its item pointers, renders pictures when first painted and frees the
 * records through OnDeleteItem.
 */
#include "Tessel/ui/controls/flex_list_ctrl.h"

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

#include "Tessel/model/elements/image_element.h"
#include "Tessel/swf/render/raster_canvas.h"
#include "Tessel/swf/render/render_paint.h"

namespace {

// The right and bottom of a CFlexRect lie just outside it, while QRect takes a size: {10, 5, 30,
// 25} becomes 20 x 20 with right() 29.
QRect ToQRect(const CFlexRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// A 1-pixel frame on the rectangle's own pixels (right and bottom edges
// excluded, as the cells count them).
void FrameRect(QPainter& p, const QRect& r, const QColor& colour) {
    if (r.width() <= 0 || r.height() <= 0) return;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), colour);
    // QRect::bottom() is top + height - 1, the last row inside: top 5 and height 20 give row 24.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colour);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), colour);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), colour);
}

}  // namespace

CFlexListCtrl::CFlexListCtrl(QWidget* parent, int id, unsigned listStyle)
    : QAbstractScrollArea(parent), m_listStyle(listStyle), m_selection(listStyle & kFlexStyleMultiple) {
    if (id) setObjectName(QString::number(id));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy((listStyle & kFlexStyleAlwaysScrollBar) ? Qt::ScrollBarAlwaysOn
                                                                       : Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the viewport before a paint, so paintEvent has to fill the whole
    // rectangle itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_background = palette().color(QPalette::Button);
    m_selection.SetNotify([this](int code) { emit notify(code); });
    verticalScrollBar()->setSingleStep(1);
    UpdateScrollBars();
}

// OnDeleteItem is not called here, because a virtual call in this destructor would reach the empty
// base version and not the subclass's.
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

void CFlexListCtrl::SetItemSize(int width, int height) {
    m_metrics.itemWidth = std::max(width, 0);
    m_metrics.itemHeight = std::max(height, 0);
    // The cell size decides how many columns fit and so how many rows there are; the scroll range
    // has to follow.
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

void CFlexListCtrl::SetBkColor(const QColor& color) { m_background = color; }

int CFlexListCtrl::InsertItem(int index, void* data) {
    if (index < 0 || index > GetItemCount()) return -1;
    m_items.insert(m_items.begin() + index, data);
    // An item inserted while nothing has the focus takes it, which gives the arrow keys a starting
    // point.
    if (m_focusItem < 0) m_focusItem = index;
    UpdateScrollBars();
    viewport()->update();
    return index;
}

void CFlexListCtrl::DeleteItem(int index, bool callOnDelete) {
    if (index < 0 || index >= GetItemCount()) return;
    // Must run before the erase, since overrides look up their data with GetItemData(index).
    if (callOnDelete) OnDeleteItem(index);
    m_items.erase(m_items.begin() + index);
    m_selection.OnItemDeleted(index);
    // Keeps the focus inside the list: with the focus on 2 of three items, deleting one leaves it
    // on 1, and deleting the last item gives -1, no focus.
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
    // Stops a pending scroll to an earlier clicked item, which would otherwise move the view after
    // this newer selection.
    KillClickTimer();
    m_selection.Select(index, notify, [this](int changed) { InvalidateItem(changed); });
}

void CFlexListCtrl::DeselectItem(int index) {
    m_selection.Deselect(index, [this](int changed) { InvalidateItem(changed); });
}

void CFlexListCtrl::ClearSelection() {
    if (m_selection.Items().empty()) return;
    // update() merely schedules a paint, so the cells are drawn after Clear() below has run.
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

// Built afresh on every call from the live viewport size, count and scroll bar, so there is no
// cached layout to go stale. Take a new one after changing any of these.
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
    // setRange may pull the value down, for example from 6 to 4 when rows vanish. With signals
    // blocked that does not reach scrollContentsBy, so the comparison at the end asks for the
    // repaint.
    const QSignalBlocker block(bar);
    const int row = bar->value();
    bar->setRange(0, g.GetMaxScrollRow());
    // One row less than is visible, so paging keeps a row of overlap: with 5 rows showing, rows
    // 0-4 are followed by 4-8.
    bar->setPageStep(std::max(g.GetVisibleRowCount() - 1, 0));
    if (bar->value() != row) viewport()->update();
}

void CFlexListCtrl::SetScrollRow(int row) {
    QScrollBar* bar = verticalScrollBar();
    row = std::clamp(row, bar->minimum(), bar->maximum());
    // setValue signals the change, which leads Qt to call scrollContentsBy and so repaints the
    // viewport.
    if (row != bar->value()) bar->setValue(row);
}

// The offsets passed in count rows, not pixels, so they are ignored and everything is redrawn.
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
    // Half the gap rounded up, so neighbouring frames meet. With spacing 1 the half is 1: a
    // 50-pixel cell at 0 gets its right line at 50, and the next cell, at 51, gets its left line
    // at 50 too.
    const int halfH = (g.hSpacing + 1) / 2, halfV = (g.vSpacing + 1) / 2;
    for (int r = first; r <= last; ++r) {
        for (int i = 0; i < columns; ++i) {
            const int index = r * columns + i;
            // The last row may be partly filled; the first index past the items ends the whole
            // paint.
            if (index >= GetItemCount()) return;
            const QRect cell(g.margins.left + i * (g.itemWidth + g.hSpacing),
                             g.margins.top + (g.itemHeight + g.vSpacing) * (r - g.scrollRow), g.itemWidth,
                             g.itemHeight);
            // Whatever pen, clip or transform an override of DrawItem sets is undone before the
            // frame and the next cell.
            p.save();
            DrawItem(p, index, cell);
            p.restore();
            if (m_listStyle & kFlexStyleFrameCells)
                FrameRect(p, cell.adjusted(-halfH, -halfV, halfH, halfV), Qt::black);
        }
    }
}

void CFlexListCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CFlexListCtrl::wheelEvent(QWheelEvent* event) {
    const int row = GetGeometry().WheelScrollRow(event->angleDelta().y());
    // With nothing left to scroll the event is ignored, so Qt can offer it to the parent widget.
    if (row == GetScrollRow()) {
        event->ignore();
        return;
    }
    SetScrollRow(row);
    event->accept();
}

void CFlexListCtrl::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    const int index = HitTest(at.x(), at.y());
    const auto startClick = [this, index] {
        m_clickItem = index;
        // The scroll to the clicked item waits until the double click time has passed, so the
        // cells do not shift under the pointer between the two presses.
        m_clickTimer.start(QApplication::doubleClickInterval() + 1, this);
    };
    if (event->button() == Qt::LeftButton) {
        if (m_listStyle & kFlexStyleMultiple) {
            // A plain press starts from an empty selection, so the test below then selects the
            // item; Ctrl or Shift keeps the others and toggles the one hit. With 1 and 3 selected,
            // Ctrl on 3 leaves 1. A plain press on empty space just clears.
            if (!(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) ClearSelection();
            if (index >= 0) {
                SetFocusItem(index);
                if (FindInSelection(index))
                    DeselectItem(index);
                else
                    SelectItem(index, true);
                startClick();
            }
        } else if (index >= 0) {
            SetFocusItem(index);
            SelectItem(index, true);
            // Has to come after SelectItem, which stops the timer.
            startClick();
        }
    } else if (event->button() == Qt::RightButton && index >= 0) {
        SetFocusItem(index);
        SelectItem(index, true);
        startClick();
    }
    event->accept();
}

void CFlexListCtrl::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void CFlexListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is not a click of its own.
    if (event->button() == Qt::LeftButton) {
        // Cancels the delayed scroll that the first press started.
        KillClickTimer();
        emit notify(kFlexNotifyDoubleClick);
    }
    event->accept();
}

void CFlexListCtrl::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_clickTimer.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // A QBasicTimer keeps firing until stopped; stopping it here makes the scroll happen once per
    // click.
    KillClickTimer();
    if (m_clickItem >= 0) EnsureVisible(m_clickItem);
}

void CFlexListCtrl::keyPressEvent(QKeyEvent* event) {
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
            // Paging moves the view alone; focus and selection stay where they are, even if they
            // leave the visible rows.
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
    // A negative target means there is no item in that direction; the key is still accepted, but
    // nothing moves.
    const int target = GetGeometry().KeyTarget(m_focusItem, key);
    if (target >= 0) {
        SetFocusItem(target);
        SelectItem(target, true);
        EnsureVisible(target);
    }
    event->accept();
}

bool CFlexListCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = HitTest(help->pos().x(), help->pos().y());
        QString text;
        // The cell rectangle passed to showText makes Qt hide the tip once the mouse leaves that
        // cell.
        if (index >= 0 && GetItemTip(index, text) && !text.isEmpty())
            QToolTip::showText(help->globalPos(), text, viewport(), GetItemRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// --- Bitmap fill list ------------------------------------------------------

CBitmapFillList::CBitmapFillList(QWidget* parent, int id) : CFlexListCtrl(parent, id, kFlexStyleFrameCells) {
    SetMargins(0, 0, 0, 0);
    // A gap of 1 lets adjacent cell frames share one line; the cell size itself is left to the
    // owner's SetItemSize.
    SetItemSpacing(1, 1);
    viewport()->setCursor(Qt::PointingHandCursor);
}

// Must happen in this destructor: by the time the base one runs, the OnDeleteItem override is out
// of reach and the records would leak.
CBitmapFillList::~CBitmapFillList() { DeleteAllItems(); }

// The list owns the record but borrows the image, which must stay valid while its item can be
// painted or asked for a tip.
int CBitmapFillList::InsertBitmap(int index, CImageElement* image) {
    auto* record = new Record;
    record->image = image;
    const int at = InsertItem(index, record);
    // A refused index leaves the record without an owner, so it is freed here.
    if (at < 0) delete record;
    return at;
}

// Compares pointers, not contents, and relies on each slot holding a Record as InsertBitmap stores
// it.
int CBitmapFillList::FindBitmap(const CImageElement* image) const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (static_cast<const Record*>(GetItemData(i))->image == image) return i;
    return -1;
}

CImageElement* CBitmapFillList::GetBitmap(int index) const {
    const auto* record = static_cast<const Record*>(GetItemData(index));
    return record ? record->image : nullptr;
}

// The pointer leads into the item's record and is valid until that item is deleted. The image can
// itself be null if rendering gave nothing.
const QImage* CBitmapFillList::GetThumbnail(int index) const {
    const auto* record = static_cast<const Record*>(GetItemData(index));
    return record && record->rendered ? &record->thumbnail : nullptr;
}

void CBitmapFillList::DrawItem(QPainter& painter, int index, const QRect& cell) {
    auto* record = static_cast<Record*>(GetItemData(index));
    if (!record || !record->image) return;
    // The edges are built from the size because QRect::right() and bottom() are one pixel short of
    // the exclusive edges used here.
    const CFlexRect r{cell.left(), cell.top(), cell.left() + cell.width(), cell.top() + cell.height()};
    const CThumbnailArea fit = FitThumbnail(r, record->image->width, record->image->height);
    const QRect area = ToQRect(fit.area);
    // Rendered once per item; a later change of the cell size keeps it.
    if (!record->rendered && fit.scale > 0) {
        record->thumbnail = RenderBitmapThumbnail(*record->image, area.width(), area.height(), fit.scale);
        // Set even when a null image came back, so a failed rendering is not repeated at each
        // paint.
        record->rendered = true;
    }
    if (!record->thumbnail.isNull()) painter.drawImage(area.topLeft(), record->thumbnail);
    // Drawn last, on the cell's own edge pixels, so the picture cannot cover it.
    if (FindInSelection(index)) FrameRect(painter, cell, QColor(255, 0, 0));
}

// Frees the record and its thumbnail, not the image. DeleteItem with callOnDelete false skips this
// and leaves the record to the caller.
void CBitmapFillList::OnDeleteItem(int index) { delete static_cast<Record*>(GetItemData(index)); }

bool CBitmapFillList::GetItemTip(int index, QString& text) {
    const CImageElement* image = GetBitmap(index);
    if (!image) return false;
    text = QString::fromStdString(FormatBitmapFillTip(image->name, image->width, image->height,
                                                      static_cast<std::uint32_t>(image->dataLength)));
    return true;
}

// Accepting the event keeps it from going on to the parent widget.
void CBitmapFillList::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

// displayObject is cast without a check, so it must be null or point to a CRenderBitmap. Null, or
// an empty area, gives a null QImage.
QImage RenderBitmapThumbnail(const CImageElement& image, int width, int height, float scale) {
    auto* bitmap = static_cast<CRenderBitmap*>(image.displayObject);
    if (!bitmap || width <= 0 || height <= 0) return QImage();
    CRasterCanvas canvas(width, height);
    canvas.SetScreenLayout(true);
    canvas.SetColor(CColor(0xFFFFFFFFu));
    canvas.Clear();
    CRenderFillArray fills;
    auto* fill = new CRenderClampedBitmapFill(bitmap);
    fill->SetMatrix(CAffineMatrix(scale, 0, 0, scale, 0, 0));
    const int style = fills.Add(fill);
    canvas.SetFillStyles(&fills);
    canvas.SetFill0(style);
    // The path runs at 20 units per canvas pixel: a 64 x 48 area is outlined as 1280 x 960.
    const int right = width * 20, bottom = height * 20;
    canvas.MoveTo(0, 0);
    canvas.LineTo(right, 0);
    canvas.LineTo(right, bottom);
    canvas.LineTo(0, bottom);
    canvas.LineTo(0, 0);
    canvas.Render();
    const CPixelBuffer pixels = canvas.DetachBitmap();
    // The row copies below trust these sizes; a smaller buffer would be read past its end.
    if (pixels.width != width || pixels.height != height ||
        pixels.pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return QImage();
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        // A bottom-up buffer holds the last row first: with height 48, output row 0 comes from
        // source row 47.
        const int source = pixels.topDown ? y : height - 1 - y;
        std::copy_n(pixels.pixels.data() + static_cast<std::size_t>(source) * static_cast<std::size_t>(width),
                    width, reinterpret_cast<std::uint32_t*>(out.scanLine(y)));
    }
    return out;
}

/*
 * Shows a scrolling grid of cells over data pointers that subclasses own, and turns mouse, wheel
 * and key input into focus, selection and scroll changes. Painting, item rectangles and key moves
 * all start from GetGeometry, which joins the stored metrics to the current viewport size, item
 * count and scroll row, so a change of count or metrics is followed by UpdateScrollBars and a
 * repaint. The selection lives in m_selection, whose callback is passed on as the notify signal.
 * Two accessible classes present the list and its cells to assistive tools and find a cell again
 * by its data pointer, not by a fixed index.
 */
#include "QuorvelPages/flex_list.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <map>

namespace {

// The right and bottom of a CFlexRect lie one past the last pixel: left 10 and right 50 give a
// width of 40, and the QRect's own right() is 49.
QRect ToQRect(const CFlexRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// One cell of the list as assistive tools see it. It follows its item by
// the item's data while items come and go before it; once the item is
// gone it answers as invalid.
class CFlexItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The data pointer is the cell's identity; the index is only the first guess that Index()
    // tries.
    CFlexItemAccessible(CFlexListCtrl* list, int index)
        : m_list(list), m_data(list->GetItemData(index)), m_hint(index) {}

    // Tries the remembered index, then searches the list for the pointer and remembers where it
    // was. With data A, B, C and a hint of 1 for B, inserting X at 0 puts A in slot 1; the search
    // finds B at 2 and stores 2. Where items share one pointer, the search settles on the first of
    // them.
    int Index() const {
        // The QPointer turns null when the widget is destroyed, so an interface that outlives its
        // list answers -1.
        if (!m_list) return -1;
        if (m_hint >= 0 && m_hint < m_list->GetItemCount() && m_list->GetItemData(m_hint) == m_data) return m_hint;
        for (int i = 0; i < m_list->GetItemCount(); ++i) {
            if (m_list->GetItemData(i) == m_data) {
                m_hint = i;
                return i;
            }
        }
        return -1;
    }
    bool isValid() const override { return Index() >= 0; }
    // A cell has no QObject behind it, which is why the list registers each one by hand and finds
    // it again by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        const int index = Index();
        if (index < 0) return {};
        if (t == QAccessible::Name) return m_list->GetItemName(index);
        if (t == QAccessible::Description) return m_list->GetItemDescription(index);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        const int index = Index();
        if (index < 0) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = m_list->FindInSelection(index);
        // The focus item is remembered while the keyboard focus is elsewhere, so both conditions
        // are needed.
        s.focused = index == m_list->GetFocusItem() && m_list->hasFocus();
        s.invisible = !m_list->isVisible();
        s.offscreen = !m_list->viewport()->rect().intersects(m_list->GetItemRect(index));
        if (m_list->GetListStyle() & kFlexStyleMultiple) s.multiSelectable = true;
        return s;
    }
    // Item rectangles are relative to the viewport, while assistive tools work in screen
    // coordinates.
    QRect rect() const override {
        const int index = Index();
        if (index < 0) return {};
        const QRect r = m_list->GetItemRect(index);
        return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast moves the pointer to the second base class; a plain this, turned into void*,
        // would give the caller the wrong address.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        const int index = Index();
        if (name == pressAction() && index >= 0) m_list->ChooseItem(index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const void* Data() const { return m_data; }

private:
    QPointer<CFlexListCtrl> m_list;
    // Only compared in this class, not followed, so it may outlast what it points at.
    const void* m_data;
    // Mutable because Index() is const yet stores the place it found.
    mutable int m_hint;
};

// The list: its items first, then the child windows the widget has (the
// scroll bar, buttons on the viewport).
class CFlexListAccessible : public QAccessibleWidget {
public:
    explicit CFlexListAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::List) {}
    // Qt keeps a registered interface until it is deleted by id, so the cells handed out are
    // released here with their list.
    ~CFlexListAccessible() override {
        for (const auto& [data, id] : m_children) QAccessible::deleteAccessibleInterface(id);
    }
    // The cast is unchecked: it relies on the factory making this class for a CFlexListCtrl alone.
    CFlexListCtrl* List() const { return static_cast<CFlexListCtrl*>(widget()); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (List()->GetListStyle() & kFlexStyleMultiple) s.multiSelectable = true;
        return s;
    }
    // Indexes below the item count are cells and the rest are shifted by it: with 5 items, child 5
    // is the widget's own child 0.
    int childCount() const override { return List()->GetItemCount() + QAccessibleWidget::childCount(); }
    // Reuses the interface already made for a cell, so a tool keeps meeting the same object and
    // the registry does not grow with each call. Items may share a data pointer, so each entry
    // under it is judged by its present index: a match is returned, a live one at another index is
    // left for its twin, and a dead one is removed.
    QAccessibleInterface* child(int index) const override {
        const int items = List()->GetItemCount();
        if (index < 0) return nullptr;
        if (index >= items) return QAccessibleWidget::child(index - items);
        const void* data = List()->GetItemData(index);
        auto [first, last] = m_children.equal_range(data);
        for (auto at = first; at != last;) {
            auto* existing = static_cast<CFlexItemAccessible*>(QAccessible::accessibleInterface(at->second));
            const int found = existing ? existing->Index() : -1;
            if (found == index) return existing;
            if (found >= 0) {
                ++at;
                continue;
            }
            // The item went away.
            if (existing) QAccessible::deleteAccessibleInterface(at->second);
            // The loop has no step of its own; erase returns the next entry, which keeps the
            // iterator valid.
            at = m_children.erase(at);
        }
        auto* made = new CFlexItemAccessible(List(), index);
        // Registering hands the interface to Qt's cache, and the map keeps only its id.
        m_children.emplace(data, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    // Compares addresses with the cells handed out before casting, so the cast is applied only to
    // objects that child() made. Other children are moved past the items, the reverse of the shift
    // in child().
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        for (const auto& [data, id] : m_children)
            if (QAccessible::accessibleInterface(id) == child)
                return static_cast<const CFlexItemAccessible*>(child)->Index();
        const int other = QAccessibleWidget::indexOfChild(child);
        return other >= 0 ? other + List()->GetItemCount() : -1;
    }
    // Takes a screen point. Blank space in the viewport and points outside it are left to the base
    // class.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = List()->viewport()->mapFromGlobal(QPoint(x, y));
        if (List()->viewport()->rect().contains(local)) {
            // A button over the viewport comes before the cell under it.
            if (QWidget* over = List()->viewport()->childAt(local)) return QAccessible::queryAccessibleInterface(over);
            const int hit = List()->HitTest(local.x(), local.y());
            if (hit >= 0) return child(hit);
        }
        return QAccessibleWidget::childAt(x, y);
    }
    // SetFocusItem stores an index without a range check, so the range is checked here before a
    // cell is made for it.
    QAccessibleInterface* focusChild() const override {
        const int focus = List()->GetFocusItem();
        return List()->hasFocus() && focus >= 0 && focus < List()->GetItemCount() ? child(focus) : nullptr;
    }

private:
    // The items handed out so far by their data (items holding the same
    // data each have their own).
    mutable std::multimap<const void*, QAccessible::Id> m_children;
};

// Qt asks with the object's own class name first and then with those of its base classes, so this
// one name serves subclasses too.
QAccessibleInterface* FlexListAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("CFlexListCtrl") && object && object->isWidgetType())
        return new CFlexListAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

// Draws a one-pixel frame just inside the rectangle with four fills, leaving the painter's pen and
// brush alone. QRect's right() and bottom() are the last pixels inside, so a width of 10 from x 0
// puts the right edge at 9.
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
    // The geometry carries its own copy of this flag; SetBehaviour keeps the two in step.
    m_metrics.wholePageScroll = behaviour.wholePageScroll;
    if (id) setObjectName(QString::number(id));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy((listStyle & kFlexStyleAlwaysScrollBar) ? Qt::ScrollBarAlwaysOn
                                                                       : Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the viewport before painting, so paintEvent has to cover all of it, as
    // its opening fill does.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_background = palette().color(QPalette::Button);
    // Assistive tools hear of a selection change before the signal's receivers do; other codes go
    // straight to the signal.
    m_selection.SetNotify([this](int code) {
        if (code == kFlexNotifySelChanged) TellSelectionChanged();
        emit notify(code);
    });
    // The bar counts rows, not pixels, so one step is one row.
    verticalScrollBar()->setSingleStep(1);
    UpdateScrollBars();
    // The factory serves all lists, so the static's initializer installs it once, when the first
    // list is made.
    static const bool accessible = [] {
        QAccessible::installFactory(&FlexListAccessibleFactory);
        return true;
    }();
    (void)accessible;
}

// OnDeleteItem is not called: a subclass's part is already gone here, and the call would reach
// this class's empty version. A subclass that owns its data has to release it in its own
// destructor.
CFlexListCtrl::~CFlexListCtrl() {
    // The base frees only the item slots; subclasses free what they point at.
    m_items.clear();
}

// The multiple flag is held in m_listStyle and in m_selection, and the input handlers read both,
// so they must change together.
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

// Accepts 0 up to the count, so passing the count appends; any other index returns -1 and changes
// nothing.
int CFlexListCtrl::InsertItem(int index, void* data) {
    if (index < 0 || index > GetItemCount()) return -1;
    m_items.insert(m_items.begin() + index, data);
    if (m_focusItem < 0) m_focusItem = index;
    UpdateScrollBars();
    viewport()->update();
    TellItemsChanged();
    return index;
}

// OnDeleteItem runs while the index still leads to the data, so a subclass can free it; the
// selection is told once the slot is gone. Pass false for callOnDelete when the data is to live
// on.
void CFlexListCtrl::DeleteItem(int index, bool callOnDelete) {
    if (index < 0 || index >= GetItemCount()) return;
    if (callOnDelete) OnDeleteItem(index);
    m_items.erase(m_items.begin() + index);
    m_selection.OnItemDeleted(index);
    // With 3 items and the focus on 2, deleting one leaves 2 items and moves the focus to 1;
    // deleting the only item gives -1, no focus.
    if (m_focusItem >= GetItemCount()) m_focusItem = GetItemCount() - 1;
    UpdateScrollBars();
    viewport()->update();
    TellItemsChanged();
}

void CFlexListCtrl::DeleteAllItems() {
    if (m_items.empty()) return;
    // The slots stay in place until each item has been handed over, so the indexes hold throughout
    // the loop.
    for (int i = 0; i < GetItemCount(); ++i) OnDeleteItem(i);
    m_items.clear();
    m_selection.Reset();
    m_focusItem = -1;
    // A click timer may still be running; timerEvent skips an index below zero.
    m_clickItem = -1;
    UpdateScrollBars();
    viewport()->update();
    TellItemsChanged();
}

// Null stands for an index out of range, but an item may also hold null, so null alone does not
// prove the item is absent.
void* CFlexListCtrl::GetItemData(int index) const {
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<std::size_t>(index)] : nullptr;
}

// Cancels a pending click, so callers must run StartClick after this, not before. In a
// single-selection list with wholeSelection the focus moves along.
void CFlexListCtrl::SelectItem(int index, bool notify) {
    KillClickTimer();
    if (m_behaviour.wholeSelection && !m_selection.IsMultiple()) SetFocusItem(index);
    m_selection.Select(index, notify, [this](int changed) { InvalidateItem(changed); });
}

void CFlexListCtrl::DeselectItem(int index) {
    m_selection.Deselect(index, [this](int changed) { InvalidateItem(changed); });
}

// Clear is given no callback for single cells, so the whole viewport is repainted.
void CFlexListCtrl::ClearSelection() {
    if (m_selection.Items().empty()) return;
    viewport()->update();
    m_selection.Clear();
}

// The index is stored before TellFocusItem, which reads it back through focusChild. An index of -1
// means no focus item and has no cell to repaint.
void CFlexListCtrl::SetFocusItem(int index) {
    if (index == m_focusItem) return;
    if (m_focusItem != -1) InvalidateItem(m_focusItem);
    m_focusItem = index;
    if (index != -1) InvalidateItem(index);
    TellFocusItem();
}

// Acts as a left press without Ctrl or Shift would, but scrolls to the item at once instead of
// waiting out the double-click interval.
void CFlexListCtrl::ChooseItem(int index) {
    if (index < 0 || index >= GetItemCount()) return;
    if (m_behaviour.wholeSelection) {
        LeftPressWhole(index, false);
    } else {
        if (m_listStyle & kFlexStyleMultiple) ClearSelection();
        SetFocusItem(index);
        SelectItem(index, true);
    }
    EnsureVisible(index);
}

// Takes the tip's first line: "Photo.jpg\r\n40 KB" gives "Photo.jpg".
QString CFlexListCtrl::GetItemName(int index) {
    QString tip;
    if (!GetItemTip(index, tip)) return {};
    return tip.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r')).trimmed();
}

// Empty when the tip is just the name, so a reader does not say it twice; a tip of several lines
// comes back whole, its first line included.
QString CFlexListCtrl::GetItemDescription(int index) {
    QString tip;
    if (!GetItemTip(index, tip)) return {};
    tip = tip.trimmed();
    return tip == GetItemName(index) ? QString() : tip;
}

void CFlexListCtrl::TellItemsChanged() {
    // One word for a run of changes: a reader asks for every item again
    // at each word, and a folder's thumbnails arrive one by one.
    if (m_itemsChangeTold || !QAccessible::isActive()) return;
    // Stays set until the queued call runs, so 200 inserts in one go post a single event.
    m_itemsChangeTold = true;
    // With this as its context, Qt drops the call if the list is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_itemsChangeTold = false;
            if (!QAccessible::isActive()) return;
            QAccessibleEvent event(this, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&event);
        },
        Qt::QueuedConnection);
}

void CFlexListCtrl::TellSelectionChanged() {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(this, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&event);
}

// Sends the event for the focused cell, not for the widget. Nothing is sent without the keyboard
// focus; focusInEvent calls this again when it arrives.
void CFlexListCtrl::TellFocusItem() {
    if (!QAccessible::isActive() || !hasFocus()) return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
    QAccessibleInterface* item = list ? list->focusChild() : nullptr;
    if (!item) return;
    QAccessibleEvent event(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

int CFlexListCtrl::GetScrollRow() const { return std::max(verticalScrollBar()->value(), 0); }

// The client size, count and scroll row are set only in the returned copy, so read them from there
// and not from m_metrics.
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

// Blocks the bar's signals while the range changes, then does by hand what they would have led to.
// If the bar stands at row 8 of 10 and the new maximum is 5, the value drops to 5, so the viewport
// is repainted and rangeChanged is sent. Showing or hiding the bar can resize the viewport and
// bring control back here through resizeEvent.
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

// Clamps, so callers may pass a row before the first or past the last.
void CFlexListCtrl::SetScrollRow(int row) {
    QScrollBar* bar = verticalScrollBar();
    row = std::clamp(row, bar->minimum(), bar->maximum());
    if (row != bar->value()) bar->setValue(row);
}

// The deltas count rows, not pixels, so the viewport is painted anew instead of being shifted by
// them.
void CFlexListCtrl::scrollContentsBy(int, int) { viewport()->update(); }

void CFlexListCtrl::DrawItem(QPainter&, int, const QRect&) {}

void CFlexListCtrl::OnDeleteItem(int) {}

// Returning false means no tip, and by default also no name or description for assistive tools.
bool CFlexListCtrl::GetItemTip(int, QString&) { return false; }

void CFlexListCtrl::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), m_background);
    const CFlexListGeometry g = GetGeometry();
    const int columns = g.GetColumnCount();
    const int first = g.scrollRow, last = first + g.GetVisibleRowCount() - 1;
    // Half the gap, rounded up, so neighbouring frames leave no space between them: a spacing of 4
    // gives 2 and the frames touch, 5 gives 3 and they share a line.
    const int halfH = (g.hSpacing + 1) / 2, halfV = (g.vSpacing + 1) / 2;
    for (int r = first; r <= last; ++r) {
        for (int i = 0; i < columns; ++i) {
            // Items run row by row: with 4 columns, the second cell of row 2 is item 9.
            const int index = r * columns + i;
            if (index >= GetItemCount()) break;
            const QRect cell(g.margins.left + i * (g.itemWidth + g.hSpacing),
                             g.margins.top + (g.itemHeight + g.vSpacing) * (r - g.scrollRow), g.itemWidth,
                             g.itemHeight);
            // Saved around each call, so a pen or clip set by a subclass does not reach the next
            // cell.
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
        // With a one-pixel pen, drawRect reaches one pixel further right and down than the
        // rectangle, hence the -1.
        p.drawRect(m_band.normalized().adjusted(0, 0, -1, -1));
    }
}

void CFlexListCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CFlexListCtrl::wheelEvent(QWheelEvent* event) {
    const int row = GetGeometry().WheelScrollRow(event->angleDelta().y());
    // At either end the row stays the same, and ignoring the event lets a parent scroll instead.
    if (row == GetScrollRow()) {
        event->ignore();
        return;
    }
    SetScrollRow(row);
    event->accept();
}

// Puts off scrolling to the clicked item until a second press can no longer make a double click,
// so the cells stay put under the pointer; an interval of 400 ms fires at 401.
void CFlexListCtrl::StartClick(int index) {
    m_clickItem = index;
    m_clickTimer.start(QApplication::doubleClickInterval() + 1, this);
}

void CFlexListCtrl::ReplaceSelection(std::vector<int> items) {
    viewport()->update();
    m_selection.Replace(std::move(items));
}

// With adds, the press toggles: from {2, 5}, item 5 leaves {2} and item 7 gives {2, 5, 7}. Without
// it, the item is selected alone. A single-selection list ignores adds.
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

// A press inside the selection keeps it whole, one on another item selects that item alone, and
// one on blank space clears it.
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
    // Ctrl and Shift mean the same here: add to the selection, with no range between two items.
    const bool adds = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const bool multiple = m_listStyle & kFlexStyleMultiple;
    if (event->button() == Qt::LeftButton) {
        // The selection is left alone for now; the release clears it if the mouse has not moved.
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
    // Only x is clamped here; y stays raw for the edge tests and is clamped after them.
    QPoint point(std::clamp(at.x(), 0, viewport()->width()), at.y());
    // At the top or bottom edge the list scrolls a row and the anchor
    // moves with the content.
    const int row = GetScrollRow();
    if (point.y() <= 0)
        SetScrollRow(row - 1);
    else if (point.y() >= viewport()->height())
        SetScrollRow(row + 1);
    // Measures how far the list really moved, which is 0 when it was already at its end. With
    // cells 90 high and a spacing of 10, one row down moves the anchor up by 100, possibly above
    // the viewport.
    const int scrolled = GetScrollRow() - row;
    if (scrolled) m_anchor.ry() -= scrolled * (m_metrics.itemHeight + m_metrics.vSpacing);
    point.setY(std::clamp(point.y(), 0, viewport()->height()));
    const QRect frame(QPoint(std::min(m_anchor.x(), point.x()), std::min(m_anchor.y(), point.y())),
                      QPoint(std::max(m_anchor.x(), point.x()), std::max(m_anchor.y(), point.y())));
    // After a scroll the same frame covers other items, so an equal frame alone is no reason to
    // stop.
    if (frame == m_band && !scrolled) return;
    m_band = frame;
    const std::vector<int> items = GetGeometry().ItemsIn(
        {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()});
    std::vector<int> selection;
    // Starts again from the selection at the press on each move, so items the band has left drop
    // out while the earlier ones stay.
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
    // From the first move on, paintEvent draws the band and the release no longer clears the
    // selection.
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
        // Stops the scroll that the first press had scheduled.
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
    // Ends the band but keeps the selection it has made so far; the later release then finds no
    // band to finish.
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
            // Paging moves only the view; the focus item and the selection stay where they are.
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
    // A target below zero means there is nowhere to go; the key still counts as handled.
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
    TellFocusItem();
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
        // Giving the cell's rectangle makes Qt hide the tip once the pointer leaves that cell.
        if (index >= 0 && GetItemTip(index, text) && !text.isEmpty())
            QToolTip::showText(help->globalPos(), text, viewport(), GetItemRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

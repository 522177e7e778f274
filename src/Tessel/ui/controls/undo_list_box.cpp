/*
 * Lists the commands that undo or redo would step through, nearest first, and lets the user choose
 * how far to go by moving a caret; the rows from the top to the caret are highlighted. Keys, mouse
 * and the scroll timer all move it through SetCaretIndex, which keeps it in view and lets
 * OnSelChange repaint and tell the owner. As a drop-down the list filters the whole application's
 * events between BeginDropDown and EndDropDown, which passes 1 for a pick or 0 for a cancel to the
 * callback. Two accessibility classes present the same rows to screen readers.
 */
#include "Tessel/ui/controls/undo_list_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEventLoop>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <string>

#include "Tessel/core/signals/signals.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/commands/command_name.h"

namespace {
// Milliseconds between steps while the mouse is held outside the list; at one row a step that is
// about 20 rows a second.
constexpr int kScrollInterval = 50;

// One row of the list as readers of the screen see it: a list item named by
// its command, selected when it lies at or above the caret (those are the
// steps a pick takes).
class CUndoRowAccessible : public QAccessibleInterface {
public:
    CUndoRowAccessible(CUndoListBox* list, int index) : m_list(list), m_index(index) {}
    // The list may be gone or refilled with fewer rows while a reader still holds this object, so
    // the other answers that depend on the row check this first.
    bool isValid() const override { return m_list && m_index < m_list->GetCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return isValid() && t == QAccessible::Name ? m_list->GetText(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.multiSelectable = true;
        // With the caret on row 2, rows 0, 1 and 2 are reported as selected, matching what
        // paintEvent highlights.
        s.selected = m_index <= m_list->GetCaretIndex();
        s.focusable = true;
        s.focused = m_index == m_list->GetCaretIndex() && m_list->hasFocus();
        s.invisible = !m_list->isVisible();
        s.offscreen = !m_list->viewport()->rect().intersects(m_list->GetItemRect(m_index));
        return s;
    }
    QRect rect() const override {
        if (!isValid()) return {};
        // Only the visible part counts; a row scrolled fully out of view gives an empty rectangle.
        const QRect r = m_list->GetItemRect(m_index).intersected(m_list->viewport()->rect());
        return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int Index() const { return m_index; }

private:
    QPointer<CUndoListBox> m_list;
    int m_index;
};

// The list: its rows first, then the child windows it has (the scroll bar).
class CUndoListAccessible : public QAccessibleWidget {
public:
    explicit CUndoListAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::List) {}
    ~CUndoListAccessible() override {
        // The rows were registered with QAccessible, so they are released through their ids and
        // not by a plain delete.
        for (QAccessible::Id id : m_rows) QAccessible::deleteAccessibleInterface(id);
    }
    CUndoListBox* List() const { return static_cast<CUndoListBox*>(widget()); }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiSelectable = true;
        return s;
    }
    int childCount() const override { return List()->GetCount() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        const int rows = List()->GetCount();
        if (index < 0) return nullptr;
        // With 5 rows, index 5 is the base class's child 0.
        if (index >= rows) return QAccessibleWidget::child(index - rows);
        // Rows are created on demand and in order: asking for row 3 first registers 0 to 3. This
        // keeps a row's place in m_rows equal to its index, and later calls return the same
        // object.
        while (static_cast<int>(m_rows.size()) <= index)
            m_rows.push_back(QAccessible::registerAccessibleInterface(
                new CUndoRowAccessible(List(), static_cast<int>(m_rows.size()))));
        return QAccessible::accessibleInterface(m_rows[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        // The role and parent tests together make sure that the cast below meets one of this
        // list's own rows.
        if (child->role() == QAccessible::ListItem && child->parent() == this)
            return static_cast<const CUndoRowAccessible*>(child)->Index();
        const int other = QAccessibleWidget::indexOfChild(child);
        // Shifted past the rows, the reverse of the subtraction in child().
        return other >= 0 ? other + List()->GetCount() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const int hit = List()->ItemFromPoint(List()->viewport()->mapFromGlobal(QPoint(x, y)));
        return hit >= 0 ? child(hit) : QAccessibleWidget::childAt(x, y);
    }
    QAccessibleInterface* focusChild() const override {
        const int caret = List()->GetCaretIndex();
        return List()->hasFocus() && caret >= 0 ? child(caret) : nullptr;
    }

private:
    // The rows handed out so far, by index: a row is the row at its place
    // whatever the list holds (a row past the end answers as invalid).
    mutable std::vector<QAccessible::Id> m_rows;
};

QAccessibleInterface* UndoListAccessibleFactory(const QString& className, QObject* object) {
    // A null answer lets other factories try; the widget test protects the cast.
    if (className == QLatin1String("CUndoListBox") && object && object->isWidgetType())
        return new CUndoListAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

CUndoListBox::CUndoListBox(QWidget* parent) : QAbstractScrollArea(parent) {
    // The static initialiser installs the factory once, when the first list is built, however many
    // lists follow.
    static const bool accessible = [] {
        QAccessible::installFactory(&UndoListAccessibleFactory);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("CUndoListBox"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole viewport, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button must arrive too, since the caret follows the pointer in a drop-down.
    viewport()->setMouseTracking(true);
}

CUndoListBox::~CUndoListBox() {
    if (m_dropped) qApp->removeEventFilter(this);
}

void CUndoListBox::Fill(bool undo, const CCommandManager& manager) {
    m_texts.clear();
    // Resetting m_lastCaret as well makes the OnSelChange at the end report row 0 even if the
    // caret stood there before. An empty list leaves both at -1, and the owner is not told.
    m_caret = m_lastCaret = -1;
    auto add = [this, &manager](CCommandManager::Position at) {
        std::string name;
        LoadCommandName(manager.GetCommandType(at), name);
        m_texts.push_back(QString::fromStdString(name));
    };
    const auto& history = manager.GetHistory();
    const CCommandManager::Position end = manager.GetEnd();
    // With history A, B, C and B the current command, undo lists B, A and redo lists C. When the
    // current position is the end, nothing can be undone and redo starts at the first command.
    if (undo) {
        for (CCommandManager::Position at = manager.GetCurrent(); at != end;) {
            add(at);
            // The first command has to be added before leaving, and the iterator must not be moved
            // back past begin.
            if (at == history.begin()) break;
            --at;
        }
    } else {
        CCommandManager::Position at = manager.GetCurrent() == end ? history.begin() : std::next(manager.GetCurrent());
        for (; at != end; ++at) add(at);
    }
    verticalScrollBar()->setValue(0);
    UpdateScrollBar();
    m_caret = m_texts.isEmpty() ? -1 : 0;
    viewport()->update();
    TellRowsChanged();
    OnSelChange();
}

void CUndoListBox::Fill(bool undo) {
    CStageEditor& editor = GetStageEditor();
    // Without a state the list is only emptied; the command manager is not asked for.
    if (!editor.HasState()) {
        m_texts.clear();
        m_caret = m_lastCaret = -1;
        UpdateScrollBar();
        viewport()->update();
        TellRowsChanged();
        return;
    }
    Fill(undo, editor.GetCommandManager());
}

// All rows share this height, so positions follow by multiplication and division alone.
int CUndoListBox::GetItemHeight() const { return fontMetrics().height() + 2; }

QRect CUndoListBox::GetItemRect(int index) const {
    const int h = GetItemHeight();
    // The scroll bar counts rows, not pixels: with a height of 18 and a value of 3, row 5 starts
    // at y = 36. Rows above the view get negative positions.
    return QRect(0, (index - verticalScrollBar()->value()) * h, viewport()->width(), h);
}

int CUndoListBox::ItemFromPoint(const QPoint& point) const {
    if (point.y() < 0 || !viewport()->rect().contains(point)) return -1;
    // The reverse of GetItemRect: y = 40 at height 18 and value 3 gives 2 + 3 = row 5. Blank space
    // below the last row gives -1.
    const int index = point.y() / GetItemHeight() + verticalScrollBar()->value();
    return index < GetCount() ? index : -1;
}

void CUndoListBox::SetCaretIndex(int index) {
    // Callers may pass an index beyond either end, as the key and timer steps do; it stops at the
    // first or last row.
    m_caret = GetCount() ? std::clamp(index, 0, GetCount() - 1) : -1;
    // Keep the caret's entry in view.
    const int visible = std::max(1, viewport()->height() / GetItemHeight());
    QScrollBar* bar = verticalScrollBar();
    if (m_caret >= 0 && m_caret < bar->value()) bar->setValue(m_caret);
    // Scrolls just far enough to make the caret's row the last full one: caret 10 with 8 visible
    // rows gives 3, showing rows 3 to 10.
    if (m_caret >= bar->value() + visible) bar->setValue(m_caret - visible + 1);
    OnSelChange();
}

void CUndoListBox::OnSelChange() {
    // Mouse moves within one row end here, so the owner and screen readers hear only of real
    // changes.
    if (m_caret == m_lastCaret) return;
    m_lastCaret = m_caret;
    viewport()->update();
    TellCaretMoved();
    // Only a direct parent that implements IUndoListOwner is told, and it receives the zero-based
    // row, not a count.
    if (auto* owner = dynamic_cast<IUndoListOwner*>(parentWidget())) owner->SetCountText(m_caret);
}

void CUndoListBox::TellRowsChanged() {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

void CUndoListBox::TellCaretMoved() {
    if (!QAccessible::isActive()) return;
    // One caret move can change the selected state of many rows, so the event is sent for the list
    // as a whole; the focus event below names the single row.
    QAccessibleEvent selection(this, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&selection);
    if (!hasFocus() || m_caret < 0) return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
    if (QAccessibleInterface* row = list ? list->child(m_caret) : nullptr) {
        QAccessibleEvent focus(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

// Returns whether the key is a caret key, even if the caret was already at the end and stayed
// there. An empty list handles none.
bool CUndoListBox::MoveCaretByKey(int key) {
    if (GetCount() == 0) return false;
    const int page = std::max(1, viewport()->height() / GetItemHeight());
    switch (key) {
        case Qt::Key_Up: SetCaretIndex(m_caret - 1); return true;
        case Qt::Key_Down: SetCaretIndex(m_caret + 1); return true;
        case Qt::Key_PageUp: SetCaretIndex(m_caret - page); return true;
        case Qt::Key_PageDown: SetCaretIndex(m_caret + page); return true;
        case Qt::Key_Home: SetCaretIndex(0); return true;
        case Qt::Key_End: SetCaretIndex(GetCount() - 1); return true;
        default: return false;
    }
}

void CUndoListBox::UpdateScrollBar() {
    const int visible = std::max(1, viewport()->height() / GetItemHeight());
    QScrollBar* bar = verticalScrollBar();
    // The range ends where the last page is full: 20 rows with 8 visible scroll from 0 to 12. This
    // must run again whenever the row count or the height changes.
    bar->setRange(0, std::max(0, GetCount() - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
}

void CUndoListBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBar();
}

// The offsets are in rows, not pixels, so they are ignored and the whole view is repainted from
// the new scroll value.
void CUndoListBox::scrollContentsBy(int, int) { viewport()->update(); }

void CUndoListBox::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QRect client = viewport()->rect();
    const QPalette& pal = palette();
    p.fillRect(client, pal.color(QPalette::Base));
    if (m_caret >= 0) {
        // Everything from the top of the visible list down to the caret.
        QRect selected = GetItemRect(m_caret);
        // Stretches the caret's row up to the top of the view. With the caret scrolled off above,
        // the test fails and nothing is highlighted; with it below, the whole view is.
        if (client.top() < selected.bottom()) selected.setTop(client.top());
        selected = selected.intersected(client);
        if (!selected.isEmpty()) p.fillRect(selected, pal.color(QPalette::Highlight));
    }
    bool seen = false;
    for (int i = 0; i < GetCount(); ++i) {
        const QRect r = GetItemRect(i);
        if (!r.intersects(client)) {
            // Rows are contiguous, so the first one out of view after a visible one ends the
            // drawing.
            if (seen) break;
            continue;
        }
        seen = true;
        p.setPen(i <= m_caret ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        p.drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), m_texts[i]);
    }
}

void CUndoListBox::TrackTo(int y) {
    if (y < 0 || y >= viewport()->height()) {
        // Held above or below the list: it scrolls, the caret following.
        m_scrollDirection = y < 0 ? -1 : 1;
        // A running timer is left alone; restarting it on each mouse move would keep putting off
        // the next step.
        if (!m_scrollTimer.isActive()) m_scrollTimer.start(kScrollInterval, this);
        return;
    }
    m_scrollTimer.stop();
    m_scrollDirection = 0;
    if (GetCount() == 0) return;
    const int index = y / GetItemHeight() + verticalScrollBar()->value();
    // Blank space below the last row counts as the last row here, unlike in ItemFromPoint.
    SetCaretIndex(std::min(index, GetCount() - 1));
}

void CUndoListBox::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_scrollTimer.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // Stops a timer that has outlived the drag or the rows it was started for.
    if (!m_tracking || m_scrollDirection == 0 || GetCount() == 0) {
        m_scrollTimer.stop();
        return;
    }
    // SetCaretIndex does the scrolling and stops at either end, so the timer may keep ticking
    // there.
    SetCaretIndex(m_caret + m_scrollDirection);
}

void CUndoListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    // Set before TrackTo, because a scroll timer started there stops at its first tick when no
    // tracking is on.
    m_tracking = true;
    TrackTo(event->position().toPoint().y());
}

void CUndoListBox::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        // Dropped down, the caret follows the pointer over the rows (the
        // list scrolls only while the button is held).
        const int row = m_dropped ? ItemFromPoint(event->position().toPoint()) : -1;
        if (row >= 0) SetCaretIndex(row);
        return;
    }
    if (!m_tracking) m_tracking = true;
    TrackTo(event->position().toPoint().y());
}

void CUndoListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Kept before the flag is cleared: a drag that began in the list counts as a pick even when
    // the button is released outside it.
    const bool wasTracking = m_tracking;
    m_tracking = false;
    m_scrollTimer.stop();
    if (m_dropped && (wasTracking || viewport()->rect().contains(event->position().toPoint()))) EndDropDown(1);
}

// Works in screen coordinates and takes in the scroll bar and frame, since the filter also gets
// events meant for other widgets.
bool CUndoListBox::IsInside(const QPoint& globalPoint) const {
    return QRect(mapToGlobal(QPoint(0, 0)), size()).contains(globalPoint);
}

void CUndoListBox::BeginDropDown(std::function<void(int)> done) {
    m_done = std::move(done);
    // A call while the list is already open only replaces the callback; the filter and listeners
    // are in place.
    if (m_dropped) return;
    m_dropped = true;
    m_tracking = false;
    // Every execute, undo and redo, and another document, make the rows
    // stale: the drop-down ends without a pick.
    m_documentListeners.clear();
    for (const char* name : {"ModifyDocument", "ChangeMainMovie2"})
        m_documentListeners.push_back(std::make_unique<CScopedSignalListener>(name, [this](std::intptr_t) {
            // EndDropDown keeps the listeners, which last until the next BeginDropDown, so a
            // signal arriving after the close has to be ignored here.
            if (m_dropped) EndDropDown(0);
        }));
    qApp->installEventFilter(this);
}

int CUndoListBox::RunDropDownLoop() {
    QEventLoop loop;
    int result = 0;
    BeginDropDown([&loop, &result](int answer) {
        result = answer;
        loop.quit();
    });
    // If the drop-down has already ended, no later quit would come and the loop would wait on; the
    // result is then returned directly.
    if (m_dropped) loop.exec();
    return result;
}

void CUndoListBox::EndDropDown(int result) {
    if (!m_dropped) return;
    // Cleared before hiding: the hide can bring a FocusOut, and a second call then returns at
    // once, so the callback runs once.
    m_dropped = false;
    m_tracking = false;
    m_scrollTimer.stop();
    qApp->removeEventFilter(this);
    if (QWidget* owner = parentWidget())
        owner->hide();
    else
        hide();
    // The callback is taken out of m_done and run last, when all state is reset, so it may open
    // the drop-down again.
    if (auto done = std::exchange(m_done, nullptr)) done(result);
}

// Each path returns true, so no key press reaches another widget while the list is down. Alt
// cancels, alone or held with another key.
bool CUndoListBox::OnDropDownKey(QKeyEvent* key) {
    if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Alt || (key->modifiers() & Qt::AltModifier)) {
        EndDropDown(0);
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        EndDropDown(1);
        return true;
    }
    // Any other key moves the caret or does nothing.
    MoveCaretByKey(key->key());
    return true;
}

bool CUndoListBox::eventFilter(QObject* watched, QEvent* event) {
    // This event goes to the application object, which is not a widget, so it is tested before the
    // widget check below.
    if (m_dropped && event->type() == QEvent::ApplicationDeactivate) {
        EndDropDown(0);
        return false;
    }
    if (!m_dropped || !watched->isWidgetType()) return QAbstractScrollArea::eventFilter(watched, event);
    // Moves and releases for these widgets go on to the list's normal handlers; those for other
    // widgets are dealt with here.
    const bool ours = watched == this || watched == viewport() || watched == verticalScrollBar();
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (IsInside(mouse->globalPosition().toPoint())) break;
            EndDropDown(0);
            // The press that closes the list is swallowed, so it does not also act on the widget
            // under it.
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (ours) break;
            // A button held since the press that opened the drop-down
            // drags into the list as if pressed there.
            if (mouse->buttons() & Qt::LeftButton) {
                m_tracking = true;
                TrackTo(viewport()->mapFromGlobal(mouse->globalPosition().toPoint()).y());
            }
            // Moves over other widgets are swallowed even with no button held, so they do not
            // react while the list is open.
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (ours) break;
            // Releasing the click that opened the drop-down, without dragging into the list, meets
            // neither condition and leaves it open.
            if (mouse->button() == Qt::LeftButton && (m_tracking || IsInside(mouse->globalPosition().toPoint()))) {
                EndDropDown(1);
                return true;
            }
            break;
        }
        case QEvent::ShortcutOverride:
            // The keyboard is the list's: no shortcut of the program fires.
            event->accept();
            return true;
        case QEvent::KeyPress:
            return OnDropDownKey(static_cast<QKeyEvent*>(event));
        case QEvent::KeyRelease:
            return true;
        case QEvent::FocusOut:
            if (watched == this) {
                QWidget* next = QApplication::focusWidget();
                // Focus moving between the list and its viewport is no reason to close; focus
                // going elsewhere or nowhere cancels.
                if (!next || (next != this && next != viewport())) EndDropDown(0);
            }
            break;
        default:
            break;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

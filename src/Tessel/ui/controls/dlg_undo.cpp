#include "Tessel/ui/controls/dlg_undo.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include <algorithm>

#include "Tessel/model/commands/command_manager.h"
#include "Tessel/ui/core/ui_rules.h"

namespace {
constexpr int kMaxRows = 8;
constexpr int kListWidth = 180;
constexpr int kGap = 2;
}  // namespace

// A window of its own over the frame (not a popup, which would take the
// mouse from the list's own tracking and hide from screen readers); the
// list ends the drop-down on a press elsewhere, Escape or Alt.
CDlgUndo::CDlgUndo(QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("CDlgUndo"));
    // The frame stays the active window, its caption active, while the
    // drop-down is open: the window asks the window manager for neither the
    // keyboard nor activation; the keys typed, which arrive at the frame, are
    // the open list's (CUndoListBox takes every key while it is dropped down).
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(tr("Undo History"));
    setFrameShape(QFrame::Box);
    setAccessibleName(tr("Undo History"));
    m_list = new CUndoListBox(this);
    m_list->setAccessibleName(tr("History"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setAlignment(Qt::AlignCenter);
}

void CDlgUndo::Prepare(bool undo, const CCommandManager& manager) {
    m_undo = undo;
    // Named for its mode: readers of the screen tell the two histories
    // apart. The list's rows are its items, read one by one.
    const QString name = undo ? tr("Undo History") : tr("Redo History");
    setWindowTitle(name);
    setAccessibleName(name);
    m_list->Fill(undo, manager);
    const int frame = m_list->frameWidth() * 2;
    const int rowsShown = std::clamp(m_list->GetCount(), 1, kMaxRows);
    const int margin = frameWidth();
    m_list->setGeometry(margin, margin, kListWidth, m_list->GetItemHeight() * rowsShown + frame);
    const int countHeight = m_count->sizeHint().height();
    m_count->setGeometry(margin, m_list->geometry().bottom() + 1 + kGap, kListWidth, countHeight);
    resize(kListWidth + 2 * margin, m_count->geometry().bottom() + 1 + margin);
    // The list forgot its last report: the count line follows the first row.
    SetCountText(m_list->GetCaretIndex());
}

void CDlgUndo::ShowAt(const QPoint& topLeft) {
    QRect placed(topLeft, size());
    if (QScreen* screen = QGuiApplication::screenAt(topLeft) ? QGuiApplication::screenAt(topLeft)
                                                             : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        if (placed.right() > area.right()) placed.moveRight(area.right());
        if (placed.bottom() > area.bottom()) placed.moveBottom(area.bottom());
        if (placed.left() < area.left()) placed.moveLeft(area.left());
        if (placed.top() < area.top()) placed.moveTop(area.top());
    }
    move(placed.topLeft());
    show();
    raise();
    m_list->setFocus(Qt::PopupFocusReason);
}

void CDlgUndo::Track(std::function<void(int steps)> done) {
    m_list->BeginDropDown([this, done = std::move(done)](int result) {
        const int caret = m_list->GetCaretIndex();
        if (done) done(result == 1 && caret >= 0 ? caret + 1 : 0);
    });
}

void CDlgUndo::SetCountText(int caret) {
    m_count->setText(caret < 0 ? QString() : QString::fromStdString(UndoCountText(!m_undo, caret)));
    m_count->setAccessibleName(m_count->text());
}

QString CDlgUndo::GetCountText() const { return m_count->text(); }

void CDlgUndo::hideEvent(QHideEvent* event) {
    // Closed from outside (a click elsewhere): nothing is picked.
    if (m_list->IsDroppedDown()) m_list->CancelDropDown();
    QFrame::hideEvent(event);
}

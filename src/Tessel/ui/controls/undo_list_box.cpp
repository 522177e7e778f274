#include "Tessel/ui/controls/undo_list_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <string>

#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/commands/command_name.h"

namespace {
constexpr int kScrollInterval = 50;
}

CUndoListBox::CUndoListBox(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("CUndoListBox"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
}

CUndoListBox::~CUndoListBox() {
    if (m_dropped) qApp->removeEventFilter(this);
}

void CUndoListBox::Fill(bool undo, const CCommandManager& manager) {
    m_texts.clear();
    m_caret = m_lastCaret = -1;
    auto add = [this, &manager](CCommandManager::Position at) {
        std::string name;
        LoadCommandName(manager.GetCommandType(at), name);
        m_texts.push_back(QString::fromStdString(name));
    };
    const auto& history = manager.GetHistory();
    const CCommandManager::Position end = manager.GetEnd();
    if (undo) {
        for (CCommandManager::Position at = manager.GetCurrent(); at != end;) {
            add(at);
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
    OnSelChange();
}

void CUndoListBox::Fill(bool undo) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) {
        m_texts.clear();
        m_caret = m_lastCaret = -1;
        UpdateScrollBar();
        viewport()->update();
        return;
    }
    Fill(undo, editor.GetCommandManager());
}

int CUndoListBox::GetItemHeight() const { return fontMetrics().height() + 2; }

QRect CUndoListBox::GetItemRect(int index) const {
    const int h = GetItemHeight();
    return QRect(0, (index - verticalScrollBar()->value()) * h, viewport()->width(), h);
}

int CUndoListBox::ItemFromPoint(const QPoint& point) const {
    if (point.y() < 0 || !viewport()->rect().contains(point)) return -1;
    const int index = point.y() / GetItemHeight() + verticalScrollBar()->value();
    return index < GetCount() ? index : -1;
}

void CUndoListBox::SetCaretIndex(int index) {
    m_caret = GetCount() ? std::clamp(index, 0, GetCount() - 1) : -1;
    // Keep the caret's entry in view.
    const int visible = std::max(1, viewport()->height() / GetItemHeight());
    QScrollBar* bar = verticalScrollBar();
    if (m_caret >= 0 && m_caret < bar->value()) bar->setValue(m_caret);
    if (m_caret >= bar->value() + visible) bar->setValue(m_caret - visible + 1);
    OnSelChange();
}

void CUndoListBox::OnSelChange() {
    if (m_caret == m_lastCaret) return;
    m_lastCaret = m_caret;
    viewport()->update();
    if (auto* owner = dynamic_cast<IUndoListOwner*>(parentWidget())) owner->SetCountText(m_caret);
}

void CUndoListBox::UpdateScrollBar() {
    const int visible = std::max(1, viewport()->height() / GetItemHeight());
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, GetCount() - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
}

void CUndoListBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBar();
}

void CUndoListBox::scrollContentsBy(int, int) { viewport()->update(); }

void CUndoListBox::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QRect client = viewport()->rect();
    const QPalette& pal = palette();
    p.fillRect(client, pal.color(QPalette::Base));
    if (m_caret >= 0) {
        // Everything from the top of the visible list down to the caret.
        QRect selected = GetItemRect(m_caret);
        if (client.top() < selected.bottom()) selected.setTop(client.top());
        selected = selected.intersected(client);
        if (!selected.isEmpty()) p.fillRect(selected, pal.color(QPalette::Highlight));
    }
    bool seen = false;
    for (int i = 0; i < GetCount(); ++i) {
        const QRect r = GetItemRect(i);
        if (!r.intersects(client)) {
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
        if (!m_scrollTimer.isActive()) m_scrollTimer.start(kScrollInterval, this);
        return;
    }
    m_scrollTimer.stop();
    m_scrollDirection = 0;
    if (GetCount() == 0) return;
    const int index = y / GetItemHeight() + verticalScrollBar()->value();
    SetCaretIndex(std::min(index, GetCount() - 1));
}

void CUndoListBox::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_scrollTimer.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    if (!m_tracking || m_scrollDirection == 0 || GetCount() == 0) {
        m_scrollTimer.stop();
        return;
    }
    SetCaretIndex(m_caret + m_scrollDirection);
}

void CUndoListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    m_tracking = true;
    TrackTo(event->position().toPoint().y());
}

void CUndoListBox::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    if (!m_tracking) m_tracking = true;
    TrackTo(event->position().toPoint().y());
}

void CUndoListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const bool wasTracking = m_tracking;
    m_tracking = false;
    m_scrollTimer.stop();
    if (m_dropped && (wasTracking || viewport()->rect().contains(event->position().toPoint()))) EndDropDown(1);
}

bool CUndoListBox::IsInside(const QPoint& globalPoint) const {
    return QRect(mapToGlobal(QPoint(0, 0)), size()).contains(globalPoint);
}

void CUndoListBox::BeginDropDown(std::function<void(int)> done) {
    m_done = std::move(done);
    if (m_dropped) return;
    m_dropped = true;
    m_tracking = false;
    qApp->installEventFilter(this);
}

int CUndoListBox::RunDropDownLoop() {
    QEventLoop loop;
    int result = 0;
    BeginDropDown([&loop, &result](int answer) {
        result = answer;
        loop.quit();
    });
    if (m_dropped) loop.exec();
    return result;
}

void CUndoListBox::EndDropDown(int result) {
    if (!m_dropped) return;
    m_dropped = false;
    m_tracking = false;
    m_scrollTimer.stop();
    qApp->removeEventFilter(this);
    if (QWidget* owner = parentWidget())
        owner->hide();
    else
        hide();
    if (auto done = std::exchange(m_done, nullptr)) done(result);
}

bool CUndoListBox::eventFilter(QObject* watched, QEvent* event) {
    if (m_dropped && event->type() == QEvent::ApplicationDeactivate) {
        EndDropDown(0);
        return false;
    }
    if (!m_dropped || !watched->isWidgetType()) return QAbstractScrollArea::eventFilter(watched, event);
    const bool ours = watched == this || watched == viewport() || watched == verticalScrollBar();
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (IsInside(mouse->globalPosition().toPoint())) break;
            EndDropDown(0);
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
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (ours) break;
            if (mouse->button() == Qt::LeftButton && (m_tracking || IsInside(mouse->globalPosition().toPoint()))) {
                EndDropDown(1);
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Alt || (key->modifiers() & Qt::AltModifier)) {
                EndDropDown(0);
                return true;
            }
            break;
        }
        case QEvent::FocusOut:
            if (watched == this) {
                QWidget* next = QApplication::focusWidget();
                if (!next || (next != this && next != viewport())) EndDropDown(0);
            }
            break;
        default:
            break;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

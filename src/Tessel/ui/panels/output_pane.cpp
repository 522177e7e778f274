/*
 * Carries text from the thread that prints it to a read-only view in the dock bar. Calls on the
 * sink become entries in a queue guarded by a mutex, and a flush on the bar's thread takes the
 * whole queue and plays it into the view in order. The view appends the text, moves the caret
 * along where that fits, and emits a signal that the properties panel answers by selecting its
 * Output tab.
 */
#include "Tessel/ui/panels/output_pane.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMetaObject>
#include <QTextBlock>
#include <QThread>

#include "Tessel/ui/panels/properties_panel.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {
QString Normalize(QString text) {
    // CR LF has to go first: "a\r\nb" becomes one break here, whereas replacing the lone CR first
    // would leave an empty line between a and b.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
}  // namespace

COutputView::COutputView(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("COutputView"));
    setAccessibleName(QStringLiteral("Output"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    bool ok = false;
    int points = QString::fromStdString(LoadStringId(377)).toInt(&ok);
    QFont font(QString::fromStdString(LoadStringId(376)), ok && points > 0 ? points : 9);
    font.setStyleHint(QFont::Monospace);
    font.setWeight(QFont::Normal);
    setFont(font);

    m_copy = new QAction(tr("&Copy"), this);
    m_copy->setData(57634);
    connect(m_copy, &QAction::triggered, this, &QPlainTextEdit::copy);
    m_clearAll = new QAction(tr("C&lear All"), this);
    m_clearAll->setData(57633);
    connect(m_clearAll, &QAction::triggered, this, [this] {
        if (CanClearAll()) ClearAll();
    });
}

void COutputView::Print(const QString& text) {
    QTextCursor caret = textCursor();
    // Decided before the insertion, because new lines raise the block count and the caret's old
    // line would no longer be the last. A selection also stops the following, so text being marked
    // stays marked.
    bool follow = !caret.hasSelection() && caret.blockNumber() == document()->blockCount() - 1;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(Normalize(text));
    if (follow) {
        caret.movePosition(QTextCursor::End);
        setTextCursor(caret);
    }
    emit printed();
}

void COutputView::ClearAll() {
    if (!CanClearAll()) return;
    clear();
    moveCursor(QTextCursor::Start);
}

bool COutputView::CanClearAll() const {
    // An empty document still has one block, so its text must be looked at too; a single line
    // break already makes two blocks and can be cleared.
    return document()->blockCount() > 1 || !document()->firstBlock().text().isEmpty();
}

void COutputView::contextMenuEvent(QContextMenuEvent* event) {
    if (!rect().contains(mapFromGlobal(event->globalPos())) && event->reason() == QContextMenuEvent::Mouse) return;
    m_copy->setEnabled(textCursor().hasSelection());
    m_clearAll->setEnabled(CanClearAll());
    QMenu menu(this);
    menu.addAction(m_copy);
    menu.addAction(m_clearAll);
    menu.exec(event->globalPos());
}

COutputBar::COutputBar(QWidget* parent) : CPanelCtrlBar(tr("Output"), parent, 59436) {
    setObjectName(QStringLiteral("COutputBar"));
    setAllowedAreas(Qt::BottomDockWidgetArea);
    m_panel = new CPropertiesPanelWnd(this);
    AddSinglePanel(m_panel);
    // The pages need room: a bar at the top or bottom is at least 180 high.
    GetState().minExpandedHorz = 180;
    EnsureExpandedMinimum();
}

COutputView* COutputBar::GetOutputView() const { return m_panel->GetOutputView(); }

void COutputBar::ShowBar(int show) {
    if (show) {
        if (!isVisible()) setVisible(true);
    } else {
        setVisible(false);
    }
}

void COutputBar::LoadSizes(const std::string& prefix) {
    CSizingBarState& state = GetState();
    state.LoadSizes(GetAppProfile(), prefix, true);
    state.collapsed = GetAppProfile().GetProfileInt(state.SizesSection(prefix), "pop", 0) != 0;
}

void COutputBar::SaveSizes(const std::string& prefix) {
    const CSizingBarState& state = GetState();
    state.SaveSizes(GetAppProfile(), prefix, true);
    GetAppProfile().WriteProfileInt(state.SizesSection(prefix), "pop", state.collapsed ? 1 : 0);
}

COutputPaneSink::COutputPaneSink(COutputBar* bar) : QObject(bar), m_bar(bar) {}

COutputPaneSink::~COutputPaneSink() = default;

void COutputPaneSink::ShowBar(int code) { Enqueue({Kind::Show, {}, code}); }
void COutputPaneSink::ClearAll() { Enqueue({Kind::Clear, {}, 0}); }
void COutputPaneSink::Print(const std::string& text) { Enqueue({Kind::Print, text, 0}); }

// On the bar's thread the queue is flushed before this returns, along with entries other threads
// left earlier, so the order holds. From another thread, m_flushPosted limits the posting: three
// prints before the event loop gets round to them cost one posted call. Flush locks the mutex
// itself, so it has to be called after the lock's scope ends.
void COutputPaneSink::Enqueue(Operation operation) {
    bool onOwnerThread = QThread::currentThread() == thread();
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(operation));
        if (!onOwnerThread && !m_flushPosted) post = m_flushPosted = true;
    }
    if (onOwnerThread)
        Flush();
    else if (post)
        QMetaObject::invokeMethod(this, &COutputPaneSink::Flush, Qt::QueuedConnection);
}

void COutputPaneSink::Flush() {
    std::vector<Operation> operations;
    {
        std::lock_guard lock(m_mutex);
        // The view is updated from this local copy with the mutex released, so other threads can
        // go on queuing meanwhile.
        operations.swap(m_pending);
        m_flushPosted = false;
    }
    COutputView* view = m_bar->GetOutputView();
    std::string run;
    // Print "a", Print "b", Clear, Print "c" reaches the view as "ab", a clear, then "c". Joining
    // the bytes before decoding keeps a UTF-8 character whole when it is split between adjacent
    // prints.
    auto printRun = [&] {
        if (run.empty()) return;
        view->Print(QString::fromUtf8(run.data(), static_cast<qsizetype>(run.size())));
        run.clear();
    };
    for (Operation& operation : operations) {
        switch (operation.kind) {
        case Kind::Print:
            run += operation.text;
            break;
        case Kind::Clear:
            printRun();
            view->ClearAll();
            break;
        case Kind::Show:
            printRun();
            m_bar->ShowBar(1);
            break;
        }
    }
    printRun();
}

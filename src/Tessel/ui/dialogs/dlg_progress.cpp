/*
 * Shows the progress of work done on another thread and returns how that work ended. The worker's
 * calls for text, percentage and end are queued to the window's thread, where the widgets are
 * changed; the released state and the cancel flag pointer are shared under m_mutex. RunModal may
 * first wait a while without showing the window, so that short work finishes unseen. Cancelling
 * only sets the flag: the window goes on until a result of kCompleted or kStopped is posted.
 */
#include "Tessel/ui/dialogs/dlg_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

CDlgProgressWnd::CDlgProgressWnd(QWidget* parent, const std::string& title, const std::string& text)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("CDlgProgress"));
    setWindowTitle(QString::fromStdString(title));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_prompt = new QLabel(QString::fromStdString(text), this);
    m_prompt->setObjectName(QString::number(kPromptId));
    // Plain text keeps characters such as "<" in a message from being read as rich text.
    m_prompt->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QString::number(kBarId));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    m_cancel->setAutoDefault(false);
    layout->addWidget(m_prompt);
    layout->addWidget(m_bar);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_cancel);
    layout->addLayout(row);
    resize(360, sizeHint().height());
    connect(m_cancel, &QPushButton::clicked, this, &CDlgProgressWnd::PressCancel);
}

// Frees a worker still blocked in WaitReady when the window goes without its loop having run.
CDlgProgressWnd::~CDlgProgressWnd() { Release(); }

void CDlgProgressWnd::Release() {
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_readyChanged.notify_all();
}

void CDlgProgressWnd::WaitReady() {
    std::unique_lock lock(m_mutex);
    // The condition is tested under the lock, so a Release that came before the wait is not missed
    // and a spurious wake-up does not end it.
    m_readyChanged.wait(lock, [this] { return m_released; });
}

void CDlgProgressWnd::SetText(const std::string& text) {
    QPointer<QLabel> label = m_prompt;
    QString value = QString::fromStdString(text);
    QMetaObject::invokeMethod(this, [label, value] { if (label) label->setText(value); }, Qt::QueuedConnection);
}

void CDlgProgressWnd::ApplyPercent(int percent) {
    if (percent < 0) {
        if (m_bar->maximum() == 0) return;
        m_bar->setRange(0, 0);
    } else {
        // A repeated percentage is neither redrawn nor counted in m_barUpdates. The maximum is
        // tested too, because leaving the busy state (range 0 to 0, for a negative percentage) has
        // to restore the range.
        if (m_bar->maximum() == 100 && m_bar->value() == percent) return;
        m_bar->setRange(0, 100);
        m_bar->setValue(percent);
    }
    ++m_barUpdates;
}

void CDlgProgressWnd::SetPercent(int percent) {
    // Only the upper end is limited: 130 becomes 100, while -1 passes through and selects the busy
    // bar.
    int value = std::min(percent, 100);
    QMetaObject::invokeMethod(this, [this, value] { ApplyPercent(value); }, Qt::QueuedConnection);
}

// The pointer is borrowed: PressCancel later writes through it on the window's thread. Null means
// the work cannot be cancelled and disables the button.
void CDlgProgressWnd::SetCancelFlag(std::atomic<bool>* flag) {
    {
        std::lock_guard lock(m_mutex);
        m_cancelFlag = flag;
    }
    bool enabled = flag != nullptr;
    QMetaObject::invokeMethod(this, [this, enabled] { m_cancel->setEnabled(enabled); }, Qt::QueuedConnection);
}

void CDlgProgressWnd::PostEndDialog(int result) {
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            // During the delay exec has not started, so done would have no modal loop to end; the
            // result is kept for RunModal and the delay loop is stopped instead.
            if (m_delayLoop) {
                m_endedEarly = result;
                m_delayLoop->quit();
            } else {
                done(result);
            }
        },
        Qt::QueuedConnection);
}

void CDlgProgressWnd::PressCancel() {
    std::atomic<bool>* flag;
    {
        std::lock_guard lock(m_mutex);
        // Copied out so that the lock is given up before Release takes the same mutex.
        flag = m_cancelFlag;
    }
    if (flag) {
        flag->store(true);
        // A worker that had not started waiting yet need not wait now.
        Release();
    } else {
        QApplication::beep();
    }
}

// Enter is swallowed, and Escape asks for cancellation instead of reaching QDialog, which would
// reject the dialog while the work still runs.
void CDlgProgressWnd::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return;
    case Qt::Key_Escape:
        event->accept();
        PressCancel();
        return;
    default: QDialog::keyPressEvent(event);
    }
}

void CDlgProgressWnd::closeEvent(QCloseEvent* event) { event->ignore(); }

int CDlgProgressWnd::RunModal() {
    // The worker is released as soon as the modal loop runs.
    QMetaObject::invokeMethod(this, [this] { Release(); }, Qt::QueuedConnection);
    if (m_showDelay > 0) {
        // The caller's windows repaint and answer the accessibility bus
        // meanwhile; the user's input waits until the window shows (and is
        // then the modal window's), so nothing changes under the work.
        QEventLoop delay;
        m_delayLoop = &delay;
        m_endedEarly = 0;
        QTimer::singleShot(m_showDelay, &delay, &QEventLoop::quit);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        delay.exec(QEventLoop::ExcludeUserInputEvents);
        QApplication::restoreOverrideCursor();
        // From here on a posted result goes to done, which ends the exec below.
        m_delayLoop = nullptr;
        if (m_endedEarly == CDlgProgress::kCompleted || m_endedEarly == CDlgProgress::kStopped) return m_endedEarly;
    }
    show();
    for (;;) {
        int result = exec();
        if (result == CDlgProgress::kCompleted || result == CDlgProgress::kStopped) return result;
        // Anything else did not come from the worker, which still owns the end.
    }
}

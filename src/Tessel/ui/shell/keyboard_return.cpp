#include "Tessel/ui/shell/keyboard_return.h"

#include <QApplication>
#include <QEvent>

#include <utility>

CKeyboardReturn::CKeyboardReturn(QWidget* home, std::function<QWidget*()> fallback)
    : QObject(home), m_home(home), m_fallback(std::move(fallback)) {
    setObjectName(QStringLiteral("CKeyboardReturn"));
    if (qApp) qApp->installEventFilter(this);
}

bool CKeyboardReturn::Tracks(const QWidget* window) const {
    if (!window->isWindow() || window == m_home) return false;
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop: return false;
    default: break;
    }
    // Windows that never take the keyboard (the undo history's drop-down)
    // leave the active window as it is.
    return !window->testAttribute(Qt::WA_ShowWithoutActivating) &&
           !window->testAttribute(Qt::WA_DontShowOnScreen) &&
           !window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

bool CKeyboardReturn::Opens(const QWidget* window) {
    if (!window->isWindow()) return false;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog) return false;
    return !window->testAttribute(Qt::WA_ShowWithoutActivating) &&
           !window->testAttribute(Qt::WA_DontShowOnScreen) &&
           !window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

void CKeyboardReturn::ActivateOpened(QWidget* window) {
    QPointer<QWidget> opened(window);
    QMetaObject::invokeMethod(
        this,
        [opened] {
            if (!opened || !opened->isVisible() || opened->isMinimized() || opened->isActiveWindow()) return;
            // A menu open by now keeps the keyboard until it closes.
            if (QApplication::activePopupWidget()) return;
            opened->activateWindow();
        },
        Qt::QueuedConnection);
}

bool CKeyboardReturn::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate &&
         type != QEvent::WindowDeactivate) ||
        !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow()) return false;
    // An activation that comes or goes may leave the program active without
    // an active window: one that went before the activation meant for it
    // arrived takes it hidden, and loses it when it is deleted.
    if (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate) {
        QueueCheck();
        return false;
    }
    // A window manager minimising or restoring a window shows and hides it
    // spontaneously: the keyboard is its matter then.
    if (event->spontaneous()) return false;
    if (type == QEvent::Show && Opens(window) && window != m_justHidden) ActivateOpened(window);
    if (!Tracks(window)) return false;
    if (type == QEvent::Show)
        Remember(window);
    else
        Left(window);
    return false;
}

void CKeyboardReturn::Remember(QWidget* shown) {
    Return back;
    QWidget* active = QApplication::activeWindow();
    if (active && active != shown && active->isVisible()) {
        back = {active, active->focusWidget()};
    } else if (m_pending.window) {
        // The window that went a moment ago had not given the keyboard back
        // yet: this one takes it and gives it where that one would have.
        back = m_pending;
        m_pendingTaker = shown;
    } else {
        back = {m_home, m_home ? m_home->focusWidget() : nullptr};
    }
    m_returns.insert(shown, back);
    connect(shown, &QObject::destroyed, this, &CKeyboardReturn::Forget, Qt::UniqueConnection);
}

void CKeyboardReturn::Forget(QObject* gone) { m_returns.remove(gone); }

void CKeyboardReturn::Left(QWidget* hidden) {
    m_justHidden = hidden;
    // The return stays noted while the window lives: an activation meant
    // for it may still come.
    Return back = m_returns.value(hidden);
    if (!back.window) back = {m_home, nullptr};
    m_pending = back;
    m_pendingTaker = nullptr;
    QueueCheck();
}

void CKeyboardReturn::QueueCheck() {
    if (m_checkQueued) return;
    m_checkQueued = true;
    // Once the code that closed the window has gone on: a window it shows
    // next takes the return over.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_checkQueued = false;
            m_justHidden = nullptr;
            Check();
        },
        Qt::QueuedConnection);
}

void CKeyboardReturn::Check() {
    const Return back = std::exchange(m_pending, Return{});
    const QPointer<QWidget> taker = std::exchange(m_pendingTaker, nullptr);
    // The user is in another program; or a window of this one has the
    // keyboard, or a menu is open.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) return;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return;
    if (QApplication::activePopupWidget()) return;
    // A modal window still up is the one to have it, whichever it is; else
    // the window shown since the last one went.
    QWidget* window = QApplication::activeModalWidget();
    if (!window && taker && taker->isVisible()) window = taker;
    if (!window) window = back.window && back.window->isVisible() ? back.window.data() : m_home.data();
    if (!window || !window->isVisible() || window->isMinimized()) return;
    QWidget* focus = window == back.window ? back.focus.data() : nullptr;

    window->activateWindow();
    // A window manager that takes the window as active already tells the
    // program nothing: the program takes it as active itself. (Without a
    // window manager the activation above is the program's own and comes
    // back from the X server a moment later, to the same effect.)
    if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);

    const auto takes = [window](QWidget* widget) {
        return widget && widget->window() == window && widget->isVisible() && widget->isEnabled();
    };
    if (!takes(focus)) focus = window->focusWidget();
    if (!takes(focus) && window == m_home && m_fallback) focus = m_fallback();
    if (takes(focus) && QApplication::focusWidget() != focus) focus->setFocus(Qt::ActiveWindowFocusReason);
}

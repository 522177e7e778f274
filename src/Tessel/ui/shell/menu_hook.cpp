/*
 * Follows the highlight in the program's menus and, after a short wait, plays a demo movie beside
 * an item that has one. One application-wide event filter sees the menus being polished and shown,
 * gives them the menu look and connects to their highlight. OnHighlight notes a place and a label
 * and starts the timer; OnDemoTimer hands both to the one demo window. Nothing is shown unless
 * CreateEffectDemoWnd has been called before.
 */
#include "Tessel/ui/shell/menu_hook.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include "Tessel/ui/core/ui_rules.h"
#include "Tessel/ui/player/flash_player.h"
#include "Tessel/ui/shell/menu_style.h"

namespace {

// Becomes null by itself when the owner deletes the window, so the tests for null below are
// enough.
QPointer<CEffectDemoWnd> g_demoWnd;
CMenuHook* g_hook = nullptr;

constexpr int kDemoDelayMs = 500;
// Marks a menu whose highlight the hook follows.
constexpr char kWatched[] = "tesselMenuHookWatched";

}  // namespace

CEffectDemoWnd::CEffectDemoWnd(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("CEffectDemoWnd"));
    // The demo appears while a menu is open and must not take activation from it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

CEffectDemoWnd::~CEffectDemoWnd() {
    if (!m_ownMovie.isEmpty()) QFile::remove(m_ownMovie);
}

void CEffectDemoWnd::Reset() {
    if (m_player) {
        m_player->StopPlay();
        m_player->SetMovie(QStringLiteral("1"));
    }
    hide();
}

// The movie and the player are both made at the first demo that needs them. If either can't be
// had, the window stays hidden.
void CEffectDemoWnd::ShowDemo(const QRect& area, const QString& label) {
    if (m_moviePath.isEmpty() && m_source) {
        // Made once: a source that makes nothing is not asked again.
        const std::function<QString()> source = std::move(m_source);
        // A moved-from function may still hold something, so it is cleared explicitly before the
        // call.
        m_source = nullptr;
        m_ownMovie = source();
        m_moviePath = m_ownMovie;
    }
    if (m_moviePath.isEmpty()) return;
    if (!m_player) {
        m_player = CreateFlashPlayer(this);
        if (!m_player) return;
        m_player->SetBackgroundColor(0xFFFFFF);
        m_player->GetWidget()->setGeometry(rect());
        m_player->GetWidget()->show();
    }
    setGeometry(area);
    show();
    m_player->SetMovie(m_moviePath);
    m_player->TGotoLabel(QStringLiteral("/"), label);
}

void CEffectDemoWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_player) m_player->GetWidget()->setGeometry(rect());
}

// There is one demo window at a time: while it lives, further calls return it and ignore their
// owner.
CEffectDemoWnd* CreateEffectDemoWnd(QWidget* owner) {
    if (!g_demoWnd) g_demoWnd = new CEffectDemoWnd(owner);
    return g_demoWnd;
}

CEffectDemoWnd* GetEffectDemoWnd() { return g_demoWnd; }

CMenuHook::CMenuHook() : m_style(new CMenuEx), m_timer(new QTimer(this)) {
    m_style->setParent(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kDemoDelayMs);
    connect(m_timer, &QTimer::timeout, this, &CMenuHook::OnDemoTimer);
}

// The style is a child of the hook and is deleted with it, so widgets still using it go back to
// the application's style first.
CMenuHook::~CMenuHook() {
    // Menus still open keep working with the look they started with.
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->style() == m_style) widget->setStyle(nullptr);
}

// Both Polish and Show lead here; the mark on the menu prevents a second connection, which would
// handle each highlight twice.
void CMenuHook::Watch(QMenu* menu) {
    if (menu->property(kWatched).toBool()) return;
    menu->setProperty(kWatched, true);
    connect(menu, &QMenu::hovered, this, [this, menu](QAction* action) { OnHighlight(menu, action); });
}

// Returns false throughout: it only observes, and the menus handle their events as usual.
bool CMenuHook::eventFilter(QObject* watched, QEvent* event) {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu) return false;
    switch (event->type()) {
    case QEvent::Polish:
        // Only menus that brought no look of their own.
        if (menu->style() == QApplication::style()) menu->setStyle(m_style);
        Watch(menu);
        break;
    case QEvent::Show: Watch(menu); break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
        if (IsDemoPending() || (g_demoWnd && g_demoWnd->isVisible())) CancelDemo();
        break;
    case QEvent::Leave: OnHighlight(menu, nullptr); break;
    default: break;
    }
    return false;
}

void CMenuHook::CancelDemo() {
    m_timer->stop();
    m_pendingRect = QRect();
    m_pendingLabel.clear();
    if (g_demoWnd) g_demoWnd->Reset();
}

bool CMenuHook::IsDemoPending() const { return m_timer->isActive(); }

// Cancelling first restarts the 500 ms wait at each highlight, so running quickly down a menu
// shows no demo.
void CMenuHook::OnHighlight(QMenu* menu, QAction* action) {
    CancelDemo();
    if (!menu || !action || !CMenuEx::HasDemo(action) || !g_demoWnd) return;
    const QRect item = menu->actionGeometry(action);
    if (!item.isValid()) return;
    const QPoint itemTop = menu->mapToGlobal(item.topLeft());
    const QRect window = menu->frameGeometry();
    QScreen* screen = menu->screen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 0, 0);
    // Edges are passed as left plus width because QRect::right() is one less: left 100 and width
    // 200 give 300, not 299.
    const CRectI demo = MenuDemoRect({window.left(), window.top(), window.left() + window.width(), window.top() + window.height()},
                                     itemTop.y(), itemTop.y() + item.height(), work.top() + work.height());
    m_pendingRect = QRect(demo.left, demo.top, demo.Width(), demo.Height());
    m_pendingLabel = action->text();
    m_timer->start();
}

void CMenuHook::OnDemoTimer() {
    m_timer->stop();
    if (m_pendingRect.isNull() || !g_demoWnd) return;
    g_demoWnd->ShowDemo(m_pendingRect, m_pendingLabel);
}

void InstallMenuHook() {
    if (g_hook || !qApp) return;
    g_hook = new CMenuHook;
    qApp->installEventFilter(g_hook);
}

// Clearing the pointer lets InstallMenuHook create a new hook later.
void RemoveMenuHook() {
    if (!g_hook) return;
    if (qApp) qApp->removeEventFilter(g_hook);
    delete g_hook;
    g_hook = nullptr;
}

CMenuHook* GetMenuHook() { return g_hook; }

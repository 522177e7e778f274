/*
 * Shows a start-up picture and fades it out. ShowSplashWnd creates the one window that g_splash
 * tracks, and CloseSplashWnd lets go of it and starts the fade, whose end closes the window.
 * Closing also deletes it, so pointers to it must not be kept beyond that.
 */
#include "Tessel/ui/shell/splash_wnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>

namespace {
QPointer<CSplashWnd> g_splash;
}  // namespace

CSplashWnd::CSplashWnd(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::Tool) {
    setObjectName(QStringLiteral("CSplashWnd"));
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
}

bool CSplashWnd::Create() {
    m_bitmap = QPixmap(QStringLiteral(":/bitmaps/434.svg"));
    if (m_bitmap.isNull()) return false;
    QSize size = m_bitmap.deviceIndependentSize().toSize();
    setFixedSize(size);
    QRect area;
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        area = owner->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    else
        area = QRect(0, 0, 800, 600);
    move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    return true;
}

bool CSplashWnd::Show() {
    if (!Create()) return false;
    show();
    // Paints at once, without waiting for the event loop, which may not run yet during start-up.
    repaint();
    return true;
}

void CSplashWnd::Close() {
    if (!isVisible()) {
        close();
        return;
    }
    // The window owns the animation, and the fade needs a running event loop to advance and
    // finally close it.
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, &QWidget::close);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    if (QWidget* main = parentWidget()) main->update();
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_bitmap);
}

CSplashWnd* ShowSplashWnd(QWidget* owner) {
    // A repeated call returns the existing window and ignores the new owner.
    if (g_splash) return g_splash;
    auto* splash = new CSplashWnd(owner);
    if (!splash->Show()) {
        delete splash;
        return nullptr;
    }
    g_splash = splash;
    return splash;
}

void CloseSplashWnd() {
    if (CSplashWnd* splash = g_splash) {
        // Cleared before the fade, so a ShowSplashWnd call during it makes a new window rather
        // than returning the fading one.
        g_splash = nullptr;
        splash->Close();
    }
}

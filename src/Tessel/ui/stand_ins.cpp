/*
 * Provides a plain text splash window, a status bar with a progress display and a one-line text
 * prompt. GetSplashWnd makes the splash on demand without showing it; ShowSplash then places and
 * paints it, and DeleteSplashWnd ends it. The progress bar stays hidden except between
 * BeginProgress and EndProgress.
 */
#include "Tessel/ui/stand_ins.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <QPointer>

namespace {
QPointer<CSplashWnd> g_splash;
}  // namespace

CSplashWnd::CSplashWnd(QWidget* owner) : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("CSplashWnd"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Vandrel Tavisto"), this);
    QFont font = title->font();
    font.setPointSize(font.pointSize() * 2);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    setFixedSize(360, 160);
    setAutoFillBackground(true);
}

void CSplashWnd::ShowSplash() {
    // Centred over the parent, else on the primary screen, else in an assumed 800 by 600 area.
    QRect area = parentWidget() ? parentWidget()->geometry()
                                : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                    : QRect(0, 0, 800, 600));
    move(area.center() - QPoint(width() / 2, height() / 2));
    show();
    repaint();
}

CSplashWnd* GetSplashWnd() {
    if (!g_splash) g_splash = new CSplashWnd;
    return g_splash;
}

void DeleteSplashWnd() {
    if (!g_splash) return;
    g_splash->close();
    // Closing merely hides this window, so it is deleted explicitly; the QPointer then turns null
    // and a later GetSplashWnd makes a new one.
    delete g_splash.data();
}

CProgressStatusBar::CProgressStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("CProgressStatusBar"));
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setMaximumWidth(160);
    m_progress->setVisible(false);
    addPermanentWidget(m_progress);
}

void CProgressStatusBar::BeginProgress() {
    // Reset before showing, so the last run's percentage does not appear.
    m_progress->setValue(0);
    m_progress->setVisible(true);
}

// QProgressBar ignores values outside its range; clamped, 130 shows as 100.
void CProgressStatusBar::SetProgress(int percent) { m_progress->setValue(std::clamp(percent, 0, 100)); }

void CProgressStatusBar::EndProgress() { m_progress->setVisible(false); }

std::optional<std::string> CInputBox::Ask(QWidget* parent, const std::string& caption, const std::string& prompt,
                                          const std::string& text) {
    bool ok = false;
    QString answer = QInputDialog::getText(parent, QString::fromStdString(caption), QString::fromStdString(prompt),
                                           QLineEdit::Normal, QString::fromStdString(text), &ok);
    // Cancelling gives nullopt, while an empty text confirmed with OK gives an empty string.
    if (!ok) return std::nullopt;
    return answer.toStdString();
}

#include "Tessel/ui/panels/progress_status_bar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>

#include <algorithm>

#include "Tessel/ui/core/skin.h"
#include "platform/string_table.h"

namespace {
QColor Rgb(std::uint32_t color) { return QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF); }
constexpr unsigned kIdleMessage = 57345;
// A load runs without the event loop: the bar is painted there and then at
// most this often; in between a new value waits for the loop's next paint.
constexpr qint64 kImmediatePaintMs = 100;
}  // namespace

CProgressStatusBar::CProgressStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("CProgressStatusBar"));
    setSizeGripEnabled(false);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("1"));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setGeometry(QRect());
    m_progress->hide();
    showMessage(QString::fromStdString(LoadStringId(kIdleMessage)));
    // A prompt that goes (a menu item's tip, a message whose time is up)
    // leaves the idle prompt, never an empty bar.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (text.isEmpty()) showMessage(QString::fromStdString(LoadStringId(kIdleMessage)));
    });
}

QRect CProgressStatusBar::ProgressRect(const QRect& pane) {
    return QRect(pane.left() + 2, pane.top() + 2, std::min(pane.width() - 4, 200), pane.height() - 4);
}

QRect CProgressStatusBar::FirstPaneRect() const { return rect(); }

void CProgressStatusBar::BeginProgress() {
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setGeometry(ProgressRect(FirstPaneRect()));
    m_progress->raise();
    m_progress->show();
    m_inProgress = true;
    m_lastPaint.start();
}

void CProgressStatusBar::SetProgress(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == m_progress->value()) return;
    if (!m_lastPaint.isValid() || m_lastPaint.elapsed() >= kImmediatePaintMs) {
        // The bar's own set paints it at once.
        m_progress->setValue(percent);
        m_lastPaint.start();
        return;
    }
    // Held off, the bar's immediate paint becomes a request the event loop
    // serves with everything else it has to paint.
    m_progress->setUpdatesEnabled(false);
    m_progress->setValue(percent);
    m_progress->setUpdatesEnabled(true);
}

void CProgressStatusBar::EndProgress() {
    m_progress->hide();
    m_inProgress = false;
    showMessage(QString::fromStdString(LoadStringId(kIdleMessage)));
}

void CProgressStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    if (m_inProgress) m_progress->setGeometry(ProgressRect(FirstPaneRect()));
}

void CProgressStatusBar::paintEvent(QPaintEvent*) {
    const CSkinColors& skin = GetSkinColors();
    QPainter painter(this);
    QRect area = rect();
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, Rgb(skin.SkinStatusBarGradientTop));
    gradient.setColorAt(1, Rgb(skin.SkinStatusBarGradientBottom));
    painter.fillRect(area, gradient);
    painter.setPen(Rgb(skin.SkinStatusBarLine1));
    painter.drawLine(area.left(), area.top(), area.right(), area.top());
    painter.setPen(Rgb(skin.SkinStatusBarLine2));
    painter.drawLine(area.left(), area.top() + 1, area.right(), area.top() + 1);
    // The message pane with its separator; the permanent widgets paint
    // themselves.
    QRect pane = area.adjusted(1, 1, -1, -1);
    painter.setPen(Rgb(skin.SkinStatusBarText));
    if (!m_inProgress)
        painter.drawText(pane.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         currentMessage());
    // The size grip: three rows of dots at the right edge.
    if (QWidget* frame = window(); frame && !frame->isMaximized()) {
        int right = area.right(), top = pane.top();
        painter.drawPoint(right - 5, top + 2);
        for (int x : {right - 5, right - 9}) painter.drawPoint(x, top + 7);
        for (int x : {right - 5, right - 9, right - 13}) painter.drawPoint(x, top + 12);
    }
}

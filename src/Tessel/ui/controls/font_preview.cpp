/*
 * Shows a font name in its own font inside a small tooltip-like window that does not take the
 * focus. SetLabel sets text and font and fits the label; GetSize uses it to measure, and
 * ShowPreview uses it again before sizing the window around the label and showing it.
 */
#include "Tessel/ui/controls/font_preview.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include "Tessel/ui/controls/labels.h"

QRect FontPreviewRect(int x, int y, QSize labelSize, int screenHeight) {
    QRect rect(x, y, labelSize.width() + 10, labelSize.height() + 10);
    // Only the lower edge is corrected. A 120 x 30 label at y 1060 needs 130 x 40; on a screen
    // 1080 high it would end at 1100, so it moves up to start at 1040.
    if (rect.bottom() + 1 > screenHeight) rect.moveBottom(screenHeight - 1);
    return rect;
}

CDlgFontPreview::CDlgFontPreview(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_label(new CTextLabel(this)) {
    setObjectName(QStringLiteral("4219"));
    // Together with the window flags this leaves keyboard input with the open font list.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    m_label->setObjectName(QStringLiteral("1515"));
    m_label->ModifyStyle(0, CTextLabel::kAutoSize);
    m_label->SetBkColor(QToolTip::palette().color(QPalette::ToolTipBase));
    m_label->SetTextColor(QToolTip::palette().color(QPalette::ToolTipText));
    m_label->move(5, 5);
}

CDlgFontPreview::~CDlgFontPreview() = default;

void CDlgFontPreview::SetLabel(const QString& face, int pointSize, bool bold, bool italic) {
    m_label->setText(face);
    // A face name too long for the label keeps the previous face.
    m_label->SetFontName(face);
    m_label->SetFontSize(pointSize);
    m_label->SetBold(bold);
    m_label->SetItalic(italic);
    // Comes last, because the fitted size depends on the text and all font settings above.
    m_label->FitToText();
}

void CDlgFontPreview::ShowPreview(int x, int y, const QString& face, int pointSize, bool bold, bool italic) {
    setUpdatesEnabled(false);
    SetLabel(face, pointSize, bold, italic);
    QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    // screenAt gives null for a point outside every screen.
    if (!screen) screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().bottom() + 1 : 1 << 20;
    setGeometry(FontPreviewRect(x, y, m_label->size(), screenHeight));
    m_label->move(5, 5);
    show();
    setUpdatesEnabled(true);
    repaint();
}

void CDlgFontPreview::ShowAt(int x, int y, const std::string& face, int pointSize, bool bold, bool italic) {
    ShowPreview(x, y, QString::fromStdString(face), pointSize, bold, italic);
}

// Changes the label even while the window is showing, and returns its size without the margin.
QSize CDlgFontPreview::GetSize(const std::string& face, int pointSize, bool bold, bool italic) {
    SetLabel(QString::fromStdString(face), pointSize, bold, italic);
    return m_label->size();
}

void CDlgFontPreview::paintEvent(QPaintEvent*) {
    // Same colour as the label's background, so the margin blends in.
    QPainter(this).fillRect(rect(), QToolTip::palette().color(QPalette::ToolTipBase));
}

/*
 * Paints text labels from separately kept font fields and turns one into a clickable link. Setters
 * change a field, then repaint or, where text or font changed and kAutoSize is set, resize to the
 * text; MakeFont builds the font anew for both measuring and painting, so the two agree. The link
 * follows the mouse by grabbing it: a move inside starts hover and grab, and a move outside, a
 * leave event or a left press ends both.
 */
#include "Tessel/ui/controls/labels.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace {

constexpr unsigned kFontBits = CTextLabel::kBold | CTextLabel::kItalic | CTextLabel::kUnderline;

int ScreenDpiY(const QWidget* widget) {
    const QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
}

}  // namespace

CTextLabel::CTextLabel(QWidget* parent) : QWidget(parent), m_textColor(palette().color(QPalette::WindowText)) {
    InitFont();
}

CTextLabel::~CTextLabel() = default;

void CTextLabel::setText(const QString& text) {
    m_text = text;
    if (m_style & kAutoSize)
        FitToText();
    else
        update();
}

void CTextLabel::SetAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void CTextLabel::SetSingleLine(bool singleLine) {
    m_singleLine = singleLine;
    update();
}

void CTextLabel::SetEndEllipsis(bool ellipsis) {
    m_ellipsis = ellipsis;
    update();
}

bool CTextLabel::InitFont() {
    if (m_fontInitialised) return true;
    SetFont(parentWidget() ? parentWidget()->font() : QApplication::font());
    m_fontInitialised = true;
    return true;
}

bool CTextLabel::SetFont(const QFont& font) {
    m_face = font.family();
    // pixelSize() is -1 for a font given in points; QFontInfo then supplies the resolved height.
    m_pixelHeight = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    m_italic = font.italic();
    m_underline = font.underline();
    m_bold = font.weight() >= QFont::Bold;
    Refresh();
    return true;
}

bool CTextLabel::SetFontName(const QString& name) {
    // Counted in UTF-8 bytes, not characters: 31 bytes pass, 32 are refused.
    if (name.toUtf8().size() >= kMaxFaceName) return false;
    m_face = name;
    Refresh();
    return true;
}

bool CTextLabel::SetFontSize(int points) {
    // At 96 dots per inch 9 points give 12 pixels, and 10 points give 13.33, rounded to 13.
    m_pixelHeight = int(std::lround(double(points) * ScreenDpiY(this) / 72.0));
    Refresh();
    return true;
}

bool CTextLabel::ModifyStyle(unsigned remove, unsigned add) {
    m_style = (m_style & ~remove) | add;
    // All three flags are reloaded, not just the touched one: bold taken from SetFont is lost when
    // SetUnderline runs while kBold is not set.
    if ((remove | add) & kFontBits) {
        m_bold = m_style & kBold;
        m_italic = m_style & kItalic;
        m_underline = m_style & kUnderline;
        Refresh();
    }
    return true;
}

bool CTextLabel::SetTextColor(const QColor& color) {
    m_textColor = color;
    update();
    return true;
}

bool CTextLabel::SetBkColor(std::optional<QColor> color) {
    m_background = color;
    update();
    return true;
}

QFont CTextLabel::MakeFont() const {
    QFont font(m_face);
    // QFont takes no pixel size of 0 or less.
    font.setPixelSize(std::max(m_pixelHeight, 1));
    font.setBold(m_bold);
    font.setItalic(m_italic);
    font.setUnderline(m_underline);
    return font;
}

int CTextLabel::TextFlags() const {
    int flags = 0;
    if (m_alignment & Qt::AlignHCenter)
        flags |= Qt::AlignHCenter;
    else if (m_alignment & Qt::AlignRight)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (m_singleLine)
        flags |= Qt::AlignVCenter | Qt::TextSingleLine;
    else
        flags |= Qt::AlignTop | Qt::TextWordWrap;
    return flags;
}

// Measures without word wrap, so only line breaks in the text itself start new lines, whatever the
// label's present width.
QSize CTextLabel::sizeHint() const {
    const QFontMetrics metrics(MakeFont());
    const QRect extent = metrics.boundingRect(QRect(0, 0, 4096, 4096), Qt::AlignLeft | Qt::AlignTop, m_text);
    return extent.size() + QSize(2, 2);
}

void CTextLabel::FitToText() {
    resize(sizeHint());
    update();
}

void CTextLabel::Refresh() {
    if (m_style & kAutoSize)
        FitToText();
    else
        update();
}

void CTextLabel::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    if (m_background) painter.fillRect(rect(), *m_background);
    // Without a background of its own the parent's shows through.
    painter.setFont(MakeFont());
    painter.setPen(isEnabled() ? m_textColor : palette().color(QPalette::Disabled, QPalette::WindowText));
    QString text = m_text;
    if (m_ellipsis) text = QFontMetrics(painter.font()).elidedText(text, Qt::ElideRight, width());
    painter.drawText(rect(), TextFlags(), text);
}

void CTextLabel::changeEvent(QEvent* event) {
    // The pen colour depends on isEnabled(), so a change needs a repaint.
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

// ---- CLinkLabel --------------------------------------------------------------

CLinkLabel::CLinkLabel(QWidget* parent) : CTextLabel(parent) {
    // Without tracking, moves would arrive only while a button is down, and a plain pass of the
    // mouse would not start the hover.
    setMouseTracking(true);
    // The base constructor ran only CTextLabel::InitFont, as virtual calls there don't reach a
    // derived class; this call adds the link's look.
    CLinkLabel::InitFont();
}

CLinkLabel::~CLinkLabel() = default;

bool CLinkLabel::InitFont() {
    if (!CTextLabel::InitFont()) return false;
    SetUnderline(true);
    OnHover(false);
    return true;
}

void CLinkLabel::OnHover(bool hover) {
    SetTextColor(QColor::fromRgb(hover ? kHoverColor : kLinkColor));
    SetUnderline(true);
}

void CLinkLabel::mouseMoveEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != m_hover) {
        m_hover = inside;
        if (m_cursor) {
            if (inside)
                setCursor(*m_cursor);
            else
                unsetCursor();
        }
        OnHover(inside);
    }
    // The grab keeps move events coming after the mouse has left the label, which is how the
    // position can be found outside it.
    if (inside && !m_captured) {
        grabMouse();
        m_captured = true;
    } else if (!inside && m_captured) {
        EndCapture();
    }
}

void CLinkLabel::leaveEvent(QEvent* event) {
    // The platform took the pointer elsewhere: the hover ends with it.
    if (m_captured || m_hover) EndCapture();
    QWidget::leaveEvent(event);
}

// The two flags are tested one by one, since mouseMoveEvent has already cleared m_hover when it
// calls this; OnHover(false) then doesn't run twice.
void CLinkLabel::EndCapture() {
    if (m_captured) {
        releaseMouse();
        m_captured = false;
    }
    if (m_hover) {
        m_hover = false;
        OnHover(false);
    }
}

void CLinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The grab ends before the owner hears of the click.
    if (m_captured) EndCapture();
    // Emitted last, on the press and not on the release; other buttons do nothing.
    emit clicked();
}

/*
 * Draws a push button by hand and keeps the hover and menu-pressed flags that the drawing reads.
 * The event handlers and setters change the flags, mostly with a repaint request, and paintEvent
 * joins them with Qt's own down state. The style supplies only the bevel; label and arrow are
 * drawn on top. The menu-pressed flag can outlast the mouse press, so whoever opens a menu must
 * clear it afterwards.
 */
#include "Tessel/ui/timeline/effect_btn.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

CEffectBtn::CEffectBtn(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAttribute(Qt::WA_Hover, true);
    setMouseTracking(true);
}

void CEffectBtn::SetMenuPressed(bool pressed, bool repaint) {
    m_menuPressed = pressed;
    if (repaint) update();
}

void CEffectBtn::ModifyEffectStyle(std::uint32_t remove, std::uint32_t add) {
    // Removal comes first, so a bit named in both masks ends up set.
    m_style = (m_style & ~remove) | add;
    update();
}

// For a button of 80 x 23 the rows are 69 to 75 at y 10, 70 to 74 at y 11 and 71 to 73 at y 12,
// the right ends exclusive.
void CEffectBtn::GetArrowRows(int width, int height, ArrowRow rows[3]) {
    const int left = width - 12 + 1;
    const int top = height / 2 - 1;
    for (int i = 0; i < 3; ++i) rows[i] = {left + i, left + i + 6 - 2 * i, top + i};
}

void CEffectBtn::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QPushButton::enterEvent(event);
}

void CEffectBtn::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QPushButton::leaveEvent(event);
}

void CEffectBtn::mouseReleaseEvent(QMouseEvent* event) {
    // Set before the base class runs, because that emits clicked, and the click handler opens the
    // menu and clears the flag when it closes.
    if (m_dropDown && event->button() == Qt::LeftButton) m_menuPressed = rect().contains(event->position().toPoint());
    QPushButton::mouseReleaseEvent(event);
}

void CEffectBtn::mouseDoubleClickEvent(QMouseEvent* event) {
    // A fast second click is a click, not a double click.
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->globalPosition(), event->button(),
                      event->buttons(), event->modifiers());
    mousePressEvent(&press);
}

void CEffectBtn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    const QRect r = rect();
    const bool enabled = isEnabled();
    const bool pushed = isDown() || m_menuPressed;
    QStyleOptionButton option;
    initStyleOption(&option);
    // Without this flag the style draws no menu arrow of its own beside ours.
    option.features &= ~QStyleOptionButton::HasMenu;
    if (pushed) option.state |= QStyle::State_Sunken;
    if (m_hover && enabled) option.state |= QStyle::State_MouseOver;
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    painter.setFont(font);
    QRect textRect = r.adjusted(3, 3, -3, -3);
    // Cutting 8 pixels on the right moves the centred text 4 pixels left, away from the arrow.
    if (m_style & kDropDownArrow) textRect.adjust(0, 0, -8, 0);
    if (pushed) textRect.translate(1, 1);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (enabled) {
        painter.setPen(pal.color(QPalette::ButtonText));
        painter.drawText(textRect, flags, text());
    } else {
        painter.setPen(pal.color(QPalette::Light));
        // A light copy one pixel down and right under the dark text gives the etched look of a
        // disabled label.
        painter.drawText(textRect.translated(1, 1), flags, text());
        painter.setPen(pal.color(QPalette::Dark));
        painter.drawText(textRect, flags, text());
    }
    if (m_style & kDropDownArrow) {
        ArrowRow rows[3];
        GetArrowRows(r.width(), r.height(), rows);
        painter.setPen(enabled ? pal.color(QPalette::ButtonText)
                               : pal.color(QPalette::Disabled, QPalette::Text));
        // drawLine includes its end point, while x1 is exclusive.
        for (const ArrowRow& row : rows) painter.drawLine(row.x0, row.y, row.x1 - 1, row.y);
    }
}

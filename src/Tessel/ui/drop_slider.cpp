/*
 * Opens a slider from a small arrow button and lets one held mouse press drag it. The button's
 * press calls PopupAt, which reads a start value from the buddy widget, places the frame, fakes a
 * press on the thumb and grabs the mouse. Each later move goes through ReportPosition to the
 * buddy, and the release ends in EndTracking, which hides the frame and returns the focus. A buddy
 * can implement ISliderBuddy to handle values itself, or be a plain QLineEdit whose text is read
 * and written.
 */
#include "Tessel/ui/drop_slider.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

#include "Tessel/ui/edit_rules.h"
#include "Tessel/ui/number_edit.h"
#include "Tessel/ui/ui_rules.h"

// The window flags and WA_ShowWithoutActivating keep the popup from taking the focus, which stays
// with the buddy during the drag.
CPopupFrameWnd::CPopupFrameWnd()
    : QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("CPopupFrameWnd"));
    setAttribute(Qt::WA_ShowWithoutActivating);
}

// The child is not reparented here; it must already be a child of this frame for the move in
// RecalcLayout to be relative to it.
void CPopupFrameWnd::SetChild(QWidget* child) {
    m_child = child;
    RecalcLayout();
}

void CPopupFrameWnd::SetBorder(int border) {
    m_border = border;
    RecalcLayout();
}

void CPopupFrameWnd::RecalcLayout() {
    if (!m_child) return;
    // The 2 is the room for the two one-pixel rings of the raised edge. With a border of 0, a 120
    // x 22 slider gets a 124 x 26 frame.
    const int m = m_border + 2;
    resize(m_child->width() + 2 * m, m_child->height() + 2 * m);
    m_child->move(m, m);
    m_child->update();
}

void CPopupFrameWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    const QPalette& p = palette();
    painter.fillRect(r, p.color(QPalette::Button));
    // A raised edge: light outside top-left, dark outside bottom-right.
    painter.setPen(p.color(QPalette::Light));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(p.color(QPalette::Shadow));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    // The inner ring, one pixel in, fills the second of the two edge pixels reserved by
    // RecalcLayout.
    painter.setPen(p.color(QPalette::Midlight));
    painter.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
    painter.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
    painter.setPen(p.color(QPalette::Mid));
    painter.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
    painter.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
}

CPopupSlider::CPopupSlider(bool horizontal, int kind)
    : QSlider(horizontal ? Qt::Horizontal : Qt::Vertical), m_frame(new CPopupFrameWnd), m_kind(kind) {
    setObjectName(QStringLiteral("CPopupSlider"));
    // The frame becomes the Qt parent, so deleting the frame deletes the slider as well.
    setParent(m_frame);
    setTickPosition(QSlider::NoTicks);
    // A vertical trackbar has its minimum at the top; the kinds that mirror
    // then show the maximum there.
    setInvertedAppearance(!horizontal);
    setFocusPolicy(Qt::NoFocus);
    if (horizontal)
        setFixedSize(120, 14 + 8);
    else
        setFixedSize(14 + 8, 120);
    // Comes after the fixed size is set, because the frame takes its size from the child.
    m_frame->SetChild(this);
}

// Mirrored kinds store the value reflected in the range: with 0 to 99, position 30 is kept as 69,
// and GetPosition turns it back into 30. An out-of-range 120 is clamped to 99 and so stored as 0.
void CPopupSlider::SetPosition(int value) {
    if (Mirrored()) {
        value = std::clamp(value, minimum(), maximum());
        value = minimum() + maximum() - value;
    }
    setValue(value);
}

int CPopupSlider::GetPosition() const { return Mirrored() ? minimum() + maximum() - value() : value(); }

// In the slider's own coordinates. The result depends on the style, the size and the current
// value, so it has to be asked for again after any of them changes.
QPoint CPopupSlider::ThumbCenter() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center();
}

void CPopupSlider::PopupAt(QPoint global) {
    if (m_buddy) m_buddy->setFocus(Qt::MouseFocusReason);
    // The first move event after opening is swallowed, so it neither drags the thumb nor
    // overwrites the buddy's value.
    m_skipNextMove = true;
    int start = 0;
    auto* buddy = dynamic_cast<ISliderBuddy*>(m_buddy.data());
    // The buddy's own answer comes first, then the leading integer of a line edit's text, then 0.
    if (!buddy || !buddy->SliderPosInit(start)) {
        auto* edit = qobject_cast<QLineEdit*>(m_buddy.data());
        start = edit ? LeadingIntText(edit->text().toStdString()) : 0;
    }
    // Must precede ThumbCenter, since the value decides where the thumb is.
    SetPosition(start);
    m_frame->RecalcLayout();
    // The slider's window placed so that the thumb's centre is the point.
    const QPoint thumb = ThumbCenter();
    // For a click at (500, 300) and a thumb centre of (60, 11), the top left is (440, 289).
    QRect r(global - thumb, size());
    if (orientation() == Qt::Horizontal) {
        // Above the arrow button, one pixel clear of it.
        if (m_owner) r.moveBottom(m_owner->mapToGlobal(QPoint(0, 0)).y() - 2);
    }
    QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // MoveRectOntoScreen gets just a width and height, so the rectangle is made relative to
        // the screen's area and shifted back afterwards. On a screen starting at x 1920, a left
        // edge of 2000 is passed as 80. The + 1 turns QRect's inclusive right and bottom into
        // exclusive ones.
        CRectI rect{r.left() - area.left(), r.top() - area.top(), r.right() + 1 - area.left(),
                    r.bottom() + 1 - area.top()};
        rect = MoveRectOntoScreen(rect, area.width(), area.height());
        r.moveTopLeft(QPoint(rect.left + area.left(), rect.top + area.top()));
    }
    m_frame->move(r.topLeft());
    m_frame->show();
    m_frame->raise();
    // A press at the thumb's centre starts the drag with the button that is
    // still down; the slider keeps the mouse until it is released.
    const QPoint centre = ThumbCenter();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(centre), QPointF(mapToGlobal(centre)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QSlider::mousePressEvent(&press);
    m_tracking = true;
    // The real press went to the arrow button, which would otherwise go on receiving the moves and
    // the release.
    grabMouse();
    // Some styles let a press move the thumb, so the start value is set again.
    SetPosition(start);
}

void CPopupSlider::ReportPosition() {
    if (!m_buddy) return;
    const int position = GetPosition();
    auto* buddy = dynamic_cast<ISliderBuddy*>(m_buddy.data());
    // True from the buddy means it has dealt with the value; otherwise a line edit gets it as
    // text.
    if (buddy && buddy->SliderPosChanged(position)) return;
    if (auto* edit = qobject_cast<QLineEdit*>(m_buddy.data())) {
        edit->setText(QString::number(position));
        // Paints at once instead of waiting for the event loop, so the number keeps up with the
        // drag.
        edit->repaint();
    }
}

void CPopupSlider::mouseMoveEvent(QMouseEvent* event) {
    if (m_skipNextMove) {
        m_skipNextMove = false;
        return;
    }
    QSlider::mouseMoveEvent(event);
    // The buddy shows the thumb's value after this move.
    ReportPosition();
}

// No position is reported here, so the buddy keeps the value of the last move.
void CPopupSlider::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    EndTracking();
}

void CPopupSlider::EndTracking() {
    // Clearing the flag first makes the rest run once per popup, even if called again.
    if (!m_tracking) return;
    m_tracking = false;
    releaseMouse();
    m_frame->hide();
    if (!m_buddy) return;
    // The text is selected so that typing replaces the value. The buddy hears of the end last,
    // when the mouse, the popup and the focus are already settled.
    if (auto* edit = qobject_cast<QLineEdit*>(m_buddy.data())) edit->selectAll();
    m_buddy->setFocus(Qt::OtherFocusReason);
    if (auto* buddy = dynamic_cast<ISliderBuddy*>(m_buddy.data())) buddy->SliderEndTracking();
}

CDropSliderButton::CDropSliderButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CDropSliderButton"));
    setAccessibleName(tr("Slider"));
    setFixedSize(sizeHint());
    MakeSlider();
}

// The frame has no parent, so Qt would not delete it with the button; the slider goes with it.
CDropSliderButton::~CDropSliderButton() { delete m_slider->GetFrame(); }

void CDropSliderButton::MakeSlider() {
    // Buddy and range are read from the old slider before it is deleted; a first slider gets 0 to
    // 99. The value is not carried over, as PopupAt sets it on each opening.
    QWidget* buddy = m_slider ? m_slider->GetBuddy() : nullptr;
    const int low = m_slider ? m_slider->minimum() : 0, high = m_slider ? m_slider->maximum() : 99;
    if (m_slider) delete m_slider->GetFrame();
    m_slider = new CPopupSlider(m_horizontal, m_kind);
    m_slider->setRange(low, high);
    m_slider->SetBuddy(buddy);
    m_slider->SetOwner(this);
}

// Orientation and kind are given to the slider's constructor, so a change builds a new one and
// pointers to the old slider or frame become invalid.
void CDropSliderButton::SetStyle(bool horizontal, int kind) {
    m_horizontal = horizontal;
    m_kind = kind;
    MakeSlider();
    update();
}

void CDropSliderButton::SetRange(int minimum, int maximum, bool redraw) {
    m_slider->setRange(minimum, maximum);
    if (redraw) m_slider->update();
}

void CDropSliderButton::SetBuddy(QWidget* buddy) { m_slider->SetBuddy(buddy); }

QSize CDropSliderButton::sizeHint() const { return QSize(12, 20); }

void CDropSliderButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled()) {
        // Returns while the button is still held; the rest of the drag reaches the slider through
        // its mouse grab.
        m_slider->PopupAt(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CDropSliderButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

void CDropSliderButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect r = rect();
    // The parent's background shows through; a one-pixel black frame.
    painter.setPen(Qt::black);
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
    const int x = r.left() + r.width() / 2, y = r.top() + r.height() / 2;
    const QColor ink = isEnabled() ? QColor(Qt::black) : palette().color(QPalette::Disabled, QPalette::Mid);
    painter.setPen(ink);
    // The arrow is three strokes of 5, 3 and 1 pixels, pointing right for a horizontal slider and
    // down for a vertical one. At 12 x 20 the centre is (6, 10), so the right-pointing tip is at
    // (8, 10).
    if (m_horizontal) {
        painter.drawLine(x, y - 2, x, y + 2);
        painter.drawLine(x + 1, y - 1, x + 1, y + 1);
        painter.drawPoint(x + 2, y);
    } else {
        painter.drawLine(x - 2, y, x + 2, y);
        painter.drawLine(x - 1, y + 1, x + 1, y + 1);
        painter.drawPoint(x, y + 2);
    }
    // Light pixels beside the arrow's lower right give the disabled state an etched look.
    if (!isEnabled()) {
        painter.setPen(palette().color(QPalette::Light));
        painter.drawPoint(x + 2, y + 1);
        painter.drawPoint(x + 1, y + 2);
    }
}

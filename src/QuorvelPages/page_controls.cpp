#include "QuorvelPages/page_controls.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "QuorvelPages/page_messages.h"

namespace pagectl {

namespace {

ErrorSink& Sink() {
    static ErrorSink sink;
    return sink;
}

// The edit's text read as a whole signed integer; false when it is not one
// or does not fit.
bool ParseInt(const QString& text, int* value) {
    bool ok = false;
    const qlonglong wide = text.toLongLong(&ok);
    if (!ok || wide < INT32_MIN || wide > INT32_MAX) return false;
    *value = static_cast<int>(wide);
    return true;
}

int DecimalDigits(long long value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

void SetErrorSink(ErrorSink sink) { Sink() = std::move(sink); }

CSmartEdit::CSmartEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this] { m_modified = true; });
}

bool CSmartEdit::Commit() {
    if (!m_modified) return true;
    const bool valid = Validate();
    StoreValue();
    emit Notify(1000);
    return valid;
}

void CSmartEdit::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_modified) {
        // A changed text is committed first; a good one then presses the
        // dialog's default button as Enter would have.
        if (!Commit()) {
            selectAll();
            return;
        }
        for (QPushButton* button : window()->findChildren<QPushButton*>())
            if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                button->click();
                return;
            }
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CSmartEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (m_modified && !Commit() && m_strict) setFocus();
}

CNumberEdit::CNumberEdit(QWidget* parent) : CSmartEdit(parent) {}

void CNumberEdit::SetIntRange(int minimum, int maximum, int value, bool emptyAllowed, bool strict) {
    m_min = minimum;
    m_max = maximum;
    m_stored = value;
    m_emptyAllowed = emptyAllowed;
    m_strict = strict;
    const long long larger = std::max(std::llabs(minimum), std::llabs(maximum));
    setMaxLength(DecimalDigits(larger) + 1);
}

void CNumberEdit::SetDigitsOnly(bool digits) {
    if (digits)
        setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    else
        setValidator(nullptr);
}

int CNumberEdit::GetIntValue() const {
    const QString text = this->text().trimmed();
    if (text.isEmpty()) return m_stored;
    // The leading decimal number, as C's atoi reads it (in 64 bits so that
    // no value overflows).
    const QByteArray bytes = text.toLatin1();
    const long long value = std::strtoll(bytes.constData(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, m_min, m_max));
}

void CNumberEdit::Restore() {
    setText(QString::number(m_stored));
    SetModified(false);
}

bool CNumberEdit::Validate() {
    const QString text = this->text().trimmed();
    if (text.isEmpty()) {
        if (m_emptyAllowed) return true;
        Restore();
        if (m_strict) Report(QStringLiteral("请填入%1到%2之间的一个数字。").arg(m_min).arg(m_max));
        return false;
    }
    int value = 0;
    if (!ParseInt(text, &value)) {
        Restore();
        if (m_strict) Report(QStringLiteral("'%1' 不是有效的数字。").arg(text));
        return false;
    }
    if (value >= m_min && value <= m_max) return true;
    m_stored = value < m_min ? m_min : m_max;
    Restore();
    if (m_strict) Report(QStringLiteral("请填入%1到%2之间的一个数字。最近的值被填入。").arg(m_min).arg(m_max));
    return false;
}

void CNumberEdit::StoreValue() {
    CSmartEdit::StoreValue();
    int value = 0;
    m_stored = ParseInt(text().trimmed(), &value) ? value : 0;
}

void CNumberEdit::Report(const QString& text) {
    m_error = text;
    QMetaObject::invokeMethod(this, kNumberEditError, Qt::QueuedConnection);
}

void CNumberEdit::NumberEditError() {
    if (m_error.isEmpty()) return;
    if (Sink()) {
        Sink()(this, m_error);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, window()->windowTitle(), m_error, QMessageBox::Ok, this);
    box.exec();
}

int CNumberEdit::SliderPosChanged(int position) {
    const QString text = QString::number(position);
    if (text != this->text()) {
        setText(text);
        repaint();
        SetModified(true);
    }
    return 1;
}

int CNumberEdit::SliderEndTracking() {
    if (IsModified()) Commit();
    return 1;
}

QString StripTrailingZeros(const QString& text) {
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == text.size() - 1 || text.size() < 3) return text;
    qsizetype end = text.size();
    while (end > 2 && text[end - 1] == QLatin1Char('0')) --end;
    if (end == text.size()) return text;
    if (end - 1 == dot) --end;
    return text.left(end);
}

QString FormatReal(double value, int precision, bool strip) {
    const QString text = QString::asprintf("%.*f", precision, value);
    return strip ? StripTrailingZeros(text) : text;
}

CSpinButtons::CSpinButtons(QWidget* parent, CNumberEdit* buddy)
    : QWidget(parent), m_buddy(buddy), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {m_up, m_down}) {
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(16, 11);
        layout->addWidget(button);
    }
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_clock = [timer] { return timer->elapsed(); };
    for (QToolButton* button : {m_up, m_down}) {
        connect(button, &QToolButton::pressed, this, [this] { m_pressed = m_clock(); });
        connect(button, &QToolButton::released, this, [this] { m_pressed = -1; });
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CSpinButtons::SetRange(int minimum, int maximum) {
    m_min = minimum;
    m_max = maximum;
}

void CSpinButtons::SetAccel(int afterOneSecond, int afterThreeSeconds) {
    m_accel1 = afterOneSecond;
    m_accel3 = afterThreeSeconds;
}

int CSpinButtons::StepFor(std::int64_t held) const {
    if (held >= 3000) return m_accel3;
    if (held >= 1000) return m_accel1;
    return 1;
}

void CSpinButtons::Step(int direction) {
    const std::int64_t held = m_pressed < 0 ? 0 : m_clock() - m_pressed;
    int value = 0;
    if (!ParseInt(m_buddy->text().trimmed(), &value)) value = m_buddy->StoredValue();
    const long long next = std::clamp<long long>(static_cast<long long>(value) + direction * StepFor(held), m_min, m_max);
    m_buddy->setText(QString::number(next));
    m_buddy->StoreValue();
}

CDropSliderButton::CDropSliderButton(QWidget* parent) : QToolButton(parent) {
    setArrowType(Qt::DownArrow);
    setFocusPolicy(Qt::NoFocus);
}

void CDropSliderButton::SetRange(int minimum, int maximum) {
    m_min = minimum;
    m_max = maximum;
}

void CDropSliderButton::mousePressEvent(QMouseEvent* event) {
    QToolButton::mousePressEvent(event);
    Drop();
}

void CDropSliderButton::Drop() {
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        static_cast<QFrame*>(m_popup)->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_popup->setObjectName(QStringLiteral("popupSlider"));
        auto* layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(2, 2, 2, 2);
        // Upright, the maximum at the top.
        m_slider = new QSlider(Qt::Vertical, m_popup);
        m_slider->setFixedSize(22, 120);
        layout->addWidget(m_slider);
        connect(m_slider, &QSlider::valueChanged, this, [this](int position) { Moved(position); });
        m_popup->installEventFilter(this);
        connect(m_slider, &QSlider::sliderReleased, m_popup, &QWidget::hide);
    }
    // The buddy's own start, else its text.
    int start = 0;
    bool known = false;
    if (m_buddy) {
        int answer = 0;
        if (QMetaObject::invokeMethod(m_buddy, kSliderPosInit, Qt::DirectConnection, Q_RETURN_ARG(int, answer)) &&
            answer != 0) {
            start = answer;
            known = true;
        }
        if (!known)
            if (auto* edit = qobject_cast<QLineEdit*>(m_buddy)) start = edit->text().trimmed().toInt();
    }
    m_tracking = false;
    const QSignalBlocker block(m_slider);
    m_slider->setRange(m_min, m_max);
    m_slider->setValue(std::clamp(start, m_min, m_max));
    m_popup->adjustSize();
    // The thumb opens under the click, on the screen that holds it.
    const QPoint click = mapToGlobal(rect().center());
    const int span = m_slider->height() - 12;
    const int thumbY = 6 + (m_max == m_min ? 0 : (m_max - m_slider->value()) * span / (m_max - m_min));
    const QPoint origin(click.x() - m_popup->width() / 2, click.y() - thumbY - m_slider->y());
    m_popup->setGeometry(MoveRectOntoScreen(QRect(origin, m_popup->size()), click));
    m_tracking = true;
    m_popup->show();
    m_slider->setFocus();
}

// Closing the popup, by a release, a click outside or Escape, ends the
// tracking.
bool CDropSliderButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_popup && event->type() == QEvent::Hide) Closed();
    return QToolButton::eventFilter(watched, event);
}

void CDropSliderButton::Moved(int position) {
    if (!m_buddy) return;
    int answer = 0;
    if (!QMetaObject::invokeMethod(m_buddy, kSliderPosChanged, Qt::DirectConnection, Q_RETURN_ARG(int, answer),
                                   Q_ARG(int, position)) ||
        answer == 0) {
        if (auto* edit = qobject_cast<QLineEdit*>(m_buddy)) edit->setText(QString::number(position));
    }
}

void CDropSliderButton::Closed() {
    if (!m_tracking) return;
    m_tracking = false;
    if (!m_buddy) return;
    int answer = 0;
    if (!QMetaObject::invokeMethod(m_buddy, kSliderEndTracking, Qt::DirectConnection, Q_RETURN_ARG(int, answer)) ||
        answer == 0) {
        m_buddy->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(m_buddy)) edit->selectAll();
    }
}

QRect MoveRectOntoScreen(const QRect& rect, const QPoint& at) {
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return rect;
    const QRect area = screen->availableGeometry();
    QRect moved = rect;
    if (moved.right() > area.right()) moved.moveRight(area.right());
    if (moved.bottom() > area.bottom()) moved.moveBottom(area.bottom());
    if (moved.left() < area.left()) moved.moveLeft(area.left());
    if (moved.top() < area.top()) moved.moveTop(area.top());
    return moved;
}

}  // namespace pagectl

#pragma once
// The controls of the pack's settings pages: the smart and number edits,
// the spin buttons beside a number field and the drop-down slider.

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>

class QSlider;

namespace pagectl {

// Shows a number edit's error text; a message box with OK only and no icon
// unless a test installs its own.
using ErrorSink = std::function<void(QWidget* edit, const QString& text)>;
void SetErrorSink(ErrorSink sink);

// An edit that commits its text on Enter, Tab or leaving it when the text
// was changed: validate, store, and tell the page with code 1000.
class CSmartEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CSmartEdit(QWidget* parent = nullptr);
    virtual bool Validate() { return true; }
    virtual void StoreValue() { m_modified = false; }
    // Validates and stores a changed text; false when the text was wrong.
    bool Commit();
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    bool IsStrict() const { return m_strict; }

signals:
    // Code 1000: the text was committed.
    void Notify(int code);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool m_strict = false;

private:
    bool m_modified = false;
};

// An integer edit with a range, a stored value and the pack's messages.
class CNumberEdit : public CSmartEdit {
    Q_OBJECT
public:
    explicit CNumberEdit(QWidget* parent = nullptr);
    void SetIntRange(int minimum, int maximum, int value, bool emptyAllowed, bool strict);
    // Only digits may be typed.
    void SetDigitsOnly(bool digits);
    // The text's leading number clamped to the range; the stored value for
    // an empty text.
    int GetIntValue() const;
    bool Validate() override;
    void StoreValue() override;
    int StoredValue() const { return m_stored; }
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }
    const QString& ErrorText() const { return m_error; }

    Q_INVOKABLE int SliderPosChanged(int position);
    Q_INVOKABLE int SliderEndTracking();
    Q_INVOKABLE void NumberEditError();

private:
    void Report(const QString& text);
    void Restore();

    int m_stored = 0;
    int m_min = 0;
    int m_max = 2147483647;
    bool m_emptyAllowed = false;
    QString m_error;
};

// "%.<precision>f" with trailing zeros removed when strip is set.
QString FormatReal(double value, int precision, bool strip);
QString StripTrailingZeros(const QString& text);

// The up and down buttons beside a number edit: a step of one, then the
// first accelerated step after one second held and the second after three.
class CSpinButtons : public QWidget {
    Q_OBJECT
public:
    CSpinButtons(QWidget* parent, CNumberEdit* buddy);
    void SetRange(int minimum, int maximum);
    void SetAccel(int afterOneSecond, int afterThreeSeconds);
    // Milliseconds since some start; tests install their own.
    void SetClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }
    // One step while held for `held` milliseconds.
    int StepFor(std::int64_t held) const;
    void Step(int direction);
    QToolButton* Up() const { return m_up; }
    QToolButton* Down() const { return m_down; }

private:
    CNumberEdit* m_buddy;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_min = 0, m_max = 100, m_accel1 = 1, m_accel3 = 1;
    std::int64_t m_pressed = -1;
    std::function<std::int64_t()> m_clock;
};

// A small button that drops a slider below itself; the slider moves its
// buddy's value through the shared slot names.
class CDropSliderButton : public QToolButton {
    Q_OBJECT
public:
    explicit CDropSliderButton(QWidget* parent = nullptr);
    void SetRange(int minimum, int maximum);
    void SetBuddy(QWidget* buddy) { m_buddy = buddy; }
    QWidget* Buddy() const { return m_buddy; }
    QSlider* Slider() const { return m_slider; }
    QWidget* Popup() const { return m_popup; }
    // Opens the slider at the buddy's value.
    void Drop();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Moved(int position);
    void Closed();

    QWidget* m_buddy = nullptr;
    QWidget* m_popup = nullptr;
    QSlider* m_slider = nullptr;
    int m_min = 0, m_max = 100;
    bool m_tracking = false;
};

// Moves a rectangle onto the available area of the screen that holds the
// point (the primary screen when none does).
QRect MoveRectOntoScreen(const QRect& rect, const QPoint& at);

}  // namespace pagectl

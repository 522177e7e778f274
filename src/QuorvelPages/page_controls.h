#pragma once
// The controls of the settings pages of the plug-ins and the program: the
// smart and number edits and the combo box with a smart edit, the spin
// buttons beside a number field, the bitmap static and the theme access, and
// the drop-down slider.

#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "platform/com/hresult.h"

class QPainter;

namespace pagectl {

// Where the program's fields and the plug-ins' fields act differently; the
// defaults are the plug-ins' pages', and the program gives its own rules
// to each field it makes.
struct SmartEditRules {
    // Text set by code is stored as it arrives and never counts as the
    // user's change (the change mark is the line edit's own, cleared by
    // setText). Otherwise only typing marks the text changed and text set
    // by code leaves the mark as it is.
    bool storeCodeText = false;
    // Enter commits even an unchanged text; in a combo box it only
    // commits, elsewhere a valid commit lets the key go on to the dialog.
    // Otherwise Enter commits a changed text and then presses the dialog's
    // default button itself.
    bool enterGoesOn = false;
    // Leaving commits unless a list dropping down takes the focus; a
    // failed commit selects the text and, when errors are reported, takes
    // the focus back once the focus change is over. Otherwise leaving
    // commits a changed text and a failed commit that reports errors takes
    // the focus back at once.
    bool focusBackLater = false;
    // Number texts read by platform/number_text.h's rules (digits only; an
    // integer beyond int saturates and so lies out of range) instead of as
    // C's strtod and strtol read them (nan and inf are numbers, an integer
    // beyond int is none).
    bool digitNumbers = false;
};

// An edit that commits its text on Enter or leaving it when the text was
// changed: validate, store, and tell the page (commitNotify, the commit
// notification kCommitNotification).
class CSmartEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CSmartEdit(QWidget* parent = nullptr, SmartEditRules rules = {});
    const SmartEditRules& Rules() const { return m_rules; }
    // True when the text is acceptable; subclasses may correct the text.
    virtual bool Validate() { return true; }
    // Takes the current text as the stored value; clears the change mark.
    virtual void StoreValue() { SetModified(false); }
    // Unchanged: true at once, nothing sent. Otherwise validates, stores,
    // emits commitNotify and answers the validation.
    virtual bool Commit();
    // Sets the text as code does: an equal text is not set again; the value
    // is stored in both cases.
    void SetWindowText(const QString& text);
    bool IsModified() const { return m_rules.storeCodeText ? isModified() : m_modified; }
    void SetModified(bool modified);
    // 1 when the last commit that validated was valid, else 0.
    int GetLastCommitResult() const { return m_lastCommitResult; }
    // Reports errors and takes the focus back after a failed commit; the
    // range setters set it too.
    void SetReportErrors(bool report) { m_reportErrors = report; }
    bool GetReportErrors() const { return m_reportErrors; }

signals:
    // The text was committed.
    void commitNotify();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool InsideComboBox() const;

    SmartEditRules m_rules;
    bool m_modified = false;
    bool m_reportErrors = false;
    int m_lastCommitResult = 0;
};

// An editable combo box whose edit is a CSmartEdit (the one given, which it
// then owns, or a new one): it keeps the last committed text and notifies
// when a committed text arrives from the edit, a list choice or closing the
// list. A box made with editable false is a drop-down list and never
// notifies.
class CSmartComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CSmartComboBox(bool editable = true, QWidget* parent = nullptr, CSmartEdit* edit = nullptr);

    QString GetCommittedText() const { return m_committed; }
    bool IsDropList() const { return !isEditable(); }
    CSmartEdit* GetSmartEdit() const { return m_edit; }
    // Sets the edit text as code does: an equal text is not set again; the
    // committed text follows, without notification.
    void SetWindowText(const QString& text);

    void hidePopup() override;

signals:
    void commitNotify();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    CSmartEdit* m_edit = nullptr;
    QString m_committed;
};

// What a number edit's message is about.
enum class NumberError { kIntRange, kIntRangeCorrected, kRealRange, kRealRangeCorrected, kNotANumber };

// A number edit with a range, a stored value and messages. It holds a real
// number with one decimal in 0 ... 100 until a range setter says otherwise.
// A committed text that is no number or lies out of range is replaced by
// the stored value or the nearest bound and, when errors are reported, a
// message follows once the call is over. A real number is read through
// FieldRealText, and one committed with the user's decimal comma is
// rewritten with a point. It answers the drop-down slider
// as its buddy.
class CNumberEdit : public CSmartEdit {
    Q_OBJECT
public:
    explicit CNumberEdit(QWidget* parent = nullptr, SmartEditRules rules = {});
    // Integer mode; the text is limited to the digits of the larger bound's
    // magnitude plus a sign. The text is not changed.
    void SetIntRange(int minimum, int maximum, int value, bool emptyAllowed, bool reportErrors);
    // Real mode with `precision` decimals.
    void SetRealRange(int precision, double minimum, double maximum, double value, bool emptyAllowed,
                      bool reportErrors);
    // Only digits may be typed.
    void SetDigitsOnly(bool digits);
    // The text's leading number clamped to the range; the stored value for
    // an empty text. Not validated.
    int GetIntValue() const;
    // The text as a number when all of it is one (not clamped), else the
    // stored value.
    double GetRealValue() const;
    // Writes a value as code does (stored at once).
    void SetIntValue(int value);
    void SetRealValue(double value);
    bool Validate() override;
    void StoreValue() override;
    int GetStoredInt() const { return m_stored; }
    double GetStoredReal() const { return m_storedReal; }
    bool IsIntegerMode() const { return m_integer; }
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }
    double RealMinimum() const { return m_realMin; }
    double RealMaximum() const { return m_realMax; }
    // The message waiting to be (or last) shown.
    const QString& ErrorText() const { return m_error; }

    // The user dragged the slider to `position`: shown, marked changed; 1.
    Q_INVOKABLE virtual int SliderPosChanged(int position);
    // The slider closed: a changed text is committed; 1.
    Q_INVOKABLE int SliderEndTracking();
    // Shows the prepared message (queued by a failed validation).
    Q_INVOKABLE void NumberEditError();

protected:
    // The message of an error about the range or the text (trimmed); the
    // plug-ins' texts unless a subclass gives its own. An empty text shows
    // nothing.
    virtual QString ErrorMessage(NumberError error, const QString& text) const;
    // Shows a message: a message box with OK only and no icon unless a
    // subclass shows it its own way.
    virtual void ShowError(const QString& message);
    void SetTextFromSlider(const QString& text);

private:
    void Report(NumberError error, const QString& text = {});
    void Restore();
    bool ReadInt(const QString& text, int* value) const;
    double ReadReal(const QString& text, bool* ok = nullptr) const;

    int m_stored = 0;
    int m_min = 0;
    int m_max = 2147483647;
    int m_precision = 1;
    double m_storedReal = 0.0;
    double m_realMin = 0.0;
    double m_realMax = 100.0;
    bool m_integer = false;
    bool m_emptyAllowed = false;
    QString m_error;
};

// "%.<precision>f" in the C locale with trailing zeros removed when strip
// is set.
QString FormatReal(double value, int precision, bool strip);
QString StripTrailingZeros(const QString& text);
// The text as C's strtod reads it in the C locale; ok when all of it was the
// number (an empty text gives 0 and ok).
double ParseReal(const QString& text, bool* ok = nullptr);
// A real-number field's text as the field reads it: the point is the
// decimal mark under every locale, and the user's own decimal mark (the
// comma of a German locale, QLocale's) is taken for one as well when the
// text holds it once and holds no point ("110,5" is 110.5 there). Nothing
// else changes: no group separators are read (the point is never one, and
// a comma is a decimal mark only where the user's locale says so), and an
// integer field takes digits alone.
QString FieldRealText(const QString& text);
// The number field of the dialog whose object name is the id (or the
// dialog itself when it is that field): its value written with `precision`
// decimals (trailing zeros removed when strip is set; stored at once by a
// field that stores code text), or its text (through FieldRealText) read as
// ParseReal does, or by platform/number_text.h's rules with digitNumbers (0 and not ok without
// the field).
void SetDlgItemReal(QWidget* dialog, int id, double value, int precision, bool strip);
double GetDlgItemReal(const QWidget* dialog, int id, bool* ok, bool digitNumbers = false);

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

// The visual-styles access of the pages and their controls. There is no
// theme library under this system, so every call gives the answer the
// controls expect without it and the controls draw their classic look
// through the palette.
class CUxTheme {
public:
    using Theme = void*;
    static Theme OpenThemeData(QWidget* window, const char16_t* classList);
    static HRESULT CloseThemeData(Theme theme);
    static HRESULT DrawThemeBackground(Theme theme, QPainter* painter, int part, int state, const QRect& rect,
                                       const QRect* clip);
    static bool IsAppThemed();
    // Flags as ETDT_*: 6 gives a page the tab-page background.
    static HRESULT EnableThemeDialogTexture(QWidget* window, unsigned flags);
    static HRESULT DrawThemeParentBackground(QWidget* window, QPainter* painter, const QRect& rect);
};
inline constexpr unsigned kEnableTabPageTexture = 6;

// A static that paints its bitmap centred, the magenta (255, 0, 255) of the
// bitmap left out: over the page's background, or with a transparent
// background over whatever its parent paints. Enabling or disabling it
// changes nothing.
class CStaticBitmap : public QWidget {
    Q_OBJECT
public:
    explicit CStaticBitmap(QWidget* parent = nullptr, bool transparent = false);
    void SetBitmap(const QImage& bitmap);
    const QImage& GetBitmap() const { return m_bitmap; }
    bool IsTransparent() const { return m_transparent; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QImage m_bitmap;
    bool m_transparent;
};

// Moves a rectangle onto the available area of the screen that holds the
// point (the primary screen when none does): by the overlap on the left (top)
// when it starts before that edge, else by the overlap on the right
// (bottom).
QRect MoveRectOntoScreen(const QRect& rect, const QPoint& at);

}  // namespace pagectl

// The drop-down slider beside a number field. CDropSliderButton is the small
// arrow; pressing it pops up a CPopupSlider (hosted by a CPopupFrameWnd, a
// tool window with a raised edge) whose thumb lies under the pointer, so the
// user drags at once without releasing the button: the slider takes the
// mouse grab, the field (its buddy) follows the drag, and releasing closes
// the slider and commits the field. The slider calls its buddy's slots by
// the shared names of page_messages.h, so any number edit, the program's or
// a plug-in's, can be the buddy; a plain edit gets "%d" texts.
class CPopupFrameWnd : public QFrame {
    Q_OBJECT
public:
    CPopupFrameWnd();
    // Hosts the window: the frame takes its size grown by the border and 2.
    void SetChild(QWidget* child);
    void SetBorder(int border);
    void RecalcLayout();
    QWidget* GetChild() const { return m_child; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child = nullptr;
    int m_border = 0;
};

class CPopupSlider : public QSlider {
    Q_OBJECT
public:
    // Kinds 2 and 3 reverse the value: the top (vertical) or left
    // (horizontal) end is the maximum. The slider lives in a frame of its
    // own, which owns it.
    CPopupSlider(bool horizontal, int kind);
    CPopupFrameWnd* GetFrame() const { return m_frame; }
    void SetBuddy(QWidget* buddy) { m_buddy = buddy; }
    QWidget* GetBuddy() const { return m_buddy; }
    // The arrow button: a horizontal slider pops up just above it.
    void SetOwner(QWidget* owner) { m_owner = owner; }
    int GetKind() const { return m_kind; }
    // The value, clamped and mirrored for the kinds 2 and 3.
    void SetPosition(int value);
    int GetPosition() const;
    // Pops the frame up so that the thumb's centre lies at the screen point
    // (moved back onto the screen near an edge) and starts a drag.
    void PopupAt(QPoint global);
    // Ends the drag: hides the frame, gives the buddy the focus with its
    // text selected and tells it that tracking ended.
    void EndTracking();
    bool IsTracking() const { return m_tracking; }
    // The thumb's centre in the slider's coordinates.
    QPoint ThumbCenter() const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ReportPosition();
    bool Mirrored() const { return m_kind == 2 || m_kind == 3; }

    CPopupFrameWnd* m_frame;
    int m_kind;
    QPointer<QWidget> m_buddy;
    QPointer<QWidget> m_owner;
    bool m_skipNextMove = true;
    QPoint m_poppedAt;
    bool m_tracking = false;
};

class CDropSliderButton : public QWidget {
    Q_OBJECT
public:
    // The default: a vertical slider of kind 2 (maximum at the top).
    explicit CDropSliderButton(QWidget* parent = nullptr);
    ~CDropSliderButton() override;
    // Horizontal: a right-pointing arrow and a horizontal slider.
    void SetStyle(bool horizontal, int kind);
    void SetRange(int minimum, int maximum, bool redraw = false);
    void SetBuddy(QWidget* buddy);
    CPopupSlider* GetSlider() const { return m_slider; }
    // The classic look: a one-pixel black frame (the program's dialogs) or
    // a raised 3-D edge (the plug-ins' pages).
    void SetRaisedEdge(bool raised);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void MakeSlider();

    bool m_horizontal = false;
    int m_kind = 2;
    bool m_raisedEdge = false;
    CPopupSlider* m_slider = nullptr;
};

namespace pagectl {
using ::CDropSliderButton;
using ::CPopupFrameWnd;
using ::CPopupSlider;
}  // namespace pagectl

/*
 * Lets a page edit numbers by typing, by spin arrows or by a slider that pops up under the mouse,
 * and draws a few plain controls besides. Typed text waits in the edit until Enter or loss of
 * focus commits it: it is validated, corrected if needed, stored and then announced by
 * commitNotify. The spin arrows write to the edit and store at once. The slider reaches its buddy
 * only through slots looked up by name, falling back to the buddy's text, so it also works with a
 * plain line edit. Error messages are queued, so that no message box opens in the middle of a
 * focus change.
 */
#include "QuorvelPages/page_controls.h"

#include <QCoreApplication>

#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "QuorvelPages/page_messages.h"
#include "platform/number_text.h"

namespace pagectl {

namespace {

// The edit's text read as a whole signed integer; false when it is not one
// or does not fit.
bool ParseInt(const QString& text, int* value) {
    // Read at 64 bits first so that a number just past int is seen and refused instead of wrapped:
    // "2147483648" converts well but fails the range test. On failure *value is left as it was.
    bool ok = false;
    const qlonglong wide = text.toLongLong(&ok);
    if (!ok || wide < INT32_MIN || wide > INT32_MAX) return false;
    *value = static_cast<int>(wide);
    return true;
}

// Finds an edit by its id, which is kept as the decimal text of the object name. The dialog passed
// in may itself be the edit; otherwise the search goes through its children at every depth. Null
// when there is no dialog or no such edit.
QLineEdit* DialogEdit(const QWidget* dialog, int id) {
    if (!dialog) return nullptr;
    const QString name = QString::number(id);
    if (auto* edit = qobject_cast<QLineEdit*>(const_cast<QWidget*>(dialog)); edit && edit->objectName() == name)
        return edit;
    return dialog->findChild<QLineEdit*>(name);
}

}  // namespace

// The number must run to the last byte of the text for ok to become true. The value is returned
// either way, so a caller that passes no ok cannot tell a partly read text from a good one.
double ParseReal(const QString& text, bool* ok) {
    // Read in the C locale: "0.5" under any user locale.
    const QByteArray bytes = text.toLatin1();
    char* end = nullptr;
    const double value = StrtodC(bytes.constData(), &end);
    if (ok) *ok = end == bytes.constData() + bytes.size() && !text.contains(QChar(0));
    return value;
}

// Turns the user's decimal mark into a point, but only where it can mean nothing else: one mark
// and no point in the text. With a comma as the mark, "1,5" becomes "1.5", while "1,234,5" and
// "1.234,5" come back unchanged for the parser to judge.
QString FieldRealText(const QString& text) {
    const QString mark = QLocale().decimalPoint();
    if (mark == QStringLiteral(".") || mark.isEmpty() || text.count(mark) != 1 || text.contains(QChar('.')))
        return text;
    QString pointed = text;
    pointed.replace(mark, QStringLiteral("."));
    return pointed;
}

// An edit that stores text set by code goes through SetWindowText, which stores even when the text
// is already the same; setText would then signal no change and leave the stored value alone. A
// missing edit is passed over silently.
void SetDlgItemReal(QWidget* dialog, int id, double value, int precision, bool strip) {
    QLineEdit* edit = DialogEdit(dialog, id);
    if (!edit) return;
    const QString text = FormatReal(value, precision, strip);
    if (auto* smart = qobject_cast<CSmartEdit*>(edit); smart && smart->Rules().storeCodeText)
        smart->SetWindowText(text);
    else
        edit->setText(text);
}

// A missing edit gives 0.0 with ok false, so 0.0 alone does not prove that the field holds zero.
// digitNumbers picks the parser; the decimal mark is made a point before either of them reads the
// text.
double GetDlgItemReal(const QWidget* dialog, int id, bool* ok, bool digitNumbers) {
    QLineEdit* edit = DialogEdit(dialog, id);
    if (!edit) {
        if (ok) *ok = false;
        return 0.0;
    }
    const QString text = FieldRealText(edit->text());
    return digitNumbers ? ParseRealText(text.toStdString(), ok) : ParseReal(text, ok);
}

QString StripTrailingZeros(const QString& text) {
    return QString::fromStdString(TrimTrailingZeros(text.toStdString()));
}

QString FormatReal(double value, int precision, bool strip) {
    return QString::fromStdString(FormatRealText(value, precision, strip));
}

// --- Smart edit ----------------------------------------------------------------

CSmartEdit::CSmartEdit(QWidget* parent, SmartEditRules rules) : QLineEdit(parent), m_rules(rules) {
    // textEdited comes from the user's edits and not from setText, so text written by code does
    // not raise this flag.
    connect(this, &QLineEdit::textEdited, this, [this] { m_modified = true; });
    // Text set by code (setText from anywhere) is stored as it arrives, so
    // it never counts as the user's change.
    if (m_rules.storeCodeText)
        connect(this, &QLineEdit::textChanged, this, [this] {
            // This asks QLineEdit's own flag, which is set while the user types and cleared by
            // setText. Typed text therefore waits for Commit, and text from code is stored here.
            if (!isModified()) StoreValue();
        });
}

// Two flags are kept in step: the class's own, and QLineEdit's, which the constructor's
// textChanged handler reads. Setting just one would let typed text be stored early or code text be
// missed.
void CSmartEdit::SetModified(bool modified) {
    m_modified = modified;
    setModified(modified);
}

// Does nothing and answers true when the text is unchanged. Otherwise the text is stored and
// announced even if validation failed, because a failed Validate may already have replaced it with
// a good value, as the number edit does. Listeners tell the cases apart by m_lastCommitResult,
// which must be set before the signal goes out.
bool CSmartEdit::Commit() {
    if (!IsModified()) return true;
    const bool valid = Validate();
    if (!valid && m_rules.focusBackLater) {
        selectAll();
        if (m_reportErrors && !hasFocus()) {
            // Taken back once the focus change that caused the commit is over.
            QTimer::singleShot(0, this, [this] {
                // Checked when the timer fires and not when it is set, since the page may have
                // been hidden or the field disabled in between.
                if (isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
            });
        }
    }
    m_lastCommitResult = valid ? 1 : 0;
    StoreValue();
    emit commitNotify();
    return valid;
}

// Equal text is not set again, which spares the caret and selection, but the value is stored in
// both cases.
void CSmartEdit::SetWindowText(const QString& text) {
    if (text != this->text()) setText(text);
    StoreValue();
}

bool CSmartEdit::InsideComboBox() const { return qobject_cast<QComboBox*>(parentWidget()) != nullptr; }

// Enter has two schemes. With enterGoesOn each Enter calls Commit, and a good one outside a combo
// box falls through to QLineEdit, which leaves the key to the dialog. Without it only a changed
// text is committed here, and the default button is clicked by hand. An unchanged text, like other
// keys, goes straight to QLineEdit.
void CSmartEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_rules.enterGoesOn) {
        // In a combo box Enter only commits; elsewhere a valid commit goes
        // on to the dialog's default button.
        if (!Commit() || InsideComboBox()) {
            event->accept();
            return;
        }
    } else if (enter && IsModified()) {
        // A changed text is committed first; a good one then presses the
        // dialog's default button as Enter would have.
        if (!Commit()) {
            // The corrected text is selected for retyping. The event stays accepted, so Enter does
            // not reach the dialog and close it on a rejected value.
            selectAll();
            return;
        }
        // The first button that is default, visible and enabled is clicked. If there is none,
        // Enter has still been used up by the commit.
        for (QPushButton* button : window()->findChildren<QPushButton*>())
            if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                button->click();
                return;
            }
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// Under focusBackLater Commit arranges the return of focus itself, through a timer. Otherwise
// focus is taken back here at once, and only if errors are reported; with reports off the user
// moves on and the corrected value stands.
void CSmartEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (m_rules.focusBackLater) {
        // A list dropping down does not end the edit.
        if (event->reason() != Qt::PopupFocusReason) Commit();
    } else if (IsModified() && !Commit() && m_reportErrors) {
        setFocus();
    }
}

// --- Combo box with a smart edit ---------------------------------------------

CSmartComboBox::CSmartComboBox(bool editable, QWidget* parent, CSmartEdit* edit) : QComboBox(parent) {
    // The combo box takes over the edit it is given: a plain drop list has no use for it and
    // deletes it, an editable one makes it its line edit. The caller must not delete it in either
    // case.
    if (!editable) {
        delete edit;
        return;
    }
    setEditable(true);
    // Without this, Enter would add the typed text to the list as a new item.
    setInsertPolicy(QComboBox::NoInsert);
    m_edit = edit ? edit : new CSmartEdit;
    setLineEdit(m_edit);
    // A typed name is not completed inline: the typed text is the value.
    setCompleter(nullptr);
    // Typing keeps the committed text equal to the edited text, so closing
    // the list after typing sends nothing; the edit's own commit announces
    // typed text.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { m_committed = currentText(); });
    // m_committed is updated before the signal, so a list that closes afterwards finds the same
    // text and does not announce it a second time.
    connect(m_edit, &CSmartEdit::commitNotify, this, [this] {
        m_committed = currentText();
        emit commitNotify();
    });
    // Picking an item can come through here and through hidePopup. Both compare with m_committed
    // and update it before the signal, so whichever runs second stays silent.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (IsDropList() || index < 0) return;
        const QString text = itemText(index);
        if (text != m_committed) {
            m_committed = text;
            emit commitNotify();
        }
    });
}

// A drop list can only show one of its items: the match is exact with case, and a text not found
// clears the selection. In an editable box m_committed follows the new text, so that closing the
// list later does not announce what code has set.
void CSmartComboBox::SetWindowText(const QString& text) {
    if (IsDropList()) {
        setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
        return;
    }
    if (text != currentText()) setEditText(text);
    m_edit->StoreValue();
    m_committed = currentText();
}

// The text found on entry becomes the baseline that hidePopup compares with.
void CSmartComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    if (!IsDropList()) m_committed = currentText();
}

// Closing the list without a pick leaves the text equal to m_committed, and nothing is sent.
void CSmartComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (IsDropList()) return;
    const QString text = currentText();
    if (text != m_committed) {
        m_committed = text;
        emit commitNotify();
    }
}

// --- Number edit -----------------------------------------------------------------

CNumberEdit::CNumberEdit(QWidget* parent, SmartEditRules rules) : CSmartEdit(parent, rules) {}

// Switches the edit to whole numbers, the mode that Validate, StoreValue and Restore branch on.
// The value is only stored, not shown: the field's text changes when Restore or SetIntValue writes
// it.
void CNumberEdit::SetIntRange(int minimum, int maximum, int value, bool emptyAllowed, bool reportErrors) {
    m_integer = true;
    m_min = minimum;
    m_max = maximum;
    m_stored = value;
    m_emptyAllowed = emptyAllowed;
    SetReportErrors(reportErrors);
    setMaxLength(IntTextLimit(minimum, maximum));
}

// The real counterpart of SetIntRange, with the same rule that the value is stored and not shown.
// The precision is used again whenever Restore or SetRealValue formats a number.
void CNumberEdit::SetRealRange(int precision, double minimum, double maximum, double value, bool emptyAllowed,
                               bool reportErrors) {
    m_integer = false;
    m_precision = precision;
    m_realMin = minimum;
    m_realMax = maximum;
    m_storedReal = value;
    m_emptyAllowed = emptyAllowed;
    SetReportErrors(reportErrors);
    setMaxLength(RealTextLimit(precision, minimum, maximum));
}

// The pattern has no sign, so a minus cannot be typed. The validator limits typing only: setText
// from code can still write a negative number.
void CNumberEdit::SetDigitsOnly(bool digits) {
    if (digits)
        setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    else
        setValidator(nullptr);
}

bool CNumberEdit::ReadInt(const QString& text, int* value) const {
    if (Rules().digitNumbers) return ParseIntText(text.toStdString(), *value);
    return ParseInt(text.trimmed(), value);
}

double CNumberEdit::ReadReal(const QString& text, bool* ok) const {
    const QString pointed = FieldRealText(text);
    return Rules().digitNumbers ? ParseRealText(pointed.toStdString(), ok) : ParseReal(pointed, ok);
}

// Answers from the text as it stands, before any commit. An empty field gives the stored value;
// other text gives its leading number held to the range, so "25" in a range of 1 to 10 reads as
// 10. std::clamp needs its upper bound not below the lower one, hence the std::max: a reversed
// range then gives m_min.
int CNumberEdit::GetIntValue() const {
    const std::string trimmed = TrimSpaces(text().trimmed().toStdString());
    if (trimmed.empty()) return m_stored;
    return std::clamp(LeadingIntText(trimmed), m_min, std::max(m_min, m_max));
}

// Unlike GetIntValue this does not hold the number to the range, and a text that does not read as
// a number gives the stored value.
double CNumberEdit::GetRealValue() const {
    bool ok = false;
    const double value = ReadReal(text(), &ok);
    return ok ? value : m_storedReal;
}

void CNumberEdit::SetIntValue(int value) { SetWindowText(QString::number(value)); }

void CNumberEdit::SetRealValue(double value) { SetWindowText(FormatReal(value, m_precision, true)); }

// Writes the last stored value back over what was typed. Without storeCodeText the modified flags
// are cleared by hand, so the restored text does not count as a change by the user.
void CNumberEdit::Restore() {
    const QString text = m_integer ? QString::number(m_stored) : FormatReal(m_storedReal, m_precision, true);
    if (Rules().storeCodeText) {
        SetWindowText(text);
        return;
    }
    setText(text);
    SetModified(false);
}

// Each rejection restores the field before it reports, since the message appears later and Commit
// stores whatever the field then holds. In a range of 1 to 100, "250" sets m_stored to 100, shows
// "100", reports the corrected range and answers false; "abc" brings back the former value and
// reports the typed text.
bool CNumberEdit::Validate() {
    // A copy, because Restore overwrites the field before the message quotes what was typed.
    const QString text = this->text().trimmed();
    if (text.isEmpty()) {
        if (m_emptyAllowed) return true;
        Restore();
        Report(m_integer ? NumberError::kIntRange : NumberError::kRealRange);
        return false;
    }
    if (!m_integer) {
        bool ok = false;
        const double value = ReadReal(this->text(), &ok);
        if (!ok) {
            Restore();
            Report(NumberError::kNotANumber, text);
            return false;
        }
        // Both bounds belong to the range. A nan fails both comparisons and so falls through to
        // the correction below.
        if (value >= m_realMin && value <= m_realMax) {
            // Typed with the user's decimal mark, the number shows as the
            // field writes numbers, with a point.
            const QString pointed = FieldRealText(this->text());
            if (pointed != this->text()) setText(pointed);
            return true;
        }
        // The nearer bound; a value that is no number at all (nan) takes
        // the maximum.
        m_storedReal = value < m_realMin ? m_realMin : m_realMax;
        Restore();
        Report(NumberError::kRealRangeCorrected);
        return false;
    }
    int value = 0;
    if (!ReadInt(this->text(), &value)) {
        Restore();
        Report(NumberError::kNotANumber, text);
        return false;
    }
    if (value >= m_min && value <= m_max) return true;
    // Must be set before Restore, which writes m_stored into the field.
    m_stored = value < m_min ? m_min : m_max;
    Restore();
    Report(NumberError::kIntRangeCorrected);
    return false;
}

// Re-reads the field after a commit or a change by code, so the stored number follows the shown
// text.
void CNumberEdit::StoreValue() {
    CSmartEdit::StoreValue();
    if (!m_integer) {
        m_storedReal = ReadReal(text());
        return;
    }
    int value = 0;
    // Text that is no whole number stores 0, whatever the range. An allowed empty field is
    // committed without complaint and ends up here too.
    m_stored = ReadInt(text(), &value) ? value : 0;
}

QString CNumberEdit::ErrorMessage(NumberError error, const QString& text) const {
    // Ten significant digits keep binary rounding out of the message: a bound of 0.1 shows as 0.1.
    const auto real = [](double value) { return QString::asprintf("%.10g", value); };
    switch (error) {
        case NumberError::kIntRange:
            return QCoreApplication::translate("pagectl", "Please enter a number between %1 and %2.")
                .arg(m_min)
                .arg(m_max);
        case NumberError::kIntRangeCorrected:
            return QCoreApplication::translate(
                       "pagectl", "Please enter a number between %1 and %2. The nearest value was entered.")
                .arg(m_min)
                .arg(m_max);
        case NumberError::kRealRange:
            return QCoreApplication::translate("pagectl", "Please enter a number between %1 and %2.")
                .arg(real(m_realMin), real(m_realMax));
        case NumberError::kRealRangeCorrected:
            return QCoreApplication::translate(
                       "pagectl", "Please enter a number between %1 and %2. The nearest value was entered.")
                .arg(real(m_realMin), real(m_realMax));
        case NumberError::kNotANumber:
            return QCoreApplication::translate("pagectl", "'%1' is not a valid number.").arg(text);
    }
    // An empty message makes Report stay silent.
    return {};
}

// The text is composed now, while the range and the typed text are at hand, and only its display
// is queued. m_error holds one message: if two reports come before the queue runs, the later text
// replaces the earlier one.
void CNumberEdit::Report(NumberError error, const QString& text) {
    if (!GetReportErrors()) return;
    QString message = ErrorMessage(error, text);
    if (message.isEmpty()) return;
    m_error = std::move(message);
    // Shown after the focus change that caused the commit has finished.
    QMetaObject::invokeMethod(this, kNumberEditError, Qt::QueuedConnection);
}

void CNumberEdit::NumberEditError() {
    if (!m_error.isEmpty()) ShowError(m_error);
}

void CNumberEdit::ShowError(const QString& message) {
    // A message box with OK only and no icon.
    QMessageBox box(QMessageBox::NoIcon, window()->windowTitle(), message, QMessageBox::Ok, this);
    box.exec();
}

// Equal text returns early and leaves the modified flag alone, so a drag that changes nothing
// gives no commit. The flag is raised last because both ways of setting the text clear it. The
// immediate repaint lets the number keep up with the thumb.
void CNumberEdit::SetTextFromSlider(const QString& text) {
    if (text == this->text()) return;
    if (Rules().storeCodeText)
        SetWindowText(text);
    else
        setText(text);
    repaint();
    // The drag is the user's change.
    SetModified(true);
}

// The non-zero answer tells CPopupSlider::ReportPosition that the position has been taken over, so
// it does not write the text itself.
int CNumberEdit::SliderPosChanged(int position) {
    SetTextFromSlider(QString::number(position));
    return 1;
}

// The positions passed during the drag were only shown; the one it ends on is committed here,
// once.
int CNumberEdit::SliderEndTracking() {
    if (IsModified()) Commit();
    return 1;
}

// --- Spin buttons ------------------------------------------------------------------

CSpinButtons::CSpinButtons(QWidget* parent, CNumberEdit* buddy)
    : QWidget(parent), m_buddy(buddy), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {m_up, m_down}) {
        button->setAutoRepeat(true);
        // The arrows take no focus, so pressing one does not pull it out of the edit and set off a
        // commit.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(16, 11);
        layout->addWidget(button);
    }
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    // Arrows only: readers of the screen hear what a press does.
    m_up->setAccessibleName(tr("Increase"));
    m_down->setAccessibleName(tr("Decrease"));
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

// Step hands this pair to std::clamp as it is, so minimum must not be above maximum.
void CSpinButtons::SetRange(int minimum, int maximum) {
    m_min = minimum;
    m_max = maximum;
}

void CSpinButtons::SetAccel(int afterOneSecond, int afterThreeSeconds) {
    m_accel1 = afterOneSecond;
    m_accel3 = afterThreeSeconds;
}

// held is in milliseconds. The longer limit is tested first because a hold of 3500 would pass the
// 1000 test as well.
int CSpinButtons::StepFor(std::int64_t held) const {
    if (held >= 3000) return m_accel3;
    if (held >= 1000) return m_accel1;
    return 1;
}

// Starts from the number in the buddy's text, or from its stored value when the text is no
// integer. The sum is made in 64 bits, so stepping up from 2147483647 cannot overflow before the
// clamp. With a range of 0 to 99, a text of "500" steps up to 501 and is written as 99.
void CSpinButtons::Step(int direction) {
    const std::int64_t held = m_pressed < 0 ? 0 : m_clock() - m_pressed;
    int value = 0;
    if (!ParseInt(m_buddy->text().trimmed(), &value)) value = m_buddy->GetStoredInt();
    const long long next = std::clamp<long long>(static_cast<long long>(value) + direction * StepFor(held), m_min, m_max);
    m_buddy->setText(QString::number(next));
    // Stored directly, without Commit: the clamp has already held the number to the range, so
    // there is nothing to validate or report.
    m_buddy->StoreValue();
}

// No theme is ever available through these: IsAppThemed answers false and the drawing calls fail,
// so the controls below take their palette-drawn branches.
CUxTheme::Theme CUxTheme::OpenThemeData(QWidget*, const char16_t*) { return nullptr; }
HRESULT CUxTheme::CloseThemeData(Theme) { return E_FAIL; }
HRESULT CUxTheme::DrawThemeBackground(Theme, QPainter*, int, int, const QRect&, const QRect*) { return E_FAIL; }
bool CUxTheme::IsAppThemed() { return false; }
HRESULT CUxTheme::EnableThemeDialogTexture(QWidget*, unsigned) { return E_FAIL; }
HRESULT CUxTheme::DrawThemeParentBackground(QWidget*, QPainter*, const QRect&) { return E_FAIL; }

CStaticBitmap::CStaticBitmap(QWidget* parent, bool transparent) : QWidget(parent), m_transparent(transparent) {
    // The whole control is painted: no background is erased first.
    if (!transparent) setAttribute(Qt::WA_OpaquePaintEvent);
}

// The size hint follows the bitmap, so the layout has to be told as well as the painting.
void CStaticBitmap::SetBitmap(const QImage& bitmap) {
    m_bitmap = bitmap;
    updateGeometry();
    update();
}

QSize CStaticBitmap::sizeHint() const { return m_bitmap.isNull() ? QSize(16, 16) : m_bitmap.size(); }

void CStaticBitmap::paintEvent(QPaintEvent*) {
    // The parent's background shows through a transparent static: only the
    // picture is drawn.
    if (m_transparent && m_bitmap.isNull()) return;
    // Everything is composed in this image and put on the widget in one step at the end.
    QImage picture(size(), QImage::Format_ARGB32_Premultiplied);
    if (m_transparent) picture.fill(Qt::transparent);
    QPainter off(&picture);
    const QRect r = rect();
    if (!m_transparent && (!CUxTheme::IsAppThemed() || FAILED(CUxTheme::DrawThemeParentBackground(this, &off, r))))
        off.fillRect(r, palette().color(QPalette::Button));
    if (!m_bitmap.isNull()) {
        // Magenta is left out.
        QImage keyed = m_bitmap.convertToFormat(QImage::Format_ARGB32);
        // The colour test masks out alpha, so magenta of any opacity is cleared to fully
        // transparent. keyed is written through its own scan lines, which leaves m_bitmap as it
        // was.
        for (int y = 0; y < keyed.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
            for (int x = 0; x < keyed.width(); ++x)
                if ((line[x] & 0xFFFFFF) == 0xFF00FF) line[x] = 0;
        }
        // Centred without scaling. A picture larger than the control gets a negative offset and is
        // cut on both sides: 30 pixels in a width of 20 start at -5.
        off.drawImage(r.left() + (r.width() - keyed.width()) / 2, r.top() + (r.height() - keyed.height()) / 2, keyed);
    }
    // The painter must be finished with the image before the image is drawn from.
    off.end();
    QPainter(this).drawImage(0, 0, picture);
}

void CStaticBitmap::changeEvent(QEvent* event) {
    // Enabling does not change the picture.
    if (event->type() == QEvent::EnabledChange) return;
    QWidget::changeEvent(event);
}

// Shifts the rectangle without resizing it, by the least distance that brings the offending edge
// back: with a right edge at 1950 and the area ending at 1919, dx is -31. Only one edge per axis
// is corrected, so a rectangle larger than the area still sticks out. Without a screen it comes
// back unchanged.
QRect MoveRectOntoScreen(const QRect& rect, const QPoint& at) {
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return rect;
    const QRect area = screen->availableGeometry();
    int dx = 0, dy = 0;
    if (rect.left() < area.left())
        dx = area.left() - rect.left();
    else if (rect.right() > area.right())
        dx = area.right() - rect.right();
    if (rect.top() < area.top())
        dy = area.top() - rect.top();
    else if (rect.bottom() > area.bottom())
        dy = area.bottom() - rect.bottom();
    return rect.translated(dx, dy);
}

}  // namespace pagectl

namespace {

// Calls the buddy's slot of that shared name when it has one; false when it
// has none (the caller then falls back to the buddy's text).
bool CallBuddy(QObject* buddy, const char* name, int* answer, const int* argument = nullptr) {
    if (!buddy) return false;
    const QByteArray signature = QByteArray(name) + (argument ? "(int)" : "()");
    // Looking the signature up first makes a missing slot an ordinary answer. *answer is then left
    // untouched, so the caller's initial value stands.
    if (buddy->metaObject()->indexOfMethod(signature.constData()) < 0) return false;
    int result = 0;
    // The call has to be direct, because the returned int is needed before this function goes on.
    const bool called = argument ? QMetaObject::invokeMethod(buddy, name, Qt::DirectConnection,
                                                             Q_RETURN_ARG(int, result), Q_ARG(int, *argument))
                                 : QMetaObject::invokeMethod(buddy, name, Qt::DirectConnection,
                                                             Q_RETURN_ARG(int, result));
    if (answer) *answer = result;
    return called;
}

// The text's leading decimal number as C's atoi reads it (0 without digits),
// held to the int range.
int LeadingInt(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const long long value = std::strtoll(bytes.constData(), nullptr, 10);
    // strtoll stops at the 64-bit limits on overflow, so the clamp also covers longer digit runs:
    // "99999999999" gives 2147483647.
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// The window neither activates nor accepts focus when shown, so the keyboard focus stays with the
// buddy during the drag.
CPopupFrameWnd::CPopupFrameWnd()
    : QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("CPopupFrameWnd"));
    setAttribute(Qt::WA_ShowWithoutActivating);
}

// The child must already have this frame as its parent, since RecalcLayout positions it in the
// frame's coordinates.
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
    // The extra 2 leaves room for the two one-pixel lines that paintEvent draws on each side. With
    // a border of 0, a slider of 120 by 22 gets a frame of 124 by 26.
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
    // Drawn after the light lines, so the dark colour takes the two corners they share.
    painter.setPen(p.color(QPalette::Shadow));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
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
    // From here the frame owns the slider, and deleting the frame frees both.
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
    m_frame->SetChild(this);
}

// Mirroring is its own inverse, so GetPosition undoes it with the same sum: in a range of 0 to 99,
// position 10 is kept as slider value 89 and read back as 10. The value is held to the range
// before it is mirrored.
void CPopupSlider::SetPosition(int value) {
    if (Mirrored()) {
        value = std::clamp(value, minimum(), maximum());
        value = minimum() + maximum() - value;
    }
    setValue(value);
}

int CPopupSlider::GetPosition() const { return Mirrored() ? minimum() + maximum() - value() : value(); }

// Asks the style where the handle lies for the current size and value, so the position must be set
// before this is called.
QPoint CPopupSlider::ThumbCenter() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center();
}

// One press on the button both opens the slider and starts the drag. The order matters: the start
// value fixes where the thumb is, the thumb fixes where the window goes, and only the shown window
// can take over the mouse.
void CPopupSlider::PopupAt(QPoint global) {
    if (m_buddy) m_buddy->setFocus(Qt::MouseFocusReason);
    m_skipNextMove = true;
    m_poppedAt = global;
    // The buddy's own start, else the leading integer of its text.
    int start = 0;
    // An answer of 0 counts as no answer, and the buddy's text is tried instead. A buddy that is
    // not a line edit starts at 0.
    if (!CallBuddy(m_buddy, kSliderPosInit, &start) || start == 0) {
        auto* edit = qobject_cast<QLineEdit*>(m_buddy.data());
        start = edit ? LeadingInt(edit->text()) : 0;
    }
    SetPosition(start);
    m_frame->RecalcLayout();
    // The slider's window placed so that the thumb's centre is the point.
    const QPoint thumb = ThumbCenter();
    // With the thumb's centre at (60, 11) in the slider and the press at (500, 300), the slider's
    // corner goes to (440, 289).
    QRect r(global - thumb, size());
    if (orientation() == Qt::Horizontal) {
        // Above the arrow button, one pixel clear of it.
        if (m_owner) r.moveBottom(m_owner->mapToGlobal(QPoint(0, 0)).y() - 2);
    }
    r = pagectl::MoveRectOntoScreen(r, global);
    // r is where the slider itself should lie; its offset inside the frame is taken off to place
    // the frame.
    m_frame->move(r.topLeft() - pos());
    m_frame->show();
    m_frame->raise();
    // A press at the thumb's centre starts the drag with the button that is
    // still down; the slider keeps the mouse until it is released.
    const QPoint centre = ThumbCenter();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(centre), QPointF(mapToGlobal(centre)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QSlider::mousePressEvent(&press);
    m_tracking = true;
    // The real press went to the button, so without the grab the moves and the release would not
    // come to the slider.
    grabMouse();
    // Set again in case handling the press has shifted the value.
    SetPosition(start);
}

// The buddy's slot comes first. Only if it is missing or answers 0 is the number written into the
// text here, and then only for a line edit.
void CPopupSlider::ReportPosition() {
    if (!m_buddy) return;
    const int position = GetPosition();
    int answer = 0;
    if (CallBuddy(m_buddy, kSliderPosChanged, &answer, &position) && answer != 0) return;
    if (auto* edit = qobject_cast<QLineEdit*>(m_buddy.data())) {
        edit->setText(QString::number(position));
        edit->repaint();
    }
}

void CPopupSlider::mouseMoveEvent(QMouseEvent* event) {
    if (m_skipNextMove) {
        // Cleared by the first move wherever it is, so a later pass over the press point counts as
        // a drag step.
        m_skipNextMove = false;
        // Only the move that popping up may cause, where the button went
        // down, is ignored; the user's first drag step is not.
        if (event->globalPosition().toPoint() == m_poppedAt) return;
    }
    QSlider::mouseMoveEvent(event);
    // The buddy shows the thumb's value after this move, so the field ends
    // on the value the thumb shows when the button is released.
    ReportPosition();
}

void CPopupSlider::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    EndTracking();
}

// Runs once for each drag, guarded by m_tracking. The mouse is released and the frame hidden
// before focus goes back, and the end is announced last, so a buddy that commits then does so with
// the popup gone.
void CPopupSlider::EndTracking() {
    if (!m_tracking) return;
    m_tracking = false;
    releaseMouse();
    m_frame->hide();
    if (!m_buddy) return;
    if (auto* edit = qobject_cast<QLineEdit*>(m_buddy.data())) edit->selectAll();
    m_buddy->setFocus(Qt::OtherFocusReason);
    CallBuddy(m_buddy, kSliderEndTracking, nullptr);
}

CDropSliderButton::CDropSliderButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CDropSliderButton"));
    setAccessibleName(tr("Slider"));
    setFixedSize(sizeHint());
    // The other methods use m_slider without a check, so it has to exist from here on.
    MakeSlider();
}

// The slider goes with its frame. The frame is also a child of this button, and deleting it here
// takes it off the child list before the base class clears that.
CDropSliderButton::~CDropSliderButton() { delete m_slider->GetFrame(); }

// The orientation and kind are given to the slider's constructor, so changing them means building
// a new one. Range and buddy are read from the old slider before it is deleted and carried over;
// the first slider starts with 0 to 99 and no buddy. The frame's window flags are passed along
// because setParent without them would turn the popup into an embedded child.
void CDropSliderButton::MakeSlider() {
    QWidget* buddy = m_slider ? m_slider->GetBuddy() : nullptr;
    const int low = m_slider ? m_slider->minimum() : 0, high = m_slider ? m_slider->maximum() : 99;
    if (m_slider) delete m_slider->GetFrame();
    m_slider = new CPopupSlider(m_horizontal, m_kind);
    // A window of the button's window: a modal dialog holding the button
    // does not block it.
    m_slider->GetFrame()->setParent(this, m_slider->GetFrame()->windowFlags());
    m_slider->setRange(low, high);
    m_slider->SetBuddy(buddy);
    m_slider->SetOwner(this);
}

// Destroys the old slider and its frame, so no pointer to either may be kept across this call.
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

// Null is allowed: PopupAt, ReportPosition and EndTracking each test for it.
void CDropSliderButton::SetBuddy(QWidget* buddy) { m_slider->SetBuddy(buddy); }

QSize CDropSliderButton::sizeHint() const { return QSize(12, 20); }

// The popup opens on the press and not on the click, because the drag continues with the button
// that is still held down.
void CDropSliderButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled()) {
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

void CDropSliderButton::SetRaisedEdge(bool raised) {
    m_raisedEdge = raised;
    update();
}

void CDropSliderButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect r = rect();
    bool themed = false;
    if (pagectl::CUxTheme::IsAppThemed()) {
        // The toolbar's hot button over the parent's background; without
        // the theme data only the arrow is drawn.
        if (pagectl::CUxTheme::Theme theme = pagectl::CUxTheme::OpenThemeData(this, u"TOOLBAR")) {
            pagectl::CUxTheme::DrawThemeParentBackground(this, &painter, r);
            pagectl::CUxTheme::DrawThemeBackground(theme, &painter, 1, 2, r, nullptr);
            pagectl::CUxTheme::CloseThemeData(theme);
        }
        themed = true;
    }
    if (!themed) {
        // The parent's background shows through.
        const QRect edge = r.adjusted(0, 0, -1, -1);
        if (m_raisedEdge) {
            painter.setPen(palette().color(QPalette::Light));
            painter.drawLine(edge.topLeft(), edge.topRight());
            painter.drawLine(edge.topLeft(), edge.bottomLeft());
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawLine(edge.bottomLeft(), edge.bottomRight());
            painter.drawLine(edge.topRight(), edge.bottomRight());
        } else {
            painter.setPen(Qt::black);
            painter.drawRect(edge);
        }
        r.adjust(1, 1, -1, -1);
    }
    const int x = r.left() + r.width() / 2, y = r.top() + r.height() / 2;
    const QColor ink = isEnabled() ? QColor(Qt::black) : palette().color(QPalette::Disabled, QPalette::Mid);
    painter.setPen(ink);
    // Three shrinking strokes of 5, 3 and 1 pixels fill the arrowhead, pointing right for a
    // horizontal slider and down for a vertical one. At 12 by 20 with the edge drawn, the centre
    // is (6, 10), and the down arrow runs from 4 to 8 on row 10, from 5 to 7 on row 11 and ends at
    // 6 on row 12.
    if (m_horizontal) {
        painter.drawLine(x, y - 2, x, y + 2);
        painter.drawLine(x + 1, y - 1, x + 1, y + 1);
        painter.drawPoint(x + 2, y);
    } else {
        painter.drawLine(x - 2, y, x + 2, y);
        painter.drawLine(x - 1, y + 1, x + 1, y + 1);
        painter.drawPoint(x, y + 2);
    }
    // Two light points along the arrow's lower right side make it look engraved; the same offsets
    // fit both directions.
    if (!isEnabled()) {
        painter.setPen(palette().color(QPalette::Light));
        painter.drawPoint(x + 2, y + 1);
        painter.drawPoint(x + 1, y + 2);
    }
}

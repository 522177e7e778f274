#include "Tessel/ui/controls/number_edit.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

#include "QuorvelPages/page_messages.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/core/edit_rules.h"

namespace {

constexpr unsigned kStringIntRangeCorrected = 115;
constexpr unsigned kStringNotANumber = 116;
constexpr unsigned kStringRealRangeCorrected = 117;
constexpr unsigned kStringRealRange = 118;
constexpr unsigned kStringIntRange = 119;

QLineEdit* DialogEdit(const QWidget* dialog, int id) {
    if (!dialog) return nullptr;
    const QString name = QString::number(id);
    if (auto* edit = qobject_cast<QLineEdit*>(const_cast<QWidget*>(dialog)); edit && edit->objectName() == name)
        return edit;
    return dialog->findChild<QLineEdit*>(name);
}

}  // namespace

double GetDlgItemDouble(const QWidget* dialog, int id, bool* ok) {
    QLineEdit* edit = DialogEdit(dialog, id);
    if (!edit) {
        if (ok) *ok = false;
        return 0.0;
    }
    return ParseRealText(edit->text().toStdString(), ok);
}

void SetDlgItemReal(QWidget* dialog, int id, double value, int decimals, bool trimZeros) {
    if (QLineEdit* edit = DialogEdit(dialog, id)) {
        const QString text = QString::fromStdString(FormatRealText(value, decimals, trimZeros));
        if (auto* smart = qobject_cast<CSmartEdit*>(edit))
            smart->SetWindowText(text);
        else
            edit->setText(text);
    }
}

CNumberEdit::CNumberEdit(QWidget* parent) : CSmartEdit(parent) {}

void CNumberEdit::SetIntRange(int minimum, int maximum, int value, bool allowEmpty, bool reportErrors) {
    m_mode = kInteger;
    m_intMinimum = minimum;
    m_intMaximum = maximum;
    m_intValue = value;
    m_allowEmpty = allowEmpty;
    SetReportErrors(reportErrors);
    setMaxLength(IntTextLimit(minimum, maximum));
}

void CNumberEdit::SetRealRange(int precision, double minimum, double maximum, double value, bool allowEmpty,
                               bool reportErrors) {
    m_mode = kReal;
    m_precision = precision;
    m_realMinimum = minimum;
    m_realMaximum = maximum;
    m_realValue = value;
    m_allowEmpty = allowEmpty;
    SetReportErrors(reportErrors);
    setMaxLength(RealTextLimit(precision, minimum, maximum));
}

int CNumberEdit::GetIntValue() const {
    const std::string trimmed = TrimSpaces(text().toStdString());
    if (trimmed.empty()) return m_intValue;
    return std::clamp(LeadingIntText(trimmed), m_intMinimum, std::max(m_intMinimum, m_intMaximum));
}

double CNumberEdit::GetRealValue() const {
    bool ok = false;
    const double value = ParseRealText(text().toStdString(), &ok);
    return ok ? value : m_realValue;
}

void CNumberEdit::SetIntValue(int value) { SetWindowText(QString::number(value)); }

void CNumberEdit::SetRealValue(double value) {
    SetWindowText(QString::fromStdString(FormatRealText(value, m_precision, true)));
}

void CNumberEdit::StoreValue() {
    CSmartEdit::StoreValue();
    const std::string current = text().toStdString();
    if (m_mode == kInteger) {
        int value = 0;
        m_intValue = ParseIntText(current, value) ? value : 0;
    } else {
        m_realValue = ParseRealText(current);
    }
}

void CNumberEdit::WriteStoredValue() {
    if (m_mode == kInteger)
        SetWindowText(QString::number(m_intValue));
    else
        SetWindowText(QString::fromStdString(FormatRealText(m_realValue, m_precision, true)));
}

int CNumberEdit::Validate() {
    const std::string current = text().toStdString();
    const std::string trimmed = TrimSpaces(current);
    const bool report = GetReportErrors();
    if (trimmed.empty()) {
        if (m_allowEmpty) return 1;
        WriteStoredValue();
        if (report) {
            if (m_mode == kInteger)
                PostError(kStringIntRange, m_intMinimum, m_intMaximum);
            else
                PostError(kStringRealRange, m_realMinimum, m_realMaximum);
        }
        return 0;
    }
    if (m_mode == kInteger) {
        int n = 0;
        if (!ParseIntText(current, n)) {
            WriteStoredValue();
            if (report) PostError(kStringNotANumber, trimmed.c_str());
            return 0;
        }
        if (n >= m_intMinimum && n <= m_intMaximum) return 1;
        SetWindowText(QString::number(n < m_intMinimum ? m_intMinimum : m_intMaximum));
        if (report) PostError(kStringIntRangeCorrected, m_intMinimum, m_intMaximum);
        return 0;
    }
    bool ok = false;
    const double v = ParseRealText(current, &ok);
    if (!ok) {
        WriteStoredValue();
        if (report) PostError(kStringNotANumber, trimmed.c_str());
        return 0;
    }
    if (!(v < m_realMinimum) && !(v > m_realMaximum)) return 1;
    SetWindowText(QString::fromStdString(
        FormatRealText(v < m_realMinimum ? m_realMinimum : m_realMaximum, m_precision, true)));
    if (report) PostError(kStringRealRangeCorrected, m_realMinimum, m_realMaximum);
    return 0;
}

void CNumberEdit::QueueError(std::string text) {
    m_errorText = std::move(text);
    // Shown after the focus change that caused the commit has finished.
    QMetaObject::invokeMethod(this, kNumberEditError, Qt::QueuedConnection);
}

void CNumberEdit::NumberEditError() {
    if (!m_errorText.empty()) ShowMessage(m_errorText, MessageBoxType::Warning);
}

void CNumberEdit::SetTextFromSlider(const QString& text) {
    if (text == this->text()) return;
    SetWindowText(text);
    repaint();
    // Setting the text has just stored it; the drag is the user's change.
    SetModified(true);
}

int CNumberEdit::SliderPosChanged(int position) {
    SetTextFromSlider(QString::number(position));
    return 1;
}

int CNumberEdit::SliderEndTracking() {
    if (IsModified()) Commit();
    return 1;
}

CLineWidthEdit::CLineWidthEdit(QWidget* parent) : CNumberEdit(parent) {}

int CLineWidthEdit::SliderPosInit() {
    bool ok = false;
    const double width = ParseRealText(text().toStdString(), &ok);
    return ok ? int(std::clamp(width * 4.0, 0.0, 1.0e9)) : 0;
}

int CLineWidthEdit::SliderPosChanged(int position) {
    SetTextFromSlider(QString::fromStdString(FormatRealText(position * 0.25, 2, true)));
    return 1;
}

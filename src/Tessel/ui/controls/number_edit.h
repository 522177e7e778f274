#pragma once
// CNumberEdit: the numeric field of pages and dialogs, a CSmartEdit holding
// an integer or a real number with a range, a stored value, decimals and an
// optional empty state. A committed text that is no number or lies out of
// range is replaced by the stored value or the nearest bound, and, when
// errors are reported, a message follows once the focus change is over.
// It answers the drop-down slider as its buddy. CLineWidthEdit: the line
// width field, whose slider moves in quarter steps.
//
// Number texts are read and written in the C locale ("0.5" under any
// locale), never with the user's decimal comma.
#include <string>

#include "Tessel/ui/controls/smart_edit.h"

// A drop-down slider drives its buddy through the slots of the shared names
// (QuorvelPages/page_messages.h); an answer of 0 leaves the slider to its
// plain behaviour: it starts from the leading integer of the field's text
// and writes "%d" texts into it.
class CNumberEdit : public CSmartEdit {
    Q_OBJECT
public:
    explicit CNumberEdit(QWidget* parent = nullptr);

    // Integer mode; the text is limited to the digits of the larger bound's
    // magnitude plus a sign. The text is not changed.
    void SetIntRange(int minimum, int maximum, int value, bool allowEmpty, bool reportErrors);
    // Real mode with `precision` decimals.
    void SetRealRange(int precision, double minimum, double maximum, double value, bool allowEmpty,
                      bool reportErrors);
    // The text's leading integer clamped to the range; an empty text gives
    // the stored value. Not validated.
    int GetIntValue() const;
    // The text as a number when all of it is one (not clamped), else the
    // stored value.
    double GetRealValue() const;
    // Writes a value as code does (stored at once).
    void SetIntValue(int value);
    void SetRealValue(double value);
    // The stored values.
    int GetStoredInt() const { return m_intValue; }
    double GetStoredReal() const { return m_realValue; }
    bool IsIntegerMode() const { return m_mode == kInteger; }
    // The message waiting to be (or last) shown.
    const std::string& GetErrorText() const { return m_errorText; }

    int Validate() override;
    void StoreValue() override;

    // Formats the string-table text `id` into the error text and shows it
    // through the message sink after the current event; a missing string
    // queues nothing.
    template <class... Args>
    void PostError(unsigned id, const Args&... args);

    // The user dragged the slider to `position`: shown, marked modified; 1.
    Q_INVOKABLE virtual int SliderPosChanged(int position);
    // The slider closed: a modified text is committed; 1.
    Q_INVOKABLE int SliderEndTracking();
    // Shows the prepared error text (queued by PostError).
    Q_INVOKABLE void NumberEditError();

protected:
    void SetTextFromSlider(const QString& text);

private:
    enum Mode { kNotSet = 0, kInteger = 1, kReal = 2 };
    void QueueError(std::string text);
    void WriteStoredValue();

    int m_intValue = 0;
    int m_intMinimum = 0;
    int m_intMaximum = 2147483647;
    int m_precision = 1;
    double m_realValue = 0.0;
    double m_realMinimum = 0.0;
    double m_realMaximum = 100.0;
    int m_mode = kNotSet;
    bool m_allowEmpty = false;
    std::string m_errorText;
};

class CLineWidthEdit : public CNumberEdit {
    Q_OBJECT
public:
    explicit CLineWidthEdit(QWidget* parent = nullptr);
    // The slider starts at the width times 4 (0 for no number or below 0).
    Q_INVOKABLE int SliderPosInit();
    // The text is position / 4 with at most two decimals.
    Q_INVOKABLE int SliderPosChanged(int position) override;
};

// The text of the dialog's child whose object name is the id, read as C
// strtod does in the C locale; `ok` as ParseRealText gives it. 0.0 with ok
// false when there is no such child.
double GetDlgItemDouble(const QWidget* dialog, int id, bool* ok = nullptr);
// Writes the value with `decimals` decimals into that child, trailing zeros
// trimmed when asked.
void SetDlgItemReal(QWidget* dialog, int id, double value, int decimals, bool trimZeros);

#include "platform/string_table.h"

template <class... Args>
void CNumberEdit::PostError(unsigned id, const Args&... args) {
    const char* format = LoadStringText(id);
    if (!format) return;
    QueueError(FormatText(format, args...));
}

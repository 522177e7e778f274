#pragma once
// CNumberEdit: the numeric field of the program's pages and dialogs, the
// shared number edit (QuorvelPages) with the program's rules: its messages
// come from the string table and are shown through the program's message
// sink. CLineWidthEdit: the line width field, whose slider moves in quarter
// steps.
//
// Number texts are written in the C locale ("0.5" under any locale), never
// with the user's decimal comma; a real number typed with the user's own
// decimal mark is read as well (pagectl::FieldRealText).
#include "Tessel/ui/controls/smart_edit.h"

// A drop-down slider drives its buddy through the slots of the shared names
// (QuorvelPages/page_messages.h); an answer of 0 leaves the slider to its
// plain behaviour: it starts from the leading integer of the field's text
// and writes "%d" texts into it.
class CNumberEdit : public pagectl::CNumberEdit {
    Q_OBJECT
public:
    explicit CNumberEdit(QWidget* parent = nullptr);

protected:
    QString ErrorMessage(pagectl::NumberError error, const QString& text) const override;
    void ShowError(const QString& message) override;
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

// The text of the dialog's child whose object name is the id (or the
// dialog itself), read by the program's number rules; 0.0 with ok false
// when there is no such child.
inline double GetDlgItemDouble(const QWidget* dialog, int id, bool* ok = nullptr) {
    return pagectl::GetDlgItemReal(dialog, id, ok, true);
}
// Writes the value with `decimals` decimals into that child, trailing zeros
// trimmed when asked.
using pagectl::SetDlgItemReal;

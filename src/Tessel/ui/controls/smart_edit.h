#pragma once
// The program's committing edits: the shared CSmartEdit (QuorvelPages) made
// with the program's rules. It knows whether the user changed its text and
// commits that change on Enter and when it loses the focus: it validates
// the text, stores the value and emits commitNotify (the commit
// notification, code 1000). Pages apply a value on that notification, not
// on every keystroke. Text set by code never counts as a user change, and
// setting an equal text again keeps the caret and selection.
//
// CSmartComboBox: an editable combo box with such an edit; it keeps the
// last committed text and notifies when a committed text arrives from the
// edit, a list choice or closing the list. A drop-down list box (not
// editable) never notifies.
#include "QuorvelPages/page_controls.h"
#include "QuorvelPages/page_messages.h"

using CSmartEdit = pagectl::CSmartEdit;

// The rules every field of the program's windows is made with.
inline constexpr pagectl::SmartEditRules kProgramEditRules{
    .storeCodeText = true, .enterGoesOn = true, .focusBackLater = true, .digitNumbers = true};

class CSmartComboBox : public pagectl::CSmartComboBox {
    Q_OBJECT
public:
    // An editable box gets an edit with the program's rules (or `edit`,
    // which it then owns); a box made with editable false is a drop-down
    // list.
    explicit CSmartComboBox(bool editable = true, QWidget* parent = nullptr, CSmartEdit* edit = nullptr);
};

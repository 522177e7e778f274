/*
 * Gives an editable combo box an edit with the program's rules unless one is passed.
 */
#include "Tessel/ui/controls/smart_edit.h"

CSmartComboBox::CSmartComboBox(bool editable, QWidget* parent, CSmartEdit* edit)
    : pagectl::CSmartComboBox(editable, parent,
                              edit || !editable ? edit : new CSmartEdit(nullptr, kProgramEditRules)) {}

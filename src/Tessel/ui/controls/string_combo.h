#pragma once
// Combo boxes filled from the program's string table.

class QComboBox;

// Adds each newline-separated part of string `id` to the combo box, in
// order, empty parts included; nothing when the string is missing or empty.
void FillComboBoxFromStringId(QComboBox* box, unsigned id);

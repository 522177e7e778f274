/*
 * Appends string-table parts to a combo box, keeping whatever entries it already holds.
 */
#include "Tessel/ui/controls/string_combo.h"

#include <QComboBox>

#include "platform/string_table.h"

void FillComboBoxFromStringId(QComboBox* box, unsigned id) {
    if (!box) return;
    for (const std::string& item : LoadStringItems(id)) box->addItem(QString::fromStdString(item));
}

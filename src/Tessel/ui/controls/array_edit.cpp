/*
 * Keeps a list both as escaped text and as split strings, and shows it in the line edit.
 * SetArrayText refreshes all three together, and values edited in the dialog return through it.
 */
#include "Tessel/ui/controls/array_edit.h"

#include <QMouseEvent>

#include "Tessel/model/elements/component_element.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/core/edit_rules.h"

CArrayEdit::CArrayEdit(QWidget* parent) : QLineEdit(parent) { setObjectName(QStringLiteral("CArrayEdit")); }

void CArrayEdit::SetArrayText(const std::string& text) {
    m_listText = StripArrayBrackets(text);
    m_values = SplitEscapedList(m_listText);
    setText(QString::fromStdString(ArrayDisplayText(m_values)));
}

void CArrayEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    const CWindowServices* services = FindWindowServices(this);
    IParamValuesDialog* dialog = services ? services->paramValues : nullptr;
    if (!dialog) return;
    // The dialog works on a copy, so cancelling leaves the field as it was.
    std::vector<std::string> values = m_values;
    if (!dialog->EditValues(this, values)) return;
    SetArrayText(JoinEscapedList(values));
    emit valueChanged();
}

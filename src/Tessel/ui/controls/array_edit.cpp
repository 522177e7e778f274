#include "Tessel/ui/controls/array_edit.h"

#include <QMouseEvent>

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/ui/core/edit_rules.h"

namespace {

IParamValuesDialog* g_valuesDialog = nullptr;
[[maybe_unused]] const bool g_registered = RegisterInstallable("SetParamValuesDialog", [] { return g_valuesDialog == nullptr; });

}  // namespace

void SetParamValuesDialog(IParamValuesDialog* dialog) { g_valuesDialog = dialog; }
IParamValuesDialog* GetParamValuesDialog() { return g_valuesDialog; }

CArrayEdit::CArrayEdit(QWidget* parent) : QLineEdit(parent) { setObjectName(QStringLiteral("CArrayEdit")); }

void CArrayEdit::SetArrayText(const std::string& text) {
    m_listText = StripArrayBrackets(text);
    m_values = SplitEscapedList(m_listText);
    setText(QString::fromStdString(ArrayDisplayText(m_values)));
}

void CArrayEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (!g_valuesDialog) return;
    std::vector<std::string> values = m_values;
    if (!g_valuesDialog->EditValues(this, values)) return;
    SetArrayText(JoinEscapedList(values));
    emit valueChanged();
}

/*
 * Shows a label and an editor for each visible component parameter and writes all the values back
 * together. Rebuild chooses the instance, drops the old controls and has AddParamControl create
 * new ones; a change in an editor then leads to Apply, which reads every editor and executes one
 * command with the full list. The controls are kept in creation order and editors are found by
 * object name, the parameter's 1-based index, so both the order and the names matter to the other
 * methods. A flag keeps changes made during a rebuild from being applied as edits.
 */
#include "Tessel/ui/templates/component_param_page.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <cstdio>

#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/components/component_params_command.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/document/colors.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/ui/controls/array_edit.h"
#include "Tessel/ui/controls/color_combo.h"
#include "Tessel/ui/controls/smart_edit.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {

// Shared by all the labels, so that a search by parameter index finds the editor and not its
// caption.
constexpr int kLabelId = 0xFFFF;
constexpr int kRowTop = 20;
constexpr int kRowStep = 30;

// Gives null for a missing instance, a missing element or an element of another kind; Rebuild then
// shows no rows and Apply does nothing.
CComponentElement* ComponentOf(const CInstance* instance) {
    if (!instance || !instance->element || !instance->element->IsKindOf(ElementType::kComponents)) return nullptr;
    return dynamic_cast<CComponentElement*>(instance->element);
}

std::uint32_t DefaultColor() {
    // The mask keeps the three colour bytes of the stored integer; black is used until a default
    // has been saved.
    return static_cast<std::uint32_t>(GetAppProfile().GetProfileInt("Component", "Default Color", 0)) & 0xFFFFFF;
}

}  // namespace

bool IsColorParamInput(const std::string& input) { return input != "select" && input != "edit" && input != "prompt"; }

// The first two characters are dropped without being looked at: "0xFF8000" becomes "#FF8000" and
// then 0x000080FF, with red in the lowest byte.
std::uint32_t ParamValueToColor(const std::string& value) {
    return HtmlStringToColor("#" + (value.size() > 2 ? value.substr(2) : std::string()));
}

// The way back: 0x000080FF becomes "#ff8000" and then "0xff8000".
std::string ColorToParamValue(std::uint32_t colorRef) {
    std::string html = ColorToHtmlString(colorRef);
    if (!html.empty() && html[0] == '#') html = "0x" + html.substr(1);
    return html;
}

CEditComponentParamPage::CEditComponentParamPage(QWidget* parent) : CSkinPropertyPage(parent) {
    setObjectName(QStringLiteral("530"));
    // Undo and redo of a parameter edit fire "ModifyComponent": the page
    // shows the values again. Its own edits fire nothing.
    m_modifyListener = std::make_unique<CScopedSignalListener>("ModifyComponent", [this](std::intptr_t argument) {
        // The signal carries the instance pointer as an integer. It is only compared here, so
        // signals about other instances are ignored.
        if (reinterpret_cast<CInstance*>(argument) == m_instance) Rebuild(m_instance);
    });
    m_lockListener = std::make_unique<CScopedSignalListener>("LockObject", [this](std::intptr_t argument) {
        if (reinterpret_cast<CInstance*>(argument) == m_instance) UpdateLockState();
    });
}

CEditComponentParamPage::~CEditComponentParamPage() = default;

// Deletes the widgets at once, so pointers obtained from GetEditor or GetControls end here. It
// must not run inside a signal sent by one of these controls, which would destroy the sender
// during its own call.
void CEditComponentParamPage::ClearControls() {
    for (QWidget* control : m_controls) delete control;
    m_controls.clear();
}

QWidget* CEditComponentParamPage::GetEditor(int id) const {
    for (QWidget* control : m_controls)
        if (control->objectName() == QString::number(id)) return control;
    return nullptr;
}

void CEditComponentParamPage::Rebuild(CInstance* instance) {
    m_rebuilding = true;
    m_instance = instance ? instance : GetFirstSelectedInstance();
    ClearControls();
    if (CComponentElement* component = ComponentOf(m_instance)) {
        int row = 0;
        for (std::size_t i = 0; i < component->GetParamCount(); ++i) {
            const CComponentParam param = component->GetParam(i);
            // Rows count only visible parameters while ids count all of them. With a reserved
            // second parameter out of three, the rows are 0 and 1 but the ids are 1 and 3, which
            // is what lets Apply match editors to parameters.
            if (param.reserve != "1") AddParamControl(row++, int(i) + 1, param);
        }
    }
    UpdateScrollRange();
    // New widgets start out enabled, so the lock state has to be applied again after each rebuild.
    UpdateLockState();
    m_rebuilding = false;
}

void CEditComponentParamPage::AddParamControl(int row, int id, const CComponentParam& param) {
    QWidget* content = GetContent();
    const int top = kRowTop + kRowStep * row;
    auto* label = new QLabel(QString::fromStdString(param.name + ": "), content);
    label->setObjectName(QString::number(kLabelId));
    label->setGeometry(10, top, 100, 20);
    label->show();
    m_controls.push_back(label);
    QWidget* editor = nullptr;
    if (param.input == "select") {
        auto* combo = new QComboBox(content);
        std::size_t start = 0;
        const std::string& items = param.enumText;
        // Splits the choices at commas and skips empty pieces: "a,,b" gives two items. A trailing
        // comma leads to one last empty piece, and the loop ends there.
        while (start <= items.size()) {
            const std::size_t comma = items.find(',', start);
            const std::string piece = items.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!piece.empty()) combo->addItem(QString::fromStdString(piece));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        // Adding the first item selects it by itself, so the stored value is chosen explicitly,
        // before the signal is connected.
        combo->setCurrentIndex(combo->findText(QString::fromStdString(param.value)));
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_rebuilding) Apply();
        });
        editor = combo;
    } else if (param.input == "edit") {
        auto* edit = new CSmartEdit(content, kProgramEditRules);
        edit->setText(QString::fromStdString(param.value));
        edit->StoreValue();
        // The pattern accepts digits only, without sign or decimal point, and also an empty text.
        if (param.type == "number")
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        connect(edit, &CSmartEdit::commitNotify, this, [this] {
            if (!m_rebuilding) Apply();
        });
        editor = edit;
    } else if (param.input == "prompt") {
        auto* array = new CArrayEdit(content);
        array->setReadOnly(true);
        array->setToolTip(QStringLiteral("Double click to edit"));
        array->SetArrayText(param.value);
        connect(array, &CArrayEdit::valueChanged, this, [this] {
            if (!m_rebuilding) Apply();
        });
        editor = array;
    } else {
        auto* colors = new CColorComboBox(content);
        // One name per line; value() yields an empty name when the string has fewer lines than
        // expected.
        const QStringList names = QString::fromStdString(LoadStringId(480)).split(QLatin1Char('\n'));
        // Entry 0 is the saved default, which OnSaveDefaultColor relies on. The first match wins,
        // so a default of 0x0000FF is selected at entry 0 rather than at entry 1. A value matching
        // none of the six, such as 0x123456, becomes the seventh entry and is selected there.
        const std::uint32_t presets[] = {DefaultColor(), 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF};
        const std::uint32_t value = ParamValueToColor(param.value);
        int selected = -1;
        for (int i = 0; i < 6; ++i) {
            colors->AddColor(names.value(i).toStdString(), presets[i]);
            if (selected < 0 && presets[i] == value) selected = i;
        }
        colors->AddColor(names.value(6).toStdString(), selected < 0 ? value : 0x000000);
        colors->setCurrentIndex(selected < 0 ? 6 : selected);
        colors->setGeometry(110, top, 95, 20);
        connect(colors, &CColorComboBox::valueChanged, this, [this] {
            if (!m_rebuilding) Apply();
        });
        editor = colors;
        auto* save = new QPushButton(QString::fromStdString(LoadStringId(479)), content);
        save->setObjectName(QString::number(kSaveDefaultId));
        save->setGeometry(215, top - 1, 105, 22);
        connect(save, &QPushButton::clicked, this, &CEditComponentParamPage::OnSaveDefaultColor);
        // The editor must be stored directly before its button, because OnSaveDefaultColor looks
        // one place back. This branch returns early to keep its narrower editor from being resized
        // below.
        editor->setObjectName(QString::number(id));
        editor->show();
        m_controls.push_back(editor);
        save->show();
        m_controls.push_back(save);
        return;
    }
    editor->setObjectName(QString::number(id));
    editor->setGeometry(110, top, 210, 20);
    editor->show();
    m_controls.push_back(editor);
}

// Collects a value for every parameter, hidden ones included, so that list positions agree with
// parameter positions. A parameter without an editor keeps its present value.
void CEditComponentParamPage::Apply() {
    CComponentElement* component = ComponentOf(m_instance);
    if (!component) return;
    std::vector<std::string> values;
    for (std::size_t i = 0; i < component->GetParamCount(); ++i) {
        const CComponentParam param = component->GetParam(i);
        QWidget* editor = param.reserve == "1" ? nullptr : GetEditor(int(i) + 1);
        if (!editor) {
            values.push_back(param.value);
        } else if (auto* colors = qobject_cast<CColorComboBox*>(editor)) {
            values.push_back(ColorToParamValue(colors->GetSelectedColor()));
        } else if (auto* array = qobject_cast<CArrayEdit*>(editor)) {
            values.push_back(array->GetListText());
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            values.push_back(combo->currentText().toStdString());
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            values.push_back(edit->text().toStdString());
        } else {
            values.push_back(param.value);
        }
    }
    GetStageEditor().GetCommandManager().Execute(std::make_unique<CSetComponentParamsCommand>(m_instance, values));
}

void CEditComponentParamPage::OnSaveDefaultColor() {
    // The chooser is the editor just before this button.
    auto* button = qobject_cast<QWidget*>(sender());
    CColorComboBox* colors = nullptr;
    // Starts at 1 because the chooser sits at i - 1. When called directly rather than by a click
    // there is no sender; any save button then matches by name, and the last one wins.
    for (std::size_t i = 1; i < m_controls.size(); ++i)
        if (m_controls[i] == button || (!button && m_controls[i]->objectName() == QString::number(kSaveDefaultId)))
            colors = qobject_cast<CColorComboBox*>(m_controls[i - 1]);
    if (!colors) return;
    const std::uint32_t color = colors->GetSelectedColor();
    GetAppProfile().WriteProfileInt("Component", "Default Color", int(color));
    // Only this chooser's first entry changes now; those of other rows take the new default at the
    // next rebuild.
    colors->SetItemColor(0, color);
}

void CEditComponentParamPage::UpdateLockState() {
    // Without an instance the controls are disabled as well.
    const bool enabled = m_instance && !m_instance->locked;
    for (QWidget* control : m_controls) control->setEnabled(enabled);
}

int CEditComponentParamPage::GetPageHeight() const {
    if (m_controls.empty()) return 10;
    // bottom() is the last pixel inside the control, hence the 1; the final 10 is a margin.
    // Unscrolled, a plain editor in row 2 starts at 20 + 2 * 30 = 80 and ends at 99, so the height
    // is 110.
    return m_controls.back()->geometry().bottom() + 1 + GetScrollPosition() + 10;
}

void RegisterComponentParamPage() {
    RegisterPropertyPageFactory(CEditComponentParamPage::kTemplateId, [](QWidget* parent) {
        auto* page = new CEditComponentParamPage(parent);
        return page;
    });
}

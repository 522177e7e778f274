/*
 * Builds a settings page from one row of the page table and moves its integer parameters between
 * the parameter set and the Qt controls. OnInitDialog creates the controls with Build, then sends
 * each value, or its default, through Fill; OnPageApply takes the values back through Read and
 * stores them under the same keys. The fields, m_values and m_controls share one index, so they
 * must keep the same length and order. OnPageDeactivate validates the listed number edits and
 * writes no parameter. At the end, a class object is chosen by CLSID from factories instantiated
 * by row number.
 */
#include "Velmora1/pages/pack_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include <array>
#include <utility>

#include "Velmora1/frame.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"

namespace {

// A text of the page tables in the user's language.
QString Text(std::string_view text) {
    return QString::fromStdString(TranslatePackText("Velmora1", std::string(text).c_str()));
}
QString Tr(const char* text) { return Text(text); }
QString Id(int id) { return QString::number(id); }

// The result is empty when the object is null or lacks the interface. Callers must test it before
// use: OnInitDialog then leaves the controls unfilled, and OnPageApply returns false.
ComPtr<ITSL_Parameters> ParametersOf(IUnknown* object) {
    ComPtr<ITSL_Parameters> parameters;
    if (object) object->QueryInterface(ITSL_Parameters::iid, parameters.ReceiveVoid());
    return parameters;
}

int ListId(PageFieldKind kind) {
    switch (kind) {
    case PageFieldKind::kOrder:
    case PageFieldKind::kOrderNarrow: return 258;
    case PageFieldKind::kRotation: return 260;
    case PageFieldKind::kMoveDirection: return 259;
    case PageFieldKind::kFixedPoint: return 4014;
    default: return 0;
    }
}

// QT_TRANSLATE_NOOP only marks the literal for extraction; the translation happens when Build
// passes the result through Text. The ampersand makes a shortcut letter, which reaches the list
// because Build sets it as the label's buddy.
std::string_view ListLabel(PageFieldKind kind) {
    switch (kind) {
    case PageFieldKind::kOrder:
    case PageFieldKind::kOrderNarrow:
        return QT_TRANSLATE_NOOP("Velmora1", "&Order:");
    case PageFieldKind::kRotation:
        return QT_TRANSLATE_NOOP("Velmora1", "&Rotation:");
    case PageFieldKind::kMoveDirection:
        return QT_TRANSLATE_NOOP("Velmora1", "&Direction:");
    case PageFieldKind::kFixedPoint:
        return QT_TRANSLATE_NOOP("Velmora1", "&Fixed point:");
    default: return {};
    }
}

}  // namespace

QImage DegreeBitmap() {
    // Bitmap 4389: a small ring on the transparent magenta.
    static const char* const kRows[] = {".XXX.", "X...X", "X...X", "X...X", ".XXX."};
    QImage bitmap(5, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) bitmap.setPixel(x, y, kRows[y][x] == 'X' ? qRgb(0, 0, 0) : qRgb(255, 0, 255));
    return bitmap;
}

// m_info is a reference, so the table row must outlive the page. No widget exists yet: m_controls
// holds null pointers for each field, and m_values starts with the defaults.
CPackPage::CPackPage(ModuleCount* module, const PageInfo& info)
    : CTSL_PropertyPage(module, TranslatePackText("Velmora1", std::string(kPageCaption).c_str()),
                        DialogUnitsToPixels(info.widthDlu, info.heightDlu)),
      m_info(info),
      m_controls(info.fields.size()) {
    for (const auto& field : info.fields) m_values.push_back(field.defaultValue);
}

// Each field fills one grid row, except the interval, which adds a second row for its end captions
// and so advances row twice. Only the pointers that suit the field's kind are set in its Controls
// entry; Fill and Read switch on the same kind and so use no others.
void CPackPage::Build() {
    QWidget* page = GetWindow();
    page->setFont(QFont(QStringLiteral("SimSun"), 9));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(11, 11, 11, 11);
    int row = 0;
    for (std::size_t i = 0; i < m_info.fields.size(); ++i) {
        const PageField& field = m_info.fields[i];
        Controls& controls = m_controls[i];
        switch (field.kind) {
        case PageFieldKind::kInterval: {
            auto* label = new QLabel(Tr(QT_TRANSLATE_NOOP("Velmora1", "&Interval:")), page);
            auto* slider = new QSlider(Qt::Horizontal, page);
            slider->setObjectName(Id(257));
            slider->setRange(0, 4);
            slider->setTickPosition(QSlider::TicksBelow);
            slider->setTickInterval(1);
            slider->setPageStep(1);
            label->setBuddy(slider);
            grid->addWidget(label, row, 0);
            grid->addWidget(slider, row, 1, 1, 3);
            ++row;
            auto* ends = new QHBoxLayout;
            ends->addWidget(new QLabel(Tr(QT_TRANSLATE_NOOP("Velmora1", "Short")), page));
            ends->addStretch();
            ends->addWidget(new QLabel(Tr(QT_TRANSLATE_NOOP("Velmora1", "Long")), page));
            grid->addLayout(ends, row, 1, 1, 3);
            controls.slider = slider;
            break;
        }
        case PageFieldKind::kOrder:
        case PageFieldKind::kOrderNarrow:
        case PageFieldKind::kRotation:
        case PageFieldKind::kMoveDirection:
        case PageFieldKind::kFixedPoint: {
            auto* label = new QLabel(Text(ListLabel(field.kind)), page);
            auto* list = new QComboBox(page);
            list->setObjectName(Id(ListId(field.kind)));
            for (std::string_view item : FieldListItems(field.kind)) list->addItem(Text(item));
            // Adding the first item to an empty combo box selects it. Resetting the index to -1
            // keeps the list blank until Fill chooses a position, which matters when there is no
            // parameter set.
            list->setCurrentIndex(-1);
            label->setBuddy(list);
            grid->addWidget(label, row, 0);
            grid->addWidget(list, row, 1, 1, 3);
            controls.list = list;
            break;
        }
        case PageFieldKind::kNumber: {
            const NumberSpec& spec = field.number;
            auto* label = new QLabel(Text(spec.label), page);
            if (spec.labelId) label->setObjectName(Id(spec.labelId));
            auto* edit = new pagectl::CNumberEdit(page);
            edit->setObjectName(Id(spec.editId));
            edit->SetDigitsOnly(spec.digits);
            label->setBuddy(edit);
            grid->addWidget(label, row, 0);
            grid->addWidget(edit, row, 1);
            if (spec.helper == NumberHelper::kSpin) {
                auto* spin = new pagectl::CSpinButtons(page, edit);
                spin->setObjectName(Id(spec.helperId));
                spin->SetRange(spec.helperMin, spec.helperMax);
                spin->SetAccel(spec.accel1, spec.accel3);
                grid->addWidget(spin, row, 2);
            } else if (spec.helper == NumberHelper::kDrop) {
                auto* drop = new pagectl::CDropSliderButton(page);
                drop->setObjectName(Id(spec.helperId));
                drop->SetRaisedEdge(true);
                drop->SetRange(spec.helperMin, spec.helperMax);
                drop->SetBuddy(edit);
                grid->addWidget(drop, row, 2);
            }
            if (spec.degree) {
                auto* degree = new pagectl::CStaticBitmap(page);
                degree->setObjectName(Id(281));
                degree->SetBitmap(DegreeBitmap());
                degree->setFixedSize(12, 12);
                grid->addWidget(degree, row, 3);
            } else if (!spec.suffix.empty()) {
                grid->addWidget(
                    new QLabel(QString::fromUtf8(spec.suffix.data(), static_cast<qsizetype>(spec.suffix.size())), page),
                    row, 3);
            }
            controls.edit = edit;
            break;
        }
        case PageFieldKind::kCheck: {
            auto* check = new QCheckBox(Text(field.label), page);
            check->setObjectName(Id(field.controlId));
            grid->addWidget(check, row, 0, 1, 4);
            controls.check = check;
            break;
        }
        case PageFieldKind::kRadioPair: {
            auto* label = new QLabel(Tr(QT_TRANSLATE_NOOP("Velmora1", "Angle:")), page);
            label->setObjectName(Id(280));
            auto* first = new QRadioButton(Text(field.label), page);
            auto* second = new QRadioButton(Text(field.label2), page);
            first->setObjectName(Id(field.controlId));
            second->setObjectName(Id(field.controlId + 1));
            // The group makes these two buttons exclude each other and nothing else, so a second
            // pair under the same parent would stay independent.
            auto* group = new QButtonGroup(page);
            group->addButton(first);
            group->addButton(second);
            grid->addWidget(label, row, 0);
            grid->addWidget(first, row, 1);
            grid->addWidget(second, row, 2, 1, 2);
            controls.first = first;
            controls.second = second;
            break;
        }
        }
        ++row;
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);
}

void CPackPage::Fill(std::size_t i, int value) {
    const PageField& field = m_info.fields[i];
    const Controls& controls = m_controls[i];
    const int shown = FieldControlFromValue(field, value);
    // A number field records the clamped value it displays; the other kinds record the parameter
    // as it was read, which can differ from the position shown.
    m_values[i] = field.kind == PageFieldKind::kNumber ? shown : value;
    switch (field.kind) {
    case PageFieldKind::kInterval: controls.slider->setValue(shown); break;
    case PageFieldKind::kOrder:
    case PageFieldKind::kOrderNarrow:
    case PageFieldKind::kRotation:
    case PageFieldKind::kMoveDirection:
    case PageFieldKind::kFixedPoint: controls.list->setCurrentIndex(shown); break;
    case PageFieldKind::kNumber:
        controls.edit->SetIntRange(field.number.fieldMin, field.number.fieldMax, shown, false, true);
        controls.edit->setText(QString::number(shown));
        controls.edit->StoreValue();
        break;
    case PageFieldKind::kCheck: controls.check->setChecked(value != 0); break;
    case PageFieldKind::kRadioPair: (shown == 0 ? controls.first : controls.second)->setChecked(true); break;
    }
}

// Counterpart of Fill: maps a control's state back to a parameter value. Build must have run,
// since the control pointers are dereferenced without a test. A number comes straight from the
// edit and does not pass through FieldValueFromControl.
int CPackPage::Read(std::size_t i) const {
    const PageField& field = m_info.fields[i];
    const Controls& controls = m_controls[i];
    switch (field.kind) {
    case PageFieldKind::kInterval: return FieldValueFromControl(field, controls.slider->value());
    case PageFieldKind::kOrder:
    case PageFieldKind::kOrderNarrow:
    case PageFieldKind::kRotation:
    case PageFieldKind::kMoveDirection:
    // A list with nothing selected reports -1; raising it to 0 makes it read as the first item, so
    // no negative position reaches the mapping.
    case PageFieldKind::kFixedPoint: return FieldValueFromControl(field, std::max(0, controls.list->currentIndex()));
    case PageFieldKind::kNumber: return controls.edit->GetIntValue();
    case PageFieldKind::kCheck: return FieldValueFromControl(field, controls.check->isChecked() ? 1 : 0);
    // Only the first button is tested, so the pair reads as 1 whenever the first is unchecked.
    case PageFieldKind::kRadioPair: return controls.first->isChecked() ? 0 : 1;
    }
    return 0;
}

bool CPackPage::OnInitDialog() {
    Build();
    ComPtr<ITSL_Parameters> parameters = ParametersOf(GetPageParameters());
    // Without a parameter set the controls stay empty and OK fails.
    if (!parameters) return true;
    for (std::size_t i = 0; i < m_info.fields.size(); ++i) {
        const PageField& field = m_info.fields[i];
        int value = field.defaultValue;
        const std::string key(field.key);
        GetIntParameter(parameters.Get(), key.c_str(), &value);  // an unreadable value keeps the default
        Fill(i, value);
    }
    return true;
}

// Walks m_info.checked rather than the fields, because that order decides which wrong number the
// user is sent to first. A key whose field has no edit is passed over. On failure the text is
// selected so that typing replaces it.
bool CPackPage::OnPageDeactivate() {
    for (std::string_view key : m_info.checked) {
        for (std::size_t i = 0; i < m_info.fields.size(); ++i) {
            if (m_info.fields[i].key != key || !m_controls[i].edit) continue;
            if (!m_controls[i].edit->Validate()) {
                m_controls[i].edit->setFocus();
                m_controls[i].edit->selectAll();
                return false;
            }
        }
    }
    return true;
}

// Reads and writes field by field with no validation of its own; m_values takes the new value
// before the write. The return value tells only whether a parameter set was there.
bool CPackPage::OnPageApply() {
    ComPtr<ITSL_Parameters> parameters = ParametersOf(GetPageParameters());
    if (!parameters) return false;
    for (std::size_t i = 0; i < m_info.fields.size(); ++i) {
        m_values[i] = Read(i);
        CComVariant value;
        value.vt = VT_I4;
        value.lVal = m_values[i];
        CComBSTR name{std::string(m_info.fields[i].key)};
        parameters->SetValue(name.Get(), value);  // the result is not checked
    }
    return true;
}

namespace {

// Each row number gives a distinct page class and so a separate function. They share one
// signature, which lets them sit in an array and be picked by a run-time index.
template <std::size_t Row>
HRESULT MakeFactory(ModuleCount* module, REFIID riid, void** object) {
    return CreateComObject<ClassFactory<CPackPageOf<Row>>>(module, riid, object);
}

using FactoryMaker = HRESULT (*)(ModuleCount*, REFIID, void**);

template <std::size_t... Rows>
constexpr std::array<FactoryMaker, sizeof...(Rows)> MakeFactories(std::index_sequence<Rows...>) {
    // The pack expands in ascending order, starting with row 0, so an array index equals the table
    // row.
    return {&MakeFactory<Rows>...};
}

// The factories, in the order of the page table.
constexpr auto kFactories = MakeFactories(std::make_index_sequence<22>());

}  // namespace

HRESULT GetPageClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    const auto& table = GetPageTable();
    // The position of the matching CLSID selects the factory, so table and array must keep the
    // same order. The second bound stops at the 22 factories: a row added to the table needs a
    // longer index sequence before its page can be created.
    for (std::size_t row = 0; row < table.size() && row < kFactories.size(); ++row)
        if (table[row].clsid == clsid) return kFactories[row](module, riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

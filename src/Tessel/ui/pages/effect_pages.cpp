/*
 * Builds two property pages for effects, one for text style and playback and one for the preview
 * text, and runs the modal sheet that edits a parameter set with them. On the style page the
 * controls feed m_values and m_fill; enabling, visibility and preview are derived from those, and
 * applying writes them to the set under the "Common." keys. The sheet edits a copy, which goes
 * back to the caller's set only after acceptance and a real change. Pages are created by class id,
 * so RegisterEffectPageFactories has to run before these two can be shown.
 */
#include "Tessel/ui/pages/effect_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

#include "Tessel/editor/shape_styles.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/effects/text_style.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/colors.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/swf/render/render_paint.h"
#include "Tessel/ui/controls/drop_slider.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/drawing/color_controls.h"
#include "Tessel/ui/drawing/drawing.h"
#include "Tessel/ui/drawing/gradient_fill_editor.h"
#include "Tessel/ui/drawing/static_previews.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/string_table.h"

namespace {

// String table ids of the page titles, looked up when a page is constructed.
constexpr unsigned kCommonTitle = 208;
constexpr unsigned kOptionsTitle = 373;
const char* const kDefaultPreviewText = "Vandrel Tavisto";

// The returned pointer is borrowed: the holder owns the reference, so it is valid only while the
// holder lives and is not reset. Null when there is no object or it lacks the interface.
ITSL_Parameters* QueryParameters(IUnknown* object, ComPtr<ITSL_Parameters>& holder) {
    holder.Reset();
    if (object) object->QueryInterface(ITSL_Parameters::iid, holder.ReceiveVoid());
    return holder.Get();
}

// The parameters must not be null here; callers test that once before a run of writes. The key's
// BSTR is freed on return.
void SetValue(ITSL_Parameters* parameters, const char* key, const VARIANT& value) {
    CComBSTR name(key);
    parameters->SetValue(name.Get(), value);
}
// The three typed setters fix the variant type a value is stored with: VT_I4 for switches and the
// angle, VT_R4 for widths, VT_UI4 for colours with alpha.
void SetI4(ITSL_Parameters* parameters, const char* key, std::int32_t value) {
    CComVariant v(static_cast<LONG>(value));
    SetValue(parameters, key, v);
}
void SetR4(ITSL_Parameters* parameters, const char* key, float value) {
    CComVariant v;
    v.vt = VT_R4;
    v.fltVal = value;
    SetValue(parameters, key, v);
}
// Unsigned because the alpha sits in the top byte: an opaque colour such as 0xFF0000FF would be
// negative as a signed value.
void SetUI4(ITSL_Parameters* parameters, const char* key, std::uint32_t value) {
    CComVariant v;
    v.vt = VT_UI4;
    v.ulVal = value;
    SetValue(parameters, key, v);
}

// Red in the lowest byte, alpha left out: red 255, green 128, blue 0 gives 0x0080FF.
std::uint32_t ColorRefOf(const CRGBA& c) { return std::uint32_t(c.r) | (std::uint32_t(c.g) << 8) | (std::uint32_t(c.b) << 16); }

// The dialog-unit size of the pages' templates in pixels (6 by 12 pixel
// units at the pages' font size).
SIZE PagePixels(int widthDlu, int heightDlu) {
    // Integer arithmetic drops fractions: 268 by 203 units become 402 by 329 pixels.
    SIZE size;
    size.cx = widthDlu * 6 / 4;
    size.cy = heightDlu * 13 / 8;
    return size;
}

// The combo index of a fill: None for none or a transparent solid fill.
int FillIndexOf(const CFillStyle* fill) {
    // The result doubles as the index in m_fillCombo, so the order of the combo's items must stay
    // None, Solid, Linear, Radial. Any other fill type shows as None.
    if (!fill) return 0;
    switch (fill->type) {
    case CFillStyle::kSolid: return fill->color.a == 0 ? 0 : 1;
    case CFillStyle::kLinearGradient: return 2;
    case CFillStyle::kRadialGradient: return 3;
    default: return 0;
    }
}

}  // namespace

// Everything depends on breaking apart; the value controls need their own check box as well. With
// breakApart 1 and textBorder 0 the border box can be ticked, but its width and colour stay
// disabled.
CommonPageEnabling GetCommonPageEnabling(const CommonEffectValues& values) {
    CommonPageEnabling e;
    const bool apart = values.breakApart != 0;
    e.border = apart;
    e.borderValues = apart && values.textBorder != 0;
    e.shadowValues = apart && values.addShadow != 0;
    e.fillSection = apart && values.customFill != 0;
    e.saveStyle = apart;
    return e;
}

// Takes the fill combo's index. 1 shows the colour controls, 2 adds the gradient and the angle, 3
// the gradient without the angle; 0 or an unknown index hides them all.
CommonFillVisibility GetCommonFillVisibility(int style) {
    CommonFillVisibility v;
    v.color = style >= 1 && style <= 3;
    v.gradient = style == 2 || style == 3;
    v.angle = style == 2;
    return v;
}

// Rounds to the nearest percent: 127 gives (12700 + 127) / 255 = 50. Input outside 0 to 255 is
// clamped first.
int AlphaToPercent(int alpha) { return (std::clamp(alpha, 0, 255) * 100 + 127) / 255; }
// Rounds down, 50 giving 127. AlphaToPercent turns that back into 50, and the same holds for each
// whole percent, so repeated conversion does not drift.
int PercentToAlpha(int percent) { return std::clamp(percent, 0, 100) * 255 / 100; }

// --- CPageCommon --------------------------------------------------------------

CPageCommon::CPageCommon(ModuleCount* module)
    : CTSL_PropertyPage(module, LoadStringId(kCommonTitle), PagePixels(268, 203)) {
    // Fixed once per page, so loading and saving presets use the same file.
    m_styleFile = GetTextStylePath().string();
}

CPageCommon::~CPageCommon() = default;

// The reference is kept in m_parametersHolder. Each call queries again and releases the earlier
// one, so a pointer from a previous call should not be kept.
ITSL_Parameters* CPageCommon::Parameters() {
    return QueryParameters(GetPageParameters(), m_parametersHolder);
}

// Null for an index out of range, and for every index until OnInitDialog has made the buttons.
CTextStyleButton* CPageCommon::PresetButton(int index) const {
    return index >= 0 && index < static_cast<int>(m_presets.size()) ? m_presets[static_cast<size_t>(index)] : nullptr;
}
QWidget* CPageCommon::AngleLabel() const { return m_angleLabel; }

// Runs in four stages whose order matters: make the controls, read the set into m_values and the
// fill, connect the handlers, then show the values. The fill is loaded into controls that must
// exist by then, and the final calls derive everything from the loaded state.
bool CPageCommon::OnInitDialog() {
    QWidget* page = GetWindow();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);

    m_breakApart = new QCheckBox(QObject::tr("&Break apart Text and Group"), page);
    m_breakApart->setObjectName(QStringLiteral("check3008"));
    layout->addWidget(m_breakApart);

    auto* text = new QGroupBox(page);
    auto* grid = new QGridLayout(text);
    m_border = new QCheckBox(QObject::tr("Add b&order"), text);
    m_border->setObjectName(QStringLiteral("check3009"));
    m_borderWidth = new CLineWidthEdit(text);
    m_borderWidth->setObjectName(QStringLiteral("edit3010"));
    m_borderWidth->SetRealRange(2, 0.0, 10.0, 1.0, false, true);
    m_borderSlider = new CDropSliderButton(text);
    m_borderSlider->setObjectName(QStringLiteral("slider3012"));
    m_borderSlider->SetRange(0, 40);
    // As the slider's buddy, the edit follows the drag and holds the value; the page reads the
    // edit and never the slider.
    m_borderSlider->SetBuddy(m_borderWidth);
    m_borderColor = new CColorButton(text);
    m_borderColor->setObjectName(QStringLiteral("color1168"));
    m_borderColor->setFixedSize(24, 20);
    m_borderColor->setAccessibleName(QObject::tr("Border Color"));
    grid->addWidget(m_border, 0, 0);
    auto* borderBox = new QHBoxLayout;
    borderBox->setSpacing(0);
    borderBox->addWidget(m_borderWidth);
    borderBox->addWidget(m_borderSlider);
    grid->addLayout(borderBox, 0, 1);
    grid->addWidget(m_borderColor, 0, 2);
    m_shadow = new QCheckBox(QObject::tr("Add shado&w"), text);
    m_shadow->setObjectName(QStringLiteral("check3016"));
    m_shadowSize = new CLineWidthEdit(text);
    m_shadowSize->setObjectName(QStringLiteral("edit3011"));
    m_shadowSize->SetRealRange(2, 0.0, 10.0, 1.0, false, true);
    m_shadowSlider = new CDropSliderButton(text);
    m_shadowSlider->setObjectName(QStringLiteral("slider1289"));
    m_shadowSlider->SetRange(0, 40);
    m_shadowSlider->SetBuddy(m_shadowSize);
    m_shadowColor = new CColorButton(text);
    m_shadowColor->setObjectName(QStringLiteral("color1170"));
    m_shadowColor->setFixedSize(24, 20);
    m_shadowColor->setAccessibleName(QObject::tr("Shadow Color"));
    grid->addWidget(m_shadow, 1, 0);
    auto* shadowBox = new QHBoxLayout;
    shadowBox->setSpacing(0);
    shadowBox->addWidget(m_shadowSize);
    shadowBox->addWidget(m_shadowSlider);
    grid->addLayout(shadowBox, 1, 1);
    grid->addWidget(m_shadowColor, 1, 2);
    m_customFill = new QCheckBox(QObject::tr("Custom &fill"), text);
    m_customFill->setObjectName(QStringLiteral("check3013"));
    m_fillCombo = new QComboBox(text);
    m_fillCombo->setObjectName(QStringLiteral("combo1165"));
    // The item order is the index used by FillIndexOf, GetCommonFillVisibility and RebuildFill.
    m_fillCombo->addItems({QObject::tr("None"), QObject::tr("Solid"), QObject::tr("Linear Gradient"),
                           QObject::tr("Radial Gradient")});
    m_fillColorButton = new CColorButton(text);
    m_fillColorButton->setObjectName(QStringLiteral("color1169"));
    m_fillColorButton->setFixedSize(24, 20);
    m_fillColorButton->setAccessibleName(QObject::tr("Fill Color"));
    grid->addWidget(m_customFill, 2, 0);
    grid->addWidget(m_fillCombo, 2, 1);
    grid->addWidget(m_fillColorButton, 2, 2);
    m_individually = new QCheckBox(QObject::tr("Fill letters &individually"), text);
    m_individually->setObjectName(QStringLiteral("check3015"));
    m_angleLabel = new QLabel(QObject::tr("&Angle:"), text);
    m_angleLabel->setObjectName(QStringLiteral("label1513"));
    m_angle = new CNumberEdit(text);
    m_angle->setObjectName(QStringLiteral("edit3014"));
    // The bounds 0 and 359 recur in the slider below, in the clamps on loading a set or a preset
    // and in the check in DoDataExchange; change them together.
    m_angle->SetIntRange(0, 359, 90, false, false);
    m_angle->setMaximumWidth(48);
    m_angleSlider = new CDropSliderButton(text);
    m_angleSlider->setObjectName(QStringLiteral("slider1287"));
    m_angleSlider->SetRange(0, 359);
    m_angleSlider->SetBuddy(m_angle);
    // Lets the label's Alt+A mnemonic move the focus to the edit.
    m_angleLabel->setBuddy(m_angle);
    grid->addWidget(m_individually, 3, 0, 1, 2);
    auto* angleBox = new QHBoxLayout;
    angleBox->setSpacing(0);
    angleBox->addWidget(m_angleLabel);
    angleBox->addSpacing(4);
    angleBox->addWidget(m_angle);
    m_degree = new CStaticBitmap(text);
    m_degree->setObjectName(QStringLiteral("bitmap1196"));
    m_degree->SetImage(LoadPicture(QStringLiteral("degree")));
    angleBox->addWidget(m_degree, 0, Qt::AlignTop);
    angleBox->addWidget(m_angleSlider);
    angleBox->addStretch(1);
    grid->addLayout(angleBox, 3, 2, 1, 2);
    // The gradient's stops, and the square and hue bar of the fill colour.
    m_gradient = new CStaticLinearGradientFill(text);
    m_gradient->setObjectName(QStringLiteral("gradient1180"));
    m_gradient->setToolTip(QObject::tr("Click to add Gradient Pointer. Drag pointer out to remove."));
    m_gradient->setFixedHeight(24);
    grid->addWidget(m_gradient, 4, 0, 1, 3);
    m_satVal = new CSatValPicker(text);
    m_satVal->setObjectName(QStringLiteral("satval1003"));
    m_satVal->setAccessibleName(QObject::tr("Saturation"));
    m_satVal->setFixedSize(64, 64);
    m_hue = new CHueSlider(text);
    m_hue->setObjectName(QStringLiteral("hue1002"));
    m_hue->setAccessibleName(QObject::tr("Hue"));
    // Upright, to stand beside the square at the same height of 64.
    m_hue->SetHorizontal(false);
    m_hue->setFixedSize(12, 64);
    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(4);
    pickers->addWidget(m_satVal);
    pickers->addWidget(m_hue);
    pickers->addStretch(1);
    grid->addLayout(pickers, 4, 3, 2, 1);
    m_previewControl = new CStaticShapePreview(text);
    m_previewControl->setObjectName(QStringLiteral("preview1512"));
    m_previewControl->setMinimumSize(80, 60);
    m_previewControl->SetBackground(page->palette().color(QPalette::Base));
    grid->addWidget(m_previewControl, 0, 3, 3, 1);
    layout->addWidget(text);

    auto* presets = new QHBoxLayout;
    // A button's place in this list is its slot number, which PresetButton and LoadPresets rely
    // on.
    m_presets.clear();
    for (int i = 0; i < kTextStyleSlots; ++i) {
        auto* button = new CTextStyleButton(page);
        // The first slot is named preset1171, the next preset1172 and so on.
        button->setObjectName(QStringLiteral("preset%1").arg(1171 + i));
        button->setFixedSize(32, 32);
        button->SetSlot(i);
        // Without this policy Qt would not emit customContextMenuRequested.
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        // The page window is the context object of this and the later connections, so Qt drops
        // them when the window is destroyed.
        QObject::connect(button, &QAbstractButton::clicked, page, [this, i] { ApplyPreset(i); });
        QObject::connect(button, &QWidget::customContextMenuRequested, page, [this, i, button](const QPoint&) {
            m_menuPreset = i;
            QMenu menu;
            QAction* apply = menu.addAction(QObject::tr("Apply Style"));
            QAction* save = menu.addAction(QObject::tr("Save Style"));
            // A style can be saved only while text is broken apart; SavePreset tests the same
            // condition on m_values.
            save->setEnabled(m_breakApart->isChecked());
            // The menu runs its own event loop, and the button looks pressed until it returns. The
            // menu opens at the button's lower right corner, wherever the pointer was.
            button->setDown(true);
            QAction* chosen = menu.exec(button->mapToGlobal(QPoint(button->width(), button->height())));
            button->setDown(false);
            // A dismissed menu returns null, which matches neither action.
            if (chosen == apply) ApplyPreset(m_menuPreset);
            else if (chosen == save) SavePreset(m_menuPreset);
        });
        presets->addWidget(button);
        m_presets.push_back(button);
    }
    presets->addStretch(1);
    layout->addLayout(presets);

    m_autoPlay = new QCheckBox(QObject::tr("Auto &play"), page);
    m_autoPlay->setObjectName(QStringLiteral("check1475"));
    m_loop = new QCheckBox(QObject::tr("&Loop"), page);
    m_loop->setObjectName(QStringLiteral("check1227"));
    auto* play = new QHBoxLayout;
    play->addWidget(m_autoPlay);
    play->addWidget(m_loop);
    play->addStretch(1);
    layout->addLayout(play);
    layout->addStretch(1);

    // The values: defaults, then what the set holds.
    m_values = CommonEffectValues{};
    // Black and fully opaque: the colour a page without a stored fill starts from when the user
    // picks Solid.
    m_fillColor = 0;
    m_fillAlphaPercent = 100;
    if (ITSL_Parameters* parameters = Parameters()) {
        GetParameterInt(parameters, "Common.BreakApart", &m_values.breakApart);
        GetParameterInt(parameters, "Common.TextBorder", &m_values.textBorder);
        GetParameterFloat(parameters, "Common.BorderWidth", &m_values.borderWidth);
        GetParameterUInt(parameters, "Common.BorderColor", &m_values.borderColor);
        GetParameterInt(parameters, "Common.AddShadow", &m_values.addShadow);
        GetParameterFloat(parameters, "Common.ShadowSize", &m_values.shadowSize);
        GetParameterUInt(parameters, "Common.ShadowColor", &m_values.shadowColor);
        GetParameterInt(parameters, "Common.CustomFill", &m_values.customFill);
        GetParameterInt(parameters, "Common.FillIndividually", &m_values.fillIndividually);
        GetParameterInt(parameters, "Common.FillAngle", &m_values.fillAngle);
        GetParameterInt(parameters, "Common.AutoPlay", &m_values.autoPlay);
        GetParameterInt(parameters, "Common.Loop", &m_values.loop);
        // A stored angle outside the edit's range is pulled to the nearer end, 400 to 359.
        m_values.fillAngle = std::clamp(m_values.fillAngle, 0, 359);
        std::unique_ptr<CFillStyle> fill;
        // The stored fill is asked for only when custom fill is on. Otherwise, or when it cannot
        // be read, the pointer stays null and the section starts at None.
        if (m_values.customFill) {
            ComPtr<ITSL_FillStyle> object;
            if (SUCCEEDED(GetParameterObject(parameters, "Common.FillStyle", object.Receive())) && object)
                FillStyleFromCom(object.Get(), &fill);
        }
        // Copies what it needs, as the local fill ends with this block.
        SetFillSection(fill.get());
    } else {
        SetFillSection(nullptr);
    }
    // Border and shadow colours are packed with alpha in the top byte, the button takes the two
    // apart: 0x800000FF is red with alpha 128.
    m_borderColor->SetColor(m_values.borderColor & 0xFFFFFFu, int(m_values.borderColor >> 24));
    m_shadowColor->SetColor(m_values.shadowColor & 0xFFFFFFu, int(m_values.shadowColor >> 24));

    // Shared by the four boxes that switch other controls. The values must be stored first,
    // because both the enabling rules and the preview read m_values and not the controls.
    auto changed = [this] {
        DoDataExchange(true);
        RunEnablingRules();
        RebuildPreview();
    };
    for (QCheckBox* box : {m_breakApart, m_border, m_shadow, m_customFill})
        QObject::connect(box, &QAbstractButton::clicked, page, changed);
    // Changes no other control's state, so the enabling rules need not run.
    QObject::connect(m_individually, &QAbstractButton::clicked, page, [this] {
        m_values.fillIndividually = m_individually->isChecked();
        RebuildFill();
    });
    // Playback switches do not affect the still preview, so nothing is rebuilt here or for the
    // loop box.
    QObject::connect(m_autoPlay, &QAbstractButton::clicked, page, [this] { m_values.autoPlay = m_autoPlay->isChecked(); });
    QObject::connect(m_loop, &QAbstractButton::clicked, page, [this] { m_values.loop = m_loop->isChecked(); });
    // Takes the edit's own numeric value once it is committed, so half-typed text does not reach
    // the preview.
    QObject::connect(m_borderWidth, &CSmartEdit::commitNotify, page, [this] {
        m_values.borderWidth = float(m_borderWidth->GetRealValue());
        RebuildPreview();
    });
    QObject::connect(m_shadowSize, &CSmartEdit::commitNotify, page, [this] {
        m_values.shadowSize = float(m_shadowSize->GetRealValue());
        RebuildPreview();
    });
    // The angle is only stored here; it reaches the preview through m_values when MakeTextStyle
    // copies them.
    QObject::connect(m_angle, &CSmartEdit::commitNotify, page, [this] {
        m_values.fillAngle = m_angle->GetIntValue();
        RebuildFill();
    });
    // The button sends other codes too; only a picked colour changes the value. Alpha goes back
    // into the top byte, the reverse of the unpacking above.
    QObject::connect(m_borderColor, &CFlatButton::notify, page, [this](int code) {
        if (code != kColorButtonPicked) return;
        m_values.borderColor = (std::uint32_t(m_borderColor->GetAlpha()) << 24) | (m_borderColor->GetColor() & 0xFFFFFFu);
        RebuildPreview();
    });
    QObject::connect(m_shadowColor, &CFlatButton::notify, page, [this](int code) {
        if (code != kColorButtonPicked) return;
        m_values.shadowColor = (std::uint32_t(m_shadowColor->GetAlpha()) << 24) | (m_shadowColor->GetColor() & 0xFFFFFFu);
        RebuildPreview();
    });
    QObject::connect(m_fillColorButton, &CFlatButton::notify, page, [this](int code) {
        if (code == kColorButtonPicked) OnFillButtonColor();
    });
    // Selecting a stop matters as much as changing one, since the colour controls show the
    // selected stop.
    QObject::connect(m_gradient, &CStaticLinearGradientFill::notify, page, [this](int code) {
        if (code == kGradientStopSelected || code == kGradientStopsChanged) OnGradientStop();
    });
    QObject::connect(m_satVal, &CSatValPicker::notify, page, [this](int) { OnPickerColor(); });
    // The square must get the new hue first: OnPickerColor computes the colour from the square's
    // hue and not from the bar.
    QObject::connect(m_hue, &CHueSlider::notify, page, [this](int) {
        m_satVal->SetHue(m_hue->GetHue());
        OnPickerColor();
    });
    // Qt emits activated only for a choice by the user, so setCurrentIndex in DoDataExchange does
    // not come back here.
    QObject::connect(m_fillCombo, &QComboBox::activated, page, [this](int index) {
        m_fillIndex = index;
        ShowFillControls();
        RebuildFill();
    });

    // Shows the loaded state. The enabling rules and the visibility are separate: a fill control
    // can be visible but disabled, as when custom fill is off.
    DoDataExchange(false);
    RunEnablingRules();
    ShowFillControls();
    RebuildPreview();
    LoadPresets();
    return true;
}

void CPageCommon::LoadPresets() {
    // A slot the file does not hold shows the default style.
    for (int i = 0; i < static_cast<int>(m_presets.size()); ++i) {
        // A fresh style on each pass, so that a missing slot cannot show values of the slot before
        // it.
        CTextStyle style;
        LoadTextStyle(style, i, m_styleFile);
        m_presets[static_cast<size_t>(i)]->SetTextStyle(&style);
    }
}

// With save true, moves the controls into m_values, otherwise m_values into the controls. The
// fill's kind goes only outward here, since the combo's handler keeps m_fillIndex current. Returns
// false after a message when a text is not acceptable.
bool CPageCommon::DoDataExchange(bool save) {
    // Called before the controls exist, there is nothing to exchange.
    if (!m_breakApart) return true;
    if (save) {
        m_values.breakApart = m_breakApart->isChecked();
        m_values.textBorder = m_border->isChecked();
        m_values.addShadow = m_shadow->isChecked();
        m_values.customFill = m_customFill->isChecked();
        m_values.fillIndividually = m_individually->isChecked();
        m_values.autoPlay = m_autoPlay->isChecked();
        m_values.loop = m_loop->isChecked();
        bool ok = false;
        const double border = m_borderWidth->text().trimmed().toDouble(&ok);
        if (!ok) {
            ShowMessage("Please enter a number.", MessageBoxType::Warning);
            return false;
        }
        const double shadow = m_shadowSize->text().trimmed().toDouble(&ok);
        if (!ok) {
            ShowMessage("Please enter a number.", MessageBoxType::Warning);
            return false;
        }
        // Stored only after both texts have parsed, so a bad shadow size does not leave a new
        // border width behind.
        m_values.borderWidth = float(border);
        m_values.shadowSize = float(shadow);
        // Whole numbers only: "90.5" fails the conversion and is refused like 360.
        const int angle = m_angle->text().trimmed().toInt(&ok);
        if (!ok || angle < 0 || angle > 359) {
            ShowMessage("Please enter an integer between 0 and 359.", MessageBoxType::Warning);
            return false;
        }
        m_values.fillAngle = angle;
        return true;
    }

    // Qt's setChecked does not emit clicked, so filling the boxes does not run their handlers.
    m_breakApart->setChecked(m_values.breakApart != 0);
    m_border->setChecked(m_values.textBorder != 0);
    m_shadow->setChecked(m_values.addShadow != 0);
    m_customFill->setChecked(m_values.customFill != 0);
    m_individually->setChecked(m_values.fillIndividually != 0);
    m_autoPlay->setChecked(m_values.autoPlay != 0);
    m_loop->setChecked(m_values.loop != 0);
    // Two decimals throughout: 1.5 is shown as "1.50".
    m_borderWidth->SetWindowText(QString::number(double(m_values.borderWidth), 'f', 2));
    m_shadowSize->SetWindowText(QString::number(double(m_values.shadowSize), 'f', 2));
    m_angle->SetWindowText(QString::number(m_values.fillAngle));
    m_fillCombo->setCurrentIndex(m_fillIndex);
    return true;
}

// Reads m_values, so it must follow whatever changed them: DoDataExchange with save true, or a
// load. Clearing the break-apart box disables the dependent controls but keeps their values.
void CPageCommon::RunEnablingRules() {
    const CommonPageEnabling e = GetCommonPageEnabling(m_values);
    m_border->setEnabled(e.border);
    m_shadow->setEnabled(e.border);
    m_customFill->setEnabled(e.border);
    m_borderWidth->setEnabled(e.borderValues);
    m_borderSlider->setEnabled(e.borderValues);
    m_borderColor->setEnabled(e.borderValues);
    m_shadowSize->setEnabled(e.shadowValues);
    m_shadowSlider->setEnabled(e.shadowValues);
    m_shadowColor->setEnabled(e.shadowValues);
    for (QWidget* w : {static_cast<QWidget*>(m_fillCombo), static_cast<QWidget*>(m_fillColorButton),
                       static_cast<QWidget*>(m_gradient), static_cast<QWidget*>(m_satVal),
                       static_cast<QWidget*>(m_hue), static_cast<QWidget*>(m_individually),
                       static_cast<QWidget*>(m_angle), static_cast<QWidget*>(m_angleSlider)})
        w->setEnabled(e.fillSection);
}

// Goes by m_fillIndex and not by the combo, so the index must be set before the call.
void CPageCommon::ShowFillControls() {
    const CommonFillVisibility v = GetCommonFillVisibility(m_fillIndex);
    m_fillColorButton->setVisible(v.color);
    m_satVal->setVisible(v.color);
    m_hue->setVisible(v.color);
    m_gradient->setVisible(v.gradient);
    m_individually->setVisible(v.gradient);
    m_angleLabel->setVisible(v.angle);
    m_angle->setVisible(v.angle);
    m_degree->setVisible(v.angle);
    m_angleSlider->setVisible(v.angle);
}

// Makes the page show a fill: sets the kind, a copy of the fill, and the current colour with its
// alpha. The combo, visibility and preview are left to the caller, because OnInitDialog and
// ApplyPreset update those for the whole page afterwards.
void CPageCommon::SetFillSection(const CFillStyle* fill) {
    m_fillIndex = FillIndexOf(fill);
    if (m_fillIndex == 0) {
        // None is held as a solid fill with alpha 0, so m_fill is never null after this. The
        // current colour and percentage stay, and choosing Solid later starts from them.
        m_fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
        m_fill->color = CRGBA(std::uint8_t(m_fillColor), std::uint8_t(m_fillColor >> 8), std::uint8_t(m_fillColor >> 16), 0);
        return;
    }
    // The caller keeps its fill, which may belong to a preset button's style.
    m_fill = fill->Clone();
    CRGBA colour = fill->color;
    bool haveColour = true;
    if (fill->IsGradient()) {
        // The stop editor takes the gradient; its selected stop gives the colour.
        CRef<CRenderGradientFill> stops(new CRenderLinearGradient);
        // A gradient type without gradient data leaves the list empty. Ratios are brought into 0
        // to 255 before the narrowing cast, which would otherwise wrap 256 to 0.
        if (fill->gradient)
            for (const auto& record : fill->gradient->records)
                stops->AddStop(CColor(record->color.r, record->color.g, record->color.b, record->color.a),
                               std::uint8_t(std::clamp(record->ratio, 0, 255)));
        if (m_gradient) {
            m_gradient->SetGradient(*stops.Get());
            // A negative index means no stop is selected, so there is no colour to show.
            haveColour = m_gradient->GetSelectedStop() >= 0;
            if (haveColour) {
                CColor selected;
                m_gradient->GetSelectedStopColor(selected);
                colour = CRGBA(selected.r, selected.g, selected.b, selected.a);
            }
        }
    }
    // The colour controls then keep the colour they had.
    if (!haveColour) return;
    m_fillColor = ColorRefOf(colour);
    // The current colour is held without alpha, which is kept apart as a percentage; RebuildFill
    // joins the two for a solid fill.
    m_fillAlphaPercent = AlphaToPercent(colour.a);
    ShowPickersColor(m_fillColor);
    if (m_fillColorButton) m_fillColorButton->SetColor(m_fillColor, colour.a);
}

// Sets the hue bar and the square from one colour, red in the low byte. Does nothing until both
// exist.
void CPageCommon::ShowPickersColor(std::uint32_t colorRef) {
    if (!m_hue || !m_satVal) return;
    const HsvColor hsv = RgbToHsv(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
    m_hue->SetHue(hsv.hue);
    // The square keeps a hue of its own, which OnPickerColor reads back; leaving it out would make
    // the next pick use the old hue.
    m_satVal->SetHue(hsv.hue, false);
    m_satVal->SetSaturation(hsv.saturation, false);
    m_satVal->SetValue(hsv.value);
}

// The button is the source here: its colour goes to the pickers, to the selected stop and then
// into the fill.
void CPageCommon::OnFillButtonColor() {
    m_fillColor = m_fillColorButton->GetColor() & 0xFFFFFFu;
    const int alpha = m_fillColorButton->GetAlpha();
    m_fillAlphaPercent = AlphaToPercent(alpha);
    ShowPickersColor(m_fillColor);
    // The stop is recoloured whatever the fill kind, so a colour picked while Solid is shown is
    // also in the gradient when the user switches to one.
    if (m_gradient->GetSelectedStop() >= 0)
        m_gradient->SetSelectedStopColor(CColor(std::uint8_t(m_fillColor), std::uint8_t(m_fillColor >> 8),
                                                std::uint8_t(m_fillColor >> 16), std::uint8_t(alpha)));
    RebuildFill();
}

void CPageCommon::OnGradientStop() {
    // A stop selected, added, moved or removed: the colour controls show
    // the selected stop, and the fill follows the stops.
    if (m_gradient->GetSelectedStop() >= 0) {
        // The stop is the source here, so nothing is written back to the gradient editor.
        CColor stop;
        m_gradient->GetSelectedStopColor(stop);
        m_fillColor = std::uint32_t(stop.r) | (std::uint32_t(stop.g) << 8) | (std::uint32_t(stop.b) << 16);
        m_fillAlphaPercent = AlphaToPercent(stop.a);
        m_fillColorButton->SetColor(m_fillColor, stop.a);
        ShowPickersColor(m_fillColor);
    }
    // Runs without a selected stop too, since removing one still changes the gradient.
    RebuildFill();
}

void CPageCommon::OnPickerColor() {
    // The colour of the square's hue, saturation and value; the alpha the
    // button and the stop hold stays.
    const RgbColor rgb = HsvToRgb(m_satVal->GetHue(), m_satVal->GetSaturation(), m_satVal->GetValue());
    m_fillColor = std::uint32_t(rgb.red & 0xFF) | (std::uint32_t(rgb.green & 0xFF) << 8) |
                  (std::uint32_t(rgb.blue & 0xFF) << 16);
    // The button's colour is replaced before the drag test below, so it follows the pointer during
    // a drag.
    m_fillColorButton->SetColor(m_fillColor, m_fillColorButton->GetAlpha());
    if (m_gradient->GetSelectedStop() >= 0) {
        CColor stop;
        // Read only for its alpha, which a picker cannot express.
        m_gradient->GetSelectedStopColor(stop);
        m_gradient->SetSelectedStopColor(
            CColor(std::uint8_t(rgb.red), std::uint8_t(rgb.green), std::uint8_t(rgb.blue), stop.a));
    }
    // A drag of either picker rebuilds once, when it ends.
    if (m_satVal->IsDragging() || m_hue->IsDragging()) return;
    // Reached for a click and at the end of a drag. Until then m_fill and the preview still hold
    // the colour from before the drag.
    RebuildFill();
}

// Makes m_fill anew from the page's state: kind, current colour and alpha, or the editor's stops.
// Handlers that change any of these call it last, and it refreshes the preview itself.
void CPageCommon::RebuildFill() {
    const std::uint8_t r = std::uint8_t(m_fillColor), g = std::uint8_t(m_fillColor >> 8), b = std::uint8_t(m_fillColor >> 16);
    auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    switch (m_fillIndex) {
    // The alpha comes back from the percentage: 50 gives 127.
    case 1: fill->color = CRGBA(r, g, b, std::uint8_t(PercentToAlpha(m_fillAlphaPercent))); break;
    case 2:
    case 3: {
        // The kind is carried by the type alone; the stops are collected in a linear gradient for
        // a radial fill as well.
        fill->type = m_fillIndex == 2 ? CFillStyle::kLinearGradient : CFillStyle::kRadialGradient;
        // The editor keeps its stops in the order they were made; the
        // gradient takes them by ratio.
        CRef<CRenderGradientFill> stops(new CRenderLinearGradient);
        m_gradient->GetGradient(*stops.Get());
        fill->gradient = std::make_unique<CGradient>();
        // Each stop becomes one record with its ratio and its own alpha; the page's alpha
        // percentage plays no part in gradients.
        for (const CRenderGradientStop& stop : stops->GetStops()) {
            const CColor c(stop.color);
            fill->gradient->AddRecord(std::make_unique<CGradientRecord>(stop.ratio, CRGBA(c.r, c.g, c.b, c.a)));
        }
        break;
    }
    // None keeps the colour but makes it transparent, which FillIndexOf reads back as None.
    default: fill->color = CRGBA(r, g, b, 0); break;
    }
    // Replaces the fill in one step after it is complete, then shows it.
    m_fill = std::move(fill);
    RebuildPreview();
}

// A style with the page's current values and fill, used for both the preview and saving a preset.
// The assignment copies just the TextStyleValues part of m_values.
std::unique_ptr<CTextStyle> CPageCommon::MakeTextStyle() const {
    auto style = std::make_unique<CTextStyle>();
    static_cast<TextStyleValues&>(*style) = m_values;
    style->SetFillStyle(m_fill.get());
    return style;
}

void CPageCommon::RebuildPreview() {
    if (!m_previewControl) return;
    // The control is given a plain pointer to the element, so it lets go of the old one before the
    // assignment to m_preview replaces it.
    m_previewControl->SetElement(nullptr);
    m_preview = MakeTextStyle()->CreatePreview();
    m_previewControl->SetElement(m_preview.get());
    m_previewControl->ClearPreview();
    m_previewControl->update();
}

// Takes over a preset as if the user had entered it: values, fill, then every control. Nothing
// happens for an index without a button or a button without a style.
void CPageCommon::ApplyPreset(int index) {
    CTextStyleButton* button = PresetButton(index);
    const CTextStyle* preset = button ? button->GetTextStyle() : nullptr;
    if (!preset) return;
    // A preset leaves "Fill letters individually" as the page has it.
    const std::int32_t individually = m_values.fillIndividually;
    // Only the TextStyleValues part is overwritten; what CommonEffectValues has beyond it stays as
    // the page has it.
    static_cast<TextStyleValues&>(m_values) = *preset;
    m_values.fillIndividually = individually;
    // A preset file may hold any angle, while the edit and its slider know 0 to 359.
    m_values.fillAngle = std::clamp(preset->fillAngle, 0, 359);
    // Must come before DoDataExchange and ShowFillControls, which use the m_fillIndex it sets.
    SetFillSection(preset->GetFillStyle());
    m_borderColor->SetColor(m_values.borderColor & 0xFFFFFFu, int(m_values.borderColor >> 24));
    m_shadowColor->SetColor(m_values.shadowColor & 0xFFFFFFu, int(m_values.shadowColor >> 24));
    DoDataExchange(false);
    RunEnablingRules();
    ShowFillControls();
    RebuildPreview();
}

// Stores the page's current style in a slot. False for a bad index, while text is not broken
// apart, or when the file cannot be written.
bool CPageCommon::SavePreset(int index) {
    CTextStyleButton* button = PresetButton(index);
    if (!button || !m_values.breakApart) return false;
    const std::unique_ptr<CTextStyle> style = MakeTextStyle();
    // The file comes first: if saving fails, the button goes on showing what the slot really
    // holds.
    if (FAILED(SaveTextStyle(*style, index, m_styleFile))) return false;
    button->SetTextStyle(style.get());
    return true;
}

// Writes from m_values and m_fill and not from the controls, so edits must have been committed or
// exchanged before. The keys match those OnInitDialog reads.
bool CPageCommon::OnPageApply() {
    ITSL_Parameters* parameters = Parameters();
    if (!parameters) return false;
    ComPtr<ITSL_FillStyle> fillObject;
    // A separate copy of kind, colour, stops and matrix is converted, so m_fill itself is not
    // handed out. Without m_fill the copy is a plain solid fill.
    CFillStyle fill(m_fill ? m_fill->type : CFillStyle::kSolid);
    if (m_fill) {
        fill.color = m_fill->color;
        if (m_fill->gradient) fill.gradient = m_fill->gradient->Clone();
        fill.gradientMatrix = m_fill->gradientMatrix;
    }
    // The one step here that can refuse comes before the first write, so a failed conversion
    // leaves the set as it was.
    if (FAILED(FillStyleToCom(&fill, fillObject.Receive())) || !fillObject) return false;
    SetI4(parameters, "Common.BreakApart", m_values.breakApart);
    SetI4(parameters, "Common.TextBorder", m_values.textBorder);
    SetR4(parameters, "Common.BorderWidth", m_values.borderWidth);
    SetUI4(parameters, "Common.BorderColor", m_values.borderColor);
    SetI4(parameters, "Common.AddShadow", m_values.addShadow);
    SetR4(parameters, "Common.ShadowSize", m_values.shadowSize);
    SetUI4(parameters, "Common.ShadowColor", m_values.shadowColor);
    SetI4(parameters, "Common.FillIndividually", m_values.fillIndividually);
    SetI4(parameters, "Common.FillAngle", m_values.fillAngle);
    {
        // The variant holds its own reference to the fill object and gives it up at the end of
        // this block. The fill is written even with custom fill off; OnInitDialog then ignores it.
        CComVariant object(static_cast<IDispatch*>(fillObject.Get()));
        SetValue(parameters, "Common.FillStyle", object);
    }
    SetI4(parameters, "Common.CustomFill", m_values.customFill);
    SetI4(parameters, "Common.AutoPlay", m_values.autoPlay);
    SetI4(parameters, "Common.Loop", m_values.loop);
    return true;
}

// --- CPageEffectPreviewOptions --------------------------------------------------

CPageEffectPreviewOptions::CPageEffectPreviewOptions(ModuleCount* module)
    : CTSL_PropertyPage(module, LoadStringId(kOptionsTitle), PagePixels(268, 80)) {}

// Reads the preview text and the selection switch from the set. Without a set the text stays
// empty; without a selection the switch is disabled.
bool CPageEffectPreviewOptions::OnInitDialog() {
    QWidget* page = GetWindow();
    auto* layout = new QGridLayout(page);
    auto* label = new QLabel(QObject::tr("Preview &text:"), page);
    m_text = new QLineEdit(page);
    m_text->setObjectName(QStringLiteral("edit1243"));
    label->setBuddy(m_text);
    m_useSel = new QCheckBox(QObject::tr("Use &selected element to preview"), page);
    m_useSel->setObjectName(QStringLiteral("check1555"));
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_text, 0, 1);
    layout->addWidget(m_useSel, 1, 0, 1, 2);
    layout->setRowStretch(2, 1);
    ComPtr<ITSL_Parameters> holder;
    if (ITSL_Parameters* parameters = QueryParameters(GetPageParameters(), holder)) {
        CComBSTR text;
        // The string is built with its explicit length, and a null BSTR, which COM treats as an
        // empty string, is replaced by an empty literal.
        if (SUCCEEDED(GetParameterString(parameters, "Effect.Preview.Text", text.Receive())))
            m_text->setText(QString::fromStdU16String(std::u16string(text.Get() ? text.Get() : u"", text.Length())));
        std::int32_t has = 0;
        GetParameterInt(parameters, "Effect.Preview.HasSel", &has);
        m_hasSelection = has != 0;
        // The wish to use the selection is read only when there is one.
        if (m_hasSelection) {
            std::int32_t use = 0;
            GetParameterInt(parameters, "Effect.Preview.UseSel", &use);
            m_useSelection = use != 0;
        }
    }
    m_useSel->setChecked(m_useSelection);
    m_useSel->setEnabled(m_hasSelection);
    // The text matters only when the selection is not used, so just one of the two sources can be
    // edited at a time.
    m_text->setEnabled(!m_useSelection);
    QObject::connect(m_useSel, &QAbstractButton::clicked, page, [this](bool checked) {
        if (!m_hasSelection) return;
        m_useSelection = checked;
        m_text->setEnabled(!checked);
    });
    return true;
}

// Nothing to move or check: the switch is kept current by its handler, and the text is read when
// the page is applied.
bool CPageEffectPreviewOptions::DoDataExchange(bool) { return true; }

bool CPageEffectPreviewOptions::OnPageApply() {
    ComPtr<ITSL_Parameters> holder;
    ITSL_Parameters* parameters = QueryParameters(GetPageParameters(), holder);
    if (!parameters) return false;
    CComBSTR name("Effect.Preview.Text");
    CComVariant text;
    text.vt = VT_BSTR;
    const std::u16string wide = m_text->text().toStdU16String();
    // The length is passed along, so the text is copied whole. The variant, already typed as
    // VT_BSTR, owns the string and frees it on return.
    text.bstrVal = SysAllocStringLen(wide.c_str(), UINT(wide.size()));
    parameters->SetValue(name.Get(), text);
    SetI4(parameters, "Effect.Preview.UseSel", m_useSelection ? 1 : 0);
    return true;
}

// --- registration and the sheet ---------------------------------------------------

bool RegisterEffectPageFactories() {
    // Makes both pages available to CoCreateInstance. Repeated calls after a success do nothing
    // and return true; after a failure the next call tries again.
    static bool registered = false;
    if (registered) return true;
    // Static because the factories keep using it after this function returns.
    static ModuleCount module;
    auto* common = new ClassFactory<CPageCommon>(&module);
    auto* options = new ClassFactory<CPageEffectPreviewOptions>(&module);
    DWORD cookie = 0;
    // The second class is registered only if the first succeeded.
    const bool ok = SUCCEEDED(CoRegisterClassObject(CLSID_PageCommon, common->GetUnknown(), CLSCTX_INPROC_SERVER, 0, &cookie)) &&
                    SUCCEEDED(CoRegisterClassObject(CLSID_PageEffectPreviewOptions, options->GetUnknown(),
                                                    CLSCTX_INPROC_SERVER, 0, &cookie));
    // Gives up the creator's references; a successful registration holds its own.
    common->Release();
    options->Release();
    registered = ok;
    return ok;
}

namespace {
// What the pages write into a copy of the set when nobody touches them:
// each made on the copy in a window that never shows, and applied. Null
// when a page cannot be made or refuses.
ComPtr<ITSL_Parameters> AppliedUntouched(ITSL_Parameters* set, const std::vector<CLSID>& pages) {
    // A copy again, so the caller's set is not touched by this trial run.
    ComPtr<ITSL_Parameters> copy = CreateParameterSet();
    if (!copy || FAILED(copy->CopyFrom(set))) return {};
    // The parent of every trial page. It is declared before the loop, so each page is released
    // before its window goes.
    QWidget host;
    RECT rect;
    rect.right = 400;
    rect.bottom = 300;
    // All pages write into the same copy one after another, so a later page sees what an earlier
    // one wrote, and on a shared key the last one wins.
    for (const CLSID& clsid : pages) {
        ComPtr<ITSL_PropertyPage> page;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ITSL_PropertyPage::iid, page.ReceiveVoid())) ||
            !page || FAILED(page->SetParameters(copy.Get())) ||
            FAILED(page->Create(static_cast<QWidget*>(&host), &rect)) || FAILED(page->Apply()))
            return {};
    }
    return copy;
}
}  // namespace

// Returns true when the user accepted, even if nothing changed; false on cancel or when a copy
// fails. With no set to edit, the sheet runs with null parameters and acceptance is the only
// result.
bool ShowEffectPropertySheet(QWidget* parent, int x, int y, const std::string& title, ITSL_Parameters* edited,
                             const std::vector<CLSID>& pages, int startPage, CTSL_PropertySheet::MessageSink sink) {
    // The sheet works on this copy, so whatever pages apply before a cancel never reaches the
    // edited set.
    ComPtr<ITSL_Parameters> working;
    if (edited) {
        working = CreateParameterSet();
        if (!working || FAILED(working->CopyFrom(edited))) return false;
    }
    CTSL_PropertySheet sheet(parent, x, y, title, working.Get(), pages, std::move(sink));
    sheet.startPage = startPage;
    if (sheet.exec() != QDialog::Accepted) return false;
    if (!edited) return true;
    // A page writes every value it shows, those the set lacked too (as its
    // defaults). When the pages the user opened, untouched, write the same,
    // the user changed nothing: the set stays as it was, without values
    // nobody gave.
    std::vector<CLSID> opened;
    // Pages never opened are left out, as their defaults would make the comparison differ.
    for (const CTSL_PageEntry& entry : sheet.GetEntries())
        if (entry.created) opened.push_back(entry.clsid);
    // Suppose the set lacks "Common.Loop" and the page was only looked at: both copies then hold
    // the same default for it, they compare equal, and the set goes on without the key. Any real
    // edit makes them differ.
    if (SameParameterValues(working.Get(), AppliedUntouched(edited, opened).Get())) return true;
    // Copies the whole working set over, so the defaults of the opened pages come along with the
    // user's change.
    return SUCCEEDED(edited->CopyFrom(working.Get()));
}

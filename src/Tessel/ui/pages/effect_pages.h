#pragma once
// The program's own settings pages for the effect sheet: the "Effect" page
// (CPageCommon) over the common parameters every effect understands, and the
// "Options" page (CPageEffectPreviewOptions) over the Select Effect
// dialog's preview settings. Both are made by class id through factories
// that start-up registers in the process, as the plug-ins' pages are.

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QuorvelPages/tsl_property_page.h"
#include "QuorvelPages/tsl_property_sheet.h"
#include "Tessel/effects/text_style.h"
#include "platform/com/guid.h"

class CColorButton;
class CDropSliderButton;
class CHueSlider;
class CSatValPicker;
class CStaticLinearGradientFill;
class CLineWidthEdit;
class CNumberEdit;
class CElement;
class CFillStyle;
class CShapeElement;
class CStaticBitmap;
class CStaticShapePreview;
class CTextStyle;
class CTextStyleButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
struct ITSL_Parameters;

inline constexpr CLSID CLSID_PageCommon = MakeGuid("{4427A761-1E28-47E5-A841-FEEB556AAF7F}");
inline constexpr CLSID CLSID_PageEffectPreviewOptions = MakeGuid("{E288EEE8-16D9-4E56-B9C2-3A8C4CCFFB0F}");

// The common parameters as the page keeps them; the defaults are those of
// a parameter set without the keys.
struct CommonEffectValues : TextStyleValues {
    std::int32_t autoPlay = 1;
    std::int32_t loop = 0;
};

// Which controls of the page are enabled for the values.
struct CommonPageEnabling {
    bool border = false;        // "Add border" and "Add shadow" and "Custom fill" check boxes
    bool borderValues = false;  // width and colour of the border
    bool shadowValues = false;  // size and colour of the shadow
    bool fillSection = false;
    bool saveStyle = false;     // the presets' "Save Style"
};
CommonPageEnabling GetCommonPageEnabling(const CommonEffectValues& values);

// Which fill controls show for a combo index (0 None, 1 Solid, 2 Linear
// Gradient, 3 Radial Gradient).
struct CommonFillVisibility {
    bool color = false;
    bool gradient = false;  // the stop list and "Fill letters individually"
    bool angle = false;
};
CommonFillVisibility GetCommonFillVisibility(int style);

// Percent of an alpha (round half up) and back (truncating).
int AlphaToPercent(int alpha);
int PercentToAlpha(int percent);

class CPageCommon : public CTSL_PropertyPage {
public:
    explicit CPageCommon(ModuleCount* module = nullptr);
    ~CPageCommon() override;

    bool OnPageApply() override;
    void GetPageClsid(CLSID& clsid) const override { clsid = CLSID_PageCommon; }

    const CommonEffectValues& GetValues() const { return m_values; }
    // The fill combo's index.
    int GetFillStyleIndex() const { return m_fillIndex; }
    const CFillStyle* GetFill() const { return m_fill.get(); }
    // The preset (0 to 5) applied; SavePreset writes the current values.
    void ApplyPreset(int index);
    bool SavePreset(int index);
    // The text-style file the presets come from (tests use their own).
    void SetTextStyleFile(const std::string& path) { m_styleFile = path; }

    // Controls, for tests.
    QCheckBox* BreakApartBox() const { return m_breakApart; }
    QCheckBox* BorderBox() const { return m_border; }
    QCheckBox* ShadowBox() const { return m_shadow; }
    QCheckBox* CustomFillBox() const { return m_customFill; }
    CNumberEdit* AngleEdit() const { return m_angle; }
    CLineWidthEdit* BorderWidthEdit() const { return m_borderWidth; }
    QComboBox* FillCombo() const { return m_fillCombo; }
    CTextStyleButton* PresetButton(int index) const;
    CColorButton* FillColorButton() const { return m_fillColorButton; }
    QWidget* AngleLabel() const;
    CStaticBitmap* DegreeBitmap() const { return m_degree; }
    CStaticLinearGradientFill* GradientEditor() const { return m_gradient; }
    CSatValPicker* SatValPicker() const { return m_satVal; }
    CHueSlider* HueBar() const { return m_hue; }
    CStaticShapePreview* PreviewControl() const { return m_previewControl; }
    // The fill colour (0x00BBGGRR) and its alpha in percent.
    std::uint32_t GetFillColor() const { return m_fillColor; }
    int GetFillAlphaPercent() const { return m_fillAlphaPercent; }

protected:
    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    void RunEnablingRules();
    void ShowFillControls();
    void SetFillSection(const CFillStyle* fill);
    void RebuildFill();
    void RebuildPreview();
    // The fill colour came from one of the colour controls: the others
    // follow it.
    void OnFillButtonColor();
    void OnGradientStop();
    void OnPickerColor();
    void ShowPickersColor(std::uint32_t colorRef);
    void LoadPresets();
    std::unique_ptr<CTextStyle> MakeTextStyle() const;
    ITSL_Parameters* Parameters();

    ComPtr<ITSL_Parameters> m_parametersHolder;
    CommonEffectValues m_values;
    std::unique_ptr<CFillStyle> m_fill;
    std::unique_ptr<CShapeElement> m_preview;
    std::uint32_t m_fillColor = 0;  // 0x00BBGGRR
    int m_fillAlphaPercent = 100;
    int m_fillIndex = 0;
    int m_menuPreset = -1;
    std::string m_styleFile;

    QCheckBox* m_breakApart = nullptr;
    QCheckBox* m_border = nullptr;
    CLineWidthEdit* m_borderWidth = nullptr;
    CDropSliderButton* m_borderSlider = nullptr;
    CColorButton* m_borderColor = nullptr;
    QCheckBox* m_shadow = nullptr;
    CLineWidthEdit* m_shadowSize = nullptr;
    CDropSliderButton* m_shadowSlider = nullptr;
    CColorButton* m_shadowColor = nullptr;
    QCheckBox* m_customFill = nullptr;
    QComboBox* m_fillCombo = nullptr;
    CColorButton* m_fillColorButton = nullptr;
    CStaticLinearGradientFill* m_gradient = nullptr;
    CSatValPicker* m_satVal = nullptr;
    CHueSlider* m_hue = nullptr;
    QCheckBox* m_individually = nullptr;
    QLabel* m_angleLabel = nullptr;
    CNumberEdit* m_angle = nullptr;
    CStaticBitmap* m_degree = nullptr;
    CDropSliderButton* m_angleSlider = nullptr;
    QCheckBox* m_autoPlay = nullptr;
    QCheckBox* m_loop = nullptr;
    CStaticShapePreview* m_previewControl = nullptr;
    std::vector<CTextStyleButton*> m_presets;
};

class CPageEffectPreviewOptions : public CTSL_PropertyPage {
public:
    explicit CPageEffectPreviewOptions(ModuleCount* module = nullptr);

    bool OnPageApply() override;
    void GetPageClsid(CLSID& clsid) const override { clsid = CLSID_PageEffectPreviewOptions; }

    bool HasSelection() const { return m_hasSelection; }
    bool UseSelection() const { return m_useSelection; }
    QLineEdit* TextEdit() const { return m_text; }
    QCheckBox* UseSelectionBox() const { return m_useSel; }

protected:
    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    bool m_hasSelection = false;
    bool m_useSelection = false;
    QLineEdit* m_text = nullptr;
    QCheckBox* m_useSel = nullptr;
};

// Registers the two pages' factories as running class objects of this
// process; true when both are registered. Done once at start.
bool RegisterEffectPageFactories();

// The effect settings sheet over a parameter set: the pages edit a copy
// made as the sheet opens, and only an OK on which every page applied
// copies it back, so a failed OK followed by Cancel leaves the set as it
// was. An OK on pages whose values nobody changed (they write what the same
// pages write untouched) leaves the set as it was too, without the defaults
// the pages show for values it lacks. True on OK.
bool ShowEffectPropertySheet(QWidget* parent, int x, int y, const std::string& title, ITSL_Parameters* edited,
                             const std::vector<CLSID>& pages, int startPage,
                             CTSL_PropertySheet::MessageSink sink = {});

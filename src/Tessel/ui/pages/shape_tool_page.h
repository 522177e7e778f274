#pragma once
// CShapeToolPage: the properties panel's page (template 581) while a drawing
// tool is current. It edits the stage editor's current line (colour, alpha,
// width) and fill (type, colour, gradient stops, the image of a bitmap fill)
// and the polygon's and star's point count or the round rectangle's corner
// radius. One set of colour controls serves the line or the fill, whichever
// is the target. Controls carry their dialog ids as object names. The
// number fields apply their values when they commit them. An undo, a redo
// or another edit of the document reloads the page from the stage editor.

#include <functional>
#include <string>
#include <vector>

#include "Tessel/core/signals/signals.h"
#include "Tessel/editor/shape_tool_model.h"
#include "Tessel/ui/controls/skin_property_page.h"
#include "Tessel/ui/panels/properties_panel.h"

class CBitmapFillList;
class CColorButton;
class CDropSliderButton;
class CHexColorEdit;
class CHueSlider;
class CImageElement;
class CLineWidthEdit;
class CNumberEdit;
class CSatValPicker;
class CStaticBitmap;
class CStaticFillStyle;
class CStaticLinearGradientFill;
class CTransparentBtn;
class QComboBox;
class QFrame;
class QListWidget;
class QPushButton;

// Control ids of the page.
enum : int {
    kIdLineColor = 1168,
    kIdLineWidth = 1164,
    kIdLineWidthSlider = 1023,
    kIdFillColor = 1169,
    kIdFillType = 1165,
    kIdGradient = 1180,
    kIdSatVal = 1003,
    kIdHue = 1002,
    kIdRed = 1007,
    kIdGreen = 1008,
    kIdBlue = 1009,
    kIdAlpha = 1022,
    kIdHex = 1106,
    kIdPreview = 1026,
    kIdBitmapList = 1011,
    kIdImportImage = 1319,
    kIdDeleteImage = 1182,
    kIdPoints = 1301,
    kIdPointsSlider = 1302,
    kIdRadius = 1246,
    kIdRadiusSlider = 1248,
    kIdPointsIcon = 1300,
    kIdRadiusIcon = 1247,
    kIdLineRow = 1706,
    kIdFillRow = 1707,
};

// Targets of the colour controls.
enum : int { kShapeTargetNone = 0, kShapeTargetLine = 1, kShapeTargetFill = 2 };

class CShapeToolPage : public CSkinPropertyPage, public IPropertyPanelPage {
    Q_OBJECT
public:
    explicit CShapeToolPage(QWidget* parent = nullptr);
    ~CShapeToolPage() override;

    // IPropertyPanelPage.
    void ReloadPage() override;
    void SetPageTool(int tool) override { SetTool(tool); }

    void SetTool(int tool);
    // Loads a colour into the page without applying it.
    void SetColor(const CColor& color, int alphaByte);
    void SetTarget(int target);
    // A colour chosen on the line or fill colour button (by id): loaded and
    // applied.
    void ChooseColor(int buttonId, const CColor& color, int alphaByte);
    int GetContentHeight() const { return 200; }
    // The content's height: at least 200 pixels, more when the laid-out
    // controls need it; a lower page scrolls.
    int GetPageHeight() const override;

    int GetTarget() const { return m_target; }
    int GetTool() const { return m_tool; }
    const CShapeToolColorModel& GetColorModel() const { return m_color; }
    double GetLineWidth() const { return m_lineWidth; }
    // The paint the current fill settings make (null: none), referenced.
    CRef<CRenderFill> BuildFill();
    // The images of the bitmap list, in order.
    const std::vector<CImageElement*>& GetImages() const { return m_images; }
    // The file the import asks for; empty: cancelled. The page's own asks
    // through the file-open dialog.
    void SetImageChooser(std::function<std::string()> chooser) { m_chooseImage = std::move(chooser); }

    // The handlers of the controls' notifications.
    void OnFillTypeChange();
    void OnDeleteImage();
    // The gradient bar's notification (stop selected or stops changed).
    void OnGradientNotify(int code);
    CImageElement* ImportImage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The page's controls, made once by CreateControls.
    struct Controls {
        QFrame* lineRow = nullptr;
        QFrame* fillRow = nullptr;
        CColorButton* lineColor = nullptr;
        CLineWidthEdit* lineWidth = nullptr;
        CDropSliderButton* lineWidthSlider = nullptr;
        CColorButton* fillColor = nullptr;
        QComboBox* fillType = nullptr;
        CStaticLinearGradientFill* gradient = nullptr;
        CSatValPicker* satVal = nullptr;
        CHueSlider* hue = nullptr;
        CNumberEdit* red = nullptr;
        CNumberEdit* green = nullptr;
        CNumberEdit* blue = nullptr;
        CNumberEdit* alpha = nullptr;
        CHexColorEdit* hex = nullptr;
        CStaticFillStyle* preview = nullptr;
        CBitmapFillList* bitmaps = nullptr;
        CTransparentBtn* importImage = nullptr;
        CTransparentBtn* deleteImage = nullptr;
        CStaticBitmap* pointsIcon = nullptr;
        CNumberEdit* points = nullptr;
        CDropSliderButton* pointsSlider = nullptr;
        CStaticBitmap* radiusIcon = nullptr;
        CNumberEdit* radius = nullptr;
        CDropSliderButton* radiusSlider = nullptr;
        // The colour controls with their sliders and labels, shown and
        // hidden together.
        std::vector<QWidget*> color;
    };

    void CreateControls();
    void LoadStyles();
    void RefillBitmapList();
    // The colour chain after an input: hex text (when asked), control
    // values, hue controls, the target's button, the selected gradient stop,
    // the preview, and with apply the stage editor.
    void Refresh(bool hexText, bool apply);
    void UpdateFillTypeControls();
    // The colour (with its alpha) on the line or fill colour button.
    static void ShowButtonColor(CColorButton* button, const CColor& color);
    void UpdatePreview();
    // The gradient bar's stops, in its order.
    std::vector<CGradientStopValue> GradientStops() const;
    void UpdateRowHighlight();
    void Apply();
    // The document changed under the page (undo, redo, another window's
    // edit): the styles are read again, the target kept; nothing applies.
    void OnDocumentModified();
    void ShowFallbackFill();
    void SelectImage(CImageElement* image);
    int SelectedImageRow() const;
    void OnRgbChanged();
    void OnAlphaChanged();
    void OnHexChanged();
    void OnHsvChanged(bool dragging);
    void OnPointsChanged(int value);
    void OnRadiusChanged(int value);

    Controls m_ui;
    CShapeToolColorModel m_color;
    int m_target = kShapeTargetNone;
    int m_tool = -1;
    double m_lineWidth = 1.0;
    CColor m_lineColor{0, 0, 0, 255};
    CColor m_fillColor{0, 0, 0, 255};
    std::vector<CGradientStopValue> m_stops;
    std::vector<CImageElement*> m_images;
    CRef<CRenderFill> m_fallback;
    std::function<std::string()> m_chooseImage;
    bool m_updating = false;
    bool m_satValDragging = false;
    // Above zero while the page runs a command of its own: the change it
    // announces is the page's, which already shows it.
    int m_applying = 0;
    // The gradient stop the user selected, looked for when the gradient is
    // reloaded; pending while the reloaded gradient lacks it.
    CColor m_keptStopColor;
    int m_keptStopRatio = 0;
    bool m_hasKeptStop = false;
    bool m_keptStopPending = false;
    CScopedSignalListener m_modifiedListener;
    CScopedSignalListener m_documentListener;
};

// Registers the page with the properties panel (template 581).
void RegisterShapeToolPage();

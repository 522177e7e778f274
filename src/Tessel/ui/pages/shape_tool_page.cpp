/*
 * Runs the property page for the drawing tools' line and fill: target row, colour controls,
 * gradient stops, bitmap fills, point count and corner radius. LoadStyles copies the stage
 * editor's styles into members and SetTarget puts the line or fill colour into m_color. A
 * control's change goes into m_color, Refresh spreads it to the other controls and the target's
 * member, and Apply hands a newly built style to the editor. Two guards break the loops:
 * m_updating marks control changes made by code, and m_applying marks document changes made by the
 * page itself. The image list and m_images must keep the same row order, because a selected row is
 * used as an index.
 */
#include "Tessel/ui/pages/shape_tool_page.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <initializer_list>

#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editor/draw_tools.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/ui/drawing/color_controls.h"
#include "Tessel/ui/controls/drop_slider.h"
#include "Tessel/ui/core/edit_rules.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/bitmap_fill_list.h"
#include "Tessel/ui/drawing/gradient_fill_editor.h"
#include "Tessel/ui/controls/hex_color_edit.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/pages/page_strings.h"
#include "Tessel/ui/drawing/static_previews.h"
#include "Tessel/ui/controls/transparent_button.h"
#include "Tessel/ui/controls/string_combo.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned kStringInsertImage = 222;
constexpr unsigned kStringImportFailed = 221;
constexpr unsigned kStringImageInUse = 307;
constexpr int kTemplateShapeTool = 581;
constexpr int kPictureImportImage = 4390;
constexpr int kPictureDeleteImage = 4416;
constexpr int kPicturePoints = 4412;
constexpr int kPictureRadius = 4411;

}  // namespace

// Both signals lead to the same reload. The controls have to exist before ReloadPage, which writes
// to them through m_ui straight away.
CShapeToolPage::CShapeToolPage(QWidget* parent)
    : CSkinPropertyPage(parent),
      m_fallback(new CRenderSolidFill(0xFFFF0000u)),
      m_modifiedListener("ModifyDocument", [this](std::intptr_t) { OnDocumentModified(); }),
      // Another document (File > New, a template, File > Open) took the
      // place of the one whose images the bitmap list shows: they are gone,
      // and the new stage editor has its own line and fill.
      m_documentListener("ChangeMainMovie2", [this](std::intptr_t) { OnDocumentModified(); }) {
    // The same number as kTemplateShapeTool, under which the page's factory is registered.
    setObjectName(QStringLiteral("581"));
    CreateControls();
    ReloadPage();
}

CShapeToolPage::~CShapeToolPage() = default;

// Hidden widgets take no room in a Qt layout, so the minimum height follows the rows shown for the
// current tool and fill type. The larger of the two heights wins; without a layout the content
// height alone counts.
int CShapeToolPage::GetPageHeight() const {
    const QLayout* layout = GetContent()->layout();
    return std::max(GetContentHeight(), layout ? layout->minimumSize().height() : 0);
}

// Builds the widgets first and connects them afterwards. The grid belongs to the content widget,
// so adding a control to it reparents the control from the page to the content; geometry read
// later is therefore in content coordinates.
void CShapeToolPage::CreateControls() {
    // The controls keep their sizes: a page lower than its content scrolls.
    QWidget* content = GetContent();
    auto* grid = new QGridLayout(content);
    // The columns keep their natural widths; what is left stays empty.
    grid->setColumnStretch(6, 1);
    // The object name is the control's numeric id as text. The tip, when given, is translated
    // here, so callers pass the plain English text.
    auto named = [](auto* w, int id, const char* tip = nullptr) {
        w->setObjectName(QString::number(id));
        if (tip) w->setToolTip(QObject::tr(tip));
        return w;
    };
    // The two row frames share grid cells with the controls added after them, and so lie behind
    // them. UpdateRowHighlight colours these frames to show which row is the target.
    auto* lineRow = m_ui.lineRow = named(new QFrame(this), kIdLineRow);
    auto* fillRow = m_ui.fillRow = named(new QFrame(this), kIdFillRow);
    grid->addWidget(lineRow, 0, 0, 1, 4);
    grid->addWidget(fillRow, 1, 0, 1, 4);
    auto* lineButton = m_ui.lineColor = named(new CColorButton(this), kIdLineColor, "Line Color");
    auto* width = m_ui.lineWidth = named(new CLineWidthEdit(this), kIdLineWidth, "Line Width");
    width->SetRealRange(2, 0.0, 10.0, 1.0, false, true);
    width->setMaximumWidth(64);
    width->SetWindowText(QStringLiteral("1.00"));
    auto* widthSlider = m_ui.lineWidthSlider = named(new CDropSliderButton(this), kIdLineWidthSlider);
    widthSlider->SetRange(0, 40);
    widthSlider->SetBuddy(width);
    grid->addWidget(lineButton, 0, 0);
    grid->addWidget(width, 0, 1);
    grid->addWidget(widthSlider, 0, 2);
    auto* fillButton = m_ui.fillColor = named(new CColorButton(this), kIdFillColor, "Fill Color");
    for (CColorButton* button : {lineButton, fillButton}) {
        button->setAccessibleName(button->toolTip());
        button->setFixedSize(40, 20);
    }
    auto* type = m_ui.fillType = named(new QComboBox(this), kIdFillType, "Fill Style");
    FillComboBoxFromStringId(type, 124);
    grid->addWidget(fillButton, 1, 0);
    grid->addWidget(type, 1, 1, 1, 2);
    auto* gradient = m_ui.gradient = named(new CStaticLinearGradientFill(this), kIdGradient,
                                           "Click to add Gradient Pointer. Drag pointer out to remove.");
    gradient->setMinimumHeight(24);
    grid->addWidget(gradient, 2, 0, 1, 5);
    auto* satVal = m_ui.satVal = new CSatValPicker(this);
    named(satVal, kIdSatVal, "Saturation");
    satVal->setAccessibleName(tr("Saturation"));
    satVal->setFixedSize(96, 96);
    auto* hue = m_ui.hue = named(new CHueSlider(this), kIdHue, "Hue");
    hue->setAccessibleName(tr("Hue"));
    hue->SetHorizontal(false);
    hue->setFixedSize(14, 96);
    // The square and the hue bar span rows 3 to 5, beside the number fields. The bitmap list
    // further down takes the same area, which works because the colour widgets and the list are
    // never meant to show together.
    grid->addWidget(satVal, 3, 0, 3, 1);
    grid->addWidget(hue, 3, 1, 3, 1);
    // These arrays run in parallel: index 0 to 3 is red, green, blue, alpha in each. A change of
    // order in one must be made in all of them.
    const int numbers[] = {kIdRed, kIdGreen, kIdBlue, kIdAlpha};
    CNumberEdit** fields[] = {&m_ui.red, &m_ui.green, &m_ui.blue, &m_ui.alpha};
    const char* tips[] = {"Red", "Green", "Blue", "Alpha"};
    const char* labels[] = {"&R:", "&G:", "&B:", "&A:"};
    const int labelIds[] = {1177, 1178, 1179, 1492};
    const int sliders[] = {1019, 1020, 1021, 1024};
    for (int i = 0; i < 4; ++i) {
        auto* label = named(new QLabel(tr(labels[i]), this), labelIds[i]);
        auto* spin = named(new CNumberEdit(this), numbers[i], tips[i]);
        // Alpha is edited as a percentage, 0 to 100, while the three colours are bytes, 0 to 255.
        // The slider below needs the same limits as its field.
        spin->SetIntRange(0, i == 3 ? 100 : 255, 0, false, true);
        spin->SetIntValue(0);
        spin->setMaximumWidth(48);
        auto* slider = named(new CDropSliderButton(this), sliders[i]);
        slider->SetRange(0, i == 3 ? 100 : 255);
        slider->SetBuddy(spin);
        // The label's "&" is the mnemonic of its number field.
        label->setBuddy(spin);
        grid->addWidget(label, 3 + i, 2);
        grid->addWidget(spin, 3 + i, 3);
        grid->addWidget(slider, 3 + i, 4);
        *fields[i] = spin;
        // m_ui.color gathers the widgets that are shown and hidden as one group. A colour control
        // left out of it would stay visible over the bitmap list.
        m_ui.color.insert(m_ui.color.end(), {spin, slider, label});
    }
    // Row 6 is the alpha row (3 + 3), so the percent sign stands next to the alpha field and its
    // slider.
    auto* percent = named(new QLabel(QStringLiteral("%"), this), 1493);
    grid->addWidget(percent, 6, 5);
    m_ui.hex = named(new CHexColorEdit(this), kIdHex, "Hex");
    grid->addWidget(m_ui.hex, 7, 3);
    auto* preview = m_ui.preview = named(new CStaticFillStyle(this), kIdPreview, "Preview");
    preview->setMinimumSize(32, 20);
    grid->addWidget(preview, 7, 0);
    m_ui.color.insert(m_ui.color.end(), {hue, satVal, preview, m_ui.hex, percent});
    auto* list = m_ui.bitmaps = new CBitmapFillList(this, kIdBitmapList);
    list->setAccessibleName(tr("Bitmap Fills"));
    grid->addWidget(list, 3, 0, 5, 4);
    auto* importButton = m_ui.importImage = named(new CTransparentBtn(this), kIdImportImage, "Import Image");
    importButton->LoadBitmap(kPictureImportImage);
    importButton->setAccessibleName(tr("Import Image"));
    auto* deleteButton = m_ui.deleteImage = named(new CTransparentBtn(this), kIdDeleteImage, "Delete Image");
    deleteButton->LoadBitmap(kPictureDeleteImage);
    deleteButton->setAccessibleName(tr("Delete Image"));
    grid->addWidget(importButton, 8, 0);
    grid->addWidget(deleteButton, 8, 1);
    auto* points = m_ui.points = named(new CNumberEdit(this), kIdPoints, "Points");
    // Three is the least number of corners a polygon can have. The slider below repeats the range
    // 3 to 50.
    points->SetIntRange(3, 50, 5, false, true);
    points->SetIntValue(5);
    auto* pointsSlider = m_ui.pointsSlider = named(new CDropSliderButton(this), kIdPointsSlider);
    pointsSlider->SetRange(3, 50);
    pointsSlider->SetBuddy(points);
    auto* radius = m_ui.radius = named(new CNumberEdit(this), kIdRadius, "Radius");
    radius->SetIntRange(1, 200, 5, false, true);
    radius->SetIntValue(5);
    auto* radiusSlider = m_ui.radiusSlider = named(new CDropSliderButton(this), kIdRadiusSlider);
    // The slider stops at 50 although the field takes up to 200; a larger radius has to be entered
    // in the field.
    radiusSlider->SetRange(1, 50);
    radiusSlider->SetBuddy(radius);
    auto* pointsIcon = m_ui.pointsIcon = named(new CStaticBitmap(this), kIdPointsIcon);
    pointsIcon->SetBitmap(kPicturePoints);
    grid->addWidget(pointsIcon, 9, 0);
    grid->addWidget(points, 9, 1);
    grid->addWidget(pointsSlider, 9, 2);
    auto* radiusIcon = m_ui.radiusIcon = named(new CStaticBitmap(this), kIdRadiusIcon);
    radiusIcon->SetBitmap(kPictureRadius);
    grid->addWidget(radiusIcon, 10, 0);
    grid->addWidget(radius, 10, 1);
    grid->addWidget(radiusSlider, 10, 2);

    // Notifications.
    // Pressing a colour button makes its colour the target; a colour picked
    // on it is loaded and applied.
    for (CColorButton* button : {lineButton, fillButton}) {
        const int id = button == lineButton ? kIdLineColor : kIdFillColor;
        // A drop only switches the target, so the colour controls show that button's colour before
        // anything is chosen. A pick goes through ChooseColor, which also applies it.
        connect(button, &CFlatButton::notify, this, [this, button, id](int code) {
            if (code == kColorButtonDropped) {
                SetTarget(id == kIdFillColor ? kShapeTargetFill : kShapeTargetLine);
            } else if (code == kColorButtonPicked) {
                // The button's colour has red in the lowest byte: 0x3366CC gives red 204, green
                // 102, blue 51. kNoColor is turned into black before the bytes are taken apart.
                const std::uint32_t ref = button->GetColor() == kNoColor ? 0 : button->GetColor();
                ChooseColor(id, CColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF, button->GetAlpha()),
                            button->GetAlpha());
            }
        });
    }
    // The values apply when their fields commit them (code 1000).
    connect(width, &CSmartEdit::commitNotify, this, [this, width] {
        // Apply acts on the current target, not on the control that changed. The width reaches the
        // editor because eventFilter has made the line the target when this field or its slider
        // was entered.
        if (m_updating) return;
        m_lineWidth = width->GetStoredReal();
        Apply();
    });
    width->installEventFilter(this);
    widthSlider->installEventFilter(this);
    type->installEventFilter(this);
    // Qt sends activated for a user's choice but not for setCurrentIndex. Code that sets the index
    // must call OnFillTypeChange itself if the change is to take effect.
    connect(type, &QComboBox::activated, this, [this](int) { OnFillTypeChange(); });
    for (CNumberEdit* edit : {m_ui.red, m_ui.green, m_ui.blue})
        connect(edit, &CSmartEdit::commitNotify, this, [this] { OnRgbChanged(); });
    connect(m_ui.alpha, &CSmartEdit::commitNotify, this, [this] { OnAlphaChanged(); });
    // textEdited is not sent for setText, so the text written by Refresh does not come back here
    // as an edit.
    connect(m_ui.hex, &QLineEdit::textEdited, this, [this](const QString&) { OnHexChanged(); });
    // A drag of the square or the bar applies once, when it ends.
    connect(satVal, &CSatValPicker::notify, this, [this, satVal, hue](int) {
        OnHsvChanged(satVal->IsDragging() || hue->IsDragging());
    });
    connect(hue, &CHueSlider::notify, this, [this, satVal, hue](int) {
        if (m_updating) return;
        // OnHsvChanged reads the hue from the square, so the bar's hue must be copied there first;
        // otherwise the old hue would be used.
        satVal->SetHue(hue->GetHue());
        OnHsvChanged(satVal->IsDragging() || hue->IsDragging());
    });
    connect(importButton, &QAbstractButton::clicked, this, [this] {
        if (CImageElement* image = ImportImage()) SelectImage(image);
    });
    connect(deleteButton, &QAbstractButton::clicked, this, [this] { OnDeleteImage(); });
    connect(gradient, &CStaticLinearGradientFill::notify, this, [this](int code) { OnGradientNotify(code); });
    connect(list, &CFlexListCtrl::notify, this, [this](int code) {
        // Selections made by code run under m_updating and are ignored here, so a refill or
        // SelectImage does not apply a fill.
        if (m_updating || code != kFlexNotifySelChanged) return;
        UpdatePreview();
        Apply();
    });
    connect(points, &CSmartEdit::commitNotify, this, [this, points] { OnPointsChanged(points->GetStoredInt()); });
    connect(radius, &CSmartEdit::commitNotify, this, [this, radius] { OnRadiusChanged(radius->GetStoredInt()); });
}

// SetTarget returns at once when the target does not change. Clearing m_target first forces it to
// load the colour and the visibility again, even if the line was already the target.
void CShapeToolPage::ReloadPage() {
    LoadStyles();
    m_target = kShapeTargetNone;
    SetTarget(kShapeTargetLine);
}

// Changes that arrive while m_applying is above zero come from the page's own commands, and
// m_updating means the controls are half filled; both are skipped. Otherwise the styles are read
// again and the user's target is kept, with the line as the default.
void CShapeToolPage::OnDocumentModified() {
    if (m_applying > 0 || m_updating) return;
    // The reload below changes controls only; should anything in it try to
    // apply, the guard keeps it from becoming a command.
    ++m_applying;
    LoadStyles();
    const int target = m_target == kShapeTargetNone ? kShapeTargetLine : m_target;
    // Cleared so that SetTarget does not take the unchanged target for nothing to do and leave the
    // old colour in the controls.
    m_target = kShapeTargetNone;
    SetTarget(target);
    --m_applying;
}

// Copies the editor's line and fill into the members and the controls, but does not touch m_color.
// Callers follow it with a forced SetTarget, which loads m_color from the member just read.
// Without an editor state nothing changes.
void CShapeToolPage::LoadStyles() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    // Must come before the fill is read: a bitmap fill selects its image by looking it up in
    // m_images, and the refill has cleared the list's selection.
    RefillBitmapList();
    m_updating = true;
    const CRenderLineStyle* line = editor.GetLineStyle();
    if (line && !IsNoLine(line)) {
        m_lineWidth = LineWidthPoints(line);
        m_lineColor = line->GetColor();
    } else {
        // No line is shown as width 0. Its colour is kept, or black without a style, and made
        // opaque so that a width entered later does not give a transparent line.
        m_lineWidth = 0.0;
        m_lineColor = line ? line->GetColor() : CColor(0, 0, 0, 255);
        m_lineColor.a = 255;
    }
    m_ui.lineWidth->SetWindowText(QString::fromStdString(FormatRealText(m_lineWidth, 2, false)));
    CRenderFill* fill = editor.GetFillStyle();
    auto* type = m_ui.fillType;
    auto* fillButton = m_ui.fillColor;
    auto* gradient = m_ui.gradient;
    if (fill) {
        const int code = fill->GetFillType();
        type->setCurrentIndex(FillTypeIndexForCode(code));
        fillButton->setEnabled(true);
        if (code == kRenderFillSolid) {
            // The type code decides the cast here and in the branches below, so the code and the
            // class of the fill must agree.
            m_fillColor = static_cast<CRenderSolidFill*>(fill)->GetColor();
        } else if (code == kRenderFillLinearGradient || code == kRenderFillRadialGradient) {
            // The stop the user works on stays selected when the same
            // gradient comes back (sorted by ratio). A stop an undo took
            // away is looked for again when a redo brings it back.
            if (!m_keptStopPending) {
                // The stop is remembered by colour and ratio because its index can shift when
                // stops come or go. Undoing an added stop finds no match and sets
                // m_keptStopPending; the next load then skips this step, still looks for the lost
                // stop, and on redo finds and selects it again.
                const int was = gradient->GetSelectedStop();
                m_hasKeptStop = was >= 0;
                if (was >= 0) {
                    m_keptStopColor = gradient->GetStops().Stops()[std::size_t(was)].color;
                    m_keptStopRatio = gradient->GetStops().Stops()[std::size_t(was)].ratio;
                }
            }
            gradient->SetGradient(*static_cast<CRenderGradientFill*>(fill));
            const auto& loaded = gradient->GetStops().Stops();
            bool found = false;
            // The search ends at the first match, so of two stops with equal colour and ratio the
            // earlier one is selected.
            for (std::size_t i = 0; m_hasKeptStop && i < loaded.size() && !found; ++i)
                if (loaded[i].color == m_keptStopColor && loaded[i].ratio == m_keptStopRatio) {
                    gradient->SelectStop(int(i));
                    found = true;
                }
            m_keptStopPending = m_hasKeptStop && !found;
            // For a gradient the fill colour is that of the selected stop. With none selected,
            // m_fillColor keeps its former value.
            if (gradient->GetSelectedStop() >= 0) gradient->GetSelectedStopColor(m_fillColor);
        } else {
            // Every code other than solid and the two gradients is handled as a bitmap fill. It
            // has no colour to choose, so the button is disabled, and its image is found by
            // comparing display object pointers.
            fillButton->setEnabled(false);
            const CRenderBitmap* bitmap = static_cast<CRenderBitmapFill*>(fill)->GetBitmap();
            for (CImageElement* image : m_images)
                if (image->displayObject == bitmap) SelectImage(image);
        }
    } else {
        type->setCurrentIndex(0);
        fillButton->setEnabled(false);
    }
    // The baseline for OnGradientNotify. Without it, the first click on a freshly loaded gradient
    // would look like an edit and be applied.
    m_stops = GradientStops();
    // Both buttons show their colours, not only the target's.
    ShowButtonColor(m_ui.lineColor, m_lineColor);
    ShowButtonColor(m_ui.fillColor, m_fillColor);
    m_updating = false;
}

// Rebuilds m_images and the list from the document's image symbols, sorted by name; images with
// equal names keep the library's order. The earlier value of m_updating is restored, so it can run
// inside a guarded section. Without a library both end up empty.
void CShapeToolPage::RefillBitmapList() {
    m_images.clear();
    auto* list = m_ui.bitmaps;
    const bool was = m_updating;
    m_updating = true;
    list->DeleteAllItems();
    if (CSymbolLibrary* symbols = GetDocumentSymbolLibrary()) {
        for (const auto& [element, count] : symbols->GetCounts())
            if (element && element->typeCode == ElementType::kImage)
                m_images.push_back(static_cast<CImageElement*>(element));
        std::stable_sort(m_images.begin(), m_images.end(),
                         [](const CImageElement* a, const CImageElement* b) { return a->name < b->name; });
    }
    for (CImageElement* image : m_images) list->AddBitmap(image);
    m_updating = was;
}

void CShapeToolPage::SetTool(int tool) {
    const bool fill = ToolHasFill(tool);
    m_ui.fillColor->setVisible(fill);
    m_ui.fillType->setVisible(fill);
    m_ui.fillRow->setVisible(fill);
    // The fill controls have just been hidden, so the fill must not remain the target of the
    // colour controls.
    if (!fill && m_target == kShapeTargetFill) SetTarget(kShapeTargetLine);
    const bool points = ToolShowsPoints(tool), radius = ToolShowsRadius(tool);
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui.pointsIcon, m_ui.points, m_ui.pointsSlider})
        w->setVisible(points);
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui.radiusIcon, m_ui.radius, m_ui.radiusSlider})
        w->setVisible(radius);
    CStageEditor& editor = GetStageEditor();
    // The fields are filled from the tool. The guard keeps a commit sent meanwhile from being
    // written back to a tool.
    m_updating = true;
    if (editor.HasState()) {
        CTool* current = editor.GetToolArray().GetAt(tool);
        if (tool == kToolPolygon && current)
            m_ui.points->SetIntValue(static_cast<CPolygonTool*>(current)->GetVertexCount());
        if (tool == kToolStar && current)
            m_ui.points->SetIntValue(static_cast<CStarTool*>(current)->GetPointCount());
        // The tool's radius is in twentieths of the field's unit: 100 is shown as 5, and
        // OnRadiusChanged multiplies by 20 on the way back.
        if (tool == kToolRoundRect && current)
            m_ui.radius->SetIntValue(static_cast<CRoundRectTool*>(current)->GetRadius() / 20);
    }
    m_updating = false;
    UpdateRowHighlight();
    RefillBitmapList();
    auto* type = m_ui.fillType;
    const int code = FillTypeCodeForIndex(type->currentIndex());
    // A bitmap fill cannot be shown without images. The index is set to solid before
    // OnFillTypeChange runs, since with a bitmap type and no images that method would open the
    // import dialog just because the tool changed.
    if ((code == kRenderFillClampedBitmap || code == kRenderFillTiledBitmap) && m_images.empty()) {
        type->setCurrentIndex(1);
        OnFillTypeChange();
    }
    m_tool = tool;
}

// Packs red into the lowest byte, the reverse of the unpacking in the buttons' handler: 204, 102,
// 51 becomes 0x3366CC. Alpha travels separately.
void CShapeToolPage::ShowButtonColor(CColorButton* button, const CColor& color) {
    button->SetColor(std::uint32_t(color.r) | std::uint32_t(color.g) << 8 | std::uint32_t(color.b) << 16, color.a);
}

// Loads and shows a colour without applying it, so it can be used for a mere change of target or
// stop.
void CShapeToolPage::SetColor(const CColor& color, int alphaByte) {
    m_color.SetColor(color, alphaByte);
    Refresh(true, false);
}

// The order matters: SetTarget loads the target's old colour into m_color, so calling it after
// SetColor would throw away the chosen one. Apply comes last because it builds the style from what
// the other two stored.
void CShapeToolPage::ChooseColor(int buttonId, const CColor& color, int alphaByte) {
    SetTarget(buttonId == kIdFillColor ? kShapeTargetFill : kShapeTargetLine);
    SetColor(color, alphaByte);
    Apply();
}

// Switches the colour controls between line and fill. m_target is set before SetColor because
// Refresh writes the shown colour back to the member of the current target; in the other order the
// fill's colour could land in the line.
void CShapeToolPage::SetTarget(int target) {
    if (target == m_target) return;
    m_target = target;
    const CColor& source = target == kShapeTargetFill ? m_fillColor : m_lineColor;
    SetColor(source, source.a);
    if (target == kShapeTargetLine) {
        const int code = FillTypeCodeForIndex(m_ui.fillType->currentIndex());
        // While the line is the target, the fill button stays usable for any type but none, since
        // pressing it is a way to switch to the fill.
        m_ui.fillColor->setEnabled(code != kFillTypeNone);
        for (QWidget* w : m_ui.color) w->setVisible(true);
        for (QWidget* w : std::initializer_list<QWidget*>{m_ui.gradient, m_ui.importImage, m_ui.deleteImage, m_ui.bitmaps})
            w->setVisible(false);
    } else {
        UpdateFillTypeControls();
    }
    UpdateRowHighlight();
}

// Shows what the chosen fill type needs. Index 0 is no fill and hides all groups, 1 is solid, 2
// and 3 are gradients, 4 and up are bitmaps. Index 2, for example, shows the colour controls and
// the gradient bar but no image list.
void CShapeToolPage::UpdateFillTypeControls() {
    const int index = m_ui.fillType->currentIndex();
    const bool colour = index >= 1 && index <= 3, gradient = index == 2 || index == 3, bitmap = index >= 4;
    for (QWidget* w : m_ui.color) w->setVisible(colour);
    m_ui.gradient->setVisible(gradient);
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui.importImage, m_ui.deleteImage, m_ui.bitmaps})
        w->setVisible(bitmap);
    m_ui.fillColor->setEnabled(colour);
}

// With a tool that has no fill there is just the line row, so neither row is marked.
void CShapeToolPage::UpdateRowHighlight() {
    const bool fill = ToolHasFill(m_tool);
    m_ui.lineRow->setStyleSheet(fill && m_target == kShapeTargetLine
                                                     ? QStringLiteral("background-color: palette(highlight);")
                                                     : QString());
    m_ui.fillRow->setStyleSheet(fill && m_target == kShapeTargetFill
                                                     ? QStringLiteral("background-color: palette(highlight);")
                                                     : QString());
}

// Spreads m_color to the controls, the target's member, the button and the preview, then applies
// it if asked. hexText is false while the user types in the hex field, so the text is not replaced
// under the cursor. m_updating ends as false whatever it was, so do not call this from inside a
// guarded section.
void CShapeToolPage::Refresh(bool hexText, bool apply) {
    m_updating = true;
    if (hexText) m_ui.hex->setText(QString::fromStdString(m_color.hex));
    m_ui.red->SetIntValue(m_color.red);
    m_ui.green->SetIntValue(m_color.green);
    m_ui.blue->SetIntValue(m_color.blue);
    m_ui.alpha->SetIntValue(m_color.alpha);
    auto* hueBar = m_ui.hue;
    auto* square = m_ui.satVal;
    // A control that already has the value is left alone; the one being dragged is thus not set to
    // what it has just reported.
    if (hueBar->GetHue() != m_color.hue) hueBar->SetHue(m_color.hue);
    if (square->GetHue() != m_color.hue) square->SetHue(m_color.hue);
    if (square->GetSaturation() != m_color.saturation) square->SetSaturation(m_color.saturation);
    if (square->GetValue() != m_color.value) square->SetValue(m_color.value);
    const CColor color = m_color.GetColor();
    if (m_target == kShapeTargetFill) {
        m_fillColor = color;
        ShowButtonColor(m_ui.fillColor, color);
        auto* gradient = m_ui.gradient;
        // A stop whose colour the controls only show is not written back:
        // the alpha percent would round its alpha byte.
        if (gradient->GetSelectedStop() >= 0) {
            CColor shown;
            gradient->GetSelectedStopColor(shown);
            // Alpha is compared as a percent, since not every byte survives the conversion: 129
            // lies between 50 percent (127.5) and 51 percent (130.05), and a byte comparison would
            // report a change the user did not make.
            const bool same = shown.r == color.r && shown.g == color.g && shown.b == color.b &&
                              AlphaByteToPercent(shown.a) == m_color.alpha;
            if (!same) gradient->SetSelectedStopColor(color);
        }
        // Takes the new stop colour into the baseline, so the next notification from the gradient
        // bar does not count it as a change again.
        m_stops = GradientStops();
    } else if (m_target == kShapeTargetLine) {
        m_lineColor = color;
        ShowButtonColor(m_ui.lineColor, color);
    }
    m_updating = false;
    UpdatePreview();
    if (apply) Apply();
}

// The line is previewed as a solid fill of its colour. For the fill the preview uses BuildFill,
// which may also select an image or move the type box to solid.
void CShapeToolPage::UpdatePreview() {
    auto* preview = m_ui.preview;
    if (m_target == kShapeTargetLine) {
        CRef<CRenderFill> line(new CRenderSolidFill(m_lineColor));
        preview->SetFillStyle(line.Get());
        return;
    }
    CRef<CRenderFill> fill = BuildFill();
    preview->SetFillStyle(fill.Get());
}

std::vector<CGradientStopValue> CShapeToolPage::GradientStops() const {
    std::vector<CGradientStopValue> stops;
    for (const CGradientEditorStop& stop : m_ui.gradient->GetStops().Stops())
        stops.push_back({stop.color, stop.ratio});
    return stops;
}

void CShapeToolPage::OnGradientNotify(int) {
    // A stop selected, added, moved or removed: the colour controls take the
    // selected stop's colour; a changed gradient is applied as one step.
    auto* gradient = m_ui.gradient;
    // The user has worked on the gradient, so a stop lost to an undo is no longer looked for.
    m_keptStopPending = false;
    const std::vector<CGradientStopValue> stops = GradientStops();
    // Number, colour and ratio of the stops are compared with the last known ones. Merely
    // selecting a stop leaves them equal, so the colour controls follow but nothing is applied.
    const bool changed = !std::equal(stops.begin(), stops.end(), m_stops.begin(), m_stops.end(),
                                     [](const CGradientStopValue& a, const CGradientStopValue& b) {
                                         return a.color == b.color && a.ratio == b.ratio;
                                     });
    m_stops = stops;
    if (gradient->GetSelectedStop() >= 0) {
        // The stop's colour is read before SetTarget, because switching to the fill makes Refresh
        // write the old m_fillColor into the selected stop. SetColor then puts the colour read
        // here back.
        CColor color;
        gradient->GetSelectedStopColor(color);
        if (m_target != kShapeTargetFill) SetTarget(kShapeTargetFill);
        SetColor(color, color.a);
    }
    if (changed) Apply();
}

// The three fields are read together, as m_color derives its other forms from the whole colour.
// Values that Refresh puts into the fields are stopped by m_updating.
void CShapeToolPage::OnRgbChanged() {
    if (m_updating) return;
    m_color.SetRgb(m_ui.red->GetStoredInt(), m_ui.green->GetStoredInt(), m_ui.blue->GetStoredInt());
    Refresh(true, true);
}

void CShapeToolPage::OnAlphaChanged() {
    if (m_updating) return;
    m_color.SetAlphaPercent(m_ui.alpha->GetStoredInt());
    Refresh(false, true);
}

void CShapeToolPage::OnHexChanged() {
    if (m_updating) return;
    // Text that SetHex refuses, such as a half-typed value, changes nothing and stays in the field
    // for the user to finish.
    if (!m_color.SetHex(m_ui.hex->text().toStdString())) return;
    Refresh(false, true);
}

// During a drag the controls and the preview follow, but Apply waits for the notification that
// comes with dragging false. This keeps one drag from becoming a long row of style changes.
void CShapeToolPage::OnHsvChanged(bool dragging) {
    if (m_updating) return;
    auto* square = m_ui.satVal;
    m_satValDragging = dragging;
    m_color.SetHsv(square->GetHue(), square->GetSaturation(), square->GetValue());
    Refresh(true, !dragging);
}

// Sets the count on the tool itself; no line or fill style is involved. m_tool decides the cast,
// so it must name the tool stored at that place in the array.
void CShapeToolPage::OnPointsChanged(int value) {
    CStageEditor& editor = GetStageEditor();
    if (m_updating || !editor.HasState()) return;
    CTool* tool = editor.GetToolArray().GetAt(m_tool);
    if (!tool) return;
    if (m_tool == kToolPolygon) {
        auto* polygon = static_cast<CPolygonTool*>(tool);
        if (polygon->GetVertexCount() != value) polygon->SetVertexCount(value);
    } else if (m_tool == kToolStar) {
        static_cast<CStarTool*>(tool)->SetPointCount(value);
    }
}

void CShapeToolPage::OnRadiusChanged(int value) {
    CStageEditor& editor = GetStageEditor();
    if (m_updating || !editor.HasState() || m_tool != kToolRoundRect) return;
    // The field's value is turned into the tool's twentieths: 5 becomes 100. SetTool divides by 20
    // when it shows the radius.
    if (CTool* tool = editor.GetToolArray().GetAt(m_tool)) static_cast<CRoundRectTool*>(tool)->SetRadius(value * 20);
}

// Returns -1 when there is no single selection or the row lies beyond m_images, so any other
// result can be used as an index.
int CShapeToolPage::SelectedImageRow() const {
    const auto* list = m_ui.bitmaps;
    const int row = list->GetSingleSelection();
    return row >= 0 && row < static_cast<int>(m_images.size()) ? row : -1;
}

// Selects without applying, because the list's notification is ignored under m_updating; a caller
// that wants the fill changed calls Apply itself. An image that is not in m_images leaves the
// selection as it was.
void CShapeToolPage::SelectImage(CImageElement* image) {
    const auto it = std::find(m_images.begin(), m_images.end(), image);
    if (it == m_images.end()) return;
    const bool was = m_updating;
    m_updating = true;
    auto* list = m_ui.bitmaps;
    const int row = static_cast<int>(it - m_images.begin());
    list->SelectItem(row, true);
    list->EnsureVisible(row);
    m_updating = was;
}

// Makes a new fill from the type box, or an empty reference for no fill. It is not a pure getter:
// a bitmap type with nothing selected selects the first image, and one without a usable bitmap
// turns the type box to solid.
CRef<CRenderFill> CShapeToolPage::BuildFill() {
    auto* type = m_ui.fillType;
    const int code = FillTypeCodeForIndex(type->currentIndex());
    if (code == kFillTypeNone) return CRef<CRenderFill>();
    if (code == kRenderFillClampedBitmap || code == kRenderFillTiledBitmap) {
        if (SelectedImageRow() < 0 && !m_images.empty()) SelectImage(m_images.front());
        const int row = SelectedImageRow();
        auto* bitmap = row >= 0 ? static_cast<CRenderBitmap*>(m_images[static_cast<std::size_t>(row)]->displayObject)
                                : nullptr;
        if (bitmap) {
            return CRef<CRenderFill>(code == kRenderFillClampedBitmap
                                         ? static_cast<CRenderFill*>(new CRenderClampedBitmapFill(bitmap))
                                         : static_cast<CRenderFill*>(new CRenderTiledBitmapFill(bitmap)));
        }
        // The type box is moved along with the returned solid fill, so page and fill agree. The
        // guard is restored rather than cleared, since the caller may have set it.
        const bool was = m_updating;
        m_updating = true;
        type->setCurrentIndex(1);
        m_updating = was;
        return CRef<CRenderFill>(BuildPlainFill(kRenderFillSolid, m_fillColor, m_stops));
    }
    return CRef<CRenderFill>(BuildPlainFill(code, m_fillColor, m_stops));
}

// Hands the target's style to the editor. m_applying stops both a nested Apply and the reload in
// OnDocumentModified while the editor works. The line is built from m_color with alpha in percent,
// the fill from m_fillColor and m_stops, so Refresh must have run after a colour change.
void CShapeToolPage::Apply() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState() || m_applying > 0) return;
    ++m_applying;
    if (m_target == kShapeTargetLine) {
        CRef<CRenderLineStyle> line(
            BuildLineStyle(m_lineWidth, m_color.red, m_color.green, m_color.blue, m_color.alpha));
        editor.SetLineStyle(line.Get());
    } else if (m_target == kShapeTargetFill) {
        CRef<CRenderFill> fill = BuildFill();
        editor.SetFillStyle(fill.Get());
    }
    --m_applying;
}

void CShapeToolPage::OnFillTypeChange() {
    auto* type = m_ui.fillType;
    const int code = FillTypeCodeForIndex(type->currentIndex());
    // A bitmap type needs an image, so with none in the document the user is asked for one first.
    // If that yields nothing, the page shows the fallback and returns before Apply.
    if ((code == kRenderFillClampedBitmap || code == kRenderFillTiledBitmap) && m_images.empty()) {
        CImageElement* image = ImportImage();
        type->setFocus();
        if (!image) {
            ShowFallbackFill();
            return;
        }
        SelectImage(image);
        if (SelectedImageRow() < 0 && !m_images.empty()) SelectImage(m_images.front());
    }
    // Cleared to force SetTarget through its full reload; the fill is often the target already,
    // and the controls still have to change with the type.
    m_target = kShapeTargetNone;
    SetTarget(kShapeTargetFill);
    UpdateFillTypeControls();
    UpdatePreview();
    Apply();
}

void CShapeToolPage::ShowFallbackFill() {
    // The page shows its own solid red; the stage editor keeps its fill.
    const CColor red = static_cast<CRenderSolidFill*>(m_fallback.Get())->GetColor();
    m_ui.fillType->setCurrentIndex(FillTypeIndexForCode(kRenderFillSolid));
    m_fillColor = red;
    // Set directly instead of through SetTarget, which would do nothing if the fill were already
    // the target. The steps below do the loading, and Refresh is told not to apply.
    m_target = kShapeTargetFill;
    UpdateFillTypeControls();
    m_color.SetColor(red, red.a);
    Refresh(true, false);
    UpdateRowHighlight();
}

// Lets the user choose a file and adds it to the document as an image symbol by a command. Returns
// null when the choice is cancelled, the file cannot be imported, there is no editor state or the
// command fails. The returned pointer does not belong to the caller.
CImageElement* CShapeToolPage::ImportImage() {
    std::string path;
    // If m_chooseImage is set, it supplies the path in place of the file dialog; an empty path
    // means cancelled in both cases.
    if (m_chooseImage) {
        path = m_chooseImage();
    } else {
        path = QFileDialog::getOpenFileName(
                   this, StringIdText(kStringInsertImage, "Insert Image"), QString(),
                   tr("All Supported Image Files (*.bmp *.jpg *.jpe *.jpeg *.png);;Bitmap Files (*.bmp);;"
                      "JPEG Files (*.jpg *.jpe *.jpeg);;Portable Network Graphics(*.png);;All Files (*)"))
                   .toStdString();
    }
    if (path.empty()) return nullptr;
    auto image = std::make_unique<CImageElement>();
    if (!image->ImportFile(path)) {
        ShowMessage(StringIdWithPath(kStringImportFailed, "Failed to import '%s'.", path), MessageBoxType::Warning);
        return nullptr;
    }
    // Outline, id and name are completed before the command runs, so the symbol enters the
    // document finished.
    BuildElementOutline(nullptr, image.get());
    if (CSymbolLibrary* symbols = GetDocumentSymbolLibrary()) {
        symbols->AssignElementId(image.get());
        symbols->NewSymbolName(image->name);
    }
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return nullptr;
    // From here the command takes over the image, so the unique_ptr gives it up. The raw pointer
    // is kept for the list entry below.
    CImageElement* raw = image.release();
    // Keeps a change signal sent during the command from refilling the list. Otherwise the image
    // could be listed by the refill and then once more by the lines below.
    ++m_applying;
    const bool added = editor.GetCommandManager().Execute(std::make_unique<CAddSymbolCommand>(raw));
    --m_applying;
    if (!added) return nullptr;
    // Added at the end of both m_images and the list, so rows still match; the sorting by name
    // comes with the next refill.
    m_images.push_back(raw);
    m_ui.bitmaps->AddBitmap(raw);
    return raw;
}

// Removes the selected image unless a shape still uses it as its fill. The page first moves its
// selection off the image, then drops the row, and runs the remove command last.
void CShapeToolPage::OnDeleteImage() {
    const int row = SelectedImageRow();
    if (row < 0) return;
    CImageElement* image = m_images[static_cast<std::size_t>(row)];
    CSymbolLibrary* symbols = GetDocumentSymbolLibrary();
    if (symbols && symbols->FindShapesUsing(image, nullptr)) {
        ShowMessage(LoadStringId(kStringImageInUse).empty()
                        ? "Can not delete this image because it is used by other symbol(s) as fill style."
                        : LoadStringId(kStringImageInUse),
                    MessageBoxType::Warning);
        return;
    }
    auto* list = m_ui.bitmaps;
    // With the last image gone no bitmap fill is possible, so the type goes to none and is applied
    // while the image still exists.
    if (m_images.size() == 1) {
        m_ui.fillType->setCurrentIndex(0);
        OnFillTypeChange();
    } else {
        // The neighbour below is selected, or the one above for the last row. Of three images,
        // deleting row 2 selects row 1; deleting row 0 selects row 1, which becomes row 0 once the
        // row is gone.
        const int next = row == static_cast<int>(m_images.size()) - 1 ? row - 1 : row + 1;
        SelectImage(m_images[static_cast<std::size_t>(next)]);
    }
    const bool was = m_updating;
    m_updating = true;
    // The same row leaves the list and m_images. Doing just one would shift every later row
    // against its image.
    list->DeleteItem(row, true);
    m_updating = was;
    m_images.erase(m_images.begin() + row);
    CStageEditor& editor = GetStageEditor();
    if (editor.HasState()) {
        // The list is already up to date, so a reload caused by the page's own command is held
        // off.
        ++m_applying;
        editor.GetCommandManager().Execute(std::make_unique<CRemoveSymbolCommand>(image));
        --m_applying;
    }
    m_ui.fillType->setFocus();
}

// Entering a line or fill control makes its row the target before the control changes a value,
// which Apply relies on. The event is just observed and goes on to the control as usual.
bool CShapeToolPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched == m_ui.lineWidthSlider)
        SetTarget(kShapeTargetLine);
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_ui.lineWidth) SetTarget(kShapeTargetLine);
        if (watched == m_ui.fillType) SetTarget(kShapeTargetFill);
    }
    return QWidget::eventFilter(watched, event);
}

// A click on the free part of a row counts as a click on that row. The point is mapped to the
// content widget, whose coordinates the frames use, and the focus given here changes the target
// through eventFilter. The fill row is skipped for tools without a fill.
void CShapeToolPage::mousePressEvent(QMouseEvent* event) {
    const QPoint p = GetContent()->mapFrom(this, event->position().toPoint());
    if (m_ui.lineRow->geometry().contains(p))
        m_ui.lineWidth->setFocus();
    else if (ToolHasFill(m_tool) && m_ui.fillRow->geometry().contains(p))
        m_ui.fillType->setFocus();
    QWidget::mousePressEvent(event);
}

// Makes the page available under its template number. The page gets the container as its Qt
// parent, which deletes it along with itself.
void RegisterShapeToolPage() {
    RegisterPropertyPageFactory(kTemplateShapeTool, [](QWidget* container) { return new CShapeToolPage(container); });
}

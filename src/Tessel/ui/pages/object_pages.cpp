/*
 * Builds and runs four property pages for the object selected on the stage: its name, mask and
 * transform, its colour effect, and the fill and line styles of a shape. The pages share one
 * cycle: a load copies the model into page members, a show step writes those into the controls
 * while m_updating is set, and a committed control turns its value into a command. Signals from
 * the command system bring later changes back into the same load and show steps. The two shape
 * pages also serve in a sheet that edits one fixed shape; there the page holds its commands
 * itself, one per style, instead of sending them to the editor's command manager. Controls are
 * looked up by number, so each page must create its controls before anything loads, shows or
 * enables them.
 */
#include "Tessel/ui/pages/object_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/fill_image_commands.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/shape_commands.h"
#include "Tessel/editing/commands/transform_commands.h"
#include "Tessel/editing/style_editors/cxform_values.h"
#include "Tessel/editing/style_editors/instance_names.h"
#include "Tessel/editing/style_editors/template_items.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/conversions.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/ui/controls/drop_slider.h"
#include "Tessel/ui/controls/ebitmap_btn.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/bitmap_fill_list.h"
#include "Tessel/ui/controls/hex_color_edit.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/controls/smart_edit.h"
#include "Tessel/ui/controls/string_combo.h"
#include "Tessel/ui/controls/transparent_button.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/dialogs/file_dialog.h"
#include "Tessel/ui/dialogs/transparency_dlg.h"
#include "Tessel/ui/drawing/color_controls.h"
#include "Tessel/ui/drawing/drawing.h"
#include "Tessel/ui/drawing/gradient_fill_editor.h"
#include "Tessel/ui/drawing/static_previews.h"
#include "Tessel/ui/pages/page_strings.h"
#include "platform/number_text.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {

// The text ShowReal writes: one decimal, trailing zeros cut.
std::string ShownText(double value) {
    // A value that rounds to 0 shows as 0, never as "-0".
    if (std::fabs(value) < 0.05) value = 0.0;
    // 12.34 gives "12.3" and 5.0 gives "5"; -0.04 was already set to 0 above and gives "0".
    return FormatRealText(value, 1, true);
}

void ShowReal(CNumberEdit* edit, double value) { edit->SetWindowText(QString::fromStdString(ShownText(value))); }

// The field still holds the number shown for `current`: nothing was typed
// into it (or the same number again, or a refused text that the field put
// back). Such a field stands for the exact value behind its text, which is
// rounded to a tenth: read back, the rounding would move or resize the
// object at every commit of another field.
bool StillShows(const CNumberEdit* edit, double current) {
    // The right side is rounded through the same text the field was given, so == compares like
    // with like. A scale of one third is shown as 33.3: the field reads 33.3, the shown text
    // parses to 33.3, and the caller goes on with the exact third instead of 0.333.
    return edit->GetRealValue() == ParseRealText(ShownText(current));
}

// Asks for the selection only when the editor has a state. The general and colour pages take null
// as "keep what is shown", while the shape pages take it as "no shape".
CInstance* SelectedInstance() {
    CStageEditor& editor = GetStageEditor();
    return editor.HasState() ? GetFirstSelectedInstance() : nullptr;
}

// For a null instance the result stays unset, so callers test IsSet() before they use it.
CStagePos StageObjectOf(const CInstance* instance) {
    CStagePos object;
    if (instance) GetInstanceStageObject(object, instance);
    return object;
}

// An unset object leaves the rectangle as it was constructed, so the transform calculations get a
// rectangle in every case.
CTwipsRect BoundsOf(CStagePos object) {
    CTwipsRect bounds;
    if (object.IsSet()) object.GetBounds(bounds);
    return bounds;
}

// Signals carry their subject as a plain integer. The cast is not checked, so it fits only signals
// sent with a CInstance; the style signals carry a CElement and are cast separately in WatchShape.
CInstance* InstanceArgument(std::intptr_t argument) { return reinterpret_cast<CInstance*>(argument); }

// The first instance of the current scene placing the element.
const CInstance* FirstInstanceOf(const CElement* element) {
    const CSceneBase* scene = GetCurrentScene();
    if (!scene || !element) return nullptr;
    for (const auto& instance : scene->instances)
        if (instance && instance->element == element) return instance.get();
    // IsEditable reads this null as "not locked", so a shape that the current scene does not place
    // stays editable.
    return nullptr;
}

// Kind icon (by picture name) and label string of the instance's element.
struct KindInfo {
    // Null for a kind without a picture; the general page then sets an empty image.
    const char* icon;
    // String table id, 0 for an unknown kind, which makes the general page clear its label.
    unsigned label;
    const char* fallback;
};
KindInfo KindOf(const CElement* element) {
    if (!element) return {nullptr, 0, ""};
    switch (element->typeCode) {
        case 0x201: return {"kind-shape", 274, "Shape"};
        case 0x202: return {"kind-text", 272, "Text"};
        case 0x203: return {"kind-button", 278, "Button"};
        // Groups and movie clips share this type code, so the flag in the element tells them
        // apart. The cast is valid only because the code has been checked first.
        case 0x600:
            return static_cast<const CMovieClipElement*>(element)->isGroup
                       ? KindInfo{"kind-group", 275, "Group"}
                       : KindInfo{"kind-clip", 277, "Movie Clip"};
        case 0x700: return {"kind-component", 478, "Component"};
        default: return {nullptr, 0, ""};
    }
}

constexpr unsigned kStringImportFailed = 221;
constexpr unsigned kStringInsertImage = 222;
constexpr unsigned kStringImageInUse = 307;
constexpr unsigned kStringFillItem = 339;
constexpr unsigned kStringLineItem = 340;
constexpr unsigned kStringImageFilter = 427;
constexpr unsigned kStringNameExists = 508;

}  // namespace

// ------------------------------------------------------------------ base

CObjectPageBase::CObjectPageBase(QWidget* parent, int templateId, int contentHeight)
    : CSkinPropertyPage(parent), m_contentHeight(contentHeight) {
    // The template id in decimal serves as the page's object name, the same scheme AddControl uses
    // for the controls, so both can be found by number.
    setObjectName(QString::number(templateId));
}

// The larger of the height given to the constructor and the least height the layout needs. With
// 130 given and a layout that needs 150, the page reports 150; without a layout it reports 130.
int CObjectPageBase::GetPageHeight() const {
    const QLayout* layout = GetContent()->layout();
    return std::max(m_contentHeight, layout ? layout->minimumSize().height() : 0);
}

CNumberEdit* CObjectPageBase::Number(int id) const { return Control<CNumberEdit>(id); }

// Registers the widget under its number for later lookups. Ownership is not taken: the widget
// belongs to its Qt parent.
void CObjectPageBase::AddControl(QWidget* widget, int id) {
    widget->setObjectName(QString::number(id));
    m_controls.emplace(id, widget);
}

// A tip id of 0 means no tip. Otherwise one string serves as both tooltip and accessible name, so
// a field labelled by a picture still has a name for a screen reader.
void CObjectPageBase::NameControl(QWidget* widget, int id, unsigned tipId) {
    AddControl(widget, id);
    if (tipId) {
        AddWindowToolTip(widget, tipId);
        widget->setAccessibleName(QString::fromStdString(LoadStringId(tipId)));
    }
}

// The handlers ask this before they build a command. Null is accepted and gives false, so a page
// that has never loaded an instance does nothing.
bool CObjectPageBase::IsOnStage(const CInstance* instance) {
    // A deleted instance lives on in the history without a stage object.
    return instance && instance->stageObject && GetStageEditor().HasState();
}

// Sends the command to the editor's command manager. Without a command or an editor state it
// returns false, and the command is deleted unexecuted when the parameter goes out of scope.
bool CObjectPageBase::Execute(std::unique_ptr<CCommand> command) {
    CStageEditor& editor = GetStageEditor();
    if (!command || !editor.HasState()) return false;
    return editor.GetCommandManager().Execute(std::move(command));
}

// -------------------------------------------------------- colour controls

// The colour controls the fill and line pages share. They edit the page's
// CStyleColor and report each change; the page decides what follows.
class CStyleColorControls : public QObject {
public:
    // changed(apply, rewriteHex)
    CStyleColorControls(CObjectPageBase* page, QGridLayout* grid, int row, int buttonId, const char* buttonTip,
                        CStyleColor& color, std::function<void(bool, bool)> changed)
        : QObject(page), m_color(color), m_changed(std::move(changed)) {
        // Registers a widget with the page, so the page finds it by number like its own controls,
        // and uses the tip as accessible name too. It returns a plain QWidget, hence the casts
        // back to the class just created.
        auto named = [page](QWidget* w, int id, const QString& tip = {}) {
            page->AddControl(w, id);
            if (!tip.isEmpty()) {
                w->setToolTip(tip);
                w->setAccessibleName(tip);
            }
            return w;
        };
        button = static_cast<CColorButton*>(named(new CColorButton(page), buttonId, QObject::tr(buttonTip)));
        button->setFixedSize(40, 20);
        square = static_cast<CSatValPicker*>(named(new CSatValPicker(page), 1003, QObject::tr("Saturation")));
        square->setFixedSize(96, 96);
        hue = static_cast<CHueSlider*>(named(new CHueSlider(page), 1002, QObject::tr("Hue")));
        hue->SetHorizontal(false);
        hue->setFixedSize(14, 96);
        // The block takes five grid rows: the button, preview and hex field in the first, then the
        // square and the hue slider spanning four rows beside the R, G, B and A lines. The fill
        // page relies on this when it puts the gradient bar in row 5.
        grid->addWidget(button, row, 0);
        grid->addWidget(square, row + 1, 0, 4, 1);
        grid->addWidget(hue, row + 1, 1, 4, 1);
        // These arrays run in parallel: indexes 0 to 2 are red, green and blue, index 3 is alpha.
        // The handlers below read the fields by the same indexes.
        const int ids[] = {1007, 1008, 1009, 1022};
        const int sliderIds[] = {1019, 1020, 1021, 1024};
        const char* labels[] = {"&R:", "&G:", "&B:", "&A:"};
        const char* tips[] = {"Red", "Green", "Blue", "Alpha"};
        for (int i = 0; i < 4; ++i) {
            auto* label = new QLabel(QObject::tr(labels[i]), page);
            auto* edit = static_cast<CNumberEdit*>(named(new CNumberEdit(page), ids[i], QObject::tr(tips[i])));
            // Alpha is entered as a percentage from 0 to 100, the colour parts as 0 to 255. The
            // slider below must keep the same range as the field it is tied to.
            edit->SetIntRange(0, i == 3 ? 100 : 255, i == 3 ? 100 : 0, false, true);
            edit->setMaximumWidth(48);
            auto* slider = static_cast<CDropSliderButton*>(named(new CDropSliderButton(page), sliderIds[i]));
            slider->SetRange(0, i == 3 ? 100 : 255);
            slider->SetBuddy(edit);
            label->setBuddy(edit);
            grid->addWidget(label, row + 1 + i, 2);
            grid->addWidget(edit, row + 1 + i, 3);
            grid->addWidget(slider, row + 1 + i, 4);
            edits[i] = edit;
            sliders[i] = slider;
            labelsOf[i] = label;
        }
        hex = static_cast<CHexColorEdit*>(named(new CHexColorEdit(page), 1106, QObject::tr("Hex")));
        hex->setMaximumWidth(72);
        grid->addWidget(hex, row, 3, 1, 2);
        preview = static_cast<CStaticFillStyle*>(named(new CStaticFillStyle(page), 1026, QObject::tr("Preview")));
        preview->setMinimumSize(32, 20);
        grid->addWidget(preview, row, 1, 1, 2);

        // Whichever of the three fields commits, the whole colour is read, because SetRgb needs
        // all parts; the other two fields still hold what Show wrote.
        for (int i = 0; i < 3; ++i)
            connect(edits[i], &CSmartEdit::commitNotify, this, [this] {
                // Show writes into these same fields. Without this test a notification from such a
                // write would be taken for input and apply the style again.
                if (Busy()) return;
                m_color.SetRgb(edits[0]->GetIntValue(), edits[1]->GetIntValue(), edits[2]->GetIntValue());
                m_changed(true, true);
            });
        connect(edits[3], &CSmartEdit::commitNotify, this, [this] {
            if (Busy()) return;
            m_color.SetAlphaPercent(edits[3]->GetIntValue());
            m_changed(true, true);
        });
        // A typed colour applies once, when the field commits it: the
        // letters before are no colours of their own. A text that names no
        // colour gives the field the colour back; the same colour written
        // another way only shows as the field writes it.
        connect(hex, &CHexColorEdit::colorCommitted, this, [this](const QString& text) {
            if (Busy()) return;
            // Has to be taken before SetHex, which changes m_color in place, or the comparison
            // would find no difference.
            const auto before = m_color.GetColorRef();
            if (!m_color.SetHex(text.toStdString()) || m_color.GetColorRef() == before) {
                Show(true);
                return;
            }
            m_changed(true, true);
        });
        connect(hue, &CHueSlider::notify, this, [this](int) {
            if (Busy()) return;
            // SquareChanged takes the hue from the square and not from the slider, so the square
            // must have it first.
            square->SetHue(hue->GetHue());
            SquareChanged();
        });
        connect(square, &CSatValPicker::notify, this, [this](int) {
            if (Busy()) return;
            SquareChanged();
        });
        connect(button, &CFlatButton::notify, this, [this](int code) {
            if (Busy() || code != kColorButtonPicked) return;
            // A button showing "no colour" counts as black here, with the button's own alpha.
            const std::uint32_t ref = button->GetColor() == kNoColor ? 0 : button->GetColor();
            m_color.Set(ref, button->GetAlpha());
            m_changed(true, true);
        });
    }

    // Shows the colour; the hex text too unless it is being typed.
    void Show(bool hexText) {
        // The earlier state is put back at the end, so a Show that runs inside another one does
        // not lift the guard too soon.
        const bool was = m_showing;
        m_showing = true;
        if (hexText) hex->setText(QString::fromStdString(m_color.Hex()));
        edits[0]->SetIntValue(m_color.Red());
        edits[1]->SetIntValue(m_color.Green());
        edits[2]->SetIntValue(m_color.Blue());
        edits[3]->SetIntValue(m_color.AlphaPercent());
        const HsvColor& hsv = m_color.Hsv();
        // Only parts that differ are written. During a drag m_color has just been set from these
        // pickers, so the one under the mouse need not be moved by its own change.
        if (hue->GetHue() != hsv.hue) hue->SetHue(hsv.hue);
        if (square->GetHue() != hsv.hue) square->SetHue(hsv.hue);
        if (square->GetSaturation() != hsv.saturation) square->SetSaturation(hsv.saturation);
        if (square->GetValue() != hsv.value) square->SetValue(hsv.value);
        button->SetColor(m_color.GetColorRef(), m_color.Alpha());
        m_showing = was;
    }
    // SquareChanged uses this to tell a preview from a change to apply; a drag on either picker
    // counts.
    bool IsDragging() const { return hue->IsDragging() || square->IsDragging(); }
    void SetVisible(bool visible) {
        for (QWidget* w : Widgets()) w->setVisible(visible);
    }
    // The preview is left out, as it only displays a fill and offers nothing to edit.
    void SetEnabled(bool enabled) {
        for (QWidget* w : Widgets())
            if (w != preview) w->setEnabled(enabled);
    }
    std::vector<QWidget*> Widgets() const {
        std::vector<QWidget*> all = {button, square, hue, hex, preview};
        for (int i = 0; i < 4; ++i) {
            all.push_back(edits[i]);
            all.push_back(sliders[i]);
            all.push_back(labelsOf[i]);
        }
        return all;
    }

    CColorButton* button;
    CSatValPicker* square;
    CHueSlider* hue;
    CNumberEdit* edits[4];
    CDropSliderButton* sliders[4];
    QLabel* labelsOf[4];
    CHexColorEdit* hex;
    CStaticFillStyle* preview;

private:
    // True while Show fills the controls; the handlers connected above return at once then.
    bool Busy() const { return m_showing; }
    void SquareChanged() {
        m_color.SetHsv(square->GetHue(), square->GetSaturation(), square->GetValue());
        // A drag previews; the release applies once.
        m_changed(!IsDragging(), true);
    }

    // Refers to the colour inside the page's style editor, so a change is already in the editor
    // when m_changed runs. That colour has to outlive these controls.
    CStyleColor& m_color;
    // The first argument says whether to run a command or only to preview, the second whether to
    // rewrite the hex text.
    std::function<void(bool, bool)> m_changed;
    bool m_showing = false;
};

// ----------------------------------------------------------- general page

namespace {
constexpr int kIdKindIcon = 1392, kIdKindLabel = 1400, kIdSeparator = 1680, kIdName = 1101, kIdMask = 1475,
              kIdAdvanced = 1675, kIdX = 1182, kIdY = 1183, kIdWidth = 1184, kIdHeight = 1004, kIdWidthPercent = 1186,
              kIdHeightPercent = 1005, kIdSkewH = 1191, kIdSkewV = 1010, kIdConstrainSize = 1187,
              kIdConstrainAngle = 1192, kIdSizeChain = 1701, kIdAngleChain = 1702;
}  // namespace

// The listeners follow changes that arrive as signals. Each compares the signal's instance with
// m_instance and ignores other instances, so the page may stay open while something else is
// edited. The controls are created before UpdateEnabledState, which looks them up.
CEditGeneralPage::CEditGeneralPage(QWidget* parent)
    : CObjectPageBase(parent, kGeneralPageTemplate, 130),
      m_transformListener("Transform", [this](std::intptr_t a) { OnTransform(a); }),
      m_renameListener("RenameInstance",
                       [this](std::intptr_t a) {
                           if (!m_instance || InstanceArgument(a) != m_instance) return;
                           // Writing the text could report a commit, and the commit handler would
                           // answer a rename with another rename; m_updating stops that.
                           m_updating = true;
                           Control<CSmartEdit>(kIdName)->SetWindowText(QString::fromStdString(m_instance->name));
                           m_updating = false;
                       }),
      m_maskListener("ChangeMask",
                     [this](std::intptr_t a) {
                         if (!m_instance || InstanceArgument(a) != m_instance) return;
                         m_updating = true;
                         Control<QCheckBox>(kIdMask)->setChecked(m_instance->mask != 0);
                         m_updating = false;
                     }),
      m_lockListener("LockObject", [this](std::intptr_t a) {
          if (m_instance && InstanceArgument(a) == m_instance) UpdateEnabledState();
      }) {
    CreateControls();
    UpdateEnabledState();
}

CEditGeneralPage::~CEditGeneralPage() { SaveToggles(); }

// Writes once per page: the flag turns later calls, the destructor's included, into no-ops. The
// buttons must still exist at the first call, since their state is read here.
void CEditGeneralPage::SaveToggles() {
    if (m_togglesSaved) return;
    m_togglesSaved = true;
    CProfile& profile = GetAppProfile();
    profile.WriteProfileInt(kInstanceMatrixSection, "Constrain Angle",
                            Control<QAbstractButton>(kIdConstrainAngle)->isChecked() ? 1 : 0);
    profile.WriteProfileInt(kInstanceMatrixSection, "Constrain Size",
                            Control<QAbstractButton>(kIdConstrainSize)->isChecked() ? 1 : 0);
}

// Grid columns 0 and 1 hold the kind icon and the separator, 2 to 9 the fields, 10 and 11 the
// constrain buttons with their chain pictures, and 12 takes the spare width.
void CEditGeneralPage::CreateControls() {
    QWidget* content = GetContent();
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    auto* icon = Named(new CStaticBitmap(content), kIdKindIcon);
    icon->setFixedSize(32, 32);
    auto* kind = Named(new QLabel(content), kIdKindLabel);
    kind->setAlignment(Qt::AlignCenter);
    auto* separator = Named(new QFrame(content), kIdSeparator);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    auto* kindBox = new QVBoxLayout;
    kindBox->addWidget(icon, 0, Qt::AlignHCenter);
    kindBox->addWidget(kind);
    kindBox->addStretch();
    grid->addLayout(kindBox, 0, 0, 4, 1);
    grid->addWidget(separator, 0, 1, 4, 1);
    grid->setColumnMinimumWidth(0, 64);

    auto* nameLabel = new QLabel(tr("&Name:"), content);
    auto* name = Named(new CSmartEdit(content, kProgramEditRules), kIdName);
    name->setAccessibleName(tr("Name"));
    nameLabel->setBuddy(name);
    auto* mask = Named(new QCheckBox(tr("Serve as &mask"), content), kIdMask);
    auto* advanced = Named(new QPushButton(tr("Advanced..."), content), kIdAdvanced);
    grid->addWidget(nameLabel, 0, 2);
    grid->addWidget(name, 0, 3, 1, 3);
    grid->addWidget(mask, 0, 6, 1, 2);
    grid->addWidget(advanced, 0, 8, 1, 2);

    auto number = [&](int id, unsigned tip, double min, double max, double value) {
        auto* edit = Named(new CNumberEdit(content), id, tip);
        edit->SetRealRange(1, min, max, value, false, true);
        edit->setMaximumWidth(64);
        return edit;
    };
    // A picture the program lacks shows its short text instead.
    auto picture = [&](int id, int pictureId, const char* fallback = "") -> QWidget* {
        // Whether the picture or the text label is made, it is registered under the same number.
        // Code that shows or hides it later therefore asks for a plain QWidget.
        auto* bitmap = new CStaticBitmap(content);
        if (bitmap->SetBitmap(pictureId)) return Named(bitmap, id);
        delete bitmap;
        return Named(new QLabel(QString::fromUtf8(fallback), content), id);
    };
    auto* xLabel = new QLabel(tr("&X:"), content);
    auto* yLabel = new QLabel(tr("&Y:"), content);
    auto* x = number(kIdX, 542, -32767, 32767, 0);
    auto* y = number(kIdY, 543, -32767, 32767, 0);
    xLabel->setBuddy(x);
    yLabel->setBuddy(y);
    grid->addWidget(xLabel, 1, 2);
    grid->addWidget(x, 1, 3);
    grid->addWidget(yLabel, 2, 2);
    grid->addWidget(y, 2, 3);
    grid->addWidget(picture(1695, 539, "W:"), 1, 4);
    // The lower bound of 0.05 pixels is exactly one twip, and the percentages below start at 0.01,
    // so the accepted ranges leave out a size or scale of zero.
    grid->addWidget(number(kIdWidth, 544, 0.05, 32767, 0), 1, 5);
    grid->addWidget(picture(1696, 538, "H:"), 2, 4);
    grid->addWidget(number(kIdHeight, 545, 0.05, 32767, 0), 2, 5);
    grid->addWidget(picture(1697, 535, "W:"), 1, 6);
    grid->addWidget(number(kIdWidthPercent, 547, 0.01, 32767, 100), 1, 7);
    grid->addWidget(new QLabel(QStringLiteral("%"), content), 1, 8);
    grid->addWidget(picture(1698, 536, "H:"), 2, 6);
    grid->addWidget(number(kIdHeightPercent, 546, 0.01, 32767, 100), 2, 7);
    grid->addWidget(new QLabel(QStringLiteral("%"), content), 2, 8);
    grid->addWidget(picture(1699, 540, "Skew H:"), 3, 4);
    grid->addWidget(number(kIdSkewH, 548, -360, 360, 0), 3, 5);
    grid->addWidget(picture(1195, 4389, "\u00b0"), 3, 6);
    grid->addWidget(picture(1700, 541, "Skew V:"), 3, 7);
    grid->addWidget(number(kIdSkewV, 549, -360, 360, 0), 3, 8);
    grid->addWidget(picture(1196, 4389, "\u00b0"), 3, 9);

    CProfile& profile = GetAppProfile();
    auto toggle = [&](int id, unsigned tip, const char* key, int chainId, int row) {
        auto* button = Named(new CEBitmapBtn(content), id, tip);
        button->LoadBitmaps(9006, 104);
        button->setCheckable(true);
        // A profile without the key gives 1, so both constraints start switched on; SaveToggles
        // writes the same keys back.
        button->setChecked(profile.GetProfileInt(kInstanceMatrixSection, key, 1) != 0);
        button->setFixedSize(20, 20);
        auto* chain = picture(chainId, 537, "\u221e");
        // The chain picture mirrors the button: visible while the two fields are tied together.
        // OnConstrainSize and OnConstrainAngle keep it so after a click.
        chain->setVisible(button->isChecked());
        grid->addWidget(button, row, 10);
        grid->addWidget(chain, row, 11);
        return button;
    };
    auto* constrainSize = toggle(kIdConstrainSize, 550, "Constrain Size", kIdSizeChain, 1);
    auto* constrainAngle = toggle(kIdConstrainAngle, 551, "Constrain Angle", kIdAngleChain, 3);
    grid->setColumnStretch(12, 1);
    grid->setRowStretch(4, 1);

    connect(name, &CSmartEdit::commitNotify, this, [this] {
        if (!m_updating) OnNameCommitted();
    });
    // QCheckBox emits clicked for the user's clicks and not for setChecked, so loading an instance
    // does not run the mask command.
    connect(mask, &QCheckBox::clicked, this, [this] {
        if (!m_updating) OnMaskClicked();
    });
    connect(advanced, &QPushButton::clicked, this, [this] { OnAdvanced(); });
    // Position and size share one handler without an id, because it works out for itself which of
    // the four fields were changed.
    for (int id : {kIdX, kIdY, kIdWidth, kIdHeight})
        connect(Number(id), &CSmartEdit::commitNotify, this, [this] {
            if (!m_updating) OnPositionSizeCommitted();
        });
    // The id tells the handler which field to copy to the partner. The true marks a typed value,
    // as against the call from a constrain button, where the field itself has not changed.
    for (int id : {kIdWidthPercent, kIdHeightPercent})
        connect(Number(id), &CSmartEdit::commitNotify, this, [this, id] {
            if (!m_updating) OnPercentCommitted(id, true);
        });
    for (int id : {kIdSkewH, kIdSkewV})
        connect(Number(id), &CSmartEdit::commitNotify, this, [this, id] {
            if (!m_updating) OnSkewCommitted(id, true);
        });
    connect(constrainSize, &QAbstractButton::clicked, this, [this] { OnConstrainSize(); });
    connect(constrainAngle, &QAbstractButton::clicked, this, [this] { OnConstrainAngle(); });
}

// With nothing selected the page keeps its instance and its values. Otherwise the order matters:
// RecomputeFromModel fills m_values, which ShowValues then writes to the fields.
void CEditGeneralPage::LoadFromSelection() {
    CInstance* instance = SelectedInstance();
    if (!instance) return;
    m_instance = instance;
    m_updating = true;
    const KindInfo kind = KindOf(instance->element);
    Control<CStaticBitmap>(kIdKindIcon)->SetImage(kind.icon ? LoadPicture(QString::fromLatin1(kind.icon)) : QImage());
    Control<QLabel>(kIdKindLabel)->setText(kind.label ? StringIdText(kind.label, kind.fallback) : QString());
    Control<CSmartEdit>(kIdName)->SetWindowText(QString::fromStdString(instance->name));
    Control<QCheckBox>(kIdMask)->setChecked(instance->mask != 0);
    m_updating = false;
    RecomputeFromModel();
    ShowValues();
    UpdateEnabledState();
}

// Takes the matrix from the instance and derives position, size, scale and angles from it and the
// stage object's bounds. m_values holds the exact numbers; the fields show them rounded, which is
// why the commit handlers go back to m_values for untouched fields.
void CEditGeneralPage::RecomputeFromModel() {
    if (!m_instance) return;
    MatrixToAffineMatrix(m_instance->matrix, m_matrix);
    ComputeTransformValues(m_values, BoundsOf(StageObjectOf(m_instance)), m_matrix);
}

void CEditGeneralPage::ShowValues() {
    m_updating = true;
    // The model counts in twips, twenty to a pixel: 2550 twips are shown as 127.5. Scales are
    // factors and shown as percentages, so 0.5 becomes 50.
    ShowReal(Number(kIdX), m_values.x * 0.05);
    ShowReal(Number(kIdY), m_values.y * 0.05);
    ShowReal(Number(kIdWidth), m_values.width * 0.05);
    ShowReal(Number(kIdHeight), m_values.height * 0.05);
    ShowReal(Number(kIdWidthPercent), m_values.scaleX * 100.0);
    ShowReal(Number(kIdHeightPercent), m_values.scaleY * 100.0);
    // Skew H shows angleY and Skew V shows angleX. OnScaleSkewCommitted and OnSkewCommitted use
    // the same pairing; all three have to change together.
    ShowReal(Number(kIdSkewH), m_values.angleY);
    ShowReal(Number(kIdSkewV), m_values.angleX);
    m_updating = false;
}

// Recomputes before showing, because both the matrix and the values derived from it are stale
// after a transform from elsewhere.
void CEditGeneralPage::OnTransform(std::intptr_t argument) {
    if (!m_instance || InstanceArgument(argument) != m_instance) return;
    RecomputeFromModel();
    ShowValues();
}

void CEditGeneralPage::OnNameCommitted() {
    if (!IsOnStage(m_instance)) return;
    const std::string name = TrimInstanceName(Control<CSmartEdit>(kIdName)->text().toStdString());
    // An invalid name ends here without a message and without a command; the instance keeps its
    // old name.
    if (!IsValidInstanceName(name)) return;
    const CSceneBase* scene = GetCurrentScene();
    // An empty name skips the search, so several instances may go without a name. Only the current
    // scene is searched.
    if (!name.empty() && scene && scene->HasInstanceNamed(name)) {
        ShowMessage(StringIdText(kStringNameExists, "The specified name already exists!").toStdString(),
                    MessageBoxType::Error);
        return;
    }
    Execute(std::make_unique<CRenameInstanceCommand>(m_instance, name));
}

void CEditGeneralPage::OnMaskClicked() {
    if (!IsOnStage(m_instance)) return;
    Execute(std::make_unique<CChangeMaskCommand>(m_instance, Control<QCheckBox>(kIdMask)->isChecked() ? 1 : 0));
}

void CEditGeneralPage::OnAdvanced() {
    // The button's enabled state carries the lock and template tests made in UpdateEnabledState,
    // so a call that does not come from a click obeys them as well.
    if (!IsOnStage(m_instance) || !Control<QWidget>(kIdAdvanced)->isEnabled()) return;
    const CWindowServices* services = FindWindowServices(this);
    // The sheet is a service the surrounding window may or may not offer; without it nothing
    // happens.
    if (services && services->templateSheet) services->templateSheet(m_instance, this);
}

void CEditGeneralPage::OnPositionSizeCommitted() {
    if (!IsOnStage(m_instance)) return;
    // Only the fields the user changed are read; the others keep their
    // exact twips.
    const auto read = [this](int id, std::int32_t current) {
        const CNumberEdit* edit = Number(id);
        return StillShows(edit, TwipsToPixels(current)) ? current : PixelsToTwips(edit->GetRealValue());
    };
    // If the user typed 100 into Width, width becomes 2000 twips, while x, y and height come back
    // from m_values as they were.
    const std::int32_t x = read(kIdX, m_values.x);
    const std::int32_t y = read(kIdY, m_values.y);
    const std::int32_t width = read(kIdWidth, m_values.width);
    const std::int32_t height = read(kIdHeight, m_values.height);
    const CTwipsRect bounds = BoundsOf(StageObjectOf(m_instance));
    const CAffineMatrix matrix = ApplyPositionAndSize(m_matrix, bounds, CTwipsPoint(0, 0), x, y, width, height);
    // Nothing changed (the same number again, or a text the field refused
    // and put back): no command, no undo step; the fields show their
    // numbers in their own form again.
    if (matrix != m_matrix) {
        m_matrix = matrix;
        CUpdateLock lock;
        Execute(std::make_unique<CSetInstanceMatrixCommand>(m_instance, m_matrix));
        // Size and scale are two views of one matrix, so all values are derived again: doubling
        // the width of an unskewed object also moves its width percentage from 100 to 200.
        ComputeTransformValues(m_values, bounds, m_matrix);
    }
    ShowValues();
}

void CEditGeneralPage::OnScaleSkewCommitted() {
    if (!IsOnStage(m_instance)) return;
    // As for the position: a field not changed stands for its exact value.
    const auto read = [this](int id, double current, double unit) {
        // The unit converts between field and model: 100 for percentages, so a typed 50 gives 0.5,
        // and 1 for angles, which are kept as typed.
        const CNumberEdit* edit = Number(id);
        return StillShows(edit, current * unit) ? current : edit->GetRealValue() / unit;
    };
    const double sx = read(kIdWidthPercent, m_values.scaleX, 100.0);
    const double sy = read(kIdHeightPercent, m_values.scaleY, 100.0);
    const double angleY = read(kIdSkewH, m_values.angleY, 1.0);
    const double angleX = read(kIdSkewV, m_values.angleX, 1.0);
    // Comparing doubles with != is sound here, because an untouched field returns the very value
    // from m_values rather than one read back from text.
    if (sx != m_values.scaleX || sy != m_values.scaleY || angleX != m_values.angleX || angleY != m_values.angleY) {
        const CStagePos object = StageObjectOf(m_instance);
        // Stays as constructed when there is no stage object; otherwise scale and skew are applied
        // about the object's pivot.
        CTwipsPoint pivot;
        if (object.IsSet()) object.GetPivot(pivot);
        const CAffineMatrix matrix = ApplyScaleAndSkew(m_matrix, pivot, static_cast<float>(sx), static_cast<float>(sy),
                                                       static_cast<float>(angleX), static_cast<float>(angleY));
        // Changed values can still lead to the same matrix, for example after narrowing to float.
        // No command is run then, so no empty undo step appears.
        if (matrix != m_matrix) {
            m_matrix = matrix;
            CUpdateLock lock;
            Execute(std::make_unique<CSetInstanceMatrixCommand>(m_instance, m_matrix));
            ComputeTransformValues(m_values, BoundsOf(object), m_matrix);
        }
    }
    ShowValues();
}

// Handles both percentage fields. With the constraint on, typing 50 into the width field while the
// height shows 80 sets both to 50 before the common handler reads them. A call with typed false
// skips the "same number" test, since a constrain button wants the partner changed although this
// field was not.
void CEditGeneralPage::OnPercentCommitted(int id, bool typed) {
    // The same number again: the partner is not made to follow either.
    if (typed && StillShows(Number(id), (id == kIdWidthPercent ? m_values.scaleX : m_values.scaleY) * 100.0)) {
        ShowValues();
        return;
    }
    if (Control<QAbstractButton>(kIdConstrainSize)->isChecked()) {
        m_updating = true;
        const int partner = id == kIdWidthPercent ? kIdHeightPercent : kIdWidthPercent;
        // The partner is changed through its text, so OnScaleSkewCommitted finds a new number
        // there just as if it had been typed. Both end up in one command.
        Number(partner)->SetWindowText(Number(id)->text());
        m_updating = false;
    }
    OnScaleSkewCommitted();
}

// The skew counterpart of OnPercentCommitted, tied to the other constrain button.
void CEditGeneralPage::OnSkewCommitted(int id, bool typed) {
    if (typed && StillShows(Number(id), id == kIdSkewH ? m_values.angleY : m_values.angleX)) {
        ShowValues();
        return;
    }
    if (Control<QAbstractButton>(kIdConstrainAngle)->isChecked()) {
        m_updating = true;
        const int partner = id == kIdSkewH ? kIdSkewV : kIdSkewH;
        Number(partner)->SetWindowText(Number(id)->text());
        m_updating = false;
    }
    OnScaleSkewCommitted();
}

// Switching the constraint on makes the height percentage follow the width at once; switching it
// off changes no value.
void CEditGeneralPage::OnConstrainSize() {
    const bool on = Control<QAbstractButton>(kIdConstrainSize)->isChecked();
    Control<QWidget>(kIdSizeChain)->setVisible(on);
    if (on) OnPercentCommitted(kIdWidthPercent, false);
}

// As for the size, with Skew H as the leading field and Skew V following it.
void CEditGeneralPage::OnConstrainAngle() {
    const bool on = Control<QAbstractButton>(kIdConstrainAngle)->isChecked();
    Control<QWidget>(kIdAngleChain)->setVisible(on);
    if (on) OnSkewCommitted(kIdSkewH, false);
}

void CEditGeneralPage::UpdateEnabledState() {
    // IsOnStage is tested first because it rejects null; m_instance->locked may be read only after
    // that.
    const bool enabled = IsOnStage(m_instance) && !m_instance->locked;
    for (int id : {kIdName, kIdMask, kIdX, kIdY, kIdWidth, kIdHeight, kIdWidthPercent, kIdHeightPercent,
                   kIdConstrainSize, kIdSkewH, kIdSkewV, kIdConstrainAngle})
        Control<QWidget>(id)->setEnabled(enabled);
    const CWindowServices* services = FindWindowServices(this);
    const bool sheet = services && services->templateSheet;
    // The && order keeps CanEditTemplate from being asked about a null instance, since enabled
    // already implies that there is one.
    Control<QWidget>(kIdAdvanced)->setEnabled(enabled && sheet && CanEditTemplate(m_instance));
}

// ------------------------------------------------------------ cxform page

namespace {
// The four mode buttons take consecutive numbers from kIdModeNone on, 1476 to 1479, so a mode from
// 0 to 3 can be added to it to find its button.
constexpr int kIdModeNone = 1476, kIdAlphaPercent = 1203, kIdAlphaSlider = 1205, kIdAlphaSign = 1204,
              kIdFadeColor = 1199, kIdColorPercent = 1200, kIdColorSlider = 1202, kIdColorSign = 1201,
              kIdTransparency = 1650;
// Both arrays run in the order red, green, blue, alpha, and the loops use one index for both.
constexpr int kMultiplierIds[4] = {1185, 1189, 1006, 1100};
constexpr int kOffsetIds[4] = {1007, 1008, 1009, 1022};
// Four numbers per channel: multiplier, its slider, offset, its slider. UpdateEnabledState
// switches them together for the advanced mode.
constexpr int kAdvancedIds[16] = {1185, 1206, 1007, 1210, 1189, 1207, 1008, 1211,
                                  1006, 1208, 1009, 1212, 1100, 1209, 1022, 1213};
}  // namespace

// ChangeCxform reloads from the current selection whatever its argument is, whereas LockObject is
// matched against the instance the page holds.
CEditCxformPage::CEditCxformPage(QWidget* parent)
    : CObjectPageBase(parent, kCxformPageTemplate, 200),
      m_lockListener("LockObject",
                     [this](std::intptr_t a) {
                         if (m_instance && InstanceArgument(a) == m_instance) UpdateEnabledState();
                     }),
      m_cxformListener("ChangeCxform", [this](std::intptr_t) { LoadFromSelection(); }) {
    CreateControls();
    UpdateEnabledState();
}

CEditCxformPage::~CEditCxformPage() = default;

void CEditCxformPage::CreateControls() {
    QWidget* content = GetContent();
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    auto* modes = new QButtonGroup(this);
    const char* texts[] = {"&None", "Fade to &alpha", "Fade to &color", "Ad&vanced"};
    for (int i = 0; i < 4; ++i) {
        auto* radio = Named(new QRadioButton(tr(texts[i]), content), kIdModeNone + i);
        modes->addButton(radio, i);
        grid->addWidget(radio, i == 0 ? 0 : i == 1 ? 1 : i == 2 ? 2 : 3, 0);
        // The button's index is passed on as the colour mode and ends up in the command, so the
        // order of the texts above must match the mode values.
        connect(radio, &QRadioButton::clicked, this, [this, i] {
            if (!m_updating) OnModeClicked(i);
        });
    }
    // Field, slider and percent sign are registered one by one, because UpdateEnabledState
    // switches each of them by number.
    auto percentEdit = [&](int id, int sliderId, int signId, int value, int row, int column) {
        auto* edit = Named(new CNumberEdit(content), id);
        edit->SetIntRange(0, 100, value, false, true);
        edit->setMaximumWidth(48);
        auto* slider = Named(new CDropSliderButton(content), sliderId);
        slider->SetRange(0, 100);
        slider->SetBuddy(edit);
        grid->addWidget(edit, row, column);
        grid->addWidget(slider, row, column + 1);
        grid->addWidget(Named(new QLabel(QStringLiteral("%"), content), signId), row, column + 2);
        return edit;
    };
    auto* alpha = percentEdit(kIdAlphaPercent, kIdAlphaSlider, kIdAlphaSign, 0, 1, 2);
    alpha->setAccessibleName(tr("Alpha"));
    auto* color = Named(new CColorButton(content), kIdFadeColor);
    color->setToolTip(tr("Color"));
    color->setAccessibleName(tr("Color"));
    color->setFixedSize(40, 20);
    grid->addWidget(color, 2, 1);
    auto* colorPercent = percentEdit(kIdColorPercent, kIdColorSlider, kIdColorSign, 100, 2, 2);
    colorPercent->setAccessibleName(tr("Color Amount"));
    // Each row reads as the formula it stands for: with a multiplier of 50 and an offset of 20, a
    // red of 200 becomes 200 x 50% + 20 = 120.
    const char* rows[] = {"R = ( R x ", "G = ( G x ", "B = ( B x ", "A = ( A x "};
    const char* channel[] = {"Red", "Green", "Blue", "Alpha"};
    for (int i = 0; i < 4; ++i) {
        const int row = 4 + i;
        grid->addWidget(Named(new QLabel(QString::fromLatin1(rows[i]), content), 1214 + i), row, 0, Qt::AlignRight);
        auto* multiplier = Named(new CNumberEdit(content), kMultiplierIds[i]);
        multiplier->SetIntRange(-100, 100, 100, false, true);
        multiplier->setMaximumWidth(48);
        multiplier->setAccessibleName(tr(channel[i]) + tr(" Multiplier"));
        auto* multiplierSlider = Named(new CDropSliderButton(content), 1206 + i);
        multiplierSlider->SetRange(-100, 100);
        multiplierSlider->SetBuddy(multiplier);
        auto* offset = Named(new CNumberEdit(content), kOffsetIds[i]);
        offset->SetIntRange(-255, 255, 255, false, true);
        offset->setMaximumWidth(48);
        offset->setAccessibleName(tr(channel[i]) + tr(" Offset"));
        auto* offsetSlider = Named(new CDropSliderButton(content), 1210 + i);
        offsetSlider->SetRange(-255, 255);
        offsetSlider->SetBuddy(offset);
        grid->addWidget(multiplier, row, 1);
        grid->addWidget(multiplierSlider, row, 2);
        grid->addWidget(Named(new QLabel(QStringLiteral("% + "), content), 1218 + i), row, 3);
        grid->addWidget(offset, row, 4);
        grid->addWidget(offsetSlider, row, 5);
        grid->addWidget(Named(new QLabel(QStringLiteral(")"), content), 1222 + i), row, 6);
        // All eight fields report to one handler, which reads every row, as the command carries
        // the whole transform and not one channel.
        for (CNumberEdit* edit : {multiplier, offset})
            connect(edit, &CSmartEdit::commitNotify, this, [this] {
                if (!m_updating) OnAdvancedCommitted();
            });
    }
    auto* transparency = Named(new QPushButton(tr("&Set transparency of  color..."), content), kIdTransparency);
    grid->addWidget(transparency, 8, 0, 1, 7, Qt::AlignLeft);
    grid->setColumnStretch(7, 1);
    grid->setRowStretch(9, 1);

    connect(alpha, &CSmartEdit::commitNotify, this, [this] {
        if (!m_updating) OnAlphaCommitted();
    });
    connect(colorPercent, &CSmartEdit::commitNotify, this, [this] {
        if (!m_updating) OnColorCommitted();
    });
    connect(color, &CFlatButton::notify, this, [this](int code) {
        if (!m_updating && code == kColorButtonPicked) OnColorCommitted();
    });
    connect(transparency, &QPushButton::clicked, this, [this] { OnSetTransparency(); });
}

void CEditCxformPage::LoadFromSelection() {
    CInstance* instance = SelectedInstance();
    if (!instance) return;
    m_instance = instance;
    // The mode is added to a control number below, so a stored value outside 0 to 3 must not get
    // through; a 7 would select Advanced.
    m_mode = std::clamp<int>(instance->colorMode, 0, 3);
    m_colorWord = instance->fadeColor;
    CxformToFixedCxform(instance->cxform, m_cxform);
    m_updating = true;
    Control<QRadioButton>(kIdModeNone + m_mode)->setChecked(true);
    m_updating = false;
    ShowValues(true);
    UpdateEnabledState();
}

// With all set, the fields of the inactive modes are filled too, so they never show the previous
// instance's numbers. A change of mode passes false and refreshes the fields of the new mode only.
void CEditCxformPage::ShowValues(bool all) {
    UpdateEnabledState();
    m_updating = true;
    // The advanced mode allows multipliers down to -100, but this field starts at 0, so an alpha
    // of -40 percent is shown here as 0.
    if (m_mode == kCxformFadeToAlpha || all)
        Number(kIdAlphaPercent)->SetIntValue(std::max(0, FixedToPercent(m_cxform.aMul)));
    if (m_mode == kCxformFadeToColor || all) {
        // The word holds the whole fade: its low 24 bits are the colour for the button, and the
        // amount is read from the same word.
        Control<CColorButton>(kIdFadeColor)->SetColor(m_colorWord & 0xFFFFFFu, 255);
        Number(kIdColorPercent)->SetIntValue(FadeAmountToPercent(m_colorWord));
    }
    if (m_mode == kCxformAdvanced || all) {
        const std::int32_t multipliers[4] = {m_cxform.rMul, m_cxform.gMul, m_cxform.bMul, m_cxform.aMul};
        const std::int32_t offsets[4] = {m_cxform.rAdd, m_cxform.gAdd, m_cxform.bAdd, m_cxform.aAdd};
        for (int i = 0; i < 4; ++i) {
            Number(kMultiplierIds[i])->SetIntValue(FixedToPercent(multipliers[i]));
            Number(kOffsetIds[i])->SetIntValue(FixedToOffset(offsets[i]));
        }
    }
    m_updating = false;
}

// m_mode is set first, because ShowValues, the enabled state and the command all read it.
// ShowValues then fills the new mode's fields from the present transform and the handler reads
// them back, so going from an alpha fade to Advanced starts with the numbers of that fade.
void CEditCxformPage::OnModeClicked(int mode) {
    if (!IsOnStage(m_instance)) return;
    m_mode = mode;
    ShowValues(false);
    switch (mode) {
        // None has no fields to read, so a default-constructed transform is committed directly.
        case kCxformNone: Commit(CFixedCxform()); break;
        case kCxformFadeToAlpha: OnAlphaCommitted(); break;
        case kCxformFadeToColor: OnColorCommitted(); break;
        default: OnAdvancedCommitted(); break;
    }
}

// The single way out of this page for mode, fade colour and transform: one command carries all
// three, so undo can restore them together. m_cxform is updated first, to match what the command
// sends.
void CEditCxformPage::Commit(const CFixedCxform& cxform) {
    if (!IsOnStage(m_instance)) return;
    m_cxform = cxform;
    Execute(std::make_unique<CChangeCxformCommand>(m_instance, m_mode, m_colorWord, m_cxform));
}

void CEditCxformPage::OnAlphaCommitted() { Commit(FadeToAlphaCxform(Number(kIdAlphaPercent)->GetIntValue())); }

void CEditCxformPage::OnColorCommitted() {
    const std::uint32_t picked = Control<CColorButton>(kIdFadeColor)->GetColor();
    // As in the shared colour controls, "no colour" counts as black.
    const std::uint32_t color = picked == kNoColor ? 0 : picked;
    const CFixedCxform cxform = FadeToColorCxform(color, Number(kIdColorPercent)->GetIntValue(), m_colorWord);
    Commit(cxform);
}

void CEditCxformPage::OnAdvancedCommitted() {
    int multipliers[4];
    int offsets[4];
    for (int i = 0; i < 4; ++i) {
        multipliers[i] = Number(kMultiplierIds[i])->GetIntValue();
        offsets[i] = Number(kOffsetIds[i])->GetIntValue();
    }
    Commit(AdvancedCxform(multipliers, offsets));
}

// Depends on the lock and on a bitmap fill in the instance, not on the colour mode.
bool CEditCxformPage::TransparencyEnabled() const {
    return m_instance && !m_instance->locked && InstanceHasBitmapFill(m_instance);
}

void CEditCxformPage::OnSetTransparency() {
    if (!TransparencyEnabled()) return;
    CSetTransparencyDlg dialog(m_instance, nullptr);
    // A window of its own: its colour buttons use this page's window's popup.
    LendWindowServices(&dialog, FindWindowServices(this));
    // exec returns only when the dialog closes, so the services have to be lent before it.
    dialog.exec();
}

void CEditCxformPage::UpdateEnabledState() {
    const bool enabled = IsOnStage(m_instance) && !m_instance->locked;
    for (int i = 0; i < 4; ++i) Control<QWidget>(kIdModeNone + i)->setEnabled(enabled);
    // Fields outside the chosen mode are switched off but keep their numbers.
    for (int id : {kIdAlphaPercent, kIdAlphaSlider, kIdAlphaSign})
        Control<QWidget>(id)->setEnabled(enabled && m_mode == kCxformFadeToAlpha);
    for (int id : {kIdFadeColor, kIdColorPercent, kIdColorSlider, kIdColorSign})
        Control<QWidget>(id)->setEnabled(enabled && m_mode == kCxformFadeToColor);
    for (int id : kAdvancedIds) Control<QWidget>(id)->setEnabled(enabled && m_mode == kCxformAdvanced);
    Control<QWidget>(kIdTransparency)->setEnabled(TransparencyEnabled());
}

namespace {
// Numbers need to be distinct only within a page, because each page keeps its own controls: 1182
// is the X field on the general page and the Delete button here.
constexpr int kIdFillList = 1481, kIdFillType = 1165, kIdFillColorButton = 1169, kIdGradientStops = 1180,
              kIdBitmaps = 1011, kIdImport = 1319, kIdDelete = 1182, kIdTransformGroup = 1610,
              kIdTransformLabel = 1705, kIdXOffset = 1183, kIdYOffset = 1184, kIdXAngle = 1491, kIdYAngle = 1012,
              kIdFillWidth = 4073, kIdFillHeight = 4076, kIdScaleW = 1490, kIdScaleH = 1011, kIdFillConstrainSize = 1187,
              kIdFillConstrainAngle = 1192;
constexpr int kIdLineList = 1480, kIdLineWidth = 1164, kIdLineWidthSlider = 1023, kIdLineColorButton = 1168;
}  // namespace

// ------------------------------------------------------ shape style pages

CShapeStylePage::CShapeStylePage(QWidget* parent, int templateId, int contentHeight, int listId,
                                 unsigned itemStringId, CElement* fixedShape)
    : CObjectPageBase(parent, templateId, contentHeight),
      m_listId(listId),
      m_itemStringId(itemStringId),
      m_fixedShape(fixedShape) {}

CShapeStylePage::~CShapeStylePage() = default;

QListWidget* CShapeStylePage::StyleList() const { return Control<QListWidget>(m_listId); }

int CShapeStylePage::CurrentItem() const { return StyleList()->currentRow(); }

// Called from the constructors after CreateControls, since the style list must exist to be
// connected. The signal name is what sets the fill page and the line page apart.
void CShapeStylePage::WatchShape(std::string_view styleSignal) {
    // Row changes count only from Initialised on; before that the page is still being put
    // together. Refresh also moves the row, under m_updating, and loads the style itself.
    connect(StyleList(), &QListWidget::currentRowChanged, this, [this](int) {
        if (!m_updating && m_initialised) LoadSelectedStyle();
    });
    // The sheet's page is the only editor of its shape while it is open.
    if (KeepsCommands()) return;
    m_styleListener.emplace(styleSignal, [this](std::intptr_t a) {
        // The first test keeps a null argument from matching a page that has no shape.
        if (EditedShape() && reinterpret_cast<CElement*>(a) == EditedShape()) Refresh(EditedShape());
    });
    // This signal names an instance and not a shape, so the match goes through the element the
    // instance places.
    m_lockListener.emplace("LockObject", [this](std::intptr_t a) {
        const CInstance* instance = InstanceArgument(a);
        if (instance && EditedShape() && instance->element == EditedShape()) UpdateLockState();
    });
    // Another document (File > New, a template, File > Open) took the place
    // of the shape's, with its images: the page lets go of them, hidden or
    // not (a screen reader reads the hidden pages' lists too).
    m_documentListener.emplace("ChangeMainMovie2", [this](std::intptr_t) { Refresh(nullptr); });
}

// The shape is the argument, or else the fixed shape, or else the element of the selected
// instance. Anything that is not a shape counts as none, which leaves the list empty and the row
// at -1.
void CShapeStylePage::Refresh(CElement* shape) {
    if (!shape) shape = m_fixedShape;
    if (!shape) {
        CInstance* instance = SelectedInstance();
        shape = instance ? instance->element : nullptr;
    }
    if (shape && shape->typeCode != ElementType::kShape) shape = nullptr;
    QListWidget* list = StyleList();
    // Read before the list is cleared. A refresh of the same shape keeps its row, so the user
    // stays on the style just edited; another shape starts at row 0. The comparison therefore has
    // to come before SetEditedShape.
    int row = list->currentRow();
    if (shape != EditedShape()) row = 0;
    SetEditedShape(shape);
    m_updating = true;
    list->clear();
    const int count = ItemCount();
    // Styles are counted from 1 in the list but from 0 in the code: row 0 is shown with the number
    // 1.
    for (int i = 0; i < count; ++i) list->addItem(QString::fromStdString(FormatStringId(m_itemStringId, i + 1)));
    // A row past the end goes back to the first: row 3 in a list that now has two styles becomes
    // 0, and an empty list gives -1.
    if (row >= count) row = count > 0 ? 0 : -1;
    list->setCurrentRow(row);
    m_updating = false;
    // Runs before the style is loaded, so lists a page refills here are ready when
    // LoadSelectedStyle selects something in them.
    OnListRefilled();
    LoadSelectedStyle();
    // Comes last because the line page's LoadSelectedStyle switches controls on for any style it
    // finds, which would undo the lock.
    UpdateLockState();
}

// Must be the last step of a page's constructor: it opens the handlers that test m_initialised. A
// sheet page also loads its fixed shape at once, while a panel page waits for a later refresh.
void CShapeStylePage::Initialised(int sheetWidth, int sheetHeight) {
    m_initialised = true;
    if (!KeepsCommands()) return;
    const QLayout* layout = GetContent()->layout();
    const QSize needed = layout ? layout->minimumSize() : QSize();
    setMinimumSize(std::max(sheetWidth, needed.width()), std::max(sheetHeight, needed.height()));
    Refresh(nullptr);
}

// A sheet's page is always editable. In the panel the lock is taken from the first instance of the
// shape in the current scene.
bool CShapeStylePage::IsEditable() const {
    if (KeepsCommands()) return true;
    const CInstance* instance = FirstInstanceOf(EditedShape());
    return !instance || !instance->locked;
}

// In the panel the command simply goes to the undo history. In a sheet each style keeps at most
// one live command, so a new change replaces the earlier one instead of piling up. With A, B and C
// run for styles 0, 1 and 2, a new change D to style 0 undoes C, B and A, runs B and C again and
// then D, leaving the order B, C, D.
bool CShapeStylePage::ExecuteStyle(int item, std::unique_ptr<CCommand> command) {
    CUpdateLock lock;
    if (!KeepsCommands()) return Execute(std::move(command));
    std::vector<CCommand*>& order = *m_order;
    if (auto found = m_live.find(item); found != m_live.end()) {
        // The ones that ran after it are taken back around it and run again.
        const auto at = std::find(order.begin(), order.end(), found->second.get());
        if (at != order.end()) {
            // Undone from the last one back to the one just after the replaced command, because
            // each command expects the state it left behind.
            for (auto later = order.end(); later != at + 1;) (*--later)->Unexecute();
            (*at)->Unexecute();
            for (auto later = at + 1; later != order.end(); ++later) (*later)->Execute();
            // The order list holds plain pointers, so the entry must go before m_live.erase
            // deletes the command.
            order.erase(at);
        } else {
            found->second->Unexecute();
        }
        m_live.erase(found);
    }
    // The earlier command for this style has been withdrawn by now. Without a new command that
    // runs, the style is left as it was before that earlier one.
    if (!command || !command->Execute()) return false;
    // The pointer has to be taken before the move in the next step empties the unique_ptr.
    order.push_back(command.get());
    m_live[item] = std::move(command);
    return true;
}

// Hands a live command over to the caller without undoing it, so its effect stays and the caller
// becomes responsible for it. It is searched by address because the map is keyed by style; null
// means the command is not one of this page's.
std::unique_ptr<CCommand> CShapeStylePage::TakeLiveCommand(const CCommand* command) {
    for (auto it = m_live.begin(); it != m_live.end(); ++it) {
        if (it->second.get() != command) continue;
        // Moved out before the erase, which would otherwise delete the command together with its
        // map entry.
        std::unique_ptr<CCommand> taken = std::move(it->second);
        m_live.erase(it);
        std::erase(*m_order, taken.get());
        return taken;
    }
    return nullptr;
}

// Collects the commands of one holder in a composite made at the first of them. The fill page has
// one holder for imports and another for removals, and a holder that is still null means no such
// command was tried.
bool CShapeStylePage::ExecuteKept(std::unique_ptr<CCompositeCommand>& holder, std::unique_ptr<CCommand> command) {
    if (!holder) holder = std::make_unique<CCompositeCommand>();
    return holder->AddCommand(std::move(command));
}

// -------------------------------------------------------------- fill page

CEditShapeFillPage::CEditShapeFillPage(QWidget* parent) : CEditShapeFillPage(parent, kFillPageTemplate, nullptr) {}

// The colour set here and the stops copied to the gradient bar give controls and editor the same
// starting point before any style is loaded. None of this runs a command, because m_initialised is
// still false until the last line.
CEditShapeFillPage::CEditShapeFillPage(QWidget* parent, int templateId, CElement* fixedShape)
    : CShapeStylePage(parent, templateId, fixedShape ? 380 : 200, kIdFillList, kStringFillItem, fixedShape) {
    CreateControls();
    WatchShape("ChangeFillStyle");
    if (!KeepsCommands())
        m_imageListener.emplace("ChangeFillImage", [this](std::intptr_t) {
            // Only while the shape is still the document's.
            CSymbolLibrary* symbols = GetDocumentSymbolLibrary();
            if (m_editor.GetShape() && symbols && symbols->Contains(m_editor.GetShape())) Refresh(m_editor.GetShape());
        });
    m_editor.SetColor(MakeColorRef(255, 0, 0), 255);
    CRenderLinearGradient stops;
    for (const CRenderGradientStop& stop : m_editor.GetStops()) stops.AddStop(CColor(stop.color), stop.ratio);
    Control<CStaticLinearGradientFill>(kIdGradientStops)->SetGradient(stops);
    ShowColor();
    ShowTypeControls();
    Initialised(370, 380);
}

CEditShapeFillPage::~CEditShapeFillPage() = default;

void CEditShapeFillPage::CreateControls() {
    QWidget* content = GetContent();
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    auto* list = Named(new QListWidget(content), kIdFillList);
    list->setAccessibleName(tr("Fill Styles"));
    list->setFixedWidth(80);
    grid->addWidget(list, 0, 0, 8, 1);
    auto* colors = new QGridLayout;
    grid->addLayout(colors, 1, 1, 7, 1);
    auto* type = Named(new QComboBox(content), kIdFillType);
    type->setAccessibleName(tr("Fill Type"));
    FillComboBoxFromStringId(type, 124);
    grid->addWidget(type, 0, 1);
    // m_editor.Color() has already changed when this callback runs. The m_initialised test also
    // covers the time before make_unique has returned, when m_colors is still null.
    m_colors = std::make_unique<CStyleColorControls>(
        this, colors, 0, kIdFillColorButton, "Fill Color", m_editor.Color(), [this](bool apply, bool hex) {
            if (!m_initialised) return;
            m_editor.ColorChanged();
            auto* gradient = Control<CStaticLinearGradientFill>(kIdGradientStops);
            m_updating = true;
            // The selected stop must take the colour before UpdatePreview, which copies the stops
            // from the gradient bar back into the editor; done later, the preview would show the
            // old stop.
            if (gradient->GetSelectedStop() >= 0) gradient->SetSelectedStopColor(m_editor.Color().GetColor());
            m_updating = false;
            m_colors->Show(hex);
            UpdatePreview();
            // False during a drag in the square or on the hue slider: stops and preview follow the
            // mouse, but no command is run until the release.
            if (apply) ApplyStyle();
        });
    auto* gradient = Named(new CStaticLinearGradientFill(content), kIdGradientStops);
    gradient->setToolTip(tr("Click to add Gradient Pointer. Drag pointer out to remove."));
    gradient->setAccessibleName(tr("Gradient"));
    gradient->setMinimumHeight(24);
    gradient->setStyleSheet(QStringLiteral("background-color: #505064;"));
    colors->addWidget(gradient, 5, 0, 1, 5);
    auto* bitmaps = Named(new CBitmapFillList(content, kIdBitmaps), kIdBitmaps);
    bitmaps->setAccessibleName(tr("Bitmap Fills"));
    bitmaps->setMinimumSize(160, 96);
    // Lies in the same grid cells as the colour controls; ShowTypeControls decides by fill type
    // which of them is visible.
    colors->addWidget(bitmaps, 0, 0, 5, 5);
    auto* importButton = Named(new CTransparentBtn(content), kIdImport);
    importButton->LoadBitmap(4390);
    importButton->setToolTip(tr("Import Image"));
    importButton->setAccessibleName(tr("Import Image"));
    auto* deleteButton = Named(new CTransparentBtn(content), kIdDelete);
    deleteButton->LoadBitmap(4416);
    deleteButton->setToolTip(tr("Delete"));
    deleteButton->setAccessibleName(tr("Delete Image"));
    colors->addWidget(importButton, 6, 0);
    colors->addWidget(deleteButton, 6, 1);

    auto* group = Named(new QGroupBox(content), kIdTransformGroup);
    auto* groupGrid = new QGridLayout(group);
    groupGrid->setContentsMargins(4, 4, 4, 4);
    groupGrid->addWidget(Named(new QLabel(tr("   Fill transform   "), group), kIdTransformLabel), 0, 0, 1, 4);
    auto real = [&](int id, const char* name, double min, double max, double value) {
        auto* edit = Named(new CNumberEdit(group), id);
        edit->SetRealRange(1, min, max, value, false, true);
        edit->setMaximumWidth(64);
        edit->setAccessibleName(tr(name));
        return edit;
    };
    auto* xLabel = new QLabel(tr("&X-offset:"), group);
    auto* yLabel = new QLabel(tr("&Y-offset:"), group);
    auto* axLabel = m_xAngleLabel = new QLabel(tr("X-Ang&le:"), group);
    axLabel->setObjectName(QStringLiteral("1491-label"));
    auto* ayLabel = m_yAngleLabel = new QLabel(tr("Y-A&ngle:"), group);
    ayLabel->setObjectName(QStringLiteral("1012-label"));
    m_yOffsetLabel = yLabel;
    yLabel->setObjectName(QStringLiteral("1184-label"));
    xLabel->setObjectName(QStringLiteral("1183-label"));
    auto* x = real(kIdXOffset, "X-offset", -32767, 32767, 0);
    auto* y = real(kIdYOffset, "Y-offset", -32767, 32767, 0);
    auto* ax = real(kIdXAngle, "X-Angle", -360, 360, 0);
    auto* ay = real(kIdYAngle, "Y-Angle", -360, 360, 0);
    xLabel->setBuddy(x);
    yLabel->setBuddy(y);
    axLabel->setBuddy(ax);
    ayLabel->setBuddy(ay);
    groupGrid->addWidget(xLabel, 1, 0);
    groupGrid->addWidget(x, 1, 1);
    groupGrid->addWidget(yLabel, 2, 0);
    groupGrid->addWidget(y, 2, 1);
    groupGrid->addWidget(axLabel, 1, 2);
    groupGrid->addWidget(ax, 1, 3);
    groupGrid->addWidget(ayLabel, 2, 2);
    groupGrid->addWidget(ay, 2, 3);
    // Never shown; they take part in the transform edits.
    for (const auto& [id, min, value] : std::vector<std::tuple<int, double, double>>{
             {kIdFillWidth, 0.05, 0}, {kIdFillHeight, 0.05, 0}, {kIdScaleW, 0.01, 100}, {kIdScaleH, 0.01, 100}}) {
        auto* hidden = real(id, "", min, 32767, value);
        hidden->setVisible(false);
    }
    for (const auto& [id, text] : {std::pair{kIdFillConstrainSize, "Constra&in size"},
                                   std::pair{kIdFillConstrainAngle, "Cons&train angle"}}) {
        auto* box = Named(new QCheckBox(tr(text), group), id);
        box->setVisible(false);
    }
    // The sheet's page is one column: the transform below the colours.
    if (KeepsCommands())
        grid->addWidget(group, 8, 1, Qt::AlignTop | Qt::AlignLeft);
    else
        grid->addWidget(group, 0, 2, 7, 1, Qt::AlignTop);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(9, 1);

    // QComboBox emits activated for a choice by the user and not for setCurrentIndex. Loading a
    // style therefore changes nothing, and code that sets the type itself has to call
    // OnFillTypeChanged.
    connect(type, &QComboBox::activated, this, [this](int) {
        if (!m_updating && m_initialised) OnFillTypeChanged();
    });
    connect(bitmaps, &CFlexListCtrl::notify, this, [this](int code) {
        if (!m_updating && m_initialised && code == kFlexNotifySelChanged) OnBitmapChosen();
    });
    connect(gradient, &CStaticLinearGradientFill::notify, this, [this](int) {
        if (!m_updating && m_initialised) OnGradientNotify();
    });
    connect(importButton, &QAbstractButton::clicked, this, [this] {
        // Null after a cancelled or failed import. Otherwise the image is selected silently and
        // then applied by the one direct call.
        if (CElement* image = ImportImage()) {
            SelectImage(image, false);
            OnBitmapChosen();
        }
    });
    connect(deleteButton, &QAbstractButton::clicked, this, [this] { OnDeleteImage(); });
    for (int id : {kIdXOffset, kIdYOffset, kIdFillWidth, kIdFillHeight})
        connect(Number(id), &CSmartEdit::commitNotify, this, [this] {
            if (!m_updating && m_initialised) OnOffsetSizeCommitted();
        });
    // The hidden Scale-H shares its id with the bitmap list: Number finds
    // the edit.
    for (int id : {kIdXAngle, kIdYAngle, kIdScaleW, kIdScaleH}) {
        connect(Number(id), &CSmartEdit::commitNotify, this, [this] {
            if (!m_updating && m_initialised) OnScaleAngleCommitted();
        });
    }
}

// Fills m_images and the visible list in the same order, so row i always stands for m_images[i].
// The import and delete methods change both as well to keep that true. Without a document library
// both end up empty.
void CEditShapeFillPage::RefillBitmapList() {
    m_images.clear();
    if (CSymbolLibrary* symbols = GetDocumentSymbolLibrary()) m_images = CFillStyleEditor::ListImages(*symbols);
    auto* list = Control<CBitmapFillList>(kIdBitmaps);
    m_updating = true;
    list->DeleteAllItems();
    for (CElement* image : m_images) list->AddBitmap(static_cast<CImageElement*>(image));
    m_updating = false;
}

// Gives -1 when no row is selected or the row has no image behind it, so callers can use any other
// result as an index.
int CEditShapeFillPage::SelectedImageRow() const {
    const int row = Control<CBitmapFillList>(kIdBitmaps)->GetSingleSelection();
    return row >= 0 && row < static_cast<int>(m_images.size()) ? row : -1;
}

// With notify false the selection changes silently; with notify true the image is also applied to
// the style. An image that is not in the list changes nothing and applies nothing.
void CEditShapeFillPage::SelectImage(CElement* image, bool notify) {
    const auto it = std::find(m_images.begin(), m_images.end(), image);
    if (it == m_images.end()) return;
    const int row = static_cast<int>(it - m_images.begin());
    auto* list = Control<CBitmapFillList>(kIdBitmaps);
    // Restored instead of cleared, because LoadSelectedStyle calls this while its own guard is
    // still up.
    const bool was = m_updating;
    m_updating = !notify;
    list->SelectItem(row, true);
    list->EnsureVisible(row);
    m_updating = was;
    if (notify) OnBitmapChosen();
}

// Loads the row into the editor first; the type, stops, image, colour, transform and preview are
// then all taken from the editor. The guard covers the combo, the gradient bar and the image list,
// whose changes would otherwise come back as edits.
void CEditShapeFillPage::LoadSelectedStyle() {
    const int row = CurrentItem();
    m_editor.LoadStyle(row);
    m_updating = true;
    Control<QComboBox>(kIdFillType)->setCurrentIndex(m_editor.GetTypeIndex());
    const CRenderFill* style = m_editor.GetStyle(m_editor.GetLoadedItem());
    auto* gradient = Control<CStaticLinearGradientFill>(kIdGradientStops);
    // The cast to a gradient fill is valid only for the gradient types, which is why the type is
    // tested with it.
    if (style && IsGradientType(m_editor.GetTypeIndex())) {
        gradient->SetGradient(*static_cast<const CRenderGradientFill*>(style));
    } else {
        // As every page colour, the loaded one goes to the selected stop: a
        // solid fill turned into a gradient starts from its colour.
        if (gradient->GetSelectedStop() >= 0) gradient->SetSelectedStopColor(m_editor.Color().GetColor());
        if (style && IsBitmapType(m_editor.GetTypeIndex()) && m_editor.GetImage())
            SelectImage(m_editor.GetImage(), false);
    }
    m_updating = false;
    ShowTypeControls();
    ShowColor();
    ShowTransform();
    UpdatePreview();
}

void CEditShapeFillPage::ShowColor() { m_colors->Show(true); }

void CEditShapeFillPage::ShowTypeControls() {
    const int type = m_editor.GetTypeIndex();
    // Relies on the type values from solid to radial being consecutive, with the linear gradient
    // between them.
    const bool colour = type >= kFillTypeSolid && type <= kFillTypeRadial;
    const bool gradient = IsGradientType(type), bitmap = IsBitmapType(type);
    m_colors->SetVisible(colour);
    Control<QWidget>(kIdGradientStops)->setVisible(gradient);
    Control<CBitmapFillList>(kIdBitmaps)->setVisible(bitmap);
    Control<QWidget>(kIdImport)->setVisible(bitmap);
    Control<QWidget>(kIdDelete)->setVisible(bitmap);
    Control<QWidget>(kIdTransformGroup)->setVisible(gradient || bitmap);
    // A linear gradient runs along one direction, so it gets one offset and one angle; radial and
    // bitmap fills show both pairs.
    const bool both = type == kFillTypeRadial || bitmap;
    Control<QWidget>(kIdYOffset)->setVisible(both);
    m_yOffsetLabel->setVisible(both);
    Control<QWidget>(kIdYAngle)->setVisible(both);
    m_yAngleLabel->setVisible(both);
    m_xAngleLabel->setText(type == kFillTypeLinear ? tr("Ang&le:") : tr("X-Ang&le:"));
}

void CEditShapeFillPage::ShowTransform() {
    const CTransformValues& v = m_editor.GetValues();
    m_updating = true;
    ShowReal(Number(kIdXOffset), v.x * 0.05);
    ShowReal(Number(kIdYOffset), v.y * 0.05);
    ShowReal(Number(kIdFillWidth), v.width * 0.05);
    ShowReal(Number(kIdFillHeight), v.height * 0.05);
    ShowReal(Number(kIdScaleW), v.scaleX * 100.0);
    ShowReal(Number(kIdScaleH), v.scaleY * 100.0);
    // Here X-Angle is angleX, unlike the general page, where Skew H shows angleY.
    // OnScaleAngleCommitted reads the fields by this pairing.
    ShowReal(Number(kIdXAngle), v.angleX);
    ShowReal(Number(kIdYAngle), v.angleY);
    m_updating = false;
}

// Copies the stops from the gradient bar to the editor; the bar is where they are edited. Both the
// preview and the applied style start with this, so they are built from the same stops.
void CEditShapeFillPage::SyncStopsFromControl() {
    const auto* gradient = Control<CStaticLinearGradientFill>(kIdGradientStops);
    std::vector<CRenderGradientStop> stops;
    // Stops the bar marks as not visible are left out. If none remains, the method returns and the
    // editor keeps the stops it had.
    for (const CGradientEditorStop& stop : gradient->GetStops().Stops())
        if (stop.visible) stops.push_back({stop.color.GetARGB(), stop.ratio});
    if (stops.empty()) return;
    // The stops only: the page colour stays what the controls show.
    const CStyleColor kept = m_editor.Color();
    m_editor.SetStops(std::move(stops), gradient->GetSelectedStop());
    m_editor.Color() = kept;
}

void CEditShapeFillPage::UpdatePreview() {
    // A bitmap fill needs an image, so when no row is selected the first one is taken, silently
    // and without a command.
    if (IsBitmapType(m_editor.GetTypeIndex()) && SelectedImageRow() < 0 && !m_images.empty()) {
        SelectImage(m_images.front(), false);
        m_editor.SetImage(m_images.front());
    }
    SyncStopsFromControl();
    CRef<CRenderFill> preview(m_editor.BuildPreview());
    m_colors->preview->SetFillStyle(preview.Get());
    m_colors->preview->update();
}

void CEditShapeFillPage::ApplyStyle() {
    SyncStopsFromControl();
    CRef<CRenderFill> paint(m_editor.BuildPaint());
    const int row = CurrentItem();
    // Row -1 or a missing shape means there is no style to change, so no command is made.
    if (row < 0 || !m_editor.GetShape()) return;
    ExecuteStyle(row, m_editor.MakeCommand(row, paint.Get()));
}

// The opposite direction to the colour callback: the selected stop's colour goes to the page
// colour and its controls, and then the style is previewed and applied. With no stop selected the
// page colour stays as it is.
void CEditShapeFillPage::OnGradientNotify() {
    auto* gradient = Control<CStaticLinearGradientFill>(kIdGradientStops);
    if (gradient->GetSelectedStop() >= 0) {
        CColor color;
        gradient->GetSelectedStopColor(color);
        m_editor.Color().Set(color);
        m_colors->Show(true);
    }
    UpdatePreview();
    ApplyStyle();
}

void CEditShapeFillPage::ColorChanged(bool apply) {
    m_editor.ColorChanged();
    m_colors->Show(true);
    UpdatePreview();
    if (apply) ApplyStyle();
}

void CEditShapeFillPage::OnFillTypeChanged() {
    auto* combo = Control<QComboBox>(kIdFillType);
    const int type = combo->currentIndex();
    if (IsBitmapType(type)) {
        if (m_images.empty()) {
            CElement* imported = ImportImage();
            combo->setFocus();
            if (!imported) {
                // The import was cancelled or failed while the combo already shows the bitmap
                // type; loading the style again puts the old type back.
                LoadSelectedStyle();
                return;
            }
            SelectImage(imported, false);
        }
        if (SelectedImageRow() < 0 && !m_images.empty()) SelectImage(m_images.front(), false);
        const int row = SelectedImageRow();
        // Set before ChangeType, so that the editor already has its image when it turns to the
        // bitmap type.
        m_editor.SetImage(row >= 0 ? m_images[static_cast<std::size_t>(row)] : nullptr);
    }
    m_editor.ChangeType(type);
    ShowTypeControls();
    ShowTransform();
    UpdatePreview();
    ApplyStyle();
}

void CEditShapeFillPage::OnBitmapChosen() {
    const int row = SelectedImageRow();
    m_editor.ChooseImage(row >= 0 ? m_images[static_cast<std::size_t>(row)] : nullptr);
    ShowTransform();
    UpdatePreview();
    ApplyStyle();
}

void CEditShapeFillPage::OnOffsetSizeCommitted() {
    // As on the Properties page: a field still showing its value stands for
    // the exact value (the hidden size fields always do), and a commit that
    // changed no field applies nothing.
    const CTransformValues& v = m_editor.GetValues();
    const auto read = [this](int id, std::int32_t current, bool& typed) {
        const CNumberEdit* edit = Number(id);
        if (StillShows(edit, TwipsToPixels(current))) return current;
        typed = true;
        return PixelsToTwips(edit->GetRealValue());
    };
    bool typed = false;
    const std::int32_t x = read(kIdXOffset, v.x, typed);
    const std::int32_t y = read(kIdYOffset, v.y, typed);
    const std::int32_t width = read(kIdFillWidth, v.width, typed);
    const std::int32_t height = read(kIdFillHeight, v.height, typed);
    // Called after all four reads, because v refers to the editor's own values, which this call
    // changes. Values are in twips: 10 typed into X-offset arrives as 200.
    if (typed) m_editor.ApplyOffsetAndSize(x, y, width, height);
    ShowTransform();
    if (typed) ApplyStyle();
}

void CEditShapeFillPage::OnScaleAngleCommitted() {
    const CTransformValues& v = m_editor.GetValues();
    const auto read = [this](int id, double current, double unit, bool& typed) {
        const CNumberEdit* edit = Number(id);
        // Scales are handed on as percentages here, so an untouched factor of 0.5 is returned as
        // 50, the same unit a typed value has. The general page works with the factor instead.
        if (StillShows(edit, current * unit)) return current * unit;
        typed = true;
        return edit->GetRealValue();
    };
    bool typed = false;
    const double scaleW = read(kIdScaleW, v.scaleX, 100.0, typed);
    const double scaleH = read(kIdScaleH, v.scaleY, 100.0, typed);
    const double angleX = read(kIdXAngle, v.angleX, 1.0, typed);
    const double angleY = read(kIdYAngle, v.angleY, 1.0, typed);
    if (typed) m_editor.ApplyScaleAndAngle(scaleW, scaleH, angleX, angleY);
    ShowTransform();
    if (typed) ApplyStyle();
}

// A chooser set in m_chooseImage takes the place of the file dialog. An empty path means the user
// gave up and returns null without a message.
CElement* CEditShapeFillPage::ImportImage() {
    std::string path;
    if (m_chooseImage) {
        path = m_chooseImage();
    } else {
        const std::string title = StringIdText(kStringInsertImage, "Insert Image").toStdString();
        CFileDialogEx dialog(title, true, "", LoadStringId(kStringImageFilter), "", this);
        dialog.setWindowTitle(QString::fromStdString(title));
        if (dialog.exec() == QDialog::Accepted) path = dialog.GetPathName();
    }
    return path.empty() ? nullptr : ImportImageFile(path);
}

// Reads the file first and touches the library only when that has worked. The image is added to
// the list but not selected; selecting and applying are up to the caller.
CElement* CEditShapeFillPage::ImportImageFile(const std::string& path) {
    std::unique_ptr<CElement> image = CFillStyleEditor::ImportImage(path, GetDocumentSymbolLibrary());
    if (!image) {
        ShowMessage(StringIdWithPath(kStringImportFailed, "Failed to import '%s'.", path), MessageBoxType::Warning);
        return nullptr;
    }
    // From here on the image belongs to the command, and raw is only a pointer to it.
    CElement* raw = image.release();
    // A command that does not run deletes the image with itself.
    const bool added = KeepsCommands() ? ExecuteKept(m_imports, std::make_unique<CAddSymbolCommand>(raw))
                                       : Execute(std::make_unique<CAddFillImageCommand>(raw));
    if (!added) return nullptr;
    m_images.push_back(raw);
    m_updating = true;
    Control<CBitmapFillList>(kIdBitmaps)->AddBitmap(static_cast<CImageElement*>(raw));
    m_updating = false;
    return raw;
}

// The order matters: first check that the image may go, then move the current style to something
// else, then drop the image from the lists and the editor, and run the removal last, when the page
// no longer refers to it.
void CEditShapeFillPage::OnDeleteImage() {
    const int row = SelectedImageRow();
    CSymbolLibrary* symbols = GetDocumentSymbolLibrary();
    if (row < 0 || !symbols) return;
    CElement* image = m_images[static_cast<std::size_t>(row)];
    const int item = CurrentItem();
    if (m_editor.CheckImageDelete(*symbols, image, item) != ImageDeleteCheck::kAllowed) {
        ShowMessage(StringIdText(kStringImageInUse, "Can not delete this image because it is used by other symbol(s) as "
                                            "fill style.")
                        .toStdString(),
                    MessageBoxType::Warning);
        return;
    }
    if (m_images.size() == 1) {
        // Setting the index from code does not emit activated, so the type change has to be called
        // by hand. With its last image gone the style falls back to no fill.
        Control<QComboBox>(kIdFillType)->setCurrentIndex(kFillTypeNone);
        OnFillTypeChanged();
    } else {
        // The neighbour below takes over, or the one above for the last row: of three images,
        // deleting row 0 selects row 1 and deleting row 2 also selects row 1.
        const int next = row == static_cast<int>(m_images.size()) - 1 ? row - 1 : row + 1;
        SelectImage(m_images[static_cast<std::size_t>(next)], true);
    }
    m_updating = true;
    auto* list = Control<CBitmapFillList>(kIdBitmaps);
    list->DeleteItem(list->FindBitmap(static_cast<CImageElement*>(image)), true);
    m_updating = false;
    m_images.erase(std::find(m_images.begin(), m_images.end(), image));
    // The editor must not keep a pointer to an image that is about to leave the library.
    if (m_editor.GetImage() == image) m_editor.SetImage(nullptr);
    if (KeepsCommands())
        ExecuteKept(m_removals, std::make_unique<CRemoveSymbolCommand>(image));
    else
        Execute(std::make_unique<CRemoveFillImageCommand>(image));
}

void CEditShapeFillPage::UpdateLockState() {
    const bool enabled = IsEditable();
    for (int id : {kIdFillList, kIdFillType, kIdImport, kIdDelete, kIdGradientStops, kIdXOffset, kIdXAngle, kIdYOffset,
                   kIdYAngle})
        Control<QWidget>(id)->setEnabled(enabled);
    // Looked up by its class, because the hidden Scale-H field uses the same number.
    Control<CBitmapFillList>(kIdBitmaps)->setEnabled(enabled);
    m_colors->SetEnabled(enabled);
}

// -------------------------------------------------------------- line page

CEditShapeLinePage::CEditShapeLinePage(QWidget* parent) : CEditShapeLinePage(parent, kLinePageTemplate, nullptr) {}

// Same order as on the fill page: controls, then listeners, then the starting colour, and
// Initialised last.
CEditShapeLinePage::CEditShapeLinePage(QWidget* parent, int templateId, CElement* fixedShape)
    : CShapeStylePage(parent, templateId, 130, kIdLineList, kStringLineItem, fixedShape) {
    CreateControls();
    WatchShape("ChangeLineStyle");
    m_editor.SetColor(MakeColorRef(255, 0, 0), 255);
    ShowColor();
    Initialised(360, 360);
}

CEditShapeLinePage::~CEditShapeLinePage() = default;

void CEditShapeLinePage::CreateControls() {
    QWidget* content = GetContent();
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    auto* list = Named(new QListWidget(content), kIdLineList);
    list->setAccessibleName(tr("Line Styles"));
    list->setFixedWidth(80);
    grid->addWidget(list, 0, 0, 3, 1);
    auto* widthLabel = new QLabel(tr("Line &width:"), content);
    auto* width = Named(new CLineWidthEdit(content), kIdLineWidth);
    width->setAccessibleName(tr("Line Width"));
    width->SetRealRange(2, 0.0, 10.0, 1.0, false, true);
    width->setMaximumWidth(64);
    widthLabel->setBuddy(width);
    auto* widthSlider = Named(new CDropSliderButton(content), kIdLineWidthSlider);
    widthSlider->SetRange(0, 40);
    widthSlider->SetBuddy(width);
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(widthLabel);
    widthRow->addWidget(width);
    widthRow->addWidget(widthSlider);
    widthRow->addStretch();
    grid->addLayout(widthRow, 0, 1);
    auto* colors = new QGridLayout;
    grid->addLayout(colors, 1, 1);
    // A line has a plain colour, so the callback makes a solid preview itself and has no gradient
    // stops to update. As on the fill page, a drag comes with apply false and only previews.
    m_colors = std::make_unique<CStyleColorControls>(this, colors, 0, kIdLineColorButton, "Line Color",
                                                     m_editor.Color(), [this](bool apply, bool hex) {
                                                         if (!m_initialised) return;
                                                         m_colors->Show(hex);
                                                         CRef<CRenderFill> preview(
                                                             new CRenderSolidFill(m_editor.Color().GetColor()));
                                                         m_colors->preview->SetFillStyle(preview.Get());
                                                         if (apply) ApplyStyle();
                                                     });
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);
    connect(width, &CSmartEdit::commitNotify, this, [this] {
        if (!m_updating && m_initialised) OnWidthCommitted();
    });
}

void CEditShapeLinePage::LoadSelectedStyle() {
    // False when the row has no style, as in an empty list; the width field then keeps its text,
    // and width and colour controls are switched off.
    const bool has = m_editor.LoadStyle(CurrentItem());
    m_updating = true;
    if (has) Number(kIdLineWidth)->SetWindowText(QString::fromStdString(m_editor.GetWidthText()));
    m_updating = false;
    ShowColor();
    for (int id : {kIdLineWidth, kIdLineWidthSlider}) Control<QWidget>(id)->setEnabled(has);
    m_colors->SetEnabled(has);
}

void CEditShapeLinePage::ShowColor() {
    m_colors->Show(true);
    CRef<CRenderFill> preview(new CRenderSolidFill(m_editor.Color().GetColor()));
    m_colors->preview->SetFillStyle(preview.Get());
}

void CEditShapeLinePage::ColorChanged(bool apply) {
    ShowColor();
    if (apply) ApplyStyle();
}

void CEditShapeLinePage::OnWidthCommitted() {
    // The field is read as a number and the editor builds the whole line style from it, so a new
    // width is applied together with the present colour.
    m_editor.SetWidth(Number(kIdLineWidth)->GetRealValue());
    ApplyStyle();
}

void CEditShapeLinePage::ApplyStyle() {
    const int row = CurrentItem();
    CRef<CRenderLineStyle> style(m_editor.BuildStyle());
    // As on the fill page, no row or no shape means there is nothing to change.
    if (row < 0 || !m_editor.GetShape()) return;
    ExecuteStyle(row, m_editor.MakeCommand(row, style.Get()));
}

void CEditShapeLinePage::UpdateLockState() {
    const bool enabled = IsEditable();
    for (int id : {kIdLineList, kIdLineWidth, kIdLineWidthSlider}) Control<QWidget>(id)->setEnabled(enabled);
    // The colour controls need a loaded style as well as an unlocked shape, since with an empty
    // list there is no line to colour.
    m_colors->SetEnabled(enabled && m_editor.GetStyle(m_editor.GetLoadedItem()));
}

// ------------------------------------------------------------ registration

void RegisterObjectPages() {
    // Each factory makes a new page owned by the given parent. The template id is the key here and
    // also becomes the page's object name.
    RegisterPropertyPageFactory(kGeneralPageTemplate, [](QWidget* parent) { return new CEditGeneralPage(parent); });
    RegisterPropertyPageFactory(kCxformPageTemplate, [](QWidget* parent) { return new CEditCxformPage(parent); });
    RegisterPropertyPageFactory(kFillPageTemplate, [](QWidget* parent) { return new CEditShapeFillPage(parent); });
    RegisterPropertyPageFactory(kLinePageTemplate, [](QWidget* parent) { return new CEditShapeLinePage(parent); });
}

// The pointer arrives untyped and must really be a CInstance; null is allowed and gives false. The
// same holds for InstanceShapeHasFill below.
bool InstanceShapeHasLine(const void* instance) {
    const auto* selected = static_cast<const CInstance*>(instance);
    return selected && HasLineStyles(selected->element);
}

bool InstanceShapeHasFill(const void* instance) {
    const auto* selected = static_cast<const CInstance*>(instance);
    return selected && HasFillStyles(selected->element);
}

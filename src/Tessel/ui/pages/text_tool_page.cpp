/*
 * Lays out the text settings in three rows of controls and carries values between them and the
 * text tool. Build creates the widgets and files them by id in m_controls, and Connect then looks
 * them up to hook their signals, so that order is fixed. A user's input runs from a control's
 * handler to a setter of the tool and on to AfterChange. UpdateControls goes the other way: it
 * reads the values common to the selection and leaves a control blank or unchecked where there is
 * none. CTextToolPanelPage supplies the stage editor's tool and listens for the text signals.
 */
#include "Tessel/ui/pages/text_tool_page.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text_tool.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/ui/controls/drop_slider.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/font_name_combo.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/controls/smart_edit.h"
#include "Tessel/ui/controls/string_combo.h"
#include "Tessel/ui/controls/transparent_button.h"
#include "Tessel/ui/drawing/static_previews.h"

namespace {

// An id serves twice: as the key in m_controls and, in decimal, as the widget's object name. It
// must therefore be unique on the page, the bare slider ids and the icon ids below included.
enum : int {
    kType = 1242, kSelectable = 1247, kEditable = 1251, kBorder = 1249, kLineType = 1421, kMaxLength = 1422,
    kVariable = 1398, kFace = 1244, kSize = 1245, kColor = 1199, kBold = 1240, kItalic = 1241, kLeft = 1285,
    kCenter = 1243, kRight = 1246, kSpacing = 1290, kShift = 1248, kIndent = 1291, kLeftMargin = 1292,
    kRightMargin = 1295, kLeading = 1289, kUrl = 1298, kTarget = 1250,
};

// The property bit that enables each control (the type list depends on the
// lock alone).
const std::map<int, std::uint32_t> kEnableBits = {
    {kSelectable, 0x08000}, {kEditable, 0x20000}, {kBorder, 0x04000}, {kLineType, 0x80000},
    {kMaxLength, 0x40000},  {kVariable, 0x10000}, {kFace, 0x00001},   {kSize, 0x00002},
    {kColor, 0x00004},      {kBold, 0x00008},     {kItalic, 0x00010}, {kLeft, 0x02000},
    {kCenter, 0x02000},     {kRight, 0x02000},    {kSpacing, 0x00040}, {kShift, 0x00020},
    {kIndent, 0x00400},     {kLeftMargin, 0x00800}, {kRightMargin, 0x01000}, {kLeading, 0x00200},
    {kUrl, 0x00080},        {kTarget, 0x00100},
    // The sliders follow their edits.
    {1287, 0x00002}, {1099, 0x00040}, {1101, 0x00400}, {1102, 0x00800}, {1103, 0x01000}, {1100, 0x00200},
};

// The pictures of the toggles and of the labels in front of the fields.
const std::map<int, int> kButtonPictures = {
    {kSelectable, 4403}, {kEditable, 4404}, {kBorder, 4405}, {kBold, 4363},
    {kItalic, 235},      {kLeft, 4400},     {kCenter, 4402}, {kRight, 4401},
};
// The icons have no entry in kEnableBits, so they keep their look while the fields beside them are
// disabled.
enum : int {
    kSpacingIcon = 1286, kShiftIcon = 1296, kIndentIcon = 1293, kLeftMarginIcon = 1294,
    kRightMarginIcon = 1297, kLeadingIcon = 1288, kUrlIcon = 1033,
};

// The drop-down sliders: each drives its number edit over its own range.
struct SliderSpec {
    int id;
    // Id of the number edit the slider drives; Build must have placed it before the two are
    // joined.
    int buddy;
    int minimum;
    int maximum;
};
// The ranges equal those Build gives the edits, except for the size: its slider covers 8 to 96
// while the edit takes 1 to 2048, so a size of 200 has to be typed.
constexpr SliderSpec kSliders[] = {
    {1287, kSize, 8, 96},         {1099, kSpacing, -60, 60},   {1101, kIndent, -200, 200},
    {1102, kLeftMargin, 0, 200},  {1103, kRightMargin, 0, 200}, {1100, kLeading, -360, 360},
};

// Looks at the first selected instance alone. No selection, an instance without an element, or an
// element that isn't text all count as not locked.
bool FirstSelectedTextLocked() {
    const CInstance* instance = GetFirstSelectedInstance();
    return instance && instance->element && instance->element->IsKindOf(ElementType::kText) && instance->locked;
}

}  // namespace

// The lock test and the "LockObject" listener are set up before the body runs. Build has to
// precede Connect, which dereferences the controls it finds by id.
CDlgTextTool::CDlgTextTool(QWidget* parent)
    : CSkinPropertyPage(parent), m_isLocked(FirstSelectedTextLocked), m_lockListener("LockObject", [this](std::intptr_t) {
          OnLockChanged();
      }) {
    setObjectName(QStringLiteral("CDlgTextTool"));
    Build();
    Connect();
}

CDlgTextTool::~CDlgTextTool() = default;

void CDlgTextTool::Build() {
    auto* grid = new QGridLayout(GetContent());
    // The helpers below capture both by reference and advance the column themselves, so the order
    // of the calls is the order on screen. Starting a new row means setting row and resetting
    // column.
    int column = 0, row = 0;
    // Adding the widget to the grid gives it the content widget as its parent, which then owns it;
    // m_controls holds plain pointers only.
    auto place = [&](int id, QWidget* widget, const QString& tip) {
        widget->setObjectName(QString::number(id));
        widget->setToolTip(tip);
        m_controls[id] = widget;
        grid->addWidget(widget, row, column++);
    };
    auto combo = [](const QStringList& items) {
        auto* box = new QComboBox;
        box->addItems(items);
        return box;
    };
    // Integer edits without an empty value that report their corrections.
    auto spin = [](int low, int high, int value = 0) {
        auto* box = new CNumberEdit;
        box->SetIntRange(low, high, value, false, true);
        box->setMaximumWidth(56);
        return box;
    };
    // The toggles are picture buttons; their captions name them to
    // assistive tools.
    auto toggle = [&](const QString& caption) {
        auto* button = new CTransparentBtn;
        button->setFixedSize(22, 22);
        button->setText(caption);
        // The ampersand marks a keyboard mnemonic and would be noise in a spoken name: "&Editable"
        // becomes "Editable".
        button->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
        return button;
    };
    auto picture = [&](int id, int pictureId) {
        auto* icon = new CStaticBitmap;
        icon->setObjectName(QString::number(id));
        icon->SetBitmap(pictureId);
        m_controls[id] = icon;
        grid->addWidget(icon, row, column++);
    };
    grid->addWidget(new QLabel(tr("Type:")), row, column++);
    place(kType, combo({tr("Static"), tr("Dynamic"), tr("HTML")}), tr("Type"));
    place(kSelectable, toggle(tr("Selectable")), tr("Selectable"));
    place(kEditable, toggle(tr("&Editable")), tr("&Editable"));
    place(kBorder, toggle(tr("Show Border")), tr("Show Border"));
    auto* lineTypes = combo({});
    FillComboBoxFromStringId(lineTypes, 151);
    place(kLineType, lineTypes, tr("Style"));
    grid->addWidget(new QLabel(tr("Max characters:")), row, column++);
    auto* maxLength = spin(0, 65535);
    // The pattern admits digits only, so no minus sign can be typed. It sets no upper bound: 70000
    // matches it, and the limit of 65535 rests on the range given above. The edit owns the
    // validator.
    maxLength->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), maxLength));
    place(kMaxLength, maxLength, tr("Max Characters"));
    grid->addWidget(new QLabel(tr("Var:")), row, column++);
    place(kVariable, new CSmartEdit(nullptr, kProgramEditRules), tr("Bind to Variable"));

    row = 1;
    column = 0;
    grid->addWidget(new QLabel(tr("Font:")), row, column++);
    auto* faces = new CFontNameComboBox;
    faces->FillFontList();
    // Sorting comes after filling because it orders the rows the model holds at that moment.
    faces->model()->sort(0);
    place(kFace, faces, tr("Font"));
    place(kSize, spin(1, 2048, 9), tr("Font Size"));
    // Places a slider in the next column, so each call directly follows the one that places its
    // edit. Range and buddy are set at the end of Build.
    auto slider = [&](int id) {
        auto* button = new CDropSliderButton;
        button->setObjectName(QString::number(id));
        m_controls[id] = button;
        grid->addWidget(button, row, column++);
    };
    slider(1287);
    auto* color = new CColorButton;
    // Text colour carries no alpha here: the handler in Connect masks it off, and UpdateControls
    // shows the colour with a fixed 255.
    color->EnableAlpha(false);
    color->setFixedSize(32, 20);
    color->setAccessibleName(tr("Color"));
    place(kColor, color, tr("Color"));
    place(kBold, toggle(tr("Bold")), tr("Bold"));
    place(kItalic, toggle(tr("Italic")), tr("Italic"));
    place(kLeft, toggle(tr("Align Left")), tr("Align Left"));
    place(kCenter, toggle(tr("Align Center")), tr("Align Center"));
    place(kRight, toggle(tr("Align Right")), tr("Align Right"));
    picture(kSpacingIcon, 4398);
    place(kSpacing, spin(-60, 60), tr("Character Spacing"));
    slider(1099);
    picture(kShiftIcon, 4413);
    // The position in the list is the value itself: Normal is 0, Superscript 1 and Subscript 2,
    // both when handed to SetBaselineShift and when shown again. Reordering the items would change
    // their meaning.
    place(kShift, combo({tr("Normal"), tr("Superscript"), tr("Subscript")}), tr("Character Position"));

    row = 2;
    column = 0;
    picture(kIndentIcon, 4406);
    place(kIndent, spin(-200, 200), tr("Indent"));
    slider(1101);
    picture(kLeftMarginIcon, 4407);
    place(kLeftMargin, spin(0, 200), tr("Left Margin"));
    slider(1102);
    picture(kRightMarginIcon, 4408);
    place(kRightMargin, spin(0, 200), tr("Right Margin"));
    slider(1103);
    picture(kLeadingIcon, 4399);
    place(kLeading, spin(-360, 360), tr("Line Spacing"));
    slider(1100);
    picture(kUrlIcon, 4422);
    place(kUrl, new CSmartEdit(nullptr, kProgramEditRules), tr("URL"));
    auto* target = new CSmartComboBox;
    target->addItems({"_blank", "_parent", "_self", "_top"});
    // Adding items to an empty combo box makes the first one current; clearing the index keeps
    // "_blank" from appearing as though it had been chosen.
    target->setCurrentIndex(-1);
    place(kTarget, target, tr("Target"));
    // Runs once all rows are placed, since Control returns null for an id not yet in the map and
    // the result is used unchecked.
    for (const SliderSpec& spec : kSliders) {
        auto* button = static_cast<CDropSliderButton*>(Control(spec.id));
        button->SetRange(spec.minimum, spec.maximum);
        button->SetBuddy(Control(spec.buddy));
    }
    for (const auto& [id, pictureId] : kButtonPictures) static_cast<CTransparentBtn*>(Control(id))->LoadBitmap(pictureId);
}

// Uses find rather than operator[], which would insert a null entry for an unknown id.
QWidget* CDlgTextTool::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}
// These four accessors cast without a check, so the caller must pick the one that fits the widget
// Build made for the id. CSmartEdit also serves as the base for number edits when connecting.
QComboBox* CDlgTextTool::Combo(int id) const { return static_cast<QComboBox*>(Control(id)); }
CNumberEdit* CDlgTextTool::Number(int id) const { return static_cast<CNumberEdit*>(Control(id)); }
CSmartEdit* CDlgTextTool::Edit(int id) const { return static_cast<CSmartEdit*>(Control(id)); }
QAbstractButton* CDlgTextTool::Button(int id) const { return static_cast<QAbstractButton*>(Control(id)); }

void CDlgTextTool::Connect() {
    // Each change calls the tool's setter, then AfterChange; the page
    // refreshes on the tool's notifications.
    auto then = [this](auto&& call) {
        // The tool is looked up on each event and not kept, so a tool that has gone away is never
        // called. Without a tool the input is dropped and AfterChange doesn't run.
        return [this, call] {
            if (CTextTool* tool = GetTextTool()) {
                call(*tool);
                AfterChange();
            }
        };
    };
    auto list = [this](int id, void (CTextTool::*setter)(int)) {
        // The activated signal is sent for a user's choice but not for setCurrentIndex, so
        // UpdateControls can set the list without calling the setter. The item's index is passed
        // on as the value.
        connect(Combo(id), &QComboBox::activated, this, [this, setter](int item) {
            if (item < 0) return;
            if (CTextTool* tool = GetTextTool()) {
                (tool->*setter)(item);
                AfterChange();
            }
        });
    };
    list(kType, &CTextTool::SetTextType);
    list(kLineType, &CTextTool::SetLineType);
    list(kShift, &CTextTool::SetBaselineShift);
    // The edits hand on a value when they commit it (Enter, leaving the
    // field, the slider closing), once per change: text the page writes is
    // never handed back.
    auto number = [this, then](int id, void (CTextTool::*setter)(int), int scale) {
        CNumberEdit* box = Number(id);
        connect(box, &CSmartEdit::commitNotify, this, [box, setter, scale, then] {
            // The inner call builds the shared handler and the trailing parentheses run it at
            // once, so the value is read at commit time. The scale turns the field's units into
            // the tool's: a size of 12 with scale 20 is handed on as 240.
            then([box, setter, scale](CTextTool& tool) { (tool.*setter)(box->GetStoredInt() * scale); })();
        });
    };
    // The character limit is a plain count, so its scale is 1; the fields below are lengths in
    // twentieths of the unit shown, and UpdateControls divides them by the same 20.
    number(kMaxLength, &CTextTool::SetMaxLength, 1);
    number(kSize, &CTextTool::SetSize, 20);
    number(kSpacing, &CTextTool::SetLetterSpacing, 20);
    number(kIndent, &CTextTool::SetIndent, 20);
    number(kLeftMargin, &CTextTool::SetLeftMargin, 20);
    number(kRightMargin, &CTextTool::SetRightMargin, 20);
    number(kLeading, &CTextTool::SetLeading, 20);
    auto text = [this, then](int id, void (CTextTool::*setter)(const std::string&)) {
        CSmartEdit* edit = Edit(id);
        // The text leaves as UTF-8, the encoding UpdateControls assumes when it reads the string
        // back.
        connect(edit, &CSmartEdit::commitNotify, this, [edit, setter, then] {
            then([edit, setter](CTextTool& tool) { (tool.*setter)(edit->text().toStdString()); })();
        });
    };
    text(kVariable, &CTextTool::SetVariableName);
    text(kUrl, &CTextTool::SetUrl);
    auto committed = [this, then](int id, void (CTextTool::*setter)(const std::string&)) {
        auto* box = static_cast<CSmartComboBox*>(Control(id));
        connect(box, &CSmartComboBox::commitNotify, this, then([box, setter](CTextTool& tool) {
                    (tool.*setter)(box->GetCommittedText().toStdString());
                }));
    };
    committed(kFace, &CTextTool::SetFace);
    committed(kTarget, &CTextTool::SetTarget);
    // Toggles pass the inverse of the common value.
    auto setting = [this, then](int id, int settingMask, int CTextFieldSettings::*field,
                                void (CTextTool::*setter)(int)) {
        connect(Button(id), &QAbstractButton::clicked, this, then([settingMask, field, setter](CTextTool& tool) {
                    CTextFieldSettings s;
                    const int mask = tool.GetSettings(s);
                    // Where the selected fields differ, the mask lacks the bit and the common
                    // value counts as 0. The first click on a mixed selection thus passes 1 for
                    // all of it, and the next passes 0.
                    const int common = (mask & settingMask) ? s.*field : 0;
                    (tool.*setter)(common ? 0 : 1);
                }));
    };
    setting(kSelectable, 0x04, &CTextFieldSettings::canSelect, &CTextTool::SetSelectable);
    setting(kEditable, 0x10, &CTextFieldSettings::canEdit, &CTextTool::SetEditable);
    setting(kBorder, 0x02, &CTextFieldSettings::border, &CTextTool::SetBorder);
    // Bold and italic pass the inverse of the state shown before the click.
    connect(Button(kBold), &QAbstractButton::clicked, this,
            then([](CTextTool& tool) {
                CTextFormat f;
                const int mask = tool.GetSelectionFormat(f);
                // The condition groups as mask bit and bold together, then the choice. Text that
                // is partly bold lacks the bit, so a click makes it bold throughout.
                tool.SetBold((mask & FormatMask::kBold) && f.bold ? 0 : 1);
            }));
    connect(Button(kItalic), &QAbstractButton::clicked, this,
            then([](CTextTool& tool) {
                CTextFormat f;
                const int mask = tool.GetSelectionFormat(f);
                tool.SetItalic((mask & FormatMask::kItalic) && f.italic ? 0 : 1);
            }));
    // The colour picked on the colour button, handed on as 0x00BBGGRR.
    connect(static_cast<CColorButton*>(Control(kColor)), &CFlatButton::notify, this, [this](int code) {
        if (code != kColorButtonPicked) return;
        const std::uint32_t color = static_cast<CColorButton*>(Control(kColor))->GetColor();
        // Tested before the mask below is applied, because a masked value could no longer be told
        // from an ordinary colour.
        if (color == kNoColor) return;
        if (CTextTool* tool = GetTextTool()) {
            tool->SetColor(color & 0xFFFFFF);
            AfterChange();
        }
    });
    // An alignment button already shown pressed does nothing.
    const int aligns[3] = {kLeft, kCenter, kRight};
    // The codes follow the order of the array: 0 left, 1 centre, 2 right, the same numbers
    // UpdateControls compares with.
    for (int code = 0; code < 3; ++code)
        connect(Button(aligns[code]), &QAbstractButton::clicked, this, then([code](CTextTool& tool) {
                    ParagraphFormat p;
                    const int mask = tool.GetSelectionParagraphFormat(p);
                    // Paragraphs of differing alignment lack the mask bit, so a click on any
                    // button then applies. The return leaves this inner function only; the wrapper
                    // still calls AfterChange.
                    if ((mask & ParagraphFormat::kAlignment) && p.alignment == code) return;
                    tool.SetAlignment(code);
                }));
}

// An empty lock test counts as unlocked, so the page is then usable.
bool CDlgTextTool::IsUsable() const { return !(m_isLocked && m_isLocked()); }

// Without a tool the controls keep what they show. The enabling done here ignores the lock, so
// EnableControls has to run afterwards for a locked object to stay disabled.
void CDlgTextTool::UpdateControls() {
    CTextTool* tool = GetTextTool();
    if (!tool) return;
    // Values written here raise no change: the handlers listen to the
    // user's edits, clicks and choices only.
    CTextFieldSettings s;
    const int settingsMask = tool->GetSettings(s);
    // The kind is the list index: 0 Static, 1 Dynamic, 2 HTML. Index -1 shows no choice when the
    // selected fields differ.
    Combo(kType)->setCurrentIndex((settingsMask & 0x01) ? s.kind : -1);
    Button(kBorder)->setChecked((settingsMask & 0x02) && s.border == 1);
    Button(kSelectable)->setChecked((settingsMask & 0x04) && s.canSelect == 1);
    Button(kEditable)->setChecked((settingsMask & 0x10) && s.canEdit == 1);
    Edit(kVariable)->SetWindowText((settingsMask & 0x08) ? QString::fromStdString(s.variableName) : QString());

    std::uint32_t enabled = 0, perSelection = 0;
    tool->GetEnabledProperties(enabled, perSelection);
    for (const auto& [id, bit] : kEnableBits) Control(id)->setEnabled((enabled & bit) != 0);

    CTextFormat f;
    const int m = tool->GetSelectionFormat(f);
    // Blanks the field when there is no common value, since a 0 would read as a real setting.
    auto show = [this](int id, bool shown, int value) {
        CNumberEdit* box = Number(id);
        if (shown)
            box->SetIntValue(value);
        else
            box->SetWindowText(QString());
    };
    // Integer division drops the remainder: 240 shows as 12, and so does 250.
    auto number = [show](int id, bool common, int twips) { show(id, common, twips / 20); };
    static_cast<CSmartComboBox*>(Control(kFace))
        ->SetWindowText((m & FormatMask::kFace) ? QString::fromStdString(f.face) : QString());
    number(kSize, m & FormatMask::kSize, f.size);
    static_cast<CColorButton*>(Control(kColor))->SetColor((m & FormatMask::kColor) ? (f.color & 0xFFFFFF) : kNoColor, 255);
    Button(kBold)->setChecked((m & FormatMask::kBold) && f.bold);
    Button(kItalic)->setChecked((m & FormatMask::kItalic) && f.italic);
    number(kSpacing, m & FormatMask::kLetterSpacing, f.letterSpacing);
    Combo(kShift)->setCurrentIndex((m & FormatMask::kBaselineShift) ? f.baselineShift : -1);
    Edit(kUrl)->SetWindowText((m & FormatMask::kUrl) ? QString::fromStdString(f.url) : QString());
    static_cast<CSmartComboBox*>(Control(kTarget))
        ->SetWindowText((m & FormatMask::kTarget) ? QString::fromStdString(f.target) : QString());

    ParagraphFormat p;
    const int pm = tool->GetSelectionParagraphFormat(p);
    number(kLeading, pm & ParagraphFormat::kLeading, p.leading);
    number(kIndent, pm & ParagraphFormat::kIndent, p.indent);
    number(kLeftMargin, pm & ParagraphFormat::kLeftMargin, p.leftMargin);
    number(kRightMargin, pm & ParagraphFormat::kRightMargin, p.rightMargin);
    // Without a common alignment all three buttons are left unchecked.
    const bool align = pm & ParagraphFormat::kAlignment;
    Button(kLeft)->setChecked(align && p.alignment == 0);
    Button(kCenter)->setChecked(align && p.alignment == 1);
    Button(kRight)->setChecked(align && p.alignment == 2);

    // These last two are shown by their enable bits, not by the settings mask. A line type of 4 or
    // above has no item here and leaves the list without a choice.
    show(kMaxLength, enabled & 0x40000, s.maxLength);
    Combo(kLineType)->setCurrentIndex((enabled & 0x80000) && s.multilineType < 4 ? s.multilineType : -1);
    update();
}

// Combines the tool's enable bits with the lock. With no tool the bits stay 0, which disables
// every control in the table, while the type list still follows the lock alone.
void CDlgTextTool::EnableControls() {
    CTextTool* tool = GetTextTool();
    const bool usable = IsUsable();
    std::uint32_t enabled = 0, perSelection = 0;
    if (tool) tool->GetEnabledProperties(enabled, perSelection);
    for (const auto& [id, bit] : kEnableBits) Control(id)->setEnabled(usable && (enabled & bit) != 0);
    Control(kType)->setEnabled(usable);
}

CTextToolPanelPage::CTextToolPanelPage(QWidget* parent)
    : CDlgTextTool(parent),
      m_editListener("TextInplaceEdit", [this](std::intptr_t) { OnTextInplaceEdit(); }),
      m_selectionListener("TextSelChange", [this](std::intptr_t) { OnTextSelChange(); }) {
    // Called here rather than in the base constructor, where a virtual call wouldn't yet reach
    // this class's overrides.
    ReloadPage();
}

// At least 130 pixels, or the layout's minimum if larger: a minimum of 96 gives 130, one of 152
// gives 152. Content without a layout counts as 0.
int CTextToolPanelPage::GetPageHeight() const {
    return std::max(130, GetContent()->layout() ? GetContent()->layout()->minimumSize().height() : 0);
}

// Returns null when the editor has no state, or when entry 21 of the tool array isn't a CTextTool;
// callers must test the result.
CTextTool* CTextToolPanelPage::GetTextTool() const {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return nullptr;
    return dynamic_cast<CTextTool*>(editor.GetToolArray().GetAt(21));
}

// Registers a function that makes the page, so no page is built until that function is called with
// a parent.
void RegisterTextToolPage() {
    RegisterPropertyPageFactory(kTextToolPageTemplate, [](QWidget* parent) { return new CTextToolPanelPage(parent); });
}

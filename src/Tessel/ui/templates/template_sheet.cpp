/*
 * Edits the texts, shapes and sounds inside a placed template through a tabbed sheet with one page
 * per kind of item found. Edits take effect on the document while the dialogs are open, as
 * commands that can be taken back. The text and shape sub-dialogs undo their live commands on
 * closing and hand over the accepted ones, which the pages add to the sheet's session. The sheet
 * settles that session once, keeping or dropping the changes according to OK or Cancel.
 */
#include "Tessel/ui/templates/template_sheet.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/shape_commands.h"
#include "Tessel/editor/stage/selection_guards.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/font_name_combo.h"
#include "Tessel/ui/controls/smart_edit.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/drawing/static_previews.h"
#include "platform/files.h"
#include "platform/string_table.h"

namespace {

QString Text(unsigned id) { return QString::fromStdString(LoadStringId(id)); }

// Object names in these dialogs are decimal control ids, so the id given here is also the name
// under which the button can be found.
QPushButton* NamedButton(const QString& text, int id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    return button;
}

QListWidget* NamedList(int id, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::number(id));
    return list;
}

// Any row outside the list clears the selection. RefreshItems relies on this when it passes -1 for
// a list that has just become empty.
void SelectRow(QListWidget* list, int row) {
    if (row >= 0 && row < list->count())
        list->setCurrentRow(row);
    else
        list->setCurrentRow(-1);
}

}  // namespace

// --- CEditMCEditTextDialog ----------------------------------------------------------

CEditMCEditTextDialog::CEditMCEditTextDialog(std::vector<CPlacement*> places, CTextElement* element, QWidget* parent)
    : QDialog(parent), m_places(std::move(places)), m_element(element) {
    setObjectName(QStringLiteral("CEditMCEditTextDialog"));
    setWindowTitle(QStringLiteral("Edit Text"));
    auto* form = new QFormLayout;
    m_text = new CSmartEdit(this, kProgramEditRules);
    m_text->setObjectName(QStringLiteral("1507"));
    m_text->setAccessibleName(QStringLiteral("Text"));
    form->addRow(QStringLiteral("&Text:"), m_text);
    m_font = new CFontNameComboBox(this);
    m_font->setObjectName(QStringLiteral("1244"));
    m_font->FillFontList();
    form->addRow(QStringLiteral("&Font:"), m_font);
    auto* style = new QHBoxLayout;
    m_size = new QSpinBox(this);
    m_size->setObjectName(QStringLiteral("1245"));
    m_size->setRange(1, 2048);
    m_size->setValue(9);
    m_color = new CColorButton(this);
    m_color->setObjectName(QStringLiteral("1199"));
    m_color->setAccessibleName(QStringLiteral("Color"));
    // The colour is edited without alpha; it is loaded with alpha 255 and ReadFields keeps only
    // the low 24 bits.
    m_color->EnableAlpha(false);
    m_bold = new QToolButton(this);
    m_bold->setObjectName(QStringLiteral("1240"));
    m_bold->setText(QStringLiteral("B"));
    m_bold->setToolTip(QStringLiteral("Bold"));
    m_bold->setCheckable(true);
    m_italic = new QToolButton(this);
    m_italic->setObjectName(QStringLiteral("1241"));
    m_italic->setText(QStringLiteral("I"));
    m_italic->setToolTip(QStringLiteral("Italic"));
    m_italic->setCheckable(true);
    style->addWidget(m_size);
    style->addWidget(m_color);
    style->addWidget(m_bold);
    style->addWidget(m_italic);
    form->addRow(QStringLiteral("Size:"), style);
    // Builds the three signed adjustment boxes. All start at 0; of the three, only the spacing is
    // loaded from the element further down.
    const auto offset = [this](int id) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::number(id));
        box->setRange(-60, 60);
        box->setValue(0);
        return box;
    };
    m_offsetX = offset(1291);
    m_offsetY = offset(1292);
    m_spacing = offset(1290);
    form->addRow(QStringLiteral("Offset &X:"), m_offsetX);
    form->addRow(QStringLiteral("Offset &Y:"), m_offsetY);
    form->addRow(QStringLiteral("Char &spacing:"), m_spacing);
    auto* group = new QGroupBox(QStringLiteral("Text box size"), this);
    auto* groupLayout = new QFormLayout(group);
    const char* options[] = {"Keep current size", "Auto calculate", "Specify"};
    // The index carries meaning: 0 keeps the size, 1 calculates it, 2 specifies it. The ids run
    // from 1611 to 1613 in the same order, and the code that enables width and height tests index
    // 2.
    for (int i = 0; i < 3; ++i) {
        m_boxOptions[i] = new QRadioButton(QString::fromLatin1(options[i]), group);
        m_boxOptions[i]->setObjectName(QString::number(1611 + i));
        groupLayout->addRow(m_boxOptions[i]);
    }
    const auto size = [group](int id) {
        auto* box = new QDoubleSpinBox(group);
        box->setObjectName(QString::number(id));
        box->setDecimals(2);
        box->setRange(1, 32767);
        box->setValue(200);
        return box;
    };
    m_width = size(1293);
    m_height = size(1294);
    groupLayout->addRow(QStringLiteral("Width:"), m_width);
    groupLayout->addRow(QStringLiteral("Height:"), m_height);
    form->addRow(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // The element's size and first run.
    if (m_element) {
        // Bounds are stored in twentieths of the unit shown: a width of 4000 gives 200.00. The
        // box's range raises anything below 1 to 1.
        m_width->setValue((double(m_element->bounds.right) - m_element->bounds.left) * 0.05);
        m_height->setValue((double(m_element->bounds.bottom) - m_element->bounds.top) * 0.05);
        // Text kind 1 starts on "Auto calculate" and every other kind on "Keep current size".
        // "Specify" is never the starting choice, so width and height begin disabled.
        m_boxOptions[m_element->textKind == 1 ? 1 : 0]->setChecked(true);
        const TemplateTextFields fields = ReadTemplateTextFields(*m_element);
        m_text->setText(QString::fromStdString(fields.text));
        m_text->StoreValue();
        m_color->SetColor(fields.color, 255);
        m_font->setCurrentText(QString::fromStdString(fields.face));
        m_size->setValue(fields.size);
        m_bold->setChecked(fields.bold);
        m_italic->setChecked(fields.italic);
        m_spacing->setValue(fields.spacing);
    }
    // Connected only after the controls have been filled, so that loading the element's values
    // does not count as an edit.
    connect(m_text, &CSmartEdit::commitNotify, this, &CEditMCEditTextDialog::OnFieldChanged);
    connect(m_font, &QComboBox::currentTextChanged, this, &CEditMCEditTextDialog::OnFieldChanged);
    for (QSpinBox* box : {m_size, m_offsetX, m_offsetY, m_spacing})
        connect(box, &QSpinBox::valueChanged, this, &CEditMCEditTextDialog::OnFieldChanged);
    for (QDoubleSpinBox* box : {m_width, m_height})
        connect(box, &QDoubleSpinBox::valueChanged, this, &CEditMCEditTextDialog::OnFieldChanged);
    connect(m_color, &CFlatButton::notify, this, [this](int code) {
        // The button sends other codes as well; only a picked colour changes the text.
        if (code == kColorButtonPicked) OnFieldChanged();
    });
    connect(m_bold, &QToolButton::clicked, this, &CEditMCEditTextDialog::OnFieldChanged);
    connect(m_italic, &QToolButton::clicked, this, &CEditMCEditTextDialog::OnFieldChanged);
    for (QRadioButton* option : m_boxOptions)
        connect(option, &QRadioButton::clicked, this, &CEditMCEditTextDialog::OnBoxSizeOption);
    m_initialised = true;
    const bool specify = m_boxOptions[2]->isChecked();
    m_width->setEnabled(specify);
    m_height->setEnabled(specify);
}

CEditMCEditTextDialog::~CEditMCEditTextDialog() = default;

TemplateTextFields CEditMCEditTextDialog::ReadFields() const {
    TemplateTextFields fields;
    fields.text = m_text->text().toStdString();
    fields.face = m_font->currentText().toStdString();
    fields.size = m_size->value();
    // "No colour" becomes 0, which is black. Otherwise the top byte is dropped: 0xFF336699 becomes
    // 0x336699.
    fields.color = m_color->GetColor() == kNoColor ? 0 : m_color->GetColor() & 0xFFFFFF;
    fields.bold = m_bold->isChecked();
    fields.italic = m_italic->isChecked();
    fields.spacing = m_spacing->value();
    fields.offsetX = m_offsetX->value();
    fields.offsetY = m_offsetY->value();
    return fields;
}

// Shared by the text, font, number, colour and style controls. It passes on nothing about which
// one changed, since Rebuild reads them all again.
void CEditMCEditTextDialog::OnFieldChanged() {
    if (m_initialised) Rebuild();
}

void CEditMCEditTextDialog::OnBoxSizeOption() {
    if (!m_initialised) return;
    Rebuild();
    const bool specify = m_boxOptions[2]->isChecked();
    m_width->setEnabled(specify);
    m_height->setEnabled(specify);
}

// Replaces the live preview command with one built from the original element and the current
// controls. Edits therefore do not add up: changing an offset from 5 to 6 gives 6, not 11. Without
// an element there is nothing to build from.
void CEditMCEditTextDialog::Rebuild() {
    if (!m_element) return;
    // The lock is declared before the keeper, so the keeper is destroyed first, while the lock is
    // still held. Both span the undo and the rebuild, which makes the two steps one update.
    CUpdateLock lock;
    CSelectionKeeper keeper;
    // At most one replacement lives: the previous one is taken back first.
    if (m_live) {
        m_live->Unexecute();
        m_live.reset();
    }
    // This may leave m_live null, which is why it is tested before each undo and why
    // TakeDialogResult accepts a missing command.
    m_live = RebuildTemplateText(m_places, *m_element, ReadFields());
}

// --- the Edit Shape sheet -------------------------------------------------------------

namespace {
constexpr int kLineSheetPageTemplate = 4222, kFillSheetPageTemplate = 4223;
}  // namespace

CEditShapeLinePage2::CEditShapeLinePage2(CElement* shape, QWidget* parent)
    : CEditShapeLinePage(parent, kLineSheetPageTemplate, shape) {}

CEditShapeLinePage2::~CEditShapeLinePage2() = default;

CNumberEdit* CEditShapeLinePage2::GetWidth() const { return Number(1164); }

CEditShapeFillPage2::CEditShapeFillPage2(CElement* shape, QWidget* parent)
    : CEditShapeFillPage(parent, kFillSheetPageTemplate, shape) {}

CEditShapeFillPage2::~CEditShapeFillPage2() = default;

QComboBox* CEditShapeFillPage2::GetType() const { return Control<QComboBox>(1165); }

CColorButton* CEditShapeFillPage2::GetColorButton() const { return Control<CColorButton>(1169); }

// When the file yields no image the function returns before ChooseImage, so the page's current
// choice is not touched.
bool CEditShapeFillPage2::ImportImage(const std::string& path) {
    CElement* image = ImportImageFile(path);
    if (!image) return false;
    GetEditor().ChooseImage(image);
    return true;
}

// Creates a page only for the kinds of style the shape has. Either page pointer may stay null, and
// Settle has to check both.
CEditMCShapeSheet::CEditMCShapeSheet(CElement* shape, QWidget* parent) : QDialog(parent), m_shape(shape) {
    setObjectName(QStringLiteral("CEditMCShapeSheet"));
    setWindowTitle(Text(8056));
    m_tabs = new QTabWidget(this);
    if (HasLineStyles(shape)) {
        m_line = new CEditShapeLinePage2(shape, m_tabs);
        m_tabs->addTab(m_line, QStringLiteral("Line"));
    }
    if (HasFillStyles(shape)) {
        m_fill = new CEditShapeFillPage2(shape, m_tabs);
        // With both pages present their commands go into one common order, which Settle needs to
        // undo interleaved line and fill edits correctly. With a single page its own order is
        // enough.
        if (m_line) m_fill->ShareCommandOrder(*m_line);
        m_tabs->addTab(m_fill, QStringLiteral("Fill"));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
}

// A sheet destroyed without passing through done() counts as cancelled, so its live edits are
// taken back.
CEditMCShapeSheet::~CEditMCShapeSheet() {
    if (!m_settled) Settle(false);
}

// Settles before the base class ends the run, so the result is ready when exec() returns.
void CEditMCShapeSheet::done(int result) {
    Settle(result == QDialog::Accepted);
    QDialog::done(result);
}

// Takes back all live edits of both pages, gathers them in running order and, for OK, packs them
// into m_result. After Cancel, or with nothing edited, m_result stays null.
void CEditMCShapeSheet::Settle(bool ok) {
    if (m_settled) return;
    // Set before any work, so that the later call from the destructor cannot undo the commands a
    // second time.
    m_settled = true;
    // Declared outside the locked block: on the early returns below, the lock ends first and the
    // undone commands are destroyed after it.
    std::vector<std::unique_ptr<CCommand>> held;
    {
        CUpdateLock lock;
        // The style commands of both pages share one order: each keeps the
        // shape's records as they were before it ran, so they are taken back
        // newest first, between the removals and the imports.
        CShapeStylePage* styles = m_line ? static_cast<CShapeStylePage*>(m_line) : m_fill;
        // A copy of raw pointers; the pages still own the commands. Copying keeps the walk below
        // steady while commands are taken out of the pages.
        const std::vector<CCommand*> order = styles ? styles->CommandOrder() : std::vector<CCommand*>();
        if (m_fill && m_fill->Removals()) m_fill->Removals()->Unexecute();
        // For styles run as A, B, C the undo sequence is removals, C, B, A, imports.
        for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->Unexecute();
        if (m_fill && m_fill->Imports()) m_fill->Imports()->Unexecute();
        // Done again in the order they ran: imports, styles, removals.
        if (m_fill && m_fill->Imports()) held.push_back(std::move(m_fill->Imports()));
        for (CCommand* command : order) {
            // The shared order does not say which page owns a command, so the line page is asked
            // first and the fill page second. A command neither page gives up is left out.
            std::unique_ptr<CCommand> taken = m_line ? m_line->TakeLiveCommand(command) : nullptr;
            if (!taken && m_fill) taken = m_fill->TakeLiveCommand(command);
            if (taken) held.push_back(std::move(taken));
        }
        if (m_fill && m_fill->Removals()) held.push_back(std::move(m_fill->Removals()));
        if (m_line) m_line->LiveCommands().clear();
        if (m_fill) m_fill->LiveCommands().clear();
        // For Cancel the edits are already undone at this point; returning simply drops them.
        if (!ok || held.empty()) return;
        auto inner = std::make_unique<CCompositeCommand>();
        for (auto& command : held) inner->AddCommand(std::move(command));
        // A composite that does not report itself as executed is discarded with its commands, and
        // the caller sees the same null result as after Cancel.
        if (!inner->IsExecuted()) return;
        m_result = std::make_unique<CCompositeCommand>();
        m_result->AddCommand(std::move(inner));
    }
}

// --- CEditMCTextPage --------------------------------------------------------------------

CEditMCTextPage::CEditMCTextPage(CEditMCSheet& sheet) : QWidget(sheet.GetTabs()), m_sheet(sheet) {
    setObjectName(QStringLiteral("4204"));
    setProperty("helpId", 4204);
    m_list = NamedList(1508, this);
    m_list->setAccessibleName(QStringLiteral("Texts"));
    m_preview = new CStaticShapePreview(this);
    m_preview->setObjectName(QStringLiteral("1512"));
    m_preview->setMinimumSize(180, 120);
    auto* edit = NamedButton(QStringLiteral("&Edit Text..."), 1447, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_preview, 1);
    layout->addWidget(edit, 0, Qt::AlignRight);
    // Row n of the list stands for texts[n]. The handlers index the vector by the current row, so
    // the two must keep the same order.
    for (auto& item : sheet.Items().texts)
        m_list->addItem(QString::fromStdString(sheet.ItemName(*item, TemplateItemKind::kText)));
    m_list->setCurrentRow(0);
    // The first row is selected before the signal is connected, so the first preview has to be
    // drawn by hand.
    UpdatePreview();
    connect(m_list, &QListWidget::currentRowChanged, this, &CEditMCTextPage::UpdatePreview);
    connect(edit, &QPushButton::clicked, this, &CEditMCTextPage::OnEditText);
    // Edits change the scene while a dialog is still open, and this signal brings the page up to
    // date. The callback captures the page, which is why the listener is a member and goes away
    // with it.
    m_listener = std::make_unique<CScopedSignalListener>("ModifyCurrentScene2",
                                                         [this](std::intptr_t) { OnModifyCurrentScene(); });
}

// Shows the current row's element, or nothing when no row is selected.
void CEditMCTextPage::UpdatePreview() {
    const int row = m_list->currentRow();
    auto& texts = m_sheet.Items().texts;
    CElement* element = row >= 0 && row < int(texts.size()) ? texts[std::size_t(row)]->element : nullptr;
    m_preview->SetElement(element);
    // The type is tested before the cast because the colour is read from a text element. Light
    // text gets a grey background, as it would hardly show on white.
    const bool light = element && element->typeCode == ElementType::kText &&
                       IsLightTextColor(GetFirstRunColor(*static_cast<CTextElement*>(element)));
    m_preview->SetBackground(light ? QColor(0xA9, 0xA9, 0xA9) : QColor(255, 255, 255));
    m_preview->ClearPreview();
    m_preview->update();
}

// Runs the text dialog on the selected item, with all its placements, so the edit shows wherever
// the template uses that text.
void CEditMCTextPage::OnEditText() {
    const int row = m_list->currentRow();
    auto& texts = m_sheet.Items().texts;
    if (row < 0 || row >= int(texts.size())) return;
    CTemplateItem& item = *texts[std::size_t(row)];
    if (!item.element || item.element->typeCode != ElementType::kText) return;
    CEditMCEditTextDialog dialog(GetTemplatePlacements(item), static_cast<CTextElement*>(item.element), this);
    const int result = dialog.exec();
    TakeDialogResult(dialog, result == QDialog::Accepted);
}

// The live command is undone for OK and Cancel alike. Left in force, an accepted edit would be
// applied twice, once by the dialog and once more through the session.
void CEditMCTextPage::TakeDialogResult(CEditMCEditTextDialog& dialog, bool ok) {
    std::unique_ptr<CRefreshSceneCompositeCommand> command = dialog.TakeLiveCommand();
    if (!command) return;
    {
        // The inner block ends the lock and the selection keeper before the command is passed to
        // the session.
        CUpdateLock lock;
        CSelectionKeeper keeper;
        command->Unexecute();
    }
    // Kept, it runs again inside the page's composite; cancelled, it goes.
    if (ok) m_sheet.Session().Add(CTemplateSession::kText, std::move(command));
}

// The items are refreshed first because the preview takes its element pointer from them.
void CEditMCTextPage::OnModifyCurrentScene() {
    RefreshTemplateItems(m_sheet.Items());
    UpdatePreview();
}

// --- CEditMCShapePage --------------------------------------------------------------------

CEditMCShapePage::CEditMCShapePage(CEditMCSheet& sheet) : QWidget(sheet.GetTabs()), m_sheet(sheet) {
    setObjectName(QStringLiteral("4205"));
    setProperty("helpId", 4205);
    m_list = NamedList(1510, this);
    m_list->setAccessibleName(QStringLiteral("Shapes"));
    m_preview = new CStaticShapePreview(this);
    m_preview->setObjectName(QStringLiteral("1473"));
    m_preview->setMinimumSize(180, 120);
    auto* edit = NamedButton(QStringLiteral("&Edit Shape..."), 1447, this);
    auto* replace = NamedButton(QStringLiteral("&Replace Shape..."), 1448, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_preview, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(edit);
    row->addWidget(replace);
    layout->addLayout(row);
    for (auto& item : sheet.Items().shapes)
        m_list->addItem(QString::fromStdString(sheet.ItemName(*item, TemplateItemKind::kShape)));
    m_list->setCurrentRow(0);
    // As on the text page, the row was selected before the connection was made, so the first
    // preview needs a direct call.
    ShowSelected();
    connect(m_list, &QListWidget::currentRowChanged, this, &CEditMCShapePage::ShowSelected);
    connect(edit, &QPushButton::clicked, this, &CEditMCShapePage::OnEditShape);
    connect(replace, &QPushButton::clicked, this, &CEditMCShapePage::OnReplaceShape);
    m_listener = std::make_unique<CScopedSignalListener>("ModifyCurrentScene2",
                                                         [this](std::intptr_t) { OnModifyCurrentScene(); });
}

void CEditMCShapePage::ShowSelected() {
    const int row = m_list->currentRow();
    auto& shapes = m_sheet.Items().shapes;
    m_preview->SetElement(row >= 0 && row < int(shapes.size()) ? shapes[std::size_t(row)]->element : nullptr);
    m_preview->SetBackground(QColor(255, 255, 255));
    m_preview->ClearPreview();
    m_preview->update();
}

// The return value of exec() is not needed: the sheet settles itself on closing, and after Cancel
// it has no result to take.
void CEditMCShapePage::OnEditShape() {
    const int row = m_list->currentRow();
    auto& shapes = m_sheet.Items().shapes;
    if (row < 0 || row >= int(shapes.size())) return;
    CEditMCShapeSheet sheet(shapes[std::size_t(row)]->element, this);
    sheet.exec();
    TakeShapeSheetResult(sheet);
}

void CEditMCShapePage::TakeShapeSheetResult(CEditMCShapeSheet& sheet) {
    if (std::unique_ptr<CCompositeCommand> result = sheet.TakeResult())
        m_sheet.Session().Add(CTemplateSession::kShape, std::move(result));
    // Redrawn after Cancel too, because closing the sheet undid the live style edits that the
    // preview may still be showing.
    ShowSelected();
}

// Asks the picker for kind 2, the shape kind. Without a picker, or when the user cancels, nothing
// changes.
void CEditMCShapePage::OnReplaceShape() {
    ITemplateResourcePicker* picker = m_sheet.GetPicker();
    if (!picker) return;
    CElement* element = nullptr;
    std::string path;
    if (!picker->Pick(this, 2, element, path)) return;
    ReplaceWith(element, path);
}

// Accepts either a document element or a file. The path is used only when the element is null, and
// no selected row means no change.
void CEditMCShapePage::ReplaceWith(CElement* element, const std::string& path) {
    const int row = m_list->currentRow();
    auto& shapes = m_sheet.Items().shapes;
    if (row < 0 || row >= int(shapes.size())) return;
    CElement* shape = nullptr;
    if (element) {
        // Only a shape of the document replaces a shape.
        if (element->typeCode != ElementType::kShape) return;
        shape = element;
    } else {
        // Receives the elements made while loading the file. If loading fails, the list goes out
        // of scope and frees whatever it holds.
        std::vector<std::unique_ptr<CElement>> created;
        shape = LoadTemplateShapeFile(path, created);
        if (!shape) return;
        // Each new element becomes its own add command, filed ahead of the replacement, so the
        // shape is in the library before anything refers to it. release() gives up ownership
        // without destroying the element, so the shape pointer stays usable for the last step.
        for (auto& made : created)
            m_sheet.Session().Add(CTemplateSession::kShape, std::make_unique<CAddSymbolCommand>(made.release()));
    }
    m_sheet.Session().Add(CTemplateSession::kShape, ReplaceTemplateShape(*shapes[std::size_t(row)], shape));
}

void CEditMCShapePage::OnModifyCurrentScene() {
    RefreshTemplateItems(m_sheet.Items());
    const int row = m_list->currentRow();
    auto& shapes = m_sheet.Items().shapes;
    // A replacement can give the item another name, so the label is renewed as well. Only the
    // current row is touched, since that is the one this page edits.
    if (row >= 0 && row < int(shapes.size()))
        m_list->item(row)->setText(QString::fromStdString(m_sheet.ItemName(*shapes[std::size_t(row)], TemplateItemKind::kShape)));
    ShowSelected();
}

// --- CEditMCSoundPage --------------------------------------------------------------------

CEditMCSoundPage::CEditMCSoundPage(CEditMCSheet& sheet) : QWidget(sheet.GetTabs()), m_sheet(sheet) {
    setObjectName(QStringLiteral("4206"));
    setProperty("helpId", 4206);
    m_list = NamedList(1509, this);
    m_list->setAccessibleName(QStringLiteral("Sounds"));
    m_play = NamedButton(QStringLiteral("&Play Sound"), 1511, this);
    m_replace = NamedButton(QStringLiteral("&Replace Sound..."), 1448, this);
    m_remove = NamedButton(QStringLiteral("&Remove Sound"), 1449, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_play);
    row->addWidget(m_replace);
    row->addWidget(m_remove);
    layout->addLayout(row);
    for (auto& item : sheet.Items().sounds)
        m_list->addItem(QString::fromStdString(sheet.ItemName(*item, TemplateItemKind::kSound)));
    m_list->setCurrentRow(0);
    // This page has no scene listener, unlike the other two. It updates itself through
    // RefreshItems after each of its own changes.
    UpdateButtons();
    connect(m_list, &QListWidget::currentRowChanged, this, &CEditMCSoundPage::UpdateButtons);
    connect(m_play, &QPushButton::clicked, this, &CEditMCSoundPage::OnPlaySound);
    connect(m_replace, &QPushButton::clicked, this, &CEditMCSoundPage::OnReplaceSound);
    connect(m_remove, &QPushButton::clicked, this, &CEditMCSoundPage::OnRemoveSound);
}

// Maps a control id to its button, or null for an id this page does not have.
QPushButton* CEditMCSoundPage::GetButton(int id) const {
    switch (id) {
    case 1511: return m_play;
    case 1448: return m_replace;
    case 1449: return m_remove;
    default: return nullptr;
    }
}

// All three actions work on the selected sound, so they are enabled together; a current row of -1
// turns them off.
void CEditMCSoundPage::UpdateButtons() {
    const bool selected = m_list->currentRow() >= 0;
    m_play->setEnabled(selected);
    m_replace->setEnabled(selected);
    m_remove->setEnabled(selected);
}

// Playback is left to the picker, so without one the button has no effect.
void CEditMCSoundPage::OnPlaySound() {
    const int row = m_list->currentRow();
    auto& sounds = m_sheet.Items().sounds;
    ITemplateResourcePicker* picker = m_sheet.GetPicker();
    if (row < 0 || row >= int(sounds.size()) || !picker) return;
    picker->PlaySound(this, sounds[std::size_t(row)]->element);
}

// Same course as replacing a shape, with kind 8 for sounds.
void CEditMCSoundPage::OnReplaceSound() {
    ITemplateResourcePicker* picker = m_sheet.GetPicker();
    if (!picker || m_list->currentRow() < 0) return;
    CElement* element = nullptr;
    std::string path;
    if (!picker->Pick(this, 8, element, path)) return;
    ReplaceWith(element, path);
}

// Takes a document sound as it is, or imports one from the path when no element is given. An
// element of another type is ignored without a message.
void CEditMCSoundPage::ReplaceWith(CElement* element, const std::string& path) {
    const int row = m_list->currentRow();
    auto& sounds = m_sheet.Items().sounds;
    if (row < 0 || row >= int(sounds.size())) return;
    CElement* sound = nullptr;
    if (element) {
        if (element->typeCode != ElementType::kSound) return;
        sound = element;
    } else {
        auto made = std::make_unique<CSoundElement>();
        // On failure the user is told and the half-made sound is freed by its unique_ptr; the
        // session and the list stay as they were.
        if (!made->ImportFile(path)) {
            MessageBoxFormatId(MessageBoxType::Error, 219);
            return;
        }
        // The id and name are set while the unique_ptr still owns the sound. Without a document
        // library the id is simply not assigned.
        if (CSymbolLibrary* symbols = GetDocumentSymbolLibrary()) symbols->AssignElementId(made.get());
        made->name = GetFileNamePart(path);
        sound = made.release();
    }
    std::unique_ptr<CCompositeCommand> command = ReplaceTemplateSound(*sounds[std::size_t(row)], sound);
    // No command means nothing was replaced, so the row needs no refresh.
    if (!command) return;
    m_sheet.Session().Add(CTemplateSession::kSound, std::move(command));
    RefreshItems(false);
}

// The command is built while the item still exists, and only then is the item erased from the
// vector. The list widget keeps its row until RefreshItems removes it.
void CEditMCSoundPage::OnRemoveSound() {
    const int row = m_list->currentRow();
    auto& sounds = m_sheet.Items().sounds;
    if (row < 0 || row >= int(sounds.size())) return;
    if (std::unique_ptr<CCompositeCommand> command = RemoveTemplateSound(*sounds[std::size_t(row)]))
        m_sheet.Session().Add(CTemplateSession::kSound, std::move(command));
    sounds.erase(sounds.begin() + row);
    RefreshItems(true);
}

// Brings the list back in step with the item vector after a replacement or a removal. For a
// removal the vector is already one shorter than the list on entry.
void CEditMCSoundPage::RefreshItems(bool removed) {
    RefreshTemplateItems(m_sheet.Items());
    // Read before takeItem, which can move the current row by itself.
    const int row = m_list->currentRow();
    auto& sounds = m_sheet.Items().sounds;
    if (row >= 0) {
        if (removed) {
            // takeItem hands the row's ownership to the caller, so it has to be deleted here.
            delete m_list->takeItem(row);
            // The selection stays at the same index, or moves to the new last row. With three
            // rows, removing row 0 selects the new row 0, while removing row 2 leaves two rows and
            // selects row 1. Removing the only row passes -1, which clears the selection.
            SelectRow(m_list, row < m_list->count() ? row : m_list->count() - 1);
        } else if (row < int(sounds.size())) {
            m_list->item(row)->setText(QString::fromStdString(m_sheet.ItemName(*sounds[std::size_t(row)], TemplateItemKind::kSound)));
            SelectRow(m_list, row);
        }
    }
    // Needed last because the removal may have emptied the list, and the buttons must then be
    // disabled.
    UpdateButtons();
}

// --- CEditMCSheet --------------------------------------------------------------------------

CEditMCSheet::CEditMCSheet(CInstance* instance, QWidget* parent, ITemplateResourcePicker* picker)
    : QDialog(parent), m_instance(instance), m_picker(picker) {
    setObjectName(QStringLiteral("CEditMCSheet"));
    setWindowTitle(Text(507));
    // Without an instance the element is null; the item collection is still called with it.
    const CElement* element = instance ? instance->element : nullptr;
    m_button = element && element->typeCode == ElementType::kButton;
    // Must come before the pages are made: their constructors fill their lists from these items.
    CollectSheetItems(m_items, element);
    // The pages use this widget as their parent, so it has to exist before the first of them.
    m_tabs = new QTabWidget(this);
    // A page is created only when it has items. The page pointers may therefore stay null, and a
    // template without any items shows an empty tab widget.
    if (!m_items.texts.empty()) {
        m_text = new CEditMCTextPage(*this);
        m_tabs->addTab(m_text, QStringLiteral("Text"));
    }
    if (!m_items.shapes.empty()) {
        m_shape = new CEditMCShapePage(*this);
        m_tabs->addTab(m_shape, QStringLiteral("Shape"));
    }
    if (!m_items.sounds.empty()) {
        m_sound = new CEditMCSoundPage(*this);
        m_tabs->addTab(m_sound, QStringLiteral("Sound"));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    resize(420, 380);
}

// A sheet destroyed without having been closed counts as cancelled.
CEditMCSheet::~CEditMCSheet() {
    if (!m_settled) m_session.Settle(false);
}

// The flag makes sure the session is settled a single time, even if done() is called again or the
// destructor follows. Only the Accepted code keeps the changes.
void CEditMCSheet::done(int result) {
    if (!m_settled) {
        m_settled = true;
        // Settled before the base class ends the run, so the document is in its final state when
        // exec() returns.
        m_session.Settle(result == QDialog::Accepted);
    }
    QDialog::done(result);
}

// --- running ---------------------------------------------------------------------------------

void ShowTemplateSheet(CInstance* instance, ITemplateResourcePicker* picker, QWidget* opener) {
    CEditMCSheet sheet(instance, QApplication::activeWindow(), picker);
    // The sheet's parent is the active window, which need not be the opener, so the opener's
    // services are passed on explicitly. This has to happen before exec(), which blocks until the
    // sheet closes.
    LendWindowServices(&sheet, FindWindowServices(opener));
    // The result is ignored because done() has already kept or dropped the changes.
    sheet.exec();
}

/*
 * Builds five small input dialogs from Qt widgets and hands back what the user entered as plain
 * strings and flags. The constructors fill the controls from their arguments or, for the scenes,
 * from the open document. Confirming leads to the virtual accept(), which copies the controls into
 * the result members before it calls QDialog::accept(). Where input is refused, accept() returns
 * early, so the dialog stays open and the old result stands. Cancel goes through reject() and
 * changes no result, so the getters are meant to be read after an accepted dialog.
 */
#include "Tessel/ui/dialogs/small_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {

// Stores the numeric id as the object name, so 1455 becomes "1455", and returns the widget with
// its own type, which lets creation, naming and assignment share one statement.
template <class T>
T* Named(T* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// Appends the button box at the end of the layout, so call it after the widgets that belong above
// it. The box is returned for callers that need one of its buttons.
QDialogButtonBox* OkCancel(QDialog* dialog, QBoxLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // accept() is virtual, so this connection reaches the override of the dialog at hand, with its
    // checks.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

}  // namespace

// ------------------------------------------------------------ Goto scene

CGotoSceneDlg::CGotoSceneDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CGotoSceneDlg"));
    setWindowTitle(tr("Goto scene"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_combo = Named(new QComboBox(this), 1455);
    m_combo->setAccessibleName(tr("Scene"));
    auto* label = new QLabel(tr("Scene:"), this);
    label->setBuddy(m_combo);
    row->addWidget(label);
    row->addWidget(m_combo, 1);
    layout->addLayout(row);
    OkCancel(this, layout);
    CTesselDoc* doc = GetDocument();
    // Without a document or a movie the list stays empty and the dialog still opens.
    if (CMovie* movie = doc ? doc->GetMovie() : nullptr) {
        for (const auto& scene : movie->scenes) m_combo->addItem(QString::fromStdString(scene->name));
    }
    // A combo box selects its first item by itself when it is filled. Index -1 undoes that, so OK
    // without a choice yields an empty name instead of the first scene.
    m_combo->setCurrentIndex(-1);
}

void CGotoSceneDlg::accept() {
    m_scene = m_combo->currentText().toStdString();
    QDialog::accept();
}

// ------------------------------------------------------------ Class Path

CDlgAddClassPath::CDlgAddClassPath(const std::string& path, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CDlgAddClassPath"));
    setWindowTitle(tr("Class Path"));
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_edit = Named(new QLineEdit(QString::fromStdString(path), this), 1667);
    m_edit->setAccessibleName(tr("Class path"));
    auto* browse = Named(new QPushButton(tr("&Browse..."), this), 1666);
    row->addWidget(m_edit, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    auto* note = new QLabel(tr("You can enter both absolute paths(for example,\"c:\\classes\") and relative paths "
                               "(for example,\"..\\classes\" or \".\")"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    OkCancel(this, layout);
    connect(browse, &QPushButton::clicked, this, &CDlgAddClassPath::OnBrowse);
}

// Puts the chosen folder into the field only; accept() still checks it. A cancelled folder dialog
// returns an empty string, and the typed text is then kept.
void CDlgAddClassPath::OnBrowse() {
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Please select path"), m_edit->text());
    if (!folder.isEmpty()) m_edit->setText(folder);
}

void CDlgAddClassPath::accept() {
    const std::string text = m_edit->text().toStdString();
    // With an error code, is_directory returns false for a path it cannot examine; the overload
    // without one would throw.
    std::error_code error;
    if (text.empty() || !fs::is_directory(fs::path(text), error)) {
        ShowMessage(LoadStringId(63020), MessageBoxType::Warning);
        m_edit->setFocus();
        return;
    }
    // Kept as typed: "..\classes" stays relative and is not turned into an absolute path.
    m_path = text;
    QDialog::accept();
}

// Writes path only after OK. The dialog has taken its copy of initial by then, so both parameters
// may refer to the same string.
bool RunAddClassPathDialog(QWidget* parent, const std::string& initial, std::string& path) {
    CDlgAddClassPath dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    path = dialog.GetPath();
    return true;
}

// ------------------------------------------------------------ Comment

CDlgComment::CDlgComment(const std::string& comment, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CDlgComment"));
    setWindowTitle(tr("Comment"));
    auto* layout = new QVBoxLayout(this);
    m_edit = Named(new QPlainTextEdit(QString::fromStdString(comment), this), 1604);
    m_edit->setAccessibleName(tr("Comment"));
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(this);
    // The accept role makes Save emit accepted, so it passes the length check in accept() just as
    // an OK button would.
    buttons->addButton(tr("&Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CDlgComment::accept() {
    const QString text = m_edit->toPlainText();
    // The size counts UTF-16 units, line breaks included: 256 pass, 257 are refused. The UTF-8
    // result can be longer in bytes; 256 letters "é" give 512.
    if (text.size() > kMaxLength) {
        ShowMessage("Please enter no more than " + std::to_string(kMaxLength) + " characters.", MessageBoxType::Warning);
        m_edit->setFocus();
        return;
    }
    m_comment = text.toStdString();
    QDialog::accept();
}

// ------------------------------------------------------------ Select Text

CDlgSelectTextChanging::CDlgSelectTextChanging(const std::vector<std::string>& texts, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CDlgSelectTextChanging"));
    setWindowTitle(tr("Select Text"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(tr("This button contains more than one text. Select one from following list to edit:"), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_list = Named(new QListWidget(this), 1642);
    m_list->setAccessibleName(tr("Texts"));
    for (const std::string& text : texts) m_list->addItem(QString::fromStdString(text));
    layout->addWidget(m_list);
    QDialogButtonBox* buttons = OkCancel(this, layout);
    // Must be set before a row is selected below, because the selection handler uses m_ok.
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { m_ok->setEnabled(!m_list->selectedItems().isEmpty()); });
    // A double click takes the same way as OK, through the overridden accept().
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    if (m_list->count() > 0) m_list->setCurrentRow(0);
    // With an empty list no selection signal comes, so the button's first state is set here; OK is
    // then disabled.
    m_ok->setEnabled(!m_list->selectedItems().isEmpty());
}

// Returns the text and not its row, so equal entries give the same result. Without a selection the
// call does nothing and the dialog stays open.
void CDlgSelectTextChanging::accept() {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) return;
    m_text = selected.front()->text().toStdString();
    QDialog::accept();
}

// ------------------------------------------------------------ Change Button Text

CDlgChangeButtonText::CDlgChangeButtonText(const std::string& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CDlgChangeButtonText"));
    setWindowTitle(tr("Change Button Text"));
    auto* layout = new QVBoxLayout(this);
    m_edit = Named(new QLineEdit(QString::fromStdString(text), this), 1243);
    auto* label = new QLabel(tr("&Input the text you want to change to:"), this);
    // The buddy makes the label's "&Input" shortcut move the focus to the edit field.
    label->setBuddy(m_edit);
    m_edit->setAccessibleName(tr("Input the text you want to change to:"));
    layout->addWidget(label);
    layout->addWidget(m_edit);
    // Radio buttons with the same parent exclude each other, so no button group is needed.
    // m_adjust starts as false, which makes this one the initial choice.
    m_keep = Named(new QRadioButton(tr("Keep original text &box size"), this), 1645);
    m_adjustButton = Named(new QRadioButton(tr("&Adjust text box size according to the new text"), this), 1644);
    layout->addWidget(m_keep);
    layout->addWidget(m_adjustButton);
    (m_adjust ? m_adjustButton : m_keep)->setChecked(true);
    OkCancel(this, layout);
    // With the old text selected, typing replaces it at once.
    m_edit->selectAll();
}

void CDlgChangeButtonText::accept() {
    m_text = m_edit->text().toStdString();
    // One of the two buttons is always checked, so "not keep" means "adjust". The text is not
    // checked; an empty one is passed on as it is.
    m_adjust = !m_keep->isChecked();
    QDialog::accept();
}

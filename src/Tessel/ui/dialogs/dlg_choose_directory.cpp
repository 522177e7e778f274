/*
 * Lets the user pick a folder by clicking in a shell tree or by typing, and makes new sub-folders.
 * The tree and the text field both feed m_path: a usable tree selection overwrites the text, while
 * typing changes m_path and leaves the tree alone until the ">" button is pressed. The starting
 * folder is settled at the first show, so a caller's SetPath belongs before that. OK reads the
 * text field again and closes only when the folder exists or could be made; Cancel empties the
 * result.
 */
#include "Tessel/ui/dialogs/dlg_choose_directory.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItem>
#include <QTreeView>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/controls/shell_tree.h"
#include "Tessel/ui/core/file_helpers.h"
#include "platform/string_table.h"

namespace {

std::string Trimmed(const QString& text) { return text.trimmed().toStdString(); }

// The error_code overload makes a missing or unreadable path come back as false instead of
// throwing.
bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace

// The trimmed text is stored in name even when the check fails. An empty name passes, so accept
// tests for that itself. For example "  a b " gives "a b" and true, while "a/b" gives false.
bool CheckNewFolderName(const std::string& text, std::string& name) {
    name = QString::fromStdString(text).trimmed().toStdString();
    return name.find_first_of("\"*?/:><|") == std::string::npos;
}

// "/" and "x" give "/x", and "/home" and "x" give "/home/x". An empty folder would also give "/x",
// which is why OnNewFolder stops before calling this without a selection.
std::string JoinNewFolderPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

CDlgNewFolder::CDlgNewFolder(QWidget* parent) : QDialog(parent) {
    setObjectName("103");
    setWindowTitle(tr("New Folder"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* form = new QFormLayout;
    m_current = new QLineEdit(this);
    m_current->setObjectName("1019");
    m_current->setReadOnly(true);
    // setText cuts longer text to this length, but only for display: OnNewFolder builds the new
    // path from its own string, not from this field.
    m_current->setMaxLength(255);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName("1017");
    m_nameEdit->setMaxLength(255);
    form->addRow(tr("Current folder:"), m_current);
    form->addRow(tr("&New folder:"), m_nameEdit);
    left->addLayout(form);
    auto* note = new QGroupBox(tr("Note"), this);
    auto* noteLayout = new QVBoxLayout(note);
    auto* noteText = new QLabel(tr("You can create a folder automatically by typing the name in the \"Directory\" "
                                   "field of the Choose Directory dialog box."),
                                note);
    noteText->setWordWrap(true);
    noteLayout->addWidget(noteText);
    left->addWidget(note);
    layout->addLayout(left, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setDefault(true);
    // OK starts disabled because the name is empty; the textChanged handler below enables it once
    // the name holds more than blanks.
    m_ok->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgNewFolder::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgNewFolder::reject);
    connect(m_nameEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_ok->setEnabled(!text.trimmed().isEmpty()); });
    layout->addWidget(buttons);
    m_nameEdit->setFocus();
}

void CDlgNewFolder::SetCurrentFolder(const std::string& folder) { m_current->setText(QString::fromStdString(folder)); }

// Runs for OK and for Enter. A refused or empty name leaves the dialog open and m_name untouched,
// so GetName changes only together with an accepted result.
void CDlgNewFolder::accept() {
    std::string name;
    if (!CheckNewFolderName(m_nameEdit->text().toStdString(), name)) {
        ShowMessage("A folder name cannot contain any of the following characters:\r\n\" * ? / : > < |",
                    MessageBoxType::Warning);
        return;
    }
    if (name.empty()) return;
    m_name = name;
    QDialog::accept();
}

CDlgChooseDirectory::CDlgChooseDirectory(QWidget* parent) : QDialog(parent) {
    setObjectName("104");
    setWindowTitle(tr("Choose Directory"));
    resize(360, 420);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("1001");
    m_edit->setAccessibleName(tr("Directory"));
    auto* go = new QPushButton(tr(">"), this);
    go->setObjectName("1010");
    go->setAccessibleName(tr("Go to the typed folder"));
    go->setMaximumWidth(32);
    row->addWidget(m_edit, 1);
    row->addWidget(go);
    layout->addLayout(row);
    // The shell folder tree, built from the Desktop down.
    m_tree = new CShellTreeCtrl(this);
    m_tree->setObjectName("1004");
    m_tree->GetView()->setAccessibleName(tr("Folders"));
    layout->addWidget(m_tree, 1);
    auto* buttons = new QHBoxLayout;
    m_newFolder = new QPushButton(tr("&New Folder"), this);
    m_newFolder->setObjectName("1003");
    m_newFolder->setAutoDefault(false);
    buttons->addWidget(m_newFolder);
    buttons->addStretch(1);
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setAutoDefault(false);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CDlgChooseDirectory::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgChooseDirectory::reject);
    connect(m_newFolder, &QPushButton::clicked, this, [this] { OnNewFolder(); });
    connect(go, &QPushButton::clicked, this, [this] { SelectInTree(Trimmed(m_edit->text())); });
    // Refresh at the end of the constructor can change the selection; the guard keeps that from
    // filling in a path or enabling the buttons before the dialog is shown.
    connect(m_tree, &CShellTreeCtrl::selectionChanged, this, [this] {
        if (!m_refreshing) OnTreeSelection();
    });
    // textEdited reports typing only, not setText. Paths written by OnTreeSelection therefore do
    // not come back through OnEditChanged, and SetPath has to call it by hand.
    connect(m_edit, &QLineEdit::textEdited, this, &CDlgChooseDirectory::OnEditChanged);
    m_ok->setEnabled(false);
    m_newFolder->setEnabled(false);
    m_refreshing = true;
    m_tree->Refresh();
    m_refreshing = false;
}

// An empty result stands for no usable selection; callers test for that rather than for a separate
// flag.
std::string CDlgChooseDirectory::SelectedTreePath() const {
    std::string path;
    return m_tree->GetSelectedPath(path) ? path : std::string();
}

bool CDlgChooseDirectory::SelectInTree(const std::string& path) {
    return !path.empty() && m_tree->SelectPath(path) != nullptr;
}

// The text and m_path are set before the tree is asked, so a path the tree cannot find still stays
// in the field as if typed, and OK depends on IsValidPath alone.
bool CDlgChooseDirectory::SetPath(const std::string& path) {
    m_path = path;
    m_edit->setText(QString::fromStdString(path));
    OnEditChanged(m_edit->text());
    return SelectInTree(path);
}

void CDlgChooseDirectory::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show picks a starting folder; showing the dialog again keeps what the user
    // had chosen.
    if (m_shown) return;
    m_shown = true;
    // Without a path the tree's selection (its first root after the
    // rebuild), else the home folder, is the starting point.
    if (m_path.empty()) m_path = SelectedTreePath();
    if (m_path.empty()) m_path = QDir::homePath().toStdString();
    if (SelectInTree(m_path)) {
        m_edit->setText(QString::fromStdString(m_path));
        // Called directly so that the text and both buttons match the tree whether or not
        // selecting the path reported a change.
        OnTreeSelection();
    }
}

// A selection without a path disables both buttons but leaves the text and m_path as they were.
// Typing can enable OK again; New Folder needs a tree selection, since that is the parent it uses.
void CDlgChooseDirectory::OnTreeSelection() {
    const std::string path = SelectedTreePath();
    const bool usable = !path.empty();
    if (usable) {
        m_path = path;
        m_edit->setText(QString::fromStdString(path));
    }
    m_ok->setEnabled(usable);
    m_newFolder->setEnabled(usable);
}

void CDlgChooseDirectory::OnEditChanged(const QString& text) {
    m_path = Trimmed(text);
    m_ok->setEnabled(IsValidPath(m_path));
}

bool CDlgChooseDirectory::OnNewFolder() {
    const std::string folder = SelectedTreePath();
    if (folder.empty()) return false;
    CDlgNewFolder dialog(this);
    dialog.SetCurrentFolder(folder);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The parent is the path read before the dialog ran, the same one the dialog displayed.
    const std::string path = JoinNewFolderPath(folder, dialog.GetName());
    // One folder, never its parents; an existing one is a failure too.
    if (::mkdir(path.c_str(), 0777) != 0) {
        MessageBoxFormatId(MessageBoxType::Error, 50002, std::strerror(errno));
        return false;
    }
    // The return value reports that the folder was made, not that the tree could select it.
    SelectInTree(path);
    return true;
}

void CDlgChooseDirectory::accept() {
    m_path = Trimmed(m_edit->text());
    // The tests run left to right and stop at the first success, so EnsureDirectoryExists is
    // reached only for a path that is not yet a folder. When all three fail the dialog stays open
    // with the typed text.
    if (m_path == "/" || IsFolder(m_path) || EnsureDirectoryExists(m_path, true)) QDialog::accept();
}

// Escape and closing the window also arrive here through QDialog, so they empty the path just as
// the Cancel button does.
void CDlgChooseDirectory::reject() {
    m_path.clear();
    QDialog::reject();
}

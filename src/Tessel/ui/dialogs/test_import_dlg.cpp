/*
 * Shows a modeless window that lists a folder's SWF files with a check box each, and keeps the
 * folder and most options in the application profile. One instance is held in g_window; its
 * destructor writes the settings that the next constructor reads back. Reload and Start both begin
 * with ReadLoopCount and stop when the number is refused. The list widget is the only store of
 * file names and check marks, and the getters read it row by row.
 */
#include "Tessel/ui/dialogs/test_import_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstdio>
#include <memory>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/core/resource_search.h"
#include "Tessel/ui/dialogs/dlg_choose_directory.h"
#include "platform/profile.h"

namespace {
// Constructor and destructor must use this section with the same key names, or saved settings are
// not found again.
constexpr const char* kSection = "Test Import";
// Sole owner, as the window gets no parent. Free it while QApplication still exists: a widget left
// to static destruction would be deleted only after main() has returned.
std::unique_ptr<CTestImportDlg> g_window;
}  // namespace

// Do not keep the pointer beyond FreeTestImportWnd; a later call here makes a new window.
CTestImportDlg* GetTestImportWnd() {
    if (!g_window) g_window = std::make_unique<CTestImportDlg>();
    return g_window.get();
}

// Does nothing when no window was made.
void FreeTestImportWnd() { g_window.reset(); }

// The order matters: controls first, then their values from the profile, then the connections, and
// last the first Reload, which reads several of those controls.
CTestImportDlg::CTestImportDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CTestImportDlg"));
    setWindowTitle(tr("Debug: Test Import"));
    setModal(false);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Path:"), this), 0, 0);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("1001"));
    layout->addWidget(m_path, 0, 1, 1, 2);
    auto* browse = new QPushButton(tr("&Browse..."), this);
    browse->setObjectName(QStringLiteral("1328"));
    layout->addWidget(browse, 0, 3);
    m_subFolders = new QCheckBox(tr("&Include files in sub-folders"), this);
    m_subFolders->setObjectName(QStringLiteral("1424"));
    layout->addWidget(m_subFolders, 1, 0, 1, 3);
    auto* reload = new QPushButton(tr("&Reload"), this);
    reload->setObjectName(QStringLiteral("1002"));
    layout->addWidget(reload, 1, 3);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1000"));
    // Selected rows and check marks are separate things here; GetChecks reports the marks only.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(m_list, 2, 0, 1, 4);
    auto* options = new QGroupBox(tr("Options"), this);
    auto* optionLayout = new QGridLayout(options);
    m_changeFrame = new QCheckBox(tr("Test &change frame"), options);
    m_changeFrame->setObjectName(QStringLiteral("1323"));
    m_inplaceEdit = new QCheckBox(tr("Test symbol &inplace edit"), options);
    m_inplaceEdit->setObjectName(QStringLiteral("1324"));
    m_loop = new QLineEdit(QStringLiteral("1"), options);
    m_loop->setObjectName(QStringLiteral("1231"));
    // Only limits what can be typed. It lets 0 and 99999 through, which ReadLoopCount then refuses
    // with a message.
    m_loop->setValidator(new QIntValidator(0, 99999, m_loop));
    optionLayout->addWidget(m_changeFrame, 0, 0, 1, 2);
    optionLayout->addWidget(m_inplaceEdit, 1, 0, 1, 2);
    optionLayout->addWidget(new QLabel(tr("Loop"), options), 2, 0);
    optionLayout->addWidget(m_loop, 2, 1);
    layout->addWidget(options, 3, 0, 1, 4);
    auto* all = new QPushButton(tr("Select &All"), this);
    all->setObjectName(QStringLiteral("1004"));
    auto* none = new QPushButton(tr("&Deselect All"), this);
    none->setObjectName(QStringLiteral("1005"));
    m_start = new QPushButton(tr("&Start"), this);
    m_start->setObjectName(QStringLiteral("1003"));
    m_start->setDefault(true);
    layout->addWidget(all, 4, 0);
    layout->addWidget(none, 4, 1);
    layout->addWidget(m_start, 4, 3);

    // The defaults apply when a key is absent: sub-folders and frame change on, inplace edit off.
    // A value other than 0 counts as on.
    CProfile& profile = GetAppProfile();
    m_path->setText(QString::fromStdString(profile.GetProfileString(kSection, "SWF Path", "")));
    m_subFolders->setChecked(profile.GetProfileInt(kSection, "Include Sub Folders", 1) != 0);
    m_changeFrame->setChecked(profile.GetProfileInt(kSection, "Test Change Frame", 1) != 0);
    m_inplaceEdit->setChecked(profile.GetProfileInt(kSection, "Test Inplace Edit", 0) != 0);

    connect(reload, &QPushButton::clicked, this, &CTestImportDlg::Reload);
    connect(browse, &QPushButton::clicked, this, [this] {
        CDlgChooseDirectory chooser(this);
        chooser.SetPath(m_path->text().trimmed().toStdString());
        // Cancel or an empty choice leaves both the path and the list as they were.
        if (chooser.exec() != QDialog::Accepted || chooser.GetPath().empty()) return;
        m_path->setText(QString::fromStdString(chooser.GetPath()));
        Reload();
    });
    connect(all, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(m_start, &QPushButton::clicked, this, &CTestImportDlg::Start);
    // Without a stored path the list stays empty until Browse or Reload fills it.
    if (!m_path->text().isEmpty()) Reload();
}

// The child widgets are deleted later, by the base class, so their values can still be read here.
// The loop count is not stored and starts at 1 in each new window.
CTestImportDlg::~CTestImportDlg() {
    CProfile& profile = GetAppProfile();
    profile.WriteProfileString(kSection, "SWF Path", m_path->text().toStdString());
    profile.WriteProfileInt(kSection, "Include Sub Folders", m_subFolders->isChecked() ? 1 : 0);
    profile.WriteProfileInt(kSection, "Test Change Frame", m_changeFrame->isChecked() ? 1 : 0);
    profile.WriteProfileInt(kSection, "Test Inplace Edit", m_inplaceEdit->isChecked() ? 1 : 0);
}

// Lists checked and unchecked files alike. Index n here belongs to index n of GetChecks as long as
// the list is not reloaded between the calls.
std::vector<std::string> CTestImportDlg::GetListedFiles() const {
    std::vector<std::string> files;
    for (int row = 0; row < m_list->count(); ++row) files.push_back(m_list->item(row)->text().toStdString());
    return files;
}

std::vector<bool> CTestImportDlg::GetChecks() const {
    std::vector<bool> checks;
    for (int row = 0; row < m_list->count(); ++row) checks.push_back(m_list->item(row)->checkState() == Qt::Checked);
    return checks;
}

bool CTestImportDlg::ReadLoopCount() {
    bool ok = false;
    int count = m_loop->text().toInt(&ok);
    // An empty field, other text and a number too large for int all clear ok and get the same
    // message as 0 or 32768. m_loopCount keeps its last good value then.
    if (!ok || count < 1 || count > 32767) {
        ShowMessage("Please enter an integer between 1 and 32767.", MessageBoxType::Warning);
        m_loop->setFocus();
        return false;
    }
    m_loopCount = count;
    return true;
}

// The loop count is checked before the list is cleared, so a refused number leaves the old list
// standing. A successful reload checks all files again and forgets earlier unchecking.
void CTestImportDlg::Reload() {
    if (!ReadLoopCount()) return;
    m_list->clear();
    // Trailing separators are cut, but one character always remains: "/data/swf//" becomes
    // "/data/swf" and "/" stays. The result goes back into the field, from where the destructor
    // saves it.
    std::string folder = m_path->text().toStdString();
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    m_path->setText(QString::fromStdString(folder));
    for (const std::string& file : CollectSwfFiles(folder, m_subFolders->isChecked())) {
        // Passing the list as parent both appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(QString::fromStdString(file), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    if (m_list->count() > 0) m_list->setCurrentRow(0);
}

// Changes the check marks, not the highlighted rows.
void CTestImportDlg::SelectAll(bool checked) {
    for (int row = 0; row < m_list->count(); ++row) m_list->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

std::string CTestImportDlg::SummaryText(int tested, int importFailures, int exportFailures) {
    // Ample room: the fixed text has 62 characters, and three 32-bit numbers add at most 33.
    char text[256];
    std::snprintf(text, sizeof text, "Done.\r\n\r\n   Tested: %d\r\n   Import failure: %d\r\n   Export failure: %d", tested,
                  importFailures, exportFailures);
    return text;
}

// The two refusals differ for the user: a bad loop count shows a message, an empty list only
// beeps.
bool CTestImportDlg::Start() {
    if (!ReadLoopCount()) return false;
    if (m_list->count() == 0) {
        QApplication::beep();
        return false;
    }
    // One array serves both loops, so the controls disabled here are exactly those enabled again
    // below.
    QWidget* locked[] = {m_changeFrame, m_inplaceEdit, m_loop};
    for (QWidget* control : locked) control->setEnabled(false);
    m_start->setText(tr("&Stop"));
    ShowMessage(SummaryText(m_tested, m_importFailures, m_exportFailures), MessageBoxType::Information);
    for (QWidget* control : locked) control->setEnabled(true);
    m_start->setText(tr("&Start"));
    return true;
}

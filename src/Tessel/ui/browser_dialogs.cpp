/*
 * Two dialogs manage the list of external browsers, and a helper opens a page in one of them.
 * CDlgExternalBrowsers shows the detected and the customized browsers, and gets new ones from
 * CDlgAddBrowser through the function in m_runAdd. Add and Delete change m_list at once, so Close
 * has nothing left to apply.
 */
#include "Tessel/ui/browser_dialogs.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "Tessel/ui/browser_list.h"

namespace {
// A cancelled file dialog returns an empty path, which becomes nullopt.
std::optional<std::string> ChooseProgram(QWidget* parent) {
    QString path = QFileDialog::getOpenFileName(parent, QObject::tr("Open"), QStringLiteral("/usr/bin"),
                                                QObject::tr("Programs (*)"));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

// The pair holds the name first and the path second; OnAdd relies on this order.
std::optional<std::pair<std::string, std::string>> RunAddBrowser(QWidget* parent) {
    CDlgAddBrowser dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return std::make_pair(dialog.GetName(), dialog.GetPath());
}
}  // namespace

CDlgAddBrowser::CDlgAddBrowser(QWidget* parent) : QDialog(parent), m_choose(ChooseProgram) {
    setObjectName(QStringLiteral("CDlgAddBrowser"));
    setWindowTitle(tr("Add Browser"));
    auto* grid = new QGridLayout(this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("1016"));
    m_name->setMaxLength(kMaxText);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("1039"));
    // The field takes no typing, so a path gets in only through OnBrowse; setText still works on a
    // read-only field.
    m_path->setReadOnly(true);
    m_path->setMaxLength(kMaxText);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("1010"));
    auto* nameLabel = new QLabel(tr("&Name:"), this);
    nameLabel->setBuddy(m_name);
    auto* pathLabel = new QLabel(tr("&Path:"), this);
    pathLabel->setBuddy(m_path);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 2);
    grid->addWidget(pathLabel, 1, 0);
    grid->addWidget(m_path, 1, 1);
    grid->addWidget(browse, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setDefault(true);
    grid->addWidget(buttons, 2, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &CDlgAddBrowser::OnBrowse);
    connect(m_name, &QLineEdit::textChanged, this, &CDlgAddBrowser::UpdateOk);
    connect(m_path, &QLineEdit::textChanged, this, &CDlgAddBrowser::UpdateOk);
    // No textChanged has come yet, so this call is what disables OK while both fields are empty.
    UpdateOk();
    resize(420, sizeHint().height());
}

std::string CDlgAddBrowser::GetName() const { return m_name->text().toStdString(); }
std::string CDlgAddBrowser::GetPath() const { return m_path->text().toStdString(); }

void CDlgAddBrowser::UpdateOk() { m_ok->setEnabled(!m_name->text().isEmpty() && !m_path->text().isEmpty()); }

// On cancel the earlier path stays. A new path fires textChanged, which updates the OK button.
void CDlgAddBrowser::OnBrowse() {
    if (!m_choose) return;
    if (std::optional<std::string> path = m_choose(this)) m_path->setText(QString::fromStdString(*path));
}

CDlgExternalBrowsers::CDlgExternalBrowsers(CBrowserList& list, QWidget* parent)
    : QDialog(parent), m_list(list), m_runAdd(RunAddBrowser) {
    setObjectName(QStringLiteral("CDlgExternalBrowsers"));
    setWindowTitle(tr("Configure External Browsers"));
    auto* layout = new QVBoxLayout(this);
    auto* known = new QGroupBox(tr("&Well-known browsers"), this);
    auto* knownLayout = new QVBoxLayout(known);
    m_detected = new QListWidget(known);
    m_detected->setObjectName(QStringLiteral("1053"));
    // Detected browsers are for display only; Delete works on the other list.
    m_detected->setSelectionMode(QAbstractItemView::NoSelection);
    knownLayout->addWidget(m_detected);
    layout->addWidget(known);
    auto* custom = new QGroupBox(tr("Custo&mized browsers:"), this);
    auto* customLayout = new QHBoxLayout(custom);
    m_customized = new QListWidget(custom);
    m_customized->setObjectName(QStringLiteral("1026"));
    customLayout->addWidget(m_customized);
    auto* side = new QVBoxLayout;
    auto* add = new QPushButton(tr("&Add"), custom);
    add->setObjectName(QStringLiteral("1027"));
    m_delete = new QPushButton(tr("&Delete"), custom);
    m_delete->setObjectName(QStringLiteral("1019"));
    side->addWidget(add);
    side->addWidget(m_delete);
    side->addStretch();
    customLayout->addLayout(side);
    layout->addWidget(custom);
    auto* buttons = new QDialogButtonBox(this);
    // The reject role makes the box emit rejected, the signal connected to the dialog's reject
    // below.
    QPushButton* close = buttons->addButton(tr("&Close"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (int i = 0; i < list.GetDetectedCount(); ++i) m_detected->addItem(QString::fromStdString(list.GetDetectedName(i)));
    for (int i = 0; i < list.GetCustomizedCount(); ++i)
        m_customized->addItem(QString::fromStdString(list.GetCustomizedName(i)));
    connect(add, &QPushButton::clicked, this, &CDlgExternalBrowsers::OnAdd);
    connect(m_delete, &QPushButton::clicked, this, &CDlgExternalBrowsers::OnDelete);
    connect(m_customized, &QListWidget::itemSelectionChanged, this, &CDlgExternalBrowsers::UpdateDelete);
    // Nothing is selected at the start, so Delete begins disabled.
    UpdateDelete();
}

void CDlgExternalBrowsers::UpdateDelete() { m_delete->setEnabled(!m_customized->selectedItems().isEmpty()); }

void CDlgExternalBrowsers::OnAdd() {
    if (!m_runAdd) return;
    std::optional<std::pair<std::string, std::string>> browser = m_runAdd(this);
    if (!browser) return;
    // AddCustomized takes the path before the name, the reverse of the pair. The row is added only
    // if the list accepted the browser, which keeps the two in step.
    if (m_list.AddCustomized(browser->second, browser->first))
        m_customized->addItem(QString::fromStdString(browser->first));
}

// The widget's default mode allows one selected row, so the front item is the whole selection.
void CDlgExternalBrowsers::OnDelete() {
    QList<QListWidgetItem*> selected = m_customized->selectedItems();
    if (selected.isEmpty()) return;
    QListWidgetItem* item = selected.front();
    // The browser is removed by name, not by row. If the list refuses, the row stays.
    if (!m_list.RemoveCustomized(item->text().toStdString())) return;
    // Deleting a QListWidgetItem also takes it out of its widget.
    delete item;
    // Qt may move the selection to a neighbouring row after the removal. Clearing it keeps a
    // second click on Delete from removing that one too.
    m_customized->clearSelection();
    UpdateDelete();
}

// The page is passed as one argument with no shell between, so "My Movie.html" is not split at the
// space. The browser is started detached and goes on after the program ends; false means that
// there was no program or that it did not start.
bool StartBrowser(const std::string& program, const QString& page) {
    if (program.empty()) return false;
    return QProcess::startDetached(QString::fromStdString(program), QStringList{page});
}

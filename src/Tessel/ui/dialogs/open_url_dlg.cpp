/*
 * Asks for a URL and a target window and keeps both as strings for the caller to read once the
 * dialog is accepted. The constructor fills the two editable lists, the URLs from saved history
 * and the targets from a fixed table, and leaves both edit lines blank. Only accept() copies the
 * widgets' text into the members, so after Cancel they are still empty.
 */
#include "Tessel/ui/dialogs/open_url_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

COpenUrlDlg::COpenUrlDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("COpenUrlDlg"));
    setWindowTitle(tr("Open URL"));
    auto* grid = new QGridLayout(this);
    auto* help = new QLabel(
        QStringLiteral("To go to a HTTP link, use \"http://\" as the prefix; to specify an e-mail address, use "
                       "\"mailto:\" as the prefix; to call a javascript function, use \"Javascript:\" as the prefix."),
        this);
    help->setWordWrap(true);
    grid->addWidget(help, 0, 0, 1, 2);
    m_urlCombo = new CHistoryComboBox(this);
    m_urlCombo->setObjectName(QStringLiteral("1454"));
    m_urlCombo->SetHistorySection(kUrlHistorySection, kUrlHistoryEntries);
    m_urlCombo->LoadHistory();
    // Loading the history may leave an entry chosen; clearing index and text makes the dialog open
    // blank.
    m_urlCombo->setCurrentIndex(-1);
    m_urlCombo->setEditText(QString());
    m_targetCombo = new QComboBox(this);
    m_targetCombo->setObjectName(QStringLiteral("1250"));
    m_targetCombo->setEditable(true);
    // Enter in the edit line must not add the typed name to the fixed targets.
    m_targetCombo->setInsertPolicy(QComboBox::NoInsert);
    for (const char* target : kGetUrlTargets) m_targetCombo->addItem(QString::fromLatin1(target));
    m_targetCombo->setCurrentIndex(-1);
    m_targetCombo->setEditText(QString());
    auto* urlLabel = new QLabel(tr("URL:"), this);
    urlLabel->setBuddy(m_urlCombo);
    auto* targetLabel = new QLabel(tr("&Target window:"), this);
    targetLabel->setBuddy(m_targetCombo);
    grid->addWidget(urlLabel, 1, 0);
    grid->addWidget(m_urlCombo, 1, 1);
    grid->addWidget(targetLabel, 2, 0);
    grid->addWidget(m_targetCombo, 2, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &COpenUrlDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 3, 0, 1, 2);
    resize(440, sizeHint().height());
}

// The strings are stored before the base class closes the dialog. A blank URL still closes it with
// OK but leaves the history untouched.
void COpenUrlDlg::accept() {
    m_url = TrimWhiteSpace(m_urlCombo->currentText().toStdString());
    m_target = m_targetCombo->currentText().toStdString();
    if (!m_url.empty()) {
        // The trimmed text goes back into the combo first, so the entry added is " mailto:x "
        // without its outer spaces.
        m_urlCombo->setEditText(QString::fromStdString(m_url));
        m_urlCombo->AddToHistory(true);
        m_urlCombo->SaveHistory();
    }
    QDialog::accept();
}

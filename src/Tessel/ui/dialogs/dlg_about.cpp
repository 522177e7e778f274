/*
 * Builds the About box and the box that shows the LAME licence. Links are made alike by MakeLink
 * and open through the desktop's own handler, so a web address goes to the browser and a mail
 * address to the mail program. The licence text is read from a file when its dialog is built; if
 * that fails, the error message is shown in its place.
 */
#include "Tessel/ui/dialogs/dlg_about.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Tessel/ui/controls/labels.h"
#include "platform/files.h"
#include "platform/string_table.h"

namespace {

constexpr const char* kLameAddress = "https://lame.sourceforge.io/";

// The string is looked up at the time of the click, and its scheme decides which program opens it.
void OpenString(unsigned id) { QDesktopServices::openUrl(QUrl(QString::fromStdString(LoadStringId(id)))); }

// Gives a label the look and the accessible name of a link; it does nothing on a click until the
// caller connects clicked.
CLinkLabel* MakeLink(QWidget* parent, int id, const QString& text) {
    auto* link = new CLinkLabel(parent);
    link->setObjectName(QString::number(id));
    link->setText(text);
    link->setAccessibleName(text);
    link->SetCursor(QCursor(Qt::PointingHandCursor));
    return link;
}

}  // namespace

CDlgAbout::CDlgAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("4127");
    setWindowTitle(tr("About"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    m_title = new CTextLabel(this);
    m_title->setObjectName("1059");
    m_title->setText(tr("Vandrel Tavisto %1").arg(QApplication::applicationVersion()));
    m_title->SetFontSize(12);
    m_title->SetBold(true);
    lines->addWidget(m_title);
    lines->addWidget(new QLabel(tr("An authoring tool for SWF animations, built for Linux."), this));
    lines->addWidget(new QLabel(tr("Copyright (C) The Tavisto developers. All rights reserved."), this));
    head->addLayout(lines, 1);
    layout->addLayout(head);

    auto* contact = new QGroupBox(this);
    auto* form = new QFormLayout(contact);
    m_webSite = MakeLink(contact, 1055, QString::fromStdString(LoadStringId(200)));
    const std::string mail = LoadStringId(203);
    // Shows the address without its scheme: "mailto:someone" reads "someone". Searching backwards
    // from position 0 matches only at the very start, and a string without the prefix is shown
    // whole.
    m_support = MakeLink(contact, 1053,
                         QString::fromStdString(mail.rfind("mailto:", 0) == 0 ? mail.substr(7) : mail));
    form->addRow(tr("Website:"), m_webSite);
    form->addRow(tr("Support:"), m_support);
    form->addRow(tr("Tel:"), new QLabel(tr("+1 555 0100"), contact));
    form->addRow(tr("Fax:"), new QLabel(tr("+1 555 0101"), contact));
    form->addRow(tr("Postal:"), new QLabel(tr("1 Example Road, Example Town"), contact));
    layout->addWidget(contact);
    connect(m_webSite, &CLinkLabel::clicked, this, [] { OpenString(200); });
    // Opens the full string, prefix included, since the shortened text would not be taken as a
    // mail address.
    connect(m_support, &CLinkLabel::clicked, this, [] { OpenString(203); });

    auto* warning = new QLabel(tr("Warning: this program is protected by copyright law. Unauthorised copying or "
                                  "distribution of it, or of any part of it, may be prosecuted."),
                               this);
    warning->setObjectName("1060");
    warning->setWordWrap(true);
    layout->addWidget(warning);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

std::string GetLicensePath() {
    return GetProgramDataPath("LGPL.txt");
}

// Returns the file's bytes, or a message with the system's reason when it cannot be opened, so the
// caller has one text to show either way. An empty file gives an empty text.
std::string ReadLicenseText(const std::string& path) {
    // Cleared first, so that an error left by an earlier call is not reported as the reason.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A stream need not set errno when it fails to open; "no such file" is then given as the
        // reason.
        const int reason = errno != 0 ? errno : ENOENT;
        return FormatStringId(338, std::strerror(reason));
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

CDlgAboutLame::CDlgAboutLame(QWidget* parent, const std::string& path) : QDialog(parent) {
    setObjectName("156");
    setWindowTitle(tr("About LAME MP3 Encoder"));
    resize(520, 440);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("This program uses the LAME MP3 Encoder to compress sounds."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addWidget(new QLabel(tr("LAME is distributed under the GNU Library General Public License:"), this));
    m_license = new QPlainTextEdit(this);
    m_license->setObjectName("1038");
    m_license->setReadOnly(true);
    m_license->setAccessibleName(tr("License"));
    // An empty path means the licence installed with the program. The file is read in binary, so
    // Windows line ends are turned into plain ones here.
    m_license->setPlainText(
        QString::fromStdString(ReadLicenseText(path.empty() ? GetLicensePath() : path)).replace("\r\n", "\n"));
    layout->addWidget(m_license, 1);
    layout->addWidget(new QLabel(tr("The LAME source code can be downloaded from:"), this));
    m_link = MakeLink(this, 1039, QString::fromLatin1(kLameAddress));
    connect(m_link, &CLinkLabel::clicked, this, [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kLameAddress))); });
    layout->addWidget(m_link);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role in a button box, so its click arrives as rejected and not as
    // accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

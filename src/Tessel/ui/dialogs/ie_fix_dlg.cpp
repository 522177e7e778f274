/*
 * Builds a fixed help dialog of two numbered steps, each a label above a read-only box whose text
 * the user copies, with OK as the only button. The texts come from two constants that must agree
 * with each other and with the file name in the first label.
 */
#include "Tessel/ui/dialogs/ie_fix_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// Writing an object's outerHTML back to itself makes the browser build that element anew from
// script.
const char* const CIeFixDlg::kScriptText =
    "theObjects = document.getElementsByTagName(\"object\");\r\nfor (var i = 0; i < theObjects.length; i++) {\r\n"
    "    theObjects[i].outerHTML = theObjects[i].outerHTML;\r\n}";
// The script sees only objects already parsed when it runs, so the tag goes after the last one.
const char* const CIeFixDlg::kScriptTag = "<script type=\"text/javascript\" src=\"iefix.js\"></script>";

CIeFixDlg::CIeFixDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Fix IE"));
    setObjectName(QStringLiteral("CIeFixDlg"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Some browsers ask the user to activate an embedded movie before it plays. "
                                    "Two steps avoid this:"), this));
    layout->addWidget(new QLabel(tr("1. Save the following text as a file named iefix.js beside the HTML file:"), this));
    m_script = new QPlainTextEdit(this);
    m_script->setObjectName(QStringLiteral("1660"));
    m_script->setReadOnly(true);
    // The constant has CRLF line ends, while the box is given plain LF.
    m_script->setPlainText(QString::fromUtf8(kScriptText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_script->setStyleSheet(QStringLiteral("background: white"));
    layout->addWidget(m_script);
    layout->addWidget(new QLabel(tr("2. Insert the following tag into the HTML file after the last object tag:"), this));
    m_tag = new QLineEdit(QString::fromUtf8(kScriptTag), this);
    m_tag->setObjectName(QStringLiteral("1661"));
    m_tag->setReadOnly(true);
    m_tag->setStyleSheet(QStringLiteral("background: white"));
    layout->addWidget(m_tag);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

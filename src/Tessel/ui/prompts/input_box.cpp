/*
 * Asks for one line of text in a dialog. Both constructors end in Build, which lays out the
 * prompt, the edit field and the buttons; the one taking ids loads its strings first. OK runs
 * accept, which stores the text and closes the dialog only if the validator agrees. ShowInputBox
 * wraps this in one call and hands the text out only after acceptance.
 */
#include "Tessel/ui/prompts/input_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/string_table.h"

namespace {
std::string StringOrEmpty(int id) {
    // An id of 0 or less is not looked up, and a null result becomes an empty string, since a
    // std::string must not be built from null.
    const char* text = id > 0 ? LoadStringText(static_cast<unsigned>(id)) : nullptr;
    return text ? text : std::string();
}
}  // namespace

CInputBox::CInputBox(QWidget* parent, int captionId, int promptId, const std::string& text,
                     InputBoxValidator validator, int userValue)
    : CInputBox(parent, StringOrEmpty(captionId), StringOrEmpty(promptId), text, validator, userValue) {}

CInputBox::CInputBox(QWidget* parent, const std::string& caption, const std::string& prompt, const std::string& text,
                     InputBoxValidator validator, int userValue)
    : QDialog(parent), m_caption(caption), m_prompt_text(prompt), m_validator(validator), m_userValue(userValue),
      m_text(text) {
    Build();
}

void CInputBox::Build() {
    setObjectName(QStringLiteral("CInputBox"));
    setWindowTitle(QString::fromStdString(m_caption));
    auto* layout = new QVBoxLayout(this);
    m_prompt = new QLabel(QString::fromStdString(m_prompt_text), this);
    m_prompt->setObjectName(QString::number(kPromptId));
    // Keeps a prompt with angle brackets from being read as rich text.
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setWordWrap(true);
    m_edit = new QLineEdit(QString::fromStdString(m_text), this);
    m_edit->setObjectName(QString::number(kEditId));
    m_edit->setMinimumWidth(300);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CInputBox::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CInputBox::reject);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    m_edit->setFocus();
    m_edit->selectAll();
}

void CInputBox::accept() {
    // Stored before the check, as the validator gets a pointer into m_text. A refused text
    // therefore stays there, even if the user then cancels.
    m_text = m_edit->text().toStdString();
    // A result of 256 has a low byte of 0 and refuses; 257 accepts.
    if (m_validator && (m_validator(m_userValue, m_text.c_str()) & 0xFF) == 0) return;
    QDialog::accept();
}

int ShowInputBox(const std::string& caption, const std::string& prompt, const std::string& text, std::string* result,
                 InputBoxValidator validator, int userValue) {
    CInputBox box(nullptr, caption, prompt, text, validator, userValue);
    if (box.exec() != QDialog::Accepted) return 0;
    if (result) *result = box.GetText();
    return 1;
}

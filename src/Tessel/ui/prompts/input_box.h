#pragma once
// The program's one-line prompt: a caption, a prompt, one edit field with a
// default text, and an optional validator that can refuse OK (the dialog
// then stays open; the validator shows its own message when it wants one).
#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

// (user value, text) -> accept; only the low byte counts.
using InputBoxValidator = int (*)(int userValue, const char* text);

class CInputBox : public QDialog {
    Q_OBJECT
public:
    enum { kPromptId = 1249, kEditId = 1243 };
    // Caption and prompt from the string table (empty when an id has no
    // string).
    CInputBox(QWidget* parent, int captionId, int promptId, const std::string& text,
              InputBoxValidator validator = nullptr, int userValue = 0);
    CInputBox(QWidget* parent, const std::string& caption, const std::string& prompt, const std::string& text,
              InputBoxValidator validator = nullptr, int userValue = 0);

    // The default text before the dialog, the entered text after OK.
    const std::string& GetText() const { return m_text; }
    QLineEdit* GetEdit() const { return m_edit; }
    QLabel* GetPrompt() const { return m_prompt; }

    void accept() override;

private:
    void Build();

    std::string m_caption;
    std::string m_prompt_text;
    InputBoxValidator m_validator;
    int m_userValue;
    std::string m_text;
    QLabel* m_prompt = nullptr;
    QLineEdit* m_edit = nullptr;
};

// Shows the box without a parent; on OK the entered text goes to result
// and 1 is returned, otherwise 0 and result is left as it was.
int ShowInputBox(const std::string& caption, const std::string& prompt, const std::string& text, std::string* result,
                 InputBoxValidator validator = nullptr, int userValue = 0);

#pragma once
// "Fix IE": the script file and the script tag that make a browser run an
// embedded movie without asking to activate it first.
#include <QDialog>

class QPlainTextEdit;
class QLineEdit;

class CIeFixDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 454;
    static const char* const kScriptText;
    static const char* const kScriptTag;
    explicit CIeFixDlg(QWidget* parent = nullptr);
    QPlainTextEdit* GetScriptEdit() const { return m_script; }
    QLineEdit* GetTagEdit() const { return m_tag; }

private:
    QPlainTextEdit* m_script;
    QLineEdit* m_tag;
};

#pragma once
// Small dialogs with one job each: the scene of a generated gotoAndPlay
// call, an ActionScript class path, a resource file's comment, which of a
// button's texts to change and the button's new text. The callers decide
// what to do with the results.
#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CGotoSceneDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 573;
    explicit CGotoSceneDlg(QWidget* parent = nullptr);
    // The chosen scene's name; empty when none was chosen.
    std::string GetSceneName() const { return m_scene; }
    QComboBox* GetSceneCombo() const { return m_combo; }
    void accept() override;

private:
    QComboBox* m_combo;
    std::string m_scene;
};

class CDlgAddClassPath : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 453;
    explicit CDlgAddClassPath(const std::string& path = {}, QWidget* parent = nullptr);
    std::string GetPath() const { return m_path; }
    QLineEdit* GetPathEdit() const { return m_edit; }
    void OnBrowse();
    // Closes only for the path of an existing folder (relative to the
    // current folder); otherwise says "Please select a folder.".
    void accept() override;

private:
    QLineEdit* m_edit;
    std::string m_path;
};

class CDlgComment : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 4218;
    static constexpr int kMaxLength = 256;
    explicit CDlgComment(const std::string& comment = {}, QWidget* parent = nullptr);
    std::string GetComment() const { return m_comment; }
    QPlainTextEdit* GetEdit() const { return m_edit; }
    // Refuses a comment of more than 256 characters and stays open.
    void accept() override;

private:
    QPlainTextEdit* m_edit;
    std::string m_comment;
};

class CDlgSelectTextChanging : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 446;
    explicit CDlgSelectTextChanging(const std::vector<std::string>& texts, QWidget* parent = nullptr);
    std::string GetText() const { return m_text; }
    QListWidget* GetList() const { return m_list; }
    QPushButton* GetOkButton() const { return m_ok; }
    void accept() override;

private:
    QListWidget* m_list;
    QPushButton* m_ok;
    std::string m_text;
};

class CDlgChangeButtonText : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 447;
    explicit CDlgChangeButtonText(const std::string& text, QWidget* parent = nullptr);
    std::string GetText() const { return m_text; }
    // True for "Adjust text box size according to the new text".
    bool GetAdjustSize() const { return m_adjust; }
    QLineEdit* GetTextEdit() const { return m_edit; }
    QRadioButton* GetKeepButton() const { return m_keep; }
    QRadioButton* GetAdjustButton() const { return m_adjustButton; }
    void accept() override;

private:
    QLineEdit* m_edit;
    QRadioButton* m_keep;
    QRadioButton* m_adjustButton;
    std::string m_text;
    bool m_adjust = false;
};

// The Class Path dialog as the ActionScript options run it: the path
// chosen, or false on Cancel.
bool RunAddClassPathDialog(QWidget* parent, const std::string& initial, std::string& path);

#pragma once
// The pages after the template page. The layout page chooses a row or a
// column. The button list and generation pages hold their place in the
// sheet's order here with what the sheet needs of them: the rows the
// generation reads, and a generation run when the last page shows.

#include "Drummel/pages/wizard_sheet.h"

class QLabel;
class QProgressBar;
class QRadioButton;
class QTextEdit;

namespace drummel {

class CButtonEditPage : public CWizardPage {
    Q_OBJECT
public:
    explicit CButtonEditPage(CWizardSheet& sheet);
    void OnSetActive() override;
    int OnWizardNext() override;
};

class CDetailSetPage : public CWizardPage {
    Q_OBJECT
public:
    explicit CDetailSetPage(CWizardSheet& sheet);
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    QRadioButton* Horizontal() const { return m_horizontal; }
    QRadioButton* Vertical() const { return m_vertical; }

private:
    QRadioButton* m_horizontal = nullptr;
    QRadioButton* m_vertical = nullptr;
};

class CGenerateFlashPage : public CWizardPage {
    Q_OBJECT
public:
    explicit CGenerateFlashPage(CWizardSheet& sheet);
    void OnSetActive() override;
    bool OnQueryCancel() override;
    void OnLogLine(const std::string& text) override;
    void OnStep(bool succeeded) override;
    void OnSetRange(int steps) override;
    const std::string& Log() const { return m_log; }
    int Result() const { return m_result; }

private:
    void Run();
    void ShowLog();

    std::string m_log;
    int m_cancel = 0;
    int m_result = 0;
    QLabel* m_outcome = nullptr;
    QTextEdit* m_view = nullptr;
    QProgressBar* m_progress = nullptr;
};

}  // namespace drummel

#pragma once
// The pages after the template page: the buttons, the layout (a row or a
// column) and the generation.

#include "Drummel/pages/button_page.h"
#include "Drummel/pages/generate_page.h"
#include "Drummel/pages/wizard_sheet.h"

class QRadioButton;

namespace drummel {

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

}  // namespace drummel

/*
 * Lets the user choose between two layouts with a pair of radio buttons. The stored align value is
 * read once, when the page is initialised, and is written back only on Next, so going Back leaves
 * the setting as it was. Next leads straight to the generation page. Becoming active enables Back
 * and Next and records the page in the sheet's history.
 */
#include "Drummel/pages/other_pages.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Drummel/settings.h"
#include "Drummel/strings.h"

namespace drummel {

CDetailSetPage::CDetailSetPage(CWizardSheet& sheet) : CWizardPage(sheet, kStringLayoutTitle, kStringLayoutSubtitle) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QCoreApplication::translate("Drummel", "Layout"), this);
    auto* inner = new QVBoxLayout(group);
    m_horizontal = new QRadioButton(QCoreApplication::translate("Drummel", "&Horizontal"), group);
    m_vertical = new QRadioButton(QCoreApplication::translate("Drummel", "&Vertical"), group);
    m_horizontal->setObjectName("Horizontal");
    m_vertical->setObjectName("Vertical");
    inner->addWidget(m_horizontal);
    inner->addWidget(m_vertical);
    layout->addWidget(group);
    layout->addStretch(1);
}

void CDetailSetPage::OnInitDialog() {
    const int align = GetWizardSettings().align;
    // A value of neither kind checks neither button.
    if (align != 0 && align != 1) {
        // An exclusive button refuses to be unchecked by itself, so exclusivity is lifted while
        // both are cleared: an align of 2 ends with neither checked.
        m_horizontal->setAutoExclusive(false);
        m_vertical->setAutoExclusive(false);
    }
    m_horizontal->setChecked(align == 0);
    m_vertical->setChecked(align == 1);
    m_horizontal->setAutoExclusive(true);
    m_vertical->setAutoExclusive(true);
}

void CDetailSetPage::OnSetActive() {
    Sheet().SetWizardButtons(CWizardSheet::kBack | CWizardSheet::kNext);
    Sheet().PushPage();
}

int CDetailSetPage::OnWizardNext() {
    // With neither button checked, align keeps the value it had.
    if (m_horizontal->isChecked()) GetWizardSettings().align = 0;
    else if (m_vertical->isChecked()) GetWizardSettings().align = 1;
    return CWizardSheet::kGeneratePage;
}

}  // namespace drummel

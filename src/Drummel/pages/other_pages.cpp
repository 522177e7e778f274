#include "Drummel/pages/other_pages.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Drummel/settings.h"
#include "Drummel/strings.h"

namespace drummel {

CDetailSetPage::CDetailSetPage(CWizardSheet& sheet) : CWizardPage(sheet, kStringLayoutTitle, kStringLayoutSubtitle) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QString::fromUtf8("版面"), this);
    auto* inner = new QVBoxLayout(group);
    m_horizontal = new QRadioButton(QString::fromUtf8("水平(&H)"), group);
    m_vertical = new QRadioButton(QString::fromUtf8("垂直(&V)"), group);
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
    if (m_horizontal->isChecked()) GetWizardSettings().align = 0;
    else if (m_vertical->isChecked()) GetWizardSettings().align = 1;
    return CWizardSheet::kGeneratePage;
}

}  // namespace drummel

#include "Drummel/pages/other_pages.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "Drummel/settings.h"
#include "Drummel/strings.h"

namespace drummel {

CButtonEditPage::CButtonEditPage(CWizardSheet& sheet)
    : CWizardPage(sheet, kStringButtonsTitle, kStringButtonsSubtitle) {}

void CButtonEditPage::OnSetActive() {
    Sheet().SetWizardButtons(CWizardSheet::kBack | CWizardSheet::kNext);
    Sheet().PushPage();
}

int CButtonEditPage::OnWizardNext() {
    if (Sheet().buttons.empty()) {
        WizardMessage(this, WizardString(kStringAddSomeButtons), WizardMessageKind::kInformation);
        return -1;
    }
    return CWizardSheet::kLayoutPage;
}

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

CGenerateFlashPage::CGenerateFlashPage(CWizardSheet& sheet)
    : CWizardPage(sheet, kStringGenerateTitle, kStringGenerateSubtitle) {
    auto* layout = new QVBoxLayout(this);
    m_outcome = new QLabel(QString::fromUtf8("按下“取消”按钮即可停止操作。"), this);
    m_view = new QTextEdit(this);
    m_view->setReadOnly(true);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    layout->addWidget(m_outcome);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_progress);
}

void CGenerateFlashPage::OnSetActive() {
    // The generation starts once the page is shown.
    QTimer::singleShot(0, this, [this] { Run(); });
}

void CGenerateFlashPage::Run() {
    Sheet().SetWizardButtons(CWizardSheet::kDisabledFinish);
    m_log = WizardString(kStringLogHeading);
    ShowLog();
    m_result = Sheet().GenerateNavigationBar(&m_cancel) ? 1 : 0;
    if (!m_result) {
        m_outcome->setText(QString::fromStdString(WizardString(kStringBarFailed)));
        return;
    }
    Sheet().AppendSummary(m_log);
    ShowLog();
    m_outcome->setText(QString::fromStdString(WizardString(kStringBarDone)));
    Sheet().SetWizardButtons(CWizardSheet::kFinish);
    Sheet().SetCancelEnabled(false);
}

bool CGenerateFlashPage::OnQueryCancel() {
    const bool quit = CWizardPage::OnQueryCancel();
    m_cancel = quit ? 1 : 0;
    return quit;
}

void CGenerateFlashPage::ShowLog() {
    m_view->setHtml(QString::fromStdString(m_log));
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

void CGenerateFlashPage::OnLogLine(const std::string& text) {
    m_log += FormatWizardString(kStringLogStep, text);
    ShowLog();
}

void CGenerateFlashPage::OnStep(bool succeeded) {
    m_log += WizardString(succeeded ? kStringStepSucceeded : kStringStepFailed);
    ShowLog();
    m_progress->setValue(std::min(m_progress->value() + 10, m_progress->maximum()));
}

void CGenerateFlashPage::OnSetRange(int steps) {
    m_progress->setRange(0, static_cast<std::uint16_t>(steps * 10));
    m_progress->setValue(0);
}

}  // namespace drummel

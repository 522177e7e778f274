/*
 * Builds the wizard's dialog, moves between its pages and carries the generation's reports to the
 * page on show. A button press is checked against the flags the active page set, then the page's
 * handler returns the index to go to or -1 to stay. SetActivePage initialises a page on its first
 * visit and activates it on every visit. While the generation runs, its reports pump events, so a
 * Cancel can arrive in the middle of it; the closing is then put off until GenerationReturned.
 * Messages go through WizardMessage, which a hook on the sheet can answer instead of a box.
 */
#include "Drummel/pages/wizard_sheet.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Drummel/pages/other_pages.h"
#include "Drummel/pages/template_page.h"
#include "Drummel/settings.h"
#include "Drummel/strings.h"
#include "Drummel/wizard_error.h"

namespace drummel {

namespace {

QString Text(unsigned id) { return QString::fromStdString(WizardString(id)); }

// The header's picture: three small buttons in a row over a soft blue.
QPixmap Watermark() {
    QPixmap pixmap(58, 50);
    QPainter painter(&pixmap);
    QLinearGradient sky(0, 0, 0, 50);
    sky.setColorAt(0, QColor(235, 242, 252));
    sky.setColorAt(1, QColor(190, 210, 240));
    painter.fillRect(pixmap.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        // The shapes are stacked with gaps of 3 pixels: their tops lie at 7, 20 and 33, and the
        // last ends at 43 of the 50 rows.
        const QRectF button(6, 7 + i * 13, 46, 10);
        painter.setPen(QColor(40, 70, 130));
        painter.setBrush(i == 0 ? QColor(250, 190, 70) : QColor(90, 130, 200));
        painter.drawRoundedRect(button, 3, 3);
    }
    return pixmap;
}

// Passes the generation's reports to the page that is active at the time of each report. Most
// reports also pump events, as the generation runs on the same thread and the window could not
// repaint or take a Cancel otherwise.
class SheetLog : public IGenerationLog {
public:
    explicit SheetLog(CWizardSheet& sheet) : m_sheet(sheet) {}
    void LogLine(const std::string& text) override {
        if (CWizardPage* page = m_sheet.GetActivePage()) page->OnLogLine(text);
        PumpMessages();
    }
    void Step(bool succeeded) override { m_sheet.ReportStep(succeeded); }
    void SetRange(int steps) override {
        if (CWizardPage* page = m_sheet.GetActivePage()) page->OnSetRange(steps);
        PumpMessages();
    }
    void ShowError(const std::string& text) override { WizardMessage(&m_sheet, text, WizardMessageKind::kWarning); }

private:
    CWizardSheet& m_sheet;
};

}  // namespace

// Walks up from the parent to the nearest sheet. The search ends there even if it has no hook, and
// the standard box is shown. The hook receives the original parent, not the sheet.
QMessageBox::StandardButton WizardMessage(QWidget* parent, const std::string& text, WizardMessageKind kind) {
    const QString message = QString::fromStdString(text);
    for (QWidget* widget = parent; widget; widget = widget->parentWidget()) {
        if (auto* sheet = qobject_cast<CWizardSheet*>(widget)) {
            if (sheet->MessageHook()) return sheet->MessageHook()(parent, message, kind);
            break;
        }
    }
    const QString title = Text(kStringWizardName);
    switch (kind) {
    case WizardMessageKind::kInformation: return QMessageBox::information(parent, title, message);
    case WizardMessageKind::kWarning: return QMessageBox::warning(parent, title, message);
    case WizardMessageKind::kQuestion:
        return QMessageBox::question(parent, title, message, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    case WizardMessageKind::kConfirm:
        return QMessageBox::information(parent, title, message, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    }
    return QMessageBox::NoButton;
}

void PumpMessages() { QCoreApplication::processEvents(); }

void CheckPageCondition(QWidget* page, bool condition, unsigned messageId) {
    if (condition) return;
    WizardMessage(page, WizardString(messageId), WizardMessageKind::kInformation);
    WizardError::Throw(WizardString(kStringNextStepFailed));
}

CWizardPage::CWizardPage(CWizardSheet& sheet, unsigned titleId, unsigned subtitleId)
    : m_sheet(sheet), m_title(Text(titleId)), m_subtitle(Text(subtitleId)) {
    setWindowTitle(Text(kStringWizardName));
}

// On the last page, index 3, this gives 4, which SetActivePage ignores.
int CWizardPage::OnWizardNext() { return m_sheet.GetActiveIndex() + 1; }

// GoBack has already switched the page, so -1 keeps PressBack from switching again.
int CWizardPage::OnWizardBack() {
    m_sheet.GoBack();
    return -1;
}

// Anything but OK, including closing the question with Escape, keeps the wizard open.
bool CWizardPage::OnQueryCancel() {
    return WizardMessage(this, WizardString(kStringQuitQuestion), WizardMessageKind::kQuestion) == QMessageBox::Ok;
}

CWizardSheet::CWizardSheet(ITSL_Application* application, SheetOptions options, QWidget* parent)
    : QDialog(parent), m_application(application), m_options(std::move(options)) {
    setObjectName("NavigationWizard");
    setWindowTitle(Text(kStringWizardName));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QFrame(this);
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    header->setPalette(palette);
    auto* headerLayout = new QHBoxLayout(header);
    auto* texts = new QVBoxLayout;
    m_title = new QLabel(header);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subtitle = new QLabel(header);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    headerLayout->addLayout(texts, 1);
    auto* watermark = new QLabel(header);
    watermark->setPixmap(Watermark());
    headerLayout->addWidget(watermark);
    layout->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);

    m_stack = new QStackedWidget(this);
    m_stack->setMinimumSize(488, 296);
    layout->addWidget(m_stack, 1);
    auto* bottomLine = new QFrame(this);
    bottomLine->setFrameShape(QFrame::HLine);
    layout->addWidget(bottomLine);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 4, 8, 8);
    buttons->addStretch(1);
    m_back = new QPushButton(QCoreApplication::translate("Drummel", "< &Back"), this);
    m_next = new QPushButton(QCoreApplication::translate("Drummel", "&Next >"), this);
    m_finish = new QPushButton(QCoreApplication::translate("Drummel", "Finish"), this);
    m_cancel = new QPushButton(QCoreApplication::translate("Drummel", "Cancel"), this);
    m_back->setObjectName("Back");
    m_next->setObjectName("Next");
    m_finish->setObjectName("Finish");
    m_cancel->setObjectName("Cancel");
    for (QPushButton* button : {m_back, m_next, m_finish, m_cancel}) {
        // With auto-default on, a focused button would take over the Enter key; turned off, Enter
        // follows the default that SetWizardButtons sets.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    m_next->setDefault(true);
    layout->addLayout(buttons);
    connect(m_back, &QPushButton::clicked, this, &CWizardSheet::PressBack);
    connect(m_next, &QPushButton::clicked, this, &CWizardSheet::PressNext);
    connect(m_finish, &QPushButton::clicked, this, &CWizardSheet::PressFinish);
    connect(m_cancel, &QPushButton::clicked, this, &CWizardSheet::PressCancel);

    // The order must match PageIndex, because those values index both m_pages and the stack. The
    // stack becomes the pages' parent and deletes them, so m_pages holds plain pointers.
    m_pages = {new CTemplateSelectPage(*this), new CButtonEditPage(*this), new CDetailSetPage(*this),
               new CGenerateFlashPage(*this)};
    for (CWizardPage* page : m_pages) m_stack->addWidget(page);
    // Comes last because it runs the first page's OnInitDialog and OnSetActive, which need the
    // labels, the buttons and the options in place. The template folder is therefore scanned
    // before the dialog is shown.
    SetActivePage(kTemplatePage);
}

CWizardSheet::~CWizardSheet() = default;

void CWizardSheet::SetActivePage(int index) {
    if (index < 0 || index >= PageCount()) return;
    CWizardPage* page = m_pages[static_cast<std::size_t>(index)];
    // The stack is switched first, since a page's OnSetActive may call PushPage, which records the
    // current index.
    m_stack->setCurrentIndex(index);
    if (!page->initialised) {
        // Set before the call, so that a nested activation of the same page during OnInitDialog
        // does not initialise it twice.
        page->initialised = true;
        page->OnInitDialog();
    }
    m_title->setText(page->Title());
    m_subtitle->setText(page->Subtitle());
    page->OnSetActive();
}

int CWizardSheet::GetActiveIndex() const { return m_stack->currentIndex(); }

CWizardPage* CWizardSheet::GetPage(int index) const {
    if (index < 0 || index >= PageCount()) return nullptr;
    return m_pages[static_cast<std::size_t>(index)];
}

// Finish is enabled by kFinish alone; kDisabledFinish is kept in m_buttons but changes no button
// here. When both kNext and kFinish are given, Finish is made the default last.
void CWizardSheet::SetWizardButtons(unsigned flags) {
    m_buttons = flags;
    m_back->setEnabled(flags & kBack);
    m_next->setEnabled(flags & kNext);
    m_finish->setEnabled(flags & kFinish);
    m_next->setDefault(flags & kNext);
    m_finish->setDefault(flags & kFinish);
}

void CWizardSheet::SetCancelEnabled(bool enabled) { m_cancel->setEnabled(enabled); }

// The flag is tested here as well because calls also come from code, such as a double click in the
// template list, where a disabled button would not stop them.
void CWizardSheet::PressNext() {
    if (!(m_buttons & kNext)) return;
    CWizardPage* page = GetActivePage();
    if (!page) return;
    const int target = page->OnWizardNext();
    if (target >= 0) SetActivePage(target);
}

void CWizardSheet::PressBack() {
    if (!(m_buttons & kBack)) return;
    CWizardPage* page = GetActivePage();
    if (!page) return;
    const int target = page->OnWizardBack();
    if (target >= 0) SetActivePage(target);
}

void CWizardSheet::PressFinish() {
    if (m_buttons & kFinish) accept();
}

// reject makes the same check again, since Escape and closing the window reach it without passing
// through here.
void CWizardSheet::PressCancel() {
    if (m_cancel->isEnabled()) reject();
}

void CWizardSheet::reject() {
    // Cancel, Escape and closing the window all ask the page first.
    if (!m_cancel->isEnabled()) return;
    CWizardPage* page = GetActivePage();
    if (page && !page->OnQueryCancel()) return;
    // Pressed while the generation runs (its pumping of events brings the
    // press here): the generation stops at its next check and the wizard
    // ends once it has returned, never under it.
    if (m_generating) {
        m_closeAfterGeneration = true;
        return;
    }
    QDialog::reject();
}

// Expects m_generating to be false again. The request to close is cleared in either case: if the
// run finished despite the Cancel, cancelled is false and the wizard stays open to show the
// result. QDialog::reject is called directly so that the user is not asked a second time.
void CWizardSheet::GenerationReturned(bool cancelled) {
    const bool close = m_closeAfterGeneration && cancelled;
    m_closeAfterGeneration = false;
    if (close) QDialog::reject();
}

void CWizardSheet::PushPage() { m_history.PushPage(GetActiveIndex()); }

// A negative target means there is no page to return to, and nothing happens. Otherwise the
// target's OnSetActive runs again, just as when moving forward.
void CWizardSheet::GoBack() {
    const int target = m_history.GoBack(GetActiveIndex());
    if (target >= 0) SetActivePage(target);
}

// The request holds copies of the path and the buttons, so events handled during the run cannot
// change what is being built. The cancel pointer is handed on as it is and must stay valid until
// the call returns.
bool CWizardSheet::GenerateNavigationBar(int* cancel) {
    GenerationRequest request;
    request.templatePath = templatePath;
    request.buttons = buttons;
    request.align = GetWizardSettings().align;
    SheetLog log(*this);
    // Tells reject to put off closing, as the dialog must not end while the generation is still
    // using it further up the call stack.
    m_generating = true;
    // The namespace is spelled out because the member of the same name hides the free function;
    // without it the call would not compile.
    const bool built = drummel::GenerateNavigationBar(m_application, request, log, cancel);
    m_generating = false;
    return built;
}

void CWizardSheet::AppendSummary(std::string& log) const {
    drummel::AppendSummary(log, static_cast<int>(buttons.size()));
}

// The page updates its display first, so the pumped events can repaint it with the new state.
void CWizardSheet::ReportStep(bool succeeded) {
    if (CWizardPage* page = GetActivePage()) page->OnStep(succeeded);
    PumpMessages();
}

}  // namespace drummel

/*
 * Runs the generation on the wizard's last page and shows its log as it grows. OnInitDialog puts
 * the browser in the placeholder's place, and OnSetActive queues Run, which calls the sheet's
 * generator with the address of m_cancel. OnLogLine, OnStep and OnSetRange feed the log and the
 * bar, while OnQueryCancel sets the flag. m_log is the master copy of the log, and ResetLog and
 * AppendLog keep the view equal to it.
 */
#include "Drummel/pages/generate_page.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdint>

#include "Drummel/strings.h"

namespace drummel {

bool OpenLogLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https")) return false;
    QDesktopServices::openUrl(url);
    return true;
}

CBrowser::CBrowser(QWidget* parent) : QTextBrowser(parent) {
    // With link opening off, QTextBrowser still emits anchorClicked but doesn't navigate, so the
    // click goes out as openLink and the log stays on screen.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(this, &QTextBrowser::anchorClicked, this, &CBrowser::openLink);
}

// The view is given the placeholder's parent first, so that the layout can swap the two. It also
// takes over the object name, and a parent without a layout hands on the geometry instead.
bool CBrowser::CreateFromPlaceholder(QWidget* placeholder) {
    if (m_created || !placeholder || !placeholder->parentWidget()) return false;
    QWidget* parent = placeholder->parentWidget();
    setParent(parent);
    // replaceWidget returns the old layout item, which now belongs to the caller and has to be
    // deleted.
    if (QLayout* layout = parent->layout()) delete layout->replaceWidget(placeholder, this);
    else setGeometry(placeholder->geometry());
    setObjectName(placeholder->objectName());
    placeholder->hide();
    placeholder->deleteLater();
    // Changing the parent hides a widget, so it must be shown again.
    show();
    m_created = true;
    return true;
}

bool CBrowser::SetBodyHtml(const QString& html) {
    document()->clear();
    return AppendBodyHtml(html);
}

bool CBrowser::AppendBodyHtml(const QString& html) {
    // Each line break starts a paragraph of its own, so that what follows
    // is laid out without the lines before it.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // Empty parts are kept because they stand for line breaks: "a<br>" splits into "a" and an
    // empty part, which inserts "a" and opens a new paragraph for the next append.
    const QStringList lines = html.split(QStringLiteral("<br>"), Qt::KeepEmptyParts, Qt::CaseInsensitive);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].isEmpty()) cursor.insertHtml(lines[i]);
        if (i + 1 < lines.size()) {
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        }
    }
    return true;
}

bool CBrowser::GetScrollSize(int& width, int& height) const {
    const QSizeF size = document()->size();
    width = static_cast<int>(size.width());
    height = static_cast<int>(size.height());
    return true;
}

bool CBrowser::ScrollTo(int x, int y) {
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    return true;
}

void CBrowser::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void CBrowser::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

QVariant CBrowser::loadResource(int, const QUrl&) { return {}; }

CGenerateFlashPage::CGenerateFlashPage(CWizardSheet& sheet)
    : CWizardPage(sheet, kStringGenerateTitle, kStringGenerateSubtitle) {
    auto* layout = new QVBoxLayout(this);
    m_outcome = new QLabel(QCoreApplication::translate("Drummel", "Press \"Cancel\" to stop the operation."), this);
    m_outcome->setObjectName("213");
    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName("211");
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("212");
    m_progress->setTextVisible(false);
    layout->addWidget(m_outcome);
    layout->addWidget(m_placeholder, 1);
    layout->addWidget(m_progress);
    m_view = new CBrowser(this);
    m_view->hide();
    connect(m_view, &CBrowser::openLink, this, [](const QUrl& url) { OpenLogLink(url); });
}

void CGenerateFlashPage::OnInitDialog() {
    m_view->CreateFromPlaceholder(m_placeholder);
    // The placeholder is now due for deletion, so the pointer must not be used again.
    m_placeholder = nullptr;
}

void CGenerateFlashPage::OnSetActive() {
    // The generation starts once the page is shown; the page is not a step
    // to come back to.
    QMetaObject::invokeMethod(this, &CGenerateFlashPage::Run, Qt::QueuedConnection);
}

// Runs the whole generation within one call. m_running turns away a second call that arrives
// meanwhile, and m_cancel is passed by address so that a cancel confirmed during the run can be
// seen by the generator.
void CGenerateFlashPage::Run() {
    if (m_running) return;
    m_running = true;
    Sheet().SetWizardButtons(CWizardSheet::kDisabledFinish);
    ResetLog(WizardString(kStringLogHeading));
    m_result = Sheet().GenerateNavigationBar(&m_cancel) ? 1 : 0;
    m_running = false;
    if (!m_result) {
        m_outcome->setText(QString::fromStdString(WizardString(kStringBarFailed)));
        // A Cancel confirmed while the generation ran ends the wizard now
        // that nothing of it is left on the stack.
        Sheet().GenerationReturned(m_cancel != 0);
        return;
    }
    // AppendSummary writes at the end of m_log, which the view wouldn't notice. The new text is
    // therefore cut off and added again through AppendLog: a log of 500 characters with a summary
    // of 80 goes back to 500, then to 580 together with the view.
    const std::size_t before = m_log.size();
    Sheet().AppendSummary(m_log);
    const std::string summary = m_log.substr(before);
    m_log.resize(before);
    AppendLog(summary);
    m_outcome->setText(QString::fromStdString(WizardString(kStringBarDone)));
    Sheet().SetWizardButtons(CWizardSheet::kFinish);
    Sheet().SetCancelEnabled(false);
    Sheet().GenerationReturned(false);
}

bool CGenerateFlashPage::OnQueryCancel() {
    const bool quit = CWizardPage::OnQueryCancel();
    // The flag follows the latest answer, so declining to quit sets it to 0.
    m_cancel = quit ? 1 : 0;
    return quit;
}

// The document's full height is more than the bar's maximum, and the scroll bar limits it to the
// last position.
void CGenerateFlashPage::ScrollToEnd() {
    int width = 0, height = 100000;
    m_view->GetScrollSize(width, height);
    m_view->ScrollTo(0, height);
}

void CGenerateFlashPage::ResetLog(const std::string& text) {
    m_log = text;
    m_view->SetBodyHtml(QString::fromStdString(m_log));
    ScrollToEnd();
}

void CGenerateFlashPage::AppendLog(const std::string& text) {
    m_log += text;
    m_view->AppendBodyHtml(QString::fromStdString(text));
    ScrollToEnd();
}

void CGenerateFlashPage::OnLogLine(const std::string& text) { AppendLog(FormatWizardString(kStringLogStep, text)); }

void CGenerateFlashPage::OnStep(bool succeeded) {
    AppendLog(WizardString(succeeded ? kStringStepSucceeded : kStringStepFailed));
    // A step is worth 10 units whether it succeeded or failed: 7 steps give a range of 0 to 70,
    // and the seventh reaches 70. QProgressBar ignores values outside its range, so further steps
    // are held at the maximum.
    m_progress->setValue(std::min(m_progress->value() + 10, m_progress->maximum()));
}

void CGenerateFlashPage::OnSetRange(int steps) {
    m_progress->setRange(0, static_cast<std::uint16_t>(steps * 10));
    m_progress->setValue(0);
}

}  // namespace drummel

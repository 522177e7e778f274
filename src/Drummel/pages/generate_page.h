#pragma once
// The last page: it runs the generation as soon as it is shown, keeps the
// log of the steps as HTML and shows it in a read-only view, advances a
// progress bar, and offers Finish only after success.

#include <QTextBrowser>

#include "Drummel/pages/wizard_sheet.h"

class QLabel;
class QProgressBar;
class QUrl;

namespace drummel {

// The log's view. It shows the markup the log is made of (font, b, br and
// entities), never loads anything and never follows a link: a clicked link
// is only reported. F5 and the context menu do nothing.
class CBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit CBrowser(QWidget* parent = nullptr);

    // Takes the placeholder's place (it is removed); refused once created.
    bool CreateFromPlaceholder(QWidget* placeholder);
    bool IsCreated() const { return m_created; }

    // The body becomes the HTML; AppendBodyHtml adds to its end, laying out
    // only what was added.
    bool SetBodyHtml(const QString& html);
    bool AppendBodyHtml(const QString& html);
    bool GetScrollSize(int& width, int& height) const;
    bool ScrollTo(int x, int y);

signals:
    void openLink(const QUrl& url);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QVariant loadResource(int type, const QUrl& name) override;

private:
    bool m_created = false;
};

// Opens a link of the log; only http and https reach the desktop. True
// when the link was handed to the desktop.
bool OpenLogLink(const QUrl& url);

class CGenerateFlashPage : public CWizardPage {
    Q_OBJECT
public:
    explicit CGenerateFlashPage(CWizardSheet& sheet);
    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnQueryCancel() override;
    void OnLogLine(const std::string& text) override;
    void OnStep(bool succeeded) override;
    void OnSetRange(int steps) override;

    const std::string& Log() const { return m_log; }
    int Result() const { return m_result; }
    bool Running() const { return m_running; }
    int CancelFlag() const { return m_cancel; }
    CBrowser* Browser() const { return m_view; }
    QLabel* Outcome() const { return m_outcome; }
    QProgressBar* Progress() const { return m_progress; }

    // The generation, as the page runs it once it is shown.
    void Run();

private:
    // The log changes, shown with the view scrolled to its last line.
    void ResetLog(const std::string& text);
    void AppendLog(const std::string& text);
    void ScrollToEnd();

    std::string m_log;
    int m_cancel = 0;
    int m_result = 0;
    bool m_running = false;
    QLabel* m_outcome = nullptr;
    QWidget* m_placeholder = nullptr;
    CBrowser* m_view = nullptr;
    QProgressBar* m_progress = nullptr;
};

}  // namespace drummel

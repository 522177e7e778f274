#pragma once
// The wizard's sheet: a dialog with a stacked page area, a header with the
// page's title and subtitle, a watermark of our own drawing, and Back,
// Next, Finish and Cancel, which each page sets as it becomes active. The
// sheet keeps the way back, what the pages collected, and carries out the
// generation when the last page asks for it.

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "Drummel/generation.h"
#include "Drummel/page_history.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace drummel {

class CWizardSheet;

// The message boxes of the wizard's pages.
// kConfirm: the information icon with OK and Cancel.
enum class WizardMessageKind { kInformation, kWarning, kQuestion, kConfirm };
// Answers a message in place of its box.
using WizardMessageHook = std::function<QMessageBox::StandardButton(QWidget* parent, const QString& text,
                                                                    WizardMessageKind kind)>;
// Shows the text with the wizard's title; a question offers OK and Cancel.
// When the parent is a sheet, or lies within one, that has a message hook,
// the hook answers instead.
QMessageBox::StandardButton WizardMessage(QWidget* parent, const std::string& text, WizardMessageKind kind);
// Lets pending events run (the log repaints, Cancel can be pressed).
void PumpMessages();
// A page's check before it moves on: when the condition is false, the
// message of the id is shown and a WizardError ("Moving to the next step failed!") ends
// the handler, which keeps the page.
void CheckPageCondition(QWidget* page, bool condition, unsigned messageId);

// One page of the sheet.
class CWizardPage : public QWidget {
    Q_OBJECT
public:
    CWizardPage(CWizardSheet& sheet, unsigned titleId, unsigned subtitleId);
    CWizardSheet& Sheet() const { return m_sheet; }
    QString Title() const { return m_title; }
    QString Subtitle() const { return m_subtitle; }

    // Once, before the page is first shown.
    virtual void OnInitDialog() {}
    virtual void OnSetActive() {}
    // The page to go to, or -1 to stay.
    virtual int OnWizardNext();
    virtual int OnWizardBack();
    // True lets the wizard end; every page asks first.
    virtual bool OnQueryCancel();
    // The generation's reports while this page is active.
    virtual void OnLogLine(const std::string&) {}
    virtual void OnStep(bool) {}
    virtual void OnSetRange(int) {}

    bool initialised = false;

private:
    CWizardSheet& m_sheet;
    QString m_title;
    QString m_subtitle;
};

class CTemplateSelectPage;

struct SheetOptions {
    // The folder of the templates; empty: "Templates" beside the library.
    std::string templateFolder;
};

class CWizardSheet : public QDialog {
    Q_OBJECT
public:
    // The wizard buttons a page asks for.
    static constexpr unsigned kBack = 1, kNext = 2, kFinish = 4, kDisabledFinish = 8;
    // The pages, in the order they are added.
    enum PageIndex { kTemplatePage = 0, kButtonsPage = 1, kLayoutPage = 2, kGeneratePage = 3 };

    explicit CWizardSheet(ITSL_Application* application, SheetOptions options = {}, QWidget* parent = nullptr);
    ~CWizardSheet() override;

    ITSL_Application* Application() const { return m_application; }
    const SheetOptions& Options() const { return m_options; }

    void SetActivePage(int index);
    int GetActiveIndex() const;
    CWizardPage* GetPage(int index) const;
    CWizardPage* GetActivePage() const { return GetPage(GetActiveIndex()); }
    int PageCount() const { return static_cast<int>(m_pages.size()); }

    void SetWizardButtons(unsigned flags);
    void SetCancelEnabled(bool enabled);
    unsigned WizardButtons() const { return m_buttons; }
    QPushButton* BackButton() const { return m_back; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* FinishButton() const { return m_finish; }
    QPushButton* CancelButton() const { return m_cancel; }
    // As if the user pressed the button.
    void PressNext();
    void PressBack();
    void PressFinish();
    void PressCancel();

    void PushPage();
    void GoBack();
    const PageHistory& History() const { return m_history; }

    // Answers the messages of the sheet, its pages and their dialogs in
    // place of the message boxes; empty: the boxes.
    void SetMessageHook(WizardMessageHook hook) { m_messageHook = std::move(hook); }
    const WizardMessageHook& MessageHook() const { return m_messageHook; }

    // What the pages collected.
    std::string templatePath;
    std::vector<NavigationButton> buttons;

    // Builds the bar from what was collected; reports go to the active page.
    bool GenerateNavigationBar(int* cancel);
    void AppendSummary(std::string& log) const;
    void ReportStep(bool succeeded);
    // The generation page's run is over; a Cancel confirmed during it ends
    // the wizard now.
    void GenerationReturned(bool cancelled);

protected:
    void reject() override;

private:
    ITSL_Application* m_application;
    SheetOptions m_options;
    PageHistory m_history;
    std::vector<CWizardPage*> m_pages;
    unsigned m_buttons = 0;
    bool m_generating = false;
    bool m_closeAfterGeneration = false;
    WizardMessageHook m_messageHook;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace drummel

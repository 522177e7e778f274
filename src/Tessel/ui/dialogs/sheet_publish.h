#pragma once
// The publish wizard: exports the movie to a chosen file, or generates the
// HTML code that embeds it to be viewed and copied, or inserted into an
// HTML file saved with the movie exported beside it. A dialog over a stack
// of pages with Back, Next, Finish and Cancel, so that a page can ask and
// stay on Back.
#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "Tessel/ui/core/publish_code.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class CHistoryComboBox;
class CSheetPublish;

// What the wizard needs of the document and the program.
class IPublishHost {
public:
    virtual ~IPublishHost() = default;
    // The default movie name with ".swf".
    virtual std::string GetDefaultSwfName() = 0;
    virtual std::string GetExportPath() = 0;
    virtual void SetExportPath(const std::string& path) = 0;
    // The SWF export entry with the sheet as parent; true when written.
    virtual bool ExportSwf(QWidget* parent, const std::string& path, bool compress) = 0;
    virtual CPublishMovie GetMovie() = 0;
    // Opens a file or address with the desktop's default program.
    virtual bool OpenUrl(const std::string& url) = 0;
    // The folder of the movie player the program bundles (ruffle.js and
    // its modules), which a saved page that loads it gets a copy of; empty
    // when the program has none.
    virtual std::string GetPlayerFolder() = 0;
};

// The answers of the wizard's questions.
enum class PublishAnswer { Yes, No, Cancel };

class CPropertyPageFixed : public QWidget {
    Q_OBJECT
public:
    CPropertyPageFixed(CSheetPublish& sheet, int dialogId, unsigned subtitleId);
    int GetDialogId() const { return m_dialogId; }
    unsigned GetSubtitleId() const { return m_subtitleId; }
    // On activation; a page that sets no buttons of its own shows Back and
    // Next.
    virtual void OnSetActive();
    // The dialog id to go to, 0 to stay, -1 for the page next in order.
    virtual int OnWizardNext() { return -1; }
    virtual int OnWizardBack() { return -1; }

protected:
    CSheetPublish& m_sheet;

private:
    int m_dialogId;
    unsigned m_subtitleId;
};

class CPagePublishSelect : public CPropertyPageFixed {
    Q_OBJECT
public:
    static constexpr int IDD = 107;
    explicit CPagePublishSelect(CSheetPublish& sheet);
    void OnSetActive() override;
    int OnWizardNext() override;
    int GetChoice() const { return m_choice; }
    QRadioButton* GetRadio(int choice) const { return m_radios[choice]; }

private:
    QRadioButton* m_radios[3];
    int m_choice = 0;
};

class CPagePublishExport : public CPropertyPageFixed {
    Q_OBJECT
public:
    static constexpr int IDD = 4169;
    explicit CPagePublishExport(CSheetPublish& sheet);
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    void OnBrowse();
    QLineEdit* GetPathEdit() const { return m_path; }
    QCheckBox* GetCompressBox() const { return m_compress; }

private:
    QLineEdit* m_path;
    QCheckBox* m_compress;
    bool m_filled = false;
};

class CPagePublishHTMLOptions : public CPropertyPageFixed {
    Q_OBJECT
public:
    static constexpr int IDD = 4172;
    explicit CPagePublishHTMLOptions(CSheetPublish& sheet);
    int OnWizardNext() override;
    int OnWizardBack() override;
    const std::string& GetCode() const { return m_code; }
    // The options the code was generated with.
    const CPublishHtmlOptions& GetOptions() const { return m_options; }
    QComboBox* GetList(PublishList list) const { return m_lists[list]; }
    QCheckBox* GetPause() const { return m_pause; }
    QCheckBox* GetLoop() const { return m_loop; }
    QCheckBox* GetDeviceFont() const { return m_deviceFont; }
    QCheckBox* GetMenu() const { return m_menu; }

private:
    QComboBox* m_lists[kListCount];
    QCheckBox* m_pause;
    QCheckBox* m_loop;
    QCheckBox* m_deviceFont;
    QCheckBox* m_menu;
    std::string m_code;
    CPublishHtmlOptions m_options;
};

class CPagePublishViewCode : public CPropertyPageFixed {
    Q_OBJECT
public:
    static constexpr int IDD = 4173;
    explicit CPagePublishViewCode(CSheetPublish& sheet);
    ~CPagePublishViewCode() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    // Copies the code with the chosen line endings; false when the
    // clipboard took nothing.
    bool OnCopyAll();
    QPlainTextEdit* GetEdit() const { return m_edit; }
    QRadioButton* GetFormat(int format) const { return m_formats[format]; }
    int GetSelectedFormat() const;

private:
    QPlainTextEdit* m_edit;
    QRadioButton* m_formats[3];
    std::string m_shown;
};

class CPagePublishSelectHTML : public CPropertyPageFixed {
    Q_OBJECT
public:
    static constexpr int IDD = 4171;
    explicit CPagePublishSelectHTML(CSheetPublish& sheet);
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    void OnBrowse();
    CHistoryComboBox* GetCombo() const { return m_combo; }
    const std::string& GetPath() const { return m_path; }
    CHtmlFileText& GetFile() { return m_file; }
    int GetLineEnding() const { return m_lineEnding; }

private:
    CHistoryComboBox* m_combo;
    std::string m_path;
    CHtmlFileText m_file;
    int m_lineEnding = kLineEndingCrLf;
    bool m_loaded = false;
};

class CPagePublishInsertCode : public CPropertyPageFixed {
    Q_OBJECT
public:
    static constexpr int IDD = 4174;
    explicit CPagePublishInsertCode(CSheetPublish& sheet);
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    void OnInsert();
    bool SaveHtml();
    void OnPreview();
    QPlainTextEdit* GetEdit() const { return m_edit; }
    QPushButton* GetSaveButton() const { return m_save; }
    bool IsModified() const { return m_modified; }
    bool IsInserted() const { return m_inserted; }
    bool IsSaved() const { return m_saved; }

private:
    // The question to save; false when the page must stay.
    bool AskSaveChanges();
    QPlainTextEdit* m_edit;
    QPushButton* m_save;
    bool m_modified = false;
    bool m_inserted = false;
    bool m_saved = false;
    bool m_loading = false;
};

class CPagePublishFinished : public CPropertyPageFixed {
    Q_OBJECT
public:
    static constexpr int IDD = 4170;
    explicit CPagePublishFinished(CSheetPublish& sheet);
};

class CSheetPublish : public QDialog {
    Q_OBJECT
public:
    using Questioner = std::function<PublishAnswer(const std::string& text, int buttons)>;
    // Question buttons.
    enum { kYesNo = 0, kYesNoCancel = 1, kOkCancel = 2, kYesNoDefaultNo = 3 };

    CSheetPublish(unsigned captionId, IPublishHost& host, QWidget* parent, int firstPage = 0);
    IPublishHost& GetHost() { return m_host; }
    // The page shown and its dialog id.
    CPropertyPageFixed* GetActivePage() const;
    int GetActiveId() const { return GetActivePage()->GetDialogId(); }
    CPropertyPageFixed* FindPage(int dialogId) const;
    template <class T>
    T* Page() const { return static_cast<T*>(FindPage(T::IDD)); }
    void SetActivePage(int dialogId);
    // The wizard buttons the page shows.
    void SetWizardButtons(bool back, bool next, bool finish);
    void Next();
    void Back();
    QPushButton* GetBackButton() const { return m_back; }
    QPushButton* GetNextButton() const { return m_next; }
    QPushButton* GetFinishButton() const { return m_finish; }
    QPushButton* GetCancelButton() const { return m_cancel; }
    QLabel* GetSubtitle() const { return m_subtitle; }
    // Questions go through the questioner; without one a message box asks.
    void SetQuestioner(Questioner questioner) { m_questioner = std::move(questioner); }
    PublishAnswer Ask(const std::string& text, int buttons);

private:
    IPublishHost& m_host;
    QStackedWidget* m_stack;
    QLabel* m_title;
    QLabel* m_subtitle;
    QPushButton* m_back;
    QPushButton* m_next;
    QPushButton* m_finish;
    QPushButton* m_cancel;
    std::vector<CPropertyPageFixed*> m_pages;
    std::vector<int> m_history;
    Questioner m_questioner;
};

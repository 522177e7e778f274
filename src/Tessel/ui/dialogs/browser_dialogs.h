#pragma once
// The dialogs of the browser list: Configure External Browsers (the found
// browsers, and the user's own with Add and Delete) and Add Browser (a
// name and a program). Starting a browser: the program with the page as
// its one argument, never through a shell.
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;
class CBrowserList;

class CDlgAddBrowser : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxText = 255;
    // Asks for the program file; none on Cancel.
    using ProgramChooser = std::function<std::optional<std::string>(QWidget* parent)>;
    explicit CDlgAddBrowser(QWidget* parent = nullptr);
    std::string GetName() const;
    std::string GetPath() const;
    QLineEdit* GetNameEdit() const { return m_name; }
    QLineEdit* GetPathEdit() const { return m_path; }
    QPushButton* GetOkButton() const { return m_ok; }
    void SetProgramChooser(ProgramChooser chooser) { m_choose = std::move(chooser); }
    // "...": the chosen program into the path field.
    void OnBrowse();

private:
    void UpdateOk();

    QLineEdit* m_name;
    QLineEdit* m_path;
    QPushButton* m_ok;
    ProgramChooser m_choose;
};

class CDlgExternalBrowsers : public QDialog {
    Q_OBJECT
public:
    // Runs the Add Browser dialog; the name and path on OK.
    using AddRunner = std::function<std::optional<std::pair<std::string, std::string>>(QWidget* parent)>;
    CDlgExternalBrowsers(CBrowserList& list, QWidget* parent = nullptr);
    QListWidget* GetDetectedList() const { return m_detected; }
    QListWidget* GetCustomizedList() const { return m_customized; }
    QPushButton* GetDeleteButton() const { return m_delete; }
    void SetAddRunner(AddRunner runner) { m_runAdd = std::move(runner); }
    void OnAdd();
    void OnDelete();

private:
    void UpdateDelete();

    CBrowserList& m_list;
    QListWidget* m_detected;
    QListWidget* m_customized;
    QPushButton* m_delete;
    AddRunner m_runAdd;
};

// Starts the program with the page as its one argument (an argument
// vector, no shell); false when it cannot be started. A program that ends
// with a failure within watchMs (a browser that refuses to run, say) is
// reported by a message that names it and gives the last line it wrote to
// its error output. A program still running then goes its own way and
// outlives this one.
bool StartBrowser(const std::string& program, const QString& page, int watchMs = 5000);

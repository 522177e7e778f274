#pragma once
// CTestImportDlg: the developer's window "Debug: Test Import": the SWF
// files of a folder (optionally with its sub-folders) in a check list, a
// few test options, and Start, which shows the summary of its counters.
#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class CTestImportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTestImportDlg(QWidget* parent = nullptr);
    // Writes the options to "Test Import".
    ~CTestImportDlg() override;

    QLineEdit* GetPathField() const { return m_path; }
    QCheckBox* GetSubFoldersBox() const { return m_subFolders; }
    QLineEdit* GetLoopField() const { return m_loop; }
    QListWidget* GetList() const { return m_list; }
    QPushButton* GetStartButton() const { return m_start; }
    std::vector<std::string> GetListedFiles() const;
    std::vector<bool> GetChecks() const;

    // "&Reload": lists the folder's SWF files again.
    void Reload();
    void SelectAll(bool checked);
    // "&Start": false when nothing started (bad loop count, empty list).
    bool Start();
    // The summary Start shows.
    static std::string SummaryText(int tested, int importFailures, int exportFailures);

private:
    // The loop count from its field; false (with the range message) when
    // it is not a number from 1 to 32767.
    bool ReadLoopCount();

    QLineEdit* m_path;
    QCheckBox* m_subFolders;
    QCheckBox* m_changeFrame;
    QCheckBox* m_inplaceEdit;
    QLineEdit* m_loop;
    QListWidget* m_list;
    QPushButton* m_start;
    int m_loopCount = 1;
    int m_tested = 0;
    int m_importFailures = 0;
    int m_exportFailures = 0;
};

// The one window, made on first use; FreeTestImportWnd deletes it.
CTestImportDlg* GetTestImportWnd();
void FreeTestImportWnd();

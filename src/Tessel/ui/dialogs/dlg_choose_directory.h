#pragma once
// CDlgChooseDirectory: picks a folder from the shell folder tree or as typed
// text, creating it on request; CDlgNewFolder names a new sub-folder of the
// folder selected in the tree.
#include <QDialog>

#include <string>

class CShellTreeCtrl;
class QLineEdit;
class QPushButton;

// A new folder name with surrounding blanks removed; false when it holds a
// character a folder name may not hold ("*?/:><| and the double quote).
bool CheckNewFolderName(const std::string& text, std::string& name);
// The folder to create: the current folder, a '/' unless it ends with one,
// and the name.
std::string JoinNewFolderPath(const std::string& folder, const std::string& name);

class CDlgNewFolder : public QDialog {
    Q_OBJECT
public:
    explicit CDlgNewFolder(QWidget* parent = nullptr);

    void SetCurrentFolder(const std::string& folder);
    // The name after OK, without surrounding blanks.
    const std::string& GetName() const { return m_name; }
    QLineEdit* GetNameEdit() const { return m_nameEdit; }
    QPushButton* GetOkButton() const { return m_ok; }

    void accept() override;

private:
    QLineEdit* m_current = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QPushButton* m_ok = nullptr;
    std::string m_name;
};

class CDlgChooseDirectory : public QDialog {
    Q_OBJECT
public:
    explicit CDlgChooseDirectory(QWidget* parent = nullptr);

    // Keeps the path and selects it in the tree; whether the tree found it.
    bool SetPath(const std::string& path);
    // The chosen folder; empty after Cancel.
    const std::string& GetPath() const { return m_path; }

    QLineEdit* GetPathEdit() const { return m_edit; }
    CShellTreeCtrl* GetTree() const { return m_tree; }
    QPushButton* GetOkButton() const { return m_ok; }
    QPushButton* GetNewFolderButton() const { return m_newFolder; }

    void accept() override;
    void reject() override;

    // Runs the New Folder dialog for the tree's selected folder and makes
    // the folder named there; false when nothing was made.
    bool OnNewFolder();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool SelectInTree(const std::string& path);
    void OnTreeSelection();
    void OnEditChanged(const QString& text);
    std::string SelectedTreePath() const;

    QLineEdit* m_edit = nullptr;
    CShellTreeCtrl* m_tree = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_newFolder = nullptr;
    std::string m_path;
    // Set while the tree rebuilds: its selection changes are not the user's.
    bool m_refreshing = false;
    bool m_shown = false;
};

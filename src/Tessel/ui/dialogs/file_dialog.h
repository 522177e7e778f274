#pragma once
// The open and save dialog of the program: a file dialog that remembers,
// per dialog name, the last filter and folder under "File Dialogs\<name>"
// ("Filter Index", "Last Path"). A name typed without an extension takes
// that of the chosen file type, the default extension only for a type
// without one.
#include <QFileDialog>

#include <string>

class CFileDialogEx : public QFileDialog {
    Q_OBJECT
public:
    // filter in the program's form: "Name (*.x)|*.x|...||". An open dialog
    // wants an existing file; a save dialog asks before overwriting.
    CFileDialogEx(const std::string& dialogName, bool open, const std::string& defaultExtension,
                  const std::string& filter, const std::string& fileName, QWidget* parent);
    // The chosen path (UTF-8), empty before OK.
    std::string GetPathName() const;
    // The profile section of the dialog.
    const std::string& GetSection() const { return m_section; }
    // Stores the filter index and the folder of the chosen name.
    void accept() override;
    // What accept stores: the filter index, and the name's folder (the name
    // itself when it is a folder).
    void StoreChoice(const std::string& name, int filterIndex);

    // "A (*.a)|*.a|B (*.b)|*.b||" as Qt name filters.
    static QStringList ToNameFilters(const std::string& filter);
    // The extension a name typed without one gets under the name filter:
    // that of its first pattern ("GIF (*.gif)" gives "gif"), or the
    // fallback when the pattern names no one extension ("*.*").
    static QString FilterExtension(const QString& nameFilter, const QString& fallback);

private:
    std::string m_section;
    QString m_defaultExtension;
};

/*
 * A file dialog that remembers, per dialog name, the last folder and filter in the profile. The
 * constructor turns the filter text into Qt name filters and restores both values. Accepting
 * stores them again through StoreChoice, so the two sides must keep the same section and keys.
 */
#include "Tessel/ui/file_dialog.h"

#include <QFileInfo>

#include "platform/files.h"
#include "platform/profile.h"

// Pairs of name and patterns, ended by an empty name: "Images|*.png;*.jpg||" gives the one filter
// "Images (*.png *.jpg)". A last name without patterns is dropped.
QStringList CFileDialogEx::ToNameFilters(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString name = parts[i];
        // A name that already shows its patterns is kept as it is.
        filters << (name.contains(QLatin1Char('(')) ? name : name + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters;
}

CFileDialogEx::CFileDialogEx(const std::string& dialogName, bool open, const std::string& defaultExtension,
                             const std::string& filter, const std::string& fileName, QWidget* parent)
    : QFileDialog(parent), m_section("File Dialogs\\" + dialogName) {
    setObjectName(QStringLiteral("CFileDialogEx"));
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!defaultExtension.empty()) setDefaultSuffix(QString::fromStdString(defaultExtension));
    QStringList filters = ToNameFilters(filter);
    if (!filters.isEmpty()) setNameFilters(filters);
    CProfile& profile = GetAppProfile();
    int index = profile.GetProfileInt(m_section, "Filter Index", 0);
    // The stored index may come from a longer filter list, or be -1.
    if (index >= 0 && index < filters.size()) selectNameFilter(filters[index]);
    QString last = QString::fromStdString(profile.GetProfileString(m_section, "Last Path"));
    // A folder deleted since the last run is passed over.
    if (!last.isEmpty() && QFileInfo(last).isDir()) setDirectory(last);
    if (!fileName.empty()) selectFile(QString::fromStdString(fileName));
}

std::string CFileDialogEx::GetPathName() const {
    QStringList files = selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

void CFileDialogEx::accept() {
    QFileDialog::accept();
    // The base class can keep the dialog open, for example when an overwrite is declined; nothing
    // is stored then.
    if (result() != QDialog::Accepted) return;
    StoreChoice(GetPathName(), static_cast<int>(nameFilters().indexOf(selectedNameFilter())));
}

void CFileDialogEx::StoreChoice(const std::string& name, int filterIndex) {
    CProfile& profile = GetAppProfile();
    profile.WriteProfileInt(m_section, "Filter Index", filterIndex);
    if (name.empty()) return;
    // The folder of a chosen file is kept, a chosen folder as it is.
    std::string folder = QFileInfo(QString::fromStdString(name)).isDir() ? name : GetPathDirectory(name);
    profile.WriteProfileString(m_section, "Last Path", folder);
}

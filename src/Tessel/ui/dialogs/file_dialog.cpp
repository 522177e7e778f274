/*
 * Adapts Qt's file dialog to the program's filter strings and gives it a memory in the profile.
 * The constructor turns the filter string into Qt name filters, restores the stored filter and
 * folder, and ties the default suffix to the chosen filter. On a completed accept, StoreChoice
 * writes the filter index and folder that the next dialog of the same name starts from.
 */
#include "Tessel/ui/dialogs/file_dialog.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

#include "platform/files.h"
#include "platform/profile.h"

// The parts come in pairs of name and patterns, and an empty name ends the list. "Movie
// (*.swf)|*.swf|All|*.*||" gives "Movie (*.swf)" and "All (*)". The loop bound drops a last name
// that has no pattern part.
QStringList CFileDialogEx::ToNameFilters(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        // The dialog matches the patterns it finds in the name's last
        // brackets, split at spaces: the name shows the pattern half, which
        // is what the filter means, with "*.*" meaning every file.
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
        }
        // Trimming can leave empty patterns, as in "*.a; ;*.b". A type left with none matches
        // every file.
        patterns.removeAll(QString());
        patterns.removeDuplicates();
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        QString name = parts[i];
        const qsizetype open = name.lastIndexOf(QLatin1Char('('));
        // The name's own brackets are cut off, as the real patterns are added next: "Images (all)"
        // with "*.png;*.jpg" becomes "Images (*.png *.jpg)".
        if (open >= 0 && name.indexOf(QLatin1Char(')'), open) >= 0) name.truncate(open);
        name = name.trimmed();
        filters << name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

// Only the first pattern counts: "Images (*.png *.jpg)" gives "png". "All (*)" has no "*." and "X
// (*.sw?)" has a wildcard left in it, so both give the fallback.
QString CFileDialogEx::FilterExtension(const QString& nameFilter, const QString& fallback) {
    const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = nameFilter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open) return fallback;
    const QString first = nameFilter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
    if (!first.startsWith(QStringLiteral("*."))) return fallback;
    const QString extension = first.mid(2);
    static const QString kWildcards = QStringLiteral("*?[]");
    if (extension.isEmpty() || std::any_of(extension.begin(), extension.end(), [](QChar c) {
            return kWildcards.contains(c);
        }))
        return fallback;
    return extension;
}

CFileDialogEx::CFileDialogEx(const std::string& dialogName, bool open, const std::string& defaultExtension,
                             const std::string& filter, const std::string& fileName, QWidget* parent)
    : QFileDialog(parent), m_section("File Dialogs\\" + dialogName) {
    setObjectName(QStringLiteral("CFileDialogEx"));
    // Qt's own widgets are needed: the column set-up below looks for one of them by name.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    m_defaultExtension = QString::fromStdString(defaultExtension);
    QStringList filters = ToNameFilters(filter);
    if (!filters.isEmpty()) setNameFilters(filters);
    CProfile& profile = GetAppProfile();
    int index = profile.GetProfileInt(m_section, "Filter Index", 0);
    // The stored index may not fit this list, for instance after the filters changed, and is then
    // ignored.
    if (index >= 0 && index < filters.size()) selectNameFilter(filters[index]);
    // Set before the name below: the dialog looks the typed name up with
    // this extension, and a file it finds is listed whatever the filter.
    auto followFilter = [this](const QString& nameFilter) {
        if (!m_defaultExtension.isEmpty()) setDefaultSuffix(FilterExtension(nameFilter, m_defaultExtension));
    };
    // Applied once by hand for the filter just restored; later changes come through the signal.
    followFilter(selectedNameFilter());
    connect(this, &QFileDialog::filterSelected, this, followFilter);
    // The detail view's size, type and date columns are as wide as what
    // they show, whatever the font; the name takes the rest.
    if (auto* view = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    QString last = QString::fromStdString(profile.GetProfileString(m_section, "Last Path"));
    // A remembered folder that no longer exists is skipped. The folder is set before the name is
    // selected.
    if (!last.isEmpty() && QFileInfo(last).isDir()) setDirectory(last);
    if (!fileName.empty()) selectFile(QString::fromStdString(fileName));
}

std::string CFileDialogEx::GetPathName() const {
    QStringList files = selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

void CFileDialogEx::accept() {
    QFileDialog::accept();
    // The base class can return with the dialog still open, after entering a folder or when
    // overwriting is declined. Nothing is stored then.
    if (result() != QDialog::Accepted) return;
    StoreChoice(GetPathName(), static_cast<int>(nameFilters().indexOf(selectedNameFilter())));
}

void CFileDialogEx::StoreChoice(const std::string& name, int filterIndex) {
    CProfile& profile = GetAppProfile();
    profile.WriteProfileInt(m_section, "Filter Index", filterIndex);
    // Without a name the filter index is still stored and the old folder stays.
    if (name.empty()) return;
    std::string folder = QFileInfo(QString::fromStdString(name)).isDir() ? name : GetPathDirectory(name);
    profile.WriteProfileString(m_section, "Last Path", folder);
}

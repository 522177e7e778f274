/*
 * Gives the folder tree an extra top-level row for a home folder. Every rebuild and every change
 * of the path ends in InsertHomeRoot, which adds the row and then moves it into place.
 */
#include "Tessel/ui/resources/res_explorer_tree.h"

#include <QStandardItemModel>

#include <filesystem>

void CResExplorerTreeCtrl::Refresh() {
    CShellTreeCtrl::Refresh();
    InsertHomeRoot();
}

void CResExplorerTreeCtrl::SetHomeFolder(const std::string& path) {
    for (int row = m_model->rowCount(); row-- > 0;)
        if (ItemRootKind(m_model->item(row)) == kRootHome) m_model->removeRow(row);
    m_home = path;
    InsertHomeRoot();
}

void CResExplorerTreeCtrl::InsertHomeRoot() {
    std::error_code ec;
    if (m_home.empty() || !std::filesystem::is_directory(m_home, ec)) return;
    const std::filesystem::path home = std::filesystem::path(m_home).lexically_normal();
    // A trailing slash leaves no file name, so "/a/b/" takes "b" from its parent path; "/" yields
    // none and shows as the path itself.
    std::string name = (home.has_filename() ? home : home.parent_path()).filename().string();
    if (name.empty()) name = m_home;
    QStandardItem* item =
        InsertEntry(nullptr, m_home, QString::fromStdString(name), AcceptItem(m_home) & kShellHasSubfolder);
    item->setData(kRootHome, kShellRootRole);
    // Before the first text root (the explorer's "Stock Resources").
    int place = 0;
    while (place < m_model->rowCount() && HasRecord(m_model->item(place)) && m_model->item(place) != item) ++place;
    // The scan stops at the item at the latest, so taking the row out never shifts place.
    if (place != item->row()) m_model->insertRow(place, m_model->takeRow(item->row()));
}

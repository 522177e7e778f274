#pragma once
// The resource explorer's folder tree: the resource folder tree whose
// refresh shows the plain file-system namespace (the Desktop and "/")
// instead of the three resource roots, and the host's home folder as a
// root of its own. The home folder (a kind's stock folder) is found under
// that root, so the way there from "/" (the program's folders, the other
// kinds' stock folders) stays closed.
#include <string>

#include "Tessel/ui/resources/resource_folder_tree.h"

class CResExplorerTreeCtrl : public CResourceFolderTree {
public:
    // The root kind of the home folder's root.
    static constexpr int kRootHome = 3;

    explicit CResExplorerTreeCtrl(QWidget* parent = nullptr) : CResourceFolderTree(parent, false) { Refresh(); }
    void Refresh() override;
    // Rebuilds the tree, as Refresh does.
    void RefreshAll() { Refresh(); }
    // The home folder's root, placed after the namespace's roots and
    // before the text roots; none for an empty path or a missing folder.
    void SetHomeFolder(const std::string& path);
    const std::string& GetHomeFolder() const { return m_home; }

private:
    void InsertHomeRoot();

    std::string m_home;
};

#pragma once
// The resource explorer's folder tree: the resource folder tree whose
// refresh shows the plain file-system namespace (the Desktop and "/")
// instead of the three resource roots.
#include "Tessel/ui/resources/resource_folder_tree.h"

class CResExplorerTreeCtrl : public CResourceFolderTree {
public:
    explicit CResExplorerTreeCtrl(QWidget* parent = nullptr) : CResourceFolderTree(parent, false) { Refresh(); }
    void Refresh() override { CShellTreeCtrl::Refresh(); }
    // Rebuilds the tree, as Refresh does.
    void RefreshAll() { Refresh(); }
};

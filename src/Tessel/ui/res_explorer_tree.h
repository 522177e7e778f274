#pragma once
// The resource explorer's folder tree: the resource folder tree as it
// stands; RefreshAll is the one entry the explorer refills it through.
#include "Tessel/ui/resource_panel.h"

class CResExplorerTreeCtrl : public CResourceFolderTree {
public:
    using CResourceFolderTree::CResourceFolderTree;
    // Rebuilds the roots, as Refresh does.
    void RefreshAll() { Refresh(); }
};

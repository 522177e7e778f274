#pragma once
// The banner templates below the program: a tree of category folders whose
// leaf folders are named "size_colour" and hold the template archives
// (".btf", each a ZIP archive with a preview movie and a document). These
// are the plain parts of the banner template dialog: the folder scan, the
// size and colour lists, the filter, and the preview movies taken out of
// the archives.
#include <map>
#include <memory>
#include <string>
#include <vector>

struct CBannerFolderNode {
    std::string path;
    CBannerFolderNode* parent = nullptr;
    // In the reverse of the order the scan meets them.
    std::vector<std::unique_ptr<CBannerFolderNode>> children;
    // The folder's template files, in the order the scan meets them.
    std::vector<std::string> files;

    bool IsLeaf() const { return children.empty(); }
    // The folder's own name.
    std::string GetName() const;
};

// The folder the banner templates live in: "Templates/Banner" in the
// program's folder, or in the installed program's data folder.
std::string GetBannerTemplateRoot();

// Fills the node from its folder: a child node (scanned in turn) for every
// sub-folder, put in front of those met before, and every file whose name
// ends in ".btf" in any case. Folders are met by name; a linked folder that
// leads back to a folder already scanned is left out, so links never loop.
void ScanBannerFolder(CBannerFolderNode& node);

// A leaf folder's name split at its first underscore; false without one.
bool SplitBannerFolderName(const std::string& name, std::string& size, std::string& colour);

// Adds the size and colour of every leaf folder below the node (the node
// itself when it is a leaf) to the lists, each when not empty and not there
// yet.
void CollectSizesAndColors(const CBannerFolderNode& node, std::vector<std::string>& sizes,
                           std::vector<std::string>& colours);

// The template files below the node for the size and colour; an empty size
// or colour means every one of the list in turn. By size, then colour (list
// order), then folder order.
std::vector<std::string> FindBannerTemplates(const CBannerFolderNode& node, const std::string& size,
                                             const std::string& colour, const std::vector<std::string>& sizes,
                                             const std::vector<std::string>& colours);

// The preview movies of one dialog: each archive's first ".swf" member is
// taken out once, through the size-checked archive reader, into a file of
// its own created in the private temporary folder; every file is deleted
// with the object.
class CBannerPreviewFiles {
public:
    CBannerPreviewFiles() = default;
    CBannerPreviewFiles(const CBannerPreviewFiles&) = delete;
    CBannerPreviewFiles& operator=(const CBannerPreviewFiles&) = delete;
    ~CBannerPreviewFiles();

    // The preview movie of the archive, or "" when it has none or it cannot
    // be read.
    std::string Extract(const std::string& archivePath);
    // Deletes every file taken out so far.
    void Clear();
    std::size_t GetFileCount() const { return m_files.size(); }

private:
    // Archive path -> the movie taken out ("" when there was none).
    std::map<std::string, std::string> m_files;
};

#pragma once
// The resource tab's rules without windows: the search through the stock
// resource folder, the kinds of resource files and what "Add to Scene" does
// with each, and the remembered folder.
#include <cstdint>
#include <string>
#include <vector>

class CProfile;

// Collects the files matching a search text below a folder. A folder whose
// own name contains the text gives every file below it; otherwise folders
// are searched the same way and files are taken when their name contains
// the text; both compared in lower case. Folders are listed by their
// absolute path (the process's working directory is never changed, export
// threads rely on it); a linked folder is followed once, never into a loop.
// A folder that cannot be listed adds nothing.
std::vector<std::string> SearchResourceFiles(const std::string& root, const std::string& text);

// The SWF files of a folder (and, with `subFolders`, of the folders below
// it, each once), in listing order; trailing slashes and backslashes of the
// folder path do not matter. Linked folders below it are not followed, so
// the walk stays inside the chosen tree; the chosen folder itself may be a
// link.
std::vector<std::string> CollectSwfFiles(const std::string& folder, bool subFolders);

// Resource kinds, as the bits of a kind mask.
enum ResourceKind : int {
    kResourceNone = 0,
    kResourceImage = 1,
    kResourceShape = 2,
    kResourceButton = 4,
    kResourceSound = 8,
    kResourceMovieClip = 16,
    kResourceAll = 31,
};
// The kind of a file by its extension (compared without regard to case).
int ResourceKindOf(const std::string& path);
// The files of a list whose kind is in the mask, in order.
std::vector<std::string> FilterResourceFiles(const std::vector<std::string>& paths, int mask);
// The files (not folders) of a folder whose kind is in the mask, sorted by
// name; an empty or missing folder gives none.
std::vector<std::string> ListResourceFolder(const std::string& folder, int mask);

// The document's insert routines the resource panel calls.
class IResourceInserter {
public:
    virtual ~IResourceInserter() = default;
    virtual bool HasCurrentScene() const = 0;
    // The centre of the canvas view, where items go.
    virtual void GetViewCenter(int& x, int& y) const = 0;
    virtual void InsertImage(const std::string& path, int x, int y) = 0;
    virtual void InsertShapeFile(const std::string& path, int x, int y) = 0;
    virtual void InsertVectorFile(const std::string& path, int x, int y) = 0;
    virtual void InsertLibraryFile(const std::string& path, int x, int y) = 0;
    virtual void InsertSound(const std::string& path) = 0;
    // Applies the file to the selected stage object (its replacement).
    virtual void ApplyFile(const std::string& path) = 0;
    // Places the component of a definition file at (x, y).
    virtual void InsertComponent(const std::string& definitionPath, int x, int y) = 0;
};
// "Add to Scene" of a resource file at (x, y), by its kind; false when the
// movie has no current scene or the file is of no kind that inserts.
bool AddResourceToScene(IResourceInserter& inserter, const std::string& path, int x, int y);

// The remembered folder of the resource tab, section "TabWndResource".
struct CLastResourceFolder {
    bool exists = false;    // "LastDir" is there at all
    std::string path;       // empty: "LastDir" holds no data
    int rootKind = -1;      // "ItemType": 0 Default, 1 Local, 2 Web Site
};
CLastResourceFolder LoadLastResourceFolder(CProfile& profile);
void SaveLastResourceFolder(CProfile& profile, const std::string& path, int rootKind);

/*
 * Finds resource files on disk, sorts them into kinds and hands a chosen one to the document. The
 * recursive walks share one set of visited folder identities per call, which stops them from
 * looping, and append full paths to one output list. File system errors go into error codes, so an
 * unreadable folder is skipped instead of throwing. The kind derived from a file's extension
 * drives both the mask filters and the choice of insert routine. The tab's last folder is kept in
 * the profile under one section, written and read by a matching pair of functions.
 */
#include "Tessel/ui/core/resource_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <span>
#include <utility>

#include "platform/profile.h"

namespace fs = std::filesystem;

namespace {

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes
// above 0x7F would be where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The identity of a folder, so a link back up the tree is listed once.
using FolderId = std::pair<std::uint64_t, std::uint64_t>;

// True only the first time a folder is met. stat follows links, so a link and its target give the
// same device and inode pair, and the second of them is refused. A path that is no folder or
// cannot be read also gives false, so callers need no separate check.
bool Visit(const fs::path& folder, std::set<FolderId>& seen) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return seen.insert({static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)}).second;
}

// Takes every file below the folder without looking at names; Search calls it once a folder's own
// name has matched. The caller must already have entered the folder in seen.
void AddAllFiles(const fs::path& folder, std::vector<std::string>& out, std::set<FolderId>& seen) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // If the folder cannot be opened, ec is set and the loop never starts. A failing increment
    // also ends it, keeping the paths found so far.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            if (Visit(it->path(), seen)) AddAllFiles(it->path(), out, seen);
        } else {
            out.push_back(it->path().string());
        }
    }
}

// Expects text in lower case already, since only the names are lowered here. With "butt", a folder
// "Buttons" hands over its whole content, while in a folder "Misc" just files such as
// "RedButton.png" are taken and its subfolders are tested in turn.
void Search(const fs::path& folder, const std::string& text, std::vector<std::string>& out, std::set<FolderId>& seen) {
    if (Lower(folder.filename().string()).find(text) != std::string::npos) {
        AddAllFiles(folder, out, seen);
        return;
    }
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            if (Visit(it->path(), seen)) Search(it->path(), text, out, seen);
        } else if (Lower(it->path().filename().string()).find(text) != std::string::npos) {
            out.push_back(it->path().string());
        }
    }
}

void CollectSwf(const fs::path& folder, bool subFolders, std::vector<std::string>& out, std::set<FolderId>& seen) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            // A linked folder leads out of the chosen tree (the links of
            // /proc lead everywhere) or to a folder the walk reaches anyway:
            // it is not followed.
            std::error_code linkError;
            if (subFolders && !it->is_symlink(linkError) && Visit(it->path(), seen))
                CollectSwf(it->path(), subFolders, out, seen);
            // Folders stop here whether or not they were entered, so a folder named "old.swf" is
            // never listed as a file.
            continue;
        }
        std::string path = it->path().string();
        // The length test comes first because size() - 4 would wrap around on a shorter string and
        // substr would throw.
        if (path.size() >= 4 && Lower(path.substr(path.size() - 4)) == ".swf") out.push_back(path);
    }
}

}  // namespace

std::vector<std::string> CollectSwfFiles(const std::string& folder, bool subFolders) {
    std::vector<std::string> files;
    // Works on a copy that loses its trailing separators. The loop stops at one character so that
    // "/" stays the root folder instead of becoming empty.
    std::string path = folder;
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    if (path.empty()) return files;
    std::set<FolderId> seen;
    // Entering the start folder first keeps the walk from listing it again from below, and also
    // rejects a path that is not a folder.
    if (!Visit(path, seen)) return files;
    CollectSwf(path, subFolders, files, seen);
    return files;
}

std::vector<std::string> SearchResourceFiles(const std::string& root, const std::string& text) {
    std::vector<std::string> found;
    // An empty text would be found in every name and return the whole tree, so it gives nothing
    // instead.
    if (text.empty() || root.empty()) return found;
    std::set<FolderId> seen;
    fs::path start = fs::path(root).lexically_normal();
    // Normalising "/res/stock/" keeps the trailing slash, which leaves the filename empty.
    // Stepping to the parent gives "/res/stock", so that Search can compare the folder's own name
    // "stock".
    if (start.has_filename() == false && start.has_parent_path()) start = start.parent_path();
    if (!Visit(start, seen)) return found;
    Search(start, Lower(text), found, seen);
    return found;
}

// The extension includes its dot and must match an entry as a whole: "Photo.JPG" becomes ".jpg"
// and gives kResourceImage. A name without an extension matches no entry and gives kResourceNone,
// which is 0 and therefore passes no mask.
int ResourceKindOf(const std::string& path) {
    std::string extension = Lower(fs::path(path).extension().string());
    static const std::pair<const char*, int> kinds[] = {
        {".bmp", kResourceImage}, {".jpg", kResourceImage}, {".jpe", kResourceImage}, {".jpeg", kResourceImage},
        {".png", kResourceImage}, {".zvm", kResourceMovieClip}, {".zvs", kResourceShape}, {".wmf", kResourceShape},
        {".emf", kResourceShape}, {".svg", kResourceShape}, {".ai", kResourceShape}, {".zvb", kResourceButton},
        {".wav", kResourceSound}, {".mp3", kResourceSound},
    };
    for (const auto& [name, kind] : kinds)
        if (extension == name) return kind;
    return kResourceNone;
}

// With mask 3 (image and shape) a .png (1) and an .svg (2) stay, while a .wav (8) is dropped
// because 8 & 3 is 0.
std::vector<std::string> FilterResourceFiles(const std::vector<std::string>& paths, int mask) {
    std::vector<std::string> kept;
    for (const std::string& path : paths)
        if (ResourceKindOf(path) & mask) kept.push_back(path);
    return kept;
}

std::vector<std::string> ListResourceFolder(const std::string& folder, int mask) {
    std::vector<std::string> files;
    if (folder.empty()) return files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError) && (ResourceKindOf(it->path().string()) & mask))
            files.push_back(it->path().string());
    }
    // Directory iteration has no defined order, so the list is sorted to be stable. The comparison
    // is by bytes, which puts "Z.png" before "a.png".
    std::sort(files.begin(), files.end());
    return files;
}

// True means that an insert routine was called; those routines return nothing, so their outcome is
// not reported here.
bool AddResourceToScene(IResourceInserter& inserter, const std::string& path, int x, int y) {
    if (!inserter.HasCurrentScene()) return false;
    std::string extension = Lower(fs::path(path).extension().string());
    switch (ResourceKindOf(path)) {
    case kResourceImage: inserter.InsertImage(path, x, y); return true;
    case kResourceShape:
        // Shape is the one kind served by two routines, so the extension has to be looked at
        // again: .zvs goes to one, the remaining shape formats to the other.
        if (extension == ".zvs") inserter.InsertShapeFile(path, x, y);
        else inserter.InsertVectorFile(path, x, y);
        return true;
    case kResourceButton:
    case kResourceMovieClip: inserter.InsertLibraryFile(path, x, y); return true;
    case kResourceSound: inserter.InsertSound(path); return true;
    default: return false;
    }
}

namespace {
constexpr const char* kSection = "TabWndResource";
}

CLastResourceFolder LoadLastResourceFolder(CProfile& profile) {
    CLastResourceFolder last;
    std::vector<std::uint8_t> bytes;
    // exists is kept apart from path so that a stored but empty folder can be told from one that
    // was never stored.
    last.exists = profile.GetProfileBinary(kSection, "LastDir", bytes);
    last.path.assign(bytes.begin(), bytes.end());
    last.rootKind = profile.GetProfileInt(kSection, "ItemType", -1);
    return last;
}

void SaveLastResourceFolder(CProfile& profile, const std::string& path, int rootKind) {
    profile.WriteProfileInt(kSection, "LastDirIsStockResource", 0);
    // The path is stored as its raw bytes without a terminating zero; loading rebuilds the string
    // from exactly the bytes it gets back.
    profile.WriteProfileBinary(kSection, "LastDir",
                               std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
    profile.WriteProfileInt(kSection, "ItemType", rootKind);
}

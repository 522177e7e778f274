/*
 * Turns a folder tree on disk into linked nodes, answers size and colour queries on that tree, and
 * unpacks preview movies into temporary files. ScanBannerFolder has to fill a node first, because
 * the queries walk only the nodes in memory and never go back to the disk. The lists gathered by
 * CollectSizesAndColors are meant to be passed to FindBannerTemplates, where they replace an empty
 * choice. CBannerPreviewFiles is independent of the tree and keeps its state by archive path
 * alone.
 */
#include "Tessel/ui/templates/banner_templates.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "Tessel/model/insert/banner_archive.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

bool EndsWithIgnoringCase(const std::string& text, const std::string& end) {
    // Without this check the subtraction below would step before the start of a text shorter than
    // the ending.
    if (text.size() < end.size()) return false;
    return std::equal(end.begin(), end.end(), text.end() - static_cast<long>(end.size()), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// Works depth first with one set of canonical paths shared by the whole recursion, so a folder
// reachable by two routes appears only where it is met first. The entries are read completely and
// then sorted, because a directory iterator promises no order.
void Scan(CBannerFolderNode& node, std::set<fs::path>& seen) {
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    // An error ends the listing but keeps the entries read so far; a folder that cannot be opened
    // becomes a node with no children, which counts as a leaf.
    for (fs::directory_iterator it(node.path, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& entry : entries) {
        std::error_code kind;
        if (entry.is_directory(kind)) {
            const fs::path canonical = fs::canonical(entry.path(), kind);
            if (kind || !seen.insert(canonical).second) continue;
            auto child = std::make_unique<CBannerFolderNode>();
            child->path = entry.path().string();
            child->parent = &node;
            Scan(*child, seen);
            // Sub-folders a, b and c end up as c, b, a, while the files stay in ascending order.
            node.children.insert(node.children.begin(), std::move(child));
        } else if (EndsWithIgnoringCase(entry.path().filename().string(), ".btf")) {
            node.files.push_back(entry.path().string());
        }
    }
}

void AddOnce(std::vector<std::string>& list, const std::string& value) {
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

void CollectMatching(const CBannerFolderNode& node, const std::string& size, const std::string& colour,
                     std::vector<std::string>& out) {
    // Files are taken from leaf folders only; templates lying beside sub-folders are passed over.
    // The name parts must match exactly, including case.
    if (node.IsLeaf()) {
        std::string leafSize, leafColour;
        if (SplitBannerFolderName(node.GetName(), leafSize, leafColour) && leafSize == size && leafColour == colour)
            out.insert(out.end(), node.files.begin(), node.files.end());
        return;
    }
    for (const auto& child : node.children) CollectMatching(*child, size, colour, out);
}

}  // namespace

std::string CBannerFolderNode::GetName() const { return fs::path(path).filename().string(); }

std::string GetBannerTemplateRoot() {
    return GetProgramDataPath("Templates/Banner");
}

void ScanBannerFolder(CBannerFolderNode& node) {
    std::set<fs::path> seen;
    std::error_code error;
    const fs::path self = fs::canonical(node.path, error);
    // With the starting folder in the set, a link further down that leads back to it is skipped.
    if (!error) seen.insert(self);
    Scan(node, seen);
}

// "468x60_red_dark" gives "468x60" and "red_dark". When there is no underscore both outputs keep
// their former contents.
bool SplitBannerFolderName(const std::string& name, std::string& size, std::string& colour) {
    const std::size_t underscore = name.find('_');
    if (underscore == std::string::npos) return false;
    size = name.substr(0, underscore);
    colour = name.substr(underscore + 1);
    return true;
}

void CollectSizesAndColors(const CBannerFolderNode& node, std::vector<std::string>& sizes,
                           std::vector<std::string>& colours) {
    if (node.IsLeaf()) {
        std::string size, colour;
        if (SplitBannerFolderName(node.GetName(), size, colour)) {
            AddOnce(sizes, size);
            AddOnce(colours, colour);
        }
        return;
    }
    for (const auto& child : node.children) CollectSizesAndColors(*child, sizes, colours);
}

std::vector<std::string> FindBannerTemplates(const CBannerFolderNode& node, const std::string& size,
                                             const std::string& colour, const std::vector<std::string>& sizes,
                                             const std::vector<std::string>& colours) {
    const std::vector<std::string> sizeList = size.empty() ? sizes : std::vector<std::string>{size};
    const std::vector<std::string> colourList = colour.empty() ? colours : std::vector<std::string>{colour};
    std::vector<std::string> found;
    // The tree is walked once for each pair, so 3 sizes and 4 colours mean 12 walks. An empty
    // choice combined with an empty list finds nothing.
    for (const std::string& s : sizeList)
        for (const std::string& c : colourList) CollectMatching(node, s, c, found);
    return found;
}

CBannerPreviewFiles::~CBannerPreviewFiles() { Clear(); }

std::string CBannerPreviewFiles::Extract(const std::string& archivePath) {
    if (auto it = m_files.find(archivePath); it != m_files.end()) return it->second;
    // The empty entry is made before anything can fail, so an archive without a usable movie is
    // remembered too and not read again until Clear.
    std::string& movie = m_files[archivePath];
    std::vector<std::uint8_t> bytes;
    if (!ReadFirstArchiveEntry(archivePath, ".swf", bytes)) return movie;
    // Created afresh (never through a link) in the private folder.
    const std::string target = GetUniqueFileName(nullptr, "abc", "swf");
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(target, error))) return movie;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream is checked after closing, since buffered data may fail to reach the disk only
    // then; a partly written file is removed.
    if (!out) {
        fs::remove(target, error);
        return movie;
    }
    movie = target;
    return movie;
}

// Paths handed out earlier must not be used after this. A later Extract of the same archive
// unpacks it again.
void CBannerPreviewFiles::Clear() {
    std::error_code error;
    for (const auto& [archive, movie] : m_files)
        if (!movie.empty()) fs::remove(movie, error);
    m_files.clear();
}

/*
 * Keeps lists of recently used paths, newest first, and links them to menu commands and the
 * profile. The manager normalises a path and gives it to the first list whose filter takes it; a
 * command id is mapped back to a list and then, by its distance from the first id, to an entry.
 * Changes stay in memory until WriteLists runs, which FreeMruFileManager does before deleting the
 * manager. A manager requested after that starts with no lists.
 */
#include "Tessel/app/recent_files.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "Tessel/model/commands/message_sink.h"
#include "platform/profile.h"
#include "platform/string_table.h"

CMruFileList::CMruFileList(int firstId, std::string section, std::string entryFormat, int size, Filter filter,
                           int maxDisplayLength)
    : m_firstId(firstId),
      m_section(std::move(section)),
      m_entryFormat(std::move(entryFormat)),
      m_size(std::max(size, 0)),
      m_filter(std::move(filter)),
      m_maxDisplayLength(static_cast<std::size_t>(std::max(maxDisplayLength, 4))) {}

void CMruFileList::ReadList() {
    m_entries.clear();
    CProfile& profile = GetAppProfile();
    for (int i = 0; i < m_size; ++i) {
        std::string path = profile.GetProfileString(m_section, FormatText(m_entryFormat.c_str(), i + 1));
        // Empty and repeated entries are skipped, so the list closes up: File1 = a, File2 empty,
        // File3 = a, File4 = b reads as a, b.
        if (!path.empty() && std::find(m_entries.begin(), m_entries.end(), path) == m_entries.end())
            m_entries.push_back(path);
    }
}

void CMruFileList::WriteList() const {
    CProfile& profile = GetAppProfile();
    for (int i = 0; i < m_size; ++i) {
        std::string entry = FormatText(m_entryFormat.c_str(), i + 1);
        if (i < static_cast<int>(m_entries.size()))
            profile.WriteProfileString(m_section, entry, m_entries[i]);
        else
            profile.DeleteProfileEntry(m_section, entry);
    }
}

void CMruFileList::Add(const std::string& path) {
    if (path.empty() || m_size == 0) return;
    // The old copy goes before the insert, so re-adding a path never pushes another one out. With
    // size 3, adding c to a, b, c gives c, a, b; adding d to a, b, c gives d, a, b.
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
    m_entries.insert(m_entries.begin(), path);
    if (static_cast<int>(m_entries.size()) > m_size) m_entries.resize(m_size);
}

void CMruFileList::Remove(int index) {
    if (index >= 0 && index < static_cast<int>(m_entries.size())) m_entries.erase(m_entries.begin() + index);
}

std::string CMruFileList::AbbreviatePath(const std::string& path, std::size_t length) {
    if (path.size() <= length) return path;
    std::size_t lastSlash = path.rfind('/');
    std::string name = lastSlash == std::string::npos ? path : path.substr(lastSlash + 1);
    // The search starts past a leading slash, so the first folder is found and not the root. With
    // length 30, "/home/ann/projects/movies/intro.zva" (35 characters) becomes
    // "/home/.../intro.zva" (19).
    std::size_t firstEnd = path.find('/', path[0] == '/' ? 1 : 0);
    // When both slashes are the same one there is no folder between them to leave out.
    if (firstEnd != std::string::npos && firstEnd < lastSlash) {
        std::string shortened = path.substr(0, firstEnd + 1) + ".../" + name;
        if (shortened.size() <= length) return shortened;
    }
    return name;
}

std::vector<std::string> CMruFileList::GetMenuTexts() const {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        std::string shown = AbbreviatePath(m_entries[i], m_maxDisplayLength);
        // Ampersands in names are shown, not taken as mnemonics.
        std::string escaped;
        for (char c : shown) {
            escaped += c;
            if (c == '&') escaped += '&';
        }
        // The tenth item reads "10" with 0 as its mnemonic, since 1 already belongs to the first
        // item.
        std::string number = i + 1 < 10 ? "&" + std::to_string(i + 1) : "1&0";
        texts.push_back(number + " " + escaped);
    }
    return texts;
}

void CMruFileManager::WriteLists() const {
    for (const auto& list : m_lists) list->WriteList();
}

bool CMruFileManager::AddList(int firstId, const std::string& section, const std::string& entryFormat,
                              CMruFileList::Filter filter, int size, bool skipReading) {
    auto list = std::make_unique<CMruFileList>(firstId, section, entryFormat, size, std::move(filter), 30);
    if (!skipReading) list->ReadList();
    m_lists.push_back(std::move(list));
    return true;
}

bool CMruFileManager::Add(const std::string& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    // Entries are compared as text, so "." and ".." are resolved first: "/a/b/../c.zva" is stored
    // as "/a/c.zva". Symbolic links are not followed. If no absolute path can be made, the path is
    // kept as given.
    std::string absolute = ec ? path : full.lexically_normal().string();
    for (const auto& list : m_lists) {
        if (list->Accepts(absolute)) {
            list->Add(absolute);
            if (m_changed) m_changed();
            return true;
        }
    }
    return false;
}

CMruFileList* CMruFileManager::FindList(int id) const {
    for (const auto& list : m_lists)
        if (list->HoldsId(id)) return list.get();
    return nullptr;
}

bool CMruFileManager::OnUpdateFile(int id, bool& enabled) const {
    CMruFileList* list = FindList(id);
    // The caller's flag is left untouched when the id belongs to no list.
    if (!list) return false;
    enabled = list->GetSize() > 0;
    return true;
}

bool CMruFileManager::OnOpenFile(int id, const Opener& open) {
    CMruFileList* list = FindList(id);
    if (!list) return false;
    int index = id - list->GetFirstId();
    // A list holds ids for its full size, not just its entries: with 3 entries, id 34105 gives
    // index 5 and is refused here.
    if (index < 0 || index >= static_cast<int>(list->GetEntries().size())) return false;
    // A copy, so the path stays valid if the opener changes the list.
    std::string path = list->GetEntries()[index];
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return open && open(path);
    ShowMessage(FormatStringId(183, path), MessageBoxType::Warning);
    list->Remove(index);
    if (m_changed) m_changed();
    return false;
}

namespace {
std::unique_ptr<CMruFileManager> g_manager;
}  // namespace

CMruFileManager& GetMruFileManager() {
    if (!g_manager) g_manager = std::make_unique<CMruFileManager>();
    return *g_manager;
}

void FreeMruFileManager() {
    if (g_manager) g_manager->WriteLists();
    g_manager.reset();
}

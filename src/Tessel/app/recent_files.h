#pragma once
// The recent-file lists: each has a range of menu command ids, a profile
// section with numbered entries and a filter of the files it takes. The
// program keeps one, "Recent Files" (ids 34100 to 34109), shown in File >
// Recent Files and under the toolbar's Open button.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMruFileList {
public:
    using Filter = std::function<bool(const std::string& path)>;
    CMruFileList(int firstId, std::string section, std::string entryFormat, int size, Filter filter,
                 int maxDisplayLength = 30);
    // Reads "File1" ... from the section; later entries replace none.
    void ReadList();
    // Writes every entry and deletes the numbers beyond the list.
    void WriteList() const;
    // Moves the path to the top; an equal path (same text) is not kept twice.
    void Add(const std::string& path);
    void Remove(int index);
    bool Accepts(const std::string& path) const { return m_filter && m_filter(path); }
    bool HoldsId(int id) const { return id >= m_firstId && id < m_firstId + m_size; }
    int GetFirstId() const { return m_firstId; }
    int GetSize() const { return m_size; }
    const std::vector<std::string>& GetEntries() const { return m_entries; }
    // "&1 name" ... for the menu, the path shortened to the display length;
    // empty when the list is empty (the menu then shows "No Recent Files").
    std::vector<std::string> GetMenuTexts() const;
    // The path shortened to at most `length` characters: kept whole when it
    // fits, else its first folder, "..." and its file name, else the file
    // name alone.
    static std::string AbbreviatePath(const std::string& path, std::size_t length);

private:
    int m_firstId;
    std::string m_section;
    std::string m_entryFormat;
    int m_size;
    Filter m_filter;
    std::size_t m_maxDisplayLength;
    std::vector<std::string> m_entries;
};

class CMruFileManager {
public:
    // Opens a file for a recent-file command; true when a document opened.
    using Opener = std::function<bool(const std::string& path)>;
    CMruFileManager() = default;
    CMruFileManager(const CMruFileManager&) = delete;
    CMruFileManager& operator=(const CMruFileManager&) = delete;

    // Writes every list to the profile.
    void WriteLists() const;
    bool AddList(int firstId, const std::string& section, const std::string& entryFormat,
                 CMruFileList::Filter filter, int size, bool skipReading);
    // Adds the absolute path to the first list that takes it; false when none.
    bool Add(const std::string& path);
    // Called after a list gained, moved or lost an entry.
    void SetChangeObserver(std::function<void()> observer) { m_changed = std::move(observer); }
    // The list whose ids hold the command, or null.
    CMruFileList* FindList(int id) const;
    // The update of a recent-file item: whether the id is a list's; the
    // item is enabled when the list's size is above 0.
    bool OnUpdateFile(int id, bool& enabled) const;
    // Opens the entry of the id; a missing file is reported (string 183)
    // and dropped. False when the id is none of the lists' or nothing opened.
    bool OnOpenFile(int id, const Opener& open);

private:
    std::vector<std::unique_ptr<CMruFileList>> m_lists;
    std::function<void()> m_changed;
};

// The one manager, created on first use; FreeMruFileManager writes and
// deletes it. A process that ends without it (the display gone, say) leaves
// the profile as it was: the profile may be gone before the manager.
CMruFileManager& GetMruFileManager();
void FreeMruFileManager();

// The program's list.
constexpr int kRecentFileFirstId = 34100;
constexpr int kRecentFileCount = 10;

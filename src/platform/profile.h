#pragma once
// The application's settings ("the profile"): named values in named
// sections, kept in one per-user file.
//
// Section and entry names compare without regard to ASCII case ("Options"
// and "options" are one section); the spelling first written is kept. A
// section name may contain backslashes ("Options\Preview"); such a section
// is a child of "Options" only for DeleteProfileTree. Values are strings
// (UTF-8 bytes, kept byte-exact), 32-bit integers or binary blocks.
//
// File syntax (written by Format, read by Parse):
//   ; comment
//   [Options\Preview]
//   "Folder Order"=2
//   "Last Path"="/home/ann/movies"
//   "Placement"=hex:2c000000ff00
// Section names escape '%', ']' and control bytes as %XX; entry names and
// string values are quoted with the escapes \\ \" \r \n \t \xHH. Bytes that
// are not part of valid UTF-8 are escaped too, so the file is UTF-8 text.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>
#include <vector>

// One stored value: a string, an integer or a binary block.
using ProfileValue = std::variant<std::string, std::int32_t, std::vector<std::uint8_t>>;

// A line of a profile file that was skipped because it does not parse.
struct ProfileWarning {
    std::size_t line;     // 1-based
    std::string message;
};

// The sections of a profile in file order, each with its entries in order.
class CProfileData {
public:
    struct Entry {
        std::string name;
        ProfileValue value;
        bool operator==(const Entry&) const = default;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        bool operator==(const Section&) const = default;
    };

    // Reads profile text. Never fails: a line that does not parse is
    // skipped (and reported when warnings is given), an entry before the
    // first section header is skipped, a repeated section continues the
    // earlier one and a repeated entry replaces the earlier value.
    static CProfileData Parse(std::string_view text, std::vector<ProfileWarning>* warnings = nullptr);
    // The text that Parse reads back into equal data.
    std::string Format() const;

    // The value, or nullptr.
    const ProfileValue* Find(std::string_view section, std::string_view entry) const;
    // Stores the value, creating the section and entry as needed; false when
    // the entry already held exactly this value.
    bool Set(std::string_view section, std::string_view entry, ProfileValue value);
    // Removes the entry; false when there was none. A section left empty stays.
    bool Remove(std::string_view section, std::string_view entry);
    // Removes the section with its entries; false when there was none.
    bool RemoveSection(std::string_view section);
    // Removes the section and every section below it ("ToolBars" takes
    // "ToolBars\DockBar" with it); false when there was none.
    bool RemoveTree(std::string_view section);

    const std::vector<Section>& Sections() const { return m_sections; }
    bool operator==(const CProfileData&) const = default;

private:
    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;
    Section& AddSection(std::string_view name);

    std::vector<Section> m_sections;
};

// A profile file. Every call reads the file anew when it changed on disk;
// every write rewrites it atomically (a new file in the same folder, then a
// rename), so a reader never sees half a file. Calls are safe from several
// threads, and writes of two processes on the same file do not lose each
// other's values (an advisory lock on the folder serialises them).
class CProfile {
public:
    explicit CProfile(std::filesystem::path file);
    CProfile(const CProfile&) = delete;
    CProfile& operator=(const CProfile&) = delete;

    std::filesystem::path GetPath() const;
    // Points the profile at another file (tests redirect the application's profile).
    void SetPath(std::filesystem::path file);

    // The string; an integer value reads as its decimal text; default otherwise.
    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue = {});
    // The integer; a string value that is a whole decimal number from
    // -2147483648 to 4294967295 reads as that number (above 2147483647 it
    // wraps, as the 32-bit value would); default otherwise.
    int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue);
    // The binary block into data; false (data emptied) when the entry is
    // missing or not binary.
    bool GetProfileBinary(std::string_view section, std::string_view entry, std::vector<std::uint8_t>& data);

    // Writers return false when the file cannot be written, or when it exists
    // but cannot be read (rewriting it would lose its values); the file then
    // keeps its earlier content.
    bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value);
    bool WriteProfileInt(std::string_view section, std::string_view entry, int value);
    bool WriteProfileBinary(std::string_view section, std::string_view entry, std::span<const std::uint8_t> data);
    // Deletes one entry; true also when there was none to delete.
    bool DeleteProfileEntry(std::string_view section, std::string_view entry);
    // Deletes a section with all its entries; true also when there was none.
    bool DeleteProfileSection(std::string_view section);
    // Deletes a section and every section below it; true also when there was none.
    bool DeleteProfileTree(std::string_view section);

    // Everything the file holds now.
    CProfileData Snapshot();
    // Lines of the file that were skipped at the last read.
    std::vector<ProfileWarning> Warnings();

private:
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        std::int64_t mtimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };

    void RefreshLocked();
    template <class Change>
    bool Modify(Change change);
    // Sets one value through Modify, unless the file already holds it.
    bool WriteValue(std::string_view section, std::string_view entry, ProfileValue value);
    bool WriteLocked(const std::filesystem::path& target, const CProfileData& data);

    mutable std::mutex m_lock;
    std::filesystem::path m_file;
    CProfileData m_data;
    std::vector<ProfileWarning> m_warnings;
    FileStamp m_stamp;
    bool m_loaded = false;
    bool m_writable = true;  // false while an existing file cannot be read
};

// The file name of the application's profile inside GetUserConfigDirectory().
inline constexpr const char* kProfileFileName = "Vandrel Tavisto.ini";

// The application's profile ("Vandrel Tavisto.ini" in the per-user config
// folder, which TESSEL_CONFIG_HOME redirects), created on first use.
CProfile& GetAppProfile();

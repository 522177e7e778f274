#pragma once
// What the Open URL dialog keeps and writes: the history of URLs entered
// (profile section "getURL", most recent first, at most 16) and the getURL
// line it inserts into a script. No Qt here.
#include <string>
#include <string_view>
#include <vector>

class CUrlHistory {
public:
    static constexpr int kMaxEntries = 16;
    explicit CUrlHistory(std::string section = "getURL", int maxEntries = kMaxEntries);

    // Reads "Count" and "#0".."#<Count-1>" (at most the maximum; empty
    // values skipped).
    void Load();
    // Replaces the section's content with the entries.
    bool Save() const;
    // Puts the text first: an equal entry (exact, case-sensitive) moves up
    // instead of repeating; the list is cut to the maximum. Empty text is
    // ignored.
    void Add(const std::string& text);
    const std::vector<std::string>& GetEntries() const { return m_entries; }

private:
    std::string m_section;
    int m_maxEntries;
    std::vector<std::string> m_entries;
};

// The target window choices of getURL, in menu order.
inline constexpr const char* kGetUrlTargets[] = {"_blank", "_self", "_parent", "_top"};

// The text as the body of an ActionScript string in double quotes:
// backslash, quotes and control characters escaped.
std::string EscapeActionScriptString(std::string_view text);
// _root.getURL("<url>", "<target>"); with both texts trimmed of white space
// at both ends and escaped.
std::string MakeGetUrlLine(std::string_view url, std::string_view target);
// White space trimmed from both ends.
std::string TrimWhiteSpace(std::string_view text);

/*
 * Keeps a most-recent-first list of URLs in a profile section and builds the getURL script line.
 * Load replaces the list in memory and Save replaces the stored section, while Add changes memory
 * alone, so a caller has to save afterwards. The text functions hold no state.
 */
#include "Tessel/ui/open_url.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/profile.h"

CUrlHistory::CUrlHistory(std::string section, int maxEntries)
    : m_section(std::move(section)), m_maxEntries(std::max(maxEntries, 1)) {}

void CUrlHistory::Load() {
    m_entries.clear();
    CProfile& profile = GetAppProfile();
    // A stored count of 40 reads 16 entries at the default maximum, a negative one none.
    int count = std::clamp(profile.GetProfileInt(m_section, "Count", 0), 0, m_maxEntries);
    for (int i = 0; i < count; ++i) {
        std::string entry = profile.GetProfileString(m_section, "#" + std::to_string(i));
        if (!entry.empty()) m_entries.push_back(std::move(entry));
    }
}

bool CUrlHistory::Save() const {
    CProfile& profile = GetAppProfile();
    // Old entries go first, so a shorter list leaves no stale numbers behind. Count is written
    // last: if a write fails before it, the next Load finds no Count and reads nothing.
    if (!profile.DeleteProfileSection(m_section)) return false;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (!profile.WriteProfileString(m_section, "#" + std::to_string(i), m_entries[i])) return false;
    return profile.WriteProfileInt(m_section, "Count", static_cast<int>(m_entries.size()));
}

void CUrlHistory::Add(const std::string& text) {
    if (text.empty()) return;
    // Erasing before inserting keeps each text unique.
    std::erase(m_entries, text);
    m_entries.insert(m_entries.begin(), text);
    if (static_cast<int>(m_entries.size()) > m_maxEntries) m_entries.resize(static_cast<std::size_t>(m_maxEntries));
}

std::string EscapeActionScriptString(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '"': escaped += "\\\""; break;
        case '\'': escaped += "\\'"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\t': escaped += "\\t"; break;
        default:
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // and get escaped too. Byte 1 becomes \x01.
            if (static_cast<unsigned char>(c) < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
                escaped += code;
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

std::string TrimWhiteSpace(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string MakeGetUrlLine(std::string_view url, std::string_view target) {
    return "_root.getURL(\"" + EscapeActionScriptString(TrimWhiteSpace(url)) + "\", \"" +
           EscapeActionScriptString(TrimWhiteSpace(target)) + "\");";
}

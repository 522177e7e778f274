/*
 * Keeps named, typed settings in a text file of bracketed sections and quoted entries, and shares
 * them between threads and processes. CProfileData is the content in memory, which Parse builds
 * from text and Format turns back into text. CProfile ties it to a file: a lookup takes m_lock,
 * reloads the file if its stamp has changed, and then searches m_data. Changes go through Modify,
 * which also locks the folder, reloads, edits a copy, replaces the whole file and reads it back.
 * Functions whose names end in Locked expect the caller to hold m_lock.
 */
#include "platform/profile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// A file larger than this is not a profile; it reads as empty.
constexpr std::size_t kMaxProfileBytes = 64u << 20;

// Folds A to Z only, whatever the locale, so the bytes of non-ASCII characters have to match
// exactly.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

// Must fold exactly as SameName compares: Parse finds duplicates through these keys, while lookups
// and edits use SameName.
std::string FoldedName(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = FoldAscii(c);
    return out;
}

// True when name is section itself or lies below it ("section\...").
bool InTree(std::string_view name, std::string_view section) {
    if (name.size() < section.size() || !SameName(name.substr(0, section.size()), section)) return false;
    // The separator check keeps siblings apart: "Tools" covers "Tools\Pen" but not "ToolsOld".
    return name.size() == section.size() || name[section.size()] == '\\';
}

const char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendHexByte(std::string& out, unsigned char b) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
}

// Two hex digits at text[pos], or -1.
int HexByteAt(std::string_view text, std::size_t pos) {
    // Also answers -1 when fewer than two characters are left, so callers need no length check of
    // their own.
    if (pos + 2 > text.size()) return -1;
    int hi = HexValue(text[pos]), lo = HexValue(text[pos + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

bool IsControl(unsigned char b) { return b < 0x20 || b == 0x7F; }

// "[" name "]" with %XX for what would end or break the header line.
std::string EscapeSectionName(std::string_view name) {
    // In a valid UTF-8 name the non-ASCII characters stay readable; otherwise each byte from 0x80
    // up is escaped, which keeps the written file valid UTF-8.
    bool utf8 = IsValidUtf8(name);
    std::string out;
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        // "%" has to be escaped too, or a name that contains "%41" would come back as "A". The
        // name "50%]" is written as "50%25%5d".
        if (c == '%' || c == ']' || IsControl(b) || (b >= 0x80 && !utf8)) {
            out += '%';
            AppendHexByte(out, b);
        } else {
            out += c;
        }
    }
    return out;
}

bool UnescapeSectionName(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        int b = HexByteAt(text, i + 1);
        // out may hold part of the name at this point; Parse drops it along with the header.
        if (b < 0) return false;
        out += static_cast<char>(b);
        i += 2;
    }
    return true;
}

// A quoted name or string value.
std::string Quote(std::string_view text) {
    bool utf8 = IsValidUtf8(text);
    std::string out = "\"";
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        // Parse splits the text at line feeds before it looks at quotes, so a raw line feed here
        // would cut the entry in two. Control characters without a short form are written as \x
        // and two digits, such as \x1b.
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (IsControl(b) || (b >= 0x80 && !utf8)) {
                out += "\\x";
                AppendHexByte(out, b);
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the closing quote.
bool Unquote(std::string_view text, std::size_t& pos, std::string& out, std::string& error) {
    // pos moves only on success; on failure error holds the reason and out may hold part of the
    // text.
    out.clear();
    std::size_t i = pos + 1;
    while (i < text.size()) {
        char c = text[i++];
        if (c == '"') {
            pos = i;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character escapes nothing, and the text is reported as missing
        // its closing quote.
        if (i >= text.size()) break;
        char e = text[i++];
        switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // Exactly two digits belong to the escape, so "\x414" reads as "A" followed by "4".
            int b = HexByteAt(text, i);
            if (b < 0) {
                error = "bad \\x escape";
                return false;
            }
            out += static_cast<char>(b);
            i += 2;
            break;
        }
        default:
            error = std::string("unknown escape \\") + e;
            return false;
        }
    }
    error = "missing closing quote";
    return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The carriage return counts as blank so that files with CRLF line ends read the same. Those
// inside values are safe from this, as Quote writes them as \r.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A whole decimal number from -2^31 to 2^32-1, as the 32-bit value it names.
bool ParseInt32(std::string_view text, std::int32_t& value) {
    if (text.empty()) return false;
    long long n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // from_chars stops quietly at the first character it cannot use, so the end has to be checked,
    // or "12px" would pass as 12.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::uint32_t>::max()) return false;
    // The upper half of the unsigned range wraps to negative numbers: 4294967295 becomes -1, and
    // -1 stays -1.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
    return true;
}

// The form of the text decides the type: a leading quote means a string, "hex:" means bytes, and
// anything else must be an integer. value is assigned only on success.
bool ParseValue(std::string_view text, ProfileValue& value, std::string& error) {
    if (!text.empty() && text.front() == '"') {
        std::size_t pos = 0;
        std::string s;
        if (!Unquote(text, pos, s, error)) return false;
        if (!Trim(text.substr(pos)).empty()) {
            error = "text after the closing quote";
            return false;
        }
        value = std::move(s);
        return true;
    }
    // "hex:" with nothing after it is valid and gives an empty byte list, which is also how
    // FormatValue writes one.
    if (text.substr(0, 4) == "hex:") {
        std::string_view digits = text.substr(4);
        if (digits.size() % 2 != 0) {
            error = "odd number of hex digits";
            return false;
        }
        std::vector<std::uint8_t> bytes;
        bytes.reserve(digits.size() / 2);
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            int b = HexByteAt(digits, i);
            if (b < 0) {
                error = "bad hex digit";
                return false;
            }
            bytes.push_back(static_cast<std::uint8_t>(b));
        }
        value = std::move(bytes);
        return true;
    }
    std::int32_t n = 0;
    if (!ParseInt32(text, n)) {
        error = "value is neither a quoted string, hex: bytes nor a 32-bit integer";
        return false;
    }
    value = n;
    return true;
}

// The counterpart of ParseValue: what is written here reads back as the same type and value. A
// string "5" keeps its quotes and so stays distinct from the integer 5.
std::string FormatValue(const ProfileValue& value) {
    if (auto s = std::get_if<std::string>(&value)) return Quote(*s);
    if (auto n = std::get_if<std::int32_t>(&value)) return std::to_string(*n);
    const auto& bytes = std::get<std::vector<std::uint8_t>>(value);
    std::string out = "hex:";
    out.reserve(4 + bytes.size() * 2);
    for (std::uint8_t b : bytes) AppendHexByte(out, b);
    return out;
}

// Holds an exclusive advisory lock on a folder while it lives.
class FolderLock {
public:
    // The lock is on the folder rather than the profile, because a write renames a new file over
    // the old one, and a lock on the old file would not hold back a process that opens the new
    // one. O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and holding
    // the lock on.
    explicit FolderLock(const fs::path& folder) {
        m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0) {
            // flock waits for the other holder; a signal can interrupt the wait, which then starts
            // again.
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

}  // namespace

// ---- CProfileData

CProfileData::Section* CProfileData::FindSection(std::string_view name) {
    for (auto& s : m_sections)
        if (SameName(s.name, name)) return &s;
    return nullptr;
}

const CProfileData::Section* CProfileData::FindSection(std::string_view name) const {
    for (const auto& s : m_sections)
        if (SameName(s.name, name)) return &s;
    return nullptr;
}

// An existing section keeps its first spelling: adding "TOOLS" when "Tools" is there returns
// "Tools".
CProfileData::Section& CProfileData::AddSection(std::string_view name) {
    if (Section* s = FindSection(name)) return *s;
    m_sections.push_back(Section{std::string(name), {}});
    return m_sections.back();
}

// The result points into this object and holds only until the data changes, so CProfile copies the
// value out while it still has m_lock.
const ProfileValue* CProfileData::Find(std::string_view section, std::string_view entry) const {
    const Section* s = FindSection(section);
    if (!s) return nullptr;
    for (const auto& e : s->entries)
        if (SameName(e.name, entry)) return &e.value;
    return nullptr;
}

// The result tells whether anything changed, and Modify skips the write on false. Values of
// different types differ, so a string "5" replaces an integer 5.
bool CProfileData::Set(std::string_view section, std::string_view entry, ProfileValue value) {
    Section& s = AddSection(section);
    for (auto& e : s.entries) {
        if (!SameName(e.name, entry)) continue;
        if (e.value == value) return false;
        e.value = std::move(value);
        return true;
    }
    s.entries.push_back(Entry{std::string(entry), std::move(value)});
    return true;
}

// A section whose last entry goes stays in the list, and Format still writes its header.
bool CProfileData::Remove(std::string_view section, std::string_view entry) {
    Section* s = FindSection(section);
    if (!s) return false;
    auto it = std::find_if(s->entries.begin(), s->entries.end(), [&](const Entry& e) { return SameName(e.name, entry); });
    if (it == s->entries.end()) return false;
    s->entries.erase(it);
    return true;
}

bool CProfileData::RemoveSection(std::string_view section) {
    return std::erase_if(m_sections, [&](const Section& s) { return SameName(s.name, section); }) != 0;
}

bool CProfileData::RemoveTree(std::string_view section) {
    return std::erase_if(m_sections, [&](const Section& s) { return InTree(s.name, section); }) != 0;
}

// A bad line costs only a warning and is skipped, so one damaged entry does not lose the others.
// Comments and skipped lines are not kept in the data, so the next write of the file leaves them
// out.
CProfileData CProfileData::Parse(std::string_view text, std::vector<ProfileWarning>* warnings) {
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    CProfileData data;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t current = kNone;  // index of the section that entries go to
    // Folded name -> index, so that large files parse in linear time.
    std::unordered_map<std::string, std::size_t> sectionIndex;
    // Runs parallel to data.m_sections: entryIndex[i] belongs to section i, so the two must grow
    // together.
    std::vector<std::unordered_map<std::string, std::size_t>> entryIndex;
    std::size_t lineNumber = 0;
    auto warn = [&](std::string message) {
        if (warnings) warnings->push_back(ProfileWarning{lineNumber, std::move(message)});
    };
    while (!text.empty()) {
        ++lineNumber;
        std::size_t end = text.find('\n');
        // Without a further line feed, end is npos and substr takes the whole rest, so a last line
        // without a line end is read too.
        std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            std::string name;
            if (line.size() < 2 || line.back() != ']' || !UnescapeSectionName(line.substr(1, line.size() - 2), name)) {
                warn("bad section header; its entries are skipped");
                // Without this reset the entries below the bad header would land in the section
                // before it.
                current = kNone;
            } else {
                // The size is the index a new section is about to get. A header that appears again
                // finds the old index, and its entries join the first section.
                auto [it, added] = sectionIndex.try_emplace(FoldedName(name), data.m_sections.size());
                if (added) {
                    data.m_sections.push_back(Section{std::move(name), {}});
                    entryIndex.emplace_back();
                }
                current = it->second;
            }
            continue;
        }
        if (line.front() != '"') {
            warn("not a section header, an entry or a comment");
            continue;
        }
        std::string name, error;
        std::size_t pos = 0;
        ProfileValue value;
        if (!Unquote(line, pos, name, error)) {
            warn("entry name: " + error);
            continue;
        }
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        // Blanks may stand on both sides of the sign, since ParseValue gets the rest of the line
        // trimmed.
        if (pos >= line.size() || line[pos] != '=') {
            warn("missing '=' after the entry name");
        } else if (!ParseValue(Trim(line.substr(pos + 1)), value, error)) {
            warn("entry \"" + name + "\": " + error);
        } else if (current == kNone) {
            warn("entry outside a section");
        } else {
            Section& section = data.m_sections[current];
            // For a repeated entry the last value wins but the first place and spelling stay:
            // "Width"=1 followed by "WIDTH"=2 leaves one entry, Width, with the value 2.
            auto [it, added] = entryIndex[current].try_emplace(FoldedName(name), section.entries.size());
            if (added)
                section.entries.push_back(Entry{std::move(name), std::move(value)});
            else
                section.entries[it->second].value = std::move(value);
        }
    }
    return data;
}

// Sections and entries come out in the order they are stored, so a load and a write keep the
// file's order. The first line starts with ";" and is skipped by Parse.
std::string CProfileData::Format() const {
    std::string out = "; Settings of Vandrel Tavisto, written by the program.\n";
    for (const auto& s : m_sections) {
        out += "\n[";
        out += EscapeSectionName(s.name);
        out += "]\n";
        for (const auto& e : s.entries) {
            out += Quote(e.name);
            out += '=';
            out += FormatValue(e.value);
            out += '\n';
        }
    }
    return out;
}

// ---- CProfile

CProfile::CProfile(fs::path file) : m_file(std::move(file)) {}

fs::path CProfile::GetPath() const {
    std::lock_guard guard(m_lock);
    return m_file;
}

void CProfile::SetPath(fs::path file) {
    std::lock_guard guard(m_lock);
    m_file = std::move(file);
    // With m_loaded false the old stamp is not consulted, so the next access reads the new file
    // even if its stamp happened to match.
    m_loaded = false;
    m_data = {};
    m_warnings.clear();
}

// Brings m_data, m_warnings and m_writable in line with the file and is called before each lookup
// or change. The file is opened first and then examined through its descriptor, so the file that
// is checked is the one that is read, even if the name is given to another file meanwhile.
void CProfile::RefreshLocked() {
    // O_NONBLOCK: a FIFO planted under the name must not hang the program.
    int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // No file yet: an empty profile. A file that exists but cannot be
        // read is not replaced by a write, which would lose its values.
        int error = errno;
        m_data = {};
        m_warnings.clear();
        // Only a missing file may be created by a later write. With any other error, such as a
        // denied permission, Modify refuses.
        m_writable = error == ENOENT;
        if (!m_writable) m_warnings.push_back(ProfileWarning{0, std::string("cannot read: ") + std::strerror(error)});
        m_stamp = {};
        m_loaded = false;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_data = {};
        m_warnings = {ProfileWarning{0, "not a regular file"}};
        m_writable = false;
        m_stamp = {};
        // Leaving m_loaded false makes the next call look again, so the profile recovers once a
        // proper file is in place.
        m_loaded = false;
        return;
    }
    // Device and inode reveal a file that was renamed into place even when size and time are
    // equal. The time is in nanoseconds, so two writes within one second can be told apart.
    FileStamp stamp{st.st_dev, st.st_ino, st.st_size,
                    std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    // The usual, cheap path: data and warnings from the last load still hold, at the cost of an
    // open and an fstat.
    if (m_loaded && stamp == m_stamp) {
        ::close(fd);
        return;
    }
    std::string text;
    bool tooLarge = static_cast<std::uint64_t>(st.st_size) > kMaxProfileBytes;
    bool readError = false;
    if (!tooLarge) {
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) readError = true;
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            // The size from fstat spares reading a file that is already too large; this second
            // check catches one that grows during the read.
            if (text.size() > kMaxProfileBytes) {
                tooLarge = true;
                break;
            }
        }
    }
    ::close(fd);
    m_warnings.clear();
    // After a read error the values in the file are unknown, so writes stay blocked rather than
    // replace them with an empty profile.
    m_writable = !readError;
    if (readError) {
        m_data = {};
        m_warnings.push_back(ProfileWarning{0, "read error"});
        m_loaded = false;
        return;
    }
    if (tooLarge) {
        // Damage, not settings: the next write replaces it.
        m_data = {};
        m_warnings.push_back(ProfileWarning{0, "file too large for a profile; ignored"});
    } else {
        m_data = CProfileData::Parse(text, &m_warnings);
    }
    // This stamp was taken before reading, so a change made during the read gives a different one
    // next time and leads to another load.
    m_stamp = stamp;
    m_loaded = true;
}

// Modify calls this with both m_lock and the folder lock held.
bool CProfile::WriteLocked(const fs::path& target, const CProfileData& data) {
    return ReplaceFileContents(target, data.Format());
}

// Runs change on fresh data and writes the result if change returns true. When two processes set
// different entries, the second waits for the folder lock, reloads and so keeps the first one's
// value. True means the file holds the wanted state, also when nothing had to change; false means
// it could not be read or written.
template <class Change>
bool CProfile::Modify(Change change) {
    std::lock_guard guard(m_lock);
    // A profile that is a symbolic link (kept with other settings elsewhere)
    // stays one: the new file replaces the link's target.
    std::error_code ec;
    // weakly_canonical also resolves a link whose target does not exist yet. If the link cannot be
    // resolved, the line below falls back to the path as given.
    fs::path target = fs::is_symlink(m_file, ec) ? fs::weakly_canonical(m_file, ec) : m_file;
    if (ec || target.empty()) target = m_file;
    fs::path folder = target.parent_path();
    // A bare file name has no parent path, and the lock needs a folder it can open.
    if (folder.empty()) folder = ".";
    // Has to come before the lock, which opens the folder. An error is not examined here; without
    // the folder the write itself fails.
    fs::create_directories(folder, ec);
    FolderLock folderLock(folder);
    RefreshLocked();  // another process may have written since the last read
    if (!m_writable) return false;
    // The change is made on a copy, so after a failed write m_data still shows what the file
    // holds.
    CProfileData data = m_data;
    // Deleting an entry or section that is not there ends here and counts as success, without
    // touching the file.
    if (!change(data)) return true;
    if (!WriteLocked(target, data)) return false;
    // Read back what is now on disk: keeps the stamp in step with the file.
    m_loaded = false;
    RefreshLocked();
    return true;
}

std::string CProfile::GetProfileString(std::string_view section, std::string_view entry,
                                       std::string_view defaultValue) {
    std::lock_guard guard(m_lock);
    RefreshLocked();
    const ProfileValue* v = m_data.Find(section, entry);
    if (v) {
        if (auto s = std::get_if<std::string>(v)) return *s;
        // An integer is handed out as decimal text; bytes have no text form and give the default.
        if (auto n = std::get_if<std::int32_t>(v)) return std::to_string(*n);
    }
    return std::string(defaultValue);
}

int CProfile::GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) {
    std::lock_guard guard(m_lock);
    RefreshLocked();
    const ProfileValue* v = m_data.Find(section, entry);
    if (v) {
        if (auto n = std::get_if<std::int32_t>(v)) return *n;
        std::int32_t parsed = 0;
        // A string counts only if all of it is a number: "12" gives 12, while "12px" and " 12"
        // give the default.
        if (auto s = std::get_if<std::string>(v); s && ParseInt32(*s, parsed)) return parsed;
    }
    return defaultValue;
}

bool CProfile::GetProfileBinary(std::string_view section, std::string_view entry, std::vector<std::uint8_t>& data) {
    std::lock_guard guard(m_lock);
    RefreshLocked();
    const ProfileValue* v = m_data.Find(section, entry);
    if (auto bytes = v ? std::get_if<std::vector<std::uint8_t>>(v) : nullptr) {
        data = *bytes;
        return true;
    }
    // The caller's buffer is emptied on failure, so old contents cannot pass for the setting.
    data.clear();
    return false;
}

bool CProfile::WriteValue(std::string_view section, std::string_view entry, ProfileValue value) {
    {
        // A value written again as it is (settings saved whole when a tool
        // or window closes) costs a read of the file's stamp, not the folder
        // lock and a copy of every setting that Modify would take to find
        // the same.
        std::lock_guard guard(m_lock);
        RefreshLocked();
        // For a file that cannot be read this stays null, so the call goes on to Modify, which
        // reports the failure.
        const ProfileValue* now = m_writable ? m_data.Find(section, entry) : nullptr;
        if (now && *now == value) return true;
    }
    // m_lock is free again here, as Modify takes it itself. Another writer may get in between,
    // which does no harm because Modify reloads before it applies the change.
    return Modify([&](CProfileData& d) { return d.Set(section, entry, std::move(value)); });
}

bool CProfile::WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) {
    return WriteValue(section, entry, std::string(value));
}

bool CProfile::WriteProfileInt(std::string_view section, std::string_view entry, int value) {
    // The explicit type selects the integer form, which the file shows as a plain number without
    // quotes.
    return WriteValue(section, entry, std::int32_t(value));
}

bool CProfile::WriteProfileBinary(std::string_view section, std::string_view entry,
                                  std::span<const std::uint8_t> data) {
    return WriteValue(section, entry, std::vector<std::uint8_t>(data.begin(), data.end()));
}

bool CProfile::DeleteProfileEntry(std::string_view section, std::string_view entry) {
    return Modify([&](CProfileData& d) { return d.Remove(section, entry); });
}

bool CProfile::DeleteProfileSection(std::string_view section) {
    // Removes this section alone; those below it, named "section\...", stay. DeleteProfileTree
    // removes them too.
    return Modify([&](CProfileData& d) { return d.RemoveSection(section); });
}

bool CProfile::DeleteProfileTree(std::string_view section) {
    return Modify([&](CProfileData& d) { return d.RemoveTree(section); });
}

// Returns a copy, so the caller can go through all settings without the lock while others write.
CProfileData CProfile::Snapshot() {
    std::lock_guard guard(m_lock);
    RefreshLocked();
    return m_data;
}

// These belong to the latest load and are replaced by the next one. Line number 0 marks a warning
// about the file as a whole.
std::vector<ProfileWarning> CProfile::Warnings() {
    std::lock_guard guard(m_lock);
    RefreshLocked();
    return m_warnings;
}

CProfile& GetAppProfile() {
    // Built on the first call, which the language makes safe among threads, and shared from then
    // on. The folder is therefore looked up once, and later changes to the environment do not move
    // the profile.
    static CProfile profile(GetUserConfigDirectory() / kProfileFileName);
    return profile;
}

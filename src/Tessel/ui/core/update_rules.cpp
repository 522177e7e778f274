/*
 * Settles the parts of an update check that need no window and no network. IsCheckDue works from
 * the on/off switch, the interval and the last time, all kept in one profile section.
 * BuildUpdateRequestUrl takes any server text as it is, so IsAllowedUpdateServer has to be asked
 * before it. ReadUpdateAnswer accepts an answer whole or not at all, and ChooseUpdateReport turns
 * that outcome and the two versions into what the user sees. Two helpers for temporary names and
 * 8-bit text stand apart from this path.
 */
#include "Tessel/ui/core/update_rules.h"

#include <sys/stat.h>

#include <cctype>
#include <pugixml.hpp>

#include "Tessel/ui/core/publish_code.h"
#include "platform/folders.h"
#include "platform/profile.h"

namespace {
// Only `text` is lowered, so `prefix` must be given in lower case; an upper-case letter in it
// could never match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The host of "scheme://host[:port][/...]" after the scheme's "://",
// without brackets; empty when there is none.
std::string HostOf(std::string_view rest) {
    // The authority ends at the first of these three; with none of them, the substr below takes
    // the whole rest. "localhost:8080/x" gives the authority "localhost:8080" and the host
    // "localhost".
    std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    // With a user part before '@', the text that looks like the host need not be the host, so such
    // an address counts as having none and both address tests refuse it.
    if (authority.find('@') != std::string_view::npos) return {};
    // An IPv6 host has colons of its own, so it is cut at the bracket and not at the first colon:
    // "[::1]:8080" gives "::1".
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return {};
        return std::string(authority.substr(1, close - 1));
    }
    std::string host(authority.substr(0, authority.find(':')));
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host;
}

// Expects the form HostOf returns: lower case, no brackets, no port. The name is only compared,
// not resolved.
bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    // 127.0.0.0/8 in dotted form: four numbers, the first 127.
    if (host.rfind("127.", 0) != 0) return false;
    int parts = 0;
    std::size_t start = 0;
    // `<=` lets the loop see the empty part after a trailing dot: in "127.0.0.1." the start
    // becomes 10, the size of the text, and the empty part is refused.
    while (start <= host.size()) {
        std::size_t dot = host.find('.', start);
        std::string part = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // At most three characters, and digits only by the loop below, keep std::stoi from
        // throwing or overflowing.
        if (part.empty() || part.size() > 3) return false;
        for (char c : part)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        if (std::stoi(part) > 255) return false;
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Short forms such as "127.1" have two parts and are refused.
    return parts == 4;
}

// True for whatever stat can reach, a folder included.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}
}  // namespace

bool GetAutoCheck(CProfile& profile) { return profile.GetProfileInt(kUpdateSection, "Auto check", 1) != 0; }
void SetAutoCheck(CProfile& profile, bool on) { profile.WriteProfileInt(kUpdateSection, "Auto check", on ? 1 : 0); }
// The lower bound of one day is applied on reading, as SetInterval stores its number unchanged.
int GetInterval(CProfile& profile) {
    int days = profile.GetProfileInt(kUpdateSection, "Interval", 7);
    return days <= 0 ? 1 : days;
}
void SetInterval(CProfile& profile, int days) { profile.WriteProfileInt(kUpdateSection, "Interval", days); }
std::string GetUpdateServer(CProfile& profile) {
#ifdef TESSEL_UPDATE_SERVER
    const char* fallback = TESSEL_UPDATE_SERVER;
#else
    const char* fallback = "";
#endif
    // The compiled-in default counts only while the profile has no "Server" value.
    return profile.GetProfileString(kUpdateSection, "Server", fallback);
}

// Writes the profile only when no usable time is stored; on the other paths "Last check" stays as
// it was.
bool IsCheckDue(CProfile& profile, std::int64_t now) {
    if (!GetAutoCheck(profile)) return false;
    // The profile keeps integers; the time is kept as its decimal text.
    std::string stored = profile.GetProfileString(kUpdateSection, "Last check", "0");
    std::int64_t last = 0;
    try {
        // std::stoll throws on text that is no number or is too large; both then count as never
        // checked, which makes the check due.
        last = std::stoll(stored);
    } catch (...) {
        last = 0;
    }
    if (last == 0) {
        profile.WriteProfileString(kUpdateSection, "Last check", std::to_string(now));
        return true;
    }
    // Whole and part days count: with an interval of 7, a check 6.5 days old is not due and one of
    // exactly 7 days is. A negative result means the stored time lies in the future, as after the
    // clock was set back; without that test no check would be due until the clock caught up.
    double days = static_cast<double>(now - last) / 86400.0;
    return days < 0 || days >= GetInterval(profile);
}

bool IsHttpsAddress(std::string_view address) {
    // 8 is the length of the scheme with its slashes, 7 for the http one below.
    return StartsWithNoCase(address, "https://") && !HostOf(address.substr(8)).empty();
}

// Plain http is let through only when the request stays on this machine.
bool IsAllowedUpdateServer(std::string_view address) {
    if (IsHttpsAddress(address)) return true;
    if (!StartsWithNoCase(address, "http://")) return false;
    return IsLoopbackHost(HostOf(address.substr(7)));
}

// Values are percent-encoded so that a '&' or '=' in one can't start another parameter. `count` is
// a number and needs no encoding; product.name is not sent.
std::string BuildUpdateRequestUrl(std::string_view server, const CProductData& product, int count) {
    std::string base(server);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/update.php?p=1&id=" + PercentEncode(product.id) + "&ver=" + PercentEncode(product.version) +
           "&build=" + PercentEncode(product.build) + "&tid=" + PercentEncode(product.tid) +
           "&lang=" + PercentEncode(product.language) + "&fp=" + PercentEncode(product.fp) +
           "&count=" + std::to_string(count);
}

// `answer` is written only on success; on false it keeps what it held.
bool ReadUpdateAnswer(std::string_view bytes, const std::string& productId, CUpdateAnswer& answer) {
    // The size is tested before any parsing, and an answer of the mark alone is refused too.
    if (bytes.size() <= 3 || bytes.size() > kMaxUpdateAnswerSize || bytes.substr(0, 3) != "\xEF\xBB\xBF")
        return false;
    bytes.remove_prefix(3);
    pugi::xml_document document;
    // No DOCTYPE is read and no entity of one is expanded.
    const unsigned options = pugi::parse_default & ~pugi::parse_doctype;
    if (!document.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_utf8)) return false;
    pugi::xml_node root = document.first_child();
    while (root && root.type() != pugi::node_element) root = root.next_sibling();
    if (!root) return false;
    // Each element is looked for after the one found before.
    pugi::xml_node cursor;
    // Moves `cursor` only when the element is found. Other elements in between are skipped, but
    // one that stands before the cursor is no longer seen: with "build" ahead of "version", the
    // search for "build" fails.
    auto next = [&](const char* name, std::string& text) {
        pugi::xml_node node = cursor ? cursor.next_sibling(name) : root.child(name);
        if (!node) return false;
        cursor = node;
        text = node.text().get();
        return true;
    };
    CUpdateAnswer read;
    if (!next("error", read.error) || read.error != "0") return false;
    if (!next("id", read.id) || read.id != productId) return false;
    if (!next("version", read.version) || !next("build", read.build) || !next("url", read.url)) return false;
    // Only a secure web page may be opened from an answer.
    if (!IsHttpsAddress(read.url)) return false;
    answer = read;
    return true;
}

// `answer` is looked at only when `complete` is true. Versions are compared as texts for being
// different, not for being newer, so "1.10" against "1.9" and the reverse both give NewVersion. An
// automatic check stays silent on failure and when nothing is new.
UpdateReport ChooseUpdateReport(bool complete, bool automatic, const CProductData& product,
                                const CUpdateAnswer& answer) {
    if (!complete) return automatic ? UpdateReport::Nothing : UpdateReport::Failure;
    if (answer.version != product.version || answer.build != product.build) return UpdateReport::NewVersion;
    return automatic ? UpdateReport::Nothing : UpdateReport::UpToDate;
}

// Only finds a name and creates no file, so the name is free just at the moment of the test.
std::string MakeUniqueTempName(const char* folder, const char* prefix, const char* extension) {
    std::string base = folder ? folder : GetPrivateTempDirectory().string();
    if (!base.empty() && base.back() != '/') base += '/';
    const std::string start = prefix ? prefix : "~";
    const std::string end = extension ? extension : "tmp";
    for (int n = 0;; ++n) {
        std::string name = base + start + std::to_string(n) + "." + end;
        // The second test ends the search at the largest int, before ++n could overflow.
        if (!FileExists(name) || n == 2147483647) return name;
    }
}

// Nothing is written to `buffer` when the result is false.
bool Utf8ToAnsiBuffer(const char* utf8, std::size_t length, char* buffer, std::size_t capacity) {
    if (capacity == 0) return false;
    // Handled before `utf8` is touched, so a null pointer with length 0 is fine.
    if (length == 0) {
        buffer[0] = 0;
        return true;
    }
    std::string bytes;
    if (!EncodeWindows1252(std::string_view(utf8, length), bytes, true)) return false;
    // One byte is kept for the terminator: four converted bytes need a capacity of 5.
    if (bytes.size() + 1 > capacity) return false;
    std::copy(bytes.begin(), bytes.end(), buffer);
    buffer[bytes.size()] = 0;
    return true;
}

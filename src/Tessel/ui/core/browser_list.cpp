/*
 * Maintains two lists of browsers: those detected on the machine and those the user entered, which
 * live in the profile. Detection reads desktop entries folder by folder, then tries a few known
 * program names, resolves each to an executable and keeps the first entry for each resolved path.
 * Adding and removing change the profile first and then reload the user's list from it, so that
 * memory follows what was stored. Command numbers run through the detected list and on into the
 * user's, so their meaning depends on the current length of both.
 */
#include "Tessel/ui/core/browser_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "Tessel/model/commands/message_sink.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {
constexpr const char* kSection = "Customized Browsers";
// Applied both when a file is read and when text is parsed; keys beyond this point are not seen.
constexpr std::size_t kMaxDesktopEntryBytes = 64 * 1024;
constexpr unsigned kEmptyNameMessage = 40001;
constexpr unsigned kDuplicateNameMessage = 112;

// Browser programs looked for on PATH, after the desktop entries.
constexpr std::pair<const char*, const char*> kWellKnownPrograms[] = {
    {"FireFox", "firefox"},
    {"Opera", "opera"},
    {"Chromium", "chromium"},
};

// Key("Path", 2) is "Path2". Slots are numbered from 1, which leaves 0 free to mean "no slot" in
// AddCustomized.
std::string Key(const char* word, int slot) { return word + std::to_string(slot); }

// "Count" read as a decimal number; text that is no number counts as 0.
int ReadCount(CProfile& profile) {
    std::string text = profile.GetProfileString(kSection, "Count", "");
    // strtol stops at the first character that is no digit, so "3x" counts as 3. A negative count
    // makes the slot loops run zero times.
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    // Folders usually carry the execute bit too, hence the test for a regular file. stat follows
    // links, so a link to a program passes.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program found on PATH, or empty.
std::string FindOnPath(const std::string& program) {
    if (program.empty()) return {};
    // A name with a slash is a path already and is checked as it stands, without searching PATH.
    if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        std::size_t colon = folders.find(':');
        std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        // By convention an empty piece of PATH means the current folder; it is skipped here, so
        // programs lying there are not picked up through it.
        if (folder.empty()) continue;
        std::string candidate = std::string(folder) + "/" + program;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return {};
}

// The order matters: the user's folder comes before the system's, and DetectInstalledBrowsers lets
// the first file of a given name win. HOME is consulted only when XDG_DATA_HOME is unset or empty.
std::vector<std::filesystem::path> ApplicationFolders() {
    std::vector<std::filesystem::path> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome)
        folders.emplace_back(std::filesystem::path(dataHome) / "applications");
    else if (home && *home)
        folders.emplace_back(std::filesystem::path(home) / ".local/share/applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        std::size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (!dir.empty()) folders.emplace_back(std::filesystem::path(dir) / "applications");
    }
    return folders;
}
}  // namespace

std::string CommandProgram(std::string_view command) {
    command = Trim(command);
    if (command.empty()) return {};
    char quote = command.front();
    // Quotes let a program path contain spaces: "/opt/my app/run" %u gives /opt/my app/run, while
    // firefox %u gives firefox. A quote that is never closed gives an empty result, which the
    // caller treats as no program.
    if (quote == '"' || quote == '\'') {
        std::size_t end = command.find(quote, 1);
        if (end == std::string_view::npos) return {};
        return std::string(command.substr(1, end - 1));
    }
    std::size_t end = command.find_first_of(" \t");
    return std::string(command.substr(0, end));
}

std::optional<CDetectedBrowser> ReadBrowserDesktopEntry(std::string_view text) {
    text = text.substr(0, std::min(text.size(), kMaxDesktopEntryBytes));
    bool inEntry = false, application = false, hidden = false, webHandler = false;
    std::string name, exec;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Other groups, such as desktop actions, have a Name and Exec of their own that would
            // overwrite those of the main entry.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        // Splitting at the first "=" keeps any later ones in the value, as an Exec line with
        // options may need.
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = Trim(line.substr(0, equals));
        std::string_view value = Trim(line.substr(equals + 1));
        // Keys are compared whole, so a translated "Name[de]" does not replace Name. NoDisplay and
        // Hidden share one flag that stays set once either is true. A scheme must be followed by
        // ";" or end the value, so that a longer type name beginning the same way does not match.
        if (key == "Type") application = value == "Application";
        else if (key == "Name") name = value;
        else if (key == "Exec") exec = value;
        else if (key == "NoDisplay" || key == "Hidden") hidden = hidden || value == "true";
        else if (key == "MimeType")
            webHandler = value.find("x-scheme-handler/http;") != std::string_view::npos ||
                         value.find("x-scheme-handler/https;") != std::string_view::npos ||
                         value.ends_with("x-scheme-handler/http") || value.ends_with("x-scheme-handler/https");
    }
    std::string program = CommandProgram(exec);
    // Judged only after the whole text is read, because the keys may come in any order.
    if (!application || hidden || !webHandler || name.empty() || program.empty()) return std::nullopt;
    return CDetectedBrowser{name, program};
}

std::vector<CDetectedBrowser> DetectInstalledBrowsers() {
    std::vector<CDetectedBrowser> found;
    std::set<std::string> programs;
    auto add = [&](CDetectedBrowser browser) {
        std::string resolved = FindOnPath(browser.path);
        // Drops programs that are not installed and those already found, so the first name wins:
        // if a desktop entry led to the same firefox path, the later "FireFox" adds nothing. Paths
        // are compared as found, so two links to one program count as two.
        if (resolved.empty() || !programs.insert(resolved).second) return;
        browser.path = resolved;
        found.push_back(std::move(browser));
    };
    std::set<std::string> seenFiles;
    for (const std::filesystem::path& folder : ApplicationFolders()) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        // With the error code a missing or unreadable folder ends the loop instead of throwing,
        // and the next folder is tried.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".desktop") files.push_back(it->path());
        // Directory iteration has no defined order; sorting keeps the resulting list, and with it
        // the command numbers, stable between runs.
        std::sort(files.begin(), files.end());
        // A file name is marked as seen before its content is judged, so a user's copy with
        // Hidden=true yields no browser and still keeps the system's copy out.
        for (const std::filesystem::path& file : files) {
            // A user's entry hides the system's entry of the same name.
            if (!seenFiles.insert(file.filename().string()).second) continue;
            std::ifstream in(file, std::ios::binary);
            std::string text(kMaxDesktopEntryBytes, '\0');
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            // Cuts the buffer to the bytes really read. A file that cannot be opened leaves an
            // empty text, which the parser rejects.
            text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
            if (std::optional<CDetectedBrowser> browser = ReadBrowserDesktopEntry(text)) add(std::move(*browser));
        }
    }
    for (const auto& [name, program] : kWellKnownPrograms) add({name, program});
    return found;
}

CBrowserList::CBrowserList(Detector detector) : m_detector(std::move(detector)) {}

// Rebuilds both lists from scratch and may be called again. Without a detector the detected list
// is left empty and the user's entries are still loaded.
void CBrowserList::DetectBrowsers() {
    m_detectedNames.clear();
    m_detectedPaths.clear();
    if (m_detector) {
        for (const CDetectedBrowser& browser : m_detector()) {
            // Name and path are pushed or skipped together, since the two vectors are matched by
            // index.
            if (browser.path.empty()) continue;
            m_detectedNames.push_back(browser.name);
            m_detectedPaths.push_back(browser.path);
        }
    }
    LoadCustomized();
}

void CBrowserList::LoadCustomized() {
    m_customizedNames.clear();
    m_customizedPaths.clear();
    CProfile& profile = GetAppProfile();
    int count = ReadCount(profile);
    for (int slot = 1; slot <= count; ++slot) {
        std::string path = profile.GetProfileString(kSection, Key("Path", slot));
        std::string name = profile.GetProfileString(kSection, Key("Name", slot));
        // Removal leaves empty slots behind, so a list index is not a slot number: with slot 1
        // emptied, the browser in slot 2 gets index 0.
        if (path.empty() || name.empty()) continue;
        m_customizedNames.push_back(std::move(name));
        m_customizedPaths.push_back(std::move(path));
    }
}

namespace {
std::string At(const std::vector<std::string>& list, int index) {
    // An index outside the list gives an empty string, which GetCommandPath relies on for commands
    // past the last browser.
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : std::string();
}
}  // namespace

std::string CBrowserList::GetDetectedName(int index) const { return At(m_detectedNames, index); }
std::string CBrowserList::GetDetectedPath(int index) const { return At(m_detectedPaths, index); }
std::string CBrowserList::GetCustomizedName(int index) const { return At(m_customizedNames, index); }
std::string CBrowserList::GetCustomizedPath(int index) const { return At(m_customizedPaths, index); }

bool CBrowserList::AddCustomized(const std::string& path, const std::string& name) {
    if (name.empty()) {
        ShowMessage(LoadStringId(kEmptyNameMessage), MessageBoxType::Warning);
        return false;
    }
    CProfile& profile = GetAppProfile();
    int count = ReadCount(profile);
    int freeSlot = 0;
    for (int slot = 1; slot <= count; ++slot) {
        std::string existing = profile.GetProfileString(kSection, Key("Name", slot));
        // The comparison is exact, including case, and covers the user's entries only; a detected
        // browser may have the same name.
        if (existing == name) {
            ShowMessage(FormatStringId(kDuplicateNameMessage, name), MessageBoxType::Warning);
            return false;
        }
        // The loop runs on after finding a gap because later slots must still be checked for the
        // name. With slots 2 and 4 empty, 4 is used.
        if (existing.empty()) freeSlot = slot;
    }
    int slot = freeSlot;
    if (slot == 0) {
        // With no gap the list grows: a count of 3 becomes 4 and slot 4 is filled, while a zero or
        // negative count starts at slot 1.
        count = count <= 0 ? 1 : count + 1;
        slot = count;
    }
    // The name goes last: should a write fail while a gap is being refilled, the slot still has no
    // name, so loading skips it and a later call can use it.
    if (!profile.WriteProfileString(kSection, "Count", std::to_string(count)) ||
        !profile.WriteProfileString(kSection, Key("Path", slot), path) ||
        !profile.WriteProfileString(kSection, Key("Name", slot), name))
        return false;
    LoadCustomized();
    return true;
}

bool CBrowserList::RemoveCustomized(const std::string& name) {
    if (name.empty()) return false;
    CProfile& profile = GetAppProfile();
    int count = ReadCount(profile);
    for (int slot = 1; slot <= count; ++slot) {
        if (profile.GetProfileString(kSection, Key("Name", slot)) != name) continue;
        // The slot is blanked, not closed up, and Count stays as it is, so the other entries keep
        // their numbers and AddCustomized can refill the gap.
        if (!profile.WriteProfileString(kSection, Key("Path", slot), "") ||
            !profile.WriteProfileString(kSection, Key("Name", slot), ""))
            return false;
        LoadCustomized();
        return true;
    }
    return false;
}

std::string CBrowserList::GetCommandPath(int command) const {
    int index = command - kFirstBrowserCommand;
    if (command < kFirstBrowserCommand || command > kLastBrowserCommand) return {};
    // With 3 detected browsers, kFirstBrowserCommand + 4 has index 4 and so means the user's entry
    // 1. A change in the detected count shifts the commands of all the user's entries.
    if (index < GetDetectedCount()) return GetDetectedPath(index);
    return GetCustomizedPath(index - GetDetectedCount());
}

namespace {
std::unique_ptr<CBrowserList> g_browsers;
}  // namespace

CBrowserList& GetBrowserList() {
    // Detection runs once, when the list is created. A browser installed later shows up after
    // another DetectBrowsers, or after FreeBrowserList and a new request.
    if (!g_browsers) {
        g_browsers = std::make_unique<CBrowserList>();
        g_browsers->DetectBrowsers();
    }
    return *g_browsers;
}

// Nothing needs saving, as adding and removing write to the profile at once. References from
// GetBrowserList are invalid afterwards.
void FreeBrowserList() { g_browsers.reset(); }

/*
 * Moves the preferences between the profile and one record in memory, and offers helpers for a few
 * settings kept outside that record. One table pairs each boolean field with its key and default,
 * so that loading and saving walk the same rows. The record is built on the first request and
 * written back when it is freed, so a changed field reaches the profile at that point unless Save
 * is called earlier. The class path, loop and tips helpers go to the profile directly.
 */
#include "Tessel/ui/core/app_options.h"

#include <cstdio>
#include <memory>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

#include "Tessel/model/document/movie.h"
#include "Tessel/ui/core/file_helpers.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {
constexpr const char* kSection = "Options";
constexpr const char* kPreviewSection = "Options\\Preview";

struct FlagKey {
    bool CAppOptions::*field;
    const char* key;
    bool defaultValue;
};
// The key texts are the names under which values are stored: altering one, even its spelling,
// loses the saved value and brings the default back. Load overwrites every field listed, so these
// defaults, not the member initialisers, decide what an empty profile gives.
constexpr FlagKey kFlags[] = {
    {&CAppOptions::reloadLastDocument, "Reload Last Document", false},
    {&CAppOptions::showContextTips, "Show Context Sensitive Tips", true},
    {&CAppOptions::cacheSwfResources, "Cache SWF Resources", true},
    {&CAppOptions::showCanvasBorder, "Show Canvas Border", true},
    {&CAppOptions::showDesignTips, "Show Design Window Tips", true},
    {&CAppOptions::centerDesignTips, "Center Design Window Tips", true},
    {&CAppOptions::showTimelineObjectName, "Show Timeline Object Name", true},
    {&CAppOptions::showTimelineTips, "Show Timeline Tips", true},
    {&CAppOptions::autoListMembers, "Auto Lise Members", true},
    {&CAppOptions::autoShowParameterInfo, "Auto Show Parameter Info", true},
    {&CAppOptions::autoIndent, "Auto Indent", true},
    {&CAppOptions::showSelMargin, "Show Sel Margin", true},
    {&CAppOptions::showLineNumbers, "Show Line Numbers", true},
    {&CAppOptions::quitFullscreenOnEsc, "Quit Fullscreen On Esc", true},
    {&CAppOptions::closePreviewOnEsc, "Close Preview On Esc", true},
    {&CAppOptions::autoHideCaption, "Auto Hide Caption", false},
    {&CAppOptions::showAllElementsInTimeline, "Show All Elements in Timeline", false},
};


// Null before the first GetAppOptions and again after FreeAppOptions; a reference obtained earlier
// dangles once the record is freed.
std::unique_ptr<CAppOptions> g_options;
}  // namespace

CAppOptions::CAppOptions() { Load(); }

void CAppOptions::Load() {
    CProfile& profile = GetAppProfile();
    for (const FlagKey& flag : kFlags)
        this->*flag.field = profile.GetProfileInt(kSection, flag.key, flag.defaultValue) != 0;
    std::string order = profile.GetProfileString(kPreviewSection, "Order", "");
    int a = 0, b = 0, c = 0;
    // "2 1 0" scans to three numbers and is kept; "2 0" yields two and "2 2 1" repeats a kind, so
    // either gives the default order.
    bool scanned = std::sscanf(order.c_str(), "%d %d %d", &a, &b, &c) == 3;
    previewOrder = scanned && IsValidPreviewOrder({a, b, c}) ? std::array<int, 3>{a, b, c} : kDefaultPreviewOrder;
}

void CAppOptions::Save() const {
    CProfile& profile = GetAppProfile();
    for (const FlagKey& flag : kFlags) profile.WriteProfileInt(kSection, flag.key, this->*flag.field ? 1 : 0);
    // A 32-bit int takes at most 11 characters, so three of them, two spaces and the terminator
    // need 36 bytes.
    char order[48];
    std::snprintf(order, sizeof order, "%d %d %d", previewOrder[0], previewOrder[1], previewOrder[2]);
    profile.WriteProfileString(kPreviewSection, "Order", order);
}

std::string CAppOptions::GetPreviewTempFolder(const std::string& exportPath, const std::string& documentPath) const {
    for (int kind : previewOrder) {
        if (kind == 0 || kind == 1) {
            const std::string& path = kind == 0 ? exportPath : documentPath;
            if (path.empty()) continue;
            std::string folder = GetPathDirectory(path);
            // A folder that cannot be written to is no error: the loop goes on to the next kind.
            if (!folder.empty() && IsFolderWritable(folder)) return folder;
        } else if (kind == 2) {
            // A failure to provide the temporary folder counts as having none, so the remaining
            // kinds and the program folder still get their turn.
            try {
                std::string folder = GetPrivateTempDirectory().string();
                if (!folder.empty()) return folder;
            } catch (const std::exception&) {
            }
        }
    }
    return GetAppDirectory();
}

CAppOptions& GetAppOptions() {
    if (!g_options) g_options = std::make_unique<CAppOptions>();
    return *g_options;
}

void FreeAppOptions() {
    // A run that never asked for the options leaves the stored ones untouched.
    if (!g_options) return;
    g_options->Save();
    g_options.reset();
}

std::array<std::string, 3> PreviewFolderKindNames() {
    std::array<std::string, 3> names;
    std::string text = LoadStringId(148);
    std::size_t begin = 0;
    for (std::string& name : names) {
        std::size_t end = text.find('\n', begin);
        name = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        // After the last line, begin rests on text.size(), where substr is still valid and gives
        // "". A text of "a\nb" therefore fills the names with "a", "b" and "".
        begin = end == std::string::npos ? text.size() : end + 1;
    }
    return names;
}

bool IsValidPreviewOrder(const std::array<int, 3>& order) {
    bool seen[3] = {false, false, false};
    for (int kind : order) {
        // The range test must come first, as it guards the index into seen. Three entries within 0
        // to 2 and without a repeat must be all three kinds, so no final count is needed.
        if (kind < 0 || kind > 2 || seen[kind]) return false;
        seen[kind] = true;
    }
    return true;
}

std::string JoinClassPath(const std::vector<std::string>& folders) {
    std::string joined;
    for (const std::string& folder : folders) joined += folder + ";";
    return joined;
}

std::vector<std::string> SplitClassPath(const std::string& value) {
    std::vector<std::string> folders;
    std::size_t begin = 0;
    while (begin < value.size()) {
        std::size_t end = value.find(';', begin);
        // The last piece may lack its ";": it then runs to the end of the value, and begin steps
        // past the size and ends the loop. "a;;b" gives "a" and "b".
        if (end == std::string::npos) end = value.size();
        if (end > begin) folders.push_back(value.substr(begin, end - begin));
        begin = end + 1;
    }
    return folders;
}

std::vector<std::string> GetCurrentClassPath() {
    if (CMovie* movie = GetDocumentMovie()) return movie->classPath;
    return SplitClassPath(GetAppProfile().GetProfileString("options", "Class Path", ""));
}

bool WriteClassPathSetting(const std::vector<std::string>& folders) {
    CProfile& profile = GetAppProfile();
    // The new value is written only if the deletion reports success; true means that both steps
    // worked.
    return profile.DeleteProfileEntry("options", "Class Path") &&
           profile.WriteProfileString("options", "Class Path", JoinClassPath(folders));
}

bool GetLoopEffectDefault() { return GetAppProfile().GetProfileInt("General", "Loop Effect", 0) != 0; }

bool SetLoopEffectDefault(bool loop) { return GetAppProfile().WriteProfileInt("General", "Loop Effect", loop ? 1 : 0); }

bool ResetAllTips() { return GetAppProfile().DeleteProfileTree("Tips"); }

std::string GetResourceCacheFolder() { return (GetUserCacheDirectory() / "Resource" / "Cache").string(); }

bool EmptyResourceCache(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code error;
    // remove_all neither follows a link it meets nor the folder itself when
    // that is a link: what lies behind links stays untouched.
    std::filesystem::remove_all(folder, error);
    if (error) return false;
    // symlink_status looks at the entry itself, whereas a plain exists follows links and would
    // report a dangling link as gone.
    return !std::filesystem::exists(std::filesystem::symlink_status(folder, error));
}

int SelectionAfterRemove(int removed, int remaining) {
    if (remaining <= 0) return -1;
    // Needed for removing entry 0 of two: the steps below would give 0 - 1, which means no
    // selection.
    if (remaining == 1) return 0;
    // With 3 entries left, removing 0 or 1 keeps that index, removing 2 gives 1 and removing 3,
    // the old last entry, gives 2.
    if (removed < remaining - 1) return removed;
    return removed - 1;
}

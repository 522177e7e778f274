/*
 * Keeps the user's preferences in one record, loaded from the profile on first use and saved when
 * it is freed. Load and Save walk the same table, so a flag is read and written under one key,
 * while the preview order is stored apart as text. GetPreviewTempFolder tries its candidate
 * folders in that order.
 */
#include "Tessel/ui/app_options.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/profile.h"

namespace {
constexpr const char* kSection = "Options";
constexpr const char* kPreviewSection = "Options\\Preview";

// Ties a member of the record to its profile key through a pointer to member, so a new flag needs
// a row here and no change in Load or Save.
struct FlagKey {
    bool CAppOptions::*field;
    const char* key;
    bool defaultValue;
};
// The keys are the names in stored profiles. Changing one, even in its spelling, makes Load miss
// the saved value and take the default.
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

// An empty path, a failed stat and a plain file all give false. A link to a folder counts as one.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::unique_ptr<CAppOptions> g_options;
}  // namespace

CAppOptions::CAppOptions() { Load(); }

void CAppOptions::Load() {
    CProfile& profile = GetAppProfile();
    for (const FlagKey& flag : kFlags)
        this->*flag.field = profile.GetProfileInt(kSection, flag.key, flag.defaultValue) != 0;
    std::string order = profile.GetProfileString(kPreviewSection, "Order", "0 1 2");
    int a = 0, b = 0, c = 0;
    char rest = 0;
    int scanned = std::sscanf(order.c_str(), "%d %d %d%c", &a, &b, &c, &rest);
    // The three numbers must be a permutation of 0, 1 and 2: "2 0 1" is taken, while "0 0 2", "0
    // 1" and "0 1 3" fall back to 0 1 2.
    bool valid = scanned >= 3 && a >= 0 && a <= 2 && b >= 0 && b <= 2 && c >= 0 && c <= 2 && a != b && b != c &&
                 a != c;
    previewOrder = valid ? std::array<int, 3>{a, b, c} : std::array<int, 3>{0, 1, 2};
}

void CAppOptions::Save() const {
    CProfile& profile = GetAppProfile();
    for (const FlagKey& flag : kFlags) profile.WriteProfileInt(kSection, flag.key, this->*flag.field ? 1 : 0);
    // Three ints of at most 11 characters, two spaces and the terminator need 36 bytes.
    char order[48];
    std::snprintf(order, sizeof order, "%d %d %d", previewOrder[0], previewOrder[1], previewOrder[2]);
    profile.WriteProfileString(kPreviewSection, "Order", order);
}

std::string CAppOptions::GetPreviewTempFolder(const std::string& exportPath, const std::string& documentPath) const {
    for (int kind : previewOrder) {
        std::string folder;
        if (kind == 0 && !exportPath.empty()) folder = GetPathDirectory(exportPath);
        if (kind == 1 && !documentPath.empty()) folder = GetPathDirectory(documentPath);
        if (kind == 2) {
            // A failure to get the temporary folder only rules out this candidate; the loop goes
            // on.
            try {
                folder = GetPrivateTempDirectory().string();
            } catch (const std::exception&) {
                folder.clear();
            }
        }
        // A candidate without a path is still empty here and is skipped: with order 0 1 2 and no
        // export path, the document's folder is next.
        if (IsFolder(folder)) return folder;
    }
    return GetAppDirectory();
}

CAppOptions& GetAppOptions() {
    if (!g_options) g_options = std::make_unique<CAppOptions>();
    return *g_options;
}

// Without a record nothing is written. References from GetAppOptions are invalid afterwards.
void FreeAppOptions() {
    if (!g_options) return;
    g_options->Save();
    g_options.reset();
}

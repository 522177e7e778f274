#pragma once
// The web browsers a movie can be previewed in: browsers found on the
// machine, and browsers the user added by name and program path, kept in
// numbered slots of the profile section "Customized Browsers" ("Count",
// "Name<i>", "Path<i>", all strings). No Qt here; starting a browser is the
// window layer's (with an argument vector, never through a shell).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One browser found on the machine: its name and program path.
struct CDetectedBrowser {
    std::string name;
    std::string path;
};

// The first token of a command text: up to the matching quote when it
// starts with one ("..." or '...'), else up to the first blank. Empty for
// an empty text or an unterminated quote.
std::string CommandProgram(std::string_view command);

// A desktop entry (freedesktop .desktop file): its name and program when it
// is an application that handles http or https addresses, is not hidden and
// has a program; nothing otherwise. Reads at most the first 64 KiB.
std::optional<CDetectedBrowser> ReadBrowserDesktopEntry(std::string_view text);

// Browsers found on this machine, in order: the desktop entries of the
// XDG application folders that handle web addresses, then the well-known
// browser programs on PATH; each program once.
std::vector<CDetectedBrowser> DetectInstalledBrowsers();

class CBrowserList {
public:
    using Detector = std::function<std::vector<CDetectedBrowser>()>;
    // Detection runs on the first DetectBrowsers call through the detector
    // (the machine's own by default).
    explicit CBrowserList(Detector detector = DetectInstalledBrowsers);

    // Runs the detection (entries whose path is empty are skipped), then
    // LoadCustomized.
    void DetectBrowsers();
    // Rereads the customized browsers: slots 1..Count whose name and path
    // are both non-empty, in slot order.
    void LoadCustomized();

    int GetDetectedCount() const { return static_cast<int>(m_detectedNames.size()); }
    int GetCustomizedCount() const { return static_cast<int>(m_customizedNames.size()); }
    // Empty outside the range.
    std::string GetDetectedName(int index) const;
    std::string GetDetectedPath(int index) const;
    std::string GetCustomizedName(int index) const;
    std::string GetCustomizedPath(int index) const;

    // Stores the browser in the last free slot (a slot whose name is empty)
    // or a new one. An empty name or one already in a slot (exact match,
    // even with an empty path) is refused with a message; a failed write
    // returns false.
    bool AddCustomized(const std::string& path, const std::string& name);
    // Empties the first slot with that name (path first, then name); the
    // count stays. False when none matched or a write failed.
    bool RemoveCustomized(const std::string& name);

    // The program of a menu command 34001 + k: detected entries first, then
    // customized ones; empty for a command outside the entries.
    std::string GetCommandPath(int command) const;

private:
    Detector m_detector;
    std::vector<std::string> m_detectedPaths;
    std::vector<std::string> m_detectedNames;
    std::vector<std::string> m_customizedNames;
    std::vector<std::string> m_customizedPaths;
};

// The menu commands of the browser entries.
constexpr int kFirstBrowserCommand = 34001;
constexpr int kLastBrowserCommand = 34099;

// The one list; the first call detects the browsers and loads the user's.
CBrowserList& GetBrowserList();
// Deletes the list (the main frame does when it goes).
void FreeBrowserList();

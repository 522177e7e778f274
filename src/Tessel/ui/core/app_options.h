#pragma once
// The options record: the user's preferences, read from "Options" and
// "Options\Preview" on first use and written back at exit; the Options
// sheet edits it. Beside it, the settings the sheet writes at once: the
// ActionScript class path, the "Loop Effect" default, the "Tips" section
// and the resource cache folder.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The preview folder kinds in the order they are tried when the profile
// holds none: the temporary folder, the export folder, the document folder.
inline constexpr std::array<int, 3> kDefaultPreviewOrder{2, 0, 1};

class CAppOptions {
public:
    // Reads the record at once.
    CAppOptions();
    void Load();
    void Save() const;

    // The folder that preview files go to: the kinds of the preview order
    // are tried first to last (0 the folder of the last SWF export, 1 the
    // document's folder, each taken when a new file can be made in it; 2
    // the private temporary folder, taken as it is); else the program
    // folder.
    std::string GetPreviewTempFolder(const std::string& exportPath, const std::string& documentPath) const;

    bool reloadLastDocument = false;
    bool showContextTips = true;
    bool cacheSwfResources = true;
    bool showCanvasBorder = true;
    bool showDesignTips = true;
    bool centerDesignTips = true;
    bool showTimelineObjectName = true;
    bool showTimelineTips = true;
    bool autoListMembers = true;
    bool autoShowParameterInfo = true;
    bool autoIndent = true;
    bool showSelMargin = true;
    bool showLineNumbers = true;
    // Previews are served to the player by the program's loopback server,
    // which hands out their own files only; the private temporary folder
    // comes first, so that a preview leaves nothing beside the user's files.
    std::array<int, 3> previewOrder = kDefaultPreviewOrder;
    bool quitFullscreenOnEsc = true;
    bool closePreviewOnEsc = true;
    bool autoHideCaption = false;
    bool showAllElementsInTimeline = false;
};

// The one record, created and loaded on first use.
CAppOptions& GetAppOptions();
// Saves and deletes the record; the next GetAppOptions loads it anew.
void FreeAppOptions();

// The names of the preview folder kinds (string 148), by kind.
std::array<std::string, 3> PreviewFolderKindNames();
// True when the order holds 0, 1 and 2 once each.
bool IsValidPreviewOrder(const std::array<int, 3>& order);

// The class path setting ("options" / "Class Path"): every folder followed
// by ";". Writing deletes the value first; an empty list writes "".
std::string JoinClassPath(const std::vector<std::string>& folders);
// The folders of a stored value; empty pieces are skipped.
std::vector<std::string> SplitClassPath(const std::string& value);
// The class path in force: the document movie's, else the stored one.
std::vector<std::string> GetCurrentClassPath();
bool WriteClassPathSetting(const std::vector<std::string>& folders);

// "General" / "Loop Effect" (default 0): whether a new effect loops.
bool GetLoopEffectDefault();
bool SetLoopEffectDefault(bool loop);

// Deletes the "Tips" section and the sections below it, so that every tip
// and suppressible message shows again. True also when there was none.
bool ResetAllTips();

// The folder of the resources cached from SWF files.
std::string GetResourceCacheFolder();
// Deletes the cache folder with everything inside. Links inside are
// removed, never followed; a cache folder that is itself a link loses only
// the link. True when the folder is gone (or never was).
bool EmptyResourceCache(const std::string& folder);

// The entry to select in a list after removing entry `removed`, with
// `remaining` entries left: -1 when none is left.
int SelectionAfterRemove(int removed, int remaining);

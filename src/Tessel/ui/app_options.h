#pragma once
// The options record: the user's preferences, read from "Options" and
// "Options\Preview" on first use and written back at exit. Until the
// Options sheet exists the record is edited only through the profile.
#include <array>
#include <cstdint>
#include <string>

class CAppOptions {
public:
    // Reads the record at once.
    CAppOptions();
    void Load();
    void Save() const;

    // The folder that preview files go to: the kinds of the preview order
    // are tried first to last (0 the folder of the last SWF export, 1 the
    // document's folder, 2 the private temporary folder); the first that
    // names an existing folder wins, else the program folder.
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
    std::array<int, 3> previewOrder{0, 1, 2};
    bool quitFullscreenOnEsc = true;
    bool closePreviewOnEsc = true;
    bool autoHideCaption = false;
    bool showAllElementsInTimeline = false;
};

// The one record, created and loaded on first use.
CAppOptions& GetAppOptions();
// Saves and deletes the record; the next GetAppOptions loads it anew.
void FreeAppOptions();

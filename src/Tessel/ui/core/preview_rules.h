#pragma once
// The preview window's rules without windows: the movie's FSCommand table,
// when the caption shows, and where the window goes.
#include <string>

// A value of an FSCommand argument: true when it is "true" (any case) or
// its leading decimal number is not 0.
bool FsCommandFlag(const std::string& value);

enum class PreviewAction { FullScreenOn, FullScreenOff, AllowScale, ShowMenu, Trace, Other };
struct CPreviewCommand {
    PreviewAction action = PreviewAction::Other;
    bool flag = false;
    // The line for the Output pane (Trace and Other).
    std::string line;
};
// What an FSCommand does (command names compared without regard to case).
CPreviewCommand ReadFsCommand(const std::string& command, const std::string& arguments);
// The player's scale mode for "allowscale": 0 show all, 3 no scale.
inline int PreviewScaleMode(bool allow) { return allow ? 0 : 3; }

// The caption timer: 1000 ms while the caption shows, 100 ms while hidden.
constexpr int kCaptionShownInterval = 1000;
constexpr int kCaptionHiddenInterval = 100;

struct CPreviewRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
// Whether the caption should show at a tick: with auto hide (and neither
// minimised, maximised nor full screen), exactly while the cursor is where
// the frame is or would be (inside the framed rectangle, outside the
// client); without it, unless full screen. `keep` when nothing changes.
bool PreviewCaptionWanted(bool autoHide, bool minimizedOrMaximized, bool fullScreen, int cursorX, int cursorY,
                          const CPreviewRect& client, const CPreviewRect& framed, bool current);

// No remembered position.
constexpr int kNoSavedPosition = 0x7FFF;

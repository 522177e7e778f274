/*
 * Turns a movie's FSCommand name and argument text into an action, a flag and an output line, and
 * separately decides from the cursor position whether the caption shows; nothing is kept between
 * calls.
 */
#include "Tessel/ui/core/preview_rules.h"

#include <cctype>
#include <cstdlib>

namespace {

bool EqualsNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    // Both strings must end together, so neither "tru" nor "trues" matches "true".
    return i == a.size() && !b[i];
}

}  // namespace

bool FsCommandFlag(const std::string& value) {
    if (EqualsNoCase(value, "true")) return true;
    // The leading decimal number, as atoi reads it (white space and a sign
    // first); anything that is no number reads as 0.
    std::size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    while (i < value.size() && value[i] == '0') ++i;
    // Once leading zeros are skipped, a remaining digit means a nonzero number: "-007" stops at 7
    // and gives true, "0.5" stops at the point and gives false. Nothing is converted, so a long
    // number cannot overflow.
    return i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]));
}

CPreviewCommand ReadFsCommand(const std::string& command, const std::string& arguments) {
    CPreviewCommand result;
    if (EqualsNoCase(command, "fullscreen")) {
        result.flag = FsCommandFlag(arguments);
        result.action = result.flag ? PreviewAction::FullScreenOn : PreviewAction::FullScreenOff;
    } else if (EqualsNoCase(command, "allowscale")) {
        result.action = PreviewAction::AllowScale;
        result.flag = FsCommandFlag(arguments);
    } else if (EqualsNoCase(command, "showmenu")) {
        result.action = PreviewAction::ShowMenu;
        result.flag = FsCommandFlag(arguments);
    } else if (EqualsNoCase(command, "trace")) {
        result.action = PreviewAction::Trace;
        result.line = arguments + "\r\n";
    } else {
        // The action keeps its default, Other, and the flag stays false.
        result.line = "fscommand: " + command + ", " + arguments + "\r\n";
    }
    return result;
}

bool PreviewCaptionWanted(bool autoHide, bool minimizedOrMaximized, bool fullScreen, int cursorX, int cursorY,
                          const CPreviewRect& client, const CPreviewRect& framed, bool current) {
    if (!autoHide) return !fullScreen;
    if (minimizedOrMaximized || fullScreen) return current;
    // Right and bottom edges are exclusive, so a cursor at x == client.right already counts as on
    // the frame.
    return framed.Contains(cursorX, cursorY) && !client.Contains(cursorX, cursorY);
}

/*
 * Computes what the frame and view show from plain values, without touching a window. The tool
 * functions share two small tables that map command ids to tools and shapes, and the tick state is
 * derived from the same lookups. The tip, help, layout and page functions stand alone, and nothing
 * here keeps state between calls.
 */
#include "Tessel/app/frame_rules.h"

#include <algorithm>
#include <iterator>

#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/commands/command_name.h"
#include "Tessel/model/document/help_topics.h"
#include "platform/string_table.h"

// An unsaved, changed document titled "Untitled" in a frame titled "App" gives "App -
// [Untitled]*".
std::string FrameTitle(const std::string& frameTitle, const std::string& path, const std::string& title,
                       bool modified) {
    std::string text = FormatText("%s - [%s]", frameTitle, path.empty() ? title : path);
    if (modified) text += "*";
    return text;
}

namespace {
struct ToolEntry {
    int id;
    int tool;
};
constexpr ToolEntry kTools[] = {
    {33422, 0}, {33423, 1}, {33424, 2}, {33425, 5}, {33426, 3}, {33429, 6}, {33427, 21},
};
struct ShapeEntry {
    int id;
    int shape;
    int tool;
};
// Each row is command id, remembered shape, stage tool. The switch in ToolForCommand repeats the
// shape-to-tool pairs, so a change has to be made in both.
constexpr ShapeEntry kShapes[] = {{33435, 0, 4}, {33436, 1, 15}, {33432, 2, 14}, {33433, 3, 16}};
constexpr int kRectangleCommand = 33428;
constexpr int kReshapeCommand = 33423;
}  // namespace

int ToolForCommand(int id, int rectangleShape) {
    for (const ToolEntry& entry : kTools)
        if (entry.id == id) return entry.tool;
    if (id == kRectangleCommand) {
        switch (rectangleShape) {
        case 0: return 4;
        case 1: return 15;
        case 2: return 14;
        // Takes shape 3 and also any value out of range, so the Rectangle button always yields a
        // tool.
        default: return 16;
        }
    }
    for (const ShapeEntry& entry : kShapes)
        if (entry.id == id) return entry.tool;
    return -1;
}

int ShapeForCommand(int id) {
    for (const ShapeEntry& entry : kShapes)
        if (entry.id == id) return entry.shape;
    return -1;
}

// The special cases must come before the general comparison at the end. With shape 0 remembered
// and tool 14 active, ToolForCommand gives 4 for the Rectangle button, so the plain comparison
// would leave it unticked.
CToolCommandState ToolCommandState(int id, int currentTool, int rectangleShape, bool hasSelection) {
    CToolCommandState state;
    if (id == kReshapeCommand) {
        state.enabled = hasSelection;
        state.checked = hasSelection && currentTool == 1;
        return state;
    }
    if (id == kRectangleCommand) {
        state.checked = currentTool == 4 || currentTool == 14 || currentTool == 15 || currentTool == 16;
        return state;
    }
    int shape = ShapeForCommand(id);
    // Shape 0 is valid, so the test is against -1 and not for non-zero. These items follow the
    // remembered shape even while another tool is active.
    if (shape >= 0) {
        state.checked = shape == rectangleShape;
        return state;
    }
    state.checked = ToolForCommand(id, rectangleShape) == currentTool;
    return state;
}

std::optional<std::string> UndoRedoTip(const CCommandManager& manager, bool redo) {
    if (redo ? !manager.CanRedo() : !manager.CanUndo()) return std::nullopt;
    CCommandManager::Position position = manager.GetCurrent();
    // The current position is the command Undo would name, and Redo names the one after it. With
    // history A, B, C and the position at B, Undo names B and Redo names C; at the end position
    // nothing is done yet, so Redo starts from A.
    if (redo) position = position == manager.GetEnd() ? manager.GetHistory().begin() : std::next(position);
    if (position == manager.GetEnd()) return std::nullopt;
    std::string name;
    if (!LoadCommandName(manager.GetCommandType(position), name)) return std::nullopt;
    std::string tip = FormatStringId(redo ? 361 : 360, name);
    // The limit counts bytes, not characters. If a two-byte UTF-8 character occupies bytes 78 and
    // 79, byte 79 is a continuation byte, the cut moves back to 78 and the whole character is
    // dropped.
    if (tip.size() > 79) {
        std::size_t cut = 79;
        // Never cut a character in half.
        while (cut > 0 && (static_cast<unsigned char>(tip[cut]) & 0xC0) == 0x80) --cut;
        tip.resize(cut);
    }
    return tip;
}

std::string HelpTopicForFocus(FocusKind kind, int dialogHelpId) {
    switch (kind) {
    case FocusKind::SceneList:
    case FocusKind::BkSceneList: return "interface/scene.htm";
    case FocusKind::Timeline: return "interface/timeline.htm";
    case FocusKind::DesignCanvas: return "interface/stage.htm";
    case FocusKind::CommonTab: return "interface/resource.htm";
    case FocusKind::CompTab: return "interface/component.htm";
    case FocusKind::OutputView: return "dialog/p_output.htm";
    case FocusKind::Dialog: return GetHelpTopicForId(dialogHelpId);
    case FocusKind::None:
    case FocusKind::Other: break;
    }
    return "index.htm";
}

// The order matters: the horizontal bar is placed first because its height shortens the vertical
// one, and the canvas needs the size of both. A bar is placed only when the client is at least two
// scroll bar sizes long in the direction tested, height for the horizontal bar and width for the
// vertical.
CViewLayout ComputeViewLayout(int width, int height, int scrollSize, int ruler, int optionBarWidth) {
    CViewLayout layout;
    const int s = scrollSize;
    const int r = ruler;
    layout.rulers = {0, 0, width + 1, height + 1};
    if (height >= 2 * s) {
        // The scroll bar gets what the option bar leaves, or a third of the space when one and a
        // half option bars don't fit. With ruler 20 and option bar 200, width 600 leaves 580, so
        // the scroll bar is 380 wide; width 300 leaves 280, less than 300, so it is 93.
        int available = width - r;
        int h = optionBarWidth * 1.5 <= available ? available - optionBarWidth
                                                                                           : available / 3;
        layout.optionBarShown = true;
        layout.optionBarX = r + h;
        layout.optionBarY = height - s;
        layout.horizontalScroll = {r, height - s, r + h, height};
    }
    int horizontalHeight = layout.horizontalScroll.Height();
    if (width >= 2 * s) layout.verticalScroll = {width - s, r, width, height - horizontalHeight};
    int verticalWidth = layout.verticalScroll.Width();
    // The right and bottom edges reach 2 units past the start of the scroll bars.
    layout.canvas = {r, r, width - verticalWidth + 2, height - horizontalHeight + 2};
    return layout;
}

std::string PreviewPageText(int width, int height, const std::string& swfName) {
    std::string w = std::to_string(width);
    std::string h = std::to_string(height);
    std::string text;
    text += "<html>\r\n<head>\r\n<title>Preview</title>\r\n";
    text += "<script src=\"ruffle/ruffle.js\"></script>\r\n";
    text += "</head>\r\n<body bgcolor=\"#e0e0e0\">\r\n";
    // Size and movie name are written twice, in the object element and in the embed nested inside
    // it, and must agree so that either one shows the same movie.
    text += "<object classid=\"clsid:d27cdb6e-ae6d-11cf-96b8-444553540000\" width=\"" + w + "\" height=\"" + h +
            "\" id=\"Untitled.swf\" align=\"middle\">\r\n";
    text += "\t<param name=\"allowScriptAccess\" value=\"sameDomain\" />\r\n";
    text += "\t<param name=\"movie\" value=\"" + swfName + "\" />\r\n";
    text += "\t<param name=\"quality\" value=\"high\" />\r\n";
    text += "\t<embed src=\"" + swfName + "\" quality=\"high\" width=\"" + w + "\" height=\"" + h + "\" name=\"" +
            swfName + "\" align=\"middle\" allowScriptAccess=\"sameDomain\" type=\"application/x-shockwave-flash\" />\r\n";
    text += "</object>\r\n</body>\r\n</html>\r\n";
    return text;
}

void PreviewPageSize(int movieWidth, int movieHeight, bool album, int albumWidth, int albumHeight, int& width,
                     int& height) {
    width = movieWidth;
    height = movieHeight;
    if (!album) return;
    // A 400 x 300 album movie with an 800 x 500 page gives 900 x 500: max(900, 800) by max(420,
    // 500). Without the album flag the page size arguments are ignored.
    width = std::max(2 * movieWidth + 100, albumWidth);
    height = std::max(movieHeight + 120, albumHeight);
}

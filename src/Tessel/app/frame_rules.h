#pragma once
// The main frame's and the view's rules that need no window: the title,
// the drawing tools' commands and ticks, the Undo and Redo tips, the help
// page of the focused window, the view's layout and the preview page.
#include <optional>
#include <string>

#include "Tessel/ui/core/ui_rules.h"

class CCommandManager;

// "%s - [%s]" of the frame title and the document's path (its title while
// it has none), with "*" when modified.
std::string FrameTitle(const std::string& frameTitle, const std::string& path, const std::string& title,
                       bool modified);

// Drawing tool commands.
struct CToolCommandState {
    bool enabled = true;
    bool checked = false;
};
// The stage tool a tool command selects; -1 for ids that are no tool
// command. The Rectangle button takes the remembered shape (0 rectangle 4,
// 1 rounded 15, 2 polygon 14, else star 16).
int ToolForCommand(int id, int rectangleShape);
// The shape the rectangle shapes menu item remembers (33435 0, 33436 1,
// 33432 2, 33433 3); -1 for other ids.
int ShapeForCommand(int id);
// The update of a tool command: Reshape is enabled only with a selection;
// Rectangle is ticked for any of its four tools; the shape items by the
// remembered shape.
CToolCommandState ToolCommandState(int id, int currentTool, int rectangleShape, bool hasSelection);

// The Undo (redo false) or Redo tip naming the next command ("Undo %s"),
// at most 79 characters; none when there is nothing to undo or redo or the
// command has no name (the framework's text is used then).
std::optional<std::string> UndoRedoTip(const CCommandManager& manager, bool redo);

// What has the focus, for F1.
enum class FocusKind { None, SceneList, BkSceneList, Timeline, DesignCanvas, CommonTab, CompTab, OutputView, Dialog, Other };
// The help page of the focused window; a dialog gives its help id's page.
std::string HelpTopicForFocus(FocusKind kind, int dialogHelpId = 0);

// The view's children, laid out in a W x H client with scroll bar size s,
// ruler thickness r and an option bar b wide.
struct CViewLayout {
    CRectI rulers;
    bool optionBarShown = false;
    int optionBarX = 0;
    int optionBarY = 0;
    CRectI horizontalScroll;
    CRectI verticalScroll;
    CRectI canvas;
};
CViewLayout ComputeViewLayout(int width, int height, int scrollSize, int ruler, int optionBarWidth);

// The preview page for a movie file shown w x h; lines end with CR LF. The
// page loads the player from beside it (ruffle/ruffle.js).
std::string PreviewPageText(int width, int height, const std::string& swfName);
// The page size of a movie: an album shows two pages side by side, at
// least max(2w + 100, page width) by max(h + 120, page height).
void PreviewPageSize(int movieWidth, int movieHeight, bool album, int albumWidth, int albumHeight, int& width,
                     int& height);

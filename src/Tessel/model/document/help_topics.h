#pragma once
// The pages of the program's help for windows and dialogs.

#include <string>
#include <string_view>

// The help page of a window or dialog id; "index.htm" for an id without a
// page of its own.
const char* GetHelpTopicForId(int id);

// A help topic ("dialog/grid.htm", "quickstart/flip.htm#set",
// "as\index.htm#gotoAndPlay") taken apart: the page as a path inside the
// help folder with '/' separators, and the anchor after the first '#'
// ("" without one). The page is "" when the topic names none or would lead
// out of the help folder (an absolute path, a ".." component).
struct HelpTopicParts {
    std::string page;
    std::string anchor;
};
HelpTopicParts SplitHelpTopic(std::string_view topic);

#pragma once
// The pages of the program's help for windows and dialogs.

#include <string>

// The help page of a window or dialog id; "index.htm" for an id without a
// page of its own.
const char* GetHelpTopicForId(int id);

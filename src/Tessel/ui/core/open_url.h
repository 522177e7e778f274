#pragma once
// What the Open URL dialog writes: the getURL line it inserts into a
// script. (The URLs entered before are an entry history, profile section
// "getURL", 16 entries, kept by the dialog's history combo box.) No Qt here.
#include <string>
#include <string_view>

inline constexpr const char* kUrlHistorySection = "getURL";
inline constexpr int kUrlHistoryEntries = 16;

// The target window choices of getURL, in menu order.
inline constexpr const char* kGetUrlTargets[] = {"_blank", "_self", "_parent", "_top"};

// The text as the body of an ActionScript string in double quotes:
// backslash, quotes and control characters escaped.
std::string EscapeActionScriptString(std::string_view text);
// _root.getURL("<url>", "<target>"); with both texts trimmed of white space
// at both ends and escaped.
std::string MakeGetUrlLine(std::string_view url, std::string_view target);
// White space trimmed from both ends.
std::string TrimWhiteSpace(std::string_view text);

#pragma once
// Path and file helpers of the open and save dialogs and of every window
// that writes files: validation of paths and names, making a folder chain
// with the user's consent, deleting a file, and testing whether a folder
// takes new files. Paths are POSIX paths held as UTF-8; no Qt here.
#include <string>
#include <string_view>

// An absolute path ('/' first) in which no character is a control
// character or one of ":*?\"<>|", and no two '/' follow each other. The
// root "/" is valid.
bool IsValidPath(std::string_view path);
// A non-empty name holding none of "\\/:*?\"<>|".
bool IsValidFileName(std::string_view name);
// Makes sure the folder exists. An invalid path fails (errno ENOTDIR) and,
// with ask, shows message 50002 with the reason. A missing folder is made,
// with ask only after the user said Yes to question 50001; a folder that
// cannot be made fails, with ask after message 50002.
bool EnsureDirectoryExists(const std::string& path, bool ask);
// Deletes the file; with clearReadOnly the owner's write permission is
// given back first. False (errno set) when the file could not be deleted.
bool RemoveFile(const std::string& path, bool clearReadOnly);
// True when a new file can be made in the folder: one is created
// exclusively under a free name and deleted again.
bool IsFolderWritable(const std::string& folder);
// Asks the user through the installed message sink when it can answer
// questions; false (No) when nothing can answer.
bool AskYesNoQuestion(const std::string& text, bool defaultYes = true);

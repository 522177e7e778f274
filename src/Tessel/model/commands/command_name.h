#pragma once
// Display names of commands, shown in the undo and redo texts, the history
// list and the error log. The names are not in the program: they come from
// the command-name library (libFerrule.so), loaded by file name the first
// time a name is needed and kept loaded for the rest of the run. The library
// is looked for in the program's folder first, then the system's way.

#include <cstdint>
#include <string>

// A command-name library: opened on first use; while it cannot be opened,
// every lookup fails and the next one tries again.
class CCommandNameLibrary {
public:
    // `file`: a library file name, looked for in the program's folder and then
    // the system's way, or a path.
    explicit CCommandNameLibrary(std::string file);
    // The library stays loaded until the process ends.
    ~CCommandNameLibrary() = default;

    CCommandNameLibrary(const CCommandNameLibrary&) = delete;
    CCommandNameLibrary& operator=(const CCommandNameLibrary&) = delete;

    // Fills `name` with the string of `type`, or with the general string 1
    // when the library has none for it, and returns true; returns false and
    // leaves `name` unchanged when the library cannot be loaded.
    bool LoadName(int32_t type, std::string& name);
    bool IsLoaded() const { return m_lookup != nullptr; }

private:
    using LookupFunction = const char* (*)(int32_t);

    std::string m_file;
    LookupFunction m_lookup = nullptr;
};

// File name of the command-name library.
inline constexpr const char* kCommandNameLibraryFile = "libFerrule.so";

// The display name of command type `type` (UTF-8) from the process-wide
// command-name library; false, with `name` unchanged, when the library
// cannot be loaded. Called on the user-interface thread.
bool LoadCommandName(int32_t type, std::string& name);

#pragma once
// Outside programs that tests check our output with: the npm readers
// (installed into the build folder on first use, never committed) and the
// movie player. Each helper gives an empty path when the tool cannot be had,
// so tests skip instead of failing on a machine without it.

#include <filesystem>
#include <initializer_list>
#include <string>

namespace test_support {

struct CommandResult {
    int status = -1;  // the exit status, -1 when the command did not exit normally
    std::string output;
};

// Runs the command through the shell and collects its standard output.
CommandResult RunCommand(const std::string& command);

// The path as one shell word.
std::string ShellQuote(const std::filesystem::path& path);

// Copies the files from source into work and installs work's package.json
// there (once, under a lock, for all test processes running at once).
// Returns work when node_modules/<package> is there afterwards, else empty.
std::filesystem::path PrepareNodeTool(const std::filesystem::path& source, const std::filesystem::path& work,
                                      std::initializer_list<const char*> files, const std::string& package);

// The movie player: TESSEL_SWFPLAY when set, else the default the build
// gives; empty when no such file exists.
std::filesystem::path SwfPlayerPath();

}  // namespace test_support

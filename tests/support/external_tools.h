#pragma once
// Outside programs that tests check our output with: the npm readers
// (installed into the build folder on first use, never committed) and the
// movie player. Each helper gives an empty path when the tool cannot be had,
// so tests skip instead of failing on a machine without it.

#include <filesystem>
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

// The folder of the independent readers (tests/support/node: parse.mjs over
// swf-parser and avm1-parser, check.mjs over avm1-parser), installed into
// the build tree on first use, once for all test processes running at once.
// Empty when node or npm cannot provide them.
std::filesystem::path NodeReaders();

// The movie player: TESSEL_SWFPLAY when set, else the default the build
// gives; empty when no such file exists.
std::filesystem::path SwfPlayerPath();

}  // namespace test_support

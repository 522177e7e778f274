#pragma once
// The program's command line: switches behind "/" or "-" in any case
// ("Register" or "Regserver", "Unregister" or "Unregserver", "Embedding",
// "Automation"), their long forms ("--register", ...), "--help",
// "--version", "--" (everything after it is a file), and one file to open.
// A "/" argument is a switch only when it is exactly one of the switch
// names, so absolute paths stay paths.
#include <string>
#include <vector>

struct CCommandLineInfo {
    enum class Command { FileNew, FileOpen, Register, Unregister, Automation, Help, Version };
    Command command = Command::FileNew;
    // The file to open (FileOpen).
    std::string fileName;
    // "Embedding" rather than "Automation".
    bool embedding = false;
    // Whether the command line held any argument at all.
    bool hasArguments = false;
    // Why the line was refused (unknown switch, two files); empty when fine.
    std::string error;
};

CCommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments);
// The text of --help.
std::string CommandLineUsage();

// Where a file to open goes, whether named on the command line, chosen in
// File > Open, picked from the recent files or dropped on the frame: a
// movie (".swf" in any case) to the SWF import into the open document,
// everything else to the document's own open.
enum class OpenRoute { SwfImport, Document };
OpenRoute GetOpenRoute(const std::string& path);

/*
 * Turns the program's arguments into one CCommandLineInfo and decides how a path is opened.
 * Parsing is a single pass from left to right: an argument is first tried as a switch against a
 * fixed table, and what does not count as one becomes the file name. Problems are recorded in the
 * result instead of stopping the pass, so a caller has to look at the error as well as the
 * command.
 */
#include "Tessel/app/command_line.h"

#include <algorithm>
#include <cctype>

#include "Tessel/app/export_commands.h"

namespace {
std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct Switch {
    const char* name;
    CCommandLineInfo::Command command;
    bool embedding;
};
// Names must be lower case here: FindSwitch lowers only the argument, so an entry with a capital
// would never match.
constexpr Switch kSwitches[] = {
    {"register", CCommandLineInfo::Command::Register, false},
    {"regserver", CCommandLineInfo::Command::Register, false},
    {"unregister", CCommandLineInfo::Command::Unregister, false},
    {"unregserver", CCommandLineInfo::Command::Unregister, false},
    {"embedding", CCommandLineInfo::Command::Automation, true},
    {"automation", CCommandLineInfo::Command::Automation, false},
    {"help", CCommandLineInfo::Command::Help, false},
    {"version", CCommandLineInfo::Command::Version, false},
};

// The result points into the static table, so it stays valid; null means the name is unknown.
const Switch* FindSwitch(const std::string& name) {
    std::string lower = Lower(name);
    for (const Switch& entry : kSwitches)
        if (lower == entry.name) return &entry;
    return nullptr;
}
}  // namespace

CCommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments) {
    CCommandLineInfo info;
    info.hasArguments = !arguments.empty();
    bool switchesEnded = false;
    bool haveSwitch = false;
    for (const std::string& argument : arguments) {
        const Switch* found = nullptr;
        bool isSwitch = false;
        if (!switchesEnded) {
            if (argument == "--") {
                switchesEnded = true;
                continue;
            }
            if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
                isSwitch = true;
                found = FindSwitch(argument.substr(2));
            } else if (argument.size() > 1 && argument[0] == '-') {
                isSwitch = true;
                found = FindSwitch(argument.substr(1));
            } else if (argument.size() > 1 && argument[0] == '/') {
                // An unmatched "/" argument falls through to the file name: "/home/a.zva" is
                // looked up as "home/a.zva", not found, and kept as a path. A file really called
                // "/help" has to follow "--".
                found = FindSwitch(argument.substr(1));
                isSwitch = found != nullptr;
            }
        }
        // A second window of the program starts with "-newwin": a plain start.
        if (isSwitch && !found && Lower(argument.substr(argument[1] == '-' ? 2 : 1)) == "newwin") continue;
        if (isSwitch) {
            if (!found) {
                // The first error is kept and parsing goes on, so "--bogus --help" yields both the
                // error and the Help command.
                if (info.error.empty()) info.error = "Unknown option: " + argument;
                continue;
            }
            // The first switch decides; help and version win over the rest.
            if (!haveSwitch || found->command == CCommandLineInfo::Command::Help ||
                found->command == CCommandLineInfo::Command::Version) {
                // "--register --help" and "--help --register" both end as Help; of help and
                // version, the later one stands. The embedding flag is replaced together with the
                // command, so the two always come from the same switch.
                info.command = found->command;
                info.embedding = found->embedding;
                haveSwitch = true;
            }
            continue;
        }
        // An empty file name means "none yet" below, so an empty argument can't count as a file.
        if (argument.empty()) continue;
        if (!info.fileName.empty()) {
            if (info.error.empty()) info.error = "Only one file can be opened: " + argument;
            continue;
        }
        info.fileName = argument;
    }
    // A switch keeps its command even when a file is named too; the file name is still filled in.
    if (!haveSwitch && !info.fileName.empty()) info.command = CCommandLineInfo::Command::FileOpen;
    return info;
}

std::string CommandLineUsage() {
    return "Usage: Tavisto [option] [file]\n"
           "\n"
           "Opens a Tavisto document (.zva), or imports an SWF movie (.swf).\n"
           "\n"
           "Options (behind - or /, in any case, or as --name):\n"
           "  Register, Regserver      register the automation server and exit\n"
           "  Unregister, Unregserver  remove that registration and exit\n"
           "  Embedding, Automation    serve the automation object without a window\n"
           "  --help                   show this text and exit\n"
           "  --version                show the version and exit\n"
           "  --                       treat what follows as a file name\n";
}

// A path without an extension gives an empty string here and so goes to Document.
OpenRoute GetOpenRoute(const std::string& path) {
    return LowerExtension(path) == "swf" ? OpenRoute::SwfImport : OpenRoute::Document;
}

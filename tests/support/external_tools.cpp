#include "support/external_tools.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace test_support {

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string ShellQuote(const fs::path& path) {
    std::string quoted = "'";
    for (char c : path.string()) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

fs::path NodeReaders() {
    static const fs::path folder = [] {
        const fs::path source = TESSEL_NODE_READERS_SOURCE;
        const fs::path work = TESSEL_NODE_READERS_WORK;
        std::error_code error;
        fs::create_directories(work, error);
        for (const char* file : {"package.json", "package-lock.json", "parse.mjs", "check.mjs"})
            fs::copy_file(source / file, work / file, fs::copy_options::overwrite_existing, error);
        if (RunCommand("command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1").status != 0) return fs::path();
        const auto installed = [&] {
            return fs::exists(work / "node_modules" / "swf-parser") && fs::exists(work / "node_modules" / "avm1-parser");
        };
        const CommandResult install =
            RunCommand("cd " + ShellQuote(work) +
                       " && flock .install.lock sh -c '[ -d node_modules/swf-parser ] && [ -d node_modules/avm1-parser ] "
                       "|| npm install --no-audit --no-fund --silent' 2>&1");
        return install.status == 0 && installed() ? work : fs::path();
    }();
    return folder;
}

fs::path SwfPlayerPath() {
    const char* configured = std::getenv("TESSEL_SWFPLAY");
    const fs::path player = configured && *configured ? fs::path(configured) : fs::path(TESSEL_SWFPLAY_DEFAULT);
    std::error_code error;
    return fs::exists(player, error) ? player : fs::path();
}

}  // namespace test_support

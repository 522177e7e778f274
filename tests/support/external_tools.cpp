/*
 * Runs outside programs for the tests and turns their output into values. Command lines are built
 * with ShellQuote and run through RunCommand; node packages are installed into the build tree by
 * InstallNodeFolder, whose outcome is kept in function statics, so a process tries each folder
 * once and remembers a failure too. Movies go to a running player server over a local socket or,
 * when none answers, to a player started here, and both kinds of output pass through the same line
 * parser. Missing tools are reported by an empty result, in several functions with a reason text,
 * and not by an exception.
 */
#include "support/external_tools.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace test_support {

// Captures standard output only; callers that want the error text as well add 2>&1 to the command.
// When popen fails, the result comes back as constructed.
CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    // The pipe has been read to its end by now, so the command cannot be stuck writing into a full
    // pipe while pclose waits for it. An end by a signal has no exit code and becomes -1.
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Wraps the text in single quotes, inside which the shell expands nothing. A single quote cannot
// be escaped there, so it closes the quotes, adds an escaped one and opens them again: it's
// becomes 'it'\''s'. An empty path becomes '', which still counts as one argument.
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

// CI counts as set unless it is missing, empty, "0" or exactly "false"; another spelling such as
// "False" counts as set.
bool CorpusRequired() {
    const char* ci = std::getenv("CI");
    return ci && *ci && std::string(ci) != "0" && std::string(ci) != "false";
}

// CI makes the tools required by itself; outside CI the variable must be exactly "1".
bool ToolsRequired() {
    const char* required = std::getenv("TESSEL_REQUIRE_TOOLS");
    return CorpusRequired() || (required && std::string(required) == "1");
}

// Asks the shell through its own command -v, so the lookup follows the same PATH that RunCommand
// will use later.
bool HaveCommand(const std::string& name) {
    return RunCommand("command -v " + ShellQuote(name) + " >/dev/null 2>&1").status == 0;
}

// Gives the beginning of a command line: the caller appends a space and the command to run under
// the script.
std::string UnderXvfb(const std::string& screen) {
    return ShellQuote(fs::path(TESSEL_SOURCE_DIR) / "tests" / "support" / "with_xvfb.sh") + " " + ShellQuote(screen);
}

namespace {

// Copies the files of an npm folder into the build tree and installs its
// locked packages there, once for all test processes running at once: all of
// it happens under one lock, and the packages install again only when the
// lock file changed (npm ci empties node_modules first, which must never
// happen under a test that is using them). Empty when node or npm cannot
// provide them.
fs::path InstallNodeFolder(const fs::path& source, const fs::path& work, const std::vector<std::string>& files,
                           const std::vector<std::string>& packages, std::string& reason) {
    std::error_code error;
    fs::create_directories(work, error);
    if (!HaveCommand("node") || !HaveCommand("npm") || !HaveCommand("flock")) {
        reason = "node, npm and flock (Debian packages nodejs, npm, util-linux)";
        return {};
    }
    // With set -e a failed copy or npm ci ends the script before the lock file is copied to
    // .installed-lock.json. That copy is the mark of a finished install, so after a failure the
    // next run installs again.
    std::string script = "set -e; ";
    // The targets are relative because the shell changes into the work folder first. Files that
    // are already equal are left untouched, so running tests do not see them rewritten.
    for (const std::string& file : files)
        script += "cmp -s " + ShellQuote(source / file) + " " + ShellQuote(file) + " || cp " +
                  ShellQuote(source / file) + " " + ShellQuote(file) + "; ";
    // Becomes a chain such as [ -d 'node_modules/parse5' ] && in front of the lock file
    // comparison. A package folder that has gone missing therefore forces an install even when the
    // lock file is unchanged.
    std::string present;
    for (const std::string& p : packages) present += "[ -d " + ShellQuote("node_modules/" + p) + " ] && ";
    script += "if ! { " + present +
              "cmp -s package-lock.json .installed-lock.json; }; then "
              "npm ci --no-audit --no-fund --silent; cp package-lock.json .installed-lock.json; fi";
    // The script is quoted as a whole, on top of the quotes inside it, to reach sh -c as one
    // argument. flock holds the lock until that sh ends, which covers the comparisons as well as
    // the install; a second process waits and then finds the work done.
    const CommandResult install =
        RunCommand("cd " + ShellQuote(work) + " && flock .install.lock sh -c " + ShellQuote(script) + " 2>&1");
    // Looks for the folders again after the script, since an exit code of 0 alone does not show
    // that the named packages arrived. Scoped names such as @ruffle-rs/ruffle work as nested
    // folders.
    const auto installed = [&] {
        for (const std::string& p : packages)
            if (!fs::exists(work / "node_modules" / p)) return false;
        return true;
    };
    if (install.status != 0 || !installed()) {
        reason = "the npm packages of " + source.string() + " could not be installed: " + install.output.substr(0, 400);
        return {};
    }
    return work;
}

}  // namespace

// The reason for a failure is dropped here; callers see just the empty path and word their own
// message, as ParseSwf does.
fs::path NodeReaders() {
    static const fs::path folder = [] {
        std::string reason;
        return InstallNodeFolder(TESSEL_NODE_READERS_SOURCE, TESSEL_NODE_READERS_WORK,
                                 {"package.json", "package-lock.json", "parse.mjs", "check.mjs", "summary.mjs", "html.mjs"},
                                 {"swf-parser", "avm1-parser", "parse5"}, reason);
    }();
    return folder;
}

fs::path RoyaleCompiler(std::string& reason) {
    // Static like the folder, because the lambda runs once while later calls must still report why
    // it failed. It is declared first so that it exists when the lambda writes to it.
    static std::string failure;
    static const fs::path folder = [] {
        if (!HaveCommand("java")) {
            failure = "java (Debian package openjdk-17-jre-headless)";
            return fs::path();
        }
        const fs::path work = InstallNodeFolder(TESSEL_ROYALE_SOURCE, TESSEL_ROYALE_WORK,
                                                {"package.json", "package-lock.json"},
                                                {"@apache-royale/royale-js"}, failure);
        if (work.empty()) return work;
        const fs::path jars = work / "node_modules" / "@apache-royale" / "royale-js" / "royale-asjs" / "lib";
        // The package folder can be present without the compiler in it, so the two jars are
        // checked by name.
        if (!fs::exists(jars / "mxmlc.jar") || !fs::exists(jars / "compc.jar")) {
            failure = "the Royale package has no mxmlc.jar and compc.jar under " + jars.string();
            return fs::path();
        }
        return jars;
    }();
    // Set on success too, which clears what the caller had in reason. PlayerFolder differs: it
    // leaves reason alone when it succeeds.
    reason = failure;
    return folder;
}

// The output is kept whether or not the parser succeeded, so a failing test can show it; parsed
// turns true only after an exit code of 0.
ParsedSwf ParseSwf(const fs::path& movie) {
    ParsedSwf parsed;
    const fs::path readers = NodeReaders();
    if (readers.empty()) {
        parsed.output = "the node readers (swf-parser, avm1-parser) are not installed";
        return parsed;
    }
    const CommandResult result = RunCommand("node " + ShellQuote(readers / "parse.mjs") + " " + ShellQuote(movie) + " 2>&1");
    parsed.output = result.output;
    if (result.status != 0) return parsed;
    parsed.parsed = true;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first " = ", so a value may contain the same mark: "a = b = c" gives the
        // path "a" and the value "b = c". Lines without it are skipped, and a path printed twice
        // keeps its last value.
        const auto at = line.find(" = ");
        if (at == std::string::npos) continue;
        const std::string path = line.substr(0, at), value = line.substr(at + 3);
        // Action lines carry the prefix "avm1 ", whose five characters are cut off. They skip the
        // rest of the loop, so an action whose value is "Raw" is not counted as a raw tag.
        if (path.rfind("avm1 ", 0) == 0) {
            parsed.actions[path.substr(5)] = value;
            continue;
        }
        parsed.values[path] = value;
        // Only tag kinds print under these names.
        if (value == "Raw" || value == "RawBody") parsed.rawTags.push_back(path);
    }
    return parsed;
}

fs::path CorpusDir() {
    const char* configured = std::getenv("TESSEL_CORPUS_DIR");
    // An unset or empty variable falls back to the folder beside the source tree. What is returned
    // has its ".." resolved, or is empty when there is no such folder.
    const fs::path corpus =
        configured && *configured ? fs::path(configured) : fs::path(TESSEL_SOURCE_DIR) / ".." / "shared" / "corpus";
    std::error_code error;
    return fs::is_directory(corpus, error) ? fs::weakly_canonical(corpus, error) : fs::path();
}

namespace {
// The player's folder in the build tree with its packages installed; empty,
// with reason set, when the browser, node or the packages cannot be had.
fs::path PlayerFolder(std::string& reason) {
    static std::string failure;
    // CHROMIUM names the browser when it is set and not empty. The browser is checked before the
    // packages, so a machine without one does not spend time on an install.
    static const fs::path folder = [] {
        const char* configured = std::getenv("CHROMIUM");
        const fs::path browser = configured && *configured ? fs::path(configured) : fs::path("/usr/bin/chromium");
        std::error_code error;
        if (!fs::exists(browser, error)) {
            failure = "the browser " + browser.string() + " (Debian package chromium)";
            return fs::path();
        }
        return InstallNodeFolder(TESSEL_PLAYER_SOURCE, TESSEL_PLAYER_WORK,
                                 {"package.json", "package-lock.json", "play.mjs", "page.mjs"},
                                 {"@ruffle-rs/ruffle", "playwright-core"}, failure);
    }();
    if (folder.empty()) reason = "the movie player: " + failure;
    return folder;
}
}  // namespace

// The command has no arguments yet; callers append options and movies. Empty means that reason has
// been set.
std::string PlayerCommand(std::string& reason) {
    const fs::path folder = PlayerFolder(reason);
    return folder.empty() ? std::string() : "node " + ShellQuote(folder / "play.mjs");
}

namespace {

// Just enough JSON for the player's lines: objects, arrays, strings, numbers,
// true, false and null.
class JsonReader {
public:
    // Numbers stay as their text and are converted by whoever reads them. The fields that do not
    // belong to the kind stay empty or false, so reading a list from a value that is no array
    // gives no items.
    struct Value {
        enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
        bool boolean = false;
        std::string text;
        std::vector<Value> items;
        std::map<std::string, Value> members;
    };

    explicit JsonReader(const std::string& text) : text_(text) {}

    // The whole text must be one value: anything but white space after it makes the parse fail.
    std::optional<Value> Parse() {
        std::optional<Value> value = ReadValue(0);
        SkipSpace();
        if (!value || pos_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    void SkipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
            ++pos_;
    }
    // Skips white space first, and that space stays skipped even when the character does not
    // match.
    bool Take(char c) {
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Compares at the current position without skipping space; ReadValue has done that. It matches
    // a prefix, so in "trueish" the word is taken and the letters left over fail in the next step.
    bool TakeWord(const char* word) {
        const std::string w(word);
        if (text_.compare(pos_, w.size(), w) != 0) return false;
        pos_ += w.size();
        return true;
    }
    // Writes one to four bytes by the size of the code point. U+00E9 takes two: 0xE9 >> 6 is 3,
    // giving C3, and the low six bits 0x29 give A9. Surrogates must be replaced before the call,
    // as they would be encoded like other three-byte values.
    static void AppendUtf8(std::string& out, std::uint32_t c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    // Builds the value four bits at a time from exactly four digits. A bad digit leaves the
    // position in the middle, which does no harm because the whole parse is then given up.
    std::optional<std::uint32_t> ReadHex4() {
        if (pos_ + 4 > text_.size()) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') v |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= std::uint32_t(c - 'A' + 10);
            else return std::nullopt;
        }
        return v;
    }
    // Ends at the first quote that is not escaped. Text that runs out before it, or an unknown
    // escape, fails the parse.
    std::optional<std::string> ReadString() {
        if (!Take('"')) return std::nullopt;
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) return std::nullopt;
            const char e = text_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::optional<std::uint32_t> c1 = ReadHex4();
                    if (!c1) return std::nullopt;
                    std::uint32_t code = *c1;
                    // A high surrogate needs the low one from a second escape. For D83D and DE00
                    // the sum is 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600.
                    if (code >= 0xD800 && code < 0xDC00 && text_.compare(pos_, 2, "\\u") == 0) {
                        pos_ += 2;
                        std::optional<std::uint32_t> c2 = ReadHex4();
                        if (!c2) return std::nullopt;
                        if (*c2 >= 0xDC00 && *c2 < 0xE000)
                            code = 0x10000 + ((code - 0xD800) << 10) + (*c2 - 0xDC00);
                        else {
                            // The first half had no partner: it becomes the replacement character,
                            // and the second escape goes on as a character of its own.
                            AppendUtf8(out, 0xFFFD);
                            code = *c2;
                        }
                    }
                    // Catches a surrogate that is still alone, such as a low one without a high
                    // one before it.
                    if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
                    AppendUtf8(out, code);
                    break;
                }
                default: return std::nullopt;
            }
        }
        return std::nullopt;
    }
    std::optional<Value> ReadValue(int depth) {
        // Limits the recursion, so deeply nested input fails instead of using up the stack. The
        // outermost value has depth 0.
        if (depth > 64) return std::nullopt;
        SkipSpace();
        if (pos_ >= text_.size()) return std::nullopt;
        Value v;
        const char c = text_[pos_];
        if (c == '"') {
            std::optional<std::string> s = ReadString();
            if (!s) return std::nullopt;
            v.kind = Value::String;
            v.text = std::move(*s);
        } else if (c == '[') {
            ++pos_;
            v.kind = Value::Array;
            // The empty array is handled before the loop because the loop demands a value after
            // the bracket and after each comma. A trailing comma therefore fails; objects work the
            // same way.
            if (Take(']')) return v;
            do {
                std::optional<Value> item = ReadValue(depth + 1);
                if (!item) return std::nullopt;
                v.items.push_back(std::move(*item));
            } while (Take(','));
            if (!Take(']')) return std::nullopt;
        } else if (c == '{') {
            ++pos_;
            v.kind = Value::Object;
            if (Take('}')) return v;
            do {
                SkipSpace();
                std::optional<std::string> key = ReadString();
                if (!key || !Take(':')) return std::nullopt;
                std::optional<Value> member = ReadValue(depth + 1);
                if (!member) return std::nullopt;
                // A key that comes twice keeps the later value.
                v.members[*key] = std::move(*member);
            } while (Take(','));
            if (!Take('}')) return std::nullopt;
        } else if (TakeWord("true")) {
            v.kind = Value::Bool;
            v.boolean = true;
        } else if (TakeWord("false")) {
            v.kind = Value::Bool;
        } else if (TakeWord("null")) {
            v.kind = Value::Null;
        } else {
            // Takes the longest run of characters that can occur in a number and does not check
            // their order. An empty run means that no value starts here.
            const std::size_t start = pos_;
            while (pos_ < text_.size() && std::string("+-0123456789.eE").find(text_[pos_]) != std::string::npos) ++pos_;
            if (pos_ == start) return std::nullopt;
            v.kind = Value::Number;
            v.text = text_.substr(start, pos_ - start);
        }
        return v;
    }

    // A reference, so the text must outlive the reader.
    const std::string& text_;
    std::size_t pos_ = 0;
};

}  // namespace

// Tells result lines from other output: a line counts when it is a JSON object with a "movie"
// member. For other lines it returns false and leaves played as it was.
bool ParsePlayerLine(const std::string& line, PlayedMovie& played) {
    if (line.empty() || line[0] != '{') return false;
    std::optional<JsonReader::Value> value = JsonReader(line).Parse();
    if (!value || value->kind != JsonReader::Value::Object || !value->members.count("movie")) return false;
    const auto& m = value->members;
    const auto text = [&](const char* key) {
        auto it = m.find(key);
        return it != m.end() && it->second.kind == JsonReader::Value::String ? it->second.text : std::string();
    };
    const auto list = [&](const char* key) {
        std::vector<std::string> out;
        auto it = m.find(key);
        if (it != m.end())
            for (const auto& item : it->second.items) out.push_back(item.text);
        return out;
    };
    // Starts from a fresh value so that nothing from an earlier movie remains for members that the
    // line leaves out.
    played = PlayedMovie();
    played.movie = text("movie");
    auto loaded = m.find("loaded");
    played.loaded = loaded != m.end() && loaded->second.boolean;
    played.error = text("error");
    played.traces = list("traces");
    played.problems = list("problems");
    if (auto opened = m.find("opened"); opened != m.end()) {
        for (const auto& item : opened->second.items) {
            const auto field = [&](const char* key) {
                auto it = item.members.find(key);
                return it != item.members.end() ? it->second.text : std::string();
            };
            played.opened.push_back({field("url"), field("target")});
        }
    }
    played.png = text("png");
    return true;
}

std::optional<ShownPage> ShowPage(const fs::path& page, std::uint32_t colour, const PageOptions& options,
                                  std::string& reason) {
    const fs::path folder = PlayerFolder(reason);
    if (folder.empty()) return std::nullopt;
    char hex[8];
    // The mask drops bits above the lowest 24, so 0xFF336699 prints as 336699. Six digits and the
    // closing zero fit the buffer.
    std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(colour & 0xFFFFFF));
    std::ostringstream command;
    command << "node " << ShellQuote(folder / "page.mjs") << " --colour " << hex << " --png " << ShellQuote(options.png)
            << " --pixels " << options.pixels << " --size " << options.width << "x" << options.height << " --wait "
            << options.waitMs << ' ' << ShellQuote(page) << " 2>&1";
    const CommandResult run = RunCommand(command.str());
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        // Standard error is mixed into the output, so other lines are expected here. The first
        // object with a "shown" member is the answer, and later lines are not read.
        if (line.empty() || line[0] != '{') continue;
        std::optional<JsonReader::Value> value = JsonReader(line).Parse();
        if (!value || value->kind != JsonReader::Value::Object || !value->members.count("shown")) continue;
        const auto& m = value->members;
        ShownPage shown;
        shown.shown = m.at("shown").boolean;
        if (auto it = m.find("pixels"); it != m.end()) shown.pixels = std::atol(it->second.text.c_str());
        // The box is taken only with exactly four items; otherwise it keeps the values it was
        // constructed with.
        if (auto it = m.find("box"); it != m.end() && it->second.items.size() == 4)
            for (int k = 0; k < 4; ++k) shown.box[k] = std::atoi(it->second.items[k].text.c_str());
        if (auto it = m.find("problems"); it != m.end())
            for (const auto& item : it->second.items) shown.problems.push_back(item.text);
        if (auto it = m.find("png"); it != m.end()) shown.png = it->second.text;
        return shown;
    }
    reason = "the page viewer (exit " + std::to_string(run.status) + "): " + run.output.substr(0, 1000);
    return std::nullopt;
}

fs::path PlayerServerSocket() { return fs::path(TESSEL_PLAYER_WORK) / "server.sock"; }

namespace {

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

}  // namespace

// No value means that the request could not be delivered in full, and PlayMovies then starts a
// player itself. Once it is delivered, whatever comes back is the answer, even an empty text.
std::optional<std::string> AskPlayerServer(const std::string& request) {
    const std::string path = PlayerServerSocket().string();
    sockaddr_un address{};
    // The path and its closing zero must fit the fixed field of the address; a longer one counts
    // as no server.
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        // send may take only part of the request, so the loop continues from where it stopped.
        // MSG_NOSIGNAL turns a closed connection into an error return, where SIGPIPE would end the
        // test program.
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        sent += std::size_t(n);
    }
    std::string answer;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // The end of the answer is the server closing the connection; a receive error ends it in
        // the same way.
        if (n <= 0) break;
        answer.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return answer;
}

// The per-movie options as a JSON array of {"until", "waitMs", "afterFrames", "toFrame"}, one per movie.
std::string EachJson(std::size_t count, const PlayOptions& options) {
    std::ostringstream json;
    json << '[';
    for (std::size_t k = 0; k < count; ++k) {
        // Movies beyond the end of options.each get default options, so the array has as many
        // entries as there are movies.
        const PlayOptions::Movie movie = k < options.each.size() ? options.each[k] : PlayOptions::Movie{};
        json << (k ? "," : "") << "{\"until\":" << JsonQuote(movie.until) << ",\"waitMs\":" << movie.waitMs;
        if (movie.afterFrames > 0) json << ",\"afterFrames\":" << movie.afterFrames;
        if (movie.toFrame > 0) json << ",\"toFrame\":" << movie.toFrame;
        json << '}';
    }
    json << ']';
    return json.str();
}

// Paths are made absolute because the server need not share this process's working folder. Options
// left empty are omitted, and the line feed ends the request.
std::string PlayerRequest(const std::vector<fs::path>& movies, const PlayOptions& options) {
    std::ostringstream request;
    request << "{\"movies\":[";
    for (std::size_t i = 0; i < movies.size(); ++i) request << (i ? "," : "") << JsonQuote(fs::absolute(movies[i]).string());
    request << "],\"options\":{\"waitMs\":" << options.waitMs << ",\"width\":" << options.width
            << ",\"height\":" << options.height << ",\"frame\":" << options.frame;
    if (!options.until.empty()) request << ",\"until\":" << JsonQuote(options.until);
    if (!options.each.empty()) request << ",\"each\":" << EachJson(movies.size(), options);
    if (!options.pngFolder.empty()) request << ",\"pngDir\":" << JsonQuote(fs::absolute(options.pngFolder).string());
    if (options.click) request << ",\"click\":{\"x\":" << options.click->x << ",\"y\":" << options.click->y << '}';
    request << "}}\n";
    return request.str();
}

std::string WithoutPlayerAddress(const std::string& text) {
    if (text.find("127.0.0.1:") == std::string::npos) return text;
    // The second pattern matches what the first replacement wrote, so the order matters: port
    // 41873 becomes PORT, and then movie/12.swf becomes movie/N.swf. Texts from different runs can
    // then be compared.
    static const std::regex port(R"(127\.0\.0\.1:[0-9]+)"), movie(R"(127\.0\.0\.1:PORT/movie/[0-9]+\.swf)");
    return std::regex_replace(std::regex_replace(text, port, "127.0.0.1:PORT"), movie, "127.0.0.1:PORT/movie/N.swf");
}

std::vector<std::string> WithoutPlayerAddress(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& line : lines) out.push_back(WithoutPlayerAddress(line));
    return out;
}

// Returns one result for each movie, or an empty list with reason set. An empty list of movies
// also gives an empty result, but leaves reason alone.
std::vector<PlayedMovie> PlayMovies(const std::vector<fs::path>& movies, const PlayOptions& options, std::string& reason) {
    std::vector<PlayedMovie> results;
    if (movies.empty()) return results;
    // Asked for before the server is tried, so a missing browser or package is reported the same
    // way on both paths.
    const std::string player = PlayerCommand(reason);
    if (player.empty()) return results;
    // The server that ctest starts for the player tests plays without a new
    // browser for each test; without it the player starts here.
    std::string output;
    int status = 0;
    std::string errors;
    if (std::optional<std::string> answer = AskPlayerServer(PlayerRequest(movies, options))) {
        output = std::move(*answer);
        errors = "the player server said: " + output.substr(0, 1000);
    } else {
        std::ostringstream command;
        command << player << " --wait " << options.waitMs << " --size " << options.width << "x" << options.height;
        if (!options.until.empty()) command << " --until " << ShellQuote(options.until);
        // The process id in the name keeps test programs that run at the same time from
        // overwriting each other's file; the log below does the same.
        const fs::path eachFile =
            fs::temp_directory_path() / ("tessel-player-each-" + std::to_string(::getpid()) + ".json");
        if (!options.each.empty()) {
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the player starts and reads the file.
            std::ofstream(eachFile, std::ios::binary) << EachJson(movies.size(), options);
            command << " --each " << ShellQuote(eachFile);
        }
        if (!options.pngFolder.empty()) command << " --png " << ShellQuote(options.pngFolder);
        if (options.frame > 0) command << " --frame " << options.frame;
        if (options.click) command << " --click " << options.click->x << ',' << options.click->y;
        for (const fs::path& movie : movies) command << ' ' << ShellQuote(movie);
        const fs::path log = fs::temp_directory_path() / ("tessel-player-" + std::to_string(::getpid()) + ".log");
        // Errors go to a file of their own so that they cannot run into the result lines on
        // standard output.
        command << " 2>" << ShellQuote(log);
        const CommandResult run = RunCommand(command.str());
        output = run.output;
        status = run.status;
        std::FILE* f = std::fopen(log.c_str(), "rb");
        if (f) {
            char buffer[2048];
            // Keeps at most the first 2048 bytes, enough for the message below.
            errors.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
            std::fclose(f);
        }
        std::error_code error;
        fs::remove(log, error);
        if (!options.each.empty()) fs::remove(eachFile, error);
    }
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        PlayedMovie played;
        if (ParsePlayerLine(line, played)) results.push_back(std::move(played));
    }
    // Nothing here matches results to movies by name, so a partial list could be read against the
    // wrong movies. It is cleared, and the reason gives both counts with the errors; the exit
    // status stays 0 when the server answered.
    if (results.size() != movies.size()) {
        reason = "the movie player gave " + std::to_string(results.size()) + " results for " +
                 std::to_string(movies.size()) + " movies (exit " + std::to_string(status) + "): " + errors;
        results.clear();
    }
    return results;
}

}  // namespace test_support

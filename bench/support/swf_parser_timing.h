#pragma once
// The npm swf-parser's time for a movie, measured inside node in the
// benchmark's run (module loading and one warm-up parse excluded), for
// benchmarks that compare our readers with it. A benchmark that defines
// TESSEL_BENCH_NODE_READERS links the test helpers that install the parser.

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef TESSEL_BENCH_NODE_READERS
#include "support/external_tools.h"
#endif

namespace bench_support {

// The npm swf-parser's time for a movie: milliseconds per parse over the
// runs (the wall clock's mean of one node run), or why there is none.
struct SwfParserTime {
    double milliseconds = 0;  // above zero when measured
    std::string problem;      // what went wrong when not measured
};

// The number node printed: one decimal number, read without the locale.
// False for anything else (nothing at all, a message, a number followed by
// more text).
inline bool ReadNodeNumber(const std::string& text, double& value) {
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')) ++at;
    while (end > at && (end[-1] == ' ' || end[-1] == '\n' || end[-1] == '\r' || end[-1] == '\t')) --end;
    if (at == end) return false;
    const auto read = std::from_chars(at, end, value);
    return read.ec == std::errc() && read.ptr == end;
}

inline SwfParserTime SwfParserMilliseconds(const std::filesystem::path& movie, int runs) {
    SwfParserTime time;
#ifdef TESSEL_BENCH_NODE_READERS
    namespace fs = std::filesystem;
    const fs::path node = test_support::NodeReaders();
    if (node.empty()) {
        time.problem = "node or the npm swf-parser cannot be had";
        return time;
    }
    const fs::path script = fs::temp_directory_path() / ("bench-swf-parser-" + std::to_string(::getpid()) + ".mjs");
    std::ofstream(script) << "import { readFileSync } from 'node:fs';\n"
                             "import { createRequire } from 'node:module';\n"
                             "const require = createRequire(process.argv[2] + '/');\n"
                             "const { parseSwf } = await import(require.resolve('swf-parser'));\n"
                             "const bytes = readFileSync(process.argv[3]);\n"
                             "parseSwf(bytes);\n"
                             "const t0 = process.hrtime.bigint();\n"
                             "for (let i = 0; i < Number(process.argv[4]); ++i) parseSwf(bytes);\n"
                             "console.log(Number(process.hrtime.bigint() - t0) / 1e6 / Number(process.argv[4]));\n";
    const auto result = test_support::RunCommand("node " + test_support::ShellQuote(script) + " " +
                                                 test_support::ShellQuote(node) + " " + test_support::ShellQuote(movie) +
                                                 " " + std::to_string(runs) + " 2>&1");
    fs::remove(script);
    double milliseconds = 0;
    if (result.status != 0) {
        time.problem = "node ended with status " + std::to_string(result.status) + ": " + result.output.substr(0, 300);
    } else if (!ReadNodeNumber(result.output, milliseconds)) {
        const bool blank = result.output.find_first_not_of(" \t\r\n") == std::string::npos;
        time.problem = blank ? "node printed nothing" : "node printed no time: " + result.output.substr(0, 300);
    } else if (!(milliseconds > 0)) {
        time.problem = "node printed a time of no work: " + result.output.substr(0, 100);
    } else {
        time.milliseconds = milliseconds;
    }
#else
    (void)movie;
    (void)runs;
    time.problem = "the benchmark was built without node's readers";
#endif
    return time;
}

// One timed parse of swf-parser (SwfParserSession::Parse).
struct SwfParserParse {
    double cpuSeconds = 0;   // node's processor time, every thread of it; 0 when the parse did not happen
    double wallSeconds = 0;  // on the wall clock
    long frames = -1;        // the movie's ShowFrame tags at the top level as the parser found them
};

// A node process that keeps swf-parser loaded and the movie read, and
// parses it once each time it is asked, so that a benchmark can take turns
// with it parse by parse: node's start-up, the module's loading and an
// untimed first parse happen once, in the constructor. Before each timed
// parse node collects its garbage (the tree of the parse before), outside
// the timing, as a reader's tree is freed outside ours. Node's processor
// time is process.cpuUsage()'s, user and system, which counts its helper
// threads (the collector's, the compiler's) too.
class SwfParserSession {
public:
    explicit SwfParserSession(const std::filesystem::path& movie) {
#ifdef TESSEL_BENCH_NODE_READERS
        namespace fs = std::filesystem;
        const fs::path node = test_support::NodeReaders();
        if (node.empty()) return;
        const fs::path script =
            fs::temp_directory_path() / ("bench-swf-parser-session-" + std::to_string(::getpid()) + ".mjs");
        std::ofstream(script)
            << "import { readFileSync } from 'node:fs';\n"
               "import { createRequire } from 'node:module';\n"
               "import { createInterface } from 'node:readline';\n"
               "const require = createRequire(process.argv[2] + '/');\n"
               "const { parseSwf, swf } = await import(require.resolve('swf-parser'));\n"
               "const bytes = readFileSync(process.argv[3]);\n"
               "const framesOf = (movie) => movie.tags.filter((tag) => tag.type === swf.TagType.ShowFrame).length;\n"
               "framesOf(parseSwf(bytes));\n"
               "process.stdout.write('ready\\n');\n"
               "for await (const line of createInterface({ input: process.stdin })) {\n"
               "  globalThis.gc();\n"
               "  const cpu = process.cpuUsage(), wall = process.hrtime.bigint();\n"
               "  const movie = parseSwf(bytes);\n"
               "  const wallNanos = process.hrtime.bigint() - wall, cpuUsed = process.cpuUsage(cpu);\n"
               "  process.stdout.write(`${framesOf(movie)} ${cpuUsed.user + cpuUsed.system} ${wallNanos}\\n`);\n"
               "}\n";
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            fs::remove(script);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        const std::string scriptText = script.string(), nodeText = node.string(), movieText = movie.string();
        char* argv[] = {const_cast<char*>("node"), const_cast<char*>("--expose-gc"), const_cast<char*>(scriptText.c_str()),
                        const_cast<char*>(nodeText.c_str()), const_cast<char*>(movieText.c_str()), nullptr};
        const bool spawned = ::posix_spawnp(&m_pid, "node", &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        m_socket = ends[0];
        if (spawned) m_ready = ReadLine() == "ready";
        else m_pid = -1;
        fs::remove(script);
#else
        (void)movie;
#endif
    }
    ~SwfParserSession() {
        // Node ends when its input does.
        if (m_socket >= 0) ::close(m_socket);
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    }
    SwfParserSession(const SwfParserSession&) = delete;
    SwfParserSession& operator=(const SwfParserSession&) = delete;

    // False when node or swf-parser cannot be had or the first parse failed.
    bool Ready() const { return m_ready; }

    // One parse, timed inside node; a parse with no time when node is not
    // ready or did not answer.
    SwfParserParse Parse() {
        SwfParserParse parse;
        if (!m_ready || ::send(m_socket, "parse\n", 6, MSG_NOSIGNAL) != 6) return parse;
        const std::string line = ReadLine();
        // Whole numbers, read without the locale.
        std::int64_t values[3] = {};
        const char* at = line.data();
        const char* end = at + line.size();
        for (std::int64_t& value : values) {
            while (at < end && *at == ' ') ++at;
            const auto read = std::from_chars(at, end, value);
            if (read.ec != std::errc()) return parse;
            at = read.ptr;
        }
        parse.frames = static_cast<long>(values[0]);
        parse.cpuSeconds = static_cast<double>(values[1]) * 1e-6;
        parse.wallSeconds = static_cast<double>(values[2]) * 1e-9;
        return parse;
    }

private:
    // The next line node writes, without its end; empty at the end of its
    // output.
    std::string ReadLine() {
        std::string line;
        for (;;) {
            const std::size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return line;
            }
            char buffer[256];
            const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return line;
            m_pending.append(buffer, static_cast<std::size_t>(got));
        }
    }

    pid_t m_pid = -1;
    int m_socket = -1;
    bool m_ready = false;
    std::string m_pending;  // what node wrote past the last line read
};

}  // namespace bench_support

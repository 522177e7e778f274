#pragma once
// Outside programs that tests check our output with: the npm readers and the
// movie player (both installed into the build folder on first use, never
// committed), ffprobe, rsvg-convert, python3-olefile and the like, and the
// corpus of real files made by other tools.
//
// A test that cannot have what it needs calls TESSEL_MISSING_TOOL: under CI
// (CI set) or with TESSEL_REQUIRE_TOOLS=1 the test fails and names what is
// missing; elsewhere it is skipped. A test never passes without its tool.
// The corpus is test data that is not ours to ship: a test that needs it
// calls TESSEL_MISSING_CORPUS, which fails under CI and skips elsewhere, so
// a clone of the repository alone still passes with every tool installed.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct CommandResult {
    int status = -1;  // the exit status, -1 when the command did not exit normally
    std::string output;
};

// Runs the command through the shell and collects its standard output.
CommandResult RunCommand(const std::string& command);

// The path as one shell word.
std::string ShellQuote(const std::filesystem::path& path);

// True when a missing outside tool or corpus must fail a test: CI or
// TESSEL_REQUIRE_TOOLS=1 is set.
bool ToolsRequired();

// True when a missing corpus must fail a test: CI is set.
bool CorpusRequired();

// True when the command is on the PATH.
bool HaveCommand(const std::string& name);

// The start of a shell command that runs what follows under an X server of
// its own with a screen of WIDTHxHEIGHTxDEPTH (tests/support/with_xvfb.sh:
// Xvfb picks a free display itself, so that tests side by side never race
// for one).
std::string UnderXvfb(const std::string& screen);

// The folder of the independent readers (tests/support/node: parse.mjs over
// swf-parser and avm1-parser, check.mjs over avm1-parser, summary.mjs that
// summarises many movies with swf-parser in one run, html.mjs that reads an
// HTML fragment with parse5), installed into
// the build tree on first use, once for all test processes running at once.
// Empty when node or npm cannot provide them.
std::filesystem::path NodeReaders();

// The folder of the jars of Apache Royale's AS3 compiler (npm
// @apache-royale/royale-js, pinned in tests/support/royale), installed into
// the build tree on first use like the readers above: mxmlc.jar builds a
// movie, compc.jar a library. They run on java (Debian openjdk-17-jre-headless).
// Empty, with reason set, when java, node or the package cannot be had.
std::filesystem::path RoyaleCompiler(std::string& reason);

// A movie as the independent swf-parser reads it (parse.mjs).
struct ParsedSwf {
    bool parsed = false;  // false: the readers are missing or the movie did not parse (output says why)
    std::string output;
    std::map<std::string, std::string> values;   // "tags.3.id" -> "1"
    std::map<std::string, std::string> actions;  // action block path -> avm1-parser's "ok ..." or "bad ..."
    // Paths of the tags swf-parser could only keep as raw bytes: a tag a
    // reader that follows the format does not understand.
    std::vector<std::string> rawTags;
};
ParsedSwf ParseSwf(const std::filesystem::path& movie);

// The corpus of real files made by other tools: TESSEL_CORPUS_DIR when set,
// else ../shared/corpus beside the source tree. Empty when it is not there
// (then call TESSEL_MISSING_CORPUS).
std::filesystem::path CorpusDir();

// One movie as the player played it.
struct PlayedMovie {
    std::filesystem::path movie;
    bool loaded = false;
    std::string error;                  // why it did not load
    std::vector<std::string> traces;    // what it traced, in order
    std::vector<std::string> problems;  // the player's own warnings and errors
    // The URLs and windows the movie asked to open, in order (the player opens none).
    struct Opened {
        std::string url;
        std::string target;
        bool operator==(const Opened&) const = default;
    };
    std::vector<Opened> opened;
    std::filesystem::path png;          // the stage picture, when asked for
};

struct PlayOptions {
    // How long each movie plays at most, counted from its first frame. A still (one frame, no
    // script, no sound, no clip of more than one frame) ends once its first frame is drawn.
    int waitMs = 2500;
    // Ends a movie once it traced this. The player stops it there, in the page, however busy
    // the machine: the traces end with this one, and a picture shows the frame that traced it.
    std::string until;
    // Per movie, in order: ends that movie once its traces, joined by line breaks, contain
    // until (empty: the until above), as above, and plays it for waitMs (0: the waitMs above).
    // With afterFrames or toFrame, until only starts the end: the movie then plays on for
    // afterFrames more of its frames, and at least until toFrame frames have shown since its
    // first (by its frame rate, stretched by the deadline factor, however long its waitMs),
    // and its traces include what it traced meanwhile.
    struct Movie {
        std::string until;
        int waitMs = 0;
        int afterFrames = 0;
        int toFrame = 0;
    };
    std::vector<Movie> each;
    int width = 550;         // the player's size in pixels
    int height = 400;
    std::filesystem::path pngFolder;  // when set, a PNG of each movie's stage goes here
    int frame = 0;           // with pngFolder: the picture shows this frame (paused there)
    // When set, the mouse is pressed and released at this point of the stage (the movie's own
    // pixels) once its first frames are drawn; the movie plays on for waitMs after that.
    struct Point {
        double x = 0, y = 0;
    };
    std::optional<Point> click;
};

// Plays the movies in one start of the project's headless player
// (tests/support/player: Ruffle in Debian's Chromium, installed into the build
// tree on first use), a few side by side in tabs of their own, each with its
// own traces and problems. One result per movie, in order. Empty, with reason
// set, when the player cannot run here.
std::vector<PlayedMovie> PlayMovies(const std::vector<std::filesystem::path>& movies, const PlayOptions& options,
                                    std::string& reason);

// A trace or warning of the player with its local web server's address in a
// form that stays the same from play to play: every tab's server listens on
// a port of its own and numbers the movies it serves, so a movie that traces
// its _url ("http://127.0.0.1:PORT/movie/N.swf") traces another one each
// time. Tests that compare two plays compare these.
std::string WithoutPlayerAddress(const std::string& text);
std::vector<std::string> WithoutPlayerAddress(const std::vector<std::string>& lines);

// The local socket of the player server that ctest starts once for all
// player tests (tests/support/player_server.cpp); PlayMovies uses it when
// it answers.
std::filesystem::path PlayerServerSocket();

// Sends one request line to the player server and gives all it answers;
// nothing when no server takes the connection.
std::optional<std::string> AskPlayerServer(const std::string& request);

// The request line the player server takes for these movies.
std::string PlayerRequest(const std::vector<std::filesystem::path>& movies, const PlayOptions& options);

// The command that plays movies by hand with the same arguments and output
// as tests/support/player/play.mjs; empty when the player cannot be had.
std::string PlayerCommand(std::string& reason);

// A page as a visitor's browser shows it (tests/support/player/page.mjs:
// the player's headless Chromium, the page served with the files beside it
// from a local web server).
struct PageOptions {
    std::filesystem::path png;  // where the last look at the page goes
    int pixels = 100;           // how many pixels of the colour count as shown
    int width = 800;            // the window's size in pixels
    int height = 600;
    int waitMs = 20000;         // the longest wait for the colour, times the deadline factor
};
struct ShownPage {
    bool shown = false;          // the colour showed
    long pixels = 0;             // how many pixels of it the last look held
    int box[4] = {0, 0, 0, 0};   // where they lay: left, top, right, bottom (past the last)
    std::vector<std::string> problems;  // page errors, console errors, files asked for and not got
    std::filesystem::path png;
};
// Opens the page and waits until it shows the colour (0xRRGGBB) or the wait
// is over. Nothing, with reason set, when the browser cannot run here.
std::optional<ShownPage> ShowPage(const std::filesystem::path& page, std::uint32_t colour, const PageOptions& options,
                                  std::string& reason);

// Parses one JSON line of the player into a result; false when it is not one.
bool ParsePlayerLine(const std::string& line, PlayedMovie& played);

}  // namespace test_support

// Skips the test, or fails it under CI, naming what is missing.
#define TESSEL_MISSING_TOOL(what)                                                            \
    do {                                                                                     \
        if (::test_support::ToolsRequired())                                                 \
            GTEST_FAIL() << "required outside tool or data is missing: " << (what);          \
        else                                                                                 \
            GTEST_SKIP() << "outside tool or data is missing: " << (what);                   \
    } while (0)

// Skips the test, or fails it under CI, when the corpus is not there.
#define TESSEL_MISSING_CORPUS(what)                                                          \
    do {                                                                                     \
        if (::test_support::CorpusRequired())                                                \
            GTEST_FAIL() << "the corpus of real files is missing: " << (what);               \
        else                                                                                 \
            GTEST_SKIP() << "the corpus of real files is missing: " << (what);               \
    } while (0)

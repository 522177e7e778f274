// The outside-tool helpers themselves: the player's lines read back exactly,
// movies sharing the player keep their own traces, and a test without its
// player fails under CI instead of passing.

#include "support/external_tools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::PlayedMovie;

namespace {

TEST(PlayerLines, ReadBackEveryField) {
    PlayedMovie played;
    ASSERT_TRUE(test_support::ParsePlayerLine(
        R"({"movie":"/tmp/a b.swf","loaded":true,"error":null,"traces":["","say \"hi\"","tab\tline\nnext","\u00e9\ud83d\ude00"],)"
        R"("problems":["WARN something"],"png":"/tmp/a b.png"})",
        played));
    EXPECT_EQ(played.movie, fs::path("/tmp/a b.swf"));
    EXPECT_TRUE(played.loaded);
    EXPECT_EQ(played.error, "");
    EXPECT_EQ(played.traces, (std::vector<std::string>{"", "say \"hi\"", "tab\tline\nnext", "\xC3\xA9\xF0\x9F\x98\x80"}));
    EXPECT_EQ(played.problems, std::vector<std::string>{"WARN something"});
    EXPECT_EQ(played.png, fs::path("/tmp/a b.png"));

    ASSERT_TRUE(test_support::ParsePlayerLine(
        R"({"movie":"m.swf","loaded":false,"error":"no such file","traces":[],"problems":[],"png":null})", played));
    EXPECT_FALSE(played.loaded);
    EXPECT_EQ(played.error, "no such file");
    EXPECT_TRUE(played.traces.empty());
    EXPECT_TRUE(played.opened.empty());

    // The URLs and windows a movie asked to open, in order.
    ASSERT_TRUE(test_support::ParsePlayerLine(
        R"({"movie":"m.swf","loaded":true,"error":null,"traces":[],"problems":[],)"
        R"("opened":[{"url":"http://h/a%22b.html","target":"_blank"},{"url":"x.html","target":""}],"png":null})",
        played));
    EXPECT_EQ(played.opened, (std::vector<PlayedMovie::Opened>{{"http://h/a%22b.html", "_blank"}, {"x.html", ""}}));
}

TEST(PlayerLines, ARequestCarriesTheClick) {
    test_support::PlayOptions options;
    EXPECT_EQ(test_support::PlayerRequest({"/m.swf"}, options).find("click"), std::string::npos);
    options.click = test_support::PlayOptions::Point{82, 15.5};
    EXPECT_NE(test_support::PlayerRequest({"/m.swf"}, options).find(R"("click":{"x":82,"y":15.5})"), std::string::npos);
}

TEST(PlayerLines, RefuseWhatIsNotAResult) {
    PlayedMovie played;
    for (const char* line : {"", "Loading SWF file", "{\"movie\":\"m.swf\"", "{\"traces\":[]}", "{\"movie\":\"m\"} x",
                             "{\"movie\":\"\\u12\"}", "[1,2]"})
        EXPECT_FALSE(test_support::ParsePlayerLine(line, played)) << line;
}

// Push (a string: type 0, the text, a NUL).
std::vector<std::uint8_t> PushString(const std::string& text) {
    std::vector<std::uint8_t> actions = {0x96, std::uint8_t(text.size() + 2), 0x00, 0x00};
    actions.insert(actions.end(), text.begin(), text.end());
    actions.push_back(0x00);
    return actions;
}

// A movie of one frame per block of actions (each ended here); with more than one frame
// it plays them over and over.
fs::path WriteActionMovie(const std::vector<std::vector<std::uint8_t>>& frames, const std::string& name) {
    std::vector<std::uint8_t> body = {0x00, 0x00, 0x0C, std::uint8_t(frames.size()), 0x00};  // empty frame rectangle, 12 fps
    for (std::vector<std::uint8_t> actions : frames) {
        actions.push_back(0x00);
        body.push_back(std::uint8_t((12 << 6) | 0x3F));
        body.push_back(std::uint8_t(12 >> 2));
        const std::uint32_t length = std::uint32_t(actions.size());
        for (int i = 0; i < 4; ++i) body.push_back(std::uint8_t(length >> (8 * i)));
        body.insert(body.end(), actions.begin(), actions.end());
        for (std::uint8_t b : {0x40, 0x00}) body.push_back(b);  // ShowFrame
    }
    for (std::uint8_t b : {0x00, 0x00}) body.push_back(b);  // End
    std::vector<std::uint8_t> swf = {'F', 'W', 'S', 6};
    const std::uint32_t total = std::uint32_t(8 + body.size());
    for (int i = 0; i < 4; ++i) swf.push_back(std::uint8_t(total >> (8 * i)));
    swf.insert(swf.end(), body.begin(), body.end());
    const fs::path file = fs::temp_directory_path() / ("tessel_support_" + std::to_string(::getpid()) + "_" + name + ".swf");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(swf.data()), std::streamsize(swf.size()));
    return file;
}

// A movie of one frame per text, each frame tracing its text; with more than one frame it
// plays them over and over.
fs::path WriteTracingMovie(const std::vector<std::string>& texts, const std::string& name) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (const std::string& text : texts) {
        frames.push_back(PushString(text));
        frames.back().push_back(0x26);  // Trace
    }
    return WriteActionMovie(frames, name);
}

fs::path WriteTracingMovie() { return WriteTracingMovie({"hello player"}, "hello"); }

TEST(PlayerAddress, PortAndMovieNumberGoFromTracesAndWarnings) {
    using test_support::WithoutPlayerAddress;
    const std::pair<const char*, const char*> cases[] = {
        {"_url=http://127.0.0.1:41237/movie/3.swf", "_url=http://127.0.0.1:PORT/movie/N.swf"},
        {"http://127.0.0.1:5/movie/12.swf and http://127.0.0.1:65535/x.png",
         "http://127.0.0.1:PORT/movie/N.swf and http://127.0.0.1:PORT/x.png"},
        {"WARN could not load http://127.0.0.1:8080/beside.jpg", "WARN could not load http://127.0.0.1:PORT/beside.jpg"},
        {"no address here: 127.0.0.1 alone, 10.0.0.1:80", "no address here: 127.0.0.1 alone, 10.0.0.1:80"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(WithoutPlayerAddress(text), expected);
    EXPECT_EQ(WithoutPlayerAddress(std::vector<std::string>{"a", "127.0.0.1:1/movie/0.swf"}),
              (std::vector<std::string>{"a", "127.0.0.1:PORT/movie/N.swf"}));
}

// A movie that traces its own address traces another one in every tab and every play;
// without the address's changing parts, the plays trace the same.
TEST(PlayerAddress, TwoPlaysOfAMovieTracingItsUrlTraceTheSame) {
    std::vector<std::uint8_t> actions = PushString("_url");
    actions.push_back(0x1C);  // GetVariable
    actions.push_back(0x26);  // Trace
    const std::vector<std::uint8_t> done = PushString("done");
    actions.insert(actions.end(), done.begin(), done.end());
    actions.push_back(0x26);
    const std::vector<fs::path> movies = {WriteActionMovie({actions}, "url1"), WriteActionMovie({actions}, "url2"),
                                          WriteActionMovie({actions}, "url3")};
    test_support::PlayOptions options;
    options.until = "done";
    std::string reason;
    const auto played = test_support::PlayMovies(movies, options, reason);
    for (const fs::path& movie : movies) fs::remove(movie);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 3u);
    ASSERT_EQ(played[0].traces.size(), 2u);
    EXPECT_EQ(played[0].traces[0].rfind("http://127.0.0.1:", 0), 0u) << played[0].traces[0];
    for (const auto& movie : played)
        EXPECT_EQ(test_support::WithoutPlayerAddress(movie.traces),
                  (std::vector<std::string>{"http://127.0.0.1:PORT/movie/N.swf", "done"}));
}

TEST(Player, PlaysAMovieAndReportsItsTraces) {
    const fs::path movie = WriteTracingMovie();
    std::string reason;
    test_support::PlayOptions options;
    options.until = "hello player";
    const auto played = test_support::PlayMovies({movie}, options, reason);
    fs::remove(movie);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].traces, std::vector<std::string>{"hello player"});
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
}

// Movies share the player's tabs: each ends at its own text, and a movie played after one
// that traces every frame has only its own traces. The two tickers start first, one in each
// tab; each stops where its text came, however late the host looks, and its traces end there.
TEST(Player, LateTracesStayWithTheirMovie) {
    const std::vector<fs::path> movies = {WriteTracingMovie({"tick", "tock"}, "ticker1"),
                                          WriteTracingMovie({"tick", "tock"}, "ticker2"),
                                          WriteTracingMovie({"hello player"}, "hello1"),
                                          WriteTracingMovie({"hello player"}, "hello2")};
    test_support::PlayOptions options;
    options.waitMs = 20000;
    options.each = {{"tick", 0}, {"tick\ntock", 0}, {"hello player", 0}, {"hello player", 0}};
    std::string reason;
    const auto played = test_support::PlayMovies(movies, options, reason);
    for (const fs::path& movie : movies) fs::remove(movie);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 4u);
    EXPECT_EQ(played[0].traces, std::vector<std::string>{"tick"});
    EXPECT_EQ(played[1].traces, (std::vector<std::string>{"tick", "tock"}));
    for (std::size_t i = 2; i < 4; ++i) EXPECT_EQ(played[i].traces, std::vector<std::string>{"hello player"});
}

// With the browser gone and CI set, the test above fails and names what is
// missing; without CI (and without TESSEL_REQUIRE_TOOLS) it is skipped.
TEST(Player, MissingPlayerFailsUnderCiAndNamesIt) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string run = test_support::ShellQuote(self) + " --gtest_filter=Player.PlaysAMovieAndReportsItsTraces 2>&1";
    const auto underCi = test_support::RunCommand("CHROMIUM=/nonexistent/chromium CI=true " + run);
    EXPECT_NE(underCi.status, 0) << underCi.output;
    EXPECT_NE(underCi.output.find("required outside tool or data is missing: the movie player: the browser "
                                  "/nonexistent/chromium"),
              std::string::npos)
        << underCi.output;
    const auto elsewhere =
        test_support::RunCommand("CHROMIUM=/nonexistent/chromium CI= TESSEL_REQUIRE_TOOLS= " + run);
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.output;
    EXPECT_NE(elsewhere.output.find("[  SKIPPED ]"), std::string::npos) << elsewhere.output;
}

}  // namespace

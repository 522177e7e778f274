// The getURL line of the Open URL dialog compiles, and in a movie the
// player hands the call exactly the URL and target that were typed, quotes,
// backslashes and line breaks included.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tessel/ui/core/open_url.h"
#include "halvix_test_util.h"
#include "support/external_tools.h"

namespace fs = std::filesystem;

namespace {

TEST(GetUrlLine, CompilesAndPassesTheTypedTexts) {
    struct Case {
        std::string url;
        std::string target;
    };
    const std::vector<Case> cases = {
        {"http://example.com/?a=1&b=2", "_blank"},
        {"javascript:alert(\"hi\"); void('x')", "_self"},
        {"C:\\movies\\a b.swf", "my frame"},
        {"line1\nline2\r\tend", "_top"},
    };
    // One movie: its own getURL reports what it was given (escape() keeps
    // each report on one line), and "done" ends the wait.
    std::string script =
        "_root.getURL = function(u, t) { trace(\"url=\" + escape(u)); trace(\"target=\" + t); };\n";
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        script += MakeGetUrlLine(c.url, c.target) + "\n";
        std::string escaped;
        for (unsigned char ch : c.url) {
            if (std::isalnum(ch)) {
                escaped += static_cast<char>(ch);
            } else {
                char code[4];
                std::snprintf(code, sizeof code, "%%%02X", ch);
                escaped += code;
            }
        }
        expected.push_back("url=" + escaped);
        expected.push_back("target=" + c.target);
    }
    script += "trace(\"done\");\n";
    expected.push_back("done");
    halvix_test::Compiled compiled = halvix_test::Compile(2, script);
    ASSERT_EQ(compiled.result, 0) << script << (compiled.errors.empty() ? "" : compiled.errors[0].message);

    fs::path folder = fs::temp_directory_path() / ("tessel-geturl-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::path movie = folder / "geturl.swf";
    std::vector<std::uint8_t> bytes = halvix_test::MakeMovie({compiled.code});
    std::ofstream(movie, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    test_support::PlayOptions options;
    options.until = "done";
    std::string reason;
    std::vector<test_support::PlayedMovie> played = test_support::PlayMovies({movie}, options, reason);
    fs::remove_all(folder);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded);
    EXPECT_TRUE(played[0].problems.empty());
    EXPECT_EQ(played[0].traces, expected);
}

}  // namespace

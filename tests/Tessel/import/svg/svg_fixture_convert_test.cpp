// Every SVG file of librsvg's test fixtures converts, or is refused, without
// a crash, and every converted movie is well formed.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Tessel/import/svg/svg_converter.h"
#include "support/external_tools.h"
#include "svg_test_support.h"

namespace fs = std::filesystem;

TEST(SvgRenderTest, EveryRsvgFixtureConvertsWithoutCrashing)
{
    const fs::path fixtures = svg_test::RsvgFixtures();
    if (fixtures.empty())
        TESSEL_MISSING_TOOL("librsvg2-tests");
    const fs::path folder = svg_test::ScratchFolder() / "fixtures";
    fs::create_directories(folder);
    // One target path serves each drawing in turn, so a conversion overwrites the movie before it;
    // the file is read back only after a result of 0, since after a refusal nothing here says
    // whose movie it holds.
    const fs::path target = folder / "out.swf";
    int converted = 0, refused = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fixtures)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".svg" && extension != ".svgz")
            continue;
        const int result = ConvertSvgToSwf(entry.path().c_str(), target.c_str(), 70, "800px", "600px");
        // Any result but 0 (converted) or -1 (refused) ends the walk at once, while a malformed
        // movie is only noted and the walk goes on to the next file.
        ASSERT_TRUE(result == 0 || result == -1) << entry.path() << ": " << result;
        if (result == 0) {
            ++converted;
            const svg_test::SwfMovie movie = svg_test::ReadMovie(target);
            EXPECT_TRUE(movie.valid) << entry.path();
            EXPECT_EQ(movie.declaredLength, movie.fileLength) << entry.path();
        } else {
            ++refused;
        }
    }
    // Without this floor a converter that refused every fixture would pass.
    EXPECT_GT(converted, 400);
    RecordProperty("converted", converted);
    RecordProperty("refused", refused);
}

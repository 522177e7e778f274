#include <gtest/gtest.h>

#include <set>

#include "Brindle/brindle.h"
#include "Brindle/cursor_loader.h"

namespace {

TEST(CursorLibrary, HasEveryStageCursorAsADrawnOpaqueOrClearSquare) {
    const CCursorLoader loader(BRINDLE_LIBRARY);
    ASSERT_TRUE(loader.IsLoaded());
    std::set<std::vector<std::uint32_t>> distinct;
    for (int id = kBrindleFirstId; id <= kBrindleLastId; ++id) {
        CCursorImage image;
        ASSERT_TRUE(loader.Load(id, image)) << id;
        EXPECT_EQ(image.width, 32) << id;
        EXPECT_EQ(image.height, 32) << id;
        ASSERT_EQ(image.pixels.size(), 32u * 32u) << id;
        int black = 0, white = 0;
        for (std::uint32_t p : image.pixels) {
            EXPECT_TRUE(p == 0 || (p >> 24) == 0xFF) << id;
            black += p == 0xFF000000u;
            white += p == 0xFFFFFFFFu;
        }
        // Something is drawn, ringed in white so that it shows on black too.
        EXPECT_GT(black, 10) << id;
        EXPECT_GT(white, 10) << id;
        // The hot spot lies on the drawing or next to it.
        bool nearInk = false;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int x = image.hotX + dx, y = image.hotY + dy;
                if (x >= 0 && y >= 0 && x < 32 && y < 32 && image.pixels[static_cast<std::size_t>(y * 32 + x)] != 0)
                    nearInk = true;
            }
        EXPECT_TRUE(nearInk) << id;
        distinct.insert(image.pixels);
    }
    // The pairs that differ by "here / not here" differ in their pictures too.
    EXPECT_GE(distinct.size(), 35u);
}

TEST(CursorLibrary, OtherIdsAndMissingLibrariesGiveNoCursor) {
    const CCursorLoader loader(BRINDLE_LIBRARY);
    CCursorImage image;
    for (int id : {0, 101, 141, -102, 30980}) EXPECT_FALSE(loader.Load(id, image)) << id;
    // Nothing is searched for: a bare name or a missing file loads nothing.
    for (const char* path : {"libBrindle.so", "/nonexistent/libBrindle.so", "/usr/lib"}) {
        const CCursorLoader missing(path);
        EXPECT_FALSE(missing.IsLoaded()) << path;
        EXPECT_FALSE(missing.Load(102, image)) << path;
    }
    // A shared library without the entry point is no cursor library.
    const CCursorLoader foreign("/lib/x86_64-linux-gnu/libz.so.1");
    EXPECT_FALSE(foreign.IsLoaded());
}

}  // namespace

/*
 * Checks the text form of gradient stops, colour in hex, an underscore, a decimal ratio and a
 * semicolon, by parsing good and damaged strings and by formatting stops and reading them back.
 * Damaged records are counted and passed over, and parsing goes on to the next one.
 */
#include "Tessel/editor/gradient_records.h"

#include <gtest/gtest.h>

namespace {

TEST(GradientRecordsTest, RecordsParseBoundedAndSkipDamage) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::uint32_t, int>> stops;
        std::size_t skipped;
    };
    // A record exists once its semicolon is there: the unterminated tail in the fourth case is
    // dropped without being counted, while ";;0x1;0x12345678_;" counts four, two of them empty.
    const Case cases[] = {
        {"", {}, 0},
        {"0xff0000ff_0", {}, 0},  // no semicolon: nothing
        {"0xff0000ff_0;0xffff0000_255;", {{0xff0000ffu, 0}, {0xffff0000u, 255}}, 0},
        {"0xff0000ff_0;0xffff0000_255", {{0xff0000ffu, 0}}, 0},
        {"0XABCDEF01_17;", {{0xabcdef01u, 17}}, 0},
        {";;0x1;0x12345678_;", {}, 4},
        {"0x1234567g_1;1x12345678_1;0x12345678_-1;0x12345678_256;0x12345678_1000;0x12345678_1a;", {}, 6},
        {"0x12345678_9;\xff\xfe;0x9abcdef0_200;", {{0x12345678u, 9}, {0x9abcdef0u, 200}}, 1},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a parser that left the count unwritten would fail even on
        // undamaged input.
        std::size_t skipped = 99;
        const auto stops = ParseGradientRecords(c.text, &skipped);
        ASSERT_EQ(stops.size(), c.stops.size()) << c.text;
        for (std::size_t i = 0; i < stops.size(); ++i) {
            EXPECT_EQ(stops[i].color, c.stops[i].first) << c.text;
            EXPECT_EQ(stops[i].ratio, c.stops[i].second) << c.text;
        }
        EXPECT_EQ(skipped, c.skipped) << c.text;
    }
}

TEST(GradientRecordsTest, AtMostSeventeenRecordsAreWrittenAndRead) {
    std::vector<CRenderGradientStop> stops;
    for (int i = 0; i < 20; ++i) stops.push_back({0xFF000000u + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(i)});
    const std::string text = FormatGradientRecords(stops);
    EXPECT_EQ(text.substr(0, 30), "0xff000000_0;0xff000001_1;0xff");
    const auto back = ParseGradientRecords(text);
    ASSERT_EQ(back.size(), kMaxGradientRecords);
    EXPECT_EQ(back[16].color, 0xFF000010u);
    std::string longer;
    for (int i = 0; i < 30; ++i) longer += "0x00000000_1;";
    std::size_t skipped = 0;
    EXPECT_EQ(ParseGradientRecords(longer, &skipped).size(), kMaxGradientRecords);
    // Well-formed records beyond the limit count as skipped too: 30 less the 17 kept is 13.
    EXPECT_EQ(skipped, 13u);
}

}  // namespace

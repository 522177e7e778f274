// The rules of the edit fields without windows: the hex filter's test,
// array texts and page scrolling.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "Tessel/model/elements/component_element.h"
#include "Tessel/ui/core/edit_rules.h"

namespace {

TEST(HexColorText, TheFilterTest) {
    for (const char* good : {"", "#", "#ff00AA", "ff00aa", "0", "#123"}) EXPECT_TRUE(IsValidHexColorText(good)) << good;
    for (const char* bad : {"#ff00aa0", "ff00aa0", "##1", "1#2", "g", "#12 4"})
        EXPECT_FALSE(IsValidHexColorText(bad)) << bad;
}

TEST(ArrayText, ValuesWithCommasAndSlashesRoundTrip) {
    const std::string list = "x,a/,b,c//d,";
    const std::vector<std::string> values = SplitEscapedList(StripArrayBrackets("[" + list + "]"));
    EXPECT_EQ(values, (std::vector<std::string>{"x", "a,b", "c/d"}));
    EXPECT_EQ(ArrayDisplayText(values), "[x,a,b,c/d]");
    EXPECT_EQ(JoinEscapedList(values), list);
    EXPECT_EQ(SplitEscapedList(JoinEscapedList({"/,", "", "//"})), (std::vector<std::string>{"/,", "", "//"}));
    EXPECT_EQ(ArrayDisplayText({}), "[]");
}

TEST(PageScroll, StepsBoundsAndDroppedMoves) {
    // Content 300 in a page of 100: positions 0..200.
    CPageScrollState state = PageScrollRange(300, 100, 0);
    EXPECT_EQ(state.maximum, 299);
    EXPECT_EQ(state.page, 100);
    const struct {
        int position;
        PageScrollCode code;
        int thumb;
        int target;
    } rows[] = {
        {0, PageScrollCode::LineDown, 0, 10},      {50, PageScrollCode::LineUp, 0, 40},
        {50, PageScrollCode::PageDown, 0, 70},     {50, PageScrollCode::PageUp, 0, 30},
        {50, PageScrollCode::Top, 0, 0},           {50, PageScrollCode::Bottom, 0, 200},
        {50, PageScrollCode::ThumbTrack, 55, 50},  // under 10 px: dropped
        {50, PageScrollCode::ThumbTrack, 61, 61},  {5, PageScrollCode::ThumbTrack, 1, 5},
        {5, PageScrollCode::ThumbTrack, 0, 0},  // the lower bound is reached however small the move
        {195, PageScrollCode::LineDown, 0, 200},   // reaches the bound
        {5, PageScrollCode::LineUp, 0, 0},         {200, PageScrollCode::ThumbPosition, 400, 200},
    };
    for (const auto& row : rows) {
        state.position = row.position;
        EXPECT_EQ(PageScrollTarget(state, row.code, row.thumb), row.target) << row.position << " " << int(row.code);
    }
    // Growing the page so that everything fits goes back to 0; a shorter
    // content keeps the position within range.
    EXPECT_EQ(PageScrollRange(300, 300, 120).position, 0);
    EXPECT_EQ(PageScrollRange(300, 300, 120).maximum, 0);
    EXPECT_EQ(PageScrollRange(300, 150, 180).position, 150);
    EXPECT_EQ(PageScrollRange(300, 150, 40).position, 40);
}

}  // namespace

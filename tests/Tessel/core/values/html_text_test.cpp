/*
 * Checks the building blocks for HTML text: start tags with upper-case names and sorted
 * attributes, the cutting of a first token, conversion of digit strings between number bases, and
 * the empty state of a new writer. Unusable input to the token and number functions gives an empty
 * result, not an error.
 */
#include "Tessel/core/values/html_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlTag, StartTagListsAttributesInKeyOrderUnescaped) {
    CHtmlTag font(u"font");
    font.SetAttribute(u"face", u"Arial");
    font.SetAttribute(u"color", u"#FF0000");
    EXPECT_EQ(font.GetStartTag(), u"<FONT COLOR=\"#FF0000\" FACE=\"Arial\">");

    // Keys are matched without regard to case, so this replaces the value stored under "face" and
    // no second FACE appears.
    font.SetAttribute(u"Face", u"a<b\"c");  // replaces, and values are not escaped
    EXPECT_EQ(font.GetStartTag(), u"<FONT COLOR=\"#FF0000\" FACE=\"a<b\"c\">");

    EXPECT_EQ(CHtmlTag(u"b").GetStartTag(), u"<B>");
    EXPECT_EQ(CHtmlTag(u"/font").GetStartTag(), u"</FONT>");
}

// Leading blanks are not skipped: a blank at index 0 ends the token at once and the result is
// empty. Null is treated like an empty string.
TEST(HtmlText, LeadingTokenEndsAtTheFirstBlankOrTab) {
    struct Case {
        const char16_t* text;
        std::u16string token;
    } cases[] = {
        {nullptr, u""},
        {u"", u""},
        {u"bold italic", u"bold"},
        {u"bold\titalic", u"bold"},
        {u"whole", u"whole"},
        {u" leading", u""},
        {u"a\nb c", u"a\nb"},  // only blank and tab end a token
    };
    for (const auto& c : cases) EXPECT_EQ(LeadingToken(c.text), c.token);
}

TEST(HtmlText, ConvertNumberBase) {
    // An integer part of zero gives no digit, so "0" becomes empty and 0.5 starts with the point.
    // A fraction gives ten digits: 0.75 is 12/16, hence C and nine zeros.
    struct Case {
        std::u16string digits;
        int from;
        int to;
        std::u16string expected;
    } cases[] = {
        {u"ff", 16, 10, u"255"},
        {u"FF", 16, 2, u"11111111"},
        {u"10", 10, 16, u"A"},
        {u"35", 10, 36, u"Z"},
        {u"0", 10, 2, u""},
        {u"", 10, 2, u""},
        {u"0.5", 10, 2, u".1000000000"},
        {u"1.5", 10, 2, u"1.1000000000"},
        {u".8", 16, 10, u".5000000000"},
        {u"0.75", 10, 16, u".C000000000"},
        {u"2147483647", 10, 16, u"7FFFFFFF"},
        {u"2147483648", 10, 16, u""},  // wraps to a negative 32-bit value: no integer digits
        {u"ff", 16, 1, u""},           // bases outside 2..36 give nothing
        {u"ff", 0, 10, u""},
        {u"ff", 16, 37, u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertNumberBase(c.digits, c.from, c.to), c.expected)
            << std::string(c.digits.begin(), c.digits.end()) << " " << c.from << "->" << c.to;
    }
}

TEST(HtmlText, ConvertNumberBaseSurvivesCharactersThatAreNotDigits) {
    // Not checked against the base, as the format always did; only defined.
    EXPECT_EQ(ConvertNumberBase(u"12", 2, 10), u"4");  // 1*2 + 2
    // Only the length is checked, as the point and ten fraction digits make 11 whatever values the
    // odd characters yield.
    EXPECT_EQ(ConvertNumberBase(u".\uFFFF-", 10, 2).size(), 11u);
    EXPECT_EQ(ConvertNumberBase(u"-1", 10, 10), u"");  // negative value
}

TEST(HtmlText, NewWriterIsEmpty) {
    const CHtmlTextWriter writer;
    EXPECT_TRUE(writer.output.empty());
    EXPECT_EQ(writer.boldDepth, 0);
    EXPECT_EQ(writer.italicDepth, 0);
    EXPECT_TRUE(writer.fontStack.empty());
    EXPECT_TRUE(writer.linkStack.empty());
    EXPECT_TRUE(writer.fontOpened.empty() && writer.boldOpened.empty() && writer.italicOpened.empty() &&
                writer.linkOpened.empty());
}

}  // namespace

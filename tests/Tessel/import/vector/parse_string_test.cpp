/*
 * Pins down how the string class used by the importers cuts, trims, searches, splits and converts
 * text, above all at the edges: counts past the end, negative counts, empty fields, unmatched
 * parentheses. Most tests build a short string, call one operation and compare the whole result
 * through Str(). Find and FindNext share state kept in the string object, so the order of calls in
 * that test matters. The number tests run the same checks before and after a decimal comma is put
 * in force.
 */
#include "Tessel/import/vector/parse_string.h"

#include <gtest/gtest.h>

#include "support/decimal_comma.h"

TEST(ParseStringTest, CuttingLimitsCountsToTheText)
{
    const CParseString abc("abc");
    EXPECT_EQ(abc.Left(10).Str(), "abc");
    EXPECT_EQ(abc.Right(0).Str(), "");
    EXPECT_EQ(abc.Right(2).Str(), "bc");
    EXPECT_EQ(abc.Mid(1, 10).Str(), "bc");
    // A start past the end gives an empty string, and so does the negative count below; neither is
    // an error.
    EXPECT_EQ(abc.Mid(5, 1).Str(), "");
    EXPECT_EQ(abc.Left(-1).Str(), "");
}

TEST(ParseStringTest, TrimsSpacesOnlyAndFoldsAsciiOnly)
{
    CParseString tab("\t x");
    tab.TrimLeft();
    EXPECT_EQ(tab.Str(), "\t x");
    CParseString padded("  a b  ");
    padded.Trim();
    EXPECT_EQ(padded.Str(), "a b");
    // The literal is split because a hex escape takes in every hex digit that follows, so B and C
    // would become part of the escape.
    CParseString high("\xC3" "BC");
    high.MakeLower();
    EXPECT_EQ(high.Str(), "\xC3" "bc");
}

TEST(ParseStringTest, EnclosureTests)
{
    // One character cannot serve as both the opening and the closing mark, so a length of two is
    // the least that counts as enclosed.
    EXPECT_FALSE(CParseString("(").IsParenthesized());
    EXPECT_TRUE(CParseString("()").IsParenthesized());
    EXPECT_FALSE(CParseString("'").IsEnclosedBy("'"));
    EXPECT_TRUE(CParseString("''").IsEnclosedBy("'"));
    EXPECT_EQ(CParseString("'ab'").StripEnclosing("'").Str(), "ab");
    EXPECT_EQ(CParseString("(x)").StripParentheses().Str(), "x");
    EXPECT_EQ(CParseString("x)").StripParentheses().Str(), "x)");
}

TEST(ParseStringTest, GetFieldCountsSeparators)
{
    struct Case {
        const char* text;
        int index;
        bool found;
        const char* field;
    } cases[] = {{"a;b", 2, false, ""}, {"a;b;c", 2, true, "c"}, {"a;b;", 2, true, ""}, {"a;b", 0, true, "a"}, {"", 0, true, ""}};
    for (const Case& c : cases) {
        // Starts filled, so an empty result shows that GetField cleared it, also when it returns
        // false. "a;b" has one separator and no field 2, while "a;b;" has two and therefore an
        // empty field 2.
        CParseString out("junk");
        EXPECT_EQ(CParseString(c.text).GetField(out, c.index, ';'), c.found) << c.text;
        EXPECT_EQ(out.Str(), c.field) << c.text;
    }
}

TEST(ParseStringTest, FindRemembersItsSearch)
{
    CParseString abc("abc");
    EXPECT_EQ(abc.Find("b", 0), 1);
    EXPECT_EQ(abc.GetFindPosition(), 2);
    // A start beyond the text fails without touching the remembered position, which stays 2. The
    // search for "z" does run, finds nothing and sets it back to 0.
    EXPECT_EQ(abc.Find("x", 5), -1);
    EXPECT_EQ(abc.GetFindPosition(), 2);
    EXPECT_EQ(abc.Find("z", 0), -1);
    EXPECT_EQ(abc.GetFindPosition(), 0);

    CParseString repeated("xaxa");
    EXPECT_EQ(repeated.Find("a"), 1);
    EXPECT_EQ(repeated.FindNext(), 3);
    EXPECT_EQ(repeated.FindNext(), -1);
    // A copy keeps the text only: its empty pattern is found where the search starts.
    const CParseString copy(repeated);
    CParseString copied(copy);
    EXPECT_EQ(copied.FindNext(), 0);
}

TEST(ParseStringTest, ReplaceDoesNotRescanInsertedText)
{
    CParseString text("aXa");
    // Scanning goes on after the inserted text. Looking at it again would find a new "a" each time
    // and never end.
    text.Replace("a", "aa");
    EXPECT_EQ(text.Str(), "aaXaa");
    CParseString lines("a\r\nb\n");
    lines.Replace("\n", "");
    EXPECT_EQ(lines.Str(), "a\rb");
}

TEST(ParseStringTest, ConstructsNumbersAndConvertsInTheCLocale)
{
    EXPECT_EQ(CParseString(42L).Str(), "42");
    EXPECT_EQ(CParseString(-7).Str(), "-7");
    EXPECT_EQ(CParseString(" 12abc").ToLong(), 12);
    EXPECT_DOUBLE_EQ(CParseString("2.5e1x").ToDouble(), 25.0);
    EXPECT_EQ(CParseString("x").ToDouble(), 0.0);
}

// The readers' numbers as in the C locale under a decimal comma too (both
// the C library's locale and the C++ global one).
TEST(ParseStringTest, NumbersReadAlikeUnderADecimalComma)
{
    const auto check = [](const char* where) {
        EXPECT_EQ(CParseString("2.5").ToDouble(), 2.5) << where;
        // Reading stops at the comma: -0.125e2 is -12.5 and ",5" is left over.
        EXPECT_EQ(CParseString(" -0.125e2,5").ToDouble(), -12.5) << where;
        EXPECT_EQ(CParseString("1,5").ToDouble(), 1.0) << where;
        EXPECT_EQ(CParseString(" 1234,5").ToLong(), 1234) << where;
    };
    check("in the C locale");
    TESSEL_UNDER_DECIMAL_COMMA(comma);
    check("under a decimal comma");
}

TEST(ParseStringTest, ConvertNumberBase)
{
    struct Case {
        const char* text;
        // Base 16 to base 10: the fraction of "1.8" is 8/16, hence 1.5 written with ten decimals.
        // Zero written as "00" comes out empty, not as "0".
        const char* expected;
    } cases[] = {{"ff", "255"}, {"00", ""}, {"1.8", "1.5000000000"}, {"A", "10"}, {"10", "16"}};
    for (const Case& c : cases)
        EXPECT_EQ(ConvertNumberBase(CParseString(c.text), 16, 10), c.expected) << c.text;
    EXPECT_EQ(ConvertNumberBase(CParseString("255"), 10, 16), "FF");
}

TEST(ParseStringTest, ListItemsKeepParenthesesTogether)
{
    // Commas and spaces both separate, and runs of them count once, but a text without items still
    // gives one empty item. An unclosed parenthesis holds the rest together; a stray closing one
    // does not stop the next space from splitting.
    struct Case {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"", {""}},
        {" , ", {""}},
        {"1, 2,,3", {"1", "2", "3"}},
        {"matrix(1 0 0 1 5 6) rotate(3)", {"matrix(1 0 0 1 5 6)", "rotate(3)"}},
        {"(a b", {"(a b"}},
        {"a) b", {"a)", "b"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const CParseString& item : GetListItems(CParseString(c.text)))
            got.push_back(item.Str());
        EXPECT_EQ(got, c.items) << c.text;
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            CParseString item;
            EXPECT_TRUE(GetListItem(CParseString(c.text), static_cast<int>(i), item));
            EXPECT_EQ(item.Str(), c.items[i]);
        }
        // Asking one past the last item must also empty the output, hence the filler.
        CParseString past("x");
        EXPECT_FALSE(GetListItem(CParseString(c.text), static_cast<int>(c.items.size()), past));
        EXPECT_TRUE(past.IsEmpty());
    }
}

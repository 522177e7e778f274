// Number texts in the C locale: reading, writing, trimming and the text
// lengths of a range, and the C library's conversions in the C locale under
// a locale with a decimal comma.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "platform/number_text.h"
#include "platform/string_table.h"
#include "support/decimal_comma.h"

namespace {

// Zeros go only after a point that has a digit before it, and the point goes with them when
// nothing is left behind it. So "2.00" becomes "2", while "100", "10." and ".50" stay as they are.
TEST(NumberText, TrailingZerosAndRealFormats) {
    const struct {
        const char* in;
        const char* out;
    } trims[] = {{"1.50", "1.5"}, {"2.00", "2"}, {"0.0", "0"}, {"100", "100"}, {"10.", "10."},
                 {".50", ".50"},  {"12.25", "12.25"}, {"", ""}, {"-3.10", "-3.1"}};
    for (const auto& row : trims) EXPECT_EQ(TrimTrailingZeros(row.in), row.out) << row.in;
    const struct {
        double value;
        int decimals;
        bool trim;
        const char* text;
    } formats[] = {{0.5, 2, true, "0.5"}, {3.0, 2, true, "3"},  {12.25, 2, true, "12.25"},
                   {1.0, 2, false, "1.00"}, {0.0, 1, true, "0"}, {-2.5, 1, true, "-2.5"}};
    for (const auto& row : formats)
        EXPECT_EQ(FormatRealText(row.value, row.decimals, row.trim), row.text) << row.value;
}

TEST(NumberText, RealsReadInTheCLocaleWhateverTheUsersLocale) {
    // A locale with a decimal comma changes nothing.
    std::optional<test_support::DecimalComma> comma(std::in_place);
    // The value is what could be read from the start, even when the text as a whole is refused:
    // "12 " gives 12 and "1e" gives 1, both with ok false. Blanks in front are accepted, and an
    // empty text is a valid 0.
    const struct {
        const char* text;
        double value;
        bool ok;
    } rows[] = {{"0.5", 0.5, true}, {"", 0.0, true},      {"abc", 0.0, false}, {"12 ", 12.0, false},
                {" 7", 7.0, true},   {"-1.25", -1.25, true}, {"1e2", 100.0, true}, {"0,5", 0.0, false},
                {".5", 0.5, true},   {"3.", 3.0, true},     {"+4", 4.0, true},   {"1e", 1.0, false}};
    for (const auto& row : rows) {
        // Starts as the opposite of the expected answer, so a call that never sets it is noticed.
        bool ok = !row.ok;
        EXPECT_EQ(ParseRealText(row.text, &ok), row.value) << row.text;
        EXPECT_EQ(ok, row.ok) << row.text;
    }
    bool ok = false;
    // A number too large for a double becomes infinity and still counts as read.
    EXPECT_TRUE(std::isinf(ParseRealText("1e999", &ok)));
    EXPECT_TRUE(ok);
    // Both answers are taken before the reset, which destroys the object and so ends its effect
    // before the macro runs.
    const bool active = comma->Active();
    const std::string problem = comma->Problem();
    comma.reset();
    if (!active) TESSEL_MISSING_TOOL(problem);
}

// What the C library's conversions give in the C locale, they give under a
// decimal comma too: each row's text once in the C locale, then again.
TEST(NumberText, ConversionsReadAndWriteAlikeUnderADecimalComma) {
    // Seventeen significant digits are enough to tell any two doubles apart, so a small reading
    // error would show in the text.
    const auto number = [](double value) { return FormatC("%.17g", value); };
    // Reports the value together with the number of characters consumed: " -2.75e1x" gives -27.5
    // and 8, since reading stops at the x.
    const auto readTo = [](const char* text) {
        char* end = nullptr;
        const double value = StrtodC(text, &end);
        return FormatC("%.17g @%d", value, int(end - text));
    };
    // The rows hold functions and not results, so that each conversion can run once under each
    // locale. The strtol row adds the character at which reading stopped, hence the comma in
    // "-1234,". In the long text row 300 letters and "0.5" make 303 characters, and the part from
    // 298 on is "xx0.5".
    const struct {
        const char* what;
        std::function<std::string()> text;
        const char* expected;
    } rows[] = {
        {"strtod with a point", [&] { return readTo("1.5"); }, "1.5 @3"},
        {"strtod stops at a comma", [&] { return readTo("1,5"); }, "1 @1"},
        {"strtod with blanks, sign, exponent", [&] { return readTo(" -2.75e1x"); }, "-27.5 @8"},
        {"strtod of hexadecimal", [&] { return readTo("0x1.8p1"); }, "3 @7"},
        {"strtod of nothing", [&] { return readTo("abc"); }, "0 @0"},
        {"strtol", [] { char* end = nullptr; return FormatC("%ld", StrtolC(" -1234,5", &end, 10)) + *end; },
         "-1234,"},
        {"printf %E", [] { return FormatC("%E", 1.5); }, "1.500000E+00"},
        {"printf %f without grouping", [] { return FormatC("%f", 1234567.25); }, "1234567.250000"},
        {"printf %g", [] { return FormatC("%g|%.15G", 0.25, 2.5e-20); }, "0.25|2.5E-20"},
        {"printf of a long text", [] { return FormatC("%s%.1f", std::string(300, 'x').c_str(), 0.5).substr(298); },
         "xx0.5"},
        {"string table message", [] { return FormatStringId(341, "Beep", 11, 0.5, 24, 2.0); },
         "Beep\nStart: 11 (0.5s)\nDuration: 24 (2.0s)"},
        {"printf-style text", [] { return FormatText("%.10g and %.10g", 0.5, 1e300); }, "0.5 and 1e+300"},
        {"edit field reals", [&] { return number(ParseRealText("2.5")) + " " + FormatRealText(2.5, 2, false); },
         "2.5 2.50"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.text(), row.expected) << row.what << ", in the C locale";
    TESSEL_UNDER_DECIMAL_COMMA(comma);
    // Confirms that the decimal comma is really in force; without it the second pass would only
    // repeat the first.
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0) << "the locale's own strtod stops at the point";
    for (const auto& row : rows) EXPECT_EQ(row.text(), row.expected) << row.what << ", under a decimal comma";
}

TEST(NumberText, IntegersAndTextLimits) {
    int value = -1;
    // Blanks on both sides are allowed, but apart from them the whole text must be an integer, so
    // "1.5" is refused and not cut to 1.
    EXPECT_TRUE(ParseIntText(" 42 ", value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(ParseIntText("-7", value));
    EXPECT_EQ(value, -7);
    EXPECT_FALSE(ParseIntText("abc", value));
    EXPECT_FALSE(ParseIntText("", value));
    EXPECT_FALSE(ParseIntText("1.5", value));
    // Overflow reads as the nearest end of int; the range check does the rest.
    EXPECT_TRUE(ParseIntText("99999999999999999999", value));
    EXPECT_EQ(value, std::numeric_limits<int>::max());
    // This reader takes the number at the start and ignores what follows; without any digits it
    // gives 0.
    EXPECT_EQ(LeadingIntText("12abc"), 12);
    EXPECT_EQ(LeadingIntText("  -3x"), -3);
    EXPECT_EQ(LeadingIntText("x"), 0);
    // Here the limit is the digits of the largest bound plus one: 1000 gives 4 + 1, and 255 gives
    // 3 + 1.
    EXPECT_EQ(IntTextLimit(-1000, 1000), 5);
    EXPECT_EQ(IntTextLimit(0, 255), 4);
    // The longest text is the upper bound with its decimals: "100.00" has 6 characters and "10.00"
    // has 5.
    EXPECT_EQ(RealTextLimit(2, 0.0, 100.0), 6);
    EXPECT_EQ(RealTextLimit(2, 0.0, 10.0), 5);
}

}  // namespace

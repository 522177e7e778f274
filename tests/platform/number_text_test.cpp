// Number texts in the C locale: reading, writing, trimming and the text
// lengths of a range.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "platform/number_text.h"

namespace {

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
    const char* was = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = was ? was : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const struct {
        const char* text;
        double value;
        bool ok;
    } rows[] = {{"0.5", 0.5, true}, {"", 0.0, true},      {"abc", 0.0, false}, {"12 ", 12.0, false},
                {" 7", 7.0, true},   {"-1.25", -1.25, true}, {"1e2", 100.0, true}, {"0,5", 0.0, false},
                {".5", 0.5, true},   {"3.", 3.0, true},     {"+4", 4.0, true},   {"1e", 1.0, false}};
    for (const auto& row : rows) {
        bool ok = !row.ok;
        EXPECT_EQ(ParseRealText(row.text, &ok), row.value) << row.text;
        EXPECT_EQ(ok, row.ok) << row.text;
    }
    bool ok = false;
    EXPECT_TRUE(std::isinf(ParseRealText("1e999", &ok)));
    EXPECT_TRUE(ok);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberText, IntegersAndTextLimits) {
    int value = -1;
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
    EXPECT_EQ(LeadingIntText("12abc"), 12);
    EXPECT_EQ(LeadingIntText("  -3x"), -3);
    EXPECT_EQ(LeadingIntText("x"), 0);
    EXPECT_EQ(IntTextLimit(-1000, 1000), 5);
    EXPECT_EQ(IntTextLimit(0, 255), 4);
    EXPECT_EQ(RealTextLimit(2, 0.0, 100.0), 6);
    EXPECT_EQ(RealTextLimit(2, 0.0, 10.0), 5);
}

}  // namespace

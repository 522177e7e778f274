/*
 * Checks how ids turn into texts, in the program's own table and in one a module builds for
 * itself, and the printf-style formatting on top. For an unknown id the pointer lookup gives null,
 * while the string lookups and formatting give empty text. Some tests read the program's real
 * entries, so editing a text there can fail them.
 */
#include "platform/string_table.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

TEST(StringTable, LoadsTextsByIdAndNothingForUnknownIds) {
    EXPECT_STREQ(LoadStringText(154), "OK");
    EXPECT_STREQ(LoadStringText(160), "&No");
    EXPECT_STREQ(LoadStringText(333), "Do not show this tip again");
    EXPECT_STREQ(LoadStringText(50002), "Failed to create directory:\r\n%s");
    // 153 and 50003 sit right beside the existing ids 154 and 50002, so a search that settles on a
    // neighbour would show; 0 and 0xFFFFFFFF are the extremes.
    for (unsigned id : {0u, 1u, 153u, 50003u, 0xFFFFFFFFu}) {
        EXPECT_EQ(LoadStringText(id), nullptr) << id;
        EXPECT_EQ(LoadStringId(id), "") << id;
        EXPECT_EQ(LoadStringWide(id), u"") << id;
    }
}

TEST(StringTable, WideTextIsTheUtf16OfTheUtf8Text) {
    EXPECT_EQ(LoadStringWide(159), u"&Yes");
    EXPECT_EQ(LoadStringWide(361), u"Redo %s");
}

TEST(StringTable, FormatsPrintfStyle) {
    EXPECT_EQ(FormatStringId(50001, "/home/a/b"),
              "Directory \"/home/a/b\" does not exist. Would you like to create it now?");
    EXPECT_EQ(FormatStringId(360, "Move"), "Undo Move");
    EXPECT_EQ(FormatStringId(341, "Beep", 11, 0.5, 24, 2.0),
              "Beep\nStart: 11 (0.5s)\nDuration: 24 (2.0s)");
    std::string longName(5000, 'x');
    EXPECT_EQ(FormatStringId(361, longName), "Redo " + longName);  // std::string passes as its text
    char buffer[] = "Group";
    EXPECT_EQ(FormatStringId(360, buffer), "Undo Group");
}

TEST(StringTable, ModulesKeepTablesOfTheirOwn) {
    static constexpr StringTableEntry kPlugin[] = {{104, "Wizard"}, {124, "Please choose a button."}};
    static_assert(IsStrictlyAscending(kPlugin));
    constexpr CStringTable table{kPlugin};
    EXPECT_STREQ(table.Find(124), "Please choose a button.");
    // 154 is a text of the program's table, and a module's table doesn't fall back to it.
    EXPECT_EQ(table.Find(154), nullptr);
    EXPECT_EQ(table.Format(104), "Wizard");
    EXPECT_EQ(table.Format(105, 1), "");
    // The program's table is unaffected.
    EXPECT_EQ(LoadStringId(124), "None\nSolid\nLinear Gradient\nRadial Gradient\nClipped Bitmap\nTiled Bitmap");

    // Strict order also rules out duplicates: 1, 1 fails just as 2, 1 does.
    static constexpr StringTableEntry kUnordered[] = {{2, "b"}, {1, "a"}};
    static constexpr StringTableEntry kRepeated[] = {{1, "a"}, {1, "b"}};
    EXPECT_FALSE(IsStrictlyAscending(kUnordered));
    EXPECT_FALSE(IsStrictlyAscending(kRepeated));
    EXPECT_TRUE(IsStrictlyAscending(GetAppStringTable().Entries()));
}

TEST(StringTable, EveryTextIsUtf8AndEveryFormatIsWellFormed) {
    for (const auto& e : GetAppStringTable().Entries()) {
        ASSERT_NE(e.text, nullptr) << e.id;
        EXPECT_TRUE(IsValidUtf8(e.text)) << e.id;
        // Only the conversions the program fills: %s %d %x %u %c %f %g with flags,
        // width and precision, and %%.
        std::string_view t = e.text;
        // From each '%', j skips flags, width, precision and 'l' to the conversion letter: in
        // "%.1f" it passes '.' and '1' and stops at 'f'.
        for (std::size_t i = t.find('%'); i != std::string_view::npos; i = t.find('%', i + 1)) {
            std::size_t j = i + 1;
            while (j < t.size() && std::string_view("-+ #0123456789.l").find(t[j]) != std::string_view::npos) ++j;
            // A text ending inside a conversion leaves j at the size, so this must stop the test
            // before t[j] is read.
            ASSERT_LT(j, t.size()) << e.id << ": " << t;
            EXPECT_NE(std::string_view("sdxXucfg%").find(t[j]), std::string_view::npos) << e.id << ": " << t;
            // Resuming after the conversion keeps the second sign of "%%" from counting as a new
            // start.
            i = j;
        }
    }
}

TEST(StringTable, UnknownIdFormatsAsEmptyText) {
    EXPECT_EQ(FormatStringId(50003, "ignored"), "");
    EXPECT_EQ(FormatText(nullptr), "");
    EXPECT_EQ(FormatText("%d-%s", 7, "x"), "7-x");
}

TEST(StringTable, FatalErrorMessageNamesTheActionAndTheLog) {
    std::string text = FormatStringId(164, "execute command 'Move' (0xc0000005)", "/var/log/error.log");
    // Searching backwards from position 0 can match only there, so this checks how the text
    // starts.
    EXPECT_EQ(text.rfind("A fatal error occurred while execute command 'Move' (0xc0000005). "
                         "The error log has been written to '/var/log/error.log'.", 0),
              0u);
    EXPECT_NE(text.find("\r\n\r\nPlease save you work now and restart this program."), std::string::npos);
}

}  // namespace

#include "platform/string_table.h"

#include <gtest/gtest.h>

namespace {

TEST(StringTable, LoadsTextsByIdAndNothingForUnknownIds) {
    EXPECT_STREQ(LoadStringText(154), "OK");
    EXPECT_STREQ(LoadStringText(160), "&No");
    EXPECT_STREQ(LoadStringText(333), "Do not show this tip again");
    EXPECT_STREQ(LoadStringText(50002), "Failed to create directory:\r\n%s");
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
    EXPECT_EQ(FormatStringId(361, longName.c_str()), "Redo " + longName);
}

TEST(StringTable, UnknownIdFormatsAsEmptyText) {
    EXPECT_EQ(FormatStringId(50003, "ignored"), "");
    EXPECT_EQ(FormatText(nullptr), "");
    EXPECT_EQ(FormatText("%d-%s", 7, "x"), "7-x");
}

TEST(StringTable, FatalErrorMessageNamesTheActionAndTheLog) {
    std::string text = FormatStringId(164, "execute command 'Move' (0xc0000005)", "/var/log/error.log");
    EXPECT_EQ(text.rfind("A fatal error occurred while execute command 'Move' (0xc0000005). "
                         "The error log has been written to '/var/log/error.log'.", 0),
              0u);
    EXPECT_NE(text.find("\r\n\r\nPlease save you work now and restart this program."), std::string::npos);
}

}  // namespace

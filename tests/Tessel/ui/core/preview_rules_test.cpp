/*
 * Checks the preview's decisions through plain calls with literal inputs, so no window is opened.
 * Fscommand text becomes an action with a flag or a log line, the flag picks a scale mode, and a
 * separate rule decides from cursor and window state whether the caption shows.
 */
#include "Tessel/ui/core/preview_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(PreviewRules, FlagValues) {
    // The cases fit two rules: the whole word true in any letter case, or a leading integer other
    // than zero. So "0012" reads as 12 and is true, while "truey" is neither.
    struct Case {
        const char* value;
        bool flag;
    } cases[] = {{"true", true},  {"TRUE", true},   {"1", true},    {"  7x", true},  {"-3", true},
                 {"false", false}, {"yes", false},  {"0", false},   {"000", false},  {"", false},
                 {"+0", false},    {"truey", false}, {" 0 1", false}, {"0012", true}};
    for (const Case& c : cases) EXPECT_EQ(FsCommandFlag(c.value), c.flag) << c.value;
}

TEST(PreviewRules, CommandTable) {
    EXPECT_EQ(ReadFsCommand("FullScreen", "1").action, PreviewAction::FullScreenOn);
    EXPECT_EQ(ReadFsCommand("fullscreen", "false").action, PreviewAction::FullScreenOff);
    CPreviewCommand scale = ReadFsCommand("allowscale", "yes");
    EXPECT_EQ(scale.action, PreviewAction::AllowScale);
    EXPECT_FALSE(scale.flag);
    EXPECT_EQ(PreviewScaleMode(scale.flag), 3);
    EXPECT_EQ(PreviewScaleMode(true), 0);
    EXPECT_EQ(ReadFsCommand("ShowMenu", "true").action, PreviewAction::ShowMenu);
    EXPECT_EQ(ReadFsCommand("Trace", "hi").line, "hi\r\n");
    CPreviewCommand other = ReadFsCommand("quit", "now");
    EXPECT_EQ(other.action, PreviewAction::Other);
    EXPECT_EQ(other.line, "fscommand: quit, now\r\n");
}

TEST(PreviewRules, CaptionFollowsTheCursor) {
    CPreviewRect client{100, 100, 400, 300}, framed{96, 76, 404, 304};
    // In these three calls the last argument is the opposite of the expected result, so a rule
    // that just returned it would fail. A y of 80 lies above the client top at 100 but below the
    // framed top at 76.
    EXPECT_FALSE(PreviewCaptionWanted(true, false, false, 200, 200, client, framed, true));
    EXPECT_TRUE(PreviewCaptionWanted(true, false, false, 200, 80, client, framed, false));
    EXPECT_FALSE(PreviewCaptionWanted(true, false, false, 600, 80, client, framed, true));
    // Minimised, maximised or full screen: as it is.
    EXPECT_TRUE(PreviewCaptionWanted(true, true, false, 200, 200, client, framed, true));
    EXPECT_FALSE(PreviewCaptionWanted(true, false, true, 200, 80, client, framed, false));
    // Without auto hide: shown unless full screen.
    EXPECT_TRUE(PreviewCaptionWanted(false, false, false, 200, 200, client, framed, false));
    EXPECT_FALSE(PreviewCaptionWanted(false, false, true, 200, 200, client, framed, true));
}

}  // namespace

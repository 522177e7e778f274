/*
 * Checks how a numeric id is turned into a help topic and how a topic text is split into page and
 * anchor, using tables of inputs and expected results.
 */
#include "Tessel/model/document/help_topics.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HelpTopics, ListedIdsAndFallback) {
    struct Case {
        int id;
        const char* page;
    } cases[] = {
        {0, "index.htm"},
        {4220, "dialog/p_mainscene.htm"},
        {4212, "dialog/p_mainscene.htm"},
        {450, "quickstart/flip.htm#set"},
        {4175, "dialog/options.htm"},
        {440, "effect/combineeffect.htm"},
        {4084, "commands/file/file.htm"},
        {1, "index.htm"},
        {-5, "index.htm"},
        {99999, "index.htm"},
    };
    // Ids that are not listed, negative ones included, get the index page instead of a null or
    // empty text.
    for (const Case& c : cases) EXPECT_EQ(std::string(GetHelpTopicForId(c.id)), c.page) << c.id;
}

// Topics as the program writes them, and texts that would lead out of the
// help folder.
TEST(HelpTopics, SplitIntoPageAndAnchor) {
    // The first '#' ends the page, so "a.htm#b#c" leaves "b#c" as the anchor, and backslashes
    // become slashes. A page with a leading slash or an empty, "." or ".." segment is refused
    // whole; "dialog/" counts too, as its last segment is empty.
    struct Case {
        const char* topic;
        const char* page;
        const char* anchor;
    } cases[] = {
        {"index.htm", "index.htm", ""},
        {"quickstart/flip.htm#set", "quickstart/flip.htm", "set"},
        {"as\\index.htm#gotoAndPlay", "as/index.htm", "gotoAndPlay"},
        {"as/index.htm#", "as/index.htm", ""},
        {"a.htm#b#c", "a.htm", "b#c"},
        {"", "", ""},
        {"#set", "", "set"},
        {"../secret.htm", "", ""},
        {"dialog/../../secret.htm", "", ""},
        {"/etc/passwd", "", ""},
        {"\\etc\\passwd", "", ""},
        {"dialog//grid.htm", "", ""},
        {"./index.htm", "", ""},
        {"dialog/", "", ""},
    };
    for (const Case& c : cases) {
        const HelpTopicParts parts = SplitHelpTopic(c.topic);
        EXPECT_EQ(parts.page, c.page) << c.topic;
        EXPECT_EQ(parts.anchor, c.anchor) << c.topic;
    }
}

}  // namespace

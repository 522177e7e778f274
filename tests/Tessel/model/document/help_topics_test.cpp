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
    for (const Case& c : cases) EXPECT_EQ(std::string(GetHelpTopicForId(c.id)), c.page) << c.id;
}

}  // namespace

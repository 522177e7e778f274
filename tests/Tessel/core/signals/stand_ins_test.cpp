#include "Tessel/core/signals/stand_ins.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool g_installed = false;

TEST(StandIns, ListsTheRegisteredInterfacesWhoseStandInStillAnswers) {
    ASSERT_TRUE(RegisterInstallable("Test::SetB", [] { return !g_installed; }));
    ASSERT_TRUE(RegisterInstallable("Test::SetA", [] { return true; }));
    // A name registered again keeps its first question.
    ASSERT_TRUE(RegisterInstallable("Test::SetB", [] { return false; }));
    EXPECT_FALSE(RegisterInstallable(nullptr, [] { return true; }));
    EXPECT_FALSE(RegisterInstallable("Test::SetC", nullptr));

    const auto has = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    const std::vector<std::string> all = ListInstallables();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_TRUE(has(all, "Test::SetA") && has(all, "Test::SetB"));
    EXPECT_FALSE(has(all, "Test::SetC"));

    // Passes only if the first callback was kept, since the second one registered under this name
    // returns false.
    EXPECT_TRUE(has(ListStandIns(), "Test::SetB"));
    g_installed = true;
    const std::vector<std::string> left = ListStandIns();
    EXPECT_FALSE(has(left, "Test::SetB"));
    EXPECT_TRUE(has(left, "Test::SetA"));
    EXPECT_TRUE(std::is_sorted(left.begin(), left.end()));
}

}  // namespace

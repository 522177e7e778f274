/*
 * Checks the lookup of names by id from both sides: the listed command types need distinct,
 * non-empty names, while ids in the gaps and beyond the ends must give null.
 */
#include "Ferrule/command_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Every command type number that a command of the program carries.
constexpr int32_t kCommandTypes[] = {
    101, 103, 104, 105, 106, 108, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121,
    122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 134, 135, 136, 138, 139, 140, 141, 142,
    143, 144, 151, 152, 153, 154, 166, 167, 170, 184, 185, 186, 187, 188, 189, 193, 194, 195,
    196, 197, 198, 200, 201, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 504, 505, 506,
    507, 508,
};

TEST(FerruleTest, EveryCommandTypeAndTheGeneralIdHaveAName)
{
    // Id 1 is not in the list, so only its presence is checked, not its text.
    ASSERT_NE(FerruleLoadString(1), nullptr);
    std::set<std::string> names;
    for (int32_t type : kCommandTypes) {
        const char* name = FerruleLoadString(type);
        // Stops the test at a null, since building a std::string from one is undefined.
        ASSERT_NE(name, nullptr) << type;
        EXPECT_NE(std::string(name), "") << type;
        EXPECT_TRUE(names.insert(name).second) << "name used twice: " << name;
    }
}

TEST(FerruleTest, IdsWithoutACommandHaveNoString)
{
    // Mostly edges of the listed ranges: 102 lies between 101 and 103, while 503 and 509 enclose
    // 504 to 508.
    for (int32_t id : {0, 2, 100, 102, 107, 132, 199, 202, 213, 503, 509, -1, 0x7FFFFFFF})
        EXPECT_EQ(FerruleLoadString(id), nullptr) << id;
}

TEST(FerruleTest, ActionsThatShareACommandClassKeepTheirOwnNames)
{
    // STREQ compares the characters, not the pointers, and a null result fails without a crash.
    EXPECT_STREQ(FerruleLoadString(121), "Lock");
    EXPECT_STREQ(FerruleLoadString(131), "Unlock");
    EXPECT_STREQ(FerruleLoadString(151), "Show");
    EXPECT_STREQ(FerruleLoadString(152), "Hide");
    EXPECT_STREQ(FerruleLoadString(139), "Bring Forward");
    EXPECT_STREQ(FerruleLoadString(142), "Send to Back");
}

} // namespace

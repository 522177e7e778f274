#include "Tessel/model/commands/command_name.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace {

TEST(LoadCommandNameTest, NamesComeFromTheLibraryWithTheGeneralNameAsFallback)
{
    std::string general;
    ASSERT_TRUE(LoadCommandName(1, general));
    EXPECT_FALSE(general.empty());

    std::string name;
    ASSERT_TRUE(LoadCommandName(125, name));
    EXPECT_EQ(name, "Move");
    ASSERT_TRUE(LoadCommandName(201, name));
    EXPECT_EQ(name, "Rename Scene");

    // Type 0 and types without a string of their own take the general name.
    for (int32_t type : {0, 102, 213, 503, 509, -5}) {
        name = "unchanged";
        EXPECT_TRUE(LoadCommandName(type, name));
        EXPECT_EQ(name, general) << type;
    }
}

TEST(CommandNameLibraryTest, MissingLibraryFailsAndIsLookedForAgainEachTime)
{
    const test_support::TempFolder scratch("tessel-ferrule");
    const std::filesystem::path folder = scratch.Path();
    const std::filesystem::path file = folder / "libFerrule.so";

    CCommandNameLibrary library(file.string());
    std::string name = "unchanged";
    EXPECT_FALSE(library.LoadName(125, name));
    EXPECT_FALSE(library.LoadName(125, name));
    EXPECT_EQ(name, "unchanged");
    EXPECT_FALSE(library.IsLoaded());

    // A file that is not a command-name library does not count as loaded.
    std::filesystem::copy_file("/proc/self/exe", file);
    EXPECT_FALSE(library.LoadName(125, name));
    EXPECT_EQ(name, "unchanged");
    std::filesystem::remove(file);

    // Once the library is there, the next call loads it and keeps it.
    std::filesystem::copy_file(FERRULE_LIBRARY_PATH, file);
    EXPECT_TRUE(library.LoadName(125, name));
    EXPECT_EQ(name, "Move");
    EXPECT_TRUE(library.IsLoaded());
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(library.LoadName(201, name));
    EXPECT_EQ(name, "Rename Scene");
}

} // namespace

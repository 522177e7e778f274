/*
 * Runs the resource search, the SWF collection, the kind lookup and the folder listing against
 * real files, and the remembered last folder against a real profile. The fixture builds a fresh
 * tree before each test and deletes it afterwards, so a test may add files and links freely.
 * Search results pass through Names, which makes them relative to the root and sorts them, before
 * they are compared with literal lists.
 */
#include "Tessel/ui/core/resource_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/profile.h"

namespace fs = std::filesystem;

namespace {

class ResourceSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // The tree sits one level below a folder named after the process, so tests can put things
        // beside the root that TearDown still removes with it.
        root = fs::temp_directory_path() / ("tessel-resource-search-" + std::to_string(::getpid())) / "Default";
        fs::remove_all(root.parent_path());
        for (const char* file : {"Animals/cat.png", "Animals/dog.zvm", "Animals/Birds/owl.wav", "Shapes/star.zvs",
                                 "Shapes/Round/disc.zvs", "Buttons/go.zvb", "top.png"}) {
            // An ofstream creates no directories, so the parent comes first; one that already
            // exists is no error.
            fs::create_directories((root / file).parent_path());
            std::ofstream(root / file) << "x";
        }
    }
    void TearDown() override { fs::remove_all(root.parent_path()); }
    // Works on the text of the paths alone, so a file found through a link keeps the link's name.
    // The sort is by byte: "Animals/B.SWF" comes before "a.swf".
    std::vector<std::string> Names(std::vector<std::string> paths) {
        for (std::string& path : paths) path = fs::path(path).lexically_relative(root).string();
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    fs::path root;
};

// A match on a folder's name brings in what lies below it: "bird" finds owl.wav only through
// "Birds". Case is ignored, as "SHAPES" shows.
TEST_F(ResourceSearch, FoldersMatchWholeFilesByName) {
    struct Case {
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        {"e", {"Animals/Birds/owl.wav", "Animals/cat.png", "Animals/dog.zvm", "Buttons/go.zvb", "Shapes/Round/disc.zvs",
               "Shapes/star.zvs", "top.png"}},  // "Default" contains it
        {"SHAPES", {"Shapes/Round/disc.zvs", "Shapes/star.zvs"}},
        {"bird", {"Animals/Birds/owl.wav"}},
        {".png", {"Animals/cat.png", "top.png"}},
        {"zebra", {}},
    };
    std::string cwd = fs::current_path().string();
    for (const Case& c : cases) EXPECT_EQ(Names(SearchResourceFiles(root.string(), c.text)), c.found) << c.text;
    EXPECT_EQ(fs::current_path().string(), cwd);
    // A missing folder is an empty result, not an error. Empty text, though contained in every
    // name, also finds nothing.
    EXPECT_TRUE(SearchResourceFiles((root / "missing").string(), "a").empty());
    EXPECT_TRUE(SearchResourceFiles(root.string(), "").empty());
}

TEST_F(ResourceSearch, LinkedFoldersAreFollowedOnceNeverInALoop) {
    fs::create_directory_symlink(root, root / "Animals" / "loop");
    fs::create_directory_symlink(root / "Shapes", root / "ShapeLink");
    // star.zvs and disc.zvs can each be reached through Shapes, ShapeLink and Animals/loop, yet
    // the count stays 2.
    std::vector<std::string> found = Names(SearchResourceFiles(root.string(), "zvs"));
    // Each folder is listed once, under whichever name came first.
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(CollectSwfFiles(root.string(), true).size(), 0u);
}

// The batch import's list stays inside the chosen tree: a linked folder
// below it, whether it leads out of the tree (as the links of /proc do from
// "/") or back into it, is not followed, so nothing is listed twice or
// from elsewhere. The chosen folder itself may be a link.
TEST_F(ResourceSearch, SwfFilesOfATreeWithoutItsLinkedFolders) {
    const fs::path outside = root.parent_path() / "Outside";
    fs::create_directories(outside / "deep");
    for (const fs::path& file : {root / "a.swf", root / "Animals" / "B.SWF", root / "Shapes" / "c.swf.bak",
                                 outside / "far.swf", outside / "deep" / "farther.swf"})
        std::ofstream(file) << "x";
    fs::create_directory_symlink(outside, root / "Animals" / "elsewhere");
    fs::create_directory_symlink(root, root / "Shapes" / "up");
    fs::create_directory_symlink(root / "Animals", root / "again");
    // A link to a file is listed like a file; only links to folders are passed over.
    fs::create_symlink(outside / "far.swf", root / "linked.swf");
    EXPECT_EQ(Names(CollectSwfFiles(root.string() + "//", true)),
              (std::vector<std::string>{"Animals/B.SWF", "a.swf", "linked.swf"}));
    EXPECT_EQ(Names(CollectSwfFiles(root.string(), false)), (std::vector<std::string>{"a.swf", "linked.swf"}));
    // Starting at the link itself gives far.swf and deep/farther.swf, hence 2.
    const std::vector<std::string> chosenLink = CollectSwfFiles((root / "Animals" / "elsewhere").string(), true);
    EXPECT_EQ(chosenLink.size(), 2u);
}

TEST_F(ResourceSearch, KindsAndFolderLists) {
    struct Case {
        const char* name;
        int kind;
    } cases[] = {{"a.BMP", kResourceImage}, {"a.jpe", kResourceImage}, {"a.zvm", kResourceMovieClip},
                 {"a.zvs", kResourceShape}, {"a.svg", kResourceShape},  {"a.zvb", kResourceButton},
                 {"a.Mp3", kResourceSound}, {"a.swf", kResourceNone},   {"noext", kResourceNone}};
    for (const Case& c : cases) EXPECT_EQ(ResourceKindOf(c.name), c.kind) << c.name;
    // The listing does not descend: owl.wav in Birds is absent even with all kinds asked for.
    EXPECT_EQ(Names(ListResourceFolder((root / "Animals").string(), kResourceAll)),
              (std::vector<std::string>{"Animals/cat.png", "Animals/dog.zvm"}));
    EXPECT_EQ(Names(ListResourceFolder((root / "Animals").string(), kResourceImage)),
              (std::vector<std::string>{"Animals/cat.png"}));
    EXPECT_TRUE(ListResourceFolder("", kResourceAll).empty());
    EXPECT_TRUE(ListResourceFolder((root / "nope").string(), kResourceAll).empty());
}

TEST_F(ResourceSearch, LastFolderRoundTrips) {
    CProfile profile(root.parent_path() / "profile.ini");
    EXPECT_FALSE(LoadLastResourceFolder(profile).exists);
    SaveLastResourceFolder(profile, "/some/folder", 1);
    CLastResourceFolder last = LoadLastResourceFolder(profile);
    EXPECT_TRUE(last.exists);
    EXPECT_EQ(last.path, "/some/folder");
    EXPECT_EQ(last.rootKind, 1);
    // The default -1 would show up if the key were missing, so 0 proves that it was written.
    EXPECT_EQ(profile.GetProfileInt("TabWndResource", "LastDirIsStockResource", -1), 0);
}

}  // namespace

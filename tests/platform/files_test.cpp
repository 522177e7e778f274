#include "platform/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>

#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::path(::testing::TempDir()) / "files-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(std::string_view name) const { return (path / name).string(); }
    fs::path path;
};

TEST(AppDirectory, IsTheExecutablesFolderUnlessTheEnvironmentNamesOne) {
    unsetenv("TESSEL_APP_DIR");
    EXPECT_EQ(GetAppDirectory(), fs::canonical("/proc/self/exe").parent_path().string());
    setenv("TESSEL_APP_DIR", "/opt/tavisto/share/", 1);
    EXPECT_EQ(GetAppDirectory(), "/opt/tavisto/share");
    setenv("TESSEL_APP_DIR", "/", 1);
    EXPECT_EQ(GetAppDirectory(), "/");
    unsetenv("TESSEL_APP_DIR");
}

TEST(UniqueFileName, CountsUpFromZeroInTheTemporaryFolder) {
    const fs::path temp = GetPrivateTempDirectory();
    for (const auto& e : fs::directory_iterator(temp))
        if (e.path().filename().string().rfind("~vector", 0) == 0) fs::remove(e.path());

    std::string first = GetUniqueFileName(nullptr, "~vector", "swf");
    EXPECT_EQ(first, (temp / "~vector0.swf").string());
    // The name is taken: an empty private file now holds it.
    struct stat st {};
    ASSERT_EQ(lstat(first.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(GetUniqueFileName("", "~vector", "swf"), (temp / "~vector1.swf").string());
    fs::remove(first);
    EXPECT_EQ(GetUniqueFileName(nullptr, "~vector", "swf"), first);
    for (int i = 0; i < 2; ++i) fs::remove(temp / ("~vector" + std::to_string(i) + ".swf"));

    // Defaults: prefix "~", extension "tmp".
    std::string name = GetUniqueFileName();
    EXPECT_EQ(GetPathDirectory(name), temp.string());
    EXPECT_EQ(GetFileNamePart(name).substr(0, 1), "~");
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    fs::remove(name);
}

TEST(UniqueFileName, SkipsEveryExistingNameInAGivenFolder) {
    ScratchFolder dir;
    std::ofstream(dir / "dib0.bmp") << "x";
    fs::create_directory(dir / "dib1.bmp");
    fs::create_symlink(dir / "missing-target", dir / "dib2.bmp");  // dangling
    EXPECT_EQ(GetUniqueFileName(dir.path.c_str(), "dib", "bmp"), dir / "dib3.bmp");
    EXPECT_EQ(GetUniqueFileName((dir.path.string() + "/").c_str(), "dib", "bmp"), dir / "dib4.bmp");
    // The planted link was not followed.
    EXPECT_FALSE(fs::exists(dir / "missing-target"));
    // An empty prefix stays empty.
    EXPECT_EQ(GetUniqueFileName(dir.path.c_str(), "", "as"), dir / "0.as");
}

TEST(UniqueFileName, AFolderThatRefusesFilesGetsTheFirstFreeName) {
    ScratchFolder dir;
    std::string missing = dir / "no/such/folder";
    EXPECT_EQ(GetUniqueFileName(missing.c_str(), "~eff", "swf"), missing + "/~eff0.swf");
    EXPECT_FALSE(fs::exists(missing));
}

TEST(UniqueFileName, ConcurrentCallersGetDistinctNames) {
    ScratchFolder dir;
    std::mutex lock;
    std::set<std::string> names;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                std::string name = GetUniqueFileName(dir.path.c_str(), "~preview", "swf");
                std::lock_guard guard(lock);
                names.insert(name);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(names.size(), 100u);
    EXPECT_TRUE(names.count(dir / "~preview99.swf"));
}

TEST(PathParts, DirectoryAndFileName) {
    struct Case {
        const char* path;
        const char* directory;
        const char* file;
    } cases[] = {
        {"", "", ""},
        {"name.zvf", "", "name.zvf"},
        {"/", "/", ""},
        {"/name.zvf", "/", "name.zvf"},
        {"/home/ann/movie.zvf", "/home/ann", "movie.zvf"},
        {"/home/ann/", "/home/ann", ""},
        {"rel/dir/file", "rel/dir", "file"},
        {"/a b/c d.e.f", "/a b", "c d.e.f"},
        {"/dir/back\\slash", "/dir", "back\\slash"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetPathDirectory(c.path), c.directory) << c.path;
        EXPECT_EQ(GetFileNamePart(c.path), c.file) << c.path;
    }
}

TEST(CreateDirectoryPath, RefusesPathsThatAreNotAbsoluteAndClean) {
    ScratchFolder dir;
    for (std::string bad : {std::string(), std::string("relative/dir"), dir / "a//b", dir / "a\nb",
                            dir / "tab\tname", std::string("//server/share")}) {
        EXPECT_FALSE(CreateDirectoryPath(bad)) << bad;
    }
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(CreateDirectoryPath, CreatesTheWholeChain) {
    ScratchFolder dir;
    EXPECT_TRUE(CreateDirectoryPath(dir / "a/b/c"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_TRUE(CreateDirectoryPath(dir / "a/b/c"));   // existing: fine
    EXPECT_TRUE(CreateDirectoryPath(dir / "a/b/d/"));  // trailing '/'
    EXPECT_TRUE(fs::is_directory(dir / "a/b/d"));
    EXPECT_TRUE(CreateDirectoryPath("/"));
    EXPECT_TRUE(CreateDirectoryPath(dir / "odd ?*:<>| names"));
}

TEST(CreateDirectoryPath, FailsWhereAComponentIsAFile) {
    ScratchFolder dir;
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(CreateDirectoryPath(dir / "file"));
    EXPECT_FALSE(CreateDirectoryPath(dir / "file/sub"));
    // A link to a folder counts as the folder.
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    EXPECT_TRUE(CreateDirectoryPath(dir / "link/sub"));
    EXPECT_TRUE(fs::is_directory(dir / "real/sub"));
}

TEST(CreateDirectoryPath, ConcurrentCallersBothSucceed) {
    ScratchFolder dir;
    std::string deep = dir / "x/y/z/w";
    bool results[4] = {};
    std::vector<std::thread> threads;
    for (bool& r : results) threads.emplace_back([&r, &deep] { r = CreateDirectoryPath(deep); });
    for (auto& t : threads) t.join();
    for (bool r : results) EXPECT_TRUE(r);
}

TEST(MoveFileIntoPlace, ReplacesTheTargetKeepingItsPermissions) {
    ScratchFolder folder;
    const std::string target = folder / "movie.swf";
    const std::string written = folder / "~0.tmp";
    std::ofstream(target) << "OLD";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::ofstream(written) << "NEW";
    fs::permissions(written, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(MoveFileIntoPlace(written, target, 3));
    EXPECT_FALSE(fs::exists(written));
    std::string text;
    std::ifstream(target) >> text;
    EXPECT_EQ(text, "NEW");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(MoveFileIntoPlace, AFailedMoveRemovesTheNewFileAndLeavesTheTarget) {
    ScratchFolder folder;
    // A folder cannot be replaced by a file.
    const std::string target = folder / "taken";
    fs::create_directory(target);
    fs::create_directory(fs::path(target) / "inside");
    const std::string written = folder / "~1.tmp";
    std::ofstream(written) << "NEW";
    errno = 0;
    EXPECT_FALSE(MoveFileIntoPlace(written, target, 2));
    EXPECT_NE(errno, 0);
    EXPECT_FALSE(fs::exists(written));
    EXPECT_TRUE(fs::is_directory(target));
}

TEST(ReservedDeviceName, MatchesTheFourNamesWithoutExtensionInAnyCase) {
    struct Case {
        const char* path;
        bool reserved;
    } cases[] = {
        {"con.txt", true},       {"/dir/con.txt", true},    {"C:\\dir\\con.txt", true}, {"nul", true},
        {"NUL", true},           {"Aux.as", true},          {"/x/prn", true},           {"con.", true},
        {"console", false},      {"con.tar.gz", false},     {"com1", false},            {"", false},
        {"/con/file.as", false}, {"xcon.txt", false},       {"/dir/", false},           {".con", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsReservedDeviceName(c.path), c.reserved) << c.path;
}

}  // namespace

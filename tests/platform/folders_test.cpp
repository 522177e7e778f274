/*
 * Checks where the user's config, data, cache and private temporary folders are placed, by
 * changing environment variables and comparing the returned paths. A global environment first
 * points TESSEL_TEMP_HOME at a scratch folder for the whole run; single tests then override
 * variables through ScopedEnv, which puts the old values back. The private temporary folder can be
 * remembered between calls, so tests that move it remove the current folder first and their own
 * folder at the end.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every test of this program keeps its temporary files in a scratch folder,
// never in the user's real private temporary folder.
class ScratchTempEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "tavisto-tests-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // Global environments are set up before the first test starts, so no test sees the
        // variable without this value.
        setenv("TESSEL_TEMP_HOME", pattern.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

private:
    fs::path m_root;
};

// The initialiser runs before main and registers the object. GoogleTest takes ownership of it, so
// nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kScratchTemp =
    ::testing::AddGlobalTestEnvironment(new ScratchTempEnvironment);

// Sets an environment variable for one scope and restores it after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // The old value is copied, because the pointer from getenv may no longer hold after
        // setenv. An empty optional means the variable was not set, which differs from set but
        // empty.
        if (const char* old = std::getenv(name)) m_old = old;
        // A null value unsets the variable for the scope.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "folders-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // Owner rights are given back first, since a folder without them cannot be emptied.
        fs::permissions(root, fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
    }
    fs::path root;
};

// Uses lstat, so a link is reported as a link and not as its target. A missing path gives 0, which
// no file type test matches.
mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST_F(FoldersTest, UserFoldersFollowOverrideThenXdgThenHome) {
    // One row for each getter, with the two variables it obeys, its default place under HOME and
    // the last folder name.
    struct Folder {
        const char* override;
        const char* xdg;
        const char* homeRelative;
        const char* leaf;
        fs::path (*get)();
    } folders[] = {
        {"TESSEL_CONFIG_HOME", "XDG_CONFIG_HOME", ".config", "Kalimbrex", GetUserConfigDirectory},
        {"TESSEL_DATA_HOME", "XDG_DATA_HOME", ".local/share", "tavisto", GetUserDataDirectory},
        {"TESSEL_CACHE_HOME", "XDG_CACHE_HOME", ".cache", "tavisto", GetUserCacheDirectory},
    };
    ScopedEnv home("HOME", (root / "home").c_str());
    for (const auto& f : folders) {
        {
            // Both variables are set here, so the result shows that the override wins over the XDG
            // folder.
            ScopedEnv o(f.override, (root / "override").c_str());
            ScopedEnv x(f.xdg, (root / "xdg").c_str());
            EXPECT_EQ(f.get(), root / "override" / f.leaf);
        }
        {
            ScopedEnv o(f.override, nullptr);
            ScopedEnv x(f.xdg, (root / "xdg").c_str());
            EXPECT_EQ(f.get(), root / "xdg" / f.leaf);
        }
        {
            // A relative XDG folder is ignored, as the XDG rules say.
            ScopedEnv o(f.override, nullptr);
            ScopedEnv x(f.xdg, "relative/xdg");
            EXPECT_EQ(f.get(), root / "home" / f.homeRelative / f.leaf);
            // The getter also creates the folder it names: nothing in this test made the one under
            // HOME.
            EXPECT_TRUE(fs::is_directory(root / "home" / f.homeRelative / f.leaf));
        }
    }
    // Had the relative value been used, the folder would have appeared in the current directory.
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(FoldersTest, WithoutHomeTheAccountsHomeIsUsed) {
    struct passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    ScopedEnv home("HOME", nullptr);
    ScopedEnv o("TESSEL_CACHE_HOME", nullptr);
    ScopedEnv x("XDG_CACHE_HOME", nullptr);
    fs::path cache = GetUserCacheDirectory();
    EXPECT_EQ(cache, fs::path(pw->pw_dir) / ".cache" / "tavisto");
    // rfind with position 0 gives 0 only when the text starts with the temporary path, so this
    // rules out a fallback to that folder.
    EXPECT_NE(cache.string().rfind(fs::temp_directory_path().string(), 0), 0u);
}

TEST_F(FoldersTest, PrivateTempDirectoryIsOwnedAndClosedToOthers) {
    // Drop the folder that earlier tests may have cached; the next call
    // makes a new one under the current environment.
    fs::remove_all(GetPrivateTempDirectory());
    ScopedEnv temp("TESSEL_TEMP_HOME", root.c_str());
    fs::path dir = GetPrivateTempDirectory();
    // The folder name ends in the effective user id, which keeps users apart under a shared
    // parent.
    EXPECT_EQ(dir, root / ("tavisto-" + std::to_string(geteuid())));
    EXPECT_TRUE(S_ISDIR(ModeOf(dir)));
    EXPECT_EQ(ModeOf(dir) & 0777, 0700u);
    EXPECT_EQ(GetPrivateTempDirectory(), dir);

    // Removed meanwhile: made again.
    fs::remove_all(dir);
    EXPECT_EQ(GetPrivateTempDirectory(), dir);
    EXPECT_TRUE(fs::is_directory(dir));
    fs::remove_all(dir);
}

TEST_F(FoldersTest, PredictableNameHeldByOthersIsNotUsed) {
    fs::remove_all(GetPrivateTempDirectory());
    ScopedEnv temp("TESSEL_TEMP_HOME", root.c_str());
    const fs::path predictable = root / ("tavisto-" + std::to_string(geteuid()));
    fs::path decoy = root / "decoy";
    fs::create_directory(decoy);

    struct Plant {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so every row fills both
        // parameters even where it ignores the decoy.
        void (*make)(const fs::path& at, const fs::path& decoy);
    } plants[] = {
        {"open folder", [](const fs::path& at, const fs::path&) {
             fs::create_directory(at);
             // chmod sets the mode exactly, whereas the mode given at creation is cut by the
             // umask.
             chmod(at.c_str(), 0777);
         }},
        {"link to a folder", [](const fs::path& at, const fs::path& d) { fs::create_directory_symlink(d, at); }},
        {"file", [](const fs::path& at, const fs::path&) { std::ofstream(at) << "x"; }},
        {"folder without owner rights", [](const fs::path& at, const fs::path&) {
             fs::create_directory(at);
             chmod(at.c_str(), 0000);
         }},
    };
    for (const auto& p : plants) {
        p.make(predictable, decoy);
        fs::path dir = GetPrivateTempDirectory();
        EXPECT_NE(dir, predictable) << p.what;
        EXPECT_EQ(dir.parent_path(), root) << p.what;
        EXPECT_EQ(ModeOf(dir) & 0777, 0700u) << p.what;
        EXPECT_EQ(dir.filename().string().rfind("tavisto-", 0), 0u) << p.what;
        // An entry in the decoy would mean that the planted link had been followed.
        EXPECT_TRUE(fs::is_empty(decoy)) << p.what;
        fs::remove_all(dir);
        // The folder with mode 0000 needs its rights back before it can be opened for removal. For
        // the link, chmod reaches the decoy, but remove_all deletes only the link.
        chmod(predictable.c_str(), 0700);
        fs::remove_all(predictable);
    }
}

TEST_F(FoldersTest, ConcurrentFirstCallsAgree) {
    // With the earlier folder gone and a new parent set, all eight threads have to find or make
    // the folder at the same time, and must end with one path.
    fs::remove_all(GetPrivateTempDirectory());
    ScopedEnv temp("TESSEL_TEMP_HOME", root.c_str());
    std::vector<fs::path> seen(8);
    std::vector<std::thread> threads;
    for (auto& s : seen) threads.emplace_back([&s] { s = GetPrivateTempDirectory(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<fs::path>(seen.begin(), seen.end()).size(), 1u);
    fs::remove_all(seen[0]);
}

}  // namespace

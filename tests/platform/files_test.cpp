/*
 * Checks the path, directory, unique-name, replace and program-start helpers against the real file
 * system, mostly inside a ScratchFolder that each test makes for itself and that disappears with
 * its contents at scope exit. Expected results are built from the same folder object, so no fixed
 * path has to exist. Some state is shared by the whole process: the first tests set TESSEL_APP_DIR
 * and must unset it again, and the counting test works in the private temporary folder, which it
 * first clears of matching names. Races are tested with threads, and access rights with a forked
 * child when the tests run as root.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

#include "platform/folders.h"
#include "support/deadline.h"

namespace fs = std::filesystem;

namespace {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::path(::testing::TempDir()) / "files-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer itself, so the string has to be writable
        // and the path is taken only after the call.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path = pattern;
    }
    ~ScratchFolder() {
        // With an error code remove_all reports trouble without throwing, which matters because an
        // exception leaving a destructor ends the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Gives a string, not a path, so that results compare directly with the strings the helpers
    // return. The name may hold several levels, and its slashes stay as written.
    std::string operator/(std::string_view name) const { return (path / name).string(); }
    fs::path path;
};

TEST(AppDirectory, IsTheExecutablesFolderUnlessTheEnvironmentNamesOne) {
    // A value inherited from the shell would otherwise decide the first check.
    unsetenv("TESSEL_APP_DIR");
    EXPECT_EQ(GetAppDirectory(), fs::canonical("/proc/self/exe").parent_path().string());
    setenv("TESSEL_APP_DIR", "/opt/tavisto/share/", 1);
    EXPECT_EQ(GetAppDirectory(), "/opt/tavisto/share");
    // The root is the one path whose trailing slash must stay: stripping it as above would leave
    // an empty text.
    setenv("TESSEL_APP_DIR", "/", 1);
    EXPECT_EQ(GetAppDirectory(), "/");
    unsetenv("TESSEL_APP_DIR");
}

// A build tree keeps the data beside the program; an install keeps it in
// <prefix>/share/tavisto with the program in <prefix>/bin.
TEST(ProgramDataPath, PrefersTheProgramsFolderThenTheInstallsShare) {
    ScratchFolder prefix;
    // Each data folder exists in just one of the two places, so the result shows which place was
    // found.
    fs::create_directories(prefix.path / "bin" / "help");
    fs::create_directories(prefix.path / "share" / "tavisto" / "Preloaders");
    setenv("TESSEL_APP_DIR", (prefix / "bin").c_str(), 1);
    const fs::path share = prefix.path / "share" / "tavisto";
    EXPECT_EQ(GetProgramDataPath("help"), prefix / "bin/help");
    EXPECT_EQ(GetProgramDataPath("Preloaders"), (share / "Preloaders").string());
    // Slashes around the name are dropped. Joined as it stands, an absolute name would replace the
    // base folder in std::filesystem.
    EXPECT_EQ(GetProgramDataPath("/Preloaders/"), (share / "Preloaders").string());
    // Missing everywhere: the installed place, for messages to name.
    EXPECT_EQ(GetProgramDataPath("Component/Objects"), (share / "Component" / "Objects").string());
    unsetenv("TESSEL_APP_DIR");
}

TEST(UniqueFileName, CountsUpFromZeroInTheTemporaryFolder) {
    const fs::path temp = GetPrivateTempDirectory();
    // Names left by an earlier run would shift the count, and the checks below expect it to start
    // at 0.
    for (const auto& e : fs::directory_iterator(temp))
        if (e.path().filename().string().rfind("~vector", 0) == 0) fs::remove(e.path());

    std::string first = GetUniqueFileName(nullptr, "~vector", "swf");
    EXPECT_EQ(first, (temp / "~vector0.swf").string());
    // The name is taken: an empty private file now holds it.
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link under this name would fail the regular
    // file check.
    ASSERT_EQ(lstat(first.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(GetUniqueFileName("", "~vector", "swf"), (temp / "~vector1.swf").string());
    // With number 0 free again and number 1 still taken, the next call must return to 0: the
    // search starts from zero each time and keeps no counter.
    fs::remove(first);
    EXPECT_EQ(GetUniqueFileName(nullptr, "~vector", "swf"), first);
    for (int i = 0; i < 2; ++i) fs::remove(temp / ("~vector" + std::to_string(i) + ".swf"));

    // Defaults: prefix "~", extension "tmp".
    std::string name = GetUniqueFileName();
    // The number itself is not checked, since other files with the default prefix may already be
    // in this folder.
    EXPECT_EQ(GetPathDirectory(name), temp.string());
    EXPECT_EQ(GetFileNamePart(name).substr(0, 1), "~");
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    fs::remove(name);
}

TEST(UniqueFileName, SkipsEveryExistingNameInAGivenFolder) {
    ScratchFolder dir;
    std::ofstream(dir / "dib0.bmp") << "x";
    fs::create_directory(dir / "dib1.bmp");
    // A check that follows links would take this name for free, because the target does not exist.
    fs::create_symlink(dir / "missing-target", dir / "dib2.bmp");  // dangling
    // A file, a folder and a link hold the numbers 0, 1 and 2, so 3 is the first free one. The
    // call creates dib3.bmp, and therefore the next one gives 4.
    EXPECT_EQ(GetUniqueFileName(dir.path.c_str(), "dib", "bmp"), dir / "dib3.bmp");
    EXPECT_EQ(GetUniqueFileName((dir.path.string() + "/").c_str(), "dib", "bmp"), dir / "dib4.bmp");
    // The planted link was not followed.
    EXPECT_FALSE(fs::exists(dir / "missing-target"));
    // An empty prefix stays empty.
    EXPECT_EQ(GetUniqueFileName(dir.path.c_str(), "", "as"), dir / "0.as");
}

TEST(UniqueFileName, AFolderThatRefusesFilesGetsTheFirstFreeName) {
    ScratchFolder dir;
    // No file can be created here to hold the name, so the caller still gets a usable text with
    // number 0, and the missing folders are not made.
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
                // Only the set is guarded. The name is requested before the lock is taken, so the
                // calls themselves can overlap.
                std::lock_guard guard(lock);
                names.insert(name);
            }
        });
    for (auto& t : threads) t.join();
    // Four threads with 25 calls each give 100 names. No file is removed meanwhile, so the numbers
    // run from 0 to 99 without a gap and 99 must be among them.
    EXPECT_EQ(names.size(), 100u);
    EXPECT_TRUE(names.count(dir / "~preview99.swf"));
}

TEST(PathParts, DirectoryAndFileName) {
    // The split is at the last slash. The directory loses that slash unless it is the root, a path
    // ending in a slash has an empty file name, and a backslash is an ordinary character.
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
    // Refusal has to come before any folder is made: for "a//b" a late check would already have
    // left "a" behind.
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
    // An existing entry counts as success only when it is a folder.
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
    // All threads race to make the same four levels, so finding a level already made by another
    // thread must count as success. Each thread writes its own array element, which needs no lock,
    // and the array is read only after the joins.
    for (bool& r : results) threads.emplace_back([&r, &deep] { r = CreateDirectoryPath(deep); });
    for (auto& t : threads) t.join();
    for (bool r : results) EXPECT_TRUE(r);
}

TEST(MoveFileIntoPlace, ReplacesTheTargetKeepingItsPermissions) {
    ScratchFolder folder;
    const std::string target = folder / "movie.swf";
    const std::string written = folder / "~0.tmp";
    std::ofstream(target) << "OLD";
    // Group read makes the target's mode 0640 while the new file gets 0600, so the final check can
    // tell whose permissions survived.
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
    // With an entry inside, a plain remove of the target could not clear the way either.
    fs::create_directory(fs::path(target) / "inside");
    const std::string written = folder / "~1.tmp";
    std::ofstream(written) << "NEW";
    // Cleared so that a value found afterwards comes from the call, which must still report its
    // error after deleting the new file.
    errno = 0;
    EXPECT_FALSE(MoveFileIntoPlace(written, target, 2));
    EXPECT_NE(errno, 0);
    EXPECT_FALSE(fs::exists(written));
    EXPECT_TRUE(fs::is_directory(target));
}

TEST(CheckFileWritable, GivesTheReasonATargetCannotBeWrittenOver) {
    ScratchFolder folder;
    std::ofstream(folder / "plain") << "x";
    fs::create_directory(folder / "sub");
    // A blocking open for writing would wait here until a reader comes; a non-blocking one fails
    // at once with ENXIO.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {folder / "sub", EISDIR},
        {folder / "missing/new.swf", ENOENT},
        {folder / "plain/new.swf", ENOTDIR},
        {folder / "pipe", ENXIO},  // no reader: the open is refused
        {folder / "plain", 0},
        {folder / "new.swf", 0},
    };
    // The result is an errno value, with 0 for a target that can be written, including one that
    // does not exist yet in an existing folder.
    for (const auto& c : cases) EXPECT_EQ(CheckFileWritable(c.path), c.error) << c.path;
}

// A read-only file in a folder the user may write: the rename of a saved
// file would replace it, the check refuses it. Root may write any file, so
// under root the check runs in a child process under another user id.
TEST(CheckFileWritable, RefusesAReadOnlyFileToAUserWhoMayNotWriteIt) {
    ScratchFolder folder;
    // mkdtemp gives the folder mode 0700. Without this the other user would get EACCES from the
    // folder and the file's own mode would go untested.
    ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
    const std::string locked = folder / "locked.swf";
    std::ofstream(locked) << "x";
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(CheckFileWritable(locked), EACCES);
        return;
    }
    EXPECT_EQ(CheckFileWritable(locked), 0);  // root may
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit, or it would go on to run the remaining tests a second
    // time. Its exit status carries the errno value, and 255 means that the change of user failed.
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(255);
        ::_exit(CheckFileWritable(locked));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EACCES);
}

TEST(ReservedDeviceName, MatchesTheFourNamesWithoutExtensionInAnyCase) {
    // Only the last component counts, after either kind of slash, and one extension is taken off:
    // "con.txt" and "con." leave "con", while "con.tar.gz" leaves "con.tar" and is not reserved.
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

TEST(StartDetachedProgram, PassesTheArgumentsAsTheyAreAndReportsAProgramThatCannotStart) {
    EXPECT_EQ(GetProgramPath(), fs::canonical("/proc/self/exe").string());
    ScratchFolder folder;
    // The script writes to a ".tmp" name and then renames it, so this file appears only with its
    // full content. After -c and the script, "sh" becomes $0, the odd text $1 and this path $2.
    const std::string done = folder / "done";
    // No shell reads the arguments: the quote and the semicolon reach the program as written.
    ASSERT_TRUE(StartDetachedProgram("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"", "sh",
                                                 "it's; -newwin", done}));
    // The program runs on its own; its result appears when it ends.
    // It may start late on a busy machine: the bound is generous, the wait ends when it is done.
    const auto deadline = std::chrono::steady_clock::now() + test_support::Scaled(std::chrono::seconds(60));
    while (!fs::exists(done) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the deadline passed, the file is missing, the text stays empty and the comparison fails.
    std::ifstream in(done);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "it's; -newwin");
    // The failure to start must reach the caller through the return value, although the program
    // would have run detached.
    EXPECT_FALSE(StartDetachedProgram(folder / "missing", {"-newwin"}));
    EXPECT_FALSE(StartDetachedProgram("", {}));
}

}  // namespace

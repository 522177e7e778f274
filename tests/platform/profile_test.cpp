/*
 * Checks the settings file class CProfile and its in-memory form CProfileData: the text syntax,
 * typed values, deletion, damaged input and sharing of one file between writers. Each fixture test
 * gets its own folder with a path for a file that does not exist yet. Values are often written
 * through one CProfile and read through another, so that the result must have passed through the
 * file and not just through memory. Other tests write the file's text directly, to stand for
 * changes made outside the class. The last tests use CProfileData without a file and the profile
 * object shared by the program.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "profile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        file = dir / "Vandrel Tavisto.ini";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Reads the raw bytes past the profile class, so the syntax on disk can be compared exactly. A
    // missing file gives an empty text.
    std::string FileText() const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Replaces the whole file behind the back of any open profile, as an outside editor would.
    void SetFileText(std::string_view text) const {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }

    fs::path dir;
    fs::path file;
};

TEST_F(ProfileTest, MissingFileGivesDefaults) {
    CProfile profile(file);
    EXPECT_EQ(profile.GetProfileString("Options", "Class Path", "dflt"), "dflt");
    EXPECT_EQ(profile.GetProfileInt("Export", "Compress", 1), 1);
    // Filled beforehand, to show that a failed read empties the output and leaves no old bytes in
    // it.
    Bytes data{1, 2};
    EXPECT_FALSE(profile.GetProfileBinary("Dialogs\\Select Effect", "Effect Preview", data));
    EXPECT_TRUE(data.empty());
    // Reading must not create the file.
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ProfileTest, StringsRoundTripByteExactThroughTheFile) {
    // Most of these texts could be mistaken for syntax or broken by it: quotes, backslashes, line
    // ends, a zero byte, bytes that are not UTF-8, and texts that look like a comment, a section,
    // a hex block or a number.
    const std::string texts[] = {
        "",
        "plain",
        "  leading and trailing blanks  ",
        "a=b",
        "\"quoted\"",
        "back\\slash and C:\\dir\\",
        "line\r\nbreak\ttab",
        std::string("nul\0inside", 10),
        "\xFF\xFE not UTF-8 \x80",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
        "; looks like a comment",
        "[looks like a section]",
        "hex:00ff",
        "42",
        "\x01\x1F\x7F",
        std::string(5000, 'x'),
    };
    {
        // The writer is gone before the reader starts, so the values can come only from the file.
        CProfile writer(file);
        int i = 0;
        for (const auto& t : texts) ASSERT_TRUE(writer.WriteProfileString("Strings", "k" + std::to_string(i++), t));
        // Names may hold anything as well.
        for (const auto& t : texts) ASSERT_TRUE(writer.WriteProfileString(t, t, "v:" + t));
    }
    CProfile reader(file);
    int i = 0;
    for (const auto& t : texts) EXPECT_EQ(reader.GetProfileString("Strings", "k" + std::to_string(i++), "?"), t);
    for (const auto& t : texts) EXPECT_EQ(reader.GetProfileString(t, t, "?"), "v:" + t) << t;
    EXPECT_TRUE(reader.Warnings().empty());
    // A string that looks like a number stays a string; an integer reads as its text.
    EXPECT_EQ(reader.GetProfileInt("Strings", "k13", 0), 42);
    std::string text = FileText();
    // Carriage returns and zero bytes are in the values but must not be in the file as raw bytes;
    // they are written as escapes.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);
}

TEST_F(ProfileTest, WritesTheDocumentedSyntax) {
    CProfile profile(file);
    profile.WriteProfileInt("Options\\Preview", "Folder Order", 2);
    profile.WriteProfileString("Options\\Preview", "Last Path", "/home/ann/\"movies\"");
    const std::uint8_t block[] = {0x2c, 0x00, 0xff};
    profile.WriteProfileBinary("Windows\\Main", "Placement", block);
    profile.WriteProfileString("50%]", "x", "y");
    // Integers stand bare, strings are quoted with backslash escapes, and binary data follows
    // "hex:" with two digits for each byte. In section names the special characters become a
    // percent sign and their hex code: "%" is 25 and "]" is 5d, since a raw "]" would look like
    // the end of the header.
    EXPECT_EQ(FileText(),
              "; Settings of Vandrel Tavisto, written by the program.\n"
              "\n[Options\\Preview]\n"
              "\"Folder Order\"=2\n"
              "\"Last Path\"=\"/home/ann/\\\"movies\\\"\"\n"
              "\n[Windows\\Main]\n"
              "\"Placement\"=hex:2c00ff\n"
              "\n[50%25%5d]\n"
              "\"x\"=\"y\"\n");
}

TEST_F(ProfileTest, NamesCompareWithoutRegardToCase) {
    CProfile profile(file);
    ASSERT_TRUE(profile.WriteProfileString("Options", "Class Path", "a;b"));
    EXPECT_EQ(profile.GetProfileString("options", "class path"), "a;b");
    EXPECT_EQ(profile.GetProfileString("OPTIONS", "CLASS PATH"), "a;b");
    // A different spelling must find the existing entry and replace its value, not add a second
    // entry beside it.
    ASSERT_TRUE(profile.WriteProfileString("oPtIoNs", "CLASS path", "c"));
    EXPECT_EQ(profile.GetProfileString("Options", "Class Path"), "c");
    // One section and one entry, spelled as first written.
    CProfileData data = profile.Snapshot();
    ASSERT_EQ(data.Sections().size(), 1u);
    EXPECT_EQ(data.Sections()[0].name, "Options");
    ASSERT_EQ(data.Sections()[0].entries.size(), 1u);
    EXPECT_EQ(data.Sections()[0].entries[0].name, "Class Path");
    // Only ASCII letters fold; other bytes compare exactly.
    profile.WriteProfileString("Caf\xC3\xA9", "x", "1");
    EXPECT_EQ(profile.GetProfileString("CAF\xC3\xA9", "X"), "1");
    // The two names differ only in the second byte of an accented letter, A9 against 89. That is
    // its lower and upper case in UTF-8, but such bytes are not folded, so the entry is not found.
    EXPECT_EQ(profile.GetProfileString("Caf\xC3\x89", "x", "none"), "none");
}

TEST_F(ProfileTest, IntegersAndTheirTextForms) {
    CProfile profile(file);
    // The limits of int are included because negating INT_MIN overflows, a usual trap when writing
    // and reading signed numbers.
    for (int v : {0, 1, -1, 37, INT_MIN, INT_MAX}) {
        ASSERT_TRUE(profile.WriteProfileInt("Color Swatch", "Color #0", v));
        EXPECT_EQ(profile.GetProfileInt("Color Swatch", "Color #0", 99), v);
        EXPECT_EQ(profile.GetProfileString("Color Swatch", "Color #0"), std::to_string(v));
    }
    // Accepted numbers run from -2147483648 to 4294967295. Those above INT_MAX are taken as
    // unsigned 32-bit values, so 4294967295 becomes -1, and one step past either end gives the
    // default. The whole text must be a decimal number, with no blanks around it.
    struct Case {
        const char* text;
        int expected;  // 99 = the default
    } cases[] = {
        {"12", 12}, {"-7", -7}, {"4294967295", -1}, {"-2147483648", INT_MIN},
        {"4294967296", 99}, {"-2147483649", 99}, {"12x", 99}, {" 12", 99}, {"", 99}, {"0x10", 99},
    };
    for (const auto& c : cases) {
        profile.WriteProfileString("Text", "n", c.text);
        EXPECT_EQ(profile.GetProfileInt("Text", "n", 99), c.expected) << c.text;
    }
    // A binary entry has neither a number nor a text form, so both getters fall back to their
    // default although the entry exists.
    const std::uint8_t block[] = {1};
    profile.WriteProfileBinary("Text", "b", block);
    EXPECT_EQ(profile.GetProfileInt("Text", "b", 99), 99);
    EXPECT_EQ(profile.GetProfileString("Text", "b", "d"), "d");
}

TEST_F(ProfileTest, BinaryBlocks) {
    CProfile profile(file);
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = std::uint8_t(i);
    // An empty block is a stored value: reading it succeeds, unlike reading an entry that is
    // missing. The last block holds every byte value once.
    for (const Bytes& block : {Bytes{}, Bytes{0}, all}) {
        ASSERT_TRUE(profile.WriteProfileBinary("Dialogs\\Select Effect", "Effect Preview", block));
        Bytes read;
        // A new object for each round has to load the block from the file, and it asks with lower
        // case names.
        CProfile other(file);
        ASSERT_TRUE(other.GetProfileBinary("dialogs\\select effect", "effect preview", read));
        EXPECT_EQ(read, block);
    }
    profile.WriteProfileString("Dialogs\\Select Effect", "Effect Preview Selected", "{1}");
    // An entry of another type fails like a missing one and also empties the output.
    Bytes read{9};
    EXPECT_FALSE(profile.GetProfileBinary("Dialogs\\Select Effect", "Effect Preview Selected", read));
    EXPECT_TRUE(read.empty());
}

TEST_F(ProfileTest, DeletesEntriesSectionsAndTrees) {
    CProfile profile(file);
    // The names cover the section itself, two sections below it after a backslash, one of them in
    // other case, and ToolBarsX, which merely begins with the same letters.
    for (const char* s : {"ToolBars", "ToolBars\\DockBar", "toolbars\\DockBar-Default", "ToolBarsX", "Options"})
        profile.WriteProfileInt(s, "k", 1);
    profile.WriteProfileInt("Options", "other", 2);

    EXPECT_TRUE(profile.DeleteProfileEntry("OPTIONS", "K"));
    EXPECT_EQ(profile.GetProfileInt("Options", "k", 0), 0);
    EXPECT_EQ(profile.GetProfileInt("Options", "other", 0), 2);
    // Deleting something that is not there succeeds, since the wanted state already holds.
    EXPECT_TRUE(profile.DeleteProfileEntry("Options", "never written"));
    EXPECT_TRUE(profile.DeleteProfileEntry("No Such Section", "k"));

    // Removes the one section only; the sections below it stay until the tree is deleted.
    EXPECT_TRUE(profile.DeleteProfileSection("ToolBars"));
    EXPECT_EQ(profile.GetProfileInt("ToolBars", "k", 0), 0);
    EXPECT_EQ(profile.GetProfileInt("ToolBars\\DockBar", "k", 0), 1);

    // The section of this name is already gone, yet the sections below it must still be found,
    // without regard to case.
    EXPECT_TRUE(profile.DeleteProfileTree("TOOLBARS"));
    CProfileData data = CProfile(file).Snapshot();
    std::vector<std::string> names;
    for (const auto& s : data.Sections()) names.push_back(s.name);
    // ToolBarsX stays because a tree member needs the backslash after the name. The remaining
    // sections keep their order.
    EXPECT_EQ(names, (std::vector<std::string>{"ToolBarsX", "Options"}));
}

TEST_F(ProfileTest, DamagedFileKeepsWhatReadsAndReportsTheRest) {
    SetFileText(
        "\xEF\xBB\xBF; comment\r\n"
        "\"orphan\"=1\n"                         // 2: before any section
        "[Options]\r\n"
        "\"Good\"=5\n"
        "\"Unterminated=\"x\n"                   // 5
        "\"BadEscape\"=\"\\q\"\n"                // 6
        "\"OddHex\"=hex:abc\n"                   // 7
        "\"Trailing\"=\"a\" b\n"                 // 8
        "garbage line\n"                         // 9
        "\"NoEquals\" 5\n"                       // 10
        "[Bad%zzHeader]\n"                       // 11
        "\"Lost\"=1\n"                           // 12: belongs to the bad header
        "[Options\n"                             // 13
        "[options]\n"
        "  \"Spaced\"  =  \"s\"  \n"
        "\"Good\"=6\n"                           // repeated entry: the last wins
        "\"Binary\"=HEX:00\n"                    // 17: prefix is lower case only
        "\"Big\"=99999999999\n");                // 18
    CProfile profile(file);
    // The later [options] header continues the first section, since names ignore case, so the
    // second "Good" replaces 5 with 6.
    EXPECT_EQ(profile.GetProfileInt("Options", "Good", 0), 6);
    EXPECT_EQ(profile.GetProfileString("Options", "Spaced"), "s");
    std::vector<std::size_t> lines;
    for (const auto& w : profile.Warnings()) lines.push_back(w.line);
    EXPECT_EQ(lines, (std::vector<std::size_t>{2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 18}));

    // A write keeps what was readable and drops the damage.
    ASSERT_TRUE(profile.WriteProfileInt("Options", "New", 1));
    // The write replaced the damaged text, so the warnings about it are gone as well.
    EXPECT_TRUE(profile.Warnings().empty());
    CProfileData data = profile.Snapshot();
    ASSERT_EQ(data.Sections().size(), 1u);
    EXPECT_EQ(data.Sections()[0].entries.size(), 3u);  // Good, Spaced, New
}

TEST_F(ProfileTest, SeesChangesMadeByOthers) {
    CProfile profile(file);
    EXPECT_EQ(profile.GetProfileInt("Skin", "SkinType", 0), 0);
    SetFileText("[Skin]\n\"SkinType\"=1\n");
    // The same object must notice that the file changed after its last read; here the file did not
    // even exist then.
    EXPECT_EQ(profile.GetProfileInt("Skin", "SkinType", 0), 1);
    CProfile(file).WriteProfileInt("Skin", "SkinType", 0);
    // The default 5 tells a stored 0 from a missing entry. In the last check, after the file is
    // removed, the default must come back.
    EXPECT_EQ(profile.GetProfileInt("Skin", "SkinType", 5), 0);
    fs::remove(file);
    EXPECT_EQ(profile.GetProfileInt("Skin", "SkinType", 5), 5);
}

// A write that this profile last saw as done already, but that another
// writer changed since, or that the file holds in another form, is written.
TEST_F(ProfileTest, AValueIsWrittenWhenTheFileNoLongerHoldsIt) {
    CProfile profile(file);
    ASSERT_TRUE(profile.WriteProfileInt("Options", "n", 1));
    ASSERT_TRUE(CProfile(file).WriteProfileInt("Options", "n", 2));
    // This object last wrote 1 itself, so comparing with its own memory would skip the write and
    // leave the other writer's 2 in place. The comparison has to be with the file.
    ASSERT_TRUE(profile.WriteProfileInt("Options", "n", 1));
    EXPECT_EQ(CProfile(file).GetProfileInt("Options", "n", 0), 1);
    SetFileText("[Options]\n\"n\"=\"1\"\n");
    // The text "1" would read as the integer 1, but its type differs, so the entry must be
    // rewritten in the bare form.
    ASSERT_TRUE(profile.WriteProfileInt("Options", "n", 1));
    EXPECT_NE(FileText().find("\"n\"=1\n"), std::string::npos) << FileText();
}

TEST_F(ProfileTest, WritesAreAtomicPrivateAndLeaveNoTemporaryFiles) {
    CProfile profile(file);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(profile.WriteProfileInt("Options", "n", i));
    std::vector<fs::path> left;
    // Any helper file used while writing would be listed here beside the profile.
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"Vandrel Tavisto.ini"});
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Only the owner may read or write the settings.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProfileTest, FailedWriteReportsFalseAndKeepsTheFile) {
    // The profile's folder is a regular file: nothing can be created there.
    fs::path blocked = dir / "blocked";
    std::ofstream(blocked) << "x";
    CProfile profile(blocked / "p.ini");
    EXPECT_FALSE(profile.WriteProfileString("Options", "k", "v"));
    // The value that could not be saved must not linger in memory and look as if it had been
    // stored.
    EXPECT_EQ(profile.GetProfileString("Options", "k", "d"), "d");

    CProfile good(file);
    ASSERT_TRUE(good.WriteProfileString("Options", "k", "old"));
    // Writing the same value again touches nothing and succeeds.
    struct stat before {}, after {};
    stat(file.c_str(), &before);
    ASSERT_TRUE(good.WriteProfileString("Options", "k", "old"));
    stat(file.c_str(), &after);
    // A file replaced by a rename would have a new inode number, so an equal number shows that the
    // file was not replaced.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(ProfileTest, SomethingElseUnderTheNameIsNeitherReadNorReplaced) {
    // A folder under the profile's name gives defaults on reading, false on writing and a warning,
    // and it stays where it is.
    fs::create_directory(file);
    {
        CProfile profile(file);
        EXPECT_EQ(profile.GetProfileInt("Options", "k", 3), 3);
        EXPECT_FALSE(profile.WriteProfileInt("Options", "k", 1));
        EXPECT_FALSE(profile.Warnings().empty());
        EXPECT_TRUE(fs::is_directory(file));
    }
    fs::remove(file);
    // A FIFO would block a plain open until someone writes to it.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    // The getter below must return at once, so the type of the entry has to be found out without
    // waiting for a writer at the other end.
    CProfile profile(file);
    EXPECT_EQ(profile.GetProfileString("Options", "k", "d"), "d");
    EXPECT_FALSE(profile.WriteProfileInt("Options", "k", 1));
    EXPECT_TRUE(fs::is_fifo(file));
}

TEST_F(ProfileTest, ALinkedProfileStaysALink) {
    fs::create_directory(dir / "dotfiles");
    fs::path real = dir / "dotfiles" / "tavisto.ini";
    std::ofstream(real) << "[Skin]\n\"SkinType\"=1\n";
    // The real file is in another folder than the link. A write that renamed a new file over the
    // link's own name would turn the link into a regular file and leave the real one unchanged.
    fs::create_symlink(real, file);
    CProfile profile(file);
    EXPECT_EQ(profile.GetProfileInt("Skin", "SkinType", 0), 1);
    ASSERT_TRUE(profile.WriteProfileInt("Skin", "SkinType", 0));
    EXPECT_TRUE(fs::is_symlink(file));
    // Reads through the real path, to show that the new value reached the target of the link.
    EXPECT_EQ(CProfile(real).GetProfileInt("Skin", "SkinType", 5), 0);
    EXPECT_EQ(profile.GetProfileInt("Skin", "SkinType", 5), 0);
}

TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
    // Two threads share one profile object; a third writes through its own
    // object, as a second running instance of the program would.
    CProfile shared(file);
    CProfile separate(file);
    constexpr int kCount = 40;
    // The prefixes keep the three writers' entries apart, so any missing value is a lost write and
    // not an overwritten one. Reads are mixed in to make reloading overlap with the other threads'
    // writes; entry i / 2 has been written by then.
    auto writeAll = [](CProfile& p, const char* prefix) {
        for (int i = 0; i < kCount; ++i) {
            p.WriteProfileInt("Counts", prefix + std::to_string(i), i);
            p.GetProfileInt("Counts", prefix + std::to_string(i / 2), 0);
        }
    };
    std::thread a([&] { writeAll(shared, "a"); });
    std::thread b([&] { writeAll(shared, "b"); });
    std::thread c([&] { writeAll(separate, "c"); });
    a.join();
    b.join();
    c.join();
    CProfile reader(file);
    // All 120 values must be present. A writer that saved an older copy of the file would have
    // erased entries added by the others since.
    for (const char* prefix : {"a", "b", "c"})
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(reader.GetProfileInt("Counts", prefix + std::to_string(i), -1), i) << prefix << i;
    EXPECT_TRUE(reader.Warnings().empty());
}

TEST(ProfileData, ParseOfFormatGivesTheSameData) {
    CProfileData data;
    data.Set("", "", std::string("empty names"));
    data.Set("A\\B", "x", std::int32_t(-5));
    data.Set("A\\B", "y", std::vector<std::uint8_t>{0, 255});
    // Puts the characters that need escaping into a section name, an entry name and a value at
    // once.
    data.Set("%]\n\t\x01\xFF", "\"\\\n", std::string("\xC3\xA9\xFF"));
    data.Set("Empty Section", "gone", std::int32_t(1));
    // Whatever Remove leaves of the emptied section, the copy read back from the text must match
    // it.
    data.Remove("Empty Section", "gone");
    std::vector<ProfileWarning> warnings;
    CProfileData again = CProfileData::Parse(data.Format(), &warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(again, data);
    // Formatting the copy must give the same text again, so repeated loading and saving does not
    // alter the file.
    EXPECT_EQ(again.Format(), data.Format());
}

TEST(ProfileData, SetReportsWhetherTheValueChanged) {
    CProfileData data;
    // Set returns true only when the data changed, which covers a new entry, a new value and a new
    // type. The same value under other case is no change.
    EXPECT_TRUE(data.Set("S", "k", std::int32_t(1)));
    EXPECT_FALSE(data.Set("s", "K", std::int32_t(1)));
    EXPECT_TRUE(data.Set("S", "k", std::string("1")));  // another type is another value
    EXPECT_FALSE(data.Remove("S", "missing"));
    EXPECT_FALSE(data.RemoveSection("T"));
    // A tree is named without its trailing backslash; "S\" matches nothing here, while "S" removes
    // the section itself.
    EXPECT_FALSE(data.RemoveTree("S\\"));
    EXPECT_TRUE(data.RemoveTree("S"));
}

TEST(AppProfile, LivesInTheConfigFolderThatTheEnvironmentNames) {
    std::string pattern = (fs::path(::testing::TempDir()) / "config-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Set before the profile is asked for, because repeated calls give the same object and its
    // path is expected to lie in this folder.
    setenv("TESSEL_CONFIG_HOME", pattern.c_str(), 1);
    CProfile& profile = GetAppProfile();
    EXPECT_EQ(profile.GetPath(), fs::path(pattern) / "Kalimbrex" / "Vandrel Tavisto.ini");
    EXPECT_EQ(&profile, &GetAppProfile());
    // The new folder is still empty, so the write also relies on the "Kalimbrex" folder being
    // made.
    ASSERT_TRUE(profile.WriteProfileInt("Tips", "Pen", 0));
    EXPECT_TRUE(fs::exists(fs::path(pattern) / "Kalimbrex" / "Vandrel Tavisto.ini"));
    fs::remove_all(pattern);
}

}  // namespace

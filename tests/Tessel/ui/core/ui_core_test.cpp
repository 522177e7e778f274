// The shell's records without windows: skin tables and switching, the
// options record with its preview folders and side settings, the browser
// slots and detection, and the Open URL history and getURL line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "Tessel/core/signals/signals.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/core/browser_list.h"
#include "Tessel/ui/core/edit_rules.h"
#include "Tessel/ui/core/open_url.h"
#include "Tessel/ui/core/skin.h"
#include "platform/folders.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace {

// Keeps the messages in the order they were shown, so that tests can count them and compare their
// text.
class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// Gives each test its own folder, with the application's profile pointed into it and messages
// caught by a sink. The aliases Skin, Options, Browsers and OpenUrl reuse it under a suite name
// each.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests apart even when several run at once.
        folder_ = fs::temp_directory_path() / ("tessel-shell-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        GetAppProfile().SetPath(folder_ / "profile.ini");
        SetMessageSink(&sink_);
    }
    void TearDown() override {
        // The sink is a member of the fixture and dies with it, so the global pointer to it must
        // be cleared first.
        SetMessageSink(nullptr);
        FreeAppOptions();
        fs::remove_all(folder_);
    }
    // Replaces the whole file without going through the profile object. Call it before whatever
    // loads the settings: the constructor of CAppOptions, or DetectBrowsers and LoadCustomized of
    // the browser list.
    void WriteProfile(const std::string& text) {
        std::ofstream(folder_ / "profile.ini", std::ios::binary) << text;
    }
    CProfile& Profile() { return GetAppProfile(); }
    fs::path folder_;
    RecordingSink sink_;
};

// ---------------------------------------------------------------- skin

class FakeSkinHost : public ISkinHost {
public:
    // Window text gets one value and every other system colour a second, so a test can tell which
    // of the two a table entry was filled from.
    std::uint32_t GetSystemColor(SystemColor color) override {
        return color == SystemColor::WindowText ? 0x112233 : 0xEEDDCC;
    }
    bool HasMainWindow() override { return mainWindow; }
    void SetWorkAreaColor(std::uint32_t color) override { workArea.push_back(color); }
    bool mainWindow = false;
    std::vector<std::uint32_t> workArea;
};

using Skin = ShellFixture;

TEST_F(Skin, TypesSelectTheirTablesWithSystemColoursReadNow) {
    FakeSkinHost host;
    // The host is a local object and must be unset before the test returns, which is also what the
    // check without a host needs.
    SetSkinHost(&host);
    CSkinColors gray = MakeSkinColors(0);
    CSkinColors blue = MakeSkinColors(1);
    EXPECT_EQ(gray.SkinPanelBack, 0xD6D6D6u);
    EXPECT_EQ(blue.SkinPanelBack, 0xDDECFFu);
    EXPECT_EQ(gray.SkinStatusBarText, 0x4F5762u);
    EXPECT_EQ(blue.SkinStatusBarText, 0x000000u);
    EXPECT_EQ(gray.SkinTimelineButtonBitmap, 506u);
    EXPECT_EQ(blue.SkinFrameBitmap2, 621u);
    EXPECT_EQ(blue.SkinTabColor8, 0xBECEE1u);
    // These two entries hold the fake host's values, so they come from the system colours and not
    // from constants in the tables.
    EXPECT_EQ(gray.SkinThumbnailColor2, 0x112233u);
    EXPECT_EQ(blue.SkinDockBarColor5, 0xEEDDCCu);
    // Above 1 counts as Blue.
    EXPECT_EQ(MakeSkinColors(5).SkinToolbarBack, blue.SkinToolbarBack);
    SetSkinHost(nullptr);
    // The table is made anew after the host has gone, and the entry that was 0x112233 is now 0.
    EXPECT_EQ(MakeSkinColors(0).SkinThumbnailColor2, 0x000000u);
}

TEST_F(Skin, SwitchingFiresStoresAndSkipsWhatChangesNothing) {
    FakeSkinHost host;
    SetSkinHost(&host);
    // The current skin type outlives a test, so it is reset both here and at the end.
    ResetSkinType();
    // The signal registry is shared by the whole process and may already hold this signal, so it
    // is registered only when absent.
    if (!CSignalRegistry::Instance()->Find("ChangeSkin")) CSignalRegistry::Instance()->Register("ChangeSkin", new CSignal);
    std::vector<std::intptr_t> fired;
    // Held by pointer so that the listener can be dropped before the clean-up at the end of the
    // test.
    auto listener = std::make_unique<CScopedSignalListener>("ChangeSkin", [&](std::intptr_t value) { fired.push_back(value); });

    // Before the main window: stored, neither fired nor written.
    SetSkinType(1);
    EXPECT_EQ(GetSkinType(), 1);
    EXPECT_TRUE(fired.empty());
    // The fallback -7 is no value the test sets, so getting it back means that the key was never
    // written.
    EXPECT_EQ(Profile().GetProfileInt("Skin", "SkinType", -7), -7);

    host.mainWindow = true;
    // Type 1 was stored before the window existed, so this call changes nothing and fires nothing.
    SetSkinType(1);  // already current
    EXPECT_TRUE(fired.empty());
    SetSkinType(0);
    EXPECT_EQ(fired, (std::vector<std::intptr_t>{0}));
    EXPECT_EQ(Profile().GetProfileInt("Skin", "SkinType", -7), 0);
    EXPECT_EQ(host.workArea, (std::vector<std::uint32_t>{0xC0C0C0}));
    EXPECT_EQ(GetSkinColors().SkinPanelBack, 0xD6D6D6u);

    // A type above 1 is kept as given: GetSkinType answers 5 while the colours are Blue's.
    SetSkinType(5);
    EXPECT_EQ(GetSkinType(), 5);
    EXPECT_EQ(GetSkinColors().SkinPanelBack, 0xDDECFFu);
    // A negative type is ignored; the current one stays and no signal fires.
    SetSkinType(-1);
    EXPECT_EQ(GetSkinType(), 5);
    // Types 5 and 1 share Blue's colours, but the types are what is compared, so this counts as a
    // change. The listener has then heard 0, 5 and 1.
    SetSkinType(1);
    EXPECT_EQ(GetSkinType(), 1);
    EXPECT_EQ(fired, (std::vector<std::intptr_t>{0, 5, 1}));
    listener.reset();
    SetSkinHost(nullptr);
    ResetSkinType();
}

// ---------------------------------------------------------------- options

using Options = ShellFixture;

TEST_F(Options, DefaultsKeysAndDamagedValues) {
    // Mixes a quoted string that is no number with bare numbers. The values under "Auto Hide
    // Caption" and "Auto Lise Members" differ from the defaults that a new profile gives, and the
    // keys must match the stored spelling exactly as written here.
    WriteProfile("[Options]\n\"Show Canvas Border\"=\"junk\"\n\"Auto Hide Caption\"=1\n\"Auto Lise Members\"=0\n");
    CAppOptions options;
    EXPECT_FALSE(options.reloadLastDocument);
    EXPECT_TRUE(options.showContextTips);
    EXPECT_TRUE(options.showCanvasBorder);  // damaged: the default
    EXPECT_TRUE(options.autoHideCaption);
    EXPECT_FALSE(options.autoListMembers);
    EXPECT_FALSE(options.showAllElementsInTimeline);
    options.reloadLastDocument = true;
    options.previewOrder = {2, 0, 1};
    // Save writes untouched options too: "Show All Elements in Timeline" was not in the file and
    // is now stored as 0.
    options.Save();
    EXPECT_EQ(Profile().GetProfileInt("Options", "Reload Last Document", -1), 1);
    EXPECT_EQ(Profile().GetProfileInt("Options", "Show All Elements in Timeline", -1), 0);
    EXPECT_EQ(Profile().GetProfileString("Options\\Preview", "Order"), "2 0 1");
    // The constructor loads from the profile, so a second object shows what was really saved.
    CAppOptions again;
    EXPECT_TRUE(again.reloadLastDocument);
    EXPECT_EQ(again.previewOrder, (std::array<int, 3>{2, 0, 1}));
}

// A stored order counts only when it holds each of 0, 1 and 2 once. Anything else, such as the
// repeat in "0 0 1", the 3 in "3 1 0" or the short "2 1", is dropped whole for the default 2, 0,
// 1; no part of it is kept.
TEST_F(Options, PreviewOrderLoadsOnlyAPermutation) {
    struct Case {
        const char* stored;
        std::array<int, 3> order;
    };
    const Case cases[] = {
        {"0 1 2", {0, 1, 2}}, {"1 2 0", {1, 2, 0}}, {"0 0 1", {2, 0, 1}}, {"1 2 2", {2, 0, 1}},
        {"3 1 0", {2, 0, 1}}, {"2 1", {2, 0, 1}},   {"a b c", {2, 0, 1}}, {"-1 0 1", {2, 0, 1}},
    };
    for (const Case& c : cases) {
        Profile().WriteProfileString("Options\\Preview", "Order", c.stored);
        // Made inside the loop because the order is read on construction, after the new value has
        // been written.
        CAppOptions options;
        EXPECT_EQ(options.previewOrder, c.order) << c.stored;
    }
}

TEST_F(Options, PreviewFolderTakesTheFirstKindThatWorks) {
    fs::path exportFolder = folder_ / "exports";
    fs::path documentFolder = folder_ / "documents";
    fs::create_directories(exportFolder);
    fs::create_directories(documentFolder);
    // Neither movie file is ever created; the choice rests on the folders that the two paths lie
    // in.
    const std::string exported = (exportFolder / "movie.swf").string();
    const std::string document = (documentFolder / "movie.zva").string();
    CAppOptions options;
    // Without a stored order even an exported, saved document previews in
    // the private temporary folder, not beside the user's files.
    EXPECT_EQ(options.GetPreviewTempFolder(exported, document), GetPrivateTempDirectory().string());
    // In the order, 0 is the exported file's folder, 1 the document's folder and 2 the private
    // temporary folder. The first one that can be used wins.
    options.previewOrder = {0, 1, 2};
    EXPECT_EQ(options.GetPreviewTempFolder(exported, document), exportFolder.string());
    // A never-exported, unsaved document: the temporary folder.
    EXPECT_EQ(options.GetPreviewTempFolder("", ""), GetPrivateTempDirectory().string());
    // A removed export folder is skipped.
    fs::remove_all(exportFolder);
    // The path still names the removed folder, so kind 0 is tried, fails, and kind 1 answers.
    EXPECT_EQ(options.GetPreviewTempFolder(exported, document), documentFolder.string());
    options.previewOrder = {2, 1, 0};
    EXPECT_EQ(options.GetPreviewTempFolder(exported, document), GetPrivateTempDirectory().string());
    // A folder that takes no new file is skipped.
    if (::geteuid() != 0) {
        // The folder can still be listed and entered but takes no new file. Root is not held back
        // by these bits, which is why the block runs only for other users.
        fs::permissions(documentFolder, fs::perms::owner_read | fs::perms::owner_exec);
        options.previewOrder = {1, 2, 0};
        EXPECT_EQ(options.GetPreviewTempFolder(exported, document), GetPrivateTempDirectory().string());
        fs::permissions(documentFolder, fs::perms::owner_all);
    }
}

TEST_F(Options, SideSettingsAndListRules) {
    // Each entry ends with a semicolon, the last one too. Splitting drops empty parts, so neither
    // that final semicolon nor a doubled one yields an entry.
    EXPECT_EQ(JoinClassPath({"/a", "/b c"}), "/a;/b c;");
    EXPECT_EQ(JoinClassPath({}), "");
    EXPECT_EQ(SplitClassPath("/a;;/b c;"), (std::vector<std::string>{"/a", "/b c"}));
    ASSERT_TRUE(WriteClassPathSetting({"/x", "/y"}));
    EXPECT_EQ(Profile().GetProfileString("Options", "Class Path"), "/x;/y;");
    ASSERT_TRUE(WriteClassPathSetting({}));
    // An empty list is stored as an empty value: had the key been absent, "none" would come back.
    // The lower-case section name also shows that sections are matched without regard to case.
    EXPECT_EQ(Profile().GetProfileString("options", "Class Path", "none"), "");

    EXPECT_FALSE(GetLoopEffectDefault());
    SetLoopEffectDefault(true);
    EXPECT_EQ(Profile().GetProfileInt("General", "Loop Effect", -1), 1);

    Profile().WriteProfileInt("Tips", "Color Button", 0);
    Profile().WriteProfileInt("Tips\\Import Image", "Show", 0);
    EXPECT_TRUE(ResetAllTips());
    // The entries were stored as 0, so reading 1, the fallback, shows that they were deleted,
    // including the one in the subsection.
    EXPECT_EQ(Profile().GetProfileInt("Tips", "Color Button", 1), 1);
    EXPECT_EQ(Profile().GetProfileInt("Tips\\Import Image", "Show", 1), 1);
    EXPECT_TRUE(ResetAllTips());  // nothing to delete

    // (removed, remaining) -> selection
    const int cases[][3] = {{1, 2, 0}, {2, 2, 1}, {0, 2, 0}, {0, 0, -1}, {1, 1, 0}, {0, 1, 0}};
    // The selection moves to the row above the removed one but never above row 0, and is -1 once
    // the list is empty. Removing row 2 with 2 rows left selects 1; removing row 0 with 2 left
    // selects 0.
    for (const auto& c : cases) EXPECT_EQ(SelectionAfterRemove(c[0], c[1]), c[2]) << c[0] << "," << c[1];

    // The names are indexed by the same kind numbers as previewOrder.
    auto names = PreviewFolderKindNames();
    EXPECT_EQ(names[0], "Last export directory");
    EXPECT_EQ(names[2], "System temporary directory");
}

TEST_F(Options, EmptyCacheNeverFollowsLinksOut) {
    fs::path cache = folder_ / "Resource" / "Cache";
    fs::path outside = folder_ / "keep";
    fs::create_directories(cache / "one" / "shapes");
    fs::create_directories(outside);
    std::ofstream(cache / "one" / "shapes" / "a.bin") << "x";
    std::ofstream(outside / "precious.txt") << "keep me";
    // Deleting the cache must remove this link itself and not go through it, or the file in "keep"
    // would be lost.
    fs::create_directory_symlink(outside, cache / "one" / "link");
    ASSERT_TRUE(EmptyResourceCache(cache.string()));
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
    // A cache that does not exist counts as emptied, while the empty path at the end of the test
    // is refused.
    EXPECT_TRUE(EmptyResourceCache(cache.string()));  // already gone
    // A cache folder that is itself a link loses only the link.
    fs::create_directories(cache.parent_path());
    fs::create_directory_symlink(outside, cache);
    ASSERT_TRUE(EmptyResourceCache(cache.string()));
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));
    EXPECT_FALSE(EmptyResourceCache(""));
}

// Reads the saved profile with Python's INI parser, to show that another program understands the
// format. That parser keeps quotation marks as part of keys and values, so the script asks for the
// quoted names.
TEST_F(Options, ProfileReadsBackWithConfigParser) {
    CAppOptions options;
    options.showCanvasBorder = false;
    options.Save();
    fs::path script = folder_ / "read.py";
    std::ofstream(script) << "import configparser, sys\n"
                             "p = configparser.ConfigParser(interpolation=None)\n"
                             "p.optionxform = str\n"
                             "p.read(sys.argv[1])\n"
                             "o = p['Options']\n"
                             "print(o['\"Show Canvas Border\"'], o['\"Auto Lise Members\"'], "
                             "p['Options\\\\Preview']['\"Order\"'])\n";
    fs::path out = folder_ / "out.txt";
    std::string command = "python3 '" + script.string() + "' '" + (folder_ / "profile.ini").string() + "' > '" +
                          out.string() + "' 2>&1";
    // A machine without python3 skips the test instead of failing it; error output goes to the
    // same file as the result.
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "python3 cannot read the profile here";
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    // Numbers are written bare and strings in quotes. The first value is the option switched off
    // above; the other two are defaults.
    EXPECT_EQ(line, "0 1 \"2 0 1\"");
}

// ---------------------------------------------------------------- browsers

using Browsers = ShellFixture;

// A quoted program ends at its closing quote and may hold spaces; an unquoted one ends at the
// first space after any leading ones. A quote that never closes gives no program.
TEST_F(Browsers, CommandProgramIsTheFirstToken) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"/opt/my browser/run\" \"%1\"", "/opt/my browser/run"},
        {"'/opt/b' %u", "/opt/b"},
        {"  /usr/bin/firefox %u", "/usr/bin/firefox"},
        {"firefox", "firefox"},
        {"\"/unterminated", ""},
        {"", ""},
    };
    for (const auto& [command, program] : cases) EXPECT_EQ(CommandProgram(command), program) << command;
}

TEST_F(Browsers, DesktopEntriesThatHandleWebAddresses) {
    auto entry = ReadBrowserDesktopEntry(
        "[Desktop Entry]\nType=Application\nName=Web Thing\nExec=\"/opt/web thing/run\" %U\n"
        "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n[Desktop Action new]\nName=New\n");
    ASSERT_TRUE(entry);
    // Only the main group counts: "Name=New" in the later action group does not replace the name.
    EXPECT_EQ(entry->name, "Web Thing");
    EXPECT_EQ(entry->path, "/opt/web thing/run");
    // Refused because it handles plain text and no web address.
    EXPECT_FALSE(ReadBrowserDesktopEntry("[Desktop Entry]\nType=Application\nName=Editor\nExec=ed\n"
                                         "MimeType=text/plain;\n"));
    // Handles https but asks not to be displayed, so it is not offered.
    EXPECT_FALSE(ReadBrowserDesktopEntry("[Desktop Entry]\nType=Application\nName=Hidden\nExec=h\nNoDisplay=true\n"
                                         "MimeType=x-scheme-handler/https\n"));
    // The keys are the right ones but stand outside the [Desktop Entry] group.
    EXPECT_FALSE(ReadBrowserDesktopEntry("[Other]\nType=Application\nName=X\nExec=x\nMimeType=x-scheme-handler/http;\n"));
    EXPECT_FALSE(ReadBrowserDesktopEntry(std::string(100000, '[')));
}

TEST_F(Browsers, SlotsAreReusedAndDuplicatesRefused) {
    WriteProfile("[Customized Browsers]\n\"Count\"=\"3\"\n\"Name1\"=\"One\"\n\"Path1\"=\"/bin/one\"\n"
                 "\"Name2\"=\"\"\n\"Path2\"=\"\"\n\"Name3\"=\"Three\"\n\"Path3\"=\"/bin/three\"\n");
    // The detector is passed in, so the test does not depend on the browsers installed on the
    // machine. The entry with an empty path is dropped, which leaves two of the three.
    CBrowserList list([] { return std::vector<CDetectedBrowser>{{"A", "/usr/bin/a"}, {"Gone", ""}, {"B", "/usr/bin/b"}}; });
    list.DetectBrowsers();
    ASSERT_EQ(list.GetDetectedCount(), 2);
    ASSERT_EQ(list.GetCustomizedCount(), 2);
    // Indexes run over the filled slots only: slot 2 is empty, so index 1 is slot 3. An index
    // outside the list gives an empty string.
    EXPECT_EQ(list.GetCustomizedName(1), "Three");
    EXPECT_EQ(list.GetCustomizedName(2), "");
    EXPECT_EQ(list.GetDetectedPath(-1), "");
    // Commands: detected first, then customized.
    EXPECT_EQ(list.GetCommandPath(34001), "/usr/bin/a");
    EXPECT_EQ(list.GetCommandPath(34002), "/usr/bin/b");
    EXPECT_EQ(list.GetCommandPath(34003), "/bin/one");
    EXPECT_EQ(list.GetCommandPath(34005), "");

    // Slot 2 is free and is filled again, so Count stays at 3.
    ASSERT_TRUE(list.AddCustomized("/bin/new", "New"));
    EXPECT_EQ(Profile().GetProfileString("Customized Browsers", "Name2"), "New");
    EXPECT_EQ(Profile().GetProfileString("Customized Browsers", "Count"), "3");
    // With no slot free, a fourth is added and Count grows to 4.
    ASSERT_TRUE(list.AddCustomized("/bin/one2", "one"));  // case differs: accepted
    EXPECT_EQ(Profile().GetProfileString("Customized Browsers", "Count"), "4");
    EXPECT_EQ(list.GetCustomizedCount(), 4);

    // The name alone decides: the path is new, but "One" is taken.
    EXPECT_FALSE(list.AddCustomized("/bin/x", "One"));
    EXPECT_FALSE(list.AddCustomized("/bin/x", ""));
    ASSERT_EQ(sink_.messages.size(), 2u);
    EXPECT_NE(sink_.messages[0], sink_.messages[1]);
    EXPECT_NE(sink_.messages[0].find("\"One\""), std::string::npos);
    EXPECT_EQ(sink_.messages[1], "Please enter a name for this browser.");

    // Deleting empties the slot and keeps the count; the freed slot is the
    // last free one for the next addition.
    ASSERT_TRUE(list.RemoveCustomized("One"));
    ASSERT_TRUE(list.RemoveCustomized("one"));
    EXPECT_FALSE(list.RemoveCustomized("Nobody"));
    EXPECT_EQ(Profile().GetProfileString("Customized Browsers", "Count"), "4");
    ASSERT_TRUE(list.AddCustomized("/bin/later", "Later"));
    // Slots 1 and 4 are free at this point, and the last of them is used.
    EXPECT_EQ(Profile().GetProfileString("Customized Browsers", "Name4"), "Later");
}

TEST_F(Browsers, BadCountOrNamedSlotWithoutPath) {
    WriteProfile("[Customized Browsers]\n\"Count\"=\"abc\"\n\"Name1\"=\"Old\"\n");
    CBrowserList list([] { return std::vector<CDetectedBrowser>{}; });
    list.DetectBrowsers();
    // A Count that is no number is taken as no slots at all, so the leftover Name1 is not seen and
    // the next addition writes over slot 1.
    EXPECT_EQ(list.GetCustomizedCount(), 0);
    ASSERT_TRUE(list.AddCustomized("/bin/p", "P"));
    EXPECT_EQ(Profile().GetProfileString("Customized Browsers", "Count"), "1");
    EXPECT_EQ(Profile().GetProfileString("Customized Browsers", "Path1"), "/bin/p");
    WriteProfile("[Customized Browsers]\n\"Count\"=\"1\"\n\"Name1\"=\"Old\"\n\"Path1\"=\"\"\n");
    list.LoadCustomized();
    EXPECT_EQ(list.GetCustomizedCount(), 0);
    // A slot with a name but no path is not listed, yet its name still counts as taken.
    EXPECT_FALSE(list.AddCustomized("/bin/q", "Old"));
}

TEST_F(Browsers, DetectionReadsDesktopEntriesAndPath) {
    fs::path data = folder_ / "data";
    fs::path bin = folder_ / "bin";
    fs::create_directories(data / "applications");
    fs::create_directories(bin);
    // Only webby gets a desktop entry below; firefox can be found through PATH alone.
    for (const char* name : {"webby", "firefox"}) {
        fs::path program = bin / name;
        std::ofstream(program) << "#!/bin/sh\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    std::ofstream(data / "applications" / "webby.desktop")
        << "[Desktop Entry]\nType=Application\nName=Webby\nExec=webby %u\nMimeType=x-scheme-handler/http;\n";
    // Copied into a string because setenv may invalidate the pointer that getenv returned. The
    // environment is put back before the first assertion, since a failing ASSERT leaves the test
    // at once.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (folder_ / "none").c_str(), 1);
    std::vector<CDetectedBrowser> found = DetectInstalledBrowsers();
    ::setenv("PATH", oldPath.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "Webby");
    // The entry says only "webby"; the full path comes from looking it up in PATH.
    EXPECT_EQ(found[0].path, (bin / "webby").string());
    // Browsers found through PATH follow those from desktop entries, under a display name of the
    // detector's own and not the file name.
    EXPECT_EQ(found[1].name, "FireFox");
}

// ---------------------------------------------------------------- Open URL

using OpenUrl = ShellFixture;

TEST_F(OpenUrl, GetUrlLineIsEscaped) {
    // Spaces around the address and the frame name are trimmed before they are put in quotes.
    EXPECT_EQ(MakeGetUrlLine("  http://x/?a=1 ", " _blank "), "_root.getURL(\"http://x/?a=1\", \"_blank\");");
    EXPECT_EQ(MakeGetUrlLine("", ""), "_root.getURL(\"\", \"\");");
    // The input holds a backslash followed by the letter n, not a line break, so the backslash is
    // doubled. Both kinds of quotes are escaped as well, so neither argument can end its string
    // early.
    EXPECT_EQ(MakeGetUrlLine("javascript:alert(\"hi\\n\")", "my'frame"),
              "_root.getURL(\"javascript:alert(\\\"hi\\\\n\\\")\", \"my\\'frame\");");
    // Line breaks, returns and tabs get their short escapes; the control character 1 becomes the
    // four characters \x01.
    EXPECT_EQ(EscapeActionScriptString("a\nb\rc\td\x01"), "a\\nb\\rc\\td\\x01");
}

}  // namespace

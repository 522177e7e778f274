// The program's rules without windows: command line, start-up and exit
// order, registration, recent files, frame arithmetic, export commands and
// the preview server's request reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Tessel/app/command_line.h"
#include "Tessel/app/export_commands.h"
#include "Tessel/app/frame_rules.h"
#include "Tessel/app/preview_http.h"
#include "Tessel/app/recent_files.h"
#include "Tessel/app/tessel_app.h"
#include "Tessel/model/commands/command.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/clipboard_transport.h"
#include "Tessel/model/document/document.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/core/file_helpers.h"
#include "Tessel/ui/core/ui_rules.h"
#include "platform/com/runtime.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {
// Keeps the text of each message in the order shown and drops the box type, so tests can check how
// many messages came and what they said. It shows nothing and gives no answer of its own, which is
// why a call that asks before acting behaves here as if nobody agreed.
class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// A fresh profile, registry and folder per test.
class AppFixture : public ::testing::Test {
protected:
    // Points the shared state (profile, registry file, temporary home, message sink, options) into
    // one folder before the test body runs. The profile file does not exist yet, so a test that
    // writes nothing sees the defaults. The options are freed last, so that a copy made under an
    // earlier profile is not carried into this one.
    void SetUp() override {
        // The process id keeps test programs running at the same time apart, and the test name
        // keeps tests within one process apart.
        m_folder = fs::temp_directory_path() /
                   ("tessel-app-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that broke off before TearDown may have left a folder under the same name; its
        // profile or registry would otherwise feed old values into this test.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        GetAppProfile().SetPath(m_folder / "profile.ini");
        SetRegistryFile(m_folder / "registry.reg");
        ::setenv("TESSEL_TEMP_HOME", (m_folder / "tmp").c_str(), 1);
        SetMessageSink(&sink);
        FreeAppOptions();
    }
    // The order matters. Freeing the recent file manager writes its lists to the profile, so it
    // must happen while the folder still exists. The sink is a member of the fixture, so its
    // pointer has to be withdrawn before the fixture is destroyed. The folder goes last, once
    // nothing writes to it any more.
    void TearDown() override {
        FreeMruFileManager();
        FreeAppOptions();
        SetMessageSink(nullptr);
        SetRegistryFile({});
        fs::remove_all(m_folder);
    }
    fs::path Folder() const { return m_folder; }
    // The stream is a temporary that closes at the end of its statement, so the one-byte file is
    // complete on disk when the path is returned.
    std::string Touch(const std::string& name) {
        fs::path path = m_folder / name;
        std::ofstream(path) << "x";
        return path.string();
    }
    RecordingSink sink;

private:
    fs::path m_folder;
};

using Command = CCommandLineInfo::Command;

TEST(CommandLine, SwitchesAndFilesAsTable) {
    struct Case {
        std::vector<std::string> arguments;
        Command command;
        std::string file;
        bool embedding;
        bool error;
    };
    // Switch names match in any case after a slash, one dash or two. An unknown word with a dash
    // is an error and leaves the command at FileNew, while an unknown word with a slash is taken
    // as a path, as "/home/ann/movie.zva" shows. After "--" everything is a file, even
    // "/register". With two files the first is kept and the error is set. "-Embedding" and
    // "/automation" give the same command, but only the first sets the embedding flag.
    const Case cases[] = {
        {{}, Command::FileNew, "", false, false},
        {{"/Regserver"}, Command::Register, "", false, false},
        {{"-REGISTER"}, Command::Register, "", false, false},
        {{"--register"}, Command::Register, "", false, false},
        {{"/unregserver"}, Command::Unregister, "", false, false},
        {{"-Unregister"}, Command::Unregister, "", false, false},
        {{"-Embedding"}, Command::Automation, "", true, false},
        {{"/automation"}, Command::Automation, "", false, false},
        {{"--help"}, Command::Help, "", false, false},
        {{"--version"}, Command::Version, "", false, false},
        {{"/home/ann/movie.zva"}, Command::FileOpen, "/home/ann/movie.zva", false, false},
        {{"--", "-odd.zva"}, Command::FileOpen, "-odd.zva", false, false},
        {{"--", "/register"}, Command::FileOpen, "/register", false, false},
        {{"-bogus"}, Command::FileNew, "", false, true},
        {{"-newwin"}, Command::FileNew, "", false, false},
        {{"--NewWin", "/home/ann/movie.zva"}, Command::FileOpen, "/home/ann/movie.zva", false, false},
        {{"-new-win"}, Command::FileNew, "", false, true},
        {{"a.zva", "b.zva"}, Command::FileOpen, "a.zva", false, true},
    };
    for (const Case& c : cases) {
        CCommandLineInfo info = ParseCommandLine(c.arguments);
        // Calling back() on an empty vector is undefined, hence the separate label for the row
        // without arguments.
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.back());
        EXPECT_EQ(info.command, c.command);
        EXPECT_EQ(info.fileName, c.file);
        EXPECT_EQ(info.embedding, c.embedding);
        EXPECT_EQ(!info.error.empty(), c.error);
        EXPECT_EQ(info.hasArguments, !c.arguments.empty());
    }
}

// Stands in for the windows and system services: most calls append a word to the log, and the
// three flags choose what the host reports back. RegisterPlugins and the two queries are not
// logged, so they do not show up in the expected sequences. Each test declares the host before the
// app that refers to it, so the app is destroyed first.
class FakeHost : public IAppHost {
public:
    void InstallServices() override { SetClipboardTransport(&clipboard); log.push_back("services"); }
    bool IsPlayerAvailable() override { return player; }
    void RegisterPlugins() override {}
    bool CreateMainFrame() override { log.push_back("frame"); return true; }
    bool NewDocument() override { log.push_back("new"); return true; }
    // The attempt is logged before the result is known, so a failed open leaves the same entry as
    // a successful one.
    bool OpenDocumentFile(const std::string& path) override { log.push_back("open " + path); return openSucceeds; }
    void ShowMainWindow() override { log.push_back("show"); }
    bool IsShiftHeld() override { return shift; }
    void CloseSplash() override { log.push_back("splash"); }
    void PostNewFromTemplate() override { log.push_back("template"); }
    void DestroyMainFrame() override { log.push_back("destroy"); }
    void InstallMenuHook() override { log.push_back("hook"); }
    void RemoveMenuHook() override { log.push_back("unhook"); }
    void CreateEffectDemoWindow() override { log.push_back("demo"); }
    void StartUpdateCheck() override { log.push_back("updates"); }
    void EndUpdateCheck() override { log.push_back("end updates"); }
    CNoClipboardTransport clipboard;
    std::vector<std::string> log;
    bool player = true;
    bool shift = false;
    bool openSucceeds = true;
};

using StartUp = AppFixture;

TEST_F(StartUp, RunsInOrderAndExitsInOrder) {
    FakeHost host;
    host.player = false;  // a missing player never ends start-up
    CTesselApp app(host);
    EXPECT_EQ(app.InitInstance(ParseCommandLine({})), CTesselApp::Outcome::RunWithWindow);
    EXPECT_TRUE(app.IsPlayerMissing());
    // Plug-ins are reached through the object runtime, which the UI thread
    // joins before the effect list is built and leaves at exit.
    EXPECT_TRUE(IsComInitialized());
    ASSERT_EQ(app.GetLayerNames().size(), 8u);
    EXPECT_EQ(app.GetLayerNames().front(), "Layer");
    EXPECT_EQ(app.GetLayerNames().back(), "Label Layer");
    // The worker spins until its stop flag is set and would otherwise run for ever. ExitInstance
    // therefore has to raise the flag and wait for the thread, or the count of zero checked below
    // could not be reached.
    app.GetWorkers().Start([](const std::atomic<bool>& stop) {
        while (!stop) std::this_thread::yield();
    });
    app.ExitInstance();
    // The app's own list of steps, start-up first and then exit. Exit is not a plain reversal: the
    // update check ends first, then the frame goes, the recent files and options follow, and COM
    // is left last because it was joined before nearly everything else. The template step appears
    // because a fresh profile has no entry that turns it off.
    const std::vector<std::string> expected = {
        "services", "COM", "profile", "player", "resource cache", "class factories", "clipboard formats", "strings",
        "random seed", "effect list", "process id", "notifications", "skin", "document template", "menu hook",
        "recent files", "automation class object", "main frame", "document", "show", "effect demo window", "splash",
        "update check", "new from template", "exit: update check", "exit: main frame", "exit: recent files", "exit: options", "exit: workers",
        "exit: automation class object", "exit: strings", "exit: menu hook", "exit: COM"};
    EXPECT_EQ(app.GetSteps(), expected);
    // The automatic update check starts once the window shows, and ends
    // before the windows go.
    EXPECT_EQ(host.log, (std::vector<std::string>{"services", "hook", "frame", "new", "show", "demo", "splash", "updates",
                                                  "template", "end updates", "destroy", "unhook"}));
    EXPECT_EQ(app.GetWorkers().Count(), 0u);
    EXPECT_TRUE(app.GetLayerNames().empty());
    EXPECT_FALSE(IsComInitialized());
}

TEST_F(StartUp, ReopeningTheLastFileAsTable) {
    std::string existing = Touch("last.zva");
    struct Case {
        bool reload;
        bool shift;
        std::vector<std::string> arguments;
        std::string lastFile;
        bool reopened;
        bool entryStays;
    };
    // Reopening needs all four conditions at once: the option is on, Shift is up, no arguments
    // were given and the file exists. Each of the later rows breaks just one of them. The stored
    // entry is cleared only when the file is really reopened, so even the path of a missing file
    // stays in the profile.
    const Case cases[] = {
        {true, false, {}, existing, true, false},
        {true, true, {}, existing, false, true},
        {true, false, {"other.zva"}, existing, false, true},
        {false, false, {}, existing, false, true},
        {true, false, {}, (Folder() / "gone.zva").string(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastFile + (c.shift ? " shift" : "") + (c.reload ? " reload" : ""));
        GetAppProfile().WriteProfileInt("Options", "Reload Last Document", c.reload);
        GetAppProfile().WriteProfileString("Last File", "Last File", c.lastFile);
        // The options must be freed after the profile is written, so that the app built below
        // reads this row's value and not the one from the previous row.
        FreeAppOptions();
        FakeHost host;
        host.shift = c.shift;
        CTesselApp app(host);
        app.InitInstance(ParseCommandLine(c.arguments));
        EXPECT_EQ(app.ReopenedLastFile(), c.reopened);
        bool opened = std::find(host.log.begin(), host.log.end(), "open " + c.lastFile) != host.log.end();
        EXPECT_EQ(opened, c.reopened);
        // Checked before ExitInstance, so it sees what start-up itself left in the profile. The
        // next row writes the entry again.
        EXPECT_EQ(GetAppProfile().GetProfileString("Last File", "Last File").empty(), !c.entryStays);
        app.ExitInstance();
    }
}

TEST_F(StartUp, ShowAtStartupAndFailedOpen) {
    struct Case {
        int showAtStartup;  // -1: missing
        std::vector<std::string> arguments;
        bool openSucceeds;
        bool posted;
        CTesselApp::Outcome outcome;
    };
    // A missing entry counts as 1, so the template prompt is on unless the profile says 0. A file
    // on the command line suppresses it whatever the entry is, and a document that fails to open
    // gives Exit instead of a running window.
    const Case cases[] = {
        {-1, {}, true, true, CTesselApp::Outcome::RunWithWindow},
        {1, {}, true, true, CTesselApp::Outcome::RunWithWindow},
        {0, {}, true, false, CTesselApp::Outcome::RunWithWindow},
        {-1, {"doc.zva"}, true, false, CTesselApp::Outcome::RunWithWindow},
        {-1, {"doc.zva"}, false, false, CTesselApp::Outcome::Exit},
    };
    for (const Case& c : cases) {
        // The profile lives through the whole loop, so a row that needs a missing entry has to
        // delete it; not writing would leave the value of an earlier row, such as the 0 of row
        // three.
        if (c.showAtStartup < 0)
            GetAppProfile().DeleteProfileEntry("Templates", "Show at Startup");
        else
            GetAppProfile().WriteProfileInt("Templates", "Show at Startup", c.showAtStartup);
        FakeHost host;
        host.openSucceeds = c.openSucceeds;
        CTesselApp app(host);
        EXPECT_EQ(app.InitInstance(ParseCommandLine(c.arguments)), c.outcome);
        EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "template"), c.posted ? 1 : 0);
        app.ExitInstance();
    }
}

// A movie goes to the SWF import from every open path, whatever the case
// of its extension; only the last extension of the file name counts.
TEST(OpenRoutes, ExtensionInAnyCaseAsTable) {
    // The dot is looked for in the last part of the path only. In "/films.swf/swf" that part is
    // "swf", which has no dot and so no extension, and the dotted folder before it does not count.
    // A longer extension such as "swfx" is not a match either.
    const std::pair<std::string, OpenRoute> cases[] = {
        {"movie.swf", OpenRoute::SwfImport},
        {"/home/user/MOVIE.SWF", OpenRoute::SwfImport},
        {"clip.Swf", OpenRoute::SwfImport},
        {"a.zva.swf", OpenRoute::SwfImport},
        {"doc.zva", OpenRoute::Document},
        {"doc.ZVA", OpenRoute::Document},
        {"movie.swf.zva", OpenRoute::Document},
        {"/films.swf/doc.zva", OpenRoute::Document},
        {"/films.swf/swf", OpenRoute::Document},
        {"movie.swfx", OpenRoute::Document},
        {"swf", OpenRoute::Document},
        {"", OpenRoute::Document},
    };
    for (const auto& [path, route] : cases) EXPECT_EQ(GetOpenRoute(path), route) << path;
}

// A movie named on the command line is imported into a new document once
// the window shows; a failed import has said why and leaves that document
// open, where a document that cannot be opened ends start-up.
TEST_F(StartUp, MoviesOnTheCommandLineAreImportedIntoANewDocument) {
    struct Case {
        std::string file;
        bool openSucceeds;
        std::vector<std::string> log;
        CTesselApp::Outcome outcome;
    };
    // The place of "open" tells the two routes apart. A movie opens after "new" and "show",
    // because there must already be a document to import into. A document opens before "show", so
    // when it fails the log stops there and no window has appeared.
    const Case cases[] = {
        {"movie.swf", true, {"frame", "new", "show", "open movie.swf"}, CTesselApp::Outcome::RunWithWindow},
        {"MOVIE.SWF", false, {"frame", "new", "show", "open MOVIE.SWF"}, CTesselApp::Outcome::RunWithWindow},
        {"clip.Swf", false, {"frame", "new", "show", "open clip.Swf"}, CTesselApp::Outcome::RunWithWindow},
        {"doc.zva", true, {"frame", "open doc.zva", "show"}, CTesselApp::Outcome::RunWithWindow},
        {"doc.zva", false, {"frame", "open doc.zva"}, CTesselApp::Outcome::Exit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (c.openSucceeds ? " opens" : " fails"));
        FakeHost host;
        host.openSucceeds = c.openSucceeds;
        CTesselApp app(host);
        EXPECT_EQ(app.InitInstance(ParseCommandLine({c.file})), c.outcome);
        std::vector<std::string> log;
        // Only the four kinds of entry that matter here are kept, so other start-up steps can
        // change without touching this table. The rfind call with position 0 is a prefix test that
        // lets any opened path through.
        for (const std::string& entry : host.log)
            if (entry == "frame" || entry == "new" || entry == "show" || entry.rfind("open ", 0) == 0)
                log.push_back(entry);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "template"), 0);
        app.ExitInstance();
    }
}

// Without the player that ships with the program, start-up goes on and
// says once what is missing, only when it shows a window.
TEST_F(StartUp, AMissingPlayerIsToldOnceWhenAWindowShows) {
    struct Case {
        bool player;
        std::vector<std::string> arguments;
        bool told;
    };
    // Automation and registration show no window and so stay silent, yet IsPlayerMissing is still
    // true for them: the lack is noted in each mode and told only in the windowed ones.
    const Case cases[] = {
        {false, {}, true},
        {false, {"doc.zva"}, true},
        {false, {"/Automation"}, false},
        {false, {"/Regserver"}, false},
        {true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("no arguments") : c.arguments[0]);
        // The sink belongs to the fixture and outlives each row, so without clearing it a message
        // from the first row would be counted again in the second.
        sink.messages.clear();
        FakeHost host;
        host.player = c.player;
        CTesselApp app(host);
        const CTesselApp::Outcome outcome = app.InitInstance(ParseCommandLine(c.arguments));
        if (c.told) EXPECT_EQ(outcome, CTesselApp::Outcome::RunWithWindow);
        EXPECT_EQ(app.IsPlayerMissing(), !c.player);
        const auto told = std::count(sink.messages.begin(), sink.messages.end(), LoadStringId(454));
        EXPECT_EQ(told, c.told ? 1 : 0);
        // The count above compares messages with whatever the string table returns; this ties that
        // string to its wording, so a wrong text under the same id is noticed.
        if (c.told) EXPECT_NE(LoadStringId(454).find("can not be tested or previewed"), std::string::npos);
        app.ExitInstance();
    }
}

TEST_F(StartUp, RegistrationWritesAndRemovesTheAppIdWithoutAWindow) {
    const std::string appIdKey = std::string("AppID\\") + CTesselApp::kAppId;
    // The second pass registers over the keys left by the first, so registration must also work
    // when the entries are already there.
    for (const char* registerSwitch : {"/Regserver", "-register"}) {
        FakeHost host;
        CTesselApp app(host);
        EXPECT_EQ(app.InitInstance(ParseCommandLine({registerSwitch})), CTesselApp::Outcome::Exit);
        app.ExitInstance();
        EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "frame"), 0);
        // Two keys point at each other: the one named by the id holds the program name as its
        // default value, and the one named by the executable holds the id in its "AppID" value.
        EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, appIdKey, ""), std::optional<std::string>("Tessel"));
        EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, "AppID\\Tessel.exe", "AppID"),
                  std::optional<std::string>(CTesselApp::kAppId));
    }
    FakeHost host;
    CTesselApp app(host);
    EXPECT_EQ(app.InitInstance(ParseCommandLine({"/UNREGSERVER"})), CTesselApp::Outcome::Exit);
    app.ExitInstance();
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, appIdKey));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "AppID\\Tessel.exe"));
    // Only the program's own two subkeys may go. The parent key is shared by other programs'
    // registrations and has to survive.
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, "AppID"));

    FakeHost automation;
    CTesselApp server(automation);
    EXPECT_EQ(server.InitInstance(ParseCommandLine({"-Embedding"})), CTesselApp::Outcome::RunWithoutWindow);
    // The log holds these two entries and nothing else, so an automation start opens no frame or
    // document, shows no splash and starts no update check. The extra parentheses keep the
    // preprocessor from splitting the macro argument at the comma inside the braces.
    EXPECT_TRUE((automation.log == std::vector<std::string>{"services", "hook"}));
    server.ExitInstance();
}

// The built-in value applies while the profile has no entry. The second call sees the new entry at
// once, so the value is read on each call and not kept from the first.
TEST_F(StartUp, TestImportPasswordIsASetting) {
    EXPECT_EQ(CTesselApp::GetTestImportPassword(), "quelmar");
    GetAppProfile().WriteProfileString("Test Import", "Password", "other");
    EXPECT_EQ(CTesselApp::GetTestImportPassword(), "other");
}

using RecentFiles = AppFixture;

TEST_F(RecentFiles, AddsOpensAndDropsMissingFiles) {
    std::string a = Touch("a.zva"), b = Touch("b.zva"), c = Touch("c.zva");
    CMruFileManager& manager = GetMruFileManager();
    // The list owns ten command ids from the first one on, here 34100 to 34109, which is why 34110
    // is refused below. Its entries are stored in the named section under the pattern, counting
    // from 1.
    manager.AddList(kRecentFileFirstId, "Recent Files", "File%d", [](const std::string&) { return true; }, 10, false);
    bool enabled = false;
    // The first id is claimed and enabled even while the list is still empty.
    EXPECT_TRUE(manager.OnUpdateFile(34100, enabled));
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(manager.OnUpdateFile(34110, enabled));
    EXPECT_TRUE(manager.FindList(34100)->GetMenuTexts().empty());
    // Adding puts a path at the front and removes its earlier copy. After a, b and c the list is
    // c, b, a; adding a again moves it to the front and gives a, c, b with no duplicate.
    for (const std::string& path : {a, b, c, a}) manager.Add(path);
    EXPECT_EQ(manager.FindList(34100)->GetEntries(), (std::vector<std::string>{a, c, b}));

    std::vector<std::string> opened;
    auto opener = [&](const std::string& path) {
        opened.push_back(path);
        return true;
    };
    // The id is an offset into the list: 34101 is the second entry, c. Opening through the manager
    // does not reorder the list, so the same id still means c in the next call, after the file has
    // been deleted.
    EXPECT_TRUE(manager.OnOpenFile(34101, opener));
    EXPECT_EQ(opened, std::vector<std::string>{c});
    fs::remove(c);
    // The file is checked when it is chosen, not when it was added. A missing one gives a message,
    // is dropped from the list and makes the call return false, and the entries after it move up,
    // so b takes over 34101.
    EXPECT_FALSE(manager.OnOpenFile(34101, opener));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], "File '" + c + "' does not exist.");
    EXPECT_EQ(manager.FindList(34100)->GetEntries(), (std::vector<std::string>{a, b}));
    EXPECT_FALSE(manager.OnOpenFile(34199, opener));

    // Freeing the shared manager is what saves its lists, so the profile can only be checked after
    // this call, and the reference above must not be used any more. TearDown calls it again, so a
    // second call has to do no harm.
    FreeMruFileManager();
    EXPECT_EQ(GetAppProfile().GetProfileString("Recent Files", "File1"), a);
    EXPECT_EQ(GetAppProfile().GetProfileString("Recent Files", "File2"), b);
    EXPECT_EQ(GetAppProfile().GetProfileString("Recent Files", "File3", "none"), "none");
}

// Only the program's orderly exit writes the lists: a manager outliving the
// profile (the process ending without that exit) must not reach it.
TEST_F(RecentFiles, OnlyTheOrderlyExitWritesTheLists) {
    const std::string a = Touch("a.zva");
    {
        // The inner block ends the manager's life before the profile is read. A file was added
        // first, so a destructor that saved the list would leave File1 behind and fail the check.
        CMruFileManager manager;
        manager.AddList(kRecentFileFirstId, "Recent Files", "File%d", [](const std::string&) { return true; }, 10, false);
        manager.Add(a);
    }
    EXPECT_EQ(GetAppProfile().GetProfileString("Recent Files", "File1", "none"), "none");
}

// The limit decides when to shorten and is not a promise about the result. The second path has 35
// characters, so the folders after the first become "..." and 19 remain, although
// "/home/ann/.../intro.zva" would also have fitted. In the third the file name alone has 36
// characters; it is returned whole, without its folder, since the name itself is not cut.
TEST(RecentFileNames, AbbreviatesToThirtyCharacters) {
    EXPECT_EQ(CMruFileList::AbbreviatePath("/home/a.zva", 30), "/home/a.zva");
    EXPECT_EQ(CMruFileList::AbbreviatePath("/home/ann/projects/movies/intro.zva", 30), "/home/.../intro.zva");
    EXPECT_EQ(CMruFileList::AbbreviatePath("/home/an-extremely-long-file-name-here.zva", 30),
              "an-extremely-long-file-name-here.zva");
}

TEST(FrameRules, TitleToolsAndHelpAsTables) {
    // Without a path the document's name goes in the brackets; with one, the full path replaces
    // it. The star after the bracket marks a changed document.
    EXPECT_EQ(FrameTitle("Vandrel Tavisto", "", "Untitled", false), "Vandrel Tavisto - [Untitled]");
    EXPECT_EQ(FrameTitle("Vandrel Tavisto", "/a/b.zva", "b.zva", true), "Vandrel Tavisto - [/a/b.zva]*");

    struct ToolCase {
        int id;
        int shape;
        int expectedTool;
    };
    // The shape argument matters only for 33428, which stands for the shape last used: 0 gives
    // tool 4, 1 gives 15, 2 gives 14, and both 3 and the out-of-range 9 give 16. The ids 33435,
    // 33436, 33432 and 33433 name those same tools directly, so 33435 gives 4 even with shape 3.
    // An id that is no tool command gives -1.
    const ToolCase tools[] = {{33422, 0, 0}, {33423, 0, 1},  {33424, 0, 2},  {33425, 0, 5},  {33426, 0, 3},
                              {33429, 0, 6}, {33427, 0, 21}, {33428, 0, 4},  {33428, 1, 15}, {33428, 2, 14},
                              {33428, 3, 16}, {33428, 9, 16}, {33435, 3, 4}, {33436, 0, 15}, {33432, 0, 14},
                              {33433, 0, 16}, {57600, 0, -1}};
    for (const ToolCase& c : tools) EXPECT_EQ(ToolForCommand(c.id, c.shape), c.expectedTool) << c.id;
    struct TickCase {
        int id;
        int tool;
        int shape;
        bool selection;
        bool enabled;
        bool checked;
    };
    // 33423 needs a selection, and without one it is not ticked even though tool 1 is current.
    // 33428 is ticked for any of the shape tools, so tool 14 ticks it although shape 0 would map
    // to 4. 33433 goes by the shape and not by the tool: shape 3 ticks it while tool 0 is active,
    // whereas 33435 stays unticked with that shape.
    const TickCase ticks[] = {
        {33423, 1, 0, false, false, false}, {33423, 1, 0, true, true, true}, {33423, 0, 0, true, true, false},
        {33428, 14, 0, false, true, true},  {33428, 16, 1, false, true, true}, {33428, 2, 0, false, true, false},
        {33433, 0, 3, false, true, true},   {33435, 16, 3, false, true, false}, {33427, 21, 0, false, true, true},
    };
    for (const TickCase& c : ticks) {
        CToolCommandState state = ToolCommandState(c.id, c.tool, c.shape, c.selection);
        EXPECT_EQ(state.enabled, c.enabled) << c.id;
        EXPECT_EQ(state.checked, c.checked) << c.id;
    }
    struct HelpCase {
        FocusKind kind;
        int id;
        const char* page;
    };
    // The id is looked at for dialogs only. A dialog without a page of its own, such as 12345,
    // falls back to the index, as do no focus and an unlisted focus.
    const HelpCase help[] = {
        {FocusKind::None, 0, "index.htm"},          {FocusKind::SceneList, 0, "interface/scene.htm"},
        {FocusKind::BkSceneList, 0, "interface/scene.htm"}, {FocusKind::Timeline, 0, "interface/timeline.htm"},
        {FocusKind::DesignCanvas, 0, "interface/stage.htm"}, {FocusKind::CommonTab, 0, "interface/resource.htm"},
        {FocusKind::CompTab, 0, "interface/component.htm"}, {FocusKind::OutputView, 0, "dialog/p_output.htm"},
        {FocusKind::Dialog, 4220, "dialog/p_mainscene.htm"}, {FocusKind::Dialog, 12345, "index.htm"},
        {FocusKind::Other, 0, "index.htm"},
    };
    for (const HelpCase& c : help) EXPECT_EQ(HelpTopicForFocus(c.kind, c.id), c.page);
}

// The second argument picks the direction, false for undo and true for redo. An empty side gives
// no tip at all rather than an empty text. Command 125 is named "Move" and 201 "Rename Scene";
// undoing the second one moves its name from the undo tip to the redo tip.
TEST(FrameRules, UndoAndRedoTipsNameTheNextCommand) {
    CCommandManager manager;
    EXPECT_EQ(UndoRedoTip(manager, false), std::nullopt);
    EXPECT_EQ(UndoRedoTip(manager, true), std::nullopt);
    ASSERT_TRUE(manager.Execute(std::make_unique<CCommand>(125)));
    ASSERT_TRUE(manager.Execute(std::make_unique<CCommand>(201)));
    EXPECT_EQ(UndoRedoTip(manager, false), std::optional<std::string>("Undo Rename Scene"));
    EXPECT_EQ(UndoRedoTip(manager, true), std::nullopt);
    ASSERT_TRUE(manager.Undo());
    EXPECT_EQ(UndoRedoTip(manager, false), std::optional<std::string>("Undo Move"));
    EXPECT_EQ(UndoRedoTip(manager, true), std::optional<std::string>("Redo Rename Scene"));
    ASSERT_TRUE(manager.Undo());
    EXPECT_EQ(UndoRedoTip(manager, false), std::nullopt);
    EXPECT_EQ(UndoRedoTip(manager, true), std::optional<std::string>("Redo Move"));
}

TEST(FrameRules, ViewLayoutAsTable) {
    // W, H, s, r, b -> option bar, horizontal bar, vertical bar, canvas.
    CViewLayout normal = ComputeViewLayout(800, 600, 16, 0, 120);
    EXPECT_TRUE(normal.optionBarShown);
    // The horizontal bar takes the bottom 16 pixels (600 - 16 = 584) and ends where the option bar
    // begins, at 800 - 120 = 680. The vertical bar takes the right 16 pixels and stops at 584, so
    // the two do not overlap in the corner.
    EXPECT_EQ(normal.horizontalScroll, (CRectI{0, 584, 680, 600}));
    EXPECT_EQ(normal.optionBarX, 680);
    EXPECT_EQ(normal.verticalScroll, (CRectI{784, 0, 800, 584}));
    // The canvas reaches 2 pixels under each scroll bar: 800 - 16 + 2 = 786 across and 600 - 16 +
    // 2 = 586 down.
    EXPECT_EQ(normal.canvas, (CRectI{0, 0, 786, 586}));

    CViewLayout rulers = ComputeViewLayout(800, 600, 16, 20, 120);
    EXPECT_EQ(rulers.canvas.left, 20);
    EXPECT_EQ(rulers.canvas.top, 20);
    EXPECT_EQ(rulers.verticalScroll.top, 20);

    // The option bar would leave only 200 - 20 - 150 = 30 pixels for scrolling. The scroll bar
    // keeps at least a third of the width beside the ruler, 180 / 3 = 60, so the option bar starts
    // at 80 and not at 50.
    CViewLayout narrowBar = ComputeViewLayout(200, 600, 16, 20, 150);
    EXPECT_EQ(narrowBar.horizontalScroll.Width(), 180 / 3);
    EXPECT_EQ(narrowBar.optionBarX, 20 + 60);

    // At 31 pixels the window is one short of two 16-pixel bars. The option bar is then hidden and
    // the horizontal scroll bar gets no width; the thin window below loses the height of its
    // vertical bar in the same way.
    CViewLayout low = ComputeViewLayout(800, 31, 16, 0, 120);
    EXPECT_FALSE(low.optionBarShown);
    EXPECT_EQ(low.horizontalScroll.Width(), 0);
    CViewLayout thin = ComputeViewLayout(31, 600, 16, 0, 10);
    EXPECT_EQ(thin.verticalScroll.Height(), 0);
}

TEST(UiRules, ScreenPlacementGrayAndCountLine) {
    // The rectangle is moved and keeps its size, and only one sideways correction is made, with
    // the left edge tested first. From -10 to 2000 it moves right by 10 and still runs past the
    // screen. From 10 to 2000 the left edge is fine, so the right edge is pulled back by 976,
    // which puts the left one at -966.
    EXPECT_EQ(MoveRectOntoScreen({-10, 5, 90, 50}, 1024, 768), (CRectI{0, 5, 100, 50}));
    EXPECT_EQ(MoveRectOntoScreen({1000, 0, 1100, 40}, 1024, 768), (CRectI{924, 0, 1024, 40}));
    EXPECT_EQ(MoveRectOntoScreen({-10, 0, 2000, 40}, 1024, 768), (CRectI{0, 0, 2010, 40}));
    EXPECT_EQ(MoveRectOntoScreen({10, 0, 2000, 40}, 1024, 768), (CRectI{-966, 0, 1024, 40}));
    // The gray comes from the 0xC8 (200) channel, not from an average of the three. Times 1.5 it
    // is 300, held at 255; times 0.5 it is 100, which is 0x64 in each channel.
    EXPECT_EQ(ScaleGray(0xC80000, 1.5), 0xFFFFFFu);
    EXPECT_EQ(ScaleGray(0xC80000, 0.5), 0x646464u);
    // The number is a zero-based position in the list, so 0 means one action and takes the
    // singular, and 6 means seven.
    EXPECT_EQ(UndoCountText(false, 0), "Undo 1 Action");
    EXPECT_EQ(UndoCountText(true, 0), "Redo 1 Action");
    EXPECT_EQ(UndoCountText(false, 1), "Undo 2 Actions");
    EXPECT_EQ(UndoCountText(true, 6), "Redo 7 Actions");
    // Without the first flag the 12 and one of the 16s drop out of the sum, and the last two flags
    // add 10 and 15. The sums are 148 and 95.
    EXPECT_EQ(MenuItemWidth(true, 12, 100, false, false), 12 + 16 + 16 + 100 + 4);
    EXPECT_EQ(MenuItemWidth(false, 12, 50, true, true), 16 + 50 + 4 + 10 + 15);
    // A text height of 20 gives 29, nine more. The same sum for 13 would be 22, but the result is
    // 25, so small text does not shrink the row in step.
    EXPECT_EQ(MenuItemHeight(13), 25);
    EXPECT_EQ(MenuItemHeight(20), 29);
}

TEST(MenuDemo, SitsBesideTheItemAndStaysAboveTheWorkAreaBottom) {
    struct Case {
        CRectI menu;
        int itemTop, itemBottom, workBottom;
        CRectI expected;
    };
    // The demo is 80 wide and 60 high. In the first row the middle of 200 and 225 rounds down to
    // 212, and 212 - 30 = 182 is the top. In the second the middle is 742, which would end at 772,
    // so the whole box moves up by 4. In the third it ends at exactly 766, and touching the limit
    // is allowed.
    const Case cases[] = {
        // Centred 30 pixels above the item's middle, 2 pixels off the menu.
        {{100, 50, 300, 400}, 200, 225, 768, {302, 182, 382, 242}},
        // Near the bottom: pushed up to end at the work area.
        {{100, 50, 300, 760}, 730, 755, 768, {302, 708, 382, 768}},
        // Just fitting stays.
        {{0, 0, 120, 800}, 728, 744, 766, {122, 706, 202, 766}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuDemoRect(c.menu, c.itemTop, c.itemBottom, c.workBottom), c.expected) << c.itemTop;
}

using Placement = AppFixture;

TEST_F(Placement, MainFrameStartsFromTheProfile) {
    // With no saved placement the frame starts at 50, 50 and ends 100 pixels short of the right
    // and bottom screen edges.
    CWindowPlacement fresh = MainFramePlacement(1280, 1024);
    EXPECT_EQ(fresh.normal, (CRectI{50, 50, 1180, 924}));
    EXPECT_EQ(fresh.showCmd, kShowNormal);
    struct Case {
        int show;
        int expected;
    };
    // The saved rectangle lies wholly off the screen; it is moved to the corner and keeps its size
    // of 400 by 300. Of the saved show states only 3 comes back as maximized; 2 and 0 become
    // normal.
    for (Case c : {Case{3, kShowMaximized}, Case{2, kShowNormal}, Case{0, kShowNormal}}) {
        SaveWindowPlacement("Main", {c.show, {-500, -500, -100, -200}});
        CWindowPlacement placement = MainFramePlacement(1280, 1024);
        EXPECT_EQ(placement.showCmd, c.expected);
        EXPECT_EQ(placement.normal, (CRectI{0, 0, 400, 300}));
    }
    SaveWindowPlacement("Dialog", {kShowMaximized, {1, 2, 3, 4}});
    // The last argument allows the maximized state. Without it a saved maximized window comes back
    // normal, and a minimized one comes back normal even with it.
    EXPECT_EQ(RestoreWindowPlacement("Dialog", {}, false).showCmd, kShowNormal);
    EXPECT_EQ(RestoreWindowPlacement("Dialog", {}, true).showCmd, kShowMaximized);
    SaveWindowPlacement("Dialog", {kShowMinimized, {1, 2, 3, 4}});
    EXPECT_EQ(RestoreWindowPlacement("Dialog", {}, true).showCmd, kShowNormal);
}

TEST(PreviewRequests, ReaderAsTable) {
    struct Case {
        const char* bytes;
        CHttpRequest::State state;
        const char* target;
    };
    // A head is complete only at its blank line; until then the result is Incomplete, and the
    // caller can read on. The target keeps its query. Bad covers an empty target (the two spaces),
    // one without a leading slash, a control character, HTTP/2, a header without a colon and any
    // announced body. The POST row fails for its body: a POST without one gets through the reader
    // and is refused later by the file table.
    const Case cases[] = {
        {"GET /a/b HTTP/1.1\r\nHost: x\r\n\r\n", CHttpRequest::State::Complete, "/a/b"},
        {"HEAD /x?y=1 HTTP/1.0\r\n\r\n", CHttpRequest::State::Complete, "/x?y=1"},
        {"GET /a HTTP/1.1\r\nHost: x\r\n", CHttpRequest::State::Incomplete, ""},
        {"GET  HTTP/1.1\r\n\r\n", CHttpRequest::State::Bad, ""},
        {"GET a HTTP/1.1\r\n\r\n", CHttpRequest::State::Bad, ""},
        {"GET /a HTTP/2\r\n\r\n", CHttpRequest::State::Bad, ""},
        {"GET /a\x01 HTTP/1.1\r\n\r\n", CHttpRequest::State::Bad, ""},
        {"POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", CHttpRequest::State::Bad, ""},
        {"GET /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", CHttpRequest::State::Bad, ""},
        {"GET /a HTTP/1.1\r\nbroken header\r\n\r\n", CHttpRequest::State::Bad, ""},
    };
    for (const Case& c : cases) {
        CHttpRequest request = ReadHttpRequest(c.bytes);
        EXPECT_EQ(request.state, c.state) << c.bytes;
        // The target is compared for complete requests only, so the empty strings in the other
        // rows are not a promise about that field.
        if (c.state == CHttpRequest::State::Complete) EXPECT_EQ(request.target, c.target);
    }
    // There is no blank line here, so a shorter text of this form would be Incomplete. Passing the
    // size limit turns it into Bad, which keeps a sender from growing the buffer without end.
    std::string huge = "GET /" + std::string(kMaxRequestHead, 'a');
    EXPECT_EQ(ReadHttpRequest(huge).state, CHttpRequest::State::Bad);
}

TEST(PreviewRequests, OnlyRegisteredFilesAreServed) {
    fs::path file = fs::temp_directory_path() / ("tessel-served-" + std::to_string(::getpid()) + ".swf");
    std::ofstream(file) << "FWS";
    // The token is given here so that the path can be written out below; a table built without one
    // picks its own, and the last check shows that two such tables differ.
    CPreviewFileTable table("0123456789abcdef0123456789abcdef");
    std::string path = table.Register("movie.swf", file.string());
    EXPECT_EQ(path, "/0123456789abcdef0123456789abcdef/movie.swf");
    // Adds the version and the blank line, so each request below is complete and the status
    // depends on the method and the path alone.
    auto answer = [&](const std::string& line) {
        return table.Answer(ReadHttpRequest(line + " HTTP/1.1\r\n\r\n")).status;
    };
    EXPECT_EQ(answer("GET " + path), 200);
    // The query is ignored when the file is looked up, so a page can vary it and still get the
    // same file.
    EXPECT_EQ(answer("GET " + path + "?t=1"), 200);
    EXPECT_EQ(answer("HEAD " + path), 200);
    EXPECT_EQ(answer("POST " + path), 405);
    EXPECT_EQ(answer("GET /0123456789abcdef0123456789abcdef/other.swf"), 404);
    EXPECT_EQ(answer("GET /ffff/movie.swf"), 404);
    EXPECT_EQ(answer("GET /0123456789abcdef0123456789abcdef/../movie.swf"), 404);
    EXPECT_EQ(answer("GET /movie.swf"), 404);
    EXPECT_EQ(table.Answer(ReadHttpRequest("GET " + path + " HTTP/1.1\r\n\r\n")).contentType,
              "application/x-shockwave-flash");
    fs::remove(file);
    // The name is still registered, but the file is looked for at each request, so a deleted one
    // gives 404.
    EXPECT_EQ(answer("GET " + path), 404);
    table.Unregister("movie.swf");
    EXPECT_NE(CPreviewFileTable().GetToken(), CPreviewFileTable().GetToken());
}

TEST(PreviewPage, TemplateAndAlbumSize) {
    std::string page = PreviewPageText(900, 420, "~preview3.swf");
    EXPECT_NE(page.find("<title>Preview</title>\r\n"), std::string::npos);
    EXPECT_NE(page.find("width=\"900\" height=\"420\""), std::string::npos);
    EXPECT_NE(page.find("\t<param name=\"movie\" value=\"~preview3.swf\" />\r\n"), std::string::npos);
    EXPECT_NE(page.find("<script src=\"ruffle/ruffle.js\"></script>"), std::string::npos);
    // The page names no absolute web address: the player script and the movie are both relative,
    // so they load from wherever the page itself came from.
    EXPECT_EQ(page.find("http"), std::string::npos);
    int width = 0, height = 0;
    // With the flag set the size is the album's, but at least 900 by 420, so 500 by 350 grows to
    // that while 1000 by 500 stays. Without it the movie's own width is used and the album size is
    // ignored.
    PreviewPageSize(400, 300, true, 500, 350, width, height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 420);
    PreviewPageSize(400, 300, true, 1000, 500, width, height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 500);
    PreviewPageSize(400, 300, false, 1000, 500, width, height);
    EXPECT_EQ(width, 400);
}

class FakeExportHost : public IExportHost {
public:
    void CommitPendingEdits() override { ++commits; }
    // Hands back the prepared choice; an empty optional plays the part of a cancelled dialog. The
    // name offered is recorded first, so it can be checked in either case.
    std::optional<Choice> ChooseExportPath(const std::string& initialName) override {
        offered.push_back(initialName);
        return choice;
    }
    bool ExportSwf(const std::string& path, bool compress, bool preview) override {
        exports.push_back({path, compress, preview});
        // A real file is written because the preview code picks a number by looking at which files
        // exist. A failed export leaves nothing behind.
        if (exportSucceeds) std::ofstream(path) << "FWS";
        return exportSucceeds;
    }
    void ExportGif(const std::string& path) override { bitmaps.push_back("gif " + path); }
    void ExportAvi(const std::string& path) override { bitmaps.push_back("avi " + path); }
    bool PreviewWindowExists() override { return !shown.empty() && !destroyed; }
    // Removes the last shown file along with the window. It reads shown.back(), so it may only be
    // called after a window was shown, which PreviewWindowExists reports.
    void DestroyPreviewWindow() override {
        destroyed = true;
        fs::remove(shown.back());
    }
    void ShowPreviewWindow(const std::string& path) override {
        shown.push_back(path);
        destroyed = false;
    }
    struct Export {
        std::string path;
        bool compress;
        bool preview;
    };
    std::optional<Choice> choice;
    std::vector<std::string> offered;
    std::vector<Export> exports;
    std::vector<std::string> bitmaps;
    std::vector<std::string> shown;
    bool destroyed = false;
    bool exportSucceeds = true;
    int commits = 0;
};

using ExportCommands = AppFixture;

TEST_F(ExportCommands, ExportMovieFastExportAndPreview) {
    EXPECT_EQ(GetDefaultSwfName("", "Untitled"), "Untitled.swf");
    EXPECT_EQ(GetDefaultSwfName("/a/intro.swf", "Untitled"), "intro.swf");
    EXPECT_EQ(GetDefaultSwfName("", ""), "");
    EXPECT_EQ(LowerExtension("/a.b/c.GIF"), "gif");
    EXPECT_EQ(LowerExtension("/a.b/c"), "");

    CTesselDoc document;
    document.OnNewDocument();
    FakeExportHost host;
    CExportCommands commands(host);

    commands.OnFastExport(document);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0],
              "You must export the movie at least one time before you can use the Fast Export command.");

    host.choice = IExportHost::Choice{(Folder() / "movie.mov").string(), true};
    commands.OnExportMovie(document);
    EXPECT_EQ(sink.messages.back(), "Unsupported file type!");
    host.choice = IExportHost::Choice{(Folder() / "movie.AVI").string(), true};
    commands.OnExportMovie(document);
    host.choice = IExportHost::Choice{(Folder() / "movie.Gif").string(), true};
    commands.OnExportMovie(document);
    EXPECT_EQ(host.bitmaps, (std::vector<std::string>{"avi " + (Folder() / "movie.AVI").string(),
                                                      "gif " + (Folder() / "movie.Gif").string()}));
    // Only an SWF export is remembered in the document. Had the AVI or GIF path been stored, Fast
    // Export would later write a movie under that name.
    EXPECT_TRUE(document.exportPath.empty());

    host.choice = IExportHost::Choice{(Folder() / "intro.SWF").string(), false};
    commands.OnExportMovie(document);
    EXPECT_EQ(document.exportPath, (Folder() / "intro.SWF").string());
    ASSERT_EQ(host.exports.size(), 1u);
    EXPECT_FALSE(host.exports[0].compress);
    commands.OnExportMovie(document);
    // Once the movie has been exported, the dialog is offered the name of that file without its
    // folder and extension.
    EXPECT_EQ(host.offered.back(), "intro");

    host.choice.reset();
    commands.OnExportMovie(document);
    // The two exports come from the two accepted dialogs; the cancelled one adds none.
    EXPECT_EQ(host.exports.size(), 2u);

    // Fast Export takes the profile's choice, not the dialog's.
    commands.OnFastExport(document);
    // No profile entry exists yet, so this is the default, although the last accepted dialog
    // choice was false. After 0 is written, the next call follows it at once.
    EXPECT_TRUE(host.exports.back().compress);
    GetAppProfile().WriteProfileInt("Export", "Compress", 0);
    commands.OnFastExport(document);
    EXPECT_FALSE(host.exports.back().compress);
    EXPECT_EQ(host.exports.back().path, document.exportPath);

    // Previews land in the private temporary folder, not beside the export,
    // each under a new number, the earlier window and its file going first.
    const fs::path temporary = GetPrivateTempDirectory();
    std::string first = commands.OnPreview(document);
    std::string second = commands.OnPreview(document);
    EXPECT_EQ(first, (temporary / "~preview0.swf").string());
    // The earlier window and its file go before a number is picked, so 0 is free again and both
    // calls return the same path. The "~preview1.swf" made below changes nothing, since the lowest
    // free number is still 0.
    EXPECT_EQ(second, (temporary / "~preview0.swf").string());
    EXPECT_FALSE(host.exports.back().compress);
    EXPECT_TRUE(host.exports.back().preview);
    std::ofstream(temporary / "~preview1.swf") << "taken";
    EXPECT_EQ(commands.OnPreview(document), (temporary / "~preview0.swf").string());
    EXPECT_EQ(commands.OnPreview(document), (temporary / "~preview0.swf").string());
    host.exportSucceeds = false;
    EXPECT_EQ(commands.OnPreview(document), "");
    // The earlier preview is removed before the export is tried, so after a failure neither the
    // old file nor a new one is left.
    EXPECT_FALSE(fs::exists(temporary / "~preview0.swf"));
    for (const auto& entry : fs::directory_iterator(Folder()))
        EXPECT_NE(entry.path().filename().string().rfind("~preview", 0), 0u) << entry.path();
    // Each command commits pending edits once, whatever becomes of it: six movie exports, three
    // fast exports and five previews make 14. That includes the refused fast export, the
    // unsupported type, the cancelled dialog and the failed preview.
    EXPECT_EQ(host.commits, 14);
}

using FileHelpers = AppFixture;

TEST_F(FileHelpers, PathsNamesFoldersAsTables) {
    struct PathCase {
        const char* path;
        bool valid;
    };
    // A valid path is absolute, has no empty part between slashes and contains no question mark,
    // colon or control character; the root alone is allowed. A file name below must be non-empty
    // and free of both kinds of slash and of colons.
    for (PathCase c : {PathCase{"/", true}, PathCase{"/a/b", true}, PathCase{"", false}, PathCase{"a/b", false},
                       PathCase{"/a//b", false}, PathCase{"/a?b", false}, PathCase{"/a\tb", false},
                       PathCase{"/a:b", false}})
        EXPECT_EQ(IsValidPath(c.path), c.valid) << c.path;
    for (PathCase c : {PathCase{"a.zva", true}, PathCase{"", false}, PathCase{"a/b", false}, PathCase{"a:b", false},
                       PathCase{"a\\b", false}})
        EXPECT_EQ(IsValidFileName(c.path), c.valid) << c.path;

    std::string deep = (Folder() / "x" / "y").string();
    EXPECT_FALSE(EnsureDirectoryExists(deep, true));  // nothing answers Yes
    EXPECT_FALSE(fs::exists(deep));
    // Without the question both missing levels, x and y, are made in one call. Asking for a folder
    // that already exists then succeeds even with the question on, as there is nothing to ask.
    EXPECT_TRUE(EnsureDirectoryExists(deep, false));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(EnsureDirectoryExists(deep, true));
    EXPECT_FALSE(EnsureDirectoryExists("relative", true));
    EXPECT_EQ(sink.messages.back().rfind("Failed to create directory:\r\n", 0), 0u);

    EXPECT_TRUE(IsFolderWritable(deep));
    // Whatever the check does to try the folder, it must leave no file behind.
    EXPECT_TRUE(fs::is_empty(deep));
    EXPECT_FALSE(IsFolderWritable((Folder() / "missing").string()));
    std::string file = Touch("readonly.txt");
    fs::permissions(file, fs::perms::owner_read);
    // With the flag set a read-only file is removed too. The second call finds no file and returns
    // false.
    EXPECT_TRUE(RemoveFile(file, true));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(RemoveFile(file, false));
}
}  // namespace

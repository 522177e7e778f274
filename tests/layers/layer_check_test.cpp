// The layer check: the real tree keeps its layers, and a small tree that
// breaks them in every way the check knows is refused with each place named.
// The check takes its facts from a build of the tree (it configures each tree
// it is given), so every small tree here configures, with the fixture's
// CMake file at its top. A configure costs more than the check's parse of a
// small tree: the breaks go into as few trees as keep them apart, each break
// named by its own place, and the runs over the fixture share one build.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/external_tools.h"
#include "support/temp_folder.h"

namespace {

using test_support::CommandResult;
using test_support::RunCommand;
using test_support::ShellQuote;
using test_support::TempFolder;

// The check over a tree; with a build folder, the one it configures the tree
// into when it is not yet configured, and reuses when it is.
CommandResult CheckLayers(const std::string& root, const std::string& options = "", const std::string& build = "") {
    // The script comes from TESSEL_SOURCE_DIR whichever tree `root` names, so the real tree, the
    // fixture and the small trees of the temporary folders are judged by one and the same set of
    // rules. A small tree therefore needs no scripts folder of its own, and a change to the script
    // shows in every test here at once.
    const std::string script = std::string(TESSEL_SOURCE_DIR) + "/scripts/check_layers.py";
    // The build folder is a positional argument behind the root and is left out altogether when
    // empty, as a quoted empty word would still reach the script as an argument. `options` goes in
    // unquoted so that the shell splits it: "--hooks 2 --globals 1" arrives as four words. For the
    // same reason a path with a blank must not be passed through it. The error stream is joined to
    // the output, so the tests find a message whichever stream it was written to.
    return RunCommand("python3 " + ShellQuote(script) + " " + ShellQuote(root) + " " +
                      (build.empty() ? "" : ShellQuote(build) + " ") + options + " 2>&1");
}

// The fixture holds two hooks (and a command named like one) and one mutable
// global (and one constant global).
const std::string kFixtureFigures = "--hooks 2 --globals 1";

// The top CMake file of every small tree: the fixture's.
std::string TopCMakeFile() {
    // Read from the fixture when it is called, which for kCleanTree is while the globals of this
    // file are set up, before any test runs. It must not lean on a global defined further down,
    // which would not be constructed yet. A file that cannot be opened raises nothing here: the
    // result is an empty string, and the trees made from it get an empty CMake file.
    std::ifstream in(std::string(TESSEL_LAYER_FIXTURE) + "/CMakeLists.txt");
    std::stringstream text;
    // Copies the whole file in one step with its line ends kept, where reading by lines or words
    // would have to put them back.
    text << in.rdbuf();
    return text.str();
}

// The "file:line" (or file) each reported problem starts with.
std::set<std::string> ProblemPlaces(const std::string& output) {
    // A set, so that the order of the report does not matter and two problems at one place count
    // once. An include that both reaches a higher layer and brings Qt gives two lines of output
    // with the same "file:line", and one entry here.
    std::set<std::string> places;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // With a start position of 0, rfind can match only at the beginning of the line, so this
        // is a test for the prefix. Whatever else the run prints, such as a summary or a message
        // of the configure step, is passed over, and so is a problem reported outside src/.
        if (line.rfind("src/", 0) != 0) continue;
        // Cuts at the first colon that a blank follows. In "src/Tessel/model/log.h:6: the hook"
        // the colon before the 6 has no blank after it, so "src/Tessel/model/log.h:6" stays whole;
        // a problem of a whole file, "src/Tessel/newlayer/thing.cpp: ...", gives the path alone. A
        // line without such a colon is kept entire, because find then returns npos and substr
        // takes everything.
        places.insert(line.substr(0, line.find(": ")));
    }
    // Empty when no line began with src/. That alone does not prove that the check passed, since a
    // run that never got as far as checking gives the same empty set; the callers look at the
    // status too.
    return places;
}

// Runs over the tree that this test is built from, so a change anywhere in the program's sources
// or CMake files can make it fail. The output printed with the failure names the place to mend.
TEST(LayerCheck, TheSourceTreeKeepsItsLayers) {
    // Only the root is passed: neither figures nor a build folder, unlike the runs over the
    // fixture, which give both.
    const CommandResult result = CheckLayers(TESSEL_SOURCE_DIR);
    EXPECT_EQ(result.status, 0) << result.output;
    // Held beside the status so that a problem that is printed while the run still ends with 0
    // fails the test as well.
    EXPECT_TRUE(ProblemPlaces(result.output).empty()) << result.output;
}

// The fixture's build folder, which the first run over the fixture
// configures and the later ones reuse.
const std::filesystem::path& FixtureBuild() {
    // Both statics are made at the first call, the folder before the path that is derived from it,
    // and they stay until the program ends. The folder must not be a local of one test: the
    // returned path is used by later tests and by runs on other threads, and would then name a
    // folder whose owner is gone.
    static const TempFolder folder("tessel-layers-fixture");
    // Only a name inside the temporary folder at this point. Nothing is created here; the first
    // run of the check that gets this path fills it.
    static const std::filesystem::path build = folder / "build";
    return build;
}

// The check over the fixture with the figures it holds: the first run,
// which configures the fixture's build folder.
const CommandResult& FixtureRun() {
    // The initializer runs once, at the first call, and later calls hand out the stored result
    // without starting a process. Whichever test comes first pays for the configure, so each test
    // works alone under a filter as well as in any order. Since the result is kept, a change made
    // to the fixture while the program runs would not be seen.
    static const CommandResult result = CheckLayers(TESSEL_LAYER_FIXTURE, kFixtureFigures, FixtureBuild().string());
    return result;
}

// Works in two steps: the set of places shows that each break is found and nothing else is, and
// the searches after it show that the message gives the right reason. Adding a break to the
// fixture needs an entry in the set, and moving a line in one of its files needs a new line number
// here.
TEST(LayerCheck, RefusesEveryIncludeThatReachesUpAndEveryQtIncludeOutsideTheWindows) {
    const CommandResult& result = FixtureRun();
    // The exact value matters. Status 2 is the answer for a folder without a source tree, as the
    // last test holds, so an expectation of merely "not 0" would take a run that checked nothing
    // for a refusal.
    EXPECT_EQ(result.status, 1) << result.output;
    // One entry for each place, as ProblemPlaces cuts it: the path from the tree's root and the
    // line of the include, link or declaration. thing.cpp has no line number because its folder is
    // what is refused, not a statement in it. The order of the entries has no meaning.
    const std::set<std::string> expected = {
        "src/Tessel/core/values/value.h:4",         // the bottom layer includes the application
        "src/Tessel/editor/stage.cpp:2",            // the same, through a relative path
        "src/Tessel/model/document.cpp:3",          // Qt in the model
        "src/Tessel/newlayer/thing.cpp",            // a folder without a floor
        "src/Velmora1/effect.cpp:1",                // a plug-in reaching into the program
        "src/Tessel/app/effects_menu.cpp:1",        // the program reaching into a plug-in
        "src/Trevant/path.cpp:1",                   // one plug-in reaching into another
        "src/Velmora1/pack.cpp:1",                  // Qt through a header of the pages' base
        "src/Tessel/export/CMakeLists.txt:1",       // a library linking one a floor up
        "src/Tessel/model/log.h:6",                 // a hook without its reason directly above
    };
    // Equality of the two sets works in both directions: a break that is no longer caught is
    // missing from the left side, and a false alarm on a sound line of the fixture is one too many
    // there.
    EXPECT_EQ(ProblemPlaces(result.output), expected) << result.output;
    // The place alone does not say which rule was broken. This text ties the refusal to the
    // plug-in rule, so the test would notice if the same line were refused for its floor or for Qt
    // instead.
    EXPECT_NE(result.output.find("includes \"Velmora1/effect.h\" of the plug-in Velmora1"), std::string::npos)
        << result.output;
    // pack.cpp names no Qt header itself in this message: the header it includes does, directly or
    // further on. The words "which brings Qt" show that the check follows includes through other
    // headers and does not just look for Qt's names in the file.
    EXPECT_NE(result.output.find("includes \"QuorvelPages/sheet.h\", which brings Qt"), std::string::npos)
        << result.output;
    // A link is judged by the folders of the two libraries, as an include is by the folders of the
    // two files. The message has to carry the target names, the folder and the floor, since the
    // CMake line alone may name a library by an alias.
    EXPECT_NE(result.output.find("tessel_album (Tessel/export, floor 18) links tessel_commands of Tessel/editing"),
              std::string::npos)
        << result.output;
    // Each include that reaches up is named with both layers.
    EXPECT_NE(result.output.find("Tessel/core (floor 10) includes \"Tessel/app/main_frame.h\" of Tessel/app"),
              std::string::npos)
        << result.output;
    // The direct case, in contrast to the one with "which brings Qt" above: the Qt header is named
    // in the file itself, and the message shows it in angle brackets.
    EXPECT_NE(result.output.find("includes Qt's <QString>"), std::string::npos) << result.output;
    // The hook whose reason sits above its callable's type is named; the one
    // with its reason directly above is not.
    EXPECT_NE(result.output.find("the hook SetLogHook does not say why it is process-wide"), std::string::npos)
        << result.output;
}

// The figures are held from both sides. More hooks or globals than allowed is reported, and fewer
// is reported too, with a request to lower the figures, so that an allowance does not stay behind
// after a hook has been removed. This test reads only the messages, not the status.
TEST(LayerCheck, HoldsTheFiguresOfHooksAndMutableGlobals) {
    struct Case {
        // The options as they go on the command line, and also the label of a failed expectation.
        std::string figures;
        // Which of the three messages the run has to give. A false is held as strictly as a true:
        // the message must then be absent.
        bool hooksOver, globalsOver, under;
    };
    // The fixture counts 2 hooks and 1 mutable global, and each case after the first moves one
    // figure by one. With 2 and 1 nothing is said; --hooks 1 is passed by the hooks alone,
    // --globals 0 by the global alone, and --hooks 3 leaves one to spare, which asks for lower
    // figures. Moving one at a time shows that the two figures are compared apart.
    const Case cases[] = {Case{kFixtureFigures, false, false, false}, Case{"--hooks 1 --globals 1", true, false, false},
                          Case{"--hooks 2 --globals 0", false, true, false},
                          Case{"--hooks 3 --globals 1", false, false, true}};
    // The runs share the fixture's configured build: all at once.
    FixtureRun();
    // The call above has to be finished before the first of these runs starts. It leaves the build
    // folder configured, and the runs below then reuse it; without it, under a filter that picks
    // this test alone, all of them would find the folder unconfigured and write to it at the same
    // time.
    std::vector<std::future<CommandResult>> results;
    for (const Case& c : cases) {
        // The async policy is named because the default one may put a call off until get(), which
        // would run the cases one after another. Capturing `c` by reference is sound as it refers
        // to an element of `cases`, which is declared before `results`: the futures are destroyed
        // first, and the destructor of a future made by std::async waits for its thread.
        results.push_back(std::async(std::launch::async, [&c] {
            // The figures differ from run to run while the build folder is the same. `-j 1` is
            // passed only here, where several runs go side by side.
            return CheckLayers(TESSEL_LAYER_FIXTURE, c.figures + " -j 1", FixtureBuild().string());
        }));
    }
    // The futures were pushed in the order of the cases, so the index pairs each result with its
    // case, however the runs finished.
    for (size_t i = 0; i < results.size(); ++i) {
        const Case& c = cases[i];
        // get() waits for the run and may be called only once on a future, so the output is taken
        // out here and searched three times below.
        const std::string output = results[i].get().output;
        // Compares "the message is there" with the flag, so that both a missing message and one
        // without cause fail. The number in the text is what was counted in the fixture, not the
        // limit given: with --hooks 1 the message still begins with 2.
        EXPECT_EQ(output.find("2 process-wide hooks, more than") != std::string::npos, c.hooksOver) << c.figures;
        EXPECT_EQ(output.find("1 mutable globals, more than") != std::string::npos, c.globalsOver) << c.figures;
        // Holds for either figure, as the message does not say in the part looked for which one is
        // too high. Only the case with --hooks 3 expects it.
        EXPECT_EQ(output.find("lower the figures") != std::string::npos, c.under) << c.figures;
    }
}

// Files of a small tree, by their path from the tree's root.
using Files = std::vector<std::pair<std::string, std::string>>;

// Writes the files in the order of the list, below `root`. A path that is there already is
// overwritten without a word, so two lists written into one tree must not share a path unless the
// later one is meant to win.
void WriteFiles(const std::filesystem::path& root, const Files& files) {
    for (const auto& [path, text] : files) {
        // The parent of a file at the top, such as CMakeLists.txt, is the root itself, and folders
        // that exist are left as they are, so the call fits every entry. It throws when a folder
        // cannot be made, which ends the test at the cause.
        std::filesystem::create_directories((root / path).parent_path());
        // The stream is a temporary that is closed at the end of the statement, so the text is on
        // the disk before the next file is written and before the check starts to read the tree.
        std::ofstream(root / path) << text;
    }
}

// The symlinks of a small tree: each path with what it points to.
void WriteLinks(const std::filesystem::path& root, const Files& links) {
    // Has the same shape as WriteFiles, with the second string of each pair read as the target of
    // the link and not as a text. Unlike a file, a link whose path is already taken is not
    // replaced: create_symlink throws.
    for (const auto& [path, target] : links) {
        std::filesystem::create_directories((root / path).parent_path());
        // The target is stored as it is written and resolved from the folder of the link, not from
        // the root or the working folder. "../../ui/pages/page.h" in src/Tessel/model/document
        // therefore leads to src/Tessel/ui/pages/page.h, and "../ui" in src/Tessel/model leads to
        // src/Tessel/ui.
        std::filesystem::create_symlink(target, root / path);
    }
}

// A tree that keeps its layers and holds no hook, with what looks like one
// but is not: a setter of a value, a setter of one given
// object (one of them writing a local named as a function's static of its
// file), a setter of the calling thread's storage, constants, a class's
// static member declared in its header, and a plug-in's module that links
// its pages (nothing links a module, so the Qt they bring reaches no
// library). Its three mutable globals are the value and the thread's pointer
// the setters write, and the default slot (a struct that holds a callable)
// a function keeps. The sources the libraries name are there, so that it
// configures.
const std::string kCleanFigures = "--hooks 0 --globals 3";
const Files kCleanTree = {
    {"CMakeLists.txt", TopCMakeFile()},
    {"src/Velmora1/pages/pack_page.cpp", "\n"},
    {"src/Velmora1/server.cpp", "\n"},
    {"src/Tessel/effects/effect_files.cpp", "\n"},
    {"src/Tessel/ui/controls/flat_button.cpp", "#include \"Tessel/ui/controls/flat_button.h\"\n"},
    {"src/Tessel/model/commands/commands.cpp", "\n"},
    {"src/QuorvelPages/sheet.cpp", "\n"},
    {"src/Quorvel/plugin.cpp", "\n"},
    {"src/platform/text.h", "#pragma once\n"},
    {"src/Ferrule/names.h", "#pragma once\n#include \"platform/text.h\"\n"},
    {"src/Brindle/cursors.h", "#pragma once\n#include <Ferrule/names.h>\n"},
    {"src/Halvix/compiler.h", "#pragma once\n"},
    {"src/Vidrel/flv.h", "#pragma once\n"},
    {"src/Quorvel/plugin.h", "#pragma once\n"},
    {"src/Velmora1/helpers.h", "#pragma once\n"},
    {"src/Tessel/model/document/document.h", "#pragma once\n#include <platform/text.h>\n"
                                             "struct Rgb { int r, g, b; };\n"
                                             "class IObject;\nclass CLibrary;\n"
                                             "void SetPaperColour(Rgb colour);\n"
                                             "void SetObjectText(IObject* object, const char* text);\n"
                                             "CLibrary* SetThreadLibrary(CLibrary* library);\n"},
    {"src/Tessel/model/document/document.cpp",
     "#include \"Tessel/model/document/document.h\"\n"
     "namespace {\nRgb paper;\nthread_local CLibrary* threadLibrary = nullptr;\n}  // namespace\n"
     "void SetPaperColour(Rgb colour) { paper = colour; }\n"
     "void SetObjectText(IObject* object, const char* text) { object->SetText(text); }\n"
     "CLibrary* SetThreadLibrary(CLibrary* library) {\n"
     "    CLibrary* old = threadLibrary;\n    threadLibrary = library;\n    return old;\n}\n"},
    {"src/Tessel/model/document/slot.h", "#pragma once\nclass IObject;\nstruct CSlot {\n    void (*hook)() = nullptr;\n};\n"
                                         "class CSlots {\npublic:\n    static IObject* Find(int id);\n\n"
                                         "private:\n    static IObject* first;\n};\n"
                                         "void SetObjectHook(IObject* object, void (*hook)());\n"},
    {"src/Tessel/model/document/slot.cpp",
     "#include \"Tessel/model/document/slot.h\"\n"
     "namespace {\nconst int kSlots = 4;\nconstexpr const char* kName = \"slot\";\nint Count();\n"
     "CSlot& DefaultSlot() {\n    static CSlot slot;\n    return slot;\n}\n}  // namespace\n"
     "void SetObjectHook(IObject* object, void (*hook)()) {\n"
     "    CSlot& slot = object->Slot();\n    slot.hook = hook;\n}\n"},
    {"src/Velmora1/CMakeLists.txt", "tessel_add_library(tessel_velmora1_pages velmora1_pages\n"
                                    "  SOURCES pages/pack_page.cpp\n  PUBLIC_LIBS Qt6::Widgets)\n"
                                    "add_library(tessel_velmora1 MODULE server.cpp)\n"
                                    "target_link_libraries(tessel_velmora1 PRIVATE tessel::velmora1_pages)\n"},
    {"src/Tessel/model/CMakeLists.txt", "tessel_add_library(tessel_document document\n"
                                        "  SOURCES document/document.cpp)\n"},
    {"src/Tessel/effects/CMakeLists.txt", "tessel_add_library(tessel_effect_files effect_files\n"
                                          "  SOURCES effect_files.cpp\n  PUBLIC_LIBS tessel::document)\n"},
    {"src/Tessel/editing/commands.cpp", "#include \"Tessel/model/document/document.h\"\n"},
    {"src/Tessel/ui/core/rules.h", "#pragma once\n#include <string>\n"},
    {"src/Tessel/ui/controls/flat_button.h", "#pragma once\n#include <QWidget>\n#include \"Tessel/ui/core/rules.h\"\n"},
    {"src/Tessel/ui/controls/CMakeLists.txt", "tessel_add_ui_library(tessel_ui_controls ui_controls\n"
                                              "  SOURCES flat_button.cpp\n"
                                              "  PUBLIC_LIBS tessel_effect_files Qt6::Widgets)\n"},
    {"src/Tessel/ui/pages/page.h", "#pragma once\n#include \"Tessel/ui/controls/flat_button.h\"\n"},
    {"src/Tessel/ui/timeline/timeline.h", "#pragma once\n#include \"Tessel/ui/pages/page.h\"\n"},
};

// A break planted in the clean tree: its files (each case's own, so that all
// of them go into one tree) and the lines the check gives for them, each the
// start of a line of its output with --list: a break, or a hook or mutable
// global counted.
struct Planted {
    // Printed when one of the case's lines is missing. As all cases share one run and one output,
    // this is what tells which of them failed.
    const char* what;
    // Written over the clean tree. A path used by two cases would leave only the later text in the
    // tree, and the earlier case would then fail for a file it did not write.
    Files files;
    // Each text is matched against the start of a line and also sorted by its wording: one with ":
    // hook " or ": mutable global" in it adds to a figure, and any other counts as a break. A case
    // that installs a hook without a reason thus needs both lines, "the hook ... does not say why"
    // as the break and "hook ..." as the count, plus one line for the global it stores into.
    std::vector<std::string> said;
};

// The clean tree's own mutable globals, as --list names them.
const std::vector<std::string> kCleanGlobals = {
    "src/Tessel/model/document/document.cpp:3: mutable global",
    "src/Tessel/model/document/document.cpp:4: mutable global",
    "src/Tessel/model/document/slot.cpp:7: mutable global",
};

// Plants every case in one clean tree and checks it once, with the figures
// the cases add up to. Each line a case names is in the output, and every line
// the output gives of src/ is one a case (or the clean tree) names, so that a
// case that is no longer caught fails, and so does a false alarm among them.
void ExpectEachPlantedCaseNamed(const std::vector<Planted>& cases) {
    // A new tree for each call, held by this local so that it stays in place until the output has
    // been compared.
    TempFolder tree("tessel-layers");
    WriteFiles(tree, kCleanTree);
    // Starts with the clean tree's globals, because the check counts them together with the
    // planted ones. From here on `said` is the complete list of the src/ lines that the output may
    // hold.
    std::vector<std::string> said = kCleanGlobals;
    for (const Planted& c : cases) {
        // All the files are in place before the check runs, since it judges the tree as a whole.
        // One case may thus affect another: a library that a case adds can be linked by the
        // others.
        WriteFiles(tree, c.files);
        said.insert(said.end(), c.said.begin(), c.said.end());
    }
    int hooks = 0, globals = 0, breaks = 0;
    // Derives the figures from the expected lines, so that a new case needs no number changed by
    // hand. The case of a hook with two arguments, for instance, adds one to each of the three
    // counts: its "the hook SetSink does not say why" is a break, its "hook SetSink" a hook, and
    // its line of sink.cpp a global.
    for (const std::string& line : said) {
        // The colon and blank before the word keep the two kinds of line apart. "sink.h:3: hook
        // SetSink" has ": hook " in it, while "sink.h:3: the hook SetSink does not say why" has
        // "the" in between and so falls to the breaks.
        const bool hook = line.find(": hook ") != std::string::npos;
        const bool global = line.find(": mutable global") != std::string::npos;
        hooks += hook;
        globals += global;
        // Whatever is neither a hook nor a global line, so a text with a slip in those words would
        // be counted here and would shift both the expected status and the figures.
        breaks += !hook && !global;
    }
    // The figures are exactly what the cases add up to, so neither the message for too many nor
    // the one for too few has a cause, and the status depends on the breaks alone. --list makes
    // the check name each hook and mutable global that it counts; without it the lines of that
    // kind in `said` could not be found.
    const CommandResult result = CheckLayers(
        tree.Path().string(), "--list --hooks " + std::to_string(hooks) + " --globals " + std::to_string(globals));
    // One break among all the cases is enough for status 1, so the status says nothing about any
    // single case. With no break, as in the test of the false alarms, the run has to end with 0
    // although hooks or globals are counted.
    EXPECT_EQ(result.status, breaks ? 1 : 0) << result.output;
    std::vector<std::string> lines;
    std::istringstream output(result.output);
    for (std::string line; std::getline(output, line);) {
        // Keeps the lines to be accounted for. The test is for "src" at the very start, without
        // the slash, which is slightly wider than the one in ProblemPlaces; other output of the
        // run is not compared.
        if (line.rfind("src", 0) == 0) lines.push_back(line);
    }
    // A line is named by a text it starts with; a "*" in the text stands for
    // what differs between machines (an outside library's folder).
    const auto starts = [](const std::string& line, const std::string& text) {
        // Only the first star is special; a second one would be looked for as a character. The
        // star serves for a line number as well as for a folder: "CMakeLists.txt:*:
        // tessel_link_iface" accepts the link at whichever line of that file it is reported.
        const size_t star = text.find('*');
        if (star == std::string::npos) return line.rfind(text, 0) == 0;
        const std::string head = text.substr(0, star), tail = text.substr(star + 1);
        // The head has to open the line, and the tail may come anywhere after it, with anything or
        // nothing between them. The search begins at head.size() so that the tail cannot be found
        // inside the head. Text after the tail is allowed, as it is after a text without a star.
        return line.rfind(head, 0) == 0 && line.find(tail, head.size()) != std::string::npos;
    };
    // First direction: each expected line must be in the output. The expectations do not stop the
    // test, so one run shows all the cases that are no longer caught, which matters as each run
    // has to configure a tree.
    for (const Planted& c : cases) {
        for (const std::string& start : c.said) {
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return starts(l, start); }))
                << c.what << ": no line starts with\n" << start << "\n" << result.output;
        }
    }
    // The clean tree's globals belong to no case, so the loop above does not ask for them. Being
    // in `said` only permits them in the loop below; this one makes sure that they are reported.
    for (const std::string& start : kCleanGlobals) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return starts(l, start); }))
            << start << "\n" << result.output;
    }
    // Second direction: each reported line must be one that was expected. It is what catches a
    // false alarm on the clean files or a second, unplanned report for a planted one. One text may
    // account for several lines if they begin alike, so a text that is cut too short weakens this
    // loop.
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& s) { return starts(line, s); }))
            << "a line no case names:\n" << line << "\n" << result.output;
    }
}


// Covers includes, links, hooks and mutable globals, each planted where nothing else is wrong.
// What the cases have in common is left to ExpectEachPlantedCaseNamed; the list holds only the
// files and the lines they must give.
TEST(LayerCheck, RefusesEachBreakPlantedInACleanTree) {
    const std::vector<Planted> cases = {
        {"a plug-in's header in angle brackets",
         {{"src/Tessel/editing/effects.cpp", "#include <Velmora1/helpers.h>\n"}},
         {"src/Tessel/editing/effects.cpp:1: includes \"Velmora1/helpers.h\" of the plug-in Velmora1"}},
        {"a higher layer's header in angle brackets",
         {{"src/Tessel/model/document/button.cpp", "#include <Tessel/ui/controls/flat_button.h>\n"}},
         {"src/Tessel/model/document/button.cpp:1: Tessel/model (floor 13) includes "
          "\"Tessel/ui/controls/flat_button.h\"",
          "src/Tessel/model/document/button.cpp:1: includes \"Tessel/ui/controls/flat_button.h\", which brings Qt, "
          "outside the window folders"}},
        {"a window folder including a later one",
         {{"src/Tessel/ui/controls/tab.cpp", "#include \"Tessel/ui/pages/page.h\"\n"}},
         {"src/Tessel/ui/controls/tab.cpp:1: Tessel/ui/controls (floor 24) includes \"Tessel/ui/pages/page.h\" of "
          "Tessel/ui/pages (floor 29)"}},
        {"the windows' rules including the timeline",
         {{"src/Tessel/ui/core/frames.cpp", "#include \"Tessel/ui/timeline/timeline.h\"\n"}},
         {"src/Tessel/ui/core/frames.cpp:1: Tessel/ui/core (floor 20) includes \"Tessel/ui/timeline/timeline.h\"",
          "src/Tessel/ui/core/frames.cpp:1: includes \"Tessel/ui/timeline/timeline.h\", which brings Qt, outside the "
          "window folders"}},
        {"Qt in the windows' rules",
         {{"src/Tessel/ui/core/names.cpp", "#include <string>\n#include <QString>\n"}},
         {"src/Tessel/ui/core/names.cpp:2: includes Qt's <QString>"}},
        {"a lower-case Qt header",
         {{"src/Tessel/model/document/object.cpp", "#include <qobject.h>\n"}},
         {"src/Tessel/model/document/object.cpp:1: includes Qt's <qobject.h>"}},
        {"a side library including a later one",
         {{"src/Brindle/script_cursor.cpp", "#include \"Halvix/compiler.h\"\n"}},
         {"src/Brindle/script_cursor.cpp:1: Brindle (floor 2) includes \"Halvix/compiler.h\" of Halvix (floor 3)"}},
        {"the plug-in interfaces' library including the encoder",
         {{"src/Vidrel/plugin_video.cpp", "#include <Quorvel/plugin.h>\n"}},
         {"src/Vidrel/plugin_video.cpp:1: Vidrel (floor 4) includes \"Quorvel/plugin.h\" of Quorvel (floor 5)"}},
        {"a link to a higher layer by target name",
         {{"src/Tessel/model/commands/CMakeLists.txt",
           "tessel_add_library(tessel_commands commands\n  SOURCES commands.cpp\n  PRIVATE_LIBS tessel_effect_files)\n"}},
         {"src/Tessel/model/commands/CMakeLists.txt:1: tessel_commands (Tessel/model, floor 13) links "
          "tessel_effect_files of Tessel/effects (floor 17)"}},
        {"a link of Qt outside the window folders",
         {{"src/Tessel/model/qt_link/CMakeLists.txt",
           "tessel_add_library(tessel_qt_link qt_link\n  SOURCES link.cpp\n"
           "  PUBLIC_LIBS tessel::document Qt6::Widgets)\n"},
          {"src/Tessel/model/qt_link/link.cpp", "\n"}},
         {"src/Tessel/model/qt_link/CMakeLists.txt:1: tessel_qt_link (Tessel/model) links Qt's Qt6::Widgets"}},
        {"a hook with two arguments",
         {{"src/Tessel/model/sink.h", "#pragma once\nclass ISink;\nvoid SetSink(ISink* sink, int level);\n"},
          {"src/Tessel/model/sink.cpp", "ISink* g_sink = nullptr;\nvoid SetSink(ISink* sink, int) { g_sink = sink; }\n"}},
         {"src/Tessel/model/sink.h:3: the hook SetSink does not say why it is process-wide",
          "src/Tessel/model/sink.h:3: hook SetSink", "src/Tessel/model/sink.cpp:1: mutable global"}},
        {"a hook that returns the one it replaces",
         {{"src/Tessel/model/output.h", "#pragma once\nclass IOutput;\nIOutput* SetOutput(IOutput* output);\n"},
          {"src/Tessel/model/output.cpp", "IOutput* g_output = nullptr;\n"
                                          "IOutput* SetOutput(IOutput* output) {\n    IOutput* old = g_output;\n"
                                          "    g_output = output;\n    return old;\n}\n"}},
         {"src/Tessel/model/output.h:3: the hook SetOutput does not say why it is process-wide",
          "src/Tessel/model/output.h:3: hook SetOutput", "src/Tessel/model/output.cpp:1: mutable global"}},
        {"a hook defined in its header",
         {{"src/Tessel/model/trace.h", "#pragma once\nclass ITrace;\ninline ITrace* g_trace = nullptr;\n"
                                       "inline void SetTrace(ITrace* trace) { g_trace = trace; }\n"}},
         {"src/Tessel/model/trace.h:4: the hook SetTrace does not say why it is process-wide",
          "src/Tessel/model/trace.h:4: hook SetTrace", "src/Tessel/model/trace.h:3: mutable global"}},
        {"a hook declared over two lines",
         {{"src/Tessel/model/target.h", "#pragma once\nclass ITarget;\nvoid SetTarget(\n    ITarget* target);\n"},
          {"src/Tessel/model/target.cpp",
           "ITarget* g_target = nullptr;\nvoid SetTarget(ITarget* target) { g_target = target; }\n"}},
         {"src/Tessel/model/target.h:3: the hook SetTarget does not say why it is process-wide",
          "src/Tessel/model/target.h:3: hook SetTarget", "src/Tessel/model/target.cpp:1: mutable global"}},
        {"a hook taking a function pointer",
         {{"src/Tessel/model/maker.h", "#pragma once\nclass CElement;\nvoid SetMaker(CElement* (*maker)());\n"},
          {"src/Tessel/model/maker.cpp", "CElement* (*g_maker)() = nullptr;\n"
                                         "void SetMaker(CElement* (*maker)()) { g_maker = maker; }\n"}},
         {"src/Tessel/model/maker.h:3: the hook SetMaker does not say why it is process-wide",
          "src/Tessel/model/maker.h:3: hook SetMaker", "src/Tessel/model/maker.cpp:1: mutable global"}},
        {"a hook taking a struct of callables",
         {{"src/Tessel/model/hooks.h", "#pragma once\nstruct CHooks {\n    void (*ensure)(int) = nullptr;\n};\n"
                                       "void SetHooks(const CHooks& hooks);\n"},
          {"src/Tessel/model/hooks.cpp", "CHooks g_hooks;\nvoid SetHooks(const CHooks& hooks) { g_hooks = hooks; }\n"}},
         {"src/Tessel/model/hooks.h:5: the hook SetHooks does not say why it is process-wide",
          "src/Tessel/model/hooks.h:5: hook SetHooks", "src/Tessel/model/hooks.cpp:1: mutable global"}},
        {"a class's static hook",
         {{"src/Tessel/model/lock.h", "#pragma once\nclass ILockHook;\nclass CLock {\npublic:\n"
                                      "    // Installs the hook.\n    static void SetHook(ILockHook* hook);\n};\n"},
          {"src/Tessel/model/lock.cpp", "ILockHook* g_hook = nullptr;\n"
                                        "void CLock::SetHook(ILockHook* hook) { g_hook = hook; }\n"}},
         {"src/Tessel/model/lock.h:6: the hook SetHook does not say why it is process-wide",
          "src/Tessel/model/lock.h:6: hook SetHook", "src/Tessel/model/lock.cpp:1: mutable global"}},
        {"a hook storing a callable in a function's static",
         {{"src/Tessel/model/opener.h", "#pragma once\n#include <functional>\n"
                                        "using Opener = std::function<void()>;\n"
                                        "// Process-wide: the reason.\nvoid SetOpener(Opener opener);\n"},
          {"src/Tessel/model/opener.cpp", "#include \"Tessel/model/opener.h\"\n"
                                          "Opener& TheOpener() {\n    static Opener opener;\n    return opener;\n}\n"
                                          "void SetOpener(Opener opener) { TheOpener() = std::move(opener); }\n"}},
         {"src/Tessel/model/opener.h:5: hook SetOpener", "src/Tessel/model/opener.cpp:3: mutable global"}},
        {"a path that climbs inside",
         {{"src/Tessel/model/document/climb.cpp", "#include \"Tessel/model/../ui/pages/page.h\"\n"}},
         {"src/Tessel/model/document/climb.cpp:1: Tessel/model (floor 13) includes "
          "\"Tessel/model/../ui/pages/page.h\" of Tessel/ui/pages (floor 29)",
          "src/Tessel/model/document/climb.cpp:1: includes \"Tessel/model/../ui/pages/page.h\", which brings Qt"}},
        {"a path that climbs inside, in angle brackets",
         {{"src/Tessel/model/document/climb_angled.cpp", "#include <Tessel/model/./../ui/timeline/timeline.h>\n"}},
         {"src/Tessel/model/document/climb_angled.cpp:1: Tessel/model (floor 13) includes "
          "\"Tessel/model/./../ui/timeline/timeline.h\" of Tessel/ui/timeline (floor 32)",
          "src/Tessel/model/document/climb_angled.cpp:1: includes \"Tessel/model/./../ui/timeline/timeline.h\", "
          "which brings Qt"}},
        {"a header of a folder inside the file's own, named from there",
         {{"src/Tessel/ui/gather.cpp", "#include \"timeline/timeline.h\"\n"}},
         {"src/Tessel/ui/gather.cpp:1: Tessel/ui (floor 31) includes \"timeline/timeline.h\" of Tessel/ui/timeline "
          "(floor 32)"}},
        {"a link to a higher layer through a variable",
         {{"src/Tessel/model/link_var/CMakeLists.txt",
           "set(more_libs tessel_effect_files)\ntessel_add_library(tessel_link_var link_var\n  SOURCES link.cpp)\n"
           "target_link_libraries(tessel_link_var PRIVATE ${more_libs})\n"},
          {"src/Tessel/model/link_var/link.cpp", "\n"}},
         {"src/Tessel/model/link_var/CMakeLists.txt:4: tessel_link_var (Tessel/model, floor 13) links "
          "tessel_effect_files of Tessel/effects (floor 17)"}},
        {"a link to a higher layer in a generator expression",
         {{"src/Tessel/model/link_genex/CMakeLists.txt",
           "tessel_add_library(tessel_link_genex link_genex\n  SOURCES link.cpp)\n"
           "target_link_libraries(tessel_link_genex PRIVATE $<LINK_ONLY:tessel::effect_files>)\n"},
          {"src/Tessel/model/link_genex/link.cpp", "\n"}},
         {"src/Tessel/model/link_genex/CMakeLists.txt:3: tessel_link_genex (Tessel/model, floor 13) links "
          "tessel_effect_files of Tessel/effects (floor 17)"}},
        {"a link of Qt through a variable",
         {{"src/Tessel/model/qt_var/CMakeLists.txt",
           "list(APPEND window_libs Qt6::Widgets)\ntessel_add_library(tessel_qt_var qt_var\n"
           "  SOURCES link.cpp\n  PUBLIC_LIBS tessel::document ${window_libs})\n"},
          {"src/Tessel/model/qt_var/link.cpp", "\n"}},
         {"src/Tessel/model/qt_var/CMakeLists.txt:2: tessel_qt_var (Tessel/model) links Qt's Qt6::Widgets"}},
        {"a link of Qt in a generator expression",
         {{"src/Tessel/model/qt_genex/CMakeLists.txt",
           "tessel_add_library(tessel_qt_genex qt_genex\n  SOURCES link.cpp)\n"
           "target_link_libraries(tessel_qt_genex PUBLIC $<$<BOOL:${TESSEL_GUI}>:Qt::Widgets>)\n"},
          {"src/Tessel/model/qt_genex/link.cpp", "\n"}},
         {"src/Tessel/model/qt_genex/CMakeLists.txt:1: tessel_qt_genex (Tessel/model) links Qt's Qt::Widgets"}},
        {"a link of a library of the tree that links Qt",
         {{"src/QuorvelPages/CMakeLists.txt", "tessel_add_library(tessel_quorvel_pages quorvel_pages\n"
                                              "  SOURCES sheet.cpp)\n"
                                              "target_link_libraries(tessel_quorvel_pages PUBLIC Qt6::Widgets)\n"},
          {"src/Quorvel/CMakeLists.txt", "tessel_add_library(tessel_quorvel quorvel\n  SOURCES plugin.cpp\n"
                                         "  PUBLIC_LIBS tessel::quorvel_pages)\n"},
          {"src/Tessel/model/qt_tree/CMakeLists.txt",
           "tessel_add_library(tessel_qt_tree qt_tree\n  SOURCES link.cpp\n  PRIVATE_LIBS tessel::quorvel)\n"},
          {"src/Tessel/model/qt_tree/link.cpp", "\n"}},
         {"src/Tessel/model/qt_tree/CMakeLists.txt:1: tessel_qt_tree (Tessel/model) links tessel_quorvel, which "
          "brings Qt through its links",
          // The interfaces' library that links the pages' base breaks the
          // layers twice itself.
          "src/Quorvel/CMakeLists.txt:1: tessel_quorvel (Quorvel) links tessel_quorvel_pages, which brings Qt through "
          "its links",
          "src/Quorvel/CMakeLists.txt:1: tessel_quorvel (Quorvel, floor 5) links tessel_quorvel_pages of QuorvelPages "
          "(floor 6), a higher layer"}},
        {"a link of an outside library that brings Qt",
         {{"src/Tessel/model/qt_outside/CMakeLists.txt",
           "find_library(EDITOR_LIBRARY NAMES qscintilla2_qt6 REQUIRED)\n"
           "tessel_add_library(tessel_qt_outside qt_outside\n  SOURCES link.cpp\n  PRIVATE_LIBS ${EDITOR_LIBRARY})\n"},
          {"src/Tessel/model/qt_outside/link.cpp", "\n"}},
         {"src/Tessel/model/qt_outside/CMakeLists.txt:2: tessel_qt_outside (Tessel/model) links *"
          "/libqscintilla2_qt6.so, which brings Qt,"}},
        {"a class's static hook declared on one line with its class",
         {{"src/Tessel/model/hook.h", "#pragma once\nstruct C { static void SetHook(void (*hook)()); };\n"}},
         {"src/Tessel/model/hook.h:2: the hook SetHook does not say why it is process-wide",
          "src/Tessel/model/hook.h:2: hook SetHook"}},
        {"a class's static hook after another member on its line",
         {{"src/Tessel/model/member_hook.h", "#pragma once\nclass ISink;\nclass C {\npublic:\n"
                                             "    C() = default; static void SetSink(ISink* sink);\n};\n"},
          {"src/Tessel/model/member_hook.cpp",
           "#include \"Tessel/model/member_hook.h\"\nnamespace {\nISink* sink = nullptr;\n}\n"
           "void C::SetSink(ISink* s) { sink = s; }\n"}},
         {"src/Tessel/model/member_hook.h:5: the hook SetSink does not say why it is process-wide",
          "src/Tessel/model/member_hook.h:5: hook SetSink", "src/Tessel/model/member_hook.cpp:3: mutable global"}},
        {"mutable globals of plain names at namespace scope",
         {{"src/Tessel/model/registrations.cpp",
           "#include <mutex>\n#include <vector>\nnamespace tessel {\nnamespace {\nconst int kLimit = 3;\n"
           "std::mutex cookiesMutex;\nstd::vector<int> cookies;\nint registrations = 0;\nint Count();\n"
           "}  // namespace\nint Count() { return registrations; }\n}  // namespace tessel\n"}},
         {"src/Tessel/model/registrations.cpp:6: mutable global", "src/Tessel/model/registrations.cpp:7: mutable global",
          "src/Tessel/model/registrations.cpp:8: mutable global"}},
        {"a global of a plain name after a class and a function",
         {{"src/Tessel/model/entries.cpp",
           "struct CEntry {\n    int id;\n    void Touch() { ++id; }\n};\n"
           "static void Touch(CEntry& e) {\n    e.Touch();\n}\nCEntry* first{nullptr};\n"}},
         {"src/Tessel/model/entries.cpp:8: mutable global"}},
        {"a class's static member of a plain name",
         {{"src/Tessel/model/document/slots.cpp", "#include \"Tessel/model/document/slot.h\"\n"
                                                  "IObject* CSlots::first = nullptr;\n"}},
         {"src/Tessel/model/document/slots.cpp:2: mutable global"}},
        {"a static pointer inside an inline function of a header",
         {{"src/Tessel/model/current.h", "#pragma once\nclass IThing;\ninline IThing*& Current() {\n"
                                         "    static IThing* current = nullptr;\n    return current;\n}\n"}},
         {"src/Tessel/model/current.h:4: mutable global"}},
        {"a static callable inside a member function defined in its class",
         {{"src/Tessel/model/thing.h", "#pragma once\n#include <functional>\nclass CThing {\npublic:\n"
                                       "    static std::function<void()>& Opener() {\n"
                                       "        static std::function<void()> opener;\n        return opener;\n"
                                       "    }\n};\n"}},
         {"src/Tessel/model/thing.h:6: mutable global"}},
        {"a global pointer named s_",
         {{"src/Tessel/model/current.cpp", "class IThing;\nstatic IThing* s_current = nullptr;\n"}},
         {"src/Tessel/model/current.cpp:2: mutable global"}},
        {"a class's static pointer",
         {{"src/Tessel/model/holder.cpp", "class IThing;\nstruct CHolder {\n    static IThing* s_current;\n};\n"
                                          "IThing* CHolder::s_current = nullptr;\n"}},
         {"src/Tessel/model/holder.cpp:5: mutable global"}},
        {"a function's static pointer",
         {{"src/Tessel/model/current_thing.cpp", "class IThing;\nIThing*& Current() {\n"
                                                 "    static IThing* current = nullptr;\n    return current;\n}\n"}},
         {"src/Tessel/model/current_thing.cpp:3: mutable global"}},
        // Includes through files outside src/, judged all the same: a header
        // the build writes, a forced include and a precompiled header of a
        // target's options, and a source copied into the build folder.
        {"a higher layer's header through a header of the build folder",
         {{"src/Tessel/model/made/CMakeLists.txt",
           "file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/made/made.h \"#include \\\"Tessel/ui/core/rules.h\\\"\\n\")\n"
           "tessel_add_library(tessel_made made\n  SOURCES use.cpp)\n"
           "target_include_directories(tessel_made PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/made)\n"},
          {"src/Tessel/model/made/use.cpp", "#include \"made.h\"\n"}},
         {"src/Tessel/model/made/use.cpp:1: Tessel/model (floor 13) includes \"made.h\" of Tessel/ui/core (floor 20), "
          "a higher layer (src/Tessel/ui/core/rules.h) through the build folder's src/Tessel/model/made/made/made.h"}},
        {"a higher layer's header forced in by a target's options",
         {{"src/Tessel/model/forced/CMakeLists.txt",
           "tessel_add_library(tessel_forced forced\n  SOURCES use.cpp)\n"
           "target_compile_options(tessel_forced PRIVATE -include ${PROJECT_SOURCE_DIR}/src/Tessel/ui/core/rules.h)\n"},
          {"src/Tessel/model/forced/use.cpp", "int Forced() { return 1; }\n"}},
         {"src/Tessel/model/forced/CMakeLists.txt:1: tessel_forced (Tessel/model, floor 13) reaches "
          "src/Tessel/ui/core/rules.h of Tessel/ui/core (floor 20), a higher layer, through "
          "src/Tessel/ui/core/rules.h, which its compile options include"}},
        {"a higher layer's header as a target's precompiled header",
         {{"src/Tessel/model/pch/CMakeLists.txt",
           "tessel_add_library(tessel_pch pch\n  SOURCES use.cpp)\n"
           "target_precompile_headers(tessel_pch PRIVATE ${PROJECT_SOURCE_DIR}/src/Tessel/ui/core/rules.h)\n"},
          {"src/Tessel/model/pch/use.cpp", "int Precompiled() { return 1; }\n"}},
         {"src/Tessel/model/pch/CMakeLists.txt:1: tessel_pch (Tessel/model, floor 13) reaches "
          "src/Tessel/ui/core/rules.h of Tessel/ui/core (floor 20), a higher layer, through the build folder's "
          "src/Tessel/model/pch/CMakeFiles/tessel_pch.dir/cmake_pch.hxx, "}},
        {"a source copied into the build folder that includes a higher layer",
         {{"src/Tessel/model/copied/CMakeLists.txt",
           "configure_file(copied.in ${CMAKE_CURRENT_BINARY_DIR}/copied.cpp COPYONLY)\n"
           "tessel_add_library(tessel_copied copied\n  SOURCES ${CMAKE_CURRENT_BINARY_DIR}/copied.cpp)\n"},
          {"src/Tessel/model/copied/copied.in", "#include \"Tessel/ui/core/rules.h\"\n"}},
         {"src/Tessel/model/copied/CMakeLists.txt:2: tessel_copied (Tessel/model, floor 13) reaches "
          "src/Tessel/ui/core/rules.h of Tessel/ui/core (floor 20), a higher layer, through the build folder's "
          "src/Tessel/model/copied/copied.cpp, a source it compiles"}},
        // Links through what has no floor: an INTERFACE target, an IMPORTED
        // one, an archive by its path, a -l item and a -l link option.
        {"a link to a higher layer through an INTERFACE target",
         {{"src/Tessel/model/link_iface/CMakeLists.txt",
           "add_library(tessel_iface INTERFACE)\ntarget_link_libraries(tessel_iface INTERFACE tessel_effect_files)\n"
           "tessel_add_library(tessel_link_iface link_iface\n  SOURCES link.cpp\n  PRIVATE_LIBS tessel_iface)\n"},
          {"src/Tessel/model/link_iface/link.cpp", "\n"}},
         {"src/Tessel/model/link_iface/CMakeLists.txt:*: tessel_link_iface (Tessel/model, floor 13) links "
          "tessel_effect_files of Tessel/effects (floor 17), a higher layer through tessel_iface"}},
        {"a link to a higher layer through an IMPORTED target",
         {{"src/Tessel/model/link_imported/CMakeLists.txt",
           "add_library(tessel_imported STATIC IMPORTED)\n"
           "set_target_properties(tessel_imported PROPERTIES IMPORTED_LOCATION /usr/lib/libimported.a\n"
           "  INTERFACE_LINK_LIBRARIES tessel_effect_files)\n"
           "tessel_add_library(tessel_link_imported link_imported\n  SOURCES link.cpp\n"
           "  PRIVATE_LIBS tessel_imported)\n"},
          {"src/Tessel/model/link_imported/link.cpp", "\n"}},
         {"src/Tessel/model/link_imported/CMakeLists.txt:*: tessel_link_imported (Tessel/model, floor 13) links "
          "tessel_effect_files of Tessel/effects (floor 17), a higher layer through tessel_imported"}},
        {"a link to a higher layer's archive by its path",
         {{"src/Tessel/model/link_path/CMakeLists.txt",
           "tessel_add_library(tessel_link_path link_path\n  SOURCES link.cpp\n"
           "  PRIVATE_LIBS ${CMAKE_BINARY_DIR}/src/Tessel/effects/libtessel_effect_files.a)\n"},
          {"src/Tessel/model/link_path/link.cpp", "\n"}},
         {"src/Tessel/model/link_path/CMakeLists.txt:1: tessel_link_path (Tessel/model, floor 13) links "
          "tessel_effect_files of Tessel/effects (floor 17), a higher layer through *libtessel_effect_files.a"}},
        {"a link to a higher layer by -l",
         {{"src/Tessel/model/link_l/CMakeLists.txt",
           "tessel_add_library(tessel_link_l link_l\n  SOURCES link.cpp\n  PRIVATE_LIBS -ltessel_effect_files)\n"},
          {"src/Tessel/model/link_l/link.cpp", "\n"}},
         {"src/Tessel/model/link_l/CMakeLists.txt:1: tessel_link_l (Tessel/model, floor 13) links "
          "tessel_effect_files of Tessel/effects (floor 17), a higher layer through -ltessel_effect_files"}},
        {"a link to a higher layer by a -l link option",
         {{"src/Tessel/model/link_option/CMakeLists.txt",
           "add_library(tessel_link_option MODULE link.cpp)\n"
           "target_link_options(tessel_link_option PRIVATE -ltessel_effect_files)\n"},
          {"src/Tessel/model/link_option/link.cpp", "\n"}},
         {"src/Tessel/model/link_option/CMakeLists.txt:2: tessel_link_option (Tessel/model, floor 13) links "
          "tessel_effect_files of Tessel/effects (floor 17), a higher layer through its link options"}},
        // Storage that stays writable behind a function or a const name.
        {"a function's static object of a class (a singleton)",
         {{"src/Tessel/model/singleton.cpp",
           "struct CCounter {\n    int count = 0;\n};\n"
           "CCounter& Counter() {\n    static CCounter counter;\n    return counter;\n}\n"}},
         {"src/Tessel/model/singleton.cpp:5: mutable global"}},
        {"a const global with a mutable member",
         {{"src/Tessel/model/const_cache.cpp", "struct CCache {\n    mutable int hits = 0;\n};\n"
                                               "struct CTable {\n    CCache cache;\n};\nconst CTable kTable{};\n"}},
         {"src/Tessel/model/const_cache.cpp:7: mutable global"}},
        {"a global reference to what new made",
         {{"src/Tessel/model/heap_table.cpp", "#include <map>\n"
                                              "std::map<int, int>& table = *new std::map<int, int>;\n"}},
         {"src/Tessel/model/heap_table.cpp:2: mutable global"}},
        {"a static inside a lambda at namespace scope",
         {{"src/Tessel/model/lambda_static.cpp", "class IThing;\n"
                                                 "const auto kLast = [](IThing* thing) {\n"
                                                 "    static IThing* last = nullptr;\n    last = thing;\n};\n"}},
         {"src/Tessel/model/lambda_static.cpp:3: mutable global"}},
        {"a hook of another name than Set or Install",
         {{"src/Tessel/model/sinks.h", "#pragma once\nclass ISink;\nvoid RegisterSink(ISink* sink);\n"
                                       "// Takes a sink for its own use only.\nvoid UseSink(ISink* sink);\n"},
          {"src/Tessel/model/sinks.cpp", "#include \"Tessel/model/sinks.h\"\n"
                                         "ISink* g_sink = nullptr;\nISink* g_other = nullptr;\n"
                                         "void RegisterSink(ISink* sink) { g_sink = sink; }\n"
                                         "void UseSink(ISink* sink) { g_other = nullptr; }\n"}},
         {"src/Tessel/model/sinks.h:3: the hook RegisterSink does not say why it is process-wide",
          "src/Tessel/model/sinks.h:3: hook RegisterSink", "src/Tessel/model/sinks.cpp:2: mutable global",
          "src/Tessel/model/sinks.cpp:3: mutable global"}},
    };
    // All the cases go in with one call because the figures are sums over the whole list. A case
    // that adds a hook or a global without naming it upsets those sums and also leaves a line that
    // no case names, so it cannot slip in unnoticed.
    ExpectEachPlantedCaseNamed(cases);
}

// Breaks that only the build's facts show: includes as the compiler resolves
// them, links as CMake resolves them, globals and hooks as the compiler
// parses them. All planted in one tree at places of their own; each is
// named (the globals and hooks by --list).
const Files kHiddenBreaks = {
    // Includes.
    {"src/Tessel/model/document/linked.cpp", "#include \"Tessel/model/document/page_link.h\"\n"},
    {"src/Tessel/model/document/through_folder.cpp", "#include \"Tessel/model/ui_folder/timeline/timeline.h\"\n"},
    {"src/Tessel/editor/CMakeLists.txt", "tessel_add_library(tessel_stage stage\n  SOURCES stage.cpp)\n"
                                         "target_include_directories(tessel_stage PRIVATE ${PROJECT_SOURCE_DIR}/src/Tessel/ui)\n"},
    {"src/Tessel/editor/stage.cpp", "#include \"pages/page.h\"\n"},
    {"src/Tessel/model/document/bridge.hh", "#pragma once\n#include \"Tessel/ui/pages/page.h\"\n"},
    {"src/Tessel/model/document/computed.cpp", "#define PAGE_HEADER \"Tessel/ui/pages/page.h\"\n#include PAGE_HEADER\n"},
    // Links.
    {"src/Tessel/model/link1/CMakeLists.txt", "function(link_up target)\n  target_link_libraries(${target} PRIVATE ${ARGN})\n"
                                              "endfunction()\ntessel_add_library(tessel_link1 link1\n  SOURCES link.cpp)\n"
                                              "link_up(tessel_link1 tessel_effect_files)\n"},
    {"src/Tessel/model/link2/CMakeLists.txt", "tessel_add_library(tessel_link2 link2\n  SOURCES link.cpp)\n"
                                              "foreach(lib IN ITEMS tessel::effect_files)\n"
                                              "  target_link_libraries(tessel_link2 PRIVATE ${lib})\nendforeach()\n"},
    {"src/Tessel/model/link3/CMakeLists.txt", "link_libraries(tessel_effect_files)\n"
                                              "tessel_add_library(tessel_link3 link3\n  SOURCES link.cpp)\n"},
    {"src/Tessel/model/link4/CMakeLists.txt", "tessel_add_library(tessel_link4 link4\n  SOURCES link.cpp)\n"
                                              "set_property(TARGET tessel_link4 APPEND PROPERTY LINK_LIBRARIES "
                                              "tessel_effect_files)\n"},
    {"src/Tessel/model/link5/CMakeLists.txt", "tessel_add_library(tessel_link5 link5\n  SOURCES link.cpp)\n"
                                              "target_sources(tessel_link5 PRIVATE "
                                              "${PROJECT_SOURCE_DIR}/src/Tessel/effects/effect_files.cpp)\n"},
    {"src/Tessel/model/link6/CMakeLists.txt", "tessel_add_library(tessel_link6 link6\n  SOURCES link.cpp)\n"
                                              "target_link_libraries(tessel_link6 PRIVATE ${Qt6Widgets_LIBRARIES})\n"},
    {"src/Tessel/model/link7/CMakeLists.txt", "find_package(PkgConfig REQUIRED)\n"
                                              "pkg_search_module(WINDOWS REQUIRED IMPORTED_TARGET Qt6Widgets)\n"
                                              "tessel_add_library(tessel_link7 link7\n  SOURCES link.cpp)\n"
                                              "target_link_libraries(tessel_link7 PRIVATE PkgConfig::WINDOWS)\n"},
    {"cmake/WindowLibs.cmake", "function(tessel_link_window_libs target)\n"
                               "  target_link_libraries(${target} PRIVATE Qt6::Widgets)\nendfunction()\n"},
    {"src/Tessel/model/link8/CMakeLists.txt", "include(${PROJECT_SOURCE_DIR}/cmake/WindowLibs.cmake)\n"
                                              "tessel_add_library(tessel_link8 link8\n  SOURCES link.cpp)\n"
                                              "tessel_link_window_libs(tessel_link8)\n"},
    {"src/Tessel/app/CMakeLists.txt", "add_executable(tessel_program main.cpp)\n"
                                      "set_target_properties(tessel_program PROPERTIES ENABLE_EXPORTS ON)\n"},
    {"src/Tessel/app/main.cpp", "int main() { return 0; }\n"},
    {"src/Trevant/CMakeLists.txt", "add_library(tessel_trevant MODULE server.cpp)\n"
                                   "target_link_libraries(tessel_trevant PRIVATE tessel_program)\n"},
    {"src/Trevant/server.cpp", "\n"},
    // Globals and hooks.
    {"src/Tessel/model/globals/members.h", "#pragma once\ntemplate <class T>\nstruct CCounter {\n    static int count;\n};\n"
                                           "template <class T>\nint CCounter<T>::count = 0;\n"
                                           "struct CRegistry {\n    static inline int next = 0;\n};\n"},
    {"src/Tessel/model/globals/globals.cpp",
     "#include <functional>\n#include <map>\n#include <vector>\n\n#include \"Tessel/model/globals/members.h\"\n"
     "class CThing;\n"
     "constinit int depth = 0;\n"
     "CThing*& Current() {\n    thread_local CThing* current = nullptr;\n    return current;\n}\n"
     "std::vector<std::function<void()>>& Listeners() {\n"
     "    static std::vector<std::function<void()>> listeners;\n    return listeners;\n}\n"
     "std::vector<const CThing*> things;\n"
     "const char* Name(int id) {\n    static std::map<int, const char*> names;\n    return names[id];\n}\n"
     "int Touch() { return CCounter<int>::count + CRegistry::next; }\n"},
    {"src/Tessel/ui/controls/cache.cpp", "#include <QGlobalStatic>\n#include <QHash>\n\n"
                                         "using PixmapCache = QHash<int, int>;\nQ_GLOBAL_STATIC(PixmapCache, pixmapCache)\n"},
    {"src/Tessel/model/globals/handlers.h", "#pragma once\nstruct CHandlers {\n    void (*onSave)() = nullptr;\n};\n"
                                            "void SetHandlers(const CHandlers& handlers);\n"},
    {"src/Tessel/model/globals/handlers.cpp", "#include \"Tessel/model/globals/handlers.h\"\n\nnamespace {\n"
                                              "CHandlers& Stored() {\n    static CHandlers stored;\n    return stored;\n}\n"
                                              "}  // namespace\n\n"
                                              "void SetHandlers(const CHandlers& handlers) { Stored() = handlers; }\n"},
};

// The symlinks among them: a header and a folder of a higher layer, reached
// through a name in the model's folder.
const Files kHiddenLinks = {
    {"src/Tessel/model/document/page_link.h", "../../ui/pages/page.h"},
    {"src/Tessel/model/ui_folder", "../ui"},
};

// What the check once took for breaks: a climbing include the compiler never
// reads, and a setter that copies a string (no pointer, no callable) into a
// static. The static is a mutable global.
const Files kFalseAlarms = {
    {"src/Tessel/model/document/quiet.cpp", "#if 0\n#include \"Tessel/ui/pages/page.h\"\n#endif\n"},
    {"src/Tessel/model/document/commented.cpp", "/*\n#include \"Tessel/ui/pages/page.h\"\n*/\n"},
    {"src/Tessel/model/document/raw.cpp", "constexpr const char* kText = R\"(\n#include \"Tessel/ui/pages/page.h\"\n)\";\n"
                                          "const char* Text() { return kText; }\n"},
    {"src/Tessel/model/document/name.h", "#pragma once\nvoid SetAppName(const char* name);\n"},
    {"src/Tessel/model/document/name.cpp", "#include <string>\n\n#include \"Tessel/model/document/name.h\"\n\n"
                                           "namespace {\nstd::string appName;\n}  // namespace\n\n"
                                           "void SetAppName(const char* name) { appName = name; }\n"},
};

// Looks only for the listed texts and for the absence of the false alarms. Unlike
// ExpectEachPlantedCaseNamed it does not demand that each line of the output be accounted for, so
// an additional report from the hidden breaks would not fail it.
TEST(LayerCheck, SeesTheBreaksThatOnlyTheBuildShows) {
    TempFolder tree("tessel-layers");
    // The clean tree goes in first, as the hidden breaks rest on it: the headers under
    // src/Tessel/ui that they reach, and the effect_files library that the first link folders link
    // against or take a source from, come from there.
    WriteFiles(tree, kCleanTree);
    WriteFiles(tree, kHiddenBreaks);
    // The CMake file in each of these folders names link.cpp as its source, and CMake does not
    // generate a library whose source is missing. The texts of kHiddenBreaks hold only the CMake
    // files, so a further link folder has to be added to this list as well.
    for (const char* folder : {"link1", "link2", "link3", "link4", "link5", "link6", "link7", "link8"}) {
        // The source holds just a line end: the break lies in the CMake file, and an empty source
        // keeps includes, hooks and globals out of it.
        WriteFiles(tree, {{std::string("src/Tessel/model/") + folder + "/link.cpp", "\n"}});
    }
    // Separate from the files since the second string of each pair is a target here; passed to
    // WriteFiles, it would become the text of an ordinary file.
    WriteLinks(tree, kHiddenLinks);
    WriteFiles(tree, kFalseAlarms);
    // The figures are those of the clean tree, without the globals and the hook that the hidden
    // breaks add, so the counts are over them. That does not disturb the test, which expects
    // status 1 for the breaks in any case and looks for named lines, not for totals.
    const CommandResult result = CheckLayers(tree.Path().string(), kCleanFigures + " --list");
    EXPECT_EQ(result.status, 1) << result.output;
    const std::string& out = result.output;
    const char* const named[] = {
        // A symlinked header and a symlinked folder, judged where they lie.
        "src/Tessel/model/document/linked.cpp:1: Tessel/model (floor 13) includes "
        "\"Tessel/model/document/page_link.h\" of Tessel/ui/pages (floor 29)",
        "src/Tessel/model/document/through_folder.cpp:1: Tessel/model (floor 13) includes "
        "\"Tessel/model/ui_folder/timeline/timeline.h\" of Tessel/ui/timeline (floor 32)",
        // An include folder that a target adds.
        "src/Tessel/editor/stage.cpp:1: Tessel/editor (floor 16) includes \"pages/page.h\" of Tessel/ui/pages",
        // A header of another suffix.
        "src/Tessel/model/document/bridge.hh:2: Tessel/model (floor 13) includes \"Tessel/ui/pages/page.h\"",
        // A computed include.
        "src/Tessel/model/document/computed.cpp:2: Tessel/model (floor 13) includes \"Tessel/ui/pages/page.h\"",
        // Links through a function's arguments, a loop, link_libraries,
        // set_property, a source of a higher floor, a variable of Qt's,
        // pkg-config, a function of cmake/ and a plug-in linking the program.
        "src/Tessel/model/link1/CMakeLists.txt:2: tessel_link1 (Tessel/model, floor 13) links tessel_effect_files "
        "of Tessel/effects (floor 17)",
        "src/Tessel/model/link2/CMakeLists.txt:4: tessel_link2 (Tessel/model, floor 13) links tessel_effect_files "
        "of Tessel/effects (floor 17)",
        "tessel_link3 (Tessel/model, floor 13) links tessel_effect_files of Tessel/effects (floor 17)",
        "tessel_link4 (Tessel/model, floor 13) links tessel_effect_files of Tessel/effects (floor 17)",
        "tessel_link5 (Tessel/model, floor 13) compiles src/Tessel/effects/effect_files.cpp of Tessel/effects "
        "(floor 17)",
        "tessel_link6 (Tessel/model) links Qt's Qt6::Widgets",
        "tessel_link7 (Tessel/model) links PkgConfig::WINDOWS, which brings Qt,",
        "tessel_link8 (Tessel/model) links Qt's Qt6::Widgets",
        "tessel_trevant (Trevant, floor 7) links tessel_program of Tessel/app (floor 41)",
        // Globals: a template's static member, a static inline member,
        // constinit, a function's thread_local pointer, Q_GLOBAL_STATIC, a
        // function's static container of callables, containers of const
        // pointers, and the static struct a hook stores into.
        "src/Tessel/model/globals/members.h:7: mutable global",
        "src/Tessel/model/globals/members.h:9: mutable global",
        "src/Tessel/model/globals/globals.cpp:7: mutable global",
        "src/Tessel/model/globals/globals.cpp:9: mutable global",
        "src/Tessel/ui/controls/cache.cpp:5: mutable global",
        "src/Tessel/model/globals/globals.cpp:13: mutable global",
        "src/Tessel/model/globals/globals.cpp:16: mutable global",
        "src/Tessel/model/globals/globals.cpp:18: mutable global",
        "src/Tessel/model/globals/handlers.cpp:5: mutable global",
        // The hook that stores into a function's static struct.
        "src/Tessel/model/globals/handlers.h:5: the hook SetHandlers does not say why it is process-wide",
    };
    // Reports every missing text in one run instead of stopping at the first, for the tree is
    // configured only once for all of them.
    for (const char* expected : named) EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    // None of the old false alarms is raised among them.
    for (const char* place : {"quiet.cpp", "commented.cpp", "raw.cpp:", "name.h"}) {
        // The names are looked for in the whole output, so no file of this tree may have a path in
        // a report that ends in one of them. The last is "name.h" and not "name", because name.cpp
        // does belong in the output: the string it keeps is listed as a mutable global.
        EXPECT_EQ(out.find(place), std::string::npos) << place << "\n" << out;
    }
}

// The clean tree passes, and so does what the check once took for breaks,
// planted in it: the string the setter copies is one more mutable global, no
// hook.
TEST(LayerCheck, TheCleanTreeOfThePlantedCasesPassesWithWhatOnceRaisedFalseAlarms) {
    ExpectEachPlantedCaseNamed({{"what the check once took for breaks", kFalseAlarms,
                                 {"src/Tessel/model/document/name.cpp:6: mutable global"}}});
}

// Keeps "could not check" apart from "checked and found breaks", so that a wrong path is not read
// as either a pass or a refusal.
TEST(LayerCheck, SaysSoWhenThereIsNoSourceTree) {
    // A folder inside the fixture's own src, given as if it were the root of a tree. No build
    // folder and no figures are passed, as the run is to end before they matter.
    const CommandResult result = CheckLayers(std::string(TESSEL_LAYER_FIXTURE) + "/src/platform");
    EXPECT_EQ(result.status, 2) << result.output;
}

}  // namespace

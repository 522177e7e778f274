// The layer check: the real tree keeps its layers, and a small tree that
// breaks them in every way the check knows is refused with each place named.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "support/external_tools.h"

namespace {

using test_support::CommandResult;
using test_support::RunCommand;
using test_support::ShellQuote;

CommandResult CheckLayers(const std::string& root, const std::string& options = "") {
    const std::string script = std::string(TESSEL_SOURCE_DIR) + "/scripts/check_layers.py";
    return RunCommand("python3 " + ShellQuote(script) + " " + ShellQuote(root) + " " + options + " 2>&1");
}

// The fixture holds two hooks (and a command named like one) and one mutable
// global (and one constant global).
const std::string kFixtureFigures = "--hooks 2 --globals 1";

// The "file:line" (or file) each reported problem starts with.
std::set<std::string> ProblemPlaces(const std::string& output) {
    std::set<std::string> places;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("src/", 0) != 0) continue;
        places.insert(line.substr(0, line.find(": ")));
    }
    return places;
}

TEST(LayerCheck, TheSourceTreeKeepsItsLayers) {
    const CommandResult result = CheckLayers(TESSEL_SOURCE_DIR);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(ProblemPlaces(result.output).empty()) << result.output;
}

TEST(LayerCheck, RefusesEveryIncludeThatReachesUpAndEveryQtIncludeOutsideTheWindows) {
    const CommandResult result = CheckLayers(TESSEL_LAYER_FIXTURE, kFixtureFigures);
    EXPECT_EQ(result.status, 1) << result.output;
    const std::set<std::string> expected = {
        "src/Tessel/core/values/value.h:4",         // the bottom layer includes the application
        "src/Tessel/editor/stage.cpp:2",            // the same, through a relative path
        "src/Tessel/model/document.cpp:3",          // Qt in the model
        "src/Tessel/newlayer/thing.cpp",            // a folder without a floor
        "src/Velmora1/effect.cpp:1",                // a plug-in reaching into the program
        "src/Tessel/app/effects_menu.cpp:1",        // the program reaching into a plug-in
        "src/Trevant/path.cpp:1",                   // one plug-in reaching into another
        "src/Velmora1/pack.cpp:1",                  // Qt through a header of the pages' base
        "src/Tessel/export/CMakeLists.txt:4",       // a library linking one a floor up
        "src/Tessel/model/log.h:6",                 // a hook without its reason directly above
    };
    EXPECT_EQ(ProblemPlaces(result.output), expected) << result.output;
    EXPECT_NE(result.output.find("includes \"Velmora1/effect.h\" of the plug-in Velmora1"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("includes \"QuorvelPages/sheet.h\", which brings Qt"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("tessel_album (Tessel/export, floor 18) links tessel::commands of Tessel/editing"),
              std::string::npos)
        << result.output;
    // Each include that reaches up is named with both layers.
    EXPECT_NE(result.output.find("Tessel/core (floor 10) includes \"Tessel/app/main_frame.h\" of Tessel/app"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("includes Qt's <QString>"), std::string::npos) << result.output;
    // The hook whose reason sits above its callable's type is named; the one
    // with its reason directly above is not.
    EXPECT_NE(result.output.find("the hook SetLogHook does not say why it is process-wide"), std::string::npos)
        << result.output;
}

TEST(LayerCheck, HoldsTheFiguresOfHooksAndMutableGlobals) {
    struct Case {
        std::string figures;
        bool hooksOver, globalsOver, under;
    };
    for (const Case& c : {Case{kFixtureFigures, false, false, false}, Case{"--hooks 1 --globals 1", true, false, false},
                          Case{"--hooks 2 --globals 0", false, true, false},
                          Case{"--hooks 3 --globals 1", false, false, true}}) {
        const std::string output = CheckLayers(TESSEL_LAYER_FIXTURE, c.figures).output;
        EXPECT_EQ(output.find("2 process-wide hooks, more than") != std::string::npos, c.hooksOver) << c.figures;
        EXPECT_EQ(output.find("1 mutable globals, more than") != std::string::npos, c.globalsOver) << c.figures;
        EXPECT_EQ(output.find("lower the figures") != std::string::npos, c.under) << c.figures;
    }
}

TEST(LayerCheck, SaysSoWhenThereIsNoSourceTree) {
    const CommandResult result = CheckLayers(std::string(TESSEL_LAYER_FIXTURE) + "/src/platform");
    EXPECT_EQ(result.status, 2) << result.output;
}

}  // namespace

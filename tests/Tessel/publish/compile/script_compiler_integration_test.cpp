// A compile run over a small document, checked from outside: every block of
// byte code read by an independent AVM1 parser (npm avm1-parser, installed
// into the build tree at test time), and the code wrapped in a movie by the
// SWF writer and played in a real player, which must trace what the scripts
// say. Both checks are skipped when their tools are not available here.

#include <gtest/gtest.h>

#include "support/external_tools.h"
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Tessel/model/document/movie.h"
#include "Tessel/publish/compile/script_compiler.h"
#include "Tessel/swf/writer/swf_action.h"
#include "Tessel/swf/writer/swf_movie.h"
#include "compile_test_support.h"

namespace {

using namespace compile_test;
namespace fs = std::filesystem;

using test_support::CommandResult;
using test_support::RunCommand;

std::string Quote(const fs::path& path) { return test_support::ShellQuote(path); }

fs::path ParserFolder() { return test_support::NodeReaders(); }

struct Checked {
    std::vector<int> actions;
    bool ok = false;
    std::string line;
};

// Runs the parser over each block; one result per block.
std::vector<Checked> CheckBlocks(const std::vector<std::vector<std::uint8_t>>& blocks, const fs::path& scratch) {
    // One node process gets all the files in block order, because the caller pairs output lines
    // with blocks by index.
    std::string command = "node " + Quote(ParserFolder() / "check.mjs");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const fs::path file = scratch / ("block" + std::to_string(i) + ".bin");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(blocks[i].data()), static_cast<std::streamsize>(blocks[i].size()));
        command += " " + Quote(file);
    }
    // Standard error is folded into the output, so a complaint from node becomes a line with ok
    // false. It also changes the number of results, which the caller compares with the number of
    // blocks.
    const CommandResult run = RunCommand(command + " 2>&1");
    std::vector<Checked> results;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        Checked checked;
        checked.line = line;
        checked.ok = line.find("\"ok\":true") != std::string::npos;
        // The marker is 11 characters long, so the numbers start at open + 11 and run up to the
        // next bracket. For "actions":[38,0] with open at 0, the bracket is at 15, the length is
        // 15 - 0 - 11 = 4 and the text cut out is 38,0. An empty list gives length 0 and no
        // numbers.
        const std::size_t open = line.find("\"actions\":[");
        if (open != std::string::npos) {
            std::istringstream numbers(line.substr(open + 11, line.find(']', open) - open - 11));
            std::string number;
            while (std::getline(numbers, number, ','))
                if (!number.empty()) checked.actions.push_back(std::stoi(number));
        }
        results.push_back(std::move(checked));
    }
    return results;
}

class CompiledMovieTest : public CompileTest {};

// The code of every block of an action element's current list.
void AppendBlocks(const CActionElement& action, std::vector<std::vector<std::uint8_t>>& out) {
    for (const CActionBlock& block : action.CurrentBlocks()) out.push_back(block.code);
}

TEST_F(CompiledMovieTest, CompiledCodeParsesAndPlays) {
    // Greeter is found through the relative class path entry beside the document, Helper in the
    // program folder. No script names Helper, only Greeter does, so the second package shows that
    // references made by a class are followed too.
    WriteFile("doc/classes/com/example/Greeter.as",
              "class com.example.Greeter {\n"
              "  private var who:String;\n"
              "  function Greeter(w:String) { who = w; }\n"
              "  function greet():String { return \"hello \" + who + \" from \" + util.Helper.name(); }\n"
              "}\n");
    WriteFile("app/Classes/util/Helper.as",
              "class util.Helper {\n  static function name():String { return \"helper\"; }\n}\n");
    CMovie doc;
    doc.classPath = {"classes"};

    auto* clip = AddElement(std::make_unique<CMovieClipElement>());
    AddFrameScript(*clip->timeline, "trace(\"inside the clip\");\nstop();");
    auto* button = AddElement(std::make_unique<CButtonElement>());
    CTimeline main;
    // The loop skips i == 1, so this script traces the greeting, then i0 and i2.
    CKeyFrame* frame = AddFrameScript(main,
                                      "var g:com.example.Greeter = new com.example.Greeter(\"frame\");\n"
                                      "trace(g.greet());\n"
                                      "for (var i = 0; i < 3; i++) { if (i == 1) continue; trace(\"i\" + i); }\n"
                                      "stop();");
    CPlacement* clipPlacement = frame->AddPlacement(clip, CMatrix(), CCxform(), 0, nullptr);
    // Three handlers give three blocks in source order. The key press handler is the last one, at
    // index 2.
    clipPlacement->clipActions = MakeAction(CActionElement::kClipEvent,
                                            "onClipEvent (load) { trace(\"clip loaded\"); }\n"
                                            "onClipEvent (keyDown) { trace(\"key\"); }\n"
                                            "on (keyPress \"<Space>\") { trace(\"space\"); }");
    CPlacement* buttonPlacement = frame->AddPlacement(button, CMatrix(), CCxform(), 0, nullptr);
    buttonPlacement->clipActions = MakeAction(
        CActionElement::kButton, "on (press, release) { trace(\"pressed\"); }\non (rollOver) { _root.gotoAndPlay(1); }");

    // The walk passes over a clip that already has a character id, so old ids would keep the
    // clip's own frame script from being compiled.
    library.ClearCharacterIds();
    InitScriptCompiler(3, &doc, (Folder() / "doc" / "movie.zva").string());
    ASSERT_TRUE(CompileMovieScripts(&main)) << pane.text;
    std::vector<std::unique_ptr<CElement>> classes;
    // The class clips are collected after the scripts compiled and before the run ends.
    PackageCompiledClasses(classes);
    UninitScriptCompiler();
    // The list holds bare pointers to the clips that the local vector owns. The fixture's library
    // outlives that vector, so the pointers have to go first.
    library.unownedElements.clear();
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_TRUE(LeftoverSourceFiles().empty());

    // Every block reads as a well-formed action list.
    std::vector<std::vector<std::uint8_t>> blocks;
    AppendBlocks(*frame->frameActions, blocks);
    AppendBlocks(*clip->timeline->layers.front()->keyFrames.front()->frameActions, blocks);
    AppendBlocks(*clipPlacement->clipActions, blocks);
    AppendBlocks(*buttonPlacement->clipActions, blocks);
    for (const auto& element : classes)
        AppendBlocks(*static_cast<CMovieClipElement*>(element.get())->timeline->initActions, blocks);
    // In the order appended: the frame, the clip's frame, three clip events, two button handlers
    // (press and release share one) and two classes, 9 in all. The index test further down relies
    // on this order.
    ASSERT_EQ(blocks.size(), 1u + 1u + 3u + 2u + 2u);
    // The third block belongs to the Space key press, and 32 is the character code of a space.
    EXPECT_EQ(clipPlacement->clipActions->CurrentBlocks()[2].valueByte, 32);

    // The checks above need no outside tool, so they still count when the rest of the test can't
    // run.
    if (ParserFolder().empty()) {
        TESSEL_MISSING_TOOL("node, npm or the avm1-parser package");
    }
    const fs::path scratch = Folder() / "blocks";
    fs::create_directories(scratch);
    const std::vector<Checked> checked = CheckBlocks(blocks, scratch);
    ASSERT_EQ(checked.size(), blocks.size());
    for (std::size_t i = 0; i < checked.size(); ++i) {
        EXPECT_TRUE(checked[i].ok) << i << ": " << checked[i].line;
        // 0x26 is the trace action of AVM1. Blocks 0 to 4 are the two frame scripts and the three
        // clip events, and each of them calls trace. The later ones only have to parse: the
        // rollOver handler and the classes contain no trace call.
        if (i < 5) EXPECT_NE(std::find(checked[i].actions.begin(), checked[i].actions.end(), 0x26), checked[i].actions.end()) << i;
    }

    // The code in a movie: the class clips exported as "__Packages." with
    // their init actions, the clip with its events, the frame's actions.
    CSwfMovie movie;
    movie.AddTag(std::make_unique<CSwfSetBackgroundColorTag>(std::make_unique<CSwfColor>(0xFF, 0xFF, 0xFF)));
    for (const auto& element : classes) {
        auto* classClip = static_cast<CMovieClipElement*>(element.get());
        auto sprite = std::make_unique<CSwfDefineSpriteTag>();
        sprite->AddTag(std::make_unique<CSwfShowFrameTag>());
        // The id has to be read before the move on the next step, which leaves the local pointer
        // null.
        const std::uint16_t id = sprite->GetCharacterId();
        movie.AddTag(std::move(sprite));
        movie.AddTag(std::make_unique<CSwfExportAssetsTag>(id, classClip->linkageIdentifier));
        // The sprite is already in the movie when the tags that name its id are added. The whole
        // class loop runs before the main frame's code goes in, since that code creates a Greeter.
        classClip->timeline->initActions->AddInitActionTags(movie, id);
    }
    auto sprite = std::make_unique<CSwfDefineSpriteTag>();
    const auto& innerCode = clip->timeline->layers.front()->keyFrames.front()->frameActions->CurrentBlocks()[0].code;
    // Tag 12 is DoAction. Its actions belong to the frame that the next ShowFrame closes, so it
    // has to be added before that tag, here and for the main frame below.
    sprite->AddTag(std::make_unique<CSwfGenericTag>(12, static_cast<std::int32_t>(innerCode.size()), innerCode.data(), false, 0));
    sprite->AddTag(std::make_unique<CSwfShowFrameTag>());
    const std::uint16_t clipId = sprite->GetCharacterId();
    movie.AddTag(std::move(sprite));
    // Only the clip is placed. The button stays out of the movie, so its code is parsed above but
    // not played.
    auto place = std::make_unique<CSwfPlaceObject2Tag>(false, false, true, false, 1, clipId, nullptr, nullptr, 0,
                                                       nullptr, 0);
    clipPlacement->clipActions->AddClipActions(*place);
    movie.AddTag(std::move(place));
    const auto& frameCode = frame->frameActions->CurrentBlocks()[0].code;
    movie.AddTag(std::make_unique<CSwfGenericTag>(12, static_cast<std::int32_t>(frameCode.size()), frameCode.data(), false, 0));
    movie.AddTag(std::make_unique<CSwfShowFrameTag>());
    const fs::path file = Folder() / "compiled.swf";
    ASSERT_TRUE(movie.SaveToFile(file, 100, 100, 12.0f, 8, false));

    std::string reason;
    test_support::PlayOptions options;
    options.until = "i2";  // the frame script's last trace
    const auto played = test_support::PlayMovies({file}, options, reason);
    // An empty result means that no player could be run, and reason says why. A movie that failed
    // to load still has an entry, with loaded false.
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    std::vector<std::string> traces = played[0].traces;
    // Sorting takes the order between the clip and the main frame out of the comparison. The list
    // still has to match exactly, so a doubled trace fails, and so would "key" or "space", whose
    // handlers are in the movie but get no key press.
    std::sort(traces.begin(), traces.end());
    EXPECT_EQ(traces, (std::vector<std::string>{"clip loaded", "hello frame from helper", "i0", "i2", "inside the clip"}));
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
}

}  // namespace

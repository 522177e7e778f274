// Compile runs over timelines, buttons, clips and classes: where the byte
// code lands, the error listing, the question, the temporary source files,
// the resets, the scene callbacks and the class and include resolution.

#include "Tessel/publish/compile/script_compiler.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Halvix/halvix.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "compile_test_support.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {

using namespace compile_test;
namespace fs = std::filesystem;

std::vector<std::uint8_t> FlatData(const CActionElement& action) {
    std::unique_ptr<std::uint8_t[]> data;
    // GetActionData hands over a new array through the pointer and returns its length. The bytes
    // are copied into the vector, and the array is freed on return.
    const std::int32_t size = action.GetActionData(&data);
    return std::vector<std::uint8_t>(data.get(), data.get() + size);
}

// Reads four bytes with the lowest first: 01 00 00 00 gives 1, and 00 01 00 00 gives 256. The
// caller makes sure that at + 3 is inside the vector.
std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // The top byte is made unsigned before the shift, because a value of 0x80 or more shifted by
    // 24 doesn't fit a signed int.
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

class ScriptCompilerTest : public CompileTest {};

// A main timeline with a frame script that places a button and a clip, each
// with its own script; the clip's timeline has a frame script and is placed
// a second time further on.
struct SmallMovie {
    CTimeline main;
    // The button and the clip belong to the test's library, the frames and placements to the
    // timelines. These pointers are only borrowed and are valid while both exist.
    CButtonElement* button = nullptr;
    CMovieClipElement* clip = nullptr;
    CKeyFrame* mainFrame = nullptr;
    CKeyFrame* laterFrame = nullptr;
    CPlacement* buttonPlacement = nullptr;
    CPlacement* clipPlacement = nullptr;
    CPlacement* secondClipPlacement = nullptr;
    CKeyFrame* clipFrame = nullptr;
};

void BuildSmallMovie(ScriptCompilerTest& test, SmallMovie& movie) {
    movie.button = test.AddElement(std::make_unique<CButtonElement>());
    movie.clip = test.AddElement(std::make_unique<CMovieClipElement>());
    movie.clipFrame = test.AddFrameScript(*movie.clip->timeline, "trace(\"inside the clip\");");
    movie.mainFrame = test.AddFrameScript(movie.main, "trace(\"main frame\");");
    movie.buttonPlacement = movie.mainFrame->AddPlacement(movie.button, CMatrix(), CCxform(), 0, nullptr);
    movie.buttonPlacement->clipActions = MakeAction(CActionElement::kButton, "on (press) { trace(\"pressed\"); }");
    movie.clipPlacement = movie.mainFrame->AddPlacement(movie.clip, CMatrix(), CCxform(), 0, nullptr);
    movie.clipPlacement->clipActions =
        MakeAction(CActionElement::kClipEvent, "onClipEvent (load) { trace(\"loaded\"); }");
    CLayer* layer = movie.main.layers.front().get();
    // The first key frame is cut to one frame, so that the second key frame can follow at frame 1.
    layer->keyFrames.front()->SetLength(1);
    auto later = std::make_unique<CKeyFrame>(1, 1);
    movie.laterFrame = layer->InsertKeyFrame(std::move(later), 1, false);
    // This placement gets no script of its own. It is there to lead the walk to the same clip a
    // second time.
    movie.secondClipPlacement = movie.laterFrame->AddPlacement(movie.clip, CMatrix(), CCxform(), 0, nullptr);
}

TEST_F(ScriptCompilerTest, ByteCodeLandsInTheActionElementsItCameFrom) {
    SmallMovie movie;
    BuildSmallMovie(*this, movie);
    library.ClearCharacterIds();
    // No document and no path are needed here: the scripts name no class, no include file and no
    // scene.
    InitScriptCompiler(3, nullptr, "");
    ASSERT_TRUE(CompileMovieScripts(&movie.main));
    UninitScriptCompiler();

    // Frame code: one action list ending with End.
    const auto frame = FlatData(*movie.mainFrame->frameActions);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame.back(), 0);
    EXPECT_TRUE(movie.mainFrame->frameActions->compiled);
    const auto inner = FlatData(*movie.clipFrame->frameActions);
    ASSERT_FALSE(inner.empty());
    // Two different sources have to give different code. Equal bytes would mean that one script's
    // code had landed in both elements.
    EXPECT_NE(frame, inner);

    // Button code: u16 size, u16 condition (press), code.
    const auto& buttonBlocks = movie.buttonPlacement->clipActions->CurrentBlocks();
    ASSERT_EQ(buttonBlocks.size(), 1u);
    EXPECT_EQ(buttonBlocks[0].conditions, 0x4u);
    EXPECT_EQ(buttonBlocks[0].code.back(), 0);

    // Clip events: u32 flags (load), u32 size, code.
    const auto clipData = FlatData(*movie.clipPlacement->clipActions);
    // The flags and the size take 8 bytes, and the code has at least its End byte, which makes 9.
    ASSERT_GE(clipData.size(), 9u);
    EXPECT_EQ(U32(clipData, 0), 0x1u);
    // The size field counts the code without the 8 bytes before it: 20 bytes in all would have to
    // read 12 here.
    EXPECT_EQ(U32(clipData, 4), clipData.size() - 8);

    // The walk numbered the placed elements, and the second placement of the
    // clip found it walked already.
    EXPECT_EQ(movie.clip->characterId, 1);
    // Both elements read 1, so after this walk the id marks an element as reached and doesn't tell
    // one element from another.
    EXPECT_EQ(movie.button->characterId, 1);
    EXPECT_TRUE(LeftoverSourceFiles().empty());
    EXPECT_TRUE(pane.text.empty());
}

TEST_F(ScriptCompilerTest, EachPlacedClipIsWalkedOncePerPass) {
    SmallMovie movie;
    BuildSmallMovie(*this, movie);
    library.ClearCharacterIds();
    InitScriptCompiler(3, nullptr, "");
    // This call only parses. CompileMovieScripts, used in the tests around it, also leaves byte
    // code in the action elements.
    ASSERT_TRUE(CompileTimelineScripts(&movie.main));
    // Main frame, button placement, clip placement, the clip's frame: four
    // scripts, although the clip is placed twice.
    GetFirstActionTableNode();
    EXPECT_EQ(GetActionTableSize(), 4u);
    // Parsing alone generates no byte code.
    for (HalvixActionNode* node = GetFirstActionTableNode(); node; node = node->next)
        EXPECT_EQ(node->bytecodeState, HALVIX_STATE_NONE);
    EXPECT_TRUE(movie.mainFrame->frameActions->compiledBlocks.empty());
    // A second walk without clearing the ids does not enter the clip again.
    ASSERT_TRUE(CompileTimelineScripts(&movie.main));
    // The table grows from 4 to 7: the main frame, the button placement and the clip placement are
    // parsed again, the clip's own frame is not.
    EXPECT_EQ(GetActionTableSize(), 7u);
    UninitScriptCompiler();
}

TEST_F(ScriptCompilerTest, CompilingKeepsTheCodeStoredWithTheDocument) {
    SmallMovie movie;
    BuildSmallMovie(*this, movie);
    // Code read from an SWF or the document: not compiled, held as stored blocks.
    CActionElement& clipActions = *movie.clipPlacement->clipActions;
    // With compiled false, the stored blocks are the current ones. The run has to switch the flag
    // and fill the compiled list without touching the stored list.
    clipActions.compiled = false;
    CActionBlock stored;
    stored.code = {0x07, 0x00};
    stored.conditions = 0x2;
    clipActions.storedBlocks.push_back(stored);
    library.ClearCharacterIds();
    InitScriptCompiler(3, nullptr, "");
    ASSERT_TRUE(CompileMovieScripts(&movie.main));
    UninitScriptCompiler();
    EXPECT_TRUE(clipActions.compiled);
    ASSERT_EQ(clipActions.compiledBlocks.size(), 1u);
    ASSERT_EQ(clipActions.storedBlocks.size(), 1u);
    EXPECT_EQ(clipActions.storedBlocks[0].code, stored.code);

    // After the export the stored code is current again, compiled code gone.
    CMovie doc;
    auto scene = std::make_unique<CScene>(&doc);
    scene->instances.push_back(std::make_unique<CInstance>(movie.clip, CMatrix(), CCxform()));
    doc.scenes.push_back(std::move(scene));
    auto* holder = AddElement(std::make_unique<CMovieClipElement>());
    auto* held = AddFrameScript(*holder->timeline, "")->AddPlacement(movie.clip, CMatrix(), CCxform(), 0, nullptr);
    // The main timeline is a local object that doc doesn't hold. The clone hangs in a clip of the
    // library, which is where the reset finds it.
    held->clipActions = clipActions.CloneAction();
    // The run has already ended here, while ResetClearsClipsAndButtonsButKeepsButtonFrames resets
    // inside an open run. The reset has to work in both states.
    ResetCompiledScripts(&doc);
    EXPECT_FALSE(held->clipActions->compiled);
    EXPECT_TRUE(held->clipActions->compiledBlocks.empty());
    EXPECT_EQ(held->clipActions->storedBlocks.size(), 1u);
}

TEST_F(ScriptCompilerTest, AClassReadFromAnSwfKeepsItsByteCode) {
    SmallMovie movie;
    BuildSmallMovie(*this, movie);
    // A clip's init actions that define a class, as the SWF import leaves
    // them: their text is the decompiler's, a class no frame script may hold.
    auto init = MakeAction(CActionElement::kInit, "#initclip 1\nclass Greeter {}\n#endinitclip\n");
    init->compiled = false;
    // The flag marks the stored byte code as a class definition. The run must leave such an
    // element alone, since compiling its text would fail and spoil the whole result.
    init->definesClass = true;
    CActionBlock stored;
    stored.code = {0x07, 0x00};
    stored.initMarker = true;
    init->storedBlocks.push_back(stored);
    // The bare pointer is taken before the move, because init is null afterwards and the checks
    // below still need the element.
    CActionElement* kept = init.get();
    movie.clip->timeline->initActions = std::move(init);
    library.ClearCharacterIds();
    InitScriptCompiler(3, nullptr, "");
    ASSERT_TRUE(CompileMovieScripts(&movie.main));
    UninitScriptCompiler();
    // Because compiled stays false, CurrentBlocks still answers with the stored block.
    EXPECT_FALSE(kept->compiled);
    ASSERT_EQ(kept->CurrentBlocks().size(), 1u);
    EXPECT_EQ(kept->CurrentBlocks()[0].code, stored.code);
}

TEST_F(ScriptCompilerTest, ResetClearsClipsAndButtonsButKeepsButtonFrames) {
    auto* button = AddElement(std::make_unique<CButtonElement>());
    auto* clip = AddElement(std::make_unique<CMovieClipElement>());
    auto* child = AddElement(std::make_unique<CMovieClipElement>());
    CKeyFrame* clipFrame = AddFrameScript(*clip->timeline, "trace(1);");
    CPlacement* childPlacement = clipFrame->AddPlacement(child, CMatrix(), CCxform(), 0, nullptr);
    childPlacement->clipActions = MakeAction(CActionElement::kClipEvent, "onClipEvent (load) { trace(2); }");
    CKeyFrame* buttonFrame = button->timeline->layers.front()->keyFrames.front().get();
    buttonFrame->frameActions = MakeAction(CActionElement::kFrame, "trace(3);");
    CPlacement* buttonChild = buttonFrame->AddPlacement(child, CMatrix(), CCxform(), 0, nullptr);
    buttonChild->clipActions = MakeAction(CActionElement::kClipEvent, "onClipEvent (load) { trace(4); }");
    // The main timeline below is empty and places neither element. Their linkage is what brings
    // the clip and the button into the run.
    clip->linkageKind = 1;
    button->linkageKind = 1;

    CTimeline main;
    InitScriptCompiler(3, nullptr, "");
    ASSERT_TRUE(CompileMovieScripts(&main));
    // All four scripts must have code before the reset. Otherwise the checks for empty lists below
    // would pass with nothing to clear.
    for (CActionElement* action : {clipFrame->frameActions.get(), childPlacement->clipActions.get(),
                                   buttonFrame->frameActions.get(), buttonChild->clipActions.get()}) {
        EXPECT_TRUE(action->compiled);
        EXPECT_FALSE(action->compiledBlocks.empty());
    }
    CMovie doc;
    // The document is empty, so the scripts cleared below are reached through the library and not
    // through a scene.
    ResetCompiledScripts(&doc);
    UninitScriptCompiler();
    EXPECT_FALSE(clipFrame->frameActions->compiled);
    EXPECT_TRUE(clipFrame->frameActions->compiledBlocks.empty());
    EXPECT_FALSE(childPlacement->clipActions->compiled);
    EXPECT_TRUE(childPlacement->clipActions->compiledBlocks.empty());
    // The reset does go into the button's timeline and clears the clip placed there. Only the
    // button's own frame script, checked next, is left as it was.
    EXPECT_FALSE(buttonChild->clipActions->compiled);
    // Buttons keep their frame actions.
    EXPECT_TRUE(buttonFrame->frameActions->compiled);
    EXPECT_FALSE(buttonFrame->frameActions->compiledBlocks.empty());
}

TEST_F(ScriptCompilerTest, EmptyAndUnknownKindsOfScripts) {
    CTimeline main;
    CKeyFrame* empty = AddFrameScript(main, "");
    CKeyFrame* unknown = AddFrameScript(main, "trace(1);");
    // AddFrameScript makes frame actions whatever the text, so the kind is changed afterwards.
    unknown->frameActions->actionKind = 6;
    CKeyFrame* fine = AddFrameScript(main, "trace(2);");
    // Both flags start out false, so finding them true later shows that the walk set them.
    empty->frameActions->compiled = false;
    unknown->frameActions->compiled = false;
    InitScriptCompiler(3, nullptr, "");
    // One bad script makes the whole result false, although nothing is printed for it.
    EXPECT_FALSE(CompileMovieScripts(&main));
    // Kind 6 never reached the library: two scripts in its table, no error listed.
    GetFirstActionTableNode();
    // The two are the empty script and trace(2). An empty source is still parsed and has its own
    // node.
    EXPECT_EQ(GetActionTableSize(), 2u);
    UninitScriptCompiler();
    EXPECT_TRUE(pane.text.empty());
    EXPECT_TRUE(pane.shown.empty());
    // Every element the walk met ends compiled; the walk went on past the failure.
    EXPECT_TRUE(empty->frameActions->compiled);
    EXPECT_TRUE(unknown->frameActions->compiled);
    EXPECT_TRUE(unknown->frameActions->compiledBlocks.empty());
    EXPECT_FALSE(fine->frameActions->compiledBlocks.empty());
    EXPECT_FALSE(CompileScriptFile(6, "/nonexistent.as", nullptr, nullptr, std::make_unique<CScriptOrigin>()));
}

TEST_F(ScriptCompilerTest, ErrorsAreListedPerLineAndAccumulate) {
    CTimeline main;
    CKeyFrame* first = AddFrameScript(main, "var a = 1;\nvar b = (a;\n");
    AddFrameScript(main, "trace(\"fine\");");
    AddFrameScript(main, "\n\n\nfoo(;");
    InitScriptCompiler(3, nullptr, "");
    EXPECT_FALSE(CompileMovieScripts(&main));
    UninitScriptCompiler();
    // Both faults are in one listing, in timeline order. The sound script between them adds
    // nothing, and the first fault doesn't stop the walk.
    EXPECT_EQ(pane.text,
              "line2: ')' expected, found ';'.\n"
              "line4: Unexpected ';' encountered.\n");
    EXPECT_FALSE(pane.shown.empty());
    // The number of calls is left open. What matters is that the pane was shown and that each call
    // passed 1.
    for (int code : pane.shown) EXPECT_EQ(code, 1);
    EXPECT_TRUE(first->frameActions->compiled);
    EXPECT_TRUE(first->frameActions->compiledBlocks.empty());
    EXPECT_TRUE(LeftoverSourceFiles().empty());
}

TEST_F(ScriptCompilerTest, TheExportAsksWhetherToGoOn) {
    const std::string question = LoadStringId(191);
    ASSERT_FALSE(question.empty());
    // The answer of the sink is passed back unchanged, so both values are tried.
    messages.answer = false;
    EXPECT_FALSE(AskContinueAfterScriptErrors());
    messages.answer = true;
    EXPECT_TRUE(AskContinueAfterScriptErrors());
    ASSERT_EQ(messages.entries.size(), 2u);
    EXPECT_EQ(messages.entries[0].text, question);
    EXPECT_EQ(messages.entries[0].type, MessageBoxType::Warning);
    EXPECT_TRUE(messages.entries[0].question);

    // This sink has no IQuestionSink side. The question is then shown as a plain message and the
    // export goes on, as if the answer had been yes.
    PlainMessages plain;
    SetMessageSink(&plain);
    EXPECT_TRUE(AskContinueAfterScriptErrors());
    ASSERT_EQ(plain.entries.size(), 1u);
    EXPECT_EQ(plain.entries[0].first, question);
    // The plain sink is a local object, so the fixture's sink has to be back before it is
    // destroyed.
    SetMessageSink(&messages);
}

TEST_F(ScriptCompilerTest, AnUnwritableSourceFileFailsThatScriptOnly) {
    CTimeline main;
    // The text of this script is over 4096 bytes, far more than the limit of 64 set below. The
    // empty script after it stays under the limit.
    CKeyFrame* big = AddFrameScript(main, "trace(\"" + std::string(4096, 'x') + "\");");
    CKeyFrame* small = AddFrameScript(main, "");
    // A file size limit makes the write of the long script fail.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit limited = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    limited.rlim_cur = 64;
    // By default SIGXFSZ ends the process. When it is ignored, a write beyond the limit returns an
    // error instead, which is the case wanted here.
    auto* previous = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    InitScriptCompiler(3, nullptr, "");
    // The results are kept in locals and checked after the limit is lifted, because the test
    // program's own output may go to a file that the limit covers as well.
    const bool ok = CompileTimelineScripts(&main);
    GetFirstActionTableNode();
    const unsigned parsed = GetActionTableSize();
    UninitScriptCompiler();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    // Only the empty script reached the parser.
    EXPECT_EQ(parsed, 1u);
    // One failed write gives one message, and the script that could be written adds none.
    ASSERT_EQ(messages.entries.size(), 1u);
    EXPECT_EQ(messages.entries[0].text, LoadStringId(176));
    EXPECT_EQ(messages.entries[0].type, MessageBoxType::Error);
    EXPECT_TRUE(LeftoverSourceFiles().empty());
    EXPECT_TRUE(big->frameActions->compiled);
    EXPECT_TRUE(small->frameActions->compiled);
}

TEST_F(ScriptCompilerTest, CheckSyntax) {
    // An empty text isn't checked at all: there is no verdict in the pane and no message.
    OnCheckSyntax("");
    EXPECT_TRUE(messages.entries.empty());
    EXPECT_TRUE(pane.shown.empty());

    // Instance scripts as the Actions page writes them: button and component event blocks.
    OnCheckSyntax("//{{TESSEL_EVENT\r\non(release)\r\n{\r\ntrace(\"fine\");\r\n}\r\n//}}TESSEL_EVENT\r\n"
                  "//{{TESSEL_EVENT\r\nonClipEvent(load)\r\n{\r\nfunction click_fun(){\r\ntrace(1);\r\n}\r\n"
                  "this.addEventListener(\"click\",click_fun);\r\n}\r\n//}}TESSEL_EVENT\r\n");
    // Both verdicts go to the Output pane; no message box.
    EXPECT_TRUE(messages.entries.empty());
    EXPECT_EQ(pane.text, "No error found.\n");
    EXPECT_FALSE(pane.shown.empty());
    // OnCheckSyntax opens a run for itself and has to close it, whether the text was good, as
    // here, or bad, as below.
    EXPECT_FALSE(IsScriptCompilerRunning());

    pane.text.clear();
    OnCheckSyntax("on(press)\n{\nif (x {\n}\n}");
    EXPECT_TRUE(messages.entries.empty());
    EXPECT_EQ(pane.text, "line3: ')' expected, found '{'.\n");
    EXPECT_FALSE(IsScriptCompilerRunning());
    EXPECT_TRUE(LeftoverSourceFiles().empty());

    // Other kinds are checked as what they are.
    EXPECT_TRUE(CheckScriptSyntax("on (release) { stop(); }", CActionElement::kButton));
    // The same text passes as a button script and fails as a frame script, so the kind decides
    // what is accepted and not the text alone.
    EXPECT_FALSE(CheckScriptSyntax("on (release) { stop(); }", CActionElement::kFrame));
    EXPECT_TRUE(CheckScriptSyntax("stop();", CActionElement::kFrame));
    // Without a kind the check expects instance scripts, where a bare statement outside a handler
    // is an error.
    EXPECT_FALSE(CheckScriptSyntax("stop();"));
}

TEST_F(ScriptCompilerTest, ReleaseEffectTimelinesOfEveryScene) {
    CMovie doc;
    auto scene = std::make_unique<CScene>(&doc);
    auto bkScene = std::make_unique<CBkScene>();
    // Both kinds of scene get two instances, each with a built timeline. With the background's
    // content added below, there are 2 * 2 + 1 = 5 to release.
    for (CSceneBase* s : {static_cast<CSceneBase*>(scene.get()), static_cast<CSceneBase*>(bkScene.get())}) {
        for (int i = 0; i < 2; ++i) {
            auto instance = std::make_unique<CInstance>();
            instance->builtTimeline = std::make_unique<CTimeline>();
            s->instances.push_back(std::move(instance));
        }
    }
    scene->background = std::make_unique<CSceneBackground>();
    scene->background->GetContent()->builtTimeline = std::make_unique<CTimeline>();
    doc.scenes.push_back(std::move(scene));
    doc.bkScenes.push_back(std::move(bkScene));
    // The engine is asked to give back what each built timeline holds.
    static int released;
    // The lambda captures nothing and so counts in a static. It is set to 0 here because a static
    // keeps its value when the test is repeated in one process.
    released = 0;
    // The hook counts an instance only while its timeline is still there. A total of 5 therefore
    // also proves that the hook runs before the timeline is dropped.
    SetEffectReleaseHook([](CInstance& instance) {
        if (instance.builtTimeline) ++released;
    });
    ReleaseEffectTimelines(&doc);
    // The hook is process-wide and would otherwise stay in place for later tests.
    SetEffectReleaseHook(nullptr);
    EXPECT_EQ(released, 5);
    for (CSceneBase* s : {static_cast<CSceneBase*>(doc.scenes[0].get()), static_cast<CSceneBase*>(doc.bkScenes[0].get())})
        for (const auto& instance : s->instances) EXPECT_EQ(instance->builtTimeline, nullptr);
    EXPECT_EQ(doc.scenes[0]->background->GetContent()->builtTimeline, nullptr);
    // A null document is accepted and does nothing.
    ReleaseEffectTimelines(nullptr);
}

TEST_F(ScriptCompilerTest, SceneStartFrames) {
    CMovie doc;
    const std::pair<const char*, int> scenes[] = {{"Scene 1", 10}, {"Intro", 5}, {"Main", 7}};
    for (const auto& [name, frames] : scenes) {
        auto scene = std::make_unique<CScene>(&doc);
        scene->name = name;
        scene->totalFrames = frames;
        doc.scenes.push_back(std::move(scene));
    }
    EXPECT_EQ(SceneStartFrameByIndex(0), -1);  // no compile run
    InitScriptCompiler(3, &doc, "");
    struct {
        int index;
        int start;
    } const byIndex[] = {{-1, -1}, {0, 0}, {1, 10}, {2, 15}, {3, -1}};
    // A scene starts after the frames of all scenes before it: 0, then 10, then 10 + 5 = 15. Index
    // 3 is one past the last scene and gives -1, like a negative index.
    for (const auto& c : byIndex) EXPECT_EQ(SceneStartFrameByIndex(c.index), c.start) << c.index;
    struct {
        const char* name;
        int start;
    } const byName[] = {{nullptr, -1}, {"", -1}, {"Scene 1", 0}, {"intro", 10}, {"MAIN", 15}, {"Outro", -1}};
    // Names match without regard to case, so "intro" finds "Intro" at 10. A null, empty or unknown
    // name gives -1.
    for (const auto& c : byName) EXPECT_EQ(SceneStartFrameByName(c.name), c.start) << (c.name ? c.name : "null");

    // The compiler asks the callbacks for scene jumps.
    CTimeline main;
    CKeyFrame* frame = AddFrameScript(main, "gotoAndPlay(\"intro\", 3);");
    CKeyFrame* missing = AddFrameScript(main, "gotoAndPlay(\"Outro\", 1);");
    // The jump to "intro" compiles because the name is found. The one to "Outro" gets -1 from the
    // callback, which makes it an error that names the scene and fails the run.
    EXPECT_FALSE(CompileMovieScripts(&main));
    UninitScriptCompiler();
    EXPECT_FALSE(frame->frameActions->compiledBlocks.empty());
    EXPECT_TRUE(missing->frameActions->compiledBlocks.empty());
    EXPECT_NE(pane.text.find("Outro"), std::string::npos);
}

TEST_F(ScriptCompilerTest, TheDefaultRunReadsTheProgramsDocument) {
    // This comes before the document is created, because the document brings a library of its own.
    // TearDown then finds nothing to put back and doesn't overwrite the context with an old
    // pointer.
    UninstallLibrary();
    auto document = std::make_unique<CTesselDoc>();
    ASSERT_TRUE(document->OnNewDocument());
    CMovie* movie = document->GetMovie();
    movie->scenes.front()->totalFrames = 4;
    auto second = std::make_unique<CScene>(movie);
    second->name = "Second";
    movie->scenes.push_back(std::move(second));
    fs::create_directories(Folder() / "doc");
    const std::string path = (Folder() / "doc" / "movie.zva").string();
    ASSERT_TRUE(document->OnSaveDocument(path));
    // The class path comes with the program's options.
    GetAppProfile().WriteProfileString("options", "Class Path", "elsewhere;lib");
    // The class path is taken from the profile when the document is opened, so the value has to be
    // written before this call.
    ASSERT_TRUE(document->OnOpenDocument(path));
    // The profile is shared by the whole process. It is emptied at once, so that later tests don't
    // inherit this class path.
    GetAppProfile().WriteProfileString("options", "Class Path", "");
    // The movie is fetched again, because the pointer taken before the open may no longer be the
    // document's movie.
    ASSERT_EQ(document->GetMovie()->classPath, (std::vector<std::string>{"elsewhere", "lib"}));
    const fs::path classFile = WriteFile("doc/lib/Found.as", "class Found {}");
    // Without arguments, the run takes the scenes, the class path and the saved path from the
    // program's document. "Second" then starts at 4, after the 4 frames of the first scene, and
    // "lib" is looked up beside the saved file.
    InitScriptCompiler();
    EXPECT_EQ(SceneStartFrameByName("second"), 4);
    char out[4096];
    ASSERT_EQ(ResolveClassFile("Found", out, sizeof out), 0);
    EXPECT_EQ(std::string(out), classFile.string());
    UninitScriptCompiler();
    // The document goes while the object-model runtime is still up, since TearDown ends that
    // afterwards.
    document.reset();
}

// ---------------------------------------------------------------- classes

class ClassCompileTest : public CompileTest {};

TEST_F(ClassCompileTest, LinkedAndUsedClassesBecomePackageClips) {
    WriteFile("doc/lib/com/example/Greeter.as",
              "class com.example.Greeter {\n"
              "  function Greeter() { trace(\"made\"); }\n"
              "  static function hello():String { return util.Helper.name(); }\n"
              "}\n");
    WriteFile("app/Classes/util/Helper.as",
              "class util.Helper {\n  static function name():String { return \"helper\"; }\n}\n");
    CMovie doc;
    doc.classPath = {"lib"};
    auto* linked = AddElement(std::make_unique<CMovieClipElement>());
    linked->linkageKind = 1;
    linked->linkageIdentifier = "greeter";
    // Greeter is wanted twice, by this linked clip and by the frame script, but must be packaged
    // once. Helper is named only inside Greeter, which makes two packages in all.
    linked->className = "com.example.Greeter";
    CTimeline main;
    CKeyFrame* frame = AddFrameScript(main, "trace(com.example.Greeter.hello());");
    InitScriptCompiler(3, &doc, (Folder() / "doc" / "movie.zva").string());
    ASSERT_TRUE(CompileMovieScripts(&main)) << pane.text;
    std::vector<std::unique_ptr<CElement>> temporaries;
    PackageCompiledClasses(temporaries);
    UninitScriptCompiler();
    EXPECT_FALSE(frame->frameActions->compiledBlocks.empty());

    ASSERT_EQ(temporaries.size(), 2u);
    std::vector<std::string> identifiers;
    for (const auto& element : temporaries) {
        auto* clip = dynamic_cast<CMovieClipElement*>(element.get());
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->linkageKind, 1);
        identifiers.push_back(clip->linkageIdentifier);
        ASSERT_NE(clip->timeline->initActions, nullptr);
        EXPECT_EQ(clip->timeline->initActions->actionKind, CActionElement::kInit);
        ASSERT_EQ(clip->timeline->initActions->CurrentBlocks().size(), 1u);
        // A single byte would be just the End action, so more than one means that the class left
        // real code.
        EXPECT_GT(clip->timeline->initActions->CurrentBlocks()[0].code.size(), 1u);
        EXPECT_TRUE(clip->timeline->initActions->CurrentBlocks()[0].initMarker);
    }
    // The order of the packages isn't part of the check, so the names are sorted first.
    std::sort(identifiers.begin(), identifiers.end());
    EXPECT_EQ(identifiers, (std::vector<std::string>{"__Packages.com.example.Greeter", "__Packages.util.Helper"}));
    ASSERT_EQ(library.unownedElements.size(), 2u);
    // The library lists the same objects that the local vector owns. The list is emptied below,
    // before the vector frees them.
    EXPECT_EQ(library.unownedElements[0], temporaries[0].get());
    library.unownedElements.clear();
}

TEST_F(ClassCompileTest, AClassWithErrorsIsListedAndNotPackaged) {
    WriteFile("app/Classes/Broken.as", "class Broken {\n  function f() { return (1; }\n}\n");
    CMovie doc;
    CTimeline main;
    AddFrameScript(main, "var b:Broken = new Broken();");
    InitScriptCompiler(3, &doc, "");
    // The frame script itself is sound. The run fails because of the class it uses, and line2 in
    // the listing is the line in the class file.
    EXPECT_FALSE(CompileMovieScripts(&main));
    std::vector<std::unique_ptr<CElement>> temporaries;
    PackageCompiledClasses(temporaries);
    UninitScriptCompiler();
    EXPECT_TRUE(temporaries.empty());
    EXPECT_NE(pane.text.find("line2: "), std::string::npos) << pane.text;
}

TEST_F(ClassCompileTest, ClassFilesResolveInSearchOrder) {
    // The files are laid out so that each successful case has one expected winner. D exists under
    // two class path entries, and abs comes before lib, so the copy in abs must be the answer.
    const fs::path programClass = WriteFile("app/Classes/a/b/C.as", "class a.b.C {}");
    const fs::path componentClass = WriteFile("app/Component/AS/Only/Here.as", "class Only.Here {}");
    const fs::path absoluteClass = WriteFile("abs/a/b/D.as", "class a.b.D {}");
    const fs::path besideClass = WriteFile("doc/lib/a/b/D.as", "class a.b.D {}");
    const fs::path rootedClass = WriteFile("doc/rooted/E.as", "class E {}");
    // These two files do exist where the "." entry looks, so not finding them is due to their
    // names: CON and NUL are reserved device names on Windows.
    WriteFile("doc/CON.as", "class CON {}");
    WriteFile("doc/x/NUL.as", "class x.NUL {}");
    CMovie doc;
    // The entries are tried in this order. One that begins with a backslash still counts from the
    // document's folder, so "\rooted" leads to doc/rooted. The empty entry must do no harm.
    doc.classPath = {(Folder() / "abs").string(), "lib", "\\rooted", ".", ""};
    InitScriptCompiler(3, &doc, (Folder() / "doc" / "movie.zva").string());
    char out[4096];
    // Besides missing files, the cases cover names that are refused for their form: an empty name,
    // an empty part between or before dots, and slashes or backslashes that could lead out of the
    // search folders.
    struct Case {
        const char* className;
        std::string expected;  // empty: not found
    } const cases[] = {
        {"a.b.C", programClass.string()},
        {"a.b.D", absoluteClass.string()},
        {"E", rootedClass.string()},
        {"Only.Here", componentClass.string()},
        {"CON", ""},
        {"x.NUL", ""},
        {"a.b.Missing", ""},
        {"", ""},
        {"a..b.C", ""},
        {".a.b.C", ""},
        {"a/b.C", ""},
        {"..\\..\\a.b.C", ""},
    };
    for (const auto& c : cases) {
        const int result = ResolveClassFile(c.className, out, sizeof out);
        if (c.expected.empty()) {
            EXPECT_EQ(result, -1) << c.className;
        } else {
            EXPECT_EQ(result, 0) << c.className;
            EXPECT_EQ(std::string(out), c.expected) << c.className;
        }
    }
    EXPECT_EQ(ResolveClassFile(nullptr, out, sizeof out), -1);
    (void)besideClass;
    UninitScriptCompiler();

    // Relative entries need a saved document.
    InitScriptCompiler(3, &doc, "");
    // E is found only through the "\rooted" entry. With no document path there is no folder to
    // count from, so the same class is now missing.
    EXPECT_EQ(ResolveClassFile("E", out, sizeof out), -1);
    UninitScriptCompiler();
}

TEST_F(ClassCompileTest, AnAnswerThatDoesNotFitIsNoAnswer) {
    const fs::path path = WriteFile("app/Classes/Short.as", "class Short {}");
    CMovie doc;
    InitScriptCompiler(3, &doc, "");
    // The buffer has room for the path and its terminating zero, and no more. It is filled with
    // 'x', so the string compares equal only if the resolver writes the zero itself.
    std::vector<char> out(path.string().size() + 1, 'x');
    EXPECT_EQ(ResolveClassFile("Short", out.data(), static_cast<int>(out.size())), 0);
    EXPECT_EQ(std::string(out.data()), path.string());
    // One byte less must give -1 and not a path that is cut short. A size of 0 and a null buffer
    // are refused in the same way.
    EXPECT_EQ(ResolveClassFile("Short", out.data(), static_cast<int>(out.size()) - 1), -1);
    EXPECT_EQ(ResolveClassFile("Short", out.data(), 0), -1);
    EXPECT_EQ(ResolveClassFile("Short", nullptr, 100), -1);
    UninitScriptCompiler();
}

TEST_F(ClassCompileTest, OnlyRegularFilesAreEverHandedOver) {
    fs::create_directories(AppFolder() / "Classes");
    const fs::path classes = AppFolder() / "Classes";
    // Reading /dev/zero never reaches an end, so a compiler that was handed this link would not
    // finish.
    fs::create_symlink("/dev/zero", classes / "Zero.as");
    // Opening a named pipe for reading waits until somebody writes to it. The file type therefore
    // has to be found out without opening the file.
    ASSERT_EQ(::mkfifo((classes / "Pipe.as").c_str(), 0600), 0);
    fs::create_directories(classes / "Folder.as");
    fs::create_symlink(classes / "Nowhere.as", classes / "Dangling.as");
    const fs::path real = WriteFile("app/Classes/Real.as", "class Real {}");
    // A link is judged by what it leads to: this one ends at a regular file and is accepted,
    // unlike the links to a device and to a missing file above.
    fs::create_symlink(real, classes / "Linked.as");
    fs::create_symlink("/dev/zero", Folder() / "zero.as");
    ASSERT_EQ(::mkfifo((Folder() / "pipe.as").c_str(), 0600), 0);
    // This is an ordinary file, refused for its name alone: AUX is another reserved device name on
    // Windows.
    WriteFile("aux.as", "trace(1);");
    CMovie doc;
    // A class path entry may name a file directly, and an include can match it by file name. The
    // three files can thus be reached in two ways, as entries and beside the document, and both
    // have to refuse them.
    doc.classPath = {(Folder() / "pipe.as").string(), (Folder() / "zero.as").string(), (Folder() / "aux.as").string()};
    InitScriptCompiler(3, &doc, (Folder() / "movie.zva").string());
    char out[4096];
    for (const char* name : {"Zero", "Pipe", "Folder", "Dangling"}) EXPECT_EQ(ResolveClassFile(name, out, sizeof out), -1) << name;
    EXPECT_EQ(ResolveClassFile("Linked", out, sizeof out), 0);
    const std::string pipePath = (Folder() / "pipe.as").string();
    for (const char* include : {"/dev/zero", "/dev/null", "zero.as", "pipe.as", "aux.as", pipePath.c_str()})
        EXPECT_EQ(ResolveIncludeFile(include, nullptr, out, sizeof out), -1) << include;

    // A script that includes or imports them gets an error, never a hang.
    CTimeline main;
    AddFrameScript(main, "#include \"pipe.as\"\ntrace(1);");
    AddFrameScript(main, "var p:Pipe;");
    EXPECT_FALSE(CompileMovieScripts(&main));
    UninitScriptCompiler();
    // The search minds case, so it finds the include of pipe.as and not the class file Pipe.as.
    EXPECT_NE(pane.text.find("pipe.as"), std::string::npos) << pane.text;
}

TEST_F(ClassCompileTest, IncludeFilesResolve) {
    const fs::path beside = WriteFile("doc/scripts/inc/a.as", "trace(\"a\");");
    // This file lies beside the document. It is found when no including file is given, but not
    // from doc/scripts/main.as, whose own folder is searched instead.
    const fs::path forDocument = WriteFile("doc/common.as", "trace(\"common\");");
    const fs::path entryFile = WriteFile("elsewhere/X.as", "trace(\"x\");");
    const fs::path absolute = WriteFile("abs.as", "trace(\"abs\");");
    CMovie doc;
    // Both entries name files and not folders. The first file doesn't exist, so an include of
    // missing.as must fail although the entry has that name.
    doc.classPath = {(Folder() / "missing.as").string(), entryFile.string()};
    InitScriptCompiler(3, &doc, (Folder() / "doc" / "movie.zva").string());
    char out[4096];
    // Only the folder of the including file matters, as main.as is never written. The string needs
    // a name of its own because the cases keep pointers into it.
    const std::string including = (Folder() / "doc" / "scripts" / "main.as").string();
    struct Case {
        const char* path;
        const char* includingFile;
        std::string expected;
    } const cases[] = {
        {"inc/a.as", including.c_str(), beside.string()},
        {"inc\\a.as", including.c_str(), beside.string()},
        {"./inc/../inc/a.as", including.c_str(), beside.string()},
        {"common.as", nullptr, forDocument.string()},
        {"common.as", including.c_str(), ""},
        {"x.as", nullptr, entryFile.string()},
        {"x.as", including.c_str(), entryFile.string()},
        {absolute.c_str(), nullptr, absolute.string()},
        {"missing.as", nullptr, ""},
        {"", nullptr, ""},
    };
    // The expected paths are plain ones, so backslashes must have become slashes and
    // "./inc/../inc" must have been reduced to "inc". The entry X.as also answers to "x.as", with
    // or without an including file.
    for (const auto& c : cases) {
        const int result = ResolveIncludeFile(c.path, c.includingFile, out, sizeof out);
        if (c.expected.empty()) {
            EXPECT_EQ(result, -1) << c.path;
        } else {
            EXPECT_EQ(result, 0) << c.path;
            EXPECT_EQ(std::string(out), c.expected) << c.path;
        }
    }
    UninitScriptCompiler();
}

}  // namespace

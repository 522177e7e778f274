/*
 * Checks how a movie's scenes become one main timeline for export, and how scene navigation and
 * scene links are written as script text. The first tests call the text functions directly. The
 * ConversionTest cases fill a movie in memory, run the export steps in a fixed order through
 * Convert(), and compare the resulting layers, key frames and placements with hand-computed frame
 * numbers. A run also changes the shared CSerializeContext, so its lifetime matters: destroying it
 * restores the previous library. Key frame starts count from 0, while the gotoAndPlay() numbers in
 * scripts count from 1.
 */
#include "Tessel/export/export_thread.h"

#include "Halvix/lexer.h"
#include "Tessel/export/export_support.h"
#include "Tessel/export/shipped_content.h"
#include "Tessel/model/elements/placement.h"
#include "platform/files.h"
#include "platform/string_table.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"

namespace {

using namespace export_test;

// ---------------------------------------------------------------- texts

TEST(SceneNavigation, OnlyTheFirstCallOfEachKindIsRewritten) {
    // A call matches whatever its letter case and with white space, even line breaks, around the
    // parentheses, but not with an argument: nextScene(x) stays. Just the call is replaced, so its
    // semicolon survives. Each kind has its own first match: in the last row one prevScene() and
    // one nextScene() change and the second nextScene() stays.
    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"stop();", "stop();"},
        {"nextScene(x);", "nextScene(x);"},
        {"prevScene();", "P;"},
        {"nextScene();", "N;"},
        {"PREVSCENE ();\r\nprevScene();", "P;\r\nprevScene();"},
        {"nextScene\r\n\t( \t);", "N;"},
        {"if (a) { prevScene(); } else { nextScene(); nextScene(); }", "if (a) { P; } else { N; nextScene(); }"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceSceneNavigation(c.script, "P", "N"), c.expected) << c.script;
    // Replacement texts are taken literally.
    EXPECT_EQ(ReplaceSceneNavigation("prevScene()", "a$1b", "N"), "a$1b");
}

TEST(SceneLinkScript, TheUrlAndTargetAreStringLiterals) {
    // Quotes of both kinds and backslashes get a backslash, and line breaks and tabs get their
    // letter escapes. Other control bytes become \x with two upper-case hex digits, so byte 7f
    // gives \x7F. Bytes above 7f, such as the two of an accented letter in UTF-8, pass through
    // unchanged.
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"http://example.com/a?b=1&c=2", "http://example.com/a?b=1&c=2"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"back\\slash", "back\\\\slash"},
        {"it's", "it\\'s"},
        {"line\r\nbreak\ttab", "line\\r\\nbreak\\ttab"},
        {"\x01\x7f", "\\x01\\x7F"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeActionScriptString(c.text), c.escaped) << c.text;
    // The URL holds a quote followed by script code. With the quote escaped, all of it stays
    // inside the first string literal and getURL still gets two arguments. The comparison covers
    // the whole text, so the marker lines and the CR LF line ends are part of the expected result.
    EXPECT_EQ(MakeSceneLinkScript("http://a/\");evil();//", "_blank"),
              "//{{TESSEL_EVENT\r\non(release)\r\n{\r\n_root.getURL(\"http://a/\\\");evil();//\",\"_blank\");\r\n}"
              "\r\n//}}TESSEL_EVENT\r\n");
}

TEST(SceneLinkScript, TheCompilersLexerReadsBackTheTextsAsTyped) {
    // These texts mix quotes, backslashes, control bytes and bytes that are not valid UTF-8.
    // Escaping and lexing must cancel out byte for byte, which comparing the escaped text alone
    // would not show.
    const std::string texts[] = {"plain", "a\"b", "c\\\"d", "\r\n\t\x01", "\xff\xfe", "'\"'\"", ""};
    for (const std::string& url : texts) {
        std::vector<std::string> strings;
        for (const halvix::Token& token : halvix::Tokenize(MakeSceneLinkScript(url, "_self"))) {
            // An error token stops the test at once, since the strings gathered after a broken
            // literal would say nothing useful.
            ASSERT_NE(token.kind, halvix::TokenKind::Error) << url << ": " << token.text;
            if (token.kind == halvix::TokenKind::String) strings.push_back(token.text);
        }
        // Exactly two strings may come out, the URL first and the target second. A quote that
        // ended its literal early would change their number or their text.
        EXPECT_EQ(strings, (std::vector<std::string>{url, "_self"})) << url;
    }
}

// ---------------------------------------------------------------- conversion

class ConversionTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        shape_ = NewShape("box");
        // A scene with a name gets a label layer in front of its other layers. Tests that clear
        // the name do so to drop that layer, which shifts the expected layer indexes down by one.
        Scene().name = "Scene 1";
        Scene().totalFrames = 10;
    }
    void TearDown() override {
        // The run was built on the movie and the symbols of the base fixture, so it has to go
        // before the base tears them down.
        run_.reset();
        ExportTest::TearDown();
    }
    // Steps up to the scenes' conversion.
    CTimeline& Convert() {
        // If run_ still holds an earlier run, the new one is constructed before the assignment
        // destroys the old one. Use the returned timeline only while this run lives, that is until
        // run_ is reset or Convert() is called again.
        run_ = std::make_unique<CSwfExportRun>(*movie_, &Symbols(), &dialog_);
        // The order shows in the result: layers are appended step by step, so the movie sound or
        // preloader layer comes before those of the scenes, and the scenes start after the frame
        // the preloader took.
        run_->PrepareLibrary();
        run_->AddMovieSound();
        run_->AddPreloader();
        run_->ConvertScenes();
        return *run_->GetMainTimeline();
    }
    // The first layer whose first used key frame places something.
    static const CKeyFrame& LastKey(const CLayer& layer) { return *layer.keyFrames.back(); }
    // Looks at the layer's last key frame, because a layer that starts later in the movie can have
    // a blank key frame before the one with content. The layer needs at least one key frame, and
    // the last one must hold a placement.
    static const CPlacement& OnlyPlacement(const CLayer& layer) {
        const CKeyFrame& key = LastKey(layer);
        EXPECT_EQ(key.placements.size(), 1u);
        return *key.placements.front();
    }
    // Compares addresses, not names: an equal copy of the element in the library would not count.
    bool InLibrary(const CElement* element) const {
        const CLibrary& library = *run_->GetExportLibrary();
        return std::any_of(library.elements.begin(), library.elements.end(),
                           [element](const auto& listed) { return listed.get() == element; });
    }

    CShapeElement* shape_ = nullptr;
    // Declared before run_, which keeps a pointer to it. Members are destroyed in reverse order,
    // so the dialog outlives the run.
    RecordingDialog dialog_{"t", "x"};
    std::unique_ptr<CSwfExportRun> run_;
};

TEST_F(ConversionTest, ScenesFollowEachOtherWithLabelsAndNavigation) {
    Scene().enterScript = "nextScene();";
    Scene().exitScript = "prevScene();";
    CScene& empty = AddScene("Empty");
    // A scene without frames is also skipped by navigation. Otherwise prevScene() in "Two" would
    // lead to frame 11, where "Two" itself starts, instead of frame 1.
    empty.totalFrames = 0;
    CScene& second = AddScene("Two");
    second.totalFrames = 10;
    second.enterScript = "prevScene(); nextScene();";
    CTimeline& main = Convert();
    EXPECT_EQ(run_->GetFrameOffset(), 20);
    // Scene 1: label and script layers; the empty scene adds nothing; the
    // last layer keeps the second scene's frames after its script.
    ASSERT_EQ(main.layers.size(), 5u);
    EXPECT_EQ(main.GetFrameCount(), 20);
    EXPECT_TRUE(main.layers[4]->IsEmpty());
    EXPECT_EQ(LastKey(*main.layers[0]).label, "Scene 1");
    EXPECT_EQ(LastKey(*main.layers[0]).start, 0);
    const CLayer& script = *main.layers[1];
    ASSERT_EQ(script.keyFrames.size(), 2u);
    // The enter script's key frame covers frames 0 to 8, and the exit script takes the scene's
    // last frame, index 9.
    EXPECT_EQ(script.keyFrames[0]->length, 9);
    // The next scene starts at index 10, which is frame 11 for gotoAndPlay().
    EXPECT_EQ(script.keyFrames[0]->frameActions->sourceText, "gotoAndPlay(11);");
    EXPECT_EQ(script.keyFrames[0]->frameActions->actionKind, CActionElement::kFrame);
    EXPECT_EQ(script.keyFrames[1]->start, 9);
    // The first scene has no previous one, so its prevScene() leads to the movie's first frame.
    EXPECT_EQ(script.keyFrames[1]->frameActions->sourceText, "gotoAndPlay(1);");
    // The second scene starts where the empty one would have.
    EXPECT_EQ(LastKey(*main.layers[2]).label, "Two");
    EXPECT_EQ(LastKey(*main.layers[2]).start, 10);
    const CKeyFrame& enter = LastKey(*main.layers[3]);
    EXPECT_EQ(enter.start, 10);
    // prevScene() goes to the first frame of the previous scene, not to the
    // frame just before this one.
    EXPECT_EQ(enter.frameActions->sourceText, "gotoAndPlay(1); gotoAndPlay(21);");
}

// A preloader of the program's "Preloaders" folder fills the first frame
// alone, at the stage centre, and the scenes follow it; a name that leads
// out of the folder, or a file that is gone, is reported and left out.
TEST_F(ConversionTest, APreloaderFillsTheFirstFrameAndTheScenesFollowIt) {
    const fs::path preloaders = fs::path(GetAppDirectory()) / "Preloaders";
    ASSERT_EQ(WritePreloaders(preloaders), S_OK);
    Scene().enterScript = "prevScene(); nextScene();";
    movie_->preloader = "Bar.zvm";
    CTimeline& main = Convert();
    EXPECT_TRUE(sink_.messages.empty());
    // One frame for the preloader plus the scene's ten. All later frame numbers move by one, which
    // is why nextScene() below gives 12 and not 11.
    EXPECT_EQ(run_->GetFrameOffset(), 11);
    ASSERT_GE(main.layers.size(), 3u);
    const CLayer& preload = *main.layers[0];
    EXPECT_EQ(preload.name, "Preload");
    ASSERT_EQ(preload.keyFrames.size(), 1u);
    EXPECT_EQ(preload.keyFrames[0]->start, 0);
    EXPECT_EQ(preload.keyFrames[0]->length, 1);
    const CPlacement& placed = OnlyPlacement(preload);
    EXPECT_TRUE(IsClipElement(placed.GetElement()));
    EXPECT_TRUE(InLibrary(placed.GetElement()));
    // Positions are in twips, 20 to a pixel, so this is half the stage width.
    EXPECT_EQ(placed.GetFrame(0)->matrix.translateX, movie_->width * 20 / 2);
    EXPECT_EQ(placed.GetFrame(0)->matrix.translateY, movie_->height * 20 / 2);
    EXPECT_EQ(LastKey(*main.layers[1]).label, "Scene 1");
    EXPECT_EQ(LastKey(*main.layers[1]).start, 1);
    // The first scene's previous scene is the movie's first frame.
    EXPECT_EQ(LastKey(*main.layers[2]).frameActions->sourceText, "gotoAndPlay(1); gotoAndPlay(12);");

    // The first name does lead to a file that exists, so it is the path itself that gets refused.
    // The second is a plain name with no file behind it. Both must give the same single message
    // and leave the scenes starting at frame 0.
    for (const char* name : {"../Preloaders/Bar.zvm", "Gone.zvm"}) {
        SCOPED_TRACE(name);
        // The sink collects messages across conversions, so it is emptied to count those of this
        // round alone.
        sink_.messages.clear();
        movie_->preloader = name;
        CTimeline& without = Convert();
        EXPECT_EQ(sink_.messages, std::vector<std::string>{LoadStringId(461)});
        EXPECT_EQ(run_->GetFrameOffset(), 10);
        EXPECT_EQ(LastKey(*without.layers[0]).label, "Scene 1");
    }
    // The files were written beside the test program and not in a folder of this test, so they are
    // removed by name. fs::remove just returns false for a file that does not exist.
    for (const std::string& name : ShippedPreloaderNames())
        for (const char* extension : {".zvm", ".swf"}) fs::remove(preloaders / (name + extension));
}

TEST_F(ConversionTest, AOneFrameSceneJoinsEnterAndExitInOneKeyFrame) {
    Scene().totalFrames = 1;
    Scene().enterScript = "a();";
    Scene().exitScript = "b();";
    CTimeline& main = Convert();
    const CLayer& script = *main.layers[1];
    ASSERT_EQ(script.keyFrames.size(), 1u);
    // The only frame is both first and last, so the two scripts share it, enter before exit,
    // joined by a line break.
    EXPECT_EQ(script.keyFrames[0]->frameActions->sourceText, "a();\r\nb();");
}

TEST_F(ConversionTest, ASceneLinkIsAnInvisibleFullStageClipWithEscapedCode) {
    Scene().name.clear();
    Scene().linkUrl = "http://example.com/\"x\"";
    Scene().linkTarget = "_blank";
    CTimeline& main = Convert();
    ASSERT_EQ(main.layers.size(), 1u);
    const CKeyFrame& key = LastKey(*main.layers[0]);
    EXPECT_EQ(key.start, 0);
    EXPECT_EQ(key.length, 10);
    const CPlacement& placement = OnlyPlacement(*main.layers[0]);
    auto* clip = dynamic_cast<CMovieClipElement*>(placement.GetElement());
    ASSERT_TRUE(clip);
    EXPECT_TRUE(InLibrary(clip));
    ASSERT_TRUE(placement.clipActions);
    // The kind follows the element that carries the script: a movie clip gets kClipEvent although
    // the text is an on(release) handler, while a button gets kButton.
    EXPECT_EQ(placement.clipActions->actionKind, CActionElement::kClipEvent);
    EXPECT_NE(placement.clipActions->sourceText.find("_root.getURL(\"http://example.com/\\\"x\\\"\",\"_blank\");"),
              std::string::npos);
    const CPlacement& inner = *clip->timeline->layers[0]->keyFrames[0]->placements[0];
    // The box reaches 2000 by 1000 twips to each side of its own origin. Moved by the same
    // amounts, it covers 0 to 4000 by 0 to 2000 twips, a stage of 200 by 100 pixels with its
    // corner at the origin.
    EXPECT_EQ(inner.GetFrame(0)->matrix.translateX, 2000);
    EXPECT_EQ(inner.GetFrame(0)->matrix.translateY, 1000);
    auto* box = dynamic_cast<CShapeElement*>(inner.GetElement());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->fillStyles[0]->color.a, 0);
    EXPECT_EQ(box->bounds, (CElementRect{-2000, -1000, 2000, 1000}));
}

// Instances are placed from bottom to top, but layers list the topmost first, so the indexes below
// run against the order of the Place() calls, after the label in layer 0.
TEST_F(ConversionTest, InstancesBecomeLayersTopFirstWithWrappersNamesAndScripts) {
    auto button = std::make_unique<CButtonElement>();
    CButtonElement* b = Keep(std::move(button), "button");
    CMovieClipElement* clip = NewClip("clip", shape_, 3);
    CInstance& bottom = Place(Scene(), shape_, "named", 100, 200);  // a named shape gets wrapped
    bottom.cxform.redAdd = 50;
    CInstance& middle = Place(Scene(), b, "go");
    middle.actionScript = "on(release){ nextScene(); }";
    CInstance& top = Place(Scene(), clip, "");
    top.actionScript = "onClipEvent(load){ trace(1); }";
    Place(Scene(), shape_);  // a plain shape above everything
    CTimeline& main = Convert();
    ASSERT_EQ(main.layers.size(), 5u);  // label + four instances
    EXPECT_EQ(OnlyPlacement(*main.layers[1]).GetElement(), shape_);
    const CPlacement& scripted = OnlyPlacement(*main.layers[2]);
    EXPECT_EQ(scripted.GetElement(), clip);
    EXPECT_EQ(scripted.clipActions->actionKind, CActionElement::kClipEvent);
    EXPECT_EQ(scripted.clipActions->sourceText, "onClipEvent(load){ trace(1); }");
    const CPlacement& go = OnlyPlacement(*main.layers[3]);
    EXPECT_EQ(go.GetElement(), b);
    EXPECT_EQ(go.instanceName, "go");
    EXPECT_EQ(go.clipActions->actionKind, CActionElement::kButton);
    // Navigation is rewritten in instance scripts as well as in scene scripts. With no scene after
    // this one, nextScene() gives the frame after its last: 10 + 1.
    EXPECT_EQ(go.clipActions->sourceText, "on(release){ gotoAndPlay(11); }");
    const CPlacement& wrapped = OnlyPlacement(*main.layers[4]);
    auto* wrapper = dynamic_cast<CMovieClipElement*>(wrapped.GetElement());
    ASSERT_TRUE(wrapper);
    EXPECT_NE(wrapper, static_cast<CElement*>(shape_));
    EXPECT_TRUE(InLibrary(wrapper));
    EXPECT_EQ(wrapper->timeline->layers[0]->keyFrames[0]->placements[0]->GetElement(), shape_);
    // The name, position and colour change belong to the wrapper's placement, and the bare shape
    // sits inside the wrapper.
    EXPECT_EQ(wrapped.instanceName, "named");
    EXPECT_EQ(wrapped.GetFrame(0)->matrix.translateX, 100);
    EXPECT_EQ(wrapped.GetFrame(0)->cxform.redAdd, 50);
    EXPECT_EQ(LastKey(*main.layers[4]).length, 10);
}

TEST_F(ConversionTest, AMaskMasksTheInstancesBelowItInItsSceneOnly) {
    Place(Scene(), shape_);
    Place(Scene(), shape_);
    // Placed last, so it is the topmost instance and becomes layer 0. The two below it carry its
    // number in masked, and the next scene's layer stays at 0 because masking ends with the scene.
    Place(Scene(), shape_).mask = 1;
    Scene().name.clear();
    CScene& next = AddScene("");
    next.totalFrames = 5;
    Place(next, shape_);
    CTimeline& main = Convert();
    ASSERT_EQ(main.layers.size(), 4u);
    EXPECT_EQ(main.layers[0]->mask, 1);
    EXPECT_EQ(main.layers[0]->masked, 0);
    EXPECT_EQ(main.layers[1]->masked, 1);
    EXPECT_EQ(main.layers[2]->masked, 1);
    EXPECT_EQ(main.layers[3]->mask, 0);
    EXPECT_EQ(main.layers[3]->masked, 0);
}

TEST_F(ConversionTest, AnEffectTimelineIsShownByAClipForItsLengthOrTheWholeSceneWhenLooping) {
    Scene().totalFrames = 50;
    Scene().name.clear();
    // Builds a timeline with one layer of the given length, enough to tell how long its clip is
    // shown.
    auto effectTimeline = [] (int frames) {
        auto timeline = std::make_unique<CTimeline>();
        timeline->AddLayer(std::make_unique<CLayer>("", frames));
        return timeline;
    };
    CInstance& once = Place(Scene(), shape_, "", 30, 40);
    once.builtTimeline = effectTimeline(30);
    SetInt(once.commonParameters.Get(), "Common.Loop", 0);
    // Common.Loop is left alone here and the instance is shown for all 50 frames, although its
    // timeline has 30. With the parameter at 0 the length is the smaller of timeline and scene: 30
    // of 50 for the first instance, 50 of 80 for the last.
    CInstance& looping = Place(Scene(), shape_);
    looping.builtTimeline = effectTimeline(30);
    looping.actionScript = "onClipEvent(load){}";
    CInstance& longer = Place(Scene(), shape_);
    longer.builtTimeline = effectTimeline(80);
    SetInt(longer.commonParameters.Get(), "Common.Loop", 0);
    CTimeline& main = Convert();
    ASSERT_EQ(main.layers.size(), 3u);
    // Top first: longer, looping, once.
    EXPECT_EQ(LastKey(*main.layers[0]).length, 50);
    EXPECT_EQ(LastKey(*main.layers[1]).length, 50);
    EXPECT_EQ(LastKey(*main.layers[2]).length, 30);
    const CPlacement& shown = OnlyPlacement(*main.layers[2]);
    auto* clip = dynamic_cast<CMovieClipElement*>(shown.GetElement());
    ASSERT_TRUE(clip);
    // The clip shows the instance's own timeline object, not a copy, and the timeline's owner
    // points to the clip meanwhile. That is why CleanUp() has to detach it again.
    EXPECT_EQ(clip->timeline.get(), once.builtTimeline.get());
    EXPECT_EQ(once.builtTimeline->owner, clip);
    EXPECT_EQ(shown.GetFrame(0)->matrix.translateX, 30);
    EXPECT_EQ(OnlyPlacement(*main.layers[1]).clipActions->actionKind, CActionElement::kClipEvent);

    // The run gives the timelines back to their instances.
    CLibrary* previous = nullptr;
    run_->CleanUp();
    EXPECT_EQ(CSerializeContext::Instance()->exportTimeline, nullptr);
    (void)previous;
    ASSERT_TRUE(once.builtTimeline);
    EXPECT_EQ(once.builtTimeline->owner, nullptr);
    EXPECT_EQ(once.builtTimeline->layers.size(), 1u);
}

TEST_F(ConversionTest, TheRunInstallsItsLibraryAndPutsThePreviousOneBack) {
    // The context is shared by the whole program, so the pointer is noted before the run replaces
    // it and compared once the run is gone.
    CLibrary* before = CSerializeContext::Instance()->currentLibrary;
    Place(Scene(), shape_);
    CTimeline& main = Convert();
    EXPECT_EQ(CSerializeContext::Instance()->currentLibrary, run_->GetExportLibrary());
    EXPECT_EQ(CSerializeContext::Instance()->exportTimeline, &main);
    EXPECT_TRUE(InLibrary(shape_));
    // A font that a text asks for while the movie is built goes with the
    // library (the sanitizer build sees a leak or a double delete).
    EXPECT_TRUE(run_->GetExportLibrary()->FindOrCreateFont("Made Up", false, false));
    run_.reset();
    EXPECT_EQ(CSerializeContext::Instance()->currentLibrary, before);
    EXPECT_EQ(CSerializeContext::Instance()->exportTimeline, nullptr);
    // The document's elements survive the run.
    EXPECT_EQ(shape_->name, "box");
}

TEST_F(ConversionTest, AFileThatCannotBeWrittenFailsTheBuildWithTheSystemsReason) {
    Place(Scene(), shape_);
    Convert();
    // The target folder does not exist, so the file cannot be created. The last check of this test
    // shows that the build does not create the folder either.
    EXPECT_FALSE(run_->BuildFile(PathOf("missing/movie.swf"), true));
    ASSERT_EQ(sink_.messages.size(), 1u);
    // Only a preview's failure speaks of a preview file.
    EXPECT_EQ(sink_.messages[0].rfind("Failed to create movie file: ", 0), 0u) << sink_.messages[0];
    // The system's wording varies, so the test only asks that some text follows the prefix.
    EXPECT_GT(sink_.messages[0].size(), std::string("Failed to create movie file: ").size());
    run_->SetPreview(true);
    EXPECT_FALSE(run_->BuildFile(PathOf("missing/preview.swf"), true));
    ASSERT_EQ(sink_.messages.size(), 2u);
    EXPECT_EQ(sink_.messages[1].rfind("Failed to create preview file: ", 0), 0u) << sink_.messages[1];
    // The builder's flag was lent and taken back before each builder went.
    const auto events = dialog_.Events();
    // One event for each of the two failed builds. The checks after it show that a failure still
    // brings the progress to 100, disables cancelling and leaves no CreateMovie entry registered.
    EXPECT_EQ(std::count(events.begin(), events.end(), "cancel on"), 2);
    EXPECT_EQ(events.back(), "100");
    EXPECT_FALSE(dialog_.IsCancelEnabled());
    EXPECT_FALSE(CSignalRegistry::Instance()->Find("CreateMovie"));
    EXPECT_FALSE(fs::exists(PathOf("missing")));
}

TEST_F(ConversionTest, ALoopedMovieSoundLastsItsLengthTimesTheLoopCount) {
    auto sound = std::make_unique<CSoundElement>();
    // The extra 0.01 seconds is about an eighth of a frame. It keeps floating-point error from
    // giving 4 frames and, as the expected 5 shows, must not be rounded up to 6.
    sound->duration = 5.0 / 12.0 + 0.01;  // 5 frames at 12 per second
    CSoundElement* tune = Keep(std::move(sound), "tune");
    Scene().totalFrames = 4;
    CScene& second = AddScene("Two");
    second.totalFrames = 40;
    // The first scene has 4 frames and the second 40, so a sound in "Two" starts at 4. Scene names
    // match in any letter case, and an unknown name means the movie's start. Twenty loops would
    // need 100 frames, so they are cut to 44 - 4 = 40, or to 44 from the start.
    struct Case {
        bool loops;
        int count;
        const char* startScene;
        int start;
        int length;
    } cases[] = {
        {false, 1, "Scene 1", 0, 5},
        {true, 3, "Scene 1", 0, 15},
        {true, 5, "two", 4, 25},
        {true, 20, "Two", 4, 40},  // cut to the frames left
        {true, 20, "nowhere", 0, 44},
    };
    for (const Case& c : cases) {
        movie_->movieSound = std::make_unique<CMovieSound>();
        movie_->movieSound->soundInfo->sound = tune;
        movie_->movieSound->soundInfo->hasLoops = c.loops;
        movie_->movieSound->soundInfo->loopCount = c.count;
        movie_->movieSound->startScene = c.startScene;
        CTimeline& main = Convert();
        const CLayer& layer = *main.layers[0];
        const CKeyFrame& key = LastKey(layer);
        EXPECT_EQ(key.start, c.start) << c.count << " " << c.startScene;
        EXPECT_EQ(key.length, c.length) << c.count << " " << c.startScene;
        ASSERT_TRUE(key.sound);
        EXPECT_EQ(key.sound->sound, tune);
        // The key frame has sound settings of its own that refer to the same sound element, so the
        // export does not share the movie's settings object.
        EXPECT_NE(key.sound.get(), movie_->movieSound->soundInfo.get());
        // The run goes before the next round replaces the movie sound it was made from.
        run_.reset();
    }
    // A movie sound without a sound element adds no layer.
    movie_->movieSound->soundInfo->sound = nullptr;
    // Without names there are no label layers, so a layer wrongly added for the missing sound
    // would show in the count.
    Scene().name.clear();
    second.name.clear();
    CTimeline& silent = Convert();
    ASSERT_EQ(silent.layers.size(), 1u);  // only the one that keeps the 44 frames
    EXPECT_TRUE(silent.layers[0]->IsEmpty());
    EXPECT_FALSE(silent.layers[0]->keyFrames.back()->sound && silent.layers[0]->keyFrames.back()->sound->sound);
}

TEST_F(ConversionTest, SceneSoundsStartAtTheirFrameInsideTheScene) {
    auto sound = std::make_unique<CSoundElement>();
    CSoundElement* tune = Keep(std::move(sound), "tune");
    Scene().name.clear();
    CScene& second = AddScene("");
    second.totalFrames = 10;
    // Start frames are relative to the scene. The second scene begins at 10, so a sound at 3 lands
    // on frame 13 of the main timeline.
    auto add = [&](CScene& scene, int start, int count) {
        auto s = std::make_unique<CSceneSound>();
        s->soundInfo->sound = tune;
        s->startFrame = start;
        s->frameCount = count;
        scene.sounds.push_back(std::move(s));
    };
    add(second, 3, 4);
    add(second, 0, -1);   // no length: to the scene's end
    add(second, 12, 5);   // beyond the scene: no layer
    CTimeline& main = Convert();
    ASSERT_EQ(main.layers.size(), 2u);
    const CLayer& first = *main.layers[0];
    ASSERT_EQ(first.keyFrames.size(), 2u);
    EXPECT_EQ(first.keyFrames[0]->start, 0);
    // A blank key frame fills frames 0 to 12, since a layer's key frames begin at the movie's
    // start and not at the scene's.
    EXPECT_EQ(first.keyFrames[0]->length, 13);
    // A blank key frame may still have a sound settings object, so what counts is that it refers
    // to no sound element.
    EXPECT_FALSE(first.keyFrames[0]->sound && first.keyFrames[0]->sound->sound);
    EXPECT_EQ(first.keyFrames[1]->start, 13);
    EXPECT_EQ(first.keyFrames[1]->length, 4);
    EXPECT_EQ(first.keyFrames[1]->sound->sound, tune);
    EXPECT_EQ(LastKey(*main.layers[1]).start, 10);
    EXPECT_EQ(LastKey(*main.layers[1]).length, 10);
}

TEST_F(ConversionTest, BackgroundScenesAndTheSceneBackgroundLieBelowTheScenesOwnInstances) {
    Scene().name.clear();
    auto* bk = new CBkScene();
    // The movie takes ownership here, and bk stays valid as a plain pointer for the rest of the
    // test.
    movie_->bkScenes.emplace_back(bk);
    CMovieClipElement* sky = NewClip("sky", shape_, 20);
    Place(*bk, sky, "sky");
    // The empty entry must be passed over without adding a layer.
    Scene().usedBkScenes = {bk, nullptr};
    Place(Scene(), shape_);
    Scene().background = std::make_unique<CSceneBackground>();
    Scene().background->mode = CSceneBackground::kTopLeft;
    Scene().background->SetContent(std::make_unique<CInstance>(shape_, CMatrix(), CCxform()));
    Scene().background->GetContent()->actionScript = "onClipEvent(load){ prevScene(); }";
    CTimeline& main = Convert();
    ASSERT_EQ(main.layers.size(), 3u);
    EXPECT_EQ(OnlyPlacement(*main.layers[0]).GetElement(), shape_);
    EXPECT_EQ(OnlyPlacement(*main.layers[1]).GetElement(), sky);
    // The background scene is longer than the scene's own frames.
    EXPECT_EQ(run_->GetFrameOffset(), 20);
    const CPlacement& background = OnlyPlacement(*main.layers[2]);
    // The background's content is a bare shape with a script, so it is wrapped in a clip that can
    // carry the script, as a named shape is.
    auto* wrapper = dynamic_cast<CMovieClipElement*>(background.GetElement());
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(background.clipActions->sourceText, "onClipEvent(load){ gotoAndPlay(1); }");
    // The expected position comes from the same function the stage size is given to, so this
    // checks that the export applies the background's placement mode, not the arithmetic behind
    // it.
    const CMatrix expected = Scene().background->ComputeMatrix(movie_->width, movie_->height);
    EXPECT_EQ(background.GetFrame(0)->matrix.translateX, expected.translateX);
    EXPECT_EQ(background.GetFrame(0)->matrix.translateY, expected.translateY);
}

}  // namespace

// The event blocks of the actions page, the pages' rules and the commands of
// the movie, album, scene and actions pages over a real document.
#include "Tessel/editing/commands/movie_page_commands.h"

#include <gtest/gtest.h>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/page_rules.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/document/template_info.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"

namespace {

using edit_test::EditTest;
using edit_test::SignalRecorder;

// ------------------------------------------------------------ event blocks

std::vector<std::string> Bodies(std::initializer_list<std::pair<int, std::string>> set) {
    // There is one slot for each button event name, so an index in the set must be below that
    // count. Slots that are not named stay empty strings, which the generator skips.
    std::vector<std::string> bodies(ButtonEventNames().size());
    for (const auto& [index, body] : set) bodies[static_cast<std::size_t>(index)] = body;
    return bodies;
}

// The output order comes from the position in the event list, not from the order in which bodies
// were supplied. The pairs below arrive as 3, then 1, yet the press block (1) is written before
// the rollOver block (3).
TEST(EventBlocks, BlocksFollowTheListOrderAndSkipOnlyEmptyBodies) {
    const auto& events = ButtonEventNames();
    EXPECT_EQ(GenerateEventScript(events, Bodies({})), "");
    EXPECT_EQ(GenerateEventScript(events, Bodies({{3, "b();"}, {1, "a();"}})),
              "//{{TESSEL_EVENT\r\non(press)\r\n{\r\na();\r\n}\r\n//}}TESSEL_EVENT\r\n"
              "//{{TESSEL_EVENT\r\non(rollOver)\r\n{\r\nb();\r\n}\r\n//}}TESSEL_EVENT\r\n");
    // Blanks are a body.
    EXPECT_NE(GenerateEventScript(events, Bodies({{0, "  "}})), "");
    // The third argument selects the component form. The body is wrapped in a function named after
    // the event plus "_fun", and that function is registered from inside onClipEvent(load).
    EXPECT_EQ(GenerateEventScript({"click"}, {"go();"}, true),
              "//{{TESSEL_EVENT\r\nonClipEvent(load)\r\n{\r\nfunction click_fun(){\r\ngo();\r\n}\r\n"
              "this.addEventListener(\"click\",click_fun);\r\n}\r\n//}}TESSEL_EVENT\r\n");
}

// Reading is the inverse of GenerateEventScript except where the body itself contains the closing
// marker. The first closing marker found ends the body, so "a", marker, "b" reads back as "a"
// alone.
TEST(EventBlocks, BodiesReadBackAsWrittenWithTheDocumentedCuts) {
    const auto& events = ButtonEventNames();
    const struct {
        const char* what;
        std::string script;
        std::string event;
        std::string body;
    } cases[] = {
        {"a trailing line break of the body's own", GenerateEventScript(events, Bodies({{0, "a();\r\n"}})), "release",
         "a();\r\n"},
        {"capitals and a blank before the parenthesis",
         "//{{TESSEL_EVENT\r\nON (PRESS)\r\n\r\n{\r\nx\r\n}\r\n//}}TESSEL_EVENT", "press", "x"},
        {"a body holding the end of a block is cut there",
         GenerateEventScript(events, Bodies({{0, "a\r\n}\r\n//}}TESSEL_EVENT\r\nb"}})), "release", "a"},
        {"of two blocks the first",
         GenerateEventScript(events, Bodies({{0, "one"}})) + GenerateEventScript(events, Bodies({{0, "two"}})),
         "release", "one"},
        {"no block", "on(release) { stop(); }", "release", ""},
        {"a name with pattern characters matches only itself", GenerateEventScript({"a.b"}, {"dot"}), "axb", ""},
        {"and is read as spelt", GenerateEventScript({"a.b+(c)"}, {"dot"}), "a.b+(c)", "dot"},
    };
    // The event name has to be taken literally in the search. If "a.b" were used as a pattern, its
    // dot would also match the "x" of "axb", and the plus and parentheses of "a.b+(c)" would stop
    // that name from finding its own block.
    for (const auto& c : cases) EXPECT_EQ(ExtractEventBody(c.script, c.event), c.body) << c.what;
    // "change" has an empty body, so no block is written for it, and reading it gives the same
    // empty string as an event that was never there.
    const std::string component = GenerateEventScript({"change", "click"}, {"", "go();"}, true);
    EXPECT_EQ(ExtractEventBody(component, "click", true), "go();");
    EXPECT_EQ(ExtractEventBody(component, "change", true), "");
    EXPECT_EQ(ExtractEventBody(component, "click", false), "") << "the button form does not read a component block";
}

// Events 2 and 4 have stored bodies, and loading makes 2 current, the lower of the two. The mark
// of the current event follows the text passed to Marks, while the others follow their stored
// bodies. With only blanks in the editor, 2 loses its mark and 4 keeps it, although
// GenerateEventScript does count blanks as a body.
TEST(EventBlocks, TheEventListMarksTheCurrentEventByTheEditorsTrimmedText) {
    CInstance instance(nullptr, CMatrix(), CCxform());
    instance.actionScript = GenerateEventScript(ButtonEventNames(), Bodies({{2, "x();"}, {4, "y();"}}));
    CActionEventList list;
    list.LoadInstance(&instance);
    EXPECT_EQ(list.GetCurrent(), 2);
    EXPECT_EQ(list.Marks("x();"), (std::vector<bool>{false, false, true, false, true, false, false}));
    EXPECT_EQ(list.Marks(" \r\n\t"), (std::vector<bool>{false, false, false, false, true, false, false}));
    list.ClearAll();
    EXPECT_EQ(list.Generate(), "");
    // A list that has loaded nothing has no current event to receive the text, so storing reports
    // false.
    CActionEventList none;
    EXPECT_FALSE(none.StoreCurrentBody("lost"));
}

// ------------------------------------------------------------ rules

TEST(PageRules, TheDefaultFrameRateKeepsItsPoint) {
    // Trailing zeros are dropped only after the decimal point, and the point itself stays. That is
    // why 120 becomes "120." and does not shrink to "12.".
    EXPECT_EQ(FormatDefaultFrameRate(12.0), "12.");
    EXPECT_EQ(FormatDefaultFrameRate(120.0), "120.");
    EXPECT_EQ(FormatDefaultFrameRate(0.5), "0.5");
    // The comparison is exact, so the text must carry enough digits to parse back to the same
    // double.
    EXPECT_EQ(std::strtod(FormatDefaultFrameRate(29.97).c_str(), nullptr), 29.97);
}

TEST(PageRules, TheAlbumStageIsTwoPagesWideAndAPageHigh) {
    // The figures work out as 2 * 300 + 100 = 700 for the width and 400 + 120 = 520 for the
    // height. A page width of 2000 would need more than 2880, so the minimum is held at that
    // limit.
    const CSizeRange range = MovieSizeRange(true, 300, 400);
    EXPECT_EQ(range.minWidth, 700);
    EXPECT_EQ(range.minHeight, 520);
    EXPECT_EQ(MovieSizeRange(false, 300, 400).minWidth, 1);
    EXPECT_EQ(MovieSizeRange(true, 2000, 400).minWidth, 2880);
}

TEST(PageRules, PreloadersMatchByPrefixIgnoringCase) {
    const std::vector<std::string> listed = {"Bar.zvm", "dots.zvm"};
    // The result counts from 1, and 0 means that no listed preloader is chosen. An empty name has
    // to be handled apart from the prefix match, because it is a prefix of every entry and would
    // otherwise select the first.
    EXPECT_EQ(FindPreloaderIndex(listed, ""), 0);
    EXPECT_EQ(FindPreloaderIndex(listed, "DOTS"), 2);
    EXPECT_EQ(FindPreloaderIndex(listed, "bar.zvm"), 1);
    EXPECT_EQ(FindPreloaderIndex(listed, "gone.zvm"), 0);
    EXPECT_EQ(PreloaderMoviePath("/p", "dots.zvm"), "/p/dots.swf");
    // With nothing before the extension there is no file to name, so the path is empty and not
    // "/p/.swf".
    EXPECT_EQ(PreloaderMoviePath("/p", ".zvm"), "");
    EXPECT_TRUE(ListPreloaders("/no/such/folder").empty());
}

// ------------------------------------------------------------ commands

class MoviePageCommandsTest : public EditTest {
protected:
    CSoundElement* NewSound(const std::string& name) {
        auto* sound = new CSoundElement;
        sound->name = name;
        Symbols().AddRef(sound);
        return sound;
    }
    // The raw pointer goes to a command, and after execution the movie's own movieSound holds that
    // same object. The loop count is not set here.
    static CMovieSound* NewMovieSound(CSoundElement* sound) {
        auto* movieSound = new CMovieSound;
        movieSound->soundInfo = std::make_unique<CSoundInfo>(sound);
        return movieSound;
    }
    // Counts only the steps in effect. A command that was undone but is still listed for redo does
    // not count, which the bare history size would not tell apart.
    std::size_t Steps() {
        std::size_t count = 0;
        for (const auto& command : Manager().GetHistory()) count += command->IsExecuted() ? 1 : 0;
        return count;
    }
};

TEST_F(MoviePageCommandsTest, OnlySizeAndColourRebuildTheStage) {
    const struct {
        const char* what;
        void (*change)(CMovieProperties&);
        bool fires;
    } cases[] = {
        {"frame rate", [](CMovieProperties& v) { v.frameRate = 30.0f; }, false},
        {"preloader", [](CMovieProperties& v) { v.preloader = "dots.zvm"; }, false},
        {"loop", [](CMovieProperties& v) { v.loop = true, v.loopCount = 3; }, false},
        {"width", [](CMovieProperties& v) { v.width += 10; }, true},
        {"height", [](CMovieProperties& v) { v.height += 10; }, true},
        {"colour", [](CMovieProperties& v) { v.background = 0x123456; }, true},
    };
    // Values are read afresh for each case, so exactly one entry of the table differs from the
    // document. Passing the movie's present sound keeps the sound out of the comparison.
    for (const auto& c : cases) {
        SignalRecorder fired({"ChangeMovieProperties"});
        CMovieProperties values = ReadMovieProperties();
        c.change(values);
        // Loop settings are kept in the sound's info, and this movie has no sound to hold them, so
        // that case gets its own expectation. The std::string makes the test compare text and not
        // two pointers.
        CheckUndoRedo(std::make_unique<CChangeMoviePropertiesCommand>(values, Movie().movieSound.get()),
                      c.what == std::string("loop") ? "" : "changes");
        EXPECT_EQ(!fired.Take().empty(), c.fires) << c.what;
        // Edits with an unchanged sound merge, so a step left in the history could absorb the next
        // case's command.
        Manager().Clear();
    }
}

// The pointer to the sound object decides about merging. The same pointer extends the last step,
// while a different one starts a new step that must keep the displaced sound alive for undo.
TEST_F(MoviePageCommandsTest, EditsMergeWhileTheSoundStaysAndUndoBringsTheOldSoundBack) {
    CSoundElement* first = NewSound("first");
    CSoundElement* second = NewSound("second");
    CMovieProperties values = ReadMovieProperties();
    values.startScene = Movie().scenes.front()->name;
    values.loop = true;
    values.loopCount = 4;
    CMovieSound* sound = NewMovieSound(first);
    ASSERT_TRUE(Manager().Execute(std::make_unique<CChangeMoviePropertiesCommand>(values, sound)));
    values.width = 500;
    ASSERT_TRUE(Manager().Execute(std::make_unique<CChangeMoviePropertiesCommand>(values, sound)));
    EXPECT_EQ(Steps(), 1u) << "the same sound: one step";
    const auto withFirst = Snapshot();
    ASSERT_TRUE(Manager().Execute(std::make_unique<CChangeMoviePropertiesCommand>(values, NewMovieSound(second))));
    EXPECT_EQ(Steps(), 2u) << "another sound: a new step";
    EXPECT_EQ(Movie().movieSound->soundInfo->sound, second);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Snapshot(), withFirst);
    // Comparing addresses rules out a copy: the command has to hold on to the replaced object and
    // hand it back.
    EXPECT_EQ(Movie().movieSound.get(), sound) << "the very sound object of before";
    // NewMovieSound leaves the loop count alone, so this 4 was written into the sound's info by
    // the command, from values.loopCount.
    EXPECT_EQ(Movie().movieSound->soundInfo->loopCount, 4);
    // This one undo takes back both merged edits, the sound with its loop and the width of 500.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Movie().movieSound, nullptr);
    EXPECT_EQ(Movie().width, 400);
    ASSERT_TRUE(Manager().Redo());
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(Movie().movieSound->soundInfo->sound, second);
    // "None" takes the sound away; the history keeps what it needs.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CChangeMoviePropertiesCommand>(values, nullptr)));
    EXPECT_EQ(Movie().movieSound, nullptr);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Movie().movieSound->soundInfo->sound, second);
}

TEST_F(MoviePageCommandsTest, AlbumSoundsChangingAcrossMergedStepsComeBackOnUndo) {
    ASSERT_TRUE(doc->SetTemplateParameters(CTemplateInfo::kAlbum));
    // The pointer cast gives null for any other kind of template, so this reference depends on the
    // album parameters having been set just before.
    auto& album = *dynamic_cast<CAlbumFlipInfo*>(doc->GetTemplateInfo());
    auto* original = new CSoundElement;
    album.backgroundSound.reset(original);
    const auto before = Snapshot();
    const int width = Movie().width, height = Movie().height;
    // The first step leaves the sound, the second takes it away, the next
    // bring two new ones in turn: all one step.
    ASSERT_TRUE(
        Manager().Execute(std::make_unique<CChangeAlbumPropertiesCommand>(original, width, height, 3, true, "")));
    ASSERT_TRUE(Manager().Execute(std::make_unique<CChangeAlbumPropertiesCommand>(nullptr, width, height, 1, true, "")));
    ASSERT_TRUE(Manager().Execute(
        std::make_unique<CChangeAlbumPropertiesCommand>(new CSoundElement, width, height, 1, true, "")));
    auto* last = new CSoundElement;
    ASSERT_TRUE(Manager().Execute(std::make_unique<CChangeAlbumPropertiesCommand>(last, 300, 400, 2, true, "")));
    EXPECT_EQ(Steps(), 1u);
    EXPECT_EQ(album.backgroundSound.get(), last);
    // The movie is now 300 by 400, and the album's page size matches the minimum that
    // MovieSizeRange gives for those numbers.
    EXPECT_EQ(album.GetPageWidth(), 700);
    EXPECT_EQ(album.GetPageHeight(), 520);
    // The original sound is displaced only by the second of the four merged commands. The merged
    // step therefore has to take the original over at that point, and must not confuse it with the
    // sound that came and went in between.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(album.backgroundSound.get(), original);
    EXPECT_EQ(Snapshot(), before);
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(album.backgroundSound.get(), last);
    EXPECT_EQ(Movie().width, 300);
}

TEST_F(MoviePageCommandsTest, FrameCountsMergeOnlyForTheSameScene) {
    auto added = std::make_unique<CScene>(&Movie());
    // The pointer is taken before the move, because the unique_ptr is null afterwards.
    CScene* other = added.get();
    Movie().scenes.push_back(std::move(added));
    CScene* first = Movie().scenes.front().get();
    ASSERT_TRUE(Manager().Execute(std::make_unique<CSetSceneFrameCountCommand>(first, 5)));
    ASSERT_TRUE(Manager().Execute(std::make_unique<CSetSceneFrameCountCommand>(first, 6)));
    EXPECT_EQ(Steps(), 1u);
    ASSERT_TRUE(Manager().Execute(std::make_unique<CSetSceneFrameCountCommand>(other, 7)));
    EXPECT_EQ(Steps(), 2u);
    // The first undo resets the other scene, and the second takes back 5 and 6 together. Both
    // scenes return to -1, the value they had before any command ran.
    ASSERT_TRUE(Manager().Undo());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(first->totalFrames, -1);
    EXPECT_EQ(other->totalFrames, -1);
}

TEST_F(MoviePageCommandsTest, ActionCommandsTellThePagesOnlyOnUndoAndRedo) {
    CInstance* instance = AddInstances({"a"})[0];
    std::vector<CUpdateActionRecord> records;
    CScopedSignalListener listener("UpdateAction", [&](std::intptr_t argument) {
        // The signal's argument carries the address of a record. It is copied at once, so the
        // checks below do not depend on how long the sender keeps it.
        records.push_back(*reinterpret_cast<const CUpdateActionRecord*>(argument));
    });
    CheckUndoRedo(std::make_unique<CSetInstanceActionCommand>(instance, "on(press){}", 1));
    // The command was executed once as well, so four records mean that the execution itself sent
    // none.
    ASSERT_EQ(records.size(), 4u) << "two undos and two redos";
    EXPECT_EQ(records[0].isScene, 0);
    EXPECT_EQ(records[0].object, instance);
    EXPECT_EQ(records[0].eventIndex, 1);
    records.clear();
    CScene* scene = Movie().scenes.front().get();
    ASSERT_TRUE(Manager().Execute(std::make_unique<CSetSceneActionsCommand>(scene, "in();", "out();", 0)));
    EXPECT_TRUE(records.empty());
    ASSERT_TRUE(Manager().Undo());
    ASSERT_EQ(records.size(), 1u);
    // The object field is a bare address for both kinds, and isScene tells whether it points to a
    // scene or an instance.
    EXPECT_EQ(records[0].isScene, 1);
    EXPECT_EQ(records[0].object, scene);
}

}  // namespace

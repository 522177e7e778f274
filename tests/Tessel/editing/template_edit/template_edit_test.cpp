/*
 * Tests of the sheet that edits a template, that is, a clip or a button whose texts, shapes and
 * sounds are swapped in place. CollectSheetItems walks the timeline and gathers one item per
 * element, GetTemplateItemName labels the items, and the rebuild, replace and remove functions
 * take an item or its placements. The commands these return have already been carried out, so the
 * tests check the document first and call Unexecute or Execute afterwards. CTemplateSession
 * gathers such commands, and Settle either undoes them or leaves them as one step in the history.
 * Byte snapshots of the document decide whether a state was truly restored.
 */
#include "Tessel/editing/template_edit/template_edit.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/effects/sample_text.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"

namespace {

using edit_test::EditTest;
using edit_test::SignalRecorder;
using edit_test::Translation;

// Builds the elements and timelines the tests need. The element helpers take a reference in
// Symbols() and return a raw pointer, so the tests delete nothing themselves.
class TemplateTest : public EditTest {
protected:
    // release() gives up the unique ownership before the reference is taken, otherwise the element
    // would be destroyed when the helper returns. An empty name makes the sheet show a numbered
    // "Unnamed Text".
    CTextElement* Text(const std::u16string& text, std::uint32_t color = 0x0000FF, const std::string& name = {}) {
        auto element = MakeSampleText(text, CTextFormat("Arial", 400, color, 0, 0, 0, 0, "", ""));
        element->name = name;
        CRichTextElement* raw = element.release();
        Symbols().AddRef(raw);
        return raw;
    }
    CElement* Sound(const std::string& name = {}) {
        auto* sound = new CSoundElement;
        sound->name = name;
        Symbols().AssignElementId(sound);
        Symbols().AddRef(sound);
        return sound;
    }
    CMovieClipElement* Clip() {
        auto* clip = new CMovieClipElement;
        Symbols().AssignElementId(clip);
        Symbols().AddRef(clip);
        return clip;
    }
    CButtonElement* Button() {
        auto* button = new CButtonElement;
        Symbols().AssignElementId(button);
        Symbols().AddRef(button);
        return button;
    }
    // A layer of `keys` one-frame key frames.
    static CLayer* Layer(CTimeline* timeline, int keys) {
        // The new layer already has its first key frame, which is why the loop starts at 1: with
        // keys = 3 it adds key frames at 1 and 2. The layer's length would be the same for keys =
        // 0 and keys = 1.
        CLayer* layer = timeline->AddLayer(std::make_unique<CLayer>("Layer", 1));
        for (int i = 1; i < keys; ++i) layer->InsertKeyFrame(std::make_unique<CKeyFrame>(i, 1), i, false);
        return layer;
    }
    // The index counts key frames, not frames. The two agree in layers made by Layer(), but not
    // where a key frame spans several frames.
    static CKeyFrame& Key(CLayer* layer, int index) { return *layer->keyFrames[std::size_t(index)]; }
    static void PlaySound(CKeyFrame& key, CElement* sound) { key.sound = std::make_unique<CSoundInfo>(sound); }
    // Passes on the flag below, which decides whether positions are worded as frame numbers or as
    // button states.
    std::string Name(CTemplateItem& item, TemplateItemKind kind) const { return GetTemplateItemName(item, kind, button); }
    // Whether the template of the test is a button.
    bool button = false;
};

// A shape in two key frames and in a nested clip is one item with three
// placements and the positions of both timelines.
TEST_F(TemplateTest, CollectionJoinsPlacementsOfOneElement) {
    CShapeElement* shape = NewShape(100);
    CMovieClipElement* inner = Clip();
    CLayer* innerLayer = Layer(inner->GetTimeline(), 2);
    // Sits in the second key frame of the inner clip, so its position in its own timeline is 1.
    CPlacement* nested = Key(innerLayer, 1).AddPlacement(shape, CMatrix(), CCxform(), 0, nullptr);
    CMovieClipElement* clip = Clip();
    CLayer* layer = Layer(clip->GetTimeline(), 3);
    CPlacement* first = Key(layer, 0).AddPlacement(shape, CMatrix(), CCxform(), 0, nullptr);
    Key(layer, 1).AddPlacement(inner, CMatrix(), CCxform(), 0, nullptr);
    CPlacement* third = Key(layer, 2).AddPlacement(shape, CMatrix(), CCxform(), 0, nullptr);

    CTemplateItems items;
    CollectSheetItems(items, clip);
    ASSERT_EQ(items.shapes.size(), 1u);
    EXPECT_TRUE(items.texts.empty());
    // The order is that of the walk: the nested clip is entered where it is placed, so its
    // placement comes between the two of the outer timeline.
    EXPECT_EQ(GetTemplatePlacements(*items.shapes[0]), (std::vector<CPlacement*>{first, nested, third}));
    // Positions count from 0. The outer placements give 0 and 2; 1 is the nested key frame's index
    // and also that of the outer key frame holding the inner clip. The label below shows them
    // counted from 1.
    EXPECT_EQ(GetTemplatePositions(*items.shapes[0]), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(Name(*items.shapes[0], TemplateItemKind::kShape), "Unnamed Shape 1 (Frames 1, 2, 3)");
    // Neither a shape nor a clip without content is a template.
    }

// A clip that places itself is walked once.
TEST_F(TemplateTest, SelfPlacingClipEndsTheWalk) {
    CMovieClipElement* clip = Clip();
    CLayer* layer = Layer(clip->GetTimeline(), 1);
    // The clip's placement of itself comes before the shape, so the walk must turn back there and
    // still go on to the shape. Without a guard against repeats the collection would not return.
    Key(layer, 0).AddPlacement(clip, CMatrix(), CCxform(), 0, nullptr);
    Key(layer, 0).AddPlacement(NewShape(10), CMatrix(), CCxform(), 0, nullptr);
    CTemplateItems items;
    CollectSheetItems(items, clip);
    EXPECT_EQ(items.shapes.size(), 1u);
}

// A number is given when a name is first asked for, not when the item is collected, so the order
// of the calls to Name is part of the test.
TEST_F(TemplateTest, DisplayNamesNumberInTheOrderShown) {
    struct Case {
        const char* what;
        std::string expected;
    };
    CMovieClipElement* clip = Clip();
    CLayer* layer = Layer(clip->GetTimeline(), 3);
    Key(layer, 0).AddPlacement(Text(u"a"), CMatrix(), CCxform(), 0, nullptr);
    Key(layer, 2).AddPlacement(Text(u"b"), CMatrix(), CCxform(), 0, nullptr);
    Key(layer, 0).AddPlacement(NewShape(10), CMatrix(), CCxform(), 0, nullptr);
    PlaySound(Key(layer, 1), Sound());
    CTemplateItems items;
    CollectSheetItems(items, clip);
    ASSERT_EQ(items.texts.size(), 2u);
    // Text page first, then the shape page: one counter for both; sounds
    // count on their own. A second call keeps the number.
    const Case cases[] = {
        {"text 1", "Unnamed Text 1 (Frames 1)"},   {"text 2", "Unnamed Text 2 (Frames 3)"},
        {"shape", "Unnamed Shape 3 (Frames 1)"},   {"sound", "Unnamed Sound 1 (Frames 2)"},
        {"text 1 again", "Unnamed Text 1 (Frames 1)"},
    };
    // A braced list is evaluated from left to right, so the texts take 1 and 2 and the shape takes
    // 3. Reordering these entries would change the numbers; they must also stay in step with the
    // cases above.
    const std::string got[] = {Name(*items.texts[0], TemplateItemKind::kText), Name(*items.texts[1], TemplateItemKind::kText),
                               Name(*items.shapes[0], TemplateItemKind::kShape), Name(*items.sounds[0], TemplateItemKind::kSound),
                               Name(*items.texts[0], TemplateItemKind::kText)};
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(got[i], cases[i].expected) << cases[i].what;
    // Each sheet starts at 1 again.
    CTemplateItems again;
    CollectSheetItems(again, clip);
    // The texts of this second collection have not been asked for their names, so the shape is the
    // first to draw from the new counter and gets 1 instead of 3.
    EXPECT_EQ(Name(*again.shapes[0], TemplateItemKind::kShape), "Unnamed Shape 1 (Frames 1)");
}

TEST_F(TemplateTest, ButtonItemsNameTheirStates) {
    // Must come before the local pointer of the same name is declared, since that hides the
    // fixture's flag from then on.
    button = true;
    CButtonElement* button = Button();
    // A new button brings a first layer with its state key frames, so the test fills them by
    // index: 0 is Up, 1 is Over and 2 is Down.
    CLayer* states = button->timeline->layers[0].get();
    // The blanks around the name are left out of the label, which is expected as "Logo".
    CTextElement* logo = Text(u"Logo", 0, "  Logo ");
    Key(states, 0).AddPlacement(logo, CMatrix(), CCxform(), 0, nullptr);
    Key(states, 1).AddPlacement(logo, CMatrix(), CCxform(), 0, nullptr);
    CElement* click = Sound("Click");
    PlaySound(Key(states, 2), click);
    // A fifth key frame is no state and is not listed.
    states->InsertKeyFrame(std::make_unique<CKeyFrame>(4, 1), 4, false);
    Key(states, 4).AddPlacement(logo, CMatrix(), CCxform(), 0, nullptr);
    CTemplateItems items;
    CollectSheetItems(items, button);
    ASSERT_EQ(items.texts.size(), 1u);
    EXPECT_EQ(Name(*items.texts[0], TemplateItemKind::kText), "Logo (Up, Over)");
    ASSERT_EQ(items.sounds.size(), 1u);
    EXPECT_EQ(Name(*items.sounds[0], TemplateItemKind::kSound), "Click (Down)");
}

// The template's edits are undone when the sheet closes: Cancel leaves the
// saved bytes and the history as they were; OK adds one type-504 step
// whose undo and redo give back the saved bytes.
TEST_F(TemplateTest, SettlingMakesOneStepOrNone) {
    CMovieClipElement* clip = Clip();
    CLayer* layer = Layer(clip->GetTimeline(), 2);
    CTextElement* text = Text(u"Old");
    Key(layer, 0).AddPlacement(text, Translation(100, 100), CCxform(), 0, nullptr);
    CElement* sound = Sound("Beep");
    PlaySound(Key(layer, 1), sound);
    AddInstance(clip, 0);
    // Undoing the text command rebuilds the scene, so the scene is refreshed before the bytes to
    // compare with are taken.
    RefreshCurrentScene(false);
    const edit_test::Streams saved = Snapshot();

    // Makes one text edit and one sound edit and hands both commands to the session. The items are
    // collected anew on each call, because the sessions before have put the old elements back. A
    // failed ASSERT in here leaves only the lambda, not the test.
    const auto edit = [&](CTemplateSession& session) {
        CTemplateItems items;
    CollectSheetItems(items, clip);
        TemplateTextFields fields = ReadTemplateTextFields(*text);
        fields.text = "New";
        ASSERT_TRUE(session.Add(CTemplateSession::kText, RebuildTemplateText(GetTemplatePlacements(*items.texts[0]), *text, fields)));
        ASSERT_TRUE(session.Add(CTemplateSession::kSound, RemoveTemplateSound(*items.sounds[0])));
        // The edits show in the document at once, before the session is settled.
        EXPECT_NE(Snapshot(), saved);
    };
    {
        CTemplateSession session;
        edit(session);
        // Cancelling undoes both commands and returns false, as no step was made.
        EXPECT_FALSE(session.Settle(false));
        EXPECT_EQ(Snapshot(), saved);
        EXPECT_FALSE(Manager().CanUndo());
    }
    {
        CTemplateSession session;
        // Accepting a session that holds no edits also returns false and adds no empty step.
        EXPECT_FALSE(session.Settle(true));
        EXPECT_FALSE(Manager().CanUndo());
    }
    CTemplateSession session;
    edit(session);
    const edit_test::Streams after = Snapshot();
    ASSERT_TRUE(session.Settle(true));
    // Accepting changes nothing more in the document; it only records what was already done.
    EXPECT_EQ(Snapshot(), after);
    ASSERT_TRUE(Manager().CanUndo());
    // One undo empties the history, which shows that the text and the sound edit form a single
    // step. The second round checks that a redone step can be undone again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Manager().Undo());
        EXPECT_EQ(Snapshot(), saved);
        EXPECT_FALSE(Manager().CanUndo());
        ASSERT_TRUE(Manager().Redo());
        EXPECT_EQ(Snapshot(), after);
    }
}

// The rebuilt text shows the new string wherever the template placed the
// old one, moved by the offsets.
TEST_F(TemplateTest, TextRebuildMovesEveryPlacementByTheOffsets) {
    CMovieClipElement* clip = Clip();
    CLayer* layer = Layer(clip->GetTimeline(), 2);
    CTextElement* text = Text(u"Hello", 0x123456);
    CPlacement* a = Key(layer, 0).AddPlacement(text, Translation(100, 100), CCxform(), 0, nullptr);
    CPlacement* b = Key(layer, 1).AddPlacement(text, Translation(0, 500), CCxform(), 0, nullptr);
    AddInstance(clip, 0);

    const TemplateTextFields read = ReadTemplateTextFields(*text);
    EXPECT_EQ(read.text, "Hello");
    EXPECT_EQ(read.face, "Arial");
    EXPECT_EQ(read.size, 20);
    EXPECT_EQ(read.color, 0x123456u);
    TemplateTextFields fields = read;
    fields.text = "Bye";
    fields.offsetX = 3;
    fields.offsetY = -2;
    // The recorder is made before the rebuild so that it also hears the signals of the first
    // execution.
    SignalRecorder signals({"ModifyCurrentScene2"});
    std::unique_ptr<CRefreshSceneCompositeCommand> command = RebuildTemplateText({a, b}, *text, fields);
    ASSERT_TRUE(command);
    CElement* made = a->GetElement();
    // The rebuild makes a new element instead of changing the old one, and both placements share
    // it. The old text stays intact for the undo.
    ASSERT_NE(made, text);
    EXPECT_EQ(b->GetElement(), made);
    EXPECT_EQ(ReadTemplateTextFields(*static_cast<CTextElement*>(made)).text, "Bye");
    // Each offset step moves a placement by 20 units: 100 + 3 * 20 = 160 and 100 - 2 * 20 = 60.
    // The second placement goes from 500 to 460.
    EXPECT_EQ(a->GetFrame(0)->matrix.translateX, 160);
    EXPECT_EQ(a->GetFrame(0)->matrix.translateY, 60);
    EXPECT_EQ(b->GetFrame(0)->matrix.translateY, 460);
    // Take also empties the record, so the checks below count only the signals of the undo and of
    // the redo.
    EXPECT_FALSE(signals.Take().empty());

    // The composite's undo and redo each rebuild the scene once.
    ASSERT_TRUE(command->Unexecute());
    EXPECT_EQ(signals.Take(), (std::vector<std::string>{"ModifyCurrentScene2"}));
    EXPECT_EQ(a->GetElement(), text);
    EXPECT_EQ(a->GetFrame(0)->matrix.translateX, 100);
    ASSERT_TRUE(command->Execute());
    EXPECT_EQ(signals.Take(), (std::vector<std::string>{"ModifyCurrentScene2"}));
    // Redo puts back the very element made the first time, not another copy.
    EXPECT_EQ(a->GetElement(), made);
    // Leaves the placements on the old text before the command is destroyed at the end of the
    // test.
    ASSERT_TRUE(command->Unexecute());
}

// The lowest channel decides, not the overall brightness: 0xFFFAF5 has a smallest byte of 0xF5 and
// counts as light, while 0xFFFFF4 fails with 0xF4 although its bytes add up to more (754 against
// 750).
TEST_F(TemplateTest, LightTextsArePreviewedOnGrey) {
    const struct {
        std::uint32_t color;
        bool light;
    } cases[] = {{0xFFFFFF, true}, {0xFFFAF5, true}, {0xFFFFF4, false}, {0x000000, false}};
    for (const auto& c : cases) EXPECT_EQ(IsLightTextColor(c.color), c.light) << std::hex << c.color;
}

TEST_F(TemplateTest, SoundReplacementAndRemoval) {
    button = true;
    CButtonElement* button = Button();
    CLayer* states = button->timeline->layers[0].get();
    CElement* click = Sound("Click");
    PlaySound(Key(states, 0), click);
    PlaySound(Key(states, 2), click);
    AddInstance(button, 0);
    CTemplateItems items;
    CollectSheetItems(items, button);
    ASSERT_EQ(items.sounds.size(), 1u);
    const edit_test::Streams saved = Snapshot();

    // Made after the snapshot, yet the bytes must match at the end, so a sound that nothing plays
    // must not show in them.
    CElement* ding = Sound("Ding");
    std::unique_ptr<CCompositeCommand> replace = ReplaceTemplateSound(*items.sounds[0], ding);
    ASSERT_TRUE(replace);
    // The item was collected while it stood for Click. After the refresh it stands for Ding, and
    // the same item can be passed to the removal.
    RefreshTemplateItems(items);
    EXPECT_EQ(Name(*items.sounds[0], TemplateItemKind::kSound), "Ding (Up, Down)");
    EXPECT_EQ(Key(states, 2).sound->sound, ding);

    std::unique_ptr<CCompositeCommand> remove = RemoveTemplateSound(*items.sounds[0]);
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->GetChildren().front()->GetType(), 119);
    // Removal keeps the key frame's sound info and empties it: no element, and kNoSound as its
    // use. Undo has to restore both.
    EXPECT_EQ(Key(states, 0).sound->sound, nullptr);
    EXPECT_EQ(Key(states, 0).sound->useSound, CSoundInfo::kNoSound);
    ASSERT_TRUE(remove->Unexecute());
    EXPECT_EQ(Key(states, 0).sound->sound, ding);
    EXPECT_EQ(Key(states, 0).sound->useSound, CSoundInfo::kEventSound);
    // The commands are undone in reverse order, because undoing the removal brings back Ding,
    // which is the state the replacement left.
    ASSERT_TRUE(replace->Unexecute());
    EXPECT_EQ(Snapshot(), saved);
}

// The removal clears exactly the key frames listed, also one spanning
// several frames.
TEST_F(TemplateTest, SoundRemovalFindsLongKeyFrames) {
    CMovieClipElement* clip = Clip();
    CLayer* layer = clip->GetTimeline()->AddLayer(std::make_unique<CLayer>("L", 10));
    // The second key frame starts at frame 10 and lasts 5 frames, after a first one of 10 frames.
    layer->InsertKeyFrame(std::make_unique<CKeyFrame>(10, 5), 10, false);
    CElement* beep = Sound("Beep");
    PlaySound(Key(layer, 1), beep);
    CTemplateItems items;
    CollectSheetItems(items, clip);
    ASSERT_EQ(items.sounds.size(), 1u);
    // The label gives the place of the key frame in the layer, 1 + 1 = 2, not the frame at which
    // it starts.
    EXPECT_EQ(Name(*items.sounds[0], TemplateItemKind::kSound), "Beep (Frames 2)");
    std::unique_ptr<CCompositeCommand> remove = RemoveTemplateSound(*items.sounds[0]);
    ASSERT_TRUE(remove);
    EXPECT_EQ(Key(layer, 1).sound->sound, nullptr);
    // The first key frame never had a sound; it may have no sound info at all or an empty one.
    EXPECT_TRUE(!Key(layer, 0).sound || !Key(layer, 0).sound->sound);
    ASSERT_TRUE(remove->Unexecute());
    EXPECT_EQ(Key(layer, 1).sound->sound, beep);
}

// A shape replaced in three placements in one step; a file that is not a
// shape library file changes nothing.
TEST_F(TemplateTest, ShapeReplacementAndBadFiles) {
    CShapeElement* shape = NewShape(100);
    CMovieClipElement* clip = Clip();
    CLayer* layer = Layer(clip->GetTimeline(), 3);
    for (int i = 0; i < 3; ++i) Key(layer, i).AddPlacement(shape, CMatrix(), CCxform(), 0, nullptr);
    AddInstance(clip, 0);
    RefreshCurrentScene(false);
    CTemplateItems items;
    CollectSheetItems(items, clip);
    const edit_test::Streams saved = Snapshot();
    CShapeElement* other = NewShape(50, 50, false);
    other->name = "Star";
    std::unique_ptr<CRefreshSceneCompositeCommand> replace = ReplaceTemplateShape(*items.shapes[0], other);
    ASSERT_TRUE(replace);
    // The item still leads to the same three placements after the replacement; only the element
    // they show has changed.
    for (CPlacement* p : GetTemplatePlacements(*items.shapes[0])) EXPECT_EQ(p->GetElement(), other);
    RefreshTemplateItems(items);
    EXPECT_EQ(Name(*items.shapes[0], TemplateItemKind::kShape), "Star (Frames 1, 2, 3)");
    ASSERT_TRUE(replace->Unexecute());
    EXPECT_EQ(Snapshot(), saved);

    const std::filesystem::path text = Folder() / "shape.txt";
    const std::filesystem::path damaged = Folder() / "broken.ZVS";
    const std::filesystem::path foreign = Folder() / "foreign.zvs";
    std::ofstream(text) << "not a shape";
    std::ofstream(damaged) << "\xD0\xCF\x11\xE0 damaged";
    {
        // A compound file whose class is none of the object model's.
        ComPtr<IStorage> root;
        // The storage is opened for exclusive use, so the enclosing block must release it before
        // the loader tries to open the file.
        ASSERT_EQ(StgCreateDocfile(foreign, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
        const CLSID stranger = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
        ASSERT_EQ(root->SetClass(stranger), S_OK);
        ASSERT_EQ(root->Commit(0), S_OK);
    }
    // The last path is never created, so a file that cannot be opened is covered along with those
    // of the wrong content.
    for (const auto& path : {text, damaged, foreign, Folder() / "missing.zvs"}) {
        std::vector<std::unique_ptr<CElement>> created;
        // A refused file gives null and leaves the list empty, so the caller has no half-read
        // elements to dispose of.
        EXPECT_EQ(LoadTemplateShapeFile(path, created), nullptr) << path;
        EXPECT_TRUE(created.empty());
    }
    EXPECT_EQ(Snapshot(), saved);
}

// A shape library file gives a new shape named by the file name, with the
// elements the reading made; a library file of a button gives nothing.
TEST_F(TemplateTest, ShapeLibraryFilesReadIntoNewShapes) {
    CInstance shape;
    shape.element = NewShape(400, 200);
    const std::filesystem::path star = Folder() / "Star.ZVS";
    ASSERT_EQ(SaveInstanceToFile(shape, star), S_OK);
    std::vector<std::unique_ptr<CElement>> created;
    // The returned pointer is not a second owner: the element belongs to the list, as the search
    // below confirms, and is valid only as long as the list keeps it.
    CElement* loaded = LoadTemplateShapeFile(star, created);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->typeCode, ElementType::kShape);
    // The name is the file name with its extension, in the case it was written.
    EXPECT_EQ(loaded->name, "Star.ZVS");
    EXPECT_NE(loaded, shape.element);
    EXPECT_TRUE(std::any_of(created.begin(), created.end(), [&](const auto& e) { return e.get() == loaded; }));

    CInstance button;
    button.element = Button();
    const std::filesystem::path notShape = Folder() / "button.zvs";
    // Saving a button succeeds, so this is a sound library file and the refusal below is due to
    // the kind of element in it.
    ASSERT_EQ(SaveInstanceToFile(button, notShape), S_OK);
    std::vector<std::unique_ptr<CElement>> none;
    EXPECT_EQ(LoadTemplateShapeFile(notShape, none), nullptr);
    EXPECT_TRUE(none.empty());
    // The instances are locals that point at elements made by the fixture. Clearing the pointers
    // leaves their destructors no element to act on.
    shape.element = nullptr;
    button.element = nullptr;
}

}  // namespace

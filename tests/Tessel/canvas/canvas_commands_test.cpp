// The canvas commands against the saved document: guides, the Tab walk,
// Copy Effects, effect settings names, the scene background commands and
// file drops, each change one undo step back to the same saved bytes.
#include "Tessel/canvas/canvas_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Tessel/canvas/canvas_support.h"
#include "Tessel/canvas/guide_trackers.h"
#include "Tessel/canvas/path_effect_commands.h"
#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/guide_commands.h"
#include "Tessel/editing/effects/effect_windows.h"
#include "Tessel/editor/design_rules.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/effect_list.h"
#include "Tessel/model/elements/element.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "support/wave_file.h"

namespace {

using canvas_test::RecordingCanvasWindows;
using canvas_test::RecordingMessages;
using edit_test::EditTest;

// Runs the canvas commands on the scene EditTest provides and checks the document, the undo
// history and what the user would have been asked. Recording windows and a recording message sink
// take the place of the real ones: a test sets the answer in a field first, runs the command, then
// reads the record with Take, which also empties it. Many edits go through CheckUndoRedo or
// CheckUndoRedoOf, which leave the edit in place, so the checks after them see the changed
// document. The per-user data folder lies inside the test's folder while a test runs.
class CanvasCommandsTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        // The windows and the sink are members lent by address, so TearDown takes both back before
        // the fixture and its members are destroyed.
        SetCanvasWindows(&canvas);
        SetMessageSink(&messages);
        const char* data = std::getenv("TESSEL_DATA_HOME");
        // An unset variable is remembered as an empty string, which tells TearDown to unset it
        // again instead of setting it.
        m_oldData = data ? data : "";
        ::setenv("TESSEL_DATA_HOME", (Folder() / "data").c_str(), 1);
    }
    void TearDown() override {
        SetMessageSink(nullptr);
        SetCanvasWindows(nullptr);
        if (m_oldData.empty())
            ::unsetenv("TESSEL_DATA_HOME");
        else
            ::setenv("TESSEL_DATA_HOME", m_oldData.c_str(), 1);
        EditTest::TearDown();
    }
    // The cast is unchecked and relies on the current scene being a CScene; the background tests
    // need that type to reach the background member.
    CScene& Main() { return static_cast<CScene&>(Scene()); }
    CGuideLines& EditorGuides() { return GetStageEditor().GetGuides(); }
    // Names in selection order, joined by commas. A null entry shows as "?" and an empty result
    // means nothing is selected.
    std::string SelectedNames() {
        std::string out;
        for (CInstance* instance : Selected()) out += (out.empty() ? "" : ",") + (instance ? instance->name : "?");
        return out;
    }

    RecordingCanvasWindows canvas;
    RecordingMessages messages;

private:
    std::string m_oldData;
};

// ----------------------------------------------------------------- guides

TEST_F(CanvasCommandsTest, GuideCommandsKeepEditorAndSceneListsInStep) {
    // The stage editor holds guide lists of its own beside those saved in the scene. A command has
    // to change both, on undo as well, or the canvas would show guides the document does not have.
    const auto inStep = [&] {
        EXPECT_EQ(EditorGuides().horizontal, Scene().horizontalGuides);
        EXPECT_EQ(EditorGuides().vertical, Scene().verticalGuides);
    };
    // Added as 400 and then 200, yet expected as {200, 400}: the list stays sorted whatever the
    // order of adding.
    CheckUndoRedo(std::make_unique<CAddGuideCommand>(400, true));
    CheckUndoRedo(std::make_unique<CAddGuideCommand>(200, true));
    CheckUndoRedo(std::make_unique<CAddGuideCommand>(900, false));
    EXPECT_EQ(Scene().horizontalGuides, (std::vector<std::int32_t>{200, 400}));
    inStep();
    // Moving 200 to 600 carries it past 400, so the sorted list becomes {400, 600} and the moved
    // guide changes its index. Guides are therefore named by position and direction, not by index.
    CheckUndoRedo(std::make_unique<CMoveGuideCommand>(200, 600, true));
    EXPECT_EQ(Scene().horizontalGuides, (std::vector<std::int32_t>{400, 600}));
    inStep();
    CheckUndoRedo(std::make_unique<CRemoveGuideCommand>(900, false));
    EXPECT_TRUE(Scene().verticalGuides.empty());
    inStep();

    // Moved onto another guide: one guide stays; undo brings both back.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CMoveGuideCommand>(400, 600, true)));
    EXPECT_EQ(Scene().horizontalGuides, (std::vector<std::int32_t>{600}));
    inStep();
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Scene().horizontalGuides, (std::vector<std::int32_t>{400, 600}));
    inStep();
}

// Three commands without effect: adding a guide where one already is, removing one from 300 where
// there is none, and moving one to its own place. Execute must return false and leave the history
// as long as it was, or the user would meet undo steps that do nothing.
TEST_F(CanvasCommandsTest, GuideCommandsThatChangeNothingAreRefused) {
    ASSERT_TRUE(Manager().Execute(std::make_unique<CAddGuideCommand>(400, true)));
    const std::size_t history = Manager().GetHistory().size();
    EXPECT_FALSE(Manager().Execute(std::make_unique<CAddGuideCommand>(400, true)));
    EXPECT_FALSE(Manager().Execute(std::make_unique<CRemoveGuideCommand>(300, true)));
    EXPECT_FALSE(Manager().Execute(std::make_unique<CMoveGuideCommand>(400, 400, true)));
    EXPECT_EQ(Manager().GetHistory().size(), history);
    EXPECT_EQ(Scene().horizontalGuides, (std::vector<std::int32_t>{400}));
}

// The canvas of the drags: 400 x 300 pixels, the dragged line recorded.
class FakeGuideTarget : public IGuideTarget, public ITrackerWindow {
public:
    int GetClientWidth() const override { return 400; }
    int GetClientHeight() const override { return 300; }
    // Keeps the latest call. An empty position means the dragged line is hidden, which is how the
    // tests see that a drag has ended.
    void ShowGuideLine(std::optional<int> position, bool horizontal) override {
        line = position;
        lineHorizontal = horizontal;
    }
    bool CaptureMouse() override { return true; }
    void ReleaseMouse() override {}
    void OnTrackRect(int, const CPixelRect&) override {}
    std::optional<int> line;
    bool lineHorizontal = false;
};

// Feeds mouse and key events straight to the two guide trackers, without a real window, and checks
// the line shown during the drag, both guide lists and the history.
TEST_F(CanvasCommandsTest, GuideDragsCreateMoveRemoveAndCancel) {
    GetStageEditor().SetViewSize(400, 300);
    CViewState view;
    GetStageEditor().GetDefaultViewState(view, 1);
    GetStageEditor().SetViewState(&view, false);
    FakeGuideTarget target;
    // Expected positions go through the editor's own conversion, so they follow the view set
    // above. A view coordinate is 20 per pixel here: pixel 100 goes in as 2000, and ViewToStage
    // replaces it in place with the stage position.
    const auto stageY = [](int pixels) {
        std::int32_t x = 0, y = pixels * 20;
        GetStageEditor().ViewToStage(x, y);
        return y;
    };

    // From the top ruler (20 pixels thick) onto the canvas.
    CHorizontalGuideCreator creator;
    // The fake implements both interfaces, so one object serves as the tracker's window and as the
    // guide's target.
    creator.SetWindow(&target);
    creator.SetTarget(&target);
    // The creator gets its points relative to the rulers and takes off this offset to reach canvas
    // pixels: a move to y 60 shows the line at 40, and a release at 120 makes a guide at pixel
    // 100.
    creator.SetCanvasOffset(20, 20);
    ASSERT_TRUE(creator.Track(100, 10));
    creator.TrackMouseMove(kMouseLeft, 100, 60);
    EXPECT_EQ(target.line, 40);
    EXPECT_TRUE(target.lineHorizontal);
    creator.TrackButtonUp(0, 100, 120);
    EXPECT_FALSE(target.line);
    ASSERT_EQ(Scene().horizontalGuides, (std::vector<std::int32_t>{stageY(100)}));
    // Released over the ruler strip: nothing.
    creator.Track(100, 10);
    creator.TrackMouseMove(kMouseLeft, 100, 15);
    // 12 - 20 = -8, which lies above the canvas, so no second guide is made.
    creator.TrackButtonUp(0, 100, 12);
    EXPECT_EQ(Scene().horizontalGuides.size(), 1u);

    // The mover: dropped inside moves, Esc puts back, off the canvas removes.
    const std::int32_t first = Scene().horizontalGuides[0];
    // No canvas offset is set on the mover, so its points are canvas pixels already and a release
    // at 150 means pixel 150.
    CGuideMover mover;
    mover.SetWindow(&target);
    mover.SetTarget(&target);
    mover.SetGuide(first, true);
    mover.Track(50, 100);
    mover.TrackMouseMove(kMouseLeft, 50, 150);
    EXPECT_TRUE(EditorGuides().horizontal.empty());  // lifted while dragged
    mover.TrackButtonUp(0, 50, 150);
    EXPECT_EQ(Scene().horizontalGuides, (std::vector<std::int32_t>{stageY(150)}));
    EXPECT_EQ(EditorGuides().horizontal, Scene().horizontalGuides);

    // Lifting a guide is a change in the editor's list and not yet a command. Escape therefore has
    // to put the guide back there itself, and the history keeps its length.
    const std::size_t history = Manager().GetHistory().size();
    mover.SetGuide(stageY(150), true);
    mover.Track(50, 150);
    mover.TrackMouseMove(kMouseLeft, 50, 200);
    mover.TrackKeyDown(kMouseLeft, kKeyEscape);
    EXPECT_FALSE(target.line);
    EXPECT_EQ(EditorGuides().horizontal, (std::vector<std::int32_t>{stageY(150)}));
    EXPECT_EQ(Manager().GetHistory().size(), history);

    // The guide is not set again: after a cancelled drag the mover still knows which one it holds.
    mover.Track(50, 150);
    mover.TrackMouseMove(kMouseLeft, 50, 400);
    // The canvas is 300 pixels high, so its rows run from 0 to 299 and 300 is the first one
    // outside. Removing the guide this way is a command, as the undo below shows.
    mover.TrackButtonUp(0, 50, 300);  // the bottom edge is outside
    EXPECT_TRUE(Scene().horizontalGuides.empty());
    EXPECT_TRUE(EditorGuides().horizontal.empty());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Scene().horizontalGuides, (std::vector<std::int32_t>{stageY(150)}));
}

// ---------------------------------------------------------------- Tab walk

TEST_F(CanvasCommandsTest, TabWalksVisibleInstancesAndStopsWhenNoneIsVisible) {
    std::vector<CInstance*> placed = AddInstances({"a", "b", "c"});
    EXPECT_TRUE(CanSelectNextInstance());
    SelectNextInstance(true);
    EXPECT_EQ(SelectedNames(), "a");
    // With b hidden, a step forward from a lands on c, the next one wraps round to a, and a step
    // back from a wraps to c.
    placed[1]->visible = false;
    SelectNextInstance(true);
    EXPECT_EQ(SelectedNames(), "c");
    SelectNextInstance(true);
    EXPECT_EQ(SelectedNames(), "a");
    SelectNextInstance(false);
    EXPECT_EQ(SelectedNames(), "c");
    // Without a selection there is no instance to step from, and a backward walk begins with the
    // last one.
    Select({});
    SelectNextInstance(false);
    EXPECT_EQ(SelectedNames(), "c");

    for (CInstance* instance : placed) instance->visible = false;
    Select({});
    SelectNextInstance(true);  // would walk for ever without a start
    EXPECT_EQ(SelectedNames(), "");
    SelectNextInstance(false);
    EXPECT_EQ(SelectedNames(), "");
}

// ------------------------------------------------------------ Copy Effects

class CopyEffectsTest : public CanvasCommandsTest {
protected:
    // The effect is registered before the list is loaded, so that the effect list has an entry for
    // this class id.
    void SetUp() override {
        CanvasCommandsTest::SetUp();
        clsid = AddEffect(1, {"Spin", 1, 24});
        LoadEffects();
    }
    // Puts the effects on the instance back to back: with a count of 2 they cover frames 0 to 9
    // and 10 to 19. The instance is changed directly, not through a command, so the history does
    // not grow.
    CInstance* WithEffects(CInstance* instance, int count) {
        for (int i = 0; i < count; ++i) {
            auto effect = std::make_unique<CEffectInstance>(clsid);
            effect->start = i * 10;
            effect->length = 10;
            instance->effects.push_back(std::move(effect));
        }
        return instance;
    }
    GUID clsid{};
};

TEST_F(CopyEffectsTest, SourceWaitsForAnotherObjectAndCopiesOnce) {
    std::vector<CInstance*> placed = AddInstances({"a", "b", "c"});
    WithEffects(placed[0], 2);
    Select({placed[1]});
    EXPECT_FALSE(CCopyEffects::IsEnabled());  // no effects on b
    Select({placed[0]});
    ASSERT_TRUE(CCopyEffects::IsEnabled());
    // Copying takes two calls. OnCommand remembers the selected instance as the source, and
    // OnSelectSignal looks at the new selection to copy, keep waiting or give up. The test calls
    // the signal handler by hand after it changes the selection.
    CCopyEffects copy;
    copy.OnCommand();
    EXPECT_EQ(copy.GetSource(), placed[0]);
    EXPECT_EQ(canvas.Take(), std::vector<std::string>{"pressed"});
    // Selecting the source again keeps waiting.
    copy.OnSelectSignal();
    EXPECT_TRUE(copy.HasSource());

    const std::size_t history = Manager().GetHistory().size();
    // The selection is changed inside the checked edit because it is what triggers the copy. Both
    // effects arrive as one history entry.
    CheckUndoRedoOf([&] {
        Select({placed[1]});
        copy.OnSelectSignal();
    });
    // One copy uses up the source; another needs OnCommand again, with the source object selected.
    EXPECT_FALSE(copy.HasSource());
    EXPECT_EQ(Manager().GetHistory().size(), history + 1);
    EXPECT_EQ(placed[1]->effects.size(), 2u);
    EXPECT_EQ(canvas.Take(), std::vector<std::string>{"released"});

    // A click on empty stage forgets without copying.
    Select({placed[0]});
    copy.OnCommand();
    Select({});
    copy.OnSelectSignal();
    EXPECT_FALSE(copy.HasSource());
    EXPECT_TRUE(placed[2]->effects.empty());
    EXPECT_EQ(Manager().GetHistory().size(), history + 1);

    // A locked target is not given the effects.
    copy.OnCommand();
    placed[2]->locked = 1;
    Select({placed[2]});
    copy.OnSelectSignal();
    EXPECT_TRUE(placed[2]->effects.empty());
    EXPECT_FALSE(copy.HasSource());
}

// ------------------------------------------------------- effect settings

// A motion path whose effect asks for its settings: the settings confirmed
// and the effect are one undo step.
TEST_F(CopyEffectsTest, APathEffectWithItsSettingsIsOneUndoStep) {
    // Plays the settings sheet: it counts how often it is opened, and when told to confirm it
    // writes one value into the parameters it was given, as a user's edit would.
    class ConfirmingSheet : public CNoEffectWindows {
    public:
        bool ShowPropertySheet(void*, int, int, const std::string&, ITSL_Parameters* edited,
                               const std::vector<CLSID>&, int) override {
            ++sheets;
            CComBSTR name("Common.AddShadow");
            // The answer is tested first, so a cancelled sheet writes nothing. LONG{1} makes the
            // variant a VT_I4, the type shadowOf looks for.
            return answer && SUCCEEDED(edited->SetValue(name.Get(), CComVariant(LONG{1})));
        }
        int sheets = 0;
        bool answer = true;
    } sheet;
    SetEffectWindows(&sheet);
    // Returns -1 when the value cannot be read and -2 when it has another type, so neither case
    // can pass for the 1 the sheet writes, and the state before the edit can be compared whatever
    // it was.
    const auto shadowOf = [](CInstance* instance) {
        CComVariant value;
        CComBSTR name("Common.AddShadow");
        if (FAILED(instance->commonParameters->GetValue(name.Get(), value.Receive()))) return -1;
        return value.vt == VT_I4 ? static_cast<int>(value.lVal) : -2;
    };
    // The flag is set on the entry in the shared effect list, which makes inserting this effect
    // open the settings sheet first.
    for (CEffectList::Entry* entry : CEffectList::GetInstance().GetEntries())
        if (IsEqualGUID(entry->clsid, clsid)) entry->configureOnInsert = true;
    CInstance* target = AddInstances({"a"})[0];
    Select({target});
    const int shadowBefore = shadowOf(target);
    // A new object comes with its one reference: adopted, not added to.
    auto path = ComPtr<IDispatch>::Adopt(new ComObject<IDispatch>());
    CPathEffectHost host;

    ASSERT_EQ(host.ApplyPathEffect(clsid, path.Get(), 0), S_OK);
    EXPECT_EQ(sheet.sheets, 1);
    ASSERT_EQ(target->effects.size(), 1u);
    EXPECT_EQ(shadowOf(target), 1);
    // One entry stands for both the changed setting and the new effect, so the single undo below
    // has to take back both.
    EXPECT_EQ(Manager().GetHistory().size(), 1u);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_TRUE(target->effects.empty());
    EXPECT_EQ(shadowOf(target), shadowBefore);
    EXPECT_FALSE(Manager().CanUndo());

    // Cancelled settings add nothing.
    Manager().Clear();
    sheet.answer = false;
    EXPECT_EQ(host.ApplyPathEffect(clsid, path.Get(), 0), E_FAIL);
    EXPECT_TRUE(target->effects.empty());
    EXPECT_FALSE(Manager().CanUndo());
    // The sheet is a local object lent by address and has to be withdrawn before it goes out of
    // scope.
    SetEffectWindows(nullptr);
}

TEST_F(CanvasCommandsTest, EffectSettingsNamesAreCheckedTrimmed) {
    struct Row {
        const char* typed;
        int refusal;
    } rows[] = {{"", 466},        {"   ", 466},     {"a/b", 8050}, {"a\\b", 8050}, {"x:y", 8050},
                {"what?", 8050},  {"\"q\"", 8050},  {"<", 8050},   {"|", 8050},    {"*", 8050},
                {" Spin ", 0},    {"Bounce in", 0}};
    // A refusal is the string id of the message to show, and 0 means the name is accepted. Blanks
    // alone count as no name (466), a character unfit for a file name gives 8050, and blanks
    // around a good name do not matter.
    for (const Row& row : rows) EXPECT_EQ(CheckEffectSettingsName(row.typed), row.refusal) << row.typed;
    // In the per-user data folder, never beside the program.
    EXPECT_EQ(GetEffectSettingsFolder(), GetUserDataDirectory() / "Templates" / "Element");
    // Searching backwards from position 0 can match only at the start, so this tests that the path
    // begins with the test's data folder.
    EXPECT_EQ(GetEffectSettingsFolder().string().rfind((Folder() / "data").string(), 0), 0u);
    // The folder must exist by the time its path is returned: the saving test writes a file into
    // it without creating it first.
    EXPECT_TRUE(std::filesystem::is_directory(GetEffectSettingsFolder()));
}

TEST_F(CopyEffectsTest, SavingAsksForANameAndReplacesOnlyWhenAllowed) {
    std::vector<CInstance*> placed = AddInstances({"Ball"});
    WithEffects(placed[0], 1);
    Select({placed[0]});
    ASSERT_TRUE(CanSaveEffectSettings());
    // Takes the name "Spin" in advance, so that typing it leads to the question about replacing.
    std::ofstream(GetEffectSettingsFolder() / "Spin.zvd") << "old";
    messages.answer = false;
    // The answers are used in turn: a blank name is refused with 466, "a/b" with 8050, " Spin "
    // because replacing is declined, and "Spin2 " is accepted. A refusal asks again instead of
    // ending the command.
    canvas.typed = {"  ", "a/b", " Spin ", "Spin2 "};
    SaveEffectSettingsCommand();
    EXPECT_EQ(canvas.Take().front(), "ask Save Effect Settings | Input the settings name: | Ball");
    // The refused texts are recorded as typed, blanks included, although the checks work on the
    // trimmed name.
    EXPECT_EQ(canvas.refusedTexts, (std::vector<std::string>{"  ", "a/b", " Spin "}));
    const std::vector<std::string> shown = messages.Take();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], LoadStringId(466));
    EXPECT_EQ(shown[1], LoadStringId(8050));
    // The recorder puts "? " before a question, which tells it apart from a plain message. The
    // question names the trimmed "Spin", not the typed " Spin ".
    EXPECT_EQ(shown[2], "? " + FormatStringId(444, std::string("Spin")));
    // The existing file was kept; the new one went under the trimmed name
    // (or the write failed and said so).
    std::ifstream old(GetEffectSettingsFolder() / "Spin.zvd");
    std::string text;
    old >> text;
    EXPECT_EQ(text, "old");
    const bool written = std::filesystem::exists(GetEffectSettingsFolder() / "Spin2.zvd");
    EXPECT_TRUE(written || (shown.size() == 4 && shown[3] == LoadStringId(445)));
    EXPECT_FALSE(std::filesystem::exists(GetEffectSettingsFolder() / "Spin2 .zvd"));
}

TEST_F(CopyEffectsTest, ApplyingAsksOnceThenRemembersTheChoice) {
    std::vector<CInstance*> placed = AddInstances({"a"});
    WithEffects(placed[0], 1);
    Select({placed[0]});
    ASSERT_TRUE(CanApplyEffectSettings());
    // The user answers no but ticks the box. The command stops there, and the choice is still
    // remembered.
    canvas.yesNoAnswer = false;
    canvas.checkAnswer = true;
    ApplyEffectSettingsCommand();
    EXPECT_EQ(canvas.Take(), std::vector<std::string>{"yesno " + LoadStringId(446) + " | " + LoadStringId(457)});
    // The default passed is 1, so reading 0 shows that the value was really written.
    EXPECT_EQ(GetAppProfile().GetProfileInt("Tips", "Change Common Setting", 1), 0);
    // Not asked again: the dialog opens; a file that is no settings file fails.
    canvas.settingsFile = (Folder() / "bad.zvd").string();
    std::ofstream(canvas.settingsFile) << "not a compound file";
    ApplyEffectSettingsCommand();
    EXPECT_EQ(canvas.Take(), std::vector<std::string>{"choose settings"});
    EXPECT_EQ(messages.Take(), std::vector<std::string>{LoadStringId(447)});
    // A settings file that cannot be read leaves the instance with the effect it had.
    EXPECT_EQ(placed[0]->effects.size(), 1u);
    placed[0]->locked = 1;
    EXPECT_FALSE(CanApplyEffectSettings());
}

// ------------------------------------------------------------- background

TEST_F(CanvasCommandsTest, SetAsBackgroundAndUndoPutsTheInstanceBackSelected) {
    std::vector<CInstance*> placed = AddInstances({"a", "b"});
    Select({placed[0]});
    ASSERT_TRUE(CanSetAsBackground());
    EXPECT_FALSE(HasSceneBackground());
    // An empty mode is a cancelled dialog. It differs from -1, which is a confirmed dialog with
    // nothing chosen.
    canvas.backgroundMode = std::nullopt;
    SetAsBackground();  // cancelled: nothing
    // The dialog starts from -1 because there is no background whose mode it could show.
    EXPECT_EQ(canvas.initialMode, -1);
    EXPECT_EQ(Main().background, nullptr);

    canvas.backgroundMode = CSceneBackground::kTopRight;
    CheckUndoRedoOf([] { SetAsBackground(); });
    ASSERT_NE(Main().background, nullptr);
    // The background holds the same instance object, moved out of the scene's list and not copied,
    // which is why only b remains in the order.
    EXPECT_EQ(Main().background->GetContent(), placed[0]);
    EXPECT_EQ(Main().background->mode, CSceneBackground::kTopRight);
    EXPECT_EQ(Order(), "b");
    EXPECT_TRUE(HasSceneBackground());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Order(), "a,b");
    EXPECT_EQ(SelectedNames(), "a");
    // Sets the background again after the undo, as the position checks below need one.
    ASSERT_TRUE(Manager().Redo());

    // Position: the same mode adds nothing; another mode is one step.
    const std::size_t history = Manager().GetHistory().size();
    // Choosing the mode already in use must not leave an empty undo step.
    canvas.backgroundMode = CSceneBackground::kTopRight;
    PositionBackground();
    EXPECT_EQ(canvas.initialMode, CSceneBackground::kTopRight);
    EXPECT_EQ(Manager().GetHistory().size(), history);
    canvas.backgroundMode = CSceneBackground::kStretched;
    CheckUndoRedoOf([] { PositionBackground(); });
    EXPECT_EQ(Main().background->mode, CSceneBackground::kStretched);
}

TEST_F(CanvasCommandsTest, RestoreAndEmptyUndoToTheSameBackground) {
    std::vector<CInstance*> placed = AddInstances({"a", "b"});
    Select({placed[1]});
    canvas.backgroundMode = -1;  // OK without a choice
    SetAsBackground();
    ASSERT_NE(Main().background, nullptr);
    EXPECT_EQ(Main().background->mode, -1);
    // Kept to compare addresses: undo has to bring back this very object, with its instance and
    // mode, and not a newly built one.
    CSceneBackground* background = Main().background.get();

    CheckUndoRedoOf([] { RestoreBackground(); });
    EXPECT_EQ(Main().background, nullptr);
    // Before it became the background b lay above a; restoring it does not return it there but
    // puts it at the bottom.
    EXPECT_EQ(Order(), "b,a");  // back at the bottom
    EXPECT_EQ(SelectedNames(), "b");
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Main().background.get(), background);
    EXPECT_EQ(background->GetContent(), placed[1]);

    // The undo above put the background back, so emptying starts from the same state as restoring
    // did.
    CheckUndoRedoOf([] { EmptyBackground(); });
    EXPECT_EQ(Main().background, nullptr);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Main().background.get(), background);
    EXPECT_EQ(background->GetContent(), placed[1]);
    EXPECT_EQ(background->mode, -1);
}

// ------------------------------------------------------------------ drops

std::vector<std::string> g_routed;
// The routines are plain functions without access to the fixture, so they write to a global list
// that the tests clear first. They return true, as a successful import would, and the record keeps
// the drop point and the ask flag.
bool RouteImage(const std::string& p, std::int32_t x, std::int32_t y, bool ask) {
    g_routed.push_back("image " + p + " " + std::to_string(x) + "," + std::to_string(y) + (ask ? " ask" : ""));
    return true;
}
bool RouteGif(const std::string& p) { return g_routed.push_back("gif " + p), true; }
bool RouteVector(const std::string& p, std::int32_t x, std::int32_t y) {
    return g_routed.push_back("vector " + p + " " + std::to_string(x) + "," + std::to_string(y)), true;
}
// The drop point is left out of the record here, so the expected lines for shapes, libraries and
// components hold the path alone.
bool RouteShape(const std::string& p, std::int32_t, std::int32_t) { return g_routed.push_back("shape " + p), true; }
bool RouteLibrary(const std::string& p, std::int32_t, std::int32_t) { return g_routed.push_back("library " + p), true; }
bool RouteSound(const std::string& p) { return g_routed.push_back("sound " + p), true; }
bool RouteSwf(const std::string& p) { return g_routed.push_back("swf " + p), true; }
bool RouteVideo(const std::string& p, const std::string& e) { return g_routed.push_back("video " + p + " " + e), true; }
bool RouteComponent(const std::string& p, std::int32_t, std::int32_t) {
    return g_routed.push_back("component " + p), true;
}
// The order has to match the members of CDropRoutines. Several of these functions share a
// signature, such as vector, shape, library and component, so swapping two of them would still
// compile.
const CDropRoutines kRecordingRoutines{&RouteImage, &RouteGif,   &RouteVector, &RouteShape,    &RouteLibrary,
                                       &RouteSound, &RouteSwf,   &RouteVideo,  &RouteComponent};

// A row holds the dropped files, the routines expected to run and the window requests expected.
// Extensions match in either case while the path is passed on unchanged, and files of an unknown
// extension or none are passed over.
TEST_F(CanvasCommandsTest, DropsGoByExtensionInOrder) {
    struct Row {
        std::vector<std::string> files;
        std::vector<std::string> routed;
        std::vector<std::string> windows;
    } rows[] = {
        {{"/d/a.PNG", "/d/b.gif", "/d/c.Svg"}, {"image /d/a.PNG 30,40 ask", "gif /d/b.gif", "vector /d/c.Svg 30,40"}, {}},
        {{"/d/s.ZVS", "/d/b.zvb", "/d/m.zvm", "/d/w.wav", "/d/x.swf"},
         {"shape /d/s.ZVS", "library /d/b.zvb", "library /d/m.zvm", "sound /d/w.wav", "swf /d/x.swf"}, {}},
        {{"/d/v.FLV", "/d/c.xml", "/d/readme.txt", "/d/noext"}, {"video /d/v.FLV .FLV", "component /d/c.xml"}, {}},
        // A document first opens here; later ones start the program.
        {{"/d/one.zva", "/d/two.ZVA"}, {}, {"open /d/one.zva", "start [/d/two.ZVA]"}},
        {{"/d/pic.jpg", "/d/doc with space.zva"}, {"image /d/pic.jpg 30,40 ask"}, {"start [/d/doc with space.zva]"}},
    };
    for (const Row& row : rows) {
        // The global list has to be cleared by hand for each row, while Take empties the window
        // record by itself.
        g_routed.clear();
        DropFiles(row.files, 30, 40, kRecordingRoutines);
        EXPECT_EQ(g_routed, row.routed) << row.files.front();
        EXPECT_EQ(canvas.Take(), row.windows) << row.files.front();
    }
    // Files of an unknown kind are skipped silently, without a message.
    EXPECT_TRUE(messages.Take().empty());
}

TEST_F(CanvasCommandsTest, DropsWithoutACurrentSceneSayItOncePerFile) {
    Movie().SetCurrentScene(nullptr, false);
    g_routed.clear();
    DropFiles({"/d/a.png", "/d/b.mp3", "/d/c.txt", "/d/d.zva"}, 0, 0, kRecordingRoutines);
    EXPECT_TRUE(g_routed.empty());
    // The picture and the sound need a scene and give one message each. The text file gives none,
    // being of no known kind, and the document still goes to a new start of the program because it
    // is not first in the list.
    EXPECT_EQ(messages.Take(), (std::vector<std::string>{LoadStringId(443), LoadStringId(443)}));
    EXPECT_EQ(canvas.Take(), std::vector<std::string>{"start [/d/d.zva]"});
}

// A 2 x 2 24-bit picture.
void WriteBitmap(const std::filesystem::path& path) {
    const unsigned char file[] = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,
        0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // info header
        0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0};
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // caller reads it. sizeof gives the size of the whole array here, as it is not a pointer.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file), sizeof file);
}

TEST_F(CanvasCommandsTest, ADroppedImageIsOneUndoStep) {
    AddInstances({"a"});
    const auto picture = Folder() / "dot.BMP";
    WriteBitmap(picture);
    const std::size_t before = Scene().instances.size();
    // No routines are passed, so the drop runs the document's own import and not the recording
    // ones.
    CheckUndoRedoOf([&] { DropFiles({picture.string()}, 100, 100); });
    EXPECT_EQ(Scene().instances.size(), before + 1);
    // The import question comes through the windows EditTest provides, not through the canvas
    // windows.
    EXPECT_EQ(windows.Take().front(), "AskImportImage");
}

}  // namespace

namespace {

// The document's own routines behind a drop: a sound joins the scene's
// sounds and a library file of no known kind adds nothing; each insertion
// undoes to the same saved bytes.
TEST_F(CanvasCommandsTest, DroppedSoundsAndBrokenFilesGoThroughTheDocumentsRoutines) {
    const auto sound = Folder() / "Tone.WAV";
    const std::vector<std::uint8_t> wave = test_support::MakePcmWave(std::vector<std::int16_t>(2205, 1000), 22050);
    std::ofstream(sound, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()),
                                                 static_cast<std::streamsize>(wave.size()));
    const std::size_t sounds = Scene().sounds.size();
    // The upper-case extension still leads to the sound import, and the sound must go into the
    // scene's sound list as one undoable edit.
    CheckUndoRedoOf([&] { DropFiles({sound.string()}, 10, 10); });
    EXPECT_EQ(Scene().sounds.size(), sounds + 1);

    // The extension is a known one, so the file gets as far as the shape import and fails there on
    // its content.
    const auto broken = Folder() / "broken.zvs";
    std::ofstream(broken) << "not a shape file";
    const std::size_t history = Manager().GetHistory().size();
    const std::size_t instances = Scene().instances.size();
    // Empties the record, so the last check can be met only by a message about the broken file.
    messages.Take();
    DropFiles({broken.string()}, 10, 10);
    // A failed import has to leave both the history and the scene alone and still tell the user.
    EXPECT_EQ(Manager().GetHistory().size(), history);
    EXPECT_EQ(Scene().instances.size(), instances);
    EXPECT_FALSE(messages.Take().empty());
}

}  // namespace

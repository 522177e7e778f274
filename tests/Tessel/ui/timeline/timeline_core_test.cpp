// The timeline's rows, selection, drags, commands and adding effects, on a
// real document and command manager without windows.
#include <gtest/gtest.h>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/effect_commands.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/effects/effect_configure.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/timeline_rows.h"
#include "Tessel/ui/timeline/add_effect.h"
#include "Tessel/ui/timeline/replace_effect_command.h"
#include "Tessel/ui/timeline/timeline_model.h"
#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"
#include "timeline_support.h"

namespace {

using edit_test::EditTest;
using edit_test::SignalRecorder;

// The fixture sets up a registered effect, a model with a fixed geometry and a controllable lock
// state. Tests change the document directly, then compare the model's rows, selection or commands.
// Commands the model returns change nothing until a test hands them to Manager().
class TimelineTest : public EditTest {
protected:
    // The base fixture comes first. The effect has to be registered before LoadEffects, which is
    // what puts it in the list the add-effect tests read.
    void SetUp() override {
        EditTest::SetUp();
        clsid = AddEffect(1, {"Spin", 1, 24});
        LoadEffects();
        // The show-all setting is global rather than part of the model, so it is reset here and
        // again in TearDown. Otherwise one test's choice would change the rows of the next.
        SetTimelineShowAll(false);
        // The callback reads the field at the time of the call, so a test can assign lock halfway
        // through and the model sees the new value at its next question.
        model.lockState = [this] { return lock; };
        // The geometry is fixed by hand, so press points and scroll results don't depend on a real
        // window. The sums keep the 400 wide middle part and the ten rows of 18 visible.
        model.geometry.right = 153 + 400 + 16;
        model.geometry.bottom = 20 + 10 * 18 + 16;
        model.onInvalidate = [this](bool) { ++invalidations; };
    }
    void TearDown() override {
        SetTimelineShowAll(false);
        EditTest::TearDown();
    }

    // The effect goes straight onto the instance without passing through the command manager. The
    // undo history therefore holds only what a test executes itself, which the CanUndo checks rely
    // on.
    CEffectInstance* AddEffectTo(CInstance* instance, int start, int length) {
        return timeline_test::AddEffectTo(instance, clsid, start, length);
    }
    CSceneSound* AddSound(int start, int length) { return timeline_test::AddSound(Scene(), start, length); }
    // Rows as "kind:index" from the top.
    std::string RowList() {
        std::string out;
        const CTimelineRows rows = model.GetRows();
        // The walk goes by GetNextRow, and the check inside also looks each row up by its index,
        // so both ways of reaching a row have to agree on its kind.
        for (TimelineRow row = rows.GetFirstRow(); !row.IsAbsent(); row = rows.GetNextRow(row)) {
            // The letters are indexed by the numeric value of the row kind, so their order must
            // match the enumeration: absent, sound header, sound, object, effect.
            static const char* kinds[] = {"-", "H", "S", "O", "E"};
            out += std::string(out.empty() ? "" : " ") + kinds[static_cast<int>(row.kind)] + std::to_string(row.index);
            EXPECT_EQ(rows.GetRowAt(row.index).kind, row.kind) << row.index;
        }
        return out;
    }
    // The press point of frame f's column middle in the row.
    int XOf(double frame) { return model.geometry.GridLeft() + static_cast<int>(frame * model.geometry.frameWidth); }
    // The default of 9 is the middle of a row 18 high. An offset of 0 is the boundary with the row
    // above, which the effect reorder test uses to aim between rows.
    int YOf(int row, int dy = 9) { return model.geometry.RowTop(row) + dy; }

    CLSID clsid{};
    CTimelineModel model;
    // The value the model gets as the selection's lock state. In these tests 4 goes with unlocked
    // objects, 5 with locked ones, and 3 with no object selected.
    int lock = 4;
    int invalidations = 0;
};

// Objects are listed from the last instance to the first, so "c" is at the top. An object without
// effects has a row only while show-all is on, and a collapsed object keeps its own row but loses
// its effect rows.
TEST_F(TimelineTest, RowsListSoundsObjectsAndEffectsInDisplayOrder) {
    auto objects = AddInstances({"a", "b", "c"});
    AddEffectTo(objects[0], 0, 10);
    AddEffectTo(objects[2], 0, 10);
    AddEffectTo(objects[2], 10, 10);
    AddEffectTo(objects[2], 20, 10);
    // Without sounds the first object row is 0; "b" has no effects.
    EXPECT_EQ(RowList(), "O0 E1 E2 E3 O4 E5");
    objects[2]->expanded = 0;
    EXPECT_EQ(RowList(), "O0 O1 E2");
    objects[2]->expanded = 1;
    SetTimelineShowAll(true);
    EXPECT_EQ(RowList(), "O0 E1 E2 E3 O4 O5 E6");
    SetTimelineShowAll(false);

    // The first sound brings in a header row above the objects and moves every index below it.
    // Collapsed, the two sounds cost one row; expanded, they cost three, so "c" moves from row 0
    // to 1 and then to 3.
    AddSound(0, 30);
    AddSound(5, 40);
    Scene().soundsExpanded = 0;
    EXPECT_EQ(RowList(), "H0 O1 E2 E3 E4 O5 E6");
    Scene().soundsExpanded = 1;
    EXPECT_EQ(RowList(), "H0 S1 S2 O3 E4 E5 E6 O7 E8");

    const CTimelineRows rows = model.GetRows();
    // The rows are H0 S1 S2 O3 E4 E5 E6 O7 E8: nine in all, two of them objects.
    EXPECT_EQ(rows.GetTotalRowCount(), 9);
    EXPECT_EQ(rows.GetObjectRowCount(), 2);
    EXPECT_EQ(rows.FindSoundRow(Scene().sounds[1].get()).index, 2);
    EXPECT_EQ(rows.FindInstanceRow(objects[0]).index, 7);
    // "b" has no effects and show-all is off, so it has no row, and the search answers with index
    // -1 instead of a neighbouring row.
    EXPECT_EQ(rows.FindInstanceRow(objects[1]).index, -1);
    EXPECT_EQ(rows.FindEffectRow(objects[2], objects[2]->effects[2].get()).index, 6);
    // The search for the next effect row crosses object boundaries: from E6, the last effect of
    // "c", it skips O7 and finds E8, the effect of "a".
    EXPECT_EQ(rows.GetNextEffectRow(rows.FindEffectRow(objects[2], objects[2]->effects[2].get())).index, 8);
    EXPECT_EQ(rows.GetFirstEffectRow().index, 4);
    // Indexes run from 0 to 8, so 9 is the first one past the end and gives an absent row.
    EXPECT_TRUE(rows.GetRowAt(9).IsAbsent());
    // The global helpers read the document's current scene.
    EXPECT_EQ(FindInstanceRow(objects[2]).index, 3);
    EXPECT_EQ(GetFirstSoundHeaderRow().index, 0);
    EXPECT_TRUE(GetNextSoundHeaderRow(GetFirstSoundHeaderRow()).IsAbsent());
}

// The range is read only after RecalcLayout. The sound ends at frame 1100 + 90 = 1190, yet the
// range becomes 1800 and not 1200, so it is more than the end rounded up to the next 600.
TEST_F(TimelineTest, FrameRangeCoversTheLongestSoundAndTheView) {
    AddInstances({"a"});
    model.RecalcLayout();
    EXPECT_EQ(model.frameRange, 600);
    AddSound(1100, 90);
    model.RecalcLayout();
    EXPECT_EQ(model.frameRange, 1800);
}

TEST_F(TimelineTest, SelectingTheSameItemTwiceFiresOnce) {
    auto objects = AddInstances({"a"});
    CEffectInstance* effect = AddEffectTo(objects[0], 0, 10);
    SignalRecorder recorder({"ChangeTimelineSel"});
    model.SelectEffect(objects[0], effect);
    // The second call finds the same effect already selected and must stay silent, otherwise
    // listeners would refresh for no change.
    model.SelectEffect(objects[0], effect);
    EXPECT_EQ(recorder.Take().size(), 1u);
    // Two objects selected on the stage clear an object selection; nothing
    // selected keeps a sound selection.
    model.SyncSelectionFromStage(2, nullptr);
    EXPECT_EQ(model.GetSelection().kind, TimelineSelectionKind::kNothing);
    CSceneSound* sound = AddSound(0, 5);
    model.SelectSceneSound(sound);
    model.SyncSelectionFromStage(0, nullptr);
    EXPECT_EQ(model.GetSelection().kind, TimelineSelectionKind::kSceneSound);
}

// A drag has three stages: ClassifyLeftPress decides what was hit, BeginBarDrag and DragMove keep
// a provisional position, and EndBarDrag returns a command, or null when nothing changed.
TEST_F(TimelineTest, BarDragsMakeOneUndoableCommand) {
    auto objects = AddInstances({"a"});
    CEffectInstance* first = AddEffectTo(objects[0], 2, 5);
    CEffectInstance* second = AddEffectTo(objects[0], 10, 10);
    // Move the first effect left by 5 frames: it stops at frame 0.
    PressTarget target = model.ClassifyLeftPress(XOf(4.5), YOf(1));
    ASSERT_EQ(target.action, PressAction::kDragEffect);
    ASSERT_TRUE(model.BeginBarDrag(BarDragKind::kEffect, target, XOf(4.5), YOf(1)));
    // The mouse goes from frame 4.5 to -0.5, a shift of -5. The effect starts at 2 and would land
    // at -3, so it is held at 0.
    EXPECT_TRUE(model.DragMove(XOf(-0.5)));
    // During the drag only dragStart moves. The real start stays at 2 until the command is
    // executed, so cancelling has nothing to restore in the document.
    EXPECT_EQ(first->dragStart, 0);
    EXPECT_EQ(first->start, 2);
    auto command = model.EndBarDrag();
    ASSERT_TRUE(command);
    ASSERT_TRUE(Manager().Execute(std::move(command)));
    EXPECT_EQ(first->start, 0);

    // The start edge of 10-20 dragged past 19 leaves 19 and 1.
    target = model.ClassifyLeftPress(XOf(10.5), YOf(2));
    ASSERT_TRUE(model.BeginBarDrag(BarDragKind::kEffect, target, XOf(10.5), YOf(2)));
    // A shift of 20 would put the start at 30, beyond the fixed end at 20. The start stops at 19,
    // so that at least one frame remains.
    model.DragMove(XOf(30.5));
    ASSERT_TRUE(Manager().Execute(model.EndBarDrag()));
    EXPECT_EQ(second->start, 19);
    EXPECT_EQ(second->length, 1);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(second->start, 10);
    EXPECT_EQ(second->length, 10);

    // The summary moves every effect by the same frames, one undo step.
    objects[0]->expanded = 0;
    // With the object collapsed its effects have no rows of their own. The press lands 2 below the
    // top of the object's row, which is where the summary bar is hit.
    target = model.ClassifyLeftPress(XOf(3.5), YOf(0, 2));
    ASSERT_EQ(target.action, PressAction::kDragObject);
    ASSERT_TRUE(model.BeginBarDrag(BarDragKind::kObject, target, XOf(3.5), YOf(0, 2)));
    // From 3.5 to 6.5 is a shift of 3, so the starts go from 0 to 3 and from 10 to 13.
    model.DragMove(XOf(6.5));
    ASSERT_TRUE(Manager().Execute(model.EndBarDrag()));
    EXPECT_EQ(first->start, 3);
    EXPECT_EQ(second->start, 13);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(first->start, 0);
    EXPECT_EQ(second->start, 10);

    // A drag that ends where it began, or that is cancelled, makes nothing.
    ASSERT_TRUE(model.BeginBarDrag(BarDragKind::kObject, target, XOf(3.5), YOf(0, 2)));
    // The bar really moves away before it comes back, so the null result depends on the final
    // position and not on whether the mouse ever moved.
    model.DragMove(XOf(9.5));
    model.DragMove(XOf(3.5));
    EXPECT_FALSE(model.EndBarDrag());
    ASSERT_TRUE(model.BeginBarDrag(BarDragKind::kObject, target, XOf(3.5), YOf(0, 2)));
    model.DragMove(XOf(9.5));
    model.CancelBarDrag();
    EXPECT_FALSE(model.IsDragging());
    EXPECT_EQ(first->start, 0);
}

TEST_F(TimelineTest, ALockedObjectsBarsDoNotMove) {
    auto objects = AddInstances({"a"});
    AddEffectTo(objects[0], 0, 10);
    // The lock state stays at 4, the value other drags succeed with, so it is the object's own
    // locked field that refuses both the summary and the single effect.
    objects[0]->locked = 1;
    PressTarget summary = model.ClassifyLeftPress(XOf(3.5), YOf(0));
    EXPECT_FALSE(model.BeginBarDrag(BarDragKind::kObject, summary, XOf(3.5), YOf(0)));
    PressTarget effect = model.ClassifyLeftPress(XOf(3.5), YOf(1));
    EXPECT_FALSE(model.BeginBarDrag(BarDragKind::kEffect, effect, XOf(3.5), YOf(1)));
    EXPECT_FALSE(model.IsDragging());
}

TEST_F(TimelineTest, DraggingPastTheRightEdgeScrollsAndGrowsTheRange) {
    auto objects = AddInstances({"a"});
    CEffectInstance* effect = AddEffectTo(objects[0], 0, 10);
    model.RecalcLayout();
    const PressTarget target = model.ClassifyLeftPress(XOf(5.5), YOf(1));
    ASSERT_TRUE(model.BeginBarDrag(BarDragKind::kEffect, target, XOf(5.5), YOf(1)));
    const int pastEdge = model.geometry.Grid().right + 45;
    model.DragMove(pastEdge);
    // Holding the mouse 45 beyond the grid's right edge turns on scrolling, here with a step of 4
    // frames per tick.
    EXPECT_EQ(model.GetAutoScroll(), AutoScroll::kFramesForward);
    EXPECT_EQ(model.GetAutoScrollStep(), 4);
    // Each tick scrolls the view under a mouse that stands still, so DragMove is repeated with the
    // same point to let the bar catch up. After 200 ticks of 4 frames hpos is 800, and the range
    // has had to grow from 600 to 1200.
    for (int tick = 0; tick < 200; ++tick) {
        ASSERT_TRUE(model.TimerTick());
        model.DragMove(pastEdge);
    }
    EXPECT_EQ(model.geometry.hpos, 800);
    EXPECT_EQ(model.frameRange, 1200);
    ASSERT_TRUE(Manager().Execute(model.EndBarDrag()));
    // The bar follows the mouse, which is beyond the right edge of a view that itself begins at
    // frame 800. The length stays 10 because the whole bar was grabbed, not an edge.
    EXPECT_GT(effect->start, 800);
    EXPECT_EQ(effect->length, 10);
}

TEST_F(TimelineTest, EffectReorderDropsBetweenEffects) {
    auto objects = AddInstances({"a"});
    CEffectInstance* e1 = AddEffectTo(objects[0], 0, 5);
    CEffectInstance* e2 = AddEffectTo(objects[0], 5, 5);
    CEffectInstance* e3 = AddEffectTo(objects[0], 10, 5);
    const CTimelineRows rows = model.GetRows();
    // Dropping on its own row or the row below it changes nothing.
    ASSERT_TRUE(model.BeginEffectOrder(rows.FindEffectRow(objects[0], e1)));
    // The top of row 2 is the gap between e1 and e2, where e1 already ends, so no command is made.
    model.EffectOrderMove(YOf(2, 0));
    EXPECT_FALSE(model.EndEffectOrder());
    // Past the last effect it goes to the end.
    ASSERT_TRUE(model.BeginEffectOrder(rows.FindEffectRow(objects[0], e1)));
    // Row 5 is beyond the last effect in row 3. The insert row is held at 4, just after that
    // effect, and the order becomes e2, e3, e1.
    model.EffectOrderMove(YOf(5, 0));
    EXPECT_EQ(model.GetEffectInsertRow(), 4);
    ASSERT_TRUE(Manager().Execute(model.EndEffectOrder()));
    EXPECT_EQ(objects[0]->effects[2].get(), e1);
    EXPECT_EQ(objects[0]->effects[0].get(), e2);
    // Refused while the selection holds locked objects.
    lock = 5;
    // The rows are fetched again because the executed command changed the order. With the lock
    // state at 5 the drag still begins; it is the move that is refused, and so the end has nothing
    // to return.
    ASSERT_TRUE(model.BeginEffectOrder(model.GetRows().FindEffectRow(objects[0], e3)));
    EXPECT_FALSE(model.EffectOrderMove(YOf(1, 0)));
    EXPECT_FALSE(model.EndEffectOrder());
}

TEST_F(TimelineTest, ObjectReorderMovesInStackingOrderAndCancels) {
    auto objects = AddInstances({"a", "b", "c"});
    for (CInstance* i : objects) AddEffectTo(i, 0, 5);
    // Collapsing the objects gives each exactly one row, so row numbers 0 to 2 stand for c, b and
    // a.
    for (CInstance* i : objects) i->expanded = 0;
    // Rows from the top: c, b, a. Drag c below a.
    const CTimelineRows rows = model.GetRows();
    ASSERT_TRUE(model.BeginObjectOrder(rows.FindInstanceRow(objects[2])));
    // Order() lists the instances from the bottom of the stack, the reverse of the rows. Dropping
    // "c" below "a" therefore makes it the first: "c,a,b".
    model.ObjectOrderMove(YOf(2));
    EXPECT_EQ(model.GetObjectMarkPlacement(), 2);
    ASSERT_TRUE(Manager().Execute(model.EndObjectOrder()));
    EXPECT_EQ(Order(), "c,a,b");
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Order(), "a,b,c");
    // Cancelled: nothing.
    ASSERT_TRUE(model.BeginObjectOrder(model.GetRows().FindInstanceRow(objects[0])));
    model.ObjectOrderMove(YOf(0));
    // Both drops in this test use the same offset within the row, yet the downward drag gives
    // placement 2 and this upward one gives 1.
    EXPECT_EQ(model.GetObjectMarkPlacement(), 1);
    model.CancelReorder();
    EXPECT_FALSE(model.EndObjectOrder());
    EXPECT_EQ(Order(), "a,b,c");
}

TEST_F(TimelineTest, CommandsEnableAndActByKind) {
    auto objects = AddInstances({"a", "b"});
    CEffectInstance* a1 = AddEffectTo(objects[0], 0, 5);
    CEffectInstance* a2 = AddEffectTo(objects[0], 5, 5);
    CEffectInstance* a3 = AddEffectTo(objects[0], 10, 5);
    CEffectInstance* b1 = AddEffectTo(objects[1], 0, 5);
    CSceneSound* sound = AddSound(0, 10);
    AddSound(4, 10);
    struct Case {
        const char* what;
        std::function<void()> select;
        int lockState;
        // The flags are in the order of the checks in the loop below; the cases fill them by
        // position, so a new flag has to be added in the same place in each case.
        bool remove, up, down, replace, config, lockOn, unlock;
        const char* configText;
        // The effect whose sheet Config... opens; null: the object's
        // common settings alone, or no effect sheet.
        CEffectInstance* configured;
    };
    // "b" is the later instance and so the top object: it can only move down, and "a" only up.
    // Replace is offered for effects alone, and Lock and Unlock for objects alone. Config... on
    // "a" names no effect because it has three, while "b" has just one.
    const Case cases[] = {
        {"nothing", [&] { model.ClearSelection(); }, 3, false, false, false, false, false, false, false, "Config...",
         nullptr},
        {"sound row", [&] { model.SelectSoundRow(); }, 3, true, false, false, false, false, false, false, "Info...",
         nullptr},
        {"sound", [&] { model.SelectSceneSound(sound); }, 3, true, false, false, false, true, false, false, "Info...",
         nullptr},
        // An object of one effect, whose row shows selected with it.
        {"top object", [&] { model.SelectObject(objects[1]); }, 4, true, false, true, false, true, true, false,
         "Config...", b1},
        {"lower object", [&] { model.SelectObject(objects[0]); }, 4, true, true, false, false, true, true, false,
         "Config...", nullptr},
        {"locked object", [&] { model.SelectObject(objects[0]); }, 5, false, false, false, false, false, false, true,
         "Config...", nullptr},
        {"first effect", [&] { model.SelectEffect(objects[0], a1); }, 4, true, false, true, true, true, false, false,
         "Config...", a1},
        {"last effect", [&] { model.SelectEffect(objects[0], a3); }, 4, true, true, false, true, true, false, false,
         "Config...", a3},
        {"effect of a locked object", [&] { model.SelectEffect(objects[0], a2); }, 5, false, false, false, false,
         false, false, false, "Config...", a2},
    };
    for (const Case& c : cases) {
        c.select();
        // The lock state is set after the selection but before the first question, which is enough
        // because the model asks for it through the callback.
        lock = c.lockState;
        EXPECT_EQ(model.CanRemove(), c.remove) << c.what;
        EXPECT_EQ(model.CanMoveUp(), c.up) << c.what;
        EXPECT_EQ(model.CanMoveDown(), c.down) << c.what;
        EXPECT_EQ(model.CanReplace(), c.replace) << c.what;
        EXPECT_EQ(model.CanConfig(), c.config) << c.what;
        EXPECT_EQ(model.CanLock(), c.lockOn) << c.what;
        EXPECT_EQ(model.CanUnlock(), c.unlock) << c.what;
        EXPECT_EQ(model.ConfigButtonText(), c.configText) << c.what;
        // ConfigEffect only says which effect is meant and doesn't consider the lock: for the
        // effect of a locked object it still gives a2 while CanConfig is false.
        EXPECT_EQ(model.ConfigEffect(), c.configured) << c.what;
    }
    lock = 4;
    // Move Down on the second-to-last effect moves it to the end.
    model.SelectEffect(objects[0], a2);
    // The argument is true for up and false for down. The effects go from a1, a2, a3 to a1, a3,
    // a2.
    ASSERT_TRUE(Manager().Execute(model.MakeMoveCommand(false)));
    EXPECT_EQ(objects[0]->effects[2].get(), a2);
    // Move Up of the lower object puts it above the other.
    model.SelectObject(objects[0]);
    // A later instance is drawn higher in the list, so moving "a" up turns "a,b" into "b,a".
    ASSERT_TRUE(Manager().Execute(model.MakeMoveCommand(true)));
    EXPECT_EQ(Order(), "b,a");
    // Remove: an object's effects go, the object stays; the sound header
    // takes every sound.
    model.SelectObject(objects[0]);
    ASSERT_TRUE(Manager().Execute(model.MakeRemoveCommand()));
    EXPECT_TRUE(objects[0]->effects.empty());
    EXPECT_EQ(Scene().instances.size(), 2u);
    model.SelectSoundRow();
    ASSERT_TRUE(Manager().Execute(model.MakeRemoveCommand()));
    EXPECT_TRUE(Scene().sounds.empty());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Scene().sounds.size(), 2u);
}

TEST_F(TimelineTest, ReplaceKeepsFramesAndAFailedReplaceChangesNothing) {
    const CLSID other = AddEffect(2, {"Fade", 0, 12});
    // The last argument makes this effect one that is registered and listed but can't be created,
    // which is what the failing replace needs.
    const CLSID broken = AddEffect(3, {"Broken", 0, 12}, true, false);
    LoadEffects();
    auto objects = AddInstances({"a"});
    CEffectInstance* effect = AddEffectTo(objects[0], 7, 9);
    effect->name = "x";
    auto failing = std::make_unique<CReplaceEffectCommand>(effect, broken, nullptr);
    // A command that fails must leave the old class and its generator in place and must not enter
    // the undo history, or a later Undo would revert something that never happened.
    EXPECT_FALSE(Manager().Execute(std::move(failing)));
    EXPECT_TRUE(IsEqualGUID(effect->clsid, clsid));
    EXPECT_TRUE(effect->generator);
    EXPECT_FALSE(Manager().CanUndo());

    ASSERT_TRUE(Manager().Execute(std::make_unique<CReplaceEffectCommand>(effect, other, nullptr)));
    EXPECT_TRUE(IsEqualGUID(effect->clsid, other));
    // Start 7 and length 9 match none of the numbers the two effects were registered with, so they
    // can only have been carried over from the replaced effect.
    EXPECT_EQ(effect->start, 7);
    EXPECT_EQ(effect->length, 9);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_TRUE(IsEqualGUID(effect->clsid, clsid));
    EXPECT_EQ(effect->start, 7);
}

// The windows of Add Effect, recorded.
class FakeAddEffectHost : public IAddEffectHost {
public:
    std::vector<CInstance*> GetSelectedInstances() override { return selected; }
    int GetLockState() override { return lockState; }
    bool IsTextEditing() override { return textEditing; }
    void DeactivateTool() override { calls.push_back("DeactivateTool"); }
    void ShowGroupBeforeEffectTip() override { calls.push_back("GroupTip"); }
    void GroupSelection() override {
        calls.push_back("Group");
        // The group is represented by the first selected instance, so after grouping the effect is
        // expected on objects[0].
        selected.resize(1);
    }
    void StartMotionPath(const CLSID&) override { calls.push_back("MotionPath"); }
    // Null means the user cancelled. Otherwise the returned composite carries the settings without
    // applying them, so the caller can run them in one undo step with the new effect.
    std::unique_ptr<CCommand> ConfigureNewEffect(CInstance& instance, CEffectInstance& effect) override {
        calls.push_back("Configure");
        if (!configureAnswer) return nullptr;
        // The settings confirmed: a shadow on the instance, a speed on the
        // effect.
        auto settings = std::make_unique<CCompositeCommand>(kConfigureEffectCommandType);
        // Both pairs deduce to a parameter set pointer and a const char*, so they share one type
        // and can be looped over as a list.
        for (auto [target, key] : {std::pair{instance.commonParameters.Get(), "Common.AddShadow"},
                                   std::pair{effect.parameters.Get(), "Test.Speed"}}) {
            ComPtr<ITSL_Parameters> values = CreateParameterSet();
            // The change is made on a copy of the present values, so the target stays untouched
            // until the command runs and the other keys keep their values.
            values->CopyFrom(target);
            CComBSTR name(key);
            CComVariant value(LONG{7});
            values->SetValue(name.Get(), value);
            settings->AppendCommand(std::make_unique<CSetEffectParametersCommand>(target, values.Get()));
        }
        return settings;
    }
    void ShowTimeline() override { calls.push_back("ShowTimeline"); }
    bool RunSelectEffectDialog(const CEffectList::Entry*& chosen, ComPtr<ITSL_Parameters>& parameters) override {
        chosen = dialogChoice;
        parameters = dialogParameters;
        return dialogChoice != nullptr;
    }
    // Commands go to the stage editor's real command manager, so the tests can undo and redo what
    // the add-effect code executes.
    bool Execute(std::unique_ptr<CCommand> command) override {
        return GetStageEditor().GetCommandManager().Execute(std::move(command));
    }
    bool GetLoopDefault() override { return loop; }

    std::vector<CInstance*> selected;
    int lockState = 4;
    bool textEditing = false;
    bool configureAnswer = true;
    bool loop = false;
    const CEffectList::Entry* dialogChoice = nullptr;
    ComPtr<ITSL_Parameters> dialogParameters;
    std::vector<std::string> calls;
};

class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

class AddEffectTest : public TimelineTest {
protected:
    // The sink is a member of the fixture, so TearDown has to unregister it before the fixture is
    // destroyed; otherwise the global pointer would dangle.
    void SetUp() override {
        TimelineTest::SetUp();
        SetMessageSink(&sink);
    }
    void TearDown() override {
        SetMessageSink(nullptr);
        TimelineTest::TearDown();
    }
    // Gives -1 for a missing set or key and -2 for a value of another type, so neither can be
    // mistaken for the 0, 1 or 7 the tests expect.
    static int ValueOf(ITSL_Parameters* parameters, const char* key) {
        CComVariant value;
        CComBSTR name(key);
        if (!parameters || FAILED(parameters->GetValue(name.Get(), value.Receive()))) return -1;
        return value.vt == VT_I4 ? value.lVal : -2;
    }
    static int LoopOf(CInstance* instance) { return ValueOf(instance->commonParameters.Get(), "Common.Loop"); }
    RecordingSink sink;
    FakeAddEffectHost host;
};

// A command is 10001 plus the position in the full entry list. The unnamed entry at position 1 is
// left out of the menu but still uses up its number, so "Spin" at position 3 has 10004 and "Fly
// Out" at position 5 has 10006.
TEST_F(AddEffectTest, MenuGroupsEffectsByKind) {
    CEffectList::Entry entrance, emphasis, exit, path3, path4, unnamed, other;
    entrance.kind = 0, entrance.name = "Fly In";
    emphasis.kind = 1, emphasis.name = "Spin";
    exit.kind = 2, exit.name = "Fly Out";
    path3.kind = 3, path3.name = "Line";
    path4.kind = 4, path4.name = "Custom";
    other.kind = 9, other.name = "Odd";
    const std::vector<CEffectList::Entry*> entries = {&entrance, &unnamed, &path3, &emphasis, &path4, &exit, &other};
    const AddEffectMenu menu = BuildAddEffectMenu(entries);
    ASSERT_EQ(menu.groups[AddEffectMenu::kEntrance].size(), 1u);
    EXPECT_EQ(menu.groups[AddEffectMenu::kEntrance][0].command, 10001);
    ASSERT_EQ(menu.groups[AddEffectMenu::kEmphasis].size(), 2u);
    EXPECT_EQ(menu.groups[AddEffectMenu::kEmphasis][0].command, 10004);
    // An entry of an unknown kind, here 9, is put with the emphasis effects instead of being
    // dropped.
    EXPECT_EQ(menu.groups[AddEffectMenu::kEmphasis][1].name, "Odd");
    ASSERT_EQ(menu.groups[AddEffectMenu::kMotionPath].size(), 2u);
    EXPECT_FALSE(menu.groups[AddEffectMenu::kMotionPath][0].separatorBefore);
    // The separator divides the two kinds that share the motion path group: it comes before the
    // first entry of kind 4.
    EXPECT_TRUE(menu.groups[AddEffectMenu::kMotionPath][1].separatorBefore);
    EXPECT_FALSE(menu.groups[AddEffectMenu::kMotionPath][1].demo);
    EXPECT_EQ(menu.groups[AddEffectMenu::kExit][0].command, 10006);
}

TEST_F(AddEffectTest, AnEffectStartsAfterTheLastAndLoopsInTheSameUndoStep) {
    auto objects = AddInstances({"a"});
    AddEffectTo(objects[0], 0, 20);
    AddEffectTo(objects[0], 20, 24);
    host.selected = {objects[0]};
    // A new instance loops by default; the option's 0 goes in with the effect.
    ASSERT_EQ(LoopOf(objects[0]), 1);
    host.loop = false;
    const auto& entries = CEffectList::GetInstance().GetEntries();
    ASSERT_FALSE(entries.empty());
    ApplyEffectFromMenu(host, entries, 0);
    ASSERT_EQ(objects[0]->effects.size(), 3u);
    // The last effect runs from 20 for 24 frames, so the new one starts at 44.
    EXPECT_EQ(objects[0]->effects[2]->start, 44);
    EXPECT_EQ(LoopOf(objects[0]), 0);
    EXPECT_EQ(host.calls.back(), "ShowTimeline");
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(objects[0]->effects.size(), 2u);
    EXPECT_EQ(LoopOf(objects[0]), 1);
    // A single Undo took back both the effect and the loop value, and nothing else is left in the
    // history.
    EXPECT_FALSE(Manager().CanUndo());
}

TEST_F(AddEffectTest, AnEffectThatAsksForItsSettingsIsAddedInOneUndoStep) {
    auto objects = AddInstances({"a"});
    host.selected = {objects[0]};
    const auto& entries = CEffectList::GetInstance().GetEntries();
    ASSERT_FALSE(entries.empty());
    entries[0]->configureOnInsert = true;
    // This pointer is read again after the apply, the undo and the redo, so the commands have to
    // change this very set and not put another in its place.
    ITSL_Parameters* common = objects[0]->commonParameters.Get();
    const int shadowBefore = ValueOf(common, "Common.AddShadow");

    ApplyEffectFromMenu(host, entries, 0);
    ASSERT_EQ(objects[0]->effects.size(), 1u);
    EXPECT_EQ(ValueOf(common, "Common.AddShadow"), 7);
    EXPECT_EQ(ValueOf(objects[0]->effects[0]->parameters.Get(), "Test.Speed"), 7);
    // One step takes the settings and the effect back together.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_TRUE(objects[0]->effects.empty());
    EXPECT_EQ(ValueOf(common, "Common.AddShadow"), shadowBefore);
    EXPECT_FALSE(Manager().CanUndo());
    ASSERT_TRUE(Manager().Redo());
    ASSERT_EQ(objects[0]->effects.size(), 1u);
    EXPECT_EQ(ValueOf(common, "Common.AddShadow"), 7);
    EXPECT_EQ(ValueOf(objects[0]->effects[0]->parameters.Get(), "Test.Speed"), 7);

    // Cancelled settings add nothing.
    Manager().Clear();
    host.configureAnswer = false;
    ApplyEffectFromMenu(host, entries, 0);
    EXPECT_EQ(objects[0]->effects.size(), 1u);
    EXPECT_FALSE(Manager().CanUndo());
    // The entry belongs to the shared effect list and not to this test, so the flag is put back
    // for whatever uses the list next.
    entries[0]->configureOnInsert = false;
}

TEST_F(AddEffectTest, NoSelectionAndAFailedCreationShowTheirMessages) {
    // The host's selection is still empty here, so the request ends with a message before any
    // effect is created.
    ApplyEffectFromMenu(host, CEffectList::GetInstance().GetEntries(), 0);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], "Please select the element to which you want to apply the effect or motion path.");

    const CLSID broken = AddEffect(4, {"Broken", 1, 12}, true, false);
    RegistryCreateKey(RegistryRoot::ClassesRoot, "CLSID\\" + GuidToString(broken) + "\\ProgID");
    // The message names the effect by this ProgID, "Test.Broken", and not by the entry's display
    // name, "Broken".
    RegistrySetString(RegistryRoot::ClassesRoot, "CLSID\\" + GuidToString(broken) + "\\ProgID", "", "Test.Broken");
    auto objects = AddInstances({"a"});
    host.selected = {objects[0]};
    // Listed once, gone since: the plug-in can't be created any more.
    CEffectList::Entry entry;
    entry.clsid = broken;
    entry.name = "Broken";
    sink.messages.clear();
    ApplyEffectFromMenu(host, {&entry}, 0);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], "Failed to create effect Test.Broken. Please check if it has been installed correctly.");
    EXPECT_TRUE(objects[0]->effects.empty());
}

TEST_F(AddEffectTest, SeveralObjectsAreGroupedFirstAndTheDialogRoadLoopsToo) {
    auto objects = AddInstances({"a", "b", "c"});
    host.selected = objects;
    host.dialogChoice = CEffectList::GetInstance().GetEntries()[0];
    host.dialogParameters = CreateParameterSet();
    host.loop = false;
    ApplyEffectFromDialog(host);
    // The tool is deactivated before anything else, and the tip is shown before the grouping it
    // explains.
    EXPECT_EQ(host.calls[0], "DeactivateTool");
    EXPECT_EQ(host.calls[1], "GroupTip");
    EXPECT_EQ(host.calls[2], "Group");
    ASSERT_EQ(objects[0]->effects.size(), 1u);
    EXPECT_EQ(LoopOf(objects[0]), 0);
    // The dialog's way of adding also puts the effect and the loop value in one step, so one Undo
    // restores both.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_TRUE(objects[0]->effects.empty());
    EXPECT_EQ(LoopOf(objects[0]), 1);
    // A cancelled dialog adds nothing.
    host.dialogChoice = nullptr;
    ApplyEffectFromDialog(host);
    EXPECT_TRUE(objects[0]->effects.empty());
}

}  // namespace

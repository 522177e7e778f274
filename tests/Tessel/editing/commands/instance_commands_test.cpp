/*
 * Checks the commands that act on whole instances of a scene: adding, removing, restacking,
 * locking, hiding, masking and renaming, along with library references, the depth index list and
 * the exchange of element ids for timeline edits. Scenes are built from short names, and Order()
 * lists them from bottom to top, so a stacking result can be read as a string. Commands working on
 * the selection are constructed after Select, from the stage editor's current selection. Recorders
 * for signals and window calls show which notifications a step raises.
 */
#include "Tessel/editing/commands/instance_commands.h"

#include <gtest/gtest.h>

#include "Tessel/editing/commands/depth_index_list.h"
#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/stage_refresh.h"
#include "Tessel/editing/commands/timeline_command.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/timeline.h"

namespace {

using edit_test::EditTest;
using edit_test::SignalRecorder;

class InstanceCommandsTest : public EditTest {};

// Every command of this kind, executed, undone and redone through the
// history, leaves the saved document exactly as before and after.
TEST_F(InstanceCommandsTest, UndoAndRedoRestoreTheSavedDocument) {
    struct Case {
        const char* name;
        // Receives the instances by reference since each case gets a fresh document. A case may
        // also set the selection or change flags before it constructs its command, and this
        // becomes part of the state that undo must restore.
        std::function<std::unique_ptr<CCommand>(std::vector<CInstance*>&)> make;
    };
    const std::vector<Case> cases = {
        {"add instance at the bottom",
         [&](auto&) {
             // Index 0 is the bottom of the stack, so the existing instances all move up by one.
             return std::make_unique<CAddInstanceCommand>(&Scene(), NewShape(40), CMatrix(), CCxform(), 0, true);
         }},
        {"remove two", [&](auto& v) {
             // B and D are not neighbours, so undo has to put them back at two separate depths.
             Select({v[1], v[3]});
             return std::make_unique<CRemoveInstancesCommand>(GetStageEditor().GetSelection(), true);
         }},
        {"bring to front", [&](auto& v) {
             Select({v[1], v[3]});
             return std::make_unique<CBringForwardCommand>(GetStageEditor().GetSelection(), true);
         }},
        {"bring forward", [&](auto& v) {
             Select({v[1], v[2]});
             return std::make_unique<CBringForwardCommand>(GetStageEditor().GetSelection(), false);
         }},
        {"send to back", [&](auto& v) {
             Select({v[2], v[4]});
             return std::make_unique<CSendBackwardCommand>(GetStageEditor().GetSelection(), true);
         }},
        {"send backward", [&](auto& v) {
             // A and B form a run at the bottom with nowhere to go, while D still has C beneath
             // it. The case thus mixes blocked and movable instances in one command.
             Select({v[0], v[1], v[3]});
             return std::make_unique<CSendBackwardCommand>(GetStageEditor().GetSelection(), false);
         }},
        {"move row down", [&](auto&) { return std::make_unique<CMoveInstanceCommand>(0, 3, false); }},
        {"move row up", [&](auto&) { return std::make_unique<CMoveInstanceCommand>(4, 1, true); }},
        {"lock", [&](auto& v) {
             // One of the two is locked beforehand, so undo cannot simply unlock both.
             v[2]->locked = 1;
             Select({v[1], v[2]});
             return std::make_unique<CLockCommand>(true);
         }},
        {"hide", [&](auto& v) { return std::make_unique<CShowInstanceCommand>(v[2], false); }},
        {"mask", [&](auto& v) { return std::make_unique<CChangeMaskCommand>(v[2], 1); }},
        {"rename", [&](auto& v) { return std::make_unique<CRenameInstanceCommand>(v[2], "renamed"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewDocument();
        std::vector<CInstance*> v = AddInstances({"A", "B", "C", "D", "E"});
        CheckUndoRedo(c.make(v));
    }
}

TEST_F(InstanceCommandsTest, AddInstanceInsertsAtTheIndexOrOnTopAndOwnsItWhileUndone) {
    struct Case {
        std::int32_t index;
        const char* order;
    };
    // Index 0 is the bottom and 1 lies between A and B. A negative index and one past the end, 7
    // with two instances, both mean on top.
    for (const Case& c : {Case{0, "N,A,B"}, Case{1, "A,N,B"}, Case{-1, "A,B,N"}, Case{7, "A,B,N"}}) {
        NewDocument();
        AddInstances({"A", "B"});
        auto instance = std::make_unique<CInstance>(NewShape(30), CMatrix(), CCxform());
        instance->name = "N";
        // Noted before ownership passes to the command, to check that the new instance is the one
        // selected afterwards.
        CInstance* raw = instance.get();
        // The release hands the instance to the command. Once executed the scene holds it, and
        // after an undo the command does again.
        ASSERT_TRUE(Manager().Execute(std::make_unique<CAddInstanceCommand>(&Scene(), instance.release(), true, c.index, true)));
        EXPECT_EQ(Order(), c.order) << c.index;
        EXPECT_EQ(Selected(), std::vector<CInstance*>{raw});
        ASSERT_TRUE(Manager().Undo());
        EXPECT_EQ(Order(), "A,B");
        // Discarding the undone command deletes the instance (checked under ASan).
        Manager().Clear();
    }
}

TEST_F(InstanceCommandsTest, RemoveAndUndoRestoresTheOrderAndReselects) {
    std::vector<CInstance*> v = AddInstances({"A", "B", "C", "D", "E"});
    // Selected from top to bottom on purpose: the undo must restore the order whichever way round
    // the instances were chosen.
    Select({v[3], v[1]});
    ASSERT_TRUE(Manager().Execute(std::make_unique<CRemoveInstancesCommand>(GetStageEditor().GetSelection(), true)));
    EXPECT_EQ(Order(), "A,C,E");
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Order(), "A,B,C,D,E");

    // Replacing a dropped-on object: the first selected object is reselected.
    Select({v[4]});
    // This form removes the given instance, not the selection: A goes, while E was selected before
    // and still is afterwards.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CRemoveInstancesCommand>(v[0], true)));
    EXPECT_EQ(Order(), "B,C,D,E");
    EXPECT_EQ(Selected(), std::vector<CInstance*>{v[4]});
    // An executed remove owns the instances and frees them when discarded.
    Manager().Clear();
}

TEST_F(InstanceCommandsTest, StackingOrderCases) {
    struct Case {
        const char* name;
        // Indexes into the before string, counted from the bottom; they must point at the entries
        // written as S1 and S2.
        std::vector<int> selected;
        bool backward;
        bool toTheEnd;
        const char* before;
        const char* after;
    };
    // A single step takes a selected instance past one unselected neighbour, and a run moves as a
    // block: in "A,S1,S2,B" both end up above B. Moving to an end keeps the selected ones in their
    // order among themselves, so S1 stays below S2.
    const std::vector<Case> cases = {
        {"front", {1, 3}, false, true, "A,S1,B,S2,C", "A,B,C,S1,S2"},
        {"back", {2, 4}, true, true, "A,B,S1,C,S2", "S1,S2,A,B,C"},
        {"forward", {1, 2}, false, false, "A,S1,S2,B", "A,B,S1,S2"},
        {"forward topmost stays", {2}, false, false, "A,B,S1", "A,B,S1"},
        // A run at the top keeps its order instead of swapping inside itself.
        {"forward blocked run", {1, 2}, false, false, "A,S1,S2", "A,S1,S2"},
        {"forward apart", {0, 2}, false, false, "S1,A,S2,B", "A,S1,B,S2"},
        {"backward", {1, 2}, true, false, "A,S1,S2,B", "S1,S2,A,B"},
        {"backward blocked run", {0, 1}, true, false, "S1,S2,A", "S1,S2,A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewDocument();
        std::vector<std::string> names;
        // Splits the string at its commas: "A,S1,B" yields A, then S1, then B. The loop ends when
        // nothing is left.
        for (std::string rest = c.before; !rest.empty();) {
            const auto comma = rest.find(',');
            names.push_back(rest.substr(0, comma));
            // The last name has no comma after it. Without this test npos + 1 would wrap to 0, the
            // rest would stay as it is and the loop would not end.
            rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        }
        std::vector<CInstance*> v = AddInstances(names);
        std::vector<CInstance*> chosen;
        for (int i : c.selected) chosen.push_back(v[static_cast<std::size_t>(i)]);
        Select(chosen);
        std::unique_ptr<CCommand> command;
        if (c.backward)
            command = std::make_unique<CSendBackwardCommand>(GetStageEditor().GetSelection(), c.toTheEnd);
        else
            command = std::make_unique<CBringForwardCommand>(GetStageEditor().GetSelection(), c.toTheEnd);
        ASSERT_TRUE(Manager().Execute(std::move(command)));
        EXPECT_EQ(Order(), c.after);
        // The selection survives the rebuilt stage.
        EXPECT_EQ(GetStageEditor().GetSelection().GetCount(), static_cast<int>(c.selected.size()));
        ASSERT_TRUE(Manager().Undo());
        EXPECT_EQ(Order(), c.before);
        ASSERT_TRUE(Manager().Redo());
        EXPECT_EQ(Order(), c.after);
    }
}

TEST_F(InstanceCommandsTest, MoveInstanceRowsFollowTheTimelineTopDown) {
    // Rows: 0 E, 1 D, 2 C, 3 B, 4 A.
    std::vector<CInstance*> v = AddInstances({"A", "B", "C", "D", "E"});
    windows.nameOf = [&](const void* p) {
        for (CInstance* i : v)
            if (i == p) return i->name;
        return std::string("?");
    };
    // Rows count from the top while the list counts from the bottom, so with five instances row 0
    // is index 4. E goes directly under C, the instance of row 2.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CMoveInstanceCommand>(0, 2, false)));
    EXPECT_EQ(Order(), "A,B,E,C,D");
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SelectObject E"});
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Order(), "A,B,C,D,E");
    // Up from the bottom row to the row of D: directly above D, under E.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CMoveInstanceCommand>(4, 1, true)));
    EXPECT_EQ(Order(), "B,C,D,A,E");
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Order(), "A,B,C,D,E");
}

TEST_F(InstanceCommandsTest, LockUndoGivesEachInstanceItsFormerFlag) {
    std::vector<CInstance*> v = AddInstances({"A", "B", "C"});
    v[1]->locked = 1;
    Select({v[0], v[1]});
    // One locked and one unlocked instance give 6 here. Further down, 5 results when both are
    // locked, 3 with nothing selected and 4 when the only one selected is unlocked.
    EXPECT_EQ(GetSelectionLockState(), 6);
    SignalRecorder signals({"LockObject"});
    ASSERT_TRUE(Manager().Execute(std::make_unique<CLockCommand>(true)));
    EXPECT_EQ(GetSelectionLockState(), 5);
    EXPECT_EQ(signals.Take(), std::vector<std::string>{"LockObject"});
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"InvalidateTimeline"});
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(v[0]->locked, 0);
    // B was locked before the command ran and must stay so; only A is released.
    EXPECT_EQ(v[1]->locked, 1);
    Select({});
    EXPECT_EQ(GetSelectionLockState(), 3);
    Select({v[2]});
    EXPECT_EQ(GetSelectionLockState(), 4);
}

TEST_F(InstanceCommandsTest, HidingDropsFromTheSelectionAndShowingDoesNotReselect) {
    std::vector<CInstance*> v = AddInstances({"A", "B"});
    Select({v[0], v[1]});
    SignalRecorder signals({"ModifyCurrentScene2"});
    // Acts on the instance passed in, not on the selection, which holds both at this point.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CShowInstanceCommand>(v[0], false)));
    EXPECT_FALSE(v[0]->visible);
    EXPECT_EQ(Selected(), std::vector<CInstance*>{v[1]});
    EXPECT_EQ(signals.Take(), std::vector<std::string>{"ModifyCurrentScene2"});
    ASSERT_TRUE(Manager().Undo());
    EXPECT_TRUE(v[0]->visible);
    // The undo makes A visible again, but the selection stays as hiding left it, with B alone.
    EXPECT_EQ(Selected(), std::vector<CInstance*>{v[1]});
}

TEST_F(InstanceCommandsTest, MaskChangeNotifiesOnRedoAndUndoOnly) {
    std::vector<CInstance*> v = AddInstances({"A"});
    SignalRecorder signals({"ChangeMask", "RenameInstance"});
    ASSERT_TRUE(Manager().Execute(std::make_unique<CChangeMaskCommand>(v[0], 1)));
    // The first execution changes the mask without raising a signal.
    EXPECT_TRUE(signals.Take().empty());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(v[0]->mask, 0);
    ASSERT_TRUE(Manager().Redo());
    // One entry comes from the undo and one from the redo. The recorder was emptied after the
    // execution, so nothing earlier is counted.
    EXPECT_EQ(signals.Take(), (std::vector<std::string>{"ChangeMask", "ChangeMask"}));
    ASSERT_TRUE(Manager().Execute(std::make_unique<CRenameInstanceCommand>(v[0], "b")));
    EXPECT_EQ(v[0]->name, "b");
    // Renaming differs from the mask change in that its first execution already notifies.
    EXPECT_EQ(signals.Take(), std::vector<std::string>{"RenameInstance"});
}

TEST_F(InstanceCommandsTest, SymbolReferencesDeleteANewElementWithTheDiscardedCommand) {
    // Never executed: the element goes with the command (checked under ASan).
    { CAddSymbolCommand unused(NewShape(10, 10, false)); }

    // The shape starts outside the library, so the count of 1 below comes from the command alone.
    CShapeElement* shape = NewShape(10, 10, false);
    ASSERT_TRUE(Manager().Execute(std::make_unique<CAddSymbolCommand>(shape)));
    EXPECT_EQ(Symbols().GetCount(shape), 1);
    // Entering the library has given the element an id with a serial other than 0.
    EXPECT_NE(shape->elementId.serial, 0);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_FALSE(Symbols().Contains(shape));
    // A new command cuts off the undone one, which deletes the element.
    std::vector<CInstance*> v = AddInstances({"A"});
    // Executing this drops the undone addition from the redo side, and with it the last owner of
    // the shape.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CRenameInstanceCommand>(v[0], "b")));
    EXPECT_FALSE(Manager().CanRedo());

    // Releasing a referenced element keeps it while undoable.
    CShapeElement* kept = NewShape(10);
    // The shape came with one reference, so this removal brings the count to 0 and takes it out of
    // the library. The command has to keep it alive for the undo.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CRemoveSymbolCommand>(kept)));
    EXPECT_FALSE(Symbols().Contains(kept));
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Symbols().GetCount(kept), 1);
    // A removal that brought the count to 0 and is discarded while executed
    // deletes the element.
    ASSERT_TRUE(Manager().Redo());
    Manager().Clear();
}

TEST(DepthIndexListTest, InsertsAfterEqualEntriesAndCountsAbsentInstances) {
    CDepthIndexList list;
    EXPECT_EQ(list.GetScene(), nullptr);
    CBkScene scene;
    for (int i = 0; i < 6; ++i) scene.instances.push_back(std::make_unique<CInstance>());
    list.SetScene(&scene);
    // Entries are kept in ascending order whatever the order of the calls, and duplicates stay: 5,
    // 2, 5 becomes 2, 5, 5.
    for (int i : {5, 2, 5}) list.AddInstance(scene.instances[static_cast<std::size_t>(i)].get());
    list.AddInstance(scene.instances[5].get());
    EXPECT_EQ(list.GetIndexes(), (std::vector<std::int32_t>{2, 5, 5, 5}));
    CInstance absent;
    list.AddInstance(&absent);
    // An instance that is not in the scene gets the number of instances as its index, here 6, one
    // past the last valid one.
    EXPECT_EQ(list.GetIndexes().back(), 6);
}

class TimelineCommandTest : public EditTest {};

TEST_F(TimelineCommandTest, NestedContainersAreListedOnceAndIdsSwapBothWays) {
    auto* inner = new CMovieClipElement(NewShape(10), CMatrix(), CCxform());
    Symbols().AddRef(inner);
    auto* outer = new CMovieClipElement(inner, CMatrix(), CCxform());
    // Places the inner clip a second time, so that a collector without a check for duplicates
    // would list it twice.
    outer->GetTimeline()->layers[0]->keyFrames[0]->AddPlacement(inner, CMatrix(), CCxform(), 0, nullptr);
    Symbols().AddRef(outer);
    std::vector<CElement*> nested;
    CollectNestedContainers(outer, nested);
    // Neither the outer clip itself nor the plain shape within the inner one is listed.
    EXPECT_EQ(nested, std::vector<CElement*>{inner});

    const CElementId outerId = outer->elementId, innerId = inner->elementId;
    CTimelineEditCommand command(outer);
    // Constructing the command leaves the ids as they are; they change only with the first swap.
    EXPECT_EQ(outer->elementId, outerId);
    command.SwapElementIds();
    EXPECT_FALSE(outer->elementId == outerId);
    EXPECT_FALSE(inner->elementId == innerId);
    const CElementId renewed = outer->elementId;
    command.SwapElementIds();
    EXPECT_EQ(outer->elementId, outerId);
    EXPECT_EQ(inner->elementId, innerId);
    command.SwapElementIds();
    // The third swap must bring back the ids of the first. This shows that the command keeps one
    // second set and exchanges it, instead of drawing new ids each time.
    EXPECT_EQ(outer->elementId, renewed);

    // A null container allocates and exchanges nothing.
    const CElementId next = Symbols().NewElementId();
    CTimelineEditCommand none(nullptr);
    none.SwapElementIds();
    EXPECT_EQ(Symbols().NewElementId().serial, next.serial + 1);
}

TEST_F(TimelineCommandTest, RefreshingAllObjectsNotifiesOncePerObject) {
    SignalRecorder signals({"ModifyCurrentScene2"});
    RefreshAllStageObjects();
    // Nothing is on the stage yet, so a refresh has no object to report.
    EXPECT_TRUE(signals.Take().empty());
    AddInstances({"A", "B", "C"});
    RefreshAllStageObjects();
    // The recorder also listens while the instances are added, so three entries mean that only the
    // refresh has notified, once for each instance.
    EXPECT_EQ(signals.Take().size(), 3u);
    CStagePos unset;
    // A default constructed position refers to no stage object; the call must return without
    // raising a signal.
    RefreshStageObject(&unset, true);
    EXPECT_TRUE(signals.Take().empty());
}

}  // namespace

/*
 * Checks the commands that add, delete, reorder, retime and copy an instance's effects or set its
 * loop flag. Instances are filled directly, without the history; commands then mostly run through
 * Manager(), are undone and redone, and the effect list is compared by name or by address. A table
 * of names keyed by address turns effect lists and recorded window calls into readable text. A
 * recorder hands over what has gathered since its last Take, so the place of each Take call
 * matters.
 */
#include "Tessel/editing/commands/effect_commands.h"

#include <gtest/gtest.h>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/model/document/effect_instance.h"
#include "platform/com/bstr.h"

namespace {

using edit_test::EditTest;
using edit_test::SignalRecorder;

// Registers one effect class per test and builds instances with named effects. The helpers share
// the class id, the shape and the name table, so an effect has to come from NewEffect if its name
// is to show up in a comparison.
class EffectCommandsTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        clsid = AddEffect(1, {"Spin", 1, 24});
        LoadEffects();
        // Makes the window recorder print names, so an entry reads "SelectEffect a a3".
        windows.nameOf = [this](const void* p) { return Name(p); };
    }

    // Derives the other values from start so that effects can be told apart: start 5 gives length
    // 15 and Speed 6. The caller owns the effect; the name table only remembers its address.
    std::unique_ptr<CEffectInstance> NewEffect(const std::string& name, std::int32_t start) {
        auto effect = std::make_unique<CEffectInstance>(clsid);
        effect->start = start;
        effect->length = 10 + start;
        SetParameter(effect->parameters.Get(), "Speed", start + 1);
        names[effect.get()] = name;
        return effect;
    }
    // An instance named `name` holding effects named name1, name2, ...
    CInstance* InstanceWithEffects(const std::string& name, int count, std::int32_t x) {
        // The shape is made on first use and shared by the test's later instances. It must be set
        // back to null when the document is replaced, or the next instance would refer to the
        // former document's shape.
        CInstance* instance = AddInstance(shape ? shape : (shape = NewShape(100)), x, name);
        names[instance] = name;
        // The starts are 5, 10, 15 and so on. The effects go straight into the vector, so nothing
        // is recorded for undo.
        for (int i = 1; i <= count; ++i) instance->effects.push_back(NewEffect(name + std::to_string(i), i * 5));
        return instance;
    }
    // The pointer is borrowed from the instance, and the index must be below the number of
    // effects.
    CEffectInstance* Effect(CInstance* instance, int index) { return instance->effects[std::size_t(index)].get(); }

    static void SetParameter(ITSL_Parameters* parameters, const char* key, int value) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = value;
        CComBSTR name(key);
        parameters->SetValue(name.Get(), v);
    }
    // Gives -1 if the key cannot be read and -2 if it holds something other than VT_I4. The tests
    // take -1 as the sign that a key is absent.
    static int GetParameter(ITSL_Parameters* parameters, const char* key) {
        VARIANT v;
        VariantInit(&v);
        CComBSTR name(key);
        if (FAILED(parameters->GetValue(name.Get(), &v))) return -1;
        const int value = v.vt == VT_I4 ? v.lVal : -2;
        // A variant of another type can own memory, such as a string, so it is cleared once the
        // number is taken out.
        VariantClear(&v);
        return value;
    }
    // Entries stay in the table after an effect is freed. An effect later created at the same
    // address overwrites the old name, so lookups of living effects stay right.
    std::string Name(const void* p) {
        if (!p) return "null";
        auto it = names.find(p);
        return it == names.end() ? "?" : it->second;
    }
    // Joins the names in list order, as in "a1,a2,a3"; an instance without effects gives an empty
    // string.
    std::string List(CInstance* instance) {
        std::string out;
        for (const auto& e : instance->effects) out += (out.empty() ? "" : ",") + Name(e.get());
        return out;
    }

    GUID clsid{};
    CShapeElement* shape = nullptr;
    std::map<const void*, std::string> names;
};

TEST_F(EffectCommandsTest, UndoAndRedoRestoreTheSavedDocument) {
    struct Case {
        const char* name;
        // A factory rather than a finished command, because the instances it needs exist only once
        // the loop has built the case's document.
        std::function<std::unique_ptr<CCommand>(CInstance* a, CInstance* b)> make;
    };
    const std::vector<Case> cases = {
        {"add at the end", [&](CInstance* a, CInstance*) { return std::make_unique<CAddEffectCommand>(a, NewEffect("n", 40), nullptr); }},
        {"add before the second",
         [&](CInstance* a, CInstance*) { return std::make_unique<CAddEffectCommand>(a, NewEffect("n", 40), Effect(a, 1)); }},
        {"delete the middle", [&](CInstance* a, CInstance*) { return std::make_unique<CDeleteEffectCommand>(a, Effect(a, 1)); }},
        {"delete all", [&](CInstance* a, CInstance*) { return std::make_unique<CDeleteEffectsCommand>(a); }},
        {"move up", [&](CInstance* a, CInstance*) { return MakeMoveEffectCommand(a, Effect(a, 2), true); }},
        {"move down", [&](CInstance* a, CInstance*) { return MakeMoveEffectCommand(a, Effect(a, 0), false); }},
        {"timing", [&](CInstance* a, CInstance*) { return std::make_unique<CSetEffectTimingCommand>(a, Effect(a, 1), 70, 3); }},
        {"copy effects", [&](CInstance* a, CInstance* b) { return std::make_unique<CCopyEffectsCommand>(a, b); }},
        {"loop flag with an added effect",
         [&](CInstance* a, CInstance*) {
             // The composite makes the flag change and the new effect a single undo step, so
             // undoing it has to take back both.
             auto group = std::make_unique<CCompositeCommand>(CAddEffectCommand::kType);
             group->AppendCommand(std::make_unique<CSetCommonLoopCommand>(a, 0));
             group->AppendCommand(std::make_unique<CAddEffectCommand>(a, NewEffect("n", 40), nullptr));
             return group;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewDocument();
        shape = nullptr;
        CInstance* a = InstanceWithEffects("a", 3, 0);
        CInstance* b = InstanceWithEffects("b", 2, 300);
        // The two instances must differ in their common parameters, or the copy case would not
        // show whether undo restores them. Common.Only exists in b alone, and Common.Loop is 0
        // there.
        SetParameter(b->commonParameters.Get(), "Common.Only", 9);
        SetParameter(b->commonParameters.Get(), "Common.Loop", 0);
        RefreshCurrentScene(false);
        CheckUndoRedo(c.make(a, b));
        // The commands were built on this document's instances, so the history is emptied before
        // the next pass replaces the document.
        Manager().Clear();
    }
}

TEST_F(EffectCommandsTest, LoopFlagUndoesToTheFormerValueOrToNone) {
    CInstance* a = InstanceWithEffects("a", 0, 0);
    ITSL_Parameters* common = a->commonParameters.Get();
    // A new instance starts with the flag at 1, which is the former value that the first undo must
    // bring back.
    ASSERT_EQ(GetParameter(common, "Common.Loop"), 1);
    CSetCommonLoopCommand setZero(a, 0);
    ASSERT_TRUE(setZero.Execute());
    EXPECT_EQ(GetParameter(common, "Common.Loop"), 0);
    ASSERT_TRUE(setZero.Unexecute());
    EXPECT_EQ(GetParameter(common, "Common.Loop"), 1);

    CComBSTR key("Common.Loop");
    // With the key removed there is no former value to store. Undo must then remove the key again,
    // which the -1 below shows, rather than write some default.
    common->Remove(key.Get());
    CSetCommonLoopCommand setOne(a, 1);
    ASSERT_TRUE(setOne.Execute());
    EXPECT_EQ(GetParameter(common, "Common.Loop"), 1);
    ASSERT_TRUE(setOne.Unexecute());
    EXPECT_EQ(GetParameter(common, "Common.Loop"), -1);
}

TEST_F(EffectCommandsTest, AddAndDeleteKeepTheEffectsAndMoveTheTimelineSelection) {
    CInstance* a = InstanceWithEffects("a", 2, 0);
    CInstance* single = InstanceWithEffects("s", 0, 200);
    RefreshCurrentScene(false);
    // Execute, undo and redo are each expected to raise ChangeEffect once, hence the three entries
    // checked after the first round trip.
    SignalRecorder signals({"ChangeEffect"});

    // The last of three added, then undone: the second is selected.
    auto added = NewEffect("a3", 30);
    // Kept before ownership moves into the command, so that the redo can be shown to put back this
    // very object and not a copy.
    CEffectInstance* a3 = added.get();
    ASSERT_TRUE(Manager().Execute(std::make_unique<CAddEffectCommand>(a, std::move(added), nullptr)));
    EXPECT_EQ(List(a), "a1,a2,a3");
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SelectEffect a a3"});
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SelectEffect a a2"});
    EXPECT_EQ(List(a), "a1,a2");
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(Effect(a, 2), a3);
    EXPECT_EQ(signals.Take(), (std::vector<std::string>{"ChangeEffect", "ChangeEffect", "ChangeEffect"}));
    ASSERT_TRUE(Manager().Undo());
    // Throws away the window calls of the redo and undo above, so the next check sees only those
    // for the other instance.
    windows.Take();

    // An object's only effect added and undone: its row is selected.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CAddEffectCommand>(single, NewEffect("s1", 0), nullptr)));
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(windows.Take(), (std::vector<std::string>{"SelectEffect s s1", "SelectObject s"}));
    // Discarding the undone addition frees its effect (checked under ASan).
    Manager().Clear();

    // Removing the last of two selects the first, the first the new first.
    CEffectInstance* a1 = Effect(a, 0);
    CEffectInstance* a2 = Effect(a, 1);
    ASSERT_TRUE(Manager().Execute(std::make_unique<CDeleteEffectCommand>(a, a2)));
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SelectEffect a a1"});
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Effect(a, 1), a2);
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SelectEffect a a2"});
    ASSERT_TRUE(Manager().Execute(std::make_unique<CDeleteEffectCommand>(a, a1)));
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SelectEffect a a2"});
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(List(a), "a1,a2");
    // Undo has to reinsert at the old index: a1 was first and comes back in front of a2.
    EXPECT_EQ(Effect(a, 0), a1);
    // An executed delete owns its effect and frees it when discarded.
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(List(a), "a2");
    Manager().Clear();
}

TEST_F(EffectCommandsTest, AddingBeforeARemovedEntryAppends) {
    CInstance* a = InstanceWithEffects("a", 2, 0);
    RefreshCurrentScene(false);
    CEffectInstance* gone = Effect(a, 0);
    ASSERT_TRUE(Manager().Execute(std::make_unique<CDeleteEffectCommand>(a, gone)));
    // The effect passed as the position is no longer in the list but still exists, since the
    // executed delete in the history holds it. The lookup fails, and the new effect goes to the
    // end.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CAddEffectCommand>(a, NewEffect("n", 1), gone)));
    EXPECT_EQ(List(a), "a2,n");
}

TEST_F(EffectCommandsTest, DeleteAllRestoresTheSameEffectsInOrder) {
    CInstance* a = InstanceWithEffects("a", 3, 0);
    RefreshCurrentScene(false);
    // Addresses rather than names are compared, so an undo that rebuilt equal effects would not
    // pass.
    std::vector<CEffectInstance*> before = {Effect(a, 0), Effect(a, 1), Effect(a, 2)};
    ASSERT_TRUE(Manager().Execute(std::make_unique<CDeleteEffectsCommand>(a)));
    EXPECT_TRUE(a->effects.empty());
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SelectObject a"});
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ((std::vector<CEffectInstance*>{Effect(a, 0), Effect(a, 1), Effect(a, 2)}), before);
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SelectObject a"});
    ASSERT_TRUE(Manager().Redo());
    // Discarded while executed: the command frees the three effects.
    Manager().Clear();
}

TEST_F(EffectCommandsTest, MoveUpAndDown) {
    CInstance* a = InstanceWithEffects("a", 3, 0);
    RefreshCurrentScene(false);
    // The first effect cannot go up and the last cannot go down; the factory then returns null, so
    // callers must check before executing.
    EXPECT_EQ(MakeMoveEffectCommand(a, Effect(a, 0), true), nullptr);
    EXPECT_EQ(MakeMoveEffectCommand(a, Effect(a, 2), false), nullptr);

    // Down means towards the end of the list: a2 goes from index 1 to index 2 and changes places
    // with a3.
    ASSERT_TRUE(Manager().Execute(MakeMoveEffectCommand(a, Effect(a, 1), false)));
    EXPECT_EQ(List(a), "a1,a3,a2");
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(List(a), "a1,a2,a3");
    ASSERT_TRUE(Manager().Execute(MakeMoveEffectCommand(a, Effect(a, 2), true)));
    EXPECT_EQ(List(a), "a1,a3,a2");
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(List(a), "a1,a2,a3");
    // The timeline selection stays where it was.
    EXPECT_TRUE(windows.Take().empty());
}

TEST_F(EffectCommandsTest, TimingAlwaysHoldsTheValuesNotApplied) {
    CInstance* a = InstanceWithEffects("a", 1, 0);
    CEffectInstance* e = Effect(a, 0);
    ASSERT_TRUE(Manager().Execute(std::make_unique<CSetEffectTimingCommand>(a, e, 40, 2)));
    // Each round ends with a redo, so the next one starts from 40 and 2 again. The second round
    // would show a command that loses one of the two pairs after its first swap.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(std::make_pair(e->start, e->length), std::make_pair(40, 2));
        ASSERT_TRUE(Manager().Undo());
        EXPECT_EQ(std::make_pair(e->start, e->length), std::make_pair(5, 15));
        ASSERT_TRUE(Manager().Redo());
    }
}

TEST_F(EffectCommandsTest, CopyEffectsReplacesAndUndoRestoresTheTargetExactly) {
    CInstance* target = InstanceWithEffects("t", 2, 0);
    CInstance* source = InstanceWithEffects("s", 1, 200);
    SetParameter(source->commonParameters.Get(), "Common.Only", 9);
    SetParameter(source->commonParameters.Get(), "Common.Loop", 0);
    RefreshCurrentScene(false);
    std::vector<CEffectInstance*> own = {Effect(target, 0), Effect(target, 1)};

    ASSERT_TRUE(Manager().Execute(std::make_unique<CCopyEffectsCommand>(target, source)));
    ASSERT_EQ(target->effects.size(), 1u);
    // The copy is an effect of its own with equal values: start 5, and Speed 6 from start + 1.
    EXPECT_NE(Effect(target, 0), Effect(source, 0));
    EXPECT_EQ(Effect(target, 0)->start, 5);
    EXPECT_EQ(GetParameter(Effect(target, 0)->parameters.Get(), "Speed"), 6);
    EXPECT_EQ(GetParameter(target->commonParameters.Get(), "Common.Only"), 9);
    EXPECT_EQ(GetParameter(target->commonParameters.Get(), "Common.Loop"), 0);

    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ((std::vector<CEffectInstance*>{Effect(target, 0), Effect(target, 1)}), own);
    // The key only the source had goes with the undo.
    EXPECT_EQ(GetParameter(target->commonParameters.Get(), "Common.Only"), -1);
    EXPECT_EQ(GetParameter(target->commonParameters.Get(), "Common.Loop"), 1);

    // Redo copies the source's effects as they are then.
    source->effects.push_back(NewEffect("s2", 20));
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(target->effects.size(), 2u);
    Manager().Clear();

    // Without a parameter set to copy into there is nothing to record the
    // target's with: the command fails and is not kept.
    target->commonParameters.Reset();
    EXPECT_FALSE(Manager().Execute(std::make_unique<CCopyEffectsCommand>(target, source)));
    EXPECT_EQ(target->effects.size(), 2u);
    // The history was cleared just before, so CanUndo would be true only if the failed command had
    // been recorded.
    EXPECT_FALSE(Manager().CanUndo());
}

TEST_F(EffectCommandsTest, CopyParametersOverwritesEqualNamesAndKeepsOthers) {
    ComPtr<ITSL_Parameters> source = CreateParameterSet(), destination = CreateParameterSet();
    SetParameter(source.Get(), "a", 1);
    SetParameter(source.Get(), "b", 2);
    SetParameter(destination.Get(), "b", 7);
    SetParameter(destination.Get(), "c", 3);
    CopyParameters(source.Get(), destination.Get());
    EXPECT_EQ(GetParameter(destination.Get(), "a"), 1);
    EXPECT_EQ(GetParameter(destination.Get(), "b"), 2);
    EXPECT_EQ(GetParameter(destination.Get(), "c"), 3);
    // A null on either side must simply return; there is nothing to compare, and a crash would be
    // the failure.
    CopyParameters(nullptr, destination.Get());
    CopyParameters(source.Get(), nullptr);
}

}  // namespace

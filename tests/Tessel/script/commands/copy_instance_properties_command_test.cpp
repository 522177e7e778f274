/*
 * Checks that the copy command carries one instance's properties onto another, takes them back and
 * applies them again. Three instances take part: the target that is overwritten, the source, and a
 * twin of the target's first state against which each undo is compared. The source is edited
 * between undo and the second execute, which shows whether the command reads it afresh.
 */
#include "Tessel/script/commands/copy_instance_properties_command.h"

#include <gtest/gtest.h>

#include "Tessel/model/document/instance.h"

namespace {

void Fill(CInstance& instance, const std::string& name, float mul, int add, const std::string& script,
          std::uint8_t mode, std::uint32_t color, int mask, int expanded) {
    instance.name = name;
    instance.cxform.alphaMul = mul;
    instance.cxform.redMul = mul / 2;
    instance.cxform.greenMul = mul / 4;
    instance.cxform.blueMul = mul / 8;
    instance.cxform.alphaAdd = add;
    instance.cxform.redAdd = add + 1;
    instance.cxform.greenAdd = add + 2;
    instance.cxform.blueAdd = add + 3;
    instance.actionScript = script;
    instance.colorMode = mode;
    instance.fadeColor = color;
    instance.mask = mask;
    instance.expanded = expanded;
}

// Floats are compared exactly, since a copied value must arrive unchanged.
void ExpectSame(const CInstance& a, const CInstance& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.cxform.alphaMul, b.cxform.alphaMul);
    EXPECT_EQ(a.cxform.redMul, b.cxform.redMul);
    EXPECT_EQ(a.cxform.greenMul, b.cxform.greenMul);
    EXPECT_EQ(a.cxform.blueMul, b.cxform.blueMul);
    EXPECT_EQ(a.cxform.alphaAdd, b.cxform.alphaAdd);
    EXPECT_EQ(a.cxform.redAdd, b.cxform.redAdd);
    EXPECT_EQ(a.cxform.greenAdd, b.cxform.greenAdd);
    EXPECT_EQ(a.cxform.blueAdd, b.cxform.blueAdd);
    EXPECT_EQ(a.actionScript, b.actionScript);
    EXPECT_EQ(a.colorMode, b.colorMode);
    EXPECT_EQ(a.fadeColor, b.fadeColor);
    EXPECT_EQ(a.mask, b.mask);
    EXPECT_EQ(a.expanded, b.expanded);
}

TEST(CopyInstancePropertiesCommand, ExecuteUndoRedoCopyEveryField) {
    CInstance target, source, before;
    Fill(target, "old", 0.5f, 10, "on (release) { stop(); }", 1, 0x102030, 0, 1);
    Fill(before, "old", 0.5f, 10, "on (release) { stop(); }", 1, 0x102030, 0, 1);
    Fill(source, "new", 2.0f, -20, "onClipEvent (load) { play(); }", 3, 0xABCDEF, 1, 0);

    CCopyInstancePropertiesCommand command(&target, &source);
    EXPECT_EQ(command.GetType(), 0);
    EXPECT_TRUE(command.Execute());
    EXPECT_TRUE(command.IsExecuted());
    ExpectSame(target, source);
    // Merging is refused even with the command itself, so each copy stays its own undo step.
    EXPECT_FALSE(command.CanMerge(&command));
    EXPECT_EQ(command.Merge(&command), nullptr);

    EXPECT_TRUE(command.Unexecute());
    EXPECT_FALSE(command.IsExecuted());
    ExpectSame(target, before);

    // Executing again copies the source as it is now.
    source.name = "renamed";
    source.actionScript = "trace(1);";
    source.fadeColor = 0x010203;
    EXPECT_TRUE(command.Execute());
    ExpectSame(target, source);
    EXPECT_TRUE(command.Unexecute());
    ExpectSame(target, before);
}

}  // namespace

/*
 * Places rectangles in a scene, passes them to AlignObjects under a type number and compares the
 * resulting stage bounds, matrices and undo history. Box makes the instances, List wraps their
 * stage positions, and Steps and Last look at what the command manager recorded.
 * RefreshCurrentScene has to run between placing and aligning, because List and Bounds read each
 * instance's stageObject. The last test reaches the same operations through the registered edit
 * handlers.
 */
#include "Tessel/editing/commands/align_commands.h"

#include <gtest/gtest.h>

#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/transform_commands.h"

namespace {

using edit_test::EditTest;

class AlignCommandsTest : public EditTest {
protected:
    // An instance of a new width x height rectangle at (x, y).
    CInstance* Box(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const char* name) {
        CInstance* instance = AddInstance(NewShape(width, height), x, name);
        instance->matrix.translateY = y;
        return instance;
    }
    // Measures the object on the stage, transform and margins included; a matrix written straight
    // into the instance is brought there by RefreshCurrentScene.
    static CTwipsRect Bounds(const CInstance* i) {
        CTwipsRect r;
        CStagePos(i->stageObject).ComputeTransformedBounds(r);
        return r;
    }
    static CStageObjectList List(const std::vector<CInstance*>& v, CInstance* primary = nullptr) {
        CStageObjectList list;
        for (CInstance* i : v) list.Add(CStagePos(i->stageObject));
        if (primary) list.SetPrimary(CStagePos(primary->stageObject));
        return list;
    }
    std::size_t Steps() { return Manager().GetHistory().size(); }
    // The newest history entry, or null when it is not a CTransformCommand. The history must not
    // be empty, since there is nothing before its end then.
    const CTransformCommand* Last() {
        return dynamic_cast<const CTransformCommand*>(std::prev(Manager().GetHistory().end())->get());
    }
};

TEST_F(AlignCommandsTest, EveryOperationIsOneStepThatUndoAndRedoRestore) {
    for (int type = 1; type <= 11; ++type) {
        SCOPED_TRACE(type);
        // A fresh document for each type, so that the history starts empty and Steps() counts this
        // operation alone.
        NewDocument();
        Box(100, 40, 500, 300, "A");
        Box(900, 500, 120, 700, "B");
        Box(2000, 200, 300, 80, "C");
        RefreshCurrentScene(false);
        std::vector<CInstance*> v;
        for (auto& i : Scene().instances) v.push_back(i.get());
        const auto before = Snapshot();
        AlignObjects(List(v), type);
        ASSERT_EQ(Steps(), 1u);
        EXPECT_EQ(Manager().GetCommandType(Manager().GetCurrent()), 103);
        const auto after = Snapshot();
        EXPECT_NE(before, after);
        ASSERT_TRUE(Manager().Undo());
        EXPECT_EQ(Snapshot(), before);
        ASSERT_TRUE(Manager().Redo());
        EXPECT_EQ(Snapshot(), after);
        // Once more on the unchanged selection: no further step.
        AlignObjects(List(v), type);
        EXPECT_EQ(Steps(), 1u);
    }
}

TEST_F(AlignCommandsTest, AlignToThePrimaryItem) {
    CInstance* a = Box(100, 0, 200, 100, "A");
    CInstance* b = Box(400, 0, 200, 100, "B");
    CInstance* c = Box(900, 0, 300, 100, "C");
    RefreshCurrentScene(false);
    const CMatrix reference = b->matrix;
    AlignObjects(List({a, b, c}, b), 1);
    EXPECT_EQ(Bounds(a).xmin, Bounds(b).xmin);
    EXPECT_EQ(Bounds(c).xmin, Bounds(b).xmin);
    EXPECT_EQ(b->matrix.translateX, reference.translateX);
    // Only the two moved items are in the command: b is the reference and stays out of it.
    EXPECT_EQ(Last()->GetInstances(), (std::vector<CInstance*>{a, c}));

    // Without a primary item the first is the reference.
    AlignObjects(List({c, a}), 3);
    EXPECT_EQ(Bounds(a).xmax, Bounds(c).xmax);
}

TEST_F(AlignCommandsTest, CentresTruncateTowardsZero) {
    CInstance* reference = Box(0, 0, 100, 100, "R");
    CInstance* wider = Box(0, 0, 101, 100, "W");
    RefreshCurrentScene(false);
    // The difference of the centre sums is halved as an integer. Taken without margins, (0 + 100 -
    // 0 - 101) / 2 is -1 / 2, which C++ cuts to 0; rounding down would move the item to -1.
    const CTwipsRect r = Bounds(reference), b = Bounds(wider);
    AlignObjects(List({reference, wider}), 5);
    EXPECT_EQ(wider->matrix.translateX, (r.xmin + r.xmax - b.xmin - b.xmax) / 2);
    EXPECT_EQ(wider->matrix.translateX, 0);
}

TEST_F(AlignCommandsTest, SameSizeCountsSmallExtentsAsTwentyTwips) {
    CInstance* reference = Box(0, 0, 100, 100, "R");
    CInstance* thin = Box(500, 300, 10, 100, "T");
    RefreshCurrentScene(false);
    // The divisor is not allowed below 20. A bare 10-twip width would give 100 / 20 = 5 and not
    // 10, so such an item ends up narrower than the reference.
    const float width = static_cast<float>(std::max(Bounds(thin).Width(), 20));
    AlignObjects(List({reference, thin}), 7);
    EXPECT_FLOAT_EQ(thin->matrix.scaleX, static_cast<float>(Bounds(reference).Width()) / width);
    EXPECT_FLOAT_EQ(thin->matrix.scaleY, 1.0f);
    // Scaled about its registration point, which stays (up to the rounding
    // up of float translations).
    EXPECT_NEAR(thin->matrix.translateX, 500, 1);
    EXPECT_NEAR(thin->matrix.translateY, 300, 1);
}

TEST_F(AlignCommandsTest, SpaceEvenly) {
    struct Case {
        std::vector<std::int32_t> centres;
        std::vector<std::int32_t> expected;
        std::size_t moved;
    };
    // The outermost centres stay and those between are spread in order of centre, not of the list:
    // {10, 0, 4} moves only the 4, to 5. Fractions are dropped: {0, 7, 10, 10} has steps of 10 /
    // 3, so 3.33 and 6.67 become 3 and 6. Two items leave nothing to move, yet the command is
    // still recorded as a step.
    const std::vector<Case> cases = {
        {{0, 0, 10}, {0, 5, 10}, 1},
        {{0, 7, 10, 10}, {0, 3, 6, 10}, 2},
        {{10, 0, 4}, {10, 0, 5}, 1},
        {{0, 100}, {0, 100}, 0},
    };
    for (const Case& c : cases) {
        NewDocument();
        std::vector<CInstance*> v;
        CShapeElement* shape = NewShape(20, 20);
        for (std::size_t i = 0; i < c.centres.size(); ++i) v.push_back(AddInstance(shape, 0, ""));
        RefreshCurrentScene(false);
        // Placed so that each centre lands on its value, whatever margin the
        // shape's bounds carry.
        const CTwipsRect b = Bounds(v[0]);
        // b was measured at translation 0 and the instances share one shape, so one offset serves
        // them all.
        for (std::size_t i = 0; i < v.size(); ++i) v[i]->matrix.translateX = c.centres[i] - (b.xmin + b.xmax) / 2;
        RefreshCurrentScene(false);
        AlignObjects(List(v), 10);
        ASSERT_EQ(Steps(), 1u);
        EXPECT_EQ(Last()->GetInstances().size(), c.moved);
        for (std::size_t i = 0; i < v.size(); ++i) {
            const CTwipsRect r = Bounds(v[i]);
            EXPECT_EQ((r.xmin + r.xmax) / 2, c.expected[i]) << i;
        }
    }
}

TEST_F(AlignCommandsTest, HandlersNeedTwoUnlockedObjects) {
    CInstance* a = Box(100, 0, 200, 100, "A");
    CInstance* b = Box(400, 50, 200, 100, "B");
    RefreshCurrentScene(false);
    const auto& handlers = GetDocumentEditHandlers();
    for (int id = AlignCommandId::kAlignLeft; id <= AlignCommandId::kSpaceVertically; ++id) {
        if (id == 32979) {
            EXPECT_EQ(handlers.count(id), 0u);
            continue;
        }
        ASSERT_EQ(handlers.count(id), 1u) << id;
        EXPECT_NE(GetAlignType(id), 0);
    }
    const auto& top = handlers.at(AlignCommandId::kAlignTop);
    Select({a});
    EXPECT_FALSE(top.enabled());
    // Called although disabled: the handler itself must refuse too, not just the enabled test.
    top.handler();
    EXPECT_EQ(Steps(), 0u);
    Select({a, b});
    b->locked = 1;
    EXPECT_FALSE(top.enabled());
    b->locked = 0;
    EXPECT_TRUE(top.enabled());
    top.handler();
    EXPECT_EQ(Steps(), 1u);
    EXPECT_EQ(Bounds(b).ymin, Bounds(a).ymin);
    // A single selected object: nothing at all.
    AlignObjects(List({a}), 1);
    // Type 12 lies past the eleven operations and must be ignored.
    AlignObjects(List({a, b}), 12);
    EXPECT_EQ(Steps(), 1u);
}

}  // namespace

/*
 * Runs the commands that move, transform, recentre and recolour placed instances, and the one that
 * moves a gradient fill, through the command manager. Small helpers build a command for a list of
 * instances and execute it; the tests then compare instance matrices, stage matrices, the number
 * of history steps and the signals sent. Besides undo and redo, they pin down when a new edit
 * merges into the step before it, which depends on the kind of command and on the same instances
 * in the same order.
 */
#include "Tessel/editing/commands/transform_commands.h"

#include <gtest/gtest.h>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editor/shape_builders.h"
#include "Tessel/editor/stage/shape_drawing.h"
#include "Tessel/model/document/conversions.h"
#include "Tessel/model/elements/movie_clip_element.h"

namespace {

using edit_test::EditTest;
using edit_test::SignalRecorder;

class TransformCommandsTest : public EditTest {
protected:
    // The list keeps the order of the instances given. That order counts: a command on {b, a} does
    // not merge into one on {a, b}.
    static CStageObjectList List(const std::vector<CInstance*>& instances) {
        CStageObjectList list;
        for (CInstance* i : instances) list.Add(CStagePos(i->stageObject));
        return list;
    }
    // Instance matrices and stage matrices are different types, so both are compared in the affine
    // form.
    static CAffineMatrix Affine(const CMatrix& m) {
        CAffineMatrix out;
        MatrixToAffineMatrix(m, out);
        return out;
    }
    static CAffineMatrix StageMatrix(const CInstance* i) {
        CAffineMatrix out;
        CStagePos(i->stageObject).GetMatrix(out);
        return out;
    }
    static std::pair<int, int> Position(const CInstance* i) { return {i->matrix.translateX, i->matrix.translateY}; }
    // The size of the whole history, so a step that was undone but can still be redone is counted
    // too.
    std::size_t Steps() { return Manager().GetHistory().size(); }
    bool Move(const std::vector<CInstance*>& v, int dx, int dy) {
        return Manager().Execute(std::make_unique<CMoveCommand>(List(v), dx, dy));
    }
    // The new matrices are worked out from the ones the instances have now, so calls add up: scale
    // 2 twice takes scaleX from 1 to 4. The 7 added to tx makes even scale 1 a real change.
    bool Transform(const std::vector<CInstance*>& v, float scale) {
        std::vector<CAffineMatrix> matrices;
        for (CInstance* i : v) {
            CAffineMatrix m = Affine(i->matrix);
            m.a *= scale;
            m.tx += 7;
            matrices.push_back(m);
        }
        return Manager().Execute(std::make_unique<CTransformCommand>(List(v), matrices));
    }
};

TEST_F(TransformCommandsTest, UndoAndRedoRestoreTheSavedDocument) {
    struct Case {
        const char* name;
        // The command is made late, from the instances passed in, because each case opens a new
        // document and adds its own A, B and C; nothing can be built while the table is filled.
        std::function<std::unique_ptr<CCommand>(std::vector<CInstance*>&)> make;
    };
    const std::vector<Case> cases = {
        {"transform two",
         [&](auto& v) {
             return std::make_unique<CTransformCommand>(
                 List({v[0], v[2]}), std::vector<CAffineMatrix>{CAffineMatrix(2, 0.5f, 0, 1, 10, 20),
                                                                CAffineMatrix(1, 0, 0.25f, 3, -40, 7)});
         }},
        {"move", [&](auto& v) { return std::make_unique<CMoveCommand>(List({v[1], v[2]}), 33, -20); }},
        {"transform centre",
         [&](auto& v) { return std::make_unique<CMoveTransformCenterCommand>(CStagePos(v[1]->stageObject), CTwipsPoint(40, -9)); }},
        {"one matrix",
         [&](auto& v) { return std::make_unique<CSetInstanceMatrixCommand>(v[0], CAffineMatrix(0.5f, 0, 0, 0.5f, 1, 2)); }},
        {"colour", [&](auto& v) {
             CCxform cxform;
             cxform.alphaMul = 0.5f;
             cxform.redAdd = 40;
             CFixedCxform fixed;
             CxformToFixedCxform(cxform, fixed);
             return std::make_unique<CChangeCxformCommand>(v[2], 2, 0x336699, fixed);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewDocument();
        std::vector<CInstance*> v = AddInstances({"A", "B", "C"});
        CheckUndoRedo(c.make(v));
        // The stage shows the instance's own matrix again.
        for (CInstance* i : v) EXPECT_EQ(StageMatrix(i), Affine(i->matrix));
    }
}

TEST_F(TransformCommandsTest, TransformFillExchangesTheFillMatrixAndRenewsTheShapeIds) {
    // A shape filled with a linear gradient.
    CStagePos drawn;
    CRef<CRenderFill> gradient(new CRenderLinearGradient);
    static_cast<CRenderLinearGradient*>(gradient.Get())->AddStop(CColor{255, 0, 0, 255}, 0);
    static_cast<CRenderLinearGradient*>(gradient.Get())->AddStop(CColor{0, 0, 255, 255}, 255);
    BuildRectangleShape(drawn, 0, 0, 2000, 1000, nullptr, gradient.Get(), false);
    auto* shape = new CShapeElement;
    shape->displayObject = drawn.Get();
    StoreDrawingInShape(drawn, shape);
    Symbols().AssignElementId(shape);
    Symbols().AddRef(shape);
    CInstance* instance = AddInstance(shape, 100, "S");
    RefreshCurrentScene(false);
    const CElementId before = shape->elementId;

    // The fill is taken from the drawing's own style table, and this one pointer is read after
    // each undo and redo below. The command therefore has to change the matrix of this fill in
    // place; putting another fill in the table would leave the pointer showing the old matrix.
    CRenderFill* fill = CStagePos(drawn).GetGroupsBegin().Group()->fillStyles.GetAt(1);
    const CAffineMatrix old = fill->GetMatrix();
    const CAffineMatrix moved(0.1f, 0, 0, 0.2f, 300, 400);
    CheckUndoRedo(std::make_unique<CTransformFillCommand>(CStagePos(instance->stageObject), fill, moved));
    EXPECT_EQ(fill->GetMatrix(), moved);
    // The check above ends with the command done, so this is the id the edit gave the shape. Undo
    // must bring back the earlier id and redo must bring back this same one, not produce a third.
    const CElementId after = shape->elementId;
    EXPECT_FALSE(after == before);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(fill->GetMatrix(), old);
    EXPECT_TRUE(shape->elementId == before);
    ASSERT_TRUE(Manager().Redo());
    EXPECT_TRUE(shape->elementId == after);
}

TEST_F(TransformCommandsTest, ConsecutiveEditsOfTheSameInstancesMergeIntoOneStep) {
    std::vector<CInstance*> v = AddInstances({"A", "B"});
    CInstance* a = v[0];
    CInstance* b = v[1];
    const auto startA = Position(a), startB = Position(b);

    // Two nudges (or drags) of the same two objects, right then down: one
    // step, undone by the summed offset; no time window.
    ASSERT_TRUE(Move({a, b}, 20, 0));
    ASSERT_TRUE(Move({a, b}, 0, 40));
    ASSERT_TRUE(Move({a, b}, 20, 0));
    EXPECT_EQ(Steps(), 1u);
    EXPECT_EQ(Position(a), std::make_pair(startA.first + 40, startA.second + 40));
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Position(a), startA);
    EXPECT_EQ(Position(b), startB);
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(Position(b), std::make_pair(startB.first + 40, startB.second + 40));
    // Emptying the history lets the next block count its steps from zero and leaves no earlier
    // move for its first move to merge into.
    Manager().Clear();

    // A, then B, then A again: three steps; {b, a} after {a, b} does not
    // merge either (same instances, other order).
    ASSERT_TRUE(Move({a}, 10, 0));
    ASSERT_TRUE(Move({b}, 10, 0));
    ASSERT_TRUE(Move({a}, 10, 0));
    EXPECT_EQ(Steps(), 3u);
    // Moving {a, b} after {a} is a fourth step because the lists differ, and {b, a} makes the
    // fifth.
    ASSERT_TRUE(Move({a, b}, 10, 0));
    ASSERT_TRUE(Move({b, a}, 10, 0));
    EXPECT_EQ(Steps(), 5u);
    Manager().Clear();

    // After undoing a move of A, a new move of A merges into the move of A
    // before the undone one.
    const auto beforeA = Position(a), beforeB = Position(b);
    ASSERT_TRUE(Move({a}, 10, 0));
    ASSERT_TRUE(Move({b}, 10, 0));
    ASSERT_TRUE(Manager().Undo());
    // The undone move of B is dropped, which leaves the move of A by 10 as the step before. The
    // new 5 joins it, so the history holds one step of 15 and a single undo takes A back to where
    // it began.
    ASSERT_TRUE(Move({a}, 5, 0));
    EXPECT_EQ(Steps(), 1u);
    EXPECT_EQ(Position(a).first, beforeA.first + 15);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Position(a), beforeA);
    EXPECT_EQ(Position(b), beforeB);
    Manager().Clear();

    // Two transforms of the same objects: one step whose undo gives back the
    // matrices from before the first, and redo those of the last.
    const CMatrix original = a->matrix;
    ASSERT_TRUE(Transform({a, b}, 2));
    ASSERT_TRUE(Transform({a, b}, 2));
    EXPECT_EQ(Steps(), 1u);
    EXPECT_FLOAT_EQ(a->matrix.scaleX, 4.0f);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Affine(a->matrix), Affine(original));
    ASSERT_TRUE(Manager().Redo());
    EXPECT_FLOAT_EQ(a->matrix.scaleX, 4.0f);
    // Other order, or a single-matrix change of the same type number: no
    // merge.
    ASSERT_TRUE(Transform({b, a}, 1));
    EXPECT_EQ(Steps(), 2u);
    // This sets the matrix the instance already has, and still counts as a step: the history goes
    // from 2 to 3, and the transform of {a} after it makes 4.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CSetInstanceMatrixCommand>(a, Affine(a->matrix))));
    ASSERT_TRUE(Transform({a}, 1));
    EXPECT_EQ(Steps(), 4u);
    // A move between two transforms keeps them apart.
    ASSERT_TRUE(Move({a}, 1, 0));
    ASSERT_TRUE(Transform({a}, 1));
    EXPECT_EQ(Steps(), 6u);
    Manager().Clear();

    // Two drags of one transform centre: one step back to where it was; a
    // centre of another instance in between keeps them apart.
    const auto centre = [&](CInstance* i, int x) {
        return Manager().Execute(std::make_unique<CMoveTransformCenterCommand>(CStagePos(i->stageObject), CTwipsPoint(x, x)));
    };
    ASSERT_TRUE(centre(a, 10));
    ASSERT_TRUE(centre(a, 20));
    EXPECT_EQ(Steps(), 1u);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(a->transformCenterX, 0);
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(a->transformCenterX, 20);
    ASSERT_TRUE(centre(b, 30));
    ASSERT_TRUE(centre(a, 40));
    EXPECT_EQ(Steps(), 3u);
}

TEST_F(TransformCommandsTest, Notifications) {
    std::vector<CInstance*> v = AddInstances({"A", "B"});
    // Take hands over the signals since the previous Take, so each expectation covers just the
    // command, undo or redo before it. Order matters as well: a transform of one instance sends
    // "Transform" first, a move of one instance sends it last, and with two instances neither
    // sends it.
    SignalRecorder signals({"Transform", "ModifyCurrentScene2", "ChangeCxform"});
    ASSERT_TRUE(Transform({v[0]}, 2));
    EXPECT_EQ(signals.Take(), (std::vector<std::string>{"Transform", "ModifyCurrentScene2"}));
    ASSERT_TRUE(Transform({v[0], v[1]}, 2));
    EXPECT_EQ(signals.Take(), std::vector<std::string>{"ModifyCurrentScene2"});
    ASSERT_TRUE(Move({v[0], v[1]}, 1, 1));
    EXPECT_EQ(signals.Take(), (std::vector<std::string>{"ModifyCurrentScene2", "ModifyCurrentScene2"}));
    ASSERT_TRUE(Move({v[0]}, 1, 1));
    EXPECT_EQ(signals.Take(), (std::vector<std::string>{"ModifyCurrentScene2", "Transform"}));

    // The colour page already shows its change: no "ChangeCxform" at first.
    CFixedCxform fixed;
    ASSERT_TRUE(Manager().Execute(std::make_unique<CChangeCxformCommand>(v[1], 1, 0xFF, fixed)));
    EXPECT_EQ(signals.Take(), std::vector<std::string>{"ModifyCurrentScene2"});
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(signals.Take(), (std::vector<std::string>{"ModifyCurrentScene2", "ChangeCxform"}));
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(signals.Take(), (std::vector<std::string>{"ModifyCurrentScene2", "ChangeCxform"}));
}

TEST_F(TransformCommandsTest, AComponentKeepsItsOwnMatrixThroughUndo) {
    auto* component = new CComponentElement;
    Symbols().AddRef(component);
    CInstance* c = AddInstance(component, 0, "component");
    // Set on the instance after it was added, with a scale and an offset far from the defaults, so
    // that a command that started from or restored some other matrix would show. The move has to
    // give 113 + 20 = 133 and leave the scale exactly as it was.
    c->matrix = CMatrix(1.37f, 0.63f, 0, 0, 113, 71);
    CInstance* other = AddInstances({"B"})[0];
    const CMatrix original = c->matrix;
    ASSERT_TRUE(Move({c, other}, 20, 0));
    EXPECT_EQ(c->matrix.translateX, 133);
    EXPECT_EQ(c->matrix.scaleX, 1.37f);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Affine(c->matrix), Affine(original));
    // Each command starts from the original matrix again because the one before was undone, so the
    // move, the transform and the single matrix change are each checked on their own.
    ASSERT_TRUE(Transform({c}, 2));
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Affine(c->matrix), Affine(original));
    ASSERT_TRUE(Manager().Execute(std::make_unique<CSetInstanceMatrixCommand>(c, CAffineMatrix(2, 0, 0, 2, 5, 5))));
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Affine(c->matrix), Affine(original));
    // The rebuilt stage object shows the instance.
    EXPECT_EQ(CStagePos(c->stageObject).GetOwner(), c);
}

}  // namespace

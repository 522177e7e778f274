/*
 * Checks the commands that create, combine or dissolve elements on the stage: grouping, breaking
 * apart, drawing a shape, inserting an element and inserting a vector drawing. Most tests take a
 * snapshot of the saved document before and after execution and compare it again after undo and
 * redo. They also compare element or instance addresses and ids, because a redo must bring back
 * the same objects. Where a command is discarded without being in effect, the elements it made or
 * was given have to be freed with it.
 */
#include "Tessel/editing/commands/element_commands.h"

#include <gtest/gtest.h>

#include <thread>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editor/shape_builders.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/timeline.h"

namespace {

using edit_test::EditTest;
using edit_test::Translation;

class ElementCommandsTest : public EditTest {
protected:
    // The last instance in the scene is the topmost one. The scene must not be empty, since back()
    // has no element to return then.
    CInstance* Top() { return Scene().instances.back().get(); }
};

TEST_F(ElementCommandsTest, GroupPlacesTheMembersAroundTheCentreAndUndoRestoresThem) {
    CShapeElement* shape = NewShape(101, 50);
    CInstance* a = AddInstance(shape, 0, "A");
    CInstance* b = AddInstance(NewShape(10), 0, "B");
    CInstance* c = AddInstance(shape, 0, "C");
    // C uses the same shape as A but lies 40 lower, so the height of both together is 40 + 50 =
    // 90.
    c->matrix.translateY = 40;
    RefreshCurrentScene(false);
    Select({a, c});
    const edit_test::Streams before = Snapshot();
    auto group = std::make_unique<CGroupCommand>(GetStageEditor().GetSelection());
    // Fetched before the command moves into the history; the clip already exists at this point,
    // ahead of execution.
    CElement* clip = group->GetGroup();
    ASSERT_TRUE(Manager().Execute(std::move(group)));
    ASSERT_TRUE(IsGroupElement(clip));
    // The group has no name, so the list ends after the comma: B at the bottom, the unnamed group
    // above it.
    EXPECT_EQ(Order(), "B,");
    CInstance* placed = Top();
    EXPECT_EQ(placed->element, clip);
    // Bounds x 0..101, y 0..90: origin (50, 45).
    EXPECT_EQ(placed->matrix.translateX, 50);
    EXPECT_EQ(placed->matrix.translateY, 45);
    const auto& placements = static_cast<CMovieClipElement*>(clip)->GetTimeline()->layers[0]->keyFrames[0]->placements;
    ASSERT_EQ(placements.size(), 2u);
    // Positions become relative to the group's origin: 0 - 50 = -50.
    EXPECT_EQ(placements[0]->GetFrame(0)->matrix.translateX, -50);
    // The upper member comes first in the list. This is C with 40 - 45 = -5, and the next entry is
    // A with 0 - 45 = -45.
    EXPECT_EQ(placements[0]->GetFrame(0)->matrix.translateY, -5);
    EXPECT_EQ(placements[1]->GetFrame(0)->matrix.translateY, -45);
    EXPECT_EQ(Selected(), std::vector<CInstance*>{placed});
    const edit_test::Streams after = Snapshot();
    const CElementId id = clip->elementId;

    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Order(), "A,B,C");
    EXPECT_EQ(Snapshot(), before);
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(Top()->element, clip);
    // The id must survive the round trip as well, or the snapshot after the redo would differ.
    EXPECT_EQ(clip->elementId, id);
    EXPECT_EQ(Snapshot(), after);
    (void)b;
}

TEST_F(ElementCommandsTest, BreakApartOfAGroupPlacesItsMembersOnTopSelected) {
    auto* clip = new CMovieClipElement;
    clip->isGroup = true;
    // The group is assembled by hand, so both the clip's own mark and the timeline's flag are set
    // here.
    clip->GetTimeline()->flags = CTimeline::kGroupTimeline;
    CKeyFrame* key = clip->GetTimeline()->AddLayer(std::make_unique<CLayer>("Group", 1))->keyFrames[0].get();
    CShapeElement* shape = NewShape(20);
    // All three placements share one shape and differ only in x: 0, 100 and 200.
    for (int i = 0; i < 3; ++i) key->AddPlacement(shape, Translation(i * 100), CCxform(), 0, nullptr);
    // Enters the clip in the library before an instance on the stage uses it.
    Symbols().AddRef(clip);
    AddInstance(NewShape(10), 0, "below");
    CInstance* group = AddInstance(clip, 1000, "group");
    RefreshCurrentScene(false);
    ASSERT_TRUE(IsGroupOrTextItem(CStagePos(group->stageObject)));
    ASSERT_FALSE(IsGroupOrTextItem(CStagePos(Scene().instances[0]->stageObject)));

    const edit_test::Streams before = Snapshot();
    ASSERT_TRUE(Manager().Execute(std::make_unique<CBreakApartCommand>(CStagePos(group->stageObject))));
    // The group's single instance is replaced by its three members, which together with "below"
    // makes four.
    ASSERT_EQ(Scene().instances.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Scene().instances[static_cast<std::size_t>(i + 1)]->element, shape);
        // A piece's place is the group's 1000 plus its own offset, giving 1000, 1100 and 1200. The
        // placement added first ends up lowest of the three.
        EXPECT_EQ(Scene().instances[static_cast<std::size_t>(i + 1)]->matrix.translateX, 1000 + i * 100);
    }
    EXPECT_EQ(Selected().size(), 3u);
    const edit_test::Streams after = Snapshot();
    // The addresses are noted while the command is in effect, to be compared after the redo.
    std::vector<CInstance*> pieces;
    for (std::size_t i = 1; i < 4; ++i) pieces.push_back(Scene().instances[i].get());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Order(), "below,group");
    EXPECT_EQ(Snapshot(), before);
    ASSERT_TRUE(Manager().Redo());
    // The same instances come back.
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(Scene().instances[i].get(), pieces[i - 1]);
    EXPECT_EQ(Snapshot(), after);
}

TEST_F(ElementCommandsTest, DrawShapeAndInsertElementAddANamedElementOnTop) {
    CStagePos drawn;
    BuildRectangleShape(drawn, 0, 0, 400, 200, nullptr, nullptr, true);
    CAffineMatrix m;
    // The offset is set on the drawn stage object itself; the command must carry it over to the
    // new instance, where it is read back as translateX 300.
    m.tx = 300;
    drawn.SetMatrix(m);
    const edit_test::Streams before = Snapshot();
    ASSERT_TRUE(Manager().Execute(std::make_unique<CDrawShapeCommand>(drawn)));
    CElement* shape = Top()->element;
    EXPECT_EQ(Top()->matrix.translateX, 300);
    // rfind with position 0 matches only at the start, so this asks for the prefix "Symbol" and
    // leaves the rest of the generated name open.
    EXPECT_EQ(shape->name.rfind("Symbol", 0), 0u) << shape->name;
    // The one instance on the stage accounts for the single reference.
    EXPECT_EQ(Symbols().GetCount(shape), 1);
    const CElementId id = shape->elementId;
    const edit_test::Streams after = Snapshot();
    ASSERT_TRUE(Manager().Undo());
    EXPECT_TRUE(Scene().instances.empty());
    EXPECT_EQ(Snapshot(), before);
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(Top()->element, shape);
    EXPECT_EQ(shape->elementId, id);
    EXPECT_EQ(Snapshot(), after);

    // The false keeps the shape out of the library, so the insert command has to enter it and is
    // also responsible for it once undone.
    CShapeElement* text = NewShape(30, 30, false);
    // The element's own matrix decides where its instance is placed.
    text->matrix.translateX = 77;
    // Drops the window calls made so far, so that the tool change below is the only entry.
    windows.Take();
    ASSERT_TRUE(Manager().Execute(std::make_unique<CInsertElementCommand>(text)));
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"SetTool 0 notify"});
    EXPECT_EQ(Top()->element, text);
    EXPECT_EQ(Top()->matrix.translateX, 77);
    EXPECT_EQ(Selected(), std::vector<CInstance*>{Top()});
    ASSERT_TRUE(Manager().Undo());
    // Undone and cut off: the element goes with the discarded command.
    ASSERT_TRUE(Manager().Undo());
    Manager().Clear();
}

}  // namespace

namespace {

// Adds helpers for commands that receive loose elements together with a timeline placing them.
// Such a command takes over both, so the tests do not delete the elements they pass in.
class InsertVectorTest : public ElementCommandsTest {
protected:
    // A drawing of the elements, one layer each (the first on top), each
    // placed once with its matrix.
    static std::unique_ptr<CTimeline> Drawing(const std::vector<std::pair<CElement*, CMatrix>>& placed) {
        auto timeline = std::make_unique<CTimeline>();
        // Runs backwards so that the first element's layer is added last, which puts it on top.
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            auto layer = std::make_unique<CLayer>("Layer", 1);
            layer->keyFrames.front()->AddPlacement(it->first, it->second, CCxform(), 0, nullptr);
            timeline->AddLayer(std::move(layer));
        }
        return timeline;
    }
    // Executes through the history; undo gives back the saved document of
    // before and redo the one of after, with the same new element.
    CElement* RunAndCheck(std::unique_ptr<CInsertVectorCommand> command) {
        // Stays valid after the move because the history keeps the command alive through the undo
        // and redo rounds.
        CInsertVectorCommand* raw = command.get();
        const edit_test::Streams before = Snapshot();
        // The function returns a value, and GoogleTest's ASSERT macros can be used only in
        // functions returning void, so EXPECT is used throughout.
        EXPECT_TRUE(Manager().Execute(std::move(command)));
        CElement* made = raw->GetElement();
        const edit_test::Streams after = Snapshot();
        EXPECT_NE(before, after);
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(Manager().Undo());
            EXPECT_EQ(Snapshot(), before);
            EXPECT_TRUE(Manager().Redo());
            EXPECT_EQ(Snapshot(), after);
            EXPECT_EQ(raw->GetElement(), made);
        }
        return made;
    }
};

TEST_F(InsertVectorTest, ShapesAloneBecomeOneNamedShapeCentredOnItsOrigin) {
    CShapeElement* a = edit_test::NewRectangleShape(nullptr, 200, 100);
    CShapeElement* b = edit_test::NewRectangleShape(nullptr, 100, 100);
    // Twice the width, the same height, moved right by 1000: the 100 wide rectangle covers 1000 to
    // 1200.
    CMatrix scaled(2, 1, 0, 0, 1000, 0);
    auto command = std::make_unique<CInsertVectorCommand>(std::vector<CElement*>{a, b},
                                                          Drawing({{a, Translation(0)}, {b, scaled}}), "drawing", 700, 300);
    CElement* made = RunAndCheck(std::move(command));
    ASSERT_TRUE(made->IsKindOf(ElementType::kShape));
    EXPECT_EQ(made->name, "drawing");
    // Both rectangles, the second at twice its width from x = 1000: 0..1200.
    const CElementRect& r = made->bounds;
    // A centred box has edges that cancel out, here about -600 and 600. The tolerance of 1 allows
    // for halving an odd size in whole units.
    EXPECT_LE(std::abs(r.left + r.right), 1);
    EXPECT_LE(std::abs(r.top + r.bottom), 1);
    EXPECT_GE(r.right - r.left, 1200);
    // Only the combined shape entered the library; its instance is on top,
    // selected, at the position.
    EXPECT_EQ(Symbols().GetCounts().size(), 1u);
    EXPECT_EQ(Top()->element, made);
    EXPECT_EQ(Top()->matrix.translateX, 700);
    EXPECT_EQ(Selected(), std::vector<CInstance*>{Top()});
    // Undone and discarded, the command deletes the shape (checked under ASan).
    ASSERT_TRUE(Manager().Undo());
    Manager().Clear();
}

TEST_F(InsertVectorTest, ADrawingWithOtherElementsBecomesACentredClip) {
    CShapeElement* shape = edit_test::NewRectangleShape(nullptr, 400, 200);
    // An element that is not a shape cannot be merged into one outline, so its presence is what
    // turns the result into a clip.
    auto* other = new CMovieClipElement;
    auto command = std::make_unique<CInsertVectorCommand>(std::vector<CElement*>{shape, other},
                                                          Drawing({{shape, Translation(1000, 600)}, {other, Translation(0)}}),
                                                          "drawing", 50, 60);
    CElement* made = RunAndCheck(std::move(command));
    ASSERT_TRUE(made->IsKindOf(ElementType::kMovieClips));
    // The name "drawing" was passed in, yet only a merged shape takes it; the clip stays unnamed.
    EXPECT_TRUE(made->name.empty());
    const CElementRect& r = made->bounds;
    EXPECT_LE(std::abs(r.left + r.right), 1);
    EXPECT_LE(std::abs(r.top + r.bottom), 1);
    // The file's elements and the clip entered the library.
    EXPECT_EQ(Symbols().GetCounts().size(), 3u);
    EXPECT_EQ(Top()->element, made);

    // Without a position the elements only enter the library.
    CShapeElement* more = edit_test::NewRectangleShape(nullptr, 40, 40);
    auto* clip = new CMovieClipElement;
    const std::size_t placed = Scene().instances.size();
    ASSERT_TRUE(Manager().Execute(std::make_unique<CInsertVectorCommand>(
        std::vector<CElement*>{more, clip}, Drawing({{more, Translation(0)}, {clip, Translation(0)}}), "", false)));
    // The three entries from before plus the two new elements and the clip made around them.
    EXPECT_EQ(Symbols().GetCounts().size(), 6u);
    EXPECT_EQ(Scene().instances.size(), placed);
}

TEST_F(InsertVectorTest, ACommandThatNeverRanFreesTheFileElements) {
    CShapeElement* shape = edit_test::NewRectangleShape(nullptr, 40, 40);
    CInsertVectorCommand unused({shape}, Drawing({{shape, Translation(0)}}), "unused", true);
    // Checked under ASan: the destructor deletes the shape and the drawing.
}

TEST_F(InsertVectorTest, ADrawingMadeBeforehandOnAWorkerInsertsAsTheCommandBuildsIt) {
    // The shapes of the file are merged on another thread: they leave the
    // list (freed there), the other elements stay for the command to add.
    CShapeElement* a = edit_test::NewRectangleShape(nullptr, 200, 100);
    CShapeElement* b = edit_test::NewRectangleShape(nullptr, 100, 100);
    CMatrix scaled(2, 1, 0, 0, 1000, 0);
    std::vector<CElement*> elements{a, b};
    std::unique_ptr<CTimeline> timeline = Drawing({{a, Translation(0)}, {b, scaled}});
    std::unique_ptr<CElement> drawing;
    // Joined at once, so nothing runs at the same time as the merge; what is tested is that it
    // works away from the main thread. The list is passed by reference and changed there, and may
    // be read again only after the join.
    std::thread([&] { drawing = CombineVectorDrawing(elements, std::move(timeline), "drawing"); }).join();
    EXPECT_TRUE(elements.empty());
    ASSERT_NE(drawing, nullptr);
    // The list is empty by now and the merged drawing is handed over ready made. The result must
    // match the one the command builds itself from the same two rectangles.
    CElement* made = RunAndCheck(std::make_unique<CInsertVectorCommand>(elements, std::move(drawing), 700, 300));
    ASSERT_TRUE(made->IsKindOf(ElementType::kShape));
    EXPECT_EQ(made->name, "drawing");
    const CElementRect& r = made->bounds;
    EXPECT_LE(std::abs(r.left + r.right), 1);
    EXPECT_GE(r.right - r.left, 1200);
    EXPECT_EQ(Symbols().GetCounts().size(), 1u);
    EXPECT_EQ(Top()->element, made);
    EXPECT_EQ(Top()->matrix.translateX, 700);

    // A drawing with other elements keeps them in the list; a command that
    // never runs frees the drawing and them (checked under ASan).
    CShapeElement* shape = edit_test::NewRectangleShape(nullptr, 40, 40);
    auto* other = new CMovieClipElement;
    std::vector<CElement*> more{shape, other};
    std::unique_ptr<CElement> clip =
        CombineVectorDrawing(more, Drawing({{shape, Translation(0)}, {other, Translation(0)}}), "");
    EXPECT_TRUE(clip->IsKindOf(ElementType::kMovieClips));
    // Both stay, the shape included, because the clip refers to its members instead of absorbing
    // them.
    EXPECT_EQ(more.size(), 2u);
    CInsertVectorCommand unused(more, std::move(clip), true);
}

TEST_F(InsertVectorTest, TransformedRecordsFollowThePlacementMatrix) {
    CShapeElement* placed = edit_test::NewRectangleShape(nullptr, 100, 50);
    CShapeElement combined;
    // Scales by 2 across and 3 down, then moves by 10 and 20.
    AppendTransformedShape(combined, *placed, CMatrix(2, 3, 0, 0, 10, 20));
    // One record more than the source: a style change put in front, carrying the fill that the
    // copied records refer to.
    ASSERT_EQ(combined.records.size(), placed->records.size() + 1);
    const auto* styles = dynamic_cast<const CStyleChangeRecord*>(combined.records[0].get());
    ASSERT_NE(styles, nullptr);
    EXPECT_EQ(styles->newFillStyles.size(), 1u);
    const auto* move = dynamic_cast<const CStyleChangeRecord*>(combined.records[1].get());
    ASSERT_NE(move, nullptr);
    // A position takes the whole matrix: 0 * 2 + 10 = 10 and 0 * 3 + 20 = 20.
    EXPECT_EQ(std::make_pair(move->moveX, move->moveY), std::make_pair(10, 20));
    const auto* right = dynamic_cast<const CStraightEdgeRecord*>(combined.records[2].get());
    const auto* down = dynamic_cast<const CStraightEdgeRecord*>(combined.records[3].get());
    ASSERT_TRUE(right && down);
    // Edges are differences, so only the scale applies and the offset must not: 100 * 2 = 200
    // here, 50 * 3 = 150 for the next edge.
    EXPECT_EQ(std::make_pair(right->deltaX, right->deltaY), std::make_pair(200, 0));
    EXPECT_EQ(std::make_pair(down->deltaX, down->deltaY), std::make_pair(0, 150));
    // Appending copies the records and leaves the source to the caller, who has to delete it.
    DeleteElement(placed);
}

}  // namespace

/*
 * Checks how a scene's instances, guides and background become objects on the global stage editor,
 * and how the selection, the transform tool and element outlines follow when those objects are
 * replaced. The fixture holds one document; a test puts elements in its library and instances in
 * its first scene, calls a stage function, then reads the stage back through StageObjects and
 * Selected. Links run both ways: an instance's stageObject gives its stage object, and that
 * object's owner is the instance. A rebuild makes new stage objects, so a position taken before
 * one must be fetched again after it, while instance pointers last as long as the scene or a
 * command holds the instance.
 */
#include "Tessel/editor/stage/scene_stage.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/shape_tag_encoder.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/stage/selection_guards.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/stage_editor_fixture.h"
#include "Tessel/editor/transform_tools.h"
#include "Tessel/model/commands/command.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/element_block.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/model_support.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/swf/render/raster_canvas.h"
#include "platform/profile.h"

// Present only in a build with the address sanitizer.
extern "C" int __asan_address_is_poisoned(void const volatile*) __attribute__((weak));

namespace {

// Whether the memory at p was freed (known only under the address
// sanitizer; elsewhere the other checks stand alone). A stale stage position
// read through an inline accessor of this test's own uninstrumented copy
// would not be reported, so the test asks directly.
bool IsFreedMemory(const void* p) { return __asan_address_is_poisoned && p && __asan_address_is_poisoned(p); }

// Gives each test a new document on the global stage editor. The editor outlives every test, so
// whatever SetUp gives it TearDown has to take back.
class SceneStageTest : public model_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        model_test::RegisterTestSignals();
        GetAppProfile().SetPath(Folder() / "profile.ini");
        // The hooks and the editor state are in place before OnNewDocument, which already makes a
        // stage of its own: the lifecycle test finds one layer right after it.
        InstallDocumentStageHooks();
        GetStageEditor().CreateState();
        doc = std::make_unique<CTesselDoc>();
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(doc->OnNewDocument());
    }
    void TearDown() override {
        // The stage goes first, while the document's instances still exist, because clearing it
        // resets the stageObject of those instances. The outline hooks are emptied only after the
        // document is gone.
        ClearSceneStage(false);
        doc.reset();
        GetStageEditor().DestroyState();
        SetElementOutlineHooks({});
        ModelTest::TearDown();
    }

    // Looked up on each call, so it follows a test that replaces doc or opens another file. A
    // reference kept from before such a step no longer belongs to the current contents.
    CScene& Scene() { return *doc->GetMovie()->scenes[0]; }

    // A square shape of the size, registered with the document.
    CShapeElement* NewShape(int32_t size) {
        // Handed to the library by AddRef below; nothing in the tests deletes the shape.
        auto* shape = new CShapeElement;
        auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
        shape->fillStyles.push_back(std::move(fill));
        auto move = std::make_unique<CStyleChangeRecord>();
        // Fill indices in shape records count from 1, and 0 means no fill, so 1 is the solid fill
        // pushed just above.
        move->hasMoveTo = move->hasFillStyle1 = 1;
        move->fillStyle1 = 1;
        shape->AddRecord(std::move(move));
        // The box is size wide and size / 2 high. For 100 the edges are (100, 0), (0, 50), (-100,
        // 0) and (0, -50), which lead back to the start. An odd size closes as well, since both
        // halves round toward zero.
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(size, 0));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, size / 2));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(-size, 0));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, -size / 2));
        shape->bounds = CElementRect{0, 0, size, size / 2};
        doc->GetSymbolLibrary()->AddRef(shape);
        // Comes last, when the records and bounds are complete.
        EnsureElementOutline(shape);
        return shape;
    }

    // Appends to the scene's list only; the stage shows the instance after the next rebuild. A
    // later instance lies above an earlier one. The returned pointer stays good when the vector
    // grows, because the vector moves the owning pointers and not the instances.
    CInstance* AddInstance(CElement* element, int32_t x, const char* name) {
        CMatrix m;
        m.translateX = x;
        auto instance = std::make_unique<CInstance>(element, m, CCxform());
        instance->name = name;
        // Five away from the translation, so a mix-up of pivot and position would show: x = 10
        // gives a pivot of 15.
        instance->transformCenterX = x + 5;
        CInstance* raw = instance.get();
        Scene().instances.push_back(std::move(instance));
        return raw;
    }

    // Flattens the layers into one list from the bottom up, so the index of an object is its place
    // in the drawing order. The positions are good only until the next rebuild.
    static std::vector<CStagePos> StageObjects() {
        std::vector<CStagePos> out;
        CStageRoot* root = GetStageEditor().GetRoot();
        for (CStagePos layer = root->GetLayersBegin(); layer != root->GetLayersEnd(); ++layer)
            for (CStagePos o = layer.GetChildrenBegin(); o != layer.GetChildrenEnd(); ++o) out.push_back(o);
        return out;
    }
    static int LayerCount() {
        int n = 0;
        CStageRoot* root = GetStageEditor().GetRoot();
        for (CStagePos layer = root->GetLayersBegin(); layer != root->GetLayersEnd(); ++layer) ++n;
        return n;
    }
    // Needs a stage built after the instances were added, since it goes through their stageObject
    // links. The selection takes the order of the argument.
    static void Select(const std::vector<CInstance*>& instances) {
        CStageObjectList list;
        for (CInstance* i : instances) list.Add(CStagePos(i->stageObject));
        GetStageEditor().SetSelection(list, false);
    }
    // Gives instances instead of stage positions, so a result can be compared with pointers taken
    // before a rebuild.
    static std::vector<CInstance*> Selected() {
        std::vector<CInstance*> out;
        for (CStagePos pos : GetStageEditor().GetSelection()) {
            CInstance* instance = nullptr;
            out.push_back(GetSelItemInstance(instance, pos));
        }
        return out;
    }

    std::unique_ptr<CTesselDoc> doc;
};

TEST_F(SceneStageTest, RebuildPutsTheBackgroundUnderTheInstancesInSceneOrder) {
    CShapeElement* shape = NewShape(100);
    CShapeElement* picture = NewShape(400);
    CInstance* a = AddInstance(shape, 10, "a");
    CInstance* b = AddInstance(picture, 20, "b");
    CInstance* c = AddInstance(shape, 30, "c");
    Scene().background = std::make_unique<CSceneBackground>();
    // The same element serves the background and instance b, yet each gets a stage object of its
    // own.
    Scene().background->SetContent(std::make_unique<CInstance>(picture, CMatrix(), CCxform()));
    Scene().horizontalGuides = {100, 200};
    Scene().verticalGuides = {50};

    int modified = 0;
    // Listens across both calls below, so the expected count of 1 covers the clear and the rebuild
    // together.
    CScopedSignalListener listener("ModifyCurrentScene2", [&](std::intptr_t) { ++modified; });
    ClearSceneStage(false);  // the new document's stage
    RebuildSceneStage(true);
    EXPECT_EQ(modified, 1);

    EXPECT_EQ(LayerCount(), 1);
    EXPECT_EQ(GetStageEditor().GetCurrentLayer(), GetStageEditor().GetRoot()->GetLayersBegin());
    const std::vector<CStagePos> objects = StageObjects();
    // One object for the background and one each for a, b and c.
    ASSERT_EQ(objects.size(), 4u);
    CInstance* content = Scene().background->GetContent();
    EXPECT_EQ(objects[0].GetOwner(), content);
    EXPECT_EQ(content->stageObject, objects[0].Get());
    // The background's object is not pickable and shows the background group.
    EXPECT_EQ(objects[0].GetContentFlags(), uint32_t{kContentHasChildren});
    EXPECT_EQ(objects[0].Content(), CStagePos(Scene().background->stageObject).Content());
    const CInstance* expected[] = {a, b, c};
    // The background takes index 0, so instance i is at i + 1. For a this compares a tx of 10 and
    // a pivot of 15. The objects of a and c must show the same content, because both place the
    // same shape.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(objects[i + 1].GetOwner(), expected[i]);
        EXPECT_EQ(expected[i]->stageObject, objects[i + 1].Get());
        EXPECT_EQ(objects[i + 1].Content(), GetElementOutline(expected[i]->element).Content());
        CAffineMatrix m;
        objects[i + 1].GetMatrix(m);
        EXPECT_EQ(m.tx, expected[i]->matrix.translateX);
        CTwipsPoint pivot;
        objects[i + 1].GetPivot(pivot);
        EXPECT_EQ(pivot.x, expected[i]->transformCenterX);
    }
    EXPECT_EQ(GetStageEditor().GetGuides().horizontal, (std::vector<int32_t>{100, 200}));
    EXPECT_EQ(GetStageEditor().GetGuides().vertical, (std::vector<int32_t>{50}));
}

TEST_F(SceneStageTest, RefreshReplacesTheStageAndClearUnlinksEverything) {
    CShapeElement* shape = NewShape(100);
    CInstance* a = AddInstance(shape, 0, "a");
    CInstance* b = AddInstance(shape, 200, "b");
    Scene().horizontalGuides = {7};
    RefreshCurrentScene(false);
    // The second refresh has to replace what the first one made; adding to it would leave two
    // layers and four objects.
    RefreshCurrentScene(false);
    EXPECT_EQ(LayerCount(), 1);
    EXPECT_EQ(StageObjects().size(), 2u);
    Select({a, b});

    int selects = 0;
    // Made after Select, so only a signal sent by the clear is counted.
    CScopedSignalListener listener("Select", [&](std::intptr_t) { ++selects; });
    ClearSceneStage(true);
    EXPECT_EQ(selects, 1);
    EXPECT_TRUE(GetStageEditor().GetSelection().IsEmpty());
    EXPECT_EQ(LayerCount(), 0);
    // The instances stay in the scene, so a link that was not reset would point to a deleted
    // object.
    EXPECT_EQ(a->stageObject, nullptr);
    EXPECT_EQ(b->stageObject, nullptr);
    EXPECT_TRUE(GetStageEditor().GetGuides().horizontal.empty());
    // Element content outlives the stage.
    EXPECT_TRUE(HasElementOutline(shape));
}

// Removes an instance from the scene and refreshes; undo puts it back.
class RemoveInstanceCommand : public CCommand {
public:
    // Borrows both pointers. The scene must outlive the command, and the instance should be in the
    // scene's list when Execute runs.
    RemoveInstanceCommand(CSceneBase* scene, CInstance* instance) : m_scene(scene), m_instance(instance) {}
    // Moves the ownership from the scene to m_held, so pointers to the removed instance stay
    // usable for as long as the command exists. If the instance is not in the list nothing is
    // moved, but the stage is still refreshed.
    bool Execute() override {
        for (auto it = m_scene->instances.begin(); it != m_scene->instances.end(); ++it) {
            if (it->get() != m_instance) continue;
            m_index = it - m_scene->instances.begin();
            // Taken out before the erase, which would otherwise destroy the instance along with
            // its slot.
            m_held = std::move(*it);
            m_scene->instances.erase(it);
            break;
        }
        // Runs after the list has changed, so the new stage has no object for the removed
        // instance.
        RefreshCurrentScene(true);
        return CCommand::Execute();
    }
    // Puts the instance back at its old index, which is right only while the list is as Execute
    // left it. With c removed from a, b, c the index is 2, the end of the shortened list.
    bool Unexecute() override {
        m_scene->instances.insert(m_scene->instances.begin() + m_index, std::move(m_held));
        RefreshCurrentScene(true);
        return CCommand::Unexecute();
    }

private:
    CSceneBase* m_scene;
    CInstance* m_instance;
    // An index and not an iterator, because the erase invalidates iterators from that place on.
    std::ptrdiff_t m_index = 0;
    // Owns the instance between Execute and Unexecute and is empty otherwise. A command destroyed
    // in between destroys the instance with it.
    std::unique_ptr<CInstance> m_held;
};

TEST_F(SceneStageTest, KeptSelectionSurvivesRebuildsUndoAndDeletion) {
    CShapeElement* shape = NewShape(100);
    CInstance* a = AddInstance(shape, 0, "a");
    CInstance* b = AddInstance(shape, 200, "b");
    CInstance* c = AddInstance(shape, 400, "c");
    RefreshCurrentScene(false);
    Select({a, c});

    {
        // The keeper takes note of the selection here and restores it when the scope ends. It has
        // to go by instance, since the refresh inside replaces the selected stage objects; until
        // the scope ends the selection is empty.
        CSelectionKeeper keeper;
        RefreshCurrentScene(false);  // every stage object is new
        EXPECT_TRUE(GetStageEditor().GetSelection().IsEmpty());
    }
    EXPECT_EQ(Selected().size(), 2u);

    // Lives to the end of the test, which keeps the command, and through it the removed c, alive
    // for the checks below.
    CCommandManager manager;
    {
        CSelectionKeeper keeper;
        // Removes an instance that is selected when the keeper starts, so the keeper has to leave
        // it out on restoring and bring back a alone.
        ASSERT_TRUE(manager.Execute(std::make_unique<RemoveInstanceCommand>(&Scene(), c)));
    }
    EXPECT_EQ(Selected(), (std::vector<CInstance*>{a}));
    EXPECT_EQ(c->stageObject, nullptr);

    Select({a, b});
    {
        // The undo returns c to the scene, but c was not selected when this keeper started, so
        // only a and b come back.
        CSelectionKeeper keeper;
        ASSERT_TRUE(manager.Undo());
    }
    EXPECT_EQ(Scene().instances.size(), 3u);
    // Ordered topmost first.
    EXPECT_EQ(Selected(), (std::vector<CInstance*>{b, a}));

    // A locked instance does not come back into the selection.
    b->locked = 1;
    {
        CSelectionKeeper keeper;
        RefreshCurrentScene(false);
    }
    EXPECT_EQ(Selected(), (std::vector<CInstance*>{a}));
}

TEST_F(SceneStageTest, NewInstanceSelectorSelectsOnlyAddedUnlockedObjects) {
    CShapeElement* shape = NewShape(100);
    CInstance* a = AddInstance(shape, 0, "a");
    RefreshCurrentScene(false);
    Select({a});
    CInstance* added = nullptr;
    CInstance* locked = nullptr;
    {
        // Takes note of what is there now and, at the end of the scope, selects what has been
        // added since. The refresh also gives a new stage object, so being new cannot be judged by
        // the stage object alone: a must not count as added.
        CNewInstanceSelector selector;
        added = AddInstance(shape, 100, "added");
        locked = AddInstance(shape, 200, "locked");
        // Set before the refresh and the end of the scope, so the selector meets an instance that
        // is both new and locked, and has to pass it over.
        locked->locked = 1;
        RefreshCurrentScene(false);
    }
    EXPECT_EQ(Selected(), (std::vector<CInstance*>{added}));

    // Nothing new: the selection stays as it is.
    {
        CNewInstanceSelector selector;
        RefreshCurrentScene(false);
        // Selected after the refresh, because a's earlier stage object is gone by then. The
        // selector finds nothing new and must leave this selection alone, not empty it.
        Select({a});
    }
    EXPECT_EQ(Selected(), (std::vector<CInstance*>{a}));
}

TEST_F(SceneStageTest, UpdateInstanceStageReplacesTheObjectInPlaceAndInTheSelection) {
    CShapeElement* shape = NewShape(100);
    CInstance* a = AddInstance(shape, 0, "a");
    CInstance* b = AddInstance(shape, 300, "b");
    // Has an element of its own, so the update of b leaves its content out of play, while it
    // stands in the selection next to b.
    CInstance* c = AddInstance(NewShape(50), 600, "c");
    RefreshCurrentScene(false);
    Select({b, c});
    // Serves only as an address to compare with; after the update it must not be read through.
    void* old = b->stageObject;

    UpdateInstanceStage(b);
    const std::vector<CStagePos> objects = StageObjects();
    ASSERT_EQ(objects.size(), 3u);
    // The new object takes the old one's place in the drawing order, between a and c, instead of
    // going on top.
    EXPECT_EQ(objects[1].GetOwner(), b);
    EXPECT_EQ(objects[1].Get(), b->stageObject);
    // The addresses are sure to differ only if the new object is made while the old one still
    // exists; memory freed first could be handed out again.
    EXPECT_NE(b->stageObject, old);
    // The order given to Select is kept, b before c. A CSelectionKeeper would have put c first, as
    // the topmost.
    EXPECT_EQ(Selected(), (std::vector<CInstance*>{b, c}));
    // The other instance of the same element shows the rebuilt content.
    EXPECT_EQ(objects[0].GetOwner(), a);
    // Only b was passed to the update, but a places the same element, so a has to be given the
    // rebuilt content too.
    EXPECT_EQ(objects[0].Content(), GetElementOutline(shape).Content());
    EXPECT_EQ(objects[1].Content(), GetElementOutline(shape).Content());
}

// The transform tool keeps its own copy of the selected objects and draws
// their handles; after a rebuild it must draw the new object, never the
// deleted one.
TEST_F(SceneStageTest, UpdateInstanceStageMovesTheTransformHandlesToTheNewObject) {
    stage_test::FakeStageWindow window;
    stage_test::FakeCursorLibrary cursors;
    CStageEditor& editor = GetStageEditor();
    editor.SetCursorLibrary(&cursors);
    editor.BindWindow(&window);
    editor.SetViewSize(window.width, window.height);
    CInstance* a = AddInstance(NewShape(100), 0, "a");
    CInstance* b = AddInstance(NewShape(200), 300, "b");
    RefreshCurrentScene(false);
    // The tool is chosen before the selection is made, so it is the current tool when the
    // selection reaches the editor.
    editor.SetTool(kToolTransform, false);
    CStageObjectList list;
    list.Add(CStagePos(a->stageObject));
    list.Add(CStagePos(b->stageObject));
    // The primary object is the one about to be replaced, so the tool has to renew its primary
    // target as well as its list.
    list.SetPrimary(CStagePos(b->stageObject));
    editor.SetSelection(list, false);
    {
        CUpdateLock lock;  // the repaint comes after the old object is gone
        UpdateInstanceStage(b);
    }
    auto* tool = dynamic_cast<CTransformTool*>(editor.GetCurrentTool());
    ASSERT_NE(tool, nullptr);
    const CStageObjectList& targets = tool->GetHandler().GetTargets();
    // Looks at the addresses before anything reads through them, so a stale target is reported
    // here and not as a crash further on.
    for (CStagePos target : targets) EXPECT_FALSE(IsFreedMemory(target.Get()));
    EXPECT_TRUE(targets.Equals(editor.GetSelection()));
    EXPECT_TRUE(targets.Contains(CStagePos(b->stageObject)));
    EXPECT_EQ(tool->GetHandler().GetPrimaryTarget(), CStagePos(b->stageObject));
    // The handles are drawn and the pointer over the stage asks for its shape.
    const int paints = window.paints;
    editor.RepaintNow();
    EXPECT_GT(window.paints, paints);
    // The point lies 10 units inside the far corner. No result is checked; the call only has to
    // get through the handles without using the old object.
    tool->OnSetCursor(0, CTwipsPoint{window.width - 10, window.height - 10});
    // The editor outlives both fakes, which are locals of this test, so it must let go of them
    // before they are destroyed.
    editor.BindWindow(nullptr);
    editor.SetCursorLibrary(nullptr);
}

// A clip that places the rebuilt element shows the new content too: its
// group's child must not keep the freed one.
TEST_F(SceneStageTest, UpdateInstanceStageRepointsChildrenInsideOtherClips) {
    CShapeElement* shape = NewShape(100);
    auto* clip = new CMovieClipElement;
    auto layer = std::make_unique<CLayer>("Layer 1", 1);
    // A new layer already has its first key frame. The placement goes in before the layer is moved
    // into the timeline, after which the local pointer is empty.
    layer->keyFrames[0]->AddPlacement(shape, CMatrix(), CCxform(), 0);
    clip->timeline->AddLayer(std::move(layer));
    // Unlike NewShape, nothing here asks for the clip's outline; it has to exist once the refresh
    // has run.
    doc->GetSymbolLibrary()->AddRef(clip);
    CInstance* plain = AddInstance(shape, 0, "s");
    AddInstance(clip, 300, "c");
    RefreshCurrentScene(false);
    CStagePos clipContent = GetElementOutline(clip);
    ASSERT_TRUE(clipContent.IsValid());
    // Establishes the link before the update: the first group inside the clip shows the same
    // content as the shape itself.
    ASSERT_EQ(clipContent.GetGroupsBegin().Content(), GetElementOutline(shape).Content());

    UpdateInstanceStage(plain);
    // Both outlines are fetched anew, because the update replaces the shape's content and a
    // position taken earlier might still name the old one.
    EXPECT_EQ(GetElementOutline(clip).GetGroupsBegin().Content(), GetElementOutline(shape).Content());
    const std::vector<CStagePos> objects = StageObjects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].Content(), GetElementOutline(shape).Content());
}

TEST_F(SceneStageTest, BackgroundTopRightPutsTheCornerAtTheStageEdge) {
    doc->GetMovie()->width = 400;
    doc->GetMovie()->height = 300;
    CSceneBackground background;
    background.mode = CSceneBackground::kTopRight;
    background.SetContent(std::make_unique<CInstance>(NewShape(100), CMatrix(), CCxform()));
    // Called without a scene rebuild, so the object has no owner. In the first test, where the
    // scene stage was rebuilt, the owner is the background's content instance.
    CStagePos object = background.CreateStageObject(true);
    ASSERT_TRUE(object.IsValid());
    EXPECT_EQ(object.GetOwner(), nullptr);
    EXPECT_EQ(object.Content(), CStagePos(background.stageObject).Content());
    CTwipsRect bounds;
    CStagePos(background.stageObject).GetBounds(bounds);
    // The stage is 400 pixels wide, which is 8000 twips at 20 to the pixel. The shape is 100 twips
    // wide, so its left edge lies at 8000 - 100 = 7900, and its top stays at 0.
    EXPECT_EQ(bounds.xmax, 8000);
    EXPECT_EQ(bounds.xmin, 7900);
    EXPECT_EQ(bounds.ymin, 0);
    // Without a rebuild request the same background group is shown again.
    void* group = background.stageObject;
    CStagePos again = background.CreateStageObject(false);
    EXPECT_EQ(background.stageObject, group);
    // The test holds both objects and puts neither on a layer, so it has to delete them itself.
    object.DeleteObject(true);
    again.DeleteObject(true);
}

TEST_F(SceneStageTest, BackgroundWithEmptyBoundsStillGetsAnObject) {
    // A size of 0 gives four edges of no length and bounds of 0, 0, 0, 0, so centering has no
    // extent to work with.
    CShapeElement* empty = NewShape(0);
    CSceneBackground background;
    background.mode = CSceneBackground::kCentered;
    background.SetContent(std::make_unique<CInstance>(empty, CMatrix(), CCxform()));
    background.Rebuild();
    // Fatal on failure, since the next lines read the bounds through this pointer.
    ASSERT_NE(background.stageObject, nullptr);
    CTwipsRect bounds;
    CStagePos(background.stageObject).GetBounds(bounds);
    EXPECT_TRUE(bounds.IsEmpty());
}

// Every element of an opened document has its content, and its scenes
// rebuild onto the stage.
TEST_F(SceneStageTest, OpenedDocumentHasOutlinesAndRebuilds) {
    CShapeElement* shape = NewShape(100);
    auto* clip = new CMovieClipElement;
    auto layer = std::make_unique<CLayer>("Layer 1", 1);
    layer->keyFrames[0]->AddPlacement(shape, CMatrix(), CCxform(), 0);
    clip->timeline->AddLayer(std::move(layer));
    doc->GetSymbolLibrary()->AddRef(clip);
    AddInstance(shape, 0, "s");
    AddInstance(clip, 100, "c");
    const std::string path = (Folder() / "stage.zva").string();
    ASSERT_TRUE(doc->OnSaveDocument(path));

    // Clears the stage while the instances it links to still exist; the assignment below destroys
    // the old document.
    ClearSceneStage(false);
    doc = std::make_unique<CTesselDoc>();
    ASSERT_TRUE(doc->OnOpenDocument(path));
    // Without elements the loop below would pass and check nothing.
    ASSERT_FALSE(doc->GetSymbolLibrary()->GetCounts().empty());
    for (const auto& [element, count] : doc->GetSymbolLibrary()->GetCounts())
        EXPECT_TRUE(HasElementOutline(element)) << element->typeCode;
    RefreshCurrentScene(false);
    const std::vector<CStagePos> objects = StageObjects();
    ASSERT_EQ(objects.size(), 2u);
    // The shape and clip pointers belong to the first document, so the elements are reached
    // through the opened scene. The file keeps the order of the instances: 0 places the shape and
    // 1 the clip.
    CStagePos clipContent = GetElementOutline(Scene().instances[1]->element);
    ASSERT_TRUE(clipContent.IsValid());
    // The clip's group shows the shape it places.
    EXPECT_EQ(clipContent.GetGroupsBegin().Content(), GetElementOutline(Scene().instances[0]->element).Content());
}

// Pasted elements are read with their stage content built afresh.
TEST_F(SceneStageTest, PastedElementsGetTheirContent) {
    CShapeElement* shape = NewShape(100);
    auto* clip = new CMovieClipElement;
    auto layer = std::make_unique<CLayer>("Layer 1", 1);
    layer->keyFrames[0]->AddPlacement(shape, CMatrix(), CCxform(), 0);
    clip->timeline->AddLayer(std::move(layer));
    doc->GetSymbolLibrary()->AddRef(clip);
    // The clip stands before the shape it places, so the reader meets the user of an element ahead
    // of that element.
    std::vector<CElement*> elements{clip, shape};
    CByteWriter writer;
    WriteElementsForClipboard(elements, writer);
    // The size is read only after the elements are written, because it sets the room Flatten
    // needs.
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());

    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    PastedElementList pasted;
    ASSERT_TRUE(ReadElementsFromClipboard(reader, pasted));
    ASSERT_EQ(pasted.size(), 2u);
    for (const PastedElement& element : pasted) {
        // An owned element is not held by the library, so the list has to be cleared with
        // ClearPastedElements to free it.
        EXPECT_TRUE(element.owned);
        EXPECT_TRUE(HasElementOutline(element.element)) << element.element->typeCode;
    }
    ClearPastedElements(pasted);  // frees the content too (checked by the sanitizer build)
}

// A shape held only as raw SWF data keeps its drawing through open and
// save: building its content moves the drawing into its records.
TEST_F(SceneStageTest, ShapeFromRawDataSurvivesOpenAndSaveAgain) {
    shape_tag::Shape tag;
    tag.code = 2;
    tag.xmax = 600;
    tag.ymax = 600;
    shape_tag::Fill fill;
    // Packed as alpha, red, green, blue; the check at the end expects 0x44, 0x55, 0x66 with an
    // alpha of 0xFF.
    fill.color = 0xFF445566u;
    tag.fills = {fill};
    shape_tag::Record move;
    move.kind = shape_tag::kStyle;
    move.flags = 1 | 4;
    move.fill1 = 1;
    shape_tag::Record right;
    right.kind = shape_tag::kLine;
    right.dx = 600;
    // Copies right for its kind, so dx has to be set back to 0 or the line would run diagonally.
    shape_tag::Record down = right;
    down.dx = 0;
    down.dy = 600;
    tag.records = {move, right, down};
    const std::vector<uint8_t> bytes = shape_tag::Encode(tag);
    auto* shape = new CShapeElement;
    // The shape gets no fill styles or records here, so those found at the end can only come from
    // the raw data.
    shape->SetRawData(bytes.data(), static_cast<int32_t>(bytes.size()));
    doc->GetSymbolLibrary()->AddRef(shape);
    AddInstance(shape, 0, "raw");
    const std::string first = (Folder() / "raw1.zva").string();
    const std::string second = (Folder() / "raw2.zva").string();
    ASSERT_TRUE(doc->OnSaveDocument(first));

    doc = std::make_unique<CTesselDoc>();
    ASSERT_TRUE(doc->OnOpenDocument(first));
    // Saves the shape as it is after opening, when its drawing has moved into its records. The
    // second open then shows whether that form was written in full.
    ASSERT_TRUE(doc->OnSaveDocument(second));
    doc = std::make_unique<CTesselDoc>();
    ASSERT_TRUE(doc->OnOpenDocument(second));
    auto* reopened = static_cast<CShapeElement*>(Scene().instances[0]->element);
    ASSERT_EQ(reopened->fillStyles.size(), 1u);
    EXPECT_EQ(reopened->fillStyles[0]->color, CRGBA(0x44, 0x55, 0x66, 0xFF));
    int edges = 0;
    // Each comparison adds 0 or 1. The path was left open, so the count is 2, for right and down,
    // with no closing edge added.
    for (const auto& r : reopened->records) edges += r->kind == CShapeRecord::kStraightEdge;
    EXPECT_EQ(edges, 2);
}

// The document's lifecycle makes the stage editor's state with the stage of
// the current scene and releases it with the contents.
TEST_F(SceneStageTest, DocumentLifecycleMakesAndReleasesTheStage) {
    CShapeElement* shape = NewShape(100);
    CInstance* a = AddInstance(shape, 0, "a");
    const std::string path = (Folder() / "life.zva").string();
    ASSERT_TRUE(doc->OnSaveDocument(path));

    // A new movie: the editor has a state with one empty layer.
    ASSERT_TRUE(doc->OnNewDocument());
    ASSERT_TRUE(GetStageEditor().HasState());
    EXPECT_EQ(LayerCount(), 1);
    EXPECT_TRUE(StageObjects().empty());

    // Opening builds the opened scene's stage.
    ASSERT_TRUE(doc->OnOpenDocument(path));
    ASSERT_TRUE(GetStageEditor().HasState());
    ASSERT_EQ(StageObjects().size(), 1u);
    a = Scene().instances[0].get();
    EXPECT_EQ(a->stageObject, StageObjects()[0].Get());
    Select({a});

    int selects = 0;
    // Made after Select, so the single signal counted is the one sent while the document closes
    // with an object selected.
    CScopedSignalListener listener("Select", [&](std::intptr_t) { ++selects; });
    doc->OnCloseDocument();
    EXPECT_EQ(selects, 1);
    // TearDown still calls ClearSceneStage and DestroyState after this, so both have to cope with
    // an editor that has no state.
    EXPECT_FALSE(GetStageEditor().HasState());
}

// A damaged file's matrix (not-a-number, huge terms) and bounds still give
// a defined placement.
TEST_F(SceneStageTest, BackgroundOfADamagedMatrixStaysDefined) {
    CShapeElement* shape = NewShape(100);
    // The height alone is INT32_MAX - (INT32_MIN + 1) = 4294967294, twice what an int32_t can
    // hold, while the width is 1.
    shape->bounds = CElementRect{INT32_MAX - 1, INT32_MIN + 1, INT32_MAX, INT32_MAX};
    CMatrix broken;
    broken.scaleX = std::numeric_limits<float>::quiet_NaN();
    broken.rotateSkew1 = 1e30f;
    // Steps through the modes as integers, so it covers those whose values lie from kCentered to
    // kOriginal.
    for (int mode = CSceneBackground::kCentered; mode <= CSceneBackground::kOriginal; ++mode) {
        CSceneBackground background;
        background.mode = mode;
        background.SetContent(std::make_unique<CInstance>(shape, broken, CCxform()));
        // Only that the call completes matters here. Converting a not-a-number or 1e30 straight to
        // int32_t would be undefined behaviour, and INT32_MAX as a size leaves no room for scaling
        // up.
        const CMatrix m = background.ComputeMatrix(INT32_MAX, 300);
        (void)m;
        background.Rebuild();
        EXPECT_NE(background.stageObject, nullptr);
    }
}

// A main scene's background scenes are drawn faded, and only while mask
// display is on: those listed before the scene's own entry under its objects,
// those after it over them (without the entry, all under); a background
// scene shown alone draws none.
TEST_F(SceneStageTest, BackgroundScenesAreDrawnFadedInTheirPlaceWhileMaskDisplayIsOn) {
    CMovie& movie = *doc->GetMovie();
    auto bk = std::make_unique<CBkScene>();
    // The movie takes over the background scene in the next line; this pointer stays good for as
    // long as the movie keeps it.
    CBkScene* under = bk.get();
    movie.bkScenes.push_back(std::move(bk));
    // 2000 by 1000 twips is 100 by 50 pixels, which fills the canvas used below, so pixel (20, 20)
    // lies well inside the shape.
    CShapeElement* shape = NewShape(2000);
    // Opaque black.
    shape->fillStyles[0]->color = {0, 0, 0, 255};
    auto instance = std::make_unique<CInstance>(shape, CMatrix(), CCxform());
    under->instances.push_back(std::move(instance));

    // Draws one pass on a fresh white canvas: over = false gives the scenes under the objects,
    // true those over them. Black on white gives only greys, so the low byte of the pixel is
    // enough.
    auto render = [](bool mask, bool over) {
        CRasterCanvas canvas;
        canvas.SetColor(CColor(255, 255, 255, 255));
        canvas.SetScreenLayout(true);
        canvas.SetSize(100, 50);
        canvas.Clear();
        DrawBackgroundScenes(canvas, mask, over);
        return canvas.GetPixel(20, 20) & 0xFFu;
    };
    struct Case {
        // The null entry marks the scene's own place. {under, nullptr} darkens only the pass below
        // the objects and {nullptr, under} only the pass above, while {under} has no such mark and
        // counts as below.
        std::vector<CBkScene*> used;
        bool currentIsMain;
        // The expected grey with mask display on, for the pass below and the pass above; 255 means
        // nothing was drawn.
        std::uint32_t underMask, overMask;
    };
    // 0.3 of black over white: 255 - 0.3 x 255, within rounding.
    const Case cases[] = {
        {{under, nullptr}, true, 178, 255},
        {{nullptr, under}, true, 255, 178},
        {{under}, true, 178, 255},
        {{nullptr}, true, 255, 255},
        {{under, nullptr}, false, 255, 255},
    };
    for (const Case& c : cases) {
        Scene().usedBkScenes = c.used;
        // The two scene types share only a base class, so one side is cast to it to give the
        // conditional a common type.
        movie.currentScene = c.currentIsMain ? static_cast<CSceneBase*>(&Scene()) : under;
        // The exact value is 255 - 76.5 = 178.5, so the tolerance of 2 takes rounding either way.
        // The size and the flag in the message tell which case failed.
        EXPECT_NEAR(double(render(true, false)), double(c.underMask), 2.0) << c.used.size() << c.currentIsMain;
        EXPECT_NEAR(double(render(true, true)), double(c.overMask), 2.0) << c.used.size() << c.currentIsMain;
        EXPECT_EQ(render(false, false), 255u);
        EXPECT_EQ(render(false, true), 255u);
    }
    // A hidden instance is left out.
    Scene().usedBkScenes = {under, nullptr};
    movie.currentScene = &Scene();
    under->instances[0]->visible = false;
    // The same list gave 178 in the first case, so white here is due to the hidden instance alone.
    EXPECT_EQ(render(true, false), 255u);
    // Leaves only the scene's own entry, so the list no longer points to the background scene when
    // the document is destroyed.
    Scene().usedBkScenes = {nullptr};
}

}  // namespace

// A document edited through the commands (paste, group, break apart, scene
// edits, a partial undo) exports; an independent reader finds its
// placements and the movie player plays it without warnings.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>

#include "Tessel/editing/commands/align_commands.h"
#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/element_commands.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/scene_commands.h"
#include "Tessel/editing/commands/shape_commands.h"
#include "Tessel/editing/commands/transform_commands.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/export_support.h"
#include "Tessel/model/document/conversions.h"
#include "Tessel/model/elements/shape_record.h"
#include "movie_reading.h"
#include "support/external_tools.h"

namespace {

// Drives the editing commands on a live document, exports the result and checks the file with two
// outside tools. The fixture rebuilds the document with a stage, since the commands act on stage
// objects. A test places squares straight into the current scene, refreshes the stage so that they
// can be selected, runs commands through the history, and hands the path to ExportAndParse. The
// parsed text is then compared with the scene or outline still in memory, and ExpectPlays loads
// the same file last. An empty parse result ends the test early.
class EditExportTest : public export_test::ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        // The document again, now with its stage and undo history.
        InstallDocumentStageHooks();
        // The hooks must be in place before the document is created, so that it comes up with the
        // editor state asserted below. The movie pointer is fetched again because this call starts
        // a new document.
        ASSERT_TRUE(doc_->OnNewDocument());
        movie_ = doc_->GetMovie();
        movie_->width = 200;
        movie_->height = 100;
        ASSERT_TRUE(GetStageEditor().HasState());
    }
    void TearDown() override {
        ExportTest::TearDown();
        SetElementOutlineHooks({});
    }
    CShapeElement* Square(std::int32_t size) { return edit_test::NewRectangleShape(&Symbols(), size, size); }
    // Reads stageObject at the moment of the call, so instances pushed directly into the scene
    // need RefreshCurrentScene first.
    static void Select(const std::vector<CInstance*>& instances) {
        CStageObjectList list;
        for (CInstance* i : instances) list.Add(CStagePos(i->stageObject));
        GetStageEditor().SetSelection(list, false);
    }
    // Exports the document and gives the npm reader's flat lines of the
    // movie; empty when the export, the reader or the tool failed.
    void ExportAndParse(const std::filesystem::path& path, std::string& out) {
        // Fatal assertions need a void function, hence the out parameter. They leave this helper
        // but not the calling test, so callers check for an empty string before going on.
        ASSERT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
        EXPECT_TRUE(sink_.messages.empty()) << (sink_.messages.empty() ? "" : sink_.messages[0]);
        if (test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("node readers");
        const test_support::ParsedSwf parsed = test_support::ParseSwf(path);
        ASSERT_TRUE(parsed.parsed) << parsed.output;
        // GoogleTest evaluates the streamed message on failure alone, so front() is reached when
        // rawTags holds at least one entry.
        EXPECT_TRUE(parsed.rawTags.empty()) << "swf-parser keeps " << parsed.rawTags.front() << " raw";
        out = parsed.output;
    }
    static void ExpectPlays(const std::filesystem::path& path) {
        std::string reason;
        const auto played = test_support::PlayMovies({path}, test_support::PlayOptions{}, reason);
        // No result at all means the player could not be run, and reason tells why. A movie that
        // fails to load still has an entry, with loaded false and its error.
        if (played.empty()) TESSEL_MISSING_TOOL(reason);
        ASSERT_EQ(played.size(), 1u);
        EXPECT_TRUE(played[0].loaded) << played[0].error;
        EXPECT_EQ(played[0].problems, std::vector<std::string>());
    }
};

TEST_F(EditExportTest, AnEditedDocumentExportsItsPlacementsAndPlays) {
    CCommandManager& manager = GetStageEditor().GetCommandManager();
    CSceneBase& scene = *movie_->currentScene;
    // The squares measure 400, 500 and 600 and start at x = 300, 1100 and 1900, so none overlaps
    // its neighbour: the first ends at 700.
    for (int i = 0; i < 3; ++i) {
        CMatrix m;
        m.translateX = 300 + i * 800;
        m.translateY = 400;
        scene.instances.push_back(std::make_unique<CInstance>(Square(400 + i * 100), m, CCxform()));
        scene.instances.back()->name = "box" + std::to_string(i);
    }
    RefreshCurrentScene(false);
    std::vector<CInstance*> boxes;
    // The raw pointers stay good while the scene's vector grows, because it moves the unique_ptrs
    // and not the instances.
    for (const auto& instance : scene.instances) boxes.push_back(instance.get());

    ClipboardBlock block;
    ASSERT_EQ(CopyInstancesToBlock({boxes[0], boxes[1]}, block), S_OK);
    ASSERT_EQ(PasteInstancesFromGlobal(block, 100, 900), S_OK);
    // The group command takes the editor's current selection, so the selection has to be set
    // before the command is built.
    Select({boxes[0], boxes[2]});
    ASSERT_TRUE(manager.Execute(std::make_unique<CGroupCommand>(GetStageEditor().GetSelection())));
    // The new group is expected on top, at the end of the instance list. It is fetched before
    // breaking apart, which needs its stage object.
    CInstance* group = scene.instances.back().get();
    ASSERT_TRUE(manager.Execute(std::make_unique<CBreakApartCommand>(CStagePos(group->stageObject))));
    ASSERT_TRUE(manager.Execute(std::make_unique<CInsertSceneCommand>("Second", 1)));
    // Index 1 exists once the insertion above has run, so the command cannot be built earlier.
    ASSERT_TRUE(manager.Execute(std::make_unique<CSetCurrentSceneCommand>(movie_->scenes[1].get(), false, false)));
    // Back to the first scene before it got a sibling, with the group broken.
    ASSERT_EQ(manager.UndoSteps(2), 2);
    ASSERT_EQ(movie_->scenes.size(), 1u);
    const std::size_t placed = scene.instances.size();
    // Three boxes plus two pasted copies make five. Grouping two boxes and breaking the group
    // apart leaves that total unchanged, and the two undone steps concern scenes.
    ASSERT_EQ(placed, 5u);

    const std::filesystem::path path = folder_ / "edited.swf";
    std::string parsed;
    ExportAndParse(path, parsed);
    if (parsed.empty()) return;
    std::size_t placements = 0;
    std::istringstream lines(parsed);
    // Placements of the main timeline, not those inside sprite definitions.
    const std::regex mainPlacement(R"(^tags\.\d+\.type = PlaceObject)");
    // The digits must be followed directly by ".type", so a nested key such as tags.3.tags.0.type
    // does not count. The pattern is open at the end and also accepts longer type names that begin
    // with PlaceObject.
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, mainPlacement)) ++placements;
    EXPECT_EQ(placements, placed) << parsed;
    ExpectPlays(path);
}

// Objects moved, transformed, recoloured and aligned, a shape filled,
// stroked, split, bent and reshaped: the reader finds the instances'
// matrices and colour transforms and the edited outline's records.
TEST_F(EditExportTest, TransformedAndReshapedObjectsExportAsEdited) {
    CCommandManager& manager = GetStageEditor().GetCommandManager();
    CSceneBase& scene = *movie_->currentScene;
    for (int i = 0; i < 3; ++i) {
        CMatrix m;
        m.translateX = 200 + i * 900;
        m.translateY = 300 + i * 100;
        scene.instances.push_back(std::make_unique<CInstance>(Square(400 + i * 100), m, CCxform()));
    }
    RefreshCurrentScene(false);
    std::vector<CInstance*> v;
    for (const auto& instance : scene.instances) v.push_back(instance.get());
    const auto list = [](const std::vector<CInstance*>& instances) {
        CStageObjectList out;
        for (CInstance* i : instances) out.Add(CStagePos(i->stageObject));
        return out;
    };
    // These positions and the group pointer are taken once and used through every later outline
    // edit, including the final comparison, so the commands have to keep this same group alive.
    CStagePos object(v[0]->stageObject), group = object.GetGroupsBegin();
    COutlineGroup* g = group.Group();

    ASSERT_TRUE(manager.Execute(std::make_unique<CMoveCommand>(list({v[0], v[1]}), 60, 40)));
    // One matrix for the one listed object. The terms 0.25 and -0.25 make the placement check
    // cover more than scale and translation.
    ASSERT_TRUE(manager.Execute(std::make_unique<CTransformCommand>(
        list({v[2]}), std::vector<CAffineMatrix>{CAffineMatrix(1.5f, 0.25f, -0.25f, 0.75f, 2100, 500)})));
    CCxform tint;
    tint.redMul = 0.5f;
    tint.blueAdd = 60;
    tint.alphaMul = 0.75f;
    CFixedCxform fixed;
    CxformToFixedCxform(tint, fixed);
    ASSERT_TRUE(manager.Execute(std::make_unique<CChangeCxformCommand>(v[1], 3, 0xFFFFFF, fixed)));
    AlignObjects(list({v[0], v[1], v[2]}), 2);
    CRef<CRenderFill> red(new CRenderSolidFill(0xFFCC2020u));
    CRef<CRenderLineStyle> line(new CRenderLineStyle(40, CColor{0, 0, 128, 255}));
    ASSERT_TRUE(manager.Execute(std::make_unique<CFillShapesCommand>(list({v[0]}), red.Get(), true)));
    ASSERT_TRUE(manager.Execute(std::make_unique<CStrokeShapesCommand>(list({v[0]}), line.Get())));
    // The square's y = 0 side runs from (0, 0) to (400, 0) in shape coordinates, so the inserted
    // point (150, 0) lies on it and splits it.
    COutlineEdge* first = g->GetPathsBegin().PathHead()->pathNext;
    ASSERT_TRUE(manager.Execute(CInsertPointCommand::Create(object, group, CStagePos(first), 150, 0)));
    // The edge is looked up after the insertion, which changes the path. The target is given in
    // scene coordinates: less the object's translation it is (500, 200), 100 beyond the middle of
    // the side at x = 400.
    ASSERT_TRUE(manager.Execute(CBendEdgeCommand::Create(object, group, CStagePos(first->pathNext->pathNext), 0.5,
                                                         v[0]->matrix.translateX + 500, v[0]->matrix.translateY + 200)));
    CStageObjectList corner;
    // Vertices hold shape coordinates, so the corner is still found at (0, 400) although the
    // object itself has moved.
    for (COutlineVertex* vertex : g->vertices)
        if (vertex->x == 0 && vertex->y == 400) corner.Add(CStagePos(vertex));
    ASSERT_TRUE(manager.Execute(std::make_unique<CMovePointsCommand>(object, group, corner, CTwipsPoint(-100, 500))));

    const std::filesystem::path path = folder_ / "reshaped.swf";
    std::string parsed;
    ExportAndParse(path, parsed);
    if (parsed.empty()) return;
    const movie_reading::ReadMovie movie = movie_reading::ReadFlatLines(parsed);
    const auto number = [&](const std::string& key) { return movie.Number(key); };
    // Fatal, because the loop pairs placement i with instance i and indexes by the instance count.
    // It relies on the export keeping scene order.
    ASSERT_EQ(movie.placements.size(), v.size()) << parsed;
    for (std::size_t i = 0; i < v.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& tag = movie.placements[i];
        // Expected values come from the live instance, so the shift made by the alignment needs no
        // figures here.
        movie.ExpectPlaced(tag, v[i]->matrix);
        const CCxform& c = v[i]->cxform;
        // SWF stores colour multipliers in steps of 1/256, so they may differ by one step, while
        // the added amounts are whole numbers and must match exactly.
        EXPECT_NEAR(number(tag + ".colorTransform.redMult"), c.redMul, 1.0 / 256);
        EXPECT_NEAR(number(tag + ".colorTransform.alphaMult"), c.alphaMul, 1.0 / 256);
        EXPECT_EQ(number(tag + ".colorTransform.blueAdd"), c.blueAdd);
    }
    // Shows that the tint really reached the instance; otherwise the loop could pass by comparing
    // untouched defaults.
    EXPECT_EQ(v[1]->cxform.blueAdd, 60);

    // The first object's shape: its edges as the outline holds them.
    const std::string expected = movie_reading::OutlineEdges(g);
    // Placement 0 belongs to v[0], the object whose outline group was edited.
    const std::string read = movie.ShapeEdges(movie.placements[0]);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read, expected);
    EXPECT_NE(expected.find('c'), std::string::npos);
    ExpectPlays(path);
}

}  // namespace

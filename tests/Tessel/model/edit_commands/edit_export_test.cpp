// A document edited through the commands (paste, group, break apart, scene
// edits, a partial undo) exports; an independent reader finds its
// placements and the movie player plays it without warnings.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/edit_commands/edit_support.h"
#include "Tessel/model/document/stage/element_outline.h"
#include "Tessel/model/document/stage/scene_stage.h"
#include "Tessel/model/edit_commands/document_edit.h"
#include "Tessel/model/edit_commands/element_commands.h"
#include "Tessel/model/edit_commands/instance_commands.h"
#include "Tessel/model/edit_commands/scene_commands.h"
#include "Tessel/swf/export/export_entry.h"
#include "Tessel/swf/export/export_support.h"
#include "support/external_tools.h"

namespace {

// Adds a stage and an undo history to the export fixture, so that a test can edit through commands
// and export the result.
class EditExportTest : public export_test::ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        // The document again, now with its stage and undo history.
        InstallDocumentStageHooks();
        ASSERT_TRUE(doc_->OnNewDocument());
        // The new document brings its own movie, so the pointer is fetched again before the size
        // is set.
        movie_ = doc_->GetMovie();
        movie_->width = 200;
        movie_->height = 100;
        ASSERT_TRUE(GetStageEditor().HasState());
    }
    void TearDown() override {
        ExportTest::TearDown();
        // Cleared last, so the outline hooks stay in place while the base class takes the document
        // down.
        SetElementOutlineHooks({});
    }
    CShapeElement* Square(std::int32_t size) { return edit_test::NewRectangleShape(&Symbols(), size, size); }
    // Selects through the stage objects, so the scene must have been refreshed before this is
    // called.
    static void Select(const std::vector<CInstance*>& instances) {
        CStageObjectList list;
        for (CInstance* i : instances) list.Add(CStagePos(i->stageObject));
        GetStageEditor().SetSelection(list, false);
    }
};

TEST_F(EditExportTest, AnEditedDocumentExportsItsPlacementsAndPlays) {
    CCommandManager& manager = GetStageEditor().GetCommandManager();
    CSceneBase& scene = *movie_->currentScene;
    for (int i = 0; i < 3; ++i) {
        CMatrix m;
        // The squares start 800 apart and are at most 600 wide, so they do not overlap.
        m.translateX = 300 + i * 800;
        m.translateY = 400;
        scene.instances.push_back(std::make_unique<CInstance>(Square(400 + i * 100), m, CCxform()));
        scene.instances.back()->name = "box" + std::to_string(i);
    }
    RefreshCurrentScene(false);
    std::vector<CInstance*> boxes;
    // The scene holds its instances through unique_ptr, so these pointers stay valid when pasting
    // makes the vector grow.
    for (const auto& instance : scene.instances) boxes.push_back(instance.get());

    ClipboardBlock block;
    ASSERT_EQ(CopyInstancesToBlock({boxes[0], boxes[1]}, block), S_OK);
    ASSERT_EQ(PasteInstancesFromGlobal(block, 100, 900), S_OK);
    Select({boxes[0], boxes[2]});
    ASSERT_TRUE(manager.Execute(std::make_unique<CGroupCommand>(GetStageEditor().GetSelection())));
    // The group is added at the end of the scene, so back() finds it.
    CInstance* group = scene.instances.back().get();
    ASSERT_TRUE(manager.Execute(std::make_unique<CBreakApartCommand>(CStagePos(group->stageObject))));
    ASSERT_TRUE(manager.Execute(std::make_unique<CInsertSceneCommand>("Second", 1)));
    ASSERT_TRUE(manager.Execute(std::make_unique<CSetCurrentSceneCommand>(movie_->scenes[1].get(), false, false)));
    // Back to the first scene before it got a sibling, with the group broken.
    ASSERT_EQ(manager.UndoSteps(2), 2);
    ASSERT_EQ(movie_->scenes.size(), 1u);
    const std::size_t placed = scene.instances.size();
    // Three boxes and two pasted copies make 5. Grouping two of them leaves 4, and breaking the
    // group apart gives 5 again.
    ASSERT_EQ(placed, 5u);

    const std::filesystem::path path = folder_ / "edited.swf";
    ASSERT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
    EXPECT_TRUE(sink_.messages.empty()) << (sink_.messages.empty() ? "" : sink_.messages[0]);
    if (test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("node readers");
    const test_support::ParsedSwf parsed = test_support::ParseSwf(path);
    ASSERT_TRUE(parsed.parsed) << parsed.output;
    // The message is built only when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(parsed.rawTags.empty()) << "swf-parser keeps " << parsed.rawTags.front() << " raw";
    std::size_t placements = 0;
    // Placements of the main timeline, not those inside sprite definitions.
    const std::regex mainPlacement(R"(^tags\.\d+\.type$)");
    for (const auto& [key, value] : parsed.values)
        if (value == "PlaceObject" && std::regex_search(key, mainPlacement)) ++placements;
    // Each instance in the scene must come out as exactly one placement.
    EXPECT_EQ(placements, placed) << parsed.output;

    std::string reason;
    const std::vector<std::filesystem::path> movies{path};
    const auto played = test_support::PlayMovies(movies, test_support::PlayOptions{}, reason);
    // An empty result means that the player could not run, and reason then says what is missing.
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
}

}  // namespace

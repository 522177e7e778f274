// The effect pack from the build tree: an effect added to a text from the
// Add Effect menu, its bar dragged to start later, undone and redone, then
// exported; the independent reader finds the effect's frames at the new
// start.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/export_support.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/ui/timeline/add_effect.h"
#include "Tessel/ui/timeline/timeline_model.h"
#include "support/external_tools.h"

namespace {

// Answers the questions that adding an effect from the menu asks of the user interface, without
// any window. The test fills in the selection, the tips and the tool calls do nothing, and Execute
// hands the command to the stage editor's own manager, the one the test later undoes and redoes
// with.
class MenuHost : public IAddEffectHost {
public:
    std::vector<CInstance*> GetSelectedInstances() override { return selected; }
    int GetLockState() override { return 4; }
    bool IsTextEditing() override { return false; }
    void DeactivateTool() override {}
    void ShowGroupBeforeEffectTip() override {}
    void GroupSelection() override {}
    void StartMotionPath(const CLSID&) override {}
    std::unique_ptr<CCommand> ConfigureNewEffect(CInstance&, CEffectInstance&) override { return nullptr; }
    void ShowTimeline() override {}
    bool RunSelectEffectDialog(const CEffectList::Entry*&, ComPtr<ITSL_Parameters>&) override { return false; }
    bool Execute(std::unique_ptr<CCommand> command) override {
        return GetStageEditor().GetCommandManager().Execute(std::move(command));
    }
    bool GetLoopDefault() override { return false; }
    std::vector<CInstance*> selected;
};

class TimelineExportTest : public export_test::ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        InstallDocumentStageHooks();
        ASSERT_TRUE(doc_->OnNewDocument());
        movie_ = doc_->GetMovie();
        movie_->width = 200;
        movie_->height = 100;
        ASSERT_TRUE(GetStageEditor().HasState());
        CEffectList::Reload();
    }
    // Empty hooks go in last, so the outline hooks in force during this test don't reach the next
    // one in the process.
    void TearDown() override {
        ExportTest::TearDown();
        SetElementOutlineHooks({});
    }
};

// The frame (from 0) of each placement inside the sprite defined by the
// main timeline's tag: the effect's built timeline.
std::vector<int> PlacementFrames(const std::string& parsed, const std::string& sprite) {
    std::vector<int> frames;
    std::istringstream lines(parsed);
    // The sprite is given by its tag index, so "3" matches "tags.3.tags.0.type = PlaceObject" but
    // not the main timeline's own "tags.3.type". The type name is captured whole and compared
    // whole.
    const std::regex tag("^tags\\." + sprite + R"(\.tags\.(\d+)\.type = (\w+))");
    int frame = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, tag)) continue;
        // ShowFrame closes a frame, so a placement belongs to the number of ShowFrame tags before
        // it: none gives frame 0, six give frame 6.
        if (m[2] == "ShowFrame") ++frame;
        if (m[2] == "PlaceObject") frames.push_back(frame);
    }
    return frames;
}

TEST_F(TimelineExportTest, AnAddedEffectDraggedLaterExportsAtItsNewStart) {
    CSceneBase& scene = *movie_->currentScene;
    CTextElement* text = NewText("hello", u"Hi");
    scene.instances.push_back(std::make_unique<CInstance>(text, CMatrix(1, 1, 0, 0, 200, 600), CCxform()));
    CInstance* instance = scene.instances.back().get();
    RefreshCurrentScene(false);

    const std::vector<CEffectList::Entry*>& entries = CEffectList::GetInstance().GetEntries();
    const AddEffectMenu menu = BuildAddEffectMenu(entries);
    // 0 stands for "not found"; the assertion below relies on no effect having that command.
    int command = 0;
    for (const auto& group : menu.groups)
        for (const AddEffectMenuItem& item : group)
            if (IsEqualGUID(item.entry->clsid, export_test::kBigBang)) command = item.command;
    ASSERT_NE(command, 0) << entries.size() << " effects; the pack is not registered in the build tree";
    MenuHost host;
    host.selected = {instance};
    // Menu commands count up from kFirstEffectCommand, and the difference is the index into the
    // same entries the menu was built from.
    ApplyEffectFromMenu(host, entries, command - kFirstEffectCommand);
    ASSERT_EQ(instance->effects.size(), 1u);
    CEffectInstance* effect = instance->effects[0].get();
    // The length comes from the effect pack, so it is read here and the later frame counts are
    // worked out from it.
    const int length = effect->length;
    EXPECT_EQ(effect->start, 0);

    // Drag the bar 6 frames to the right.
    CTimelineModel timeline;
    timeline.lockState = [] { return 4; };
    timeline.geometry.right = 153 + 600 + 16;
    // Room for the 20-pixel ruler, five rows of 18 and the 16-pixel scroll bar.
    timeline.geometry.bottom = 20 + 5 * 18 + 16;
    timeline.RecalcLayout();
    // Row 0 is the object and row 1 its effect; 9 is half of the 18-pixel row.
    const int y = timeline.geometry.RowTop(1) + 9;
    // The 8 has to equal the model's frame width, or the pointer positions and the 6-frame drag no
    // longer agree.
    const auto x = [&](double frame) { return timeline.geometry.GridLeft() + static_cast<int>(frame * 8); };
    // The middle of the bar keeps clear of the edge zones, where a press would resize the bar.
    const PressTarget target = timeline.ClassifyLeftPress(x(length / 2.0), y);
    ASSERT_EQ(target.action, PressAction::kDragEffect);
    ASSERT_TRUE(timeline.BeginBarDrag(BarDragKind::kEffect, target, x(length / 2.0), y));
    timeline.DragMove(x(length / 2.0 + 6));
    CCommandManager& manager = GetStageEditor().GetCommandManager();
    // EndBarDrag only returns the command; running it through the manager is what gives Undo and
    // Redo something to act on.
    ASSERT_TRUE(manager.Execute(timeline.EndBarDrag()));
    EXPECT_EQ(effect->start, 6);
    ASSERT_TRUE(manager.Undo());
    EXPECT_EQ(effect->start, 0);
    ASSERT_TRUE(manager.Redo());
    EXPECT_EQ(effect->start, 6);
    EXPECT_EQ(effect->length, length);

    const std::filesystem::path path = folder_ / "timeline.swf";
    ASSERT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
    EXPECT_TRUE(sink_.messages.empty()) << (sink_.messages.empty() ? "" : sink_.messages[0]);
    if (test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("node readers");
    const test_support::ParsedSwf parsed = test_support::ParseSwf(path);
    ASSERT_TRUE(parsed.parsed) << parsed.output;
    // The movie lasts until the effect's last frame: 6 frames of delay plus the effect's length.
    EXPECT_EQ(parsed.values.at("header.frameCount"), std::to_string(6 + length)) << parsed.output;
    std::string sprite;
    for (const auto& [key, value] : parsed.values)
        if (value == "DefineSprite" && std::regex_match(key, std::regex(R"(tags\.\d+\.type)")))
            sprite = key.substr(5, key.size() - 10);
    ASSERT_FALSE(sprite.empty()) << parsed.output;
    EXPECT_EQ(parsed.values.at("tags." + sprite + ".frameCount"), std::to_string(6 + length));
    const std::vector<int> frames = PlacementFrames(parsed.output, sprite);
    ASSERT_FALSE(frames.empty()) << parsed.output;
    // The first placement at 6 means that frames 0 to 5 of the sprite place nothing.
    EXPECT_EQ(frames.front(), 6) << parsed.output;
}

}  // namespace

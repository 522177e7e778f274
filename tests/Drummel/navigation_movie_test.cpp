// The navigation bar built by the program's own automation object over a
// document with its stage, then exported: the independent readers find the
// scene, the three buttons at the worked example's places and, in each
// button's release action, the link and target the user typed (one link
// holding a double quote); the movie plays without warnings, and a click on
// a button asks the player for its link in its target.

#include <gtest/gtest.h>

#include "Drummel/generation.h"
#include "Drummel/library_object.h"
#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/effects/automation.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/export/export_support.h"
#include "Tessel/export/navigation_templates.h"
#include "support/external_tools.h"

namespace {

namespace fs = std::filesystem;
using namespace drummel;

std::string Hex(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

class NullLog : public IGenerationLog {
public:
    void LogLine(const std::string&) override {}
    void Step(bool succeeded) override { steps.push_back(succeeded); }
    void SetRange(int) override {}
    void ShowError(const std::string& text) override { errors.push_back(text); }
    std::vector<bool> steps;
    std::vector<std::string> errors;
};

class NavigationMovie : public export_test::ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        InstallDocumentStageHooks();
        SetEditWindows(&editWindows_);
        ASSERT_TRUE(doc_->OnNewDocument());
        ASSERT_TRUE(GetStageEditor().HasState());
        ASSERT_EQ(CreateAutomationObject(app_.Receive()), S_OK);
    }
    void TearDown() override {
        ClearLibraryObjectCache();
        app_.Reset();
        SetEditWindows(nullptr);
        ExportTest::TearDown();
        SetElementOutlineHooks({});
    }

    edit_test::RecordingEditWindows editWindows_;
    ComPtr<ITSL_Application> app_;
};

TEST_F(NavigationMovie, ARowOfLinkedButtonsExportsReadsBackAndPlays) {
    // The shipped first template (1000 x 400 twips, margins 5, gaps 2).
    const fs::path templates = folder_ / "Templates";
    ASSERT_EQ(WriteNavigationTemplates(templates, {}), S_OK);
    GenerationRequest request;
    request.templatePath = (templates / (ShippedNavigationStyles().front().file + ".xml")).string();
    request.buttons = {{"Home", "http://example.com/", "_self"},
                       {"About", "say\"hi\".html", "_blank"},
                       {"Mail", "mailto:a@b.c\\x", "_top"}};
    // As the host's New From Template starts a wizard: a movie without scenes.
    ASSERT_TRUE(doc_->CreateNewMovie(false));
    NullLog log;
    ASSERT_TRUE(GenerateNavigationBar(app_.Get(), request, log, nullptr))
        << (log.errors.empty() ? "" : log.errors.front());
    movie_ = doc_->GetMovie();
    EXPECT_EQ(movie_->width, 164);
    EXPECT_EQ(movie_->height, 30);
    EXPECT_EQ(movie_->frameRate, 24.0f);
    ASSERT_EQ(movie_->scenes.size(), 1u);
    EXPECT_EQ(movie_->scenes[0]->name, "Main Scene");
    ASSERT_EQ(movie_->scenes[0]->instances.size(), 3u);

    const fs::path file = folder_ / "bar.swf";
    CComBSTR path(file.string());
    ASSERT_EQ(app_->ExportMovie(path.Get(), VARIANT_FALSE), S_OK);
    EXPECT_TRUE(sink_.messages.empty()) << sink_.messages.front();

    if (test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("node, npm or the npm SWF readers");
    const test_support::ParsedSwf swf = test_support::ParseSwf(file);
    ASSERT_TRUE(swf.parsed) << swf.output;
    EXPECT_TRUE(swf.rawTags.empty());
    for (const auto& [block, check] : swf.actions) EXPECT_EQ(check.rfind("ok", 0), 0u) << block << ": " << check;
    // The button placements of the main timeline, and each button's actions.
    std::vector<std::pair<std::string, std::string>> placed;
    std::vector<std::string> actions;
    for (int i = 0;; ++i) {
        const std::string tag = "tags." + std::to_string(i);
        const auto type = swf.values.find(tag + ".type");
        if (type == swf.values.end()) break;
        if (type->second == "PlaceObject" && swf.values.count(tag + ".matrix.translateX"))
            placed.emplace_back(swf.values.at(tag + ".matrix.translateX"), swf.values.at(tag + ".matrix.translateY"));
        if (type->second == "DefineButton") {
            std::string bytes;
            for (const auto& [key, value] : swf.values)
                if (key.starts_with(tag + ".actions.") && key.ends_with(".actions")) bytes += value;
            actions.push_back(bytes);
        }
    }
    EXPECT_EQ(placed,
              (std::vector<std::pair<std::string, std::string>>{{"600", "300"}, {"1640", "300"}, {"2680", "300"}}));
    ASSERT_EQ(actions.size(), 3u) << swf.output.substr(0, 2000);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(actions[i].find(Hex(request.buttons[i].link)), std::string::npos) << request.buttons[i].link;
        EXPECT_NE(actions[i].find(Hex(request.buttons[i].target)), std::string::npos) << request.buttons[i].target;
        EXPECT_NE(actions[i].find(Hex("getURL")), std::string::npos);
    }

    // A click on the second button asks for its link in its target, and
    // for nothing else.
    std::string reason;
    test_support::PlayOptions options;
    options.click = test_support::PlayOptions::Point{82, 15};
    const auto played = test_support::PlayMovies({file}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
    ASSERT_EQ(played[0].opened.size(), 1u);
    EXPECT_EQ(played[0].opened[0].target, "_blank");
    EXPECT_TRUE(played[0].opened[0].url.ends_with("/say%22hi%22.html") ||
                played[0].opened[0].url.ends_with("/say\"hi\".html"))
        << played[0].opened[0].url;
}

}  // namespace

/*
 * Runs CComponentElement::RenderPreview against a scripted player and checks what it asks for and
 * what picture it keeps. SetUp installs the fake renderer, each render leaves its calls in the
 * fake's fields and its result in the element, and the tests compare both sides. The renderer and
 * the wait limit are set through free functions, outside the element, so TearDown has to put both
 * back. The scale rule for blank values is tested alone, without the fixture.
 */
#include "Tessel/editor/stage/component_preview.h"

#include <gtest/gtest.h>

#include "components_test_util.h"

namespace {

using namespace components_test;

// Records what the preview asks and answers with a picture of one colour.
class FakeRenderer : public IComponentPreviewRenderer {
public:
    void SetBackgroundColor(std::uint32_t rgb) override { background = rgb; }
    bool LoadMovie(const fs::path& path, int width, int height) override {
        movie = path;
        loadedWidth = width;
        loadedHeight = height;
        return loads;
    }
    // Each call uses up one poll, so the default of 3 answers true three times and then false. The
    // count is not refilled: a second render in the same test finds the movie already stopped.
    bool IsPlaying() override { return playingPolls-- > 0 || playForever; }
    void ProcessEvents(int) override { ++pumped; }
    std::string CallFunction(const std::string& text) override {
        request = text;
        return "<string>ok</string>";
    }
    bool Capture(int width, int height, std::vector<std::uint8_t>& pixels) override {
        pixels.clear();
        // The fourth byte is 9, so an alpha of 255 or 0 in the result must have been set by the
        // preview and not copied from here.
        for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {color[0], color[1], color[2], 9});
        return true;
    }

    std::uint32_t background = 0;
    fs::path movie;
    int loadedWidth = 0, loadedHeight = 0;
    bool loads = true;
    int playingPolls = 3;
    bool playForever = false;
    int pumped = 0;
    std::string request;
    // Blue, green, red.
    std::uint8_t color[3] = {0x30, 0x20, 0x10};
};

class ComponentPreviewTest : public ComponentsTest {
protected:
    void SetUp() override {
        ComponentsTest::SetUp();
        SetComponentPreviewRenderer(&renderer_);
        component_.definitionFolder = ComponentFolder("Button").string();
        component_.implementation = "preview.swf";
        component_.defaultWidth = 100;
        component_.defaultHeight = 40;
        component_.params.push_back({"label", "Go", "string", "edit", "", "", true});
    }
    void TearDown() override {
        // The fake is a member of this fixture and must be uninstalled before it is destroyed.
        SetComponentPreviewRenderer(nullptr);
        SetComponentPreviewWait(3000);
        ComponentsTest::TearDown();
    }
    FakeRenderer renderer_;
    CComponentElement component_;
};

TEST_F(ComponentPreviewTest, RendersAtTheScaledSizeWithTheMoviesBackground) {
    // 0x00BBGGRR in the model; the player takes 0xRRGGBB.
    doc_->GetMovie()->backgroundColor = 0x302010;
    // The sign of the scale is dropped: 100 * -2.0 gives a width of 200, and 40 * 0.5 a height of
    // 20. The last argument replaces the value "Go" by one space in the request.
    ASSERT_TRUE(component_.RenderPreview(-2.0, 0.5, true));
    EXPECT_EQ(component_.previewWidth, 200);
    EXPECT_EQ(component_.previewHeight, 20);
    EXPECT_EQ(renderer_.loadedWidth, 200);
    EXPECT_EQ(renderer_.movie, ComponentFolder("Button") / "preview.swf");
    EXPECT_EQ(renderer_.background, 0x102030u);
    EXPECT_GE(renderer_.pumped, 3);
    EXPECT_NE(renderer_.request.find("<string> </string>"), std::string::npos);
    ASSERT_TRUE(component_.HasPreview());
    EXPECT_EQ(component_.previewPixels[3], 255) << "without alpha every pixel is opaque";
    component_.hasAlpha = true;
    ASSERT_TRUE(component_.RenderPreview(1, 1, false));
    EXPECT_NE(renderer_.request.find("<string>Go</string>"), std::string::npos);
    // The captured colour 0x30, 0x20, 0x10 equals the background, which makes the pixel
    // transparent once hasAlpha is set.
    EXPECT_EQ(component_.previewPixels[3], 0) << "the background colour shows through";
    EXPECT_EQ(component_.params[0].value, "Go");
}

TEST_F(ComponentPreviewTest, AMovieThatKeepsPlayingIsWaitedForOnlySoLong) {
    renderer_.playForever = true;
    SetComponentPreviewWait(30);
    EXPECT_TRUE(component_.RenderPreview(1, 1, false));
    EXPECT_TRUE(component_.HasPreview());
}

TEST_F(ComponentPreviewTest, WithoutAPictureAPreviewOfTheSameSizeIsKept) {
    ASSERT_TRUE(component_.RenderPreview(1, 1, false));
    const auto picture = component_.previewPixels;
    renderer_.loads = false;
    EXPECT_FALSE(component_.RenderPreview(1, 1, false));
    EXPECT_EQ(component_.previewPixels, picture);
    // The new width is 200, so the kept 100 pixel picture no longer fits and is dropped, while the
    // size is still updated.
    EXPECT_FALSE(component_.RenderPreview(2, 1, false));
    EXPECT_EQ(component_.previewWidth, 200);
    EXPECT_FALSE(component_.HasPreview());
    SetComponentPreviewRenderer(nullptr);
    EXPECT_FALSE(component_.RenderPreview(0.001, 1, false));
    EXPECT_EQ(component_.previewWidth, 0);
}

TEST_F(ComponentPreviewTest, PreviewOutsideTheComponentFolderIsNotLoaded) {
    component_.implementation = "../../secret.swf";
    EXPECT_FALSE(component_.RenderPreview(1, 1, false));
    // An empty path shows that LoadMovie was not reached.
    EXPECT_TRUE(renderer_.movie.empty());
}

TEST(ComponentPreviewRuleTest, BlankValuesAboveThreeTenths) {
    // One large axis is enough (0.2 with 0.5), 0.34 still counts as small while 0.36 does not, and
    // negative scales give false.
    const struct {
        double x, y;
        bool blank;
    } cases[] = {{1, 1, true}, {0.3, 0.3, false}, {0.34, 0.2, false}, {0.36, 0.2, true}, {0.2, 0.5, true},
                 {-1, -1, false}};
    for (const auto& c : cases) EXPECT_EQ(PreviewWantsBlankValues(c.x, c.y), c.blank) << c.x << " " << c.y;
}

}  // namespace

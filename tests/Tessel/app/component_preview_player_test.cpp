// Component previews drawn by the program's movie player, offscreen: a
// preview movie whose "onUpdate" callback draws a box in the colour and of
// the width its parameters say; the stage picture shows those values. The
// request and answer forms of ExternalInterface are checked on their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonDocument>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Tessel/app/preview_server.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/ui/player/component_preview_player.h"
#include "Tessel/ui/player/shockwave_flash.h"
#include "platform/profile.h"
#include "support/external_tools.h"

// The web engine frees some of its objects with sizes the address checker
// does not see them allocated with (as in the other player tests).
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:component_preview_player_tests\n"; }

namespace fs = std::filesystem;

namespace {

TEST(ExternalInterfaceXml, RequestsBecomeArguments) {
    struct Case {
        const char* request;
        const char* arguments;  // JSON; null: not a request
    };
    const Case cases[] = {
        {"<call name=\"onUpdate\"/>", nullptr},
        {"<invoke returntype=\"xml\"><arguments/></invoke>", nullptr},
        {"<invoke name=\"f\"><arguments><string>x</arguments></invoke>", nullptr},
        {"<invoke name=\"f\"><arguments/></invoke><invoke name=\"g\"/>", nullptr},
        {"<invoke name=\"f\"><arguments><array><string>x</string></array></arguments></invoke>", nullptr},
        {"<invoke name=\"onUpdate\" returntype=\"xml\"><arguments></arguments></invoke>", "[]"},
        // What a component's update request holds.
        {"<invoke name=\"onUpdate\" returntype=\"xml\"><arguments><number>65280</number><true /><false />"
         "<string>a&lt;b &amp; c</string><array><property id=\"0\"><string>red</string></property>"
         "<property id=\"1\"><string> </string></property></array></arguments></invoke>",
         "[65280,true,false,\"a<b & c\",[\"red\",\" \"]]"},
        {"<invoke name=\"f\"><arguments><null/><undefined/><yes /><number>many</number>"
         "<object><property id=\"k\"><number>1.5</number></property></object></arguments></invoke>",
         "[null,null,null,null,{\"k\":1.5}]"},
    };
    for (const Case& c : cases) {
        const std::optional<CInvokeRequest> call = ParseInvokeRequest(c.request);
        if (!c.arguments) {
            EXPECT_FALSE(call) << c.request;
            continue;
        }
        ASSERT_TRUE(call) << c.request;
        EXPECT_EQ(QJsonDocument(call->arguments).toJson(QJsonDocument::Compact).toStdString(), c.arguments) << c.request;
    }
    EXPECT_EQ(ParseInvokeRequest("<invoke name=\"onUpdate\"/>")->name, QStringLiteral("onUpdate"));

    std::string deep = "<invoke name=\"f\"><arguments>";
    for (int i = 0; i < 200; ++i) deep += "<array><property id=\"0\">";
    deep += "<null/>";
    for (int i = 0; i < 200; ++i) deep += "</property></array>";
    EXPECT_FALSE(ParseInvokeRequest(deep + "</arguments></invoke>"));
}

TEST(ExternalInterfaceXml, AnswersBecomeXml) {
    const std::pair<QVariant, const char*> cases[] = {
        {QVariant(), "<undefined/>"},
        {QVariant(true), "<true/>"},
        {QVariant(12.5), "<number>12.5</number>"},
        {QVariant(7), "<number>7</number>"},
        {QVariant(QStringLiteral("a<&>")), "<string>a&lt;&amp;&gt;</string>"},
        {QVariantList{1, QStringLiteral("x")},
         "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><string>x</string></property></array>"},
        {QVariantMap{{QStringLiteral("k\""), false}}, "<object><property id=\"k&quot;\"><false/></property></object>"},
    };
    for (const auto& [value, xml] : cases) EXPECT_EQ(ExternalInterfaceXml(value), xml);
}

// The preview movie: 80 x 40 on white, at the frame rate; onUpdate(fill,
// wide) draws a box of that colour over the whole width or its left half.
fs::path ExportPreviewMovie(const fs::path& path, float frameRate = 12.0f) {
    RegisterStartupSignals();
    CTesselDoc document;
    EXPECT_TRUE(document.OnNewDocument());
    CMovie* movie = document.GetMovie();
    movie->width = 80;
    movie->height = 40;
    movie->frameRate = frameRate;
    CScene& scene = *movie->scenes.at(0);
    scene.totalFrames = 1;
    scene.enterScript =
        "stop(); flash.external.ExternalInterface.addCallback(\"onUpdate\", null, function (fill, wide) {"
        " var box = _root.createEmptyMovieClip(\"box\", 1); var w = wide ? 80 : 40; box.beginFill(fill);"
        " box.moveTo(0, 0); box.lineTo(w, 0); box.lineTo(w, 40); box.lineTo(0, 40); box.endFill();"
        " return \"drawn \" + fill; });";
    fs::create_directories(path.parent_path());
    EXPECT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
    return path;
}

// The colour at (x, y) from the top of a bottom-up BGRA preview, 0xRRGGBB.
std::uint32_t PixelAt(const CComponentElement& component, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(component.previewHeight - 1 - y) * component.previewWidth + x) * 4;
    const auto& p = component.previewPixels;
    return (std::uint32_t{p[at + 2]} << 16) | (std::uint32_t{p[at + 1]} << 8) | p[at];
}

// A fresh folder the program takes as its own: its data beside the program,
// its temporary files and its profile lie in it.
fs::path ProgramFolder(const std::string& tag) {
    const fs::path folder = fs::temp_directory_path() / ("tessel-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    ::setenv("TESSEL_APP_DIR", folder.c_str(), 1);
    ::setenv("TESSEL_TEMP_HOME", (folder / "tmp").c_str(), 1);
    GetAppProfile().SetPath(folder / "profile.ini");
    return folder;
}

// The application as the program makes it, the web engine prepared first.
std::unique_ptr<QApplication> MakeApplication() {
    static int argc = 1;
    static char name[] = "component_preview_player_tests";
    static char* argv[] = {name, nullptr};
    PrepareWebEngine();
    return std::make_unique<QApplication>(argc, argv);
}

// Makes component one of the preview movie in Component/Objects/<definition>,
// 80 x 40, with its fill colour and its box wide.
void SetUpPreviewComponent(CComponentElement& component, const char* definition, const char* fill) {
    component.definitionFolder = definition;
    component.implementation = "preview.swf";
    component.defaultWidth = 80;
    component.defaultHeight = 40;
    component.params.push_back({"fill", fill, "number", "edit", "", "", false});
    component.params.push_back({"wide", "true", "bool", "edit", "", "", false});
}

TEST(ComponentPreviewPlayer, ThePictureShowsTheParameterValues) {
    const std::string ruffle = FindRuffleFolder();
    if (ruffle.empty()) TESSEL_MISSING_TOOL("the bundled player (.deps/ruffle)");
    const fs::path folder = ProgramFolder("component-player");
    const fs::path movie = ExportPreviewMovie(folder / "Component" / "Objects" / "Swatch" / "preview.swf");
    ASSERT_TRUE(fs::exists(movie));
    const std::unique_ptr<QApplication> app = MakeApplication();
    {
        CPreviewServer server(ruffle);
        CComponentPreviewPlayer renderer(&server);
        // The page and the movie may take long to start on a busy machine; each wait ends as
        // soon as what it waits for has come.
        renderer.SetWait(60000);
        SetComponentPreviewRenderer(&renderer);

        CComponentElement component;
        SetUpPreviewComponent(component, "Swatch", "65280");
        ASSERT_TRUE(component.RenderPreview(1, 1, false));
        ASSERT_TRUE(component.HasPreview());
        EXPECT_EQ(PixelAt(component, 10, 20), 0x00FF00u);
        EXPECT_EQ(PixelAt(component, 70, 20), 0x00FF00u);
        EXPECT_EQ(component.previewPixels[3], 255);

        component.params[0].value = "16711680";
        component.params[1].value = "false";
        ASSERT_TRUE(component.RenderPreview(1, 1, false));
        EXPECT_EQ(PixelAt(component, 10, 20), 0xFF0000u);
        EXPECT_EQ(PixelAt(component, 70, 20), 0xFFFFFFu) << "the movie's white shows right of a narrow box";
        // With alpha, the background goes transparent and the box stays.
        component.hasAlpha = true;
        ASSERT_TRUE(component.RenderPreview(1, 1, false));
        EXPECT_EQ(component.previewPixels[(20 * 80 + 70) * 4 + 3], 0);
        EXPECT_EQ(component.previewPixels[(20 * 80 + 10) * 4 + 3], 255);

        // The callback's answer comes back in the player's XML form; a
        // function the movie does not have answers nothing.
        EXPECT_EQ(renderer.CallFunction(component.BuildUpdateRequest(false)), "<string>drawn 16711680</string>");
        EXPECT_EQ(renderer.CallFunction("<invoke name=\"nothing\"><arguments/></invoke>"), "");
        EXPECT_FALSE(renderer.LoadMovie(folder / "missing.swf", 80, 40));
        std::vector<std::uint8_t> pixels;
        EXPECT_FALSE(renderer.Capture(80, 40, pixels)) << "no picture without a movie";
        SetComponentPreviewRenderer(nullptr);
    }
    fs::remove_all(folder);
}

// The player draws what a call changed with the movie's next frame: a slow
// movie's picture is taken after that frame, not after the page's quicker
// ones (which showed the values from before the call).
TEST(ComponentPreviewPlayer, ASlowMoviesPictureShowsTheNewValues) {
    const std::string ruffle = FindRuffleFolder();
    if (ruffle.empty()) TESSEL_MISSING_TOOL("the bundled player (.deps/ruffle)");
    const fs::path folder = ProgramFolder("slow-preview");
    ASSERT_TRUE(fs::exists(ExportPreviewMovie(folder / "Component" / "Objects" / "Slow" / "preview.swf", 2.0f)));
    const std::unique_ptr<QApplication> app = MakeApplication();
    {
        CPreviewServer server(ruffle);
        CComponentPreviewPlayer renderer(&server);
        renderer.SetWait(60000);
        SetComponentPreviewRenderer(&renderer);
        CComponentElement component;
        SetUpPreviewComponent(component, "Slow", "255");
        const struct {
            const char* fill;
            std::uint32_t shown;
        } edits[] = {{"255", 0x0000FFu}, {"16776960", 0xFFFF00u}, {"65280", 0x00FF00u}};
        for (const auto& edit : edits) {
            component.params[0].value = edit.fill;
            ASSERT_TRUE(component.RenderPreview(1, 1, false)) << edit.fill;
            EXPECT_EQ(PixelAt(component, 40, 20), edit.shown) << "fill " << edit.fill;
        }
        SetComponentPreviewRenderer(nullptr);
    }
    fs::remove_all(folder);
}

// The shipped push button's preview, as the build wrote it beside the
// program: the label the parameters give is drawn (dark letters where the
// face is light), and another label draws other letters: a longer label
// reaches over more of the face.
TEST(ComponentPreviewPlayer, TheShippedPushButtonDrawsItsLabel) {
    const std::string ruffle = FindRuffleFolder();
    if (ruffle.empty()) TESSEL_MISSING_TOOL("the bundled player (.deps/ruffle)");
    const fs::path folder = ProgramFolder("shipped-preview");
    fs::create_directories(folder / "Component" / "Objects");
    fs::copy(fs::path(TESSEL_PROGRAM_FOLDER) / "Component" / "Objects" / "PushButton",
             folder / "Component" / "Objects" / "PushButton");
    const std::unique_ptr<QApplication> app = MakeApplication();
    {
        CPreviewServer server(ruffle);
        CComponentPreviewPlayer renderer(&server);
        renderer.SetWait(60000);
        SetComponentPreviewRenderer(&renderer);
        CComponentElement component;
        std::string error;
        ASSERT_TRUE(component.LoadDefinition(folder / "Component" / "Objects" / "PushButton" / "cpn.xml", &error))
            << error;
        const auto dark = [&] {
            std::vector<int> columns;
            for (int x = 0; x < component.previewWidth; ++x)
                for (int y = 0; y < component.previewHeight; ++y)
                    if ((PixelAt(component, x, y) & 0xFFFFFF) < 0x404040) {
                        columns.push_back(x);
                        break;
                    }
            return columns;
        };
        component.params[0].value = "OK";
        ASSERT_TRUE(component.RenderPreview(1, 1, false));
        const std::vector<int> shortLabel = dark();
        component.params[0].value = "A much longer label";
        ASSERT_TRUE(component.RenderPreview(1, 1, false));
        const std::vector<int> longLabel = dark();
        ASSERT_FALSE(shortLabel.empty());
        ASSERT_FALSE(longLabel.empty());
        // Letters drawn in a font have dark columns only where their stems
        // fall on whole pixels: the span of the label tells its width.
        EXPECT_GT(longLabel.back() - longLabel.front(), shortLabel.back() - shortLabel.front() + 20)
            << "columns " << ::testing::PrintToString(shortLabel) << " and " << ::testing::PrintToString(longLabel);
        SetComponentPreviewRenderer(nullptr);
    }
    fs::remove_all(folder);
}

}  // namespace

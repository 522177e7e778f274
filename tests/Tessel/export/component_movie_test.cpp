// Components in exported movies, read back with the npm readers and played
// in the test player: a component installed in the program folder (its
// definition, and a library file written through the object model's
// persistence), placed twice with its class on the class path.

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "Tessel/editing/components/component_params_command.h"
#include "Tessel/editing/components/components_test_util.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/export_support.h"
#include "Tessel/export/shipped_content.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "support/external_tools.h"

namespace {

using namespace export_test;

// Path -> value lines of the npm reader.
std::map<std::string, std::string> ReadMovie(const fs::path& movie, std::string& errors) {
    std::map<std::string, std::string> values;
    const auto result = test_support::RunCommand("node " + test_support::ShellQuote(test_support::NodeReaders() / "parse.mjs") +
                                                 " " + test_support::ShellQuote(movie) + " 2>&1");
    if (result.status != 0) {
        errors = result.output;
        return values;
    }
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        const auto at = line.find(" = ");
        if (at != std::string::npos) values[line.substr(0, at)] = line.substr(at + 3);
    }
    return values;
}

std::string Hex(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

const char* const kDefinition =
    "<?xml version=\"1.0\"?>\n"
    "<component-definition>\n"
    "  <component id=\"EGreeter\" class=\"Greeter\" implementation=\"preview.swf\" src=\"clip.tlb\""
    " tooltip=\"Greeter\" defaultWidth=\"100\" defaultHeight=\"40\" iconFile=\"icon.png\"/>\n"
    "  <SubClass><pair id=\"EGreeterPart\" class=\"Greeter\"/></SubClass>\n"
    "  <Parameters>\n"
    "    <p name=\"label\" default=\"Hello\" type=\"string\" input=\"edit\"/>\n"
    "    <p name=\"size\" default=\"3\" type=\"number\" input=\"edit\"/>\n"
    "    <p name=\"items\" default=\"a,b,\" type=\"array\" input=\"prompt\"/>\n"
    "    <p name=\"on\" default=\"true\" type=\"bool\" input=\"select\" enum=\"true,false\"/>\n"
    "  </Parameters>\n"
    "  <Events><e name=\"click\"/></Events>\n"
    "</component-definition>\n";

class ComponentMovieTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        setenv("TESSEL_APP_DIR", (folder_ / "app").c_str(), 1);
        components_test::InstallComponent(folder_ / "app" / "Component" / "Objects" / "Greeter", kDefinition);
        std::ofstream(folder_ / "Greeter.as")
            << "class Greeter extends MovieClip {\n"
               "    var label:String; var size:Number; var items:Array; var on:Boolean;\n"
               "    function Greeter() {\n"
               "        trace(_name + \" label=\" + label + \" size=\" + size + \" items=\" + items.join(\"|\") +\n"
               "              \" on=\" + on);\n"
               "    }\n"
               "}\n";
        movie_->classPath = {folder_.string()};
    }
    void TearDown() override {
        unsetenv("TESSEL_APP_DIR");
        // Inserting built the components' stage content; this document has
        // no stage hooks to free it with the library.
        for (const auto& instance : Scene().instances)
            if (instance && instance->element && instance->element->typeCode == ElementType::kComponent)
                FreeElementOutline(instance->element);
        ExportTest::TearDown();
    }
    CInstance* Insert(const std::string& name, const CMatrix& matrix) {
        CInstance* instance = components_test::InsertComponent(
            *doc_, folder_ / "app" / "Component" / "Objects" / "Greeter" / "cpn.xml", matrix);
        if (instance) instance->name = name;
        return instance;
    }
};

TEST_F(ComponentMovieTest, EachInstanceGetsItsParametersInThePlayer) {
    if (test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("node, npm or the npm SWF readers");
    CInstance* first = Insert("first", CMatrix(1, 1, 0, 0, 200, 200));
    CInstance* second = Insert("second", CMatrix(-1, 1, 0, 0, 2200, 600));
    ASSERT_TRUE(first && second);
    // The second one edited as the parameter page does, with a value that
    // needs escaping.
    CCommandManager manager;
    ASSERT_TRUE(manager.Execute(std::make_unique<CSetComponentParamsCommand>(
        second, std::vector<std::string>{"say \"hi\" \\o/", "", "x,y//z,", "false"})));
    auto* component = static_cast<CComponentElement*>(second->element);
    component->previewWidth = 200;  // drawn twice as wide
    second->actionScript = "onClipEvent(load){ trace(\"own script of \" + _name); }";

    auto save = [&](const std::string& name) {
        const fs::path saved = folder_ / name;
        EXPECT_TRUE(doc_->OnSaveDocument(saved.string())) << name;
        std::ifstream in(saved, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = save("before.zva");
    const fs::path path = folder_ / "components.swf";
    ASSERT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
    // The shared timeline goes back to its component as it was.
    EXPECT_TRUE(before == save("after.zva")) << "the export changed the saved form";
    EXPECT_EQ(static_cast<CComponentElement*>(first->element)->GetTimeline()->owner, first->element);
    EXPECT_TRUE(sink_.messages.empty()) << (sink_.messages.empty() ? "" : sink_.messages[0]);
    EXPECT_TRUE(pane_.text.empty()) << pane_.text;

    std::string errors;
    const auto values = ReadMovie(path, errors);
    ASSERT_TRUE(errors.empty()) << errors;
    // One exported clip with the component's linkage.
    int exports = 0;
    for (const auto& [key, value] : values)
        if (key.find(".assets.") != std::string::npos && key.ends_with(".name") && value == "EGreeter") ++exports;
    EXPECT_EQ(exports, 1);
    // Both placements carry the two generated clip events, registering the
    // component and its part with the class; every action block is sound.
    int registrations = 0, placements = 0;
    std::string scales;
    for (const auto& [key, value] : values) {
        if (key.starts_with("avm1 ")) EXPECT_EQ(value.rfind("ok", 0), 0u) << key << " " << value;
        if (key.find(".clipActions.") != std::string::npos && key.ends_with(".actions") &&
            value.find(Hex("registerClass")) != std::string::npos) {
            ++registrations;
            EXPECT_NE(value.find(Hex("EGreeterPart")), std::string::npos);
        }
        if (key.ends_with(".clipActions.length")) {
            ++placements;
            EXPECT_GE(value, "2") << key;
        }
        if (key.ends_with(".matrix.scaleX")) scales += value + " ";
    }
    EXPECT_EQ(registrations, 2);
    EXPECT_EQ(placements, 2);
    EXPECT_NE(scales.find("-2"), std::string::npos) << scales;

    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 6000;
    options.until = "own script of second";
    const auto played = test_support::PlayMovies({path}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
    const auto& traces = played[0].traces;
    const auto has = [&](const std::string& text) {
        return std::find(traces.begin(), traces.end(), text) != traces.end();
    };
    EXPECT_TRUE(has("first label=Hello size=3 items=a|b on=true")) << ::testing::PrintToString(traces);
    EXPECT_TRUE(has("second label=say \"hi\" \\o/ size=undefined items=x|y/z on=false"))
        << ::testing::PrintToString(traces);
    EXPECT_TRUE(has("own script of second")) << ::testing::PrintToString(traces);
}

// The components this program ships, installed as the build installs them
// (definitions and classes from the resources, clips, previews and icons
// written by the build's writer): each is placed, the push button's label
// edited as the parameter page does, and the exported movie runs their
// classes from the component class folder.
class ShippedComponentTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        setenv("TESSEL_APP_DIR", (folder_ / "app").c_str(), 1);
        fs::create_directories(folder_ / "app");
        fs::copy(TESSEL_COMPONENT_RESOURCES, folder_ / "app" / "Component", fs::copy_options::recursive);
        ASSERT_EQ(WriteComponentParts(folder_ / "app" / "Component" / "Objects"), S_OK);
    }
    void TearDown() override {
        unsetenv("TESSEL_APP_DIR");
        for (const auto& instance : Scene().instances)
            if (instance && instance->element && instance->element->typeCode == ElementType::kComponent)
                FreeElementOutline(instance->element);
        ExportTest::TearDown();
    }
};

// The build's tool writes the preview movies with the program's export:
// each draws its component with the default values and answers "onUpdate",
// and plays without a warning.
TEST(ShippedContentTool, WritesPreviewsThatDrawTheComponents) {
    const fs::path folder = fs::temp_directory_path() / ("tessel-shipped-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(TESSEL_COMPONENT_RESOURCES, folder / "Component", fs::copy_options::recursive);
    const std::string command = std::string(TESSEL_SHIPPED_CONTENT_TOOL) + " --registry '" + TESSEL_BUILD_REGISTRY +
                                "' '" + folder.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<fs::path> previews;
    // Under names of their own: each picture is named after its movie.
    for (const ShippedComponent& shipped : ShippedComponents()) {
        previews.push_back(folder / (std::string(shipped.folder) + ".swf"));
        fs::copy_file(folder / "Component" / "Objects" / shipped.folder / "preview.swf", previews.back());
    }
    EXPECT_TRUE(fs::is_regular_file(folder / "Preloaders" / "Bar.swf"));
    EXPECT_FALSE(fs::exists(folder / "~preview-profile.ini"));
    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 3000;
    options.width = 100;
    options.height = 24;
    options.pngFolder = folder / "pictures";
    const auto played = test_support::PlayMovies(previews, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), previews.size());
    for (const auto& movie : played) {
        EXPECT_TRUE(movie.loaded) << movie.movie << ": " << movie.error;
        EXPECT_EQ(movie.problems, std::vector<std::string>()) << movie.movie;
        std::ifstream in(movie.png, std::ios::binary);
        const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::uint8_t> palette, pixels;
        ASSERT_EQ(DecodePngPixels(png.data(), png.size(), palette, pixels), 32) << movie.movie;
        int ink = 0;  // the label's black letters (pixels A, R, G, B)
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
            if (pixels[i + 1] < 60 && pixels[i + 2] < 60 && pixels[i + 3] < 60) ++ink;
        EXPECT_GT(ink, 20) << movie.movie;
    }
    fs::remove_all(folder);
}

TEST_F(ShippedComponentTest, PlacedComponentsRunTheirClassesWithTheirParameters) {
    const fs::path objects = folder_ / "app" / "Component" / "Objects";
    for (const ShippedComponent& shipped : ShippedComponents()) {
        SCOPED_TRACE(shipped.folder);
        for (const char* part : {"cpn.xml", "icon.png"})
            EXPECT_TRUE(fs::is_regular_file(objects / shipped.folder / part)) << part;
        EXPECT_TRUE(fs::is_regular_file(objects / shipped.folder / shipped.libraryFile));
    }
    CInstance* button = components_test::InsertComponent(*doc_, objects / "PushButton" / "cpn.xml",
                                                         CMatrix(1, 1, 0, 0, 400, 400));
    CInstance* box = components_test::InsertComponent(*doc_, objects / "CheckBox" / "cpn.xml",
                                                      CMatrix(1, 1, 0, 0, 400, 1400));
    ASSERT_TRUE(button && box);
    auto* element = static_cast<CComponentElement*>(button->element);
    EXPECT_EQ(element->defaultWidth, 100);
    EXPECT_EQ(element->defaultHeight, 24);
    ASSERT_EQ(element->params.size(), 3u);
    EXPECT_EQ(element->events, std::vector<std::string>{"click"});
    CCommandManager manager;
    ASSERT_TRUE(manager.Execute(std::make_unique<CSetComponentParamsCommand>(
        button, std::vector<std::string>{"Say \"go\"", "true", "0x3366ff"})));
    ASSERT_TRUE(manager.Execute(
        std::make_unique<CSetComponentParamsCommand>(box, std::vector<std::string>{"Sound on", "true", "0x000000"})));
    // A listener of the button's click, as the Actions page writes it.
    button->actionScript =
        "//{{TESSEL_EVENT\r\nonClipEvent(load)\r\n{\r\nfunction click_fun(){\r\ntrace(\"clicked\");\r\n}\r\n"
        "this.addEventListener(\"click\",click_fun);\r\n}\r\n//}}TESSEL_EVENT\r\n"
        "onClipEvent(enterFrame){ if (!this.sent) { this.sent = true; this.onRelease(); } }";

    const fs::path path = folder_ / "shipped.swf";
    ASSERT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
    EXPECT_TRUE(sink_.messages.empty()) << (sink_.messages.empty() ? "" : sink_.messages[0]);
    EXPECT_TRUE(pane_.text.empty()) << pane_.text;

    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 6000;
    options.until = "clicked";
    options.width = 400;
    options.height = 300;
    options.pngFolder = folder_ / "pictures";
    const auto played = test_support::PlayMovies({path}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
    const auto& traces = played[0].traces;
    const auto has = [&](const std::string& text) {
        return std::find(traces.begin(), traces.end(), text) != traces.end();
    };
    EXPECT_TRUE(has("PushButton label=Say \"go\"")) << ::testing::PrintToString(traces);
    EXPECT_TRUE(has("CheckBox label=Sound on selected=true")) << ::testing::PrintToString(traces);
    EXPECT_TRUE(has("clicked")) << ::testing::PrintToString(traces);
    // The button's label is drawn in its colour (the classes draw letters
    // with lines: no font is needed).
    std::ifstream in(played[0].png, std::ios::binary);
    const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> palette, pixels;
    ASSERT_EQ(DecodePngPixels(png.data(), png.size(), palette, pixels), 32);
    int ink = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        if (pixels[i + 1] < 110 && pixels[i + 2] < 150 && pixels[i + 3] > 180) ++ink;  // A, R, G, B
    EXPECT_GT(ink, 30) << played[0].png;
    if (const char* keep = std::getenv("TESSEL_KEEP_PICTURE")) fs::copy_file(played[0].png, keep,
                                                                             fs::copy_options::overwrite_existing);
}

}  // namespace

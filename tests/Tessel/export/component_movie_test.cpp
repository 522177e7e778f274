// Components in exported movies, read back with the npm readers and played
// in the test player: a component installed in the program folder (its
// definition, and a library file written through the object model's
// persistence), placed twice with its class on the class path; the shipped
// components with their labels, compared with the program's own drawing of
// the same texts.

#include <array>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <strings.h>
#include <tuple>

#include "Tessel/editing/components/component_params_command.h"
#include "Tessel/editing/components/components_test_util.h"
#include "Tessel/editor/shape_renderer.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/export/component_export.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/export_support.h"
#include "Tessel/export/shipped_content.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "Tessel/swf/bits/swf_tag_codes.h"
#include "Tessel/swf/writer/swf_shape.h"
#include "Tessel/swf/writer/swf_stream.h"
#include "Tessel/swf/writer/swf_text.h"
#include "Tessel/core/geometry/twips_rect.h"
#include "Tessel/swf/render/raster_canvas.h"
#include "platform/text.h"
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

// How dark a pixel is, from 0 (a light face or background: its lightest
// channel 200 or above) to 200 (black).
int Darkness(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return std::max(0, 200 - std::max({r, g, b})); }

// The darkness of a picture's ink within a rectangle, cut to the ink's
// bounds (nothing when the rectangle holds no ink).
struct Ink {
    int width = 0;
    int height = 0;
    std::vector<double> darkness;
    double At(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0.0 : darkness[std::size_t(y) * width + x];
    }
};
template <class Darker>
Ink CutInk(int left, int top, int right, int bottom, Darker darker) {
    int x0 = right + 1, y0 = bottom + 1, x1 = left - 1, y1 = top - 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (darker(x, y) > 40) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    Ink ink;
    if (x1 < x0) return ink;
    ink.width = x1 - x0 + 1;
    ink.height = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) ink.darkness.push_back(darker(x, y));
    return ink;
}

// How alike two inks are: their cosine similarity with the corners of their
// bounds together, at the best shift of up to two pixels either way (two
// renderers smooth the edges of small letters differently); 0 to 1.
double Likeness(const Ink& a, const Ink& b) {
    double best = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            double ab = 0, aa = 0, bb = 0;
            for (int y = std::min(0, dy); y < std::max(a.height, b.height + dy); ++y)
                for (int x = std::min(0, dx); x < std::max(a.width, b.width + dx); ++x) {
                    const double p = a.At(x, y), q = b.At(x - dx, y - dy);
                    ab += p * q;
                    aa += p * p;
                    bb += q * q;
                }
            if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
        }
    return best;
}

// The text as the program draws a static text: black glyphs of the font's
// face, letters size pixels high, each at the advance the player takes from
// an embedded font (in units of 1024 to the letter size), or, with
// wholePixels, that advance rounded to whole pixels, as players place the
// letters of a text field.
Ink DrawnByTheProgram(CFontElement& font, const std::u16string& text, int size, bool wholePixels) {
    CTextElement drawn;
    const int height = size * 20;
    std::int64_t x = 200 * 1024;
    for (char16_t code : text) {
        auto c = std::make_unique<CTextChar>();
        c->code = code;
        c->font = &font;
        c->color = CRGBA(0, 0, 0, 255);
        c->height = static_cast<std::uint16_t>(height * 1000 / 1024);
        c->x = static_cast<std::int32_t>(x / 1024);
        c->y = 600;
        drawn.chars.push_back(std::move(c));
        std::int64_t advance = std::int64_t(font.GetAdvance(code, 0)) * height;
        if (wholePixels) advance = (advance + 10 * 1024) / (20 * 1024) * (20 * 1024);
        x += advance;
    }
    CRasterCanvas canvas(300, 40);
    canvas.SetColor(CColor(0xFFFFFFFF));
    canvas.Clear();
    EXPECT_TRUE(GetShapeRenderer().Render(&drawn, &canvas));
    return CutInk(0, 0, 299, 39, [&canvas](int px, int py) {
        const std::uint32_t p = canvas.GetPixel(px, py);
        return Darkness(std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p));
    });
}

// The likeness of the ink to the text drawn by the program at the size (6
// to 12 pixels: a label shrinks to fit) that fits it best.
double LikenessToText(const Ink& ink, CFontElement& font, const std::u16string& text, int* bestSize = nullptr) {
    double best = 0;
    for (int size = 6; size <= 12; ++size)
        for (bool wholePixels : {false, true}) {
            const double likeness = Likeness(ink, DrawnByTheProgram(font, text, size, wholePixels));
            if (likeness > best) {
                best = likeness;
                if (bestSize) *bestSize = size;
            }
        }
    return best;
}

// The build's tool writes the preview movies with the program's export:
// each draws its component with the default values and answers "onUpdate",
// and plays without a warning; the default label shows as the program draws
// its text, not its capitals.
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
        // The label inside the button's border, or right of the check box's
        // box.
        const bool button = movie.movie.stem() == "PushButton";
        const auto stage = [&pixels](int x, int y) {
            const std::uint8_t* p = &pixels[(std::size_t(y) * 100 + x) * 4];
            return Darkness(p[1], p[2], p[3]);
        };
        const Ink label = button ? CutInk(1, 1, 98, 22, stage) : CutInk(18, 0, 99, 21, stage);
        CFontElement font(kComponentLabelFamily, false, false);
        const double asTyped = LikenessToText(label, font, button ? u"Button" : u"Check Box");
        const double asCapitals = LikenessToText(label, font, button ? u"BUTTON" : u"CHECK BOX");
        EXPECT_GT(asTyped, 0.7) << movie.movie;
        EXPECT_GT(asTyped, asCapitals + 0.15) << movie.movie;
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
    // The button's label is drawn in its colour.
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

// The labels are texts in a font the movie embeds: a push button's and a
// check box's labels of lower case, accented and Chinese letters have every
// character in the font, with an outline, and the labels' text fields draw
// with it. The player shows them without looking for a font of its own, as
// the program draws the same texts, not their capitals.
TEST_F(ShippedComponentTest, LabelsShowAsTypedInAFontTheMovieEmbeds) {
    const fs::path objects = folder_ / "app" / "Component" / "Objects";
    const std::string buttonLabel = "Caf\xc3\xa9 ok";
    const std::string boxLabel = "abc \xc3\x9c" "n\xc3\xaf" "code \xe4\xb8\xad";
    CInstance* button = components_test::InsertComponent(*doc_, objects / "PushButton" / "cpn.xml",
                                                         CMatrix(1, 1, 0, 0, 400, 400));
    CInstance* box = components_test::InsertComponent(*doc_, objects / "CheckBox" / "cpn.xml",
                                                      CMatrix(1, 1, 0, 0, 400, 1400));
    ASSERT_TRUE(button && box);
    CCommandManager manager;
    ASSERT_TRUE(manager.Execute(std::make_unique<CSetComponentParamsCommand>(
        button, std::vector<std::string>{buttonLabel, "false", "0x000000"})));
    ASSERT_TRUE(manager.Execute(std::make_unique<CSetComponentParamsCommand>(
        box, std::vector<std::string>{boxLabel, "false", "0x000000"})));
    const fs::path path = folder_ / "labels.swf";
    ASSERT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
    EXPECT_TRUE(sink_.messages.empty()) << (sink_.messages.empty() ? "" : sink_.messages[0]);
    EXPECT_TRUE(pane_.text.empty()) << pane_.text;

    std::string errors;
    const auto values = ReadMovie(path, errors);
    ASSERT_TRUE(errors.empty()) << errors;
    const auto value = [&values](const std::string& key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    // The movie's one text field is drawn with a font of the movie, and the
    // clip exported for the classes places it as "field".
    std::string fontId, fieldId, clipId;
    for (const auto& [key, text] : values) {
        const std::string tag = key.substr(0, key.rfind('.'));
        if (key.ends_with(".type") && text == "DefineDynamicText") {
            EXPECT_TRUE(fieldId.empty()) << "a second text field " << tag;
            EXPECT_EQ(value(tag + ".useGlyphFont"), "true") << tag;
            fontId = value(tag + ".fontId");
            fieldId = value(tag + ".id");
        }
        if (key.find(".assets.") != std::string::npos && key.ends_with(".name") && text == kComponentLabelField)
            clipId = value(tag + ".id");
    }
    ASSERT_FALSE(fontId.empty()) << "no text field";
    ASSERT_FALSE(clipId.empty()) << "the label clip is not exported";
    std::string font, placed;
    for (const auto& [key, text] : values) {
        const std::string tag = key.substr(0, key.rfind('.'));
        if (key.ends_with(".type") && text == "DefineFont" && value(tag + ".id") == fontId) font = tag;
        if (key.ends_with(".type") && text == "DefineSprite" && value(tag + ".id") == clipId)
            placed = value(tag + ".tags.0.characterId") + " " + value(tag + ".tags.0.name");
    }
    ASSERT_FALSE(font.empty()) << "the field's font " << fontId << " is not defined";
    EXPECT_EQ(placed, fieldId + " field");
    const std::string fontName = value(font + ".fontName");
    std::cout << "the labels' font: " << fontName << "\n";
    // Each letter of both labels has its code and an outline in the font.
    std::map<int, int> glyphOf;
    for (int i = 0; i < std::atoi(value(font + ".codeUnits.length").c_str()); ++i)
        glyphOf[std::atoi(value(font + ".codeUnits." + std::to_string(i)).c_str())] = i;
    for (char16_t code : Utf8ToUtf16(buttonLabel + boxLabel)) {
        ASSERT_TRUE(glyphOf.count(code)) << "no glyph for " << int(code);
        const std::string records = value(font + ".glyphs." + std::to_string(glyphOf[code]) + ".records.length");
        if (code != u' ') EXPECT_GT(std::atoi(records.c_str()), 2) << "no outline for " << int(code);
    }

    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 6000;
    options.until = "CheckBox label=" + boxLabel + " selected=false";
    options.width = 200;
    options.height = 100;
    options.pngFolder = folder_ / "pictures";
    const auto played = test_support::PlayMovies({path}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
    const auto& traces = played[0].traces;
    EXPECT_NE(std::find(traces.begin(), traces.end(), "PushButton label=" + buttonLabel), traces.end())
        << ::testing::PrintToString(traces);
    std::ifstream in(played[0].png, std::ios::binary);
    const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> palette, pixels;
    ASSERT_EQ(DecodePngPixels(png.data(), png.size(), palette, pixels), 32);
    ASSERT_EQ(pixels.size(), std::size_t(200) * 100 * 4);
    const auto stage = [&pixels](int x, int y) {
        const std::uint8_t* p = &pixels[(std::size_t(y) * 200 + x) * 4];  // A, R, G, B
        return Darkness(p[1], p[2], p[3]);
    };
    if (const char* keep = std::getenv("TESSEL_KEEP_PICTURE"))
        fs::copy_file(played[0].png, keep, fs::copy_options::overwrite_existing);

    // Inside the button's border (100 x 24 pixels from (20, 20)) and right
    // of the check box's box (100 x 22 from (20, 70), its box 16 wide).
    CFontElement drawn(fontName, false, false);
    const struct {
        const char* what;
        Ink ink;
        std::u16string text;
        std::u16string capitals;
    } labels[] = {
        {"button", CutInk(21, 21, 118, 42, stage), u"Caf\u00e9 ok", u"CAF\u00c9 OK"},
        {"box", CutInk(38, 71, 119, 90, stage), u"abc \u00dcn\u00efcode \u4e2d", u"ABC \u00dcN\u00cfCODE \u4e2d"},
    };
    for (const auto& label : labels) {
        SCOPED_TRACE(label.what);
        ASSERT_GT(label.ink.width, 20) << "no label drawn";
        int size = 0;
        const double asTyped = LikenessToText(label.ink, drawn, label.text, &size);
        const double asCapitals = LikenessToText(label.ink, drawn, label.capitals);
        std::cout << label.what << ": " << label.ink.width << " x " << label.ink.height << " pixels, like the text "
                  << asTyped << " (at " << size << " pixels), like its capitals " << asCapitals << "\n";
        EXPECT_GT(asTyped, 0.7);
        EXPECT_GT(asTyped, asCapitals + 0.15);
    }
}

// A component placed as the program places one: its art moved towards its
// origin, by half of its left edge plus half its default width (and the
// same down), as the document's component insertion does.
CInstance* PlaceAsTheProgramDoes(CTesselDoc& doc, const fs::path& definition, std::int32_t x, std::int32_t y) {
    CInstance* instance = components_test::InsertComponent(doc, definition, CMatrix());
    if (!instance) return nullptr;
    auto* component = static_cast<CComponentElement*>(instance->element);
    if (component->OwnsTimeline()) {
        UpdateElementBounds(component);
        const std::int32_t dx = -(component->bounds.left + 10 * component->defaultWidth) / 2;
        const std::int32_t dy = -(component->bounds.top + 10 * component->defaultHeight) / 2;
        for (const auto& layer : component->timeline->layers)
            for (const auto& key : layer->keyFrames)
                for (const auto& placement : key->placements)
                    for (int i = 0; i < placement->GetFrameCount(); ++i)
                        if (CPlacementFrame* state = placement->GetFrame(i)) {
                            state->matrix.translateX += dx;
                            state->matrix.translateY += dy;
                        }
        UpdateElementBounds(component);
    }
    const CElementRect& b = component->bounds;
    instance->matrix = CMatrix(1, 1, 0, 0, x - (b.left + b.right) / 2, y - (b.top + b.bottom) / 2);
    return instance;
}

// The box of the pixels in a rectangle that are darker than the threshold,
// as left, top, right, bottom (inclusive); all -1 when there are none.
template <class Darker>
std::array<int, 4> DarkBox(int left, int top, int right, int bottom, int threshold, Darker darker) {
    std::array<int, 4> box{-1, -1, -1, -1};
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (darker(x, y) > threshold) {
                box = box[0] < 0 ? std::array<int, 4>{x, y, x, y}
                                 : std::array<int, 4>{std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                                                      std::max(box[3], y)};
            }
    return box;
}

// Push buttons and a check box placed as the program places them, their
// art moved about their origins: the labels (one typed with an umlaut and
// a sharp s, one the default "Button") show centred on the buttons' faces
// and right of the check box's box, as the stage shows them, and the check
// mark lies in the box. The label field is a box from its origin with
// centred letters and no margins, as both readers see it.
TEST_F(ShippedComponentTest, LabelsFollowTheArtThePlacingMoved) {
    movie_->width = 300;
    movie_->height = 200;
    const fs::path objects = folder_ / "app" / "Component" / "Objects";
    const std::string typed = "Gr\xc3\xbc\xc3\x9f" "e Welt";
    CInstance* first = PlaceAsTheProgramDoes(*doc_, objects / "PushButton" / "cpn.xml", 2000, 1000);
    CInstance* second = PlaceAsTheProgramDoes(*doc_, objects / "PushButton" / "cpn.xml", 2000, 2400);
    CInstance* box = PlaceAsTheProgramDoes(*doc_, objects / "CheckBox" / "cpn.xml", 2000, 3400);
    ASSERT_TRUE(first && second && box);
    CCommandManager manager;
    ASSERT_TRUE(manager.Execute(std::make_unique<CSetComponentParamsCommand>(
        first, std::vector<std::string>{typed, "false", "0x000000"})));
    ASSERT_TRUE(manager.Execute(std::make_unique<CSetComponentParamsCommand>(
        box, std::vector<std::string>{"Ja", "true", "0x000000"})));
    const fs::path path = folder_ / "placed.swf";
    ASSERT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
    EXPECT_TRUE(sink_.messages.empty()) << (sink_.messages.empty() ? "" : sink_.messages[0]);

    // The label field as swf-parser reads it ...
    std::string errors;
    const auto values = ReadMovie(path, errors);
    ASSERT_TRUE(errors.empty()) << errors;
    std::string field;
    for (const auto& [key, text] : values)
        if (key.ends_with(".type") && text == "DefineDynamicText") field = key.substr(0, key.rfind('.'));
    ASSERT_FALSE(field.empty()) << "no label field";
    const auto value = [&values](const std::string& key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    EXPECT_EQ(value(field + ".bounds.xMin") + " " + value(field + ".bounds.yMin"), "0 0");
    EXPECT_EQ(value(field + ".bounds.xMax"), "2000");
    EXPECT_EQ(value(field + ".align"), "2");
    EXPECT_EQ(value(field + ".marginLeft") + value(field + ".marginRight") + value(field + ".indent") +
                  value(field + ".leading"),
              "0000");
    EXPECT_EQ(value(field + ".fontSize"), "240");
    // ... and as the program's own reader does.
    CSwfReader reader;
    ASSERT_NE(reader.ParseFile(path.c_str()), 0);
    const CSwfTagNode* node =
        reader.GetRoot()->FindByIdAndCode(std::uint16_t(std::atoi(value(field + ".id").c_str())), 37, true);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->bounds.xmin, 0);
    EXPECT_EQ(node->bounds.ymin, 0);
    EXPECT_EQ(node->bounds.xmax, 2000);
    for (const char* zero : {"Left Margin", "Right Margin", "Indent", "Leading"}) {
        const std::string* shown = node->GetProperty(zero);
        EXPECT_TRUE(shown && *shown == "0") << zero;
    }
    const std::string* align = node->GetProperty("Align");
    EXPECT_TRUE(align && *align == "2");

    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 6000;
    options.until = "CheckBox label=Ja selected=true";
    options.width = 300;
    options.height = 200;
    options.pngFolder = folder_ / "pictures";
    const auto played = test_support::PlayMovies({path}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
    const auto& traces = played[0].traces;
    EXPECT_NE(std::find(traces.begin(), traces.end(), "PushButton label=" + typed), traces.end())
        << ::testing::PrintToString(traces);
    std::ifstream in(played[0].png, std::ios::binary);
    const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> palette, pixels;
    ASSERT_EQ(DecodePngPixels(png.data(), png.size(), palette, pixels), 32);
    ASSERT_EQ(pixels.size(), std::size_t(300) * 200 * 4);
    if (const char* keep = std::getenv("TESSEL_KEEP_PICTURE"))
        fs::copy_file(played[0].png, keep, fs::copy_options::overwrite_existing);
    const auto stage = [&pixels](int x, int y) {
        const std::uint8_t* p = &pixels[(std::size_t(y) * 300 + x) * 4];  // A, R, G, B
        return Darkness(p[1], p[2], p[3]);
    };
    // Each face: the pixels not of the white stage near its placing point
    // (the placing leaves the art right of and below it); its label, the
    // dark pixels inside it.
    const auto unlike = [&pixels](int x, int y) {
        const std::uint8_t* p = &pixels[(std::size_t(y) * 300 + x) * 4];
        return std::max({p[1], p[2], p[3]}) < 245 ? 1 : 0;
    };
    for (const auto& [what, cx, cy] : {std::tuple{"typed", 100, 50}, std::tuple{"default", 100, 120}}) {
        SCOPED_TRACE(what);
        const auto face = DarkBox(cx - 60, cy - 25, cx + 110, cy + 25, 0, unlike);
        ASSERT_GE(face[0], 0) << "no face";
        EXPECT_NEAR(face[2] - face[0] + 1, 101, 2);
        EXPECT_NEAR(face[3] - face[1] + 1, 25, 2);
        const auto ink = DarkBox(face[0] + 1, face[1] + 1, face[2] - 1, face[3] - 1, 100, stage);
        ASSERT_GE(ink[0], 0) << "no label";
        std::cout << what << ": face " << face[0] << "," << face[1] << " to " << face[2] << "," << face[3]
                  << ", label " << ink[0] << "," << ink[1] << " to " << ink[2] << "," << ink[3] << "\n";
        EXPECT_NEAR((ink[0] + ink[2]) / 2.0, (face[0] + face[2]) / 2.0, 2.0);
        EXPECT_NEAR((ink[1] + ink[3]) / 2.0, (face[1] + face[3]) / 2.0, 2.0);
        EXPECT_GT(ink[2] - ink[0], 20);
    }
    // The check box: its box, the leftmost pixels not of the stage, 14
    // pixels wide from 2 pixels into the component, holds the mark; its
    // label is centred on the 82 pixels from 18 pixels into the component.
    const auto area = DarkBox(40, 150, 250, 190, 0, unlike);
    ASSERT_GE(area[0], 0) << "no check box";
    const int left = area[0] - 2;
    const auto mark = DarkBox(left + 4, 155, left + 14, 185, 100, stage);
    const auto label = DarkBox(left + 17, 150, left + 101, 190, 100, stage);
    std::cout << "check box from " << left << ": mark " << mark[0] << " to " << mark[2] << ", label " << label[0]
              << "," << label[1] << " to " << label[2] << "," << label[3] << "\n";
    ASSERT_GE(mark[0], 0) << "no mark in the box";
    ASSERT_GE(label[0], 0) << "no check box label";
    EXPECT_NEAR((label[0] + label[2]) / 2.0, left + 59, 3);
    EXPECT_NEAR((label[1] + label[3]) / 2.0, (area[1] + area[3]) / 2.0, 3);
}

// A movie whose own text field embeds glyphs of the labels' family: the
// labels take the glyphs they need from the same font, so that the movie
// has one font of that name (a player finds a text field's font by its
// name: of two fonts of one name, one field would draw with the other's
// glyphs) and both fields draw from it.
TEST_F(ShippedComponentTest, LabelsShareTheFontOfTheMoviesOwnTexts) {
    const fs::path objects = folder_ / "app" / "Component" / "Objects";
    CFontElement* arial = Keep(std::make_unique<CFontElement>(kComponentLabelFamily, false, false), "Arial");
    auto answer = std::make_unique<CTextElement>();
    answer->textKind = 2;
    answer->bounds = {0, 0, 1200, 400};
    answer->editText.flags = CEditTextRecord::kHasText | CEditTextRecord::kHasFont | CEditTextRecord::kUseOutlines |
                             CEditTextRecord::kHasTextColor | CEditTextRecord::kReadOnly;
    answer->embedChars->extraChars = {u'4', u'2'};
    answer->editText.font = arial;
    answer->editText.height = 240;
    answer->editText.color = CRGBA(0, 0, 0, 255);
    answer->editText.initialText = u"42";
    Place(Scene(), Keep(std::move(answer), "answer"), "answer", 2400, 1400);
    CInstance* button = components_test::InsertComponent(*doc_, objects / "PushButton" / "cpn.xml",
                                                         CMatrix(1, 1, 0, 0, 400, 400));
    ASSERT_TRUE(button);
    CCommandManager manager;
    ASSERT_TRUE(manager.Execute(std::make_unique<CSetComponentParamsCommand>(
        button, std::vector<std::string>{"Caf\xc3\xa9 ok", "false", "0x000000"})));
    const fs::path path = folder_ / "shared.swf";
    ASSERT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
    EXPECT_TRUE(sink_.messages.empty()) << (sink_.messages.empty() ? "" : sink_.messages[0]);
    EXPECT_TRUE(pane_.text.empty()) << pane_.text;

    std::string errors;
    const auto values = ReadMovie(path, errors);
    ASSERT_TRUE(errors.empty()) << errors;
    std::vector<std::string> fonts, fieldFonts;
    std::set<std::string> codes;
    for (const auto& [key, text] : values) {
        const std::string tag = key.substr(0, key.rfind('.'));
        const auto value = [&values](const std::string& at) {
            const auto found = values.find(at);
            return found == values.end() ? std::string() : found->second;
        };
        if (key.ends_with(".type") && text == "DefineFont") {
            fonts.push_back(value(tag + ".id") + " " + value(tag + ".fontName"));
            for (int i = 0; i < std::atoi(value(tag + ".codeUnits.length").c_str()); ++i)
                codes.insert(value(tag + ".codeUnits." + std::to_string(i)));
        }
        if (key.ends_with(".type") && text == "DefineDynamicText") fieldFonts.push_back(value(tag + ".fontId"));
    }
    ASSERT_EQ(fonts.size(), 1u) << ::testing::PrintToString(fonts);
    EXPECT_EQ(fonts[0].substr(fonts[0].find(' ') + 1), kComponentLabelFamily);
    const std::string id = fonts[0].substr(0, fonts[0].find(' '));
    EXPECT_EQ(fieldFonts, (std::vector<std::string>{id, id}));
    // The field's digits and the label's letters.
    EXPECT_EQ(codes, (std::set<std::string>{"32", "50", "52", "67", "97", "102", "107", "111", "233"}));

    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 6000;
    options.until = "PushButton label=Caf\xc3\xa9 ok";
    options.width = 200;
    options.height = 100;
    options.pngFolder = folder_ / "pictures";
    const auto played = test_support::PlayMovies({path}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
    // Both fields draw their text: the label on the button's face, the
    // digits in the field's box (60 x 20 pixels from (120, 70)).
    std::ifstream in(played[0].png, std::ios::binary);
    const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> palette, pixels;
    ASSERT_EQ(DecodePngPixels(png.data(), png.size(), palette, pixels), 32);
    ASSERT_EQ(pixels.size(), std::size_t(200) * 100 * 4);
    const auto stage = [&pixels](int x, int y) {
        const std::uint8_t* p = &pixels[(std::size_t(y) * 200 + x) * 4];
        return Darkness(p[1], p[2], p[3]);
    };
    CFontElement font(kComponentLabelFamily, false, false);
    const Ink label = CutInk(21, 21, 118, 42, stage);
    const Ink digits = CutInk(120, 70, 179, 89, stage);
    EXPECT_GT(LikenessToText(label, font, u"Caf\u00e9 ok"), 0.7);
    EXPECT_GT(LikenessToText(digits, font, u"42"), 0.7);
}

// A movie read in brings its own font of the labels' family, with the
// glyphs of its own text only (here squares for "4" and "2"), and a field
// of that font. A player finds a text field's font by its name: the labels
// draw in a font of the export that the movie names otherwise, so that the
// label and the movie's own field both show.
TEST_F(ShippedComponentTest, LabelsDrawBesideAFontOfTheirNameReadFromAMovie) {
    const fs::path objects = folder_ / "app" / "Component" / "Objects";
    CSwfDefineFont2Tag tag(kComponentLabelFamily, 0, false, false, 900, 200, 0, 1);
    for (char16_t code : u"42") {
        if (!code) continue;
        auto glyph = std::make_unique<CSwfShape>();
        glyph->numFillBits = 1;
        glyph->AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, false, true, false, true, 100, -700, 0, 1, 0,
                                                                   nullptr, nullptr));
        glyph->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(400, 0));
        glyph->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(0, 700));
        glyph->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(-400, 0));
        glyph->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(0, -700));
        glyph->AddRecord(std::make_unique<CSwfEndShapeRecord>());
        tag.AddGlyph(std::move(glyph), code, 600, std::make_unique<CTwipsRect>());
    }
    CSwfStream stream;
    tag.Write(stream);
    std::vector<std::uint8_t> bytes(std::size_t(stream.GetSize()));
    stream.CopyTo(bytes.data());
    // The body after the tag's header (short or long), as the import keeps it.
    const std::size_t header = (bytes[0] & 0x3F) == 0x3F ? 6 : 2;
    auto imported = std::make_unique<CFontElement>();
    imported->sourceTagCode = kSwfDefineFont2;
    imported->SetRawData(bytes.data() + header, std::int32_t(bytes.size() - header));
    imported->ReadSwfFont(true);
    ASSERT_EQ(imported->GetFontName(), kComponentLabelFamily);
    CFontElement* own = Keep(std::move(imported), "Arial from a movie");
    auto answer = std::make_unique<CTextElement>();
    answer->textKind = 2;
    answer->bounds = {0, 0, 1200, 400};
    answer->editText.flags = CEditTextRecord::kHasText | CEditTextRecord::kHasFont | CEditTextRecord::kUseOutlines |
                             CEditTextRecord::kHasTextColor | CEditTextRecord::kReadOnly;
    answer->editText.font = own;
    answer->editText.height = 240;
    answer->editText.color = CRGBA(0, 0, 0, 255);
    answer->editText.initialText = u"42";
    Place(Scene(), Keep(std::move(answer), "answer"), "answer", 2400, 1400);
    CInstance* button = components_test::InsertComponent(*doc_, objects / "PushButton" / "cpn.xml",
                                                         CMatrix(1, 1, 0, 0, 400, 400));
    ASSERT_TRUE(button);
    CCommandManager manager;
    ASSERT_TRUE(manager.Execute(std::make_unique<CSetComponentParamsCommand>(
        button, std::vector<std::string>{"Caf\xc3\xa9 ok", "false", "0x000000"})));
    const fs::path path = folder_ / "imported-font.swf";
    ASSERT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
    EXPECT_TRUE(sink_.messages.empty()) << (sink_.messages.empty() ? "" : sink_.messages[0]);

    // Two fonts of two names: the movie's own, as it came, for its field;
    // the labels' with their letters for the label field.
    std::string errors;
    const auto values = ReadMovie(path, errors);
    ASSERT_TRUE(errors.empty()) << errors;
    const auto value = [&values](const std::string& at) {
        const auto found = values.find(at);
        return found == values.end() ? std::string() : found->second;
    };
    std::map<std::string, std::string> fontNames;       // id -> name
    std::map<std::string, std::set<int>> fontCodes;     // id -> codes
    std::map<std::string, std::string> fieldFonts;      // initial text -> font id
    for (const auto& [key, text] : values) {
        const std::string tag = key.substr(0, key.rfind('.'));
        if (key.ends_with(".type") && text == "DefineFont") {
            const std::string id = value(tag + ".id");
            fontNames[id] = value(tag + ".fontName");
            for (int i = 0; i < std::atoi(value(tag + ".codeUnits.length").c_str()); ++i)
                fontCodes[id].insert(std::atoi(value(tag + ".codeUnits." + std::to_string(i)).c_str()));
        }
        if (key.ends_with(".type") && text == "DefineDynamicText")
            fieldFonts[value(tag + ".text")] = value(tag + ".fontId");
    }
    ASSERT_EQ(fontNames.size(), 2u) << ::testing::PrintToString(fontNames);
    ASSERT_EQ(fieldFonts.size(), 2u) << ::testing::PrintToString(fieldFonts);
    const std::string movieFont = fieldFonts["42"];
    std::string labelFont;
    for (const auto& [text, id] : fieldFonts)
        if (text != "42") labelFont = id;
    EXPECT_EQ(fontNames[movieFont], kComponentLabelFamily);
    EXPECT_EQ(fontCodes[movieFont], (std::set<int>{'4', '2'}));
    ASSERT_NE(labelFont, movieFont);
    EXPECT_NE(strcasecmp(fontNames[labelFont].c_str(), fontNames[movieFont].c_str()), 0)
        << "the label's font and the movie's own share the name " << fontNames[labelFont];
    EXPECT_EQ(fontCodes[labelFont], (std::set<int>{' ', 'C', 'a', 'f', 'k', 'o', 0xE9}));

    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 6000;
    options.until = "PushButton label=Caf\xc3\xa9 ok";
    options.width = 200;
    options.height = 100;
    options.pngFolder = folder_ / "pictures";
    const auto played = test_support::PlayMovies({path}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
    std::ifstream in(played[0].png, std::ios::binary);
    const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> palette, pixels;
    ASSERT_EQ(DecodePngPixels(png.data(), png.size(), palette, pixels), 32);
    ASSERT_EQ(pixels.size(), std::size_t(200) * 100 * 4);
    if (const char* keep = std::getenv("TESSEL_KEEP_PICTURE"))
        fs::copy_file(played[0].png, keep, fs::copy_options::overwrite_existing);
    const auto stage = [&pixels](int x, int y) {
        const std::uint8_t* p = &pixels[(std::size_t(y) * 200 + x) * 4];
        return Darkness(p[1], p[2], p[3]);
    };
    // The label on the button's face, as the program draws it; the movie's
    // two squares in its field's box (60 x 20 pixels from (120, 70)).
    CFontElement font(kComponentLabelFamily, false, false);
    const Ink label = CutInk(21, 21, 118, 42, stage);
    ASSERT_GT(label.width, 20) << "no label drawn";
    EXPECT_GT(LikenessToText(label, font, u"Caf\u00e9 ok"), 0.7);
    const Ink digits = CutInk(120, 70, 179, 89, stage);
    EXPECT_GT(digits.width, 8) << "the movie's own field drew nothing";
    EXPECT_GT(digits.height, 5) << "the movie's own field drew nothing";
}

}  // namespace

// The real program under Xvfb (smoke_test.sh drives it by keystrokes and a
// few clicks: the navigation wizard opened from the template chooser and
// cancelled, then run to its end), and what it leaves: the saved document read by python3-olefile
// and by the document reader (the star drawn holds ten straight edges), both movies
// read by the independent SWF reader, the fixture's movie played with its
// traces; a corpus movie imported as its parts, one of its images added from
// the resource tab's thumbnails and exported (the image found in the movie by
// the SWF reader, the resource cache's index read by python3 naming the
// movie with its CRC-32); and the installed desktop entry checked by
// desktop-file-validate.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Tessel/core/signals/signals.h"
#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/effects/sample_text.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "TesselCom/tesselcom.h"
#include "platform/profile.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "support/external_tools.h"

namespace fs = std::filesystem;
using test_support::RunCommand;
using test_support::ShellQuote;

namespace {
class AppSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tessel-smoke-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        GetAppProfile().SetPath(folder_ / "fixture-profile.ini");
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

// A one-scene document whose scene traces on entering and leaving.
fs::path WriteFixture(const fs::path& folder) {
    static bool registered = [] {
        RegisterStartupSignals();
        return true;
    }();
    (void)registered;
    CTesselDoc document;
    EXPECT_TRUE(document.OnNewDocument());
    CMovie* movie = document.GetMovie();
    movie->width = 320;
    movie->height = 240;
    CScene& scene = *movie->scenes.at(0);
    scene.totalFrames = 2;
    scene.enterScript = "trace(\"fixture \" + _currentframe);";
    scene.exitScript = "trace(\"fixture done\"); stop();";
    fs::path path = folder / "fixture.zva";
    EXPECT_TRUE(document.OnSaveDocument(path.string()));
    return path;
}

// The object model the fixtures are written and read with, over a registry
// file beside them; gone again at the end of the scope.
struct FixtureObjectModel {
    explicit FixtureObjectModel(const fs::path& folder) {
        SetRegistryFile(folder / "fixture-registry.reg");
        initialized = CoInitialize(nullptr) == S_OK;
        registered = initialized && RegisterTesselComClasses() == S_OK;
        ready = registered;
    }
    ~FixtureObjectModel() {
        if (registered) RevokeTesselComClasses();
        if (initialized) CoUninitialize();
        SetRegistryFile({});
    }
    FixtureObjectModel(const FixtureObjectModel&) = delete;
    FixtureObjectModel& operator=(const FixtureObjectModel&) = delete;
    bool initialized = false, registered = false, ready = false;
};

// A document of two filled rectangles side by side. Instances carry the
// effects' common parameter set, a class of the program's object server.
void WriteShapesFixture(const fs::path& path) {
    FixtureObjectModel model(path.parent_path());
    ASSERT_TRUE(model.ready);
    CTesselDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    CScene& scene = *document.GetMovie()->scenes.at(0);
    for (std::int32_t x : {600, 3000}) {
        auto* shape = new CShapeElement;
        shape->fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
        auto move = std::make_unique<CStyleChangeRecord>();
        move->hasMoveTo = move->hasFillStyle1 = 1;
        move->fillStyle1 = 1;
        shape->AddRecord(std::move(move));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(1600, 0));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, 1200));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(-1600, 0));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, -1200));
        shape->bounds = CElementRect{0, 0, 1600, 1200};
        document.GetSymbolLibrary()->AddRef(shape);
        CMatrix m;
        m.translateX = x;
        m.translateY = 1000;
        scene.instances.push_back(std::make_unique<CInstance>(shape, m, CCxform()));
    }
    EXPECT_TRUE(document.OnSaveDocument(path.string()));
}

// A document of one filled 200 x 150 pixel rectangle at 50, 50.
void WriteObjectFixture(const fs::path& path) {
    FixtureObjectModel model(path.parent_path());
    ASSERT_TRUE(model.ready);
    CTesselDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    CScene& scene = *document.GetMovie()->scenes.at(0);
    auto* shape = new CShapeElement;
    shape->fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = move->hasFillStyle1 = 1;
    move->fillStyle1 = 1;
    shape->AddRecord(std::move(move));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(4000, 0));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, 3000));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(-4000, 0));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, -3000));
    shape->bounds = CElementRect{0, 0, 4000, 3000};
    document.GetSymbolLibrary()->AddRef(shape);
    CMatrix m;
    m.translateX = 1000;
    m.translateY = 1000;
    scene.instances.push_back(std::make_unique<CInstance>(shape, m, CCxform()));
    EXPECT_TRUE(document.OnSaveDocument(path.string()));
}

// The rectangle moved to x 123.45 pixels on the Properties page, undone
// and redone: exactly that matrix, nothing else changed.
void ExpectObjectMovedByItsPage(const fs::path& path) {
    FixtureObjectModel model(path.parent_path());
    ASSERT_TRUE(model.ready);
    CTesselDoc document;
    ASSERT_TRUE(document.OnOpenDocument(path.string()));
    const CScene& scene = *document.GetMovie()->scenes.at(0);
    ASSERT_EQ(scene.instances.size(), 1u);
    const CMatrix& m = scene.instances[0]->matrix;
    EXPECT_EQ(m.translateX, 2469);
    EXPECT_EQ(m.translateY, 1000);
    EXPECT_EQ(m.scaleX, 1.0f);
    EXPECT_EQ(m.scaleY, 1.0f);
    EXPECT_EQ(m.rotateSkew0, 0.0f);
    EXPECT_EQ(m.rotateSkew1, 0.0f);
}

void ExpectOneGroupWithAnEffect(const fs::path& path) {
    FixtureObjectModel model(path.parent_path());
    ASSERT_TRUE(model.ready);
    CTesselDoc document;
    ASSERT_TRUE(document.OnOpenDocument(path.string()));
    const CScene& scene = *document.GetMovie()->scenes.at(0);
    ASSERT_EQ(scene.instances.size(), 1u);
    EXPECT_TRUE(IsGroupElement(scene.instances[0]->element));
    EXPECT_EQ(scene.instances[0]->effects.size(), 1u);
}

// A document of one text.
void WriteTextFixture(const fs::path& path) {
    FixtureObjectModel model(path.parent_path());
    ASSERT_TRUE(model.ready);
    CTesselDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    CScene& scene = *document.GetMovie()->scenes.at(0);
    const CTextFormat format("Arial", 600, 0x000000, 0, 0, 0, 0, "", "");
    std::unique_ptr<CRichTextElement> text = MakeSampleText(u"Smoke", format);
    ASSERT_TRUE(text);
    // The document keeps the text, not its outline.
    FreeElementOutline(text.get());
    CElement* element = text.release();
    document.GetSymbolLibrary()->AddRef(element);
    CMatrix m;
    m.translateX = 1000;
    m.translateY = 1000;
    scene.instances.push_back(std::make_unique<CInstance>(element, m, CCxform()));
    EXPECT_TRUE(document.OnSaveDocument(path.string()));
}

// A document of one button whose Up state shows a text.
void WriteButtonTextFixture(const fs::path& path) {
    FixtureObjectModel model(path.parent_path());
    ASSERT_TRUE(model.ready);
    CTesselDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    CScene& scene = *document.GetMovie()->scenes.at(0);
    const CTextFormat format("Arial", 600, 0x000000, 0, 0, 0, 0, "", "");
    std::unique_ptr<CRichTextElement> text = MakeSampleText(u"Smoke", format);
    ASSERT_TRUE(text);
    FreeElementOutline(text.get());
    auto* button = new CButtonElement;
    CSymbolLibrary& symbols = *document.GetSymbolLibrary();
    symbols.AssignElementId(text.get());
    symbols.AssignElementId(button);
    button->timeline->layers.at(0)->keyFrames.at(0)->AddPlacement(text.get(), CMatrix(), CCxform(), 0, nullptr);
    symbols.AddRef(text.release());
    symbols.AddRef(button);
    CMatrix m;
    m.translateX = 1000;
    m.translateY = 1000;
    scene.instances.push_back(std::make_unique<CInstance>(button, m, CCxform()));
    EXPECT_TRUE(document.OnSaveDocument(path.string()));
}

// A document of one component with a text parameter "Label" (typed in a
// field) and a colour parameter.
void WriteComponentFixture(const fs::path& path) {
    FixtureObjectModel model(path.parent_path());
    ASSERT_TRUE(model.ready);
    CTesselDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    CScene& scene = *document.GetMovie()->scenes.at(0);
    auto* component = new CComponentElement;
    component->id = "SmokeButton";
    CComponentParam label;
    label.name = "Label";
    label.value = "Press";
    label.type = "string";
    label.input = "edit";
    CComponentParam colour;
    colour.name = "Color";
    colour.value = "0xff0000";
    colour.type = "string";
    colour.input = "color";
    component->params = {label, colour};
    component->bounds = CElementRect{0, 0, 2000, 600};
    CSymbolLibrary& symbols = *document.GetSymbolLibrary();
    symbols.AssignElementId(component);
    symbols.AddRef(component);
    CMatrix m;
    m.translateX = 1000;
    m.translateY = 1000;
    scene.instances.push_back(std::make_unique<CInstance>(component, m, CCxform()));
    EXPECT_TRUE(document.OnSaveDocument(path.string()));
}

// The parameter values of the saved document's component.
std::vector<std::string> ComponentValues(const fs::path& path) {
    FixtureObjectModel model(path.parent_path());
    if (!model.ready) return {"(no object model)"};
    CTesselDoc document;
    if (!document.OnOpenDocument(path.string())) return {"(does not open)"};
    const CScene& scene = *document.GetMovie()->scenes.at(0);
    if (scene.instances.size() != 1) return {"(not one instance)"};
    const auto* component = dynamic_cast<const CComponentElement*>(scene.instances[0]->element);
    if (!component) return {"(no component)"};
    std::vector<std::string> values;
    for (std::size_t i = 0; i < component->GetParamCount(); ++i) values.push_back(component->GetParam(i).value);
    return values;
}

// The characters the saved button shows in its Up state.
std::string ButtonUpText(const fs::path& path) {
    FixtureObjectModel model(path.parent_path());
    if (!model.ready) return "(no object model)";
    CTesselDoc document;
    if (!document.OnOpenDocument(path.string())) return "(does not open)";
    const CScene& scene = *document.GetMovie()->scenes.at(0);
    if (scene.instances.size() != 1 || !scene.instances[0]->element ||
        scene.instances[0]->element->typeCode != ElementType::kButton)
        return "(no button)";
    const auto* button = static_cast<const CButtonElement*>(scene.instances[0]->element);
    const CKeyFrame& up = *button->timeline->layers.at(0)->keyFrames.at(0);
    if (up.placements.size() != 1) return "(Up shows " + std::to_string(up.placements.size()) + " placements)";
    // Read without the editor: the text's glyph records.
    const auto* text = dynamic_cast<const CTextElement*>(up.placements[0]->GetElement());
    if (!text) return "(no text)";
    std::string out;
    for (const auto& glyph : text->chars) out += char(glyph->code);
    return out;
}

// The text of the text fixture carries one effect: the first entrance
// effect of the installed list.
void ExpectTextWithFirstEntranceEffect(const fs::path& path) {
    FixtureObjectModel model(path.parent_path());
    ASSERT_TRUE(model.ready);
    CTesselDoc document;
    ASSERT_TRUE(document.OnOpenDocument(path.string()));
    const CScene& scene = *document.GetMovie()->scenes.at(0);
    ASSERT_EQ(scene.instances.size(), 1u);
    ASSERT_EQ(scene.instances[0]->effects.size(), 1u);
    const CEffectInstance& effect = *scene.instances[0]->effects[0];
    EXPECT_GT(effect.length, 0);
    EXPECT_FALSE(effect.clsid == CLSID{});
}

// The sixth session's copy of the fixture: the first scene's enter script is
// the text typed on the Action tab once it was fixed.
void ExpectTypedSceneScript(const fs::path& path) {
    FixtureObjectModel model(path.parent_path());
    ASSERT_TRUE(model.ready);
    CTesselDoc document;
    ASSERT_TRUE(document.OnOpenDocument(path.string()));
    EXPECT_EQ(document.GetMovie()->scenes.at(0)->enterScript, "stop();\n");
}

// The text's one effect is the pack's Clock with the radius typed on its page.
void ExpectTextWithClockRadius(const fs::path& path, std::int32_t radius) {
    FixtureObjectModel model(path.parent_path());
    ASSERT_TRUE(model.ready);
    CTesselDoc document;
    ASSERT_TRUE(document.OnOpenDocument(path.string()));
    const CScene& scene = *document.GetMovie()->scenes.at(0);
    ASSERT_EQ(scene.instances.size(), 1u);
    ASSERT_EQ(scene.instances[0]->effects.size(), 1u);
    const CEffectInstance& effect = *scene.instances[0]->effects[0];
    EXPECT_EQ(GuidToString(effect.clsid), "{16651253-C128-4BC3-9825-CC714ED64F81}");
    std::int32_t value = 0;
    ASSERT_EQ(GetParameterInt(effect.parameters.Get(), "Radius", &value), S_OK);
    EXPECT_EQ(value, radius);
}

std::string Hex(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The bar the navigation wizard built in the fifth session: the saved
// document holds one scene; the exported movie, read by swf-parser, one
// scene of three buttons in a column, each releasing into _root.getURL of
// its link and target (avm1-parser reads every action block); played, it
// shows no warning, and a click on the second button asks for its link in
// its target.
void ExpectNavigationBar(const fs::path& folder) {
    struct Row {
        const char* text;
        const char* link;
        const char* target;
    };
    const Row rows[] = {{"Home", "index.html", "_self"}, {"News", "news.html", "_blank"}, {"About", "about.html", "_top"}};
    auto ole = RunCommand("/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                          "print(sorted('/'.join(e) for e in o.listdir(streams=True) if e[0] == 'Main' and e[1] == 'Scenes'))\" " +
                          ShellQuote(folder / "navigation.zva") + " 2>&1");
    ASSERT_EQ(ole.status, 0) << ole.output;
    EXPECT_EQ(ole.output, "['Main/Scenes/S1']\n");

    const test_support::ParsedSwf swf = test_support::ParseSwf(folder / "navigation.swf");
    ASSERT_TRUE(swf.parsed) << swf.output.substr(0, 2000);
    EXPECT_TRUE(swf.rawTags.empty());
    std::vector<std::string> labels;
    std::vector<std::pair<int, int>> placed;  // (y, x) in twips
    std::vector<std::string> buttons;          // each button's actions as hex
    for (int i = 0;; ++i) {
        const std::string tag = "tags." + std::to_string(i);
        const auto type = swf.values.find(tag + ".type");
        if (type == swf.values.end()) break;
        if (type->second == "FrameLabel") labels.push_back(swf.values.at(tag + ".name"));
        if (type->second == "PlaceObject" && swf.values.count(tag + ".matrix.translateX"))
            placed.emplace_back(std::stoi(swf.values.at(tag + ".matrix.translateY")),
                                std::stoi(swf.values.at(tag + ".matrix.translateX")));
        if (type->second == "DefineButton") {
            std::string bytes;
            for (const auto& [key, value] : swf.values)
                if (key.starts_with(tag + ".actions.") && key.ends_with(".actions")) {
                    bytes += value;
                    const auto check = swf.actions.find(key);
                    ASSERT_NE(check, swf.actions.end()) << key;
                    // A constant pool, the pushes, _root's getURL called.
                    EXPECT_EQ(check->second, "ok 88 96 1c 96 52 17 0") << key;
                }
            buttons.push_back(bytes);
        }
    }
    EXPECT_EQ(labels, std::vector<std::string>{"Main Scene"});
    ASSERT_EQ(placed.size(), 3u);
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed[0].second, placed[1].second);
    EXPECT_EQ(placed[1].second, placed[2].second);
    EXPECT_LT(placed[0].first, placed[1].first);
    EXPECT_LT(placed[1].first, placed[2].first);
    ASSERT_EQ(buttons.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(buttons[i].find(Hex(std::string(rows[i].link) + '\0')), std::string::npos) << rows[i].link;
        EXPECT_NE(buttons[i].find(Hex(std::string(rows[i].target) + '\0')), std::string::npos) << rows[i].target;
        EXPECT_NE(buttons[i].find(Hex("getURL")), std::string::npos);
    }

    std::string reason;
    test_support::PlayOptions options;
    options.click = test_support::PlayOptions::Point{placed[1].second / 20.0, placed[1].first / 20.0};
    auto played = test_support::PlayMovies({folder / "navigation.swf"}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
    ASSERT_EQ(played[0].opened.size(), 1u);
    EXPECT_TRUE(played[0].opened[0].url.ends_with("/news.html")) << played[0].opened[0].url;
    EXPECT_EQ(played[0].opened[0].target, "_blank");
}

TEST_F(AppSmoke, MakesSavesAndExportsDocumentsAndQuits) {
    fs::path fixture = WriteFixture(folder_);
    WriteShapesFixture(folder_ / "shapes.zva");
    WriteObjectFixture(folder_ / "object.zva");
    WriteTextFixture(folder_ / "text.zva");
    WriteButtonTextFixture(folder_ / "button.zva");
    WriteComponentFixture(folder_ / "component.zva");
    fs::path screenshot = fs::path(TESSEL_BINARY_DIR) / "app_smoke_screenshot.png";
    // A movie holding one 8 x 8 lossless image.
    const fs::path corpus = test_support::CorpusDir();
    const fs::path partsSource =
        corpus.empty() ? fs::path() : corpus / "swf-other-writers/flash-authoring/DefineBitsLossless.swf";
    const bool haveParts = !partsSource.empty() && fs::exists(partsSource);
    auto session = RunCommand(ShellQuote(TESSEL_SMOKE_SCRIPT) + " " + ShellQuote(TESSEL_PROGRAM) + " " +
                              ShellQuote(folder_) + " " + ShellQuote(fixture) + " " + ShellQuote(screenshot) + " " +
                              ShellQuote(haveParts ? partsSource.string() : std::string()) + " 2>&1");
    if (session.status == 77) TESSEL_MISSING_TOOL(session.output);
    ASSERT_EQ(session.status, 0) << session.output;
    EXPECT_TRUE(fs::exists(screenshot));
    EXPECT_TRUE(fs::exists(fs::path(TESSEL_BINARY_DIR) / "app_smoke_screenshot_wizard.png"));
    // The grouping tip's box was ticked: the program's profile remembers.
    CProfile profile(folder_ / "config" / "Kalimbrex" / kProfileFileName);
    EXPECT_EQ(profile.GetProfileInt("Tips", "Group Before Add Effect", -1), 0);
    // The second session grouped both shapes under one effect, with no tip.
    ExpectOneGroupWithAnEffect(folder_ / "shapes.zva");
    // The object pages' session: X typed, undone, redone and saved.
    EXPECT_TRUE(fs::exists(fs::path(TESSEL_BINARY_DIR) / "app_smoke_screenshot-object-page.png"));
    ExpectObjectMovedByItsPage(folder_ / "object.zva");
    // Insert > Effect... (F3) on the selected text: Select Effect's first
    // entrance effect was added and the document saved.
    EXPECT_TRUE(fs::exists(fs::path(TESSEL_BINARY_DIR) / "app_smoke_screenshot-select-effect.png"));
    ExpectTextWithFirstEntranceEffect(folder_ / "text.zva");
    // Clock preselected, its page reached by Option..., the radius typed.
    EXPECT_TRUE(fs::exists(fs::path(TESSEL_BINARY_DIR) / "app_smoke_screenshot-pack-page.png"));
    ExpectTextWithClockRadius(folder_ / "clock.zva", 555);
    // The button's text retyped through Advanced... > Edit Text..., saved;
    // then undone in one step and saved again.
    EXPECT_TRUE(fs::exists(fs::path(TESSEL_BINARY_DIR) / "app_smoke_screenshot-advanced.png"));
    EXPECT_EQ(ButtonUpText(folder_ / "button-edited.zva"), "Changed");
    EXPECT_EQ(ButtonUpText(folder_ / "button.zva"), "Smoke");
    // The component's Label parameter typed on its Parameters page; the
    // colour parameter passed through.
    EXPECT_TRUE(fs::exists(fs::path(TESSEL_BINARY_DIR) / "app_smoke_screenshot-parameters.png"));
    EXPECT_EQ(ComponentValues(folder_ / "component.zva"), (std::vector<std::string>{"Go", "0xff0000"}));

    const fs::path document = folder_ / "smoke.zva";
    auto ole = RunCommand("/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                          "print(sorted(e[0] for e in o.listdir(streams=True, storages=True)))\" " +
                          ShellQuote(document) + " 2>&1");
    if (ole.output.find("No module named") != std::string::npos) TESSEL_MISSING_TOOL("python3-olefile");
    ASSERT_EQ(ole.status, 0) << ole.output;
    for (const char* storage : {"'Doc'", "'Lib'", "'Main'"}) EXPECT_NE(ole.output.find(storage), std::string::npos) << ole.output;

    // The font size typed as 5000 was corrected to 2048 with one message, and
    // the text keeps that size (in twips).
    EXPECT_NE(session.output.find("font size messages: 1\n"), std::string::npos) << session.output;
    EXPECT_NE(session.output.find("font size messages after OK: 0\n"), std::string::npos) << session.output;
    auto sizes = RunCommand("/usr/bin/python3 -c \"import sys; sys.path.insert(0, sys.argv[1]); import readers; "
                            "print(readers.Document(sys.argv[2]).text_run_sizes('H'))\" " +
                            ShellQuote(TESSEL_JOURNEYS_DIR) + " " + ShellQuote(document) + " 2>&1");
    ASSERT_EQ(sizes.status, 0) << sizes.output;
    EXPECT_EQ(sizes.output, "[40960]\n");

    // The star chosen in the Rectangle button's picture menu: the library
    // holds one shape, of ten straight edges. (The library's streams are
    // read one by one: the whole document needs the program's plug-ins.)
    {
        const fs::path dump = folder_ / "lib";
        fs::create_directories(dump);
        auto streams = RunCommand("/usr/bin/python3 -c \"import olefile,sys,os; o=olefile.OleFileIO(sys.argv[1]); "
                             "[open(os.path.join(sys.argv[2], e[1]), 'wb').write(o.openstream(e).read()) "
                             "for e in o.listdir(streams=True) if e[0] == 'Lib' and e[1] != 'Index']\" " +
                             ShellQuote(document) + " " + ShellQuote(dump) + " 2>&1");
        ASSERT_EQ(streams.status, 0) << streams.output;
        int shapes = 0;
        for (const auto& entry : fs::directory_iterator(dump)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The element's type word, the record's length (32 bits), the record.
            ASSERT_GE(bytes.size(), 6u) << entry.path();
            const int type = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
            if (type != ElementType::kShape) continue;
            ++shapes;
            CByteReader reader;
            reader.SetData(bytes.size() - 6, bytes.data() + 6);
            CShapeElement shape;
            ASSERT_NO_THROW(shape.Load(reader)) << entry.path();
            int straight = 0, curved = 0;
            for (const auto& record : shape.records) {
                straight += record->kind == CShapeRecord::kStraightEdge;
                curved += record->kind == CShapeRecord::kCurvedEdge;
            }
            EXPECT_EQ(straight, 10) << entry.path();
            EXPECT_EQ(curved, 0) << entry.path();
        }
        EXPECT_EQ(shapes, 1);
    }

    fs::path readers = test_support::NodeReaders();
    if (readers.empty()) TESSEL_MISSING_TOOL("npm swf-parser");
    for (const char* name : {"smoke.swf", "fixture.swf"}) {
        auto parsed = RunCommand("node " + ShellQuote(readers / "parse.mjs") + " " + ShellQuote(folder_ / name) + " 2>&1");
        EXPECT_EQ(parsed.status, 0) << name << "\n" << parsed.output.substr(0, 2000);
        EXPECT_NE(parsed.output.find("header.frameSize"), std::string::npos) << name;
        EXPECT_EQ(parsed.output.find("= bad"), std::string::npos) << name;
    }

    // The parts import: the image added from the "images" category is in
    // the exported movie, and the cache's index names the movie with its
    // CRC-32 (read here by python3 alone).
    if (!haveParts) TESSEL_MISSING_CORPUS("swf-other-writers/flash-authoring/DefineBitsLossless.swf");
    {
        const test_support::ParsedSwf swf = test_support::ParseSwf(folder_ / "parts.swf");
        ASSERT_TRUE(swf.parsed) << swf.output.substr(0, 2000);
        std::vector<std::string> bitmaps;  // "width x height" of each image
        for (int i = 0;; ++i) {
            const std::string tag = "tags." + std::to_string(i);
            const auto type = swf.values.find(tag + ".type");
            if (type == swf.values.end()) break;
            if (type->second == "DefineBitmap")
                bitmaps.push_back(swf.values.at(tag + ".width") + " x " + swf.values.at(tag + ".height"));
        }
        EXPECT_EQ(bitmaps, std::vector<std::string>{"8 x 8"});
        const fs::path index = folder_ / "cache" / "tavisto" / "Resource" / "Cache" / "cache.db";
        const std::string script =
            "import os,struct,sys,zlib\n"
            "d=open(sys.argv[1],'rb').read()\n"
            "print('sum', struct.unpack_from('<I',d,len(d)-4)[0]==zlib.crc32(d[:-4],0xffffffff)^0xffffffff)\n"
            "def s(p):\n"
            "    n=struct.unpack_from('<I',d,p)[0]; return d[p+4:p+4+n].decode(), p+4+n\n"
            "magic,p=s(0); version=struct.unpack_from('<H',d,p)[0]; count=struct.unpack_from('<I',d,p+2)[0]; p+=6\n"
            "print('magic', magic, 'version', version, 'count', count)\n"
            "for i in range(count):\n"
            "    key,p=s(p); folder,p=s(p); crc=struct.unpack_from('<I',d,p)[0]; p+=20\n"
            "    print('entry', os.path.realpath(key), '%08x' % crc, '%08x' % zlib.crc32(open(key,'rb').read()))\n";
        auto read = RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(index) + " 2>&1");
        ASSERT_EQ(read.status, 0) << read.output;
        EXPECT_NE(read.output.find("sum True"), std::string::npos) << read.output;
        EXPECT_NE(read.output.find("magic Cache version 2 count 1"), std::string::npos) << read.output;
        const std::string source = fs::canonical(partsSource).string();
        const std::size_t entry = read.output.find("entry " + source + " ");
        ASSERT_NE(entry, std::string::npos) << read.output;
        const std::string crcs = read.output.substr(entry + 7 + source.size(), 17);
        EXPECT_EQ(crcs.substr(0, 8), crcs.substr(9, 8)) << read.output;
    }

    std::string reason;
    test_support::PlayOptions options;
    // (The player stretches a movie's wait by the deadline factor itself.)
    options.waitMs = 5000;
    options.until = "fixture done";
    auto played = test_support::PlayMovies({folder_ / "fixture.swf"}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].traces, (std::vector<std::string>{"fixture 1", "fixture done"}));
    EXPECT_EQ(played[0].problems, std::vector<std::string>());

    ExpectNavigationBar(folder_);

    // The publish wizard's export parses.
    {
        auto parsed = RunCommand("node " + ShellQuote(readers / "parse.mjs") + " " +
                                 ShellQuote(folder_ / "published.swf") + " 2>&1");
        EXPECT_EQ(parsed.status, 0) << parsed.output.substr(0, 2000);
        EXPECT_NE(parsed.output.find("header.frameSize"), std::string::npos);
        EXPECT_EQ(parsed.output.find("= bad"), std::string::npos);
    }
    // The automatic checks of the sessions without a server sent nothing;
    // the one manual check asked the loopback server once, with count=1, and
    // its question was shown (the script waited for it and answered No).
    EXPECT_TRUE(fs::exists(fs::path(TESSEL_BINARY_DIR) / "app_smoke_screenshot-update.png"));
    std::ifstream log(folder_ / "updates.log");
    std::vector<std::string> requests;
    for (std::string line; std::getline(log, line);) requests.push_back(line);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("/update.php?p=1&id=tavisto&ver=", 0), 0u) << requests[0];
    EXPECT_TRUE(requests[0].ends_with("&fp=&count=1")) << requests[0];
    CProfile after(folder_ / "config" / "Kalimbrex" / kProfileFileName);
    EXPECT_EQ(after.GetProfileInt("Check for Updates", "Check count", -1), 1);
    EXPECT_NE(after.GetProfileString("Check for Updates", "Last check", "0"), "0");
    ExpectTypedSceneScript(folder_ / "script.zva");

    // The Movie tab's frame rate: the saved copy reads back 30 and the
    // exported movie's header says 30 to the independent reader.
    {
        FixtureObjectModel model(folder_);
        ASSERT_TRUE(model.ready);
        CTesselDoc document;
        ASSERT_TRUE(document.OnOpenDocument((folder_ / "movie.zva").string()));
        EXPECT_FLOAT_EQ(document.GetMovie()->frameRate, 30.0f);
    }
    const test_support::ParsedSwf movie = test_support::ParseSwf(folder_ / "movie.swf");
    ASSERT_TRUE(movie.parsed) << movie.output.substr(0, 2000);
    const auto rate = movie.values.find("header.frameRate");
    ASSERT_NE(rate, movie.values.end()) << movie.output.substr(0, 2000);
    EXPECT_EQ(rate->second, "30");
}

TEST_F(AppSmoke, InstallsADesktopProgram) {
    if (!test_support::HaveCommand("desktop-file-validate")) TESSEL_MISSING_TOOL("desktop-file-validate");
    fs::path prefix = folder_ / "prefix";
    auto install = RunCommand("cmake --install " + ShellQuote(TESSEL_BINARY_DIR) + " --prefix " + ShellQuote(prefix) +
                              " 2>&1");
    ASSERT_EQ(install.status, 0) << install.output;
    fs::path entry = prefix / "share/applications/tavisto.desktop";
    ASSERT_TRUE(fs::exists(entry));
    auto valid = RunCommand("desktop-file-validate " + ShellQuote(entry) + " 2>&1");
    EXPECT_EQ(valid.status, 0) << valid.output;
    EXPECT_EQ(valid.output, "");
    for (const char* file : {"bin/Tavisto", "share/mime/packages/tavisto.xml",
                             "share/icons/hicolor/scalable/apps/tavisto.svg", "lib/tavisto/Velmora1.so", "lib/tavisto/Trevant.so",
                             "lib/tavisto/TesselComServer.so", "lib/tavisto/Drummel.so", "lib/tavisto/Navigation.bmp",
                             "lib/tavisto/Templates/ClassicBlue.xml", "lib/tavisto/Templates/ClassicBlue.zvb",
                             "share/tavisto/CodeHints/Global.as", "share/tavisto/CodeHints/MovieClip.as",
                             "share/tavisto/help/index.htm", "share/tavisto/help/as/index.htm",
                             "share/tavisto/Samples/Three Scenes.zva", "share/tavisto/ruffle/ruffle.js",
                             "share/tavisto/Templates/Banner/Sale/468x60_Coral/Spring Sale.btf"})
        EXPECT_TRUE(fs::exists(prefix / file)) << file;
    // Found without the build tree: the installed program answers on its own.
    auto version = RunCommand(ShellQuote(prefix / "bin/Tavisto") + " --version 2>&1");
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_EQ(version.output.rfind("Vandrel Tavisto ", 0), 0u) << version.output;
}
}  // namespace

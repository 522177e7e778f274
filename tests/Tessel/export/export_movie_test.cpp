// Exports documents through the whole road (effects, conversion, compile,
// builder, writer) and reads the files back with independent parsers: the
// npm package swf-parser for the movie and avm1-parser for every action
// block; then plays some of them in a real player. Skipped when node, npm
// or the player are not available on the machine.

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <sstream>

#include "Quorvel/Quorvel.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/export_support.h"
#include "Tessel/export/shipped_content.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "platform/files.h"
#include "platform/string_table.h"
#include "support/external_tools.h"

namespace {

using namespace export_test;

fs::path ParserFolder() { return test_support::NodeReaders(); }

// The parsed movie: path -> value in file order, plus the action checks.
struct ParsedMovie {
    std::map<std::string, std::string> values;
    // path of each action block -> "ok ..." or "bad ...".
    std::map<std::string, std::string> actions;
    std::string errors;

    std::string Get(const std::string& path) const {
        const auto found = values.find(path);
        return found == values.end() ? std::string() : found->second;
    }
    int Int(const std::string& path) const {
        const std::string text = Get(path);
        return text.empty() ? -1 : std::stoi(text);
    }
    // The types of the tags of a list ("tags" or "tags.5.tags").
    std::vector<std::string> TagTypes(const std::string& list = "tags") const {
        std::vector<std::string> types;
        const int n = Int(list + ".length");
        for (int i = 0; i < n; ++i) types.push_back(Get(list + "." + std::to_string(i) + ".type"));
        return types;
    }
    // Indexes of the tags of the type.
    std::vector<int> Find(const std::string& type, const std::string& list = "tags") const {
        std::vector<int> found;
        const auto types = TagTypes(list);
        for (std::size_t i = 0; i < types.size(); ++i)
            if (types[i] == type) found.push_back(static_cast<int>(i));
        return found;
    }
    // PlaceObject tags of each frame of a list.
    std::vector<int> PlacementsPerFrame(const std::string& list = "tags") const {
        std::vector<int> frames{0};
        for (const std::string& type : TagTypes(list)) {
            if (type == "PlaceObject") ++frames.back();
            if (type == "ShowFrame") frames.push_back(0);
        }
        frames.pop_back();
        return frames;
    }
    // Any value under a path prefix that equals the text.
    bool HasValue(const std::string& prefix, const std::string& suffix, const std::string& value) const {
        for (const auto& [path, v] : values)
            if (path.rfind(prefix, 0) == 0 && path.size() >= suffix.size() &&
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0 && v == value)
                return true;
        return false;
    }
};

ParsedMovie Parse(const fs::path& movie) {
    test_support::ParsedSwf read = test_support::ParseSwf(movie);
    ParsedMovie parsed;
    if (!read.parsed) {
        parsed.errors = read.output;
        return parsed;
    }
    EXPECT_TRUE(read.rawTags.empty()) << movie << ": swf-parser keeps " << read.rawTags.front() << " raw";
    parsed.values = std::move(read.values);
    parsed.actions = std::move(read.actions);
    return parsed;
}

class ExportMovieTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        if (ParserFolder().empty()) TESSEL_MISSING_TOOL("node, npm or the npm SWF readers");
    }


    // Scenes "Intro" (3 frames) and "Main" (2 frames) holding every kind of
    // content the export rewrites, a class found on the class path and a
    // movie sound.
    void BuildRichDocument() {
        CShapeElement* box = NewShape("box");
        CTextElement* text = NewText("word", u"Hi");
        CButtonElement* button = NewButton("button", box);
        CMovieClipElement* clip = NewClip("clip", box, 2);
        NewGreeterClass(box);

        CScene& intro = Scene();
        intro.name = "Intro";
        intro.totalFrames = 3;
        intro.enterScript = "trace(\"enter intro\"); trace(Greeter.greet(\"world\"));";
        intro.exitScript = "trace(\"exit intro\"); nextScene();";
        intro.linkUrl = "http://example.com/?a=\"1\"";
        intro.linkTarget = "_blank";
        Place(intro, box, "named box", 100, 100);
        Place(intro, text, "", 400, 400);
        Place(intro, button, "go", 1000, 100).actionScript = "on(release){ nextScene(); }";
        Place(intro, clip, "spinner", 2000, 100).actionScript = "onClipEvent(load){ trace(\"clip loaded\"); }";
        // An input field, named on its placement.
        Place(intro, NewAnswerField("field"), "field", 200, 1200);
        // A background scene below Intro's own instances.
        auto* sky = new CBkScene();
        sky->name = "Sky";
        movie_->bkScenes.emplace_back(sky);
        Place(*sky, NewClip("cloud", box, 1), "cloud", 3000, 1500);
        intro.usedBkScenes = {sky, nullptr};

        CScene& main = AddScene("Main");
        main.totalFrames = 2;
        main.enterScript = "trace(\"enter main\"); stop();";
        Place(main, box).mask = 1;
        Place(main, box, "", 50, 50);
        // A picture: an image shown through a shape's bitmap fill.
        auto image = std::make_unique<CImageElement>();
        EXPECT_TRUE(image->ImportFile(TESSEL_TEST_PNG));
        CImageElement* photo = Keep(std::move(image), "photo");
        Place(main, NewPicture("picture", photo), "", 2000, 500);
        main.background = std::make_unique<CSceneBackground>();
        main.background->mode = CSceneBackground::kCentered;
        main.background->SetContent(std::make_unique<CInstance>(box, CMatrix(), CCxform()));

        CSoundElement* tune = NewSound("tune");
        movie_->movieSound = std::make_unique<CMovieSound>();
        movie_->movieSound->soundInfo->sound = tune;
        movie_->movieSound->soundInfo->useSound = CSoundInfo::kEventSound;
        movie_->movieSound->startScene = "Intro";
    }

    fs::path ExportTo(const std::string& name, bool compress) {
        const fs::path path = folder_ / name;
        EXPECT_TRUE(ExportSwfMovie(nullptr, path.c_str(), compress ? 1 : 0, 0)) << name;
        EXPECT_TRUE(sink_.messages.empty()) << (sink_.messages.empty() ? "" : sink_.messages[0]);
        EXPECT_TRUE(sink_.questions.empty()) << pane_.text;
        return path;
    }
};

class ExportMovieCompressionTest : public ExportMovieTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ExportMovieCompressionTest, EveryKindOfContentReadsBackAsTheDocumentHoldsIt) {
    const bool compress = GetParam();
    BuildRichDocument();
    const fs::path path = ExportTo(compress ? "rich_cws.swf" : "rich_fws.swf", compress);
    {
        std::ifstream in(path, std::ios::binary);
        char signature[3] = {};
        in.read(signature, 3);
        EXPECT_EQ(std::string(signature, 3), compress ? "CWS" : "FWS");
    }
    const ParsedMovie movie = Parse(path);
    ASSERT_TRUE(movie.errors.empty()) << movie.errors;
    EXPECT_EQ(movie.Int("header.swfVersion"), 8);
    EXPECT_EQ(movie.Int("header.frameCount"), 5);
    EXPECT_EQ(movie.Int("header.frameSize.xMax"), 4000);

    // Scene labels at the scenes' first frames.
    const auto labels = movie.Find("FrameLabel");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(movie.Get("tags." + std::to_string(labels[0]) + ".name"), "Intro");
    EXPECT_EQ(movie.Get("tags." + std::to_string(labels[1]) + ".name"), "Main");
    // Intro's first frame: the link clip, five instances and the background
    // scene's; Main: the mask, the masked instance and the scene background.
    const std::vector<int> placements = movie.PlacementsPerFrame();
    ASSERT_EQ(placements.size(), 5u);
    EXPECT_EQ(placements[0], 7);
    EXPECT_EQ(placements[1], 0);
    EXPECT_EQ(placements[3], 4);
    EXPECT_EQ(movie.Find("RemoveObject").size(), 7u);
    // Main's mask clips the instance below it.
    int masks = 0;
    for (int index : movie.Find("PlaceObject")) {
        const std::string clipDepth = movie.Get("tags." + std::to_string(index) + ".clipDepth");
        if (!clipDepth.empty() && clipDepth != "undefined") ++masks;
    }
    EXPECT_EQ(masks, 1);
    // The instance names the document gives.
    for (const char* name : {"named box", "go", "spinner", "field", "cloud"})
        EXPECT_TRUE(movie.HasValue("tags.", ".name", name)) << name;
    EXPECT_EQ(movie.Find("DefineDynamicText").size(), 1u);
    EXPECT_EQ(movie.Find("DefineBitmap").size() + movie.Find("DefineJpegTables").size() +
                  movie.Find("DefineBitsJpeg2").size() + movie.Find("DefineBitsJpeg3").size() +
                  movie.Find("DefineBitsLossless").size(),
              1u);
    EXPECT_TRUE(movie.HasValue("tags.", ".variableName", "answer"));

    // The class clip and the class's registration.
    EXPECT_TRUE(movie.HasValue("tags.", ".name", "__Packages.Greeter"));
    EXPECT_FALSE(movie.Find("DoInitAction").empty());
    // The button with its actions, the clip with its event actions, the
    // movie sound.
    std::string goId;
    for (int index : movie.Find("PlaceObject"))
        if (movie.Get("tags." + std::to_string(index) + ".name") == "go")
            goId = movie.Get("tags." + std::to_string(index) + ".characterId");
    int buttonActions = -1;
    for (int index : movie.Find("DefineButton"))
        if (movie.Get("tags." + std::to_string(index) + ".id") == goId)
            buttonActions = movie.Int("tags." + std::to_string(index) + ".actions.length");
    EXPECT_EQ(buttonActions, 1);
    EXPECT_TRUE(movie.HasValue("tags.", ".clipActions.length", "1"));
    EXPECT_EQ(movie.Find("DefineSound").size(), 1u);
    EXPECT_EQ(movie.Find("StartSound").size(), 1u);
    EXPECT_GE(movie.Find("DefineText").size(), 1u);
    // The font carries the glyphs of "Hi" and of the field's digits.
    ASSERT_EQ(movie.Find("DefineFont").size(), 1u);
    EXPECT_EQ(movie.Int("tags." + std::to_string(movie.Find("DefineFont")[0]) + ".glyphs.length"), 12);
    EXPECT_GE(movie.Find("DefineSprite").size(), 4u);  // clip, link clip, wrapper, class clips

    // Every action block is sound AVM1: frame scripts, the button's, the
    // clip events, the class and the generated link code.
    EXPECT_GE(movie.actions.size(), 6u);
    for (const auto& [where, check] : movie.actions) EXPECT_EQ(check.substr(0, 2), "ok") << where << ": " << check;
    // The link's URL went in as one string: its quotes are part of it.
    bool linkFound = false;
    for (const auto& [where, check] : movie.actions) {
        const std::string bytes = movie.Get(where);
        // "http://example.com/?a=\"1\"" in hex.
        if (bytes.find("687474703a2f2f6578616d706c652e636f6d2f3f613d22312200") != std::string::npos) linkFound = true;
    }
    EXPECT_TRUE(linkFound);
}

INSTANTIATE_TEST_SUITE_P(Compression, ExportMovieCompressionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Cws" : "Fws"; });

TEST_F(ExportMovieTest, BigBangOnATextExportsTheBuiltFrames) {
    CTextElement* text = NewText("word", u"WORD");
    Scene().totalFrames = 12;
    CInstance& instance = Place(Scene(), text, "", 400, 400);
    AddEffect(instance, kBigBang, 0, 10);
    SetInt(instance.commonParameters.Get(), "Common.Loop", 0);
    const fs::path path = ExportTo("bigbang.swf", false);
    const ParsedMovie movie = Parse(path);
    ASSERT_TRUE(movie.errors.empty()) << movie.errors;
    EXPECT_EQ(movie.Int("header.frameCount"), 12);
    // The effect's clip: one sprite holding the letters' frames.
    int effectSprite = -1;
    for (int index : movie.Find("DefineSprite")) {
        const std::string list = "tags." + std::to_string(index) + ".tags";
        if (movie.Find("PlaceObject", list).size() >= 4) effectSprite = index;
    }
    ASSERT_GE(effectSprite, 0);
    const std::string sprite = "tags." + std::to_string(effectSprite);
    EXPECT_GE(movie.Int(sprite + ".frameCount"), 10);
    const std::vector<int> perFrame = movie.PlacementsPerFrame(sprite + ".tags");
    ASSERT_GE(perFrame.size(), 10u);
    EXPECT_EQ(perFrame[0], 4);  // W, O, R, D as shapes of their own
    EXPECT_GE(movie.Find("DefineShape").size(), 4u);
    // The main timeline places the clip for the effect's 10 frames.
    const std::vector<int> main = movie.PlacementsPerFrame();
    EXPECT_EQ(main[0], 1);
    EXPECT_EQ(movie.Find("RemoveObject").size(), 1u);
    for (const auto& [where, check] : movie.actions) EXPECT_EQ(check.substr(0, 2), "ok") << where;
    // The effect timeline was released at the end.
    EXPECT_FALSE(instance.builtTimeline);
}

// ---------------------------------------------------------------- the pack's effects

// Every effect of the pack on a text broken apart into letters and on a
// shape: built, exported, read back and played.
TEST_F(ExportMovieTest, PackEffectsOnTextsAndShapesBuildExportAndPlay) {
    struct PackEffect {
        const char* name;
        const char* clsid;
        int copies = 0;  // copies placed beside each object
    };
    const PackEffect effects[] = {
        {"Breath", "{7F3368B4-3A92-43ED-8084-BDBC939474C4}"},
        {"BubbleUp", "{1F073F8A-8B01-43A9-A582-7D72772923B2}"},
        {"Clock", "{16651253-C128-4BC3-9825-CC714ED64F81}"},
        {"CloseIn", "{A424ED2B-45A6-4DAD-8DDD-2AB345899AC7}"},
        {"Cyclone", "{7614E8F3-86A6-4C89-A94A-297FB45B264B}"},
        {"Cyprinoid", "{6BDB242A-8CB7-416D-A2E1-4E4E485BCCFB}"},
        {"Elongate", "{C30BE15B-889A-4C03-B442-7553500B3C1C}"},
        {"GentlemanQueue", "{E9D4F148-7307-4E41-B7A6-7392CB8328B0}"},
        {"Honeybee", "{E3591B1F-4133-44C5-B33A-2B9A731A1588}"},
        {"MixRound", "{EC5DB2DF-6A0D-4BA1-929A-57DB31E541A2}"},
        {"Plectrum", "{D91F7316-8171-4A55-91A1-F28268CA869B}"},
        {"PyramidCaption", "{0663EA01-9907-45C0-AA14-FF4C7269C129}"},
        {"Rabbit", "{3C3D3AD4-B95F-40B6-978A-F34526A0FF71}"},
        {"Refraction", "{D5619228-51E5-45A4-8D48-EB4269B91462}"},
        {"RoadRoller", "{668C5038-A497-4485-BCF8-F747F68CEF89}"},
        {"SeaMew", "{F6DBE90C-8C53-49D3-BC4C-08F100658E1A}"},
        {"SimpleMatrix", "{96E076FD-2D98-4690-88FC-12EAA338DFD3}", 2},
        {"SlideFastener", "{A20B6792-CF9D-436C-A8A0-512674B135B8}", 1},
        {"SolidRotation", "{500AE5A5-9990-41E3-8F89-6E032747FE36}"},
        {"SolidRotation2", "{A94F96C4-88BA-47B6-92A7-1D39BECF7D1E}"},
        {"SpaceContort", "{1638C0A4-7710-40AB-B406-BB9D4D8AB74F}"},
        {"Tensility", "{85BFAD29-1472-4427-A0AB-F63790AFAF55}"},
        {"Wave3D", "{B427F4F2-C570-422A-81A1-3E71BD856EA5}"},
        {"Wind", "{015FCC0F-E4B8-4688-B9F9-BCB2CEC74B6E}"},
    };
    constexpr int kLength = 10;
    movie_->width = 400;
    movie_->height = 300;
    movie_->backgroundColor = 0xFFFFFF;
    // Slow enough that the picture taken after the middle frame's trace is
    // still of a middle frame.
    movie_->frameRate = 3.0f;
    CTextElement* text = NewText("word", u"WORD");
    CShapeElement* box = NewShape("box");
    // An empty clip that tells when the middle frame shows.
    CMovieClipElement* clock = NewClip("clock", nullptr, 1);
    std::vector<fs::path> movies;
    std::vector<std::string> names;
    std::vector<int> copies;
    std::vector<bool> onTexts;
    for (const PackEffect& effect : effects) {
        for (const bool onText : {true, false}) {
            const std::string name = std::string(effect.name) + (onText ? "-text" : "-shape");
            movie_->scenes.clear();
            CScene& scene = AddScene("Scene 1");
            scene.totalFrames = kLength;
            CInstance& instance = Place(scene, onText ? static_cast<CElement*>(text) : box, "", 2000, 1600);
            CEffectInstance& added = AddEffect(instance, *GuidFromString(effect.clsid), 0, kLength);
            if (!added.generator) {
                // Cyclone is in no category: the host makes it by its CLSID.
                ASSERT_EQ(CoCreateInstance(added.clsid, nullptr, CLSCTX_ALL, ITSL_EffectGenerator::iid,
                                           added.generator.ReceiveVoid()),
                          S_OK)
                    << name;
            }
            ASSERT_TRUE(added.parameters) << name;
            // Sinking and spiralling objects stay on the stage.
            SetInt(added.parameters.Get(), "Height", 40);
            SetInt(added.parameters.Get(), "Radius", 40);
            // Cards turning on an ellipse are edge-on at its ends: the middle
            // frame is kept off them.
            SetInt(added.parameters.Get(), "StartAngle", 45);
            // Tumbling objects turn edge-on once their two angles, drawn at
            // random, part by a right angle: slow tumbles keep the middle
            // frame well off that.
            SetInt(added.parameters.Get(), "MaxXAngleSpeed", 2);
            SetInt(added.parameters.Get(), "MaxYAngleSpeed", 2);
            CComVariant breakApart(true);
            CComBSTR key("Common.BreakApart");
            ASSERT_EQ(instance.commonParameters->SetValue(key.Get(), breakApart), S_OK);
            SetInt(instance.commonParameters.Get(), "Common.Loop", 0);
            Place(scene, clock, "clock").actionScript =
                "onClipEvent(load){ shown = 0; } onClipEvent(enterFrame){ if (++shown == " +
                std::to_string(kLength / 2) + ") trace(\"middle\"); }";
            movies.push_back(ExportTo(name + ".swf", false));
            names.push_back(name);
            copies.push_back(effect.copies);
            onTexts.push_back(onText);
        }
    }
    // swf-parser reads the movies while they play.
    std::future<std::vector<ParsedMovie>> reading = std::async(std::launch::async, [&movies] {
        std::vector<ParsedMovie> read;
        for (const fs::path& path : movies) read.push_back(Parse(path));
        return read;
    });
    std::string reason;
    test_support::PlayOptions options;
    // The picture is taken once the middle frame has shown.
    options.waitMs = 8000;
    options.until = "middle";
    options.width = 400;
    options.height = 300;
    options.pngFolder = folder_ / "pictures";
    const auto played = test_support::PlayMovies(movies, options, reason);
    const std::vector<ParsedMovie> read = reading.get();
    for (std::size_t m = 0; m < movies.size(); ++m) {
        const std::string& name = names[m];
        const ParsedMovie& parsed = read[m];
        ASSERT_TRUE(parsed.errors.empty()) << name << ": " << parsed.errors;
        EXPECT_EQ(parsed.Int("header.frameCount"), kLength) << name;
        // The effect's clip holds the built frames, the letters apart.
        int frames = -1, placed = 0;
        std::size_t removed = 0;
        for (int index : parsed.Find("DefineSprite")) {
            const std::string sprite = "tags." + std::to_string(index);
            const std::vector<int> perFrame = parsed.PlacementsPerFrame(sprite + ".tags");
            if (perFrame.empty() || perFrame[0] < placed) continue;
            placed = perFrame[0];
            frames = parsed.Int(sprite + ".frameCount");
            removed = parsed.Find("RemoveObject", sprite + ".tags").size();
        }
        EXPECT_EQ(frames, kLength) << name;
        // Copies join their objects in the first frame and have all left
        // by the last.
        EXPECT_EQ(placed, (onTexts[m] ? 4 : 1) * (1 + copies[m])) << name;
        if (copies[m] > 0) {
            EXPECT_GE(removed, (onTexts[m] ? 4u : 1u) * copies[m]) << name;
        }
    }
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), movies.size());
    for (const auto& movie : played) {
        EXPECT_TRUE(movie.loaded) << movie.movie << ": " << movie.error;
        EXPECT_EQ(movie.problems, std::vector<std::string>()) << movie.movie;
        EXPECT_EQ(movie.traces, std::vector<std::string>{"middle"}) << movie.movie;
        // The middle frame shows something on the white stage.
        std::ifstream in(movie.png, std::ios::binary);
        const ByteVector png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ByteVector palette, pixels;
        ASSERT_EQ(DecodePngPixels(png.data(), png.size(), palette, pixels), 32) << movie.movie;
        int drawn = 0;
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
            if (pixels[i + 1] < 200 || pixels[i + 2] < 200 || pixels[i + 3] < 200) ++drawn;
        EXPECT_GT(drawn, 10) << movie.movie;
    }
}

TEST_F(ExportMovieTest, ExportingLeavesTheSavedDocumentAsItWas) {
    BuildRichDocument();
    // A frame script and a BigBang on a text besides the rich content.
    CMovieClipElement* scripted = NewClip("scripted", NewShape("dot"), 2);
    scripted->timeline->layers[0]->keyFrames[0]->frameActions = std::make_unique<CActionElement>();
    scripted->timeline->layers[0]->keyFrames[0]->frameActions->SetSource("trace(\"frame\");");
    Place(Scene(), scripted, "scripted", 500, 500);
    CInstance& banged = Place(Scene(), NewText("bang", u"AB"), "", 600, 600);
    AddEffect(banged, kBigBang, 0, 3);

    auto save = [&](const std::string& name) {
        const fs::path path = folder_ / name;
        EXPECT_TRUE(doc_->OnSaveDocument(path.string())) << name;
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = save("before.zva");
    ExportTo("first.swf", true);
    ExportTo("second.swf", false);
    const std::string after = save("after.zva");
    EXPECT_FALSE(doc_->IsModified());
    EXPECT_TRUE(before == after) << "the export changed the saved form";
}

// ---------------------------------------------------------------- player

TEST_F(ExportMovieTest, ExportedMoviesPlayWithTheirTracesAndNoWarnings) {
    BuildRichDocument();
    const fs::path rich = ExportTo("rich.swf", true);
    movie_->scenes.clear();
    movie_->movieSound.reset();
    CScene& only = AddScene("Only");
    only.totalFrames = 2;
    only.enterScript = "trace(\"only \" + _currentframe);";
    only.exitScript = "trace(\"last\"); stop();";
    const fs::path small = ExportTo("small.swf", false);
    std::string reason;
    test_support::PlayOptions options;
    // Each ends at its last trace, before it stops; the wait is generous for a busy machine.
    options.waitMs = 8000;
    options.each = {{"enter main", 0}, {"last", 0}};
    const auto played = test_support::PlayMovies({rich, small}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 2u);
    for (const auto& movie : played) {
        EXPECT_TRUE(movie.loaded) << movie.error;
        EXPECT_EQ(movie.problems, std::vector<std::string>()) << movie.movie;
    }
    // Scene navigation was rewritten into frame jumps within the one
    // timeline; the class from the class path works.
    const std::vector<std::string>& t = played[0].traces;
    const auto follows = [&](const std::string& a, const std::string& b) {
        for (std::size_t i = 0; i + 1 < t.size(); ++i)
            if (t[i] == a && t[i + 1] == b) return true;
        return false;
    };
    EXPECT_TRUE(follows("enter intro", "hello world")) << ::testing::PrintToString(t);
    EXPECT_NE(std::find(t.begin(), t.end(), "clip loaded"), t.end()) << ::testing::PrintToString(t);
    EXPECT_TRUE(follows("exit intro", "enter main")) << ::testing::PrintToString(t);
    EXPECT_EQ(played[1].traces, (std::vector<std::string>{"only 1", "last"}));
}

// The shipped preloaders, written as the build writes them: each fills the
// first frame alone, holds the movie there and lets it go on once loaded;
// its preview movie plays it alone. A preloader that is gone is reported
// and the movie exported without one.
TEST_F(ExportMovieTest, TheShippedPreloadersPlayBeforeTheMovie) {
    const fs::path preloaders = fs::path(GetAppDirectory()) / "Preloaders";
    ASSERT_EQ(WritePreloaders(preloaders), S_OK);
    CScene& only = Scene();
    only.name = "Only";
    only.totalFrames = 2;
    only.enterScript = "trace(\"scene at \" + _currentframe);";
    only.exitScript = "trace(\"last\"); stop();";
    std::vector<fs::path> movies;
    for (const std::string& name : ShippedPreloaderNames()) {
        ASSERT_TRUE(fs::is_regular_file(preloaders / (name + ".swf"))) << name;
        movie_->preloader = name + ".zvm";
        movies.push_back(ExportTo(name + ".swf", true));
        const ParsedMovie parsed = Parse(movies.back());
        EXPECT_EQ(parsed.Int("header.frameCount"), 3) << name;
    }
    movie_->preloader = "Gone.zvm";
    const fs::path gone = folder_ / "gone.swf";
    EXPECT_TRUE(ExportSwfMovie(nullptr, gone.c_str(), 1, 0));
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0], LoadStringId(461));
    for (const std::string& name : ShippedPreloaderNames())
        for (const char* extension : {".zvm", ".swf"}) fs::remove(preloaders / (name + extension));

    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 8000;
    options.until = "last";
    const auto played = test_support::PlayMovies(movies, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), movies.size());
    for (const auto& movie : played) {
        EXPECT_TRUE(movie.loaded) << movie.error;
        EXPECT_EQ(movie.problems, std::vector<std::string>()) << movie.movie;
        EXPECT_EQ(movie.traces, (std::vector<std::string>{kPreloaderDoneTrace, "scene at 2", "last"})) << movie.movie;
    }
}

}  // namespace

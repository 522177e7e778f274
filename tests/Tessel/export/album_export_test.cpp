// The page-flip album export: the book's numbers, the template's script,
// the entry's refusals, template failures, and whole albums read back by
// the npm SWF readers and played with a template whose script traces what
// the book calls.

#include <fstream>
#include <set>
#include <sstream>

#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/export/album_export.h"
#include "Tessel/export/album_template.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/export_support.h"
#include "Tessel/model/document/stage_hooks.h"
#include "Tessel/model/document/template_info.h"
#include "Tessel/model/elements/sound_info.h"
#include "platform/files.h"
#include "platform/string_table.h"
#include "support/external_tools.h"

namespace {

using namespace export_test;

// Works through the book's arithmetic. The first and last scenes are the covers, so n is scenes -
// 2. Content slots and index slots are each filled up to an odd number, with at least one, which
// together with two covers keeps the page count even. Nine scenes on pages 160 high give n = 7,
// three rows and 7 / 3 rounded up = 3 index pages, so 7 + 3 + 2 = 12 pages on 6 sheets.
TEST(AlbumLayout, PagesOfTheBook) {
    struct Case {
        // The first line holds the inputs, the second the expected layout. Of the createIndex
        // values used, only 1 asks for an index; 0 and 2 both give no index pages but still leave
        // one blank index slot.
        int scenes, pageHeight, createIndex;
        int n, slots, rows, indexPages, indexSlots, pageCount, sheets;
    };
    const Case cases[] = {
        // Two scenes: one blank content page and a blank index slot.
        {2, 215, 1, 0, 1, 4, 0, 1, 4, 2},
        {3, 215, 1, 1, 1, 4, 1, 1, 4, 2},
        {4, 215, 1, 2, 3, 4, 1, 1, 6, 3},
        // n = 7 over 3 rows: three index pages; n = 6: two, and a blank.
        {9, 160, 1, 7, 7, 3, 3, 3, 12, 6},
        {8, 160, 1, 6, 7, 3, 2, 3, 12, 6},
        {9, 160, 0, 7, 7, 3, 0, 1, 10, 5},
        {9, 160, 2, 7, 7, 3, 0, 1, 10, 5},
        // The smallest page that holds one row.
        {4, 80, 1, 2, 3, 1, 2, 3, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scenes << " scenes, " << c.pageHeight << " high, index " << c.createIndex);
        AlbumLayout layout;
        ASSERT_TRUE(ComputeAlbumLayout(200, c.pageHeight, 0, 0, c.scenes, c.createIndex, layout));
        EXPECT_EQ(layout.contentCount, c.n);
        EXPECT_EQ(layout.contentSlots, c.slots);
        EXPECT_EQ(layout.rows, c.rows);
        EXPECT_EQ(layout.indexPages, c.indexPages);
        EXPECT_EQ(layout.indexSlots, c.indexSlots);
        EXPECT_EQ(layout.PageCount(), c.pageCount);
        EXPECT_EQ(layout.SheetCount(), c.sheets);
        EXPECT_EQ(layout.BackCover(), c.pageCount);
        // The stage is made larger than the open book: two pages of 200 side by side become 500,
        // and the height grows by 120.
        EXPECT_EQ(layout.stageWidth, 500);
        EXPECT_EQ(layout.stageHeight, c.pageHeight + 120);
    }
    AlbumLayout layout;
    // The album's own size wins when it is larger.
    ASSERT_TRUE(ComputeAlbumLayout(200, 215, 900, 700, 3, 1, layout));
    EXPECT_EQ(layout.stageWidth, 900);
    EXPECT_EQ(layout.stageHeight, 700);
    // Page 1 is the front cover and page 2 the single index slot, so content starts at page 3.
    EXPECT_EQ(layout.ContentPage(0), 3);
    // 79 is one pixel short of the lowest page that holds a row, and a single scene cannot supply
    // both covers.
    EXPECT_FALSE(ComputeAlbumLayout(200, 79, 0, 0, 3, 1, layout));
    EXPECT_FALSE(ComputeAlbumLayout(200, 215, 0, 0, 1, 1, layout));
}

TEST(AlbumScript, ReadFromTemplateXml) {
    struct Case {
        const char* xml;
        std::optional<std::string> script;
    };
    // An empty script and a missing one are different results: an empty PhotoScene node gives "",
    // while a missing node, a PhotoScene outside ActionList, or XML that is cut off or empty gives
    // no value. Entities are decoded and CDATA is taken as it stands.
    const Case cases[] = {
        {"<T><ActionList><PhotoScene>a &lt; b;</PhotoScene></ActionList></T>", "a < b;"},
        {"<T><ActionList><PhotoScene><![CDATA[if (a < b) x();]]></PhotoScene></ActionList></T>", "if (a < b) x();"},
        {"<T><ActionList><PhotoScene/></ActionList></T>", ""},
        {"<T><ActionList/></T>", std::nullopt},
        {"<T><PhotoScene>x</PhotoScene></T>", std::nullopt},
        {"<T><ActionList><PhotoScene>x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(ReadAlbumScript(c.xml), c.script);
    }
    // The fields are count, xpos, ypos and page width, in that order. A placeholder may occur more
    // than once, so [count][count] becomes 33, and an unknown name in brackets stays as it is.
    AlbumScriptValues values{3, 330, 147, 200};
    EXPECT_EQ(FillAlbumScript("[count][count] [xpos],[ypos] [PageWidth] [other]", values),
              "33 330,147 200 [other]");
    // A number that contains a placeholder's text is not read again.
    EXPECT_EQ(FillAlbumScript("[PageWidth]", AlbumScriptValues{1, 2, 3, 4}), "4");
}

// Every call the book script makes traced; on load it attaches every page
// of the book.
const char* const kTracingScript =
    "trace(\"count [count] xpos [xpos] ypos [ypos] width [PageWidth]\");\r\n"
    "function GotoPage(p) { trace(\"GotoPage \" + p); }\r\n"
    "function FirstPage() { trace(\"FirstPage\"); }\r\n"
    "function PrevPage() { trace(\"PrevPage\"); }\r\n"
    "function NextPage() { trace(\"NextPage\"); }\r\n"
    "function LastPage() { trace(\"LastPage\"); }\r\n"
    "function addSound(p, i) { trace(\"addSound \" + p + \" \" + i); }\r\n"
    "for (var p = 1; p <= 2 * [count]; p++) {\r\n"
    "    var m = _root.attachMovie(\"page\" + p, \"p\" + p, 100 + p);\r\n"
    "    trace(\"page \" + p + (m == undefined ? \" missing\" : \" ok\"));\r\n"
    "}\r\n"
    "var frames = 0;\r\n"
    "_root.onEnterFrame = function() { if (++frames == 6) trace(\"done\"); };\r\n"
    "stop();";

// The key under which COM looks up the album class's module. Its default value is a path, and the
// template is expected in the Flip folder beside that module.
std::string TemplateKey() { return "CLSID\\" + GuidToString(kAlbumTemplateClsid) + "\\InprocServer32"; }

// Prepares a document whose template info makes it a flip album, with a fresh template in the test
// folder. Tests change the movie, the template files or the registry and then call Export; the
// base fixture's sink_ and events_ show how the export ended.
class AlbumExportTest : public ExportTest {
protected:
    void SetUp() override {
        // Elements free the content the thumbnails build for them.
        InstallDocumentStageHooks();
        ExportTest::SetUp();
        // A registry of the test's own, whose album class names a module in
        // the test folder: its template is the test's.
        fs::copy_file(TESSEL_BUILD_REGISTRY, folder_ / "registry.reg");
        // Has to come before the write below, which would otherwise go to another registry than
        // this test's copy.
        SetRegistryFile(folder_ / "registry.reg");
        ASSERT_EQ(RegistrySetString(RegistryRoot::ClassesRoot, TemplateKey(), "", (folder_ / "module.so").string()),
                  S_OK);
        ASSERT_EQ(WriteAlbumTemplate(folder_ / "Flip"), S_OK);
        InstallAlbumExport();
        auto info = std::make_unique<CAlbumFlipInfo>();
        // The document owns the info from here on. The plain pointer is good only as long as this
        // document keeps it, and a repeated SetUp renews it.
        info_ = info.get();
        doc_->SetTemplateInfo(std::move(info));
        movie_->width = 200;
        movie_->height = 215;
    }
    void TearDown() override {
        SetAlbumExportHooks({});
        ExportTest::TearDown();
        // Comes after the base TearDown, since elements destroyed there may still need the outline
        // hooks to free their content.
        SetElementOutlineHooks({});
    }
    // Replaces the script in the template that SetUp wrote, so it must be called after SetUp.
    // CDATA lets the script keep its < signs unescaped.
    void UseTracingScript() {
        std::ofstream(folder_ / "Flip" / kAlbumScriptFile)
            << "<Template><ActionList><PhotoScene><![CDATA[" << kTracingScript
            << "]]></PhotoScene></ActionList></Template>";
    }
    // Scenes "s1" .. "s<count>", each with a named box (a shape placed under
    // a name: wrapped on the front cover only) and a button on the first.
    void MakeScenes(int count) {
        // One shape serves all the scenes; what differs is the name each placement gives it.
        CShapeElement* box = NewShape("");
        for (int i = 0; i < count; ++i) {
            // The movie already has its first scene, so that one is reused and count - 1 scenes
            // are added. A second call on the same movie would add to the scenes already there.
            CScene& scene = i == 0 ? Scene(0) : AddScene("");
            scene.name = "s" + std::to_string(i + 1);
            scene.totalFrames = 1;
            Place(scene, box, "box" + std::to_string(i + 1), 400, 300);
        }
    }
    bool Export(const fs::path& path) { return ExportSwfMovie(nullptr, path.c_str(), 0, 0); }

    CAlbumFlipInfo* info_ = nullptr;
};

TEST_F(AlbumExportTest, MoviesThatCannotBeBooksAreRefusedBeforeAnyFile) {
    struct Case {
        int scenes;
        int height;
        const char* reason;
    };
    // Each case lies just past one limit and keeps the other value valid, so the reason reported
    // can be told apart.
    const Case cases[] = {{1, 215, "at least two scenes"}, {3, 79, "at least 80 pixels high"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Back to the one scene that MakeScenes reuses, so the scene count does not depend on the
        // cases run before.
        movie_->scenes.resize(1);
        MakeScenes(c.scenes);
        movie_->height = c.height;
        sink_.messages.clear();
        const fs::path target = folder_ / "book.swf";
        EXPECT_FALSE(Export(target));
        EXPECT_FALSE(fs::exists(target));
        ASSERT_EQ(sink_.messages.size(), 1u);
        EXPECT_NE(sink_.messages[0].find(c.reason), std::string::npos) << sink_.messages[0];
        EXPECT_TRUE(titles_.empty());
        // A refusal must not leave a temporary file behind either, so the folder is searched as
        // well as the target.
        for (const auto& entry : fs::directory_iterator(folder_))
            EXPECT_EQ(entry.path().extension() != ".tmp", true) << entry.path();
    }
}

TEST_F(AlbumExportTest, UnusableTemplateFilesStopTheExportAndKeepThePreviousFile) {
    // A template file that is missing, damaged, or a button file without a
    // button.
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> damages = {
        {"no graphics", [](const fs::path& flip) { fs::remove(flip / kAlbumGraphicsFile); }},
        {"no script node",
         [](const fs::path& flip) { std::ofstream(flip / kAlbumScriptFile) << "<Template><ActionList/></Template>"; }},
        {"damaged button", [](const fs::path& flip) { std::ofstream(flip / kAlbumButtonFiles[2]) << "not a file"; }},
        {"button file with a clip",
         [](const fs::path& flip) {
             // The graphics file is readable but holds a clip, so this tests the check of the
             // content and not of the file format. The button file already exists, and without
             // overwrite_existing the copy would fail.
             fs::copy_file(flip / kAlbumGraphicsFile, flip / kAlbumButtonFiles[3],
                           fs::copy_options::overwrite_existing);
         }},
        // The registry names no module, or one without a folder.
        {"no module", [](const fs::path&) { RegistryDeleteValue(RegistryRoot::ClassesRoot, TemplateKey(), ""); }},
        {"bare module name",
         [](const fs::path&) { RegistrySetString(RegistryRoot::ClassesRoot, TemplateKey(), "", "module.so"); }},
    };
    MakeScenes(3);
    const fs::path target = folder_ / "book.swf";
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        // The target, the template and the registry value are all written anew in each pass, so
        // the damage of one case does not reach the next.
        std::ofstream(target) << "previous";
        ASSERT_EQ(WriteAlbumTemplate(folder_ / "Flip"), S_OK);
        ASSERT_EQ(RegistrySetString(RegistryRoot::ClassesRoot, TemplateKey(), "", (folder_ / "module.so").string()),
                  S_OK);
        damage(folder_ / "Flip");
        sink_.messages.clear();
        // Cleared so that the last event checked below belongs to this export and not to an
        // earlier pass.
        events_.clear();
        EXPECT_FALSE(Export(target));
        ASSERT_EQ(sink_.messages.size(), 1u);
        // Each kind of damage is reported once and with the same message.
        EXPECT_EQ(sink_.messages[0], LoadStringId(461));
        ASSERT_FALSE(events_.empty());
        EXPECT_EQ(events_.back(), "end 2");
        std::ifstream in(target);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The old content must survive in full, so the target may not be opened for writing until
        // the book has been built.
        EXPECT_EQ(text, "previous");
    }
}

TEST_F(AlbumExportTest, ACancelledAlbumKeepsThePreviousFile) {
    MakeScenes(4);
    const fs::path target = folder_ / "book.swf";
    std::ofstream(target) << "previous";
    cancelAt_ = "cancel on";
    EXPECT_FALSE(Export(target));
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back(), "end 2");
    // Cancelling is not an error and is not reported. The text after << is evaluated only if the
    // check fails, and then there is a message 0 to show.
    EXPECT_TRUE(sink_.messages.empty()) << sink_.messages[0];
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "previous");
}

// Exported albums read back and played.
class AlbumMovieTest : public AlbumExportTest {
protected:
    void SetUp() override {
        AlbumExportTest::SetUp();
        // An empty result means the exported files cannot be parsed, which the tests below depend
        // on.
        if (test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("node, npm or the npm SWF readers");
    }
};

// The linkage names the movie exports, in file order.
std::vector<std::string> ExportedNames(const test_support::ParsedSwf& swf) {
    std::vector<std::string> names;
    for (const auto& [path, value] : swf.values) {
        // The parsed movie is a flat map from dotted paths to text. A linkage name has a path like
        // tags.7.assets.0.name: ".name" starts at 15, and 15 + 5 is the length of 20, so it is the
        // end of the path and not a part in the middle.
        const std::size_t at = path.rfind(".name");
        if (at != std::string::npos && at + 5 == path.size() && path.find(".assets.") != std::string::npos)
            names.push_back(value);
    }
    return names;
}

// Objects placed in the main timeline's first frame.
int FirstFramePlacements(const test_support::ParsedSwf& swf) {
    int placed = 0;
    // Tags are numbered from 0 without gaps, so the first number that is not found is the end of
    // the file. The walk stops earlier at the first ShowFrame, which closes the first frame.
    for (int i = 0;; ++i) {
        const auto type = swf.values.find("tags." + std::to_string(i) + ".type");
        if (type == swf.values.end() || type->second == "ShowFrame") return placed;
        if (type->second == "PlaceObject") ++placed;
    }
}

TEST_F(AlbumMovieTest, APreloaderComesOnlyFromThePreloadersFolder) {
    MakeScenes(3);
    // This folder belongs to the application and not to the test, so the file placed in it carries
    // the process id and is removed at the end.
    const fs::path preloaders = fs::path(GetAppDirectory()) / "Preloaders";
    fs::create_directories(preloaders);
    const std::string name = "tessel-album-" + std::to_string(::getpid()) + ".zvm";
    // Any clip file will do: the template's graphics.
    fs::copy_file(folder_ / "Flip" / kAlbumGraphicsFile, preloaders / name, fs::copy_options::overwrite_existing);
    // The last case names this copy by its full path. The file does exist, so that case is turned
    // down for where it lies and not because nothing is there.
    fs::copy_file(folder_ / "Flip" / kAlbumGraphicsFile, folder_ / name);
    struct Case {
        std::string preloader;
        bool found;
    };
    const Case cases[] = {{"", false}, {name, true}, {"../" + name, false}, {(folder_ / name).string(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preloader);
        movie_->preloader = c.preloader;
        sink_.messages.clear();
        const fs::path movie = folder_ / "book.swf";
        // The export has to succeed in each case; a preloader that cannot be used costs only a
        // message.
        ASSERT_TRUE(Export(movie));
        // A name that leads out of the folder is not read: the book goes
        // without a preloader, and says so.
        const bool reported = !c.preloader.empty() && !c.found;
        ASSERT_EQ(sink_.messages.size(), reported ? 1u : 0u);
        if (reported) EXPECT_EQ(sink_.messages[0], LoadStringId(461));
        const test_support::ParsedSwf swf = test_support::ParseSwf(movie);
        ASSERT_TRUE(swf.parsed) << swf.output;
        // The main timeline's first frame places nothing of the book itself, so a single placement
        // there is the preloader.
        EXPECT_EQ(FirstFramePlacements(swf), c.found ? 1 : 0);
    }
    fs::remove(preloaders / name);
}

// Runs in two passes. The first exports each album and checks its parsed tags; the second plays
// the movies together and compares their traces. The cases vary the page count, the index, page
// sounds and background music, so each of these is present in some album and absent in another.
TEST_F(AlbumMovieTest, AlbumsHaveTheirPagesAndPlayWithoutWarnings) {
    struct Case {
        const char* name;
        int scenes;
        int pageHeight;
        int createIndex;
        bool sound;
        bool music;
        int pages;
    };
    const Case cases[] = {
        {"two", 2, 215, 1, false, false, 4},
        {"three", 3, 215, 1, true, false, 4},
        {"four-no-index", 4, 215, 0, false, true, 6},
        {"nine", 9, 160, 1, true, true, 12},
    };
    std::vector<fs::path> movies;
    std::vector<test_support::ParsedSwf> parsed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each album.
        if (&c != cases) {
            // The framework has already run SetUp for the first case. For later ones the fixture
            // is torn down and set up by hand, which also writes the template anew, so the tracing
            // script and the page height have to be set again after it.
            TearDown();
            SetUp();
        }
        UseTracingScript();
        movie_->height = c.pageHeight;
        // The index setting is read from the application profile and not from the document, so
        // each case writes its own value instead of relying on what an earlier one left.
        GetAppProfile().WriteProfileInt("Flip Album", "CreateIndex", c.createIndex);
        MakeScenes(c.scenes);
        if (c.sound) {
            // A sound from frame 0 on the front cover, one from frame 2 on
            // the second scene.
            CSoundElement* sound = NewSound("tone");
            for (int s : {0, 1}) {
                auto sceneSound = std::make_unique<CSceneSound>();
                sceneSound->soundInfo = std::make_unique<CSoundInfo>(sound);
                sceneSound->startFrame = 2 * s;
                Scene(s).sounds.push_back(std::move(sceneSound));
            }
        }
        if (c.music) {
            // The info owns its background sound, so it is given a clone and not the element that
            // NewSound returned.
            info_->backgroundSound = std::unique_ptr<CElement>(NewSound("music")->Clone());
            info_->SetSoundLoops(3);
        }
        // Kept outside folder_, because the movies are played only after the loop and the fixture
        // is reset between albums.
        const fs::path movie = fs::temp_directory_path() /
                               ("tessel-album-" + std::to_string(::getpid()) + "-" + c.name + ".swf");
        sink_.messages.clear();
        ASSERT_TRUE(Export(movie)) << (sink_.messages.empty() ? "" : sink_.messages[0]);
        EXPECT_TRUE(sink_.messages.empty()) << sink_.messages[0];
        test_support::ParsedSwf swf = test_support::ParseSwf(movie);
        ASSERT_TRUE(swf.parsed) << swf.output;
        EXPECT_TRUE(swf.rawTags.empty());
        // One check result per script block in the file; rfind from position 0 tests whether the
        // text begins with "ok".
        for (const auto& [path, check] : swf.actions) EXPECT_EQ(check.rfind("ok", 0), 0u) << path << ": " << check;
        const std::vector<std::string> names = ExportedNames(swf);
        const std::set<std::string> exported(names.begin(), names.end());
        for (int p = 1; p <= c.pages; ++p) EXPECT_TRUE(exported.count("page" + std::to_string(p))) << p;
        // One past the last page must be missing, page13 in the album of twelve, so extra pages
        // are noticed as well.
        EXPECT_FALSE(exported.count("page" + std::to_string(c.pages + 1)));
        // The background music is exported as "sound", while a page sound is named by its page and
        // its number there: sound1_0 is the first on page 1.
        EXPECT_EQ(exported.count("sound"), c.music ? 1u : 0u);
        EXPECT_EQ(exported.count("sound1_0"), c.sound ? 1u : 0u);
        // A button with its event code for each index entry and each of
        // the four navigation buttons.
        AlbumLayout layout;
        ASSERT_TRUE(ComputeAlbumLayout(200, c.pageHeight, 0, 0, c.scenes, c.createIndex, layout));
        int buttons = 0;
        for (int i = 0;; ++i) {
            const std::string tag = "tags." + std::to_string(i);
            const auto type = swf.values.find(tag + ".type");
            if (type == swf.values.end()) break;
            // Values are kept as text, so the count is compared with "1". A button without an
            // action block is not counted.
            if (type->second == "DefineButton" && swf.values.count(tag + ".actions.length") &&
                swf.values.at(tag + ".actions.length") == "1")
                ++buttons;
        }
        // With nine scenes this is 7 index entries + 4 = 11. With two scenes there is no content
        // to list, so only the 4 navigation buttons remain, as in the album without an index.
        EXPECT_EQ(buttons, (layout.indexPages > 0 ? layout.contentCount : 0) + 4);
        movies.push_back(movie);
        parsed.push_back(std::move(swf));
    }

    test_support::PlayOptions options;
    // The script traces this on its sixth frame, which leaves time for a sound that starts two
    // frames into its page.
    options.until = "done";
    // A slow machine may need long to start a movie; "done" ends the wait.
    options.waitMs = 10000;
    std::string reason;
    // The movies are played in one call, and the results are matched to movies and cases by
    // position. An empty result means that nothing could be played, and reason says why.
    const std::vector<test_support::PlayedMovie> played = test_support::PlayMovies(movies, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), movies.size());
    for (std::size_t i = 0; i < movies.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const test_support::PlayedMovie& run = played[i];
        ASSERT_TRUE(run.loaded) << run.error;
        EXPECT_TRUE(run.problems.empty()) << run.problems.front();
        AlbumLayout layout;
        ASSERT_TRUE(ComputeAlbumLayout(200, c.pageHeight, 0, 0, c.scenes, c.createIndex, layout));
        // The count is in sheets, not pages. A page height of 215 gives a stage of 500 by 335, so
        // xpos is 250 + 80 = 330 and ypos is 167 - 20 = 147, the half being cut to a whole number.
        std::vector<std::string> expected = {"count " + std::to_string(layout.SheetCount()) + " xpos " +
                                             std::to_string(layout.stageWidth / 2 + 80) + " ypos " +
                                             std::to_string(layout.stageHeight / 2 - 20) + " width 200"};
        for (int p = 1; p <= 2 * layout.SheetCount(); ++p)
            expected.push_back("page " + std::to_string(p) + " ok");
        // Only the beginning of the trace has a fixed order: the header, then the pages from 1 up.
        // Sound and end traces may follow, so at least this many lines are required before the
        // range below is taken.
        ASSERT_GE(run.traces.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(run.traces.begin(), run.traces.begin() + expected.size()), expected);
        // The sound triggers of the attached pages: the front cover's at
        // once, the second scene's two frames into its page.
        const std::set<std::string> traced(run.traces.begin(), run.traces.end());
        EXPECT_EQ(traced.count("addSound 1 0"), c.sound ? 1u : 0u);
        // With two scenes the second scene is the back cover, page 4. Otherwise it is the first
        // content page, which is page 3 for three scenes.
        const int second = c.scenes == 2 ? layout.BackCover() : layout.ContentPage(0);
        EXPECT_EQ(traced.count("addSound " + std::to_string(second) + " 0"), c.sound ? 1u : 0u);
        EXPECT_TRUE(traced.count("done"));
        // The movies lie outside the test folder, so TearDown would not remove them.
        fs::remove(movies[i]);
    }
}

}  // namespace
